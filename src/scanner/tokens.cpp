// Tokens and keywords: the token reader over the source input.
//
// Two readers share the work. The batch reader (read_plain) takes the
// tokens a module is mostly made of (words, numbers, operators, plain
// strings and references, with the blanks, comments and line ends between
// them) a batch at a time, with the source position in registers; it logs
// nothing, because it stops before any token that could need a message.
// The general reader (scan) takes one token of any kind and logs its
// lexical errors. The token stream hands the batches out.
#include "scanner/tokens.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/decimal.h"
#include "base/platform.h"
#include "diag/errlog.h"
#include "lang/letters.h"
#include "scanner/source.h"

namespace rzl {

namespace {

constexpr std::uint8_t LINE_FEED = 10;

// A digit run of an integer, exponent or reference number is held just
// above the integer limit, so an overflowing run stays there however many
// digits follow.
constexpr std::int64_t HELD_VALUE = std::int64_t{AS_MAX_INT} + 1;

// Digits beyond this magnitude no longer change a double; dropping them
// keeps the near value that judges a float's exponent finite however many
// digits are written.
constexpr double FULL_LIMIT = 1e299;

// Character classes, looked up for every byte of a module.
enum CharClass : std::uint8_t { CC_OTHER = 0, CC_LETTER = 1, CC_DIGIT = 2, CC_UNDERSCORE = 4 };

// Letters as lang/letters.h has them.
constexpr auto CHAR_CLASS = [] {
  std::array<std::uint8_t, 256> cls{};
  for (int c = 0; c < 256; ++c)
    if (lang_is_letter(static_cast<std::uint8_t>(c))) cls[c] = CC_LETTER;
  for (int c = '0'; c <= '9'; ++c) cls[c] = CC_DIGIT;
  cls['_'] = CC_UNDERSCORE;
  return cls;
}();

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool is_letter(std::uint8_t c) { return CHAR_CLASS[c] == CC_LETTER; }
bool is_ident_char(std::uint8_t c) { return CHAR_CLASS[c] != CC_OTHER; }

constexpr std::size_t KEYWORD_MAX_LENGTH = [] {
  std::size_t longest = 0;
  for (const Keyword& kw : AS_KEYWORDS) longest = kw.name.size() > longest ? kw.name.size() : longest;
  return longest;
}();

// The keywords folded to upper case in two 8-byte words, zero past their
// end, so that a word is compared with a keyword in two steps.
struct KeywordWords {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

// The byte at `index` (0 .. 7) of an 8-byte word as a load from memory sees it.
constexpr std::uint64_t byte_at(std::uint8_t value, std::size_t index) {
  const std::size_t shift = std::endian::native == std::endian::little ? index : 7 - index;
  return std::uint64_t{value} << (8 * shift);
}

// The first n (0 .. 8) bytes of a word loaded from memory.
constexpr std::uint64_t prefix_mask(std::size_t n) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < n; ++i) mask |= byte_at(0xFF, i);
  return mask;
}

constexpr auto PREFIX_MASK = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t n = 0; n <= 8; ++n) masks[n] = prefix_mask(n);
  return masks;
}();

constexpr auto KEYWORD_WORDS = [] {
  std::array<KeywordWords, AS_KEYWORDS.size()> words{};
  for (std::size_t k = 0; k < AS_KEYWORDS.size(); ++k) {
    const std::string_view name = AS_KEYWORDS[k].name;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const auto c = static_cast<std::uint8_t>(name[i]);
      if (i < 8) {
        words[k].low |= byte_at(c, i);
      } else {
        words[k].high |= byte_at(c, i - 8);
      }
    }
  }
  return words;
}();

// Clearing bit 5 of every byte makes an ASCII letter upper case, and makes
// no other byte an upper-case letter, so a folded word equals a keyword
// exactly when the two match without regard to case.
constexpr std::uint64_t CASE_FOLD = 0xDFDFDFDFDFDFDFDFu;

// The first n (0 .. 8) bytes of a word, folded (see CASE_FOLD).
constexpr auto FOLD_MASK = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t n = 0; n <= 8; ++n) masks[n] = PREFIX_MASK[n] & CASE_FOLD;
  return masks;
}();

// Keywords are found by a multiplicative hash of the folded word: one
// multiplication, one slot, one comparison, whether the word is a keyword
// or not. The multiplier is the first of a fixed sequence that gives every
// keyword a slot of its own.
constexpr int KEYWORD_SLOT_BITS = 7;
constexpr std::size_t KEYWORD_SLOTS = std::size_t{1} << KEYWORD_SLOT_BITS;

constexpr std::size_t keyword_slot(std::uint64_t low, std::uint64_t high, std::uint64_t multiplier) {
  return static_cast<std::size_t>(((low ^ (high << 1)) * multiplier) >> (64 - KEYWORD_SLOT_BITS));
}

constexpr bool slots_apart(std::uint64_t multiplier) {
  std::array<bool, KEYWORD_SLOTS> taken{};
  for (const KeywordWords& w : KEYWORD_WORDS) {
    const std::size_t slot = keyword_slot(w.low, w.high, multiplier);
    if (taken[slot]) return false;
    taken[slot] = true;
  }
  return true;
}

