// The layout: one pass over the compiler's tokens and comments.
//
// Tokens are gathered into logical lines (the module head, a declaration,
// a statement, the head of an IF, ELIF or FOR block, ELSE, ENDIF; ENDFOR;),
// each laid out when its last token has come: blanks between tokens by the
// pair's rule, lists broken after their separators where a line would pass
// FMT_LINE_WIDTH. Only blanks, line ends and the case of keywords change;
// every token and comment is written with its bytes as the text has them.
#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compile/format.h"
#include "lang/tokens.h"
#include "scanner/tokens.h"

namespace rzl {

namespace {

constexpr int INDENT = 2;        // per block level
constexpr int CONTINUATION = 4;  // a statement's own next line outside a list

// What the layout asks of a token kind, one table look-up each.
enum KindProperty : std::uint8_t {
  KIND_KEYWORD = 1,       // written in upper case
  KIND_TYPE = 2,          // a type keyword (INT, FLOAT, ...)
  KIND_ENDS_OPERAND = 4,  // ends a value: a sign after it is an operator between two
  KIND_WORD_END = 8,      // its text may end with a letter or digit
  KIND_WORD_START = 16,   // its text may begin with one
  KIND_ENDS_STATEMENT = 32,  // outside parentheses, it may end a statement of the body
};
constexpr std::size_t KINDS = TK_MACRO + 1;

constexpr std::array<std::uint8_t, KINDS> KIND_PROPERTIES = [] {
  std::array<std::uint8_t, KINDS> p{};
  for (std::size_t k = TK_MODULE; k <= TK_MACRO; ++k)
    if (k != TK_UNDERSCORE) p[k] |= KIND_KEYWORD | KIND_WORD_END | KIND_WORD_START;
  for (const std::int16_t k : {TK_INT, TK_FLOAT, TK_STRING, TK_VECTOR, TK_REF, TK_FILE}) p[k] |= KIND_TYPE;
  for (const std::int16_t k : {TK_IDENT, TK_INT_LIT, TK_FLOAT_LIT, TK_STRING_LIT, TK_REF_LIT, TK_RPAREN})
    p[k] |= KIND_ENDS_OPERAND;
  for (const std::int16_t k : {TK_IDENT, TK_INT_LIT, TK_FLOAT_LIT, TK_REF_LIT, TK_UNDERSCORE}) p[k] |= KIND_WORD_END;
  for (const std::int16_t k : {TK_IDENT, TK_INT_LIT, TK_FLOAT_LIT, TK_UNDERSCORE}) p[k] |= KIND_WORD_START;
  for (const std::int16_t k : {TK_SEMICOLON, TK_THEN, TK_DO}) p[k] |= KIND_ENDS_STATEMENT;
  return p;
}();

constexpr std::uint8_t properties(std::int16_t k) {
  return k >= 0 && static_cast<std::size_t>(k) < KINDS ? KIND_PROPERTIES[static_cast<std::size_t>(k)] : 0;
}
constexpr bool is_keyword(std::int16_t k) { return (properties(k) & KIND_KEYWORD) != 0; }
constexpr bool is_type_keyword(std::int16_t k) { return (properties(k) & KIND_TYPE) != 0; }
constexpr bool ends_operand(std::int16_t k) { return (properties(k) & KIND_ENDS_OPERAND) != 0; }

// Whether two tokens written with nothing between them would be read as
// other tokens.
constexpr bool would_merge(std::int16_t a, std::int16_t b) {
  if ((properties(a) & KIND_WORD_END) != 0 && (properties(b) & KIND_WORD_START) != 0) return true;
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

// Where a word stands in its logical line, as far as the blank before it
// depends on that.
struct WordContext {
  bool after_unary = false;   // the word before is a sign that begins a value
  bool after_label = false;   // the word before is the ':' of a label
  bool name_pieces = false;   // between MODULE and the parameter list
  bool declarator = false;    // in a declared name (its bounds and length)
  bool label_colon = false;   // the ':' of a label would come here
};

// Whether a blank goes between the tokens `p` and `kind`.
constexpr bool blank_between(std::int16_t p, std::int16_t kind, const WordContext& c, bool blank_in_source) {
  bool space = true;
  if (c.after_label) {
    space = true;
  } else if (kind == TK_RPAREN || kind == TK_COMMA || kind == TK_SEMICOLON) {
    space = false;
  } else if (p == TK_LPAREN || p == TK_POINT || kind == TK_POINT) {
    space = false;
  } else if ((c.name_pieces && kind != TK_LPAREN) || p == TK_UNDERSCORE || kind == TK_UNDERSCORE) {
    space = blank_in_source;  // the module name's pieces, as written
  } else if (c.declarator && (kind == TK_STAR || kind == TK_COLON || p == TK_STAR || p == TK_COLON)) {
    space = false;  // name(1:4)*20
  } else if (kind == TK_COLON && c.label_colon) {
    space = false;  // a label
  } else if (c.after_unary) {
    space = false;
  } else if (kind == TK_LPAREN) {
    space = !(p == TK_IDENT || p == TK_RPAREN || p == TK_INT_LIT);
  }
  if (!space && would_merge(p, kind)) space = true;
  return space;
}

// blank_between for a word outside labels, module names and declarators,
// by [after a unary sign][kind before][kind]: no blank, a blank, or as
// the source has it.
enum : std::uint8_t { BLANK_NONE, BLANK_ONE, BLANK_AS_WRITTEN };
using PairTable = std::array<std::array<std::array<std::uint8_t, KINDS>, KINDS>, 2>;
constexpr PairTable PAIR_BLANKS = [] {
  PairTable t{};
  for (std::size_t u = 0; u < 2; ++u) {
    WordContext c;
    c.after_unary = u == 1;
    for (std::size_t p = 0; p < KINDS; ++p)
      for (std::size_t k = 0; k < KINDS; ++k) {
        const bool without = blank_between(static_cast<std::int16_t>(p), static_cast<std::int16_t>(k), c, false);
        const bool with = blank_between(static_cast<std::int16_t>(p), static_cast<std::int16_t>(k), c, true);
        t[u][p][k] = without == with ? (with ? BLANK_ONE : BLANK_NONE) : BLANK_AS_WRITTEN;
      }
  }
  return t;
}();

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
  Writer(std::string_view eol, std::size_t size_hint) : eol_(eol) { out_.resize(size_hint + SLACK); }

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
    std::memcpy(room(s.size()), s.data(), s.size());
    size_ += s.size();
  }
  // A token's `n` bytes at `s`; `s` may be read 16 bytes on when
  // `overread` (a short token is then one copy of fixed size).
  void put_token(const char* s, std::size_t n, bool overread) {
    char* to = room(n);
    if (n <= 16 && overread) {
      std::memcpy(to, s, 16);  // room() leaves SLACK bytes past n
    } else {
      std::memcpy(to, s, n);
    }
    size_ += n;
  }
  void put(char c) {
    *room(1) = c;
    ++size_;
  }
  // A short token's `n` bytes at `s` (n <= 16, `s` readable 16 bytes on),
  // after a blank when `space`: one test for room, two copies.
  [[gnu::always_inline]] void put_short_word(bool space, const char* s, std::size_t n) {
    char* to = room(n + 1);
    *to = ' ';
    to += space ? 1 : 0;
    std::memcpy(to, s, 16);  // room() leaves SLACK bytes past n + 1
    size_ += n + (space ? 1 : 0);
  }
  // A keyword, in upper case.
  void put_upper(std::string_view s) {
    char* to = room(s.size());
    for (const char c : s) *to++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    size_ += s.size();
  }
  int column() const { return static_cast<int>(size_ - line_begin_); }
  // Cuts the open line to its first `column` bytes.
  void cut_line(std::size_t column) { size_ = line_begin_ + column; }
  // Takes back the open line, to write it again.
  void discard_line() {
    size_ = line_begin_;
    open_ = false;
  }
  bool open() const { return open_; }
  void close() {
    if (!open_) return;
    open_ = false;
    if (quiet_) {
      size_ = line_begin_;
      return;
    }
    if (FormatPiece* p = piece(); p != nullptr) p->out_end = size_;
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
      pieces_ = nullptr;
      return;
    }
    pieces.push_back(FormatPiece{line, line, size_, size_});
    pieces_ = &pieces;
  }
  // The piece being written; nullptr while quiet.
  FormatPiece* piece() { return pieces_ != nullptr ? &pieces_->back() : nullptr; }

