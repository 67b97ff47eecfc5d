// The bounded object reader: what a caller of a module needs of its object
// (header, formal parameters, PART statements with what the tree fixes of
// their arguments), read straight from the bytes.
//
// Only the blocks on the way are read: the header, the parameter list with
// the parameters' entries, types, defaults and prompts, and the statement
// lists down to every PART statement with its name and arguments. Each
// link is checked before it is followed, with the demands the full checker
// makes on the block it reaches; the walk keeps its own work lists and a
// budget of steps proportional to the module's size, so a loop or a shared
// node cannot make it run longer than linear time. Whatever it does not
// like, it does not judge: the caller then runs the full check, which finds
// and words the damage as it always has.
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "compile/library.h"
#include "compile/object_detail.h"
#include "compile/object_read.h"
#include "eval/value.h"
#include "lang/value.h"
#include "pm/nodes.h"
#include "pm/object.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

using object_detail::builtins;
using object_detail::BuiltinEntry;
using object_detail::BuiltinType;

// Deepest array nesting the reader follows; a deeper type is left to the
// full reader.
constexpr int MAX_DIMENSIONS = 64;

// A literal's tag is the kind of its type.
static_assert(VAL_INT == PLAIN_INT && VAL_FLOAT == PLAIN_FLOAT && VAL_STRING == PLAIN_STRING &&
              VAL_VECTOR == PLAIN_VECTOR && VAL_REF == PLAIN_REF);

// What a block is, as far as the claims of the reader go; C_INSIDE marks
// the slots of a block after its first.
enum Claim : std::uint8_t {
  C_FREE = 0, C_NAME, C_TEXT, C_ENTRY, C_TYPE, C_BOUNDS, C_PARAM, C_STAT, C_EXPR, C_CONDITION, C_LIST, C_CELL,
  C_VECTOR, C_REFLINK, C_VALUE, C_INSIDE,
};

// Entries, types, bounds, texts and the values entries hold (with their
// vector and pairs) may be reached from many places; a tree
// node only once.
constexpr bool shared(std::uint8_t c) {
  return c == C_TEXT || c == C_ENTRY || c == C_TYPE || c == C_BOUNDS || c == C_VALUE;
}

// What an operand gives the operator above it.
struct Fact {
  std::uint8_t kind = 0;  // plain_operand_kind of its type
  std::uint8_t mode = ARG_EXPRESSION;
};

// Work lists kept from one module to the next (a thread's own).
struct Scratch {
  std::vector<PmAddress> stats, inner, conditions, params, args;
  std::vector<std::pair<PmAddress, bool>> work;  // expression, operands pushed
  std::vector<Fact> done;
  std::vector<PartCall> calls;
  // The built-in types met so far (a module uses a few, over and over).
  std::vector<std::pair<PmAddress, const BuiltinType*>> builtin_types;
  Value value;  // a default's, when its text is wanted
  std::vector<std::uint8_t> slots;  // one per 8-byte slot: the claim of the block read there
};

class Scan {
 public:
  Scan(std::span<const std::uint8_t> file, Scratch& scratch, bool default_texts)
      : file_(file), s_(scratch), default_texts_(default_texts) {}

  // false: not decided here (damage, or a form this reader leaves to the
  // full one).
  bool run(ModuleInterface& m, std::vector<PartCall>* calls);

 private:
  std::span<const std::uint8_t> file_;
  const std::uint8_t* r_ = nullptr;
  std::int64_t n_ = 0;
  std::int64_t budget_ = 0;  // below 0 once anything failed
  bool ok_ = true;
  std::uint32_t highest_ = 0;  // largest statement number seen
  Scratch& s_;
  std::uint8_t* slots_ = nullptr;
  bool default_texts_ = true;  // the defaults' texts wanted, not only checked

  std::int32_t i32(std::int64_t at) const { return pm_get_i32(r_, static_cast<int>(at)); }
  std::uint32_t u32(std::int64_t at) const { return pm_get_u32(r_, static_cast<int>(at)); }
  std::int16_t i16(std::int64_t at) const { return pm_get_i16(r_, static_cast<int>(at)); }
  double f64(std::int64_t at) const { return pm_get_f64(r_, static_cast<int>(at)); }
  std::uint8_t u8(std::int64_t at) const { return r_[at]; }

  // Spends what is left of the budget, so that every later block fails.
  bool fail() {
    budget_ = -1;
    return ok_ = false;
  }

  // C_INSIDE in every byte of a word.
  static constexpr std::uint64_t INSIDE = 0x0101010101010101ull * C_INSIDE;

