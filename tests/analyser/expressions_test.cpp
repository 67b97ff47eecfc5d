// Expressions: precedence and associativity, literals, reference literals,
// variables with indices and components, function calls and argument
// lists, each with the tree, the ExprInfo and the diagnostics they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_harness.h"

namespace rzl {
namespace {

using test::Logged;
using test::ParseHarness;
using test::render;
using test::set_of;
using test::type_text;

// Declarations every case can use (all on line 1 of their own source).
constexpr const char* kDeclarations =
    "INT i, ia(5), deep(2,2,2,2,2,2,2,2,2,2,2,2); FLOAT f, m(3,4); VECTOR p;"
    " STRING s*10; REF r; FILE fl; CONSTANT INT n = 10;"
    " CONSTANT FLOAT half = 0.5;";

// The odd starting values in info make it visible if the parser leaves the type or the mode unset,
// since no case expects 12345 or 9.
struct Parsed {
  PmAddress node = 0;
  ExprInfo info{12345, 9};
  bool at_semicolon = false;
  std::vector<Logged> log;
};

// Parses `text` (which ends with ';') as one expression with the recovery
// set {';'} in a fresh module that holds kDeclarations.
Parsed parse(const std::string& text, int module_type = AN_MODULE_GEOMETRY) {
  ParseHarness h(module_type);
  h.declare(kDeclarations);
  h.source(text);
  Parsed p;
  an_expression(p.node, p.info, set_of({TK_SEMICOLON}));
  p.at_semicolon = an_at(TK_SEMICOLON);
  p.log = h.diagnostics();
  return p;
}

// In the tree text an operator is a number before its operands: 10 is +, 11 is - (with one operand
// for a sign), 12 is /, 13 is * and 14 is **. A 0 stands for a missing node, and a call is written
// NAME[arguments]. Mode 0 is a variable, 1 a constant, 2 an expression and 3 an empty argument.
struct Case {
  const char* text;
  const char* tree;
  const char* type;
  int mode;
  std::vector<Logged> log;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(render(p.node), c.tree) << c.text;
    EXPECT_EQ(type_text(p.info.type), c.type) << c.text;
    EXPECT_EQ(p.info.mode, c.mode) << c.text;
    EXPECT_EQ(p.log, c.log) << c.text;
    // Whatever went wrong inside the expression, the parser must stop in front of the ';' and
    // leave it to the caller.
    EXPECT_TRUE(p.at_semicolon) << c.text;
  }
}

// Power groups to the left, so 2**3**2 is (2**3)**2 = 64 and not 512. A leading sign covers the
// whole first term: -i*f+i negates i*f before adding i, and -2**2 is -4. Division gives a float
// even for two integers. Plus signs and parentheses add no node, so (i) is still a variable with
// mode 0.
TEST(Expression, PrecedenceSignsAndAssociativity) {
  run({
      {"2+3*4;", "(10 2 (13 3 4))", "<integer>", 1, {}},
      {"2**3**2;", "(14 (14 2 3) 2)", "<float>", 1, {}},
      {"-i+f;", "(10 (11 i) f)", "<float>", 2, {}},
      {"-i*f+i;", "(10 (11 (13 i f)) i)", "<float>", 2, {}},
      {"-2**2;", "(11 (14 2 2))", "<float>", 1, {}},
      {"+i;", "i", "<integer>", 0, {}},
      {"8-2-1;", "(11 (11 8 2) 1)", "<integer>", 1, {}},
      {"8/2*i;", "(13 (12 8 2) i)", "<float>", 2, {}},
      {"(1+2)*i;", "(13 (10 1 2) i)", "<integer>", 2, {}},
      {"-(i);", "(11 i)", "<integer>", 2, {}},
      {"1/2;", "(12 1 2)", "<float>", 1, {}},
      {"i+1;", "(10 i 1)", "<integer>", 2, {}},
      {"i;", "i", "<integer>", 0, {}},
      {"(i);", "i", "<integer>", 0, {}},
      {"p*2;", "(13 p 2)", "<vector>", 2, {}},
      {"p*p;", "(13 p p)", "<float>", 2, {}},
      {"s+s;", "(10 s s)", "<string>", 2, {}},
      {"n*2;", "(13 n 2)", "<integer>", 1, {}},
  });
}

// A sign after an operator is no operand. AN9052 marks the sign, the tokens up to ';' are skipped,
// and AN9991 marks where parsing resumes. The operator node is still built with 0 for the missing
// operand.
TEST(Expression, SignsOnlyAtTheStart) {
  run({
      {"i*-f;", "(13 i 0)", "<anytype>", 2,
       {{1, 3, "AN9052", ""}, {1, 5, "AN9991", ""}}},
      {"i**-1;", "(14 i 0)", "<anytype>", 2,
       {{1, 4, "AN9052", ""}, {1, 6, "AN9991", ""}}},
      {"--i;", "(11 0)", "<anytype>", 2,
       {{1, 2, "AN9052", ""}, {1, 4, "AN9991", ""}}},
  });
}

// The message text holds the left type, the operator and the right type, separated by \x04; a sign
// has only the operator and one type. The node keeps its operands, but the result type becomes
// unknown.
TEST(Expression, OperatorTypeErrorsAtTheOperator) {
  run({
      {"i + s;", "(10 i s)", "<anytype>", 2,
       {{1, 3, "AN9012", "<integer>\x04+\x04<string>"}}},
      {"-s;", "(11 s)", "<anytype>", 2, {{1, 1, "AN9002", "-\x04<string>"}}},
      {"fl*2;", "(13 fl 2)", "<anytype>", 2,
       {{1, 3, "AN9012", "<file>\x04*\x04<integer>"}}},
      {"m+1;", "(10 m 1)", "<anytype>", 2,
       {{1, 2, "AN9012", "<float>(3*4)\x04+\x04<integer>"}}},
  });
}

TEST(Expression, Literals) {
  run({
      {"\"abc\";", "\"abc\"", "<string>", 1, {}},
      {"2.5;", "2.5", "<float>", 1, {}},
      {"7;", "7", "<integer>", 1, {}},
      {"half;", "half", "<float>", 1, {}},
  });
}

// A name that is not declared gets AN9022, while one that is known but cannot be an operand gets
// AN9092. Names are found whatever their case, so pi yields PI. PI counts as a variable, which is
// why PI*2 has mode 2 where the named constant in n*2 has mode 1.
TEST(Expression, Primaries) {
  run({
      {"q;", "0", "<anytype>", 0, {{1, 1, "AN9022", "q"}}},
      {"POI_FREE;", "0", "<anytype>", 0, {{1, 1, "AN9092", "POI_FREE"}}},
      {"(i;", "i", "<integer>", 0, {{1, 3, "AN9172", ")"}}},
      {"PI*2;", "(13 PI 2)", "<float>", 2, {}},
      {"pi;", "PI", "<float>", 0, {}},
      {";", "0", "<anytype>", 0, {{1, 1, "AN9052", ""}}},
      {"THEN i;", "0", "<anytype>", 0,
       {{1, 1, "AN9052", ""}, {1, 7, "AN9991", ""}}},
  });
}

// The refused operand has an unknown type, and the '+' accepts that without a second message, so
// one mistake costs one diagnostic.
TEST(Expression, LabelIsNoOperand) {
  ParseHarness h;
  PmAddress label = 0;
  st_new_label("lab", label);
  h.source("lab + 1;");
  PmAddress node = 0;
  ExprInfo info;
  an_expression(node, info, set_of({TK_SEMICOLON}));
  EXPECT_EQ(render(node), "(10 0 1)");
  EXPECT_EQ(info.type, 0);
  EXPECT_EQ(h.diagnostics(), (std::vector<Logged>{{1, 1, "AN9092", "lab"}}));
}

TEST(Expression, IndicesAndComponents) {
  // The literals are joined from two pieces because a hex escape takes in every hex digit that
  // follows: "\x043" would be the single character 0x43.
  const std::string two_three = std::string("2\x04") + "3";
  const std::string zero_one = std::string("0\x04") + "1";
  // Fewer indices than dimensions leave an array of the rest, so m(1) on m(3,4) is <float>(4).
  // AN9142 carries the number of dimensions and then the number of indices given. An index of the
  // wrong type is reported with its position but does not spoil the element type. An unknown
  // component is treated as the first one, while a missing component leaves the whole vector.
  run({
      {"m(1,2);", "m(1,2)", "<float>", 0, {}},
      {"m(1);", "m(1)", "<float>(4)", 0, {}},
      {"m(1,2,3);", "m(1,2,3)", "<anytype>", 0,
       {{1, 1, "AN9142", two_three}}},
      {"m(1.5,2);", "m(1.5,2)", "<float>", 0,
       {{1, 1, "AN9132", "1\x04<float>"}}},
      {"m(1,p);", "m(1,p)", "<float>", 0,
       {{1, 1, "AN9132", "2\x04<vector>"}}},
      {"i(1);", "i(1)", "<anytype>", 0, {{1, 1, "AN9142", zero_one}}},
      {"ia(i+1);", "ia((10 i 1))", "<integer>", 0, {}},
      {"m(1,2;", "m(1,2)", "<float>", 0, {{1, 6, "AN9172", ")"}}},
      {"p.x;", "p.1", "<float>", 0, {}},
      {"p.X;", "p.1", "<float>", 0, {}},
      {"p.y;", "p.2", "<float>", 0, {}},
      {"p.z;", "p.3", "<float>", 0, {}},
      {"(p.y);", "p.2", "<float>", 0, {}},
      {"p.w;", "p.1", "<float>", 0, {{1, 3, "AN9082", "w"}}},
      {"p.;", "p", "<vector>", 0, {{1, 3, "AN9082", ""}}},
      {"f.x;", "f", "<anytype>", 0, {{1, 1, "AN9152", "<float>"}}},
      {"m(1).x;", "m(1)", "<anytype>", 0, {{1, 1, "AN9152", "<float>(4)"}}},
  });
}

TEST(Expression, ReferenceLiterals) {
  // A part without a suffix gets .1, and a doubled # makes the identifier negative. The doubled
  // form is accepted for the first part only; later in the literal it is reported, though the part
  // stays in the tree.
  run({
      {"#5;", "#5.1", "<reference>", 1, {}},
      {"#5.2#3;", "#5.2#3.1", "<reference>", 1, {}},
      {"#5##3;", "#5.1#-3.1", "<reference>", 1, {{1, 3, "AN1112", ")"}}},
      {"##4#2;", "#-4.1#2.1", "<reference>", 1, {}},
  });
}

TEST(Expression, ReferenceLiteralRecordsUndefinedIdentifiers) {
  ParseHarness h;
  an_register_id(1, 1, 3);
  h.source("#3 + #7.2#9;");
  // Two literals: the first names a defined identifier, the second does not.
  PmAddress node = 0;
  ExprInfo info;
  // The two operands are parsed one at a time and the '+' is stepped over by hand, so no operator
  // check can add diagnostics of its own.
  an_primary(node, info, set_of({TK_SEMICOLON}));
  an_advance();  // '+'
  an_primary(node, info, set_of({TK_SEMICOLON}));
  // Only the first part of a literal is recorded: #7.2#9 adds 7 but not 9, at the column of its
  // '#'. #3 is absent because that identifier was registered beforehand.
  ASSERT_EQ(an_pending_ref_count(), 1);
  int id, line, column;
  an_pending_ref(0, id, line, column);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 6);
  h.source("#0; ##5;");
  an_primary(node, info, set_of({TK_SEMICOLON}));
  an_advance();
  an_primary(node, info, set_of({TK_SEMICOLON}));
  // The count staying at 1 also shows that a new source text does not empty the list.
  EXPECT_EQ(an_pending_ref_count(), 1);  // neither #0 nor ##5 is recorded
  EXPECT_TRUE(h.diagnostics().empty());
}

