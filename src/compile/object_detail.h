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
};

struct BuiltinType {
  std::int32_t size = 0;
  std::uint8_t kind = 0;  // TypeKind
};

// Keyed by the magnitude of the (negative) address a module stores.
struct Builtins {
  std::unordered_map<std::int64_t, BuiltinEntry> entries;
  std::unordered_map<std::int64_t, BuiltinType> types;
};

// Filled by obj_init.
const Builtins& builtins();

// Texts as the language writes them, read from the module in PM.

}  // namespace rzl::object_detail
