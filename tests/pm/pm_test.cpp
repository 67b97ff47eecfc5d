// Program memory: start-up, the allocator's rounding and limits, address
// translation at the edges of both areas, the registers and module reset.
#include <cmath>
#include <cstring>
#include <string>

#include "eval/evaluator.h"
#include "pm/pm.h"
#include "pm_support.h"

namespace rzl {
namespace {

using test::absolute_ptr;
using test::fresh_pm;
using test::pushed_by;

// A full start-up makes the address x of the closing 8-byte block both the base and the module
// base. The top is then x + 8, so the first block a test allocates has relative address 8, not 0.
TEST(PmInit, ModuleRegionStartsRightAfterTheSystemEndBlock) {
  fresh_pm();
  const std::int32_t x = pm_get_module_base();
  EXPECT_GT(x, 8);
  EXPECT_EQ(x % 8, 0);
  EXPECT_EQ(pm_get_base(), x);
  // The 8-byte block that closes the system region is the last allocation.
  EXPECT_EQ(pm_get_top(), x + 8);
  EXPECT_DOUBLE_EQ(in_pi(), std::acos(-1.0));
}

TEST(PmInit, AreaTooSmallForTheBuiltInScopeFails) {
  // pm_init alone accepts 1000 bytes (see ObtainsTheAreasOnly), so this -4 arises later in
  // compile_start. The trace is searched, not compared whole, which leaves room for other output
  // around the PM0014 line.
  std::string trace = pushed_by([] { EXPECT_EQ(compile_start(1000), -4); });
  EXPECT_NE(trace.find("erpush : PM0014 \n"), std::string::npos) << trace;
  pm_set_size(PM_DEFAULT_SIZE);
}

// PM's own start-up only obtains the areas: nothing is allocated, the base
// is 0 and the module region has not been placed.
TEST(PmInit, ObtainsTheAreasOnly) {
  fresh_pm();  // a module region from an earlier start-up
  pm_set_size(1000);
  ASSERT_EQ(pm_init(), 0);
  EXPECT_TRUE(pm_is_ready());
  EXPECT_EQ(pm_get_base(), 0);
  EXPECT_EQ(pm_get_top(), 8);
  EXPECT_EQ(pm_get_module_base(), 8);
  for (std::int32_t a : {8, 500, 999, 1000, 1001, 2000}) EXPECT_EQ(*absolute_ptr(a), 0) << "absolute " << a;
  fresh_pm();
}

// A second start-up gives every built-in the address of the first.
TEST(PmInit, StartingAgainGivesTheSameRegions) {
  fresh_pm();
  const std::int32_t module_base = pm_get_module_base();
  const std::int32_t top = pm_get_top();
  // The scratch block moves the top by 64 and the second start doubles the area size; equal
  // addresses afterwards show that neither influences where the built-ins go.
  PmAddress scratch = 0;
  ASSERT_EQ(pm_alloc(64, scratch), 0);
  fresh_pm(PM_DEFAULT_SIZE * 2);
  EXPECT_EQ(pm_get_module_base(), module_base);
  EXPECT_EQ(pm_get_top(), top);
  fresh_pm();
}

TEST(PmInit, AreasStartCleared) {
  fresh_pm();
  const std::int32_t s = pm_get_size();
  for (std::int32_t a : {pm_get_top(), s / 2, s - 1, s, s + 1, 2 * s}) {
    EXPECT_EQ(*absolute_ptr(a), 0) << "absolute " << a;
  }
}

TEST(PmAlloc, RoundsUpToMultiplesOfEight) {
  struct Case {
    std::int32_t request;
    std::int32_t advance;
  };
  for (Case c : {Case{1, 8}, Case{7, 8}, Case{8, 8}, Case{9, 16}, Case{0, 0}, Case{17, 24},
                 Case{104, 104}}) {
    fresh_pm();
    const std::int32_t top = pm_get_top();
    PmAddress addr = -1;
    ASSERT_EQ(pm_alloc(c.request, addr), 0);
    // pm_alloc hands out the old top relative to the base, the form pm_ptr takes, not an absolute
    // address.
    EXPECT_EQ(addr, top - pm_get_base()) << "request " << c.request;
    EXPECT_EQ(pm_get_top(), top + c.advance) << "request " << c.request;
  }
}

TEST(PmAlloc, ZeroSizeReturnsTheCurrentTop) {
  fresh_pm();
  PmAddress a = 0;
  PmAddress b = 0;
  ASSERT_EQ(pm_alloc(0, a), 0);
  ASSERT_EQ(pm_alloc(8, b), 0);
  EXPECT_EQ(a, b);
}

TEST(PmAlloc, LastUsableByteIsBelowS) {
  // S - 1 a multiple of 8, so that top + rounded size can equal S - 1.
  fresh_pm(20001);
  const std::int32_t s = pm_get_size();
  PmAddress addr = 0;
  // S is 20001 and the top a multiple of 8, so this request is one too and rounding adds nothing:
  // the top lands on exactly 20000. After that a request of 0 still succeeds, but 1 byte rounds up
  // to 8 and would need a top of 20008.
  ASSERT_EQ(pm_alloc(s - 1 - pm_get_top(), addr), 0);
  EXPECT_EQ(pm_get_top(), s - 1);
  EXPECT_EQ(pm_alloc(0, addr), 0);
  std::string trace = pushed_by([&] { EXPECT_EQ(pm_alloc(1, addr), -4); });
  EXPECT_EQ(trace, "erpush : PM0014 \n");
  EXPECT_EQ(pm_get_top(), s - 1);
}

TEST(PmAlloc, RequestReachingSFailsAndChangesNothing) {
  fresh_pm(20000);
  const std::int32_t s = pm_get_size();
  const std::int32_t top = pm_get_top();
  PmAddress addr = 12345;
  // This request would bring the top to S itself, one more than the highest top allowed. With S =
  // 20000 the next lower multiple of 8 is 19992, which the last request of this test reaches.
  std::string trace = pushed_by([&] { EXPECT_EQ(pm_alloc(s - top, addr), -4); });
  EXPECT_EQ(trace, "erpush : PM0014 \n");
  EXPECT_EQ(addr, 12345);
  EXPECT_EQ(pm_get_top(), top);
  EXPECT_EQ(pm_alloc(s - top - 8, addr), 0);  // one block less fits
}

TEST(PmAlloc, HugeAndNegativeRequestsAreRefused) {
  fresh_pm();
  const std::int32_t top = pm_get_top();
  PmAddress addr = 0;
  // Each value strains a different step. INT32_MAX overflows 32 bits when rounded up; INT32_MAX -
  // 7 is already a multiple of 8 but overflows when added to the top. Rounding would turn -1 into
  // 0, an allowed size, and -8 would move the top backwards.
  for (std::int32_t n : {INT32_MAX, INT32_MAX - 7, -8, -1}) {
    std::string trace = pushed_by([&] { EXPECT_EQ(pm_alloc(n, addr), -4) << n; });
    EXPECT_EQ(trace, "erpush : PM0014 \n") << n;
    EXPECT_EQ(pm_get_top(), top) << n;
  }
}

TEST(PmAlloc, ReusedBytesAreClearedAgain) {
  fresh_pm();
  PmAddress addr = 0;
  ASSERT_EQ(pm_alloc(24, addr), 0);
  std::memset(pm_ptr(addr), 0xAB, 24);
  pm_reset_module();  // back to the module base, where the 8-byte end block was
  PmAddress again = -1;
  // The new block covers the 8 bytes of the old end block and the 24 filled with 0xAB, 32 in all,
  // so stale bytes would show in it.
  ASSERT_EQ(pm_alloc(32, again), 0);
  ASSERT_EQ(again, addr - 8);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(pm_ptr(again)[k], 0) << k;
}

TEST(PmPtr, EdgesOfBothAreas) {
  fresh_pm();
  const std::int32_t s = pm_get_size();
  ASSERT_EQ(pm_set_base(0), 0);
  std::uint8_t* first_a = pm_ptr(1);
  std::uint8_t* last_a = pm_ptr(s - 1);
  std::uint8_t* first_b = pm_ptr(s);
  std::uint8_t* last_b = pm_ptr(2 * s);
  ASSERT_NE(first_a, nullptr);
  ASSERT_NE(last_a, nullptr);
  ASSERT_NE(first_b, nullptr);
  ASSERT_NE(last_b, nullptr);
  EXPECT_EQ(last_a - first_a, s - 2);  // S - 1 is still PM-A
  EXPECT_EQ(last_b - first_b, s);      // S .. 2S is PM-B, S + 1 bytes
  *last_b = 7;                         // the last byte of PM-B exists
  EXPECT_EQ(*pm_ptr(2 * s), 7);
  *last_b = 0;
}

TEST(PmPtr, OutsideOneToTwoSFails) {
  fresh_pm();
  const std::int32_t s = pm_get_size();
  const std::int32_t x = pm_get_base();
  struct Case {
    PmAddress relative;
    std::string trace;
  };
  // The trace shows the absolute address, base plus relative. For INT32_MAX that sum exceeds 32
  // bits, so it has to be formed in a wider type; wrapped, it would be printed as a negative
  // number.
  const Case cases[] = {
      {-x, "erpush : PM0034 0\n"},
      {-x - 5, "erpush : PM0034 -5\n"},
      {2 * s + 1 - x, "erpush : PM0034 " + std::to_string(2 * s + 1) + "\n"},
      {INT32_MAX, "erpush : PM0034 " + std::to_string(std::int64_t{INT32_MAX} + x) + "\n"},
  };
  for (const Case& c : cases) {
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(1);
    std::string trace = pushed_by([&] { p = pm_ptr(c.relative); });
    EXPECT_EQ(p, nullptr) << c.relative;
    EXPECT_EQ(trace, c.trace);
  }
  EXPECT_NE(pm_ptr(1 - x), nullptr);  // absolute 1 is valid
}

TEST(PmRegisters, SettersCheckTheirRanges) {
  fresh_pm();
  const std::int32_t s = pm_get_size();
  EXPECT_EQ(pm_set_base(0), 0);
  EXPECT_EQ(pm_get_base(), 0);
  EXPECT_EQ(pm_set_base(2 * s), 0);
  const std::int32_t module_base = pm_get_module_base();
  // The ranges differ at the lower end: the base may be 0 to 2S, the module base 1 to 2S. A
  // refused value leaves its register as it was, so the base is still 2S below.
  std::string trace = pushed_by([&] {
    EXPECT_EQ(pm_set_base(2 * s + 1), -4);
    EXPECT_EQ(pm_set_base(-1), -4);
    EXPECT_EQ(pm_set_module_base(0), -4);
    EXPECT_EQ(pm_set_module_base(2 * s + 1), -4);
  });
  EXPECT_EQ(trace,
            "erpush : PM0044 \nerpush : PM0044 \nerpush : PM0044 \nerpush : PM0044 \n");
  EXPECT_EQ(pm_get_base(), 2 * s);
  EXPECT_EQ(pm_get_module_base(), module_base);
  EXPECT_EQ(pm_set_module_base(1), 0);
  EXPECT_EQ(pm_set_module_base(2 * s), 0);
  EXPECT_EQ(pm_get_module_base(), 2 * s);
}

TEST(PmReset, DropsTheModuleRegionButKeepsTheRegisters) {
  fresh_pm();
  const std::int32_t x = pm_get_module_base();
  PmAddress addr = 0;
  ASSERT_EQ(pm_alloc(100, addr), 0);
  ASSERT_EQ(pm_alloc(8, addr), 0);
  EXPECT_EQ(pm_reset_module(), 0);
  // The top goes back to x, not x + 8: the 8-byte end block is dropped together with the module's
  // own blocks.
  EXPECT_EQ(pm_get_top(), x);
  EXPECT_EQ(pm_get_base(), x);
  EXPECT_EQ(pm_get_module_base(), x);
}

TEST(PmReset, DoesNothingWhileModuleBaseIsEight) {
  fresh_pm();
  // 8 is also the module base that pm_init leaves before a module region is placed. Cutting the
  // top back to it would drop the built-in scope, so the reset leaves the top alone.
  ASSERT_EQ(pm_set_module_base(8), 0);
  const std::int32_t top = pm_get_top();
  EXPECT_EQ(pm_reset_module(), 0);
  EXPECT_EQ(pm_get_top(), top);
}

}  // namespace
}  // namespace rzl
