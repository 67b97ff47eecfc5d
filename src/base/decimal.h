// Decimal numbers read from text, the same on every platform: correctly
// rounded, independent of the locale.
#pragma once

#include <string>

namespace rzl {

// The double nearest to the decimal number first .. last (digits, an
// optional point and an optional exponent, as the caller has checked).
// False when the number is beyond the range of doubles.
bool sy_decimal_to_double(const char* first, const char* last, double& value);

// The shortest text that reads back as `v` (as std::to_chars writes it:
// fixed or exponent form, whichever is shorter, fixed on a tie; "inf",
// "nan").
std::string sy_double_to_shortest(double v);

}  // namespace rzl
