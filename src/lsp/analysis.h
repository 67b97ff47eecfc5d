// The analysis of one text: its compile and what the language features
// look things up in. Everything here is in the compiler's terms (lines and
// byte columns from 1); the protocol layer turns places into its own.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compile/compile.h"
#include "lsp/text.h"

namespace rzl::lsp {

// ---- tokens -----------------------------------------------------------------

// A token or comment of the compiled text as the compiler's scanner read
// it: [begin, end) in the compiled bytes. kind sorts it for the features:
// one of the values below or the punctuation character itself; token is
// the scanner's own kind (TK_IDENT, a keyword's, TK_STRING_LIT, ...), or
// TOKEN_COMMENT.
struct Tok {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t kind = 0;
  std::int16_t token = 0;
  static constexpr std::uint32_t WORD = 256,  // an identifier or a keyword
                                NUMBER = 257, STRING = 258, REF = 259, ASSIGN = 260,
                                OPERATOR = 261,  // ** <> <= >=
                                COMMENT = 262;   // only when asked for
};

// Whether `c` may stand in a name after its first letter.
bool is_word_char(std::uint8_t c);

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

struct GrammarSnapshots;

// The last compile of a document: what the language features read. The
// compile describes the declared names and lends its tokens; a name at the
// cursor is found among its line's tokens and looked up by its spelling, so that no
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
  // The compile's tokens in text order (the end of file left out), and its
  // comments apart: every feature reads the text through them, none lexes
  // it again.
  std::vector<Tok> tokens;
  std::vector<Tok> comments;
  // Where the grammar stands at points spread over the text, made as
  // completion needs them (features.cpp).
  mutable std::shared_ptr<GrammarSnapshots> grammar;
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

// The tokens of compiled lines first_line .. last_line (from 1, clamped to
// the text), with offsets into the whole compiled text; comments only
// when asked for. Strings and comments end with their line, so any line
// is a place to start.
std::vector<Tok> lex_lines(const Analysis& a, std::int64_t first_line, std::int64_t last_line,
                           bool with_comments = false);

// The same without a copy and without comments: a stretch of a.tokens.
std::span<const Tok> tokens_of_lines(const Analysis& a, std::int64_t first_line, std::int64_t last_line);

// The index into a.tokens (comments left out) of the first token that ends
// after `offset`, or of the first that ends at it when `word_at_end` and it
// is a word (the word being typed counts as at the cursor); a.tokens.size()
// when none.
std::size_t token_index_at(const Analysis& a, std::size_t offset, bool word_at_end = false);

// Calls fn(token) for the tokens from the top of the text on, comments
// left out, until fn returns true.
template <typename Fn>
void walk_tokens(const Analysis& a, Fn fn) {
  for (const Tok& t : a.tokens) {
    if (fn(t)) return;
  }
}

// The end column of the token that starts at (line, column) of the compiled
// text, as the compiler's scanner ends it; column + 1 when none starts
// there.
std::int32_t token_end_at(const Analysis& a, std::int32_t line, std::int32_t column);

}  // namespace rzl::lsp