  // A block of `size` bytes at module address `at`: inside the region,
  // past the header, on a multiple of 8, overlapping no other block read
  // (a tree node read only once); one step of the budget.
  template <std::int32_t SIZE>
  bool block(PmAddress at, Claim c) {
    static_assert(SIZE > 0 && SIZE <= 64);
    if (--budget_ < 0 || at < MODULE_HEADER_SIZE || (at & 7) != 0 || at > n_ - SIZE) return fail();
    constexpr std::size_t count = (SIZE + 7) / 8;  // slots of the block
    constexpr std::uint64_t mask = count == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
    return claim(slots_ + (static_cast<std::uint32_t>(at) >> 3), mask, c);
  }
  bool block(PmAddress at, std::int32_t size, Claim c) {
    if (--budget_ < 0 || at < MODULE_HEADER_SIZE || (at & 7) != 0 || at > n_ - size) return fail();
    std::uint8_t* const first = slots_ + (static_cast<std::uint32_t>(at) >> 3);
    const auto count = static_cast<std::size_t>(size + 7) / 8;
    if (count < 8) return claim(first, (std::uint64_t{1} << (8 * count)) - 1, c);
    if (*first != C_FREE) return (*first == c && shared(c)) || fail();
    for (std::size_t k = 1; k < count; ++k)
      if (first[k] != C_FREE) return fail();
    *first = c;
    std::memset(first + 1, C_INSIDE, count - 1);
    return true;
  }
  // The slots of `mask` (bytes of a word from `first` on; the slot map has
  // a word to spare at its end) for a block of claim `c`.
  bool claim(std::uint8_t* first, std::uint64_t mask, Claim c) {
    std::uint64_t word = 0;
    std::memcpy(&word, first, sizeof word);
    const auto claimed = static_cast<std::uint8_t>(word);
    if (claimed != C_FREE) return (claimed == c && shared(c)) || fail();
    if ((word & mask) != 0) return fail();
    word |= (INSIDE & mask & ~std::uint64_t{0xFF}) | c;
    std::memcpy(first, &word, sizeof word);
    return true;
  }
  template <std::int32_t SIZE>
  bool node(PmAddress at, NodeKind kind, Claim c) {
    return block<SIZE>(at, c) && (u8(at + NODE_KIND) == static_cast<std::uint8_t>(kind) || fail());
  }
  // A NUL-terminated text of at most VALUE_MAX_TEXT characters (without
  // its NUL; a null data pointer when there is none).
  std::string_view text(PmAddress at) {
    if (!ok_ || at < MODULE_HEADER_SIZE || at % 8 != 0 || at >= n_) {
      fail();
      return {};
    }
    const std::int64_t limit = std::min<std::int64_t>(n_ - at, VALUE_MAX_TEXT + 1);
    const void* nul = std::memchr(r_ + at, 0, static_cast<std::size_t>(limit));
    if (nul == nullptr) {
      fail();
      return {};
    }
    const auto length = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(nul) - (r_ + at));
    if (!block(at, length + 1, C_TEXT)) return {};
    return {reinterpret_cast<const char*>(r_ + at), static_cast<std::size_t>(length)};
  }

  // The elements of the list at `list` (0: none), appended to `out`.
  void elements(PmAddress list, bool zero_ok, std::vector<PmAddress>& out);
  // How many elements the list at `list` holds (0: fails).
  std::size_t count(PmAddress list);
  bool header(ModuleInterface& m);
  void param(PmAddress at, ModuleInterface& m);
  // The built-in type at `type` (< 0); nullptr when there is none.
  const BuiltinType* builtin_type(PmAddress type) {
    for (const auto& [at, t] : s_.builtin_types)
      if (at == type) return t;
    auto found = builtins().types.find(-static_cast<std::int64_t>(type));
    if (found == builtins().types.end()) return nullptr;
    s_.builtin_types.emplace_back(type, &found->second);
    return &found->second;
  }
  std::uint8_t type_of(PmAddress type, int indices, std::string* text);
  std::uint8_t type_walk(PmAddress type, int indices, std::string* text);
  // A stored value: the LIT an entry holds, read once per reference; its
  // tag, and with `v` the value as constructed.
  bool lit(PmAddress at, std::uint8_t& tag, Value* v);
  bool entry(PmAddress at, std::uint8_t& cls) {
    if (at < 0) return builtin_entry(at, cls) != nullptr;
    if (!block<SYM_ENTRY_SIZE>(at, C_ENTRY)) return false;
    cls = u8(at + SYM_CLASS);
    return true;
  }
  // The built-in entry at `at` (< 0) and its class; nullptr (and failed)
  // when there is none.
  const BuiltinEntry* builtin_entry(PmAddress at, std::uint8_t& cls);
  void walk(PmAddress body, std::vector<PartCall>& calls);
  void part(PmAddress stat, PartCall& call);
  void part_name(PmAddress name, std::string& out);
  void expr_fact(PmAddress root, ArgFact& fact);
  // Pushes an operator and its operands to be read; false when it cannot
  // be one.
  bool expand(PmAddress x, ExprKind kind);
  // What an expression that is no operator fixes; with `text`, its type's
  // text for the argument itself.
  Fact operand(PmAddress x, ExprKind kind, std::string* text);
  // The binary operator `x` (read) whose operands are no operators, as
  // the stack would read it; false (nothing read) when one of them is an
  // operator or damage is met before it.
  bool binary_of_operands(PmAddress x, ArgFact& fact);
};

