// Notes and fixes of the compile call: each hint where it must appear, a
// near case where it must not, and every fix checked by applying it and
// compiling again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "compile/hints.h"
#include "base/sysdata.h"
#include "pm/pm.h"

namespace rzl {
namespace {

// Checks the notes and fixes that the compile call attaches to its diagnostics when hints are
// asked for. A small module is built around a few declarations and statements, compiled with hints
// on, and the first diagnostic with the expected code is examined. Where a fix is expected, its
// edits are applied to the source and the result is compiled again, which must give no errors.
// Further tests pin the exact ranges of notes, the absence of hints under default options, and the
// name distance behind the suggestions. The fixture's setup starts the compiler once, before the
// first test that compiles.
class Hints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ZANTOR_ERM", RZL_SOURCE_DIR "/erm", 1);
    sy_init_system_data();
    ASSERT_EQ(compile_start(), 0);
  }
};

// The return value tells whether the call itself worked, so it must be 0 even for a source full of
// errors; those are counted in the outcome.
Outcome compile(const std::string& text) {
  CompileOptions options;
  options.want_hints = true;
  Outcome out;
  EXPECT_EQ(compile_text(text, options, out), 0);
  return out;
}

std::string module(const std::string& decls, const std::string& body, const char* type = "GEOMETRY") {
  return std::string(type) + " MODULE m(FLOAT radius := 1);\n" + decls + "BEGINMODULE\n" + body + "ENDMODULE\n";
}

// The offset of (line, column) in `text`.
std::size_t offset_of(const std::string& text, std::int32_t line, std::int32_t column) {
  std::size_t at = 0;
  for (std::int32_t l = 1; l < line; ++l) at = text.find('\n', at) + 1;
  return at + static_cast<std::size_t>(column - 1);
}

// The text with the edits applied, last first.
std::string apply(std::string text, std::vector<FixEdit> fixes) {
  // Positions refer to the unedited text. Working from the last edit back keeps those of the
  // earlier edits valid, as a replacement moves only what follows it. The edits must not overlap.
  std::sort(fixes.begin(), fixes.end(), [](const FixEdit& a, const FixEdit& b) {
    return a.range.line != b.range.line ? a.range.line > b.range.line : a.range.column > b.range.column;
  });
  for (const FixEdit& f : fixes) {
    const std::size_t from = offset_of(text, f.range.line, f.range.column);
    const std::size_t to = offset_of(text, f.range.end_line, f.range.end_column);
    // The end column is exclusive, so a range that ends where it starts inserts without removing
    // anything.
    text.replace(from, to - from, f.replacement);
  }
  return text;
}

// The first match wins, and null means the code was not reported. The pointer leads into the
// outcome's own vector, so callers keep the outcome in a named variable while they use it.
const Diagnostic* find(const Outcome& o, const std::string& code) {
  for (const Diagnostic& d : o.diagnostics)
    if (d.code == code) return &d;
  return nullptr;
}

std::string notes_of(const Diagnostic& d) {
  std::string all;
  // The newline after each message keeps an expected text from matching across two notes.
  for (const DiagNote& n : d.notes) all += n.message + "\n";
  return all;
}

struct Case {
  const char* what;
  std::string source;
  const char* code;
  const char* note;     // in one of the notes; "" when there must be none
  bool fixed;           // a fix, after which the module compiles cleanly
};