 private:
  // Room past what is asked for, for put_token's copies of fixed size.
  static constexpr std::size_t SLACK = 16;

  // Where the next `n` bytes go, with SLACK bytes after them.
  [[gnu::always_inline]] char* room(std::size_t n) {
    if (size_ + n + SLACK > out_.size()) out_.resize(std::max(out_.size() * 2, size_ + n + SLACK));
    return out_.data() + size_;
  }

  std::string_view eol_;
  std::string out_;             // its first size_ bytes are written
  std::size_t size_ = 0;
  std::size_t line_begin_ = 0;  // of the open line
  bool open_ = false;
  bool quiet_ = false;
  std::vector<FormatPiece>* pieces_ = nullptr;  // whose last is being written
};

// One token of a logical line, where it is in the text and what the layout
// decided about it.
enum WordFlag : std::uint8_t {
  WORD_SPACE = 1,      // one blank before it, unless it begins a line
  WORD_SEPARATOR = 2,  // a list's ',' or ';': a line may break after it
  WORD_BREAK = 4,      // a separator the list is broken at in any case
  WORD_KEYWORD = 8,    // written in upper case
  WORD_COMMENTS = 16,  // own-line comments come before it
  WORD_TRAILING = 32,  // the comment after it on its line follows it
  WORD_DEPTH_ONE = 64, // inside one pair of parentheses
};
struct Word {
  std::uint32_t begin = 0;        // its bytes in the text
  std::uint32_t length = 0;
  std::int16_t kind = TK_NONE;
  std::uint8_t flags = 0;         // WordFlag
  std::uint32_t comments_to = 0;  // the own-line comments before it end
                                  // there in line_comments_ (they begin
                                  // where the word before's end)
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
  Formatter(std::string_view text, std::size_t scanned_end, std::string_view eol, std::vector<FormatPiece>& pieces)
      : text_(text), scanned_end_(scanned_end), out_(eol, text.size() + text.size() / 4 + 64), pieces_(pieces) {}

