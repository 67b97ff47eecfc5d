// Fuzz target: arbitrary bytes compiled as one module source, through every
// step the driver takes per file: source and log, analysis (declarations,
// statements, expressions, calls, folding), end-of-module checks, tree
// dump, object module, sorted log, console report and listing file.
//
// An input whose first line is a comment starting with "!-" carries
// command-line options for itself ("!-h9 -w20"): they are read by the real
// option parser, so odd page sizes reach the listing too. The line stays a
// comment for the compiler. Every input runs with the debug trace, the tree
// dump and the listing switched on. An error-free input must leave one
// sound object module, an input with errors none. RZL_FUZZ_PM=<bytes> changes the PM
// size, which is fixed for the whole run as in the driver.
//
// An input that does not begin like a text (its first byte is no printable
// character) is read as the choices of the module generator (module_gen.h):
// the rest of its bytes make a well-formed module, so that most such inputs
// compile without errors. That first byte also tells how the module
// reaches the compiler: mostly as a Latin-1 file; as UTF-8 behind a
// byte-order mark, or as UTF-8 read with the charset option (with a few
// characters beyond Latin-1 and bytes that are no UTF-8, when bits 5 and
// 6 are set and the module is one the generator broke on purpose);
// With RZL_FUZZ_WHOLE set, the generator breaks none. through a FIFO, read as a stream (longer than 64 KiB with bit 6);
// or not at all, the source being a folder, which must not open. With RZL_FUZZ_STATS set, the
// share of inputs that compiled without errors is printed at the end.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/status.h"
#include "compile/warnings.h"
#include "rzlc/cmdline.h"
#include "rzlc/compile_and_report.h"
#include "base/sysdata.h"
#include "pm/pm.h"
#include "module_gen.h"
#include "scratch.h"

