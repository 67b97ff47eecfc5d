// The version text, the one every tool prints for --version: version and
// revision as decimal numbers and the level letter, "1.15a", made from the
// constants that the system data record carries into every object module.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/sysdata.h"

namespace rzl {

namespace version_detail {

inline constexpr std::size_t TEXT_SIZE = 16;

constexpr std::size_t put_decimal(std::array<char, TEXT_SIZE>& t, std::size_t at, int n) {
  std::array<char, 8> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) t[at++] = digits[--count];
  return at;
}

constexpr std::array<char, TEXT_SIZE> make_text() {
  std::array<char, TEXT_SIZE> t{};
  std::size_t at = put_decimal(t, 0, SY_VERSION);
  t[at++] = '.';
  at = put_decimal(t, at, SY_REVISION);
  t[at] = SY_LEVEL;
  return t;
}

inline constexpr std::array<char, TEXT_SIZE> TEXT = make_text();

}  // namespace version_detail

// "1.15a"
inline constexpr std::string_view SY_VERSION_TEXT{version_detail::TEXT.data()};

// The product whose version it is.
inline constexpr std::string_view SY_PRODUCT = "ZANTOR";

// The line every tool's --version prints: "ZANTOR 1.15a".
inline std::string sy_version_line() {
  std::string line(SY_PRODUCT);
  line += ' ';
  line += SY_VERSION_TEXT;
  return line;
}

}  // namespace rzl