  // Whether the next token begins a logical line (token wants next_kind then).
  bool at_item_start() const { return words_.empty(); }
  void token(std::size_t begin, std::size_t end, std::int16_t kind, std::int32_t line, std::int16_t next_kind,
             bool blank_before_in_source);
  // The token as `token` takes it, when it is one that neither begins
  // nor ends a statement of the body or a CONSTANT declaration nor meets
  // a comment: the most of them, taken the short way (and written at
  // once while the line is written as it comes). False, with nothing
  // done, for any other.
  bool plain_token(std::size_t begin, std::size_t end, std::int16_t kind, std::int32_t line, bool blank_in_source);
  void comment(std::string_view source, std::int32_t line, std::size_t line_start);
  std::string finish();

 private:
  void begin_item(std::int16_t kind, std::int16_t next_kind, std::int32_t line);
  void add_word(std::size_t begin, std::size_t end, std::int16_t kind, bool blank_in_source);
  void flush();
  void leave_direct();
  void write_broken();
  bool break_written();
  std::size_t write_words(std::size_t from, bool line_start);
  void write_word(const Word& w, bool space);  // after a blank when `space`
  void write_pending(int indent);
  void write_comment_piece(const PendingComment& c, int indent);
  int chunk_width(std::size_t from) const;
  void refresh_plain() {
    plain_ = (region_ == Region::body || (region_ == Region::declarations && constant_)) && !label_ &&
             !name_pieces_ && !words_.empty() &&
             (words_.back().flags & WORD_TRAILING) == 0 && line_comments_.size() == comments_taken_;
  }
  void take_comment(std::string_view source, std::int32_t line, std::size_t line_start);
  int continuation() const { return align_.empty() ? indent_ + CONTINUATION : align_.back(); }
  bool gap_before(std::int32_t line) const { return written_ && line - last_line_ > 1; }

  std::string_view text_;
  std::size_t scanned_end_ = 0;  // where the compiler's source ends
  Writer out_;
  std::vector<FormatPiece>& pieces_;

