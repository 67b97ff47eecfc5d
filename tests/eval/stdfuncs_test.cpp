// The foldable standard functions, folded through calls: exact results,
// formats of STR, the saturation of ROUND and TRUNC, and the text limits.
#include <limits>

#include "eval_fixture.h"

namespace rzl::test {
namespace {

// The bounds at which ROUND and TRUNC saturate, also used below as extreme widths, precisions and
// positions.
constexpr std::int32_t INT_MAX32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t INT_MIN32 = std::numeric_limits<std::int32_t>::min();

// ---- Numeric functions

struct NumRow {
  // Also becomes part of the test's name, so it must be unique among the rows and consist of
  // letters and digits only.
  const char* name;
  const char* function;
  double argument;
  double expect;
  double tolerance;  // 0: exact
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NumRow. Failures then show the row's name instead of its raw bytes.
void PrintTo(const NumRow& row, std::ostream* os) { *os << row.name; }

class NumericFunctions : public EvalTest, public testing::WithParamInterface<NumRow> {};

TEST_P(NumericFunctions, Fold) {
  const NumRow& row = GetParam();
  // The argument is wrapped as a float constant, the call built around it, and the whole
  // expression folded. An accepted call must also leave no messages behind, which the empty pushes
  // confirm.
  Folded r = fold(call(row.function, {F(row.argument)}));
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.pushes.empty());
  EXPECT_EQ(r.value.tag, VAL_FLOAT);
  EXPECT_EQ(r.type, st_type_float);
  // Tolerance 0 selects exact comparison, used where the result is representable without error,
  // such as FRAC of 2.75 giving 0.75.
  if (row.tolerance == 0)
    EXPECT_EQ(r.value.f, row.expect);
  else
    EXPECT_NEAR(r.value.f, row.expect, row.tolerance);
}

// Angles are in degrees in both directions: COS of 60 is 0.5 and ARCCOS of 0.5 is 60. The
// conversion and the library functions round, hence the small tolerances. LN is the natural
// logarithm, LOG the one to base 10.
const NumRow kNumRows[] = {
    {"Cos60", "COS", 60, 0.5, 1e-12},
    {"Cos180", "COS", 180, -1.0, 1e-12},
    {"Sin90", "SIN", 90, 1.0, 1e-12},
    {"SinMinus30", "SIN", -30, -0.5, 1e-12},
    {"Tan45", "TAN", 45, 1.0, 1e-12},
    {"Arccos", "ARCCOS", 0.5, 60.0, 1e-9},
    {"ArccosMinusOne", "ARCCOS", -1, 180.0, 1e-9},
    {"Arcsin", "ARCSIN", 1, 90.0, 1e-9},
    {"Arctan", "ARCTAN", 1, 45.0, 1e-9},
    {"ArctanMinus", "ARCTAN", -1, -45.0, 1e-9},
    {"LnOne", "LN", 1, 0.0, 0},
    {"LnE", "LN", 2.718281828459045, 1.0, 1e-12},
    {"Log", "LOG", 1000, 3.0, 1e-12},
    {"Sqrt", "SQRT", 16, 4.0, 0},
    {"FracPositive", "FRAC", 2.75, 0.75, 0},
    {"FracNegativeKeepsSign", "FRAC", -2.25, -0.25, 0},
    {"FracOfWhole", "FRAC", 3.0, 0.0, 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, NumericFunctions, testing::ValuesIn(kNumRows),
                         [](const testing::TestParamInfo<NumRow>& i) { return i.param.name; });

struct IntRow {
  const char* name;
  const char* function;
  double argument;
  std::int32_t expect;
};

void PrintTo(const IntRow& row, std::ostream* os) { *os << row.name; }

class RoundAndTrunc : public EvalTest, public testing::WithParamInterface<IntRow> {};

// Unlike the functions above, these turn a float argument into an int result, so tag and type are
// checked as well as the value.
TEST_P(RoundAndTrunc, Fold) {
  const IntRow& row = GetParam();
  Folded r = fold(call(row.function, {F(row.argument)}));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.value.tag, VAL_INT);
  EXPECT_EQ(r.type, st_type_int);
  EXPECT_EQ(r.value.i, row.expect);
}

// Halves are rounded away from zero, so -2.5 gives -3. 2147483647.5 would round to one above the
// largest value and is held at it, whereas TRUNC of 2147483647.9 reaches the same number without
// saturating.
const IntRow kIntRows[] = {
    {"RoundHalfUp", "ROUND", 2.5, 3},
    {"RoundHalfDown", "ROUND", -2.5, -3},
    {"RoundBelowHalf", "ROUND", 2.4999, 2},
    {"RoundNegativeBelowHalf", "ROUND", -2.4999, -2},
    {"TruncNegative", "TRUNC", -2.7, -2},
    {"TruncPositive", "TRUNC", 2.7, 2},
    // Outside the 32-bit range: saturated.
    {"RoundHuge", "ROUND", 1e10, INT_MAX32},
    {"RoundHugeNegative", "ROUND", -1e10, INT_MIN32},
    {"RoundJustAbove", "ROUND", 2147483647.5, INT_MAX32},
    {"TruncHuge", "TRUNC", 3e9, INT_MAX32},
    {"TruncHugeNegative", "TRUNC", -3e9, INT_MIN32},
    {"TruncLargest", "TRUNC", 2147483647.9, INT_MAX32},
    {"TruncSmallest", "TRUNC", -2147483648.9, INT_MIN32},
    {"TruncInfinity", "TRUNC", std::numeric_limits<double>::infinity(), INT_MAX32},
    {"RoundMinusInfinity", "ROUND", -std::numeric_limits<double>::infinity(), INT_MIN32},
};

INSTANTIATE_TEST_SUITE_P(Rows, RoundAndTrunc, testing::ValuesIn(kIntRows),
                         [](const testing::TestParamInfo<IntRow>& i) { return i.param.name; });

// NaN (here the square root of -1) rounds and truncates to 0.
TEST_F(EvalTest, RoundAndTruncOfNaNGiveZero) {
  // The NaN arises within the folded expression itself, so SQRT of a negative number must fold
  // with status 0 instead of failing.
  for (const char* f : {"ROUND", "TRUNC"}) {
    Folded r = fold(call(f, {call("SQRT", {I(-1)})}));
    ASSERT_EQ(r.status, 0) << f;
    EXPECT_EQ(r.value.i, 0) << f;
  }
  // The two helpers are also called directly, which separates an error in them from one in the
  // folding.
  EXPECT_EQ(in_round(std::nan("")), 0);
  EXPECT_EQ(in_trunc(std::nan("")), 0);
}

// ---- STR and its formats

struct StrRow {
  const char* name;
  double x;
  // Negative widths justify to the left, and 0 means no field at all, in which case the precision
  // is ignored too.
  std::int32_t width;
  // At 0 or above the number of decimals, -1 for exponent notation, and below -1 fixed notation
  // with the default six decimals.
  std::int32_t precision;
  const char* expect;
};

void PrintTo(const StrRow& row, std::ostream* os) { *os << row.name; }

class StrFormats : public EvalTest, public testing::WithParamInterface<StrRow> {};

TEST_P(StrFormats, Fold) {
  const StrRow& row = GetParam();
  Folded r = fold(call("STR", {F(row.x), I(row.width), I(row.precision)}));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.value.tag, VAL_STRING);
  EXPECT_EQ(r.type, st_type_string);
  EXPECT_STREQ(r.value.s.data(), row.expect);
}

// In exponent notation the decimals follow from the width as width minus 7: 15 gives 8 and 7 gives
// 0, while 30 is held at 13. Width 5 is too small for this and falls back to six decimals. A width
// is only a minimum, so 123.5 overruns its field of 2. With no decimals 25.0 is a tie and goes to
// the even digit, 2e+01.
const StrRow kStrRows[] = {
    {"FixedTwoDecimals", 3.14159, 8, 2, "    3.14"},
    {"ExponentEightDecimals", 1234.5, 15, -1, " 1.23450000e+03"},
    {"ExponentDefaultDecimals", 1.0, 5, -1, "1.000000e+00"},
    {"ExponentNoDecimals", 25.0, 7, -1, "  2e+01"},
    {"ExponentAtMostThirteen", 1.0, 30, -1, "           1.0000000000000e+00"},
    {"WidthZeroIgnoresPrecision", 2.5, 0, 3, "2.500000"},
    {"DefaultDecimals", 2.5, 10, -2, "  2.500000"},
    {"LeftJustified", 2.5, -8, 2, "2.50    "},
    {"LeftJustifiedExponent", 1.0, -14, -1, "1.000000e+00  "},
    {"NegativeNumber", -0.5, 6, 1, "  -0.5"},
    {"NarrowFieldGrows", 123.456, 2, 1, "123.5"},
};

INSTANTIATE_TEST_SUITE_P(Rows, StrFormats, testing::ValuesIn(kStrRows),
                         [](const testing::TestParamInfo<StrRow>& i) { return i.param.name; });

// Checks the printf format itself, where a wrong width or precision shows directly instead of
// through the formatted number.
TEST_F(EvalTest, RealFormatTexts) {
  struct Case {
    int w, d;
    const char* format;
  } cases[] = {
      {0, 5, "%lf"},       {0, -1, "%lf"},       {8, 2, "%8.2lf"},  {15, -1, "%15.8le"},
      {30, -1, "%30.13le"}, {20, -1, "%20.13le"}, {7, -1, "%7.0le"}, {5, -1, "%5le"},
      {10, -2, "%10lf"},   {20, -9, "%20lf"},    {-8, 2, "%-8.2lf"}, {-15, -1, "%-15le"},
  };
  // Width 20 is the first listed that reaches the cap of 13 decimals. A negative width gets no
  // computed decimals: -15 gives "%-15le", but 15 gives "%15.8le".
  for (const Case& c : cases) {
    RealFormat f;
    in_real_format(c.w, c.d, f);
    EXPECT_STREQ(f.data(), c.format) << c.w << " " << c.d;
  }
}

// A formatted number longer than a text holds is cut to 132 characters.
TEST_F(EvalTest, StrResultIsCutTo132Characters) {
  // 1e300 in fixed notation: 301 digits and six decimals.
  Folded big = fold(call("STR", {F(1e300), I(0)}));
  ASSERT_EQ(big.status, 0);
  std::string s = big.value.s.data();
  // Asserted before s[0] is read, and exact, so a cut one character too early or too late fails.
  ASSERT_EQ(s.size(), 132u);
  EXPECT_EQ(s[0], '1');
  // The decimal point would come after 301 digits, far behind the cut, so only digits may remain.
  EXPECT_EQ(s.find_first_not_of("0123456789"), std::string::npos);

  // A wide right-justified field: only padding survives.
  Folded wide = fold(call("STR", {F(1.5), I(200), I(1)}));
  // "1.5" takes 3 of the 200 columns and has 197 blanks in front of it, more than the 132
  // characters that are kept.
  ASSERT_EQ(wide.status, 0);
  EXPECT_EQ(std::string(wide.value.s.data()), std::string(132, ' '));

  // A wide left-justified field: the number, then padding.
  Folded left = fold(call("STR", {F(1.5), I(-200), I(1)}));
  ASSERT_EQ(left.status, 0);
  EXPECT_EQ(std::string(left.value.s.data()), "1.5" + std::string(129, ' '));

  // Widths and precisions far beyond any text give the same first 132
  // characters as a merely large one.
  Folded huge = fold(call("STR", {F(1.5), I(INT_MAX32), I(1)}));
  ASSERT_EQ(huge.status, 0);
  EXPECT_EQ(std::string(huge.value.s.data()), std::string(132, ' '));
  Folded lhuge = fold(call("STR", {F(1.5), I(INT_MIN32), I(1)}));
  // The smallest 32-bit integer has no positive counterpart in 32 bits, so this width cannot
  // simply be negated to get the field size.
  ASSERT_EQ(lhuge.status, 0);
  EXPECT_EQ(std::string(lhuge.value.s.data()), "1.5" + std::string(129, ' '));
  Folded digits = fold(call("STR", {F(1.5), I(4), I(INT_MAX32)}));
  // Here the precision is the huge value: "1.5" is followed by zeros up to the limit, 3 + 129 =
  // 132.
  ASSERT_EQ(digits.status, 0);
  EXPECT_EQ(std::string(digits.value.s.data()), "1.5" + std::string(129, '0'));
}

// ---- Texts

struct TextRow {
  const char* name;
  const char* text;
  std::int32_t p;
  std::int32_t n;  // -1000: left out (the default 0 applies)
  const char* expect;
};

void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }

class Substr : public EvalTest, public testing::WithParamInterface<TextRow> {};

TEST_P(Substr, Folds) {
  const TextRow& row = GetParam();
  // The marker picks the call with two arguments, so the default count comes from the signature.
  // It differs from -1, which a row passes as a real count.
  PmAddress e = row.n == -1000 ? call("SUBSTR", {S(row.text), I(row.p)})
                               : call("SUBSTR", {S(row.text), I(row.p), I(row.n)});
  Folded r = fold(e);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.type, st_type_string);
  EXPECT_STREQ(r.value.s.data(), row.expect);
}

// Positions start at 1, and a start below that counts as 1 without shortening the result: start 0
// with count 2 gives "AB". A count of 0 or less means up to the end. In StartHuge the sum of start
// and count exceeds 32 bits, yet the result must simply be empty.
const TextRow kSubstrRows[] = {
    {"FromThree", "ABCDEF", 3, -1000, "CDEF"},
    {"FromThreeCountTwo", "ABCDEF", 3, 2, "CD"},
    {"FromZeroCountTwo", "ABCDEF", 0, 2, "AB"},
    {"FromNegative", "ABCDEF", -5, -1000, "ABCDEF"},
    {"FromSeven", "ABCDEF", 7, -1000, ""},
    {"FromSix", "ABCDEF", 6, -1000, "F"},
    {"CountTooLarge", "ABCDEF", 5, 9, "EF"},
    {"CountNegative", "ABCDEF", 2, -1, "BCDEF"},
    {"StartHuge", "ABCDEF", INT_MAX32, 1, ""},
    {"EmptyText", "", 1, 1, ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, Substr, testing::ValuesIn(kSubstrRows),
                         [](const testing::TestParamInfo<TextRow>& i) { return i.param.name; });

TEST_F(EvalTest, Chr) {
  Folded a = fold(call("CHR", {I(65)}));
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.type, st_type_string);
  EXPECT_STREQ(a.value.s.data(), "A");

  Folded zero = fold(call("CHR", {I(0)}));
  ASSERT_EQ(zero.status, 0);
  // Character 0 is the terminator of the text, so the result is empty and not an error.
  EXPECT_STREQ(zero.value.s.data(), "");

  Folded top = fold(call("CHR", {I(255)}));
  ASSERT_EQ(top.status, 0);
  EXPECT_STREQ(top.value.s.data(), "\xff");

  // The valid codes are 0 to 255; these are the neighbours on both sides and the most negative
  // integer.
  for (std::int32_t bad : {256, -1, INT_MIN32}) {
    Folded r = fold(call("CHR", {I(bad)}));
    EXPECT_LT(r.status, -1) << bad;
    // Exactly one message is expected, carrying the name of the function.
    EXPECT_EQ(r.pushes, (std::vector<Push>{{"IN2092", "CHR"}})) << bad;
  }
}

