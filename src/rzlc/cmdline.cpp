// The command line: options, the source list and their refusal messages.
#include "rzlc/cmdline.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

#include "base/status.h"
#include "base/sysdata.h"
#include "base/version.h"
#include "base/read_file.h"
#include "diag/listing.h"
#include "compile/warnings.h"

namespace rzl {

namespace {

// Which options have been used, to refuse a second use.
struct Used {
  bool h = false, l = false, o = false, pm = false, w = false, diagnostics = false,
       output_dir = false, input_charset = false;
};

struct Parser {
  // Bound to cl_parse's local vector, so that vector must outlive the parser and must not change
  // size while arguments are being handled.
  const std::vector<std::string>& args;  // args[0] is the program
  // value_text moves this on when it takes the next argument as a value, and the loop in cl_parse
  // then steps past that value.
  std::size_t i;  // index of the argument being handled
  Settings& s;
  Used used;
  const std::string& prog() const { return args[0]; }
  const std::string& arg() const { return args[i]; }
  // Leaves the message of a refused command line; always false.
  bool refuse(std::string_view message) {
    // Assignment starts the message afresh, so anything a caller wants to add, such as the -Wall
    // hint in option, must be appended after this call.
    s.refusal = prog() + " : ";
    s.refusal += message;
    return false;
  }
};

// A decimal number read the way formatted input reads one: leading white
// space, an optional sign, at least one digit; whatever follows is ignored.
// Absent when no digit can be read or the number does not fit in [lo, hi].
std::optional<long long> read_number(const char* text, long long lo, long long hi) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  // A sign of either kind is consumed but only a minus is remembered. Just one is taken, so "+-5"
  // stops at the digit test below.
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
  long long v = 0;
  // The guard lets v reach at most about ten times 2^40, which cannot overflow a long long. Later
  // digits are skipped, and the large v left behind fails the range test, as every caller's upper
  // limit is far below 2^40.
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    if (v < (1LL << 40)) v = v * 10 + (*p - '0');  // beyond that it is out of range anyway
  // The sign goes on before the range test, so -32768 is accepted where the lower limit is
  // INT16_LO.
  if (negative) v = -v;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// The value text of a valued option whose name takes the first `length`
// characters of the argument: the rest of the argument after the name (and
// after a '=' for a long option), or else the next argument (consumed
// whatever it is). Absent when the option is the last argument and has
// nothing glued to it.
std::optional<std::string> value_text(Parser& p, std::size_t length) {
  const std::string& arg = p.arg();
  // Only a long option drops the '='. "--output-dir=x" gives "x", but "-h=66" gives "=66", which
  // read_number then refuses. "--output-dir=" gives an empty text and does not turn to the next
  // argument.
  if (arg.size() > length) return arg.substr(arg[length] == '=' && arg[1] == '-' ? length + 1 : length);
  if (p.i + 1 >= p.args.size()) return std::nullopt;
  // The value is taken even if it looks like an option: in "-h -l" the "-l" becomes the value of
  // -h and is then refused as a number.
  return p.args[++p.i];
}

// -h, -w and -pm: value first, then a second use, then the number.
bool number_option(Parser& p, std::size_t letters, const char* name, bool& used,
                   long long lo, long long hi, long long& out) {
  // The 1 counts the dash, so -pm passes letters = 2 and its value starts at index 3.
  const std::optional<std::string> text = value_text(p, 1 + letters);
  // Tested before the number is read, so "-h66 -hx" is reported as a multiple use and not as an
  // illegal value.
  if (used) return p.refuse(std::string("multiple use of modifier : -") + name);
  used = true;
  // A missing value and one that cannot be read or is out of range both end up absent here and
  // share one message.
  std::optional<long long> v = text ? read_number(text->c_str(), lo, hi) : std::nullopt;
  if (!v) return p.refuse(std::string("illegal -") + name + " value");
  // Written only on success and already within [lo, hi], which is what lets the callers narrow it
  // to 16 or 32 bits without losing anything.
  out = *v;
  return true;
}

// -o FILE, --output-dir=DIR: a path that may not be empty.
bool path_option(Parser& p, std::size_t length, std::string_view name, bool& used,
                 std::string& out) {
  const std::optional<std::string> text = value_text(p, length);
  if (used) return p.refuse("multiple use of modifier : " + std::string(name));
  used = true;
  // An empty path has to be refused because an empty string in Settings means that the option was
  // not given; cl_parse and cl_listing_path both test for that.
  if (!text || text->empty()) return p.refuse("illegal " + std::string(name) + " value");
  out = *text;
  return true;
}

// -d and -l: nothing may follow the letter.
bool flag_option(Parser& p, const char* name, bool& flag) {
  // Two characters are the dash and the letter. This comes before the repeat test, so "-d -dx" is
  // reported as an unknown modifier.
  if (p.arg().size() > 2) return p.refuse("unknown modifier : " + p.arg() + ", use -l, -h<nr>, -w<nr>");
  if (flag) return p.refuse(std::string("multiple use of modifier : -") + name);
  // The setting itself records the use, so a second -d or -l finds it true. This relies on the
  // settings starting with their defaults.
  flag = true;
  return true;
}

// Names the argument at the current index, so it must be called before value_text has moved on to
// a value.
bool unknown(Parser& p) { return p.refuse("unknown modifier : " + p.arg()); }

// These limits are those of the Settings fields the numbers go into: 16 bits for the page sizes,
// 32 bits for pm_size. Widening a field means widening its limit too.
constexpr long long INT16_LO = std::numeric_limits<std::int16_t>::min();
constexpr long long INT16_HI = std::numeric_limits<std::int16_t>::max();
constexpr long long INT32_HI = std::numeric_limits<std::int32_t>::max();

// The words an option with a fixed choice of values takes.
template <typename T>
struct Named {
  // Only a view, so the text must live as long as the table; the tables below use string literals.
  std::string_view name;
  T value;
};

// The match is exact, letter case included: "GCC" is not found. An empty result tells the caller
// that the word is not in the table.
template <typename T, std::size_t N>
std::optional<T> value_named(const std::array<Named<T>, N>& table, std::string_view name) {
  for (const Named<T>& n : table)
    if (n.name == name) return n.value;
  return std::nullopt;
}

// The order here is the order in which choice_option lists the words in a refusal. The size must
// equal the number of rows: a spare row would have an empty name and so match an empty value.
constexpr std::array<Named<DiagFormat>, 4> FORMATS{{
    {"text", DiagFormat::text},
    {"gcc", DiagFormat::gcc},
    {"json", DiagFormat::json},
    {"sarif", DiagFormat::sarif},
}};

constexpr std::array<Named<SourceCharset>, 2> CHARSETS{{
    {"latin1", SourceCharset::latin1},
    {"utf-8", SourceCharset::utf8},
}};

// These names carry no '=', because their sizes serve as the length passed to value_text, which
// deals with the '=' itself.
constexpr std::string_view DIAGNOSTICS = "--diagnostics";
constexpr std::string_view OUTPUT_DIR = "--output-dir";
constexpr std::string_view LIBRARY = "--library";

// Whether `arg` is the long option `name`, alone or with "=value".
bool is_long(std::string_view arg, std::string_view name) {
  // The character after the name decides, so "--warnings-as-errors" is not taken for "--warn": an
  // 'i' follows the name there. An argument shorter than the name simply compares unequal.
  return arg.substr(0, name.size()) == name && (arg.size() == name.size() || arg[name.size()] == '=');
}

// --OPTION=WORD (or --OPTION WORD), used once, WORD one of `table`'s; a
// refusal lists the words it takes.
template <typename T, std::size_t N>
bool choice_option(Parser& p, std::string_view option, bool& used, const std::array<Named<T>, N>& table, T& out) {
  const std::optional<std::string> value = value_text(p, option.size());
  if (used) return p.refuse("multiple use of modifier : " + std::string(option));
  used = true;
  // out is left alone when the word is not found, so the setting keeps the value it had.
  if (const std::optional<T> v = value ? value_named(table, *value) : std::nullopt) {
    out = *v;
    return true;
  }
  // "--input-charset=utf8" yields "illegal --input-charset value : utf8, use latin1, utf-8". When
  // there was no value at all, the part with the colon is left out.
  std::string message = "illegal " + std::string(option) + " value";
  if (value) message += " : " + *value;
  message += ", use";
  for (std::size_t k = 0; k < N; ++k) {
    message += k == 0 ? " " : ", ";
    message += table[k].name;
  }
  return p.refuse(message);
}

// --library=DIR or --library DIR, as often as wanted: the folders in order.
bool library_option(Parser& p) {
  const std::optional<std::string> folder = value_text(p, LIBRARY.size());
  if (!folder || folder->empty()) return p.refuse("illegal --library value, use --library=DIR");
  // No use is recorded, which is what makes the option repeatable. compile_file adds the folders
  // to its library in this order.
  p.s.libraries.push_back(*folder);
  return true;
}

constexpr std::string_view INPUT_CHARSET = "--input-charset";

// --warn=NAME[,NAME...] (or all) and --no-warn=NAME[,NAME...]: the named
// warnings turned on or off, in command-line order.
bool warning_option(Parser& p, std::size_t length, bool on) {
  const std::optional<std::string> value = value_text(p, length);
  // The view points into value, which therefore has to stay alive for the whole loop. A missing
  // value becomes an empty list, which still goes through the loop once as one empty name.
  std::string_view list = value ? std::string_view(*value) : std::string_view();
  while (true) {
    const std::size_t comma = list.find(',');
    // For the last name comma is npos, and substr then takes all that remains.
    const std::string_view name = list.substr(0, comma);
    const WarningSet bits = name == "all" ? ALL_WARNINGS : warning_bit(name);
    // Names earlier in the same list have already taken effect when this refuses; cl_parse then
    // ends with a refusal, so no compile is asked for with them.
    if (bits == 0) return p.refuse("unknown warning " + std::string(name) + " (--list-warnings names them)");
    // Each name works on the set as it stands, so order matters: --warn=all followed by
    // --no-warn=NAME leaves all but NAME, while the reverse order leaves all on.
    p.s.warnings = on ? p.s.warnings | bits : p.s.warnings & ~bits;
    if (comma == std::string_view::npos) return true;
    list = list.substr(comma + 1);
  }
}

constexpr std::string_view WARN = "--warn";
constexpr std::string_view NO_WARN = "--no-warn";

// An argument beginning with "--": --help, --version, --diagnostics=FORMAT,
// --input-charset=SET,
// --output-dir=DIR, --fix and the warning options.
bool long_option(Parser& p, bool& version) {
  const std::string_view arg = p.arg();
  if (arg == "--help") {
    std::fputs(cl_usage_text(p.prog().c_str()).c_str(), stdout);
    // Despite its name the flag means that the requested text has been printed and parsing must
    // stop; --help, --version and --list-warnings share it.
    version = true;
    return true;
  }
  if (arg == "--version") {
    std::printf("%s\n", cl_version_line().c_str());
    version = true;
    return true;
  }
  // Compared whole, so "--fix=1" falls through to the unknown modifier. Giving it twice is
  // allowed, as the second use changes nothing.
  if (arg == "--fix") {
    p.s.fix = true;
    return true;
  }
  if (arg == "--warnings-as-errors") {
    p.s.warnings_as_errors = true;
    return true;
  }
  if (arg == "--list-warnings") {
    // The fields are string views without a guaranteed terminator, so each is printed with its
    // size as precision. The name is padded to 22 columns to line up the codes.
    for (const WarningInfo& w : WARNINGS)
      std::printf("%-22.*s %.*s  %.*s\n", static_cast<int>(w.name.size()), w.name.data(),
                  static_cast<int>(w.code.size()), w.code.data(), static_cast<int>(w.catches.size()),
                  w.catches.data());
    version = true;
    return true;
  }
  if (is_long(arg, WARN)) return warning_option(p, WARN.size(), true);
  if (is_long(arg, NO_WARN)) return warning_option(p, NO_WARN.size(), false);
  if (is_long(arg, DIAGNOSTICS)) return choice_option(p, DIAGNOSTICS, p.used.diagnostics, FORMATS, p.s.format);
  if (is_long(arg, INPUT_CHARSET))
    return choice_option(p, INPUT_CHARSET, p.used.input_charset, CHARSETS, p.s.charset);
  if (is_long(arg, OUTPUT_DIR))
    return path_option(p, OUTPUT_DIR.size(), OUTPUT_DIR, p.used.output_dir, p.s.output_dir);
  if (is_long(arg, LIBRARY)) return library_option(p);
  return unknown(p);
}

// One argument beginning with '-'. False when refused.
bool option(Parser& p, bool& version) {
  // Refers to the element and not to the index, so it still names the option after a value has
  // been taken from the next argument. The -Wall test below depends on that.
  const std::string& arg = p.arg();
  if (arg.size() > 1 && arg[1] == '-') return long_option(p, version);
  long long v = 0;
  // A lone "-" has no letter and switches on 0, which ends in the unknown modifier. Lowering the
  // letter makes -H66 the same as -h66.
  switch (arg.size() > 1 ? std::tolower(static_cast<unsigned char>(arg[1])) : 0) {
    case 'd':
      return flag_option(p, "d", p.s.debug);
    case 'l':
      return flag_option(p, "l", p.s.listing);
    case 'h':
      if (!number_option(p, 1, "h", p.used.h, INT16_LO, INT16_HI, v)) return false;
      p.s.page_height = static_cast<std::int16_t>(v);
      return true;
    case 'w':
      // "-Wall" arrives here as -w with the value "all". number_option has then already set the
      // message, and the hint is added to it as a second line.
      if (!number_option(p, 1, "w", p.used.w, INT16_LO, INT16_HI, v)) {
        // -Wall and -Werror, as other compilers take them, are -w values here.
        if (arg == "-Wall" || arg == "-Wextra")
          p.s.refusal += "\n" + p.prog() + " : " + arg + " is the page width -w; warnings are turned on with --warn=all";
        else if (arg == "-Werror")
          p.s.refusal += "\n" + p.prog() + " : " + arg + " is the page width -w; warnings fail a file with --warnings-as-errors";
        return false;
      }
      p.s.page_width = static_cast<std::int16_t>(v);
      return true;
    case 'o':
      return path_option(p, 2, "-o", p.used.o, p.s.output_file);
    case 'p':
      // Without an 'm' next, "-p" or "-p5" is unknown. This must come before number_option, which
      // takes the second letter for granted.
      if (arg.size() < 3 || std::tolower(static_cast<unsigned char>(arg[2])) != 'm') return unknown(p);
      // Zero is a legal value and means that the areas are sized for each module; a negative
      // number is refused.
      if (!number_option(p, 2, "pm", p.used.pm, 0, INT32_HI, v)) return false;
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

// The format a refused command line asks for in the arguments from
// `from` on: the first legal --diagnostics value, if any.
std::optional<DiagFormat> requested_format(const std::vector<std::string>& args, std::size_t from) {
  // A plain scan that does not parse the other options, since it runs when parsing or expansion
  // has already failed.
  for (std::size_t k = from; k < args.size(); ++k) {
    if (!is_long(args[k], DIAGNOSTICS)) continue;
    std::optional<DiagFormat> f;
    // A longer argument that passed is_long has '=' right after the name, so the value starts one
    // further on. For "--diagnostics=" that is the end of the text and gives an empty word, which
    // matches nothing.
    if (args[k].size() > DIAGNOSTICS.size())
      f = value_named(FORMATS, std::string_view(args[k]).substr(DIAGNOSTICS.size() + 1));
    else if (k + 1 < args.size())
      f = value_named(FORMATS, args[k + 1]);
    // An illegal value does not end the search: "--diagnostics=xml --diagnostics=gcc" gives gcc.
    if (f) return f;
  }
  return std::nullopt;
}

// White space as response files separate arguments by it.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The arguments written in a response file's text.
std::vector<std::string> split_response(std::string_view text) {
  std::vector<std::string> words;
  std::size_t k = 0;
  while (true) {
    while (k < text.size() && is_blank(text[k])) ++k;
    // Tested after the blanks are skipped, so blanks at the end of the text add no empty argument.
    if (k >= text.size()) break;
    std::string word;
    // Quoting state lasts for one word only. Quotes may open and close inside a word, whose parts
    // are then joined: 'c d'"e" gives the single argument c de.
    bool single = false, dquote = false, escaped = false;
    for (; k < text.size(); ++k) {
      const char c = text[k];
      if (escaped) {
        escaped = false;
        word += c;
      } else if (c == '\\') {
        escaped = true;
      } else if (single) {
        if (c == '\'') single = false; else word += c;
      } else if (dquote) {
        if (c == '"') dquote = false; else word += c;
      } else if (is_blank(c)) {
        // k stays on the blank, which the next round skips.
        break;
      } else if (c == '\'') {
        single = true;
      } else if (c == '"') {
        dquote = true;
      } else {
        word += c;
      }
    }
    // Pushed even when empty, so '' or "" in a response file gives an empty argument.
    words.push_back(std::move(word));
  }
  return words;
}

// The whole content of file `name`; false when it cannot be read (a
// folder, say).
struct Expansion {
  const std::string& program;
  // Finished arguments in their final order. After a failure it still holds those expanded before
  // it, which cl_expand_arguments hands back.
  std::vector<std::string> out;
  // Works as a stack of the files now being read, outermost first. A file is taken off when done,
  // so naming it twice in a row is allowed and only nesting within itself is refused.
  std::vector<std::filesystem::path> open;  // the response files being expanded
  std::string refusal;
};

// Declared ahead because expand and expand_file call each other.
bool expand(Expansion& e, const std::string& arg);

// The arguments of response file `name`, each expanded in its turn.
bool expand_file(Expansion& e, const std::string& name) {
  std::error_code ec;
  const std::filesystem::path path(name);
  for (const std::filesystem::path& outer : e.open) {
    // Compares the files themselves and not their spelling, so "a" and "./a" count as the same.
    // With ec a missing file gives false instead of an exception, and the read below then reports
    // it.
    if (std::filesystem::equivalent(outer, path, ec)) {
      e.refusal = e.program + " : response file includes itself : " + name;
      return false;
    }
  }
  std::string text;
  if (!sy_read_file(name, SY_READ_LIMIT, text, nullptr, FileKinds::any)) {
    e.refusal = e.program + " : can't read response file : " + name;
    return false;
  }
  e.open.push_back(path);
  // Each word goes straight to e.out, so the arguments of a nested file land exactly where its
  // @NAME stood.
  for (const std::string& word : split_response(text))
    if (!expand(e, word)) return false;
  e.open.pop_back();
  return true;
}

bool expand(Expansion& e, const std::string& arg) {
  // The empty test must come first, since arg[0] is looked at next. An argument that does not
  // start with '@' is passed on unchanged.
  if (arg.empty() || arg[0] != '@') {
    e.out.push_back(arg);
    return true;
  }
  // The name is used as written; it is not joined to the folder of the response file that mentions
  // it.
  return expand_file(e, arg.substr(1));
}

}  // namespace

bool cl_expand_arguments(const std::string& program, std::vector<std::string>& args,
                         std::string& refusal) {
  Expansion e{program, {}, {}, {}};
  e.out.reserve(args.size());
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (!expand(e, args[k])) {
      // Keeps what follows the failed argument, so cl_parse can still find a --diagnostics there.
      // The failed one itself is dropped: "-l @bad --diagnostics=gcc" leaves "-l
      // --diagnostics=gcc". It has to run before args is overwritten.
      e.out.insert(e.out.end(), args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
      args = std::move(e.out);
      refusal = std::move(e.refusal);
      return false;
    }
  }
  args = std::move(e.out);
  return true;
}

ClResult cl_parse(int argc, const char* const* argv, Settings& settings) {
  std::vector<std::string> args;
  // Without the test an argc of 0 would wrap around to a huge size.
  args.reserve(argc > 0 ? static_cast<std::size_t>(argc) - 1 : 0);
  for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
  const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  // The program name is kept out of the list here, so one that starts with '@' is not taken for a
  // response file.
  if (!cl_expand_arguments(program, args, settings.refusal)) {
    if (const std::optional<DiagFormat> f = requested_format(args, 0)) settings.format = *f;
    return ClResult::refused;
  }
  // Puts the program back as args[0], where Parser::prog reads it. This must be done before the
  // parser binds to the vector.
  args.insert(args.begin(), program);

  Parser p{args, 1, settings, {}};
  for (; p.i < args.size(); ++p.i) {
    bool version = false;
    // Remembered because the option may move p.i past its value. In "-h --diagnostics=gcc" the
    // value is consumed and refused, yet the search from start + 1 still finds gcc.
    const std::size_t start = p.i;
    // The comma expression makes a source count as accepted. An empty argument is also stored as a
    // source, while a file name starting with '-' has to be written like "./-x".
    const bool ok = !p.arg().empty() && p.arg()[0] == '-' ? option(p, version)
                                                          : (settings.sources.push_back(p.arg()), true);
    if (!ok) {
      // What follows the refused option, its value included, may still
      // ask for a format.
      if (!p.used.diagnostics)
        if (const std::optional<DiagFormat> f = requested_format(args, start + 1)) settings.format = *f;
      return ClResult::refused;
    }
    // Ends at once, so later arguments are not looked at: "--help --bogus" prints the text, while
    // "--bogus --help" is refused.
    if (version) return ClResult::version;
  }
  // This test and the next wait until all arguments are read, because options and sources may come
  // in any order.
  if (!settings.output_file.empty() && !settings.output_dir.empty()) {
    p.refuse("-o and --output-dir exclude each other");
    return ClResult::refused;
  }
  // Counts the sources as typed, so the same file named twice is refused as well. An empty list
  // passes and still returns compile.
  if (!settings.output_file.empty() && settings.sources.size() > 1) {
    p.refuse("-o with more than one source file");
    return ClResult::refused;
  }
  return ClResult::compile;
}

std::string cl_usage_text(const char* program) {
  std::string usage = "Usage: ";
  usage += program;
  // The defaults 70 and 80 in this text repeat the initial values in Settings and have to be
  // changed together with them. The raw string ends at the first closing parenthesis followed by a
  // double quote, so the text must not contain that pair.
  usage += R"( [options] file ...
Compiles RZL module sources (.RZL) into object modules (./NAME.RZO).
A file name whose last extension is .RZL in any letter case is taken as it
is; any other name gets ".RZL" appended. An argument @FILE stands for the
arguments written in FILE (separated by white space; '...', "..." and
backslash escapes as gcc reads them; it may name further @FILEs).

Options:
  -d                    trace internal status codes and print each module's tree
  -h<nr>                page height of the listing in lines (default 70)
  -l                    write a listing file named after the source: src/x.RZL
                        gives src/x.LST, or DIR/x.LST with --output-dir, or
                        x.LST beside FILE with -o
  -o FILE               write the object module of the one source to FILE
  -pm<nr>               bytes of each of the two program-memory areas
                        (default and 0: sized for each module)
  -v, --version         print the version line and stop
  -w<nr>                page width of the listing in characters (default 80)
  --diagnostics=FORMAT  how diagnostics are reported:
                          text   the console report (default)
                          gcc    path:line:column: error: message [code] on standard error
                          json   one JSON document on standard output
                          sarif  a SARIF 2.1.0 log on standard output
  --warn=NAME[,NAME...]  look for these warnings too (off unless named; "all":
                        every one); --list-warnings names them
  --no-warn=NAME[,...]  leave these warnings out again
  --warnings-as-errors  a warning fails its file: exit status 1, no object module
  --list-warnings       print each warning's name, code and what it catches, and stop
  --fix                 apply the certain fixes (a name near a misspelt one, a ;
                        missing at a line end, a refused named parameter
                        removed) to each source: all of a file's or none; one
                        line per change
  --output-dir=DIR      write every object module as DIR/NAME.RZO
  --library=DIR         a folder (with its subfolders) where the modules that
                        PART statements place are found, as NAME.RZO or else
                        NAME.RZL (after the source's own folder); repeatable,
                        also --library DIR. Each call is checked against the
                        placed module's parameters
  --input-charset=SET   what the sources are written in: latin1 (default, as
                        the CAD system's files are) or utf-8 (as editors save;
                        read as its Latin-1 text, a character beyond U+00FF
                        refused at its place); a source starting with the
                        UTF-8 byte-order mark is UTF-8 either way
  --help                print this text and stop
A valued option takes its value glued (-h66, --diagnostics=gcc) or from
the next argument (-h 66, --diagnostics gcc).

Settings (environment):
  ZANTOR_ERM            folder of the message file AN.ERM, the one the compiler
                        reads (default: <dir of rzlc>/../share/zantor/erm/)
)";
  usage += "  the other folders of the CAD system, each defaulting to its subfolder of\n"
           "  <dir of rzlc>/../share/zantor/:\n   ";
  // Starts at 1, so entry 0 is not listed. The text before ends in three spaces and each name
  // brings one, which indents the list by four.
  for (int k = 1; k < SY_ENV_COUNT; ++k) {
    usage += ' ';
    usage += sy_env_name(k);
  }
  usage += R"(

Exit status:
  0    every named file compiled without errors (warnings allowed), or -v/--help
  1    a file could not be opened, had errors, or its object module or listing
       could not be written (also: an earlier file of the run wrote its object
       module to the same path)
  255  the command line was refused
)";
  return usage;
}

std::string cl_version_line() { return sy_version_line(); }

std::string cl_complete_path(const std::string& path) {
  const std::size_t point = sy_extension_point(path);
  // Four characters are the point and three letters, so "x.RZLX" is not accepted and becomes
  // "x.RZLX.RZL".
  if (point != std::string::npos && path.size() - point == 4) {
    std::string ext = path.substr(point);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the copy was put in upper case; the path goes back as typed, since "x.rzl" and "x.RZL"
    // can be different files.
    if (ext == ".RZL") return path;
  }
  return path + ".RZL";
}

std::string cl_listing_path(const Settings& s, const std::string& path) {
  std::string beside = ls_listing_name(path);
  const std::string name = beside.substr(sy_name_start(beside));
  // The order of this test and the next does not matter for settings accepted by cl_parse, which
  // refuses -o together with --output-dir.
  if (!s.output_dir.empty()) return sy_in_folder(s.output_dir, name);
  // Takes just the folder part of -o's FILE: source "src/x.RZL" with "-o out/m.RZO" is listed in
  // "out/x.LST", and with "-o m.RZO" in "x.LST".
  if (!s.output_file.empty())
    return s.output_file.substr(0, sy_name_start(s.output_file)) + name;
  return beside;
}

}  // namespace rzl