TEST(Expression, FunctionCalls) {
  const std::string sin_a = std::string("1\x04<float>\x04<string>");
  const std::string str_default = std::string("2\x04<expression>\x04<default>");
  // Syntax errors are placed at the token where they were noticed, whereas errors from checking
  // the call against its signature are placed at the routine name and come last. An empty argument
  // between two commas is no syntax error, but a leading or trailing one is. "SIN;" runs through
  // all of it: both parentheses are missed at column 4, then the missing argument is reported at
  // column 1.
  run({
      {"SIN(1);", "SIN[1]", "<float>", 1, {}},
      {"sin(f);", "SIN[f]", "<float>", 2, {}},
      {"SIN(\"a\");", "SIN[\"a\"]", "<float>", 1, {{1, 1, "AN9112", sin_a}}},
      {"ABS(-3);", "ABS[(11 3)]", "<integer>", 1, {}},
      {"ABS(2.5);", "ABS[2.5]", "<float>", 1, {}},
      {"STR(f,,2);", "STR[f,0,2]", "<string>", 2,
       {{1, 1, "AN9342", str_default}}},
      {"LENGTH(s)*2;", "(13 LENGTH[s] 2)", "<integer>", 2, {}},
      {"VEC(1,2,3);", "VEC[1,2,3]", "<vector>", 1, {}},
      {"SIN();", "SIN[]", "<float>", 1, {{1, 1, "AN9072", ""}}},
      {"SIN 1);", "SIN[1]", "<float>", 1, {{1, 5, "AN9172", "("}}},
      {"SIN(1;", "SIN[1]", "<float>", 1, {{1, 6, "AN9172", ")"}}},
      {"SIN(,1);", "SIN[0,1]", "<float>", 2,
       {{1, 5, "AN9052", ""}, {1, 1, "AN9102", ""}}},
      {"SIN(1,);", "SIN[1,0]", "<float>", 1,
       {{1, 7, "AN9052", ""}, {1, 1, "AN9102", ""}}},
      {"SIN(SIN(1)) + 1;", "(10 SIN[SIN[1]] 1)", "<float>", 1, {}},
      {"SIN;", "SIN[]", "<float>", 1,
       {{1, 4, "AN9172", "("}, {1, 4, "AN9172", ")"}, {1, 1, "AN9072", ""}}},
  });
}

