// The structure of a module as the editor folds and selects it: blocks
// found by one pass over the compile's tokens.
#include <algorithm>
#include <optional>

#include "lsp/features.h"
#include "lang/tokens.h"

namespace rzl::lsp {

namespace {

// The keyword a token is, or TK_IDENT.
TokenKind keyword_of(const Tok& t) { return t.kind == Tok::WORD ? static_cast<TokenKind>(t.token) : TK_IDENT; }

// Line numbers (from 1) of offsets that only grow.
class LineCounter {
 public:
  explicit LineCounter(const Analysis& a) : a_(a) {}
  std::int32_t line_of(std::size_t offset) {
    while (index_ + 1 < a_.compiled_lines.size() && a_.compiled_lines[index_ + 1] <= offset) ++index_;
    return static_cast<std::int32_t>(index_ + 1);
  }

 private:
  const Analysis& a_;
  std::size_t index_ = 0;
};

// Runs of two or more lines holding a comment and nothing else.
void comment_folds(const Analysis& a, std::vector<Fold>& out) {
  const std::string& s = a.compiled.bytes;
  std::int32_t run_start = 0, run_end = 0;
  // A run_start of 0 means no run is open. A run of one line has equal start and end and is
  // dropped.
  const auto flush = [&] {
    if (run_start > 0 && run_end > run_start) out.push_back({run_start, run_end, true});
    run_start = 0;
  };
  LineCounter lines(a);
  for (const Tok& c : a.comments) {
    const std::int32_t line = lines.line_of(c.begin);
    std::size_t k = a.compiled_lines[static_cast<std::size_t>(line - 1)];
    while (k < c.begin && (s[k] == ' ' || s[k] == '\t')) ++k;
    // Skipping leaves run_end behind, so a trailing comment also parts two runs: whole-line
    // comments on 3, 4, 6 and 7 with a trailing one on 5 give the folds 3-4 and 6-7.
    if (k != c.begin) continue;  // after a token of its line
    if (run_start == 0 || line != run_end + 1) {
      flush();
      run_start = line;
    }
    run_end = line;
  }
  // No later comment comes to close the last run.
  flush();
}

}  // namespace

// A small state machine whose part only moves forward, so a parenthesis or semicolon in the body
// cannot be taken for one of the heading. A fold is added when its end is met.
std::vector<Fold> folds(const Analysis& a) {
  std::vector<Fold> out;
  enum class Part : std::uint8_t { head, params, declarations, body, end };
  Part part = Part::head;
  int depth = 0;
  std::int32_t open_line = 0;         // the parameter list's '('
  std::int32_t declarations_from = 0; // the first line of the declarations
  std::int32_t body_from = 0;
  struct Block {
    TokenKind kind;
    std::int32_t from;  // the line of the keyword that opened the current branch
  };
  std::vector<Block> blocks;
  LineCounter lines(a);
  // Drops a fold that would hide nothing, such as a block opened and closed on one line, where
  // `to` is even less than `from`.
  const auto fold = [&](std::int32_t from, std::int32_t to) {
    if (to > from) out.push_back({from, to, false});
  };
  walk_tokens(a, [&](const Tok& t) {
    const std::int32_t line = lines.line_of(t.begin);
    const TokenKind kw = keyword_of(t);
    // Tested before the switch so that the body starts from any earlier part, even when the
    // heading or its parameter list was never finished.
    if (kw == TK_BEGINMODULE && part != Part::body && part != Part::end) {
      if (declarations_from > 0) fold(declarations_from, line - 1);
      part = Part::body;
      body_from = line;
      return false;
    }
    switch (part) {
      case Part::head:
        if (t.kind == '(') {
          part = Part::params;
          depth = 1;
          open_line = line;
        } else if (t.kind == ';') {
          part = Part::declarations;
        }
        break;
      case Part::params:
        if (t.kind == '(') ++depth;
        // Only the parenthesis that brings the depth back to 0 ends the list: "(a(b)c)" counts 1,
        // 2, 1, 0.
        if (t.kind == ')' && --depth == 0) fold(open_line, line);
        if (t.kind == ';' && depth == 0) part = Part::declarations;
        break;
      case Part::declarations:
        if (declarations_from == 0) declarations_from = line;
        break;
      case Part::body:
        if (kw == TK_IF || kw == TK_FOR) {
          blocks.push_back({kw, line});
        } else if ((kw == TK_ELIF || kw == TK_ELSE) && !blocks.empty() && blocks.back().kind == TK_IF) {
          fold(blocks.back().from, line - 1);
          blocks.back().from = line;
        } else if ((kw == TK_ENDIF || kw == TK_ENDFOR) && !blocks.empty() &&
                   blocks.back().kind == (kw == TK_ENDIF ? TK_IF : TK_FOR)) {
          fold(blocks.back().from, line - 1);
          blocks.pop_back();
        } else if (kw == TK_ENDMODULE) {
          // Blocks still open here get no fold for their last branch.
          fold(body_from, line - 1);
          part = Part::end;
        }
        break;
      case Part::end:
        return true;
    }
    return false;
  });
  comment_folds(a, out);
  // Folds were added as they closed, inner before outer, with the comments last. Those that start
  // on the same line keep that order.
  std::stable_sort(out.begin(), out.end(), [](const Fold& x, const Fold& y) { return x.start_line < y.start_line; });
  return out;
}

// Builds the chain from the inside out: the token, then the statement and extent of each enclosing
// level, then the whole text. One scan up to the cursor finds what is open, a second one from
// there finds where it ends.
std::vector<Span> selection_ranges(const Analysis& a, CompilerPos at) {
  const std::size_t offset = offset_of(a, at);
  const std::vector<Tok>& tokens = a.tokens;
  const auto span_of = [&](std::size_t first, std::size_t last) {
    const CompilerPos b = place_of(a, tokens[first].begin);
    const CompilerPos e = place_of(a, tokens[last].end);
    return Span{b.line, b.column, e.line, e.column};
  };
  std::vector<Span> chain;
  // The token at the cursor, or the first after it.
  const auto at_token = std::find_if(tokens.begin(), tokens.end(), [&](const Tok& t) { return t.end > offset; });
  const std::size_t k = static_cast<std::size_t>(at_token - tokens.begin());
  // A token with begin 4 and end 7 holds offsets 4 to 6; at 7 the cursor belongs to the next token
  // or to the gap before it.
  if (at_token != tokens.end() && at_token->begin <= offset) {
    chain.push_back(span_of(k, k));
  } else {
    chain.push_back(span_on_line(at.line, at.column, at.column));
  }

  // The open levels at the cursor, outermost first: each with the token
  // that opened it and where its current statement starts.
  enum class Level : std::uint8_t { top, body, if_block, for_block, paren };
  struct Open {
    Level level;
    std::size_t opened;                 // token index
    std::optional<std::size_t> statement;  // first token of the current statement
  };
  std::vector<Open> open{{Level::top, 0, 0}};
  for (std::size_t i = 0; i < k && i < tokens.size(); ++i) {
    const Tok& t = tokens[i];
    const TokenKind kw = keyword_of(t);
    Open& top = open.back();
    if (t.kind == '(') {
      open.push_back({Level::paren, i, std::nullopt});
    } else if (t.kind == ')') {
      if (top.level == Level::paren) open.pop_back();
    } else if (kw == TK_BEGINMODULE) {
      open.push_back({Level::body, i, i + 1});
    } else if (kw == TK_IF || kw == TK_FOR) {
      // This must come before the push, which may move the vector's elements and leave `top`
      // dangling.
      if (!top.statement) top.statement = i;
      open.push_back({kw == TK_IF ? Level::if_block : Level::for_block, i, std::nullopt});
    } else if (kw == TK_THEN || kw == TK_ELSE || kw == TK_DO) {
      // What stands before THEN or DO is a condition or loop head, not a statement, so the level
      // has no statement until here. ELIF clears it again for its own condition.
      top.statement = i + 1;
    } else if (kw == TK_ELIF) {
      top.statement.reset();
    } else if ((kw == TK_ENDIF && top.level == Level::if_block) || (kw == TK_ENDFOR && top.level == Level::for_block)) {
      // The outer level still has its statement starting at or before the IF or FOR, so the whole
      // block counts as part of that statement.
      open.pop_back();
    } else if (t.kind == ';' && top.level != Level::paren) {
      top.statement = i + 1;
    }
  }
  // Forward from the cursor: where each level's statement and the level
  // itself end (token indexes).
  std::vector<std::optional<std::size_t>> statement_end(open.size()), level_end(open.size());
  std::size_t innermost = open.size();  // levels still open, counted from the outside
  std::vector<Level> nested;            // levels opened after the cursor
  // Starts at the cursor's own token: on ENDIF the block is still open and closes at once, while
  // on IF the block counts as nested and only the statement around it is found.
  for (std::size_t i = k; i < tokens.size() && innermost > 0; ++i) {
    const Tok& t = tokens[i];
    const TokenKind kw = keyword_of(t);
    const Level here = open[innermost - 1].level;
    const auto closes = [&](Level l) { return nested.empty() && here == l; };
    if (t.kind == '(') {
      nested.push_back(Level::paren);
    } else if (kw == TK_IF || kw == TK_FOR) {
      nested.push_back(kw == TK_IF ? Level::if_block : Level::for_block);
    } else if (!nested.empty() && ((t.kind == ')' && nested.back() == Level::paren) ||
                                   (kw == TK_ENDIF && nested.back() == Level::if_block) ||
                                   (kw == TK_ENDFOR && nested.back() == Level::for_block))) {
      nested.pop_back();
    } else if (closes(Level::paren) && t.kind == ')') {
      // From here on, semicolons and keywords are matched against the next level out.
      level_end[--innermost] = i;
    } else if (nested.empty() && t.kind == ';' && here != Level::paren) {
      // The first semicolon wins, as later ones end later statements.
      if (!statement_end[innermost - 1]) statement_end[innermost - 1] = i;
    } else if (nested.empty() && (kw == TK_ELIF || kw == TK_ELSE || kw == TK_ENDIF || kw == TK_ENDFOR ||
                                  kw == TK_ENDMODULE)) {
      // A last statement without a semicolon ends at the token before the keyword. ELIF and ELSE
      // end only the statement; the level runs on to its ENDIF.
      if (!statement_end[innermost - 1] && i > 0) statement_end[innermost - 1] = i - 1;
      if ((kw == TK_ENDIF && here == Level::if_block) || (kw == TK_ENDFOR && here == Level::for_block) ||
          (kw == TK_ENDMODULE && here == Level::body)) {
        level_end[--innermost] = i;
      }
    }
  }
  const auto add = [&](const Span& s) {
    const Span& inner = chain.back();
    const bool holds = (s.line < inner.line || (s.line == inner.line && s.column <= inner.column)) &&
                       (s.end_line > inner.end_line ||
                        (s.end_line == inner.end_line && s.end_column >= inner.end_column));
    // Equal spans are skipped so that each step grows: an IF block with no semicolon after it may
    // be both a level and the whole outer statement.
    if (holds && !(s == inner)) chain.push_back(s);
  };
  for (std::size_t l = open.size(); l-- > 0;) {
    const Open& o = open[l];
    // An empty branch has its start after its end and is left out: with THEN at token 4 and ENDIF
    // at 5, the statement would run from 5 to 4.
    if (o.statement && statement_end[l] && *o.statement <= *statement_end[l] && *o.statement <= k &&
        !(o.level == Level::top && open.size() > 1)) {
      add(span_of(*o.statement, *statement_end[l]));
    }
    // Added after the level's statement because it is the wider of the two. A level whose end was
    // not found adds nothing.
    if (o.level != Level::top && level_end[l]) add(span_of(o.opened, *level_end[l]));
  }
  const std::size_t last = a.lines.empty() ? 0 : a.lines.size() - 1;
  // The huge unit count yields the number of characters in the last line, so five characters give
  // end column 6.
  add(Span{1, 1, static_cast<std::int32_t>(last + 1),
           static_cast<std::int32_t>(char_index_of_utf16(analysis_line(a, last), INT64_MAX) + 1)});
  return chain;
}

}  // namespace rzl::lsp
