// Floating-point faults (division by zero, overflow, invalid operations) of
// a stretch of arithmetic, as the processor's flags tell them where there
// are such flags.
#pragma once

namespace rzl {

// Clears the fault flags before the arithmetic watched.
void sy_fp_watch_start();

// Whether the arithmetic since sy_fp_watch_start faulted, and clears the
// flags. `non_finite` says whether its result is infinite or not a number:
// where there are no flags (WebAssembly), that is what tells a fault, since
// every operand the arithmetic gets is finite.
bool sy_fp_watch_faulted(bool non_finite);

}  // namespace rzl