// In a drawing module VEC takes two arguments, so the third is surplus here, although the same
// call is accepted in a geometry module.
TEST(Expression, DrawingModuleRoutineChecks) {
  Parsed p = parse("VEC(1,2,3);", AN_MODULE_DRAWING);
  EXPECT_EQ(p.log, (std::vector<Logged>{{1, 1, "AN9102", ""}}));
  p = parse("VEC(1,2);", AN_MODULE_DRAWING);
  EXPECT_TRUE(p.log.empty());
  EXPECT_EQ(type_text(p.info.type), "<vector>");
}

// More index expressions than an index list describes: every index is
// parsed and kept in the tree, none is written past the records, and the
// surplus over the dimensions is still reported with its true count.
TEST(Expression, MoreThanTenIndices) {
  const std::string one_twelve = std::string("1\x04") + "12";
  // The type of an index is checked for the first ten only, so 2.5 in eleventh place passes
  // without a message while 1.5 in tenth place is reported. Ten indices on the twelve dimensions
  // of deep leave <integer>(2*2).
  run({
      {"deep(1,1,1,1,1,1,1,1,1,1,1,1);", "deep(1,1,1,1,1,1,1,1,1,1,1,1)",
       "<integer>", 0, {}},
      {"deep(1,1,1,1,1,1,1,1,1,1,2.5,1);", "deep(1,1,1,1,1,1,1,1,1,1,2.5,1)",
       "<integer>", 0, {}},
      {"deep(1,1,1,1,1,1,1,1,1,1.5);", "deep(1,1,1,1,1,1,1,1,1,1.5)",
       "<integer>(2*2)", 0, {{1, 1, "AN9132", "10\x04<float>"}}},
      {"ia(1,1,1,1,1,1,1,1,1,1,1,1);", "ia(1,1,1,1,1,1,1,1,1,1,1,1)",
       "<anytype>", 0, {{1, 1, "AN9142", one_twelve}}},
  });
}