void Scan::elements(PmAddress list, bool zero_ok, std::vector<PmAddress>& out) {
  if (list == 0) {
    if (!zero_ok) fail();
    return;
  }
  if (!node<LIST_HEADER_SIZE>(list, NodeKind::LIST_HEADER, C_LIST)) return;
  PmAddress cell = i32(list + LIST_FIRST);
  if (cell == 0) fail();
  PmAddress last = 0;
  while (cell != 0) {
    if (!node<LIST_CELL_SIZE>(cell, NodeKind::LIST_CELL, C_CELL)) return;
    out.push_back(i32(cell + CELL_ELEMENT));
    last = cell;
    cell = i32(cell + CELL_NEXT);
  }
  if (i32(list + LIST_LAST) != last) fail();
}

std::size_t Scan::count(PmAddress list) {
  if (list == 0 || !node<LIST_HEADER_SIZE>(list, NodeKind::LIST_HEADER, C_LIST)) {
    fail();
    return 0;
  }
  PmAddress cell = i32(list + LIST_FIRST);
  if (cell == 0) fail();
  PmAddress last = 0;
  std::size_t n = 0;
  while (cell != 0) {
    if (!node<LIST_CELL_SIZE>(cell, NodeKind::LIST_CELL, C_CELL)) return 0;
    ++n;
    last = cell;
    cell = i32(cell + CELL_NEXT);
  }
  if (i32(list + LIST_LAST) != last) fail();
  return n;
}

bool Scan::header(ModuleInterface& m) {
  const std::int64_t held = static_cast<std::int64_t>(file_.size()) - PM_OBJECT_LENGTH_SIZE;
  if (pm_get_i32(file_.data(), 0) != held || held > PM_MAX_MODULE_LENGTH || held % 8 != 0) return fail();
  r_ = file_.data() + PM_OBJECT_LENGTH_SIZE;
  n_ = held;
  // Each owned block is at least 8 bytes and reached once; the shared ones
  // (entries, types, texts) once per reference, which is itself a block.
  budget_ = 4 * (n_ / 8) + 64;
  s_.slots.assign(static_cast<std::size_t>(n_ / 8) + 8, C_FREE);
  slots_ = s_.slots.data();
  const PmAddress name = i32(MH_NAME);
  if (!block<MODULE_NAME_BLOCK_SIZE>(name, C_NAME) || std::memchr(r_ + name, 0, MODULE_NAME_BLOCK_SIZE) == nullptr)
    return fail();
  const std::uint8_t type = u8(MH_TYPE);
  const std::uint8_t attribute = u8(MH_ATTRIBUTE);
  if ((type != MODULE_TYPE_2D && type != MODULE_TYPE_3D) || attribute < MODULE_LOCAL || attribute > MODULE_MACRO ||
      i32(MH_DATA_SIZE) < 0)
    return fail();
  for (auto [at, size] : {std::pair{MH_PLATFORM, SY_PLATFORM_SIZE}, std::pair{MH_PLATFORM_MAJOR, SY_VERSION_TEXT_SIZE},
                          std::pair{MH_PLATFORM_MINOR, SY_VERSION_TEXT_SIZE}})
    if (std::memchr(r_ + at, 0, size) == nullptr) return fail();
  m.name = reinterpret_cast<const char*>(r_ + name);
  m.type = type;
  m.attribute = attribute;
  return true;
}

// A built-in symbol entry and its class.
const BuiltinEntry* Scan::builtin_entry(PmAddress at, std::uint8_t& cls) {
  auto found = builtins().entries.find(-static_cast<std::int64_t>(at));
  if (found == builtins().entries.end()) {
    fail();
    return nullptr;
  }
  cls = found->second.cls;
  return &found->second;
}

