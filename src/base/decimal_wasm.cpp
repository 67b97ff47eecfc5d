// Decimal numbers in the browser build, whose C++ library has no from_chars
// for doubles: the C library's strtod, which is correctly rounded there
// too, in the "C" locale that WebAssembly programs always run in; and the
// shortest text of a double found the way to_chars defines it, from the
// fewest digits that read back as the same double.
#include "base/decimal.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace rzl {

bool sy_decimal_to_double(const char* first, const char* last, double& value) {
  const std::string text(first, last);
  errno = 0;
  char* stop = nullptr;
  const double v = std::strtod(text.c_str(), &stop);
  if (errno == ERANGE) return false;
  value = v;
  return true;
}

std::string sy_double_to_shortest(double v) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  char buffer[64];
  int precision = 1;
  for (; precision < 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, v);
    if (std::strtod(buffer, nullptr) == v) break;
  }
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, v);
  // buffer: [-]d[.ddd]e±XX
  const std::string e_form = buffer;
  const bool negative = e_form[0] == '-';
  const std::size_t e = e_form.find('e');
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (e_form[i] != '.') digits += e_form[i];
  const int exponent = std::atoi(e_form.c_str() + e + 1);
  const int count = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent >= count - 1) {
    fixed = digits + std::string(static_cast<std::size_t>(exponent - count + 1), '0');
  } else if (exponent < 0) {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  if (negative) fixed = "-" + fixed;
  return fixed.size() <= e_form.size() ? fixed : e_form;
}

}  // namespace rzl