constexpr std::uint64_t KEYWORD_MULTIPLIER = [] {
  std::uint64_t m = 0x9E3779B97F4A7C15u;
  for (int tries = 0; tries < 100000 && !slots_apart(m); ++tries) m += 0x5851F42D4C957F2Eu;
  return m;
}();
static_assert(slots_apart(KEYWORD_MULTIPLIER), "every keyword must have a slot of its own");

// A keyword's folded words and kind; a slot no keyword takes holds zero
// words, which only the empty word matches, and TK_IDENT. No keyword is
// longer than 11 characters, so the second word has at most 3 bytes.
struct KeywordSlot {
  std::uint64_t low = 0;
  std::uint32_t high = 0;
  std::int16_t kind = TK_IDENT;
};
static_assert(KEYWORD_MAX_LENGTH <= 8 + sizeof(std::uint32_t) - 1);

constexpr auto KEYWORD_IN_SLOT = [] {
  std::array<KeywordSlot, KEYWORD_SLOTS> slots{};
  for (std::size_t k = 0; k < AS_KEYWORDS.size(); ++k) {
    const KeywordWords& w = KEYWORD_WORDS[k];
    slots[keyword_slot(w.low, w.high, KEYWORD_MULTIPLIER)] = {w.low, static_cast<std::uint32_t>(w.high),
                                                             AS_KEYWORDS[k].kind};
  }
  return slots;
}();

// The keyword kind of the `length` characters at `word`, or TK_IDENT; 16
// bytes at `word` may be read, whatever follows the word.
[[gnu::always_inline]] inline std::int16_t keyword_of(const char* word, std::size_t length) {
  std::uint64_t low = 0;
  std::memcpy(&low, word, sizeof low);
  // Only the word's own bytes count: a longer or shorter word differs from
  // the keyword in a byte that is zero in one of them and not in the other
  // (no word character folds to zero).
  if (length <= 8) {  // most words
    low &= FOLD_MASK[length];
    const KeywordSlot& slot = KEYWORD_IN_SLOT[keyword_slot(low, 0, KEYWORD_MULTIPLIER)];
    return slot.low == low && slot.high == 0 ? slot.kind : std::int16_t{TK_IDENT};
  }
  if (length > KEYWORD_MAX_LENGTH) return TK_IDENT;
  std::uint64_t high = 0;
  std::memcpy(&high, word + 8, sizeof high);
  low &= FOLD_MASK[8];
  high &= FOLD_MASK[length - 8];
  const KeywordSlot& slot = KEYWORD_IN_SLOT[keyword_slot(low, high, KEYWORD_MULTIPLIER)];
  return slot.low == low && slot.high == high ? slot.kind : std::int16_t{TK_IDENT};
}

std::uint8_t cur() { return as_current_char(); }

void lex_error(std::int32_t line, std::int32_t column, std::string_view code,
               std::string_view context) {
  er_log(line, column, code, context);  // result ignored: logging never stops reading
}

// ---- the general reader -------------------------------------------------
//
// It reads one token into a Token, and the text of a word it cuts or of a
// string it reduces into `room` (AS_MAX_STRING + 1 bytes); a plain
// string's text stays in the source. The readers below
// work on a pointer into the loaded source: a token never spans lines, and
// every run stops at the end mark at the latest, which belongs to no class
// of characters read here.

// The column `n` characters after the token's first one, kept below
// POSITION_MAX like as_next_char keeps it.
std::int32_t column_after(const Token& t, std::ptrdiff_t n) {
  const std::int64_t column = std::int64_t{t.column} + n;
  return column < source_detail::POSITION_MAX ? static_cast<std::int32_t>(column)
                                              : source_detail::POSITION_MAX;
}

// A digit run from p on (possibly empty) as an integer that is held just
// above the integer limit (see HELD_VALUE); gives the end of the run.
const std::uint8_t* held_run(const std::uint8_t* p, std::int64_t& held) {
  for (; is_digit(*p); ++p) {
    held = held * 10 + (*p - '0');
    if (held > AS_MAX_INT) held = HELD_VALUE;
  }
  return p;
}

// identifier_or_keyword -> letter { letter | digit | '_' }
const std::uint8_t* read_word(Token& t, char* room, const std::uint8_t* first) {
  const std::uint8_t* p = first + 1;
  while (is_ident_char(*p)) ++p;
  const auto length = static_cast<std::size_t>(p - first);
  const std::size_t kept = length < AS_MAX_IDENT ? length : AS_MAX_IDENT;
  // One copy of fixed size, which compiles to a few moves; the source has
  // room to read that far, and only `kept` characters count.
  static_assert(AS_MAX_IDENT <= AS_READ_SLACK);
  std::memcpy(room, first, AS_MAX_IDENT);
  room[kept] = '\0';
  t.text = std::string_view(room, kept);
  if (length > kept) {  // a 33rd character: cut, no keyword match
    lex_error(t.line, t.column, "AN1051", t.text);
    t.kind = TK_IDENT;
  } else {
    t.kind = keyword_of(room, kept);
  }
  return p;
}

// Brings a nonzero value into 0.1 .. 1.0, counting the powers of ten in
// `exponent`: the form whose exponent the limit is judged on.
void normalise(double& value, std::int64_t& exponent) {
  if (value == 0.0) return;
  while (value > 1.0) {
    value *= 0.1;
    ++exponent;
  }
  while (value < 0.1) {
    value *= 10.0;
    --exponent;
  }
}

