#include "rzlc/compile_and_report.h"

#include <cstdio>

#include "diag/listing.h"
#include "base/status.h"
#include "rzlc/formats.h"

namespace rzl {

namespace {

// What the listing step shows of an outcome, with the console report on
// standard output or, for the other formats, the listing file alone.
ReportInput report_input(const Settings& s, const Outcome& outcome, bool console) {
  ReportInput in;
  in.source = outcome.source;
  in.diagnostics = outcome.diagnostics;
  in.error_count = outcome.error_count;
  in.log_failure = outcome.log_failure;
  in.finish_failure = outcome.finish_failure;
  in.listing = s.listing;
  in.page_height = s.page_height < 8 ? 24 : s.page_height;
  in.page_width = s.page_width;
  in.console = console;
  return in;
}

}  // namespace

CompileResult compile_file(const char* program, const Settings& s, const std::string& path,
                           Outcome& outcome) {
  const bool text = s.format == DiagFormat::text;
  // Outside the console report, messages of the run go to standard error:
  // standard output carries only the json or sarif document, or with gcc
  // only what -d prints.
  std::FILE* notes = text ? stdout : stderr;

  CompileOptions options;
  options.debug = s.debug;
  options.write_object = true;
  options.want_end_columns = !text;
  options.want_hints = !text || s.fix;
  options.page_height = s.page_height;
  options.page_width = s.page_width;
  options.listing = s.listing;
  // SARIF gives a result without a position the whole file as its region.
  options.keep_source = text || s.listing || s.format == DiagFormat::gcc || s.format == DiagFormat::sarif;
  options.pm_size = s.pm_size;
  compile_path(path, options, outcome);
  if (!outcome.opened) {
    if (text)
      std::printf("%s : can't open\n", path.c_str());
    else if (s.format == DiagFormat::gcc)
      std::fprintf(stderr, "%s: error: can't open: %s\n", path.c_str(), outcome.open_failure.c_str());
    return CompileResult::not_opened;
  }

  CompileResult result = CompileResult::compiled;
  if (outcome.object_failed) {
    std::fprintf(notes, "%s : can't create .RZO file\n", program);
    result = CompileResult::object_failed;
  }

  if (s.format == DiagFormat::gcc) write_gcc_diagnostics(stderr, path, outcome);
  if (text) std::printf("\n");
  if (text || s.listing) {
    if (ls_report(path, report_input(s, outcome, text)) != 0) return CompileResult::listing_failed;
  }
  if (text) std::printf("\n");
  return result;
}

bool compile_failed(CompileResult result, const Outcome& outcome) {
  return result != CompileResult::compiled || outcome.error_count > 0;
}

}  // namespace rzl
