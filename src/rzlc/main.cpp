// rzlc: reads the whole command line, then compiles the named module
// sources one after the other, each to completion, before the next starts.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/status.h"
#include "base/sysdata.h"
#include "compile/compile.h"
#include "rzlc/cmdline.h"
#include "rzlc/compile_and_report.h"
#include "rzlc/fix.h"
#include "rzlc/formats.h"

namespace rzl {

namespace {

int run(int argc, char** argv) {
  sy_set_program_path(argv[0]);
  sy_init_system_data();
  Settings settings;
  switch (cl_parse(argc, argv, settings)) {
    case ClResult::refused:
      return -1;
    case ClResult::version:
      return 0;
    case ClResult::compile:
      break;
  }
  er_set_debug(settings.debug);

  const bool document = settings.format == DiagFormat::json || settings.format == DiagFormat::sarif;
  if (document) er_set_trace_stream(stderr);  // standard output carries the document alone
  if (settings.format == DiagFormat::text) std::printf("\n");
  // Each compile sizes program memory for its module unless -pm fixed it.
  const std::int32_t pm_size = settings.pm_size > 0 ? settings.pm_size : COMPILE_DEFAULT_PM_SIZE;
  if (compile_start(pm_size) != 0) {
    std::fprintf(settings.format == DiagFormat::text ? stdout : stderr,
                 "%s : can't set up program memory of %d bytes\n", argv[0], pm_size);
    return 1;
  }
  bool several = settings.sources.size() > 1;
  bool failed = false;
  std::vector<FileReport> files;
  for (const std::string& source : settings.sources) {
    FileReport& file = files.emplace_back();
    file.path = cl_complete_path(source);
    if (several && settings.format == DiagFormat::text) std::printf("%s :\n", file.path.c_str());
    const CompileResult result = compile_file(argv[0], settings, file.path, file.outcome);
    if (result == CompileResult::listing_failed) return 1;
    failed = compile_failed(result, file.outcome) || failed;
    if (settings.fix && file.outcome.opened) {
      std::string report;
      failed = !fix_file(file.path, file.outcome, report) || failed;
      std::fputs(report.c_str(), settings.format == DiagFormat::text ? stdout : stderr);
    }
    if (!document) files.pop_back();  // only the documents need them afterwards
  }
  if (settings.format == DiagFormat::json) std::fputs(json_report(files).c_str(), stdout);
  if (settings.format == DiagFormat::sarif) std::fputs(sarif_report(files).c_str(), stdout);
  return failed ? 1 : 0;
}

}  // namespace

}  // namespace rzl

int main(int argc, char** argv) {
  rzl::sy_tune_heap();
  const int status = rzl::run(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
  return status;  // let the leak checker look at everything at exit
#else
  // Every file the compiler writes is complete and closed by now. Ending
  // without taking the process-wide state apart first (the symbol indexes,
  // program memory, the last source) hands its memory back to the system in
  // one piece, which costs less than freeing it bit by bit.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
#endif
}
