// The proof that a layout changed nothing: both texts compiled, their
// object modules or diagnostics compared, their comments compared, and the
// layout of the layout compared with itself.
//
// The two compilations are what the proof costs most; where the system has
// processes, each runs in one of its own (base/apart.h) while the layout is
// made beside it: the text as it is from the start, the formatted text as
// soon as it is laid out, while its own layout is checked here. The layout
// stands on the scanner's tokens alone (scan_text), which are the very
// tokens the compilation reads.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/apart.h"
#include "compile/format.h"
#include "scanner/tokens.h"

namespace rzl {

namespace {

// The message numbers of lexical and syntax errors: a module that has one
// is not laid out (its structure is what the parser guessed).
constexpr std::array<std::string_view, 37> SYNTAX_MESSAGES{{
    "100", "102", "103", "106", "108", "109", "110", "111",                // characters and literals
    "201", "202", "203", "204", "205", "206", "207", "208", "209",  // module head and declarations
    "211", "213", "214", "216", "220", "221", "223", "226", "227", "228",
    "905", "912", "917", "920", "926", "927", "930",                // statements and expressions
    "996", "997", "999",                                            // nesting, memory, recovery
}};

// What the proof compares of a compilation: its diagnostics' codes in
// order and its object module. As bytes, so that it can come from another
// process: the object module's bytes (none for a module with errors, or
// when not asked for), a line end, the codes (each followed by a blank), a
// line end, and "ok", or "failed" when the text could not be compiled.
struct Compiled {
  bool done = false;      // the text could be compiled at all
  std::string codes;      // "AN2012 AN9172 ", in order
  std::string_view object;
};

std::string codes_of(const Outcome& o) {
  std::string codes;
  for (const Diagnostic& d : o.diagnostics) {
    codes += d.code;
    codes += ' ';
  }
  return codes;
}

std::string_view object_of(const Outcome& o) {
  return {reinterpret_cast<const char*>(o.object.data()), o.object.size()};
}

// Compiles `text` for the proof, into `out` (see Compiled); the object
// module goes there as the compiler hands it on, without a copy, unless the
// caller says by then that it needs none (out.told()).
void compile_for_check(std::string_view text, bool want_object, Apart::Result& out) {
  CompileOptions compile;
  compile.want_object = want_object;
  compile.object_pieces = [&out, wanted = -1](std::string_view piece) mutable {
    if (wanted < 0) wanted = out.told() ? 1 : 0;
    if (wanted == 1) out.add(piece);
  };
  Outcome o;
  if (compile_text(text, compile, o) != 0 || !o.opened) {
    out.add("\n\nfailed");
    return;
  }
  out.add("\n" + codes_of(o) + "\nok");
}

bool read_compiled(std::string_view bytes, Compiled& c) {
  const std::size_t last = bytes.rfind('\n');
  const std::size_t codes = last == std::string_view::npos || last == 0 ? std::string_view::npos
                                                                        : bytes.rfind('\n', last - 1);
  if (codes == std::string_view::npos) return false;
  c.done = bytes.substr(last + 1) == "ok";
  c.codes = bytes.substr(codes + 1, last - codes - 1);
  c.object = bytes.substr(0, codes);
  return true;
}

// The codes as a reason shows them.
std::string listed(const std::string& codes) {
  if (codes.empty()) return "none";
  return codes.substr(0, codes.size() - 1);
}

bool has_syntax_error(const std::string& codes) {
  for (std::size_t at = 0; at + 6 <= codes.size(); at += 7)
    if (fmt_is_syntax_code(std::string_view(codes).substr(at, 6))) return true;
  return false;
}

// "" when `after`, the formatted text's compilation, is that of `before`.
std::string compare(const Compiled& before, const Compiled& after) {
  if (!after.done) return "the formatted text could not be compiled";
  if (before.codes != after.codes)
    return "the formatted text gives other diagnostics (" + listed(after.codes) + " instead of " +
           listed(before.codes) + ")";
  if (before.object != after.object) return "the formatted text compiles to another object module";
  return "";
}

struct InString final : Apart::Result {
  std::string& s;
  explicit InString(std::string& b) : s(b) {}
  void add(std::string_view b) override { s.append(b); }
};

// Lays `text` out as the scanner reads it, its comments in `comments`.
Layout laid_out(std::string_view text, std::vector<std::string_view>& comments) {
  LayoutMaker maker(text);
  if (scan_records(text, [&maker](std::span<const TokenExtent> batch) { maker.add(batch); }) != 0) {
    Layout none;
    none.reason = "the text could not be read (no memory for it)";
    return none;
  }
  Layout layout = maker.finish();
  comments = maker.comments();
  return layout;
}

// The proof's part that needs no compilation: "" when `formatted` keeps
// every comment of the text (`comments`) and is laid out as it stands.
std::string check_laid_out(const std::vector<std::string_view>& comments, std::string_view formatted) {
  std::vector<std::string_view> kept;
  const Layout again = laid_out(formatted, kept);
  if (again.ok && kept != comments) return "the formatted text does not keep every comment as written";
  if (!again.ok || again.text != formatted) return "formatting the formatted text again changes it";
  return "";
}

}  // namespace

bool fmt_is_syntax_code(std::string_view code) {
  if (code.size() != 6 || code.substr(0, 2) != "AN") return false;
  return std::find(SYNTAX_MESSAGES.begin(), SYNTAX_MESSAGES.end(), code.substr(2, 3)) != SYNTAX_MESSAGES.end();
}

std::string fmt_check_layout(std::string_view text, const Outcome& compiled, std::string_view formatted) {
  std::string bytes;
  InString out(bytes);
  compile_for_check(formatted, true, out);
  Compiled after;
  if (!read_compiled(bytes, after)) return "the formatted text could not be compiled";
  const Compiled before{true, codes_of(compiled), object_of(compiled)};
  if (std::string reason = compare(before, after); !reason.empty()) return reason;
  std::vector<std::string_view> comments;
  const Layout layout = laid_out(text, comments);
  if (!layout.ok && layout.reason.find("no memory") != std::string::npos) return layout.reason;
  return check_laid_out(comments, formatted);
}

FormatResult format_module(std::string_view text, const FormatOptions& options) {
  FormatResult r;
  // The text is compiled as it is from the start, beside its layout (its
  // object module only for the proof).
  Apart original;
  const bool want_object = options.check;
  original.start([text, want_object](Apart::Result& out) { compile_for_check(text, want_object, out); },
                 options.processes);
  std::vector<std::string_view> comments;
  r.layout = laid_out(text, comments);
  // A text already in the layout proves itself: it compiles as it did, and
  // its layout is itself. Else the formatted text is compiled here as soon
  // as it stands, while its comments and its own layout are checked beside
  // it, and its object module is compared as the compiler hands it on.
  const bool check = options.check && r.layout.ok && r.layout.text != text;
  original.tell(check);  // the text's object module is compared only then
  Apart again;
  if (check) {
    const std::string_view after = r.layout.text;
    again.start([&comments, after](Apart::Result& out) { out.add(check_laid_out(comments, after)); },
                options.processes);
  }
  bool taken = false;
  bool original_failed = false;
  std::string_view bytes;
  std::string failure;
  Compiled before;
  const auto take_original = [&] {
    if (taken) return;
    taken = true;
    original_failed = !original.finish(bytes, failure) || !read_compiled(bytes, before);
  };
  Outcome after;
  bool after_done = false;
  bool same_object = true;
  bool object_seen = false;
  std::size_t compared = 0;
  if (check) {
    CompileOptions compile;
    compile.want_object = true;
    compile.object_pieces = [&](std::string_view piece) {
      take_original();
      object_seen = true;
      same_object = same_object && !original_failed && compared + piece.size() <= before.object.size() &&
                    before.object.substr(compared, piece.size()) == piece;
      compared += piece.size();
    };
    after_done = compile_text(r.layout.text, compile, after) == 0 && after.opened;
  }

  take_original();
  if (original_failed) {
    r.status = FormatStatus::unsafe;
    r.reason = "the module's compilation failed: " + (failure.empty() ? "its result is unreadable" : failure);
    return r;
  }
  if (!before.done) {
    r.status = FormatStatus::unsafe;
    r.reason = "the module could not be compiled (no memory for it)";
    return r;
  }
  // A module with diagnostics is compiled once more here, for a report of
  // them in full (the proof itself only compares their codes).
  if (!before.codes.empty()) {
    CompileOptions compile;
    compile.want_tokens = true;  // the report's ranges end where the tokens do
    compile.want_object = options.check;
    compile.keep_source = true;  // for a report of its syntax errors
    if (compile_text(text, compile, r.compiled) != 0 || !r.compiled.opened) {
      r.status = FormatStatus::unsafe;
      r.reason = "the module could not be compiled (no memory for it)";
      return r;
    }
    if (codes_of(r.compiled) != before.codes) {
      r.status = FormatStatus::unsafe;
      r.reason = "the module could not be compiled the same way twice";
      return r;
    }
  } else {
    r.compiled.opened = true;
  }
  if (has_syntax_error(before.codes)) {
    r.status = FormatStatus::syntax_error;
    return r;
  }
  if (!r.layout.ok) {
    r.status = FormatStatus::unsafe;
    r.reason = r.layout.reason;
    return r;
  }
  if (!check) return r;

  const std::string codes_after = codes_of(after);
  if (!after_done) {
    r.reason = "the formatted text could not be compiled";
  } else if (codes_after != before.codes) {
    r.reason = "the formatted text gives other diagnostics (" + listed(codes_after) + " instead of " +
               listed(before.codes) + ")";
  } else if (!same_object || (object_seen ? compared != before.object.size() : !before.object.empty())) {
    r.reason = "the formatted text compiles to another object module";
  } else if (!again.finish(bytes, failure)) {
    r.reason = "the check of the formatted text's layout failed: " + failure;
  } else {
    r.reason = bytes;
  }
  if (!r.reason.empty()) r.status = FormatStatus::unsafe;
  return r;
}

}  // namespace rzl
