// Declarations: variables with bounds, string lengths and storage
// addresses, named constants folded at compile time, and the diagnostics
// with their recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "parse_harness.h"

namespace rzl {
namespace {

using test::Logged;
using test::ParseHarness;
using test::type_text;

// Feeds short declaration texts to the analyser and compares what it leaves behind: the logged
// diagnostics, the symbol entries and the size of the module's data area. The variable tests are
// tables of DeclCase rows that run() works through, handing each VarCheck to check_var. The
// constant tests look up one name per row and compare its type and folded value. A new
// ParseHarness per row sets the data size back to 0 and opens a new module scope, so neither
// addresses nor names carry over from one row to the next.
struct VarCheck {
  const char* name;
  // Byte offset in the module's data area; the first variable laid out in a text has 0.
  std::int32_t address;
  const char* type;    // type text
  std::int32_t size;   // the type's size in bytes
};

struct DeclCase {
  const char* text;
  std::vector<Logged> log;
  // Only names listed here are looked up. INT a(5:3) lists none, so that row checks just the log
  // and the data size.
  std::vector<VarCheck> vars;
  // Includes the padding after the last variable: STRING s*10 takes 10 + 1 = 11 bytes, and the
  // area ends at the next multiple of 8, which is 16.
  std::int32_t data_size;
};

// The ASSERT macros return from this function only, so after a missing name run() still goes on to
// the next variable. They also require the function to return void.
void check_var(const VarCheck& v, const char* text) {
  PmAddress entry = ParseHarness::entry_of(v.name);
  ASSERT_NE(entry, 0) << text << ": " << v.name;
  VarInfo info;
  ASSERT_EQ(st_get_var(entry, info), 0) << text << ": " << v.name;
  EXPECT_EQ(info.var_kind, VarKind::DECLARED) << text << ": " << v.name;
  EXPECT_EQ(info.address, v.address) << text << ": " << v.name;
  EXPECT_EQ(type_text(info.type), v.type) << text << ": " << v.name;
  TypeDescriptor d;
  // Type 0 marks a variable whose type could not be built, as for STRING s without a length. There
  // is no descriptor to fetch then, and the row must give size 0.
  if (info.type != 0) {
    st_get_type(info.type, d);
    EXPECT_EQ(d.size, v.size) << text << ": " << v.name;
  } else {
    EXPECT_EQ(v.size, 0) << text << ": " << v.name << " has no type";
  }
}

void run(const std::vector<DeclCase>& cases) {
  for (const DeclCase& c : cases) {
    ParseHarness h;
    h.declare(c.text);
    EXPECT_EQ(h.diagnostics(), c.log) << c.text;
    for (const VarCheck& v : c.vars) check_var(v, c.text);
    EXPECT_EQ(an_data_size(), c.data_size) << c.text;
    // declare() also stops when the rule consumes nothing, so this catches a text that was left
    // half read.
    EXPECT_TRUE(an_at(TK_EOF)) << c.text;
  }
}

TEST(VariableDeclaration, StorageAndTypes) {
  // Sizes are element count times element size: k(0:5, 3) has 6*3 = 18 integers, 72 bytes, and
  // starts at 48 because j ends there. A string element has one byte more than its length, so
  // lines(5)*20 takes 5*21 = 105. An extent of 70000 comes out as 70000 - 65536 = 4464.
  run({
      {"INT i, j(10), k(0:5, 3);",
       {},
       {{"i", 0, "<integer>", 4},
        {"j", 8, "<integer>(10)", 40},
        {"k", 48, "<integer>(6*3)", 72}},
       120},
      {"STRING s*10;", {}, {{"s", 0, "<string>", 11}}, 16},
      {"STRING lines(5)*20;", {}, {{"lines", 0, "<string>(5)", 105}}, 112},
      {"STRING names(2,3)*4;", {}, {{"names", 0, "<string>(2*3)", 30}}, 32},
      {"VECTOR v; REF r; FILE fl; FLOAT x;",
       {},
       {{"v", 0, "<vector>", 24},
        {"r", 24, "<reference>", 80},
        {"fl", 104, "<file>", 16},
        {"x", 120, "<float>", 8}},
       128},
      {"INT a(70000);", {}, {{"a", 0, "<integer>(4464)", 17856}}, 17856},
      {"CONSTANT INT n = 3; FLOAT t(n, 2*n);",
       {},
       {{"t", 0, "<float>(3*6)", 144}},
       144},
      {"INT b(-2:2);", {}, {{"b", 0, "<integer>(5)", 20}}, 24},
      // No declaration at all is accepted.
      {"", {}, {}, 0},
  });
}

TEST(VariableDeclaration, Errors) {
  // Most rows show what a variable falls back to after its error. A bad bound gives an extent of
  // 1, string length 0 becomes 1 (2 bytes) and length 200 becomes 132 (133 bytes). A variable
  // without a type takes no storage, so the data size stays 0.
  run({
      {"STRING s;", {{1, 9, "AN2202", ""}}, {{"s", 0, "<anytype>", 0}}, 0},
      {"STRING s*0;", {{1, 11, "AN2243", ""}}, {{"s", 0, "<string>", 2}}, 8},
      {"STRING s*200;", {{1, 13, "AN2253", ""}}, {{"s", 0, "<string>", 133}}, 136},
      {"STRING s*2.5;", {{1, 13, "AN2193", ""}}, {{"s", 0, "<anytype>", 0}}, 0},
      {"INT x*5;",
       {{1, 6, "AN2142", ""}, {1, 8, "AN9991", ""}},
       {{"x", 0, "<integer>", 4}},
       8},
      {"INT a(5:3);", {{1, 10, "AN2183", ""}}, {}, 8},
      {"INT a(2.5);", {{1, 10, "AN2173", ""}}, {{"a", 0, "<integer>(1)", 4}}, 8},
      {"INT a(1:2.5);", {{1, 12, "AN2173", ""}}, {{"a", 0, "<integer>(1)", 4}}, 8},
      {"INT n; INT a(n);",
       {{1, 14, "AN9322", ""}},
       {{"n", 0, "<integer>", 4}, {"a", 8, "<integer>(1)", 4}},
       16},
      {"INT a(n2);",
       {{1, 7, "AN9022", "n2"}, {1, 7, "AN9322", ""}},
       {{"a", 0, "<integer>(1)", 4}},
       8},
      {"INT a(3;", {{1, 8, "AN2082", ""}}, {{"a", 0, "<integer>(3)", 12}}, 16},
      {"INT i, ;", {{1, 8, "AN2163", ""}}, {{"i", 0, "<integer>", 4}}, 8},
      {"INT ;", {{1, 5, "AN2163", ""}}, {}, 0},
      {"INT i; FLOAT i;", {{1, 14, "AN2102", ""}}, {{"i", 0, "<integer>", 4}}, 8},
      // A missing ',' between two names costs one error.
      {"INT i j;",
       {{1, 7, "AN2142", ""}},
       {{"i", 0, "<integer>", 4}, {"j", 8, "<integer>", 4}},
       16},
      // A refused name still has its bounds parsed; nothing is laid out.
      {"INT d; INT d(4), e;",
       {{1, 12, "AN2102", ""}},
       {{"d", 0, "<integer>", 4}, {"e", 8, "<integer>", 4}},
       16},
  });
}

struct ConstCase {
  const char* text;
  std::vector<Logged> log;
  const char* name;
  const char* type;  // nullptr: the constant has no value
  Value value;
};

Value int_value(std::int32_t i) {
  Value v;
  v.tag = VAL_INT;
  v.i = i;
  return v;
}
Value float_value(double f) {
  Value v;
  v.tag = VAL_FLOAT;
  v.f = f;
  return v;
}
Value string_value(const char* s) {
  Value v;
  v.tag = VAL_STRING;
  // Cuts a text longer than the buffer and still ends it with a null, which the later EXPECT_STREQ
  // relies on.
  std::snprintf(v.s.data(), v.s.size(), "%s", s);
  return v;
}

// A name declared twice is refused with AN2102; one whose entry finds no
// room in program memory is not said to be declared twice (the module's
// end reports the memory, AN9974).
TEST(VariableDeclaration, NoRoomIsNoSecondDeclaration) {
  ParseHarness h;
  std::string text = "INT twice; INT twice; CONSTANT INT c = 1, c = 2;\n";
  // The generated names all carry a number, so none repeats twice or c; only the first line can
  // rightly give AN2102.
  for (int k = 0; k < 20000; ++k) text += "INT v" + std::to_string(k) + "; CONSTANT INT c" + std::to_string(k) + " = 1;\n";
  h.declare(text);
  // Without a refused request the test would pass and prove nothing about missing room.
  EXPECT_GT(pm_refused_count(), 0) << "the names fit: make the text longer";
  // Other messages come of the missing room too (a constant whose value
  // could not be stored); the module's end replaces them all by AN9974.
  std::vector<std::string> twice;
  for (const Logged& d : h.diagnostics())
    if (d.code == "AN2102") twice.push_back(std::to_string(d.line) + ":" + std::to_string(d.column));
  EXPECT_EQ(twice, (std::vector<std::string>{"1:16", "1:43"}));
  // PM is set up once per test program and the harness destructor does not reset it, so the filled
  // module is dropped here.
  pm_reset_module();
}

TEST(ConstantDeclaration, ValuesAndErrors) {
  // A row checks one name, so a text in which two constants matter appears twice, as with a and b
  // around the missing comma. A null type means the name is entered but has no value.
  std::vector<ConstCase> cases = {
      {"CONSTANT FLOAT f = 1;", {}, "f", "<float>", float_value(1.0)},
      {"CONSTANT FLOAT half = 0.5, two = 2.0;", {}, "two", "<float>",
       float_value(2.0)},
      {"CONSTANT INT n = 10, m = n * 2;", {}, "m", "<integer>", int_value(20)},
      {"CONSTANT STRING t = \"ab\" + \"cd\";", {}, "t", "<string>",
       string_value("abcd")},
      {"CONSTANT INT i = 1.5;", {{1, 18, "AN2123", ""}}, "i", nullptr, {}},
      {"CONSTANT INT a = 1 b = 2;", {{1, 20, "AN2142", ""}}, "b", "<integer>",
       int_value(2)},
      {"CONSTANT INT a = 1 b = 2;", {{1, 20, "AN2142", ""}}, "a", "<integer>",
       int_value(1)},
      {"CONSTANT INT c = ;", {{1, 18, "AN9052", ""}, {1, 18, "AN9322", ""}}, "c",
       nullptr, {}},
      {"CONSTANT INT c 5;", {{1, 16, "AN2112", ""}}, "c", "<integer>",
       int_value(5)},
      {"INT v; CONSTANT INT c = v;", {{1, 25, "AN9322", ""}}, "c", nullptr, {}},
      {"CONSTANT INT c = 1; CONSTANT FLOAT c = 2.0;", {{1, 36, "AN2102", ""}},
       "c", "<integer>", int_value(1)},
      // The REF value cannot hold 12 parts: folding the literal fails.
      {"CONSTANT REF rr = #1#2#3#4#5#6#7#8#9#10#11#12;",
       {{1, 19, "AN9332", ""}}, "rr", nullptr, {}},
      {"CONSTANT FILE f = 1; INT z;",
       {{1, 10, "AN2093", ""}, {1, 17, "AN2142", ""}, {1, 20, "AN9991", ""}},
       "z", nullptr, {}},
      {"CONSTANT x = 1; INT z;",
       {{1, 10, "AN2093", ""}, {1, 17, "AN9991", ""}},
       "z", nullptr, {}},
      {"CONSTANT INT , k = 4;",
       {{1, 14, "AN2133", ""}},
       "k", "<integer>", int_value(4)},
  };
  for (const ConstCase& c : cases) {
    ParseHarness h;
    h.declare(c.text);
    EXPECT_EQ(h.diagnostics(), c.log) << c.text;
    PmAddress entry = ParseHarness::entry_of(c.name);
    // Ends the whole test, not just this row, when the name was never entered.
    ASSERT_NE(entry, 0) << c.text;
    SymClass cls = SymClass::NONE;
    const char* name = nullptr;
    st_get_entry(entry, cls, name);
    // Rows about a refused CONSTANT name the variable z after it, to show that parsing recovered;
    // their type and value columns are not used.
    if (cls != SymClass::CONST) continue;  // a variable of the same case
    ConstInfo info;
    st_get_const(entry, info);
    Value value;
    in_const_value(info, value);
    if (c.type == nullptr) {
      EXPECT_EQ(info.type, 0) << c.text;
      continue;
    }
    EXPECT_EQ(type_text(info.type), c.type) << c.text;
    EXPECT_EQ(value.tag, c.value.tag) << c.text;
    // Chosen by the expected tag, so only the member that the row filled in is compared.
    switch (c.value.tag) {
      case VAL_INT: EXPECT_EQ(value.i, c.value.i) << c.text; break;
      case VAL_FLOAT: EXPECT_DOUBLE_EQ(value.f, c.value.f) << c.text; break;
      case VAL_STRING:
        EXPECT_STREQ(value.s.data(), c.value.s.data()) << c.text;
        break;
    }
  }
}

// Ten parts fold, while the twelve in the table above do not. A part written without a second
// number gets 1, as ref[0] shows.
TEST(ConstantDeclaration, TenPartReferenceStillFolds) {
  ParseHarness h;
  h.declare("CONSTANT REF rr = #1#2#3#4#5#6#7#8#9#10.4;");
  EXPECT_TRUE(h.diagnostics().empty());
  ConstInfo info;
  st_get_const(ParseHarness::entry_of("rr"), info);
  Value value;
  ASSERT_EQ(in_const_value(info, value), 0);
  EXPECT_EQ(info.type, st_type_ref);
  // Must hold before ref[9], the tenth part, is read.
  ASSERT_EQ(value.ref_count, 10);
  EXPECT_EQ(value.ref[9].first, 10);
  EXPECT_EQ(value.ref[9].second, 4);
  EXPECT_EQ(value.ref[0].second, 1);
}

TEST(ConstExpr, ModesAndFolding) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<Logged> log;
  } cases[] = {
      {"2*3+1;", true, {}},
      {"SIN(0);", true, {}},
      {"i;", false, {{1, 1, "AN9322", ""}}},
      {"i+1;", false, {{1, 1, "AN9322", ""}}},
      {"LENGTH(\"abc\");", true, {}},
  };
  for (const Case& c : cases) {
    ParseHarness h;
    h.declare("INT i;");
    // Replaces the declaration text but keeps the entry of i. Columns start again at 1, which the
    // expected positions count on.
    h.source(c.text);
    PmAddress expr = 0;
    ExprInfo info;
    Value value;
    an_const_expr(expr, info, value, test::set_of({TK_SEMICOLON}));
    // A type of 0 is how the rule tells its caller that the expression gave no constant.
    EXPECT_EQ(info.type != 0, c.ok) << c.text;
    EXPECT_EQ(h.diagnostics(), c.log) << c.text;
    // Compared as std::string because two char pointers would compare by address. The result 7
    // also shows precedence: 2*(3+1) would be 8.
    if (std::string(c.text) == "2*3+1;") {
      EXPECT_EQ(value.tag, VAL_INT);
      EXPECT_EQ(value.i, 7);
    }
    if (std::string(c.text) == "LENGTH(\"abc\");") {
      EXPECT_EQ(value.i, 3);
    }
  }
}

