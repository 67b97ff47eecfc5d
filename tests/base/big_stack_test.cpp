// The big stack: a call runs on it to the end, deeper than the process's
// own stack would allow, and returns to its caller.
#include "base/big_stack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>

namespace rzl {
namespace {

std::uintptr_t g_deepest = 0;

// Descends `levels` times with a frame of about 1 KB each, which is read
// again after the call below it returns, so that no frame can be dropped.
__attribute__((noinline)) std::uint64_t descend(int levels) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(levels);
  if (levels == 0) {
    g_deepest = reinterpret_cast<std::uintptr_t>(&frame[0]);
    return 0;
  }
  const std::uint64_t below = descend(levels - 1);
  return below + static_cast<std::uint64_t>(frame[0] & 1);
}

struct Deep {
  int levels = 0;
  int runs = 0;
  std::uint64_t sum = 0;
  std::uintptr_t where = 0;
};

void deep(void* arg) {
  Deep& d = *static_cast<Deep*>(arg);
  int local = 0;
  d.where = reinterpret_cast<std::uintptr_t>(&local);
  ++d.runs;
  d.sum = descend(d.levels);
}

TEST(BigStack, RunsTheCallOnceOnAStackOfItsOwnBeyondTheProcessLimit) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
  // Deeper than the process's stack: 1 KB frames for twice its limit (or
  // 64 MB where it has none), well within the big stack.
  std::uint64_t depth_bytes = std::uint64_t{64} << 20;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < depth_bytes / 2) depth_bytes = 2 * limit.rlim_cur;
  ASSERT_LT(depth_bytes * 2, SY_BIG_STACK);  // frames under the sanitizers take about twice the room
  Deep d;
  d.levels = static_cast<int>(depth_bytes / 1024);
  int here = 0;
  sy_run_on_big_stack(deep, &d);
  EXPECT_EQ(d.runs, 1);
  EXPECT_EQ(d.sum, static_cast<std::uint64_t>((d.levels + 1) / 2));  // one per odd level
  EXPECT_GT(d.where - g_deepest, depth_bytes) << "the frames were not all on the stack";
  const std::uintptr_t caller = reinterpret_cast<std::uintptr_t>(&here);
  const std::uintptr_t distance = caller > d.where ? caller - d.where : d.where - caller;
  EXPECT_GT(distance, std::uintptr_t{1} << 20) << "the call ran on the caller's stack";
}

TEST(BigStack, EveryCallGetsItAgain) {
  for (int i = 0; i < 3; ++i) {
    Deep d;
    d.levels = 4096;
    sy_run_on_big_stack(deep, &d);
    EXPECT_EQ(d.runs, 1);
    EXPECT_EQ(d.sum, 2048u);
  }
}

}  // namespace
}  // namespace rzl