  Region region_ = Region::head;
  int level_ = 0;                // block level in the body
  std::vector<Word> words_;      // the logical line being gathered
  // Whether the logical line is written as its words come, on one line:
  // until a comment comes inside it, it is wider than a line, or it ends.
  bool direct_ = false;
  int indent_ = 0;               // of the logical line's statement
  int first_column_ = 0;         // where its first line starts (0 after a label)
  bool label_ = false;           // it begins with a label
  bool head_line_ = false;       // it is the module head
  std::int32_t depth_ = 0;       // parentheses open
  bool declarator_ = false;      // in a declared name (its bounds and length)
  bool constant_ = false;        // a CONSTANT declaration
  bool name_pieces_ = false;     // between MODULE and the parameter list
  // Whether the next token may be taken by plain_token: in the body or a
  // CONSTANT declaration (whose words are laid out as the body's), no
  // label, a word before it and no comment after that word. Worked out
  // again after every token and comment taken the long way (plain_token
  // keeps it as it is).
  bool plain_ = false;
  std::vector<int> align_;       // flush's columns of the open lists
  std::vector<std::string_view> line_comments_;  // own-line comments inside it
  std::uint32_t comments_taken_ = 0;  // those of them before a word
  std::vector<std::string_view> trailing_;  // the comments after its words, in order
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
  // Most lines fit and hold no comment: written at once, they need no
  // second pass (flush gives the same text for them).
  out_.start(first_column_);
  direct_ = true;
}

[[gnu::always_inline]] inline void Formatter::add_word(std::size_t begin, std::size_t end, std::int16_t kind,
                                                      bool blank_in_source) {
  const std::size_t count = words_.size();
  if (direct_ && count > 0 && (words_.back().flags & WORD_TRAILING) != 0) leave_direct();
  Word& w = words_.emplace_back();
  w.begin = static_cast<std::uint32_t>(begin);
  w.length = static_cast<std::uint32_t>(end - begin);
  w.kind = kind;
  std::uint8_t flags = is_keyword(kind) ? WORD_KEYWORD : 0;
  const auto comments = static_cast<std::uint32_t>(line_comments_.size());
  if (comments != comments_taken_) flags |= WORD_COMMENTS;
  w.comments_to = comments_taken_ = comments;
  const std::int32_t list_depth = region_ == Region::head ? 1 : 0;
  const bool in_declaration = !constant_ && (region_ == Region::declarations ||
                                             (region_ == Region::head && depth_ >= 1));
  if (count > 0) {
    const std::int16_t p = words_[count - 1].kind;
    const bool after_unary = (p == TK_PLUS || p == TK_MINUS) &&
                             (count < 2 || !ends_operand(words_[count - 2].kind));
    bool space = false;
    const bool declarator = in_declaration && declarator_;
    if (!label_ && !name_pieces_ && !declarator && static_cast<std::size_t>(kind) < KINDS &&
        static_cast<std::size_t>(p) < KINDS && kind >= 0 && p >= 0) {
      const std::uint8_t b = PAIR_BLANKS[after_unary ? 1 : 0][static_cast<std::size_t>(p)][static_cast<std::size_t>(kind)];
      space = b == BLANK_AS_WRITTEN ? blank_in_source : b == BLANK_ONE;
    } else {
      WordContext c;
      c.after_unary = after_unary;
      c.after_label = p == TK_COLON && label_ && count == 2;
      c.name_pieces = name_pieces_;
      c.declarator = declarator;
      c.label_colon = label_ && count == 1;
      space = blank_between(p, kind, c, blank_in_source);
    }
    if (space) flags |= WORD_SPACE;
  }
  // Lists: a separator at a parenthesis's level.
  if (depth_ >= 1 && (kind == TK_COMMA || (kind == TK_SEMICOLON && region_ == Region::head)))
    flags |= WORD_SEPARATOR;
  if (depth_ == 1) flags |= WORD_DEPTH_ONE;
  w.flags = flags;
  if (direct_) {
    write_word(w, (flags & WORD_SPACE) != 0);
  }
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
    if (k > from && (w.flags & WORD_COMMENTS) != 0) break;
    width += ((w.flags & WORD_SPACE) != 0 ? 1 : 0) + static_cast<int>(w.length);
    if ((w.flags & (WORD_SEPARATOR | WORD_TRAILING)) != 0) break;
  }
  return width;
}

