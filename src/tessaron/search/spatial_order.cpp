// The Hilbert key and the sort behind spatial order.
//
// The key is computed four levels at a time from a table: at each level the
// quadrant (rx, ry) of the cell, seen through the current state, gives the
// digit (3 rx) ^ ry; quadrants with ry == 0 swap x and y for the levels
// below, and (1, 0) also complements both. A state (bit 0: swapped, bit 1:
// complemented) and a nibble of x and of y give eight digit bits and the
// next state.
//
// The sort is a least-significant-digit radix sort on the key's two 16-bit
// halves: two passes over the data, where a comparison sort of a million
// keys takes some twenty.
#include "tessaron/core/task_runner_internal.h"
#include "tessaron/search/spatial_order.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace tessaron::internal {
namespace {

struct CurveTable {
  uint16_t entry[4][256];  // [state][x nibble << 4 | y nibble]: digits | next state << 8
};

constexpr CurveTable MakeCurveTable() {
  CurveTable t{};
  for (unsigned state = 0; state < 4; ++state) {
    for (unsigned in = 0; in < 256; ++in) {
      unsigned st = state, digits = 0;
      for (int level = 3; level >= 0; --level) {
        unsigned rx = (in >> (4 + level)) & 1, ry = (in >> level) & 1;
        if (st & 1) std::swap(rx, ry);
        if (st & 2) rx ^= 1, ry ^= 1;
        digits = digits << 2 | ((3 * rx) ^ ry);
        if (ry == 0) st ^= rx == 1 ? 3 : 1;
      }
      t.entry[state][in] = static_cast<uint16_t>(digits | st << 8);
    }
  }
  return t;
}

constexpr CurveTable c_curve = MakeCurveTable();

// Below this many keys a comparison sort beats two passes over 64K buckets.
constexpr size_t c_radixThreshold = 1 << 16;
// A part of the radix sort is worth a thread from this many keys.
constexpr uint32_t c_radixPartMin = 1 << 17;

}  // namespace

uint32_t HilbertKey16(uint32_t x, uint32_t y) {
  uint32_t d = 0;
  unsigned state = 0;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned e = c_curve.entry[state][((x >> shift) & 15) << 4 | ((y >> shift) & 15)];
    d = d << 8 | (e & 255);
    state = e >> 8;
  }
  return d;
}

void ForEachPart(uint32_t count, int threads, void (*body)(void*, uint32_t, uint32_t), void* context,
                 uint32_t minPart) {
  const uint32_t parts =
      std::clamp<uint32_t>(count / std::max(minPart, 1u), 1, static_cast<uint32_t>(std::max(threads, 1)));
  tessaron::internal::RunTasks(static_cast<int>(parts), static_cast<int>(parts), [&](int p) {
    body(context, static_cast<uint32_t>(uint64_t{count} * static_cast<uint32_t>(p) / parts),
         static_cast<uint32_t>(uint64_t{count} * (static_cast<uint32_t>(p) + 1) / parts));
  });
}

void SortByKey(KeyVector& keyed, int threads, int keyBits) {
  if (keyed.size() < c_radixThreshold) {
    std::sort(keyed.begin(), keyed.end());
    return;
  }
  // Each part counts its own digits; a digit's places are then handed out
  // part after part, so each part scatters into places of its own and the
  // order within a digit stays the input order (stability).
  const uint32_t count = static_cast<uint32_t>(keyed.size());
  const uint32_t parts = std::clamp<uint32_t>(count / c_radixPartMin, 1, static_cast<uint32_t>(std::max(threads, 1)));
  KeyVector other(keyed.size());
  // Two digits: the low half of the key's bits, then the rest.
  keyBits = std::clamp(keyBits, 2, 32);
  const int lowBits = keyBits / 2, highBits = keyBits - lowBits;
  const uint32_t buckets = 1u << highBits;
  std::vector<std::vector<uint32_t>> start(parts, std::vector<uint32_t>(buckets));
  struct Pass {
    const uint64_t* from;
    uint64_t* to;
    std::vector<std::vector<uint32_t>>* start;
    uint32_t count, parts, buckets;
    int shift;
    uint64_t mask;
    bool scatter;
  };
  auto run = [](void* context, uint32_t p0, uint32_t p1) {
    const Pass& k = *static_cast<const Pass*>(context);
    for (uint32_t p = p0; p < p1; ++p) {
      const auto from = static_cast<uint32_t>(uint64_t{k.count} * p / k.parts);
      const auto to = static_cast<uint32_t>(uint64_t{k.count} * (p + 1) / k.parts);
      uint32_t* s = (*k.start)[p].data();
      if (!k.scatter) {
        std::fill(s, s + k.buckets, 0u);
        for (uint32_t i = from; i < to; ++i) ++s[(k.from[i] >> k.shift) & k.mask];
      } else {
        for (uint32_t i = from; i < to; ++i) k.to[s[(k.from[i] >> k.shift) & k.mask]++] = k.from[i];
      }
    }
  };
  for (int digit = 0; digit < 2; ++digit) {
    const int shift = digit == 0 ? 32 : 32 + lowBits;
    const uint64_t mask = (uint64_t{1} << (digit == 0 ? lowBits : highBits)) - 1;
    Pass pass{keyed.data(), other.data(), &start, count, parts, buckets, shift, mask, false};
    ForEachPart(parts, static_cast<int>(parts), run, &pass, 1);
    uint32_t sum = 0;
    for (uint32_t b = 0; b <= mask; ++b) {
      for (uint32_t p = 0; p < parts; ++p) {
        const uint32_t n = start[p][b];
        start[p][b] = sum;
        sum += n;
      }
    }
    pass.scatter = true;
    ForEachPart(parts, static_cast<int>(parts), run, &pass, 1);
    keyed.swap(other);
  }
}

}  // namespace tessaron::internal
