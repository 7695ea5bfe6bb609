// The records of an opened TIN are checked once, before anything walks
// them, by the library's full topology check (Tessaron::CheckTopology): a
// coordinate that is not a number sends point location astray, and records
// that are each in range but do not fit together (a wrong but existing node,
// a neighbour that does not point back, a zeroed edge channel) make walks
// wander or answer wrongly. The check is linear, small beside any query, so
// that a damaged file is reported instead of queried.
#include "tessaron/core/task_runner_internal.h"
#include "tessaron/cxx/tin_checks_internal.h"

#include <array>
#include <exception>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/cxx/error.h"
#include "tessaron/storage/path_codec.h"

namespace tessaron::internal {

namespace {

// The channels the check reads, each read from its file on a thread of its
// own: the reads (a copy out of the page cache into fresh pages, and the
// byte order put right) take as long as the check itself on a large TIN.
// A failed read is rethrown in the order the check would meet it, once every
// read has ended.
void LoadCheckedChannels(Tessaron& e) {
  const std::array<std::function<void()>, 5> loads{
      [&] { e.m_tnxy.EnsureLoaded(); }, [&] { e.m_tnz.EnsureLoaded(); }, [&] { e.m_tnod.EnsureLoaded(); },
      [&] { e.m_tedg.EnsureLoaded(); }, [&] { e.m_teval.EnsureLoaded(); }};
  const int count = static_cast<int>(loads.size());
  RunTasks(count, count, [&](int i) { loads[static_cast<size_t>(i)](); });
}

}  // namespace

void CheckOpenedTin(Tessaron& engine, const std::filesystem::path& dir) {
  LoadCheckedChannels(engine);
  if (engine.CheckTopology() == TinOk) return;
  const wchar_t* d = engine.GetErrorInfo()->GetDescription();
  const std::string what = d != nullptr ? Utf8FromWidePath(d).value_or("inconsistent records") : "inconsistent records";
  throw Error(dir, "the TIN's files are damaged (" + what + ")", TinInconsistent);
}

}  // namespace tessaron::internal
