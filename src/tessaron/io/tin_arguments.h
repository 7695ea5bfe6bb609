// Open and save arguments: a key and a 4-byte value that is an int or a
// float according to the key (a float travels as its bit pattern).
#pragma once

#include <cstdint>
#include <cstring>

// Keys as SetArguments applies them; the access modes are those of the TIN
// directory (0 memory only, 1 create, 2 read only, 3 editable, 4 open or
// create, 10 read only by default).
enum Tin_Argument : int {
  TinArg_OpenMode = 0,           // int: 0 -> mode 0, 1 -> mode 10, 2 -> mode 4
  TinArg_AccessMode = 1,         // int: 0 -> 0, 1 -> 4, 2 -> 3, 3 -> 1 (create, inserting inside)
  TinArg_Real6 = 2,              // float: environment key 6
  TinArg_ZFactor = 3,            // float
  TinArg_Ignored4 = 4,           // accepted, no effect
  TinArg_Rejected5 = 5,          // rejected: -3
  TinArg_BatterySize = 6,        // int: search battery cells; negative = chosen at open
  TinArg_Ignored7 = 7,           // accepted, no effect
  TinArg_Ignored8 = 8,           // accepted, no effect
  TinArg_Version = 9,            // int: the data version
  TinArg_SavedReal = 10,         // float: what a save stores for environment key 4
  TinArg_Real4 = 11,             // float: environment key 4
  TinArg_TriangulationMode = 12, // int
  TinArg_Rejected13 = 13,        // rejected: -3
  TinArg_Rejected14 = 14,        // rejected: -3
  TinArg_Ignored15 = 15,         // accepted, no effect
};

struct TinArg {
  Tin_Argument key;
  int32_t value;  // an int, or the bit pattern of a float

  void Init(Tin_Argument k, long v) {
    key = k;
    value = static_cast<int32_t>(v);
  }
  void InitFloat(Tin_Argument k, float f) {
    key = k;
    std::memcpy(&value, &f, sizeof f);
  }
  float GetFloat() const {
    float f;
    std::memcpy(&f, &value, sizeof f);
    return f;
  }
};
static_assert(sizeof(TinArg) == 8, "TinArg is an 8-byte record");

// The state of a channel handed to the old-version edge writer; it does not
// change the result.
enum ChannelState : int {
  ChannelStateUnchanged = 0,
  ChannelStateModified = 1,
};
