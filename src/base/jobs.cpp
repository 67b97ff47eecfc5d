// Jobs over a list on threads of their own, their results taken in order.
#include "base/jobs.h"

#include <system_error>
#include <utility>

namespace rzl {

OrderedJobs::OrderedJobs(std::size_t count, unsigned threads, std::function<void(std::size_t)> job,
                         std::size_t ahead)
    : count_(count),
      ahead_(ahead < 1 ? 1 : ahead),
      wake_every_(ahead_ / 8 < 1 ? 1 : ahead_ / 8),
      job_(std::move(job)),
      done_(std::make_unique<std::atomic<std::int32_t>[]>(count)) {
  if (threads < 2 || count < 2) return;
  threads_.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    // A system that will not start another thread leaves the jobs to the
    // threads it did start, or to the calling one.
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

OrderedJobs::~OrderedJobs() {
  ending_.store(true);
  // Past every window: no thread waits for the caller any longer.
  waited_.store(count_);
  waited_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void OrderedJobs::run(std::size_t k) {
  job_(k);
  done_[k].store(1, std::memory_order_release);
  done_[k].notify_one();
}

void OrderedJobs::work() {
  for (;;) {
    const std::size_t k = next_.fetch_add(1);
    if (k >= count_) return;
    for (std::size_t w = waited_.load(std::memory_order_acquire); w + ahead_ <= k;
         w = waited_.load(std::memory_order_acquire))
      waited_.wait(w);
    if (ending_.load()) return;
    run(k);
  }
}

void OrderedJobs::wait(std::size_t k) {
  if (k > waited_.load(std::memory_order_relaxed)) {
    waited_.store(k, std::memory_order_release);
    // The threads waiting for the window are woken a stretch of jobs at a
    // time (each wake-up a call into the system), and before the caller
    // waits itself.
    if (k % wake_every_ == 0) waited_.notify_all();
  }
  while (done_[k].load(std::memory_order_acquire) == 0) {
    // A job to take: the one waited for, or one beyond it while a thread
    // is at that one.
    std::size_t j = next_.load();
    if (j < count_ && j < k + ahead_) {
      if (next_.compare_exchange_weak(j, j + 1)) run(j);
      continue;
    }
    waited_.notify_all();
    done_[k].wait(0, std::memory_order_acquire);
  }
}

}  // namespace rzl
