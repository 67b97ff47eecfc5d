// st_init: the built-in scope, filled once per run with the catalogue's
// routines (lang/catalogue.h), the shared type descriptors, the predefined
// array types and the predefined variables INPUT, OUTPUT and PI.
//
// The order of the steps below, of the catalogue's groups and of the rows
// within them fixes the PM address of every built-in entry and type. Object
// modules refer to those addresses, so nothing here may be reordered: with
// the allocator's 8-byte rounding the built-in scope spans absolute PM 8 to
// 16800.
#include <array>
#include <cstring>

#include "lang/catalogue.h"
#include "symtab/symtab.h"

namespace rzl {

static_assert(static_cast<int>(CatalogueKind::NONE) == static_cast<int>(SymClass::NONE) &&
              static_cast<int>(CatalogueKind::FUNC) == static_cast<int>(SymClass::FUNC) &&
              static_cast<int>(CatalogueKind::PROC) == static_cast<int>(SymClass::PROC));

namespace {

// Shared descriptors and predefined array types, negative addresses.
struct CatalogueState {
  PmAddress type_int = 0;
  PmAddress type_float = 0;
  PmAddress type_string = 0;
  PmAddress type_vector = 0;
  PmAddress type_ref = 0;
  PmAddress type_file = 0;
  PmAddress type_bool = 0;
  PmAddress type_matrix = 0;
  PmAddress type_open_matrix_array = 0;
  PmAddress type_open_float_array = 0;
  PmAddress type_open_ref_array = 0;
  PmAddress type_open_vector_array = 0;
  PmAddress type_open_string_array = 0;
};

CatalogueState cat;

Status enter_group(int group) {
  for (const CatalogueRow& row : st_catalogue_group(group)) {
    // Names are NUL-terminated literals of the catalogue tables.
    if (Status s = st_new_routine(row.name.data(), static_cast<SymClass>(row.cls), row.flags, row.routine_class, row.number);
        s != 0) {
      return s;
    }
  }
  return 0;
}

// A 12-byte descriptor with bounds 0; yields its negated address.
Status shared_descriptor(std::int32_t size, TypeKind kind, PmAddress& global) {
  PmAddress d = 0;
  if (Status s = pm_alloc(TYPE_DESCRIPTOR_SIZE, d); s != 0) return s;
  std::uint8_t* p = pm_ptr(d);
  if (p == nullptr) return -4;  // PM0034 already pushed
  std::memset(p, 0, 16);  // the descriptor and its rounding
  pm_put_i32(p, TYPE_SIZE, size);
  pm_put_u8(p, TYPE_KIND, static_cast<std::uint8_t>(kind));
  global = -d;
  return 0;
}

// An array type of the built-in scope; yields its negated address.
Status builtin_array(std::int16_t high, std::int16_t low, PmAddress element, PmAddress& global) {
  PmAddress d = 0;
  if (Status s = st_array_type(high, low, element, d); s != 0) return s;
  global = -d;
  return 0;
}

// Predefined open arrays: low bound 10, high bound 0.
constexpr std::int16_t OPEN_LOW = 10;
constexpr std::int16_t OPEN_HIGH = 0;

}  // namespace

const PmAddress& st_type_int = cat.type_int;
const PmAddress& st_type_float = cat.type_float;
const PmAddress& st_type_string = cat.type_string;
const PmAddress& st_type_vector = cat.type_vector;
const PmAddress& st_type_ref = cat.type_ref;
const PmAddress& st_type_file = cat.type_file;
const PmAddress& st_type_bool = cat.type_bool;
const PmAddress& st_type_matrix = cat.type_matrix;
const PmAddress& st_type_open_matrix_array = cat.type_open_matrix_array;
const PmAddress& st_type_open_float_array = cat.type_open_float_array;
const PmAddress& st_type_open_ref_array = cat.type_open_ref_array;
const PmAddress& st_type_open_vector_array = cat.type_open_vector_array;
const PmAddress& st_type_open_string_array = cat.type_open_string_array;

Status st_init() {
  cat = CatalogueState{};
  st_begin_builtin_scope();

  if (Status s = enter_group(1); s != 0) return s;

  struct Shared {
    std::int32_t size;
    TypeKind kind;
    PmAddress& global;
  };
  const std::array<Shared, 7> shared{{
      {4, TypeKind::INT, cat.type_int},
      {8, TypeKind::FLOAT, cat.type_float},
      {24, TypeKind::VECTOR, cat.type_vector},
      {80, TypeKind::REF, cat.type_ref},
      {16, TypeKind::FILE, cat.type_file},
      {0, TypeKind::STRING, cat.type_string},
      {4, TypeKind::BOOL, cat.type_bool},
  }};
  for (const Shared& d : shared) {
    if (Status s = shared_descriptor(d.size, d.kind, d.global); s != 0) return s;
  }

  PmAddress entry = 0;
  if (Status s = st_new_var(PREDEFINED[0].name, st_type_file, VarKind::PREDEFINED, PREDEFINED[0].address, 0, entry);
      s != 0) {
    return s;
  }
  if (Status s = st_new_var(PREDEFINED[1].name, st_type_file, VarKind::PREDEFINED, PREDEFINED[1].address, 0, entry);
      s != 0) {
    return s;
  }

  if (Status s = enter_group(2); s != 0) return s;

  PmAddress row = 0;  // ARR 1..4 OF FLOAT, the matrix's row type
  if (Status s = builtin_array(4, 1, st_type_float, row); s != 0) return s;
  if (Status s = builtin_array(4, 1, row, cat.type_matrix); s != 0) return s;
  if (Status s = builtin_array(OPEN_HIGH, OPEN_LOW, st_type_matrix, cat.type_open_matrix_array); s != 0) return s;
  if (Status s = builtin_array(OPEN_HIGH, OPEN_LOW, st_type_float, cat.type_open_float_array); s != 0) return s;
  if (Status s = builtin_array(OPEN_HIGH, OPEN_LOW, st_type_ref, cat.type_open_ref_array); s != 0) return s;

  if (Status s = enter_group(3); s != 0) return s;

  if (Status s = builtin_array(OPEN_HIGH, OPEN_LOW, st_type_vector, cat.type_open_vector_array); s != 0) return s;
  if (Status s = builtin_array(OPEN_HIGH, OPEN_LOW, st_type_string, cat.type_open_string_array); s != 0) return s;

  if (Status s = st_new_var(PREDEFINED[2].name, st_type_float, VarKind::PREDEFINED, PREDEFINED[2].address, 0, entry);
      s != 0) {
    return s;
  }

  return enter_group(4);
}

}  // namespace rzl
