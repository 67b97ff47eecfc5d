// The command line: options, the source list and their refusal messages.
#include "driver/cmdline.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "diag/status.h"
#include "driver/sysdata.h"

namespace rzl {

namespace {

// Which options have been used, to refuse a second use.
struct Used {
  bool h = false, l = false, pm = false, w = false;
};

// Working state passed to the option handlers. Because s is a reference, each accepted value lands
// in the caller's Settings at once and stays there even if a later argument is refused.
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
  // At most one sign is taken, so "-5" reads as -5 while "+-5" is refused by the digit test that
  // follows.
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
  long long v = 0;
  // v stops growing once it reaches 2^40, so it stays below about 1.1e13 and cannot overflow
  // however many digits are typed. The frozen value still lies above INT32_HI, the largest upper
  // limit passed in, so the range test refuses it.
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
  // Skips the '-' and the option's letters: "-pm500" with letters = 2 leaves "500", and "-h" with
  // letters = 1 leaves the empty rest that sends the search to the next argument.
  const char* rest = p.argv[p.i] + 1 + letters;
  if (*rest != '\0') return rest;
  if (p.i + 1 >= p.argc) return nullptr;
  // Advances the index shared with the loop in cl_parse, so that loop resumes behind the value. In
  // "-h 66 a" the next argument handled is "a", and "66" is not taken for a source file.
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
  // A missing value and an unreadable or out-of-range one both end as an empty optional, so they
  // share one refusal message and read_number is not given a null pointer.
  std::optional<long long> v = text != nullptr ? read_number(text, lo, hi) : std::nullopt;
  if (!v) {
    std::printf("%s : illegal -%s value\n", p.prog(), name);
    return false;
  }
  // Written only on success; the callers return on false before they look at the value.
  out = *v;
  return true;
}

// -d and -l: nothing may follow the letter.
bool flag_option(Parser& p, const char* name, bool& flag) {
  const char* arg = p.argv[p.i];
  // arg[1] is the option letter, so arg[2] must be the terminator. Flags therefore cannot be run
  // together: "-dl" is refused.
  if (arg[2] != '\0') {
    std::printf("%s : unknown modifier : %s, use -l, -h<nr>, -w<nr>\n", p.prog(), arg);
    return false;
  }
  // The setting itself records the earlier use, so the Settings passed to cl_parse must start with
  // this flag false, or the first use would be refused as a repeat.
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

// These limits are those of the Settings fields, which is why the narrowing casts in option()
// cannot change a value that valued_option let through.
constexpr long long INT16_LO = std::numeric_limits<std::int16_t>::min();
constexpr long long INT16_HI = std::numeric_limits<std::int16_t>::max();
constexpr long long INT32_HI = std::numeric_limits<std::int32_t>::max();

// One argument beginning with '-'. False when refused (message printed).
bool option(Parser& p, bool& version) {
  const char* arg = p.argv[p.i];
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
  // The length is measured as typed, before ".RZL" is appended: 40 characters pass, 41 are
  // refused.
  if (std::strlen(arg) > static_cast<std::size_t>(CL_MAX_PATH)) {
    std::printf("%s : too many characters in path : max %d allowed\n", p.prog(), CL_MAX_PATH);
    return false;
  }
  p.s.sources.emplace_back(arg);
  return true;
}

}  // namespace

// Starts at index 1 to pass over the program name. With no further arguments the result is still
// compile, with no source added, so the caller has to deal with an empty list.
ClResult cl_parse(int argc, const char* const* argv, Settings& settings) {
  Parser p{argc, argv, 1, settings, {}};
  for (; p.i < argc; ++p.i) {
    bool version = false;
    bool ok = argv[p.i][0] == '-' ? option(p, version) : source(p);
    if (!ok) return ClResult::refused;
    if (version) return ClResult::version;
  }
  // Reached only when the whole line was accepted; a refusal or a version stop leaves the global
  // debug flag as it was.
  er_set_debug(settings.debug);
  return ClResult::compile;
}

std::string cl_version_line() {
  const SystemData& d = sy_system_data();
  std::array<char, 40> buf{};
  // snprintf cuts the text to the buffer and terminates it, so larger numbers could shorten the
  // line but not overrun it.
  std::snprintf(buf.data(), buf.size(), "ZANTOR %d.%d%c", d.version, d.revision, d.level);
  return buf.data();
}

std::string cl_complete_path(const std::string& path) {
  constexpr std::string_view ext = ".RZL";
  // The size test also keeps the offset passed to compare from wrapping below zero. A path that is
  // just ".RZL" has four characters and becomes ".RZL.RZL"; "a.rzl" becomes "a.rzl.RZL", since
  // case counts.
  if (path.size() >= 5 && path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
    return path;
  return path + std::string(ext);
}

}  // namespace rzl
