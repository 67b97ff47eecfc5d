// Type rules: equivalence, assignability, type texts, the operator table,
// the sign, and the statement-identifier lists.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "parse_harness.h"

namespace rzl {
namespace {

using test::Logged;
using test::ParseHarness;
using test::type_text;

// Named types for the tables below; arrays are made in the open module.
struct Types {
  // Type addresses by the short names the tables use. Address 0 stands under "U", whose type text
  // is "<anytype>".
  std::map<std::string, PmAddress> t;

  // Runs after a ParseHarness has been constructed in the same test: st_array_type makes its array
  // types in the module the harness has open.
  Types() {
    PmAddress s10 = 0, s80 = 0, arr = 0, inner = 0;
    // Two string types of different length, so that the tables can show the length playing no part
    // in equality, assignment or type text.
    st_basic_type(3, 10, s10);
    st_basic_type(3, 80, s80);
    t["U"] = 0;
    t["int"] = st_type_int;
    t["float"] = st_type_float;
    t["string"] = st_type_string;
    t["string10"] = s10;
    t["string80"] = s80;
    t["vector"] = st_type_vector;
    t["ref"] = st_type_ref;
    t["file"] = st_type_file;
    t["bool"] = st_type_bool;
    t["matrix"] = st_type_matrix;
    t["open_float"] = st_type_open_float_array;
    t["open_ref"] = st_type_open_ref_array;
    // The upper bound comes first, then the lower: (10, 1) is 1..10 and (9, 0) is 0..9, both with
    // ten elements.
    st_array_type(10, 1, st_type_float, arr);
    t["float1..10"] = arr;
    st_array_type(9, 0, st_type_float, arr);
    t["float0..9"] = arr;
    st_array_type(11, 1, st_type_float, arr);
    t["float1..11"] = arr;
    st_array_type(10, 1, st_type_int, arr);
    t["int1..10"] = arr;
    // An array of two dimensions is built from the inside out. The element row 1..3 comes first,
    // then 0..5 over it, which reads outermost first as "<integer>(6*3)".
    st_array_type(3, 1, st_type_int, inner);
    st_array_type(5, 0, inner, arr);
    t["int0..5x1..3"] = arr;
    // This row 1..4 of floats is the element type of both arrays below, which differ just in their
    // outer bounds, 0..3 and 1..4.
    st_array_type(4, 1, st_type_float, inner);
    st_array_type(3, 0, inner, arr);
    t["float0..3x1..4"] = arr;
    st_array_type(4, 1, inner, arr);
    t["float1..4x1..4"] = arr;
  }
  // Uses at(), which throws on an unknown name. The map's own operator[] would insert 0 for a
  // misspelt name, and the test would go on with the any type.
  PmAddress operator[](const std::string& name) const { return t.at(name); }
};

// Array equality goes by element type and element count, not by bounds: 1..10 equals 0..9. It is
// not transitive: an open float array equals both 1..10 and 1..11, yet these two differ from each
// other. The any type equals whatever it is paired with here.
TEST(TypeEqual, Table) {
  ParseHarness h;
  Types T;
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"int", "U", true},           {"U", "vector", true},
      {"int", "int", true},         {"int", "float", false},
      {"float", "int", false},      {"string10", "string80", true},
      {"string", "string10", true}, {"vector", "ref", false},
      {"file", "file", true},       {"bool", "int", false},
      {"float1..10", "float0..9", true},
      {"float1..10", "open_float", true},
      {"open_float", "float1..11", true},
      {"float1..10", "float1..11", false},
      {"float1..10", "int1..10", false},
      {"float1..10", "float", false},
      {"matrix", "float1..4x1..4", true},
      {"matrix", "float0..3x1..4", true},
      {"matrix", "float1..10", false},
      {"open_ref", "open_float", false},
  };
  // A pair is checked in the written order alone, so a rule that must hold both ways needs two
  // rows, as int and float have.
  for (const Case& c : cases)
    EXPECT_EQ(an_type_equal(T[c.a], T[c.b]), c.equal) << c.a << " ~ " << c.b;
  EXPECT_TRUE(h.diagnostics().empty());
}

