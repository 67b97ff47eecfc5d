// Folding the binary and unary operators: every row of the operator tables,
// the INT wrap-around, the module's dimension and the floating-point faults.
#include <limits>

#include "eval_fixture.h"

namespace rzl::test {
namespace {

// Builds small constant expressions, folds them and compares status, value, type and pushed
// messages with what a table row or test expects. An Item describes an operand or an expectation;
// the fixture's builders turn operands into expression nodes, and the kind of the expected Item
// picks the checks. Folding depends on the module type, so the table-driven tests set it before
// each fold. The later tests partly bypass fold and call the operations, the type comparison and
// the widening directly on values filled by hand.
constexpr std::int32_t INT_MAX32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t INT_MIN32 = std::numeric_limits<std::int32_t>::min();

// An operand or expected result: 'i' INT, 'f' FLOAT, 's' STRING,
// 'v' VECTOR, 'r' REF (one pair), 'e' an error (code and context).
struct Item {
  // Decides which of the other members count: a holds the number for 'i' and 'f', a to c the
  // components for 'v', s the text for 's' or the message code for 'e'.
  char kind;
  double a = 0, b = 0, c = 0;
  const char* s = "";
  const char* context = "";
};

// The INT travels as a double, which holds every 32-bit integer exactly, so INT_MIN32 and
// INT_MAX32 survive the cast back to std::int32_t.
Item Int(double i) { return {'i', i}; }
Item Flt(double f) { return {'f', f}; }
Item Str(const char* s) { return {'s', 0, 0, 0, s}; }
Item Vec(double x, double y, double z) { return {'v', x, y, z}; }
// Members a and b become the single pair {1, 2} in make. The rows use it just as an operand that
// has to be refused.
Item Ref() { return {'r', 1, 2}; }
Item Err(const char* code, const char* context) { return {'e', 0, 0, 0, code, context}; }

struct OpRow {
  // Becomes the last part of the test's name, so it must be unique within the table and keep to
  // letters, digits and underscores, or GoogleTest rejects the suite.
  const char* name;
  Item left;
  std::uint8_t op;
  Item right;
  int module_type;
  Item expect;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of OpRow.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const OpRow& row, std::ostream* os) { *os << row.name; }

class OperatorRows : public EvalTest, public testing::WithParamInterface<OpRow> {
 protected:
  // Turns an operand Item into a literal node. Kinds without a case of their own end up as a REF,
  // so an 'e' Item makes sense as an expectation but not as an operand.
  static PmAddress make(const Item& it) {
    switch (it.kind) {
      case 'i': return I(static_cast<std::int32_t>(it.a));
      case 'f': return F(it.a);
      case 's': return S(it.s);
      case 'v': return V(it.a, it.b, it.c);
      default: return R({{static_cast<std::int16_t>(it.a), static_cast<std::int16_t>(it.b)}});
    }
  }
};

TEST_P(OperatorRows, Folds) {
  const OpRow& row = GetParam();
  // Has to come before the fold, because the same operands give different results: (1, 2, 0) + (3,
  // 4, 5) is (4, 6, 5) in a 3D module and (4, 6, 0) in a 2D one.
  in_set_module_type(row.module_type);
  Folded r = fold(bin(row.op, make(row.left), make(row.right)));
  const Item& e = row.expect;
  if (e.kind == 'e') {
    // A status of -1 does not count as a failed fold here; it must be lower.
    EXPECT_LT(r.status, -1);
    // Exactly one message may be pushed. This is an ASSERT because the next line reads element 0,
    // which an empty list does not have.
    ASSERT_EQ(r.pushes.size(), 1u);
    EXPECT_EQ(r.pushes[0], (Push{e.s, e.context}));
    return;
  }
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.pushes.empty());
  // The tag inside the value and the type address are separate outputs of the fold, so each case
  // checks that both name the same kind before it compares the contents.
  switch (e.kind) {
    case 'i':
      EXPECT_EQ(r.value.tag, VAL_INT);
      EXPECT_EQ(r.type, st_type_int);
      EXPECT_EQ(r.value.i, static_cast<std::int32_t>(e.a));
      break;
    case 'f':
      EXPECT_EQ(r.value.tag, VAL_FLOAT);
      EXPECT_EQ(r.type, st_type_float);
      // Allows a difference of four units in the last place and treats 0.0 and -0.0 as equal, so
      // the row NegativeZeroPowFloat does not pin down the sign of its zero.
      EXPECT_DOUBLE_EQ(r.value.f, e.a);
      break;
    case 's':
      EXPECT_EQ(r.value.tag, VAL_STRING);
      EXPECT_EQ(r.type, st_type_string);
      EXPECT_STREQ(r.value.s.data(), e.s);
      break;
    case 'v':
      EXPECT_EQ(r.value.tag, VAL_VECTOR);
      EXPECT_EQ(r.type, st_type_vector);
      EXPECT_DOUBLE_EQ(r.value.v.x, e.a);
      EXPECT_DOUBLE_EQ(r.value.v.y, e.b);
      EXPECT_DOUBLE_EQ(r.value.v.z, e.c);
      break;
  }
}

// Only rows with vectors use D2. There the resulting z is 0 and the scalar product leaves out the
// z term: (1, 2, 3) * (4, 5, 6) is 4 + 10 = 14 in 2D, but 4 + 10 + 18 = 32 in 3D.
constexpr int D2 = IN_MODULE_2D;
constexpr int D3 = IN_MODULE_3D;

// INT results wrap modulo 2^32: 65536 * 65536 is 2^32 and gives 0, INT_MAX32 * 2 is 4294967294 and
// gives -2. FLOAT results do not wrap but fail: 1e308 + 1e308 is beyond the largest double, about
// 1.8e308. For operands that do not fit, the code depends on the left kind as well as the
// operator: INT + STRING is IN3083, STRING + INT is IN3103 and VECTOR + FLOAT is IN3113. A new row
// needs the context text with its blanks, since it is compared exactly.
const OpRow kRows[] = {
    // Addition
    {"IntPlusInt", Int(2), OP_PLUS, Int(3), D3, Int(5)},
    {"IntPlusWraps", Int(INT_MAX32), OP_PLUS, Int(1), D3, Int(INT_MIN32)},
    {"IntPlusFloat", Int(1), OP_PLUS, Flt(2.5), D3, Flt(3.5)},
    {"IntPlusString", Int(1), OP_PLUS, Str("a"), D3, Err("IN3083", " + ")},
    {"IntPlusVector", Int(1), OP_PLUS, Vec(1, 2, 3), D3, Err("IN3083", " + ")},
    {"FloatPlusFloat", Flt(1.5), OP_PLUS, Flt(2.25), D3, Flt(3.75)},
    {"FloatPlusInt", Flt(1.5), OP_PLUS, Int(2), D3, Flt(3.5)},
    {"FloatPlusString", Flt(1.5), OP_PLUS, Str("a"), D3, Err("IN3083", " + ")},
    {"StringPlusString", Str("AB"), OP_PLUS, Str("CD"), D3, Str("ABCD")},
    {"StringPlusInt", Str("AB"), OP_PLUS, Int(1), D3, Err("IN3103", " + ")},
    {"VectorPlusVector3D", Vec(1, 2, 0), OP_PLUS, Vec(3, 4, 5), D3, Vec(4, 6, 5)},
    {"VectorPlusVector2D", Vec(1, 2, 0), OP_PLUS, Vec(3, 4, 5), D2, Vec(4, 6, 0)},
    {"VectorPlusFloat", Vec(1, 2, 3), OP_PLUS, Flt(1), D3, Err("IN3113", " + ")},
    {"RefPlusInt", Ref(), OP_PLUS, Int(1), D3, Err("IN3123", " + ")},
    // Subtraction
    {"IntMinusInt", Int(5), OP_MINUS, Int(7), D3, Int(-2)},
    {"IntMinusWraps", Int(INT_MIN32), OP_MINUS, Int(1), D3, Int(INT_MAX32)},
    {"IntMinusFloat", Int(1), OP_MINUS, Flt(0.25), D3, Flt(0.75)},
    {"IntMinusString", Int(1), OP_MINUS, Str("a"), D3, Err("IN3083", " - ")},
    {"FloatMinusFloat", Flt(2.5), OP_MINUS, Flt(0.5), D3, Flt(2.0)},
    {"FloatMinusInt", Flt(2.5), OP_MINUS, Int(1), D3, Flt(1.5)},
    {"FloatMinusVector", Flt(2.5), OP_MINUS, Vec(1, 1, 1), D3, Err("IN3083", " - ")},
    {"StringMinusString", Str("AB"), OP_MINUS, Str("B"), D3, Err("IN3123", " - ")},
    {"VectorMinusVector3D", Vec(4, 6, 8), OP_MINUS, Vec(1, 2, 3), D3, Vec(3, 4, 5)},
    {"VectorMinusVector2D", Vec(4, 6, 8), OP_MINUS, Vec(1, 2, 3), D2, Vec(3, 4, 0)},
    {"VectorMinusInt", Vec(4, 6, 8), OP_MINUS, Int(1), D3, Err("IN3113", " - ")},
    {"RefMinusRef", Ref(), OP_MINUS, Ref(), D3, Err("IN3123", " - ")},
    // Multiplication
    {"IntTimesInt", Int(7), OP_MUL, Int(2), D3, Int(14)},
    {"IntTimesWraps", Int(65536), OP_MUL, Int(65536), D3, Int(0)},
    {"IntTimesWrapsNegative", Int(INT_MAX32), OP_MUL, Int(2), D3, Int(-2)},
    {"IntTimesFloat", Int(2), OP_MUL, Flt(1.25), D3, Flt(2.5)},
    {"IntTimesVector3D", Int(2), OP_MUL, Vec(1, 2, 3), D3, Vec(2, 4, 6)},
    {"IntTimesVector2D", Int(2), OP_MUL, Vec(1, 2, 3), D2, Vec(2, 4, 0)},
    {"IntTimesString", Int(2), OP_MUL, Str("a"), D3, Err("IN3133", " * ")},
    {"FloatTimesFloat", Flt(1.5), OP_MUL, Flt(2.0), D3, Flt(3.0)},
    {"FloatTimesInt", Flt(1.5), OP_MUL, Int(3), D3, Flt(4.5)},
    {"FloatTimesVector", Flt(0.5), OP_MUL, Vec(2, 4, 6), D3, Vec(1, 2, 3)},
    {"FloatTimesString", Flt(2.0), OP_MUL, Str("a"), D3, Err("IN3083", " * ")},
    {"VectorTimesInt", Vec(1, 2, 3), OP_MUL, Int(2), D3, Vec(2, 4, 6)},
    {"VectorTimesFloat2D", Vec(1, 2, 3), OP_MUL, Flt(0.5), D2, Vec(0.5, 1, 0)},
    {"ScalarProduct3D", Vec(1, 2, 0), OP_MUL, Vec(3, 4, 9), D3, Flt(11.0)},
    {"ScalarProduct2D", Vec(1, 2, 0), OP_MUL, Vec(3, 4, 9), D2, Flt(11.0)},
    {"ScalarProductWithZ3D", Vec(1, 2, 3), OP_MUL, Vec(4, 5, 6), D3, Flt(32.0)},
    {"ScalarProductWithZ2D", Vec(1, 2, 3), OP_MUL, Vec(4, 5, 6), D2, Flt(14.0)},
    {"VectorTimesString", Vec(1, 2, 3), OP_MUL, Str("a"), D3, Err("IN3083", " * ")},
    {"StringTimesInt", Str("a"), OP_MUL, Int(2), D3, Err("IN3123", " * ")},
    // Division: always FLOAT
    {"IntByInt", Int(7), OP_DIV, Int(2), D3, Flt(3.5)},
    {"IntByFloat", Int(7), OP_DIV, Flt(2.0), D3, Flt(3.5)},
    {"FloatByFloat", Flt(7.0), OP_DIV, Flt(2.0), D3, Flt(3.5)},
    {"FloatByInt", Flt(7.0), OP_DIV, Int(2), D3, Flt(3.5)},
    {"IntByString", Int(7), OP_DIV, Str("a"), D3, Err("IN3083", " / ")},
    {"FloatByVector", Flt(7), OP_DIV, Vec(1, 1, 1), D3, Err("IN3083", " / ")},
    {"StringByInt", Str("a"), OP_DIV, Int(2), D3, Err("IN3123", " / ")},
    {"VectorByInt", Vec(1, 1, 1), OP_DIV, Int(2), D3, Err("IN3123", " / ")},
    // Power: always FLOAT
    {"IntPowInt", Int(2), OP_POW, Int(3), D3, Flt(8.0)},
    {"NegativeIntPowInt", Int(-2), OP_POW, Int(3), D3, Flt(-8.0)},
    {"IntPowFloat", Int(4), OP_POW, Flt(0.5), D3, Flt(2.0)},
    {"NegativeIntPowFloat", Int(-2), OP_POW, Flt(0.5), D3, Err("IN3153", "")},
    {"IntPowString", Int(2), OP_POW, Str("a"), D3, Err("IN3163", "")},
    {"FloatPowFloat", Flt(2.0), OP_POW, Flt(2.0), D3, Flt(4.0)},
    {"NegativeFloatPowFloat", Flt(-2.0), OP_POW, Flt(0.5), D3, Err("IN3153", "")},
    {"NegativeFloatPowInt", Flt(-2.0), OP_POW, Int(2), D3, Flt(4.0)},
    // A zero base is no negative one, with any exponent of either kind.
    {"ZeroFloatPowFloat", Flt(0.0), OP_POW, Flt(0.5), D3, Flt(0.0)},
    {"ZeroIntPowFloat", Int(0), OP_POW, Flt(0.5), D3, Flt(0.0)},
    {"NegativeZeroPowFloat", Flt(-0.0), OP_POW, Flt(0.5), D3, Flt(0.0)},
    {"ZeroPowZero", Flt(0.0), OP_POW, Flt(0.0), D3, Flt(1.0)},
    {"ZeroIntPowZeroInt", Int(0), OP_POW, Int(0), D3, Flt(1.0)},
    {"TinyNegativePowFloat", Flt(-1e-300), OP_POW, Flt(0.5), D3, Err("IN3153", "")},
    {"FloatPowVector", Flt(2.0), OP_POW, Vec(1, 1, 1), D3, Err("IN3163", "")},
    {"StringPowInt", Str("a"), OP_POW, Int(2), D3, Err("IN3123", " ** ")},
    // Floating-point faults, reported with the operator's code
    {"OverflowPlus", Flt(1e308), OP_PLUS, Flt(1e308), D3, Err("IN2202", "")},
    {"OverflowMinus", Flt(-1e308), OP_MINUS, Flt(1e308), D3, Err("IN2212", "")},
    {"OverflowTimes", Flt(1e308), OP_MUL, Int(10), D3, Err("IN2222", "")},
    {"ZeroDivisorInt", Int(1), OP_DIV, Int(0), D3, Err("IN2232", "")},
    {"ZeroByZero", Int(0), OP_DIV, Int(0), D3, Err("IN2232", "")},
    {"ZeroDivisorFloat", Flt(1.0), OP_DIV, Flt(0.0), D3, Err("IN2232", "")},
    {"OverflowPower", Flt(10.0), OP_POW, Int(400), D3, Err("IN2242", "")},
    {"ZeroPowNegative", Int(0), OP_POW, Int(-1), D3, Err("IN2242", "")},
    {"OverflowVectorTimes", Vec(1e308, 0, 0), OP_MUL, Flt(10), D3, Err("IN2222", "")},
    // Comparisons and logical operators are never folded
    {"Greater", Int(1), OP_GT, Int(2), D3, Err("IN3093", "")},
    {"Less", Int(1), OP_LT, Int(2), D3, Err("IN3093", "")},
    {"Equal", Int(1), OP_EQ, Int(2), D3, Err("IN3093", "")},
    {"And", Int(1), OP_AND, Int(2), D3, Err("IN3093", "")},
    {"Or", Int(1), OP_OR, Int(2), D3, Err("IN3093", "")},
};

// The lambda replaces the default numeric suffix with the row's name, so inserting a row does not
// rename the tests after it.
INSTANTIATE_TEST_SUITE_P(Rows, OperatorRows, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<OpRow>& info) { return info.param.name; });

