// rzlc: reads the whole command line, then compiles the named module
// sources one after the other, each to completion, before the next starts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analyser/analyser.h"
#include "analyser/recovery.h"
#include "diag/errlog.h"
#include "diag/listing.h"
#include "diag/status.h"
#include "driver/cmdline.h"
#include "driver/sysdata.h"
#include "dump/dump.h"
#include "pm/object.h"
#include "pm/pm.h"
#include "scanner/source.h"
#include "scanner/tokens.h"

namespace rzl {

namespace {

// The analysis of one module: the module rule, then the end-of-module
// checks of statement identifiers and labels. Gives the module's PM
// address (0: no module built).
PmAddress analyse_module() {
  PmAddress module = 0;
  an_module(module);
  an_check_ids();
  an_check_labels();
  return module;
}

// Writes the object module when the log counted no error.
void write_object(const char* program, PmAddress module) {
  if (pm_save_module(module) != 0) std::printf("%s : can't create .RZO file\n", program);
}

// Compiles one source path (already completed with ".RZL"). Ends the run
// with status 1 when the listing step cannot reopen the source or create
// the listing file.
void compile_file(const char* program, const Settings& s, const std::string& path) {
  // Source and log; the log is open before the first token is read, since
  // the scanner logs lexical errors as it reads.
  if (asinit(path.c_str(), ANRDFIL) != 0) {
    std::printf("%s : can't open\n", path.c_str());
    return;
  }
  er_log_open(path, s.page_height, s.page_width, s.listing);

  // Analysis.
  as_next_token(an_token);
  PmAddress module = analyse_module();
  as_close();
  if (s.debug && module != 0) pm_print_module(module);  // 0: no header was built

  // Object module, only for a module without errors.
  if (er_error_count() == 0) write_object(program, module);

  // Report: sorted log, console report, listing; the log is deleted.
  er_log_close();
  std::printf("\n");
  if (ls_listing(path) != 0) std::exit(1);
  std::printf("\n");

  pm_reset_module();
}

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

  std::printf("\n");
  pm_set_size(settings.pm_size);
  if (pm_init() != 0) {
    std::printf("%s : can't set up program memory of %d bytes\n", argv[0], settings.pm_size);
    return 1;
  }
  bool several = settings.sources.size() > 1;
  for (const std::string& source : settings.sources) {
    std::string path = cl_complete_path(source);
    if (several) std::printf("%s :\n", path.c_str());
    compile_file(argv[0], settings, path);
  }
  return 0;
}

}  // namespace

}  // namespace rzl

int main(int argc, char** argv) { return rzl::run(argc, argv); }
