// inevex: folds a constant expression tree into a Value.
//
// Binary operators are computed under a check of the floating-point status
// flags: the flags are cleared before the operation and tested after it, and
// a division by zero, an overflow or an invalid operation is reported with
// the operator's fault code. (A signal handler with a jump back would skip
// the destructors and bookkeeping of everything in between.)
//
// Calls of the foldable functions run on frames of a fixed value stack; see
// in_push_frame.
#include "eval/evaluator.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/fp_faults.h"
#include "eval/signature.h"
#include "lang/catalogue.h"
#include "pm/nodes.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

struct EvalState {
  std::array<ValueSlot, IN_STACK_SLOTS> stack{};
  int index = 0;                               // next free slot
  int depth = 0;                               // open frames
  std::array<int, IN_MAX_DEPTH + 1> saved{};   // stack index at each frame's start
  int module_type = IN_MODULE_3D;
  double pi = 3.14159265358979323846;
};

EvalState state;

using BinaryOp = Status (*)(const Value&, PmAddress, const Value&, PmAddress,
                            Value&, PmAddress&);

struct FoldableOperator {
  std::uint8_t code;
  BinaryOp op;
  const char* fault;  // reported when the operation raised a floating-point fault
};

constexpr std::array<FoldableOperator, 5> BINARY_OPERATORS{{
    {OP_PLUS, in_add, "IN2202"},
    {OP_MINUS, in_sub, "IN2212"},
    {OP_DIV, in_div, "IN2232"},
    {OP_MUL, in_mul, "IN2222"},
    {OP_POW, in_pow, "IN2242"},
}};

// Whether a folded value holds a number that is infinite or not a number.
bool non_finite(const Value& v) {
  if (v.tag == VAL_FLOAT) return !std::isfinite(v.f);
  if (v.tag == VAL_VECTOR) return !std::isfinite(v.v.x) || !std::isfinite(v.v.y) || !std::isfinite(v.v.z);
  return false;
}

// Runs one operation between clearing and testing the fault flags.
Status fold_binary(const FoldableOperator& fo, const Value& l, PmAddress lt,
                   const Value& r, PmAddress rt, Value& value,
                   PmAddress& type) {
  sy_fp_watch_start();
  Status st = fo.op(l, lt, r, rt, value, type);
  bool fault = sy_fp_watch_faulted(non_finite(value));
  if (fault) return erpush(fo.fault, "");
  return st < -1 ? st : 0;
}

// Applies the operator of BIN_EXPR `node` to its folded operands.
// Comparisons and AND/OR are never folded.
Status apply_binary(const std::uint8_t* node, const Value& left, PmAddress left_type,
                    const Value& right, PmAddress right_type, Value& value,
                    PmAddress& type) {
  std::uint8_t code = pm_get_u8(node, BIN_OP);
  for (const FoldableOperator& fo : BINARY_OPERATORS)
    if (fo.code == code)
      return fold_binary(fo, left, left_type, right, right_type, value, type);
  return erpush("IN3093", "");
}

// The BIN_EXPR nodes on the left edge of the trees being folded, shared by
// nested folds (each works above the size it found). Kept between calls so
// that it grows once.
std::vector<const std::uint8_t*>& left_edge() {
  static std::vector<const std::uint8_t*> nodes;
  return nodes;
}

// BIN_EXPR: both operands first, then the operator. A chain such as
// 1 + 2 + ... + n leans to the left as deep as it is long, so the left edge
// is walked by a loop; only parenthesised operands, whose nesting the
// analyser bounds, recurse.
Status eval_binary(const std::uint8_t* node, Value& value, PmAddress& type) {
  std::vector<const std::uint8_t*>& edge = left_edge();
  const std::size_t base = edge.size();
  PmAddress leftmost = 0;
  for (const std::uint8_t* n = node; n != nullptr; n = pm_get_binary_node(leftmost)) {
    edge.push_back(n);
    leftmost = pm_get_i32(n, BIN_LEFT);
  }
  Status st = in_eval(leftmost, value, type);
  while (st >= -1 && edge.size() > base) {
    const std::uint8_t* n = edge.back();
    edge.pop_back();
    const Value left = value;
    const PmAddress left_type = type;
    Value right;
    PmAddress right_type = 0;
    st = in_eval(pm_get_i32(n, BIN_RIGHT), right, right_type);
    if (st < -1) break;
    st = apply_binary(n, left, left_type, right, right_type, value, type);
  }
  edge.resize(base);
  return st;
}