[[gnu::always_inline]] inline void Formatter::write_word(const Word& w, bool space) {
  const char* const s = text_.data() + w.begin;
  if ((w.flags & WORD_KEYWORD) == 0 && w.length <= 16 && w.begin + 16 <= text_.size()) {
    out_.put_short_word(space, s, w.length);
    return;
  }
  if (space) out_.put(' ');
  if ((w.flags & WORD_KEYWORD) != 0) {
    out_.put_upper(std::string_view(s, w.length));
  } else {
    out_.put_token(s, w.length, w.begin + 16 <= text_.size());
  }
}

void Formatter::leave_direct() {
  direct_ = false;
  out_.discard_line();
}

void Formatter::flush() {
  if (words_.empty()) return;
  if (direct_ && out_.column() > FMT_LINE_WIDTH) {
    direct_ = false;
    if (head_line_ || !break_written()) {
      out_.discard_line();
      write_broken();
    }
  } else if (direct_) {
    // Written already: on one line that fits, no list is broken.
    if ((words_.back().flags & WORD_TRAILING) != 0) {
      out_.put(' ');
      out_.put(trailing_.back());
    }
    direct_ = false;
  } else {
    write_broken();
  }
  line_comments_.clear();
  trailing_.clear();
  comments_taken_ = 0;
  if (FormatPiece* piece = out_.piece(); piece != nullptr) piece->last_line = last_line_;
  words_.clear();
  written_ = true;
}

// A line written as it came, wider than a line, and with no comment inside
// it: write_broken would write the same up to where it breaks the line
// first. That part is kept, and the rest written from there. False, with
// the line as it was, when the line written is not what its words make
// (then it is laid out anew).
bool Formatter::break_written() {
  const std::size_t count = words_.size();
  int column = first_column_;
  for (std::size_t i = 0; i < count; ++i) {
    const Word& w = words_[i];
    column += ((w.flags & WORD_SPACE) != 0 && i > 0 ? 1 : 0) + static_cast<int>(w.length);
    if (w.kind == TK_LPAREN) {
      align_.push_back(column);
    } else if (w.kind == TK_RPAREN && !align_.empty()) {
      align_.pop_back();
    }
    if ((w.flags & WORD_SEPARATOR) == 0 || i + 1 == count || align_.empty()) continue;
    if ((w.flags & WORD_BREAK) == 0 && column + chunk_width(i + 1) <= FMT_LINE_WIDTH) continue;
    if (column > out_.column()) break;
    out_.cut_line(static_cast<std::size_t>(column));
    out_.start(align_.back());
    write_words(i + 1, true);
    return true;
  }
  align_.clear();
  if (column != out_.column()) return false;
  if ((words_.back().flags & WORD_TRAILING) != 0) {  // the line is not broken at all
    out_.put(' ');
    out_.put(trailing_.back());
  }
  return true;
}

// Writes the logical line, broken where its comments or its width ask.
void Formatter::write_broken() {
  // The formal parameter list that does not fit is broken at every ';'.
  if (head_line_) {
    int flat = first_column_;
    for (const Word& w : words_) flat += ((w.flags & WORD_SPACE) != 0 ? 1 : 0) + static_cast<int>(w.length);
    if (flat > FMT_LINE_WIDTH)
      for (Word& w : words_)
        if (w.kind == TK_SEMICOLON && (w.flags & WORD_DEPTH_ONE) != 0) w.flags |= WORD_BREAK;
  }
  align_.clear();  // column of each open list's first element
  out_.start(first_column_);
  const std::size_t comment_at = write_words(0, true);
  // Own-line comments after the last word (the text ended inside the line).
  for (std::size_t k = comment_at; k < line_comments_.size(); ++k) {
    out_.start(continuation());
    out_.put(line_comments_[k]);
  }
}