// The two 100-character texts: only the first 132 characters survive.
TEST_F(EvalTest, ConcatenationIsCutTo132Characters) {
  std::string a(100, 'a'), b(100, 'b');
  Folded r = fold(bin(OP_PLUS, S(a), S(b)));
  ASSERT_EQ(r.status, 0);
  // All 100 a's and the first 32 b's remain. The result is read as a C string, so the text must
  // also be terminated right after character 132.
  EXPECT_EQ(std::string(r.value.s.data()), a + std::string(32, 'b'));
}

// A fault of one operation does not leak into the next fold.
TEST_F(EvalTest, FaultFlagsDoNotCarryOver) {
  // The failing division comes first on purpose: a fault flag still set afterwards would make the
  // harmless addition below fail or push a message.
  EXPECT_LT(fold(bin(OP_DIV, I(1), I(0))).status, -1);
  Folded r = fold(bin(OP_PLUS, F(1.0), F(2.0)));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.pushes.empty());
}

// A fault inside an operand is reported by the operand's operator.
TEST_F(EvalTest, FaultInNestedOperandStopsTheFold) {
  Folded r = fold(bin(OP_PLUS, I(1), bin(OP_DIV, I(1), I(0))));
  EXPECT_LT(r.status, -1);
  // Comparing the whole list also shows that the outer addition adds no message of its own.
  EXPECT_EQ(r.pushes, (std::vector<Push>{{"IN2232", ""}}));
}

