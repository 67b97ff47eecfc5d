// Shared helpers of the PM tests: a fresh PM per test and a way to see
// which error code an operation pushed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compile/compile.h"
#include "base/status.h"
#include "pm/pm.h"

namespace rzl::test {

// Runs `fn` with the debug trace on and returns what erpush printed.
template <typename Fn>
std::string pushed_by(Fn&& fn) {
  er_set_debug(true);
  testing::internal::CaptureStdout();
  fn();
  std::string out = testing::internal::GetCapturedStdout();
  er_set_debug(false);
  return out;
}

// Starts the run afresh with areas of `size` bytes.
inline void fresh_pm(std::int32_t size = PM_DEFAULT_SIZE) {
  ASSERT_EQ(compile_start(size), 0);
}

// The byte at absolute address `absolute`, whatever the base.
inline std::uint8_t* absolute_ptr(std::int32_t absolute) {
  const std::int32_t base = pm_get_base();
  pm_set_base(0);
  std::uint8_t* p = pm_ptr(absolute);
  pm_set_base(base);
  return p;
}

}  // namespace rzl::test
