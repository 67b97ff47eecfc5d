// The tree printer: hand-built modules printed and compared line by line
// with texts worked out from the printer's rules (4 blanks a level, at most
// 50; headings, symbols, literals, error codes).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "base/status.h"
#include "dump/dump.h"
#include "pm/nodes.h"
#include "symtab/symtab.h"

namespace rzl {
namespace {

// Result of one printer run. The dump text and the error trace are kept apart, so a test can check
// which lines were written before an error as well as which error was reported.
struct Printed {
  Status status = 0;
  std::string text;
  std::string trace;  // what erpush reported
};

// Runs the printer into a memory stream while stdout is captured separately. With debugging on,
// erpush writes its reports to stdout, so they land in trace and never mix with the tree text.
// Both captures are set up afresh on each call, so a second print of the same module shows just
// its own reports.
Printed print(PmAddress module) {
  Printed p;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  er_set_debug(true);
  testing::internal::CaptureStdout();
  p.status = pm_print_module_to(out, module);
  p.trace = testing::internal::GetCapturedStdout();
  er_set_debug(false);
  // The stream must be closed before buffer and size are read, because open_memstream brings them
  // up to date on a flush or close. The buffer then belongs to the caller, which is why it is
  // freed after the copy.
  std::fclose(out);
  p.text.assign(buffer, size);
  std::free(buffer);
  return p;
}

// Splits at line feeds and drops them. Empty text gives no lines at all, and a last line gives the
// same result with or without its line feed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Compares line by line so that a difference names its line.
void expect_lines(const std::string& got, const std::string& want) {
  const auto g = lines_of(got);
  const auto w = lines_of(want);
  // Runs to the longer of the two texts. If the printer wrote too little, the left side shows
  // <missing>; if it wrote too much, the right side shows <extra>.
  for (std::size_t k = 0; k < std::max(g.size(), w.size()); ++k) {
    EXPECT_EQ(k < g.size() ? g[k] : "<missing>", k < w.size() ? w[k] : "<extra>")
        << "line " << k + 1;
  }
  // lines_of hides whether the last line ended in a line feed, so the whole texts are compared
  // once more.
  EXPECT_EQ(got, want);  // line ends included
}

// Small builders; each fails the test when PM refuses.
PmAddress lit_int(std::int32_t i) {
  Value v;
  v.tag = VAL_INT;
  v.i = i;
  PmAddress n = 0;
  // EXPECT is used rather than ASSERT because the ASSERT macros return without a value and so
  // compile only in functions returning void. The same holds for the other builders that return an
  // address.
  EXPECT_EQ(pm_create_lit(v, n), 0);
  return n;
}

// Float counterpart of lit_int; the printer shows the value with six decimals, so 10.0 comes out
// as 10.000000.
PmAddress lit_float(double f) {
  Value v;
  v.tag = VAL_FLOAT;
  v.f = f;
  PmAddress n = 0;
  EXPECT_EQ(pm_create_lit(v, n), 0);
  return n;
}

// Wraps a symbol in an expression node, printed as "ID" followed by the symbol. Some constructors
// take the bare symbol instead, such as the loop variable of FOR and the array of an index
// expression.
PmAddress id(PmAddress symbol) {
  PmAddress n = 0;
  EXPECT_EQ(pm_create_id_expr(symbol, n), 0);
  return n;
}

// Builds a list by appending in order, passing the head both in and out; address 0 stands for the
// empty list. An element may itself be 0: list_of({0}) is a list with one empty entry, which
// prints as EMPTY_STAT among statements, while a plain 0 as the list prints as NULL.
PmAddress list_of(std::initializer_list<PmAddress> elements) {
  PmAddress list = 0;
  for (PmAddress e : elements) {
    PmAddress cell = 0;
    EXPECT_EQ(pm_append_list(e, list, list, cell), 0);
  }
  return list;
}

// Finds a predefined procedure or function. The check that the address is negative makes sure that
// the name was found among the built-ins and not as a symbol of the module. Spelling in other case
// works too: "Set" and "arc_1pos" are found and print as SET and ARC_1POS.
PmAddress builtin(const char* name) {
  SymClass cls = SymClass::NONE;
  PmAddress entry = 0;
  EXPECT_EQ(st_lookup(name, cls, entry), 0);
  EXPECT_LT(entry, 0) << name;
  return entry;
}

// Fixture for the dump tests. A test creates a module, declares its symbols and nodes, hooks them
// into the header with finish, and then prints it. Without finish, the parameter and statement
// lists stay empty.
class Dump : public testing::Test {
 protected:
  // Runs before each test, so no test depends on modules left by another. A failed ASSERT here
  // keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(compile_start(), 0);
  }

