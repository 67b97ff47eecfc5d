// gcc's diagnostic layout, rendered from the compile call's outcome, for
// every tool that reports a module's diagnostics as rzlc --diagnostics=gcc
// does.
#pragma once

#include <cstdio>
#include <string>

#include "compile/compile.h"

namespace rzl {

// "error", "warning" or "note".
const char* gcc_severity_word(DiagSeverity s);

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

}  // namespace rzl
