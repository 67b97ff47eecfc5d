// The machine-readable reports of rzlc: gcc's diagnostic layout, one JSON
// document for a run, and a SARIF 2.1.0 log. Each is rendered from the
// outcomes of the compile call, never from the log itself.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "compile/compile.h"

namespace rzl {

// One named file of a run and what became of it.
struct FileReport {
  std::string path;  // completed with ".RZL"
  Outcome outcome;
  std::vector<std::string> failures;  // messages about the object module or
                                      // listing that could not be written
};

// Writes the diagnostics of one file the way gcc and clang print theirs:
// "path:line:column: error: message [AN9172]", the source line, and a caret
// line with '^' under the column and '~' under the rest of the token.
// A diagnostic without a position of its own points at the name it is
// about (diag_place); one without either: "path: error: message [AN9974]".
// Each is followed by its fix as fix-it lines and by its notes
// ("path:line:column: note: text" with their source line and marks).
void write_gcc_diagnostics(std::FILE* out, const std::string& path, const Outcome& outcome);

// One edit of a fix as gcc's parseable fix-it line, with its line end:
// fix-it:"path":{line:column-end_line:end_column}:"replacement", the range
// running up to, not including, the end; texts escaped as gcc escapes them.
std::string gcc_fixit_line(const std::string& path, const FixEdit& fix);

// The JSON document of a run (its schema: docs/rzlc-diagnostics.schema.json).
// `failure`: why the run stopped before compiling (a refused command line),
// "" when it did not.
std::string json_report(const std::vector<FileReport>& files, const std::string& failure = "");

// The SARIF 2.1.0 log of a run: one run whose rules are the message file's
// AN codes. `failure` as for json_report; `exit_status` is the run's.
std::string sarif_report(const std::vector<FileReport>& files, const std::string& failure = "",
                         int exit_status = 0);

}  // namespace rzl
