// Statements in text mode: the trees the statement rules build (labels
// with their list cells, FOR without STEP, condition shapes, named
// parameters) and what the statement rules log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_harness.h"

namespace rzl {
namespace {

using test::list_elements;
using test::Logged;
using test::ParseHarness;
using test::render;
using test::set_of;

// Parses small module bodies and inspects the statement nodes, label entries and diagnostics that
// result. The tests of whole statements mostly go through body(), which first declares the
// variables below and then parses the statements as a second source; list_elements, cells and
// stat_node then lead from the returned list to the single nodes. The tests of named parameters
// call an_name_params directly with a routine number, so that the limits set by routine and by
// module type can be checked apart. The harness must stay alive while a test reads its log.
const char* const DECLS = "INT i; FLOAT f; VECTOR p; REF r;";

// Parses `text` as a module body up to ENDMODULE; yields its STAT-LIST.
PmAddress body(ParseHarness& h, const std::string& text) {
  // The declarations are a source of their own, so the columns expected in the log count from the
  // start of the statement text.
  h.declare(DECLS);
  h.source(text);
  PmAddress list = 0;
  // The text has to end in ENDMODULE, the one token in the recovery set.
  an_stat_list(list, set_of({TK_ENDMODULE}));
  // An EXPECT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(an_at(TK_ENDMODULE)) << text;
  return list;
}

std::uint8_t* stat_node(PmAddress addr) {
  // Starts as null so that a caller can test whether a node was delivered.
  std::uint8_t* node = nullptr;
  pm_get_stat_node(addr, node);
  return node;
}

LabelInfo label_info(const char* name) {
  LabelInfo info;
  // A failed lookup is reported here, but the caller still gets the info in its initial state and
  // goes on.
  EXPECT_EQ(st_get_label(ParseHarness::entry_of(name), info), 0) << name;
  return info;
}

// The cells of a list, in order.
std::vector<PmAddress> cells(PmAddress list) {
  // The same walk as list_elements, but it collects the cells themselves, because a label records
  // the cell and not the statement in it.
  std::vector<PmAddress> out;
  PmAddress cell = 0;
  pm_get_first_cell(list, cell);
  while (cell != 0) {
    out.push_back(cell);
    PmAddress next = 0;
    PmAddress element = 0;
    // A cell that cannot be read ends the walk, since next would not be set; the cell itself is
    // already in the result.
    if (pm_get_list_cell(cell, next, element) != 0) break;
    cell = next;
  }
  return out;
}

TEST(Statements, LabelRecordsItsListAndCell) {
  ParseHarness h;
  const PmAddress list = body(h, "i := 1; L1: i := 2; GOTO L1; ENDMODULE");
  EXPECT_TRUE(h.diagnostics().empty());
  const std::vector<PmAddress> stats = list_elements(list);
  ASSERT_EQ(stats.size(), 3u);
  const LabelInfo info = label_info("L1");
  EXPECT_EQ(info.statement_list, list);
  // Index 1 is the second statement. The at() call throws on a list that is too short instead of
  // reading past its end.
  EXPECT_EQ(info.statement_cell, cells(list).at(1));  // the cell, not the node
  EXPECT_EQ(info.defined, 1);
  EXPECT_EQ(info.referenced, 1);
  const std::uint8_t* labeled = stat_node(stats[1]);
  ASSERT_NE(labeled, nullptr);
  EXPECT_EQ(labeled[NODE_SUBKIND], static_cast<std::uint8_t>(StatKind::LABELED_STAT));
  // Label nodes and GOTO nodes refer to the label by its symbol entry, so both are compared with
  // the same address.
  EXPECT_EQ(pm_get_i32(labeled, LABELED_LABEL), ParseHarness::entry_of("L1"));
  const std::uint8_t* inner = stat_node(pm_get_i32(labeled, LABELED_STATEMENT));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner[NODE_SUBKIND], static_cast<std::uint8_t>(StatKind::ASSIGN_STAT));
  const std::uint8_t* go = stat_node(stats[2]);
  EXPECT_EQ(pm_get_i32(go, GOTO_LABEL), ParseHarness::entry_of("L1"));
}

// Here the jump is seen before the label is defined. The definition must complete the entry the
// GOTO made and keep its referenced mark.
TEST(Statements, ForwardJumpThenEmptyLabelledStatement) {
  ParseHarness h;
  const PmAddress list = body(h, "GOTO L2; L2: ; ENDMODULE");
  EXPECT_TRUE(h.diagnostics().empty());
  const LabelInfo info = label_info("L2");
  EXPECT_EQ(info.defined, 1);
  EXPECT_EQ(info.referenced, 1);
  const std::vector<PmAddress> stats = list_elements(list);
  ASSERT_EQ(stats.size(), 2u);
  // The labelled node exists even with nothing after the colon; only its inner statement is 0.
  EXPECT_EQ(pm_get_i32(stat_node(stats[1]), LABELED_STATEMENT), 0);  // empty
}

TEST(Statements, LabelUsedOnlyByItsOwnStatement) {
  ParseHarness h;
  // The GOTO is parsed as part of the statement that carries the label, so both marks must end up
  // set on the one entry.
  body(h, "L1: GOTO L1; ENDMODULE");
  EXPECT_TRUE(h.diagnostics().empty());
  const LabelInfo info = label_info("L1");
  EXPECT_EQ(info.defined, 1);
  EXPECT_EQ(info.referenced, 1);
}

TEST(Statements, SecondDefinitionKeepsNoLabel) {
  ParseHarness h;
  const PmAddress list = body(h, "L1: i := 1; L1: i := 2; ENDMODULE");
  EXPECT_EQ(h.diagnostics(), (std::vector<Logged>{{1, 13, "AN9212", "L1"}}));
  const std::vector<PmAddress> stats = list_elements(list);
  ASSERT_EQ(stats.size(), 2u);
  // The statement stays in the tree, but its label field is 0, so only the first definition is
  // tied to the name.
  EXPECT_EQ(pm_get_i32(stat_node(stats[1]), LABELED_LABEL), 0);
  EXPECT_NE(pm_get_i32(stat_node(stats[1]), LABELED_STATEMENT), 0);
  // The entry still points to the first cell, so a jump to L1 has one fixed target.
  EXPECT_EQ(label_info("L1").statement_cell, cells(list).at(0));
}

TEST(Statements, EveryStatementTakesACell) {
  ParseHarness h;
  const PmAddress list = body(h, "; i := 1; ; ENDMODULE");
  EXPECT_TRUE(h.diagnostics().empty());
  const std::vector<PmAddress> stats = list_elements(list);
  // Three semicolons give three cells. An empty statement is stored as element 0, so code that
  // walks a list must check for 0 before it fetches a node.
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[0], 0);
  EXPECT_NE(stats[1], 0);
  EXPECT_EQ(stats[2], 0);
}

