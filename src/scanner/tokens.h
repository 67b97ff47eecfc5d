// Tokens and keywords.
//
// The token stream (as_advance, as_peek) turns the character stream into
// the tokens of the module language. Lexical limits are checked here and
// every lexical error is logged straight into the error log with its
// position; the token is still delivered, in a repaired form, so the
// analyser only sees sound tokens.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rzl {

// Token kinds. The numbers are fixed: each is the bit position of the kind
// in a TokenSet (analyser/recovery.h).
enum TokenKind : std::int16_t {
  TK_NONE = 0,        // internal only, never delivered
  TK_EOF = 1,         // end of file, delivered again on every further call
  TK_IDENT = 2,       // identifier; text as written
  TK_STRING_LIT = 3,  // string literal; text without quotes
  TK_INT_LIT = 4,     // integer literal; integer
  TK_FLOAT_LIT = 5,   // float literal; real
  TK_REF_LIT = 6,     // reference literal; ref_seq, ref_order
  TK_POINT = 7,       // .
  TK_COMMA = 8,       // ,
  TK_SEMICOLON = 9,   // ;
  TK_COLON = 10,      // :
  TK_LPAREN = 11,     // (
  TK_RPAREN = 12,     // )
  // 13 and 14 are not used
  TK_STAR = 15,       // *
  TK_SLASH = 16,      // /
  TK_PLUS = 17,       // +
  TK_MINUS = 18,      // -
  TK_POWER = 19,      // **
  TK_ASSIGN = 20,     // :=
  TK_EQ = 21,         // =
  TK_NE = 22,         // <>
  TK_LT = 23,         // <
  TK_GT = 24,         // >
  TK_LE = 25,         // <=
  TK_GE = 26,         // >=
  TK_MODULE = 27,
  TK_GEOMETRY = 28,
  TK_DRAWING = 29,
  TK_LOCAL = 30,
  TK_GLOBAL = 31,
  TK_BEGINMODULE = 32,
  TK_ENDMODULE = 33,
  TK_VAR = 34,
  TK_STRING = 35,     // the keyword STRING (a literal is TK_STRING_LIT)
  TK_FILE = 36,
  TK_INT = 37,        // the keyword INT (a literal is TK_INT_LIT)
  TK_FLOAT = 38,      // the keyword FLOAT (a literal is TK_FLOAT_LIT)
  TK_VECTOR = 39,
  TK_REF = 40,        // the keyword REF (a literal is TK_REF_LIT)
  TK_CONSTANT = 41,
  TK_NOT = 42,
  TK_OR = 43,
  TK_AND = 44,
  TK_IF = 45,
  TK_THEN = 46,
  TK_ELIF = 47,
  TK_ELSE = 48,
  TK_ENDIF = 49,
  TK_FOR = 50,
  TK_TO = 51,
  TK_STEP = 52,
  TK_ENDFOR = 53,
  TK_GOTO = 54,
  TK_DO = 55,
  TK_BASIC = 56,
  TK_UNDERSCORE = 57,  // _ that begins a token
  TK_MACRO = 58,
};

inline constexpr int TOKEN_KIND_COUNT = 59;  // kinds 0 .. 58

// Lexical limits of the language.
inline constexpr int AS_MAX_IDENT = 32;                // identifier characters
inline constexpr int AS_MAX_STRING = 132;              // string literal characters
inline constexpr std::int32_t AS_MAX_INT = 2147480000;  // integer literal
inline constexpr int AS_MAX_FLOAT_DIGITS = 17;         // digits of a float literal
inline constexpr int AS_MAX_EXPONENT = 36;             // decimal exponent magnitude
inline constexpr std::int16_t AS_MAX_REF = 32675;      // reference numbers

// One token, as the token stream gives it. Which value field is
// meaningful depends on the kind; the others may hold what an earlier
// token left in the record.
struct Token {
  std::int16_t kind = TK_NONE;
  std::int16_t ref_seq = 0;    // TK_REF_LIT: sequence number, negative for ##
  std::int32_t line = 0;       // line of the token's first character, from 1
  std::int32_t column = 0;     // column of the token's first character, from 1
  std::int16_t ref_order = 0;  // TK_REF_LIT: order number after '.', else 0
  std::int32_t integer = 0;    // TK_INT_LIT
  double real = 0.0;           // TK_FLOAT_LIT
  // TK_IDENT (at most 32 characters, case kept; also set for keywords, as
  // written) or TK_STRING_LIT (at most 132 characters, a doubled quote
  // reduced to one). Mostly the characters in the loaded source, so not
  // zero-terminated; it lives as long as the token.
  std::string_view text;
};

