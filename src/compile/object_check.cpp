// The object-module checker.
//
// The file is read as bytes; PM is only asked for the built-in scope. Every
// link is checked against the region before it is followed, and every block
// reached is claimed in a map of the region's 8-byte slots: a tree node, list
// cell or reference link reached a second time is a loop or a shared node,
// and a block that overlaps another one is reported. Symbol entries, type
// descriptors, bounds and texts may be shared. The walk keeps its own work
// list, so no nesting in the file makes the checker itself recurse; every
// block is looked at once, texts are at most a string literal long, so the
// time is linear in the size of the file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compile/compile.h"
#include "compile/library.h"
#include "compile/object_read.h"
#include "compile/object_detail.h"
#include "eval/evaluator.h"
#include "eval/signature.h"
#include "pm/nodes.h"
#include "pm/object.h"
#include "lang/catalogue.h"
#include "symtab/symtab.h"

namespace rzl {

namespace object_detail {

namespace {

// Filled by obj_init and only read afterwards. The keys are positive addresses, so the built-in
// link -40 is looked up as 40.
Builtins g_builtins;
// Set at the very end of obj_init, so a call that failed in compile_start leaves it false and the
// next call tries again.
bool g_ready = false;

// A type and, for an array, its element types: all in the built-in region.
void add_type(PmAddress type) {
  // Follows an array to its element type, so an array of arrays adds one entry per level. A type
  // already in the table ends the walk, which also stops a loop.
  while (type < 0 && g_builtins.types.find(-type) == g_builtins.types.end()) {
    const std::uint8_t* p = pm_ptr(-type);
    if (p == nullptr) return;
    BuiltinType t;
    t.size = pm_get_i32(p, TYPE_SIZE);
    t.kind = p[TYPE_KIND];
    g_builtins.types.emplace(-type, t);
    if (t.kind != static_cast<std::uint8_t>(TypeKind::ARR)) return;
    const std::uint8_t* b = pm_ptr(-pm_get_i32(p, TYPE_BOUNDS));
    if (b == nullptr) return;
    type = pm_get_i32(b, BOUNDS_ELEMENT);
  }
}

// What the symbol table, the evaluator and the signatures say of the
// built-in entries and types, asked here once: the readers that run on
// several threads at once then read only the table.
void learn_uses() {
  // The symbol table functions take a built-in address in its negated form, so each key is turned
  // back before the call.
  for (auto& [m, t] : g_builtins.types) {
    const auto type = static_cast<PmAddress>(-m);
    t.text = st_type_text(type);
    // False for an empty text, for UNDEF and for ?, so a reader of the table need not compare the
    // texts again.
    t.shown = !t.text.empty() && t.text != "UNDEF" && t.text != "?";
    t.plain = plain_operand_kind(t.text);
    t.plain_dims = plain_operand_kind(t.text + "(");
  }
  for (auto& [m, e] : g_builtins.entries) {
    const auto entry = static_cast<PmAddress>(-m);
    // A class without a case, or a query that returns an error, leaves the entry's fields as
    // obj_init set them.
    switch (static_cast<SymClass>(e.cls)) {
      case SymClass::VAR: {
        VarInfo var;
        if (st_get_var(entry, var) == 0) e.type = var.type;
        break;
      }
      case SymClass::CONST: {
        PmAddress type = 0;
        if (st_get_const_type(entry, type) == 0) e.type = type;
        ConstInfo c;
        Value value;
        if (st_get_const(entry, c) == 0 && in_const_value(c, value) == 0 && value.tag == VAL_STRING)
          e.string_value = value.s.data();
        break;
      }
      case SymClass::FUNC: {
        RoutineInfo routine;
        if (st_get_routine(entry, routine) == 0) e.type = an_sig_result_type(routine.number);
        break;
      }
      default: break;
    }
  }
}

}  // namespace

// Until obj_init has succeeded the table is empty, and the checker would then report links into
// the built-in scope as naming nothing there.
const Builtins& builtins() { return g_builtins; }

}  // namespace object_detail

using namespace object_detail;

// Builds the table of built-in entries and types once. It reads program memory and changes its
// base for a while, so nothing else may use PM meanwhile.
Status obj_init() {
  if (g_ready) return 0;
  if (Status st = compile_start(pm_get_size()); st != 0) return st;
  // Put back after the two walks below, since the caller may be working with another base.
  const std::int32_t saved = pm_get_base();
  pm_set_base(0);  // built-in addresses are relative to 0
  // Every entry of the built-in scope, along its insertion chain; its links
  // are negated addresses.
  for (PmAddress e = st_scope_root(ST_LEVEL_BUILTIN); e != 0;) {
    // A link of either sign is brought to the positive key.
    const std::int64_t m = e < 0 ? -static_cast<std::int64_t>(e) : e;
    const std::uint8_t* p = pm_ptr(static_cast<PmAddress>(m));
    // An entry met before ends the walk, so a chain that loops cannot hold it forever.
    if (p == nullptr || g_builtins.entries.count(m)) break;
    BuiltinEntry entry;
    entry.cls = p[SYM_CLASS];
    entry.number = pm_get_i16(p, SYM_ROUTINE_NUMBER);
    entry.routine_class = p[SYM_ROUTINE_CLASS];
    const PmAddress name = pm_get_i32(p, SYM_NAME);
    if (const std::uint8_t* text = pm_ptr(name < 0 ? -name : name))
      entry.name = reinterpret_cast<const char*>(text);
    g_builtins.entries.emplace(m, entry);
    e = pm_get_i32(p, SYM_NEXT);
  }
  // These types are the starting points; add_type also takes in the element types behind the array
  // ones.
  for (PmAddress t : {st_type_int, st_type_float, st_type_string, st_type_vector, st_type_ref,
                      st_type_file, st_type_bool, st_type_matrix, st_type_open_matrix_array,
                      st_type_open_float_array, st_type_open_ref_array,
                      st_type_open_vector_array, st_type_open_string_array})
    add_type(t);
  pm_set_base(saved);
  learn_uses();
  g_ready = true;
  return 0;
}

// A quick test before the full check: the file is long enough for the length word and a header,
// and has the kind byte of one. An empty answer says no more than that, and nothing about the
// links inside.
std::string obj_not_a_module(std::span<const std::uint8_t> file) {
  const std::size_t need = PM_OBJECT_LENGTH_SIZE + MODULE_HEADER_SIZE;
  if (file.size() < need) {
    return "not an object module: " + std::to_string(file.size()) +
           " bytes, shorter than a module header (" + std::to_string(need) +
           " bytes with the length word)";
  }
  const std::uint8_t kind = file[PM_OBJECT_LENGTH_SIZE + NODE_KIND];
  if (kind != static_cast<std::uint8_t>(NodeKind::MODULE)) {
    return "not an object module: byte " + std::to_string(PM_OBJECT_LENGTH_SIZE) + " is " +
           std::to_string(kind) + ", not the kind of a module header (1)";
  }
  return "";
}

namespace {

// What a block is; also the slot map's mark of a block's first slot.
enum Kind : std::uint8_t {
  K_FREE = 0, K_HEADER, K_NAME, K_TEXT, K_ENTRY, K_TYPE, K_BOUNDS, K_PARAM, K_STAT,
  K_EXPR, K_NAME_PARAM, K_CONDITION, K_LIST, K_CELL, K_VECTOR, K_REFLINK,
};

const char* kind_name(Kind k) {
  switch (k) {
    case K_HEADER: return "module header";
    case K_NAME: return "module name";
    case K_TEXT: return "text";
    case K_ENTRY: return "symbol entry";
    case K_TYPE: return "type descriptor";
    case K_BOUNDS: return "array bounds";
    case K_PARAM: return "PARAM";
    case K_STAT: return "statement";
    case K_EXPR: return "expression";
    case K_NAME_PARAM: return "NAME_PARAM";
    case K_CONDITION: return "CONDITION";
    case K_LIST: return "list header";
    case K_CELL: return "list cell";
    case K_VECTOR: return "vector";
    case K_REFLINK: return "reference link";
    default: return "block";
  }
}

// The bytes a block needs, used by link to test that it fits and by visit to claim its slots. A
// text counts as 1, since its length is known only after visit_text has looked for its NUL.
std::int32_t kind_size(Kind k) {
  switch (k) {
    case K_HEADER: return MODULE_HEADER_SIZE;
    case K_NAME: return MODULE_NAME_BLOCK_SIZE;
    case K_TEXT: return 1;
    case K_ENTRY: return SYM_ENTRY_SIZE;
    case K_TYPE: return TYPE_DESCRIPTOR_SIZE;
    case K_BOUNDS: return ARRAY_BOUNDS_SIZE;
    case K_PARAM: return PARAM_SIZE;
    case K_STAT: return STAT_SIZE;
    case K_EXPR: return EXPR_SIZE;
    case K_NAME_PARAM: return NAME_PARAM_SIZE;
    case K_CONDITION: return CONDITION_SIZE;
    case K_LIST: return LIST_HEADER_SIZE;
    case K_CELL: return LIST_CELL_SIZE;
    case K_VECTOR: return VECTOR_BLOCK_SIZE;
    case K_REFLINK: return REF_LINK_SIZE;
    default: return 8;
  }
}

// Tree nodes belong to one parent; the other kinds may be shared.
bool is_owned(Kind k) { return k != K_TEXT && k != K_ENTRY && k != K_TYPE && k != K_BOUNDS; }

// Elements of a list.
enum Element : std::uint8_t { E_STAT, E_EXPR, E_PARAM, E_CONDITION, E_NAME_PARAM };

const char* list_name(Element e) {
  switch (e) {
    case E_STAT: return "STAT-LIST";
    case E_EXPR: return "EXPR-LIST";
    case E_PARAM: return "PARAM-LIST";
    case E_CONDITION: return "CONDITION-LIST";
    default: return "NAME_PARAM-LIST";
  }
}

// Extra demands on an expression.
inline constexpr std::uint8_t X_TARGET = 1;  // the target of an assignment
// The X_ flags travel in Item::aux, the byte that holds the Element for a list, so they have a
// meaning only for a K_EXPR item.
inline constexpr std::uint8_t X_LIT = 2;     // a stored value: a LIT

// Class masks of symbol references.
constexpr std::uint8_t bit(SymClass c) { return static_cast<std::uint8_t>(1u << static_cast<int>(c)); }
// A mask has one bit per class number, so a reference can allow several classes: ID passes M_VAR |
// M_CONST.
constexpr std::uint8_t M_VAR = bit(SymClass::VAR);
constexpr std::uint8_t M_CONST = bit(SymClass::CONST);
constexpr std::uint8_t M_LABEL = bit(SymClass::LABEL);
constexpr std::uint8_t M_FUNC = bit(SymClass::FUNC);
constexpr std::uint8_t M_PROC = bit(SymClass::PROC);

const char* class_name(std::uint8_t cls) {
  switch (static_cast<SymClass>(cls)) {
    case SymClass::VAR: return "VAR";
    case SymClass::CONST: return "CONST";
    case SymClass::LABEL: return "LABEL";
    case SymClass::FUNC: return "FUNC";
    case SymClass::PROC: return "PROC";
    case SymClass::MOD: return "MOD";
    default: return "no symbol";
  }
}

std::string mask_text(std::uint8_t mask) {
  std::string t;
  for (int c = 1; c <= 6; ++c) {
    if ((mask & (1u << c)) == 0) continue;
    if (!t.empty()) t += " or ";
    t += class_name(static_cast<std::uint8_t>(c));
  }
  return t;
}

// One block waiting to be visited. link makes an Item only after testing the offset, so visit may
// read kind_size bytes there without asking again.
struct Item {
  std::int64_t at = 0;  // region offset of the block
  Kind kind = K_FREE;
  std::uint8_t aux = 0;  // list: its Element; expression: X_ flags
  // The nesting level of a tree node. Entries, types, bounds and texts are queued with 0, as they
  // do not nest in the tree.
  std::int32_t depth = 0;
};

// Kept for after_walk, because the class can be read only once the entry has been claimed as one,
// which may come later in the walk.
struct SymRef {
  std::int64_t at;  // region offset of the field
  const char* what;
  PmAddress link;
  std::uint8_t mask;
};

// Both the type descriptor and the LIT have to be claimed before they can be compared, so the pair
// waits for after_walk.
struct ValueCheck {  // a stored value against the type it must have
  std::int64_t at;
  std::string what;
  PmAddress type;
  PmAddress lit;
};

// One check of one file. run tests the length word and sizes the slot maps, header queues the
// first links, the visit functions claim blocks and queue what these lead to, and after_walk
// settles what needs the whole map. An object serves for a single run, since its lists are not
// cleared.
class Checker {
 public:
  // Keeps a view of the bytes, not a copy: they must stay in place until run returns.
  Checker(std::span<const std::uint8_t> file) : file_(file) {}