TEST(Statements, ForWithoutStep) {
  ParseHarness h;
  const PmAddress list = body(h, "FOR i := 1 TO 10 DO f := i; ENDFOR; ENDMODULE");
  EXPECT_TRUE(h.diagnostics().empty());
  const std::vector<PmAddress> stats = list_elements(list);
  ASSERT_EQ(stats.size(), 1u);
  const std::uint8_t* node = stat_node(stats[0]);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node[NODE_SUBKIND], static_cast<std::uint8_t>(StatKind::FOR_STAT));
  EXPECT_EQ(pm_get_i32(node, FOR_VAR), ParseHarness::entry_of("i"));
  EXPECT_EQ(render(pm_get_i32(node, FOR_START)), "1");
  EXPECT_EQ(render(pm_get_i32(node, FOR_END)), "10");
  // Compared as an address, not through render, which gives "0" both for no node and for the
  // literal 0. A missing STEP is left out of the tree and not filled in as 1.
  EXPECT_EQ(pm_get_i32(node, FOR_STEP), 0);
  EXPECT_EQ(list_elements(pm_get_i32(node, FOR_BODY)).size(), 1u);
}

TEST(Statements, RefusedLoopVariableKeepsItsEntry) {
  ParseHarness h;
  const PmAddress list = body(h, "FOR f := 1 TO 2 STEP 1 DO ; ENDFOR; ENDMODULE");
  // The FLOAT variable is refused at column 5, and the second message gives column 7, the ':=', as
  // the place where parsing resumes. The rest of the statement is still read, including STEP.
  EXPECT_EQ(h.diagnostics(), (std::vector<Logged>{{1, 5, "AN9282", ""}, {1, 7, "AN9991", ""}}));
  const std::uint8_t* node = stat_node(list_elements(list).at(0));
  EXPECT_EQ(pm_get_i32(node, FOR_VAR), ParseHarness::entry_of("f"));
  EXPECT_EQ(render(pm_get_i32(node, FOR_STEP)), "1");
}