// The token stream. Tokens are read ahead in batches, so that moving to
// the next one is a pointer step; lexical errors are still logged through
// er_log when the token that has them is reached (by as_advance or
// as_peek), as if tokens were read one at a time. The current token and
// the one as_peek gives stay in place, text and all, until the stream moves
// on; tokens before the current one may be overwritten. The stream never
// gives TK_NONE; at the end of the source it gives TK_EOF on every call.
namespace token_detail {

// The tokens read so far that come after the current one are in place:
// moving on to one of them is a pointer step, inline in the caller.
struct Cursor {
  const Token* current = nullptr;
  const Token* end = nullptr;  // past the last token read so far
};
extern Cursor g_cursor;

// Where the stream reads on: the first token of the next batch, as
// as_advance and as_peek give it.
const Token* advance_batch();
const Token* peek_batch();

}  // namespace token_detail

// as_advance moves to the next token and gives it.
inline const Token* as_advance() {
  token_detail::Cursor& c = token_detail::g_cursor;
  if (c.current + 1 < c.end) return ++c.current;
  return token_detail::advance_batch();
}

// One-token look-ahead: the token after the current one, without moving;
// the next as_advance gives the same token.
inline const Token* as_peek() {
  const token_detail::Cursor& c = token_detail::g_cursor;
  if (c.current + 1 < c.end) return c.current + 1;
  return token_detail::peek_batch();
}

// The kind of the token as_peek would give.
inline std::int16_t as_peek_kind() { return as_peek()->kind; }

// Forgets every token read ahead (asinit does this: the stream starts
// again at the source's beginning).
void as_restart_tokens();

// With `on`, the stream reads every token with the general reader, one at a
// time, as it does for a source too long for its batches: slower, and the
// same tokens. For comparing the two readers.
void as_read_generally(bool on);

// Where a token lies, for tools that map positions back to the source.
struct TokenExtent {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t end_column = 0;  // just past its last character
  std::int16_t kind = TK_NONE;
  std::int16_t ref_seq = 0;     // TK_REF_LIT
  std::uint32_t text_at = 0;    // TK_IDENT: its text in TokenRecording::texts
};

// The tokens of a source, in source order, and the identifiers' texts as
// written, each ending in a zero byte. Kept apart so that a token's record
// stays small: a large module has hundreds of thousands of them.
struct TokenRecording {
  std::vector<TokenExtent> tokens;
  std::string texts;
  bool with_texts = true;  // false: text_at stays 0, texts empty

  const char* text_of(const TokenExtent& t) const { return texts.data() + t.text_at; }
};

// While `recording` is set, every token read from the source is appended to
// it, once, when it is read. Set it before the first token is read;
// nullptr stops the recording.
void as_record_tokens(TokenRecording* recording);

// The keyword table, grouped by length.
struct Keyword {
  std::string_view name;  // upper case
  TokenKind kind;
};
inline constexpr std::array<Keyword, 31> AS_KEYWORDS{{
    {"IF", TK_IF},         {"OR", TK_OR},         {"TO", TK_TO},
    {"DO", TK_DO},         {"AND", TK_AND},       {"FOR", TK_FOR},
    {"INT", TK_INT},       {"NOT", TK_NOT},       {"REF", TK_REF},
    {"VAR", TK_VAR},       {"ELIF", TK_ELIF},     {"ELSE", TK_ELSE},
    {"FILE", TK_FILE},     {"GOTO", TK_GOTO},     {"STEP", TK_STEP},
    {"THEN", TK_THEN},     {"ENDIF", TK_ENDIF},   {"FLOAT", TK_FLOAT},
    {"LOCAL", TK_LOCAL},   {"BASIC", TK_BASIC},   {"MACRO", TK_MACRO},
    {"ENDFOR", TK_ENDFOR}, {"GLOBAL", TK_GLOBAL}, {"MODULE", TK_MODULE},
    {"STRING", TK_STRING}, {"VECTOR", TK_VECTOR}, {"DRAWING", TK_DRAWING},
    {"CONSTANT", TK_CONSTANT}, {"GEOMETRY", TK_GEOMETRY},
    {"ENDMODULE", TK_ENDMODULE}, {"BEGINMODULE", TK_BEGINMODULE},
}};

// The keyword kind of `word` (ASCII letters matched without regard to
// case), or TK_IDENT when it is no keyword.
TokenKind as_keyword_kind(std::string_view word);

// A short printable name of a kind ("identifier", ":=", "ENDIF", ...),
// for traces and test messages.
std::string_view as_kind_name(std::int16_t kind);

}  // namespace rzl
