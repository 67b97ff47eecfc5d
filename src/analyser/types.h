// Static type rules of the analyser, the ExprInfo record, and the
// bookkeeping of the statements' # identifiers.
//
// A type is the PmAddress of a TypeDescriptor; 0 is the unknown type, which
// an erroneous phrase carries and which every rule lets pass, so that one
// error does not cause others.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pm/pm.h"

namespace rzl {

// Modes of an expression, from the most to the least specific.
inline constexpr std::uint8_t MODE_VARIABLE = 0;    // can be assigned, passed to 'v'
inline constexpr std::uint8_t MODE_CONSTANT = 1;    // computable at compile time
inline constexpr std::uint8_t MODE_EXPRESSION = 2;  // anything else
inline constexpr std::uint8_t MODE_DEFAULT = 3;     // an empty argument

// What the parse of an expression tells its caller.
struct ExprInfo {
  PmAddress type = 0;  // 0: unknown
  std::uint8_t mode = MODE_VARIABLE;
};

// Capacity of the statement-identifier lists of one module.
inline constexpr int AN_MAX_DEFINED_IDS = 32675;
inline constexpr int AN_MAX_PENDING_REFS = 1000;

// A type text: "<float>", "<float>(4*4)", "<reference>(?)", ... Deep arrays
// are cut to fit, never written past the buffer.
inline constexpr int AN_TYPE_TEXT_SIZE = 128;
using TypeText = std::array<char, AN_TYPE_TEXT_SIZE>;

// Kind byte of a type as the rules see it (TypeKind values); 0 for type 0.
std::uint8_t an_type_kind(PmAddress type);

// Equivalence: equal addresses, either type unknown, two STRINGs of any
// length, or two arrays of equal extent (an open array matches any extent)
// whose element types are equivalent.
bool an_type_equal(PmAddress a, PmAddress b);

// A value of type `source` may be stored into, or passed as, `target`:
// equivalent types, or an INT source for a FLOAT target.
bool an_type_assignable(PmAddress target, PmAddress source);

// The type's text for a diagnostic, written into `text`.
void an_type_text(PmAddress type, TypeText& text);

// The context of a type mismatch: the expected type's text, the context
// separator, the found type's text.
std::string an_type_pair_text(PmAddress expected, PmAddress found);

// The text of a mode for a diagnostic: "<variable>", "<constant>",
// "<expression>", "<default>".
const char* an_mode_text(std::uint8_t mode);

// The text of an operator token for a diagnostic (">=" is "<anyop>").
const char* an_operator_text(std::int16_t op_token);

// Result of a binary operator (token kind `op_token`) at line/column; logs
// AN9012 on operand types the operator does not take. `result` may be the
// same record as `left` or `right`.
void an_binary_type(int line, int column, std::int16_t op_token,
                    const ExprInfo& left, const ExprInfo& right,
                    ExprInfo& result);

// Result of a sign; logs AN9002 when the operand is no number or vector.
// `result` may be the same record as `operand`.
void an_unary_type(int line, int column, std::int16_t op_token,
                   const ExprInfo& operand, ExprInfo& result);

// Records the # identifier of a geometry or part statement; AN9352 when it
// is already recorded in this module.
void an_register_id(int line, int column, int id);

// Records a reference to identifier `id` unless it is already defined.
void an_refer_id(int line, int column, int id);

// For the end-of-module check: whether `id` is defined, the pending
// references in the order recorded, and emptying both lists.
bool an_id_defined(int id);
int an_pending_ref_count();
void an_pending_ref(int index, int& id, int& line, int& column);
void an_clear_ids();

}  // namespace rzl
