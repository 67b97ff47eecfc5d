// The compilation of one module source: every per-file step of the run, in
// order, shared by rzlc's loop and by the fuzz target that drives it.
#pragma once

#include <string>

#include "driver/cmdline.h"

namespace rzl {

enum class CompileResult {
  not_opened,    // "<path> : can't open" was printed; nothing else done
  compiled,      // the module had errors, or its object module was written
  object_failed, // error-free, but the object module could not be written
  listing_failed // the listing step could not reopen the source or create
                 // the listing file: the run ends with status 1
};

// Compiles `path` (already completed with ".RZL"): source, error log,
// module rule and end-of-module checks, -d tree dump, object module when
// the log counted no error, console report and listing, drop of the
// module's PM region. `program` names the compiler in its messages.
// `error_free` tells whether the log counted no error.
CompileResult compile_file(const char* program, const Settings& settings, const std::string& path,
                           bool& error_free);

}  // namespace rzl
