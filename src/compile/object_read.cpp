// A sound module in PM: loading it, and what `info` reads from it through
// the compiler's own accessors.
#include <charconv>
#include <cstdio>
#include <string>

#include "compile/compile.h"
#include "eval/evaluator.h"
#include "lang/module.h"
#include "compile/object_read.h"
#include "compile/object_detail.h"
#include "pm/nodes.h"
#include "pm/object.h"
#include "symtab/symtab.h"

namespace rzl {

// Copies a module image into PM, then reads its header and formal parameters back out through the
// compiler's accessors. obj_load must succeed before obj_info, which takes no file and reads
// whatever module PM and the symbol table hold. Adopting the module's entries comes last because
// they must already be in PM, and obj_info needs that scope to resolve parameter symbols.
Status obj_load(std::span<const std::uint8_t> file) {
  if (Status st = obj_init(); st != 0) return st;
  // The length comes from the file size, not the stored prefix, so the file must be at least as
  // long as the prefix: with 4 bytes of it, 1028 bytes give 1024.
  const auto length = static_cast<std::int32_t>(file.size() - PM_OBJECT_LENGTH_SIZE);
  // PM-A must hold the built-in scope and the region below its last byte.
  const std::int64_t need = static_cast<std::int64_t>(pm_get_module_base()) + length + 8;
  // With base 1000 and length 1024, need is 2032; a PM of 2032 or less is restarted asking for
  // 2040. This must precede the load.
  if (need >= pm_get_size()) {
    // The built-in scope comes out the same.
    if (Status st = compile_start(static_cast<std::int32_t>(need + 8)); st != 0) return st;
  }
  if (Status st = pm_load_module(file.data() + PM_OBJECT_LENGTH_SIZE, length); st != 0) return st;
  // The loaded module's entries become the module scope.
  return st_adopt_module(pm_get_i32(pm_ptr(0), MH_SYMBOLS));
}

// An unrecognised code gives "unknown", so callers can print the result without a null check.
const char* obj_type_word(std::uint8_t type) {
  const std::string_view word = module_type_word(type);
  return word.empty() ? "unknown" : word.data();  // the words are literals
}

const char* obj_attribute_word(std::uint8_t attribute) {
  const std::string_view word = module_attribute_word(attribute);
  return word.empty() ? "unknown" : word.data();
}

using namespace object_detail;

Status obj_info(ObjInfo& info) {
  ModuleInfo m;
  if (Status st = pm_get_module_info(m); st != 0) return st;
  info = ObjInfo{};
  info.name = m.name.data();
  info.type = m.type;
  info.attribute = m.attribute;
  info.highest_id = m.highest_id;
  info.data_size = m.data_size;
  info.version = m.system_data.version;
  info.revision = m.system_data.revision;
  info.level = m.system_data.level;
  // A field filled to its last byte has no NUL, so the length is capped at the field size.
  auto text = [](const auto& field) { return std::string(field.data(), strnlen(field.data(), field.size())); };
  info.platform = text(m.system_data.platform);
  info.platform_major = text(m.system_data.major_version);
  info.platform_minor = text(m.system_data.minor_version);

  PmAddress cell = 0;
  if (m.params != 0) {
    if (Status st = pm_get_first_cell(m.params, cell); st != 0) return st;
  }
  while (cell != 0) {
    PmAddress param = 0;
    // The call moves cell on to the next cell, and 0 ends the loop.
    if (Status st = pm_get_list_cell(cell, cell, param); st != 0) return st;
    std::uint8_t* node = nullptr;
    pm_get_param_node(param, node);
    ObjParam p;
    const PmAddress symbol = pm_get_i32(node, PARAM_SYMBOL);
    SymClass cls = SymClass::NONE;
    const char* name = nullptr;
    if (Status st = st_get_entry(symbol, cls, name); st != 0) return st;
    p.name = name;
    VarInfo var;
    if (Status st = st_get_var(symbol, var); st != 0) return st;
    p.type = st_type_text(var.type);
    p.by_reference = var.var_kind == VarKind::VAR_PARAM;
    // Without a default, default_tag stays 0, which is how callers tell.
    if (var.default_value != 0) {
      Value v;
      PmAddress v_type = 0;
      if (Status st = inevex(var.default_value, v, v_type); st != 0) return st;
      p.default_text = in_literal_text(v);
      p.default_tag = v.tag;
      // Copied for every tag, but meaningful only when default_tag is VAL_INT.
      p.default_int = v.i;
      if (v.tag == VAL_FLOAT) p.default_reals = {v.f};
      if (v.tag == VAL_VECTOR) p.default_reals = {v.v.x, v.v.y, v.v.z};
      if (v.tag == VAL_STRING) p.default_string = v.s.data();
      for (int k = 0; v.tag == VAL_REF && k < v.ref_count && k < VALUE_MAX_REF; ++k)
        p.default_ref.emplace_back(v.ref[k].first, v.ref[k].second);
    }
    const char* prompt = nullptr;
    pm_get_string(pm_get_i32(node, PARAM_PROMPT), prompt);
    // A std::string cannot be built from a null pointer, so a missing prompt becomes empty.
    p.prompt = prompt != nullptr ? prompt : "";
    info.params.push_back(std::move(p));
  }
  return 0;
}

}  // namespace rzl
