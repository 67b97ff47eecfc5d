// The compile-time implementations of the foldable standard functions.
//
// Each reads its arguments from the frame's slots 1..3, already widened and
// completed with the signature's defaults, and writes the payload of the
// result, whose tag the evaluator set from the signature. Angles are in
// degrees.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "eval/evaluator.h"
#include "pm/nodes.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

constexpr double DEGREE = 0.005555555555555556;  // 1/180

bool is_2d() { return in_module_type() == IN_MODULE_2D; }

const char* text_of(const ValueSlot& slot) { return slot.value.s.data(); }

std::size_t length_of(const char* text) {
  return strnlen(text, VALUE_MAX_TEXT);
}

// STR: widths and precisions beyond these are taken as these. The first
// 132 characters of the formatted number are the same either way (a double
// has at most 1074 significant decimals and 309 integer digits), and the
// formatter never sees a field too wide to count.
constexpr std::int64_t STR_MAX_WIDTH = 2000;
constexpr std::int64_t STR_MAX_PRECISION = 1100;

int clamp_to(std::int64_t v, std::int64_t limit) {
  if (v > limit) return static_cast<int>(limit);
  if (v < -limit) return static_cast<int>(-limit);
  return static_cast<int>(v);
}

}  // namespace

// Saturates instead of converting a value the 32-bit range cannot hold.
std::int32_t in_trunc(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

// Half away from zero: x + 0.5 (or x - 0.5) truncated toward zero.
std::int32_t in_round(double x) {
  if (std::isnan(x)) return 0;
  return in_trunc(x >= 0.0 ? x + 0.5 : x - 0.5);
}

// The argument's slot holds it widened to FLOAT; an argument that was
// written as an INT gives an INT result. (Folding the argument a second
// time from the call would give the same value at twice the cost, which
// doubles with every ABS nested inside it.)
Status in_abs(const ValueSlot* frame, int n, Value& result, PmAddress& type) {
  if (n < 1) return erpush("IN3173", "");
  const ValueSlot& arg = frame[1];
  result = Value{};
  if (arg.widened || arg.type == st_type_int) {
    // Computed on unsigned values: the most negative INT stays itself.
    std::uint32_t u = static_cast<std::uint32_t>(arg.value.i);
    result.tag = VAL_INT;
    result.i = static_cast<std::int32_t>(arg.value.i < 0 ? 0u - u : u);
    type = st_type_int;
  } else if (arg.type == st_type_float) {
    result.tag = VAL_FLOAT;
    result.f = std::fabs(arg.value.f);
    type = st_type_float;
  } else {
    return erpush("IN3183", "");
  }
  return 0;
}

Status in_vec(const ValueSlot* frame, Value& result) {
  result.v = {frame[1].value.f, frame[2].value.f,
              is_2d() ? 0.0 : frame[3].value.f};
  return 0;
}

// Polar form: radius, angle in degrees, and z in a 3D module.
Status in_vecp(const ValueSlot* frame, Value& result) {
  const double r = frame[1].value.f;
  const double a = frame[2].value.f;
  const double pi = in_pi();
  result.v = {std::cos(pi * a * DEGREE) * r, std::sin(pi * a * DEGREE) * r,
              is_2d() ? 0.0 : frame[3].value.f};
  return 0;
}

// The code 0 gives the empty text.
Status in_chr(const ValueSlot* frame, Value& result) {
  std::int32_t code = frame[1].value.i;
  if (code < 0 || code > 255) return erpush("IN2092", "CHR");
  result.s[0] = static_cast<char>(static_cast<unsigned char>(code));
  result.s[1] = '\0';
  return 0;
}

// The first character as a signed 8-bit number; 0 for the empty text.
Status in_ascii(const ValueSlot* frame, Value& result) {
  result.i = static_cast<std::int8_t>(
      static_cast<unsigned char>(text_of(frame[1])[0]));
  return 0;
}

// The formatted number, cut to the 132 characters a text holds.
Status in_str(const ValueSlot* frame, Value& result) {
  int width = clamp_to(frame[2].value.i, STR_MAX_WIDTH);
  int precision = clamp_to(frame[3].value.i, STR_MAX_PRECISION);
  RealFormat format;
  in_real_format(width, precision, format);
  int n = std::snprintf(result.s.data(), result.s.size(), format.data(),
                        frame[1].value.f);
  if (n < 0) result.s[0] = '\0';
  return 0;
}

// Read as "%lf" reads: leading blanks skipped, stops at the first character
// that cannot continue the number; nothing readable gives 0.0.
Status in_val(const ValueSlot* frame, Value& result) {
  double d = 0.0;
  if (std::sscanf(text_of(frame[1]), "%lf", &d) != 1) d = 0.0;
  result.f = d;
  return 0;
}

Status in_length(const ValueSlot* frame, Value& result) {
  result.i = static_cast<std::int32_t>(length_of(text_of(frame[1])));
  return 0;
}

// Text s, start p (from 1), count n; a count outside 1 .. rest takes the
// rest of the text.
Status in_substr(const ValueSlot* frame, Value& result) {
  const char* s = text_of(frame[1]);
  std::int64_t len = static_cast<std::int64_t>(length_of(s));
  std::int64_t p = frame[2].value.i;
  std::int64_t n = frame[3].value.i;
  if (p < 1) p = 1;
  result.s[0] = '\0';
  if (len < p) return 0;
  std::int64_t m = len - p + 1;
  if (n > m || n < 1) n = m;
  std::memcpy(result.s.data(), s + (p - 1), static_cast<std::size_t>(n));
  result.s[static_cast<std::size_t>(n)] = '\0';
  return 0;
}

void in_real_format(int width, int precision, RealFormat& format) {
  char* out = format.data();
  const std::size_t size = format.size();
  if (width == 0) {
    std::snprintf(out, size, "%%lf");
  } else if (precision >= 0) {
    std::snprintf(out, size, "%%%d.%dlf", width, precision);
  } else if (precision == -1) {
    // Exponent notation: as many decimals as the width leaves, at most 13.
    std::int64_t e = static_cast<std::int64_t>(width) - 7;
    if (e > 13) e = 13;
    if (e >= 0)
      std::snprintf(out, size, "%%%d.%dle", width, static_cast<int>(e));
    else
      std::snprintf(out, size, "%%%dle", width);
  } else {
    std::snprintf(out, size, "%%%dlf", width);
  }
}

}  // namespace rzl