// A type after `indices` levels of array are taken off, checked as the
// full reader reads it: the kind an operator sees in its text
// (plain_operand_kind) and, with `text`, the text as declarations write it
// ("" for none, as the full reader gives it).
std::uint8_t Scan::type_of(PmAddress type, int indices, std::string* text) {
  if (type == 0) return 0;
  if (type > 0 || indices > 0) return type_walk(type, indices, text);
  // A built-in type as it is: its text at once.
  const BuiltinType* t = builtin_type(type);
  if (t == nullptr) return fail();
  if (text != nullptr && t->shown) *text = t->text;
  return t->plain;
}

// type_of along a module's type descriptors and bounds.
std::uint8_t Scan::type_walk(PmAddress type, int indices, std::string* text) {
  std::string dims;  // the dimensions kept, as "low:high,..." (with `text`)
  bool dimensioned = false;
  for (int level = 0;; ++level) {
    if (level > MAX_DIMENSIONS) return fail();
    if (type < 0) {
      const BuiltinType* t = builtin_type(type);
      if (t == nullptr) return fail();
      // A built-in array type under the module's dimensions, or indexed:
      // only the module of it in PM tells.
      if ((indices > 0 || dimensioned) && t->kind == static_cast<std::uint8_t>(TypeKind::ARR)) return fail();
      if (!dimensioned) {
        if (text != nullptr && t->shown) *text = t->text;
        return t->plain;
      }
      if (text != nullptr) {
        *text = t->text;
        *text += '(';
        *text += dims;
        *text += ')';
      }
      return t->plain_dims;
    }
    if (!block<TYPE_DESCRIPTOR_SIZE>(type, C_TYPE)) return 0;
    const std::uint8_t kind = u8(type + TYPE_KIND);
    const std::int32_t size = i32(type + TYPE_SIZE);
    if (kind == static_cast<std::uint8_t>(TypeKind::STRING)) {
      if (size < 2 || size > VALUE_MAX_TEXT + 1 || i32(type + TYPE_BOUNDS) != 0 || indices > 0) return fail();
      // "STRING*n", "STRING(dims)*n".
      if (text != nullptr) {
        char length[16] = {'*'};
        const std::to_chars_result end = std::to_chars(length + 1, std::end(length), size - 1);
        if (dimensioned) {
          *text = "STRING(";
          *text += dims;
          *text += ')';
          text->append(length, end.ptr);
        } else {
          // In one piece: "STRING" and the length.
          char whole[24] = {'S', 'T', 'R', 'I', 'N', 'G'};
          const auto digits = static_cast<std::size_t>(end.ptr - length);
          std::memcpy(whole + 6, length, digits);
          text->assign(whole, 6 + digits);
        }
      }
      return dimensioned ? 0 : PLAIN_STRING;
    }
    if (kind != static_cast<std::uint8_t>(TypeKind::ARR)) return fail();
    const PmAddress bounds = i32(type + TYPE_BOUNDS);
    if (!block<ARRAY_BOUNDS_SIZE>(bounds, C_BOUNDS)) return 0;
    if (indices > 0) {
      --indices;
    } else {
      if (text != nullptr) {
        if (dimensioned) dims += ',';
        dims += std::to_string(i16(bounds + BOUNDS_LOW));
        dims += ':';
        dims += std::to_string(i16(bounds + BOUNDS_HIGH));
      }
      dimensioned = true;
    }
    type = i32(bounds + BOUNDS_ELEMENT);
    if (type == 0) return fail();
  }
}