  // Creates the module and then opens its symbol scope, so that later st_new_ calls have a place
  // to go. The scope already holds the entry %module, which is why the dumps list it though no
  // test declares it.
  PmAddress new_module(const char* name, std::uint8_t type, std::uint8_t attribute) {
    ModuleInfo info;
    info.type = type;
    info.attribute = attribute;
    PmAddress m = 0;
    EXPECT_EQ(pm_create_module(name, info, m), 0);
    EXPECT_EQ(st_open_module_scope(), 0);
    return m;
  }

  // Fills in the header of the current module; no address is passed, so it must be called before
  // another module is created. A failed ASSERT in here ends this function but not the calling
  // test.
  void finish(PmAddress params, PmAddress body, std::int32_t data_size) {
    ModuleInfo info;
    // The header is read first and written back whole, so that the fields not set here survive.
    // WholeModule relies on this: its highest id is still 7 afterwards.
    ASSERT_EQ(pm_get_module_info(info), 0);
    info.params = params;
    info.body = body;
    info.data_size = data_size;
    ASSERT_EQ(pm_put_module_info(info), 0);
  }

  // A module "m" whose body is the single statement `stat`.
  PmAddress one_statement_module(PmAddress (*build)()) {
    PmAddress m = new_module("m", MODULE_TYPE_3D, MODULE_LOCAL);
    // build is called here, after the module exists, because the nodes it creates go into the
    // current module.
    finish(0, list_of({build()}), 0);
    return m;
  }
};

// Smallest dump, with finish left out: the header defaults give data size 0 and highest id 0, and
// both empty lists print their heading followed by NULL one level deeper.
TEST_F(Dump, ModuleWithoutParametersOrStatements) {
  PmAddress m = new_module("m", MODULE_TYPE_3D, MODULE_LOCAL);
  const Printed p = print(m);
  EXPECT_EQ(p.status, 0);
  expect_lines(p.text,
               "MODULE m\n"
               "Module type      : 3D \n"
               "Module attribute : LOCAL \n"
               "Highest id       : 0\n"
               "Data size        : 0\n"
               "    SYMBOL-LIST\n"
               "        MOD %module \n"
               "    PARAM-LIST \n"
               "        NULL\n"
               "    STAT-LIST \n"
               "        NULL\n");
}

// Codes outside the known range are no error: the printer writes a substitute text and still
// returns 0. Type 9 and attribute 0 show this for both header lines.
TEST_F(Dump, UnknownTypeAndAttribute) {
  PmAddress m = new_module("odd", 9, 0);
  const Printed p = print(m);
  EXPECT_EQ(p.status, 0);
  const auto l = lines_of(p.text);
  // The indexes below would run past the end of a shorter dump, so the test stops here if lines
  // are missing.
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[1], "Module type      : unknown type ");
  EXPECT_EQ(l[2], "Module attribute : unknown attribute ");
  // Each attribute code in turn.
  const char* names[] = {"LOCAL ", "GLOBAL ", "BASIC ", "MACRO "};
  // Attribute codes start at 1 while names starts at 0, hence names[a - 1]: code 1 is LOCAL and
  // code 4 is MACRO.
  for (std::uint8_t a = 1; a <= 4; ++a) {
    PmAddress again = new_module("odd", MODULE_TYPE_2D, a);
    const auto k = lines_of(print(again).text);
    EXPECT_EQ(k[1], "Module type      : 2D ");
    EXPECT_EQ(k[2], std::string("Module attribute : ") + names[a - 1]);
  }
}

