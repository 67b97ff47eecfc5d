// What the object reader's parts share beyond its interface: the built-in scope
// as the checker and the comparison see it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "eval/value.h"
#include "pm/pm.h"

namespace rzl::object_detail {

struct BuiltinEntry {
  std::uint8_t cls = 0;            // SymClass
  std::int16_t number = 0;         // routine number of FUNC and PROC
  std::uint8_t routine_class = 0;
  std::string name;
  // What a module's use of the entry gives, asked of the symbol table and
  // the signatures once, at set-up, so that readers on other threads only
  // read: a VAR's or CONST's type, a FUNC's result type (0: none or not
  // known), and a CONST's string value ("" when it has none).
  PmAddress type = 0;
  std::string string_value;
};

struct BuiltinType {
  std::int32_t size = 0;
  std::uint8_t kind = 0;  // TypeKind
  std::string text;            // st_type_text
  bool shown = false;          // the text is a type's ("", "UNDEF" and "?" are none)
  std::uint8_t plain = 0;      // plain_operand_kind of the text as given
  std::uint8_t plain_dims = 0; // ... of the text with "(dims)" after it
};

// Keyed by the magnitude of the (negative) address a module stores.
struct Builtins {
  std::unordered_map<std::int64_t, BuiltinEntry> entries;
  std::unordered_map<std::int64_t, BuiltinType> types;
};

// Filled by obj_init, and not changed after it: safe to read on any
// thread once obj_init has returned.
const Builtins& builtins();

// Texts as the language writes them, read from the module in PM.

}  // namespace rzl::object_detail
