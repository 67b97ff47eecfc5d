// The module tree printer of the debug option: the compiled module, one
// item per line, indented 4 blanks per nesting level (at most 50 blanks),
// with the module's symbol list. It reads PM and changes nothing.
#pragma once

#include <cstdio>

#include "base/status.h"
#include "pm/pm.h"

namespace rzl {

// Prints the module at the current module base (header at address 0) on
// standard output. `module` is what pm_create_module returned. Stops at the
// first error with its status, leaving the output incomplete: PM2542 (no
// ModuleHeader), PM2512 (not a statement), PM2522 (not an expression),
// PM2532 (not a PARAM), "PMXXX1" (not a NAME_PARAM), "PMXXX2" (not a
// CONDITION); errors of the accessors and the symbol table pass through.
Status pm_print_module(PmAddress module);

// The same, printing to `out`.
Status pm_print_module_to(std::FILE* out, PmAddress module);

}  // namespace rzl
