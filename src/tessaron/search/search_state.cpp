// The engine's search state: the search and line cursors, the battery and
// the profile. PrepareSearch makes them the same way whether the TIN was
// opened, built in bulk or written by a host through the record accessors;
// calling it again first releases what the previous call made, so that no
// cursor of an earlier set-up survives with stale cached triangles.
#include <algorithm>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/battery.h"
#include "tessaron/search/search_internal.h"

namespace {
// Nodes per battery cell when the battery is sized automatically, and the
// largest automatic battery.
constexpr int c_nodesPerCell = 500;
constexpr int c_maxAutoBattery = 5000;
}  // namespace

void Tessaron::ReleaseSearchState() {
  ReleaseProfile();
  TIN_DestroyBattery(m_battery);
  m_battery = nullptr;
  Tessaron::DestroyCursor(m_searchCursor);
  m_searchCursor = nullptr;
  Tessaron::DestroyCursor(m_lineCursor);
  m_lineCursor = nullptr;
  m_searchHook = nullptr;
}

void Tessaron::InvalidateCachedCursors() {
  TIN_ForEachCursor(this, [](TinCursor* c) { c->invalid = true; });
}

TinErr Tessaron::PrepareSearch() {
  ReleaseSearchState();
  m_searchCursor = CreateCursor();
  m_lineCursor = CreateCursor();
  m_battery = nullptr;
  if (m_batterySize < 0) m_batterySize = std::min(m_nodeCount / c_nodesPerCell + 1, c_maxAutoBattery);
  m_searchHook = TIN_SearchSingle;
  if (m_batterySize > 1) {
    // The cells follow from the extent, which comes from outside: a garbage
    // one (such as -1e300) would place every point in a far cell.
    if (m_nodeCount > 0 && !ExtentFitsNodes())
      return SetErrorInfo(L"The extent does not fit the nodes", L"PrepareSearch", TinInconsistent);
    if (TIN_CreateBattery(this) == 0 && m_battery != nullptr) TIN_IniBattery(this);
  }
  if (m_battery == nullptr) m_searchHook = TIN_SearchSingle;
  return TinOk;
}
