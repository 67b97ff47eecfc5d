// The proof that a layout changed nothing: both texts compiled in process,
// their object modules or diagnostics compared, their comments compared,
// and the layout of the layout compared with itself.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "compile/format.h"
#include "compile/line_starts.h"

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

// Whether the texts `a` and `b`, whose tokens are `at` and `bt`, have the
// same comments in the same order, byte for byte.
bool same_comments(std::string_view a, const std::vector<SourceToken>& at, std::string_view b,
                   const std::vector<SourceToken>& bt) {
  const LineStarts a_lines(a);
  const LineStarts b_lines(b);
  auto i = at.begin();
  auto j = bt.begin();
  for (;; ++i, ++j) {
    while (i != at.end() && i->kind != TOKEN_COMMENT) ++i;
    while (j != bt.end() && j->kind != TOKEN_COMMENT) ++j;
    if (i == at.end() || j == bt.end()) return i == at.end() && j == bt.end();
    if (a_lines.span(i->line, i->column, i->end_column) != b_lines.span(j->line, j->column, j->end_column))
      return false;
  }
}

std::string codes_of(const Outcome& o) {
  std::string codes;
  for (const Diagnostic& d : o.diagnostics) {
    if (!codes.empty()) codes += ' ';
    codes += d.code;
  }
  return codes.empty() ? "none" : codes;
}

}  // namespace

bool fmt_is_syntax_code(std::string_view code) {
  if (code.size() != 6 || code.substr(0, 2) != "AN") return false;
  return std::find(SYNTAX_MESSAGES.begin(), SYNTAX_MESSAGES.end(), code.substr(2, 3)) != SYNTAX_MESSAGES.end();
}

std::string fmt_check_layout(std::string_view text, const Outcome& compiled, std::string_view formatted) {
  CompileOptions compile;
  compile.want_tokens = true;
  compile.want_object = true;
  Outcome after;
  if (compile_text(formatted, compile, after) != 0 || !after.opened)
    return "the formatted text could not be compiled";
  const std::string codes_before = codes_of(compiled);
  const std::string codes_after = codes_of(after);
  if (codes_before != codes_after)
    return "the formatted text gives other diagnostics (" + codes_after + " instead of " + codes_before + ")";
  if (compiled.object != after.object) return "the formatted text compiles to another object module";
  if (!same_comments(text, compiled.tokens, formatted, after.tokens))
    return "the formatted text does not keep every comment as written";
  const Layout again = fmt_layout(formatted, after.tokens);
  if (!again.ok || again.text != formatted) return "formatting the formatted text again changes it";
  return "";
}

FormatResult format_module(std::string_view text, const FormatOptions& options) {
  FormatResult r;
  CompileOptions compile;
  compile.want_tokens = true;
  compile.want_object = options.check;
  compile.keep_source = true;  // for a report of its syntax errors
  if (compile_text(text, compile, r.compiled) != 0 || !r.compiled.opened) {
    r.status = FormatStatus::unsafe;
    r.reason = "the module could not be compiled (no memory for it)";
    return r;
  }
  for (const Diagnostic& d : r.compiled.diagnostics) {
    if (fmt_is_syntax_code(d.code)) {
      r.status = FormatStatus::syntax_error;
      return r;
    }
  }
  r.layout = fmt_layout(text, r.compiled.tokens);
  if (!r.layout.ok) {
    r.status = FormatStatus::unsafe;
    r.reason = r.layout.reason;
    return r;
  }
  // A text already in the layout proves itself: it compiles as it did, and
  // its layout is itself.
  if (!options.check || r.layout.text == text) return r;

  r.reason = fmt_check_layout(text, r.compiled, r.layout.text);
  if (!r.reason.empty()) r.status = FormatStatus::unsafe;
  return r;
}

}  // namespace rzl
