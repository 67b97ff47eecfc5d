/*
 * Matches words against the keyword table and names token kinds for printing, by plain lookups in
 * constant tables.
 */
#include "lang/tokens.h"

namespace rzl {

namespace {

// Indexed by kind number, so the order must follow TokenKind; "(13)" and "(14)" hold the unused
// places that keep ":=" at 20.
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

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

TokenKind as_keyword_kind(std::string_view word) {
  for (const Keyword& kw : AS_KEYWORDS) {
    // Equal lengths keep kw.name[i] in bounds and stop "DO" from matching "DOT".
    if (kw.name.size() != word.size()) continue;
    std::size_t i = 0;
    while (i < word.size() && ascii_upper(word[i]) == kw.name[i]) ++i;
    if (i == word.size()) return kw.kind;
  }
  return TK_IDENT;
}

std::string_view as_kind_name(std::int16_t kind) {
  // Tested before the cast, which would turn a negative kind into a huge index.
  if (kind < 0 || kind >= TOKEN_KIND_COUNT) return "?";
  return KIND_NAMES[static_cast<std::size_t>(kind)];
}

}  // namespace rzl
