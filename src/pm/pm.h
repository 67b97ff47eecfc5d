// Program memory: the compiler's only store for what it builds.
//
// Two fixed areas of S + 1 bytes (PM-A and PM-B), a bump allocator over
// PM-A, and links that are 32-bit addresses relative to a movable base, so a
// module's region can be written out byte for byte and loaded anywhere.
#pragma once

#include <cstdint>

#include "diag/status.h"

namespace rzl {

// A link in PM, relative to the current base; 0 means "no link". Negative
// values denote entries of the built-in scope (see the symbol table).
using PmAddress = std::int32_t;

inline constexpr std::int32_t PM_DEFAULT_SIZE = 100000;

// Usable bytes of each area; set from the command line before pm_init.
void pm_set_size(std::int32_t size);
std::int32_t pm_get_size();

// Obtains both areas (cleared to zero), builds the built-in scope, marks the
// end of the system region and computes pi for the evaluator.
Status pm_init();

// Reserves `size` bytes rounded up to a multiple of 8; `out` is relative to
// the current base. PM0014 when it does not fit below S.
Status pm_alloc(std::int32_t size, PmAddress& out);

// Machine pointer to the byte at `addr` (relative to base), or nullptr with
// PM0034 pushed when the absolute address is outside 1 .. 2*S.
std::uint8_t* pm_ptr(PmAddress addr);

Status pm_set_base(std::int32_t absolute);
std::int32_t pm_get_base();
Status pm_set_module_base(std::int32_t absolute);
std::int32_t pm_get_module_base();

// Absolute address of the first free byte of PM-A.
std::int32_t pm_get_top();

// Drops the current module's region: the next allocation reuses its first
// byte. Always 0.
Status pm_reset_module();

}  // namespace rzl