TEST_F(EvalTest, NestedExpression) {
  // (1 + 2) * 3 - 0.5 / 2
  Folded r = fold(bin(OP_MINUS, bin(OP_MUL, bin(OP_PLUS, I(1), I(2)), I(3)),
                      bin(OP_DIV, F(0.5), I(2))));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.type, st_type_float);
  // 1 + 2 = 3 and 3 * 3 = 9 stay INT, 0.5 / 2 = 0.25 is FLOAT, and the mixed subtraction gives 9 -
  // 0.25 = 8.75 as FLOAT.
  EXPECT_DOUBLE_EQ(r.value.f, 8.75);
}

// The unary counterpart of OpRow. The operator is fixed to OP_MINUS in the test body, so a row
// names just the operand.
struct NegRow {
  const char* name;
  Item operand;
  int module_type;
  Item expect;
};

void PrintTo(const NegRow& row, std::ostream* os) { *os << row.name; }

// A parameterised fixture has one parameter type, so these rows cannot run under OperatorRows.
class Negation : public EvalTest, public testing::WithParamInterface<NegRow> {};

TEST_P(Negation, Folds) {
  const NegRow& row = GetParam();
  in_set_module_type(row.module_type);
  const Item& o = row.operand;
  // Unlike make, this falls back to STRING, so an operand of another kind needs its own branch
  // here before a row can use it.
  PmAddress operand = o.kind == 'i'   ? I(static_cast<std::int32_t>(o.a))
                      : o.kind == 'f' ? F(o.a)
                      : o.kind == 'v' ? V(o.a, o.b, o.c)
                                      : S(o.s);
  Folded r = fold(un(OP_MINUS, operand));
  const Item& e = row.expect;
  if (e.kind == 'e') {
    EXPECT_LT(r.status, -1);
    EXPECT_EQ(r.pushes, (std::vector<Push>{{e.s, e.context}}));
    return;
  }
  ASSERT_EQ(r.status, 0);
  // Expected kinds other than 'i' and 'f' are compared as VECTOR, which fits the rows below.
  if (e.kind == 'i') {
    EXPECT_EQ(r.type, st_type_int);
    EXPECT_EQ(r.value.i, static_cast<std::int32_t>(e.a));
  } else if (e.kind == 'f') {
    EXPECT_EQ(r.type, st_type_float);
    EXPECT_DOUBLE_EQ(r.value.f, e.a);
  } else {
    EXPECT_EQ(r.type, st_type_vector);
    EXPECT_DOUBLE_EQ(r.value.v.x, e.a);
    EXPECT_DOUBLE_EQ(r.value.v.y, e.b);
    EXPECT_DOUBLE_EQ(r.value.v.z, e.c);
  }
}

