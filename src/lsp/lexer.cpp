// A light token list of the compiled text, for the features that look at
// the place of the cursor (completion, signature help): words, literals and
// punctuation with their offsets; comments left out.
#include "lang/letters.h"
#include "lsp/protocol.h"

namespace rzl::lsp {

namespace {

bool is_letter(std::uint8_t c) { return lang_is_letter(c); }

}  // namespace

bool is_word_char(std::uint8_t c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Tokens end where the compiler's scanner ends them, so that a diagnostic's
// range covers the token it reports.
std::vector<Tok> lex(std::string_view s, bool with_comments) {
  std::vector<Tok> toks;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) -> std::uint8_t { return k < s.size() ? s[k] : 0; };
  const auto digit = [&](std::size_t k) { return at(k) >= '0' && at(k) <= '9'; };
  const auto skip_digits = [&] {
    while (digit(i)) ++i;
  };
  while (i < s.size()) {
    const std::uint8_t c = s[i];
    const auto start = static_cast<std::uint32_t>(i);
    const auto add = [&](std::uint32_t kind) { toks.push_back({start, static_cast<std::uint32_t>(i), kind}); };
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (c == '!') {
      while (i < s.size() && s[i] != '\n') ++i;
      if (with_comments) add(Tok::COMMENT);
    } else if (is_letter(c)) {
      while (is_word_char(at(i))) ++i;
      add(Tok::WORD);
    } else if (digit(i) || (c == '.' && digit(i + 1))) {
      // digits ['.' digits] [('E' | 'e') ['+' | '-'] digits]
      skip_digits();
      if (at(i) == '.') {
        ++i;
        skip_digits();
      }
      if (at(i) == 'E' || at(i) == 'e') {
        ++i;
        if (at(i) == '+' || at(i) == '-') ++i;
        skip_digits();
      }
      add(Tok::NUMBER);
    } else if (c == '"') {
      ++i;
      while (i < s.size() && s[i] != '\n') {
        if (s[i] == '"' && at(i + 1) != '"') break;
        i += s[i] == '"' ? 2 : 1;
      }
      if (i < s.size() && s[i] == '"') ++i;
      add(Tok::STRING);
    } else if (c == '#') {
      // '#' ['#'] digits ['.' digits]
      ++i;
      if (at(i) == '#') ++i;
      skip_digits();
      if (at(i) == '.') {
        ++i;
        skip_digits();
      }
      add(Tok::REF);
    } else if (c == ':' && at(i + 1) == '=') {
      i += 2;
      add(Tok::ASSIGN);
    } else if ((c == '*' && at(i + 1) == '*') || (c == '<' && (at(i + 1) == '>' || at(i + 1) == '=')) ||
               (c == '>' && at(i + 1) == '=')) {
      i += 2;
      add(Tok::OPERATOR);
    } else {
      ++i;
      add(c);
    }
  }
  return toks;
}

}  // namespace rzl::lsp
