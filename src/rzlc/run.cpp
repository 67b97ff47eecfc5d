// rzlc's run: reads the whole command line, then compiles the named module
// sources one after the other, each to completion, before the next starts.
#include "rzlc/run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/sysdata.h"
#include "compile/compile.h"
#include "rzlc/cmdline.h"
#include "rzlc/compile_and_report.h"
#include "rzlc/fix.h"
#include "rzlc/formats.h"

namespace rzl {

namespace {

// With --diagnostics=json or sarif, standard output holds exactly one
// document whatever happens: a run that stops early still writes it, with
// the files compiled so far and why it stopped.
void write_document(const Settings& settings, const std::vector<FileReport>& files,
                    const std::string& failure, int status) {
  if (settings.format == DiagFormat::json)
    std::fputs(json_report(files, failure).c_str(), stdout);
  if (settings.format == DiagFormat::sarif)
    std::fputs(sarif_report(files, failure, status).c_str(), stdout);
}

}  // namespace

int rzlc_run(int argc, char** argv) {
  sy_set_program_path(argv[0]);
  sy_init_system_data();
  Settings settings;
  const ClResult parsed = cl_parse(argc, argv, settings);
  if (parsed == ClResult::version) return 0;
  const bool document = settings.format == DiagFormat::json || settings.format == DiagFormat::sarif;
  std::vector<FileReport> files;
  if (parsed == ClResult::refused) {
    std::fprintf(document ? stderr : stdout, "%s\n", settings.refusal.c_str());
    write_document(settings, files, settings.refusal, 255);
    return -1;
  }
  er_set_debug(settings.debug);

  // Standard output carries the document alone.
  er_set_trace_stream(document ? stderr : stdout);
  if (settings.format == DiagFormat::text) std::printf("\n");
  // Each compile sizes program memory for its module unless -pm fixed it.
  const std::int32_t pm_size = settings.pm_size > 0 ? settings.pm_size : COMPILE_DEFAULT_PM_SIZE;
  if (compile_start(pm_size) != 0) {
    const std::string message = std::string(argv[0]) + " : can't set up program memory of " +
                                std::to_string(pm_size) + " bytes";
    std::fprintf(settings.format == DiagFormat::text ? stdout : stderr, "%s\n", message.c_str());
    write_document(settings, files, message, 1);
    return 1;
  }
  bool several = settings.sources.size() > 1;
  bool failed = false;
  ObjectsWritten written;
  Library library;  // the --library folders, listed once for the run
  for (const std::string& source : settings.sources) {
    FileReport& file = files.emplace_back();
    file.path = cl_complete_path(source);
    if (several && settings.format == DiagFormat::text) std::printf("%s :\n", file.path.c_str());
    const CompileResult result =
        compile_file(argv[0], settings, file.path, file.outcome, &written, &file.failures, &library);
    failed = compile_failed(result, file.outcome) || failed;
    if (result == CompileResult::listing_failed) break;  // the run ends here
    if (settings.fix && file.outcome.opened) {
      std::string report;
      failed = !fix_file(file.path, file.outcome, report) || failed;
      std::fputs(report.c_str(), settings.format == DiagFormat::text ? stdout : stderr);
    }
    if (!document) files.pop_back();  // only the documents need them afterwards
  }
  write_document(settings, files, "", failed ? 1 : 0);
  return failed ? 1 : 0;
}

}  // namespace rzl