// One module that uses nearly all node kinds, so that the nesting of lists, expressions and
// statements is checked in a single text. Expressions are built from the inside out, and x, y and
// n are scratch addresses that are reused once a node has been linked into its parent or pushed to
// body.
TEST_F(Dump, WholeModule) {
  PmAddress m = new_module("demo", MODULE_TYPE_2D, MODULE_GLOBAL);

  // Symbols, in declaration order.
  PmAddress default_r = lit_float(10.0);
  PmAddress r = 0, p = 0, u = 0, i = 0, s = 0, a = 0, l1 = 0, e = 0;
  ASSERT_EQ(st_new_var("r", st_type_float, VarKind::VALUE_PARAM, 0, default_r, r), 0);
  ASSERT_EQ(st_new_var("p", st_type_vector, VarKind::DECLARED, 0, 0, p), 0);
  // A variable with type 0 and kind UNSET prints as "VAR UNDEF", without its name.
  ASSERT_EQ(st_new_var("u", 0, VarKind::UNSET, 0, 0, u), 0);
  // The numbers 24, 28 and 52 given to i, s and a appear nowhere in the expected text; the symbol
  // list shows class, type and name.
  ASSERT_EQ(st_new_var("i", st_type_int, VarKind::DECLARED, 24, 0, i), 0);
  PmAddress string_type = 0;
  ASSERT_EQ(st_basic_type(3, 20, string_type), 0);
  ASSERT_EQ(st_new_var("s", string_type, VarKind::DECLARED, 28, 0, s), 0);
  PmAddress array_type = 0;
  // The dump reduces this type to ARR: neither the bounds nor the element type is printed.
  ASSERT_EQ(st_array_type(3, 1, st_type_vector, array_type), 0);
  ASSERT_EQ(st_new_var("a", array_type, VarKind::DECLARED, 52, 0, a), 0);
  Value c;
  c.tag = VAL_INT;
  c.i = 3;
  ASSERT_EQ(st_new_const("c", &c, e), 0);
  Value refs;
  refs.tag = VAL_REF;
  // Each pair prints as #first.second with nothing between the pairs, so these three become
  // #1.2#3.4#5.6.
  refs.ref_count = 3;
  refs.ref[0] = {1, 2};
  refs.ref[1] = {3, 4};
  refs.ref[2] = {5, 6};
  ASSERT_EQ(st_new_const("refs", &refs, e), 0);
  Value t;
  t.tag = VAL_STRING;
  std::strcpy(t.s.data(), "abc");
  // A string constant prints in quotes in the symbol list, whereas the string literal "x" further
  // down prints bare as LIT STRING x.
  ASSERT_EQ(st_new_const("t", &t, e), 0);
  Value v;
  v.tag = VAL_VECTOR;
  v.v = {1.0, 2.0, 3.0};
  ASSERT_EQ(st_new_const("v", &v, e), 0);
  ASSERT_EQ(st_new_label("l1", l1), 0);

  PmAddress param = 0;
  ASSERT_EQ(pm_create_param(r, "Radius", param), 0);
  const PmAddress params = list_of({param});

  std::vector<PmAddress> body;
  PmAddress n = 0, x = 0, y = 0;
  // p := 2 * r
  ASSERT_EQ(pm_create_bin_expr(OP_MUL, lit_int(2), id(r), x), 0);
  ASSERT_EQ(pm_create_assign_stat(id(p), x, n), 0);
  body.push_back(n);
  // Address 0 in the statement list is a valid entry and prints as EMPTY_STAT.
  body.push_back(0);  // ;
  // ARC_1POS(#7, #1.0, p, r, PEN = 2)
  Value ref1;
  ref1.tag = VAL_REF;
  ref1.ref_count = 1;
  // A second number of 0 is still printed, giving #1.0.
  ref1.ref[0] = {1, 0};
  ASSERT_EQ(pm_create_lit(ref1, x), 0);
  const PmAddress geo_args = list_of({x, id(p), id(r)});
  ASSERT_EQ(pm_create_name_param(1, lit_int(2), y), 0);
  // Id 7 comes before the smaller ids 2 and 3 of the two PART statements. The header must still
  // say "Highest id : 7", which shows that it keeps the maximum and not the last id used.
  ASSERT_EQ(pm_create_geo_stat(builtin("arc_1pos"), 7, geo_args, list_of({y}), n), 0);
  body.push_back(n);
  // FOR i := 1 TO 3 DO GOTO l1 ENDFOR
  ASSERT_EQ(pm_create_goto_stat(l1, x), 0);
  // The step is 0, meaning not given, and prints as DEFAULT-EXPR below STEP_EXPR.
  ASSERT_EQ(pm_create_for_stat(i, lit_int(1), lit_int(3), 0, list_of({x}), n), 0);
  body.push_back(n);
  // IF r > 1.5 THEN SET(LEVEL = 3) ELSE ; ENDIF
  ASSERT_EQ(pm_create_name_param(2, lit_int(3), y), 0);
  PmAddress set_stat = 0;
  // For SET the argument list is printed as a NAME_PARAM-LIST. CLEAR_GM below goes through the
  // same constructor but prints an EXPR-LIST.
  ASSERT_EQ(pm_create_proc_stat(builtin("Set"), list_of({y}), set_stat), 0);
  PmAddress cond_expr = 0;
  ASSERT_EQ(pm_create_bin_expr(OP_GT, id(r), lit_float(1.5), cond_expr), 0);
  PmAddress cond = 0;
  ASSERT_EQ(pm_create_condition(cond_expr, list_of({set_stat}), cond), 0);
  // The ELSE branch is a list with one empty statement, not an absent list, so it prints STAT-LIST
  // with EMPTY_STAT below it.
  ASSERT_EQ(pm_create_if_stat(list_of({cond}), list_of({0}), n), 0);
  body.push_back(n);
  // l1: PART(#2, sub("x"))
  Value xs;
  xs.tag = VAL_STRING;
  std::strcpy(xs.s.data(), "x");
  ASSERT_EQ(pm_create_lit(xs, x), 0);
  PmAddress part = 0;
  // The part is named by text here, so the expression argument is 0. The first list holds the
  // arguments of the name and prints one level deeper than the second list, which is empty and
  // prints NULL.
  ASSERT_EQ(pm_create_part_stat(2, "sub", 0, list_of({x}), 0, 0, part), 0);
  // Only the labeled statement goes into body. The part hangs below it and therefore prints one
  // level deeper than the PART_STAT that follows.
  ASSERT_EQ(pm_create_labeled_stat(l1, part, n), 0);
  body.push_back(n);
  // PART(#3, s(), 5)
  ASSERT_EQ(pm_create_part_stat(3, nullptr, id(s), 0, list_of({lit_int(5)}), 0, n), 0);
  body.push_back(n);
  // CLEAR_GM()
  ASSERT_EQ(pm_create_proc_stat(builtin("CLEAR_GM"), 0, n), 0);
  body.push_back(n);
  // p.x := -SIN(r)
  ASSERT_EQ(pm_create_comp_expr(id(p), COMP_X, x), 0);
  ASSERT_EQ(pm_create_func_expr(builtin("sin"), list_of({id(r)}), y), 0);
  // y is both operand and result: the old node becomes the child of the new one. The NOT
  // expression below is built in the same way.
  ASSERT_EQ(pm_create_unary_expr(OP_MINUS, y, y), 0);
  ASSERT_EQ(pm_create_assign_stat(x, y, n), 0);
  body.push_back(n);
  // a(1) := VEC(1.5, -2, 0)
  ASSERT_EQ(pm_create_indx_expr(a, list_of({lit_int(1)}), x), 0);
  Value vec;
  vec.tag = VAL_VECTOR;
  // The minus sign belongs to the stored value, so the dump shows -2.000000 inside one LIT VECTOR
  // and no UNARY_EXPR.
  vec.v = {1.5, -2.0, 0.0};
  ASSERT_EQ(pm_create_lit(vec, y), 0);
  ASSERT_EQ(pm_create_assign_stat(x, y, n), 0);
  body.push_back(n);
  // i := NOT (1 AND 0)
  ASSERT_EQ(pm_create_bin_expr(OP_AND, lit_int(1), lit_int(0), y), 0);
  ASSERT_EQ(pm_create_unary_expr(OP_NOT, y, y), 0);
  ASSERT_EQ(pm_create_assign_stat(id(i), y, n), 0);
  body.push_back(n);

  PmAddress stats = 0;
  // list_of takes an initializer list and cannot take a vector, so the same chaining is written
  // out here.
  for (PmAddress b : body) {
    PmAddress cell = 0;
    ASSERT_EQ(pm_append_list(b, stats, stats, cell), 0);
  }
  finish(params, stats, 64);

  const Printed out = print(m);
  EXPECT_EQ(out.status, 0);
  // An empty trace proves that no error was pushed on the way, in addition to the status being 0.
  EXPECT_EQ(out.trace, "");
  expect_lines(out.text,
               "MODULE demo\n"
               "Module type      : 2D \n"
               "Module attribute : GLOBAL \n"
               "Highest id       : 7\n"
               "Data size        : 64\n"
               "    SYMBOL-LIST\n"
               "        MOD %module \n"
               "        VAR FLOAT r \n"
               "        VAR VECTOR p \n"
               "        VAR UNDEF \n"
               "        VAR INT i \n"
               "        VAR STRING s \n"
               "        VAR ARR a \n"
               "        CONST INT c = 3\n"
               "        CONST REF refs = #1.2#3.4#5.6\n"
               "        CONST STRING t = \"abc\"\n"
               "        CONST VECTOR v = ( 1.000000, 2.000000, 3.000000 )\n"
               "        LABEL l1 \n"
               "    PARAM-LIST \n"
               "        PARAM  VAR FLOAT r \n"
               "            Default: \n"
               "                LIT FLOAT 10.000000 \n"
               "            Prompt: Radius\n"
               "    STAT-LIST \n"
               "        ASSIGN_STAT \n"
               "            ID VAR VECTOR p \n"
               "            BIN_EXPR * \n"
               "                LIT INT 2 \n"
               "                ID VAR FLOAT r \n"
               "        EMPTY_STAT \n"
               "        GEO_STAT  PROC ARC_1POS \n"
               "            #7\n"
               "            EXPR-LIST \n"
               "                LIT REF #1.0\n"
               "                ID VAR VECTOR p \n"
               "                ID VAR FLOAT r \n"
               "            NAME_PARAM-LIST \n"
               "                NAME_PARAM  PEN\n"
               "                    LIT INT 2 \n"
               "        FOR_STAT \n"
               "            FOR_VAR  VAR INT i \n"
               "            START_EXPR \n"
               "                LIT INT 1 \n"
               "            TO_EXPR \n"
               "                LIT INT 3 \n"
               "            STEP_EXPR \n"
               "                DEFAULT-EXPR \n"
               "            DO_STAT_LIST \n"
               "                STAT-LIST \n"
               "                    GOTO_STAT \n"
               "                        LABEL l1 \n"
               "        IF_STAT \n"
               "            CONDITION-LIST \n"
               "                CONDITION\n"
               "                    BIN_EXPR > \n"
               "                        ID VAR FLOAT r \n"
               "                        LIT FLOAT 1.500000 \n"
               "                    STAT-LIST \n"
               "                        PROC_STAT  PROC SET \n"
               "                            NAME_PARAM-LIST \n"
               "                                NAME_PARAM  LEVEL\n"
               "                                    LIT INT 3 \n"
               "            STAT-LIST \n"
               "                EMPTY_STAT \n"
               "        LABELED_STAT \n"
               "            LABEL l1 \n"
               "            PART_STAT \n"
               "                #2\n"
               "                NAME = sub \n"
               "                    EXPR-LIST \n"
               "                        LIT STRING x \n"
               "                EXPR-LIST \n"
               "                    NULL\n"
               "                NAME_PARAM-LIST \n"
               "                    NULL\n"
               "        PART_STAT \n"
               "            #3\n"
               "            NAME = EXPRESSION\n"
               "            ID VAR STRING s \n"
               "                EXPR-LIST \n"
               "                    NULL\n"
               "            EXPR-LIST \n"
               "                LIT INT 5 \n"
               "            NAME_PARAM-LIST \n"
               "                NULL\n"
               "        PROC_STAT  PROC CLEAR_GM \n"
               "            EXPR-LIST \n"
               "                NULL\n"
               "        ASSIGN_STAT \n"
               "            COMP X\n"
               "                ID VAR VECTOR p \n"
               "            UNARY_EXPR - \n"
               "                FUNC_EXPR FUNC SIN \n"
               "                    EXPR-LIST \n"
               "                        ID VAR FLOAT r \n"
               "        ASSIGN_STAT \n"
               "            INDX VAR ARR a \n"
               "                EXPR-LIST \n"
               "                    LIT INT 1 \n"
               "            LIT VECTOR ( 1.500000, -2.000000, 0.000000 ) \n"
               "        ASSIGN_STAT \n"
               "            ID VAR INT i \n"
               "            UNARY_EXPR NOT \n"
               "                BIN_EXPR AND \n"
               "                    LIT INT 1 \n"
               "                    LIT INT 0 \n");
}