namespace {

constexpr const char* kSource = "fz.RZL";
std::int32_t g_pm_size = 0;  // RZL_FUZZ_PM
bool g_whole_modules = false;  // RZL_FUZZ_WHOLE: no module broken on purpose

// The options of an input's first line, applied over the fuzz defaults.
rzl::Settings settings_of(const std::uint8_t* data, std::size_t size) {
  rzl::Settings s;
  s.debug = true;
  s.listing = true;
  s.warnings = rzl::ALL_WARNINGS;  // every warning looked for, silencing comments read
  s.pm_size = g_pm_size;
  if (size < 2 || data[0] != '!' || data[1] != '-') return s;
  std::vector<std::string> words{"rzlc"};
  std::string word;
  for (std::size_t i = 1; i < size && data[i] != '\n' && i < 200; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  rzl::Settings parsed;
  if (rzl::cl_parse(static_cast<int>(argv.size()), argv.data(), parsed) == rzl::ClResult::compile) {
    s.page_height = parsed.page_height;
    s.page_width = parsed.page_width;
    s.format = parsed.format;  // another format than text: with notes and fixes
    if (parsed.warnings != 0) s.warnings = parsed.warnings;
  }
  return s;
}

// What an error-free compilation leaves behind: exactly one object module
// whose 4-byte little-endian length prefix counts the rest of the file. A
// compilation with errors leaves none.
void check_object_module(bool error_free) {
  int modules = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    if (entry.path().extension() != ".RZO") continue;
    ++modules;
    std::FILE* f = std::fopen(entry.path().c_str(), "rb");
    if (f == nullptr) std::abort();
    std::uint8_t prefix[4] = {};
    const bool whole = std::fread(prefix, 1, 4, f) == 4;
    std::fclose(f);
    const std::uint32_t n = static_cast<std::uint32_t>(prefix[0]) | (prefix[1] << 8) |
                            (prefix[2] << 16) | (static_cast<std::uint32_t>(prefix[3]) << 24);
    if (!whole || n + 4 != entry.file_size()) std::abort();
  }
  if (modules != (error_free ? 1 : 0)) std::abort();
}

// The driver's own per-file function. The source is ours and the folder
// writable: failing to open, to write the object module or to list is a
// finding.
struct Counts {
  unsigned long inputs = 0;
  unsigned long generated = 0;
  unsigned long error_free = 0;
  unsigned long generated_error_free = 0;
};
Counts g_counts;

void compile_one(const rzl::Settings& s, bool generated) {
  rzl::Outcome outcome;
  if (rzl::compile_file("rzlc", s, kSource, outcome) != rzl::CompileResult::compiled) {
    std::abort();
  }
  check_object_module(outcome.error_count == 0);
  ++g_counts.inputs;
  g_counts.generated += generated;
  g_counts.error_free += outcome.error_count == 0;
  g_counts.generated_error_free += generated && outcome.error_count == 0;
}

void print_counts() {
  std::fprintf(stderr, "fuzz_compile: %lu of %lu inputs compiled without errors; %lu of the %lu generated\n",
               g_counts.error_free, g_counts.inputs, g_counts.generated_error_free, g_counts.generated);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  rzl::sy_set_program_path((*argv)[0]);
  rzl::sy_init_system_data();
  rzl::fuzz::enter_scratch_dir();
  rzl::fuzz::silence_stdout();
  // RZL_FUZZ_PM sets the PM size: a small one (20000 leaves a few
  // kilobytes above the built-in scope) makes running out of PM part of
  // nearly every input.
  const char* pm = std::getenv("RZL_FUZZ_PM");
  g_pm_size = pm != nullptr ? std::atoi(pm) : 0;
  g_whole_modules = std::getenv("RZL_FUZZ_WHOLE") != nullptr;
  if (rzl::compile_start(g_pm_size != 0 ? g_pm_size : rzl::COMPILE_DEFAULT_PM_SIZE) != 0) std::abort();
  if (std::getenv("RZL_FUZZ_STATS") != nullptr) std::atexit(print_counts);
  return 0;
}

namespace {

// How a generated module reaches the compiler, by the input's first byte.
enum class Delivery { file, utf8_marked, utf8_option, fifo, folder };

Delivery delivery_of(std::uint8_t first) {
  switch (first % 8) {
    case 0: return Delivery::fifo;
    case 1: return Delivery::utf8_marked;
    case 2: return Delivery::utf8_option;
    case 3: return Delivery::folder;
    default: return Delivery::file;
  }
}

// Compiles `text` as it comes through a FIFO: written by a thread of its
// own while the compiler reads.
void compile_through_fifo(const std::string& text, const rzl::Settings& s) {
  if (::mkfifo(kSource, 0600) != 0) std::abort();
  std::thread writer([&text] {
    std::FILE* f = std::fopen(kSource, "wb");
    if (f == nullptr) std::abort();
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
  });
  compile_one(s, true);
  writer.join();
}

}  // namespace

// Mutants stay of their input's kind: generated inputs stay generated.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  return rzl::fuzz::mutate_within_kind(data, size, max_size, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool generated = !rzl::fuzz::is_module_text(data, size);
  rzl::Settings s;
  if (generated) {
    rzl::fuzz::ModuleGenerator generator(data + 1, size - 1, "gen", {"bolt"}, !g_whole_modules);
    std::string text = generator.module();
    // Characters the charset cannot take only in a module broken anyway.
    const bool charset_faults = (data[0] & 0x60) == 0x60 && generator.broken();
    s = settings_of(nullptr, 0);
    rzl::er_set_debug(s.debug);
    const Delivery delivery = delivery_of(data[0]);
    if (delivery == Delivery::folder) {
      // A folder of the source's name: refused as a source that cannot be
      // opened, with nothing written.
      std::error_code ec;
      if (!std::filesystem::create_directory(kSource, ec)) std::abort();
      rzl::Outcome outcome;
      if (rzl::compile_file("rzlc", s, kSource, outcome) != rzl::CompileResult::not_opened) std::abort();
      check_object_module(false);
      rzl::fuzz::empty_scratch_dir();
      return 0;
    }
    if (delivery == Delivery::fifo) {
      // With bit 6, behind comment lines that make the stream longer than
      // the reader's first piece of 64 KiB.
      if ((data[0] & 0x40) != 0) {
        std::string lead;
        for (int k = 0; k < 1100; ++k) lead += "! " + std::string(60, static_cast<char>('a' + k % 26)) + "\n";
        text = lead + text;
      }
      compile_through_fifo(text, s);
      std::fflush(stdout);
      rzl::fuzz::empty_scratch_dir();
      return 0;
    }
    if (delivery == Delivery::utf8_marked) text = "\xEF\xBB\xBF" + rzl::fuzz::utf8_of(text, charset_faults);
    if (delivery == Delivery::utf8_option) {
      text = rzl::fuzz::utf8_of(text, charset_faults);
      s.charset = rzl::SourceCharset::utf8;
    }
    rzl::fuzz::write_bytes(kSource, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  } else {
    rzl::fuzz::write_bytes(kSource, data, size);
    s = settings_of(data, size);
  }
  rzl::er_set_debug(s.debug);
  compile_one(s, generated);
  std::fflush(stdout);
  rzl::fuzz::empty_scratch_dir();
  return 0;
}