// write_broken's words from `from` on, the lists open there in align_:
// how many of line_comments_ it wrote.
std::size_t Formatter::write_words(std::size_t from, bool line_start) {
  std::size_t comment_at = 0;   // the next of line_comments_
  std::size_t trailing_at = 0;  // the next of trailing_
  const std::size_t count = words_.size();
  for (std::size_t i = from; i < count; ++i) {
    const Word& w = words_[i];
    if ((w.flags & WORD_COMMENTS) != 0) {
      for (; comment_at < w.comments_to; ++comment_at) {
        if (!line_start) out_.start(continuation());
        out_.put(line_comments_[comment_at]);
        out_.start(continuation());
        line_start = true;
      }
    }
    write_word(w, (w.flags & WORD_SPACE) != 0 && !line_start);
    line_start = false;
    if (w.kind == TK_LPAREN) {
      align_.push_back(out_.column());
    } else if (w.kind == TK_RPAREN && !align_.empty()) {
      align_.pop_back();
    }
    if ((w.flags & (WORD_TRAILING | WORD_SEPARATOR)) == 0) continue;
    const bool more = i + 1 < count;
    if ((w.flags & WORD_TRAILING) != 0) {
      out_.put(' ');
      out_.put(trailing_[trailing_at++]);
      if (more) {
        out_.start(continuation());
        line_start = true;
      }
      continue;
    }
    if (more && !align_.empty() &&
        ((w.flags & WORD_BREAK) != 0 || out_.column() + chunk_width(i + 1) > FMT_LINE_WIDTH)) {
      out_.start(align_.back());
      line_start = true;
    }
  }
  return comment_at;
}

[[gnu::always_inline]] inline void Formatter::token(std::size_t begin, std::size_t end, std::int16_t kind, std::int32_t line,
                      std::int16_t next_kind, bool blank_before_in_source) {
  if (words_.empty()) begin_item(kind, next_kind, line);
  add_word(begin, end, kind, blank_before_in_source);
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
  refresh_plain();
}

[[gnu::always_inline]] inline bool Formatter::plain_token(std::size_t begin, std::size_t end, std::int16_t kind,
                                                          std::int32_t line, bool blank_in_source) {
  if (!plain_ || static_cast<std::uint16_t>(kind) >= KINDS) return false;
  const std::uint8_t properties = KIND_PROPERTIES[static_cast<std::size_t>(kind)];
  if (depth_ == 0 && (properties & KIND_ENDS_STATEMENT) != 0) return false;
  const std::size_t count = words_.size();
  const std::int16_t p = words_[count - 1].kind;
  if (static_cast<std::uint16_t>(p) >= KINDS) return false;
  // As add_word has it for a word of the body after the first, with no
  // comment before it (a line written as it comes has none).
  const bool after_unary = (p == TK_PLUS || p == TK_MINUS) && (count < 2 || !ends_operand(words_[count - 2].kind));
  const std::uint8_t b = PAIR_BLANKS[after_unary ? 1 : 0][static_cast<std::size_t>(p)][static_cast<std::size_t>(kind)];
  const bool space = b == BLANK_AS_WRITTEN ? blank_in_source : b == BLANK_ONE;
  std::uint8_t flags = (properties & KIND_KEYWORD) != 0 ? WORD_KEYWORD : 0;
  if (space) flags |= WORD_SPACE;
  if (depth_ >= 1 && kind == TK_COMMA) flags |= WORD_SEPARATOR;
  if (depth_ == 1) flags |= WORD_DEPTH_ONE;
  const auto length = static_cast<std::uint32_t>(end - begin);
  words_.push_back(Word{static_cast<std::uint32_t>(begin), length, kind, flags, comments_taken_});
  if (direct_) write_word(words_.back(), space);
  if (kind == TK_LPAREN) {
    ++depth_;
  } else if (kind == TK_RPAREN) {
    depth_ = std::max(depth_ - 1, 0);
  }
  last_line_ = line;
  return true;
}

void Formatter::comment(std::string_view source, std::int32_t line, std::size_t line_start) {
  take_comment(source, line, line_start);
  refresh_plain();
}