// The value of the float literal first .. end: the double nearest to the
// decimal number written, rounded correctly and independent of the locale.
// false when that number is beyond the largest double.
bool literal_value(const std::uint8_t* first, const std::uint8_t* end, double& value) {
  const auto* const text = reinterpret_cast<const char*>(first);
  return sy_decimal_to_double(text, text + (end - first), value);
}

// A float from its first character (a digit, or a point that a digit
// follows); gives the end of the literal.
[[gnu::noinline]] const std::uint8_t* read_float(Token& t, const std::uint8_t* first) {
  // The digits give a near value, which only judges the exponent of the
  // literal's normalised form; the value itself is read from the text at
  // the end. Every digit that still changes a double is kept, those left
  // out raise the exponent.
  double value = 0.0;
  std::int64_t exponent = 0;
  const std::uint8_t* p = first;
  for (; is_digit(*p); ++p) {
    if (value < FULL_LIMIT) {
      value = value * 10.0 + (*p - '0');
    } else {
      ++exponent;
    }
  }

  if (*p == '.') {
    std::int64_t digits = p - first;
    // Each fraction digit multiplies the value by 10 and lowers the
    // exponent by one.
    for (++p; is_digit(*p); ++p) {
      if (value < FULL_LIMIT) {
        value = value * 10.0 + (*p - '0');
        --exponent;
      }
      ++digits;
    }
    normalise(value, exponent);
    if (digits > AS_MAX_FLOAT_DIGITS) lex_error(t.line, t.column, "AN1071", "17");
  }

  bool exponent_too_big = false;
  if (*p == 'E' || *p == 'e') {
    ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const std::uint8_t* const digits = p;
    std::int64_t n = 0;
    p = held_run(p, n);
    if (p == digits) {
      lex_error(t.line, column_after(t, digits - first), "AN1022", "");
    } else {
      exponent += negative ? -n : n;
    }
    if (exponent > AS_MAX_EXPONENT || exponent < -AS_MAX_EXPONENT) {
      lex_error(t.line, t.column, "AN1082", "36\x04" "36");
      exponent_too_big = true;
    }
  }

  t.kind = TK_FLOAT_LIT;
  t.real = 0.0;
  // Only a literal of hundreds of digits gets past the limits with a value
  // that does not exist as a double: it is refused like an exponent that
  // is too large.
  if (!exponent_too_big && !literal_value(first, p, t.real)) {
    lex_error(t.line, t.column, "AN1082", "36\x04" "36");
    t.real = 0.0;
  }
  return p;
}

// number -> digits [ '.' {digit} ] [ ('E'|'e') ['+'|'-'] digits ]
//         | '.' digit {digit} [ exponent ]
// From the first digit, or from a point that a digit follows.
const std::uint8_t* read_number(Token& t, const std::uint8_t* first) {
  std::int64_t held = 0;
  const std::uint8_t* const p = held_run(first, held);
  if (*p == '.' || *p == 'E' || *p == 'e') return read_float(t, first);
  if (held > AS_MAX_INT) {
    lex_error(t.line, t.column, "AN1062", "MAXINT");
    held = AS_MAX_INT;
  }
  t.kind = TK_INT_LIT;
  t.integer = static_cast<std::int32_t>(held);
  return p;
}

// One number of a reference literal, from p on; -1 after an error.
std::int16_t read_ref_number(const Token& t, const std::uint8_t* first, const std::uint8_t*& p) {
  const std::uint8_t* const digits = p;
  std::int64_t held = 0;
  p = held_run(p, held);
  if (p == digits) {
    lex_error(t.line, column_after(t, digits - first), "AN1092", "");
    return -1;
  }
  if (held > AS_MAX_REF) {
    lex_error(t.line, column_after(t, digits - first), "AN1102", "");
    return -1;
  }
  return static_cast<std::int16_t>(held);
}

// reference -> '#' ['#'] digits [ '.' digits ]
const std::uint8_t* read_reference(Token& t, const std::uint8_t* first) {
  const std::uint8_t* p = first + 1;
  const bool negative = *p == '#';
  if (negative) ++p;
  const std::int16_t seq = read_ref_number(t, first, p);
  std::int16_t order = 0;
  if (*p == '.') {
    ++p;
    order = read_ref_number(t, first, p);
  }
  t.kind = TK_REF_LIT;
  t.ref_seq = negative ? static_cast<std::int16_t>(-seq) : seq;
  t.ref_order = order;
  return p;
}

// string -> '"' { char | '""' } '"'
// The character-wise reader, for a string that is not closed on its line,
// holds a doubled quote or is too long.
void read_string(Token& t, char* room) {
  int len = 0;
  bool too_long = false;
  as_next_char();  // the opening quote
  for (;;) {
    std::uint8_t c = cur();
    if (c == LINE_FEED || c == AS_EOF_CHAR) {
      if (!too_long) lex_error(t.line, t.column, "AN1031", "");
      break;
    }
    as_next_char();
    if (c == '"') {
      if (cur() != '"') break;  // the closing quote has been passed
      as_next_char();           // a doubled quote stands for one
    }
    if (len == AS_MAX_STRING) {  // a 133rd character: passed up to the closing quote
      too_long = true;
      continue;
    }
    room[len++] = static_cast<char>(c);
  }
  room[len] = '\0';
  t.text = std::string_view(room, static_cast<std::size_t>(len));
  if (too_long) lex_error(t.line, t.column, "AN1041", "132");
  t.kind = TK_STRING_LIT;
}

