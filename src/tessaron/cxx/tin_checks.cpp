// The records of an opened TIN are checked once, before anything walks
// them, by the library's full topology check (Tessaron::CheckTopology): a
// coordinate that is not a number sends point location astray, and records
// that are each in range but do not fit together (a wrong but existing node,
// a neighbour that does not point back, a zeroed edge channel) make walks
// wander or answer wrongly. The check is linear, small beside any query, so
// that a damaged file is reported instead of queried.
#include "tessaron/cxx/tin_checks_internal.h"

#include <string>

#include "tessaron/core/tessaron.h"
#include "tessaron/cxx/error.h"
#include "tessaron/storage/path_codec.h"

namespace tessaron::internal {

void CheckOpenedTin(Tessaron& engine, const std::filesystem::path& dir) {
  if (engine.CheckTopology() == TinOk) return;
  const wchar_t* d = engine.GetErrorInfo()->GetDescription();
  const std::string what = d != nullptr ? Utf8FromWidePath(d).value_or("inconsistent records") : "inconsistent records";
  throw Error(dir, "the TIN's files are damaged (" + what + ")", TinInconsistent);
}

}  // namespace tessaron::internal