TEST_F(Dump, IndentationStopsAtFiftyBlanks) {
  // i := - - ... - 1 with 13 negations: the statement is at level 2, its
  // value at level 3, the innermost literal at level 16.
  PmAddress m = new_module("deep", MODULE_TYPE_3D, MODULE_LOCAL);
  PmAddress i = 0;
  ASSERT_EQ(st_new_var("i", st_type_int, VarKind::DECLARED, 0, 0, i), 0);
  PmAddress value = lit_int(1);
  // Each round wraps the previous value, so the node created last is the outermost minus and the
  // literal ends up deepest.
  for (int k = 0; k < 13; ++k) ASSERT_EQ(pm_create_unary_expr(OP_MINUS, value, value), 0);
  PmAddress stat = 0;
  ASSERT_EQ(pm_create_assign_stat(id(i), value, stat), 0);
  finish(0, list_of({stat}), 4);

  const Printed p = print(m);
  EXPECT_EQ(p.status, 0);
  const auto l = lines_of(p.text);
  // Blanks by level: 4 * level up to level 12, 50 from level 13 on.
  const int unary_blanks[] = {12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 50, 50, 50};
  std::vector<std::string> want = {"    STAT-LIST ", "        ASSIGN_STAT ",
                                   "            ID VAR INT i "};
  for (int b : unary_blanks) want.push_back(std::string(b, ' ') + "UNARY_EXPR - ");
  want.push_back(std::string(50, ' ') + "LIT INT 1 ");
  // Without this check, a short dump would make the iterator below point before the beginning of
  // l.
  ASSERT_GE(l.size(), want.size());
  // Only the last 17 lines are compared: 3 headings, 13 minus signs and the literal. The header
  // and symbol lines before them are not looked at.
  const std::vector<std::string> tail(l.end() - static_cast<long>(want.size()), l.end());
  EXPECT_EQ(tail, want);
}