  std::vector<ObjProblem> run();

 private:
  std::span<const std::uint8_t> file_;
  const std::uint8_t* r_ = nullptr;  // the region
  // Less than the bytes held when the length word names a shorter region; the bounds tests use
  // this value.
  std::int64_t n_ = 0;               // its length as checked
  std::vector<ObjProblem> problems_;
  // 0 marks a free slot, hence the + 1: a block at offset 32 begins in slot 4 and writes 5 into
  // its slots.
  std::vector<std::uint32_t> owner_;  // slot -> first slot of its block + 1
  std::vector<Kind> kind_at_;         // first slot -> the block's kind
  // A stack: the block queued last is visited first. The callers that take an Item off again right
  // after link rely on that.
  std::vector<Item> work_;
  std::vector<SymRef> symrefs_;
  std::vector<ValueCheck> values_;
  std::vector<std::int64_t> params_;      // symbol fields of PARAM nodes
  std::vector<std::int64_t> labels_;      // defined LABEL entries
  std::vector<std::int64_t> variables_;   // VAR entries of declared variables
  std::vector<std::int64_t> arrays_;      // module ARR descriptors
  // Lets after_walk test that a label's cell belongs to the very list the label names.
  std::unordered_map<std::int64_t, std::int64_t> cell_list_;  // cell -> its list
  std::unordered_map<std::int64_t, int> ref_pairs_;  // LIT REF -> pairs
  std::uint32_t max_number_ = 0;
  // Tells visit_entry which entry has to be the MOD entry.
  PmAddress root_ = 0;

  // Region offsets leave out the length word and file offsets include it, so passing
  // -PM_OBJECT_LENGTH_SIZE reports file offset 0.
  void problem(std::int64_t region_at, std::string text) {
    problems_.push_back({region_at + PM_OBJECT_LENGTH_SIZE, std::move(text)});
  }
  // These accessors test nothing: the field must lie in a block already found to be inside the
  // region.
  std::int32_t i32(std::int64_t at) const { return pm_get_i32(r_, static_cast<int>(at)); }
  std::uint32_t u32(std::int64_t at) const { return pm_get_u32(r_, static_cast<int>(at)); }
  std::int16_t i16(std::int64_t at) const { return pm_get_i16(r_, static_cast<int>(at)); }
  std::uint8_t u8(std::int64_t at) const { return r_[at]; }

  // Gives a kind only for the first slot of a claimed block. A link that is 0, negative,
  // misaligned or outside gives K_FREE, so one that was refused earlier can be passed here without
  // a test first.
  Kind kind_at(std::int64_t at) const {
    if (at <= 0 || at >= n_ || at % 8 != 0) return K_FREE;
    return kind_at_[static_cast<std::size_t>(at / 8)];
  }