TEST_F(EvalTest, AsciiLengthAndVal) {
  struct IntCase {
    // A std::string rather than a pointer, because one row builds its text of 132 characters at
    // run time.
    const char* function;
    std::string text;
    std::int32_t expect;
  } ints[] = {
      {"ASCII", "A", 65},       {"ASCII", "Abc", 65},   {"ASCII", "", 0},
      {"ASCII", "\xe5", -27},   {"ASCII", "\x7f", 127}, {"ASCII", "\x80", -128},
      {"LENGTH", "ABCDEF", 6},  {"LENGTH", "", 0},      {"LENGTH", std::string(132, 'x'), 132},
  };
  // ASCII reads the first character as a signed byte, so codes from 128 up come out negative: 0xe5
  // is 229, and 229 - 256 = -27. An empty text gives 0.
  for (const IntCase& c : ints) {
    Folded r = fold(call(c.function, {S(c.text)}));
    ASSERT_EQ(r.status, 0) << c.function << " " << c.text;
    EXPECT_EQ(r.type, st_type_int);
    EXPECT_EQ(r.value.i, c.expect) << c.function << " " << c.text;
  }

  struct ValCase {
    const char* text;
    double expect;
  } vals[] = {{"12abc", 12.0}, {"abc", 0.0}, {"  -1.5e2x", -150.0}, {"", 0.0}, {"3.25", 3.25}};
  // VAL converts the number at the start of the text and ignores the rest: "  -1.5e2x" gives -150.
  // Leading blanks are skipped, and a text without a number gives 0 with status 0.
  for (const ValCase& c : vals) {
    Folded r = fold(call("VAL", {S(c.text)}));
    ASSERT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.type, st_type_float);
    EXPECT_EQ(r.value.f, c.expect) << c.text;
  }
}