// Assignability has a direction, unlike equality: an int may go into a float, a float not into an
// int. That widening stops at scalars, since an open float array refuses an int array.
TEST(TypeAssignable, Table) {
  ParseHarness h;
  Types T;
  struct Case {
    const char* target;
    const char* source;
    bool ok;
  } cases[] = {
      {"float", "int", true},         {"int", "float", false},
      {"float", "float", true},       {"vector", "int", false},
      {"float1..10", "float", false}, {"open_float", "float0..9", true},
      {"string10", "string", true},   {"U", "file", true},
      {"int", "U", true},             {"open_float", "int1..10", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(an_type_assignable(T[c.target], T[c.source]), c.ok)
        << c.target << " := " << c.source;
}

// Array texts give the number of elements per dimension, upper minus lower plus one, so 0..9 reads
// (10). An open array reads (?), and a string loses its declared length.
TEST(TypeText, Table) {
  ParseHarness h;
  Types T;
  struct Case {
    const char* type;
    const char* text;
  } cases[] = {
      {"U", "<anytype>"},        {"int", "<integer>"},
      {"float", "<float>"},      {"string10", "<string>"},
      {"vector", "<vector>"},    {"ref", "<reference>"},
      {"file", "<file>"},        {"bool", "<bool>"},
      {"matrix", "<float>(4*4)"},
      {"open_ref", "<reference>(?)"},
      {"int0..5x1..3", "<integer>(6*3)"},
      {"float0..9", "<float>(10)"},
  };
  for (const Case& c : cases) EXPECT_EQ(type_text(T[c.type]), c.text) << c.type;
  // Kinds are compared with plain numbers, so renumbering them fails here even where the code and
  // its constants still agree with each other.
  EXPECT_EQ(an_type_kind(0), 0);
  EXPECT_EQ(an_type_kind(st_type_vector), 4);
  EXPECT_EQ(an_type_kind(T["matrix"]), 8);
}

// In full, the text would need 10 characters for "<integer>(", 200 times 4 digits, 199 stars and
// the closing bracket, 1010 in all. The text must be cut at the end and keep its beginning.
TEST(TypeText, VeryDeepArrayIsCutNotOverrun) {
  ParseHarness h;
  PmAddress type = st_type_int;
  for (int k = 0; k < 200; ++k) {
    PmAddress outer = 0;
    st_array_type(1000, 1, type, outer);
    type = outer;
  }
  std::string text = type_text(type);
  // Strictly less, so that a buffer of AN_TYPE_TEXT_SIZE characters still has room for the
  // terminating null.
  EXPECT_LT(text.size(), static_cast<std::size_t>(AN_TYPE_TEXT_SIZE));
  // Searching backwards from position 0 can match at the very start only, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("<integer>(1000*1000*", 0), 0u) << text;
}

// The rows fall into three groups: accepted operand pairs, pairs with the any type that stay any
// type, and refused pairs. The any type does not excuse everything: string minus U is refused
// because no right operand would make a string subtraction valid.
TEST(BinaryType, OperatorTable) {
  ParseHarness h;
  Types T;
  struct Case {
    const char* left;
    std::int16_t op;
    const char* right;
    const char* result;  // a type name, or nullptr for AN9012
    // Left type, operator and right type as one string, parted by the character \x04. A
    // hexadecimal escape swallows all hex digits that follow it, so a part beginning with one
    // would need a split literal.
    const char* context;
  } cases[] = {
      {"int", TK_SLASH, "int", "float", nullptr},
      {"int", TK_PLUS, "int", "int", nullptr},
      {"int", TK_STAR, "int", "int", nullptr},
      {"int", TK_MINUS, "float", "float", nullptr},
      {"float", TK_PLUS, "int", "float", nullptr},
      {"int", TK_POWER, "int", "float", nullptr},
      {"int", TK_LT, "float", "bool", nullptr},
      {"float", TK_GE, "float", "bool", nullptr},
      {"int", TK_STAR, "vector", "vector", nullptr},
      {"vector", TK_STAR, "float", "vector", nullptr},
      {"vector", TK_STAR, "vector", "float", nullptr},
      {"vector", TK_MINUS, "vector", "vector", nullptr},
      {"vector", TK_NE, "vector", "bool", nullptr},
      {"string10", TK_PLUS, "string80", "string", nullptr},
      {"string", TK_EQ, "string", "bool", nullptr},
      {"ref", TK_EQ, "ref", "bool", nullptr},
      {"U", TK_POWER, "U", "U", nullptr},
      {"U", TK_SLASH, "float", "U", nullptr},
      {"int", TK_LT, "U", "U", nullptr},
      {"U", TK_STAR, "vector", "U", nullptr},
      {"string", TK_PLUS, "U", "U", nullptr},
      {"ref", TK_NE, "U", "U", nullptr},
      {"string", TK_LT, "string", nullptr, "<string>\x04<\x04<string>"},
      {"string", TK_GE, "string", nullptr, "<string>\x04<anyop>\x04<string>"},
      {"string", TK_MINUS, "string", nullptr, "<string>\x04-\x04<string>"},
      {"vector", TK_SLASH, "float", nullptr, "<vector>\x04/\x04<float>"},
      {"vector", TK_LT, "vector", nullptr, "<vector>\x04<\x04<vector>"},
      {"float", TK_PLUS, "vector", nullptr, "<float>\x04+\x04<vector>"},
      {"int", TK_PLUS, "string", nullptr, "<integer>\x04+\x04<string>"},
      {"ref", TK_PLUS, "ref", nullptr, "<reference>\x04+\x04<reference>"},
      {"file", TK_PLUS, "int", nullptr, "<file>\x04+\x04<integer>"},
      {"bool", TK_EQ, "bool", nullptr, "<bool>\x04=\x04<bool>"},
      {"float1..10", TK_PLUS, "int", nullptr, "<float>(10)\x04+\x04<integer>"},
      {"U", TK_SLASH, "vector", nullptr, "<anytype>\x04/\x04<vector>"},
      {"string", TK_MINUS, "U", nullptr, "<string>\x04-\x04<anytype>"},
      {"U", TK_LT, "ref", nullptr, "<anytype>\x04<\x04<reference>"},
      {"U", TK_PLUS, "file", nullptr, "<anytype>\x04+\x04<file>"},
  };
  int line = 1;
  std::vector<Logged> expected;
  for (const Case& c : cases) {
    ExprInfo left{T[c.left], MODE_CONSTANT};
    ExprInfo right{T[c.right], MODE_CONSTANT};
    // Filled with leftovers that must be overwritten, so a result the call failed to set does not
    // pass as a right one.
    ExprInfo result{12345, 9};
    an_binary_type(line, 7, c.op, left, right, result);
    // A refused pair gives type 0, the same as a result of "U". The type alone can't tell the two
    // apart; the list of diagnostics does.
    PmAddress want = c.result ? T[c.result] : 0;
    EXPECT_EQ(result.type, want) << c.left << " " << c.op << " " << c.right;
    // Two constants give a constant whatever the operator, even when the pair is refused.
    EXPECT_EQ(result.mode, MODE_CONSTANT);
    if (c.context != nullptr) expected.push_back({line, 7, "AN9012", c.context});
    ++line;
  }
  // Comparing the whole list also catches a diagnostic logged for a row that should have been
  // accepted.
  EXPECT_EQ(h.diagnostics(), expected);
}

// Callers may pass an operand's record as the result, so both operands have to be read before the
// result is written. Otherwise the mode or type of the overwritten one would be lost.
TEST(BinaryType, ModeAndResultInPlace) {
  ParseHarness h;
  ExprInfo a{st_type_int, MODE_CONSTANT};
  ExprInfo b{st_type_float, MODE_VARIABLE};
  an_binary_type(1, 1, TK_PLUS, a, b, a);  // the result may be the left record
  EXPECT_EQ(a.type, st_type_float);
  EXPECT_EQ(a.mode, MODE_EXPRESSION);
  ExprInfo c{st_type_int, MODE_CONSTANT};
  ExprInfo d{st_type_int, MODE_CONSTANT};
  // Now the result is the right record. Two constant ints multiplied stay a constant int.
  an_binary_type(1, 1, TK_STAR, c, d, d);
  EXPECT_EQ(d.type, st_type_int);
  EXPECT_EQ(d.mode, MODE_CONSTANT);
  // A default value does not count as a constant, so the product becomes an expression.
  ExprInfo e{st_type_int, MODE_DEFAULT};
  an_binary_type(1, 1, TK_STAR, c, e, e);
  EXPECT_EQ(e.mode, MODE_EXPRESSION);
}

TEST(UnaryType, Signs) {
  ParseHarness h;
  Types T;
  struct Case {
    std::int16_t op;
    const char* operand;
    std::uint8_t mode;
    const char* context;  // nullptr: accepted
  } cases[] = {
      {TK_MINUS, "int", MODE_CONSTANT, nullptr},
      {TK_PLUS, "float", MODE_VARIABLE, nullptr},
      {TK_MINUS, "vector", MODE_EXPRESSION, nullptr},
      {TK_MINUS, "U", MODE_CONSTANT, nullptr},
      {TK_MINUS, "string", MODE_CONSTANT, "-\x04<string>"},
      {TK_MINUS, "ref", MODE_VARIABLE, "-\x04<reference>"},
      {TK_PLUS, "matrix", MODE_VARIABLE, "+\x04<float>(4*4)"},
      {TK_MINUS, "bool", MODE_CONSTANT, "-\x04<bool>"},
  };
  std::vector<Logged> expected;
  int line = 1;
  for (const Case& c : cases) {
    ExprInfo x{T[c.operand], c.mode};
    an_unary_type(line, 3, c.op, x, x);
    // Accepted operands keep their type, refused ones become 0. For "U" both are 0, so its
    // acceptance shows only in the diagnostics.
    EXPECT_EQ(x.type, c.context ? 0 : T[c.operand]) << c.operand;
    // The mode does not depend on whether the type was accepted: the refused constant string stays
    // a constant, the refused variable ref becomes an expression.
    EXPECT_EQ(x.mode, c.mode == MODE_CONSTANT ? MODE_CONSTANT : MODE_EXPRESSION);
    if (c.context) expected.push_back({line, 3, "AN9002", c.context});
    ++line;
  }
  EXPECT_EQ(h.diagnostics(), expected);
}

TEST(TypeTexts, ModesAndOperators) {
  EXPECT_STREQ(an_mode_text(MODE_VARIABLE), "<variable>");
  EXPECT_STREQ(an_mode_text(MODE_CONSTANT), "<constant>");
  EXPECT_STREQ(an_mode_text(MODE_EXPRESSION), "<expression>");
  EXPECT_STREQ(an_mode_text(MODE_DEFAULT), "<default>");
  // The same text stands in the context that OperatorTable expects for string >= string.
  EXPECT_STREQ(an_operator_text(TK_GE), "<anyop>");
  EXPECT_STREQ(an_operator_text(TK_LE), "<=");
  EXPECT_STREQ(an_operator_text(TK_POWER), "**");
  EXPECT_STREQ(an_operator_text(TK_NE), "<>");
}

// Registering takes line, column and id, while an_pending_ref hands back id, line and column.
// References stay in the order they were made.
TEST(StatementIds, RegisterTwiceAndReferences) {
  ParseHarness h;
  an_register_id(3, 4, 5);
  an_register_id(9, 2, 5);  // second definition of #5
  an_refer_id(10, 1, 5);    // already defined: not pending
  an_refer_id(11, 6, 7);    // not yet defined
  an_refer_id(12, 8, 8);
  an_register_id(13, 1, 7);
  EXPECT_TRUE(an_id_defined(5));
  EXPECT_TRUE(an_id_defined(7));
  EXPECT_FALSE(an_id_defined(8));
  // Number 7 is still counted although it has been defined since: registering does not take a
  // reference off the list. Whoever walks the list has to ask an_id_defined again.
  ASSERT_EQ(an_pending_ref_count(), 2);
  int id, line, column;
  an_pending_ref(0, id, line, column);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(line, 11);
  EXPECT_EQ(column, 6);
  an_pending_ref(1, id, line, column);
  EXPECT_EQ(id, 8);
  EXPECT_EQ(line, 12);
  EXPECT_EQ(column, 8);
  // The repeated definition is reported at its own place, not at the first one. The undefined 8 is
  // only kept as pending and brings no diagnostic here.
  EXPECT_EQ(h.diagnostics(), (std::vector<Logged>{{9, 2, "AN9352", ""}}));
  an_clear_ids();
  EXPECT_FALSE(an_id_defined(5));
  EXPECT_EQ(an_pending_ref_count(), 0);
  an_register_id(1, 1, 5);  // a fresh module may use #5 again
  EXPECT_TRUE(an_id_defined(5));
}

TEST(StatementIds, CapacitiesAreKeptSilently) {
  ParseHarness h;
  for (int id = 1; id <= AN_MAX_DEFINED_IDS; ++id) an_register_id(1, 1, id);
  an_register_id(2, 1, 32700);  // the list is full: taken no more
  EXPECT_TRUE(an_id_defined(AN_MAX_DEFINED_IDS));
  EXPECT_FALSE(an_id_defined(32700));
  // A reference to a defined id is not queued, so 9 must be undefined before the next loop can
  // fill the list.
  an_clear_ids();
  // The same id is queued again for each reference, without merging. The five beyond the capacity
  // are dropped.
  for (int k = 0; k < AN_MAX_PENDING_REFS + 5; ++k) an_refer_id(k + 1, 1, 9);
  EXPECT_EQ(an_pending_ref_count(), AN_MAX_PENDING_REFS);
  EXPECT_TRUE(h.diagnostics().empty());
}

}  // namespace
}  // namespace rzl
