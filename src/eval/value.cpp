// Value arithmetic: type equality, INT-to-FLOAT widening and the five
// foldable binary operators plus unary minus.
//
// The left operand's descriptor kind picks a group of rows; the right
// operand is matched against the rows in order with in_types_equal and the
// first row that fits decides. INT arithmetic is done on unsigned 32-bit
// numbers so that overflow wraps around instead of being undefined.
#include "eval/value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "base/decimal.h"
#include "eval/evaluator.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

// The operator texts that serve as error contexts.
constexpr std::string_view OP_ADD = " + ";
constexpr std::string_view OP_SUB = " - ";
constexpr std::string_view OP_MUL = " * ";
constexpr std::string_view OP_DIV = " / ";
constexpr std::string_view OP_POW = " ** ";

bool is_2d() { return in_module_type() == IN_MODULE_2D; }

// Kind of the descriptor at `type`; a failing read passes its status on.
Status kind_of(PmAddress type, TypeKind& kind) {
  TypeDescriptor d;
  Status st = st_get_type(type, d);
  kind = d.kind;
  return st;
}

bool is(PmAddress type, PmAddress shared) {
  return in_types_equal(type, shared) == 1;
}

std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                   static_cast<std::uint32_t>(b));
}
std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) -
                                   static_cast<std::uint32_t>(b));
}
std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) *
                                   static_cast<std::uint32_t>(b));
}

// An INT or FLOAT operand taken as real.
double real_of(const Value& v) {
  return v.tag == VAL_INT ? static_cast<double>(v.i) : v.f;
}

Value make_int(std::int32_t i) {
  Value v;
  v.tag = VAL_INT;
  v.i = i;
  return v;
}

Value make_float(double f) {
  Value v;
  v.tag = VAL_FLOAT;
  v.f = f;
  return v;
}

// A vector whose z is dropped in a 2D module.
Value make_vector(double x, double y, double z) {
  Value v;
  v.tag = VAL_VECTOR;
  v.v = {x, y, is_2d() ? 0.0 : z};
  return v;
}

Value scale(const Vector3& p, double k) {
  return make_vector(p.x * k, p.y * k, p.z * k);
}

// Concatenation cut to the first VALUE_MAX_TEXT characters.
Value concat(const Value& l, const Value& r) {
  Value v;
  v.tag = VAL_STRING;
  std::size_t nl = strnlen(l.s.data(), VALUE_MAX_TEXT);
  std::size_t nr = strnlen(r.s.data(), VALUE_MAX_TEXT);
  if (nr > VALUE_MAX_TEXT - nl) nr = VALUE_MAX_TEXT - nl;
  std::memcpy(v.s.data(), l.s.data(), nl);
  std::memcpy(v.s.data() + nl, r.s.data(), nr);
  v.s[nl + nr] = '\0';
  return v;
}

// Hands a computed result and its shared type to the out-parameters.
Status give(const Value& v, PmAddress t, Value& result, PmAddress& type) {
  result = v;
  type = t;
  return 0;
}

// Shared by + and -: the rows for INT, FLOAT and VECTOR left operands.
// `sign` is +1 or -1.
Status add_or_sub(int sign, std::string_view op, const Value& l, PmAddress lt,
                  const Value& r, PmAddress rt, Value& result,
                  PmAddress& type) {
  TypeKind kind;
  if (Status st = kind_of(lt, kind)) return st;
  double s = sign;
  switch (kind) {
    case TypeKind::INT:
      if (is(rt, st_type_int)) {
        std::int32_t i = sign > 0 ? wrap_add(l.i, r.i) : wrap_sub(l.i, r.i);
        return give(make_int(i), st_type_int, result, type);
      }
      if (is(rt, st_type_float))
        return give(make_float(real_of(l) + s * r.f), st_type_float, result,
                    type);
      return erpush("IN3083", op);
    case TypeKind::FLOAT:
      if (is(rt, st_type_float))
        return give(make_float(l.f + s * r.f), st_type_float, result, type);
      if (is(rt, st_type_int))
        return give(make_float(l.f + s * real_of(r)), st_type_float, result,
                    type);
      return erpush("IN3083", op);
    case TypeKind::VECTOR:
      if (is(rt, st_type_vector))
        return give(make_vector(l.v.x + s * r.v.x, l.v.y + s * r.v.y,
                                l.v.z + s * r.v.z),
                    st_type_vector, result, type);
      return erpush("IN3113", op);
    default:
      return erpush("IN3123", op);
  }
}

}  // namespace