// Runs through code tables for binary operators, unary operators and named parameters, with a new
// module for each code so that the wanted text sits at a fixed line index.
TEST_F(Dump, OperatorAndNameParameterTexts) {
  struct Case {
    std::uint8_t code;
    const char* text;
  };
  // Operator codes are not checked when the node is created, so even 0 and 255 reach the printer,
  // which answers with a substitute text. Code 7 is NOT and counts as unknown here because it is a
  // unary operator.
  const Case ops[] = {{0, "unknown operator "}, {1, "> "},   {2, ">= "}, {3, "= "},
                      {4, "<> "},               {5, "< "},   {7, "unknown operator "},
                      {8, "AND "},              {9, "OR "},  {10, "+ "}, {11, "- "},
                      {12, "/ "},               {13, "* "},  {14, "** "},
                      {15, "unknown operator "}, {255, "unknown operator "}};
  for (const Case& c : ops) {
    PmAddress m = new_module("ops", MODULE_TYPE_3D, MODULE_LOCAL);
    PmAddress e = 0, s = 0;
    ASSERT_EQ(pm_create_bin_expr(c.code, lit_int(1), lit_int(2), e), 0);
    ASSERT_EQ(pm_create_assign_stat(0, e, s), 0);
    finish(0, list_of({s}), 0);
    const auto l = lines_of(print(m).text);
    ASSERT_GE(l.size(), 13u);
    EXPECT_EQ(l[12], std::string("            BIN_EXPR ") + c.text) << int(c.code);
  }
  // Minus, code 11, is valid in both tables, while plus, code 10, is known only as a binary
  // operator.
  const Case unary[] = {{7, "NOT "}, {11, "- "}, {10, "unknown unary operator "}};
  for (const Case& c : unary) {
    PmAddress m = new_module("ops", MODULE_TYPE_3D, MODULE_LOCAL);
    PmAddress e = 0, s = 0;
    ASSERT_EQ(pm_create_unary_expr(c.code, lit_int(1), e), 0);
    ASSERT_EQ(pm_create_assign_stat(0, e, s), 0);
    finish(0, list_of({s}), 0);
    const auto l = lines_of(print(m).text);
    ASSERT_GE(l.size(), 13u);
    // The left side was created as 0, so it prints as DEFAULT-EXPR and takes up one line before
    // the operator.
    EXPECT_EQ(l[11], "            DEFAULT-EXPR ");
    EXPECT_EQ(l[12], std::string("            UNARY_EXPR ") + c.text) << int(c.code);
  }
  // Codes 1 to 25 have names; 0 and 26 lie just outside on either side and print ERROR. Unlike the
  // operator texts, these have no trailing blank.
  const Case names[] = {{1, "PEN"},    {2, "LEVEL"},  {3, "LFONT"},   {4, "AFONT"},
                        {5, "LDASHL"}, {6, "ADASHL"}, {7, "TSIZE"},   {8, "TWIDTH"},
                        {9, "TSLANT"}, {10, "DTSIZE"}, {11, "DASIZE"}, {12, "DNDIG"},
                        {13, "DAUTO"}, {14, "XFONT"}, {15, "XDASHL"}, {16, "BLANK"},
                        {17, "HIT"},   {18, "SAVE"},  {19, "CFONT"},  {20, "CDASHL"},
                        {21, "TFONT"}, {22, "SFONT"}, {23, "SDASHL"}, {24, "NULINES"},
                        {25, "NVLINES"}, {0, "ERROR"}, {26, "ERROR"}};
  for (const Case& c : names) {
    PmAddress m = new_module("np", MODULE_TYPE_3D, MODULE_LOCAL);
    PmAddress np = 0, s = 0;
    ASSERT_EQ(pm_create_name_param(c.code, 0, np), 0);
    // SET_BASIC is used because it prints its list as named parameters, as SET does. With another
    // procedure the node would be refused, as the next test shows.
    ASSERT_EQ(pm_create_proc_stat(builtin("SET_BASIC"), list_of({np}), s), 0);
    finish(0, list_of({s}), 0);
    const auto l = lines_of(print(m).text);
    // Ten lines up to STAT-LIST, then the statement, the list heading, the parameter and its value
    // 0 printed as DEFAULT-EXPR make 14.
    ASSERT_EQ(l.size(), 14u);
    EXPECT_EQ(l[11], "            NAME_PARAM-LIST ");
    EXPECT_EQ(l[12], std::string("                NAME_PARAM  ") + c.text) << int(c.code);
    EXPECT_EQ(l[13], "                    DEFAULT-EXPR ");
  }
}