TEST(Declaration, TypeKeywordAndNonStarters) {
  // Comes before the table because its constructor sets up the built-in scope that the type
  // addresses belong to.
  ParseHarness h;
  struct Case {
    const char* text;
    PmAddress type;
  } cases[] = {
      {"INT", st_type_int},       {"FLOAT", st_type_float},
      {"STRING", st_type_string}, {"VECTOR", st_type_vector},
      {"REF", st_type_ref},       {"FILE", st_type_file},
  };
  for (const Case& c : cases) {
    h.source(c.text);
    // An arbitrary start value, so that the check further down can tell an untouched result from
    // one that was set.
    PmAddress type = 4711;
    an_type_keyword(type);
    EXPECT_EQ(type, c.type) << c.text;
    // The text is a single token, so consuming it would have reached the end.
    EXPECT_FALSE(an_at(TK_EOF)) << "nothing consumed: " << c.text;
  }
  h.source("BEGINMODULE");
  PmAddress type = 4711;
  an_type_keyword(type);
  EXPECT_EQ(type, 4711);
  // Leaving the token in place is what makes the loop in ParseHarness::declare stop.
  an_declaration(test::set_of({TK_BEGINMODULE}));
  EXPECT_TRUE(an_at(TK_BEGINMODULE));  // not a declaration: nothing consumed
  EXPECT_TRUE(h.diagnostics().empty());
}

}  // namespace
}  // namespace rzl
