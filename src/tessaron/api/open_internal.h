// Internal header, not installed: the open behind TIN_OpenTin for hosts
// inside the library (the C++ layer) that want the engine's last-error text
// when the open fails.
#pragma once

#include <memory>

#include "tessaron/core/tessaron.h"

namespace tessaron::internal {

// As TIN_OpenTin, but the engine stays in `engine` whatever the result (null
// only when it could not be allocated), so that its error record can be read.
TinErr OpenEngine(const wchar_t* path, const TinArg* args, int argCount, long nodeLimit,
                  std::unique_ptr<Tessaron>& engine);

}  // namespace tessaron::internal