// UNARY_EXPR: NOT of a BOOL, or negation.
Status eval_unary(const std::uint8_t* node, Value& value, PmAddress& type) {
  Status st = in_eval(pm_get_i32(node, UNARY_OPERAND), value, type);
  if (st < -1) return st;
  switch (pm_get_u8(node, UNARY_OP)) {
    case OP_NOT:
      if (type != st_type_bool) return erpush("IN3243", "");
      value.i = value.i == 0 ? 1 : 0;
      return 0;
    case OP_MINUS:
      st = in_neg(value, type);
      return st < -1 ? st : 0;
    default:
      return erpush("IN3093", "");
  }
}

// Copies a text block, cut to the characters a Value holds.
void copy_text(const char* text, Value& value) {
  std::size_t n = text ? strnlen(text, VALUE_MAX_TEXT) : 0;
  if (n) std::memcpy(value.s.data(), text, n);
  value.s[n] = '\0';
}

// REF literal: the inline pair, then the RefLink chain; at most
// VALUE_MAX_REF pairs fit a Value.
Status eval_ref(const std::uint8_t* node, Value& value) {
  value.ref[0] = {pm_get_i16(node, LIT_REF_FIRST),
                  pm_get_i16(node, LIT_REF_SECOND)};
  int count = 1;
  for (PmAddress link = pm_get_i32(node, LIT_REF_NEXT); link != 0;) {
    if (count == VALUE_MAX_REF) return erpush("IN0074", "inevex()");
    std::uint8_t* block = nullptr;
    pm_get_ref_link(link, block);
    if (block == nullptr) return erpush("IN2522", "");
    value.ref[count++] = {pm_get_i16(block, REF_LINK_FIRST),
                          pm_get_i16(block, REF_LINK_SECOND)};
    link = pm_get_i32(block, REF_LINK_NEXT);
  }
  value.ref_count = static_cast<std::uint8_t>(count);
  return 0;
}

// LIT: the literal's payload by its type.
Status eval_lit(const std::uint8_t* node, Value& value, PmAddress& type) {
  value = Value{};
  value.tag = pm_get_u8(node, LIT_TYPE);
  switch (value.tag) {
    case VAL_INT:
      value.i = pm_get_i32(node, LIT_INT);
      type = st_type_int;
      return 0;
    case VAL_FLOAT:
      value.f = pm_get_f64(node, LIT_FLOAT);
      type = st_type_float;
      return 0;
    case VAL_STRING: {
      const char* text = nullptr;
      pm_get_string(pm_get_i32(node, LIT_STRING), text);
      copy_text(text, value);
      type = st_type_string;
      return 0;
    }
    case VAL_VECTOR: {
      std::uint8_t* block = nullptr;
      pm_get_vector(pm_get_i32(node, LIT_VECTOR), block);
      if (block == nullptr) return erpush("IN2522", "");
      value.v = {pm_get_f64(block, VECTOR_X), pm_get_f64(block, VECTOR_Y),
                 pm_get_f64(block, VECTOR_Z)};
      type = st_type_vector;
      return 0;
    }
    case VAL_REF:
      type = st_type_ref;
      return eval_ref(node, value);
    default:
      return erpush("IN2522", "");
  }
}

// ID: only named constants fold. Their pairs are consecutive in the Value,
// so a plain copy needs no re-pointing.
Status eval_id(const std::uint8_t* node, Value& value, PmAddress& type) {
  PmAddress entry = pm_get_i32(node, ID_SYMBOL);
  SymClass cls;
  const char* name = nullptr;
  if (Status st = st_get_entry(entry, cls, name)) return st;
  if (cls != SymClass::CONST) return erpush("IN0024", "");
  ConstInfo info;
  if (Status st = st_get_const(entry, info)) return st;
  if (Status st = in_const_value(info, value)) return st;
  type = info.type;
  return 0;
}

// The slot that the next argument or appended default goes to; IN3303
// when the stack is full.
Status next_slot(ValueSlot*& slot) {
  if (state.index >= IN_STACK_SLOTS) return erpush("IN3303", "");
  slot = &state.stack[state.index];
  return 0;
}

// IN3043 twice: first the reason, then the routine's name.
Status argument_count_error(const char* reason, const char* routine_name) {
  erpush("IN3043", reason);
  return erpush("IN3043", routine_name ? routine_name : "");
}

