// Internal header, not installed.
#pragma once

#include "tessaron/core/tessaron.h"

namespace tessaron::internal {

// Holds the engine's search type at `type` for one call and restores it on
// every path, exceptions included.
class SearchTypeScope {
 public:
  SearchTypeScope(Tessaron* e, TinSearchType type) : m_engine(e), m_saved(e->m_searchType) { e->m_searchType = type; }
  ~SearchTypeScope() { m_engine->m_searchType = m_saved; }
  SearchTypeScope(const SearchTypeScope&) = delete;
  SearchTypeScope& operator=(const SearchTypeScope&) = delete;

 private:
  Tessaron* m_engine;
  TinSearchType m_saved;
};

}  // namespace tessaron::internal