// A LIT node's value, as the evaluator reads it.
bool Scan::lit(PmAddress at, std::uint8_t& tag, Value* v) {
  if (!node<EXPR_SIZE>(at, NodeKind::EXPR, C_VALUE) ||
      u8(at + NODE_SUBKIND) != static_cast<std::uint8_t>(ExprKind::LIT))
    return fail();
  tag = u8(at + LIT_TYPE);
  if (v != nullptr) v->tag = tag;
  switch (tag) {
    case VAL_INT:
      if (v != nullptr) v->i = i32(at + LIT_INT);
      return true;
    case VAL_FLOAT:
      if (v != nullptr) v->f = f64(at + LIT_FLOAT);
      return true;
    case VAL_STRING: {
      const std::string_view t = text(i32(at + LIT_STRING));
      if (t.data() == nullptr) return false;
      if (v != nullptr) std::memcpy(v->s.data(), t.data(), t.size() + 1);
      return true;
    }
    case VAL_VECTOR: {
      const PmAddress b = i32(at + LIT_VECTOR);
      if (!block<VECTOR_BLOCK_SIZE>(b, C_VALUE)) return false;
      if (v != nullptr) v->v = {f64(b + VECTOR_X), f64(b + VECTOR_Y), f64(b + VECTOR_Z)};
      return true;
    }
    case VAL_REF: {
      if (v != nullptr) v->ref[0] = {i16(at + LIT_REF_FIRST), i16(at + LIT_REF_SECOND)};
      int count = 1;
      for (PmAddress link = i32(at + LIT_REF_NEXT); link != 0; link = i32(link + REF_LINK_NEXT)) {
        if (count == VALUE_MAX_REF || !block<REF_LINK_SIZE>(link, C_VALUE)) return fail();
        if (v != nullptr)
          v->ref[static_cast<std::size_t>(count)] = {i16(link + REF_LINK_FIRST), i16(link + REF_LINK_SECOND)};
        ++count;
      }
      if (v != nullptr) v->ref_count = static_cast<std::uint8_t>(count);
      return true;
    }
    default: return fail();
  }
}

void Scan::param(PmAddress at, ModuleInterface& m) {
  if (!node<PARAM_SIZE>(at, NodeKind::PARAM, C_PARAM)) return;
  const PmAddress symbol = i32(at + PARAM_SYMBOL);
  std::uint8_t cls = 0;
  if (symbol <= 0 || !entry(symbol, cls) || cls != static_cast<std::uint8_t>(SymClass::VAR)) {
    fail();
    return;
  }
  const std::string_view name = text(i32(symbol + SYM_NAME));
  const std::string_view prompt = text(i32(at + PARAM_PROMPT));
  if (name.data() == nullptr || prompt.data() == nullptr) return;
  const std::uint8_t kind = u8(symbol + SYM_VAR_KIND);
  const PmAddress type = i32(symbol + SYM_VAR_TYPE);
  const PmAddress def = i32(symbol + SYM_VAR_DEFAULT);
  InterfaceParam& p = m.params.emplace_back();
  p.name = name;
  p.prompt = prompt;
  // The type's kind, which the default's literal must have (0: none).
  std::uint8_t want = 0;
  if (type == 0) {
    p.type = "UNDEF";
  } else if (type < 0) {
    const BuiltinType* t = builtin_type(type);
    if (t == nullptr || !t->shown) {
      fail();
      return;
    }
    p.type = t->text;
    want = t->kind;
  } else {
    type_walk(type, 0, &p.type);
    if (p.type.empty()) fail();
    if (!ok_) return;
    want = u8(type + TYPE_KIND);
  }
  if (kind == static_cast<std::uint8_t>(VarKind::VAR_PARAM)) {
    p.by_reference = true;
    if (def != 0) fail();
  } else if (kind == static_cast<std::uint8_t>(VarKind::VALUE_PARAM)) {
    std::uint8_t tag = 0;
    Value* v = nullptr;  // made only for the default's text
    if (default_texts_) {
      s_.value = Value{};
      v = &s_.value;
    }
    if (!lit(def, tag, v)) return;
    // The literal's type is the parameter's (the full checker's demand).
    if (want != 0 && want != tag) fail();
    if (v != nullptr) p.default_value = in_literal_text(*v);
  } else {
    fail();
  }
}

void Scan::part_name(PmAddress name, std::string& out) {
  if (name > 0) {
    out = text(name);
    return;
  }
  if (name == INT32_MIN) {
    fail();
    return;
  }
  if (name == 0) return;
  const PmAddress x = -name;
  if (!node<EXPR_SIZE>(x, NodeKind::EXPR, C_EXPR)) return;
  const auto kind = static_cast<ExprKind>(u8(x + NODE_SUBKIND));
  if (kind == ExprKind::LIT && u8(x + LIT_TYPE) == VAL_STRING) {
    out = text(i32(x + LIT_STRING));
    return;
  }
  if (kind == ExprKind::ID) {
    const PmAddress symbol = i32(x + ID_SYMBOL);
    std::uint8_t cls = 0;
    if (symbol == 0 || !entry(symbol, cls)) {
      fail();
      return;
    }
    if (cls != static_cast<std::uint8_t>(SymClass::CONST)) return;
    if (symbol < 0) {
      // A built-in constant: its value as the symbol table gave it.
      out = builtin_entry(symbol, cls)->string_value;
      return;
    }
    const PmAddress value_at = i32(symbol + SYM_CONST_VALUE);
    if (value_at == 0) return;
    std::uint8_t tag = 0;
    Value value;
    if (!lit(value_at, tag, &value)) return;
    if (tag == VAL_STRING) out = value.s.data();
  }
}

