// Floating-point faults in the browser build: WebAssembly keeps no fault
// flags, so a result that is infinite or not a number is the fault.
#include "base/fp_faults.h"

namespace rzl {

void sy_fp_watch_start() {}

bool sy_fp_watch_faulted(bool non_finite) { return non_finite; }

}  // namespace rzl
