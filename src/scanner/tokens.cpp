// Tokens and keywords: the token reader over the source input.
#include "scanner/tokens.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "diag/errlog.h"
#include "scanner/source.h"

namespace rzl {

namespace {

// Why a token cannot be read by the fast path alone (see read_next); 0
// when it can.
enum Detour : std::uint8_t {
  DETOUR_PENDING = 1,    // a look-ahead token waits
  DETOUR_RECORDING = 2,  // tokens are recorded
  DETOUR_LONG = 4,       // positions may need capping (a huge source)
};

struct TokenState {
  Token pending;             // the look-ahead token
  bool has_pending = false;  // whether `pending` waits to be delivered
  TokenRecording* recording = nullptr;  // see as_record_tokens
  std::uint8_t detours = 0;  // Detour bits, kept by set_detours
};
TokenState g_tok;

void set_detours() {
  g_tok.detours = static_cast<std::uint8_t>((g_tok.has_pending ? DETOUR_PENDING : 0) |
                                            (g_tok.recording != nullptr ? DETOUR_RECORDING : 0) |
                                            (source_detail::g_src.long_source ? DETOUR_LONG : 0));
}

constexpr std::uint8_t LINE_FEED = 10;

// A digit run of an integer, exponent or reference number is held just
// above the integer limit, so an overflowing run stays there however many
// digits follow.
constexpr std::int64_t HELD_VALUE = std::int64_t{AS_MAX_INT} + 1;

// Digits beyond this magnitude no longer change a double; dropping them
// keeps a float's value finite however many digits are written.
constexpr double FULL_LIMIT = 1e299;

// Character classes, looked up for every byte of a module.
enum CharClass : std::uint8_t { CC_OTHER = 0, CC_LETTER = 1, CC_DIGIT = 2, CC_UNDERSCORE = 4 };

// Letters: ASCII, the ISO 8859-1 letters å ä ö Å Ä Ö, and the six 7-bit
// national stand-ins for them: } { | ] [ \ .
constexpr auto CHAR_CLASS = [] {
  std::array<std::uint8_t, 256> cls{};
  for (int c = 'A'; c <= 'Z'; ++c) cls[c] = CC_LETTER;
  for (int c = 'a'; c <= 'z'; ++c) cls[c] = CC_LETTER;
  for (int c : {229, 228, 246, 197, 196, 214, int{'}'}, int{'{'}, int{'|'}, int{']'}, int{'['}, int{'\\'}})
    cls[c] = CC_LETTER;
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

// The readers below work on a pointer into the loaded source: a token never
// spans lines, and every run stops at the end mark at the latest, which
// belongs to no class of characters read here.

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
const std::uint8_t* read_word(Token& t, const std::uint8_t* first) {
  const std::uint8_t* p = first + 1;
  while (is_ident_char(*p)) ++p;
  const auto length = static_cast<std::size_t>(p - first);
  const std::size_t kept = length < AS_MAX_IDENT ? length : AS_MAX_IDENT;
  // One copy of fixed size, which compiles to a few moves; the source has
  // room to read that far, and only `kept` characters count.
  static_assert(AS_MAX_IDENT <= AS_READ_SLACK);
  std::memcpy(t.text.data(), first, AS_MAX_IDENT);
  t.text[kept] = '\0';
  if (length > kept) {  // a 33rd character: cut, no keyword match
    lex_error(t.line, t.column, "AN1051", std::string_view(t.text.data(), kept));
    t.kind = TK_IDENT;
  } else {
    t.kind = keyword_of(t.text.data(), kept);
  }
  return p;
}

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

// Multiplies by 10 (or 0.1) once per unit of the exponent.
double scale(double value, std::int64_t exponent) {
  if (value == 0.0) return value;
  for (; exponent > 0 && std::isfinite(value); --exponent) value *= 10.0;
  for (; exponent < 0 && value != 0.0; ++exponent) value *= 0.1;
  return value;
}

// A float from its first character (a digit, or a point that a digit
// follows); gives the end of the literal.
[[gnu::noinline]] const std::uint8_t* read_float(Token& t, const std::uint8_t* first) {
  // The leading digits: every digit that still changes a double is kept,
  // those left out raise the exponent.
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
      value = 0.0;
      exponent_too_big = true;
    }
  }

