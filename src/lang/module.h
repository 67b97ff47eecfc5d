// The kinds of module: the type (GEOMETRY, a 3D module, or DRAWING, 2D) and
// the attribute (LOCAL, GLOBAL, BASIC, MACRO) a module header names, with
// the codes the object module stores and the words the language spells
// them with. One table; every tool that prints a kind reads its word here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "lang/tokens.h"

namespace rzl {

// Module types and attributes as stored in the header.
inline constexpr std::uint8_t MODULE_TYPE_2D = 2;  // DRAWING
inline constexpr std::uint8_t MODULE_TYPE_3D = 3;  // GEOMETRY (default)
inline constexpr std::uint8_t MODULE_LOCAL = 1;    // default
inline constexpr std::uint8_t MODULE_GLOBAL = 2;
inline constexpr std::uint8_t MODULE_BASIC = 3;
inline constexpr std::uint8_t MODULE_MACRO = 4;

enum class ModuleKind : std::uint8_t {
  type,       // the header's type byte
  attribute,  // the header's attribute byte
};

struct ModuleWord {
  std::string_view word;  // as the language spells it
  TokenKind keyword;
  ModuleKind kind;
  std::uint8_t code;      // MODULE_TYPE_... or MODULE_...
};

inline constexpr std::array<ModuleWord, 6> MODULE_WORDS{{
    {"GEOMETRY", TK_GEOMETRY, ModuleKind::type, MODULE_TYPE_3D},
    {"DRAWING", TK_DRAWING, ModuleKind::type, MODULE_TYPE_2D},
    {"LOCAL", TK_LOCAL, ModuleKind::attribute, MODULE_LOCAL},
    {"GLOBAL", TK_GLOBAL, ModuleKind::attribute, MODULE_GLOBAL},
    {"BASIC", TK_BASIC, ModuleKind::attribute, MODULE_BASIC},
    {"MACRO", TK_MACRO, ModuleKind::attribute, MODULE_MACRO},
}};

// The word of a stored type or attribute code; "" for a code the language
// has no word for.
constexpr std::string_view module_word(ModuleKind kind, std::uint8_t code) {
  for (const ModuleWord& w : MODULE_WORDS)
    if (w.kind == kind && w.code == code) return w.word;
  return "";
}
constexpr std::string_view module_type_word(std::uint8_t type) { return module_word(ModuleKind::type, type); }
constexpr std::string_view module_attribute_word(std::uint8_t attribute) {
  return module_word(ModuleKind::attribute, attribute);
}

}  // namespace rzl