// Repeats until it decides: arrays are compared span by span down to their
// element types.
int in_types_equal(PmAddress a, PmAddress b) {
  for (;;) {
    if (a == b || a == 0 || b == 0) return 1;
    TypeDescriptor da, db;
    if (st_get_type(a, da) != 0 || st_get_type(b, db) != 0) return 0;
    if (da.kind == TypeKind::STRING && db.kind == TypeKind::STRING) return 1;
    if (da.kind != TypeKind::ARR || db.kind != TypeKind::ARR) return 0;
    ArrayBounds ba, bb;
    if (st_get_bounds(da.bounds, ba) != 0 || st_get_bounds(db.bounds, bb) != 0)
      return 0;
    int span_a = ba.high - ba.low;  // negative: open array, any extent
    int span_b = bb.high - bb.low;
    if (span_a != span_b && span_a >= 0 && span_b >= 0) return 0;
    a = ba.element;
    b = bb.element;
  }
}

Status in_int_to_float(Value& value, PmAddress& type, PmAddress required) {
  if (!is(required, st_type_float) || !is(type, st_type_int)) return -3;
  value.f = static_cast<double>(value.i);
  value.tag = VAL_FLOAT;
  type = st_type_float;
  return 0;
}

Status in_add(const Value& left, PmAddress left_type, const Value& right,
              PmAddress right_type, Value& result, PmAddress& result_type) {
  TypeKind kind;
  if (Status st = kind_of(left_type, kind)) return st;
  if (kind == TypeKind::STRING) {
    if (is(right_type, st_type_string))
      return give(concat(left, right), st_type_string, result, result_type);
    return erpush("IN3103", OP_ADD);
  }
  return add_or_sub(+1, OP_ADD, left, left_type, right, right_type, result,
                    result_type);
}

// STRING left operands fall into the last row: IN3123.
Status in_sub(const Value& left, PmAddress left_type, const Value& right,
              PmAddress right_type, Value& result, PmAddress& result_type) {
  return add_or_sub(-1, OP_SUB, left, left_type, right, right_type, result,
                    result_type);
}

Status in_mul(const Value& left, PmAddress left_type, const Value& right,
              PmAddress right_type, Value& result, PmAddress& result_type) {
  TypeKind kind;
  if (Status st = kind_of(left_type, kind)) return st;
  const Value& l = left;
  const Value& r = right;
  switch (kind) {
    case TypeKind::INT:
      if (is(right_type, st_type_int))
        return give(make_int(wrap_mul(l.i, r.i)), st_type_int, result,
                    result_type);
      if (is(right_type, st_type_float))
        return give(make_float(real_of(l) * r.f), st_type_float, result,
                    result_type);
      if (is(right_type, st_type_vector))
        return give(scale(r.v, real_of(l)), st_type_vector, result,
                    result_type);
      return erpush("IN3133", OP_MUL);
    case TypeKind::FLOAT:
      if (is(right_type, st_type_float))
        return give(make_float(l.f * r.f), st_type_float, result, result_type);
      if (is(right_type, st_type_int))
        return give(make_float(l.f * real_of(r)), st_type_float, result,
                    result_type);
      if (is(right_type, st_type_vector))
        return give(scale(r.v, l.f), st_type_vector, result, result_type);
      return erpush("IN3083", OP_MUL);
    case TypeKind::VECTOR:
      if (is(right_type, st_type_int))
        return give(scale(l.v, real_of(r)), st_type_vector, result,
                    result_type);
      if (is(right_type, st_type_float))
        return give(scale(l.v, r.f), st_type_vector, result, result_type);
      if (is(right_type, st_type_vector)) {
        // The scalar product; in 3D the z term is added before the y term.
        double dot = is_2d() ? l.v.x * r.v.x + l.v.y * r.v.y
                             : (l.v.x * r.v.x + l.v.z * r.v.z) + l.v.y * r.v.y;
        return give(make_float(dot), st_type_float, result, result_type);
      }
      return erpush("IN3083", OP_MUL);
    default:
      return erpush("IN3123", OP_MUL);
  }
}

