// Fuzz target: the formatter's own guarantee as the oracle. For any input
// that compiles without errors, the layout must be accepted by the check,
// compile to the very same object module, keep every comment and be a
// fixed point; for any other input the formatter must end normally. An
// input whose first byte is no printable character is read as the choices
// of the module generator (module_gen.h), whose modules mostly compile.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/sysdata.h"
#include "compile/compile.h"
#include "compile/format.h"
#include "module_gen.h"
#include "scratch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  (void)argc;
  rzl::sy_set_program_path((*argv)[0]);
  rzl::sy_init_system_data();
  rzl::fuzz::enter_scratch_dir();
  if (rzl::compile_start() != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string module = rzl::fuzz::is_module_text(data, size)
                                 ? std::string(reinterpret_cast<const char*>(data), size)
                                 : rzl::fuzz::generated_module(data, size);
  const std::string_view text = module;
  const rzl::FormatResult r = rzl::format_module(text, rzl::FormatOptions{});
  const bool compiles = r.compiled.opened && r.compiled.error_count == 0;
  if (!compiles || r.status == rzl::FormatStatus::syntax_error) return 0;
  if (r.status != rzl::FormatStatus::formatted) std::abort();  // the check refused the layout
  // The oracle again, apart from the formatter's own check.
  rzl::CompileOptions options;
  options.want_object = true;
  options.want_tokens = true;
  rzl::Outcome after;
  if (rzl::compile_text(r.layout.text, options, after) != 0 || after.error_count != 0) std::abort();
  rzl::Outcome before;
  if (rzl::compile_text(text, options, before) != 0 || before.object != after.object) std::abort();
  const rzl::Layout again = rzl::fmt_layout(r.layout.text, after.tokens);
  if (!again.ok || again.text != r.layout.text) std::abort();
  return 0;
}
