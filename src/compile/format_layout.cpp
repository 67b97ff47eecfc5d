// The layout: one pass over the compiler's tokens and comments.
//
// Tokens are gathered into logical lines (the module head, a declaration,
// a statement, the head of an IF, ELIF or FOR block, ELSE, ENDIF; ENDFOR;),
// each laid out when its last token has come: blanks between tokens by the
// pair's rule, lists broken after their separators where a line would pass
// FMT_LINE_WIDTH. Only blanks, line ends and the case of keywords change;
// every token and comment is written with its bytes as the text has them.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compile/format.h"
#include "compile/line_starts.h"
#include "lang/tokens.h"

namespace rzl {

namespace {

constexpr int INDENT = 2;        // per block level
constexpr int CONTINUATION = 4;  // a statement's own next line outside a list

bool is_keyword(std::int16_t k) { return k >= TK_MODULE && k <= TK_MACRO && k != TK_UNDERSCORE; }

bool is_type_keyword(std::int16_t k) {
  return k == TK_INT || k == TK_FLOAT || k == TK_STRING || k == TK_VECTOR || k == TK_REF || k == TK_FILE;
}

// Whether a token ends a value: a sign after it is an operator between two.
bool ends_operand(std::int16_t k) {
  return k == TK_IDENT || k == TK_INT_LIT || k == TK_FLOAT_LIT || k == TK_STRING_LIT ||
         k == TK_REF_LIT || k == TK_RPAREN;
}

// Whether a token's text may end or begin with a letter or digit, so that
// two of them written together would read as one.
bool word_end(std::int16_t k) {
  return k == TK_IDENT || k == TK_INT_LIT || k == TK_FLOAT_LIT || k == TK_REF_LIT ||
         k == TK_UNDERSCORE || is_keyword(k);
}
bool word_start(std::int16_t k) {
  return k == TK_IDENT || k == TK_INT_LIT || k == TK_FLOAT_LIT || k == TK_UNDERSCORE || is_keyword(k);
}

// Whether two tokens written with nothing between them would be read as
// other tokens.
bool would_merge(std::int16_t a, std::int16_t b) {
  if (word_end(a) && word_start(b)) return true;
  if ((a == TK_POINT && (b == TK_INT_LIT || b == TK_FLOAT_LIT)) ||
      ((a == TK_INT_LIT || a == TK_FLOAT_LIT) && b == TK_POINT))
    return true;
  if (a == TK_STAR && (b == TK_STAR || b == TK_POWER)) return true;
  if (a == TK_COLON && (b == TK_EQ || b == TK_ASSIGN)) return true;
  if (a == TK_LT && (b == TK_GT || b == TK_EQ || b == TK_GE || b == TK_NE)) return true;
  if (a == TK_GT && (b == TK_EQ || b == TK_ASSIGN)) return true;
  if (a == TK_STRING_LIT && b == TK_STRING_LIT) return true;
  return false;
}

// Whether a comment's text is a switch of the layout ("! rzlfmt: off").
bool is_switch(std::string_view comment, std::string_view state) {
  std::size_t i = 1;  // past '!'
  while (i < comment.size() && (comment[i] == ' ' || comment[i] == '\t')) ++i;
  std::string_view rest = comment.substr(i);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  constexpr std::string_view HEAD = "rzlfmt:";
  if (rest.substr(0, HEAD.size()) != HEAD) return false;
  rest.remove_prefix(HEAD.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  return rest == state;
}

// The laid-out text, a line at a time, written where it ends up. A line is
// kept open until the next one starts, so that a comment after its last
// token can still join it. The text is written into room sized beforehand
// (most tokens are a few bytes: a call per byte would cost more than the
// bytes).
class Writer {
 public:
  Writer(std::string_view eol, std::size_t size_hint) : eol_(eol) { out_.resize(size_hint); }

  void start(int indent) {
    close();
    line_begin_ = size_;
    const std::size_t n = static_cast<std::size_t>(std::max(indent, 0));
    char* to = room(n);
    std::fill(to, to + n, ' ');
    size_ += n;
    open_ = true;
  }
  void put(std::string_view s) {
    char* to = room(s.size());
    if (s.size() <= 16) {
      for (const char c : s) *to++ = c;
    } else {
      std::memcpy(to, s.data(), s.size());
    }
    size_ += s.size();
  }
  void put(char c) {
    *room(1) = c;
    ++size_;
  }
  // A keyword, in upper case.
  void put_upper(std::string_view s) {
    char* to = room(s.size());
    for (const char c : s) *to++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    size_ += s.size();
  }
  int column() const { return static_cast<int>(size_ - line_begin_); }
  bool open() const { return open_; }
  void close() {
    if (!open_) return;
    open_ = false;
    if (quiet_) {
      size_ = line_begin_;
      return;
    }
    if (piece_ != nullptr) piece_->out_end = size_;
    raw(eol_);
  }
  void blank() {
    close();
    if (!quiet_ && size_ > 0) raw(eol_);
  }
  // Lines laid out while quiet are dropped (a region kept as written).
  void set_quiet(bool quiet) {
    close();
    quiet_ = quiet;
  }
  bool quiet() const { return quiet_; }
  void raw(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    size_ += s.size();
  }
  std::string_view text() const { return {out_.data(), size_}; }
  std::string take() {
    out_.resize(size_);
    return std::move(out_);
  }

  // Starts a piece at the next line written.
  void begin_piece(std::vector<FormatPiece>& pieces, std::int32_t line) {
    close();
    if (quiet_) {
      piece_ = nullptr;
      return;
    }
    pieces.push_back(FormatPiece{line, line, size_, size_});
    piece_ = &pieces.back();  // pieces has room reserved: see fmt_layout
  }
  FormatPiece* piece() { return piece_; }

 private:
  // Where the next `n` bytes go.
  char* room(std::size_t n) {
    if (size_ + n > out_.size()) out_.resize(std::max(out_.size() * 2, size_ + n));
    return out_.data() + size_;
  }

  std::string_view eol_;
  std::string out_;             // its first size_ bytes are written
  std::size_t size_ = 0;
  std::size_t line_begin_ = 0;  // of the open line
  bool open_ = false;
  bool quiet_ = false;
  FormatPiece* piece_ = nullptr;
};

// One token of a logical line.
struct Word {
  std::string_view source;  // its bytes in the text
  std::int16_t kind = TK_NONE;
  bool space = false;       // one blank before it, unless it begins a line
  bool separator = false;   // a list's ',' or ';': a line may break after it
  bool break_here = false;  // a separator the list is broken at in any case
  bool keyword = false;     // written in upper case
  std::int32_t depth = 0;   // parentheses open before it
  std::uint32_t comments_from = 0;  // the own-line comments before it:
  std::uint32_t comments_to = 0;    // line_comments_[from, to)
  std::string_view trailing;  // the comment after it on its line
};

enum class Region : std::uint8_t { head, declarations, body, after };

// A comment between items, written before the next one.
struct PendingComment {
  std::string_view text;
  std::int32_t line = 0;
  bool blank_before = false;
};

class Formatter {
 public:
  Formatter(std::string_view text, std::string_view eol, std::vector<FormatPiece>& pieces)
      : text_(text), out_(eol, text.size() + text.size() / 4 + 64), pieces_(pieces) {}

  void token(std::string_view source, std::int16_t kind, std::int32_t line, std::int16_t next_kind,
             bool blank_before_in_source);
  void comment(std::string_view source, std::int32_t line, std::size_t line_start,
               std::size_t next_line_start);
  std::string finish(std::size_t scanned_end);

 private:
  void begin_item(std::int16_t kind, std::int16_t next_kind, std::int32_t line);
  void add_word(std::string_view source, std::int16_t kind, bool blank_in_source);
  void flush();
  void write_pending(int indent);
  void write_comment_piece(const PendingComment& c, int indent);
  int chunk_width(std::size_t from) const;
  bool gap_before(std::int32_t line) const { return written_ && line - last_line_ > 1; }

  std::string_view text_;
  Writer out_;
  std::vector<FormatPiece>& pieces_;

  Region region_ = Region::head;
  int level_ = 0;                // block level in the body
  std::vector<Word> words_;      // the logical line being gathered
  int indent_ = 0;               // of the logical line's statement
  int first_column_ = 0;         // where its first line starts (0 after a label)
  bool label_ = false;           // it begins with a label
  bool head_line_ = false;       // it is the module head
  std::int32_t depth_ = 0;       // parentheses open
  bool declarator_ = false;      // in a declared name (its bounds and length)
  bool constant_ = false;        // a CONSTANT declaration
  bool name_pieces_ = false;     // between MODULE and the parameter list
  std::vector<int> align_;       // flush's columns of the open lists
  std::vector<std::string_view> line_comments_;  // own-line comments inside it
  std::uint32_t comments_taken_ = 0;  // those of them before a word
  std::vector<PendingComment> pending_;
  std::int32_t last_line_ = 0;   // of the last token or comment
  bool written_ = false;         // anything laid out yet
  bool in_region_ = false;       // in a region kept as written
  std::size_t region_from_ = 0;  // its first byte
  std::int32_t region_line_ = 0;
};

void Formatter::write_comment_piece(const PendingComment& c, int indent) {
  if (c.blank_before) out_.blank();
  out_.begin_piece(pieces_, c.line);
  out_.start(indent);
  out_.put(c.text);
  written_ = true;
}

void Formatter::write_pending(int indent) {
  for (const PendingComment& c : pending_) write_comment_piece(c, indent);
  pending_.clear();
}

// Where the next logical line begins, and how far in.
void Formatter::begin_item(std::int16_t kind, std::int16_t next_kind, std::int32_t line) {
  const bool blank = gap_before(line);
  label_ = false;
  head_line_ = region_ == Region::head;
  constant_ = false;
  declarator_ = false;
  depth_ = 0;
  int indent = 0;
  int comment_indent = 0;
  switch (region_) {
    case Region::head:
      name_pieces_ = false;
      break;
    case Region::declarations:
      constant_ = kind == TK_CONSTANT;
      declarator_ = is_type_keyword(kind);
      break;
    case Region::body: {
      comment_indent = level_ * INDENT;  // a comment before a closer stays in the block
      switch (kind) {
        case TK_ENDMODULE: level_ = 0; break;
        case TK_ELIF:
        case TK_ELSE:
        case TK_ENDIF:
        case TK_ENDFOR: level_ = std::max(level_ - 1, 0); break;
        default: break;
      }
      indent = level_ * INDENT;
      if (kind != TK_ENDMODULE && kind != TK_ELIF && kind != TK_ELSE && kind != TK_ENDIF &&
          kind != TK_ENDFOR)
        comment_indent = indent;
      label_ = kind == TK_IDENT && next_kind == TK_COLON;
      break;
    }
    case Region::after: break;
  }
  write_pending(comment_indent);
  if (blank) out_.blank();
  out_.begin_piece(pieces_, line);
  indent_ = indent;
  first_column_ = label_ ? 0 : indent;
}

void Formatter::add_word(std::string_view source, std::int16_t kind, bool blank_in_source) {
  const std::size_t count = words_.size();
  Word& w = words_.emplace_back();
  w.source = source;
  w.kind = kind;
  w.keyword = is_keyword(kind);
  w.comments_from = comments_taken_;
  w.comments_to = comments_taken_ = static_cast<std::uint32_t>(line_comments_.size());
  const std::int32_t list_depth = region_ == Region::head ? 1 : 0;
  const bool in_declaration = !constant_ && (region_ == Region::declarations ||
                                             (region_ == Region::head && depth_ >= 1));
  if (count > 0) {
    const std::int16_t p = words_[count - 1].kind;
    bool space = true;
    const bool prev_unary = (p == TK_PLUS || p == TK_MINUS) &&
                            (count < 2 || !ends_operand(words_[count - 2].kind));
    const bool prev_label_colon = p == TK_COLON && label_ && count == 2;
    if (prev_label_colon) {
      space = true;
    } else if (kind == TK_RPAREN || kind == TK_COMMA || kind == TK_SEMICOLON) {
      space = false;
    } else if (p == TK_LPAREN || p == TK_POINT || kind == TK_POINT) {
      space = false;
    } else if ((name_pieces_ && kind != TK_LPAREN) || p == TK_UNDERSCORE || kind == TK_UNDERSCORE) {
      space = blank_in_source;  // the module name's pieces, as written
    } else if (in_declaration && declarator_ &&
               (kind == TK_STAR || kind == TK_COLON || p == TK_STAR || p == TK_COLON)) {
      space = false;  // name(1:4)*20
    } else if (kind == TK_COLON && label_ && count == 1) {
      space = false;  // a label
    } else if (prev_unary) {
      space = false;
    } else if (kind == TK_LPAREN) {
      space = !(p == TK_IDENT || p == TK_RPAREN || p == TK_INT_LIT);
    }
    if (!space && would_merge(p, kind)) space = true;
    w.space = space;
  }
  // Lists: a separator at a parenthesis's level.
  if (depth_ >= 1 && (kind == TK_COMMA || (kind == TK_SEMICOLON && region_ == Region::head)))
    w.separator = true;
  w.depth = depth_;
  // What the token opens or closes.
  switch (kind) {
    case TK_LPAREN:
      ++depth_;
      if (region_ == Region::head && depth_ == 1) name_pieces_ = false;
      break;
    case TK_RPAREN: depth_ = std::max(depth_ - 1, 0); break;
    case TK_MODULE:
      if (region_ == Region::head) name_pieces_ = true;
      break;
    default: break;
  }
  if (in_declaration && depth_ == list_depth) {
    if (is_type_keyword(kind) || kind == TK_VAR || kind == TK_COMMA) declarator_ = true;
    if (kind == TK_ASSIGN || kind == TK_GT || (kind == TK_SEMICOLON && region_ == Region::head))
      declarator_ = false;
  }
}

// The width of the words from `from` up to and with the next place a line
// may break: the blank before the first included.
int Formatter::chunk_width(std::size_t from) const {
  int width = 0;
  for (std::size_t k = from; k < words_.size(); ++k) {
    const Word& w = words_[k];
    if (k > from && w.comments_to != w.comments_from) break;
    width += (w.space ? 1 : 0) + static_cast<int>(w.source.size());
    if (w.separator || !w.trailing.empty()) break;
  }
  return width;
}

void Formatter::flush() {
  if (words_.empty()) return;
  // The formal parameter list that does not fit is broken at every ';'.
  if (head_line_) {
    int flat = first_column_;
    for (const Word& w : words_) flat += (w.space ? 1 : 0) + static_cast<int>(w.source.size());
    if (flat > FMT_LINE_WIDTH)
      for (Word& w : words_)
        if (w.kind == TK_SEMICOLON && w.depth == 1) w.break_here = true;
  }
  std::vector<int>& align = align_;  // column of each open list's first element
  align.clear();
  const auto continuation = [&] { return align.empty() ? indent_ + CONTINUATION : align.back(); };
  out_.start(first_column_);
  bool line_start = true;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const Word& w = words_[i];
    for (std::uint32_t c_at = w.comments_from; c_at < w.comments_to; ++c_at) {
      const std::string_view c = line_comments_[c_at];
      if (!line_start) out_.start(continuation());
      out_.put(c);
      out_.start(continuation());
      line_start = true;
    }
    if (w.space && !line_start) out_.put(' ');
    if (w.keyword) {
      out_.put_upper(w.source);
    } else {
      out_.put(w.source);
    }
    line_start = false;
    if (w.kind == TK_LPAREN) align.push_back(out_.column());
    if (w.kind == TK_RPAREN && !align.empty()) align.pop_back();
    const bool more = i + 1 < words_.size();
    if (!w.trailing.empty()) {
      out_.put(" ");
      out_.put(w.trailing);
      if (more) {
        out_.start(continuation());
        line_start = true;
      }
      continue;
    }
    if (w.separator && more && !align.empty() &&
        (w.break_here || out_.column() + chunk_width(i + 1) > FMT_LINE_WIDTH)) {
      out_.start(align.back());
      line_start = true;
    }
  }
  // Own-line comments after the last word (the text ended inside the line).
  for (std::size_t c_at = comments_taken_; c_at < line_comments_.size(); ++c_at) {
    const std::string_view c = line_comments_[c_at];
    out_.start(continuation());
    out_.put(c);
  }
  line_comments_.clear();
  comments_taken_ = 0;
  if (FormatPiece* piece = out_.piece(); piece != nullptr) piece->last_line = last_line_;
  words_.clear();
  written_ = true;
}

void Formatter::token(std::string_view source, std::int16_t kind, std::int32_t line,
                      std::int16_t next_kind, bool blank_before_in_source) {
  if (words_.empty()) begin_item(kind, next_kind, line);
  add_word(source, kind, blank_before_in_source);
  last_line_ = line;
  // Where the logical line ends.
  bool ends = false;
  switch (region_) {
    case Region::head:
      if (kind == TK_SEMICOLON && depth_ == 0) {
        ends = true;
        region_ = Region::declarations;
      }
      break;
    case Region::declarations:
      if (kind == TK_BEGINMODULE && words_.size() == 1) {
        ends = true;
        region_ = Region::body;
        level_ = 1;
      } else if (kind == TK_SEMICOLON && depth_ == 0) {
        ends = true;
      }
      break;
    case Region::body:
      if (depth_ != 0) break;
      if (kind == TK_SEMICOLON) {
        ends = true;
      } else if (kind == TK_THEN || kind == TK_DO) {
        ends = true;
        ++level_;
      } else if (kind == TK_ELSE && words_.size() == 1) {
        ends = true;
        ++level_;
      } else if (kind == TK_ENDMODULE && words_.size() == 1) {
        ends = true;
        region_ = Region::after;
      }
      break;
    case Region::after:
      if (kind == TK_SEMICOLON && depth_ == 0) ends = true;
      break;
  }
  if (ends) flush();
}

void Formatter::comment(std::string_view source, std::int32_t line, std::size_t line_start,
                        std::size_t next_line_start) {
  const bool own_line = line != last_line_;
  const bool blank = gap_before(line);
  last_line_ = line;
  if (in_region_) {
    // A region kept as written ends after the line of "! rzlfmt: on".
    if (words_.empty() && is_switch(source, "on")) {
      in_region_ = false;
      pending_.clear();  // the region's own comments are in its text
      out_.set_quiet(false);
      out_.begin_piece(pieces_, region_line_);
      out_.raw(text_.substr(region_from_, next_line_start - region_from_));
      const std::string_view t = out_.text();
      if (FormatPiece* piece = out_.piece(); piece != nullptr) {
        std::size_t end = t.size();
        if (end > 0 && t[end - 1] == '\n') --end;
        if (end > 0 && t[end - 1] == '\r') --end;
        piece->out_end = end;
        piece->last_line = line;
      }
      written_ = true;
      return;
    }
  }
  if (!own_line) {
    if (!words_.empty()) {
      words_.back().trailing = source;
      return;
    }
    if (out_.open()) {
      out_.put(" ");
      out_.put(source);
      if (FormatPiece* piece = out_.piece(); piece != nullptr) piece->last_line = line;
      return;
    }
  }
  if (!words_.empty()) {
    line_comments_.push_back(source);
    return;
  }
  if (!in_region_ && is_switch(source, "off")) {
    write_pending(region_ == Region::body ? level_ * INDENT : 0);
    if (blank) out_.blank();
    out_.set_quiet(true);
    in_region_ = true;
    region_from_ = line_start;
    region_line_ = line;
    return;
  }
  pending_.push_back(PendingComment{source, line, blank});
}

std::string Formatter::finish(std::size_t scanned_end) {
  flush();
  write_pending(region_ == Region::body ? level_ * INDENT : 0);
  out_.close();
  if (in_region_) {
    out_.set_quiet(false);
    out_.begin_piece(pieces_, region_line_);
    out_.raw(text_.substr(region_from_, scanned_end - region_from_));
    if (FormatPiece* piece = out_.piece(); piece != nullptr) {
      piece->out_end = out_.text().size();
      piece->last_line = last_line_;
    }
  }
  return out_.take();
}

// Whether text[from, to) holds only blanks and line ends (CR LF or LF);
// `blank` says whether it holds any.
[[gnu::always_inline]] inline bool only_blanks(std::string_view text, std::size_t from, std::size_t to, bool& blank) {
  blank = false;
  for (std::size_t i = from; i < to; ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c != ' ' && c != '\t' && c != '\n') return false;
    blank = true;
  }
  return true;
}

// The line ends of a text: those of its first line, CR LF or LF.
std::string_view eol_of(std::string_view scanned) {
  const std::size_t first_lf = scanned.find('\n');
  return first_lf != std::string_view::npos && first_lf > 0 && scanned[first_lf - 1] == '\r'
             ? std::string_view("\r\n")
             : std::string_view("\n");
}

// Where a token or comment lies in the text, found from its line and
// columns after the one before it ended at `at`.
struct Place {
  std::size_t line_start = 0;
  std::size_t next_line_start = 0;  // the text's end after its last line
  std::size_t begin = 0;
  std::size_t end = 0;
  bool blank = false;  // blanks or line ends before it
};
enum class PlaceFault : std::uint8_t { none, misplaced, not_blank };

[[gnu::always_inline]] inline PlaceFault place_of(std::string_view scanned, const LineStarts& lines, const SourceToken& t, std::size_t at,
                    Place& p) {
  p.line_start = lines.begin(t.line);
  p.next_line_start = lines.begin(t.line + 1);
  p.begin = p.line_start + static_cast<std::size_t>(std::max(t.column, 1) - 1);
  p.end = p.line_start + static_cast<std::size_t>(std::max(t.end_column, 1) - 1);
  if (p.begin < at || p.end <= p.begin || p.end > p.next_line_start) return PlaceFault::misplaced;
  return only_blanks(scanned, at, p.begin, p.blank) ? PlaceFault::none : PlaceFault::not_blank;
}

}  // namespace

