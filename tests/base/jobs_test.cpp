// Jobs over a list on threads of their own, their results taken in order.
#include "base/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace rzl {
namespace {

struct Case {
  unsigned threads;
  std::size_t count;
  std::size_t ahead;
};

// Every job runs once, each result is there when its wait returns, and no
// job starts before the caller is within `ahead` of it: the ring of
// `ahead` slots is never written twice before being read.
TEST(OrderedJobs, EveryJobOnceInOrderWithinTheWindow) {
  for (const Case c : {Case{1, 100, 4}, Case{2, 1000, 1}, Case{4, 1000, 3}, Case{4, 1000, 256}, Case{8, 5000, 16},
                       Case{3, 1, 8}, Case{3, 0, 8}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " jobs, " << c.ahead << " ahead");
    std::vector<std::atomic<int>> runs(c.count);
    std::vector<std::size_t> ring(c.ahead, SIZE_MAX);  // the job whose result each slot holds
    std::atomic<std::size_t> overtaken{0};
    std::atomic<std::size_t> last_waited{0};
    OrderedJobs jobs(
        c.count, c.threads,
        [&](std::size_t k) {
          if (k >= last_waited.load() + c.ahead) ++overtaken;
          ring[k % c.ahead] = k * k;
          ++runs[k];
        },
        c.ahead);
    for (std::size_t k = 0; k < c.count; ++k) {
      last_waited.store(k);
      jobs.wait(k);
      ASSERT_EQ(ring[k % c.ahead], k * k);
    }
    for (std::size_t k = 0; k < c.count; ++k) ASSERT_EQ(runs[k].load(), 1) << k;
    EXPECT_EQ(overtaken.load(), 0u);
  }
}

// One thread starts none: the jobs run on the caller's, one at a time as
// it waits, as a plain loop would run them.
TEST(OrderedJobs, OneThreadRunsTheJobsOnTheCallersThread) {
  std::vector<std::thread::id> ran_on;
  std::size_t ran = 0;
  OrderedJobs jobs(5, 1, [&](std::size_t k) {
    ran_on.push_back(std::this_thread::get_id());
    EXPECT_EQ(k, ran++);
  });
  EXPECT_EQ(ran, 0u);
  jobs.wait(0);
  jobs.wait(1);
  EXPECT_EQ(ran, 2u);
  for (std::size_t k = 2; k < 5; ++k) jobs.wait(k);
  ASSERT_EQ(ran_on.size(), 5u);
  for (const std::thread::id& id : ran_on) EXPECT_EQ(id, std::this_thread::get_id());
}

// Ending before every job was waited for: the jobs under way end, no
// others start, and nothing waits for ever.
TEST(OrderedJobs, EndsWithJobsLeft) {
  std::atomic<std::size_t> ran{0};
  {
    OrderedJobs jobs(10000, 4, [&](std::size_t) { ++ran; }, 8);
    jobs.wait(0);
    jobs.wait(1);
  }
  EXPECT_GE(ran.load(), 2u);
  EXPECT_LE(ran.load(), 1u + 8u);  // up to the window past the last waited for
}

TEST(OrderedJobs, ThreadsAsTheMachineHasThemWithinTheCap) {
  EXPECT_EQ(sy_job_threads(1), 1u);
  EXPECT_GE(sy_job_threads(4), 1u);
  EXPECT_LE(sy_job_threads(4), 4u);
  EXPECT_EQ(sy_job_threads(0), 1u);
}

}  // namespace
}  // namespace rzl