bool Scan::expand(PmAddress x, ExprKind kind) {
  std::vector<std::pair<PmAddress, bool>>& work = s_.work;
  work.push_back({x, true});
  if (kind == ExprKind::BIN_EXPR) {
    const std::uint8_t op = u8(x + BIN_OP);
    if (op < OP_GT || op > OP_POW || op == OP_NOT || i32(x + BIN_LEFT) == 0 || i32(x + BIN_RIGHT) == 0) return fail();
    work.push_back({i32(x + BIN_RIGHT), false});
    work.push_back({i32(x + BIN_LEFT), false});
    return true;
  }
  const std::uint8_t op = u8(x + UNARY_OP);
  if ((op != OP_NOT && op != OP_MINUS) || i32(x + UNARY_OPERAND) == 0) return fail();
  work.push_back({i32(x + UNARY_OPERAND), false});
  return true;
}

Fact Scan::operand(PmAddress x, ExprKind kind, std::string* text) {
  Fact f;
  switch (kind) {
    case ExprKind::LIT: {
      const std::uint8_t tag = u8(x + LIT_TYPE);
      if (tag < VAL_INT || tag > VAL_REF) fail();
      f.kind = tag;  // the tags are the kinds
      f.mode = ARG_CONSTANT;
      break;
    }
    case ExprKind::ID: {
      const PmAddress symbol = i32(x + ID_SYMBOL);
      std::uint8_t cls = 0;
      const BuiltinEntry* builtin = nullptr;
      if (symbol < 0) {
        builtin = builtin_entry(symbol, cls);
        if (builtin == nullptr) break;
      } else if (symbol == 0 || !entry(symbol, cls)) {
        fail();
        break;
      }
      if (cls == static_cast<std::uint8_t>(SymClass::VAR)) {
        if (builtin != nullptr) {
          f.kind = type_of(builtin->type, 0, text);
        } else {
          f.kind = type_of(i32(symbol + SYM_VAR_TYPE), 0, text);
        }
        f.mode = ARG_VARIABLE;
      } else if (cls == static_cast<std::uint8_t>(SymClass::CONST)) {
        if (builtin != nullptr) {
          f.kind = type_of(builtin->type, 0, text);
        } else {
          f.kind = type_of(i32(symbol + SYM_CONST_TYPE), 0, text);
        }
        f.mode = ARG_CONSTANT;
      } else {
        fail();  // the full checker wants a VAR or CONST here
      }
      break;
    }
    case ExprKind::INDX: {
      const PmAddress symbol = i32(x + INDX_SYMBOL);
      std::uint8_t cls = 0;
      if (symbol == 0 || !entry(symbol, cls) || cls != static_cast<std::uint8_t>(SymClass::VAR) || symbol < 0) {
        fail();
        break;
      }
      const std::size_t indices = count(i32(x + INDX_INDICES));
      f.kind = type_of(i32(symbol + SYM_VAR_TYPE), static_cast<int>(indices), text);
      f.mode = ARG_VARIABLE;
      break;
    }
    case ExprKind::COMP: {
      const std::uint8_t code = u8(x + COMP_CODE);
      const PmAddress vector = i32(x + COMP_VECTOR);
      if (code < COMP_X || code > COMP_Z || !node<EXPR_SIZE>(vector, NodeKind::EXPR, C_EXPR)) {
        fail();
        break;
      }
      f.kind = PLAIN_FLOAT;
      const auto sub = static_cast<ExprKind>(u8(vector + NODE_SUBKIND));
      f.mode = sub == ExprKind::ID || sub == ExprKind::INDX ? ARG_VARIABLE : ARG_EXPRESSION;
      break;
    }
    case ExprKind::FUNC_EXPR: {
      const PmAddress symbol = i32(x + FUNC_SYMBOL);
      std::uint8_t cls = 0;
      const BuiltinEntry* builtin = symbol < 0 ? builtin_entry(symbol, cls) : nullptr;
      if (builtin == nullptr || cls != static_cast<std::uint8_t>(SymClass::FUNC)) {
        fail();
        break;
      }
      // Its result's type, as its signature gives it.
      f.kind = type_of(builtin->type, 0, text);
      break;
    }
    default: fail(); break;
  }
  return f;
}