// The condition tree of the first branch of the IF statement in `text`.
std::string condition_of(ParseHarness& h, const std::string& text) {
  const PmAddress list = body(h, text);
  const std::vector<PmAddress> stats = list_elements(list);
  // Returns a readable text where the tree has another shape, so the comparison fails with a
  // message and nothing is indexed out of range.
  if (stats.size() != 1 || stats[0] == 0) return "<no statement>";
  // IF and each ELIF add one condition node to this list; index 0 belongs to the IF.
  const std::vector<PmAddress> conditions = list_elements(pm_get_i32(stat_node(stats[0]), IF_CONDITIONS));
  if (conditions.empty()) return "<no condition>";
  std::uint8_t* condition = nullptr;
  pm_get_condition_node(conditions[0], condition);
  return render(pm_get_i32(condition, CONDITION_EXPR));
}

TEST(Statements, ConditionShapes) {
  struct Case {
    const char* text;
    const char* tree;
  };
  // The numbers are operator codes: 1 >, 2 >=, 3 =, 4 <>, 5 <, 6 <=, 7 NOT, 8 AND, 9 OR, 10 + and
  // 13 *. In the first row NOT encloses the AND pair, (7 (8 ...)), and the OR with i > 3 stands
  // outside it.
  const std::vector<Case> cases = {
      // NOT covers the first and-condition; AND binds tighter than OR.
      {"IF NOT i > 1 AND i > 2 OR i > 3 THEN ; ENDIF; ENDMODULE",
       "(9 (7 (8 (1 i 1) (1 i 2))) (1 i 3))"},
      // NOT may also open a parenthesised condition.
      {"IF i >= 1 OR i <> 2 AND (NOT i < 4 OR i = 3) THEN ; ENDIF; ENDMODULE",
       "(9 (2 i 1) (8 (4 i 2) (9 (7 (5 i 4)) (3 i 3))))"},
      {"IF i + 1 <= f * 2 THEN ; ENDIF; ENDMODULE", "(6 (10 i 1) (13 f 2))"},
  };
  for (const Case& c : cases) {
    ParseHarness h;
    EXPECT_EQ(condition_of(h, c.text), c.tree) << c.text;
    EXPECT_TRUE(h.diagnostics().empty()) << c.text;
  }
}

TEST(Statements, MissingOperatorIsTakenAsGreaterOrEqual) {
  ParseHarness h;
  // Code 2 is >=. Both operands are kept, and the error is placed at f, where the operator was
  // expected.
  EXPECT_EQ(condition_of(h, "IF i f THEN ; ENDIF; ENDMODULE"), "(2 i f)");
  EXPECT_EQ(h.diagnostics(), (std::vector<Logged>{{1, 6, "AN9262", ""}}));
}

TEST(Statements, IfBranchesAndElse) {
  ParseHarness h;
  const PmAddress list =
      body(h, "IF i = 1 THEN i := 2; ELIF i = 2 THEN ; ; ELIF i = 3 THEN ; ELSE ; ENDIF; ENDMODULE");
  EXPECT_TRUE(h.diagnostics().empty());
  const std::uint8_t* node = stat_node(list_elements(list).at(0));
  const std::vector<PmAddress> conditions = list_elements(pm_get_i32(node, IF_CONDITIONS));
  ASSERT_EQ(conditions.size(), 3u);
  std::uint8_t* second = nullptr;
  pm_get_condition_node(conditions[1], second);
  // The branch "; ;" holds two empty statements, and each takes a cell.
  EXPECT_EQ(list_elements(pm_get_i32(second, CONDITION_STATS)).size(), 2u);
  // The ELSE branch has no condition node; its statements hang directly on the IF node.
  EXPECT_EQ(list_elements(pm_get_i32(node, IF_ELSE)).size(), 1u);

  ParseHarness without_else;
  const PmAddress other = body(without_else, "IF i = 1 THEN ; ENDIF; ENDMODULE");
  // No ELSE is 0, whereas an ELSE with just an empty statement is a list of one element.
  EXPECT_EQ(pm_get_i32(stat_node(list_elements(other).at(0)), IF_ELSE), 0);
}

TEST(Statements, IntValueForFloatTargetOnly) {
  ParseHarness h;
  body(h, "f := i; i := f; ENDMODULE");
  // The context joins two type texts with the byte 4, the target's first and the value's second.
  // The escape ends at '<' because that is no hex digit; a letter from a to f there would be read
  // as part of it.
  EXPECT_EQ(h.diagnostics(),
            (std::vector<Logged>{{1, 9, "AN9252", "<integer>\x04<float>"}}));
}