// The same kind of node that prints well under SET is an error under CLEAR_GM, since there the
// list elements are printed as expressions.
TEST_F(Dump, OtherProceduresPrintNamedArgumentsAsExpressions) {
  PmAddress m = new_module("p", MODULE_TYPE_3D, MODULE_LOCAL);
  PmAddress np = 0, s = 0;
  ASSERT_EQ(pm_create_name_param(1, lit_int(2), np), 0);
  ASSERT_EQ(pm_create_proc_stat(builtin("CLEAR_GM"), list_of({np}), s), 0);
  finish(0, list_of({s}), 0);
  const Printed p = print(m);
  // The NAME_PARAM node is not an expression.
  EXPECT_EQ(p.trace, "erpush : PM2522 \n");
  EXPECT_EQ(p.status, -2);
  const auto l = lines_of(p.text);
  // The list heading is written before its first element is looked at, so it is the last line of
  // the output.
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l[10], "        PROC_STAT  PROC CLEAR_GM ");
  EXPECT_EQ(l[11], "            EXPR-LIST ");
}

// Checks for wrong nodes in several places that the printer reports one error, returns its status
// and writes nothing more. last_line pins down how far it got.
TEST_F(Dump, ErrorsStopThePrinter) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing. The call is
    // delayed until one_statement_module has created the module.
    PmAddress (*build)();  // the module's single statement
    const char* trace;
    Status status;
    const char* last_line;
  };
  const Case cases[] = {
      {"expression in a statement list", [] { return lit_int(1); }, "erpush : PM2512 \n", -2,
       "    STAT-LIST "},
      {"statement sub-kind 8",
       [] {
         PmAddress s = 0;
         EXPECT_EQ(pm_create_goto_stat(0, s), 0);
         // The node is created properly and then its sub-kind byte is overwritten, so its kind is
         // still that of a statement and the sub-kind alone causes the error.
         pm_put_u8(pm_ptr(s), NODE_SUBKIND, 8);
         return s;
       },
       "erpush : PM2512 \n", -2, "    STAT-LIST "},
      {"statement in an expression place",
       [] {
         PmAddress inner = 0, s = 0;
         EXPECT_EQ(pm_create_goto_stat(0, inner), 0);
         // The statement stands on the left side. The error comes before the right side is
         // reached, so no DEFAULT-EXPR follows the ASSIGN_STAT heading.
         EXPECT_EQ(pm_create_assign_stat(inner, 0, s), 0);
         return s;
       },
       "erpush : PM2522 \n", -2, "        ASSIGN_STAT "},
      {"expression sub-kind 0",
       [] {
         PmAddress e = lit_int(1), s = 0;
         pm_put_u8(pm_ptr(e), NODE_SUBKIND, 0);
         EXPECT_EQ(pm_create_assign_stat(e, 0, s), 0);
         return s;
       },
       "erpush : PM2522 \n", -2, "        ASSIGN_STAT "},
      {"condition list holding a statement",
       [] {
         PmAddress inner = 0, s = 0;
         EXPECT_EQ(pm_create_goto_stat(0, inner), 0);
         // Unlike the cases above, the heading CONDITION is already written when the element is
         // refused, and the report has a code of its own.
         EXPECT_EQ(pm_create_if_stat(list_of({inner}), 0, s), 0);
         return s;
       },
       "erpush : PMXXX2 \n", -2, "                CONDITION"},
  };
  for (const Case& c : cases) {
    PmAddress m = one_statement_module(c.build);
    const Printed p = print(m);
    EXPECT_EQ(p.trace, c.trace) << c.what;
    EXPECT_EQ(p.status, c.status) << c.what;
    const auto l = lines_of(p.text);
    // back() on an empty vector is undefined, so an empty dump must stop the test here.
    ASSERT_FALSE(l.empty()) << c.what;
    EXPECT_EQ(l.back(), c.last_line) << c.what;
  }
}

