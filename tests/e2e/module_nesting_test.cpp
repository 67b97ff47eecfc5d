// Nesting far deeper than any written module: parentheses, call arguments,
// indices, conditions, IF and FOR statements nested tens of thousands of
// levels deep. The analyser stops descending at its nesting limit, reports
// AN9963 once for the outermost statement, skips the over-deep phrase and
// parses on; the run ends normally with its report. Nesting just below the
// limit compiles without a diagnostic.
//
// The sources are wrapped into short lines so that every position can be
// read from the console report's marker lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyser/analyser.h"
#include "compile_support.h"

namespace rzl::e2e_compile {
namespace {

const std::string HEAD =
    "MODULE deep();\n"
    "INT i, k(3); FLOAT f;\n"
    "BEGINMODULE\n";
// A later, independent error: parsing went on normally after the skip.
const std::string TAIL = "  i := 1 +;\nENDMODULE\n";

// `n` copies of `piece`, `per_line` of them on each line.
std::string wrapped(const std::string& piece, int n, int per_line) {
  std::string out;
  for (int k = 1; k <= n; ++k) {
    out += piece;
    if (k % per_line == 0 || k == n) out += "\n";
  }
  return out;
}

// Line and column of the k-th piece (from 1) of a wrapped block that starts
// on line `first_line`.
std::string at(int first_line, int k, int per_line, int piece_size, int offset = 0) {
  const int line = first_line + (k - 1) / per_line;
  const int column = ((k - 1) % per_line) * piece_size + 1 + offset;
  return std::to_string(line) + ":" + std::to_string(column);
}

const std::string LIMIT = std::to_string(AN_MAX_NESTING);
const std::string TOO_DEEP = " AN9963[" + LIMIT + "||]";
const std::string RESUMED = " AN9991";
const std::string OPERAND_EXPECTED = " AN9052[||]";

struct Case {
  const char* name;
  std::string source;
  std::vector<std::string> expected;  // empty: the module compiles cleanly
};

constexpr int L = AN_MAX_NESTING;

std::string position(int line, int column) {
  return std::to_string(line) + ":" + std::to_string(column);
}

// "  i := ((( ... 1 ))) ;" with `n` openers `piece` ("(", "COS(" or "k("),
// 100 characters of them a line: line 4 holds the target and ":=", the
// opener lines begin on line 5, then a line "1", the ')' lines (100 a
// line) and a line ";". The assignment's value is level 1 and the operand
// inside opener j level j + 1, so the operand inside opener L is the first
// too deep: it begins with opener L + 1 (or the "1" when there is none).
// The skip takes that operand whole and resumes at the ')' of opener L.
Case nested_operands(const char* name, const std::string& piece, int n) {
  const int size = static_cast<int>(piece.size());
  const int per_line = 100 / size;
  const int center = 5 + (n + per_line - 1) / per_line;
  const int close_first = center + 1;
  const int tail_line = close_first + (n + 99) / 100 + 1;
  const std::string target = piece == "COS(" ? "f" : "i";
  Case c{name, HEAD + "  " + target + " :=\n" + wrapped(piece, n, per_line) + "1\n" +
                   wrapped(")", n, 100) + ";\n" + TAIL,
         {}};
  if (n >= L) {
    c.expected = {(n > L ? at(5, L + 1, per_line, size) : position(center, 1)) + TOO_DEEP,
                  at(close_first, n - L + 1, 100, 1) + RESUMED};
  }
  c.expected.push_back(position(tail_line, 11) + OPERAND_EXPECTED);
  return c;
}

// "IF i = 1 THEN" nested `n` deep, 5 a line from line 4, then "i := 1;"
// and the ENDIFs, 10 a line. IF number j is level j, its condition one
// more and the comparison's operands one more: the left operand of IF
// number L - 1 is the first too deep (skipped to its '='). Everything
// inside is skipped without a further report, up to the matching ENDIFs.
Case ifs(int n) {
  const std::string piece = "IF i = 1 THEN ";
  const int size = static_cast<int>(piece.size());
  const int tail_line = 4 + (n + 4) / 5 + 1 + (n + 9) / 10;
  Case c{"ifs", HEAD + wrapped(piece, n, 5) + "i := 1;\n" + wrapped("ENDIF; ", n, 10) + TAIL,
         {}};
  if (n >= L - 1) {
    c.expected = {at(4, L - 1, 5, size, 5) + RESUMED, at(4, L - 1, 5, size, 3) + TOO_DEEP};
  }
  c.expected.push_back(position(tail_line, 11) + OPERAND_EXPECTED);
  return c;
}

// "FOR i := 1 TO 2 DO" nested `n` deep, 4 a line from line 4: FOR number j
// is level j and its bounds one more, so the start value of FOR number L
// is the first too deep (skipped to its TO).
Case fors(int n) {
  const std::string piece = "FOR i := 1 TO 2 DO ";
  const int size = static_cast<int>(piece.size());
  const int tail_line = 4 + (n + 3) / 4 + 1 + (n + 9) / 10;
  Case c{"fors", HEAD + wrapped(piece, n, 4) + "i := 1;\n" + wrapped("ENDFOR; ", n, 10) + TAIL,
         {}};
  if (n >= L) {
    c.expected = {at(4, L, 4, size, 11) + RESUMED, at(4, L, 4, size, 9) + TOO_DEEP};
  }
  c.expected.push_back(position(tail_line, 11) + OPERAND_EXPECTED);
  return c;
}

// "IF ((( ... i = 1 ))) THEN i := 1; ENDIF;": line 4 "IF", the `n` '('
// 100 a line from line 5, a line "i = 1", the ')' lines, "THEN i := 1;"
// and "ENDIF;". The IF is level 1, its condition 2, the condition inside
// '(' number j level j + 2 and the comparison's operands one more.
Case conditions(int n) {
  const int center = 5 + (n + 99) / 100;
  const int close_first = center + 1;
  const int tail_line = close_first + (n + 99) / 100 + 2;
  Case c{"conditions", HEAD + "IF\n" + wrapped("(", n, 100) + "i = 1\n" + wrapped(")", n, 100) +
                           "THEN i := 1;\nENDIF;\n" + TAIL,
         {}};
  if (n == L - 2) {
    // Only the comparison's left operand is too deep; skipped to its '='.
    c.expected = {position(center, 3) + RESUMED, position(center, 1) + TOO_DEEP};
  } else if (n >= L - 1) {
    // The condition inside '(' number L - 1 is too deep.
    c.expected = {(n >= L ? at(5, L, 100, 1) : position(center, 1)) + TOO_DEEP,
                  at(close_first, n - L + 2, 100, 1) + RESUMED};
  }
  c.expected.push_back(position(tail_line, 11) + OPERAND_EXPECTED);
  return c;
}

Case parentheses(int n) { return nested_operands("parentheses", "(", n); }
Case calls(int n) { return nested_operands("calls", "COS(", n); }
Case indices(int n) { return nested_operands("indices", "k(", n); }

// The report lists a line's resume marks before its messages. Each test
// works in folders of its own (`test`), since tests may run in parallel.
void check(const std::string& test, const Case& c, const std::string& options = "") {
  SCOPED_TRACE(c.name);
  const RunResult run = compile_text("nesting_" + test + "_" + c.name, "deep", c.source,
                                     options + "-pm 30000000");
  ASSERT_EQ(run.status, c.expected.empty() ? 0 : 1) << run.out.substr(0, 2000);
  EXPECT_NE(run.out.find("Compilation ended"), std::string::npos);
  EXPECT_EQ(diagnostics(run.out), c.expected) << run.out.substr(0, 3000);
}

TEST(Nesting, FarTooDeepIsReportedOnceAndParsingGoesOn) {
  for (const Case& c : {parentheses(100000), calls(20000), indices(20000), ifs(20000),
                        fors(20000), conditions(20000)}) {
    check("far", c);
  }
}

// One level beyond the limit is enough to be refused.
TEST(Nesting, OneLevelBeyondTheLimitIsRefused) {
  for (const Case& c : {parentheses(L), calls(L), indices(L), ifs(L - 1), fors(L),
                        conditions(L - 2), conditions(L - 1), conditions(L)}) {
    check("beyond", c);
  }
}

// The deepest nesting allowed compiles without a diagnostic (but the
// unrelated error of the tail), with -d so that the tree printer walks it.
TEST(Nesting, DeepestAllowedNestingCompiles) {
  for (const Case& c : {parentheses(L - 1), calls(L - 1), indices(L - 1), ifs(L - 2),
                        fors(L - 1), conditions(L - 3)}) {
    check("deepest", c, "-d ");
  }
}

// The analysis runs on a stack of its own: a shell that allows only a
// small stack changes nothing, at the limit or one level beyond it, for
// every construct that nests, and for a long ELIF chain ending in ELSE.
TEST(Nesting, SmallShellStackChangesNothing) {
  std::string elifs = "IF i = 0 THEN i := 0;\n";
  for (int k = 1; k <= 5000; ++k) elifs += "ELIF i = " + std::to_string(k) + " THEN i := 1;\n";
  elifs += "ELSE i := 2;\nENDIF;\n";
  const Case chain{"elifs", HEAD + elifs + "ENDMODULE\n", {}};
  for (const Case& c : {parentheses(L - 1), parentheses(L), calls(L - 1), calls(L), indices(L - 1),
                        indices(L), ifs(L - 2), ifs(L - 1), fors(L - 1), fors(L), conditions(L - 3),
                        conditions(L), chain}) {
    SCOPED_TRACE(c.name);
    const RunResult run = compile_text("nesting_small_stack_" + std::string(c.name), "deep",
                                       c.source, "-d -pm 30000000");
    const RunResult limited = compile_text("nesting_small_stack_" + std::string(c.name), "deep",
                                           c.source, "-d -pm 30000000", "ulimit -s 256; ");
    EXPECT_EQ(limited.status, c.expected.empty() ? 0 : 1) << limited.out.substr(0, 2000);
    EXPECT_EQ(diagnostics(limited.out), c.expected) << limited.out.substr(0, 3000);
    EXPECT_EQ(limited.out, run.out);
  }
}

// Each statement that nests too deeply is reported, each once.
TEST(Nesting, EveryTooDeepStatementIsReported) {
  const std::string deep = "  i :=\n" + wrapped("(", 2000, 100) + "1\n" + wrapped(")", 2000, 100) + ";\n";
  const RunResult run = compile_text("nesting_two", "deep", HEAD + deep + deep + "ENDMODULE\n");
  // Each assignment: "  i :=" on one line, 20 '(' lines, "1", 20 ')' lines
  // and ";"; the first from line 4, the second from line 47.
  const std::vector<std::string> expected = {
      at(5, L + 1, 100, 1) + TOO_DEEP, at(26, 2000 - L + 1, 100, 1) + RESUMED,
      at(48, L + 1, 100, 1) + TOO_DEEP, at(69, 2000 - L + 1, 100, 1) + RESUMED};
  EXPECT_EQ(diagnostics(run.out), expected) << run.out.substr(0, 3000);
}

// A constant folded from a chain of 100,000 subtractions and a long chain
// printed by -d: chains lean to the left as deep as they are long, but
// they are no nesting and compile cleanly, folded from the left.
TEST(Nesting, LongChainsAreNoNesting) {
  std::string chain = "300000";
  for (int k = 0; k < 100000; ++k) chain += (k % 20 == 0 ? "\n  - 2" : " - 2");
  const RunResult folded = compile_text(
      "nesting_chain_constant", "deep",
      "MODULE deep();\nCONSTANT INT c = " + chain + ";\nINT i;\nBEGINMODULE\n  i := c;\nENDMODULE\n",
      "-d -pm 30000000");
  EXPECT_TRUE(says_no_errors(folded.out)) << folded.out.substr(0, 2000);
  EXPECT_NE(folded.out.find("CONST INT c = 100000\n"), std::string::npos)
      << folded.out.substr(0, 2000);

  const RunResult dumped = compile_text("nesting_chain_dump", "deep",
                                        HEAD + "  i := " + chain + ";\nENDMODULE\n", "-d -pm 30000000");
  EXPECT_TRUE(says_no_errors(dumped.out)) << dumped.out.substr(0, 2000);
  // One BIN_EXPR line per '-', printed before the literals they join.
  std::size_t bin = 0;
  std::size_t last_bin = 0;
  for (std::size_t p = dumped.out.find("BIN_EXPR -"); p != std::string::npos;
       p = dumped.out.find("BIN_EXPR -", p + 1)) {
    ++bin;
    last_bin = p;
  }
  EXPECT_EQ(bin, 100000u);
  EXPECT_LT(last_bin, dumped.out.find("LIT INT 300000"));
}

}  // namespace
}  // namespace rzl::e2e_compile
