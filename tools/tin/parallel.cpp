#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tin {

int ResolveThreads(int requested) {
  if (requested > 0) return requested;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void RunParallel(int threads, std::size_t count, const std::function<void(std::size_t)>& task,
                 const std::function<void(std::size_t)>& progress) {
  std::atomic<std::size_t> next{0}, finished{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable wake;
  // Runs the next task, if any is left and none failed; false when none.
  auto runNext = [&] {
    std::size_t k;
    if (failed || (k = next++) >= count) return false;
    try {
      task(k);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
      failed = true;
    }
    ++finished;
    return true;
  };
  auto work = [&] {
    while (runNext()) wake.notify_all();
  };
  const std::size_t helpers = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count);
  std::vector<std::thread> workers;
  try {
    for (std::size_t k = 1; k < helpers; ++k) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones started and this one do it all.
  }
  // This thread shares the work but reports in between, so that the bar
  // moves while the helpers run.
  while (runNext()) progress(finished);
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (finished < std::min(count, next.load()) && !workers.empty()) {
      wake.wait_for(lock, std::chrono::milliseconds(100));
      progress(finished);
    }
  }
  for (std::thread& w : workers) w.join();
  progress(finished);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tin
