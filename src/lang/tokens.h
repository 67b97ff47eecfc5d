// Tokens as the language has them: the token kinds, the keywords and the
// lexical limits. The scanner reads them (scanner/tokens.h); tools that
// look at words of a text without reading it ask here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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