  // Length of the text at `at` (NUL found within VALUE_MAX_TEXT + 1 bytes
  // and inside the region), or -1.
  std::int64_t text_length(std::int64_t at) const {
    // The limit is the smaller of what is left of the region and the longest text with its NUL, so
    // a missing NUL cannot lead past the end.
    const std::int64_t limit = std::min<std::int64_t>(n_ - at, VALUE_MAX_TEXT + 1);
    const void* nul = std::memchr(r_ + at, 0, static_cast<std::size_t>(limit));
    return nul ? static_cast<const std::uint8_t*>(nul) - (r_ + at) : -1;
  }

  // fresh: the slots are now taken, go on. again: a block of the same kind already starts here.
  // refused: a conflict, which claim has reported itself.
  enum class Claim { fresh, again, refused };
  Claim claim(std::int64_t at, Kind k, std::int64_t size);

  // True means the link holds. Without builtin_ok it also means that exactly one Item was pushed,
  // which callers that follow a chain in place take off again.
  bool link(std::int64_t field, std::string_view what, PmAddress value, Kind k, bool zero_ok,
            std::int32_t depth, std::uint8_t aux = 0, bool builtin_ok = false);
  // With module_only a link into the built-in scope is refused, as for parameters and labels.
  void symbol(std::int64_t field, const char* what, PmAddress value, std::uint8_t mask,
              bool module_only = false);
  // On false the caller leaves the block's other fields alone, since their layout is not the one
  // expected.
  bool check_kind(const Item& it, std::uint8_t want);

