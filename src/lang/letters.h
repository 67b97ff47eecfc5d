// Letters and the folding of names.
//
// Letters are the ASCII letters, the ISO 8859-1 letters å ä ö Å Ä Ö and the
// six 7-bit national stand-ins for them: } { | ] [ \ . A name is a letter
// followed by letters, digits and '_'. Names are the same whatever the case
// of their letters: a-z and the lower-case national letters in both
// encodings (7-bit { | }, Latin-1 å ä ö) fold to upper case by subtracting
// 0x20.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rzl {

constexpr bool lang_is_letter(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 229 || c == 228 || c == 246 ||
         c == 197 || c == 196 || c == 214 || c == '}' || c == '{' || c == '|' || c == ']' ||
         c == '[' || c == '\\';
}

constexpr bool lang_is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A character that may continue a name.
constexpr bool lang_is_name_char(std::uint8_t c) { return lang_is_letter(c) || lang_is_digit(c) || c == '_'; }

// The character as names compare it.
constexpr std::uint8_t lang_fold(std::uint8_t c) {
  if ((c >= 'a' && c <= '}') || c == 0xE4 || c == 0xE5 || c == 0xF6) return static_cast<std::uint8_t>(c - 0x20);
  return c;
}

// Whether two names are the same name.
constexpr bool lang_same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lang_fold(static_cast<std::uint8_t>(a[i])) != lang_fold(static_cast<std::uint8_t>(b[i]))) return false;
  }
  return true;
}

// Whether `name` starts with `prefix`, as names compare.
constexpr bool lang_starts_with_name(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && lang_same_name(name.substr(0, prefix.size()), prefix);
}

// The name with every character folded: equal for the same name.
inline std::string lang_folded(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(lang_fold(static_cast<std::uint8_t>(c)));
  return s;
}

}  // namespace rzl