// The codes of the NAME_PARAM nodes in `list`.
std::vector<int> name_param_codes(PmAddress list) {
  std::vector<int> codes;
  for (PmAddress e : list_elements(list)) {
    std::uint8_t* node = nullptr;
    pm_get_name_param_node(e, node);
    // The value -1 stands for a node that could not be fetched, so the comparison fails without a
    // null access.
    codes.push_back(node == nullptr ? -1 : node[NAME_PARAM_CODE]);
  }
  return codes;
}

TEST(Statements, NamedParametersOfSet) {
  ParseHarness h;
  // The name level in small letters is found just like PEN; it yields code 2.
  const PmAddress list = body(h, "SET(PEN = 2, level = 10, NVLINES = 3); ENDMODULE");
  EXPECT_TRUE(h.diagnostics().empty());
  const std::uint8_t* node = stat_node(list_elements(list).at(0));
  EXPECT_EQ(node[NODE_SUBKIND], static_cast<std::uint8_t>(StatKind::PROC_STAT));
  EXPECT_EQ(name_param_codes(pm_get_i32(node, PROC_ARGS)), (std::vector<int>{1, 2, 25}));
}

TEST(Statements, NamedParametersAreNotStoredAfterAnError) {
  ParseHarness h;
  const PmAddress list = body(h, "i := 1.5; SET(PEN = 2); ENDMODULE");
  // The error comes from the assignment, yet it affects the later SET: its node is built, but its
  // argument list stays 0.
  EXPECT_EQ(h.diagnostics().size(), 1u);  // AN9252 only: SET itself is fine
  const std::uint8_t* node = stat_node(list_elements(list).at(1));
  EXPECT_EQ(pm_get_i32(node, PROC_ARGS), 0);
}

TEST(Statements, EachNamedParameterJudgedByItself) {
  ParseHarness h;
  // LFONT passes although it stands between two refused parameters. XFONT fails three separate
  // checks and gets a message for each: the value's type, the GEOMETRY module and the routine.
  body(h, "LIN_FREE(#2, p, p : AFONT = 1, LFONT = 2, XFONT = 3.5); ENDMODULE");
  EXPECT_EQ(h.diagnostics(),
            (std::vector<Logged>{{1, 21, "AN9412", "AFONT"},
                                 {1, 43, "AN9192", "<integer>\x04<float>"},
                                 {1, 43, "AN9402", "XFONT"},
                                 {1, 43, "AN9412", "XFONT"}}));
}

TEST(Statements, GeometryStatementInTextMode) {
  ParseHarness h;
  const PmAddress list = body(h, "POI_FREE(#5, p : PEN = 1); POI_FREE(#5, p); ENDMODULE");
  // Identities are registered only when the source is a file.
  EXPECT_TRUE(h.diagnostics().empty());
  const std::vector<PmAddress> stats = list_elements(list);
  ASSERT_EQ(stats.size(), 2u);
  const std::uint8_t* node = stat_node(stats[0]);
  EXPECT_EQ(node[NODE_SUBKIND], static_cast<std::uint8_t>(StatKind::GEO_STAT));
  EXPECT_EQ(pm_get_u32(node, GEO_NUMBER), 5u);
  EXPECT_EQ(pm_get_i32(node, GEO_SYMBOL), ParseHarness::entry_of("POI_FREE"));
  // The identity #5 is kept as GEO_NUMBER and is not counted among the arguments, which leaves
  // only p.
  EXPECT_EQ(list_elements(pm_get_i32(node, GEO_ARGS)).size(), 1u);
  EXPECT_EQ(name_param_codes(pm_get_i32(node, GEO_NAME_PARAMS)), (std::vector<int>{1}));
  // Without a ':' part the field is 0, not an empty list.
  EXPECT_EQ(pm_get_i32(stat_node(stats[1]), GEO_NAME_PARAMS), 0);
}