Status routine_name(PmAddress routine, const char*& name) {
  SymClass cls;
  name = nullptr;
  return st_get_entry(routine, cls, name);
}

// Folds each written argument into the next slot; `n` counts them. A
// nested call opens its frame at the slot that receives the argument, so
// its result lands there directly.
Status fold_arguments(PmAddress args, int& n) {
  n = 0;
  PmAddress cell = 0;
  if (Status st = pm_get_first_cell(args, cell)) return st;
  while (cell != 0) {
    PmAddress next = 0, element = 0;
    if (Status st = pm_get_list_cell(cell, next, element)) return st;
    ValueSlot* slot = nullptr;
    if (Status st = next_slot(slot)) return st;
    slot->widened = false;
    if (element == 0) {
      slot->value = Value{};  // left out: tag 0
      slot->type = 0;
    } else if (Status st = inevex(element, slot->value, slot->type)) {
      return st;
    }
    ++state.index;
    ++n;
    cell = next;
  }
  return 0;
}

// Binds each argument slot to its parameter (defaults for left-out
// arguments, INT widened to FLOAT), then appends the defaults of the
// trailing optional parameters that have one; `n` grows by those.
Status bind_arguments(PmAddress routine, int number, ValueSlot* frame,
                      int& n) {
  if (Status st = an_sig_open(number)) return st;
  ParamInfo p;
  an_sig_param(1, p);
  const char* name = nullptr;
  for (int i = 1; i <= n; ++i) {
    ValueSlot& slot = frame[i];
    if (p.presence == 'i') {
      routine_name(routine, name);
      return argument_count_error("ST_ILL", name);
    }
    if (slot.value.tag == VAL_NONE) {
      if (p.mode != SIG_MODE_DEFAULT) {
        routine_name(routine, name);
        return argument_count_error("ST_DEFCL", name);
      }
      slot.value = p.default_value;
      slot.type = p.type;
    } else if (!in_types_equal(slot.type, p.type)) {
      if (in_int_to_float(slot.value, slot.type, p.type) != 0) {
        routine_name(routine, name);
        return erpush("IN3053", name ? name : "");
      }
      slot.widened = true;
    }
    an_sig_param(i + 1, p);
  }
  if (p.presence == 'f') {
    routine_name(routine, name);
    return argument_count_error("ST_FOR", name);
  }
  while (p.presence == 'o' && p.default_value.tag != VAL_NONE) {
    ValueSlot* slot = nullptr;
    if (Status st = next_slot(slot)) return st;
    slot->value = p.default_value;
    slot->type = p.type;
    slot->widened = false;
    ++state.index;
    ++n;
    an_sig_param(n + 1, p);
  }
  return 0;
}

// The numeric functions 29 to 41 (without ABS), computed on the widened
// argument.
bool is_numeric(int number) { return number >= ROUTINE_ARCCOS && number <= ROUTINE_TRUNC && number != ROUTINE_ABS; }

void fold_numeric(int number, double x, Value& value) {
  constexpr double k = 0.005555555555555556;  // 1/180
  const double pi = state.pi;
  switch (number) {
    case ROUTINE_ARCCOS: value.f = std::acos(x) / pi * 180; break;
    case ROUTINE_ARCSIN: value.f = std::asin(x) / pi * 180; break;
    case ROUTINE_ARCTAN: value.f = std::atan(x) / pi * 180; break;
    case ROUTINE_COS: value.f = std::cos(x * pi * k); break;
    case ROUTINE_SIN: value.f = std::sin(x * pi * k); break;
    case ROUTINE_TAN: value.f = std::tan(x * pi * k); break;
    case ROUTINE_LN: value.f = std::log(x); break;
    case ROUTINE_LOG: value.f = std::log10(x); break;
    case ROUTINE_SQRT: value.f = std::sqrt(x); break;
    case ROUTINE_FRAC: value.f = x - std::trunc(x); break;
    case ROUTINE_ROUND: value.i = in_round(x); break;
    case ROUTINE_TRUNC: value.i = in_trunc(x); break;
    default: break;
  }
}

