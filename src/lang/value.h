// Value: a compile-time value of the language, as literals write it and
// the evaluator folds it. Its arithmetic lives with the evaluator
// (eval/value.h), which decides on the type descriptors in program memory.
#pragma once

#include <array>
#include <cstdint>

#include "lang/tokens.h"

namespace rzl {

// Type tags of a Value; the tag mirrors the kind of the type descriptor
// that travels with it.
inline constexpr std::uint8_t VAL_NONE = 0;    // argument left out of a call
inline constexpr std::uint8_t VAL_INT = 1;
inline constexpr std::uint8_t VAL_FLOAT = 2;
inline constexpr std::uint8_t VAL_STRING = 3;
inline constexpr std::uint8_t VAL_VECTOR = 4;
inline constexpr std::uint8_t VAL_REF = 5;

inline constexpr int VALUE_MAX_TEXT = AS_MAX_STRING;  // characters of a folded text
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

}  // namespace rzl
