// The machine-readable reports of rzlc: gcc's diagnostic layout (in the
// door, compile/gcc_report.h, which other tools report with too), one JSON
// document for a run, and a SARIF 2.1.0 log. Each is rendered from the
// outcomes of the compile call, never from the log itself.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "compile/gcc_report.h"

namespace rzl {

// One named file of a run and what became of it.
struct FileReport {
  std::string path;  // completed with ".RZL"
  Outcome outcome;
  std::vector<std::string> failures;  // messages about the object module or
                                      // listing that could not be written
};


// The JSON document of a run (its schema: docs/rzlc-diagnostics.schema.json).
// `failure`: why the run stopped before compiling (a refused command line),
// "" when it did not.
std::string json_report(const std::vector<FileReport>& files, const std::string& failure = "");

// The SARIF 2.1.0 log of a run: one run whose rules are the message file's
// AN codes. `failure` as for json_report; `exit_status` is the run's.
std::string sarif_report(const std::vector<FileReport>& files, const std::string& failure = "",
                         int exit_status = 0);

}  // namespace rzl