// The end of a plain string at `first`: closed on its line, no doubled
// quote, not too long; nullptr for any other.
[[gnu::always_inline]] inline const std::uint8_t* plain_string_end(const std::uint8_t* first) {
  const std::uint8_t* close = first + 1;
  while (*close != '"' && *close != LINE_FEED && *close != AS_EOF_CHAR) ++close;
  const auto length = static_cast<std::size_t>(close - (first + 1));
  if (*close != '"' || close[1] == '"' || length > AS_MAX_STRING) return nullptr;
  return close + 1;
}

// The characters `length` from `first` on, as a token's text: it lies in
// the loaded source.
std::string_view source_text(const std::uint8_t* first, std::size_t length) {
  return {reinterpret_cast<const char*>(first), length};
}

// The characters of the plain string at `first` that ends at `end` (see
// plain_string_end).
[[gnu::always_inline]] inline std::string_view plain_string_text(const std::uint8_t* first,
                                                                 const std::uint8_t* end) {
  return source_text(first + 1, static_cast<std::size_t>(end - first - 2));
}

// Appends where token `t` lies, up to `end_column`, to the recording
// (as_record_tokens).
[[gnu::always_inline]] inline void record(TokenRecording& r, const Token& t, std::int32_t end_column) {
  TokenExtent e;
  e.line = t.line;
  e.column = t.column;
  e.end_column = end_column;
  e.kind = t.kind;
  e.ref_seq = t.kind == TK_REF_LIT ? t.ref_seq : std::int16_t{0};
  if (t.kind == TK_IDENT && r.with_texts) {
    e.text_at = static_cast<std::uint32_t>(r.texts.size());
    r.texts.append(t.text);
    r.texts.push_back('\0');
  }
  r.tokens.push_back(e);
}

// Appends the comment at (line, column) that ends just before `end_column`.
[[gnu::noinline]] void record_comment(TokenRecording& r, std::int32_t line, std::int32_t column,
                                      std::int32_t end_column) {
  TokenExtent& e = (r.comments_in_order ? r.tokens : r.comments).emplace_back();
  e.line = line;
  e.column = column;
  e.end_column = end_column;
  e.kind = r.comment_kind;
}

// Kinds of the tokens that are one character whatever follows; TK_NONE
// for the others.
constexpr auto SINGLE_KIND = [] {
  std::array<std::int16_t, 256> kind{};
  kind['('] = TK_LPAREN;
  kind[')'] = TK_RPAREN;
  kind[','] = TK_COMMA;
  kind[';'] = TK_SEMICOLON;
  kind['='] = TK_EQ;
  kind['+'] = TK_PLUS;
  kind['-'] = TK_MINUS;
  kind['/'] = TK_SLASH;
  kind['_'] = TK_UNDERSCORE;
  return kind;
}();

// The operator of one or two characters that begins with `c` ('*', ':',
// '<' or '>'), followed by `second`: its kind, and in `two` whether it
// takes both characters.
[[gnu::always_inline]] constexpr std::int16_t operator_kind(std::uint8_t c, std::uint8_t second, bool& two) {
  switch (c) {
    case '*': two = second == '*'; return two ? TK_POWER : TK_STAR;
    case ':': two = second == '='; return two ? TK_ASSIGN : TK_COLON;
    case '>': two = second == '='; return two ? TK_GE : TK_GT;
    default:  // '<'
      two = second == '>' || second == '=';
      return second == '>' ? TK_NE : two ? TK_LE : TK_LT;
  }
}

// Skips blanks and comments and reads one token through a local pointer,
// setting the source state once at the end. Gives false, with the state
// at the character that stopped it, for what read_other takes: the end of
// input, an illegal character, a string that is not plain. Comments go to
// `recording` when it keeps them.
bool read_token(Token& t, char* room, TokenRecording* recording) {
  using source_detail::g_src;
  if (*g_src.at == AS_EOF_CHAR) return false;
  const std::uint8_t* const start = as_current_pointer();
  const std::uint8_t* p = start;
  std::int32_t line = g_src.line;
  const std::uint8_t* origin = g_src.origin;  // see SourceState
  std::uint8_t c = *p;
  for (;;) {
    if (c == ' ' || c == '\t') {
      c = *++p;
    } else if (c == LINE_FEED) {
      line = source_detail::bump(line);
      origin = p;
      c = *++p;
    } else if (c == '!') {  // a comment, to the line end
      const std::uint8_t* const mark = p;
      do c = *++p; while (c != LINE_FEED && c != AS_EOF_CHAR);
      if (recording != nullptr && recording->with_comments)
        record_comment(*recording, line, source_detail::column_of(mark, origin),
                       source_detail::column_of(p, origin));
    } else {
      break;
    }
  }
  t.line = line;
  t.column = source_detail::column_of(p, origin);
  const std::uint8_t* const first = p;
  if (is_letter(c)) {
    p = read_word(t, room, first);
  } else if (is_digit(c)) {
    p = read_number(t, first);
  } else if (SINGLE_KIND[c] != TK_NONE) {
    t.kind = SINGLE_KIND[c];
    ++p;
  } else {
    // The end mark at the latest, or the slack after it.
    const std::uint8_t second = p[1];
    switch (c) {
      case '*':
      case ':':
      case '>':
      case '<': {
        bool two = false;
        t.kind = operator_kind(c, second, two);
        p += two ? 2 : 1;
        break;
      }
      case '.':
        if (is_digit(second)) {  // .5 is a number
          p = read_number(t, first);
        } else {
          t.kind = TK_POINT;
          ++p;
        }
        break;
      case '#': p = read_reference(t, first); break;
      case '"':
        if (const std::uint8_t* end = plain_string_end(first); end != nullptr) {
          t.text = plain_string_text(first, end);
          t.kind = TK_STRING_LIT;
          p = end;
          break;
        }
        [[fallthrough]];
      default:
        if (first != start) as_jump_to(first, line, origin);
        return false;
    }
  }
  as_jump_to(p, line, origin);
  return true;
}

