// rzlfmt: lays out module sources in the one layout, after proving on each
// that the layout changed nothing the compiler reads.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <dtl/dtl.hpp>

#include "base/memory.h"
#include "base/output_file.h"
#include "base/sysdata.h"
#include "base/version.h"
#include "base/read_file.h"
#include "compile/format.h"
#include "compile/gcc_report.h"

namespace rzl {

namespace {

constexpr const char* USAGE =
    "usage: rzlfmt [-i | --check | --diff] [--fast] FILE|FOLDER|- ...\n"
    "       rzlfmt --help | --version\n"
    "\n"
    "Lays out RZL module sources in the one layout of docs/format.md and prints\n"
    "them on standard output. A folder stands for its *.RZL files, all the way\n"
    "down; - reads standard input.\n"
    "\n"
    "  -i         rewrite each file that changes, in place (atomically, keeping its mode)\n"
    "  --check    print the name of each file that would change; exit 1 if any would\n"
    "  --diff     print a unified diff of each file that would change\n"
    "  --fast     skip the safety check (compile both texts and compare the object\n"
    "             modules or diagnostics; lay the result out again and compare)\n"
    "  --help     print this text\n"
    "  --version  print the version\n"
    "\n"
    "Exit status: 0 done (with --check: nothing would change); 1 with --check: a\n"
    "file would change; 2 a file that cannot be read, or has a lexical or syntax\n"
    "error (reported as rzlc --diagnostics=gcc reports it), or a refused command\n"
    "line; 3 the safety check refused a layout (the reason is printed). A file\n"
    "with status 2 or 3 is left as it is.\n";

// print is what runs when no mode option is given; the other three are set by -i, --check and
// --diff, of which one run accepts a single one.
enum class Mode : std::uint8_t { print, in_place, check, diff };

struct Settings {
  Mode mode = Mode::print;
  bool fast = false;
  std::vector<std::string> files;  // "-" for standard input
};

// Returns 2, the status for a refused command line, so that run can report and leave in one return
// statement. The text goes to stderr because standard output may be carrying formatted source.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "rzlfmt: %s\n", message.c_str());
  std::fputs("usage: rzlfmt [-i | --check | --diff] [--fast] FILE|FOLDER|- ...\n", stderr);
  return 2;
}

// Appends to `out` in pieces of up to 65536 bytes until the stream ends; false means a read error,
// and `out` then holds what came before it.
bool read_all(std::FILE* f, std::string& out) {
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
    out.append(buffer, got);
    // fread gives less than asked only at the end or on an error, and ferror tells the two apart.
    // An input of exactly 65536 bytes takes a second round that reads 0.
    if (got < sizeof buffer) return std::ferror(f) == 0;
  }
}

// Writes `text` to a new file beside `path` with path's mode, then puts it
// in path's place in one step: the file is either the old one or the whole
// new one.
bool replace_file(const std::string& path, const std::string& text, std::string& error) {
  OutputFile out;
  // The chain stops at the first step that fails, so commit, which replaces the old file, is
  // reached only after the mode and the whole text are in place.
  if (out.open(path) && out.keep_mode_of(path) && out.write(text.data(), text.size()) && out.commit()) return true;
  error = out.reason();
  return false;
}

// Lines come without their newline, and a final newline ends the last line instead of starting an
// empty one: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    // When the last line has no newline, `end` is the text's size, so this steps one past it and
    // the loop ends.
    from = end + 1;
  }
  return lines;
}

