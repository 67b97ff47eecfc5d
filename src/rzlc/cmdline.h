// The command line: options, source list and their refusal messages.
//
//   rzlc [-d] [-h<nr>] [-l] [-pm<nr>] [-v] [-w<nr>] [--diagnostics=FORMAT] file ...
//   rzlc --help | --version
//
// The option letter is accepted in either case. A valued option takes its
// value from the rest of the argument (-h66) or, when nothing follows the
// letters, from the next argument (-h 66), which is then consumed whatever
// it looks like. Every message goes to standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rzl {

inline constexpr int CL_MAX_SOURCES = 200;
inline constexpr int CL_MAX_PATH = 40;  // characters of a path as typed

// How diagnostics are reported (--diagnostics=FORMAT).
enum class DiagFormat : std::uint8_t {
  text,   // the console report
  gcc,    // path:line:column: error: message [code], source line, caret
  json,   // one JSON document for the run on standard output
  sarif,  // one SARIF 2.1.0 log on standard output
};

// The settings, fixed once compiling starts.
struct Settings {
  bool debug = false;             // -d
  bool listing = false;           // -l
  std::int16_t page_height = 70;  // -h<nr>, lines per listing page
  std::int16_t page_width = 80;   // -w<nr>, characters per listing line
  std::int32_t pm_size = 0;       // -pm<nr>, bytes of each PM area; 0:
                                  // sized for each module
  DiagFormat format = DiagFormat::text;  // --diagnostics=FORMAT
  bool fix = false;               // --fix: apply the certain fixes to the sources
  std::vector<std::string> sources;  // in command-line order, as typed
};

enum class ClResult {
  compile,  // settings complete: compile the source list
  version,  // -v, --version or --help: printed, end with status 0
  refused,  // a message has been printed, end with status -1
};

// Reads argv[1] .. argv[argc-1] into `settings` (which should hold the
// defaults). Stops at the first refused argument or at -v.
ClResult cl_parse(int argc, const char* const* argv, Settings& settings);

// The usage text printed by --help.
std::string cl_usage_text(const char* program);

// The version line printed by -v: "ZANTOR 1.15a".
std::string cl_version_line();

// The source path with ".RZL" appended unless it already ends in it
// (compared byte for byte, and only for paths of five characters or more).
std::string cl_complete_path(const std::string& path);

}  // namespace rzl