bool Scan::binary_of_operands(PmAddress x, ArgFact& fact) {
  const std::uint8_t op = u8(x + BIN_OP);
  const PmAddress left = i32(x + BIN_LEFT);
  const PmAddress right = i32(x + BIN_RIGHT);
  if (op < OP_GT || op > OP_POW || op == OP_NOT || left == 0 || right == 0) return false;
  // Both operands looked at before either is read: a look, not a claim.
  const auto plain = [&](PmAddress at) {
    if (at < MODULE_HEADER_SIZE || (at & 7) != 0 || at > n_ - EXPR_SIZE) return false;
    const std::uint8_t k = u8(at + NODE_SUBKIND);
    return k != static_cast<std::uint8_t>(ExprKind::BIN_EXPR) && k != static_cast<std::uint8_t>(ExprKind::UNARY_EXPR);
  };
  if (!plain(left) || !plain(right)) return false;
  // The order of the stack: the left operand, then the right one.
  Fact l;
  Fact r;
  if (node<EXPR_SIZE>(left, NodeKind::EXPR, C_EXPR)) l = operand(left, static_cast<ExprKind>(u8(left + NODE_SUBKIND)), nullptr);
  if (ok_ && node<EXPR_SIZE>(right, NodeKind::EXPR, C_EXPR))
    r = operand(right, static_cast<ExprKind>(u8(right + NODE_SUBKIND)), nullptr);
  if (!ok_) {
    fact = ArgFact{};
    return true;
  }
  fact.type.assign(plain_kind_word(plain_binary_kind(op, l.kind, r.kind)));
  fact.mode = l.mode == ARG_CONSTANT && r.mode == ARG_CONSTANT ? ARG_CONSTANT : ARG_EXPRESSION;
  return true;
}

// What the tree fixes of an argument, as the full reader works it out:
// operators followed through an explicit stack, each operand giving the
// operator above it the kind it sees in the operand's type; the type's
// text is made for the argument itself only.
void Scan::expr_fact(PmAddress root, ArgFact& fact) {
  if (root == 0) {
    fact.mode = ARG_DEFAULT;
    return;
  }
  if (!node<EXPR_SIZE>(root, NodeKind::EXPR, C_EXPR)) return;
  const auto root_kind = static_cast<ExprKind>(u8(root + NODE_SUBKIND));
  Fact result;
  if (root_kind != ExprKind::BIN_EXPR && root_kind != ExprKind::UNARY_EXPR) {
    // No operator: a variable's, a constant's or a function's type as its
    // text gives it; a literal's or a component's by its kind.
    const bool named = root_kind == ExprKind::ID || root_kind == ExprKind::INDX || root_kind == ExprKind::FUNC_EXPR;
    result = operand(root, root_kind, named ? &fact.type : nullptr);
    if (!ok_) {
      fact = ArgFact{};
      return;
    }
    if (!named) fact.type.assign(plain_kind_word(result.kind));
    fact.mode = result.mode;
    return;
  }
  if (root_kind == ExprKind::BIN_EXPR && binary_of_operands(root, fact)) return;
  std::vector<std::pair<PmAddress, bool>>& work = s_.work;
  std::vector<Fact>& done = s_.done;
  work.clear();
  done.clear();
  expand(root, root_kind);
  while (ok_ && !work.empty()) {
    const auto [x, expanded] = work.back();
    work.pop_back();
    if (expanded) {
      Fact f;
      if (u8(x + NODE_SUBKIND) == static_cast<std::uint8_t>(ExprKind::UNARY_EXPR)) {
        f.kind = plain_unary_kind(u8(x + UNARY_OP), done.back().kind);
        f.mode = done.back().mode == ARG_CONSTANT ? ARG_CONSTANT : ARG_EXPRESSION;
        done.back() = f;
      } else {
        const Fact right = done.back();
        done.pop_back();
        const Fact left = done.back();
        f.kind = plain_binary_kind(u8(x + BIN_OP), left.kind, right.kind);
        f.mode = left.mode == ARG_CONSTANT && right.mode == ARG_CONSTANT ? ARG_CONSTANT : ARG_EXPRESSION;
        done.back() = f;
      }
      continue;
    }
    if (!node<EXPR_SIZE>(x, NodeKind::EXPR, C_EXPR)) break;
    const auto kind = static_cast<ExprKind>(u8(x + NODE_SUBKIND));
    if (kind == ExprKind::BIN_EXPR || kind == ExprKind::UNARY_EXPR) {
      expand(x, kind);
      continue;
    }
    done.push_back(operand(x, kind, nullptr));
  }
  if (!ok_ || done.empty()) {
    fact = ArgFact{};
    return;
  }
  // An operator: its result's kind's word.
  fact.type.assign(plain_kind_word(done.back().kind));
  fact.mode = done.back().mode;
}