// Negating INT_MIN32 would give 2^31, one more than INT_MAX32, so it wraps back to INT_MIN32. In a
// 2D module negation also clears z: (1, -2, 3) becomes (-1, 2, 0).
const NegRow kNegRows[] = {
    {"Int", Int(5), D3, Int(-5)},
    {"SmallestIntIsItsOwnNegation", Int(INT_MIN32), D3, Int(INT_MIN32)},
    {"Float", Flt(2.5), D3, Flt(-2.5)},
    {"Vector3D", Vec(1, -2, 3), D3, Vec(-1, 2, -3)},
    {"Vector2D", Vec(1, -2, 3), D2, Vec(-1, 2, 0)},
    {"String", Str("a"), D3, Err("IN3123", " - ")},
};

INSTANTIATE_TEST_SUITE_P(Rows, Negation, testing::ValuesIn(kNegRows),
                         [](const testing::TestParamInfo<NegRow>& info) { return info.param.name; });

TEST_F(EvalTest, NotOfANonBoolFails) {
  // An INT is not taken as a truth value, so 0 is refused rather than folded to true.
  Folded r = fold(un(OP_NOT, I(0)));
  EXPECT_LT(r.status, -1);
  EXPECT_EQ(r.pushes, (std::vector<Push>{{"IN3243", ""}}));
}

