// Decimal numbers through the standard library's from_chars.
#include "base/decimal.h"

#include <charconv>
#include <system_error>

namespace rzl {

bool sy_decimal_to_double(const char* first, const char* last, double& value) {
  // The general format takes fixed and exponent forms; out of range, `value` keeps what it held.
  const auto [stop, error] = std::from_chars(first, last, value, std::chars_format::general);
  static_cast<void>(stop);
  return error == std::errc{};
}

std::string sy_double_to_shortest(double v) {
  // The longest shortest form, such as -2.2250738585072014e-308, takes 24 characters.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  if (ec != std::errc()) return "?";
  return std::string(buffer, end);
}

}  // namespace rzl
