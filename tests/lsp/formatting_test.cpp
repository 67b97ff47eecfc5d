// Formatting for the editors: the edits of a whole document and of a range,
// on the editor's UTF-8 text with its line ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "compile/compile.h"
#include "lsp/formatting.h"
#include "lsp/text.h"

namespace rzl::lsp {
namespace {

class Formatting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(compile_start(), 0); }
};

// The text after applying the edits.
std::string applied(std::string text, const std::vector<FormatEdit>& edits) {
  for (auto e = edits.rbegin(); e != edits.rend(); ++e) EXPECT_TRUE(apply_change(text, e->range, e->new_text));
  return text;
}

const std::string MESSY = "module m();\nint i;\nbeginmodule\n   i:=1;   ! one\nif i>0 then\ni:=2; endif;\nendmodule\n";
const std::string TIDY = "MODULE m();\nINT i;\nBEGINMODULE\n  i := 1; ! one\n  IF i > 0 THEN\n    i := 2;\n  ENDIF;\nENDMODULE\n";

TEST_F(Formatting, TheWholeDocument) {
  const auto edits = format_document(MESSY, std::nullopt);
  ASSERT_TRUE(edits);
  ASSERT_EQ(edits->size(), 1u);
  EXPECT_EQ(applied(MESSY, *edits), TIDY);
  const auto none = format_document(TIDY, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(Formatting, ARangeIsWidenedToTheWholeStatementsItTouches) {
  // Inside line 4 (from 1) only: that statement is laid out, nothing else.
  auto edits = format_document(MESSY, Range{Position{3, 4}, Position{3, 5}});
  ASSERT_TRUE(edits);
  ASSERT_EQ(edits->size(), 1u);
  EXPECT_EQ((*edits)[0].range.start.line, 3);
  EXPECT_EQ((*edits)[0].range.end.line, 3);
  EXPECT_EQ(applied(MESSY, *edits),
            "module m();\nint i;\nbeginmodule\n  i := 1; ! one\nif i>0 then\ni:=2; endif;\nendmodule\n");
  // Lines 5 and 6: the IF's head, the statement in it and its ENDIF.
  edits = format_document(MESSY, Range{Position{4, 0}, Position{5, 3}});
  ASSERT_TRUE(edits);
  EXPECT_EQ(applied(MESSY, *edits),
            "module m();\nint i;\nbeginmodule\n   i:=1;   ! one\n  IF i > 0 THEN\n    i := 2;\n  ENDIF;\nendmodule\n");
  // A range that ends at the start of a line leaves that line alone.
  edits = format_document(MESSY, Range{Position{1, 0}, Position{2, 0}});
  ASSERT_TRUE(edits);
  EXPECT_EQ(applied(MESSY, *edits),
            "module m();\nINT i;\nbeginmodule\n   i:=1;   ! one\nif i>0 then\ni:=2; endif;\nendmodule\n");
}

TEST_F(Formatting, CharactersBeyondLatin1AndCrLfLineEndsComeBackAsTheyWere) {
  const std::string text = "module m();\r\nint i; ! \xe2\x82\xac and \xc3\xa5 \xf0\x9f\x99\x82\r\nbeginmodule\r\ni:=1;\r\nendmodule\r\n";
  const auto edits = format_document(text, std::nullopt);
  ASSERT_TRUE(edits);
  EXPECT_EQ(applied(text, *edits),
            "MODULE m();\r\nINT i; ! \xe2\x82\xac and \xc3\xa5 \xf0\x9f\x99\x82\r\nBEGINMODULE\r\n  i := 1;\r\nENDMODULE\r\n");
}

TEST_F(Formatting, NothingForASyntaxError) {
  EXPECT_FALSE(format_document("MODULE m();\nBEGINMODULE\n  i := ;\nENDMODULE\n", std::nullopt));
  EXPECT_FALSE(format_document("MODULE m();\nBEGINMODULE\n  i := ;\nENDMODULE\n", Range{Position{0, 0}, Position{0, 1}}));
}

}  // namespace
}  // namespace rzl::lsp