TEST_F(EvalTest, OtherUnaryOperatorCannotBeFolded) {
  // The operand is a valid INT; it is the operator that is refused, with the same code that the
  // comparison rows of kRows expect.
  Folded r = fold(un(OP_PLUS, I(1)));
  EXPECT_LT(r.status, -1);
  EXPECT_EQ(r.pushes, (std::vector<Push>{{"IN3093", ""}}));
}

// Left operands of kinds that no literal has: every operator refuses them
// with IN3123 and its own text.
TEST_F(EvalTest, LeftOperandsWithoutArithmetic) {
  using Op = Status (*)(const Value&, PmAddress, const Value&, PmAddress, Value&, PmAddress&);
  // The five operations share one signature, so a single loop can drive them: left value and type,
  // right value and type, then the result and its type by reference.
  struct OpCase {
    Op op;
    const char* context;
  };
  const OpCase ops[] = {{in_add, " + "}, {in_sub, " - "}, {in_mul, " * "},
                        {in_div, " / "}, {in_pow, " ** "}};
  const PmAddress kinds[] = {st_type_bool, st_type_file, st_type_ref, st_type_matrix,
                             st_type_open_float_array};
  for (const OpCase& oc : ops) {
    for (PmAddress t : kinds) {
      // The left value keeps its default contents, since the type address passed beside it is what
      // must lead to the refusal. The right operand is a plain INT, so it cannot be the cause.
      Value l, r, out;
      r.tag = VAL_INT;
      PmAddress out_type = 0;
      Status st = 0;
      auto pushes = capture_pushes([&] { st = oc.op(l, t, r, st_type_int, out, out_type); });
      // The direct call shows the exact status, where the tests through fold only require a value
      // below -1.
      EXPECT_EQ(st, -3);
      EXPECT_EQ(pushes, (std::vector<Push>{{"IN3123", oc.context}})) << oc.context << " " << t;
    }
  }
  // Negation has to refuse the same kinds, and its message carries the same context text as a
  // subtraction.
  for (PmAddress t : kinds) {
    Value v;
    Status st = 0;
    auto pushes = capture_pushes([&] { st = in_neg(v, t); });
    EXPECT_EQ(st, -3);
    EXPECT_EQ(pushes, (std::vector<Push>{{"IN3123", " - "}}));
  }
}

