// Applying fixes to a text: edits by line and column over LF and CR LF
// lines, all or none, and the lines that tell what changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rzlc/fix.h"

namespace rzl {
namespace {

// Lines and columns count from 1 and the end column is exclusive: edit(1, 8, 1, 14, ...) covers
// columns 8 to 13, the word raduis. Equal start and end make an insertion, empty text a deletion.
FixEdit edit(std::int32_t line, std::int32_t column, std::int32_t end_line, std::int32_t end_column,
             const char* text) {
  return {{line, column, end_line, end_column}, text};
}

TEST(ApplyEdits, ReplacesInsertsAndDeletesOverBothLineEnds) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<FixEdit> edits;
    const char* fixed;  // nullptr: refused
  };
  const std::vector<Case> cases = {
      {"replace", "  r := raduis;\n", {edit(1, 8, 1, 14, "radius")}, "  r := radius;\n"},
      {"insert at a line end before CR LF", "  i := 1\r\n  i := 2;\r\n", {edit(1, 9, 1, 9, ";")},
       "  i := 1;\r\n  i := 2;\r\n"},
      {"delete across lines", "f(a :\n PEN = 1)\n", {edit(1, 4, 2, 9, "")}, "f(a)\n"},
      {"several, in order", "ab cd ef", {edit(1, 1, 1, 3, "x"), edit(1, 7, 1, 9, "y")}, "x cd y"},
      {"a last line without its end", "abc", {edit(1, 4, 1, 4, ";")}, "abc;"},
      {"past the line's end", "abc\ndef\n", {edit(1, 5, 1, 5, ";")}, nullptr},
      {"past the last line", "abc\n", {edit(3, 1, 3, 1, ";")}, nullptr},
      {"overlapping", "abcdef", {edit(1, 1, 1, 4, "x"), edit(1, 3, 1, 5, "y")}, nullptr},
      {"end before start", "abcdef", {edit(1, 4, 1, 2, "x")}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string fixed;
    std::string why;
    const bool applied = apply_edits(c.text, c.edits, fixed, why);
    EXPECT_EQ(applied, c.fixed != nullptr) << why;
    // A refused case has no expected text, and comparing a string with a null pointer would be
    // undefined.
    if (applied && c.fixed != nullptr) EXPECT_EQ(fixed, c.fixed);
    if (!applied) EXPECT_FALSE(why.empty());
  }
}

TEST(ApplyEdits, EachEditToldInOneLine) {
  const std::string text = "  r := raduis\n";
  EXPECT_EQ(edit_text("m.RZL", text, edit(1, 8, 1, 14, "radius")), "m.RZL:1:8: raduis replaced by radius\n");
  EXPECT_EQ(edit_text("m.RZL", text, edit(1, 14, 1, 14, ";")), "m.RZL:1:14: ; inserted\n");
  // The deleted text is columns 3 to 7, its trailing blank included, hence two blanks before
  // "deleted".
  EXPECT_EQ(edit_text("m.RZL", text, edit(1, 3, 1, 8, "")), "m.RZL:1:3: r :=  deleted\n");
}

TEST(FixEdits, AnEditTwoDiagnosticsCarryIsAppliedOnce) {
  Outcome o;
  Diagnostic a;
  a.fixes = {edit(2, 5, 2, 8, "")};
  Diagnostic b;
  b.fixes = {edit(2, 5, 2, 8, ""), edit(1, 1, 1, 2, "x")};
  o.diagnostics = {a, b};
  const std::vector<FixEdit> edits = fix_edits(o);
  // Three edits go in, two come out.
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].range.line, 1);  // in source order
  EXPECT_EQ(edits[1].range.line, 2);
}

}  // namespace
}  // namespace rzl
