// The tree dump of option -d, for a module that holds every kind of node
// the analyser builds: each line checked against the dump rules (indent of
// 4 blanks a level, the texts of headings, symbols, statements and
// expressions), then printed before the console report.
#include <gtest/gtest.h>

#include <string>

#include "compile_support.h"

namespace rzl::e2e_compile {
namespace {

// Compiled twice below: with -d the whole output must equal DUMP plus the closing report, without
// -d it must hold no dump. SOURCE and DUMP therefore change together, node by node. Several forms
// are here for what they leave out: x has no default and no prompt, FOR has no STEP, and m(1, ,
// "s") skips its middle argument. Each gap comes back as DEFAULT-EXPR, the missing prompt as an
// empty text. The first PART names its part directly, with the arguments in brackets behind the
// name; the second computes the name, so its arguments follow as a bracketed list of their own,
// (p).
const char* const SOURCE =
    "DRAWING MODULE dmp(INT n := 2 > \"Count\"; VAR FLOAT x);\n"
    "CONSTANT STRING title = \"T\";\n"
    "CONSTANT REF base = ##3.2#4;\n"
    "INT i, a(2);\n"
    "VECTOR p;\n"
    "BEGINMODULE\n"
    "  FOR i := 1 TO n DO a(i) := -i; ENDFOR;\n"
    "  IF NOT i > 1 AND x < 2 OR i = 3 THEN L1: ; ELIF p.x <> 0 THEN GOTO L1; ELSE ; ENDIF;\n"
    "  SET(PEN = 2, LDASHL = 1.5);\n"
    "  CLEAR_GM();\n"
    "  POI_FREE(#1, VEC(x, 2 ** 3) : LEVEL = n);\n"
    "  PART(#2, m(1, , \"s\"), #1 : PEN = 1);\n"
    "  PART(#3, title + \"x\", (p));\n"
    "ENDMODULE\n";

// Trailing blanks count, since the text is compared exactly: CONDITION ends without one, STAT-LIST
// with one. Highest id is 3, from PART #3; the 4 inside base does not raise it. In base, ##3.2#4
// prints as #-3.2#4.1: the doubled # turns into a minus sign and the missing last number into 1,
// just as the argument #1 prints as #1.1. NOT takes in the whole AND but stops at OR, so the
// condition reads (NOT (i > 1 AND x < 2)) OR i = 3. L1, first met in the statements, comes after
// the declared names.
const char* const DUMP =
    "MODULE dmp\n"
    "Module type      : 2D \n"
    "Module attribute : LOCAL \n"
    "Highest id       : 3\n"
    "Data size        : 40\n"
    "    SYMBOL-LIST\n"
    "        MOD %module \n"
    "        VAR INT n \n"
    "        VAR FLOAT x \n"
    "        CONST STRING title = \"T\"\n"
    "        CONST REF base = #-3.2#4.1\n"
    "        VAR INT i \n"
    "        VAR ARR a \n"
    "        VAR VECTOR p \n"
    "        LABEL L1 \n"
    "    PARAM-LIST \n"
    "        PARAM  VAR INT n \n"
    "            Default: \n"
    "                LIT INT 2 \n"
    "            Prompt: Count\n"
    "        PARAM  VAR FLOAT x \n"
    "            Default: \n"
    "                DEFAULT-EXPR \n"
    "            Prompt: \n"
    "    STAT-LIST \n"
    "        FOR_STAT \n"
    "            FOR_VAR  VAR INT i \n"
    "            START_EXPR \n"
    "                LIT INT 1 \n"
    "            TO_EXPR \n"
    "                ID VAR INT n \n"
    "            STEP_EXPR \n"
    "                DEFAULT-EXPR \n"
    "            DO_STAT_LIST \n"
    "                STAT-LIST \n"
    "                    ASSIGN_STAT \n"
    "                        INDX VAR ARR a \n"
    "                            EXPR-LIST \n"
    "                                ID VAR INT i \n"
    "                        UNARY_EXPR - \n"
    "                            ID VAR INT i \n"
    "        IF_STAT \n"
    "            CONDITION-LIST \n"
    "                CONDITION\n"
    "                    BIN_EXPR OR \n"
    "                        UNARY_EXPR NOT \n"
    "                            BIN_EXPR AND \n"
    "                                BIN_EXPR > \n"
    "                                    ID VAR INT i \n"
    "                                    LIT INT 1 \n"
    "                                BIN_EXPR < \n"
    "                                    ID VAR FLOAT x \n"
    "                                    LIT INT 2 \n"
    "                        BIN_EXPR = \n"
    "                            ID VAR INT i \n"
    "                            LIT INT 3 \n"
    "                    STAT-LIST \n"
    "                        LABELED_STAT \n"
    "                            LABEL L1 \n"
    "                            EMPTY_STAT \n"
    "                CONDITION\n"
    "                    BIN_EXPR <> \n"
    "                        COMP X\n"
    "                            ID VAR VECTOR p \n"
    "                        LIT INT 0 \n"
    "                    STAT-LIST \n"
    "                        GOTO_STAT \n"
    "                            LABEL L1 \n"
    "            STAT-LIST \n"
    "                EMPTY_STAT \n"
    "        PROC_STAT  PROC SET \n"
    "            NAME_PARAM-LIST \n"
    "                NAME_PARAM  PEN\n"
    "                    LIT INT 2 \n"
    "                NAME_PARAM  LDASHL\n"
    "                    LIT FLOAT 1.500000 \n"
    "        PROC_STAT  PROC CLEAR_GM \n"
    "            EXPR-LIST \n"
    "                NULL\n"
    "        GEO_STAT  PROC POI_FREE \n"
    "            #1\n"
    "            EXPR-LIST \n"
    "                FUNC_EXPR FUNC VEC \n"
    "                    EXPR-LIST \n"
    "                        ID VAR FLOAT x \n"
    "                        BIN_EXPR ** \n"
    "                            LIT INT 2 \n"
    "                            LIT INT 3 \n"
    "            NAME_PARAM-LIST \n"
    "                NAME_PARAM  LEVEL\n"
    "                    ID VAR INT n \n"
    "        PART_STAT \n"
    "            #2\n"
    "            NAME = m \n"
    "                EXPR-LIST \n"
    "                    LIT INT 1 \n"
    "                    DEFAULT-EXPR \n"
    "                    LIT STRING s \n"
    "            EXPR-LIST \n"
    "                LIT REF #1.1\n"
    "            NAME_PARAM-LIST \n"
    "                NAME_PARAM  PEN\n"
    "                    LIT INT 1 \n"
    "        PART_STAT \n"
    "            #3\n"
    "            NAME = EXPRESSION\n"
    "            BIN_EXPR + \n"
    "                ID CONST STRING title = \"T\"\n"
    "                LIT STRING x \n"
    "                EXPR-LIST \n"
    "                    ID VAR VECTOR p \n"
    "            EXPR-LIST \n"
    "                NULL\n"
    "            NAME_PARAM-LIST \n"
    "                NULL\n";

TEST(TreeDump, EveryNodeKind) {
  const RunResult run = compile_text("dump_every_node", "dmp", SOURCE, "-d");
  EXPECT_EQ(run.status, 0);
  // The dump sits between the opening line end and the closing report. DUMP is a plain char
  // pointer, so the leading line end has to be a std::string: "\n" + DUMP would add two pointers
  // and not compile.
  EXPECT_EQ(run.out, std::string("\n") + DUMP +
                         "\n \n       Compilation ended\n \n No compiler detected errors\n\n");
}

// The module of the Overview: a parameter with default and prompt, a
// declaration, an assignment from a folded function call and a geometry
// statement without named parameters.
TEST(TreeDump, OverviewExample) {
  const fs::path dir = scratch_dir("dump_arc1");
  // The copy lets the run work in the scratch folder and leave examples/ untouched. copy_file
  // throws if the target exists, so the folder must not still hold arc1.RZL. The path is joined by
  // literal concatenation, which needs RZL_SOURCE_DIR to expand to a string literal.
  fs::copy_file(RZL_SOURCE_DIR "/examples/arc1.RZL", dir / "arc1.RZL");
  const RunResult run = run_rzlc(dir, "-d arc1.RZL");
  // Tied to the text of examples/arc1.RZL: editing that example means editing this dump. A
  // geometry statement prints both of its lists even when one is empty, hence NULL under
  // NAME_PARAM-LIST; in DUMP the procedure statement SET prints only its named list and CLEAR_GM
  // only its plain one.
  const std::string dump =
      "MODULE arc1\n"
      "Module type      : 3D \n"
      "Module attribute : LOCAL \n"
      "Highest id       : 1\n"
      "Data size        : 24\n"
      "    SYMBOL-LIST\n"
      "        MOD %module \n"
      "        VAR FLOAT r \n"
      "        VAR VECTOR p \n"
      "    PARAM-LIST \n"
      "        PARAM  VAR FLOAT r \n"
      "            Default: \n"
      "                LIT FLOAT 10.000000 \n"
      "            Prompt: Radius\n"
      "    STAT-LIST \n"
      "        ASSIGN_STAT \n"
      "            ID VAR VECTOR p \n"
      "            FUNC_EXPR FUNC VEC \n"
      "                EXPR-LIST \n"
      "                    LIT INT 0 \n"
      "                    LIT INT 0 \n"
      "                    LIT INT 0 \n"
      "        GEO_STAT  PROC ARC_1POS \n"
      "            #1\n"
      "            EXPR-LIST \n"
      "                ID VAR VECTOR p \n"
      "                ID VAR FLOAT r \n"
      "            NAME_PARAM-LIST \n"
      "                NULL\n";
  EXPECT_EQ(run.out, "\n" + dump +
                         "\n \n       Compilation ended\n \n No compiler detected errors\n\n");
}

TEST(TreeDump, OnlyWithTheOption) {
  const RunResult run = compile_text("dump_without_option", "dmp", SOURCE);
  // A run that printed nothing would pass this search too, so the next check makes sure that the
  // module was really compiled.
  EXPECT_EQ(run.out.find("SYMBOL-LIST"), std::string::npos) << run.out;
  EXPECT_TRUE(says_no_errors(run.out)) << run.out;
}

}  // namespace
}  // namespace rzl::e2e_compile