// The token at the current character that read_token leaves; gives false
// after an illegal character, which is logged and passed.
bool read_other(Token& t, char* room) {
  t.line = as_current_line();
  t.column = as_current_column();
  const std::uint8_t c = as_current_char();
  if (c == AS_EOF_CHAR) {
    t.kind = TK_EOF;
    return true;
  }
  if (c == '"') {
    read_string(t, room);
    return true;
  }
  const char text = static_cast<char>(c);
  lex_error(t.line, t.column, "AN1002", std::string_view(&text, 1));
  as_next_char();
  return false;
}

// Reads one token from the source, skipping illegal characters, and
// records it when tokens are recorded.
[[gnu::noinline]] void scan(Token& t, char* room, TokenRecording* recording) {
  // The value fields are cleared: this reader is rare enough to afford it.
  t.integer = 0;
  t.real = 0.0;
  t.ref_seq = 0;
  t.ref_order = 0;
  t.text = {};
  while (!read_token(t, room, recording) && !read_other(t, room)) {
  }
  if (recording != nullptr)
    record(*recording, t, t.line == as_current_line() ? as_current_column() : t.column + 1);
}

// ---- the batch reader ---------------------------------------------------

// How the batch reader goes on from a character. A token of one character
// whatever follows (SINGLE_KIND) is its kind itself, below LEAD_WORD.
enum Lead : std::uint8_t {
  LEAD_WORD = 64,  // a letter that begins a keyword
  LEAD_NAME,       // a letter that begins none: the word is an identifier
  LEAD_BLANK,      // tab, or a second blank (one space is tested first)
  LEAD_LINE,       // line feed
  LEAD_COMMENT,    // '!'
  LEAD_DIGIT,
  LEAD_STAR,       // * **
  LEAD_COLON,      // : :=
  LEAD_LESS,       // < <= <>
  LEAD_GREATER,    // > >=
  LEAD_POINT,      // . or a number .5
  LEAD_HASH,       // a reference
  LEAD_QUOTE,      // a string
  LEAD_OTHER,      // anything left to the general reader
};
static_assert(TOKEN_KIND_COUNT <= LEAD_WORD);

constexpr auto LEAD = [] {
  std::array<std::uint8_t, 256> lead{};
  lead.fill(LEAD_OTHER);
  for (int c = 0; c < 256; ++c) {
    if (SINGLE_KIND[c] != TK_NONE) lead[c] = static_cast<std::uint8_t>(SINGLE_KIND[c]);
    if (CHAR_CLASS[c] == CC_LETTER) lead[c] = LEAD_NAME;
    if (CHAR_CLASS[c] == CC_DIGIT) lead[c] = LEAD_DIGIT;
  }
  for (const Keyword& kw : AS_KEYWORDS) {
    const auto upper = static_cast<std::uint8_t>(kw.name.front());
    lead[upper] = lead[upper | 0x20] = LEAD_WORD;
  }
  lead[' '] = lead['\t'] = LEAD_BLANK;
  lead[LINE_FEED] = LEAD_LINE;
  lead['!'] = LEAD_COMMENT;
  lead['*'] = LEAD_STAR;
  lead[':'] = LEAD_COLON;
  lead['<'] = LEAD_LESS;
  lead['>'] = LEAD_GREATER;
  lead['.'] = LEAD_POINT;
  lead['#'] = LEAD_HASH;
  lead['"'] = LEAD_QUOTE;
  return lead;
}();

// The operators that begin with '*', ':', '<' or '>' (rows 0 to 3), by
// the character after the first: kind and length, looked up rather than
// tested for.
struct Operator {
  std::int16_t kind = TK_NONE;
  std::int16_t length = 0;
};

constexpr auto OPERATORS = [] {
  std::array<std::array<Operator, 256>, 4> table{};
  constexpr std::array<std::uint8_t, 4> firsts{'*', ':', '<', '>'};
  for (std::size_t i = 0; i < firsts.size(); ++i) {
    for (std::size_t second = 0; second < 256; ++second) {
      bool two = false;
      const std::int16_t kind = operator_kind(firsts[i], static_cast<std::uint8_t>(second), two);
      table[i][second] = {kind, static_cast<std::int16_t>(two ? 2 : 1)};
    }
  }
  return table;
}();

// The end of the word whose first character is at `first`: four
// characters a round, as most words are short.
[[gnu::always_inline]] inline const std::uint8_t* word_end(const std::uint8_t* first) {
  const std::uint8_t* p = first + 1;
  for (;; p += 4) {
    if (!is_ident_char(p[0])) return p;
    if (!is_ident_char(p[1])) return p + 1;
    if (!is_ident_char(p[2])) return p + 2;
    if (!is_ident_char(p[3])) return p + 3;
  }
}

