// Every record an edit writes, channel by channel, as bytes, and the state
// beside the records (counts, modified area, last error, the cursors of the
// battery and of the search, whether the queues are empty): what two paths
// meant to do the same edit are compared on, to the byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"

namespace tessaron::testing {

// Named byte strings kept in the order of first use. The comparison pairs channels by position, so
// two snapshots must create them in the same order.
struct Records {
  std::vector<std::pair<std::string, std::vector<unsigned char>>> channels;

  template <typename T>
  void Add(const std::string& name, const T& value) {
    // The object's bytes are appended, not its value: 0.0 and -0.0 count as different, while NaNs
    // with equal bits count as equal.
    auto& bytes = Channel(name);
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
  }
  // The reference holds until another channel is added, since the vector may then move its
  // elements; Add therefore looks it up on each call.
  std::vector<unsigned char>& Channel(const std::string& name) {
    for (auto& c : channels)
      if (c.first == name) return c.second;
    channels.push_back({name, {}});
    return channels.back().second;
  }
  template <typename A>
  void AddArray(const std::string& name, A& a) {
    // Creates the channel even for an empty array, so that the positions of later channels do not
    // shift.
    Channel(name);
    for (int i = 1; i <= a.GetCount(); ++i) Add(name, a.GetElement(i));
  }
};

inline Records SnapshotRecords(Tessaron& e) {
  Records r;
  r.AddArray("tnod", e.m_tnod);
  r.AddArray("tedg", e.m_tedg);
  r.AddArray("teval", e.m_teval);
  r.AddArray("tnxy", e.m_tnxy);
  r.AddArray("tnz", e.m_tnz);
  r.AddArray("tnodinfo", e.m_tnodinfo);
  r.AddArray("ttval", e.m_ttval);
  for (int t = 1; t <= e.m_triangleCount; ++t) r.Add("outside", e.m_outsideMask.GetBit(t));
  for (int v : {e.m_nodeCount, e.m_triangleCount, e.m_edgeRecordCount, e.m_freeEdgeRecord, e.m_dataNodeCount,
                e.m_dataTriangleCount})
    r.Add("counts", v);
  r.Add("z range", e.m_zMin);
  r.Add("z range", e.m_zMax);
  r.Add("modified area", e.m_modifiedArea);
  r.Add("error", e.m_errorInfo.GetCode());
  // Just the length of the description is recorded, and nothing when there is none.
  if (const wchar_t* d = e.m_errorInfo.GetDescription()) r.Add("error", std::wstring(d).size());
  // Follows the chain through the retired batteries too. The 8 cursors beyond the grid are
  // included: 4 rows by 4 columns give 24.
  for (const TinBattery* b = e.m_battery; b != nullptr; b = b->retired) {
    for (int i = 0; i < b->rows * b->columns + 8; ++i) {
      r.Add("battery", b->cursors[i]->triangle);
      r.Add("battery", b->cursors[i]->invalid);
    }
  }
  for (const TinCursor* c : {e.m_searchCursor, e.m_lineCursor}) {
    if (c == nullptr) continue;
    r.Add("search and line cursors", c->triangle);
    r.Add("search and line cursors", c->invalid);
  }
  r.Add("triangle cursor", e.m_triangleCursor.triangle);
  // Addresses differ between engines, so the queues are recorded as empty or not.
  r.Add("queues", e.m_edgeCursorHead == nullptr);
  r.Add("queues", e.m_pointCursorHead == nullptr);
  return r;
}

inline void ExpectSameRecords(const Records& a, const Records& b) {
  // Stops here on a mismatch, because the loop indexes both lists by the same position.
  ASSERT_EQ(a.channels.size(), b.channels.size());
  for (size_t c = 0; c < a.channels.size(); ++c) {
    const auto& [name, x] = a.channels[c];
    const auto& y = b.channels[c].second;
    EXPECT_EQ(x.size(), y.size()) << name;
    // std::mismatch gets no end for the second range, so the length must be the shorter of the
    // two.
    const size_t n = std::min(x.size(), y.size());
    const auto diff = std::mismatch(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin());
    EXPECT_TRUE(diff.first == x.begin() + static_cast<std::ptrdiff_t>(n))
        << name << " differs at byte " << (diff.first - x.begin());
  }
}

}  // namespace tessaron::testing
