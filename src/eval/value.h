// Typed compile-time values and their arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "pm/pm.h"

namespace rzl {

// Type tags of a Value; the tag mirrors the kind of the type descriptor
// that travels with it.
inline constexpr std::uint8_t VAL_NONE = 0;    // argument left out of a call
inline constexpr std::uint8_t VAL_INT = 1;
inline constexpr std::uint8_t VAL_FLOAT = 2;
inline constexpr std::uint8_t VAL_STRING = 3;
inline constexpr std::uint8_t VAL_VECTOR = 4;
inline constexpr std::uint8_t VAL_REF = 5;

inline constexpr int VALUE_MAX_TEXT = 132;  // characters of a folded text
inline constexpr int VALUE_MAX_REF = 10;    // pairs of a reference value

struct RefPair {
  std::int16_t first = 0;
  std::int16_t second = 0;
};

struct Vector3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// A fixed-size record: the tag selects which payload is meaningful. The
// pairs of a REF value occupy ref[0 .. ref_count-1] in order; holding them
// in consecutive places (instead of linking them through pointers into the
// record) keeps the record trivially copyable.
struct Value {
  std::uint8_t tag = VAL_NONE;
  std::int32_t i = 0;                         // INT (and BOOL)
  double f = 0.0;                             // FLOAT
  std::array<char, VALUE_MAX_TEXT + 1> s{};  // STRING, NUL-terminated
  Vector3 v{};                                // VECTOR
  std::uint8_t ref_count = 0;                 // REF: 1 .. 10
  std::array<RefPair, VALUE_MAX_REF> ref{};   // REF pairs in source order
};

// ---- Arithmetic ----------------------------------------------------------
// Every Value travels with the PmAddress of its type descriptor; the
// operations decide on the descriptor. Failures are pushed with the
// operator as context (" + ", " - ", " * ", " / ", " ** ") and leave the
// result undefined. Vector results follow the module's dimension: z is 0 in
// a 2D module. INT arithmetic wraps around in 32-bit two's complement.

// 1 when the two types are equal (same address, either 0, both STRING, or
// ARR of equal fixed spans and equal element types), 0 otherwise.
int in_types_equal(PmAddress a, PmAddress b);

// Widens an INT value to FLOAT in place when `required` is FLOAT: 0 when
// the value is now of the required kind, -3 when no widening applies. The
// integer payload is left as it was.
Status in_int_to_float(Value& value, PmAddress& type, PmAddress required);

Status in_add(const Value& left, PmAddress left_type, const Value& right,
              PmAddress right_type, Value& result, PmAddress& result_type);
Status in_sub(const Value& left, PmAddress left_type, const Value& right,
              PmAddress right_type, Value& result, PmAddress& result_type);
Status in_mul(const Value& left, PmAddress left_type, const Value& right,
              PmAddress right_type, Value& result, PmAddress& result_type);
// Always FLOAT, also for INT / INT.
Status in_div(const Value& left, PmAddress left_type, const Value& right,
              PmAddress right_type, Value& result, PmAddress& result_type);
// Always FLOAT; a negative base with a FLOAT exponent fails with IN3153.
Status in_pow(const Value& left, PmAddress left_type, const Value& right,
              PmAddress right_type, Value& result, PmAddress& result_type);

// Negates in place: INT (wrapping), FLOAT, VECTOR.
Status in_neg(Value& value, PmAddress type);

// ---- Texts ----------------------------------------------------------------

// A FLOAT as the language writes a literal, in the shortest form that reads
// back exactly: "2.5", "10.0", "1.0E-5".
std::string in_real_text(double v);

// A value as the language writes it: 10, 2.5, "te""xt", VEC(1.0, 2.0, 3.0),
// #1.2##3.1; "?" for a tag without a literal form.
std::string in_literal_text(const Value& v);

}  // namespace rzl
