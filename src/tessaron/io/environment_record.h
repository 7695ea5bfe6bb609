// The environment record: the one record that describes a whole TIN. In
// memory it is element 1 of the `tdenv` channel.
//
// On disk the nine words at offsets 0..32, the six doubles at 40..80 and the
// word at 88 are big-endian; the words at 36, 92, 96 and 100 are not
// converted and so lie little-endian. The converter below does exactly that,
// in place, and is its own inverse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tessaron/export.h"

struct TIN_Environment {
  int32_t nodeCount;              // 0
  int32_t triangleCount;          // 4
  int32_t envInt2;                // 8
  int32_t edgeRecordCount;        // 12
  int32_t dataTriangleCount;      // 16
  int32_t dataNodeCount;          // 20
  int32_t envInt9;                // 24
  float zMin;                     // 28
  float zMax;                     // 32
  int32_t triangulationMode;      // 36, little-endian on disk
  double xmin;                    // 40
  double ymin;                    // 48
  double xmax;                    // 56
  double ymax;                    // 64
  double real4;                   // 72
  double real6;                   // 80
  int32_t version;                // 88: integer, or a float major.minor below 60200
  int32_t valueDescCount[3];      // 92, 96, 100, little-endian on disk
};
static_assert(sizeof(TIN_Environment) == 104, "the environment record is 104 bytes");
static_assert(offsetof(TIN_Environment, triangulationMode) == 36);
static_assert(offsetof(TIN_Environment, xmin) == 40);
static_assert(offsetof(TIN_Environment, real6) == 80);
static_assert(offsetof(TIN_Environment, version) == 88);
static_assert(offsetof(TIN_Environment, valueDescCount) == 92);

namespace tessaron::internal {
// Byte-order hook of the `tdenv` channel (one record, 104 bytes).
TESSARON_API void ConvertEnvironmentRecord(void* record, int byteCount);
// The version word at offset 88: below 60200 a float major.minor (6.1 for
// 60100), from 60200 on the integer itself.
TESSARON_API int32_t EncodeVersionWord(int version);
TESSARON_API int DecodeVersionWord(int32_t word);
}  // namespace tessaron::internal