// Powers of ten that a double holds exactly.
constexpr auto EXACT_POWERS_OF_TEN = [] {
  std::array<double, 23> powers{};
  double power = 1.0;
  for (double& p : powers) {
    p = power;
    power *= 10.0;
  }
  return powers;
}();

// The value of a float literal of at most 17 digits whose digits and
// point are first .. end, the same double as read_float gives. When the
// digits without the point make an integer that a double holds exactly,
// one division by the exact power of ten is rounded correctly by itself.
double plain_float_value(const std::uint8_t* first, const std::uint8_t* end) {
  std::uint64_t digits = 0;  // at most 17 of them
  std::size_t fraction_digits = 0;
  const std::uint8_t* p = first;
  for (; *p != '.'; ++p) digits = digits * 10 + (*p - '0');
  for (++p; p != end; ++p, ++fraction_digits) digits = digits * 10 + (*p - '0');
  static_assert(AS_MAX_FLOAT_DIGITS < EXACT_POWERS_OF_TEN.size());
  if (digits <= std::uint64_t{1} << 53) return static_cast<double>(digits) / EXACT_POWERS_OF_TEN[fraction_digits];
  double value = 0.0;
  literal_value(first, end, value);  // always within range
  return value;
}

// Float literals of up to 16 characters with their values, by a hash of
// their text: a module writes the same few literals again and again, and
// computing one costs about a hundred instructions. A slot holds the text
// in two 8-byte words, zero past its end; an empty slot matches no
// literal, whose first byte is never zero.
struct FloatSlot {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  double value = 0.0;
};
constexpr int FLOAT_SLOT_BITS = 8;
std::array<FloatSlot, std::size_t{1} << FLOAT_SLOT_BITS> g_float_values;

// The value of the float literal first .. end in `slot`, which then holds
// it for the literal's text, low and high.
[[gnu::noinline]] void keep_float(FloatSlot& slot, std::uint64_t low, std::uint64_t high,
                                  const std::uint8_t* first, const std::uint8_t* end) {
  slot = {low, high, plain_float_value(first, end)};
}

// A float literal at `first` of more than eight characters; see plain_float.
[[gnu::noinline]] void long_float(const std::uint8_t* first, const std::uint8_t* end, double& real) {
  const auto length = static_cast<std::size_t>(end - first);
  if (length > 16) {
    real = plain_float_value(first, end);
    return;
  }
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, first, sizeof low);  // the source has room to read that far
  std::memcpy(&high, first + 8, sizeof high);
  high &= PREFIX_MASK[length - 8];
  FloatSlot& slot = g_float_values[((low ^ (high << 1)) * KEYWORD_MULTIPLIER) >> (64 - FLOAT_SLOT_BITS)];
  if (slot.low != low || slot.high != high) keep_float(slot, low, high, first, end);
  real = slot.value;
}

// A float literal at `first` in its common form, digits with a point and
// maybe more digits, without exponent, of at most 17 digits, whose integer
// digits end at `point`: its end, and in `real` its value, the same double
// as read_float gives. nullptr for any other form, which the general
// reader takes.
[[gnu::always_inline]] inline const std::uint8_t* plain_float(const std::uint8_t* first,
                                                              const std::uint8_t* point, double& real) {
  if (*point != '.') return nullptr;
  const std::uint8_t* p = point + 1;
  while (is_digit(*p)) ++p;
  // Up to 17 digits and no exponent part, the literal is within every
  // limit and its value a finite double.
  if ((*p | 0x20) == 'e' || p - first - 1 > AS_MAX_FLOAT_DIGITS) return nullptr;
  const auto length = static_cast<std::size_t>(p - first);
  if (length > 8) {
    long_float(first, p, real);
    return p;
  }
  // Most literals are short: their text is one word, the second zero,
  // which leaves long_float's hash as it is.
  std::uint64_t low = 0;
  std::memcpy(&low, first, sizeof low);  // the source has room to read that far
  low &= PREFIX_MASK[length];
  FloatSlot& slot = g_float_values[(low * KEYWORD_MULTIPLIER) >> (64 - FLOAT_SLOT_BITS)];
  if (slot.low != low || slot.high != 0) keep_float(slot, low, 0, first, p);
  real = slot.value;
  return p;
}

// A reference literal at `first`: '#', a sequence number and maybe '.'
// and an order number, both in range: its end, with the numbers. nullptr
// for any other (##, a number missing or too large).
[[gnu::always_inline]] inline const std::uint8_t* plain_reference(const std::uint8_t* first,
                                                                  std::int32_t& seq,
                                                                  std::int32_t& order) {
  const std::uint8_t* p = first + 1;
  if (!is_digit(*p)) return nullptr;
  seq = 0;
  for (; is_digit(*p) && seq <= AS_MAX_REF; ++p) seq = seq * 10 + (*p - '0');
  if (seq > AS_MAX_REF) return nullptr;
  order = 0;
  if (*p == '.') {
    ++p;
    if (!is_digit(*p)) return nullptr;
    for (; is_digit(*p) && order <= AS_MAX_REF; ++p) order = order * 10 + (*p - '0');
    if (order > AS_MAX_REF) return nullptr;
  }
  return p;
}

