// The analysis of one text: its compile and what the language features
// look things up in. Everything here is in the compiler's terms (lines and
// byte columns from 1); the protocol layer turns places into its own.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compile/compile.h"
#include "lsp/text.h"

namespace rzl::lsp {

// ---- the light lexer ------------------------------------------------------

// A token of the light lexer: [begin, end) in the compiled bytes; kind is
// one of the values below or the punctuation character itself.
struct Tok {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t kind = 0;
  static constexpr std::uint32_t WORD = 256, NUMBER = 257, STRING = 258, REF = 259, ASSIGN = 260,
                                OPERATOR = 261,  // ** <> <= >=
                                COMMENT = 262;   // only when asked for
};

bool is_word_char(std::uint8_t c);
std::vector<Tok> lex(std::string_view compiled, bool with_comments = false);

// The identity a reference literal refers to (#n, #n.m), or 0 (##n and
// anything else).
std::int32_t identity_number(std::string_view ref);

// ---- places -----------------------------------------------------------------

// A place in the compiler's terms: line and byte column, both from 1.
struct CompilerPos {
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// A stretch of text from (line, column) to just before (end_line,
// end_column); line 0 stands for the whole first line.
struct Span {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t end_line = 0;
  std::int32_t end_column = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// A span within one line.
inline Span span_on_line(std::int32_t line, std::int32_t column, std::int32_t end_column) {
  return {line, column, line, end_column};
}

// ---- the analysis -----------------------------------------------------------

// The last compile of a document: what the language features read. The
// compile describes the declared names; a name at the cursor is found by
// lexing its line and looking its spelling up among them, so that no
// request has to wait for every use in the module to be worked out.
struct Analysis {
  std::int64_t version = 0;
  std::string text;               // the UTF-8 text compiled
  std::vector<std::size_t> lines; // its line starts
  CompilerText compiled;          // the bytes the compiler read
  Outcome outcome;                // names, but no uses
  // Filled by index_analysis:
  std::vector<std::size_t> compiled_lines;  // line starts in compiled.bytes
  std::size_t body_start = SIZE_MAX;        // offset just past BEGINMODULE
  // Where the last protocol position was made (position_json): the next
  // one on the same line further on walks on from there, so the uses of a
  // name on one long line cost one pass over it, not one each.
  mutable std::int64_t place_line = -1;
  mutable LinePlace place;
};

// Compiles `text` (UTF-8, as the editor has it) and indexes the result.
// `pm_size` is the program memory per area as rzlc's -pm takes it: 0
// sizes it for the text and grows it while the module runs out, so that
// the editor shows what a build shows.
// `warnings`: those looked for besides the message file's (a WarningSet).
// `library`: where the modules its PART statements place are found, the
// text's own folder `own_folder` first (as rzlc --library checks them);
// nullptr for no check.
std::shared_ptr<Analysis> analyse(std::string text, std::int64_t version, std::int32_t pm_size,
                                  std::uint32_t warnings = 0, Library* library = nullptr,
                                  const std::string& own_folder = {});

// Fills the lookup fields of an analysis from its text and outcome.
void index_analysis(Analysis& a);

// Line `line` (from 0) of the analysed text, without its line end.
std::string_view analysis_line(const Analysis& a, std::int64_t line);

// The compiler place of a protocol position.
CompilerPos compiler_pos(const Analysis& a, const Position& p);

// The byte offset into the compiled text of a compiler place (clamped to
// its line's end); the text's end past the last line.
std::size_t offset_of(const Analysis& a, CompilerPos p);

// The compiler place of a byte offset into the compiled text.
CompilerPos place_of(const Analysis& a, std::size_t offset);

// The light tokens of compiled lines first_line .. last_line (from 1,
// clamped to the text), with offsets into the whole compiled text. Strings
// and comments end with their line, so any line is a place to start.
std::vector<Tok> lex_lines(const Analysis& a, std::int64_t first_line, std::int64_t last_line);

// Lines lexed at a time when a feature walks the text from the top.
inline constexpr std::int64_t LINES_PER_STEP = 256;

// Calls fn(token) for the light tokens from the top of the text on, until
// fn returns true.
template <typename Fn>
void walk_tokens(const Analysis& a, Fn fn) {
  const auto lines = static_cast<std::int64_t>(a.compiled_lines.size());
  for (std::int64_t first = 1; first <= lines; first += LINES_PER_STEP) {
    for (const Tok& t : lex_lines(a, first, first + LINES_PER_STEP - 1)) {
      if (fn(t)) return;
    }
  }
}

// The end column of the token that starts at (line, column) of the compiled
// text, as the compiler's scanner ends it; column + 1 when none starts
// there. The compile records no tokens for the server: the few ranges a
// message needs are found here.
std::int32_t token_end_at(const Analysis& a, std::int32_t line, std::int32_t column);

}  // namespace rzl::lsp
