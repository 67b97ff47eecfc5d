// The catalogue of built-in routines and their signature strings, and the
// named parameters of geometry and part statements.
//
// st_init (declared in symtab/symtab.h) enters the four groups of rows in order,
// interleaved with the shared descriptors, the predefined array types and the
// predefined variables INPUT, OUTPUT and PI. That order and the sizes of the
// allocations fix the address of every built-in entry and type, which object
// modules refer to, so rows must never be reordered, added or removed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "lang/letters.h"

namespace rzl {

// What a catalogue row names; the numbers are those of the symbol classes
// the entries get (SymClass of symtab/symtab.h).
enum class CatalogueKind : std::uint8_t {
  NONE = 0,  // a placeholder row
  FUNC = 4,  // a built-in function
  PROC = 5,  // a built-in procedure
};

// Routine classes of catalogue rows.
inline constexpr std::uint8_t ROUTINE_GEOMETRIC = 1;
inline constexpr std::uint8_t ROUTINE_OTHER = 2;

struct CatalogueRow {
  std::string_view name;       // upper case, as the language spells it
  CatalogueKind cls;            // FUNC or PROC (NONE for the placeholders)
  std::int32_t flags;          // 1: foldable at compile time
  std::uint8_t routine_class;  // ROUTINE_GEOMETRIC or ROUTINE_OTHER
  std::int16_t number;         // key of the signature, 1..313
};

inline constexpr int ST_CATALOGUE_GROUPS = 4;
inline constexpr int ST_SIGNATURE_COUNT = 314;  // routine numbers 0..313

// Rows of group 1..4 in order of entry.
std::span<const CatalogueRow> st_catalogue_group(int group);

// Signature string of a routine number; "" for 0, 22, 267 and numbers
// outside 0..313.
std::string_view st_signature(int number);

// Routine numbers with a statement form of their own.
inline constexpr std::int16_t ROUTINE_PART = 19;
inline constexpr std::int16_t ROUTINE_SET = 65;
inline constexpr std::int16_t ROUTINE_SET_BASIC = 201;

// Routine numbers that the compiler computes at compile time (the numeric
// functions 29 to 41, the vector and text functions).
inline constexpr std::int16_t ROUTINE_ARCCOS = 29;
inline constexpr std::int16_t ROUTINE_ARCSIN = 30;
inline constexpr std::int16_t ROUTINE_ARCTAN = 31;
inline constexpr std::int16_t ROUTINE_COS = 32;
inline constexpr std::int16_t ROUTINE_SIN = 33;
inline constexpr std::int16_t ROUTINE_TAN = 34;
inline constexpr std::int16_t ROUTINE_LN = 35;
inline constexpr std::int16_t ROUTINE_LOG = 36;
inline constexpr std::int16_t ROUTINE_SQRT = 37;
inline constexpr std::int16_t ROUTINE_ABS = 38;
inline constexpr std::int16_t ROUTINE_FRAC = 39;
inline constexpr std::int16_t ROUTINE_ROUND = 40;
inline constexpr std::int16_t ROUTINE_TRUNC = 41;
inline constexpr std::int16_t ROUTINE_VECP = 57;
inline constexpr std::int16_t ROUTINE_VEC = 64;
inline constexpr std::int16_t ROUTINE_ASCII = 70;
inline constexpr std::int16_t ROUTINE_STR = 71;
inline constexpr std::int16_t ROUTINE_CHR = 72;
inline constexpr std::int16_t ROUTINE_VAL = 73;
inline constexpr std::int16_t ROUTINE_LENGTH = 74;
inline constexpr std::int16_t ROUTINE_SUBSTR = 75;

// The routines of MACRO modules: refused in every other kind of module.
inline constexpr std::int16_t ROUTINE_ADD_RZL = 213;
inline constexpr std::int16_t ROUTINE_GETP_RZL = 215;
inline constexpr std::int16_t ROUTINE_UPDP_RZL = 216;
inline constexpr std::int16_t ROUTINE_UPDPP_RZL = 244;
inline constexpr std::array<std::int16_t, 4> ROUTINES_MACRO_ONLY{ROUTINE_ADD_RZL, ROUTINE_GETP_RZL,
                                                                ROUTINE_UPDP_RZL, ROUTINE_UPDPP_RZL};
constexpr bool routine_is_macro_only(std::int16_t number) {
  for (const std::int16_t n : ROUTINES_MACRO_ONLY)
    if (n == number) return true;
  return false;
}

// Named parameters (PEN = 2, LEVEL = 10, ...) of geometry and part
// statements, SET and SET_BASIC: a fixed table of 25 attributes.
inline constexpr int NP_INT = 1;    // value types of named parameters
inline constexpr int NP_FLOAT = 2;

struct NamedParamRow {
  std::string_view name;
  std::uint8_t code;   // stored in the tree; equal to the row number
  int value_type;      // NP_INT or NP_FLOAT
  bool in_geometry;    // accepted in a GEOMETRY (3D) module
};

// The 25 rows in code order (row i has code i + 1).
std::span<const NamedParamRow> st_named_params();

// The codes routine `number` accepts, bit c for code c: five go with every
// routine, some routines accept a few more, all others accept all 25.
std::uint32_t st_named_param_mask(std::int16_t number);

// The row named `name` (any case), or nullptr.
const NamedParamRow* st_find_named_param(const char* name);

// Offsets of the predefined variables in the predefined-variable area.
inline constexpr std::int32_t ST_INPUT_ADDRESS = 0;
inline constexpr std::int32_t ST_OUTPUT_ADDRESS = 16;
inline constexpr std::int32_t ST_PI_ADDRESS = 32;

// The predefined variables of every module, in the order the built-in
// scope enters them.
struct PredefinedVariable {
  std::string_view name;
  std::int32_t address;  // in the predefined-variable area
  bool read_only;        // a constant value (PI); OUTPUT is assigned
};
inline constexpr std::array<PredefinedVariable, 3> PREDEFINED{{
    {"INPUT", ST_INPUT_ADDRESS, false},
    {"OUTPUT", ST_OUTPUT_ADDRESS, false},
    {"PI", ST_PI_ADDRESS, true},
}};

// The predefined variable named `name` (any case), or nullptr.
constexpr const PredefinedVariable* lang_predefined(std::string_view name) {
  for (const PredefinedVariable& v : PREDEFINED)
    if (lang_same_name(v.name, name)) return &v;
  return nullptr;
}

}  // namespace rzl
