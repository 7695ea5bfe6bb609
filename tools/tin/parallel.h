// Work spread over threads, with the progress shown from the caller's
// thread only (the progress bar is not shared between threads).
#pragma once

#include <cstddef>
#include <functional>

namespace tin {

// The thread count a --threads value stands for: 0 is every hardware
// thread.
int ResolveThreads(int requested);

// Runs task(0) ... task(count - 1) on up to `threads` threads, each task on
// one thread, handed out in order as threads become free. The caller's
// thread runs tasks too and, between them and while it waits, calls
// progress(tasks finished). The first exception a task throws is rethrown
// once every thread has stopped; tasks not yet started are skipped then.
void RunParallel(int threads, std::size_t count, const std::function<void(std::size_t)>& task,
                 const std::function<void(std::size_t)>& progress);

}  // namespace tin
