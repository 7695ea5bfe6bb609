// The library's one way of spreading the work of a call over threads: the
// threads start inside the call and are all joined before it returns, so no
// thread outlives the call that started it.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaron::internal {

// A thread-count setting made concrete: 0 means every hardware thread.
inline int ThreadCountFor(int setting) {
  if (setting > 0) return setting;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Runs task(0) ... task(tasks - 1) on up to `threads` threads, the caller's
// among them, each thread taking the next task left. Tasks must not depend
// on one another. Once every thread has ended, the exception of the
// lowest-numbered task that threw is rethrown, whatever the timing. A thread
// that cannot be started leaves its share to the others.
template <typename Task>
void RunTasks(int threads, int tasks, const Task& task) {
  std::atomic<int> next{0};
  std::exception_ptr failure;
  int failedTask = tasks;
  std::mutex failureLock;
  auto work = [&] {
    for (int i = next++; i < tasks; i = next++) {
      try {
        task(i);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failureLock);
        if (i < failedTask) failedTask = i, failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  const int extra = std::min(threads, tasks) - 1;
  pool.reserve(static_cast<size_t>(std::max(extra, 0)));
  for (int i = 0; i < extra; ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tessaron::internal