// A zero divisor is left to the double arithmetic; the evaluator reports
// the floating-point fault it raises.
Status in_div(const Value& left, PmAddress left_type, const Value& right,
              PmAddress right_type, Value& result, PmAddress& result_type) {
  TypeKind kind;
  if (Status st = kind_of(left_type, kind)) return st;
  if (kind != TypeKind::INT && kind != TypeKind::FLOAT)
    return erpush("IN3123", OP_DIV);
  // Rows: INT left tries INT then FLOAT, FLOAT left tries FLOAT then INT.
  bool right_int = kind == TypeKind::INT ? is(right_type, st_type_int)
                                         : !is(right_type, st_type_float) &&
                                               is(right_type, st_type_int);
  bool right_float = !right_int && is(right_type, st_type_float);
  if (!right_int && !right_float) return erpush("IN3083", OP_DIV);
  double r = right_int ? static_cast<double>(right.i) : right.f;
  return give(make_float(real_of(left) / r), st_type_float, result,
              result_type);
}

// A negative base is allowed with an INT exponent only.
Status in_pow(const Value& left, PmAddress left_type, const Value& right,
              PmAddress right_type, Value& result, PmAddress& result_type) {
  TypeKind kind;
  if (Status st = kind_of(left_type, kind)) return st;
  if (kind != TypeKind::INT && kind != TypeKind::FLOAT)
    return erpush("IN3123", OP_POW);
  bool right_int = kind == TypeKind::INT ? is(right_type, st_type_int)
                                         : !is(right_type, st_type_float) &&
                                               is(right_type, st_type_int);
  bool right_float = !right_int && is(right_type, st_type_float);
  if (!right_int && !right_float) return erpush("IN3163", "");
  double base = real_of(left);
  if (right_float && base < 0.0) return erpush("IN3153", "");
  double exponent = right_int ? static_cast<double>(right.i) : right.f;
  return give(make_float(std::pow(base, exponent)), st_type_float, result,
              result_type);
}

Status in_neg(Value& value, PmAddress type) {
  TypeKind kind;
  if (Status st = kind_of(type, kind)) return st;
  switch (kind) {
    case TypeKind::INT:  // the most negative INT is its own negation
      value.i = wrap_sub(0, value.i);
      return 0;
    case TypeKind::FLOAT:
      value.f = -value.f;
      return 0;
    case TypeKind::VECTOR:
      value.v = {-value.v.x, -value.v.y, is_2d() ? 0.0 : -value.v.z};
      return 0;
    default:
      return erpush("IN3123", OP_SUB);
  }
}

std::string in_real_text(double v) {
  const std::string t = sy_double_to_shortest(v);
  if (t == "?") return t;
  if (t.find_first_of("ni") != std::string::npos) return t;  // inf, nan
  // The language's form: a point in the mantissa, "E" and the exponent.
  const std::size_t e = t.find('e');
  std::string mantissa = e == std::string::npos ? t : t.substr(0, e);
  if (mantissa.find('.') == std::string::npos) mantissa += ".0";
  if (e == std::string::npos) return mantissa;
  return mantissa + "E" + std::to_string(std::stoi(t.substr(e + 1)));
}

std::string in_literal_text(const Value& v) {
  switch (v.tag) {
    case VAL_INT: return std::to_string(v.i);
    case VAL_FLOAT: return in_real_text(v.f);
    case VAL_STRING: {
      std::string t = "\"";
      for (const char* c = v.s.data(); *c != '\0'; ++c) {
        if (*c == '"') t += '"';  // a quote is written twice
        t += *c;
      }
      return t + "\"";
    }
    case VAL_VECTOR:
      return "VEC(" + in_real_text(v.v.x) + ", " + in_real_text(v.v.y) + ", " + in_real_text(v.v.z) + ")";
    case VAL_REF: {
      std::string t;
      for (int k = 0; k < v.ref_count && k < VALUE_MAX_REF; ++k) {
        const int first = v.ref[k].first;
        t += first < 0 ? "##" + std::to_string(-first) : "#" + std::to_string(first);
        t += "." + std::to_string(v.ref[k].second);
      }
      return t;
    }
    default: return "?";
  }
}

}  // namespace rzl
