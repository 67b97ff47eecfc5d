// Floating-point faults through the C library's flags.
#include "base/fp_faults.h"

#include <cfenv>

namespace rzl {

namespace {
constexpr int FP_FAULTS = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;
}  // namespace

void sy_fp_watch_start() { std::feclearexcept(FP_FAULTS); }

bool sy_fp_watch_faulted(bool) {
  const bool fault = std::fetestexcept(FP_FAULTS) != 0;
  std::feclearexcept(FP_FAULTS);
  return fault;
}

}  // namespace rzl