void print_diff(const std::string& name, const std::string& before, const std::string& after) {
  const std::vector<std::string> a = split_lines(before);
  const std::vector<std::string> b = split_lines(after);
  dtl::Diff<std::string> diff(a, b);
  diff.onHuge();
  diff.compose();
  diff.composeUnifiedHunks();
  // The hunks are collected first and then written with stdio, like the two header lines, so that
  // everything goes through one buffer and stays in order.
  std::ostringstream hunks;
  diff.printUnifiedFormat(hunks);
  std::printf("--- %s\n+++ %s\n", name.c_str(), name.c_str());
  const std::string text = hunks.str();
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Formats one text; gives the exit status for it.
int format_one(const Settings& s, const std::string& path, bool from_stdin) {
  const std::string name = from_stdin ? "<stdin>" : path;
  std::string text;
  if (!(from_stdin ? read_all(stdin, text) : sy_read_file(path, SY_READ_LIMIT, text, nullptr, FileKinds::any))) {
    std::fprintf(stderr, "%s: error: can't open\n", name.c_str());
    return 2;
  }
  FormatOptions options;
  options.check = !s.fast;
  options.processes = true;  // the compilations run beside the layout
  const FormatResult r = format_module(text, options);
  // Both failing cases return before the mode is looked at, so a refused text is neither printed
  // nor written back.
  switch (r.status) {
    case FormatStatus::syntax_error:
      write_gcc_diagnostics(stderr, name, r.compiled);
      return 2;
    case FormatStatus::unsafe:
      std::fprintf(stderr, "%s: error: not formatted: %s\n", name.c_str(), r.reason.c_str());
      return 3;
    case FormatStatus::formatted: break;
  }
  const std::string& formatted = r.layout.text;
  const bool changed = formatted != text;
  switch (s.mode) {
    case Mode::print:
      std::fwrite(formatted.data(), 1, formatted.size(), stdout);
      return 0;
    case Mode::in_place: {
      // Standard input has no file to replace, so -i prints the layout as the default mode does.
      if (from_stdin) {
        std::fwrite(formatted.data(), 1, formatted.size(), stdout);
        return 0;
      }
      std::string error;
      // An unchanged file is not written at all.
      if (changed && !replace_file(path, formatted, error)) {
        std::fprintf(stderr, "%s: error: can't write: %s\n", name.c_str(), error.c_str());
        return 2;
      }
      return 0;
    }
    case Mode::check:
      if (!changed) return 0;
      std::printf("%s\n", name.c_str());
      return 1;
    case Mode::diff:
      if (changed) print_diff(name, text, formatted);
      return 0;
  }
  return 0;
}

// The files a named folder stands for: its *.RZL files, in every folder
// below it, in name order.
bool folder_files(const std::string& folder, std::vector<std::string>& out) {
  std::error_code ec;
  std::vector<std::string> found;
  std::filesystem::recursive_directory_iterator it(folder, ec), end;
  // The error_code forms report a failed step in `ec` instead of throwing, which a range-based for
  // would do.
  for (; !ec && it != end; it.increment(ec)) {
    // Kept apart from `ec` so that one entry whose kind cannot be read is skipped without ending
    // the walk.
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string p = it->path().string();
    // The size test keeps p.size() - 4 from wrapping below zero. The match is case-sensitive:
    // a.RZL is taken, a.rzl is not.
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".RZL") == 0) found.push_back(p);
  }
  if (ec) return false;
  // Directory iteration has no defined order; sorting makes the output repeatable. Only this
  // folder's files are sorted, so the order of the command line's arguments stands.
  std::sort(found.begin(), found.end());
  out.insert(out.end(), found.begin(), found.end());
  return true;
}

int run(int argc, char** argv) {
  sy_set_program_path(argv[0]);
  sy_init_system_data();
  Settings s;
  bool mode_given = false;
  bool only_files = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    // The empty test must come before arg[0]. After "--", a name such as -x.RZL counts as a file,
    // but "-" still means standard input, since the loop below compares the text itself.
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      s.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
    } else if (arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("%s\n", sy_version_line().c_str());
      return 0;
    } else if (arg == "--fast") {
      s.fast = true;
    } else if (arg == "-i" || arg == "--check" || arg == "--diff") {
      const Mode m = arg == "-i" ? Mode::in_place : arg == "--check" ? Mode::check : Mode::diff;
      // Repeating one option is accepted, as in "-i -i"; "-i --check" is refused.
      if (mode_given && m != s.mode) return usage_error("-i, --check and --diff exclude each other");
      s.mode = m;
      mode_given = true;
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }
  if (s.files.empty()) return usage_error("no file named");

  if (compile_start() != 0) {
    std::fputs("rzlfmt: can't set up program memory\n", stderr);
    return 2;
  }
  // Every named file is handled even after a failure, and the highest status wins: files ending in
  // 1, 3 and 0 give 3.
  int status = 0;
  for (const std::string& f : s.files) {
    if (f == "-") {
      status = std::max(status, format_one(s, f, true));
      continue;
    }
    std::error_code ec;
    // On an error this is false, so a missing path falls through to format_one, which reports that
    // it can't be opened. A file named directly is formatted whatever its extension.
    if (std::filesystem::is_directory(f, ec)) {
      std::vector<std::string> files;
      if (!folder_files(f, files)) {
        std::fprintf(stderr, "%s: error: can't open\n", f.c_str());
        status = std::max(status, 2);
      }
      for (const std::string& file : files) status = std::max(status, format_one(s, file, false));
      continue;
    }
    status = std::max(status, format_one(s, f, false));
  }
  return status;
}

}  // namespace

}  // namespace rzl

int main(int argc, char** argv) {
  // As rzlc: a heap that grows in large steps that large pages back, since
  // each check compiles a module twice and lays it out twice.
  rzl::sy_tune_heap();
  const int status = rzl::run(argc, argv);
  rzl::sy_end_process(status);  // every file it writes is complete and closed by now
}
