// Tokens and keywords: the token reader over the source input.
#include "scanner/tokens.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "diag/errlog.h"
#include "scanner/source.h"

namespace rzl {

namespace {

struct TokenState {
  Token pending;             // the look-ahead token
  bool has_pending = false;  // whether `pending` waits to be delivered
  TokenRecording* recording = nullptr;  // see as_record_tokens
};
TokenState g_tok;

constexpr std::uint8_t LINE_FEED = 10;

// A digit run of an integer, exponent or reference number is held just
// above the integer limit, so an overflowing run stays there however many
// digits follow.
constexpr double HELD_LIMIT = static_cast<double>(AS_MAX_INT);
constexpr double HELD_VALUE = HELD_LIMIT + 1.0;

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

// Case folding for keyword matching: only the ASCII letters fold.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::uint8_t cur() { return as_current_char(); }

void lex_error(std::int32_t line, std::int32_t column, std::string_view code,
               std::string_view context) {
  er_log(line, column, code, context);  // result ignored: logging never stops reading
}

// Reads a digit run (possibly empty). `held` follows the held rule above;
// `full` keeps every digit that still matters, `dropped` counts the digits
// left out of `full` because of their magnitude.
struct DigitRun {
  double held = 0.0;
  double full = 0.0;
  std::int64_t dropped = 0;
  std::int64_t count = 0;
};

DigitRun read_digit_run() {
  DigitRun run;
  while (is_digit(cur())) {
    int d = cur() - '0';
    run.held = run.held * 10.0 + d;
    if (run.held > HELD_LIMIT) run.held = HELD_VALUE;
    if (run.full < FULL_LIMIT) {
      run.full = run.full * 10.0 + d;
    } else {
      ++run.dropped;
    }
    ++run.count;
    as_next_char();
  }
  return run;
}

// identifier_or_keyword -> letter { letter | digit | '_' }
void read_word(Token& t) {
  // The run ends at the latest at the end mark, which is no word character.
  const std::uint8_t* word_start = as_current_pointer();
  std::size_t length = 0;
  while (is_ident_char(word_start[length])) ++length;
  const std::size_t kept = length < AS_MAX_IDENT ? length : AS_MAX_IDENT;
  // One copy of fixed size, which compiles to a few moves; the source has
  // room to read that far, and only `kept` characters count.
  static_assert(AS_MAX_IDENT <= AS_READ_SLACK);
  std::memcpy(t.text.data(), word_start, AS_MAX_IDENT);
  t.text[kept] = '\0';
  as_advance_within_line(length);
  std::string_view word(t.text.data(), kept);
  if (length > kept) {  // a 33rd character: cut, no keyword match
    lex_error(t.line, t.column, "AN1051", word);
    t.kind = TK_IDENT;
    return;
  }
  t.kind = as_keyword_kind(word);
}

// The fraction digits of a float after the point: each digit multiplies the
// value by 10 and lowers the exponent by one.
void read_fraction(double& value, std::int64_t& exponent, std::int64_t& digits) {
  while (is_digit(cur())) {
    if (value < FULL_LIMIT) {
      value = value * 10.0 + (cur() - '0');
      --exponent;
    }
    ++digits;
    as_next_char();
  }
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

// number -> digits [ '.' {digit} ] [ ('E'|'e') ['+'|'-'] digits ]
//         | '.' digit {digit} [ exponent ]
// Entered at the first digit or at a point that a digit follows.
void read_number(Token& t) {
  DigitRun lead = read_digit_run();
  bool is_float = false;
  // A float keeps its whole leading run; only integers use the held value.
  double value = lead.full;
  std::int64_t exponent = lead.dropped;

  if (cur() == '.') {
    is_float = true;
    as_next_char();
    std::int64_t digits = lead.count;
    read_fraction(value, exponent, digits);
    normalise(value, exponent);
    if (digits > AS_MAX_FLOAT_DIGITS) lex_error(t.line, t.column, "AN1071", "17");
  }

  bool exponent_too_big = false;
  if (cur() == 'E' || cur() == 'e') {
    is_float = true;
    as_next_char();
    bool negative = false;
    if (cur() == '+' || cur() == '-') {
      negative = cur() == '-';
      as_next_char();
    }
    std::int32_t digits_line = as_current_line();
    std::int32_t digits_column = as_current_column();
    DigitRun run = read_digit_run();
    if (run.count == 0) {
      lex_error(digits_line, digits_column, "AN1022", "");
    } else {
      auto n = static_cast<std::int64_t>(run.held);
      exponent += negative ? -n : n;
    }
    if (exponent > AS_MAX_EXPONENT || exponent < -AS_MAX_EXPONENT) {
      lex_error(t.line, t.column, "AN1082", "36\x04" "36");
      value = 0.0;
      exponent_too_big = true;
    }
  }

  if (is_float) {
    t.kind = TK_FLOAT_LIT;
    t.real = scale(value, exponent);
    // Only a literal of hundreds of digits without an exponent part gets
    // here: it is refused like an exponent that is too large.
    if (!exponent_too_big && !std::isfinite(t.real)) {
      lex_error(t.line, t.column, "AN1082", "36\x04" "36");
      t.real = 0.0;
    }
    return;
  }
  t.kind = TK_INT_LIT;
  double held = lead.held;
  if (held > HELD_LIMIT) {
    lex_error(t.line, t.column, "AN1062", "MAXINT");
    held = HELD_LIMIT;
  }
  t.integer = static_cast<std::int32_t>(held);
}

// string -> '"' { char | '""' } '"'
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

// One number of a reference literal; -1 after an error.
std::int16_t read_ref_number() {
  std::int32_t line = as_current_line();
  std::int32_t column = as_current_column();
  DigitRun run = read_digit_run();
  if (run.count == 0) {
    lex_error(line, column, "AN1092", "");
    return -1;
  }
  if (run.held > AS_MAX_REF) {
    lex_error(line, column, "AN1102", "");
    return -1;
  }
  return static_cast<std::int16_t>(run.held);
}

// reference -> '#' ['#'] digits [ '.' digits ]
void read_reference(Token& t) {
  as_next_char();  // '#'
  bool negative = false;
  if (cur() == '#') {
    negative = true;
    as_next_char();
  }
  std::int16_t seq = read_ref_number();
  std::int16_t order = 0;
  if (cur() == '.') {
    as_next_char();
    order = read_ref_number();
  }
  t.kind = TK_REF_LIT;
  t.ref_seq = negative ? static_cast<std::int16_t>(-seq) : seq;
  t.ref_order = order;
}

// Passes the current character and, when `second` follows at once, that
// one too; gives `two` or `one` accordingly.
std::int16_t one_or_two(char second, TokenKind two, TokenKind one) {
  as_next_char();
  if (cur() != static_cast<std::uint8_t>(second)) return one;
  as_next_char();
  return two;
}

// Operators and punctuation. Gives TK_NONE for an illegal character, which
// is logged and passed.
void read_operator(Token& t) {
  std::uint8_t c = cur();
  switch (c) {
    case '(': t.kind = TK_LPAREN; break;
    case ')': t.kind = TK_RPAREN; break;
    case ',': t.kind = TK_COMMA; break;
    case ';': t.kind = TK_SEMICOLON; break;
    case '=': t.kind = TK_EQ; break;
    case '+': t.kind = TK_PLUS; break;
    case '-': t.kind = TK_MINUS; break;
    case '/': t.kind = TK_SLASH; break;
    case '_': t.kind = TK_UNDERSCORE; break;
    case '*': t.kind = one_or_two('*', TK_POWER, TK_STAR); return;
    case ':': t.kind = one_or_two('=', TK_ASSIGN, TK_COLON); return;
    case '>': t.kind = one_or_two('=', TK_GE, TK_GT); return;
    case '<':
      as_next_char();
      if (cur() == '>') {
        t.kind = TK_NE;
        as_next_char();
      } else if (cur() == '=') {
        t.kind = TK_LE;
        as_next_char();
      } else {
        t.kind = TK_LT;
      }
      return;
    case '.':
      as_next_char();
      if (is_digit(cur())) {  // .5 is a number: read it from the point
        as_unget_char();
        read_number(t);
      } else {
        t.kind = TK_POINT;
      }
      return;
    default: {
      char text = static_cast<char>(c);
      lex_error(t.line, t.column, "AN1002", std::string_view(&text, 1));
      t.kind = TK_NONE;
      break;
    }
  }
  as_next_char();
}

// Appends where token `t` lies to the recording (as_record_tokens).
void record(const Token& t) {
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

// Reads one token from the source, skipping illegal characters. Kept out of
// line: the token reader's one worker, by which a profile counts the
// scanner (bench/icount.py).
[[gnu::noinline]] void scan(Token& t) {
  do {
    // Every field but the text, which is only ever read up to its end.
    t.kind = TK_NONE;
    t.integer = 0;
    t.real = 0.0;
    t.text[0] = '\0';
    t.ref_seq = 0;
    t.ref_order = 0;
    std::uint8_t c = as_skip_blanks();
    t.line = as_current_line();
    t.column = as_current_column();
    if (c == AS_EOF_CHAR) {
      t.kind = TK_EOF;
    } else if (is_letter(c)) {
      read_word(t);
    } else if (is_digit(c)) {
      read_number(t);
    } else if (c == '"') {
      read_string(t);
    } else if (c == '#') {
      read_reference(t);
    } else {
      read_operator(t);
    }
  } while (t.kind == TK_NONE);
  if (g_tok.recording != nullptr) record(t);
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

void as_next_token(Token& token) {
  if (g_tok.has_pending) {
    token = g_tok.pending;
    g_tok.has_pending = false;
    return;
  }
  scan(token);
}

void as_peek_token(Token& token) {
  if (!g_tok.has_pending) {
    scan(g_tok.pending);
    g_tok.has_pending = true;
  }
  token = g_tok.pending;
}

void as_clear_peek() { g_tok.has_pending = false; }

void as_record_tokens(TokenRecording* recording) { g_tok.recording = recording; }

namespace {

// KEYWORD_AT[n][c] is the first keyword of length n that begins with the
// letter 'A' + c, or -1; the keywords of one length and first letter follow
// each other in the table (the table is ordered by length, and only ELIF
// and ELSE share both). So a word is compared with one or two keywords.
constexpr std::size_t KEYWORD_MAX_LENGTH = AS_KEYWORDS.back().name.size();
constexpr auto KEYWORD_AT = [] {
  std::array<std::array<int, 26>, KEYWORD_MAX_LENGTH + 1> at{};
  for (auto& row : at) row.fill(-1);
  for (std::size_t k = AS_KEYWORDS.size(); k-- > 0;) {
    const std::string_view name = AS_KEYWORDS[k].name;
    at[name.size()][static_cast<std::size_t>(name[0] - 'A')] = static_cast<int>(k);
  }
  return at;
}();
static_assert([] {
  for (std::size_t k = 1; k < AS_KEYWORDS.size(); ++k)
    if (AS_KEYWORDS[k - 1].name.size() > AS_KEYWORDS[k].name.size()) return false;
  for (std::size_t k = 0; k < AS_KEYWORDS.size(); ++k)
    for (std::size_t j = k + 2; j < AS_KEYWORDS.size(); ++j)
      if (AS_KEYWORDS[k].name.size() == AS_KEYWORDS[j].name.size() &&
          AS_KEYWORDS[k].name[0] == AS_KEYWORDS[j].name[0] &&
          AS_KEYWORDS[k + 1].name[0] != AS_KEYWORDS[k].name[0])
        return false;
  return true;
}(), "keywords must be ordered by length, those of one length and letter together");

}  // namespace

TokenKind as_keyword_kind(std::string_view word) {
  if (word.empty() || word.size() > KEYWORD_MAX_LENGTH) return TK_IDENT;
  const char first = ascii_upper(word[0]);
  if (first < 'A' || first > 'Z') return TK_IDENT;
  int k = KEYWORD_AT[word.size()][static_cast<std::size_t>(first - 'A')];
  if (k < 0) return TK_IDENT;
  for (; k < static_cast<int>(AS_KEYWORDS.size()); ++k) {
    const Keyword& kw = AS_KEYWORDS[static_cast<std::size_t>(k)];
    if (kw.name.size() != word.size() || kw.name[0] != first) break;
    std::size_t i = 1;
    while (i < word.size() && ascii_upper(word[i]) == kw.name[i]) ++i;
    if (i == word.size()) return kw.kind;
  }
  return TK_IDENT;
}

std::string_view as_kind_name(std::int16_t kind) {
  if (kind < 0 || kind >= TOKEN_KIND_COUNT) return "?";
  return KIND_NAMES[static_cast<std::size_t>(kind)];
}

}  // namespace rzl
