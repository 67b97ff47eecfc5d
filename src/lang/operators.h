// Operators: the codes the tree stores for them and their spellings.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rzl {

// Operator codes of BIN_EXPR and UNARY_EXPR. UNARY_EXPR uses OP_NOT and
// OP_MINUS (negation); BIN_EXPR the others, OP_MINUS meaning subtraction.
inline constexpr std::uint8_t OP_GT = 1;     // >
inline constexpr std::uint8_t OP_GE = 2;     // >=
inline constexpr std::uint8_t OP_EQ = 3;     // =
inline constexpr std::uint8_t OP_NE = 4;     // <>
inline constexpr std::uint8_t OP_LT = 5;     // <
inline constexpr std::uint8_t OP_LE = 6;     // <=
inline constexpr std::uint8_t OP_NOT = 7;    // NOT
inline constexpr std::uint8_t OP_AND = 8;    // AND
inline constexpr std::uint8_t OP_OR = 9;     // OR
inline constexpr std::uint8_t OP_PLUS = 10;  // +
inline constexpr std::uint8_t OP_MINUS = 11; // - (binary and unary)
inline constexpr std::uint8_t OP_DIV = 12;   // /
inline constexpr std::uint8_t OP_MUL = 13;   // *
inline constexpr std::uint8_t OP_POW = 14;   // **

// Spellings by code; "" for 0.
inline constexpr std::array<std::string_view, 15> OP_SPELLINGS{
    "", ">", ">=", "=", "<>", "<", "<=", "NOT", "AND", "OR", "+", "-", "/", "*", "**"};

// Whether `op` is the code of a binary operator (every code but NOT).
constexpr bool op_is_binary(std::uint8_t op) { return op >= OP_GT && op <= OP_POW && op != OP_NOT; }

// The spelling of a binary operator; "" for any other code.
constexpr std::string_view op_binary_spelling(std::uint8_t op) {
  return op_is_binary(op) ? OP_SPELLINGS[op] : std::string_view{};
}

}  // namespace rzl
