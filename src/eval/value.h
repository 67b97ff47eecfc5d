// Typed compile-time values and their arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "lang/value.h"
#include "pm/pm.h"

namespace rzl {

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