// More than 104 arguments: the count stays at 104, the tree keeps all.
TEST(Expression, MoreThan104Arguments) {
  std::string text = "SIN(";
  for (int k = 0; k < 110; ++k) text += k ? ",1" : "1";
  text += ");";
  Parsed p = parse(text);
  EXPECT_EQ(p.log, (std::vector<Logged>{{1, 1, "AN9102", ""}}));
  std::uint8_t* node = nullptr;
  pm_get_expr_node(p.node, node);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(test::list_elements(pm_get_i32(node, FUNC_ARGS)).size(), 110u);

  ParseHarness h;
  std::string args;
  for (int k = 0; k < 110; ++k) args += k ? ",2" : "2";
  args += ",\"last\")";
  // The argument list is entered behind the '(' and ends in front of the ')', so the text begins
  // with the first argument.
  h.source(args);
  ArgInfoArray infos{};
  int count = 0;
  PmAddress list = 0;
  an_arg_list(list, infos, count, set_of({TK_RPAREN}));
  EXPECT_EQ(count, AN_MAX_ARGS);
  EXPECT_EQ(test::list_elements(list).size(), 111u);
  EXPECT_EQ(infos[AN_MAX_ARGS - 1].type, st_type_int);  // the 104th stays
  // Everything past the 104th argument is written to the same extra slot, each overwriting the one
  // before, so the string that comes last is what remains. ArgInfoArray therefore needs at least
  // one element more than AN_MAX_ARGS.
  EXPECT_EQ(infos[AN_MAX_ARGS].type, st_type_string);   // surplus lands after it
  EXPECT_TRUE(an_at(TK_RPAREN));
}