// A literal among the named parameters has its own report and returns -1, not the -2 of the other
// error tests. The empty argument list before it still prints completely, which puts the failing
// heading at index 14.
TEST_F(Dump, NamedParameterListHoldingAnExpression) {
  PmAddress m = new_module("g", MODULE_TYPE_3D, MODULE_LOCAL);
  PmAddress s = 0;
  ASSERT_EQ(pm_create_geo_stat(builtin("POI_FREE"), 4, 0, list_of({lit_int(1)}), s), 0);
  finish(0, list_of({s}), 0);
  const Printed p = print(m);
  EXPECT_EQ(p.trace, "erpush : PMXXX1 \n");
  EXPECT_EQ(p.status, -1);
  const auto l = lines_of(p.text);
  ASSERT_EQ(l.size(), 15u);
  EXPECT_EQ(l[10], "        GEO_STAT  PROC POI_FREE ");
  EXPECT_EQ(l[11], "            #4");
  EXPECT_EQ(l[12], "            EXPR-LIST ");
  EXPECT_EQ(l[13], "                NULL");
  EXPECT_EQ(l[14], "            NAME_PARAM-LIST ");
}

TEST_F(Dump, ParameterListHoldingAStatementAndAMissingHeader) {
  PmAddress m = new_module("q", MODULE_TYPE_3D, MODULE_LOCAL);
  PmAddress s = 0;
  ASSERT_EQ(pm_create_goto_stat(0, s), 0);
  // The statement goes in as a parameter list. It fails before the body is reached, so no
  // STAT-LIST heading appears.
  finish(list_of({s}), 0, 0);
  Printed p = print(m);
  EXPECT_EQ(p.trace, "erpush : PM2532 \n");
  EXPECT_EQ(p.status, -2);
  EXPECT_EQ(lines_of(p.text).back(), "    PARAM-LIST ");

  // Address 0 is the module header; changing its kind makes the module unrecognizable. This has to
  // come after the first print, which still needs the header intact.
  pm_put_u8(pm_ptr(0), NODE_KIND, 3);
  p = print(m);
  EXPECT_EQ(p.trace, "erpush : PM2542 \n");
  EXPECT_EQ(p.status, -2);
  // The header is checked before the first line is written, so the text is empty, not just cut
  // short.
  EXPECT_EQ(p.text, "");
}

}  // namespace
}  // namespace rzl