  t.kind = TK_FLOAT_LIT;
  t.real = scale(value, exponent);
  // Only a literal of hundreds of digits without an exponent part gets
  // here: it is refused like an exponent that is too large.
  if (!exponent_too_big && !std::isfinite(t.real)) {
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
void read_string(Token& t) {
  int len = 0;
  bool too_long = false;
  as_next_char();  // the opening quote
  for (;;) {
    std::uint8_t c = cur();
    if (c == LINE_FEED || c == AS_EOF_CHAR) {
      lex_error(t.line, t.column, "AN1031", "");
      break;
    }
    as_next_char();
    if (c == '"') {
      if (cur() != '"') break;  // the closing quote has been passed
      as_next_char();           // a doubled quote stands for one
    }
    if (len == AS_MAX_STRING) {  // this would be the 133rd character
      too_long = true;
      break;
    }
    t.text[len++] = static_cast<char>(c);
  }
  t.text[len] = '\0';
  if (too_long) {
    lex_error(t.line, t.column, "AN1041", "132");
    while (cur() != '"' && cur() != LINE_FEED && cur() != AS_EOF_CHAR) as_next_char();
    if (cur() == '"') as_next_char();
  }
  t.kind = TK_STRING_LIT;
}

// A plain string: closed on its line, no doubled quote, not too long;
// gives nullptr for any other.
const std::uint8_t* read_plain_string(Token& t, const std::uint8_t* first) {
  const std::uint8_t* close = first + 1;
  while (*close != '"' && *close != LINE_FEED && *close != AS_EOF_CHAR) ++close;
  const auto length = static_cast<std::size_t>(close - (first + 1));
  if (*close != '"' || close[1] == '"' || length > AS_MAX_STRING) return nullptr;
  std::memcpy(t.text.data(), first + 1, length);
  t.text[length] = '\0';
  t.kind = TK_STRING_LIT;
  return close + 1;
}

// Appends where token `t` lies to the recording (as_record_tokens). Out of
// line: only tools record, and the token reader keeps its registers free.
[[gnu::noinline]] void record(const Token& t) {
  TokenRecording& r = *g_tok.recording;
  TokenExtent& e = r.tokens.emplace_back();
  e.line = t.line;
  e.column = t.column;
  e.end_column = t.line == as_current_line() ? as_current_column() : t.column + 1;
  e.kind = t.kind;
  e.ref_seq = t.ref_seq;
  if (t.kind == TK_IDENT && r.with_texts) {
    e.text_at = static_cast<std::uint32_t>(r.texts.size());
    r.texts.append(t.text.data(), std::strlen(t.text.data()) + 1);
  }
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

// Skips blanks and comments and reads one token through a local pointer,
// setting the source state once at the end. Gives false, with the state
// at the character that stopped it, for what read_other takes: the end of
// input, an illegal character, a string that is not plain.
bool read_token(Token& t) {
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
      do c = *++p; while (c != LINE_FEED && c != AS_EOF_CHAR);
    } else {
      break;
    }
  }
  t.line = line;
  t.column = source_detail::column_of(p, origin);
  const std::uint8_t* const first = p;
  if (is_letter(c)) {
    p = read_word(t, first);
  } else if (is_digit(c)) {
    p = read_number(t, first);
  } else if (SINGLE_KIND[c] != TK_NONE) {
    t.kind = SINGLE_KIND[c];
    ++p;
  } else {
    // The end mark at the latest, or the slack after it.
    const std::uint8_t second = p[1];
    const auto one_or_two = [&](bool two, TokenKind two_kind, TokenKind one_kind) {
      t.kind = two ? two_kind : one_kind;
      p += two ? 2 : 1;
    };
    switch (c) {
      case '*': one_or_two(second == '*', TK_POWER, TK_STAR); break;
      case ':': one_or_two(second == '=', TK_ASSIGN, TK_COLON); break;
      case '>': one_or_two(second == '=', TK_GE, TK_GT); break;
      case '<':
        if (second == '>') {
          one_or_two(true, TK_NE, TK_LT);
        } else {
          one_or_two(second == '=', TK_LE, TK_LT);
        }
        break;
      case '.':
        if (is_digit(second)) {  // .5 is a number
          p = read_number(t, first);
        } else {
          one_or_two(false, TK_POINT, TK_POINT);
        }
        break;
      case '#': p = read_reference(t, first); break;
      case '"':
        p = read_plain_string(t, first);
        if (p != nullptr) break;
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
[[gnu::noinline]] bool read_other(Token& t) {
  t.line = as_current_line();
  t.column = as_current_column();
  const std::uint8_t c = as_current_char();
  if (c == AS_EOF_CHAR) {
    t.kind = TK_EOF;
    return true;
  }
  if (c == '"') {
    read_string(t);
    return true;
  }
  const char text = static_cast<char>(c);
  lex_error(t.line, t.column, "AN1002", std::string_view(&text, 1));
  as_next_char();
  return false;
}

// Reads one token from the source, skipping illegal characters. Kept out of
// line: the token reader's one worker, by which a profile counts the
// scanner (bench/icount.py).
[[gnu::noinline]] void scan(Token& t) {
  // Every field but the text, which is only ever read up to its end; the
  // readers set the kind, the position and their own value.
  t.integer = 0;
  t.real = 0.0;
  t.text[0] = '\0';
  t.ref_seq = 0;
  t.ref_order = 0;
  while (!read_token(t) && !read_other(t)) {
  }
  if (g_tok.recording != nullptr) record(t);
}

// How the fast path (read_next) goes on from a character: a token of one
// character whatever follows (SINGLE_KIND) is LEAD_SINGLE plus its kind.
enum Lead : std::uint8_t {
  LEAD_OTHER,    // anything read_next leaves to the general reader
  LEAD_BLANK,    // tab (a space is tested first)
  LEAD_LINE,     // line feed
  LEAD_COMMENT,  // '!'
  LEAD_LETTER,
  LEAD_DIGIT,
  LEAD_STAR,     // * **
  LEAD_COLON,    // : :=
  LEAD_LESS,     // < <= <>
  LEAD_GREATER,  // > >=
  LEAD_POINT,    // . or a number .5
  LEAD_HASH,     // a reference
  LEAD_SINGLE = 64,
};
static_assert(LEAD_SINGLE + TOKEN_KIND_COUNT <= 256);

constexpr auto LEAD = [] {
  std::array<std::uint8_t, 256> lead{};
  for (int c = 0; c < 256; ++c) {
    if (SINGLE_KIND[c] != TK_NONE) lead[c] = static_cast<std::uint8_t>(LEAD_SINGLE + SINGLE_KIND[c]);
    if (CHAR_CLASS[c] == CC_LETTER) lead[c] = LEAD_LETTER;
    if (CHAR_CLASS[c] == CC_DIGIT) lead[c] = LEAD_DIGIT;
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
  return lead;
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

// Ends a token that the fast path (read_next) has found at `first` with
// the general reader, which then has no blanks left to pass.
[[gnu::noinline]] void scan_from(Token& t, const std::uint8_t* first) {
  using source_detail::g_src;
  as_jump_to(first, g_src.line, g_src.origin);
  scan(t);
}

// The position of a token at `first`, which read_next sets for every kind.
[[gnu::always_inline]] inline void set_position(Token& t, const std::uint8_t* first) {
  using source_detail::g_src;
  t.line = g_src.line;
  t.column = static_cast<std::int32_t>(first - g_src.origin);
}

// A float literal at `first`, found by read_next. The common form, digits
// and a fraction without exponent, is read here the way read_float reads
// it, with the same operations in the same order, so to the same double;
// the others go to read_float.
[[gnu::noinline]] void float_from(Token& t, const std::uint8_t* first) {
  set_position(t, first);
  t.kind = TK_FLOAT_LIT;
  const std::uint8_t* p = first;
  double value = 0.0;
  for (; is_digit(*p); ++p) value = value * 10.0 + (*p - '0');
  if (*p == '.' && p - first <= AS_MAX_FLOAT_DIGITS) {
    const std::uint8_t* const point = p;
    std::int64_t exponent = 0;
    for (++p; is_digit(*p); ++p) {
      value = value * 10.0 + (*p - '0');
      --exponent;
    }
    // Up to 17 digits keep the value far below FULL_LIMIT, and its scaled
    // value finite.
    if (*p != 'E' && *p != 'e' && (point - first) + (p - point - 1) <= AS_MAX_FLOAT_DIGITS) {
      normalise(value, exponent);
      t.real = scale(value, exponent);
      as_jump_to(p, source_detail::g_src.line, source_detail::g_src.origin);
      return;
    }
  }
  as_jump_to(read_float(t, first), source_detail::g_src.line, source_detail::g_src.origin);
}

// A reference literal at `first`, found by read_next: '#', a sequence
// number and maybe '.' and an order number, both in range. The others
// (##, missing or too large numbers) go to the general reader.
[[gnu::always_inline]] inline const std::uint8_t* plain_reference(Token& t, const std::uint8_t* first) {
  const std::uint8_t* p = first + 1;
  if (!is_digit(*p)) return nullptr;
  std::int32_t seq = 0;
  for (; is_digit(*p) && seq <= AS_MAX_REF; ++p) seq = seq * 10 + (*p - '0');
  if (seq > AS_MAX_REF) return nullptr;
  std::int32_t order = 0;
  if (*p == '.') {
    ++p;
    if (!is_digit(*p)) return nullptr;
    for (; is_digit(*p) && order <= AS_MAX_REF; ++p) order = order * 10 + (*p - '0');
    if (order > AS_MAX_REF) return nullptr;
  }
  set_position(t, first);
  t.kind = TK_REF_LIT;
  t.ref_seq = static_cast<std::int16_t>(seq);
  t.ref_order = static_cast<std::int16_t>(order);
  return p;
}

// The fast path of the token reader, for the tokens a module is mostly
// made of: blanks, comments and line ends, then a word of at most 32
// characters, a number, an operator or a reference. The rest (the end of
// input, strings, lexical errors) is handed on from where the token
// starts. One table lookup per character chooses the way on; the common
// cases call nothing, so they need no stack frame, and what they hand on
// is a tail call. Only for a source shorter than POSITION_MAX, whose lines
// and columns need no cap.
[[gnu::always_inline]] inline void read_next(Token& t) {
  using source_detail::g_src;
  const std::uint8_t* p = g_src.at;
  for (;;) {
    std::uint8_t c = *p;
    while (c == ' ') c = *++p;
    const std::uint8_t lead = LEAD[c];
    if (lead >= LEAD_SINGLE) {
      set_position(t, p);
      t.kind = static_cast<std::int16_t>(lead - LEAD_SINGLE);
      g_src.at = p + 1;
      return;
    }
    if (lead == LEAD_LETTER) {
      const std::uint8_t* const end = word_end(p);
      const auto length = static_cast<std::size_t>(end - p);
      if (length > AS_MAX_IDENT) return scan_from(t, p);  // cut, with a message
      set_position(t, p);
      // One copy of fixed size, as in read_word.
      std::memcpy(t.text.data(), p, AS_MAX_IDENT);
      t.text[length] = '\0';
      t.kind = keyword_of(reinterpret_cast<const char*>(p), length);
      g_src.at = end;
      return;
    }
    switch (lead) {
      case LEAD_BLANK:
        ++p;
        continue;
      case LEAD_LINE:
        g_src.line = g_src.line + 1;
        g_src.origin = p;
        ++p;
        continue;
      case LEAD_COMMENT:  // to the line end
        do ++p; while (*p != LINE_FEED && *p != AS_EOF_CHAR);
        continue;
      case LEAD_DIGIT: {
        const std::uint8_t* end = p + 1;
        std::int32_t value = c - '0';
        for (; is_digit(*end); ++end) value = value * 10 + (*end - '0');
        if (*end == '.' || *end == 'E' || *end == 'e') return float_from(t, p);
        // Nine digits never reach the limit; more go the general way.
        if (end - p > 9) return scan_from(t, p);
        set_position(t, p);
        t.kind = TK_INT_LIT;
        t.integer = value;
        g_src.at = end;
        return;
      }
      case LEAD_STAR:
      case LEAD_COLON:
      case LEAD_LESS:
      case LEAD_GREATER:
      case LEAD_POINT: {
        const std::uint8_t second = p[1];  // the end mark at the latest, or the slack
        bool two = false;                  // a two-character operator
        std::int16_t kind = TK_POINT;
        switch (c) {
          case '*': two = second == '*'; kind = two ? TK_POWER : TK_STAR; break;
          case ':': two = second == '='; kind = two ? TK_ASSIGN : TK_COLON; break;
          case '>': two = second == '='; kind = two ? TK_GE : TK_GT; break;
          case '<':
            two = second == '>' || second == '=';
            kind = second == '>' ? TK_NE : two ? TK_LE : TK_LT;
            break;
          default:
            if (is_digit(second)) return float_from(t, p);  // .5
            break;
        }
        set_position(t, p);
        t.kind = kind;
        g_src.at = p + (two ? 2 : 1);
        return;
      }
      case LEAD_HASH:
        if (const std::uint8_t* end = plain_reference(t, p); end != nullptr) {
          g_src.at = end;
          return;
        }
        return scan_from(t, p);
      default:
        return scan_from(t, p);
    }
  }
}

constexpr std::array<std::string_view, TOKEN_KIND_COUNT> KIND_NAMES{{
    "none", "end of file", "identifier", "string literal", "integer literal",
    "float literal", "reference literal", ".", ",", ";", ":", "(", ")",
    "(13)", "(14)", "*", "/", "+", "-", "**", ":=", "=", "<>", "<", ">",
    "<=", ">=", "MODULE", "GEOMETRY", "DRAWING", "LOCAL", "GLOBAL",
    "BEGINMODULE", "ENDMODULE", "VAR", "STRING", "FILE", "INT", "FLOAT",
    "VECTOR", "REF", "CONSTANT", "NOT", "OR", "AND", "IF", "THEN", "ELIF",
    "ELSE", "ENDIF", "FOR", "TO", "STEP", "ENDFOR", "GOTO", "DO", "BASIC",
    "_", "MACRO",
}};

}  // namespace

// The token reader's entry points are kept out of line: a profile counts
// the scanner by them (bench/icount.py).
[[gnu::noinline]] void as_next_token(Token& token) {
  if (g_tok.detours == 0) return read_next(token);
  if (g_tok.has_pending) {
    token = g_tok.pending;
    g_tok.has_pending = false;
    set_detours();
    return;
  }
  scan(token);
}

[[gnu::noinline]] std::int16_t as_peek_kind() {
  if (!g_tok.has_pending) {
    if ((g_tok.detours & ~DETOUR_PENDING) == 0) {
      read_next(g_tok.pending);
    } else {
      scan(g_tok.pending);
    }
    g_tok.has_pending = true;
    set_detours();
  }
  return g_tok.pending.kind;
}

void as_peek_token(Token& token) {
  as_peek_kind();
  token = g_tok.pending;
}

void as_clear_peek() {
  g_tok.has_pending = false;
  set_detours();
}

void as_record_tokens(TokenRecording* recording) {
  g_tok.recording = recording;
  set_detours();
}


TokenKind as_keyword_kind(std::string_view word) {
  if (word.size() > KEYWORD_MAX_LENGTH) return TK_IDENT;
  // keyword_of is only ever given words; a blank would fold to zero.
  for (const char c : word)
    if (!is_ident_char(static_cast<std::uint8_t>(c))) return TK_IDENT;
  std::array<char, 16> padded{};
  static_assert(KEYWORD_MAX_LENGTH <= padded.size());
  word.copy(padded.data(), word.size());
  return static_cast<TokenKind>(keyword_of(padded.data(), word.size()));
}

std::string_view as_kind_name(std::int16_t kind) {
  if (kind < 0 || kind >= TOKEN_KIND_COUNT) return "?";
  return KIND_NAMES[static_cast<std::size_t>(kind)];
}

}  // namespace rzl
