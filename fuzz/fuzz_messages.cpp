// Fuzz target: the message-file reader. The input becomes AN.ERM; a log
// with a fixed set of diagnostics (warnings and errors, several context
// items, an empty context, a code without a position) is then reported by
// the listing step, which looks every text up in that file, expands its %s
// items and wraps it at the page width, on the console and in the listing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diag/errlog.h"
#include "diag/listing.h"
#include "base/status.h"
#include "base/sysdata.h"
#include "scratch.h"

namespace {

constexpr const char* kSource = "m.RZL";
constexpr char kSep = static_cast<char>(rzl::CONTEXT_SEPARATOR);

struct Diagnostic {
  std::int16_t line;
  std::int16_t column;
  const char* code;
  std::string context;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  rzl::sy_set_program_path((*argv)[0]);
  rzl::sy_init_system_data();
  const char* dir = rzl::fuzz::enter_scratch_dir();
  setenv("ZANTOR_ERM", dir, 1);
  rzl::fuzz::silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rzl::fuzz::write_bytes("AN.ERM", data, size);
  static const std::string source =
      "MODULE m();\nINT i;\nBEGINMODULE\n  i := 1 +;\n  j := \"abc\";\nENDMODULE\n";
  rzl::fuzz::write_bytes(kSource, reinterpret_cast<const std::uint8_t*>(source.data()),
                         source.size());
  const Diagnostic diagnostics[] = {
      {4, 10, "AN1002", "+"},
      {4, 3, "AN2001", std::string("i") + kSep + "INT" + kSep + "%s" + kSep + "x" + kSep + "y" +
                           kSep + "z"},
      {5, 3, "AN1003", "j"},
      {5, 8, "AN0141", std::string(300, 'w')},
      {1, 1, "AN9991", ""},
      {0, 0, "AN0001", "%%"},
      {2, 1, "AN1999", std::string("a b c d e f g h i j k l m n o p q r s t u v w x y z") +
                           " a b c d e f g h i j k l m n o p q r s t u v w x y z"},
  };
  // The page size follows the input's length, so narrow pages are tried too.
  std::int16_t width = static_cast<std::int16_t>(10 + size % 120);
  if (rzl::er_log_open(kSource, 20, width, true) != 0) std::abort();
  for (const Diagnostic& d : diagnostics) rzl::er_log(d.line, d.column, d.code, d.context);
  rzl::er_log_close();
  rzl::ls_listing(kSource);  // fails only when the folder does; not a finding
  std::fflush(stdout);
  rzl::fuzz::empty_scratch_dir();
  return 0;
}
