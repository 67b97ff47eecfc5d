// The warnings that are off unless asked for: each where it must appear, a
// near case where it must not, and the settings that turn them on, off and
// into failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/compile.h"
#include "compile/warnings.h"
#include "base/sysdata.h"

namespace rzl {
namespace {

// Compiles small module texts in memory and compares the diagnostics that come back, code and
// position, with exact lists. The fixture prepares the compiler once for the suite; module() wraps
// a few lines of source in a fixed frame, compile() runs the compiler on the result, and found()
// reduces the Outcome to strings that can be compared. Because compile() turns on ALL_WARNINGS by
// default, a row must be free of the other warnings too, not just show the one it is about. The
// last test reads just the warning table and so does without the fixture.
class Warnings : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. ZANTOR_ERM is set first so that the two start
  // calls already see it, and the final 1 makes setenv replace a value inherited from the shell.
  // RZL_SOURCE_DIR has to be a string literal, since it is joined to "/erm" at compile time.
  static void SetUpTestSuite() {
    setenv("ZANTOR_ERM", RZL_SOURCE_DIR "/erm", 1);
    sy_init_system_data();
    ASSERT_EQ(compile_start(), 0);
  }
};

// The return value 0 tells that the compiler ran, not that the module is good: modules with
// errors, and warnings taken as errors, also come through here and are judged by the Outcome's
// fields. EXPECT is used because gtest's ASSERT macros return without a value and so can't stand
// in a function that returns an Outcome.
Outcome compile(const std::string& text, WarningSet warnings = ALL_WARNINGS, bool as_errors = false) {
  CompileOptions options;
  options.warnings = warnings;
  options.warnings_as_errors = as_errors;
  options.want_object = true;
  Outcome out;
  EXPECT_EQ(compile_text(text, options, out), 0);
  return out;
}

// A module around `decls` and `body` that needs nothing else: r is read,
// p assigned and passed on.
std::string module(const std::string& decls, const std::string& body) {
  return "GEOMETRY MODULE m(FLOAT r := 1 > \"Radius\");\nVECTOR p;\n" + decls + "BEGINMODULE\n" +
         "  p := VEC(0, 0, 0);\n" + body + "  ARC_1POS(#1, p, r);\nENDMODULE\n";
}

// "code@line:column" of each diagnostic.
std::vector<std::string> found(const Outcome& o) {
  std::vector<std::string> v;
  for (const Diagnostic& d : o.diagnostics) v.push_back(d.code + "@" + std::to_string(d.line) + ":" + std::to_string(d.column));
  return v;
}

// One row of a table. `what` labels a failure through SCOPED_TRACE; `expect` is compared as a
// whole, so an additional diagnostic fails the row just as a missing one does.
struct Case {
  const char* what;
  std::string source;
  std::vector<std::string> expect;  // every diagnostic, in order
};

TEST_F(Warnings, EachWhereItBelongsAndNotBeside) {
  const std::vector<Case> cases = {
      {"a realistic module gets none", module("FLOAT d;\nINT i;\n",
                                              "  d := r / 2;\n  FOR i := 1 TO 3 DO\n    ARC_1POS(#2, p, d * i);\n"
                                              "  ENDFOR;\n"),
       {}},
      {"unused variable", module("FLOAT d;\n", ""), {"AN9801@3:7"}},
      {"a variable passed to a routine is used", module("VECTOR q;\n", "  LIN_FREE(#2, p, q);\n"), {}},
      {"unused constant", module("CONSTANT INT n = 3;\n", ""), {"AN9811@3:14"}},
      {"constant used in a declaration", module("CONSTANT INT n = 3;\nFLOAT a(n);\n", "  a(1) := r;\n  ARC_1POS(#2, p, a(1));\n"), {}},
      {"unused parameter", "GEOMETRY MODULE m(FLOAT r := 1; INT k := 2);\nVECTOR p;\nBEGINMODULE\n"
                           "  p := VEC(0, 0, 0);\n  ARC_1POS(#1, p, r);\nENDMODULE\n",
       {"AN9821@1:37"}},
      {"VAR parameter only assigned is an output",
       "GEOMETRY MODULE m(FLOAT r := 1; VAR FLOAT d);\nVECTOR p;\nBEGINMODULE\n  p := VEC(0, 0, 0);\n"
       "  d := 2 * r;\n  ARC_1POS(#1, p, r);\nENDMODULE\n",
       {}},
      {"assigned, never read", module("FLOAT d;\n", "  d := 2 * r;\n"), {"AN9831@3:7"}},
      {"assigned then read in a later pass of a loop", module("FLOAT d;\nINT i;\n",
                                                             "  d := 0;\n  FOR i := 1 TO 3 DO\n"
                                                             "    ARC_1POS(#2, p, r + d);\n    d := d + 1;\n  ENDFOR;\n"),
       {}},
      {"read, never assigned", module("FLOAT d;\n", "  ARC_1POS(#2, p, r + d);\n"), {"AN9841@6:23"}},
      {"given by a routine's variable parameter", module("FLOAT d;\nINT k;\n", "  k := DB_FETCHF(1, d);\n  ARC_1POS(#2, p, r + d + k);\n"), {}},
      {"overwritten before any read", module("FLOAT d;\n", "  d := 1;\n  d := 2;\n  ARC_1POS(#2, p, d);\n"),
       {"AN9851@6:3"}},
      {"the second value reads the first", module("FLOAT d;\n", "  d := 1;\n  d := d + 2;\n  ARC_1POS(#2, p, d);\n"), {}},
      {"a label between: a jump may come in", module("FLOAT d;\n", "  d := 1;\nl: d := 2;\n  ARC_1POS(#2, p, d);\n  GOTO l;\n"),
       {"AN9861@10:3"}},
      {"unreachable after GOTO", module("", "  GOTO done;\n  ARC_1POS(#2, p, r);\ndone: ;\n"), {"AN9861@6:3"}},
      {"a label after GOTO is reachable", module("", "  GOTO done;\ndone: ARC_1POS(#2, p, r);\n"), {}},
      {"GOTO last in its branch", module("", "  IF r > 1 THEN\n    GOTO done;\n  ENDIF;\n  ARC_1POS(#2, p, r);\ndone: ;\n"), {}},
      {"empty loop", module("INT i;\n", "  FOR i := 5 TO 1 DO\n    ARC_1POS(#2, p, r * i);\n  ENDFOR;\n"), {"AN9871@6:3"}},
      {"counting down runs", module("INT i;\n", "  FOR i := 5 TO 1 STEP -1 DO\n    ARC_1POS(#2, p, r * i);\n  ENDFOR;\n"), {}},
      {"empty by constants", module("CONSTANT INT n = 0;\nINT i;\n", "  FOR i := 1 TO n DO\n    ARC_1POS(#2, p, r * i);\n  ENDFOR;\n"),
       {"AN9871@7:3"}},
      {"a bound from a variable", module("INT i, n;\n", "  n := 0;\n  FOR i := 5 TO n DO\n    ARC_1POS(#2, p, r * i);\n  ENDFOR;\n"), {}},
      {"constant condition", module("", "  IF 1 = 1 THEN\n    ARC_1POS(#2, p, r);\n  ENDIF;\n"), {"AN9881@5:6"}},
      {"ELIF too", module("", "  IF r > 1 THEN\n    ARC_1POS(#2, p, r);\n  ELIF 2 < 1 THEN\n    ARC_1POS(#3, p, r);\n  ENDIF;\n"),
       {"AN9881@7:8"}},
      {"condition on a parameter", module("", "  IF r > 1 THEN\n    ARC_1POS(#2, p, r);\n  ENDIF;\n"), {}},
      {"self-assignment", module("", "  p := p;\n"), {"AN9891@5:3"}},
      {"a component assigned from another", module("", "  p.x := p.y;\n"), {}},
      {"a name of a built-in routine", module("FLOAT SIN;\n", "  SIN := 1;\n  ARC_1POS(#2, p, SIN);\n"), {"AN9901@3:7"}},
      {"a name near one", module("FLOAT SINE;\n", "  SINE := 1;\n  ARC_1POS(#2, p, SINE);\n"), {}},
  };
  // An empty `expect` would say little about a source that does not compile, so the error count is
  // checked too; it also shows that warnings are not counted as errors.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = compile(c.source);
    EXPECT_EQ(found(o), c.expect) << c.source;
    EXPECT_EQ(o.error_count, 0);
  }
}