void Scan::part(PmAddress stat, PartCall& call) {
  call.identity = u32(stat + PART_NUMBER);
  part_name(i32(stat + PART_NAME), call.module);
  std::vector<PmAddress>& args = s_.args;
  args.clear();
  elements(i32(stat + PART_ARGS), true, args);
  call.args.reserve(args.size());
  for (PmAddress arg : args) {
    if (!ok_) return;
    expr_fact(arg, call.args.emplace_back());
  }
}

// The statement lists in the order of the tree: the PART statements.
void Scan::walk(PmAddress body, std::vector<PartCall>& calls) {
  std::vector<PmAddress>& stats = s_.stats;  // still to look at, the next one last
  std::vector<PmAddress>& inner = s_.inner;
  inner.clear();
  elements(body, true, inner);
  stats.assign(inner.rbegin(), inner.rend());
  while (ok_ && !stats.empty()) {
    const PmAddress stat = stats.back();
    stats.pop_back();
    if (stat == 0) continue;
    if (!node<STAT_SIZE>(stat, NodeKind::STAT, C_STAT)) return;
    switch (static_cast<StatKind>(u8(stat + NODE_SUBKIND))) {
      case StatKind::IF_STAT: {
        std::vector<PmAddress>& conditions = s_.conditions;
        conditions.clear();
        inner.clear();
        elements(i32(stat + IF_CONDITIONS), false, conditions);
        for (PmAddress c : conditions) {
          if (!node<CONDITION_SIZE>(c, NodeKind::CONDITION, C_CONDITION)) return;
          elements(i32(c + CONDITION_STATS), true, inner);
        }
        elements(i32(stat + IF_ELSE), true, inner);
        stats.insert(stats.end(), inner.rbegin(), inner.rend());
        break;
      }
      case StatKind::FOR_STAT:
        inner.clear();
        elements(i32(stat + FOR_BODY), true, inner);
        stats.insert(stats.end(), inner.rbegin(), inner.rend());
        break;
      case StatKind::LABELED_STAT: stats.push_back(i32(stat + LABELED_STATEMENT)); break;
      case StatKind::PART_STAT: {
        highest_ = std::max(highest_, u32(stat + PART_NUMBER));
        part(stat, calls.emplace_back());
        break;
      }
      case StatKind::GEO_STAT: highest_ = std::max(highest_, u32(stat + GEO_NUMBER)); break;
      case StatKind::ASSIGN_STAT:
      case StatKind::GOTO_STAT:
      case StatKind::PROC_STAT: break;
      default: fail(); return;
    }
  }
  // Every numbered statement was seen: the header's highest id is theirs.
  if (ok_ && highest_ != u32(MH_HIGHEST_ID)) fail();
}

bool Scan::run(ModuleInterface& m, std::vector<PartCall>* calls) {
  if (!header(m)) return false;
  std::vector<PmAddress>& params = s_.params;
  params.clear();
  elements(i32(MH_PARAMS), true, params);
  m.params.reserve(params.size());
  for (PmAddress p : params) {
    if (!ok_) break;
    param(p, m);
  }
  if (calls != nullptr && ok_) walk(i32(MH_BODY), *calls);
  return ok_;
}

}  // namespace

bool obj_scan_interface(std::span<const std::uint8_t> file, ModuleInterface& m, std::vector<PartCall>* calls,
                        bool default_texts) {
  // What obj_not_a_module refuses, without its words.
  if (file.size() < static_cast<std::size_t>(PM_OBJECT_LENGTH_SIZE + MODULE_HEADER_SIZE) ||
      file[PM_OBJECT_LENGTH_SIZE + NODE_KIND] != static_cast<std::uint8_t>(NodeKind::MODULE) || obj_init() != 0)
    return false;
  // Each thread its own work lists; everything else the reader reads is
  // the file and the built-in table obj_init filled.
  thread_local Scratch scratch;
  Scan scan(file, scratch, default_texts);
  // Read into `m` at once; what was read is taken out again when the
  // reader does not decide.
  std::vector<PartCall>& found = scratch.calls;
  found.clear();
  m.params.clear();
  if (!scan.run(m, calls != nullptr ? &found : nullptr)) {
    m.name.clear();
    m.type = 0;
    m.attribute = 0;
    m.params.clear();
    return false;
  }
  m.read = true;
  if (calls != nullptr) calls->assign(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return true;
}

}  // namespace rzl