// Reads tokens into out[0 .. room), their texts left in the source, up to
// the first token that it leaves to the general reader: the end of input,
// illegal characters, and every token that could need a message. Gives
// how many it read, and leaves the source at the first character of the
// next token. Only for a source shorter than POSITION_MAX, whose lines and
// columns need no cap. With kRecord, every token is also appended to
// `recording` (see as_record_tokens).
//
// The batch needs no test for room after every token: it ends at a line
// feed at most `room` bytes on, as every token takes at least a byte. That
// line feed is replaced by an end mark for the time of the batch, which
// stops it as the end of input would; tokens never span lines, so none is
// cut short. Only a line longer than `room` (kChecked) needs the test.
template <bool kRecord, bool kChecked>
[[gnu::noinline]] std::size_t read_plain_on(Token* const out_first, std::size_t room,
                                            TokenRecording* recording, std::uint8_t* line_end) {
  using source_detail::g_src;
  const std::uint8_t* p = g_src.at;
  std::int32_t line = g_src.line;
  // The line's origin (see SourceState) is kept negated, so that a column
  // is one addition (one lea) rather than a copy and a subtraction.
  std::uintptr_t minus_origin = 0 - reinterpret_cast<std::uintptr_t>(g_src.origin);
  const auto column_of = [&](const std::uint8_t* at) {
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(at) + minus_origin);
  };
  Token* out = out_first;
  Token* const out_end = out_first + room;
  // Ends the batch before the token at `at`.
  const auto stop = [&](const std::uint8_t* at) {
    if (line_end != nullptr) *line_end = LINE_FEED;
    as_jump_to(at, line, reinterpret_cast<const std::uint8_t*>(0 - minus_origin));
    return static_cast<std::size_t>(out - out_first);
  };
  if (line_end != nullptr) *line_end = AS_EOF_CHAR;
  // A token at `first`, of `kind`: its position.
  const auto begin = [&](const std::uint8_t* first, std::int16_t kind) -> Token& {
    Token& t = *out++;
    t.kind = kind;
    t.line = line;
    t.column = column_of(first);
    return t;
  };
  // A float literal at `first` whose integer digits end at `point` (see
  // plain_float); false when it is left to the general reader.
  const auto float_token = [&](const std::uint8_t* first, const std::uint8_t* point) {
    double real = 0.0;
    const std::uint8_t* const end = plain_float(first, point, real);
    if (end == nullptr) return false;
    begin(first, TK_FLOAT_LIT).real = real;
    p = end;
    return true;
  };
  // An operator at p, of the row of OPERATORS for its first character.
  const auto operator_token = [&](const std::array<Operator, 256>& row) {
    const Operator op = row[p[1]];  // p[1]: the end mark at the latest, or the slack
    begin(p, op.kind);
    p += op.length;
  };
  // The last token is recorded where it ends, before the blanks after it.
  Token* recorded = out;
  const auto record_last = [&] {
    if (out == recorded) return;
    recorded = out;
    record(*recording, out[-1], column_of(p));
  };
  while (!kChecked || out != out_end) {
    if constexpr (kRecord) record_last();
    std::size_t c = *p;
    if (c == ' ') c = *++p;  // one blank between tokens, the most common way on
    const std::uint8_t lead = LEAD[c];
    const std::uint8_t* const first = p;
    if (lead < LEAD_WORD) {
      begin(first, lead);
      ++p;
      continue;
    }
    if (lead <= LEAD_NAME) {
      p = word_end(first);
      const auto length = static_cast<std::size_t>(p - first);
      if (length > AS_MAX_IDENT) return stop(first);  // cut, with a message
      // Keywords are letters only: most names need no look in the table.
      const std::int16_t kind = lead == LEAD_WORD && is_letter(p[-1])
                                    ? keyword_of(reinterpret_cast<const char*>(first), length)
                                    : std::int16_t{TK_IDENT};
      begin(first, kind).text = source_text(first, length);
      continue;
    }
    switch (lead) {
      case LEAD_BLANK:  // a tab, or blanks after the first
        do ++p; while (*p == ' ');
        continue;
      case LEAD_LINE:  // and the indentation of the next line
        ++line;
        minus_origin = 0 - reinterpret_cast<std::uintptr_t>(p);
        do ++p; while (*p == ' ');
        continue;
      case LEAD_COMMENT:  // to the line end
        do ++p; while (*p != LINE_FEED && *p != AS_EOF_CHAR);
        if constexpr (kRecord) {
          if (recording->with_comments) record_comment(*recording, line, column_of(first), column_of(p));
        }
        continue;
      case LEAD_DIGIT: {
        // Unsigned: a run of more than nine digits may wrap around, and
        // goes the general way below.
        auto value = static_cast<std::uint32_t>(c - '0');
        for (++p; is_digit(*p); ++p) value = value * 10 + (*p - '0');
        if (*p == '.' || *p == 'E' || *p == 'e') {
          if (!float_token(first, p)) return stop(first);
          continue;
        }
        // Nine digits never reach the limit; more go the general way.
        if (p - first > 9) return stop(first);
        begin(first, TK_INT_LIT).integer = static_cast<std::int32_t>(value);
        continue;
      }
      // A case for each row: with the row taken from the lead, g++ 12 gives
      // the whole loop more instructions than the four cases cost.
      case LEAD_STAR:
        operator_token(OPERATORS[0]);
        continue;
      case LEAD_COLON:
        operator_token(OPERATORS[1]);
        continue;
      case LEAD_LESS:
        operator_token(OPERATORS[2]);
        continue;
      case LEAD_GREATER:
        operator_token(OPERATORS[3]);
        continue;
      case LEAD_POINT:
        if (is_digit(p[1])) {  // .5 is a number
          if (!float_token(first, p)) return stop(first);
          continue;
        }
        begin(first, TK_POINT);
        ++p;
        continue;
      case LEAD_HASH: {
        std::int32_t seq = 0;
        std::int32_t order = 0;
        p = plain_reference(first, seq, order);
        if (p == nullptr) return stop(first);
        Token& t = begin(first, TK_REF_LIT);
        t.ref_seq = static_cast<std::int16_t>(seq);
        t.ref_order = static_cast<std::int16_t>(order);
        continue;
      }
      case LEAD_QUOTE:
        p = plain_string_end(first);
        if (p == nullptr) return stop(first);
        begin(first, TK_STRING_LIT).text = plain_string_text(first, p);
        continue;
      case LEAD_OTHER:
        return stop(first);
      default:  // LEAD holds no other class: no range test before the jump
        __builtin_unreachable();
    }
  }
  if constexpr (kRecord) record_last();
  return stop(p);
}