TEST(Statements, PartStatementLists) {
  ParseHarness h;
  const PmAddress list = body(h, "PART(#3, BOLT(10, , 2.5), r : PEN = 2); ENDMODULE");
  EXPECT_TRUE(h.diagnostics().empty());
  const std::uint8_t* node = stat_node(list_elements(list).at(0));
  EXPECT_EQ(node[NODE_SUBKIND], static_cast<std::uint8_t>(StatKind::PART_STAT));
  EXPECT_EQ(pm_get_u32(node, PART_NUMBER), 3u);
  const char* name = nullptr;
  pm_get_string(pm_get_i32(node, PART_NAME), name);
  EXPECT_STREQ(name, "BOLT");
  std::vector<std::string> params;
  for (PmAddress e : list_elements(pm_get_i32(node, PART_ARGS))) params.push_back(render(e));
  // The omitted second argument keeps its place as node 0, which render shows as "0", so 2.5
  // remains the third.
  EXPECT_EQ(params, (std::vector<std::string>{"10", "0", "2.5"}));
  const std::vector<PmAddress> more = list_elements(pm_get_i32(node, PART_MORE_ARGS));
  ASSERT_EQ(more.size(), 1u);
  // What follows the part's own parentheses goes to a separate list, so r does not mix with the
  // arguments of BOLT.
  EXPECT_EQ(render(more[0]), "r");
  EXPECT_EQ(name_param_codes(pm_get_i32(node, PART_NAME_PARAMS)), (std::vector<int>{1}));
}

}  // namespace
}  // namespace rzl

