// Annotated sources for testing the features directly: "$" marks the
// cursor, "«" and "»" the spans an answer should give. The marks are taken
// out before the text is compiled. Marks may nest.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/features.h"
#include "lsp/lsp.h"

namespace rzl::lsp::test {

struct Annotated {
  std::string text;
  CompilerPos cursor;        // line 0 when no "$" was written
  std::vector<Span> spans;   // in the order they close (nested ones innermost first)
};

inline Annotated annotate(std::string_view marked) {
  Annotated a;
  std::int32_t line = 1, column = 1;
  std::vector<Span> open;
  for (std::size_t i = 0; i < marked.size();) {
    if (marked[i] == '$') {
      a.cursor = {line, column};
      ++i;
    } else if (marked.substr(i, 2) == "«") {
      open.push_back({line, column, 0, 0});
      i += 2;
    } else if (marked.substr(i, 2) == "»") {
      Span s = open.back();
      open.pop_back();
      s.end_line = line;
      s.end_column = column;
      a.spans.push_back(s);
      i += 2;
    } else {
      a.text += marked[i];
      if (marked[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
      ++i;
    }
  }
  return a;
}

// The compiler set up once for the test program, as rzl-lsp sets it up.
class FeatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool started = [] {
      setenv("ZANTOR_ERM", RZL_SOURCE_DIR "/erm", 1);
      return start_compiler(RZL_BINARY_DIR "/bin/rzl-lsp");
    }();
    ASSERT_TRUE(started);
  }
  // The analysis of an annotated text; its marks in `marks`.
  std::shared_ptr<Analysis> analyse_marked(std::string_view marked) {
    marks = annotate(marked);
    return analyse(marks.text, 1, 0);
  }
  Annotated marks;
};

inline std::string show(const Span& s) {
  return std::to_string(s.line) + ":" + std::to_string(s.column) + "-" + std::to_string(s.end_line) + ":" +
         std::to_string(s.end_column);
}

}  // namespace rzl::lsp::test