TEST(Expression, ArgumentListShapes) {
  ParseHarness h;
  h.declare("FLOAT x;");
  struct Shape {
    const char* text;
    int count;
    std::vector<int> modes;
    const char* elements;
  } shapes[] = {
      {")", 0, {}, ""},
      {"x,,2)", 3, {0, 3, 1}, "x,0,2"},
      {"x,,,x)", 4, {0, 3, 3, 0}, "x,0,0,x"},
      {"1+x)", 1, {2}, "(10 1 x)"},
  };
  for (const Shape& s : shapes) {
    h.source(s.text);
    ArgInfoArray infos{};
    // Starting from -1 proves that the call itself sets the count to 0 for an empty list.
    int count = -1;
    PmAddress list = 0;
    an_arg_list(list, infos, count, set_of({TK_RPAREN}));
    EXPECT_EQ(count, s.count) << s.text;
    std::string elements;
    for (PmAddress e : test::list_elements(list))
      elements += (elements.empty() ? "" : ",") + render(e);
    EXPECT_EQ(elements, s.elements) << s.text;
    for (int k = 0; k < s.count && k < static_cast<int>(s.modes.size()); ++k)
      EXPECT_EQ(infos[k].mode, s.modes[k]) << s.text << " argument " << k + 1;
    if (s.count == 0) {
      EXPECT_EQ(list, 0);
    }
    EXPECT_TRUE(an_at(TK_RPAREN)) << s.text;
  }
  EXPECT_TRUE(h.diagnostics().empty());
}

// A reference literal of more parts than a REF value holds is kept whole in
// the tree's RefLink chain.
TEST(Expression, LongReferenceLiteralKeptWhole) {
  // The literal counts as a constant here because nothing asks for its value. Mode 1 alone does
  // not promise that folding works: the same twelve parts are refused as the value of a REF
  // constant.
  run({
      {"#1#2#3#4#5#6#7#8#9#10#11#12;",
       "#1.1#2.1#3.1#4.1#5.1#6.1#7.1#8.1#9.1#10.1#11.1#12.1", "<reference>", 1,
       {}},
  });
}

}  // namespace
}  // namespace rzl