namespace rzl {
namespace {

// Named parameters of one routine (by catalogue number), in a DRAWING
// module where every parameter is allowed by the module type.
std::vector<Logged> named_params_of(int routine, const std::string& text) {
  // Each call gets its own harness, so the log holds messages for this one text only.
  test::ParseHarness h(AN_MODULE_DRAWING);
  h.declare(DECLS);
  // The added parenthesis is the token at which the list has to stop, and it must be in the
  // recovery set passed below.
  h.source(text + " )");
  PmAddress list = 0;
  an_name_params(list, test::set_of({TK_RPAREN}), static_cast<std::int16_t>(routine));
  EXPECT_TRUE(an_at(TK_RPAREN)) << text;
  return h.diagnostics();
}

const char* const UNIVERSAL = "PEN = 1, LEVEL = 2, BLANK = 0, HIT = 1, SAVE = 1";
// Each value is the integer 1, which is accepted for INT and FLOAT parameters alike, so a message
// can only come from a routine or module limit.
const char* const ALL_25 =
    "PEN = 1, LEVEL = 1, LFONT = 1, AFONT = 1, LDASHL = 1, ADASHL = 1, TSIZE = 1, "
    "TWIDTH = 1, TSLANT = 1, DTSIZ = 1, DASIZ = 1, DNDIG = 1, DAUTO = 1, XFONT = 1, "
    "XDASHL = 1, BLANK = 1, HIT = 1, SAVE = 1, CFONT = 1, CDASHL = 1, TFONT = 1, "
    "SFONT = 1, SDASHL = 1, NULINES = 1, NVLINES = 1";

TEST(NamedParameters, RoutineRestrictionGroups) {
  struct Group {
    std::vector<int> routines;
    const char* accepted;  // besides PEN, LEVEL, BLANK, HIT, SAVE
    const char* refused;   // one parameter the group does not take
  };
  // Each routine is tried twice: once with the universal five plus its group's own parameters,
  // which must log nothing, and once with a single parameter from outside the group.
  const std::vector<Group> groups = {
      {{1, 2}, "", "LFONT"},
      {{3, 5, 6, 7, 8}, "LFONT = 1, LDASHL = 2.5", "AFONT"},
      {{9, 10, 11, 12, 13}, "AFONT = 1, ADASHL = 2", "CFONT"},
      {{14, 15, 16, 17, 202, 204, 206, 207}, "CFONT = 1, CDASHL = 2", "LFONT"},
      {{18}, "XFONT = 1, XDASHL = 2", "TFONT"},
      {{21}, "TSIZE = 1, TWIDTH = 2, TSLANT = 3, TFONT = 4", "DTSIZ"},
      {{23, 24, 61, 113, 188}, "", "SFONT"},
      {{25, 26, 27, 28}, "DTSIZ = 1, DASIZ = 2, DNDIG = 3, DAUTO = 4", "TSIZE"},
      {{217}, "SFONT = 1, SDASHL = 2, NULINES = 3, NVLINES = 4", "XFONT"},
  };
  for (const Group& g : groups) {
    for (int routine : g.routines) {
      std::string accepted = UNIVERSAL;
      // Adds the comma only if a parameter follows, since a name is expected after it.
      if (*g.accepted != '\0') accepted += std::string(", ") + g.accepted;
      EXPECT_TRUE(named_params_of(routine, accepted).empty()) << routine;
      const std::string refused = std::string(g.refused) + " = 1";
      // Exactly one message is expected, at the parameter's name in column 1.
      EXPECT_EQ(named_params_of(routine, refused),
                (std::vector<Logged>{{1, 1, "AN9412", g.refused}}))
          << routine;
    }
  }
  // Routines in no group, PART, SET, SET_BASIC and every number above 217
  // take all 25.
  for (int routine : {4, 19, 65, 173, 201, 218, 309}) {
    EXPECT_TRUE(named_params_of(routine, ALL_25).empty()) << routine;
  }
}

TEST(NamedParameters, RefusedInAGeometryModule) {
  const std::vector<std::string> refused = {"TSIZE", "TWIDTH", "TSLANT", "DTSIZ", "DASIZ",
                                            "DNDIG", "DAUTO", "XFONT", "XDASHL", "TFONT"};
  test::ParseHarness h(AN_MODULE_GEOMETRY);
  // No declarations are needed, as the values are literals.
  h.source(std::string(ALL_25) + " )");
  PmAddress list = 0;
  an_name_params(list, test::set_of({TK_RPAREN}), 65);  // SET: no routine limit
  std::vector<std::string> names;
  for (const Logged& l : h.diagnostics()) {
    EXPECT_EQ(l.code, "AN9402");
    names.push_back(l.context);
  }
  // The list is compared in order, so refused must follow the order of ALL_25. The other 15
  // parameters must not appear.
  EXPECT_EQ(names, refused);
}

TEST(NamedParameters, ValueTypes) {
  // An INT is accepted for a FLOAT parameter, never the reverse; a value
  // whose type is unknown after an error passes.
  EXPECT_TRUE(named_params_of(65, "LDASHL = 2, TSIZE = 2.5, PEN = i").empty());
  // A value of the wrong type is reported at the parameter's name, column 1, while the unknown
  // name in the PEN case is reported at the value, column 7.
  EXPECT_EQ(named_params_of(65, "NULINES = 2.5"),
            (std::vector<Logged>{{1, 1, "AN9192", "<integer>\x04<float>"}}));
  EXPECT_EQ(named_params_of(65, "TSIZE = \"big\""),
            (std::vector<Logged>{{1, 1, "AN9192", "<float>\x04<string>"}}));
  EXPECT_EQ(named_params_of(65, "PEN = nothing"),
            (std::vector<Logged>{{1, 7, "AN9022", "nothing"}}));
  // No name at all, and a missing '='.
  EXPECT_EQ(named_params_of(65, "= 1"), (std::vector<Logged>{{1, 1, "AN9182", ""}}));
  // The message stands at the token found in place of '=', and the missing sign is its context.
  EXPECT_EQ(named_params_of(65, "PEN 1"), (std::vector<Logged>{{1, 5, "AN9172", "="}}));
}

// An array takes an array of equal extent and element type only: a
// one-element array is no scalar and takes no longer array, in either
// direction and in every dimension.
TEST(Statements, ArrayAssignmentNeedsEqualExtents) {
  struct Case {
    const char* decls;
    bool accepted;
  };
  // Extents count, not bounds: (2:3) and (1:2) both have 2 elements and match. The total does not
  // decide either, since (2,3) and (3,2) both hold 6 elements and are refused. INT to FLOAT,
  // accepted for scalars, is refused for arrays.
  const Case cases[] = {
      {"INT a(1), b(3);", false},      {"INT a(3), b(1);", false},    {"INT a(2), b(3);", false},
      {"INT a(1), b(1);", true},       {"INT a(3), b(3);", true},     {"INT a(2:3), b(1:2);", true},
      {"INT a; INT b(1);", false},     {"INT a(1); INT b;", false},   {"FLOAT a(3); INT b(3);", false},
      {"INT a(1,3), b(1,2);", false},  {"INT a(2,3), b(3,2);", false}, {"INT a(2,3), b(2,3);", true},
  };
  for (const Case& c : cases) {
    // The cases declare a and b anew, so each needs its own module scope.
    ParseHarness h;
    h.declare(c.decls);
    h.source("a := b; ENDMODULE");
    PmAddress list = 0;
    an_stat_list(list, set_of({TK_ENDMODULE}));
    const std::vector<Logged> log = h.diagnostics();
    if (c.accepted) {
      EXPECT_TRUE(log.empty()) << c.decls << ": " << (log.empty() ? "" : log[0].code);
    } else {
      // Must stop the test here, as the next line reads log[0].
      ASSERT_EQ(log.size(), 1u) << c.decls;
      EXPECT_EQ(log[0].code, "AN9252") << c.decls;
    }
  }
}

}  // namespace
}  // namespace rzl
