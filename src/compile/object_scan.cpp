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
#include <unordered_map>
#include <vector>

#include "compile/library.h"
#include "compile/object_detail.h"
#include "compile/object_read.h"
#include "eval/evaluator.h"
#include "eval/signature.h"
#include "eval/value.h"
#include "lang/value.h"
#include "pm/nodes.h"
#include "pm/object.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

using object_detail::builtins;

// Deepest array nesting the reader follows; a deeper type is left to the
// full reader.
constexpr int MAX_DIMENSIONS = 64;

// Work lists kept from one module to the next, and the texts of the
// built-in types met so far.
struct Scratch {
  std::vector<PmAddress> stats, inner, conditions, params, indices, args;
  std::vector<std::pair<PmAddress, bool>> work;  // expression, operands pushed
  std::vector<ArgFact> done;
  std::vector<PartCall> calls;
  std::unordered_map<PmAddress, std::string> builtin_texts;
  std::vector<std::uint64_t> taken;  // one bit per 8-byte slot: inside a block read
  std::vector<std::uint8_t> kind;    // first slot -> the block's kind
};

// What a block is, as far as the claims of the reader go.
enum Claim : std::uint8_t {
  C_FREE = 0, C_NAME, C_TEXT, C_ENTRY, C_TYPE, C_BOUNDS, C_PARAM, C_STAT, C_EXPR, C_CONDITION, C_LIST, C_CELL,
  C_VECTOR, C_REFLINK, C_VALUE,
};

// Entries, types, bounds, texts and the values entries hold (with their
// vector and pairs) may be reached from many places; a tree
// node only once.
bool shared(Claim c) { return c == C_TEXT || c == C_ENTRY || c == C_TYPE || c == C_BOUNDS || c == C_VALUE; }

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
  std::int64_t budget_ = 0;
  bool ok_ = true;
  std::uint32_t highest_ = 0;  // largest statement number seen
  Scratch& s_;
  bool default_texts_ = true;  // the defaults' texts wanted, not only checked

  std::int32_t i32(std::int64_t at) const { return pm_get_i32(r_, static_cast<int>(at)); }
  std::uint32_t u32(std::int64_t at) const { return pm_get_u32(r_, static_cast<int>(at)); }
  std::int16_t i16(std::int64_t at) const { return pm_get_i16(r_, static_cast<int>(at)); }
  double f64(std::int64_t at) const { return pm_get_f64(r_, static_cast<int>(at)); }
  std::uint8_t u8(std::int64_t at) const { return r_[at]; }

  bool fail() { return ok_ = false; }

  // A block of `size` bytes at module address `at`: inside the region,
  // past the header, on a multiple of 8, overlapping no other block read
  // (a tree node read only once); one step of the budget.
  bool block(PmAddress at, std::int32_t size, Claim c) {
    if (!ok_ || at < MODULE_HEADER_SIZE || at % 8 != 0 || at + static_cast<std::int64_t>(size) > n_ ||
        --budget_ < 0)
      return fail();
    const auto first = static_cast<std::size_t>(at / 8);
    if (s_.kind[first] != C_FREE) return (s_.kind[first] == c && shared(c)) || fail();
    const auto last = static_cast<std::size_t>((at + size - 1) / 8);
    if (!take(first, last)) return fail();
    s_.kind[first] = c;
    return true;
  }
  // Marks the slots first..last as read; false (nothing marked) when one
  // of them already was. A word of the bitmap at a time.
  bool take(std::size_t first, std::size_t last) {
    if (first / 64 == last / 64) {
      std::uint64_t& word = s_.taken[first / 64];
      const std::uint64_t mask = bits(first % 64, last % 64);
      if ((word & mask) != 0) return false;
      word |= mask;
      return true;
    }
    for (std::size_t w = first / 64; w <= last / 64; ++w) {
      const std::size_t from = w == first / 64 ? first % 64 : 0;
      const std::size_t to = w == last / 64 ? last % 64 : 63;
      if ((s_.taken[w] & bits(from, to)) != 0) return false;
    }
    for (std::size_t w = first / 64; w <= last / 64; ++w) {
      const std::size_t from = w == first / 64 ? first % 64 : 0;
      const std::size_t to = w == last / 64 ? last % 64 : 63;
      s_.taken[w] |= bits(from, to);
    }
    return true;
  }
  // Bits from..to (0 <= from <= to <= 63) of a word.
  static std::uint64_t bits(std::size_t from, std::size_t to) {
    const std::uint64_t upto = to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
    return upto & ~((std::uint64_t{1} << from) - 1);
  }
  bool node(PmAddress at, std::int32_t size, NodeKind kind, Claim c) {
    return block(at, size, c) && (u8(at + NODE_KIND) == static_cast<std::uint8_t>(kind) || fail());
  }
  // A NUL-terminated text of at most VALUE_MAX_TEXT characters.
  const char* text(PmAddress at) {
    if (!ok_ || at < MODULE_HEADER_SIZE || at % 8 != 0 || at >= n_) {
      fail();
      return nullptr;
    }
    const std::int64_t limit = std::min<std::int64_t>(n_ - at, VALUE_MAX_TEXT + 1);
    const void* nul = std::memchr(r_ + at, 0, static_cast<std::size_t>(limit));
    if (nul == nullptr) {
      fail();
      return nullptr;
    }
    const auto length = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(nul) - (r_ + at));
    if (!block(at, length + 1, C_TEXT)) return nullptr;
    return reinterpret_cast<const char*>(r_ + at);
  }

  // The elements of the list at `list` (0: none), appended to `out`.
  void elements(PmAddress list, bool zero_ok, std::vector<PmAddress>& out);
  bool header(ModuleInterface& m);
  void param(PmAddress at, ModuleInterface& m);
  std::string type_text(PmAddress type, int indices);
  // A stored value: the LIT an entry holds, read once per reference, into
  // a Value as constructed.
  bool lit(PmAddress at, Value& v);
  bool entry(PmAddress at, std::uint8_t& cls);
  void walk(PmAddress body, std::vector<PartCall>& calls);
  void part(PmAddress stat, PartCall& call);
  std::string part_name(PmAddress name);
  ArgFact expr_fact(PmAddress root);
};

