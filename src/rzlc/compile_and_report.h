// The compilation of one module source as rzlc runs it: the in-process
// compile call, then the report in the chosen format. Shared by rzlc's
// loop and by the fuzz target that drives it.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "compile/compile.h"
#include "compile/library.h"
#include "rzlc/cmdline.h"

namespace rzl {

// The object modules and listings written by a run: path -> the source
// they were made from.
using ObjectsWritten = std::unordered_map<std::string, std::string>;

enum class CompileResult {
  not_opened,    // the source could not be opened; nothing else done
  compiled,      // the module had errors, or its object module was written
  object_failed, // error-free, but the object module could not be written,
                 // or an earlier source of the run wrote to its path
  listing_taken, // an earlier source of the run wrote a listing to this
                 // one's path: it is not written again
  listing_failed // the listing step could not reopen the source or create
                 // the listing file: the run ends with status 1
};

// Compiles `path` (already completed with ".RZL"): source, error log,
// module rule and end-of-module checks, -d tree dump, object module when
// the log counted no error, then the report of the settings' format
// (console report and listing, or gcc blocks and listing; the json and
// sarif documents are written for the whole run by the caller from
// `outcome`). `program` names the compiler in its messages. The object
// module goes to -o's FILE, DIR/NAME.RZO or ./NAME.RZO, the listing to
// cl_listing_path. `written`, when given, holds the object modules and
// listings written so far in the run with the sources they came from: such
// a path is not written again from another source, and those written are
// added. Each message printed about
// a failure (object module, listing) is also added to `failures`.
//
// With --library folders, `library` is the run's library: its folders are
// listed and each module's interface is read once, whatever number of
// sources place it; it must be empty at the run's start. Without it the
// call lists the folders for this source alone.
CompileResult compile_file(const char* program, const Settings& settings, const std::string& path,
                           Outcome& outcome, ObjectsWritten* written = nullptr,
                           std::vector<std::string>* failures = nullptr, Library* library = nullptr);

// Whether a file's outcome makes the run's exit status 1.
bool compile_failed(CompileResult result, const Outcome& outcome);

}  // namespace rzl