// Runs the compile-time implementation of routine `number`; a routine
// without one sets `known` to false.
Status run_function(int number, const ValueSlot* frame, int n, Value& value,
                    PmAddress& type, bool& known) {
  known = true;
  if (is_numeric(number)) {
    fold_numeric(number, frame[1].value.f, value);
    return 0;
  }
  switch (number) {
    case ROUTINE_ABS: return in_abs(frame, n, value, type);
    case ROUTINE_VECP: return in_vecp(frame, value);
    case ROUTINE_VEC: return in_vec(frame, value);
    case ROUTINE_ASCII: return in_ascii(frame, value);
    case ROUTINE_STR: return in_str(frame, value);
    case ROUTINE_CHR: return in_chr(frame, value);
    case ROUTINE_VAL: return in_val(frame, value);
    case ROUTINE_LENGTH: return in_length(frame, value);
    case ROUTINE_SUBSTR: return in_substr(frame, value);
    default: known = false; return 0;
  }
}

}  // namespace

void in_set_module_type(int module_type) { state.module_type = module_type; }
int in_module_type() { return state.module_type; }
void in_set_pi(double pi) { state.pi = pi; }
double in_pi() { return state.pi; }
int in_frame_depth() { return state.depth; }
int in_stack_index() { return state.index; }

Status in_const_value(const ConstInfo& info, Value& value) {
  value = Value{};
  if (info.literal == 0) return 0;
  PmAddress literal_type = 0;
  return inevex(info.literal, value, literal_type);
}

Status inevex(PmAddress expr, Value& value, PmAddress& type) {
  std::uint8_t* node = nullptr;
  pm_get_expr_node(expr, node);
  if (node == nullptr ||
      pm_get_u8(node, NODE_KIND) != static_cast<std::uint8_t>(NodeKind::EXPR))
    return erpush("IN2522", "");
  switch (static_cast<ExprKind>(pm_get_u8(node, NODE_SUBKIND))) {
    case ExprKind::BIN_EXPR:
      return eval_binary(node, value, type);
    case ExprKind::UNARY_EXPR:
      return eval_unary(node, value, type);
    case ExprKind::LIT:
      return eval_lit(node, value, type);
    case ExprKind::ID:
      return eval_id(node, value, type);
    case ExprKind::FUNC_EXPR:
      return in_call(pm_get_i32(node, FUNC_SYMBOL), pm_get_i32(node, FUNC_ARGS),
                     value, type);
    default:  // INDX, COMP and anything else
      return erpush("IN2522", "");
  }
}

Status in_eval(PmAddress expr, Value& value, PmAddress& type) {
  Status st = inevex(expr, value, type);
  return st >= -1 ? 0 : st;
}

Status in_call(PmAddress routine, PmAddress args, Value& value,
               PmAddress& type) {
  RoutineInfo info;
  Status st = st_get_routine(routine, info);
  if (st < -1) return st;
  ValueSlot* frame = nullptr;
  int n = 0;
  st = in_push_frame(args, routine, frame, n);
  if (st != 0) {
    in_pop_frame();
    return st;
  }
  // When this call is an argument of another, `value` is the slot 0 just
  // pushed: read the result's tag and type before clearing it.
  std::uint8_t tag = frame[0].value.tag;
  PmAddress result_type = frame[0].type;
  value = Value{};
  value.tag = tag;
  type = result_type;
  bool known = true;
  st = run_function(info.number, frame, n, value, type, known);
  in_pop_frame();
  if (!known) return erpush("IN0104", "");
  return st >= -1 ? 0 : st;
}

Status in_push_frame(PmAddress args, PmAddress routine, ValueSlot*& frame,
                     int& n) {
  n = 0;
  frame = nullptr;
  state.saved[state.depth] = state.index;
  ++state.depth;
  if (state.depth > IN_MAX_DEPTH) return erpush("IN3303", "");
  ValueSlot* slot0 = nullptr;
  if (Status st = next_slot(slot0)) return st;
  frame = slot0;
  ++state.index;
  RoutineInfo info;
  if (Status st = st_get_routine(routine, info)) return st;
  if (Status st = fold_arguments(args, n)) return st;
  if (Status st = bind_arguments(routine, info.number, frame, n)) return st;
  PmAddress result_type = 0;
  int value_type = 0, allowed = 0;
  an_sig_result(result_type, value_type, allowed);
  frame[0].value = Value{};
  frame[0].value.tag = static_cast<std::uint8_t>(value_type);
  frame[0].type = result_type;
  return 0;
}

void in_pop_frame() {
  if (state.depth == 0) return;
  --state.depth;
  state.index = state.saved[state.depth];
}

}  // namespace rzl
