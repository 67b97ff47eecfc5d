// Independent jobs over a list, run on threads of their own while the
// calling thread takes their results in the list's order.
//
// Whatever a job touches must be its own (its slot of a result list, its
// own buffers) or safe to share: the compiler's program memory, symbol
// table and status are not, so jobs read files and the like, and the
// calling thread does the rest.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace rzl {

// How many threads a list of jobs is worth: the machine's, at most `cap`,
// at least 1 (1 where there are none, as in the browser).
unsigned sy_job_threads(unsigned cap);

class OrderedJobs {
 public:
  // Starts job(0) ... job(count - 1) on `threads` threads, taken in the
  // order of the list, each only once the caller has waited for one of
  // the `ahead` jobs before it (so that the results waiting stay few, and
  // job k may reuse what job k - ahead left: the caller is done with
  // that). With fewer than two threads none is started: wait() runs the
  // jobs itself, as a plain loop would.
  OrderedJobs(std::size_t count, unsigned threads, std::function<void(std::size_t)> job, std::size_t ahead = 256);
  // Takes no more jobs, lets the ones running end, and ends the threads.
  ~OrderedJobs();
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Returns once job k has run; what it did is then the caller's to read.
  // Called for k = 0, 1, ... in turn. Meanwhile the calling thread runs
  // jobs not yet taken itself.
  void wait(std::size_t k);

 private:
  void work();
  void run(std::size_t k);

  // No locks: a job is taken by counting `next_` up; its thread then
  // waits until the caller is within `ahead_` of it (`waited_`); the
  // caller waits on the job's own flag.
  std::size_t count_;
  std::size_t ahead_;
  std::size_t wake_every_;
  std::function<void(std::size_t)> job_;
  std::unique_ptr<std::atomic<std::int32_t>[]> done_;  // per job: 1 once it has run
  std::atomic<std::size_t> next_{0};                   // the next job to take
  std::atomic<std::size_t> waited_{0};                 // the job last waited for
  std::atomic<bool> ending_{false};
  std::vector<std::thread> threads_;
};

}  // namespace rzl
