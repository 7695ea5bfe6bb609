// Storage-level failures. Element storage never returns error codes from
// element access: misuse and exhaustion are thrown as a TinFdsException value
// and no operation of the library catches them, so they reach the host.
#pragma once

#include "tessaron/export.h"

enum TinFdsException : int {
  TinFdsNotInitialised = 1,  // no page table / no storage (after Release)
  TinFdsOutOfMemory = 2,     // a page, the page table or a block cannot grow
  TinFdsBadIndex = 3,        // index below 1, beyond the count or the capacity
  TinFdsLoadFailure = 5,     // the bound channel file cannot be opened or read
};

namespace tessaron::internal {
// Out of line so that the hot accessors stay small enough to inline.
[[noreturn]] TESSARON_API void ThrowFds(TinFdsException e);
}  // namespace tessaron::internal
