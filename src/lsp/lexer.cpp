// A light token list of the compiled text, for the features that look at
// the place of the cursor (completion, signature help): words, literals and
// punctuation with their offsets; comments left out.
#include "lsp/protocol.h"

namespace rzl::lsp {

namespace {

bool is_letter(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 229 || c == 228 || c == 246 ||
         c == 197 || c == 196 || c == 214 || c == '}' || c == '{' || c == '|' || c == ']' ||
         c == '[' || c == '\\';
}

}  // namespace

bool is_word_char(std::uint8_t c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

std::vector<Tok> lex(std::string_view s) {
  std::vector<Tok> toks;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) -> std::uint8_t { return k < s.size() ? s[k] : 0; };
  while (i < s.size()) {
    const std::uint8_t c = s[i];
    const auto start = static_cast<std::uint32_t>(i);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (c == '!') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (is_letter(c)) {
      while (is_word_char(at(i))) ++i;
      toks.push_back({start, static_cast<std::uint32_t>(i), Tok::WORD});
    } else if (c >= '0' && c <= '9') {
      while (is_word_char(at(i)) || at(i) == '.') ++i;
      toks.push_back({start, static_cast<std::uint32_t>(i), Tok::NUMBER});
    } else if (c == '"') {
      ++i;
      while (i < s.size() && s[i] != '\n') {
        if (s[i] == '"' && at(i + 1) != '"') break;
        i += s[i] == '"' ? 2 : 1;
      }
      if (i < s.size() && s[i] == '"') ++i;
      toks.push_back({start, static_cast<std::uint32_t>(i), Tok::STRING});
    } else if (c == '#') {
      ++i;
      while (at(i) == '#' || at(i) == '.' || (at(i) >= '0' && at(i) <= '9')) ++i;
      toks.push_back({start, static_cast<std::uint32_t>(i), Tok::REF});
    } else if (c == ':' && at(i + 1) == '=') {
      i += 2;
      toks.push_back({start, static_cast<std::uint32_t>(i), Tok::ASSIGN});
    } else {
      ++i;
      toks.push_back({start, static_cast<std::uint32_t>(i), c});
    }
  }
  return toks;
}

}  // namespace rzl::lsp
