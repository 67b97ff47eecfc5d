// The symbol table: scoped names, symbol entries and type descriptors in PM.
//
// Two scopes: level 0, the built-in scope filled once per run by st_init
// (catalogue routines, INPUT/OUTPUT/PI, the shared type descriptors), and
// level 1, the module scope opened afresh by st_open_module for every module.
//
// Entries, name texts, descriptors and bounds records live in PM and are
// part of the object module, so their layouts below are exact. Each scope is
// an unbalanced binary search tree ordered by st_name_compare plus a chain of
// its entries in order of insertion; both are stored in the entries exactly
// as a plain descent would build them. Beside them the table keeps in-memory
// indexes (a hash index for lookups, an ordered index that finds a new
// entry's parent) so that neither lookups nor insertions walk the tree.
//
// Sign convention: a positive PmAddress is relative to the module base; a
// negative one denotes something built by st_init, its magnitude being the
// address relative to the built-in base (0). Callers pass signed addresses
// on unchanged; every operation here switches the PM base itself
// (st_enter_base / st_leave_base) around each access.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"
#include "lang/catalogue.h"
#include "lang/value.h"
#include "pm/pm.h"

namespace rzl {

// ---------------------------------------------------------------------------
// Stored layouts (byte offsets, little-endian)

// SymEntry: 36 bytes.
inline constexpr std::int32_t SYM_ENTRY_SIZE = 36;
inline constexpr std::int32_t SYM_NAME = 0;     // int32: name text (negated in routine entries)
inline constexpr std::int32_t SYM_LEFT = 4;     // int32: lower names
inline constexpr std::int32_t SYM_RIGHT = 8;    // int32: equal or higher names
inline constexpr std::int32_t SYM_NEXT = 12;    // int32: next in order of insertion
inline constexpr std::int32_t SYM_CLASS = 16;   // uint8: SymClass; 17..19 zero
// Class data, offset 20..35; bytes a class does not use stay zero.
inline constexpr std::int32_t SYM_VAR_TYPE = 20;        // int32
inline constexpr std::int32_t SYM_VAR_ADDRESS = 24;     // int32
inline constexpr std::int32_t SYM_VAR_KIND = 28;        // uint8; 29..31 zero
inline constexpr std::int32_t SYM_VAR_DEFAULT = 32;     // int32: LIT node of a default
inline constexpr std::int32_t SYM_CONST_TYPE = 20;      // int32
inline constexpr std::int32_t SYM_CONST_VALUE = 24;     // int32: LIT node
inline constexpr std::int32_t SYM_LABEL_LIST = 20;      // int32
inline constexpr std::int32_t SYM_LABEL_CELL = 24;      // int32
inline constexpr std::int32_t SYM_LABEL_DEFINED = 28;   // int32
inline constexpr std::int32_t SYM_LABEL_REFERENCED = 32;  // int32
inline constexpr std::int32_t SYM_ROUTINE_NUMBER = 20;  // int16; 22..23 zero
inline constexpr std::int32_t SYM_ROUTINE_FLAGS = 24;   // int32
inline constexpr std::int32_t SYM_ROUTINE_CLASS = 28;   // uint8

// TypeDescriptor: 12 bytes.
inline constexpr std::int32_t TYPE_DESCRIPTOR_SIZE = 12;
inline constexpr std::int32_t TYPE_SIZE = 0;    // int32
inline constexpr std::int32_t TYPE_KIND = 4;    // uint8; 5..7 zero
inline constexpr std::int32_t TYPE_BOUNDS = 8;  // int32: ArrayBounds of an ARR

// ArrayBounds: 8 bytes.
inline constexpr std::int32_t ARRAY_BOUNDS_SIZE = 8;
inline constexpr std::int32_t BOUNDS_LOW = 0;      // int16
inline constexpr std::int32_t BOUNDS_HIGH = 2;     // int16
inline constexpr std::int32_t BOUNDS_ELEMENT = 4;  // int32: element TypeDescriptor

// ---------------------------------------------------------------------------
// Classes and kinds

// Class 0 (NONE) never occurs in a real entry; operations report it when
// there is no entry. The two catalogue placeholder rows carry it too.
enum class SymClass : std::uint8_t {
  NONE = 0,
  VAR = 1,
  CONST = 2,
  LABEL = 3,
  FUNC = 4,   // built-in function
  PROC = 5,   // built-in procedure
  MOD = 6,    // the module itself ("%module")
};

enum class VarKind : std::uint8_t {
  UNSET = 0,        // just entered, completed later by st_set_var
  DECLARED = 1,     // declared variable
  VALUE_PARAM = 2,  // value parameter
  VAR_PARAM = 3,    // VAR parameter (by reference)
  PREDEFINED = 4,   // INPUT, OUTPUT, PI
};

enum class TypeKind : std::uint8_t {
  NONE = 0,
  INT = 1,
  FLOAT = 2,
  STRING = 3,
  VECTOR = 4,
  REF = 5,
  FILE = 6,
  BOOL = 7,
  ARR = 8,
};

// Scope levels.
inline constexpr int ST_LEVEL_BUILTIN = 0;
inline constexpr int ST_LEVEL_MODULE = 1;

// Depth of the base-save stack of st_enter_base.
inline constexpr int ST_BASE_STACK_DEPTH = 16;

// ---------------------------------------------------------------------------
// In-memory copies handed out and taken by the operations

struct TypeDescriptor {
  std::int32_t size = 0;
  TypeKind kind = TypeKind::NONE;
  PmAddress bounds = 0;
};

// An array whose high bound is below its low bound is open (any extent).
struct ArrayBounds {
  std::int16_t low = 0;
  std::int16_t high = 0;
  PmAddress element = 0;
};

struct VarInfo {
  PmAddress type = 0;
  std::int32_t address = 0;
  VarKind var_kind = VarKind::UNSET;
  std::int32_t type_size = 0;    // out only: the type's size as int16
  PmAddress default_value = 0;   // LIT node of a value parameter's default
};

struct ConstInfo {
  PmAddress type = 0;
  std::int32_t type_size = 0;  // out only
  PmAddress literal = 0;       // LIT node of the value; 0 while it has none
                               // (in_const_value folds it)
};

struct LabelInfo {
  PmAddress statement_list = 0;
  PmAddress statement_cell = 0;
  std::int32_t defined = 0;
  std::int32_t referenced = 0;
};

struct RoutineInfo {
  std::int16_t number = 0;
  std::int32_t flags = 0;           // 1: foldable at compile time
  std::uint8_t routine_class = 0;   // ROUTINE_GEOMETRIC or ROUTINE_OTHER
};

// ---------------------------------------------------------------------------
// Shared type descriptors (negative addresses, set by st_init). Type identity
// of the basic kinds is identity of these addresses.

extern const PmAddress& st_type_int;
extern const PmAddress& st_type_float;
extern const PmAddress& st_type_string;   // STRING of size 0 (no length known)
extern const PmAddress& st_type_vector;
extern const PmAddress& st_type_ref;
extern const PmAddress& st_type_file;
extern const PmAddress& st_type_bool;
extern const PmAddress& st_type_matrix;   // ARR 1..4 of ARR 1..4 of FLOAT
extern const PmAddress& st_type_open_matrix_array;
extern const PmAddress& st_type_open_float_array;
extern const PmAddress& st_type_open_ref_array;
extern const PmAddress& st_type_open_vector_array;
extern const PmAddress& st_type_open_string_array;

// ---------------------------------------------------------------------------
// Set-up and scopes

// Builds the built-in scope; run once by compile_start while the PM base is
// 0 (symtab/builtins.cpp).
Status st_init();

// Opens the module scope for a new module (st_open_module_scope, after
// the module base is set): allocates the MOD entry "%module", the scope's
// root, and yields its address. Drops the previous module's indexes.
Status st_open_module(PmAddress& module_symbol);

// Opens the module scope of the module whose header pm_create_module has
// just built, and records the scope's root in the header.
Status st_open_module_scope();

// Opens the module scope over the entries of a module that was loaded from
// an object file rather than compiled: `root` is its stored root entry, and
// the stored insertion chain is indexed, so lookups and st_next_entry work
// as after compiling it. The entries must have been checked (no loops).
Status st_adopt_module(PmAddress root);

// Current scope level (0 during st_init, 1 afterwards).
int st_current_level();

// ---------------------------------------------------------------------------
// Names

// Case-insensitive comparison: 0 when equal, negative when a orders first.
// Folds a-z and the national letters { | } and Latin-1 å ä ö to upper case;
// the result is the difference of the first differing folded characters,
// each taken as a signed 8-bit value.
std::int16_t st_name_compare(const char* a, const char* b);

// Looks the name up in the module scope, then the built-in scope. Not found:
// cls NONE, entry 0, status 0.
Status st_lookup(std::string_view name, SymClass& cls, PmAddress& entry);

// Class and stored name text of an entry (pointer valid while its PM is).
Status st_get_entry(PmAddress entry, SymClass& cls, const char*& name);

// Walks the module scope in insertion order: entry 0 yields "%module", then
// each entry the one entered after it; past the end next = 0, cls = NONE.
Status st_next_entry(PmAddress entry, SymClass& cls, const char*& name,
                     PmAddress& next);

// ---------------------------------------------------------------------------
// Types

// Kinds 1, 2, 4, 5, 6, 7: the shared descriptor. Kind 3: st_type_string for
// length 0, else a new STRING descriptor of size length + 1. Kind 8: ST0034;
// other kinds: ST0044.
Status st_basic_type(std::int32_t kind, std::int32_t length, PmAddress& type);

// A new ARR descriptor (size = (high - low + 1) * element size) with its
// ArrayBounds. Note the argument order: high bound first.
Status st_array_type(std::int16_t high, std::int16_t low, PmAddress element,
                     PmAddress& type);

Status st_get_type(PmAddress type, TypeDescriptor& descriptor);

// A type as a declaration writes it: FLOAT, STRING*10, VECTOR(0:12),
// STRING(1:3)*10; "UNDEF" for type 0, "?" where a record cannot be read.
std::string st_type_text(PmAddress type);
Status st_get_bounds(PmAddress bounds, ArrayBounds& record);

// ---------------------------------------------------------------------------
// Variables

// Duplicate in the current scope: entry 0, ST0052 (existing VAR) or ST0062
// (other class), context = the existing entry's stored name.
Status st_new_var(std::string_view name, PmAddress type, VarKind var_kind,
                  std::int32_t address, PmAddress default_value,
                  PmAddress& entry);
Status st_get_var(PmAddress entry, VarInfo& info);        // ST0074, ST0084
// Only the type (what a use of the name needs), without reading its size.
Status st_get_var_type(PmAddress entry, PmAddress& type);  // ST0074, ST0084
Status st_set_var(PmAddress entry, const VarInfo& info);  // ST0074, ST0084

// ---------------------------------------------------------------------------
// Constants

// value may be null (type and value filled in later by st_set_const).
// Duplicates: ST0122 (existing CONST) or ST0062; bad value type: ST0114.
Status st_new_const(std::string_view name, const Value* value, PmAddress& entry);
// The type and the address of the value's LIT node.
Status st_get_const(PmAddress entry, ConstInfo& info);        // ST0074, ST0154
// Only the type (what a use of the name needs).
Status st_get_const_type(PmAddress entry, PmAddress& type);   // ST0074, ST0154
// Stores `value` in a new LIT node; the type follows the value.
Status st_set_const(PmAddress entry, const Value& value);     // + ST0114

// ---------------------------------------------------------------------------
// Labels

// Duplicates: ST0132 (existing LABEL) or ST0062.
Status st_new_label(std::string_view name, PmAddress& entry);
Status st_get_label(PmAddress entry, LabelInfo& info);        // ST0074, ST0144
Status st_set_label(PmAddress entry, const LabelInfo& info);  // ST0074, ST0144

// ---------------------------------------------------------------------------
// Routines

// Enters one catalogue row into the current scope without a duplicate check;
// entry and name addresses are stored negated. Used by st_init.
Status st_new_routine(const char* name, SymClass cls, std::int32_t flags,
                      std::uint8_t routine_class, std::int16_t number);
Status st_get_routine(PmAddress entry, RoutineInfo& info);  // ST0074, ST0104

// ---------------------------------------------------------------------------
// Internal operations (public for the catalogue and the tests)

// The entry of `name` in the scope of `level`, or 0.
PmAddress st_find_in_scope(std::string_view name, int level);

// Hangs a new entry (signed address) into the current scope's tree and
// insertion chain.
Status st_link_entry(PmAddress entry);

// Pushes the PM base (ST0094 when 16 are saved) and, for a negative address,
// switches to the built-in base. st_leave_base restores the saved base.
Status st_enter_base(PmAddress address);
Status st_leave_base();

// First step of st_init: level 0, the current PM base recorded as the
// built-in base, both scopes and their indexes emptied.
void st_begin_builtin_scope();

// Root entry of the scope of `level` (0 while the scope is empty).
PmAddress st_scope_root(int level);

}  // namespace rzl