  void header();
  void visit(const Item& it);
  void visit_text(std::int64_t at);
  void visit_entry(const Item& it);
  void visit_type(const Item& it);
  void visit_param(const Item& it);
  void visit_stat(const Item& it);
  void visit_expr(const Item& it);
  void visit_lit(const Item& it);
  void visit_list(const Item& it);
  void after_walk();
  void symbol_table();
  std::uint8_t type_kind(PmAddress type) const;
  std::int32_t type_size(PmAddress type) const;
};

// Takes the slots of a block in the map. The start is compared first, to tell a block met again
// from one that cuts into another. Nothing is marked unless the whole range is free.
Checker::Claim Checker::claim(std::int64_t at, Kind k, std::int64_t size) {
  const auto first = static_cast<std::size_t>(at / 8);
  if (kind_at_[first] != K_FREE) {
    if (kind_at_[first] == k) return Claim::again;
    problem(at, std::string(kind_name(k)) + " expected here, but the block is a " +
                    kind_name(kind_at_[first]) + " already");
    return Claim::refused;
  }
  // The last byte decides the last slot: 16 bytes at offset 32 end at 47, so slots 4 and 5 are
  // taken.
  const auto last = static_cast<std::size_t>((at + size - 1) / 8);
  for (std::size_t s = first; s <= last; ++s) {
    if (owner_[s] != 0) {
      const std::int64_t other = static_cast<std::int64_t>(owner_[s] - 1) * 8;
      problem(at, std::string(kind_name(k)) + " overlaps the " + kind_name(kind_at_[owner_[s] - 1]) +
                      " at offset " + std::to_string(other + PM_OBJECT_LENGTH_SIZE));
      return Claim::refused;
    }
  }
  for (std::size_t s = first; s <= last; ++s) owner_[s] = static_cast<std::uint32_t>(first + 1);
  kind_at_[first] = k;
  return Claim::fresh;
}

// Checks the link stored at `field` and queues the block it leads to. The
// texts of problems are only made when there is one to tell.
bool Checker::link(std::int64_t field, std::string_view what, PmAddress value, Kind k,
                   bool zero_ok, std::int32_t depth, std::uint8_t aux, bool builtin_ok) {
  // The push comes after all the tests below, so a refused link never reaches the work list.
  auto tell = [&](const std::string& rest) { problem(field, std::string(what) + rest); };
  const std::string kind = kind_name(k);
  if (value == 0) {
    if (!zero_ok) tell(" is 0, but a " + kind + " must be linked here");
    return false;
  }
  const std::string shown = " " + std::to_string(value);
  if (value < 0) {
    // Negated in 64 bits, since the smallest 32-bit value has no positive counterpart in 32.
    const std::int64_t m = -static_cast<std::int64_t>(value);
    // A built-in block is known from the table and needs no visit, so this returns true without a
    // push.
    if (builtin_ok && k == K_TYPE && builtins().types.count(m)) return true;
    if (builtin_ok && k == K_ENTRY && builtins().entries.count(m)) return true;
    if (builtin_ok) {
      tell(shown + " names no " + kind + " of the built-in scope");
    } else {
      tell(shown + " points into the built-in scope, where no " + kind + " can be");
    }
    return false;
  }
  if (value < MODULE_HEADER_SIZE) {
    tell(shown + " points into the module header");
    return false;
  }
  // The slot map keeps one mark per 8 bytes, so two blocks starting within one slot could not be
  // told apart.
  if (value % 8 != 0) {
    tell(shown + " is not a multiple of 8");
    return false;
  }
  // For a text this proves only the first byte to be inside; visit_text bounds the rest.
  if (value + static_cast<std::int64_t>(kind_size(k)) > n_) {
    tell(shown + " lies outside the module (" + std::to_string(n_) + " bytes)");
    return false;
  }
  if (depth > OBJ_MAX_DEPTH) {
    tell(": nesting deeper than " + std::to_string(OBJ_MAX_DEPTH) + " levels");
    return false;
  }
  work_.push_back({value, k, aux, depth});
  return true;
}

// A symbol reference: its entry is checked, and its class once all are.
void Checker::symbol(std::int64_t field, const char* what, PmAddress value,
                     std::uint8_t mask, bool module_only) {
  // Tested here for a wording of its own, so link is not called with 0.
  if (value == 0) {
    problem(field, std::string(what) + " is 0, but a symbol must be named here");
    return;
  }
  // A built-in entry is noted too, so that after_walk compares its class like that of a module
  // entry.
  if (link(field, what, value, K_ENTRY, false, 0, 0, !module_only))
    symrefs_.push_back({field, what, value, mask});
}

bool Checker::check_kind(const Item& it, std::uint8_t want) {
  const std::uint8_t got = u8(it.at + NODE_KIND);
  if (got == want) return true;
  problem(it.at, std::string(kind_name(it.kind)) + " expected, but the kind byte is " +
                     std::to_string(got));
  return false;
}

// Claims the header's slots, tests its own fields and queues the three links the rest of the walk
// starts from: symbol table, parameters and body.
void Checker::header() {
  if (claim(0, K_HEADER, MODULE_HEADER_SIZE) != Claim::fresh) return;
  // The name block: 32 bytes, NUL-terminated inside.
  const PmAddress name = i32(MH_NAME);
  // link is called for its tests and messages. The Item it pushes is taken off again, as the name
  // is claimed right here and visit has no case for K_NAME.
  if (link(MH_NAME, "module header: name link", name, K_NAME, false, 0)) work_.pop_back();
  if (name > 0 && name % 8 == 0 && name + MODULE_NAME_BLOCK_SIZE <= n_ &&
      claim(name, K_NAME, MODULE_NAME_BLOCK_SIZE) == Claim::fresh) {
    if (std::memchr(r_ + name, 0, MODULE_NAME_BLOCK_SIZE) == nullptr)
      problem(name, "module name: not terminated inside its 32-byte block");
  }
  const std::uint8_t type = u8(MH_TYPE);
  if (type != MODULE_TYPE_2D && type != MODULE_TYPE_3D)
    problem(MH_TYPE, "module header: module type " + std::to_string(type) + " is neither 2 nor 3");
  const std::uint8_t attribute = u8(MH_ATTRIBUTE);
  if (attribute < MODULE_LOCAL || attribute > MODULE_MACRO)
    problem(MH_ATTRIBUTE,
            "module header: module attribute " + std::to_string(attribute) + " is not 1 to 4");
  if (i32(MH_DATA_SIZE) < 0)
    problem(MH_DATA_SIZE, "module header: data size " + std::to_string(i32(MH_DATA_SIZE)) +
                              " is negative");
  // Character fields of a fixed size: each needs a NUL inside its own bytes, or a reader would run
  // on into the next field.
  struct Text { int at; std::size_t size; const char* what; };
  for (const Text& t : {Text{MH_PLATFORM, SY_PLATFORM_SIZE, "platform name"},
                        Text{MH_PLATFORM_MAJOR, SY_VERSION_TEXT_SIZE, "platform major version"},
                        Text{MH_PLATFORM_MINOR, SY_VERSION_TEXT_SIZE, "platform minor version"}}) {
    if (std::memchr(r_ + t.at, 0, t.size) == nullptr)
      problem(t.at, std::string("module header: ") + t.what + " is not terminated inside its " +
                        std::to_string(t.size) + " bytes");
  }
  // Set before the walk starts, since visit_entry compares each entry with it.
  root_ = i32(MH_SYMBOLS);
  link(MH_SYMBOLS, "module header: symbol table link", root_, K_ENTRY, false, 0);
  // An empty list is written as a 0 link, so both lists may be 0; a list header without cells is
  // reported by visit_list.
  link(MH_PARAMS, "module header: parameter list", i32(MH_PARAMS), K_LIST, true, 1, E_PARAM);
  link(MH_BODY, "module header: body", i32(MH_BODY), K_LIST, true, 1, E_STAT);
}

// Claims the block, then lets the function for its kind test the fields. Texts are handled first
// because their size has to be found before they can be claimed.
void Checker::visit(const Item& it) {
  if (it.kind == K_TEXT) return visit_text(it.at);
  const Claim c = claim(it.at, it.kind, kind_size(it.kind));
  if (c == Claim::refused) return;
  // A second arrival stops here for shared kinds as well, so entries or types that link back to
  // each other cannot keep the walk going.
  if (c == Claim::again) {
    if (is_owned(it.kind))
      problem(it.at, std::string(kind_name(it.kind)) +
                         " is reached a second time: a loop, or a node shared by two parents");
    return;
  }
  switch (it.kind) {
    case K_ENTRY: return visit_entry(it);
    case K_TYPE: return visit_type(it);
    case K_BOUNDS:
      // The element type may be built-in, as in an array of FLOAT. A loop through element types is
      // left to after_walk.
      link(it.at + BOUNDS_ELEMENT, "array bounds: element type", i32(it.at + BOUNDS_ELEMENT),
           K_TYPE, false, 0, 0, true);
      return;
    case K_PARAM: return visit_param(it);
    case K_STAT: return visit_stat(it);
    case K_EXPR: return visit_expr(it);
    case K_NAME_PARAM: {
      if (!check_kind(it, static_cast<std::uint8_t>(NodeKind::NAME_PARAM))) return;
      const std::uint8_t code = u8(it.at + NAME_PARAM_CODE);
      // Codes count from 1, so the size of the table is itself the last valid code.
      if (code < 1 || code > st_named_params().size())
        problem(it.at + NAME_PARAM_CODE, "NAME_PARAM: code " + std::to_string(code) +
                                             " is not a named parameter (1 to " +
                                             std::to_string(st_named_params().size()) + ")");
      link(it.at + NAME_PARAM_VALUE, "NAME_PARAM: value", i32(it.at + NAME_PARAM_VALUE), K_EXPR,
           false, it.depth + 1);
      return;
    }
    case K_CONDITION:
      if (!check_kind(it, static_cast<std::uint8_t>(NodeKind::CONDITION))) return;
      link(it.at + CONDITION_EXPR, "CONDITION: expression", i32(it.at + CONDITION_EXPR), K_EXPR,
           false, it.depth + 1);
      link(it.at + CONDITION_STATS, "CONDITION: statement list", i32(it.at + CONDITION_STATS),
           K_LIST, true, it.depth + 1, E_STAT);
      return;
    case K_LIST: return visit_list(it);
    default: return;
  }
}

void Checker::visit_text(std::int64_t at) {
  if (kind_at(at) == K_TEXT) return;  // texts may be shared
  const std::int64_t length = text_length(at);
  if (length < 0) {
    problem(at, "text is not terminated within " + std::to_string(VALUE_MAX_TEXT + 1) +
                    " bytes or before the end of the module");
    return;
  }
  // The NUL is part of the block: 8 characters take 9 bytes and so two slots. The result is not
  // needed, since claim reports a conflict itself.
  claim(at, K_TEXT, length + 1);
}

// Tests one symbol's own fields and notes for after_walk what depends on other blocks. The class
// decides how the bytes after the common fields are read.
void Checker::visit_entry(const Item& it) {
  const std::int64_t e = it.at;
  link(e + SYM_NAME, "symbol entry: name", i32(e + SYM_NAME), K_TEXT, false, 0);
  const std::uint8_t cls = u8(e + SYM_CLASS);
  const bool is_root = e == root_;
  if (is_root && cls != static_cast<std::uint8_t>(SymClass::MOD)) {
    problem(e + SYM_CLASS, "symbol entry: the root of the symbol table is a " +
                               std::string(class_name(cls)) + ", not the MOD entry");
  } else if (!is_root && cls == static_cast<std::uint8_t>(SymClass::MOD)) {
    problem(e + SYM_CLASS, "symbol entry: a MOD entry other than the root");
  }
  // An entry may be reached by more than one of these links. Loops and order are judged in
  // symbol_table, once the whole scope is mapped.
  for (auto [off, what] : {std::pair{SYM_LEFT, "symbol entry: left link"},
                           std::pair{SYM_RIGHT, "symbol entry: right link"},
                           std::pair{SYM_NEXT, "symbol entry: next link"}})
    link(e + off, what, i32(e + off), K_ENTRY, true, 0);
  switch (static_cast<SymClass>(cls)) {
    case SymClass::VAR: {
      const PmAddress type = i32(e + SYM_VAR_TYPE);
      link(e + SYM_VAR_TYPE, "VAR entry: type", type, K_TYPE, true, 0, 0, true);
      const std::uint8_t kind = u8(e + SYM_VAR_KIND);
      const PmAddress def = i32(e + SYM_VAR_DEFAULT);
      // Only declared variables are tested for a place in the data area; parameters are left out.
      if (kind == static_cast<std::uint8_t>(VarKind::DECLARED)) variables_.push_back(e);
      if (kind < static_cast<std::uint8_t>(VarKind::DECLARED) ||
          kind > static_cast<std::uint8_t>(VarKind::VAR_PARAM)) {
        problem(e + SYM_VAR_KIND, "VAR entry: variable kind " + std::to_string(kind) +
                                      " is not one of a module (1 to 3)");
      } else if (kind == static_cast<std::uint8_t>(VarKind::VALUE_PARAM)) {
        // X_LIT makes visit_expr refuse anything but a literal. The pair is noted only if the link
        // holds, so after_walk has an offset it can look at.
        if (link(e + SYM_VAR_DEFAULT, "VAR entry: default value", def, K_EXPR, false, 1, X_LIT))
          values_.push_back({e + SYM_VAR_DEFAULT, "VAR entry: default value", type, def});
      } else if (def != 0) {
        problem(e + SYM_VAR_DEFAULT, "VAR entry: a default value for a variable that is no value parameter");
      }
      return;
    }
    case SymClass::CONST: {
      const PmAddress type = i32(e + SYM_CONST_TYPE);
      const PmAddress lit = i32(e + SYM_CONST_VALUE);
      link(e + SYM_CONST_TYPE, "CONST entry: type", type, K_TYPE, true, 0, 0, true);
      // Comparing the two tests for 0 catches either half alone. With both 0, link returns false
      // and no value is noted.
      if ((type == 0) != (lit == 0)) {
        problem(e + SYM_CONST_VALUE, "CONST entry: type and value must both be set or both be 0");
      } else if (link(e + SYM_CONST_VALUE, "CONST entry: value", lit, K_EXPR, true, 1, X_LIT)) {
        values_.push_back({e + SYM_CONST_VALUE, "CONST entry: value", type, lit});
      }
      return;
    }
    case SymClass::LABEL: {
      const std::int32_t defined = i32(e + SYM_LABEL_DEFINED);
      const std::int32_t referenced = i32(e + SYM_LABEL_REFERENCED);
      if (defined != 0 && defined != 1)
        problem(e + SYM_LABEL_DEFINED, "LABEL entry: defined flag " + std::to_string(defined) + " is not 0 or 1");
      if (referenced != 0 && referenced != 1)
        problem(e + SYM_LABEL_REFERENCED,
                "LABEL entry: referenced flag " + std::to_string(referenced) + " is not 0 or 1");
      // A defined label has to name the list and the cell of its statement. Both may still be
      // unvisited, so the entry waits for after_walk.
      if (defined == 1) {
        labels_.push_back(e);
      } else if (i32(e + SYM_LABEL_LIST) != 0 || i32(e + SYM_LABEL_CELL) != 0) {
        problem(e + SYM_LABEL_LIST, "LABEL entry: statement links of a label that is not defined");
      }
      return;
    }
    case SymClass::MOD:
      return;
    default:
      // FUNC and PROC end up here as well: nodes name routines through links into the built-in
      // scope.
      problem(e + SYM_CLASS, "symbol entry: class " + std::to_string(cls) +
                                 " is not one of the module scope (VAR, CONST, LABEL, MOD)");
  }
}

void Checker::visit_type(const Item& it) {
  const std::int64_t t = it.at;
  const std::uint8_t kind = u8(t + TYPE_KIND);
  const std::int32_t size = i32(t + TYPE_SIZE);
  if (kind == static_cast<std::uint8_t>(TypeKind::STRING)) {
    // The size counts the NUL: STRING*20 is stored as 21, so the smallest size is 2.
    if (size < 2 || size > VALUE_MAX_TEXT + 1)
      problem(t + TYPE_SIZE, "type descriptor: STRING size " + std::to_string(size) +
                                 " is not a length of 1 to " + std::to_string(VALUE_MAX_TEXT) + " plus 1");
    if (i32(t + TYPE_BOUNDS) != 0)
      problem(t + TYPE_BOUNDS, "type descriptor: a STRING with array bounds");
  } else if (kind == static_cast<std::uint8_t>(TypeKind::ARR)) {
    // The size and element type of an array are judged through its bounds block, which has only
    // been queued here, so after_walk tests them.
    if (link(t + TYPE_BOUNDS, "type descriptor: bounds", i32(t + TYPE_BOUNDS), K_BOUNDS, false, 0))
      arrays_.push_back(t);
  } else {
    problem(t + TYPE_KIND, "type descriptor: kind " + std::to_string(kind) +
                               " in the module (only STRING and ARR descriptors are made there)");
  }
}

void Checker::visit_param(const Item& it) {
  if (!check_kind(it, static_cast<std::uint8_t>(NodeKind::PARAM))) return;
  const PmAddress sym = i32(it.at + PARAM_SYMBOL);
  symbol(it.at + PARAM_SYMBOL, "PARAM: symbol", sym, M_VAR, true);
  // A 0 or negative link was reported by symbol, so it is not noted for the test of the variable's
  // kind.
  if (sym > 0) params_.push_back(it.at + PARAM_SYMBOL);
  link(it.at + PARAM_PROMPT, "PARAM: prompt", i32(it.at + PARAM_PROMPT), K_TEXT, false, 0);
}

void Checker::visit_stat(const Item& it) {
  if (!check_kind(it, static_cast<std::uint8_t>(NodeKind::STAT))) return;
  const std::int64_t s = it.at;
  const std::int32_t d = it.depth + 1;
  // zero_ok marks the parts a statement may leave out, such as the step of a FOR.
  auto expr = [&](int off, const char* what, bool zero_ok, std::uint8_t aux = 0) {
    link(s + off, what, i32(s + off), K_EXPR, zero_ok, d, aux);
  };
  auto list = [&](int off, const char* what, Element e, bool zero_ok) {
    link(s + off, what, i32(s + off), K_LIST, zero_ok, d, e);
  };
  const std::uint8_t sub = u8(s + NODE_SUBKIND);
  switch (static_cast<StatKind>(sub)) {
    case StatKind::ASSIGN_STAT:
      expr(ASSIGN_TARGET, "ASSIGN_STAT: target", false, X_TARGET);
      expr(ASSIGN_VALUE, "ASSIGN_STAT: value", false);
      return;
    case StatKind::IF_STAT:
      list(IF_CONDITIONS, "IF_STAT: condition list", E_CONDITION, false);
      list(IF_ELSE, "IF_STAT: ELSE list", E_STAT, true);
      return;
    case StatKind::FOR_STAT:
      symbol(s + FOR_VAR, "FOR_STAT: loop variable", i32(s + FOR_VAR), M_VAR);
      expr(FOR_START, "FOR_STAT: start", false);
      expr(FOR_END, "FOR_STAT: end", false);
      expr(FOR_STEP, "FOR_STAT: step", true);
      list(FOR_BODY, "FOR_STAT: body", E_STAT, true);
      return;
    case StatKind::GOTO_STAT:
      symbol(s + GOTO_LABEL, "GOTO_STAT: label", i32(s + GOTO_LABEL), M_LABEL, true);
      return;
    case StatKind::PROC_STAT: {
      const PmAddress proc = i32(s + PROC_SYMBOL);
      symbol(s + PROC_SYMBOL, "PROC_STAT: procedure", proc, M_PROC);
      // The arguments of SET and SET_BASIC are named parameters.
      Element e = E_EXPR;
      // The names are known only for built-in entries. An entry not in the table is taken to have
      // plain arguments; symbol has reported its link already.
      if (proc < 0) {
        auto found = builtins().entries.find(-static_cast<std::int64_t>(proc));
        if (found != builtins().entries.end() &&
            (found->second.name == "SET" || found->second.name == "SET_BASIC"))
          e = E_NAME_PARAM;
      }
      list(PROC_ARGS, "PROC_STAT: arguments", e, true);
      return;
    }
    case StatKind::PART_STAT: {
      // PART and GEO statements feed the same maximum, which the header's highest id must equal.
      max_number_ = std::max(max_number_, u32(s + PART_NUMBER));
      const PmAddress name = i32(s + PART_NAME);
      // The sign tells the two forms apart: 96 is a text at 96, -96 an expression at 96, and 0 is
      // accepted as no name at all.
      if (name > 0) {
        link(s + PART_NAME, "PART_STAT: module name", name, K_TEXT, false, 0);
      } else if (name == INT32_MIN) {
        // This value cannot be negated in 32 bits, so it is turned away before the next branch
        // would do so.
        problem(s + PART_NAME, "PART_STAT: name expression " + std::to_string(name) +
                                   " lies outside the module");
      } else {
        link(s + PART_NAME, "PART_STAT: name expression", -name, K_EXPR, true, d);
      }
      list(PART_ARGS, "PART_STAT: arguments", E_EXPR, true);
      list(PART_MORE_ARGS, "PART_STAT: further arguments", E_EXPR, true);
      list(PART_NAME_PARAMS, "PART_STAT: named parameters", E_NAME_PARAM, true);
      return;
    }
    case StatKind::GEO_STAT:
      max_number_ = std::max(max_number_, u32(s + GEO_NUMBER));
      symbol(s + GEO_SYMBOL, "GEO_STAT: routine", i32(s + GEO_SYMBOL), M_PROC);
      list(GEO_ARGS, "GEO_STAT: arguments", E_EXPR, true);
      list(GEO_NAME_PARAMS, "GEO_STAT: named parameters", E_NAME_PARAM, true);
      return;
    case StatKind::LABELED_STAT:
      symbol(s + LABELED_LABEL, "LABELED_STAT: label", i32(s + LABELED_LABEL), M_LABEL, true);
      link(s + LABELED_STATEMENT, "LABELED_STAT: statement", i32(s + LABELED_STATEMENT), K_STAT,
           true, d);
      return;
  }
  // Each case above returns, so this is reached only by a sub-kind that is no statement.
  problem(s + NODE_SUBKIND, "statement: sub-kind " + std::to_string(sub) + " is not a statement");
}

void Checker::visit_expr(const Item& it) {
  if (!check_kind(it, static_cast<std::uint8_t>(NodeKind::EXPR))) return;
  const std::int64_t x = it.at;
  const std::int32_t d = it.depth + 1;
  const std::uint8_t sub = u8(x + NODE_SUBKIND);
  const auto kind = static_cast<ExprKind>(sub);
  // What the parent demands is tested before the fields are read, so a node of the wrong sub-kind
  // is reported once and its children are not followed.
  if ((it.aux & X_LIT) && kind != ExprKind::LIT) {
    problem(x + NODE_SUBKIND, "expression: a stored value must be a LIT, not sub-kind " + std::to_string(sub));
    return;
  }
  if ((it.aux & X_TARGET) && kind != ExprKind::ID && kind != ExprKind::INDX && kind != ExprKind::COMP) {
    problem(x + NODE_SUBKIND, "expression: the target of an assignment must be ID, INDX or COMP, not sub-kind " +
                                  std::to_string(sub));
    return;
  }
  switch (kind) {
    case ExprKind::BIN_EXPR: {
      const std::uint8_t op = u8(x + BIN_OP);
      // OP_NOT lies inside the range of codes but takes a single operand, so it is excluded by
      // name.
      if (op < OP_GT || op > OP_POW || op == OP_NOT)
        problem(x + BIN_OP, "BIN_EXPR: operator " + std::to_string(op) + " is not a binary operator");
      // The printer walks the left edge of an operator chain in a loop.
      link(x + BIN_LEFT, "BIN_EXPR: left operand", i32(x + BIN_LEFT), K_EXPR, false, it.depth);
      // Only the right side goes one level down: in a+b+c+d the three operators share one level
      // and b, c and d sit one below, so a long sum does not use up the depth.
      link(x + BIN_RIGHT, "BIN_EXPR: right operand", i32(x + BIN_RIGHT), K_EXPR, false, d);
      return;
    }
    case ExprKind::UNARY_EXPR: {
      const std::uint8_t op = u8(x + UNARY_OP);
      if (op != OP_NOT && op != OP_MINUS)
        problem(x + UNARY_OP, "UNARY_EXPR: operator " + std::to_string(op) + " is neither NOT (7) nor - (11)");
      link(x + UNARY_OPERAND, "UNARY_EXPR: operand", i32(x + UNARY_OPERAND), K_EXPR, false, d);
      return;
    }
    case ExprKind::LIT: return visit_lit(it);
    case ExprKind::ID:
      symbol(x + ID_SYMBOL, "ID: symbol", i32(x + ID_SYMBOL), M_VAR | M_CONST);
      return;
    case ExprKind::INDX:
      symbol(x + INDX_SYMBOL, "INDX: array", i32(x + INDX_SYMBOL), M_VAR);
      link(x + INDX_INDICES, "INDX: indices", i32(x + INDX_INDICES), K_LIST, false, d, E_EXPR);
      return;
    case ExprKind::COMP: {
      const std::uint8_t code = u8(x + COMP_CODE);
      if (code < COMP_X || code > COMP_Z)
        problem(x + COMP_CODE, "COMP: component " + std::to_string(code) + " is not X, Y or Z (1 to 3)");
      link(x + COMP_VECTOR, "COMP: vector", i32(x + COMP_VECTOR), K_EXPR, false, d);
      return;
    }
    case ExprKind::FUNC_EXPR:
      symbol(x + FUNC_SYMBOL, "FUNC_EXPR: function", i32(x + FUNC_SYMBOL), M_FUNC);
      link(x + FUNC_ARGS, "FUNC_EXPR: arguments", i32(x + FUNC_ARGS), K_LIST, true, d, E_EXPR);
      return;
  }
  problem(x + NODE_SUBKIND, "expression: sub-kind " + std::to_string(sub) + " is not an expression");
}

void Checker::visit_lit(const Item& it) {
  const std::int64_t x = it.at;
  const std::uint8_t type = u8(x + LIT_TYPE);
  switch (type) {
    // Such a value lies in the node itself, so there is no link to follow.
    case VAL_INT:
    case VAL_FLOAT:
      return;
    case VAL_STRING:
      link(x + LIT_STRING, "LIT STRING: text", i32(x + LIT_STRING), K_TEXT, false, 0);
      return;
    case VAL_VECTOR:
      link(x + LIT_VECTOR, "LIT VECTOR: vector", i32(x + LIT_VECTOR), K_VECTOR, false, 0);
      return;
    case VAL_REF: {
      // The chain of further pairs, each link checked before it is read.
      int pairs = 1;
      // Moves along with the chain, so a message points at the link that is wrong. The count
      // starts at 1 for the pair in the node; two links after it make 3.
      std::int64_t field = x + LIT_REF_NEXT;
      for (PmAddress next = i32(field); next != 0; next = i32(field)) {
        if (!link(field, "LIT REF: next pair", next, K_REFLINK, true, 0)) break;
        work_.pop_back();  // followed here rather than queued
        // Slots already taken mean a loop or a link shared with another literal; the chain ends
        // here in either case.
        if (claim(next, K_REFLINK, REF_LINK_SIZE) != Claim::fresh) {
          problem(field, "LIT REF: the chain of pairs loops or joins another");
          break;
        }
        ++pairs;
        field = next + REF_LINK_NEXT;
      }
      ref_pairs_[x] = pairs;
      return;
    }
    default:
      problem(x + LIT_TYPE, "LIT: literal type " + std::to_string(type) + " is not 1 to 5");
  }
}

void Checker::visit_list(const Item& it) {
  const auto element = static_cast<Element>(it.aux);
  const std::string name = list_name(element);
  const std::string cell_what = name + ": cell link";
  const std::string what = name + ": element";
  if (!check_kind(it, static_cast<std::uint8_t>(NodeKind::LIST_HEADER))) return;
  const std::int64_t h = it.at;
  const std::int32_t d = it.depth + 1;
  // The field that holds the current link: first the header's LIST_FIRST, then CELL_NEXT of the
  // cell before.
  std::int64_t field = h + LIST_FIRST;
  PmAddress cell = i32(field);
  if (cell == 0) problem(field, name + ": a list header without cells");
  PmAddress final_cell = 0;
  while (cell != 0) {
    // With the chain broken its true end is unknown, so returning here also skips the test of the
    // last-cell link.
    if (!link(field, cell_what, cell, K_CELL, false, 0)) return;
    work_.pop_back();  // followed here rather than queued
    if (claim(cell, K_CELL, LIST_CELL_SIZE) != Claim::fresh) {
      problem(field, name + ": the chain of cells loops or joins another list");
      return;
    }
    cell_list_[cell] = h;
    if (u8(cell + NODE_KIND) != static_cast<std::uint8_t>(NodeKind::LIST_CELL)) {
      problem(cell, name + ": list cell expected, but the kind byte is " +
                        std::to_string(u8(cell + NODE_KIND)));
      return;
    }
    const PmAddress element_link = i32(cell + CELL_ELEMENT);
    // A statement or expression cell may hold 0, an empty place; the cells of the other three
    // lists must lead to a node.
    switch (element) {
      case E_STAT: link(cell + CELL_ELEMENT, what, element_link, K_STAT, true, d); break;
      case E_EXPR: link(cell + CELL_ELEMENT, what, element_link, K_EXPR, true, d); break;
      case E_PARAM: link(cell + CELL_ELEMENT, what, element_link, K_PARAM, false, d); break;
      case E_CONDITION: link(cell + CELL_ELEMENT, what, element_link, K_CONDITION, false, d); break;
      case E_NAME_PARAM: link(cell + CELL_ELEMENT, what, element_link, K_NAME_PARAM, false, d); break;
    }
    final_cell = cell;
    field = cell + CELL_NEXT;
    cell = i32(field);
  }
  // A header without cells was reported above and has no last cell to compare.
  if (final_cell != 0 && i32(h + LIST_LAST) != final_cell)
    problem(h + LIST_LAST, name + ": last-cell link " + std::to_string(i32(h + LIST_LAST)) +
                               " is not the last cell (" + std::to_string(final_cell) + ")");
}

// 0 stands for a type that is not known or whose link was refused, so callers can skip it.
std::uint8_t Checker::type_kind(PmAddress type) const {
  if (type < 0) {
    auto found = builtins().types.find(-static_cast<std::int64_t>(type));
    return found == builtins().types.end() ? 0 : found->second.kind;
  }
  return kind_at(type) == K_TYPE ? u8(type + TYPE_KIND) : 0;
}

std::int32_t Checker::type_size(PmAddress type) const {
  if (type < 0) {
    auto found = builtins().types.find(-static_cast<std::int64_t>(type));
    return found == builtins().types.end() ? 0 : found->second.size;
  }
  return kind_at(type) == K_TYPE ? i32(type + TYPE_SIZE) : 0;
}

// The insertion chain and the search tree of the module scope: both free of
// loops, holding the same entries, the tree ordered by name.
void Checker::symbol_table() {
  // Without a claimed root there is nothing to start from, and the bad link has been reported.
  if (kind_at(root_) != K_ENTRY) return;
  std::unordered_map<std::int64_t, int> seen;  // entry -> 1 chain, 2 tree, 3 both
  // The chain is walked first, so that a broken one ends the test before the tree is compared with
  // it.
  for (PmAddress e = root_, previous = 0; e != 0; previous = e, e = i32(e + SYM_NEXT)) {
    if (kind_at(e) != K_ENTRY) return;  // its link was reported
    if (seen[e] & 1) {
      problem(previous + SYM_NEXT, "symbol entry: the insertion chain of the symbol table loops");
      return;
    }
    seen[e] |= 1;
  }
  // Gives nullptr for a name that was not accepted as a text. Such an entry is not compared and
  // passes its own bounds on to its children.
  auto name_of = [&](PmAddress e) -> const char* {
    const PmAddress t = i32(e + SYM_NAME);
    return kind_at(t) == K_TEXT ? reinterpret_cast<const char*>(r_ + t) : nullptr;
  };
  struct Node { PmAddress e; const char* low; const char* high; };  // low <= name < high
  // An explicit stack, since a tree can be as deep as it has entries when names were inserted in
  // sorted order.
  std::vector<Node> stack{{root_, nullptr, nullptr}};
  while (!stack.empty()) {
    const Node node = stack.back();
    stack.pop_back();
    if (kind_at(node.e) != K_ENTRY) continue;
    if (seen[node.e] & 2) {
      problem(node.e, "symbol entry: reached twice in the symbol tree (a loop)");
      return;
    }
    seen[node.e] |= 2;
    const char* name = name_of(node.e);
    // Both bounds are needed to catch a name that suits its parent but not an entry higher up:
    // left of M to D, then right to P, which is above D but not below M.
    if (name != nullptr && ((node.low && st_name_compare(name, node.low) < 0) ||
                            (node.high && st_name_compare(name, node.high) >= 0)))
      problem(node.e, std::string("symbol entry: \"") + name + "\" is out of order in the symbol tree");
    const PmAddress left = i32(node.e + SYM_LEFT);
    const PmAddress right = i32(node.e + SYM_RIGHT);
    // Equal names belong on the right, since the lower bound is inclusive and the upper one is
    // not.
    if (right != 0) stack.push_back({right, name ? name : node.low, node.high});
    if (left != 0) stack.push_back({left, node.low, name ? name : node.high});
  }
  // The map has no fixed order, so the offsets are collected and sorted to report them in the
  // order of the file.
  std::vector<std::int64_t> odd;
  for (auto [e, where] : seen)
    if (where != 3) odd.push_back(e);
  std::sort(odd.begin(), odd.end());
  for (std::int64_t e : odd)
    problem(e, (seen[e] & 1) ? "symbol entry: in the insertion chain but not in the symbol tree"
                             : "symbol entry: in the symbol tree but not in the insertion chain");
  // Every module entry a node names belongs to the table.
  for (const SymRef& ref : symrefs_) {
    // Built-in links are negative and so left out, as are entries that were not claimed.
    if (ref.link > 0 && kind_at(ref.link) == K_ENTRY && seen.find(ref.link) == seen.end())
      problem(ref.at, std::string(ref.what) + " names an entry that is not in the module's symbol table");
  }
}

// Runs with the work list empty, when the kind of a block can be asked for wherever it lies. The
// tests with kind_at skip links that were refused during the walk, so they are not followed here.
void Checker::after_walk() {
  for (const SymRef& ref : symrefs_) {
    std::uint8_t cls = 0;
    if (ref.link < 0) {
      auto found = builtins().entries.find(-static_cast<std::int64_t>(ref.link));
      if (found == builtins().entries.end()) continue;
      cls = found->second.cls;
    } else {
      if (kind_at(ref.link) != K_ENTRY) continue;
      cls = u8(ref.link + SYM_CLASS);
    }
    // The class is a raw byte of the file. The first test keeps the shift inside the 8 bits of a
    // mask.
    if (cls >= 8 || (ref.mask & (1u << cls)) == 0)
      problem(ref.at, std::string(ref.what) + " names a " + class_name(cls) + " entry, where a " +
                          mask_text(ref.mask) + " belongs");
  }
  for (std::int64_t field : params_) {
    const PmAddress sym = i32(field);
    if (kind_at(sym) != K_ENTRY || u8(sym + SYM_CLASS) != static_cast<std::uint8_t>(SymClass::VAR)) continue;
    const std::uint8_t kind = u8(sym + SYM_VAR_KIND);
    if (kind != static_cast<std::uint8_t>(VarKind::VALUE_PARAM) &&
        kind != static_cast<std::uint8_t>(VarKind::VAR_PARAM))
      problem(field, "PARAM: symbol is a variable of kind " + std::to_string(kind) + ", not a parameter");
  }
  for (const ValueCheck& v : values_) {
    if (kind_at(v.lit) != K_EXPR || u8(v.lit + NODE_SUBKIND) != static_cast<std::uint8_t>(ExprKind::LIT))
      continue;
    const std::uint8_t tag = u8(v.lit + LIT_TYPE);
    const std::uint8_t kind = type_kind(v.type);
    // Literal type and type kind are compared as numbers, with no conversion allowed for. A tag
    // outside the literal types was reported by visit_lit.
    if (v.type != 0 && kind != 0 && tag != kind && tag >= VAL_INT && tag <= VAL_REF)
      problem(v.at, v.what + " is a literal of type " + std::to_string(tag) +
                        " for a symbol of type kind " + std::to_string(kind));
    auto pairs = ref_pairs_.find(v.lit);
    if (pairs != ref_pairs_.end() && pairs->second > VALUE_MAX_REF)
      problem(v.at, v.what + " holds " + std::to_string(pairs->second) +
                        " reference pairs, more than a value holds (" + std::to_string(VALUE_MAX_REF) + ")");
  }
  // A declared variable lies inside the module's data area, on a multiple
  // of 8, as the declarations lay it out.
  const std::int64_t data_size = i32(MH_DATA_SIZE);
  for (std::int64_t e : variables_) {
    const std::int64_t address = i32(e + SYM_VAR_ADDRESS);
    const PmAddress type = i32(e + SYM_VAR_TYPE);
    const std::int64_t size = type_size(type);
    if (type != 0 && type_kind(type) == 0) continue;  // its type link was reported
    // The size is rounded up to multiples of 8: 21 bytes at address 16 take 24, so the data size
    // must be at least 40. The sums are 64-bit, so a huge address from the file cannot wrap round.
    if (address < 0 || address % 8 != 0 || size < 0 || address + (size + 7) / 8 * 8 > data_size)
      problem(e + SYM_VAR_ADDRESS, "VAR entry: a variable of " + std::to_string(size) +
                                       " bytes at " + std::to_string(address) +
                                       " does not lie on a multiple of 8 inside the data size (" +
                                       std::to_string(data_size) + ")");
  }
  for (std::int64_t e : labels_) {
    const PmAddress list = i32(e + SYM_LABEL_LIST);
    const PmAddress cell = i32(e + SYM_LABEL_CELL);
    // The cell must have been met on the walk of the same list the label names; a cell of another
    // list is not enough.
    auto owner = cell_list_.find(cell);
    if (kind_at(list) != K_LIST || kind_at(cell) != K_CELL || owner == cell_list_.end() ||
        owner->second != list)
      problem(e + SYM_LABEL_LIST, "LABEL entry: its statement list and cell are not a list and one of its cells");
  }
  // Array descriptors: the size their bounds give, and no loop through
  // their element types.
  std::unordered_map<std::int64_t, int> state;  // 1 on the path, 2 done
  for (std::int64_t t : arrays_) {
    const PmAddress bounds = i32(t + TYPE_BOUNDS);
    if (kind_at(bounds) != K_BOUNDS) continue;
    const PmAddress element = i32(bounds + BOUNDS_ELEMENT);
    // Both bounds belong to the array: INT(0:12) has 12 - 0 + 1 = 13 elements.
    const std::int64_t extent = static_cast<std::int64_t>(i16(bounds + BOUNDS_HIGH)) - i16(bounds + BOUNDS_LOW) + 1;
    // The element size is cut to 16 bits before multiplying, and the stored size must equal the
    // product: 13 elements of 8 bytes give 104.
    const std::int32_t want = static_cast<std::int32_t>(
        extent * static_cast<std::int16_t>(type_size(element)));
    if (i32(t + TYPE_SIZE) != want)
      problem(t + TYPE_SIZE, "type descriptor: ARR size " + std::to_string(i32(t + TYPE_SIZE)) +
                                 " is not what its bounds give (" + std::to_string(want) + ")");
    std::vector<std::int64_t> path;
    // Goes from array to element type until it meets a type that is no module array. Descriptors
    // finished on an earlier path end the loop, so each is passed once however many arrays share
    // it.
    for (std::int64_t u = t; u > 0 && kind_at(u) == K_TYPE && u8(u + TYPE_KIND) == static_cast<std::uint8_t>(TypeKind::ARR);) {
      int& s = state[u];
      if (s == 2) break;
      if (s == 1) {
        problem(u, "type descriptor: its element types lead back to it");
        break;
      }
      s = 1;
      path.push_back(u);
      const PmAddress b = i32(u + TYPE_BOUNDS);
      if (kind_at(b) != K_BOUNDS) break;
      u = i32(b + BOUNDS_ELEMENT);
    }
    // Done after a loop was found as well, so the same loop is not reported again from another of
    // its descriptors.
    for (std::int64_t u : path) state[u] = 2;
  }
  // Only meaningful when every statement was reached.
  if (problems_.empty() && u32(MH_HIGHEST_ID) != max_number_)
    problem(MH_HIGHEST_ID, "module header: highest id " + std::to_string(u32(MH_HIGHEST_ID)) +
                               " is not the largest statement number (" + std::to_string(max_number_) + ")");
  // Comes after the id test, which asks for an empty problem list, so a problem found in the table
  // does not suppress that test.
  symbol_table();
}

// Gives the problems in the order of their offsets. An empty list also comes back for a file that
// obj_not_a_module turns away, so a caller has to ask that function too.
std::vector<ObjProblem> Checker::run() {
  if (!obj_not_a_module(file_).empty()) return {};
  // The length word against what the file holds; a region that is too long
  // is checked as far as the file goes, one that is too short as the loader
  // would read it.
  const std::int64_t held = static_cast<std::int64_t>(file_.size()) - PM_OBJECT_LENGTH_SIZE;
  const std::int64_t said = pm_get_i32(file_.data(), 0);
  n_ = held;
  if (said != held) {
    problem(-PM_OBJECT_LENGTH_SIZE, "length field says " + std::to_string(said) +
                                        " bytes, but the file holds " + std::to_string(held) +
                                        " after it");
    // With 1000 bytes held, a word that says 800 has 800 checked, provided a header fits in them;
    // a word that says 1200 leaves 1000.
    if (said >= MODULE_HEADER_SIZE && said < held) n_ = said;
  }
  // Returns before the slot maps are made, so their size stays bounded.
  if (n_ > PM_MAX_MODULE_LENGTH) {
    problem(-PM_OBJECT_LENGTH_SIZE, "module of " + std::to_string(n_) + " bytes is larger than program memory can hold");
    return problems_;
  }
  if (n_ % 8 != 0)
    problem(-PM_OBJECT_LENGTH_SIZE, "module length " + std::to_string(n_) + " is not a multiple of 8");
  r_ = file_.data() + PM_OBJECT_LENGTH_SIZE;
  // The extra slot covers a length that is no multiple of 8: 100 bytes give 13 slots, the last for
  // bytes 96 to 99.
  owner_.assign(static_cast<std::size_t>(n_ / 8) + 1, 0);
  kind_at_.assign(static_cast<std::size_t>(n_ / 8) + 1, K_FREE);
  header();
  // A visit may queue more blocks. The loop still ends, because a block's links are followed only
  // on the visit that claims it.
  while (!work_.empty()) {
    const Item it = work_.back();
    work_.pop_back();
    visit(it);
  }
  after_walk();
  // The walk and the later tests find problems out of file order; the stable sort keeps those with
  // the same offset in the order they were found.
  std::stable_sort(problems_.begin(), problems_.end(),
                   [](const ObjProblem& a, const ObjProblem& b) { return a.offset < b.offset; });
  // The closing entry takes the offset of the last problem kept, so the list stays sorted. It then
  // holds one entry more than OBJ_MAX_PROBLEMS.
  if (problems_.size() > static_cast<std::size_t>(OBJ_MAX_PROBLEMS)) {
    const std::size_t more = problems_.size() - OBJ_MAX_PROBLEMS;
    problems_.resize(OBJ_MAX_PROBLEMS);
    problems_.push_back({problems_.back().offset, "... and " + std::to_string(more) + " more problems"});
  }
  return problems_;
}

}  // namespace

// obj_init must have succeeded first, since links into the built-in scope are looked up in its
// table.
std::vector<ObjProblem> obj_check(std::span<const std::uint8_t> file) {
  Checker checker(file);
  return checker.run();
}

}  // namespace rzl
