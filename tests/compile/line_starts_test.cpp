// Places (line, columns) turned into the bytes of a text.
#include <gtest/gtest.h>

#include <string_view>

#include "compile/line_starts.h"

namespace rzl {
namespace {

TEST(LineStarts, LinesAndTheirFirstBytes) {
  struct Case {
    std::string_view text;
    std::int32_t count;
    std::size_t begin2;  // of line 2 (the text's size when it has none)
    std::string_view line1, line2;
  };
  const Case cases[] = {
      {"", 1, 0, "", ""},
      {"ab", 1, 2, "ab", ""},
      {"ab\n", 2, 3, "ab", ""},
      {"ab\ncd", 2, 3, "ab", "cd"},
      {"ab\r\ncd\r\n", 3, 4, "ab", "cd"},
      {"\n\n", 3, 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const LineStarts lines(c.text);
    EXPECT_EQ(lines.count(), c.count);
    EXPECT_EQ(lines.begin(1), 0u);
    EXPECT_EQ(lines.begin(2), c.begin2);
    EXPECT_EQ(lines.begin(0), c.text.size());
    EXPECT_EQ(lines.begin(c.count + 1), c.text.size());
    EXPECT_EQ(lines.line(1), c.line1);
    EXPECT_EQ(lines.line(2), c.line2);
    EXPECT_EQ(lines.line(c.count + 1), "");
  }
}

TEST(LineStarts, SpansInsideTheTextOnly) {
  const LineStarts lines("MODULE m;\n  x := 1; ! one\n");
  EXPECT_EQ(lines.span(1, 1, 7), "MODULE");
  EXPECT_EQ(lines.span(2, 11, 16), "! one");
  EXPECT_EQ(lines.span(2, 3, 3), "");     // empty
  EXPECT_EQ(lines.span(2, 11, 99), "");   // past the text's end
  EXPECT_EQ(lines.span(4, 1, 2), "");     // no such line
  EXPECT_EQ(lines.span(0, 1, 2), "");
  EXPECT_EQ(lines.span(1, 0, 2), "");     // columns count from 1
  EXPECT_EQ(lines.span(1, 5, 3), "");     // ends before it begins
}

}  // namespace
}  // namespace rzl