TEST_F(Hints, EachWhereItBelongsAndNotBeside) {
  // Most hints are paired with a near miss that must stay silent. A note does not imply a fix: ab3
  // is one letter from both ab1 and ab2, so the note names both and no edit is offered.
  const std::vector<Case> cases = {
      {"misspelt variable", module("FLOAT r2;\n", "  r2 := raduis;\n"), "AN9022", "did you mean radius?", true},
      {"name far from all", module("FLOAT r2;\n", "  r2 := zzzz;\n"), "AN9022", "", false},
      {"one-letter names are never near", module("FLOAT p, r2;\n", "  r2 := q;\n"), "AN9022", "", false},
      {"two as near: no fix", module("FLOAT ab1, ab2, r2;\n", "  r2 := ab3;\n"), "AN9022",
       "did you mean ab1 or ab2?", false},
      {"case folded", module("FLOAT r2;\n", "  r2 := RADUIS;\n"), "AN9022", "did you mean radius?", true},
      {"misspelt function", module("FLOAT r2;\n", "  r2 := SQRTT(2.0);\n"), "AN9022", "did you mean SQRT?", true},
      {"as near as two functions: no fix", module("FLOAT r2;\n", "  r2 := SQTR(2.0);\n"), "AN9022",
       "did you mean SQRT or STR?", false},
      {"misspelt routine statement", module("VECTOR p;\n", "  p := VEC(0, 0, 0);\n  ARC_1PS(#1, p, 1.0);\n"),
       "AN9202", "did you mean ARC_1POS?", true},
      {"unknown routine far from all", module("VECTOR p;\n", "  p := VEC(0, 0, 0);\n  QQQQQQ(#1, p);\n"),
       "AN9202", "", false},
      {"misspelt assignment target", module("FLOAT r2;\n", "  r2 := 1;\n  radus := 2;\n"), "AN9242",
       "did you mean radius?", true},
      {"reserved word declared", module("INT step;\n", ""), "AN2163", "STEP is a reserved word", false},
      {"not a word in the name's place", module("INT 3;\n", ""), "AN2163", "", false},
      {"reserved word assigned", module("", "  step := 1;\n"), "AN9202", "STEP is a reserved word", false},
      {"brackets as letters", module("FLOAT a(1:2);\n", "  a[1] := 2;\n"), "AN9242", "a[1] is one name", false},
      {"duplicate name", module("INT i, i;\n", ""), "AN2102", "i is first declared here", false},
      {"duplicate label", module("INT i;\n", "  l: i := 1;\n  l: i := 2;\n  GOTO l;\n"), "AN9212",
       "l is first declared here", false},
      {"duplicate identity", module("VECTOR p;\n", "  p := VEC(0, 0, 0);\n  ARC_1POS(#1, p, 1.0);\n  ARC_1POS(#1, p, 2.0);\n"),
       "AN9352", "#1 is first used here", false},
      {"label never placed", module("INT i;\n", "  GOTO lable;\n  label: i := 1;\n"), "AN9362",
       "did you mean label?", true},
      {"label far from all", module("INT i;\n", "  GOTO zzzzz;\n  label: i := 1;\n"), "AN9362", "", false},
      {"named parameter of drawings", module("VECTOR p;\n", "  p := VEC(0, 0, 0);\n  ARC_1POS(#1, p, 1.0 : TSIZE = 2.0);\n"),
       "AN9402", "ARC_1POS accepts PEN, LEVEL", true},
      {"named parameter between others",
       module("VECTOR p;\n", "  p := VEC(0, 0, 0);\n  ARC_1POS(#1, p, 1.0 : PEN = 1, TSIZE = 2.0, LEVEL = 3);\n"),
       "AN9402", "accepts", true},
      {"named parameter first of two",
       module("VECTOR p;\n", "  p := VEC(0, 0, 0);\n  ARC_1POS(#1, p, 1.0 : TSIZE = 2.0, LEVEL = 3);\n"),
       "AN9402", "accepts", true},
      {"misspelt named parameter", module("VECTOR p;\n", "  p := VEC(0, 0, 0);\n  ARC_1POS(#1, p, 1.0 : LEVLE = 2);\n"),
       "AN9182", "did you mean LEVEL?", true},
      {"argument of the wrong type", module("VECTOR p;\n", "  p := VEC(0, 0, 0);\n  ARC_1POS(#1, p, \"x\");\n"),
       "AN9112", "argument 3: the parameter takes FLOAT", false},
      {"missing ; at a line end", module("INT i;\n", "  i := 1\n  i := 2;\n"), "AN9172", "line 4 ends without ;", true},
      {"missing ; within a line", module("INT i;\n", "  i := 1 i := 2;\n"), "AN9172", "", false},
      {"missing ; after a declaration", module("INT i\nINT j;\n", "  i := 1;\n"), "AN2142", "line 2 ends without ;", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = compile(c.source);
    const Diagnostic* d = find(o, c.code);
    // A missing diagnostic ends the whole test, since the checks below dereference the pointer;
    // the remaining cases are then not run.
    ASSERT_NE(d, nullptr) << c.source;
    if (*c.note == '\0') {
      EXPECT_TRUE(d->notes.empty()) << notes_of(*d);
    } else {
      EXPECT_NE(notes_of(*d).find(c.note), std::string::npos) << notes_of(*d);
    }
    // Checked both ways: an unexpected fix fails the case just as a missing one does.
    EXPECT_EQ(!d->fixes.empty(), c.fixed);
    // A fix that is expected but missing has already been reported above, and there is nothing to
    // apply.
    if (!c.fixed || d->fixes.empty()) continue;
    const std::string repaired = apply(c.source, d->fixes);
    const Outcome again = compile(repaired);
    EXPECT_EQ(again.error_count, 0) << repaired;
  }
}

TEST_F(Hints, NotesPointAtTheirPlaces) {
  const std::string text = module("FLOAT r2;\n", "  r2 := raduis;\n");
  const Outcome o = compile(text);
  const Diagnostic* d = find(o, "AN9022");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->notes.size(), 2u);
  // The suggestion at the misspelt name, the declaration at radius.
  EXPECT_EQ(d->notes[0].range.line, 4);
  // In "  r2 := raduis;" the name fills columns 9 to 14, and the end column is one past it.
  EXPECT_EQ(d->notes[0].range.column, 9);
  EXPECT_EQ(d->notes[0].range.end_column, 15);
  EXPECT_EQ(d->notes[1].message, "radius is declared here");
  EXPECT_EQ(d->notes[1].range.line, 1);
  // "GEOMETRY MODULE m(FLOAT " is 24 characters long, so radius starts at column 25.
  EXPECT_EQ(d->notes[1].range.column, 25);
  EXPECT_EQ(d->notes[1].range.end_column, 31);
  ASSERT_EQ(d->fixes.size(), 1u);
  EXPECT_EQ(d->fixes[0].replacement, "radius");

  const std::string arg = module("VECTOR p;\n", "  p := VEC(0, 0, 0);\n  ARC_1POS(#1, p, VEC(1, 2, 3));\n");
  const Outcome oa = compile(arg);
  const Diagnostic* a = find(oa, "AN9112");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->notes.size(), 1u);
  EXPECT_EQ(a->notes[0].range.line, 5);
  EXPECT_EQ(a->notes[0].range.column, 19);
  EXPECT_EQ(a->notes[0].range.end_column, 31);  // the whole argument
}