Layout fmt_layout(std::string_view text, const std::vector<SourceToken>& tokens) {
  Layout result;
  // The compiler reads up to the first 255 byte; the rest is kept as it is.
  const std::size_t scanned_end = std::min(text.find('\xff'), text.size());
  const std::string_view scanned = text.substr(0, scanned_end);
  const std::string_view eol = eol_of(scanned);
  const LineStarts lines(scanned);

  result.pieces.reserve(tokens.size() + 2);
  Formatter f(text, eol, result.pieces);
  std::size_t at = 0;  // the end of the last token or comment
  // The next token's kind after position k (comments passed over).
  std::vector<std::int16_t> next_kind(tokens.size() + 1, TK_EOF);
  for (std::size_t k = tokens.size(); k-- > 0;)
    next_kind[k] = tokens[k].kind == TOKEN_COMMENT ? next_kind[k + 1] : tokens[k].kind;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const SourceToken& t = tokens[k];
    if (t.kind == TK_EOF) continue;
    Place p;
    switch (place_of(scanned, lines, t, at, p)) {
      case PlaceFault::none: break;
      case PlaceFault::misplaced:
        result.reason = "a token's place does not match the text at line " + std::to_string(t.line);
        return result;
      case PlaceFault::not_blank:
        result.reason = "text that is neither a token nor a comment nor blank at line " + std::to_string(t.line);
        return result;
    }
    const std::string_view source = scanned.substr(p.begin, p.end - p.begin);
    if (t.kind == TOKEN_COMMENT) {
      f.comment(source, t.line, p.line_start, p.next_line_start);
    } else {
      f.token(source, t.kind, t.line, next_kind[k + 1], p.blank);
      // A string that is not closed runs to its line end: nothing may follow it there.
      if (t.kind == TK_STRING_LIT) {
        bool closed = false;
        for (std::size_t i = 1; i < source.size(); ++i) {
          if (source[i] != '"') continue;
          if (i + 1 < source.size() && source[i + 1] == '"') {
            ++i;
            continue;
          }
          closed = i + 1 == source.size();
          break;
        }
        if (!closed) {
          result.reason = "a string that is not closed at line " + std::to_string(t.line);
          return result;
        }
      }
    }
    at = p.end;
  }
  bool blank = false;
  if (!only_blanks(scanned, at, scanned.size(), blank)) {
    result.reason = "text that is neither a token nor a comment nor blank at the end";
    return result;
  }
  result.text = f.finish(scanned_end);
  if (!result.text.empty() && result.text.back() != '\n') result.text += eol;
  result.text.append(text.substr(scanned_end));
  result.ok = true;
  return result;
}

}  // namespace rzl