TEST_F(Warnings, SilencedByCommentsAndUnusedSuppressionsTold) {
  const std::vector<Case> cases = {
      {"at the end of the line", module("FLOAT d; ! rzl: ignore unused-variable\n", ""), {}},
      {"another name does not silence it", module("FLOAT d; ! rzl: ignore self-assignment\n", ""),
       {"AN9801@3:7", "AN9911@3:10"}},
      {"on a line of its own: the next declaration", module("! rzl: ignore unused-variable\nFLOAT d;\nFLOAT e;\n", ""),
       {"AN9801@5:7"}},
      {"several names", module("FLOAT d, SIN; ! rzl: ignore unused-variable, shadowed-builtin\n", ""), {}},
      {"the next statement, an IF to its ENDIF",
       module("", "  ! rzl: ignore constant-condition\n  IF 1 = 1 THEN\n    ARC_1POS(#2, p, r);\n  ENDIF;\n"), {}},
      {"a region", module("FLOAT d;\n", "! rzl: ignore-begin overwritten-value\n  d := 1;\n  d := 2;\n! rzl: ignore-end\n"
                                         "  ARC_1POS(#2, p, d);\n  d := 3;\n  d := 4;\n  ARC_1POS(#3, p, d);\n"),
       {"AN9851@11:3"}},
      {"not in a string", module("FLOAT d;\n", "  OUTSTR(OUTPUT, \"! rzl: ignore unused-variable\");\n"), {"AN9801@3:7"}},
      {"a name that is no warning's", module("FLOAT d; ! rzl: ignore unused-varable\n", "  d := 1;\n  ARC_1POS(#2, p, d);\n"),
       {"AN9911@3:10"}},
      {"a plain comment", module("FLOAT d; ! ignore unused-variable\n", "  d := 1;\n  ARC_1POS(#2, p, d);\n"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(found(compile(c.source)), c.expect) << c.source;
  }
  // Without unused-suppression asked for, the unused one is not told.
  const std::string unused = module("FLOAT d; ! rzl: ignore self-assignment\n", "  d := 1;\n  ARC_1POS(#2, p, d);\n");
  // d is assigned and read here, so the useless suppression is the one thing left to report;
  // clearing its bit must leave the list empty.
  EXPECT_TRUE(compile(unused, ALL_WARNINGS & ~warning_bit("unused-suppression")).diagnostics.empty());
}

// One text carries two findings, d declared and unused at column 7, e assigned but not read at
// column 10, so that a single bit can be seen to select one and leave out the other. An unknown
// name yields 0, which adds nothing to a set.
TEST_F(Warnings, OffUnlessAskedForAndOneAtATime) {
  const std::string text = module("FLOAT d, e;\n", "  e := 1;\n");
  EXPECT_TRUE(compile(text, 0).diagnostics.empty());
  EXPECT_EQ(found(compile(text, warning_bit("unused-variable"))), (std::vector<std::string>{"AN9801@3:7"}));
  EXPECT_EQ(found(compile(text, warning_bit("unread-variable"))), (std::vector<std::string>{"AN9831@3:10"}));
  EXPECT_EQ(warning_bit("no-such-warning"), 0u);
  // The object module is written with warnings, not when they are errors.
  const Outcome warned = compile(text);
  // The same two warnings decide nothing here but withhold the object below, where they count as
  // errors. The last check shows that the strict setting alone does not fail a module without
  // warnings.
  EXPECT_FALSE(warned.object.empty());
  EXPECT_EQ(warned.warning_count, 2);
  const Outcome failed = compile(text, ALL_WARNINGS, true);
  EXPECT_TRUE(failed.warnings_failed);
  EXPECT_TRUE(failed.object.empty());
  EXPECT_FALSE(compile(module("", ""), ALL_WARNINGS, true).warnings_failed);
}

// q is not declared, which is an error, while d would be reported as unused in a module without
// errors. The ASSERT makes sure the error was found, as the loop would also pass over an empty
// list.
TEST_F(Warnings, NoneInAModuleWithErrors) {
  const Outcome o = compile(module("FLOAT d;\n", "  q := 1;\n"));
  ASSERT_GT(o.error_count, 0);
  for (const Diagnostic& d : o.diagnostics) EXPECT_NE(d.code, "AN9801");
}

// The names and uses the warnings look at are the outcome's own: the same
// with warnings on as without, prompts included, and no uses unless asked.
TEST_F(Warnings, NamesAndUsesAreThoseOfAModuleWithoutWarnings) {
  // Chosen to give the warnings something to find and the outcome something to list: a constant
  // that is used, a variable that is not, a label, and r with its prompt from the frame. The body
  // may end in a bare label because the frame's ARC_1POS call follows it.
  const std::string text = module("CONSTANT INT n = 3;\nINT unused;\n", "  p := VEC(r, n, 0);\nl1:\n");
  const auto named = [&](WarningSet warnings, bool uses) {
    CompileOptions options;
    options.warnings = warnings;
    options.want_names = true;
    options.want_uses = uses;
    options.want_end_columns = true;
    Outcome out;
    EXPECT_EQ(compile_text(text, options, out), 0);
    return out;
  };
  // Writes names and uses into one string, a line for each, so that a single comparison covers all
  // the fields and a failure prints both sides in readable form.
  const auto shown = [](const Outcome& o) {
    std::string s;
    for (const DeclaredName& d : o.names)
      s += d.name + "|" + d.type + "|" + d.prompt + "|" + d.value + "|" + d.default_value + "@" +
           std::to_string(d.line) + ":" + std::to_string(d.column) + "-" + std::to_string(d.end_column) + "\n";
    for (const NameUse& u : o.uses)
      s += "use " + u.name + "@" + std::to_string(u.line) + ":" + std::to_string(u.column) + "-" +
           std::to_string(u.end_column) + "=" + std::to_string(u.declared) + "\n";
    return s;
  };
  const Outcome plain = named(0, true);
  const Outcome warned = named(ALL_WARNINGS, true);
  // Proves that the warnings did run; otherwise the equality below would hold without testing
  // anything. The two searches do the same for the names and the uses, which could be equal by
  // both being empty.
  EXPECT_FALSE(warned.diagnostics.empty());
  EXPECT_NE(shown(plain).find("r|FLOAT|Radius|"), std::string::npos) << shown(plain);
  EXPECT_NE(shown(plain).find("use n@"), std::string::npos) << shown(plain);
  EXPECT_EQ(shown(warned), shown(plain));
  EXPECT_EQ(warned.module.params.size(), 1u);
  // Warnings are on but uses were not asked for: they must not show up in the outcome, and the
  // names must still match a run without warnings.
  const Outcome no_uses = named(ALL_WARNINGS, false);
  EXPECT_TRUE(no_uses.uses.empty());
  EXPECT_EQ(shown(no_uses), shown(named(0, false)));
}

TEST(WarningTable, NamesAndCodesAreUnique) {
  // Bit i belongs to entry i, so the order of the table defines the sets. Unique names follow from
  // the bit check: two entries with the same name would get the same bit, and one of them would
  // fail. The inner loop compares each code with the earlier ones, which covers every pair once.
  for (std::size_t i = 0; i < WARNINGS.size(); ++i) {
    EXPECT_EQ(WARNINGS[i].code.back(), '1') << WARNINGS[i].name;  // severity 1
    EXPECT_EQ(warning_bit(WARNINGS[i].name), WarningSet{1} << i);
    for (std::size_t k = 0; k < i; ++k) EXPECT_NE(WARNINGS[i].code, WARNINGS[k].code);
  }
}

}  // namespace
}  // namespace rzl