TEST_F(Hints, OnlyWhenAskedFor) {
  CompileOptions options;
  Outcome out;
  ASSERT_EQ(compile_text(module("FLOAT r2;\n", "  r2 := raduis;\n"), options, out), 0);
  // The error itself must still be there, or the check for missing notes would prove nothing.
  ASSERT_FALSE(out.diagnostics.empty());
  EXPECT_TRUE(out.diagnostics[0].notes.empty());
  EXPECT_TRUE(out.names.empty());
}

TEST(HintDistance, EditsAndSwaps) {
  struct Pair {
    const char* a;
    const char* b;
    int distance;
    bool near;
  };
  // Swapping two neighbouring letters counts as one edit, so raduis is at 1 and badc, with two
  // swaps, at 2. Case does not count. Near is stricter than a small distance: names equal but for
  // case are not near, nor are x and y, though only 1 apart.
  const std::vector<Pair> pairs = {
      {"radius", "raduis", 1, true},  {"radius", "RADIUS", 0, false}, {"radius", "radii", 2, true},
      {"radius", "rad", 3, false},    {"ab", "ba", 1, true},          {"x", "y", 1, false},
      {"ARC_1PS", "ARC_1POS", 1, true}, {"abcd", "badc", 2, true},    {"", "a", 1, false},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(hint_name_distance(p.a, p.b, 2), p.distance) << p.a << " " << p.b;
    EXPECT_EQ(hint_names_near(p.a, p.b), p.near) << p.a << " " << p.b;
  }
}

}  // namespace
}  // namespace rzl