TEST_F(EvalTest, VecpByDimension) {
  // The module type is shared state that decides how many parameters VECP has, so it is set before
  // the call is built.
  in_set_module_type(IN_MODULE_2D);
  Folded two = fold(call("VECP", {I(2), I(90)}));
  ASSERT_EQ(two.status, 0);
  EXPECT_EQ(two.type, st_type_vector);
  // Length 2 at 90 degrees gives x = 2 cos 90 and y = 2 sin 90. The cosine of the converted angle
  // is not exactly 0, hence the tolerance, while z is not computed and must be exactly 0.
  EXPECT_NEAR(two.value.v.x, 0.0, 1e-12);
  EXPECT_NEAR(two.value.v.y, 2.0, 1e-12);
  EXPECT_EQ(two.value.v.z, 0.0);

  in_set_module_type(IN_MODULE_3D);
  Folded three = fold(call("VECP", {I(2), I(90), I(5)}));
  ASSERT_EQ(three.status, 0);
  EXPECT_NEAR(three.value.v.x, 0.0, 1e-12);
  EXPECT_NEAR(three.value.v.y, 2.0, 1e-12);
  EXPECT_EQ(three.value.v.z, 5.0);

  // The third argument may be left out in 3D, and z is then 0. Length 4 at 60 degrees gives x = 4
  // * 0.5 = 2 and y = 4 * sqrt(3) / 2, about 3.464.
  Folded angle = fold(call("VECP", {F(4), F(60)}));
  ASSERT_EQ(angle.status, 0);
  EXPECT_NEAR(angle.value.v.x, 2.0, 1e-12);
  EXPECT_NEAR(angle.value.v.y, 4.0 * std::sqrt(3.0) / 2.0, 1e-12);
  EXPECT_EQ(angle.value.v.z, 0.0);
}

}  // namespace
}  // namespace rzl::test
