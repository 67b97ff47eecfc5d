// Fuzz target: the check of PART calls against a library of modules
// (`rzlc --library`). Each input is a set of generated modules
// (module_gen.h): a caller, plate, that places bolt, nut and washer (and
// screw, which no folder holds), and one to three of those modules, written
// into a scratch folder as
//
//   src/   the called modules' sources (Bolt.RZL ...)
//   obj/   their object modules, written by the compile call
//   both/  sources and objects side by side
//   caller/plate.RZL
//
// The caller is compiled with each of the three folders as its library.
// Whatever the modules hold, every compilation must end normally (no
// crash, no sanitizer finding). When every called module compiles without
// errors, the check must agree with itself: the same diagnostics (code,
// severity, line and column) whether the called modules are read from
// their sources or from their objects, and an object found beside its
// source must count as it does alone.
//
// The first byte of an input tells how many modules are called (1 + byte
// % 3), whether the caller's own folder holds one of them too (bit 2: a
// source; bit 3: a folder of that name, which cannot be read), and whether
// the called modules are compiled with a source size limit of 512 bytes
// (bit 4: a larger source must be refused, never read);
// the caller is made of the first half of the other bytes, the called
// modules of equal shares of the rest.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "compile/compile.h"
#include "compile/library.h"
#include "base/sysdata.h"
#include "module_gen.h"
#include "scratch.h"

namespace {

const std::vector<std::string> PLACED = {"bolt", "nut", "washer", "screw"};
const char* const FILE_NAMES[] = {"Bolt", "NUT", "washer"};

void write_text(const std::string& path, const std::string& text) {
  rzl::fuzz::write_bytes(path.c_str(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

using Finding = std::tuple<std::string, int, std::int32_t, std::int32_t>;

// What the check said of the caller, its texts aside (they name the file
// a module was read from).
std::vector<Finding> findings(const rzl::Outcome& out) {
  std::vector<Finding> list;
  for (const rzl::Diagnostic& d : out.diagnostics)
    list.emplace_back(d.code, static_cast<int>(d.severity), d.line, d.column);
  return list;
}

// The caller compiled with `folder` as the library.
std::vector<Finding> check_caller(const std::string& folder) {
  rzl::Library library;
  library.add_folder(folder);
  rzl::CompileOptions options;
  options.library = &library;
  options.source_folder = "caller";
  options.want_part_calls = true;
  rzl::Outcome out;
  rzl::compile_path("caller/plate.RZL", options, out);
  if (!out.opened) std::abort();
  return findings(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  rzl::sy_set_program_path((*argv)[0]);
  rzl::sy_init_system_data();
  rzl::fuzz::enter_scratch_dir();
  rzl::fuzz::silence_stdout();
  if (rzl::compile_start() != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t modules = 1 + data[0] % 3;
  const bool own_source = (data[0] & 4) != 0;
  const bool own_folder = (data[0] & 8) != 0;
  const bool limited = (data[0] & 16) != 0;
  const std::uint8_t* const rest = data + 1;
  const std::size_t caller_bytes = (size - 1) / 2;
  const std::size_t share = (size - 1 - caller_bytes) / modules;

  std::error_code ec;
  for (const char* folder : {"src", "obj", "both", "caller"}) std::filesystem::create_directory(folder, ec);
  bool all_clean = true;
  for (std::size_t k = 0; k < modules; ++k) {
    const std::string text =
        rzl::fuzz::ModuleGenerator(rest + caller_bytes + k * share, share, PLACED[k], PLACED).module();
    const std::string file = std::string(FILE_NAMES[k]) + ".RZL";
    write_text("src/" + file, text);
    write_text("both/" + file, text);
    rzl::CompileOptions options;
    options.write_object = true;
    options.object_dir = "obj";
    if (limited) options.source_limit = 512;
    rzl::Outcome out;
    rzl::compile_path("src/" + file, options, out);
    if (out.opened != (!limited || text.size() <= 512)) std::abort();
    if (!out.opened) {
      all_clean = false;
      continue;
    }
    if (out.error_count != 0) {
      all_clean = false;
      continue;
    }
    if (!out.object_written) std::abort();
    std::filesystem::copy_file(out.object_path, "both" / std::filesystem::path(out.object_path).filename(), ec);
    if (ec) std::abort();
  }
  const std::string caller = rzl::fuzz::ModuleGenerator(rest, caller_bytes, "plate", PLACED).module();
  write_text("caller/plate.RZL", caller);
  // The caller's own folder is searched first: a module there hides the
  // library's, whichever folder the library is.
  if (own_folder)
    std::filesystem::create_directory("caller/Washer.RZL", ec);
  else if (own_source)
    write_text("caller/washer.RZL", "GEOMETRY MODULE washer(FLOAT inner := 5);\nBEGINMODULE\n  ;\nENDMODULE\n");

  const std::vector<Finding> from_sources = check_caller("src");
  const std::vector<Finding> from_objects = check_caller("obj");
  const std::vector<Finding> from_both = check_caller("both");
  if (all_clean && (from_sources != from_objects || from_both != from_objects)) std::abort();
  rzl::fuzz::empty_scratch_dir();
  return 0;
}