// Operands are left alone by the binary operations.
TEST_F(EvalTest, BinaryOperationsDoNotChangeOperands) {
  Value l, r, out;
  l.tag = VAL_INT;
  l.i = 6;
  r.tag = VAL_FLOAT;
  r.f = 1.5;
  PmAddress t = 0;
  // 6 * 1.5 mixes INT and FLOAT, so the INT has to be widened for the product. That must not show
  // in l, which keeps its tag and its 6 while out receives 9.0.
  ASSERT_EQ(in_mul(l, st_type_int, r, st_type_float, out, t), 0);
  EXPECT_EQ(l.tag, VAL_INT);
  EXPECT_EQ(l.i, 6);
  EXPECT_EQ(r.f, 1.5);
  EXPECT_DOUBLE_EQ(out.f, 9.0);
}

// ---- Type equality and widening

TEST_F(EvalTest, TypesEqual) {
  // Two STRING types that differ only in the second argument; they must compare equal to each
  // other and to st_type_string.
  PmAddress s10 = 0, s20 = 0;
  ASSERT_EQ(st_basic_type(3, 10, s10), 0);
  ASSERT_EQ(st_basic_type(3, 20, s20), 0);
  // The upper bound is passed first: 5, 1 and 4, 0 both span five elements, while 6, 1 spans six.
  // The pair 0, 10, with the upper bound below the lower one, serves as the open array.
  PmAddress a15 = 0, a04 = 0, a16 = 0, i15 = 0, open = 0;
  ASSERT_EQ(st_array_type(5, 1, st_type_float, a15), 0);
  ASSERT_EQ(st_array_type(4, 0, st_type_float, a04), 0);
  ASSERT_EQ(st_array_type(6, 1, st_type_float, a16), 0);
  ASSERT_EQ(st_array_type(5, 1, st_type_int, i15), 0);
  ASSERT_EQ(st_array_type(0, 10, st_type_float, open), 0);
  // A two-dimensional array is an array whose element type is a row, so each row type must exist
  // before the outer type. The first pair is 4 by 4, the second four rows of five.
  PmAddress row = 0, matrix = 0, row5 = 0, matrix5 = 0;
  ASSERT_EQ(st_array_type(4, 1, st_type_float, row), 0);
  ASSERT_EQ(st_array_type(4, 1, row, matrix), 0);
  ASSERT_EQ(st_array_type(5, 1, st_type_float, row5), 0);
  ASSERT_EQ(st_array_type(4, 1, row5, matrix5), 0);

  // Arrays match by element type and number of elements, not by their bounds, so 1..5 equals 0..4
  // but not 1..6. An open array matches one of fixed size, and address 0 matches the type it is
  // paired with on either side.
  struct Case {
    PmAddress a, b;
    int equal;
  } cases[] = {
      {st_type_int, st_type_int, 1},
      {st_type_int, st_type_float, 0},
      {0, st_type_vector, 1},
      {st_type_ref, 0, 1},
      {s10, s20, 1},
      {s10, st_type_string, 1},
      {s10, st_type_int, 0},
      {a15, a04, 1},
      {a15, a16, 0},
      {a15, i15, 0},
      {open, a16, 1},
      {a16, st_type_open_float_array, 1},
      {matrix, st_type_matrix, 1},
      {matrix5, st_type_matrix, 0},
      {a15, st_type_float, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_types_equal(c.a, c.b), c.equal) << c.a << " " << c.b;
    // The swapped call checks that the comparison is symmetric, so the table lists each pair once.
    EXPECT_EQ(in_types_equal(c.b, c.a), c.equal) << c.b << " " << c.a;
  }
}

