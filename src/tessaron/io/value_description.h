// Value descriptions: the distinct tag values of one element kind with the
// number of elements carrying each, in ascending order of value.
#pragma once

#include <cstdint>

enum Tin_ElementType : int {
  TinElementNode = 0,
  TinElementEdge = 1,
  TinElementTriangle = 2,
};

struct TinValDesc {
  int32_t ordinal;  // 1-based position in its list
  int32_t value;
  int32_t reserved1;  // always 0
  int32_t count;
  double reserved2;  // always 0.0
};
static_assert(sizeof(TinValDesc) == 24, "TinValDesc is a 24-byte channel record");
