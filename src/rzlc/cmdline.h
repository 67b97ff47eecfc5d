// The command line: options, source list and their refusal messages.
//
//   rzlc [-d] [-h<nr>] [-l] [-o FILE] [-pm<nr>] [-v] [-w<nr>]
//        [--diagnostics=FORMAT] [--fix] [--library=DIR]... [--output-dir=DIR]
//        [--input-charset=SET] [@FILE] file ...
//   rzlc --help | --version
//
// An argument @FILE stands for the arguments written in FILE (see
// cl_expand_arguments). A short option's letter is accepted in either
// case. A valued option takes its value from the rest of the argument
// (-h66, --diagnostics=gcc) or, when nothing follows the option's name,
// from the next argument (-h 66, --diagnostics gcc), which is then
// consumed whatever it looks like.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/encoding.h"

namespace rzl {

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
  SourceCharset charset = SourceCharset::latin1;  // --input-charset=SET
  bool fix = false;               // --fix: apply the certain fixes to the sources
  std::string output_file;        // -o FILE: the one source's object module
  std::string output_dir;         // --output-dir=DIR: every object module
                                  // and listing goes there
  std::uint32_t warnings = 0;     // --warn=, --no-warn=: a WarningSet
  bool warnings_as_errors = false;  // --warnings-as-errors
  std::vector<std::string> libraries;    // --library=DIR, in order
  std::vector<std::string> sources;  // in command-line order, as typed
  std::string refusal;            // why the command line was refused: the
                                  // message, without its line end
};

enum class ClResult {
  compile,  // settings complete: compile the source list
  version,  // -v, --version or --help: printed, end with status 0
  refused,  // settings.refusal says why; end with status -1
};

// Reads argv[1] .. argv[argc-1], response files expanded, into `settings`
// (which should hold the defaults). Stops at the first refused argument or
// at -v. --help and --version print their text; a refusal's message is
// left in settings.refusal for the caller to report, and settings.format
// is then the format the command line asks for, wherever it asks for it,
// so that the refusal can be reported in it.
ClResult cl_parse(int argc, const char* const* argv, Settings& settings);

// Replaces every argument "@FILE" by the arguments written in FILE, as gcc
// reads them: separated by white space; within '...' or "..." white space
// is kept; a backslash takes the next character as it is, also inside
// quotes. An argument read from a response file may name another one. A
// response file that cannot be read, or that comes back within its own
// expansion, leaves its message in `refusal` and returns false with the
// arguments expanded so far followed by the rest as given.
// `program` names the compiler in the message.
bool cl_expand_arguments(const std::string& program, std::vector<std::string>& args,
                         std::string& refusal);

// The usage text printed by --help.
std::string cl_usage_text(const char* program);

// The version line printed by -v: "ZANTOR 1.15a".
std::string cl_version_line();

// The source path as it is when its file name's last extension is ".RZL"
// in any letter case ("x.rzl", "x.Rzl"), else with ".RZL" appended. A point
// that begins the file name (".rzl") starts no extension.
std::string cl_complete_path(const std::string& path);

// Where the listing of the completed source `path` goes: named after the
// source (ls_listing_name), beside the source, or in DIR with
// --output-dir, or beside -o's FILE.
std::string cl_listing_path(const Settings& settings, const std::string& path);

}  // namespace rzl