void Scan::elements(PmAddress list, bool zero_ok, std::vector<PmAddress>& out) {
  if (list == 0) {
    if (!zero_ok) fail();
    return;
  }
  if (!node(list, LIST_HEADER_SIZE, NodeKind::LIST_HEADER, C_LIST)) return;
  PmAddress cell = i32(list + LIST_FIRST);
  if (cell == 0) fail();
  PmAddress last = 0;
  while (ok_ && cell != 0) {
    if (!node(cell, LIST_CELL_SIZE, NodeKind::LIST_CELL, C_CELL)) return;
    out.push_back(i32(cell + CELL_ELEMENT));
    last = cell;
    cell = i32(cell + CELL_NEXT);
  }
  if (i32(list + LIST_LAST) != last) fail();
}

bool Scan::header(ModuleInterface& m) {
  const std::int64_t held = static_cast<std::int64_t>(file_.size()) - PM_OBJECT_LENGTH_SIZE;
  if (pm_get_i32(file_.data(), 0) != held || held > PM_MAX_MODULE_LENGTH || held % 8 != 0) return fail();
  r_ = file_.data() + PM_OBJECT_LENGTH_SIZE;
  n_ = held;
  // Each owned block is at least 8 bytes and reached once; the shared ones
  // (entries, types, texts) once per reference, which is itself a block.
  budget_ = 4 * (n_ / 8) + 64;
  s_.taken.assign(static_cast<std::size_t>(n_ / 8) / 64 + 1, 0);
  s_.kind.assign(static_cast<std::size_t>(n_ / 8) + 1, C_FREE);
  const PmAddress name = i32(MH_NAME);
  if (!block(name, MODULE_NAME_BLOCK_SIZE, C_NAME) || std::memchr(r_ + name, 0, MODULE_NAME_BLOCK_SIZE) == nullptr)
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

// A symbol entry (module or built-in) and its class.
bool Scan::entry(PmAddress at, std::uint8_t& cls) {
  if (at < 0) {
    auto found = builtins().entries.find(-static_cast<std::int64_t>(at));
    if (found == builtins().entries.end()) return fail();
    cls = found->second.cls;
    return true;
  }
  if (!block(at, SYM_ENTRY_SIZE, C_ENTRY)) return false;
  cls = u8(at + SYM_CLASS);
  return true;
}

// The text of a type as declarations write it, after `indices` levels of
// array are taken off; "" for none (as the full reader gives it).
std::string Scan::type_text(PmAddress type, int indices) {
  if (type == 0) return "";
  // A built-in type met before, as it is: its text at once.
  if (type < 0 && indices == 0)
    if (auto at = s_.builtin_texts.find(type); at != s_.builtin_texts.end())
      return at->second == "UNDEF" || at->second == "?" ? std::string() : at->second;
  std::string dims;
  for (int level = 0;; ++level) {
    if (level > MAX_DIMENSIONS) {
      fail();
      return "";
    }
    if (type < 0) {
      if (builtins().types.find(-static_cast<std::int64_t>(type)) == builtins().types.end()) {
        fail();
        return "";
      }
      if (indices > 0 || !dims.empty()) {
        // A built-in array type under the module's dimensions, or indexed:
        // only the module of it in PM tells.
        if (builtins().types.at(-static_cast<std::int64_t>(type)).kind == static_cast<std::uint8_t>(TypeKind::ARR)) {
          fail();
          return "";
        }
      }
      auto [at, added] = s_.builtin_texts.try_emplace(type);
      if (added) at->second = st_type_text(type);
      std::string base = at->second;
      if (!dims.empty()) base += "(" + dims + ")";
      return base == "UNDEF" || base == "?" ? "" : base;
    }
    if (!block(type, TYPE_DESCRIPTOR_SIZE, C_TYPE)) return "";
    const std::uint8_t kind = u8(type + TYPE_KIND);
    const std::int32_t size = i32(type + TYPE_SIZE);
    if (kind == static_cast<std::uint8_t>(TypeKind::STRING)) {
      if (size < 2 || size > VALUE_MAX_TEXT + 1 || i32(type + TYPE_BOUNDS) != 0 || indices > 0) {
        fail();
        return "";
      }
      // "STRING*n", "STRING(dims)*n": appended in place, no text between.
      std::string base = "STRING";
      if (!dims.empty()) {
        base += '(';
        base += dims;
        base += ')';
      }
      char digits[12];
      const std::to_chars_result length = std::to_chars(std::begin(digits), std::end(digits), size - 1);
      base += '*';
      base.append(std::begin(digits), length.ptr);
      return base;
    }
    if (kind != static_cast<std::uint8_t>(TypeKind::ARR)) {
      fail();
      return "";
    }
    const PmAddress bounds = i32(type + TYPE_BOUNDS);
    if (!block(bounds, ARRAY_BOUNDS_SIZE, C_BOUNDS)) return "";
    if (indices > 0) {
      --indices;
    } else {
      dims += (dims.empty() ? "" : ",") + std::to_string(i16(bounds + BOUNDS_LOW)) + ":" +
              std::to_string(i16(bounds + BOUNDS_HIGH));
    }
    type = i32(bounds + BOUNDS_ELEMENT);
    if (type == 0) {
      fail();
      return "";
    }
  }
}

// A LIT node's value, as the evaluator reads it.
bool Scan::lit(PmAddress at, Value& v) {
  if (!node(at, EXPR_SIZE, NodeKind::EXPR, C_VALUE) || u8(at + NODE_SUBKIND) != static_cast<std::uint8_t>(ExprKind::LIT))
    return fail();
  v.tag = u8(at + LIT_TYPE);
  switch (v.tag) {
    case VAL_INT: v.i = i32(at + LIT_INT); return true;
    case VAL_FLOAT: v.f = f64(at + LIT_FLOAT); return true;
    case VAL_STRING: {
      const char* t = text(i32(at + LIT_STRING));
      if (t == nullptr) return false;
      std::memcpy(v.s.data(), t, std::strlen(t) + 1);
      return true;
    }
    case VAL_VECTOR: {
      const PmAddress b = i32(at + LIT_VECTOR);
      if (!block(b, VECTOR_BLOCK_SIZE, C_VALUE)) return false;
      v.v = {f64(b + VECTOR_X), f64(b + VECTOR_Y), f64(b + VECTOR_Z)};
      return true;
    }
    case VAL_REF: {
      v.ref[0] = {i16(at + LIT_REF_FIRST), i16(at + LIT_REF_SECOND)};
      int count = 1;
      for (PmAddress link = i32(at + LIT_REF_NEXT); link != 0; link = i32(link + REF_LINK_NEXT)) {
        if (count == VALUE_MAX_REF || !block(link, REF_LINK_SIZE, C_VALUE)) return fail();
        v.ref[static_cast<std::size_t>(count++)] = {i16(link + REF_LINK_FIRST), i16(link + REF_LINK_SECOND)};
      }
      v.ref_count = static_cast<std::uint8_t>(count);
      return true;
    }
    default: return fail();
  }
}

void Scan::param(PmAddress at, ModuleInterface& m) {
  if (!node(at, PARAM_SIZE, NodeKind::PARAM, C_PARAM)) return;
  const PmAddress symbol = i32(at + PARAM_SYMBOL);
  std::uint8_t cls = 0;
  if (symbol <= 0 || !entry(symbol, cls) || cls != static_cast<std::uint8_t>(SymClass::VAR)) {
    fail();
    return;
  }
  const char* name = text(i32(symbol + SYM_NAME));
  const char* prompt = text(i32(at + PARAM_PROMPT));
  if (name == nullptr || prompt == nullptr) return;
  const std::uint8_t kind = u8(symbol + SYM_VAR_KIND);
  const PmAddress type = i32(symbol + SYM_VAR_TYPE);
  const PmAddress def = i32(symbol + SYM_VAR_DEFAULT);
  InterfaceParam p;
  p.name = name;
  p.prompt = prompt;
  p.type = type == 0 ? std::string("UNDEF") : type_text(type, 0);
  if (type != 0 && p.type.empty()) fail();
  if (kind == static_cast<std::uint8_t>(VarKind::VAR_PARAM)) {
    p.by_reference = true;
    if (def != 0) fail();
  } else if (kind == static_cast<std::uint8_t>(VarKind::VALUE_PARAM)) {
    Value v;
    if (!lit(def, v)) return;
    // The literal's type is the parameter's (the full checker's demand).
    const std::uint8_t want = type < 0 ? builtins().types.count(-static_cast<std::int64_t>(type))
                                             ? builtins().types.at(-static_cast<std::int64_t>(type)).kind
                                             : 0
                                       : (type > 0 ? u8(type + TYPE_KIND) : 0);
    if (type != 0 && want != 0 && want != v.tag) fail();
    if (default_texts_) p.default_value = in_literal_text(v);
  } else {
    fail();
  }
  if (ok_) m.params.push_back(std::move(p));
}

std::string Scan::part_name(PmAddress name) {
  if (name > 0) {
    const char* t = text(name);
    return t != nullptr ? t : "";
  }
  if (name == INT32_MIN) {
    fail();
    return "";
  }
  if (name == 0) return "";
  const PmAddress x = -name;
  if (!node(x, EXPR_SIZE, NodeKind::EXPR, C_EXPR)) return "";
  const auto kind = static_cast<ExprKind>(u8(x + NODE_SUBKIND));
  if (kind == ExprKind::LIT && u8(x + LIT_TYPE) == VAL_STRING) {
    const char* t = text(i32(x + LIT_STRING));
    return t != nullptr ? t : "";
  }
  if (kind == ExprKind::ID) {
    const PmAddress symbol = i32(x + ID_SYMBOL);
    std::uint8_t cls = 0;
    if (symbol == 0 || !entry(symbol, cls)) {
      fail();
      return "";
    }
    if (cls != static_cast<std::uint8_t>(SymClass::CONST)) return "";
    if (symbol < 0) {
      // A built-in constant: read through the symbol table as ever.
      ConstInfo c;
      Value value;
      if (st_get_const(symbol, c) == 0 && in_const_value(c, value) == 0 && value.tag == VAL_STRING)
        return value.s.data();
      return "";
    }
    const PmAddress value_at = i32(symbol + SYM_CONST_VALUE);
    if (value_at == 0) return "";
    Value value;
    if (!lit(value_at, value)) return "";
    return value.tag == VAL_STRING ? std::string(value.s.data()) : std::string();
  }
  return "";
}

// What the tree fixes of an argument, as the full reader works it out:
// operators followed through an explicit stack.
ArgFact Scan::expr_fact(PmAddress root) {
  ArgFact fact;
  if (root == 0) {
    fact.mode = ARG_DEFAULT;
    return fact;
  }
  std::vector<std::pair<PmAddress, bool>>& work = s_.work;
  std::vector<ArgFact>& done = s_.done;
  work.assign(1, {root, false});
  done.clear();
  while (ok_ && !work.empty()) {
    const auto [x, expanded] = work.back();
    work.pop_back();
    if (!expanded && !node(x, EXPR_SIZE, NodeKind::EXPR, C_EXPR)) break;
    const auto kind = static_cast<ExprKind>(u8(x + NODE_SUBKIND));
    ArgFact f;
    if ((kind == ExprKind::BIN_EXPR || kind == ExprKind::UNARY_EXPR) && !expanded) {
      work.push_back({x, true});
      if (kind == ExprKind::BIN_EXPR) {
        const std::uint8_t op = u8(x + BIN_OP);
        if (op < OP_GT || op > OP_POW || op == OP_NOT || i32(x + BIN_LEFT) == 0 || i32(x + BIN_RIGHT) == 0) {
          fail();
          break;
        }
        work.push_back({i32(x + BIN_RIGHT), false});
        work.push_back({i32(x + BIN_LEFT), false});
      } else {
        const std::uint8_t op = u8(x + UNARY_OP);
        if ((op != OP_NOT && op != OP_MINUS) || i32(x + UNARY_OPERAND) == 0) {
          fail();
          break;
        }
        work.push_back({i32(x + UNARY_OPERAND), false});
      }
      continue;
    }
    switch (kind) {
      case ExprKind::LIT: {
        const std::uint8_t tag = u8(x + LIT_TYPE);
        if (tag < VAL_INT || tag > VAL_REF) fail();
        f.type = plain_kind_text(tag);
        f.mode = ARG_CONSTANT;
        break;
      }
      case ExprKind::ID: {
        const PmAddress symbol = i32(x + ID_SYMBOL);
        std::uint8_t cls = 0;
        if (symbol == 0 || !entry(symbol, cls)) {
          fail();
          break;
        }
        if (cls == static_cast<std::uint8_t>(SymClass::VAR)) {
          if (symbol < 0) {
            VarInfo var;
            if (st_get_var(symbol, var) == 0) f.type = type_text(var.type, 0);
          } else {
            f.type = type_text(i32(symbol + SYM_VAR_TYPE), 0);
          }
          f.mode = ARG_VARIABLE;
        } else if (cls == static_cast<std::uint8_t>(SymClass::CONST)) {
          if (symbol < 0) {
            PmAddress type = 0;
            if (st_get_const_type(symbol, type) == 0) f.type = type_text(type, 0);
          } else {
            f.type = type_text(i32(symbol + SYM_CONST_TYPE), 0);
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
        std::vector<PmAddress>& indices = s_.indices;
        indices.clear();
        elements(i32(x + INDX_INDICES), false, indices);
        f.type = type_text(i32(symbol + SYM_VAR_TYPE), static_cast<int>(indices.size()));
        f.mode = ARG_VARIABLE;
        break;
      }
      case ExprKind::COMP: {
        const std::uint8_t code = u8(x + COMP_CODE);
        const PmAddress vector = i32(x + COMP_VECTOR);
        if (code < COMP_X || code > COMP_Z || !node(vector, EXPR_SIZE, NodeKind::EXPR, C_EXPR)) {
          fail();
          break;
        }
        f.type = "FLOAT";
        const auto sub = static_cast<ExprKind>(u8(vector + NODE_SUBKIND));
        f.mode = sub == ExprKind::ID || sub == ExprKind::INDX ? ARG_VARIABLE : ARG_EXPRESSION;
        break;
      }
      case ExprKind::FUNC_EXPR: {
        const PmAddress symbol = i32(x + FUNC_SYMBOL);
        std::uint8_t cls = 0;
        if (symbol >= 0 || !entry(symbol, cls) || cls != static_cast<std::uint8_t>(SymClass::FUNC)) {
          fail();
          break;
        }
        RoutineInfo routine;
        if (st_get_routine(symbol, routine) == 0 && an_sig_open(routine.number) == 0) {
          PmAddress result = 0;
          int value_type = 0;
          int allowed = 0;
          if (an_sig_result(result, value_type, allowed) == 0 && result != 0) f.type = type_text(result, 0);
        }
        break;
      }
      case ExprKind::UNARY_EXPR: {
        f = arg_unary_fact(u8(x + UNARY_OP), done.back());
        done.pop_back();
        break;
      }
      case ExprKind::BIN_EXPR: {
        const ArgFact right = done.back();
        done.pop_back();
        f = arg_binary_fact(u8(x + BIN_OP), done.back(), right);
        done.pop_back();
        break;
      }
      default: fail(); break;
    }
    done.push_back(std::move(f));
  }
  return ok_ && !done.empty() ? std::move(done.back()) : ArgFact{};
}

void Scan::part(PmAddress stat, PartCall& call) {
  call.identity = u32(stat + PART_NUMBER);
  call.module = part_name(i32(stat + PART_NAME));
  std::vector<PmAddress>& args = s_.args;
  args.clear();
  elements(i32(stat + PART_ARGS), true, args);
  call.args.reserve(args.size());
  for (PmAddress arg : args) {
    if (!ok_) return;
    call.args.push_back(expr_fact(arg));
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
    if (!node(stat, STAT_SIZE, NodeKind::STAT, C_STAT)) return;
    inner.clear();
    switch (static_cast<StatKind>(u8(stat + NODE_SUBKIND))) {
      case StatKind::IF_STAT: {
        std::vector<PmAddress>& conditions = s_.conditions;
        conditions.clear();
        elements(i32(stat + IF_CONDITIONS), false, conditions);
        for (PmAddress c : conditions) {
          if (!node(c, CONDITION_SIZE, NodeKind::CONDITION, C_CONDITION)) return;
          elements(i32(c + CONDITION_STATS), true, inner);
        }
        elements(i32(stat + IF_ELSE), true, inner);
        break;
      }
      case StatKind::FOR_STAT: elements(i32(stat + FOR_BODY), true, inner); break;
      case StatKind::LABELED_STAT: inner.push_back(i32(stat + LABELED_STATEMENT)); break;
      case StatKind::PART_STAT: {
        highest_ = std::max(highest_, u32(stat + PART_NUMBER));
        PartCall call;
        part(stat, call);
        calls.push_back(std::move(call));
        break;
      }
      case StatKind::GEO_STAT: highest_ = std::max(highest_, u32(stat + GEO_NUMBER)); break;
      case StatKind::ASSIGN_STAT:
      case StatKind::GOTO_STAT:
      case StatKind::PROC_STAT: break;
      default: fail(); return;
    }
    stats.insert(stats.end(), inner.rbegin(), inner.rend());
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
  if (!obj_not_a_module(file).empty() || obj_init() != 0) return false;
  static Scratch scratch;
  Scan scan(file, scratch, default_texts);
  ModuleInterface read;
  std::vector<PartCall>& found = scratch.calls;
  found.clear();
  if (!scan.run(read, calls != nullptr ? &found : nullptr)) return false;
  m.read = true;
  m.name = std::move(read.name);
  m.type = read.type;
  m.attribute = read.attribute;
  m.params = std::move(read.params);
  if (calls != nullptr) calls->assign(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return true;
}

}  // namespace rzl