void Formatter::take_comment(std::string_view source, std::int32_t line, std::size_t line_start) {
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
      const std::size_t end = static_cast<std::size_t>(source.data() + source.size() - text_.data());
      const std::size_t line_feed = text_.substr(0, scanned_end_).find('\n', end);
      const std::size_t next_line_start = line_feed == std::string_view::npos ? scanned_end_ : line_feed + 1;
      out_.raw(text_.substr(region_from_, next_line_start - region_from_));
      const std::string_view t = out_.text();
      if (FormatPiece* piece = out_.piece(); piece != nullptr) {
        std::size_t out_end = t.size();
        if (out_end > 0 && t[out_end - 1] == '\n') --out_end;
        if (out_end > 0 && t[out_end - 1] == '\r') --out_end;
        piece->out_end = out_end;
        piece->last_line = line;
      }
      written_ = true;
      return;
    }
  }
  if (!own_line) {
    if (!words_.empty()) {
      Word& last = words_.back();
      if ((last.flags & WORD_TRAILING) != 0) {
        trailing_.back() = source;
      } else {
        last.flags |= WORD_TRAILING;
        trailing_.push_back(source);
      }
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
    if (direct_) leave_direct();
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

std::string Formatter::finish() {
  flush();
  write_pending(region_ == Region::body ? level_ * INDENT : 0);
  out_.close();
  if (in_region_) {
    out_.set_quiet(false);
    out_.begin_piece(pieces_, region_line_);
    out_.raw(text_.substr(region_from_, scanned_end_ - region_from_));
    if (FormatPiece* piece = out_.piece(); piece != nullptr) {
      piece->out_end = out_.text().size();
      piece->last_line = last_line_;
    }
  }
  return out_.take();
}

// Whether text[from, to) holds only blanks and line ends (CR LF or LF).
bool only_blanks(std::string_view text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c != ' ' && c != '\t' && c != '\n') return false;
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

// Whether a string literal's text ends with its closing quote (one that is
// not closed runs to its line end: nothing may follow it there).
bool is_closed_string(std::string_view source) {
  for (std::size_t i = 1; i < source.size(); ++i) {
    if (source[i] != '"') continue;
    if (i + 1 < source.size() && source[i + 1] == '"') {
      ++i;
      continue;
    }
    return i + 1 == source.size();
  }
  return false;
}

// A token or comment found in the text.
struct Found {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t line_start = 0;
  std::int32_t line = 0;
  std::int16_t kind = TK_NONE;
  bool blank = false;  // blanks or line ends before it
};

}  // namespace

// Tokens come in source order: each is found from where the one before
// ended (`at_`), on its line, which starts at `line_start_`; the text
// between two must be blank. A name that begins a statement waits for the
// token after it (a label is a name and a ':'), with the comments between.
struct LayoutMaker::State {
  State(std::string_view text, std::size_t scanned_end, std::string_view eol, std::vector<FormatPiece>& pieces)
      : text(text), scanned(text.substr(0, scanned_end)), formatter(text, scanned_end, eol, pieces) {}

  template <class Token>
  void add(const Token& t);
  template <class Token>
  void add_other(const Token& t);
  void fault(const char* what, std::int32_t line) {
    reason = std::string(what) + " at line " + std::to_string(line);
  }
  [[gnu::always_inline]] void take(const Found& f, std::int16_t next_kind) {
    if (f.kind == TOKEN_COMMENT) {
      formatter.comment(scanned.substr(f.begin, f.end - f.begin), f.line, f.line_start);
    } else {
      formatter.token(f.begin, f.end, f.kind, f.line, next_kind, f.blank);
    }
  }
  void release(std::int16_t next_kind) {
    take(waiting.front(), next_kind);
    for (std::size_t k = 1; k < waiting.size(); ++k) take(waiting[k], TK_EOF);
    waiting.clear();
  }

  std::string_view text;
  std::string_view scanned;  // what the compiler reads of it
  Formatter formatter;
  std::string reason;        // the first fault
  std::size_t at_ = 0;
  std::int32_t line_ = 1;
  std::size_t line_start_ = 0;
  std::vector<Found> waiting;  // a name that begins a statement, the comments after it
  std::vector<std::string_view> comments;
};

// Most tokens follow another on its line, after no blank or one: they are
// taken here, at few costs; any other token, or one plain_token does not
// take, goes the whole way (add_other), which finds the same place.
template <class Token>
[[gnu::always_inline]] inline void LayoutMaker::State::add(const Token& t) {
  if (t.line == line_ && t.kind >= TK_IDENT && t.column >= 1 && t.end_column > t.column && waiting.empty() &&
      reason.empty()) {
    const std::size_t begin = line_start_ + static_cast<std::size_t>(t.column - 1);
    const std::size_t end = line_start_ + static_cast<std::size_t>(t.end_column - 1);
    if (end <= scanned.size() && (begin == at_ || (begin == at_ + 1 && scanned[at_] == ' ')) &&
        (t.kind != TK_STRING_LIT || is_closed_string(scanned.substr(begin, end - begin))) &&
        formatter.plain_token(begin, end, t.kind, t.line, begin > at_)) {
      at_ = end;
      return;
    }
  }
  add_other(t);
}

template <class Token>
void LayoutMaker::State::add_other(const Token& t) {
  if (!reason.empty() || t.kind == TK_EOF) return;
  std::size_t gap = at_;  // the blanks before it on its line begin here
  if (t.line != line_) {
    if (t.line < line_) return fault("a token's place does not match the text", t.line);
    std::size_t i = at_;
    for (; line_ < t.line; ++line_) {
      for (;; ++i) {  // the rest of the line
        if (i >= scanned.size()) return fault("a token's place does not match the text", t.line);
        const char c = scanned[i];
        if (c == '\n') break;
        if (c == ' ' || c == '\t' || (c == '\r' && i + 1 < scanned.size() && scanned[i + 1] == '\n')) continue;
        return fault("text that is neither a token nor a comment nor blank", t.line);
      }
      line_start_ = ++i;
    }
    gap = line_start_;
  }
  Found f;
  f.begin = line_start_ + static_cast<std::size_t>(std::max(t.column, 1) - 1);
  f.end = line_start_ + static_cast<std::size_t>(std::max(t.end_column, 1) - 1);
  if (f.begin < gap || f.end <= f.begin || f.end > scanned.size())
    return fault("a token's place does not match the text", t.line);
  for (std::size_t i = gap; i < f.begin; ++i)
    if (scanned[i] != ' ' && scanned[i] != '\t')
      return fault("text that is neither a token nor a comment nor blank", t.line);
  f.line_start = line_start_;
  f.line = t.line;
  f.kind = t.kind;
  f.blank = f.begin > at_;
  at_ = f.end;
  if (t.kind == TOKEN_COMMENT) {
    comments.push_back(scanned.substr(f.begin, f.end - f.begin));
    if (!waiting.empty()) {
      waiting.push_back(f);
    } else {
      take(f, TK_EOF);
    }
    return;
  }
  if (t.kind == TK_STRING_LIT && !is_closed_string(scanned.substr(f.begin, f.end - f.begin)))
    return fault("a string that is not closed", t.line);
  if (waiting.empty() && formatter.plain_token(f.begin, f.end, f.kind, f.line, f.blank)) return;
  if (!waiting.empty()) release(t.kind);
  if (t.kind == TK_IDENT && formatter.at_item_start()) {
    waiting.push_back(f);
  } else {
    take(f, TK_EOF);  // the kind after it matters only to a name that begins a statement
  }
}

LayoutMaker::LayoutMaker(std::string_view text) {
  // The compiler reads up to the first 255 byte; the rest is kept as it is.
  const std::size_t scanned_end = std::min(text.find('\xff'), text.size());
  const std::string_view eol = eol_of(text.substr(0, scanned_end));
  state_ = std::make_unique<State>(text, scanned_end, eol, layout_.pieces);
}

LayoutMaker::~LayoutMaker() = default;

void LayoutMaker::add(std::span<const SourceToken> tokens) {
  for (const SourceToken& t : tokens) state_->add(t);
}

void LayoutMaker::add(std::span<const TokenExtent> tokens) {
  for (const TokenExtent& t : tokens) state_->add(t);
}

Layout LayoutMaker::finish() {
  State& s = *state_;
  if (s.reason.empty() && !s.waiting.empty()) s.release(TK_EOF);
  if (s.reason.empty() && !only_blanks(s.scanned, s.at_, s.scanned.size()))
    s.reason = "text that is neither a token nor a comment nor blank at the end";
  Layout result;
  if (!s.reason.empty()) {
    result.reason = s.reason;
    return result;
  }
  result.text = s.formatter.finish();
  result.pieces = std::move(layout_.pieces);
  const std::string_view eol = eol_of(s.scanned);
  if (!result.text.empty() && result.text.back() != '\n') result.text += eol;
  result.text.append(s.text.substr(s.scanned.size()));
  result.ok = true;
  return result;
}

std::vector<std::string_view> LayoutMaker::comments() { return std::move(state_->comments); }

Layout fmt_layout(std::string_view text, const std::vector<SourceToken>& tokens) {
  LayoutMaker maker(text);
  maker.add(tokens);
  return maker.finish();
}

}  // namespace rzl