TEST_F(EvalTest, IntToFloatWidening) {
  Value v;
  v.tag = VAL_INT;
  v.i = -7;
  PmAddress t = st_type_int;
  // Value and type are both changed in place, so the type needs a variable of its own instead of
  // the shared st_type_int.
  ASSERT_EQ(in_int_to_float(v, t, st_type_float), 0);
  EXPECT_EQ(v.tag, VAL_FLOAT);
  EXPECT_EQ(t, st_type_float);
  EXPECT_EQ(v.f, -7.0);

  // No widening applies: nothing changes.
  struct Case {
    std::uint8_t tag;
    PmAddress type, required;
  } cases[] = {{VAL_FLOAT, st_type_float, st_type_int},
               {VAL_INT, st_type_int, st_type_vector},
               {VAL_STRING, st_type_string, st_type_float}};
  for (const Case& c : cases) {
    Value w;
    w.tag = c.tag;
    // Set whatever the tag says, as a marker: the last check of the loop would notice a refused
    // call that still wrote to the value.
    w.i = 3;
    PmAddress wt = c.type;
    EXPECT_EQ(in_int_to_float(w, wt, c.required), -3);
    EXPECT_EQ(w.tag, c.tag);
    EXPECT_EQ(wt, c.type);
    EXPECT_EQ(w.i, 3);
  }
}

}  // namespace
}  // namespace rzl::test
