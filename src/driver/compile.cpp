#include "driver/compile.h"

#include <cstdio>

#include "analyser/analyser.h"
#include "analyser/recovery.h"
#include "diag/errlog.h"
#include "diag/listing.h"
#include "dump/dump.h"
#include "pm/object.h"
#include "pm/pm.h"
#include "scanner/source.h"
#include "scanner/tokens.h"

namespace rzl {

namespace {

// The module rule, then the end-of-module checks of statement identifiers
// and labels. Gives the module's PM address (0: no module built).
PmAddress analyse_module() {
  PmAddress module = 0;
  an_module(module);
  an_check_ids();
  an_check_labels();
  return module;
}

}  // namespace

CompileResult compile_file(const char* program, const Settings& s, const std::string& path,
                           bool& error_free) {
  error_free = false;
  // Source and log; the log is open before the first token is read, since
  // the scanner logs lexical errors as it reads.
  if (asinit(path.c_str(), ANRDFIL) != 0) {
    std::printf("%s : can't open\n", path.c_str());
    return CompileResult::not_opened;
  }
  er_log_open(path, s.page_height, s.page_width, s.listing);

  // Analysis.
  as_next_token(an_token);
  PmAddress module = analyse_module();
  as_close();
  if (s.debug && module != 0) pm_print_module(module);  // 0: no header was built

  // Object module, only for a module without errors.
  CompileResult result = CompileResult::compiled;
  error_free = er_error_count() == 0;
  if (error_free && pm_save_module(module) != 0) {
    std::printf("%s : can't create .RZO file\n", program);
    result = CompileResult::object_failed;
  }

  // Report: sorted log, console report, listing; the log is deleted.
  er_log_close();
  std::printf("\n");
  if (ls_listing(path) != 0) return CompileResult::listing_failed;
  std::printf("\n");

  pm_reset_module();
  return result;
}

}  // namespace rzl
