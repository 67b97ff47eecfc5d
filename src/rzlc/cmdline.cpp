// The command line: options, the source list and their refusal messages.
#include "rzlc/cmdline.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "base/status.h"
#include "base/sysdata.h"
#include "base/version.h"

namespace rzl {

namespace {

// Which options have been used, to refuse a second use.
struct Used {
  bool h = false, l = false, pm = false, w = false, diagnostics = false;
};

struct Parser {
  int argc;
  const char* const* argv;
  int i;  // index of the argument being handled
  Settings& s;
  Used used;
  const char* prog() const { return argv[0] != nullptr ? argv[0] : ""; }
};

// A decimal number read the way formatted input reads one: leading white
// space, an optional sign, at least one digit; whatever follows is ignored.
// Absent when no digit can be read or the number does not fit in [lo, hi].
std::optional<long long> read_number(const char* text, long long lo, long long hi) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
  long long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    if (v < (1LL << 40)) v = v * 10 + (*p - '0');  // beyond that it is out of range anyway
  if (negative) v = -v;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// The value text of a valued option: the rest of the argument after the
// option's letters, or else the next argument (consumed whatever it is).
// nullptr when the option is the last argument and has nothing glued to it.
const char* value_text(Parser& p, std::size_t letters) {
  const char* rest = p.argv[p.i] + 1 + letters;
  if (*rest != '\0') return rest;
  if (p.i + 1 >= p.argc) return nullptr;
  return p.argv[++p.i];
}

// -h, -w and -pm: value first, then a second use, then the number.
bool valued_option(Parser& p, std::size_t letters, const char* name, bool& used,
                   long long lo, long long hi, long long& out) {
  const char* text = value_text(p, letters);
  if (used) {
    std::printf("%s : multiple use of modifier : -%s\n", p.prog(), name);
    return false;
  }
  used = true;
  std::optional<long long> v = text != nullptr ? read_number(text, lo, hi) : std::nullopt;
  if (!v) {
    std::printf("%s : illegal -%s value\n", p.prog(), name);
    return false;
  }
  out = *v;
  return true;
}

// -d and -l: nothing may follow the letter.
bool flag_option(Parser& p, const char* name, bool& flag) {
  const char* arg = p.argv[p.i];
  if (arg[2] != '\0') {
    std::printf("%s : unknown modifier : %s, use -l, -h<nr>, -w<nr>\n", p.prog(), arg);
    return false;
  }
  if (flag) {
    std::printf("%s : multiple use of modifier : -%s\n", p.prog(), name);
    return false;
  }
  flag = true;
  return true;
}

bool unknown(const Parser& p) {
  std::printf("%s : unknown modifier : %s\n", p.prog(), p.argv[p.i]);
  return false;
}

constexpr long long INT16_LO = std::numeric_limits<std::int16_t>::min();
constexpr long long INT16_HI = std::numeric_limits<std::int16_t>::max();
constexpr long long INT32_HI = std::numeric_limits<std::int32_t>::max();

struct FormatName {
  std::string_view name;
  DiagFormat format;
};
constexpr std::array<FormatName, 4> FORMATS{{
    {"text", DiagFormat::text},
    {"gcc", DiagFormat::gcc},
    {"json", DiagFormat::json},
    {"sarif", DiagFormat::sarif},
}};

// An argument beginning with "--": --help, --version, --diagnostics=FORMAT.
bool long_option(Parser& p, bool& version) {
  const std::string_view arg = p.argv[p.i];
  if (arg == "--help") {
    std::fputs(cl_usage_text(p.prog()).c_str(), stdout);
    version = true;
    return true;
  }
  if (arg == "--version") {
    std::printf("%s\n", cl_version_line().c_str());
    version = true;
    return true;
  }
  if (arg == "--fix") {
    p.s.fix = true;
    return true;
  }
  constexpr std::string_view DIAGNOSTICS = "--diagnostics";
  if (arg.substr(0, DIAGNOSTICS.size()) != DIAGNOSTICS ||
      (arg.size() > DIAGNOSTICS.size() && arg[DIAGNOSTICS.size()] != '='))
    return unknown(p);
  if (p.used.diagnostics) {
    std::printf("%s : multiple use of modifier : --diagnostics\n", p.prog());
    return false;
  }
  p.used.diagnostics = true;
  const std::string_view value =
      arg.size() > DIAGNOSTICS.size() ? arg.substr(DIAGNOSTICS.size() + 1) : std::string_view();
  for (const FormatName& f : FORMATS) {
    if (f.name == value) {
      p.s.format = f.format;
      return true;
    }
  }
  std::printf("%s : illegal --diagnostics value\n", p.prog());
  return false;
}

// One argument beginning with '-'. False when refused (message printed).
bool option(Parser& p, bool& version) {
  const char* arg = p.argv[p.i];
  if (arg[1] == '-') return long_option(p, version);
  long long v = 0;
  switch (std::tolower(static_cast<unsigned char>(arg[1]))) {
    case 'd':
      return flag_option(p, "d", p.s.debug);
    case 'l':
      return flag_option(p, "l", p.s.listing);
    case 'h':
      if (!valued_option(p, 1, "h", p.used.h, INT16_LO, INT16_HI, v)) return false;
      p.s.page_height = static_cast<std::int16_t>(v);
      return true;
    case 'w':
      if (!valued_option(p, 1, "w", p.used.w, INT16_LO, INT16_HI, v)) return false;
      p.s.page_width = static_cast<std::int16_t>(v);
      return true;
    case 'p':
      if (std::tolower(static_cast<unsigned char>(arg[2])) != 'm') return unknown(p);
      if (!valued_option(p, 2, "pm", p.used.pm, 0, INT32_HI, v)) return false;
      p.s.pm_size = static_cast<std::int32_t>(v);
      return true;
    case 'v':
      std::printf("%s\n", cl_version_line().c_str());
      version = true;
      return true;
    default:
      return unknown(p);
  }
}

bool source(Parser& p) {
  const char* arg = p.argv[p.i];
  if (p.s.sources.size() >= static_cast<std::size_t>(CL_MAX_SOURCES)) {
    std::printf("%s : too many source files : max %d allowed\n", p.prog(), CL_MAX_SOURCES);
    return false;
  }
  if (std::strlen(arg) > static_cast<std::size_t>(CL_MAX_PATH)) {
    std::printf("%s : too many characters in path : max %d allowed\n", p.prog(), CL_MAX_PATH);
    return false;
  }
  p.s.sources.emplace_back(arg);
  return true;
}

}  // namespace

ClResult cl_parse(int argc, const char* const* argv, Settings& settings) {
  Parser p{argc, argv, 1, settings, {}};
  for (; p.i < argc; ++p.i) {
    bool version = false;
    bool ok = argv[p.i][0] == '-' ? option(p, version) : source(p);
    if (!ok) return ClResult::refused;
    if (version) return ClResult::version;
  }
  return ClResult::compile;
}

std::string cl_usage_text(const char* program) {
  std::string usage = "Usage: ";
  usage += program;
  usage += R"( [options] file ...
Compiles RZL module sources (.RZL) into object modules (./NAME.RZO).
A file name without ".RZL" gets it appended.

Options:
  -d                    trace internal status codes and print each module's tree
  -h<nr>                page height of the listing in lines (default 70)
  -l                    write a listing file: x.RZL gives x.LST
  -pm<nr>               bytes of each of the two program-memory areas
                        (default and 0: sized for each module)
  -v, --version         print the version line and stop
  -w<nr>                page width of the listing in characters (default 80)
  --diagnostics=FORMAT  how diagnostics are reported:
                          text   the console report (default)
                          gcc    path:line:column: error: message [code] on standard error
                          json   one JSON document on standard output
                          sarif  a SARIF 2.1.0 log on standard output
  --fix                 apply the certain fixes (a name near a misspelt one, a ;
                        missing at a line end, a refused named parameter
                        removed) to each source: all of a file's or none; one
                        line per change
  --help                print this text and stop

Settings (environment):
  ZANTOR_ERM            folder of the message file AN.ERM, the one the compiler
                        reads (default: <dir of rzlc>/../share/zantor/erm/)
)";
  usage += "  the other folders of the CAD system, each defaulting to its subfolder of\n"
           "  <dir of rzlc>/../share/zantor/:\n   ";
  for (int k = 1; k < SY_ENV_COUNT; ++k) {
    usage += ' ';
    usage += sy_env_name(k);
  }
  usage += R"(

Exit status:
  0    every named file compiled without errors (warnings allowed), or -v/--help
  1    a file could not be opened, had errors, or its object module or listing
       could not be written
  255  the command line was refused
)";
  return usage;
}

std::string cl_version_line() { return sy_version_line(); }

std::string cl_complete_path(const std::string& path) {
  constexpr std::string_view ext = ".RZL";
  if (path.size() >= 5 && path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
    return path;
  return path + std::string(ext);
}

}  // namespace rzl
