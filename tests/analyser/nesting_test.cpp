// The nesting limit on expressions: up to AN_MAX_NESTING levels parse as
// usual; a deeper operand is reported (AN9963 with the limit), skipped
// whole and left out of a tree that keeps everything around it; the depth
// returns to 0 whatever happened.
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

constexpr int L = AN_MAX_NESTING;
const std::string LIMIT = std::to_string(L);

std::string parens(int n, const std::string& inner) {
  return std::string(static_cast<std::size_t>(n), '(') + inner +
         std::string(static_cast<std::size_t>(n), ')');
}

struct Parsed {
  std::string tree;
  std::vector<Logged> log;
  bool at_semicolon = false;
  int depth_after = -1;
};

// Parses `text` as one expression with the recovery set {';'}.
Parsed parse(const std::string& text) {
  ParseHarness h;
  h.declare("INT i, k(3);");
  h.source(text);
  PmAddress node = 0;
  ExprInfo info;
  an_expression(node, info, set_of({TK_SEMICOLON}));
  Parsed p;
  p.tree = render(node);
  p.at_semicolon = an_at(TK_SEMICOLON);
  p.depth_after = an_nesting();
  p.log = h.diagnostics();
  return p;
}

TEST(Nesting, ExpressionsUpToTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    std::string tree;
    std::vector<Logged> log;
  };
  // "i + (((...k(1)...))) * 2": the sum is level 1, the operand inside
  // parenthesis j level j + 1, the index of k one more.
  const std::string before = "i + ";           // columns 1 to 4
  const int first_paren = 5;
  const std::vector<Case> cases = {
      {"deepest allowed", before + parens(L - 2, "k(1)") + " * 2;", "(10 i (13 k(1) 2))", {}},
      {"index one too deep", before + parens(L - 1, "k(1)") + " * 2;", "(10 i (13 k(0) 2))",
       // the index '1' is skipped up to its ')'
       {{1, first_paren + (L - 1) + 2, "AN9963", LIMIT},
        {1, first_paren + (L - 1) + 3, "AN9991", ""}}},
      {"operand far too deep", before + parens(L + 500, "k(1)") + " * 2;", "(10 i (13 0 2))",
       // parenthesis L + 1 opens the first operand too deep; the skip takes
       // it with the 499 inside and resumes at the ')' of parenthesis L
       {{1, first_paren + L, "AN9963", LIMIT},
        {1, first_paren + (L + 500) + 4 + 500, "AN9991", ""}}},
      {"reported once per expression",
       before + parens(L + 1, "1") + " * " + parens(L + 1, "2") + ";", "(10 i (13 0 0))",
       {{1, first_paren + L, "AN9963", LIMIT}, {1, first_paren + (L + 1) + 1 + 1, "AN9991", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.text);
    EXPECT_EQ(p.tree, c.tree);
    EXPECT_EQ(p.log, c.log);
    EXPECT_EQ(p.depth_after, 0);
    EXPECT_TRUE(p.at_semicolon);
  }
}

// A second expression is a new phrase: reported again.
TEST(Nesting, EachOutermostExpressionIsReported) {
  ParseHarness h;
  h.declare("INT i;");
  const std::string deep = parens(L + 1, "i");
  h.source(deep + ";" + deep + ";");
  for (int k = 0; k < 2; ++k) {
    PmAddress node = 0;
    ExprInfo info;
    an_expression(node, info, set_of({TK_SEMICOLON}));
    ASSERT_TRUE(an_at(TK_SEMICOLON));
    an_advance();
    EXPECT_EQ(an_nesting(), 0);
  }
  const int second = static_cast<int>(deep.size()) + 2;
  const std::vector<Logged> expected = {{1, L + 1, "AN9963", LIMIT},
                                        {1, L + 1 + 1 + 1 + 1, "AN9991", ""},
                                        {1, second + L, "AN9963", LIMIT},
                                        {1, second + L + 3, "AN9991", ""}};
  EXPECT_EQ(h.diagnostics(), expected);
}

}  // namespace
}  // namespace rzl