// read_plain_on for a batch of at most `room` tokens from the source's
// current character on.
template <bool kRecord>
std::size_t read_plain(Token* out, std::size_t room, TokenRecording* recording) {
  using source_detail::g_src;
  const std::uint8_t* const at = g_src.at;
  if (g_src.end_mark == nullptr || static_cast<std::size_t>(g_src.end_mark - at) <= room)
    return read_plain_on<kRecord, false>(out, room, recording, nullptr);  // ends in time
  // The source is writable: at lies between its start and end_mark.
  std::uint8_t* const from = g_src.end_mark - (g_src.end_mark - at);
  const std::uint8_t* const line_end = sy_find_last(from, LINE_FEED, room);
  if (line_end == nullptr) return read_plain_on<kRecord, true>(out, room, recording, nullptr);
  return read_plain_on<kRecord, false>(out, room, recording, const_cast<std::uint8_t*>(line_end));
}

// ---- the token stream ---------------------------------------------------

// Tokens are read a chunk at a time into one of two chunks, while the
// current token stays in the other.
constexpr std::size_t CHUNK_TOKENS = 512;
// Room for the text of the general reader's token, which a chunk only has
// first (the batch reader leaves its texts in the source).
constexpr std::size_t TEXT_ROOM = AS_MAX_STRING + 1;
static_assert(AS_MAX_IDENT <= TEXT_ROOM);

struct Chunk {
  std::array<Token, CHUNK_TOKENS> tokens{};
  std::array<char, TEXT_ROOM> text{};
  std::size_t count = 0;
};

// The stream's state besides the cursor (token_detail::g_cursor).
struct TokenStream {
  std::array<Chunk, 2> chunks;
  std::size_t half = 1;  // the chunk that holds the current token
  bool ahead = false;    // whether the other chunk holds the next tokens
  TokenRecording* recording = nullptr;  // see as_record_tokens
  bool general_only = false;  // see as_read_generally
};
TokenStream g_stream;

// Reads the tokens after the last one read into `chunk`.
void fill(Chunk& chunk) {
  TokenStream& s = g_stream;
  Token* const tokens = chunk.tokens.data();
  char* const text = chunk.text.data();
  // A huge source's positions need the general reader's caps.
  if (s.general_only || source_detail::g_src.long_source) {
    scan(tokens[0], text, s.recording);
    chunk.count = 1;
    return;
  }
  const auto plain = s.recording != nullptr ? read_plain<true> : read_plain<false>;
  std::size_t count = plain(tokens, CHUNK_TOKENS, s.recording);
  if (count == 0) {  // the next token is the general reader's
    scan(tokens[0], text, s.recording);
    count = 1 + plain(tokens + 1, CHUNK_TOKENS - 1, s.recording);
  }
  chunk.count = count;
}


}  // namespace

namespace token_detail {

Cursor g_cursor{g_stream.chunks[1].tokens.data(), g_stream.chunks[1].tokens.data()};

// Kept out of line: a profile counts the scanner by these two and asinit
// (bench/icount.py).
[[gnu::noinline]] const Token* advance_batch() {
  TokenStream& s = g_stream;
  s.half ^= 1;
  Chunk& chunk = s.chunks[s.half];
  if (!s.ahead) fill(chunk);
  s.ahead = false;
  g_cursor.current = chunk.tokens.data();
  g_cursor.end = g_cursor.current + chunk.count;
  return g_cursor.current;
}

[[gnu::noinline]] const Token* peek_batch() {
  TokenStream& s = g_stream;
  Chunk& chunk = s.chunks[s.half ^ 1];
  if (!s.ahead) {
    fill(chunk);
    s.ahead = true;
  }
  return chunk.tokens.data();
}

}  // namespace token_detail

void as_restart_tokens() {
  TokenStream& s = g_stream;
  s.half = 1;
  token_detail::g_cursor.current = s.chunks[1].tokens.data();
  token_detail::g_cursor.end = token_detail::g_cursor.current;
  s.ahead = false;
}

void as_read_generally(bool on) {
  g_stream.general_only = on;
}

void as_record_tokens(TokenRecording* recording) {
  g_stream.recording = recording;
}

}  // namespace rzl
