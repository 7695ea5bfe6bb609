// Counting heap allocations in a benchmark program: linking
// allocation_counter.cpp replaces the global operator new (every form) by
// one that counts its calls, so that a benchmark can report allocations per
// item over its timed loop.
#pragma once

namespace tessaron::bench {

// Calls of the global operator new so far.
long long AllocationCount();

}  // namespace tessaron::bench
