// The formatter: its layout rules, its check, and every module the project
// has formatted with comments scattered between the tokens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "base/sysdata.h"
#include "compile/format.h"

namespace rzl {
namespace {

namespace fs = std::filesystem;

class Format : public ::testing::Test {
 protected:
  // Runs once for the whole suite, as the compiler's tables are set up per process. The
  // environment variable is set before either initialising call, so both run with it in place.
  static void SetUpTestSuite() {
    setenv("ZANTOR_ERM", RZL_SOURCE_DIR "/erm", 1);
    sy_init_system_data();
    ASSERT_EQ(compile_start(), 0);
  }
};

// The expectation is not fatal: after a failure the text is still returned, and the caller's
// comparison adds its own message.
std::string formatted(const std::string& text) {
  const FormatResult r = format_module(text, FormatOptions{});
  EXPECT_EQ(r.status, FormatStatus::formatted) << r.reason << "\n" << text;
  return r.layout.text;
}

// The 0 expected here means that the compilation ran, not that the text is free of errors. Errors
// of the module are in out.diagnostics, and several tests below compile faulty texts on purpose.
Outcome compiled(const std::string& text) {
  CompileOptions options;
  options.want_tokens = true;
  options.want_object = true;
  Outcome out;
  EXPECT_EQ(compile_text(text, options, out), 0);
  return out;
}

// Only the codes are compared between two texts, because laying out a module moves the lines and
// columns of its diagnostics.
std::vector<std::string> codes(const Outcome& o) {
  std::vector<std::string> c;
  for (const Diagnostic& d : o.diagnostics) c.push_back(d.code);
  return c;
}

// The comments of a text, each as written, through the compiler's tokens.
std::vector<std::string> comments(const std::string& text) {
  const Outcome o = compiled(text);
  // Token lines count from 1, so entry 0 is a filler and entry 1 is the start of the text. For
  // "ab\ncd" the table is 0, 0, 3, and starts[2] is the offset of "cd".
  std::vector<std::size_t> starts{0, 0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  std::vector<std::string> out;
  for (const SourceToken& t : o.tokens)
    if (t.kind == TOKEN_COMMENT)
      out.push_back(text.substr(starts[t.line] + t.column - 1, static_cast<std::size_t>(t.end_column - t.column)));
  return out;
}

// Each rule of docs/format.md, on a module that shows it.
struct Rule {
  // Shown in the trace when the rule fails, so it should say which rule the pair is about.
  const char* name;
  const char* before;
  const char* after;
};

// Both texts of an entry are complete modules without syntax errors, since formatted() expects a
// layout for each. `after` has to be stable as well: the test formats the result again. A new
// entry is picked up without further changes.
const Rule RULES[] = {
    {"keywords in upper case, names as written",
     "geometry Module Arc1(float R := 10);\nbeginmodule\n  Arc_1pos(#1, vec(0, 0, 0), r);\nendModule\n",
     "GEOMETRY MODULE Arc1(FLOAT R := 10);\nBEGINMODULE\n  Arc_1pos(#1, vec(0, 0, 0), r);\nENDMODULE\n"},
    {"declarations at the start of their line, one per line",
     "MODULE m();\n   INT i;  FLOAT f, g;\n  CONSTANT INT n=3;\nBEGINMODULE\n;\nENDMODULE\n",
     "MODULE m();\nINT i;\nFLOAT f, g;\nCONSTANT INT n = 3;\nBEGINMODULE\n  ;\nENDMODULE\n"},
    {"declarators: bounds and lengths written close",
     "MODULE m(STRING s * 20 := \"a\" > \"Text\");\nVECTOR c( 0 : 12 );\nSTRING t(1 : 3) * 4;\n"
     "BEGINMODULE\n;\nENDMODULE\n",
     "MODULE m(STRING s*20 := \"a\" > \"Text\");\nVECTOR c(0:12);\nSTRING t(1:3)*4;\nBEGINMODULE\n  ;\nENDMODULE\n"},
    {"blocks indented by two per level, one statement per line",
     "MODULE m();\nINT i, k;\nBEGINMODULE\ni:=1; IF i>0 THEN FOR k:=1 TO 3 DO i:=i+k; ENDFOR; ELIF i<0 THEN\n"
     "i:=0; ELSE i:=2; ENDIF;\nENDMODULE\n",
     "MODULE m();\nINT i, k;\nBEGINMODULE\n  i := 1;\n  IF i > 0 THEN\n    FOR k := 1 TO 3 DO\n"
     "      i := i + k;\n    ENDFOR;\n  ELIF i < 0 THEN\n    i := 0;\n  ELSE\n    i := 2;\n  ENDIF;\nENDMODULE\n"},
    {"blanks: around operators and :=, after commas and the colon of named parameters, none inside "
     "parentheses, none after a sign",
     "GEOMETRY MODULE m();\nFLOAT a;\nBEGINMODULE\na:=-( a+2 )*3**2/( -a );\nARC_1POS(#1,VEC(a,-a,0),a:PEN=1,"
     "AFONT=0);\nIF NOT(a>=1)AND a<>2 OR a<=3 THEN a:=+a; ENDIF;\nENDMODULE\n",
     "GEOMETRY MODULE m();\nFLOAT a;\nBEGINMODULE\n  a := -(a + 2) * 3 ** 2 / (-a);\n"
     "  ARC_1POS(#1, VEC(a, -a, 0), a : PEN = 1, AFONT = 0);\n  IF NOT (a >= 1) AND a <> 2 OR a <= 3 THEN\n"
     "    a := +a;\n  ENDIF;\nENDMODULE\n"},
    {"labels at the start of their line",
     "MODULE m();\nINT i;\nBEGINMODULE\n  IF i > 0 THEN\n    GOTO done;\n  ENDIF;\n   done :i:=1;\n"
     "again:;\nGOTO again;\nENDMODULE\n",
     "MODULE m();\nINT i;\nBEGINMODULE\n  IF i > 0 THEN\n    GOTO done;\n  ENDIF;\ndone: i := 1;\n"
     "again: ;\n  GOTO again;\nENDMODULE\n"},
    {"a formal parameter list that does not fit: one parameter group a line, under the first",
     "GEOMETRY MODULE bolt(FLOAT len := 20 > \"Shank length\"; FLOAT dia := 8 > \"Shank diameter\"; "
     "INT sides := 6 > \"Sides\");\nBEGINMODULE\n;\nENDMODULE\n",
     "GEOMETRY MODULE bolt(FLOAT len := 20 > \"Shank length\";\n                     FLOAT dia := 8 > "
     "\"Shank diameter\";\n                     INT sides := 6 > \"Sides\");\nBEGINMODULE\n  ;\nENDMODULE\n"},
    {"an argument list that does not fit: broken after commas, under its first element",
     "GEOMETRY MODULE m();\nFLOAT long_name_a, long_name_b;\nBEGINMODULE\n  ARC_1POS(#1, VEC(long_name_a, "
     "long_name_b, long_name_a + long_name_b), long_name_a * long_name_b + long_name_a : PEN = 1, AFONT = 0);\n"
     "ENDMODULE\n",
     "GEOMETRY MODULE m();\nFLOAT long_name_a, long_name_b;\nBEGINMODULE\n"
     "  ARC_1POS(#1, VEC(long_name_a, long_name_b, long_name_a + long_name_b),\n"
     "           long_name_a * long_name_b + long_name_a : PEN = 1, AFONT = 0);\nENDMODULE\n"},
    {"at most one blank line kept between items, none at the start",
     "\n\nMODULE m();\n\n\n\nINT i;\nBEGINMODULE\n  i := 1;\n\n\n  i := 2;\nENDMODULE\n",
     "MODULE m();\n\nINT i;\nBEGINMODULE\n  i := 1;\n\n  i := 2;\nENDMODULE\n"},
    {"a statement's lines joined",
     "MODULE m();\nINT i;\nBEGINMODULE\n  i\n  :=\n\n  1\n  ;\nENDMODULE\n",
     "MODULE m();\nINT i;\nBEGINMODULE\n  i := 1;\nENDMODULE\n"},
    {"literals and strings as written",
     "MODULE m();\nFLOAT f; STRING s*9; REF r;\nBEGINMODULE\n  f := 1.50E+2 + .5 + 007;\n"
     "  s := \"a \"\"b\"\"  \";\n  r := #12.3;\nENDMODULE\n",
     "MODULE m();\nFLOAT f;\nSTRING s*9;\nREF r;\nBEGINMODULE\n  f := 1.50E+2 + .5 + 007;\n"
     "  s := \"a \"\"b\"\"  \";\n  r := #12.3;\nENDMODULE\n"},
    {"CR LF line ends kept, a final line end added",
     "MODULE m();\r\nINT i;\r\nBEGINMODULE\r\ni:=1;\r\nENDMODULE",
     "MODULE m();\r\nINT i;\r\nBEGINMODULE\r\n  i := 1;\r\nENDMODULE\r\n"},
    {"comments: on their own line at the indentation of what follows, after code one blank away",
     "! head\nMODULE m();   ! after the head\nINT i;\nBEGINMODULE\n   ! first\n  IF i > 0 THEN    ! why\n"
     "i := 1;\n      ! before ENDIF\n  ENDIF;\n! last\nENDMODULE\n! after\n",
     "! head\nMODULE m(); ! after the head\nINT i;\nBEGINMODULE\n  ! first\n  IF i > 0 THEN ! why\n"
     "    i := 1;\n    ! before ENDIF\n  ENDIF;\n  ! last\nENDMODULE\n! after\n"},
    {"a comment inside a statement breaks it; the rest goes under the list",
     "MODULE m();\nINT i;\nBEGINMODULE\n  OUTINT(i, ! the value\n  5, 3);\n  i := 1 + ! one\n  2;\nENDMODULE\n",
     "MODULE m();\nINT i;\nBEGINMODULE\n  OUTINT(i, ! the value\n         5, 3);\n  i := 1 + ! one\n"
     "      2;\nENDMODULE\n"},
    {"! rzlfmt: off ... ! rzlfmt: on keeps a region as written",
     "MODULE m();\nINT i;\nBEGINMODULE\ni:=1;\n  ! rzlfmt: off\ni   :=   2;\n   ! rzlfmt: on\ni:=3;\nENDMODULE\n",
     "MODULE m();\nINT i;\nBEGINMODULE\n  i := 1;\n  ! rzlfmt: off\ni   :=   2;\n   ! rzlfmt: on\n"
     "  i := 3;\nENDMODULE\n"},
    {"comments inside a region kept as written are written once, in it",
     "MODULE m();\nINT i;\nBEGINMODULE\n! rzlfmt: off\ni:=2; ! two\n! inside\n! rzlfmt: on\ni:=3;\nENDMODULE\n",
     "MODULE m();\nINT i;\nBEGINMODULE\n! rzlfmt: off\ni:=2; ! two\n! inside\n! rzlfmt: on\n  i := 3;\nENDMODULE\n"},
    {"a module name's pieces as written",
     "MODULE part_2 (); BEGINMODULE ; ENDMODULE\n", "MODULE part_2();\nBEGINMODULE\n  ;\nENDMODULE\n"},
};

TEST_F(Format, EachLayoutRule) {
  for (const Rule& rule : RULES) {
    SCOPED_TRACE(rule.name);
    const std::string out = formatted(rule.before);
    EXPECT_EQ(out, rule.after);
    // A second run must change nothing; otherwise a file would differ each time it is formatted.
    EXPECT_EQ(formatted(out), out) << "not a fixed point";
  }
}

TEST_F(Format, LatinOneCommentsAndNamesKeptByteForByte) {
  const std::string text =
      "MODULE m\xe5();\nINT \xe4r;\xc0! \xe9t\xe9 \xff\xfe  \nBEGINMODULE\n  \xe4r := 1;   !  caf\xe9\t\nENDMODULE\n";
  // The 255 byte ends the compiler's source: everything from it on is kept as it is.
  const std::string clean = "MODULE m\xe5();\nINT \xe4r; ! \xe9t\xe9\nBEGINMODULE\n  \xe4r := 1;   !  caf\xe9\t\nENDMODULE\n";
  // Uses the text without the \xc0 and the 255 byte, so the Latin-1 letters in names and comments
  // are tested on their own.
  const std::string out = formatted(clean);
  // The three blanks before the last comment shrink to one, while the two blanks after its '!' and
  // the tab at its end stay, because they are part of the comment.
  EXPECT_EQ(out, "MODULE m\xe5();\nINT \xe4r; ! \xe9t\xe9\nBEGINMODULE\n  \xe4r := 1; !  caf\xe9\t\nENDMODULE\n");
  EXPECT_EQ(comments(out), comments(clean));
  const FormatResult r = format_module(text, FormatOptions{});
  EXPECT_NE(r.status, FormatStatus::formatted);  // \xc0 is no character of the language
}

TEST_F(Format, EverythingFromAByte255OnKeptAsItIs) {
  const std::string text = "MODULE m();\nBEGINMODULE ;\nENDMODULE\xff  junk\n";
  // Only the part before the byte is laid out. It gets its final line end, and the byte with all
  // that follows is appended as it was, blanks included.
  EXPECT_EQ(formatted(text), "MODULE m();\nBEGINMODULE\n  ;\nENDMODULE\n\xff  junk\n");
}

TEST_F(Format, SyntaxErrorsAreNotLaidOut) {
  // A missing operand, a broken parameter list, a string left open and a character that starts no
  // token: errors of the parser and of the scanner both stop the layout.
  for (const char* text : {"MODULE m();\nBEGINMODULE\n  x := ;\nENDMODULE\n",
                           "MODULE m(;\nBEGINMODULE\nENDMODULE\n",
                           "MODULE m();\nSTRING s*4;\nBEGINMODULE\n  s := \"open\n;\nENDMODULE\n",
                           "MODULE m();\nBEGINMODULE\n  ?\nENDMODULE\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(format_module(text, FormatOptions{}).status, FormatStatus::syntax_error);
  }
}

// With the compilations in processes of their own, a syntax error is
// still reported in full (the text as compiled, each diagnostic with its
// place), and a module with other errors keeps its diagnostics.
TEST_F(Format, InProcessesOfTheirOwnTheDiagnosticsAreKeptInFull) {
  FormatOptions apart;
  apart.processes = true;
  const std::string broken = "MODULE m();\nBEGINMODULE\n  x := ;\nENDMODULE\n";
  const FormatResult s = format_module(broken, apart);
  // Fatal, like the next check, because diagnostics[0] is read right after them.
  ASSERT_EQ(s.status, FormatStatus::syntax_error);
  ASSERT_FALSE(s.compiled.diagnostics.empty());
  // "x := ;" is the third line. The place has to survive the way back from the other process.
  EXPECT_EQ(s.compiled.diagnostics[0].line, 3);
  EXPECT_EQ(s.compiled.source, broken);
  const std::string other = "MODULE m();\nINT i;\nBEGINMODULE\ni:=undeclared+1;\nENDMODULE\n";
  const FormatResult o = format_module(other, apart);
  // An undeclared name is no syntax error, so this module is laid out even though it does not
  // compile.
  ASSERT_EQ(o.status, FormatStatus::formatted) << o.reason;
  // Compared with a compilation in this process, so a diagnostic lost or reordered on the way
  // between the processes would show.
  EXPECT_EQ(codes(o.compiled), codes(compiled(other)));
  EXPECT_FALSE(o.compiled.diagnostics.empty());
}

TEST_F(Format, AModuleWithOtherErrorsKeepsItsDiagnostics) {
  // Three errors that are not of syntax: an undeclared name, a string assigned to an INT and a
  // GOTO to a label that doesn't exist.
  const std::string text = "MODULE m();\nINT i;\nBEGINMODULE\ni:=undeclared+1; i:=\"text\";\nGOTO nowhere;\nENDMODULE\n";
  const FormatResult r = format_module(text, FormatOptions{});
  ASSERT_EQ(r.status, FormatStatus::formatted) << r.reason;
  // Without this check, two empty lists would satisfy the comparison below.
  EXPECT_FALSE(r.compiled.diagnostics.empty());
  EXPECT_EQ(codes(compiled(r.layout.text)), codes(r.compiled));
  EXPECT_EQ(r.layout.text,
            "MODULE m();\nINT i;\nBEGINMODULE\n  i := undeclared + 1;\n  i := \"text\";\n  GOTO nowhere;\nENDMODULE\n");
}

// The check refuses what is not the same program, not every comment or not
// a fixed point, and says which.
TEST_F(Format, TheCheckRefusesAndTellsWhy) {
  const std::string text = "MODULE m();\nINT i; ! count\nBEGINMODULE\n  i := 1;\nENDMODULE\n";
  // Compiled once and shared by all cases, as the check takes the outcome of the source and has
  // only the layout left to judge.
  const Outcome before = compiled(text);
  struct Case {
    const char* after;
    // A fragment is enough: the test searches for it in the reason, so the wording around it may
    // change.
    const char* reason;  // "" when accepted
  };
  // Each layout after the first departs from the source in one respect: another value, a syntax
  // error, a comment altered, dropped or added, and blanks the formatter would remove. The last
  // one is the same program with the same comments, so only the fixed point rule can refuse it.
  const Case cases[] = {
      {"MODULE m();\nINT i; ! count\nBEGINMODULE\n  i := 1;\nENDMODULE\n", ""},
      {"MODULE m();\nINT i; ! count\nBEGINMODULE\n  i := 2;\nENDMODULE\n", "another object module"},
      {"MODULE m();\nINT i; ! count\nBEGINMODULE\n  i := ;\nENDMODULE\n", "other diagnostics"},
      {"MODULE m();\nINT i; ! Count\nBEGINMODULE\n  i := 1;\nENDMODULE\n", "every comment"},
      {"MODULE m();\nINT i;\nBEGINMODULE\n  i := 1;\nENDMODULE\n", "every comment"},
      {"MODULE m();\nINT i; ! count\nBEGINMODULE\n  i := 1; ! more\nENDMODULE\n", "every comment"},
      {"MODULE m();\nINT i; ! count\nBEGINMODULE\n    i   := 1;\nENDMODULE\n", "again changes it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const std::string reason = fmt_check_layout(text, before, c.after);
    if (*c.reason == '\0')
      EXPECT_EQ(reason, "");
    else
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// Pieces map source lines to the laid-out lines (range formatting).
TEST_F(Format, PiecesCoverTheirSourceLines) {
  const std::string text = "MODULE m();\nINT i;\nBEGINMODULE\ni:=1; ! one\n  ! alone\nIF i>0 THEN\ni:=\n2;\nENDIF;\nENDMODULE\n";
  const FormatResult r = format_module(text, FormatOptions{});
  ASSERT_EQ(r.status, FormatStatus::formatted);
  std::vector<std::string> seen;
  // The line numbers include both ends, while out_end is the offset just past the piece. The
  // expected texts show that a piece includes its indentation but not its line end.
  for (const FormatPiece& p : r.layout.pieces)
    seen.push_back(std::to_string(p.first_line) + "-" + std::to_string(p.last_line) + ":" +
                   r.layout.text.substr(p.out_begin, p.out_end - p.out_begin));
  const std::vector<std::string> want = {
      "1-1:MODULE m();", "2-2:INT i;", "3-3:BEGINMODULE", "4-4:  i := 1; ! one", "5-5:  ! alone",
      "6-6:  IF i > 0 THEN", "7-8:    i := 2;", "9-9:  ENDIF;", "10-10:ENDMODULE"};
  EXPECT_EQ(seen, want);
}

// ---- every module the project has ---------------------------------------------------

std::string read(const fs::path& p) {
  // Binary mode keeps CR LF line ends and Latin-1 bytes as they are in the file; both matter to
  // the comparisons.
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `text` with comments put between tokens at random: after a token on its
// line, or on a line of their own; each names its number and has Latin-1
// letters. Gives the comments in order.
std::string with_comments(const std::string& text, std::mt19937& random, std::vector<std::string>& added) {
  // The places come from the compiler's own tokens, so a comment never lands inside a string, a
  // number or a name.
  const Outcome o = compiled(text);
  std::vector<std::size_t> starts{0, 0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  std::string out;
  std::size_t at = 0;
  for (const SourceToken& t : o.tokens) {
    // Existing comments are passed over, as are tokens whose line number isn't in the table and
    // would index outside it.
    if (t.kind == TOKEN_COMMENT || t.line < 1 || static_cast<std::size_t>(t.line) >= starts.size()) continue;
    // Takes about one token in five, which leaves stretches without comments next to crowded ones.
    if (random() % 5 != 0) continue;
    // Offset of the first byte after the token. Columns count from 1 and end_column is already
    // past the token: for "INT" at the start of a line it is 4, which gives the line start plus 3.
    const std::size_t end = starts[t.line] + static_cast<std::size_t>(t.end_column - 1);
    // Stops at a place outside the text or before what was already copied, and at a byte 255,
    // behind which nothing is source any more. If there is no such byte, find gives npos, which is
    // never smaller than `end`.
    if (end > text.size() || end < at || text.find('\xff') < end) break;
    // Copies what lies between the last place and this one, the token included. `at` only moves
    // forward, so no byte of the source is lost or written twice.
    out.append(text, at, end - at);
    at = end;
    // The running number makes each comment unique, so the order check later can't confuse two of
    // them. The quotes and the semicolon would upset the scanner if the comment were ever read as
    // code.
    const std::string comment = "! c" + std::to_string(added.size()) + " \xe5\xe4\xf6 \"x\" ;";
    // Both forms end with a line end, because a comment runs to the end of its line and would
    // otherwise swallow the code that follows.
    out += random() % 2 == 0 ? " " + comment + "\n" : "\n" + comment + "\n";
    added.push_back(comment);
  }
  out.append(text, at, std::string::npos);
  return out;
}

TEST_F(Format, EveryModuleOfTheProjectWithCommentsBetweenItsTokens) {
  char folder[] = "/tmp/rzlfmt_modules_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  // The script copies the modules into one flat folder, which is why the loop below doesn't
  // descend into subfolders.
  const std::string gather = "python3 " RZL_TEST_DATA "/gather_modules.py " RZL_SOURCE_DIR " " + std::string(folder);
  ASSERT_EQ(std::system(gather.c_str()), 0);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  // A directory is listed in no particular order. Sorting, together with the fixed seed, gives
  // each file the same comments in every run, so a failure can be repeated.
  std::sort(files.begin(), files.end());
  // One generator serves all files in turn, so a module added to the project also changes the
  // comments of those sorted after it.
  std::mt19937 random(26);
  int laid_out = 0;
  int files_seen = 0;
  int with_errors = 0;
  int clean = 0;  // compiled to an object module
  bool bench_seen = false;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::vector<std::string> added;
    const std::string text = with_comments(read(file), random, added);
    const FormatResult r = format_module(text, FormatOptions{});
    // The same, with the compilations in processes of their own beside the
    // layout (for every fourth module: each starts two processes).
    if (files_seen++ % 4 == 0 || file.filename().string().rfind("bench_", 0) == 0) {
      FormatOptions apart;
      apart.processes = true;
      const FormatResult p = format_module(text, apart);
      EXPECT_EQ(p.status, r.status);
      // Status, reason, text and codes must agree: the option may change how the work is done, not
      // its result.
      EXPECT_EQ(p.reason, r.reason);
      EXPECT_EQ(p.layout.text, r.layout.text);
      EXPECT_EQ(codes(p.compiled), codes(r.compiled));
    }
    // Such modules have no layout to compare; they are left out of `laid_out`, whose lower bound
    // at the end keeps this from hiding too many.
    if (r.status == FormatStatus::syntax_error) continue;
    // The layout's tokens, read by the scanner alone, are the compiler's.
    {
      CompileOptions options;
      options.want_tokens = true;
      Outcome o;
      ASSERT_EQ(compile_text(text, options, o), 0);
      std::vector<SourceToken> scanned;
      ASSERT_EQ(scan_text(text, scanned), 0);
      // Fatal, because the loop uses the same index for both lists.
      ASSERT_EQ(scanned.size(), o.tokens.size());
      for (std::size_t k = 0; k < scanned.size(); ++k) {
        const SourceToken& a = scanned[k];
        const SourceToken& b = o.tokens[k];
        ASSERT_TRUE(a.line == b.line && a.column == b.column && a.end_column == b.end_column && a.kind == b.kind)
            << "token " << k << " at line " << b.line;
      }
    }
    ASSERT_EQ(r.status, FormatStatus::formatted) << r.reason << "\n" << text;
    const std::string& out = r.layout.text;
    // The same program, or the same diagnostics.
    const Outcome a = compiled(text);
    const Outcome b = compiled(out);
    // For a module that doesn't compile, the object alone may say little, so the codes are
    // compared as well.
    EXPECT_EQ(a.object, b.object);
    EXPECT_EQ(codes(a), codes(b));
    // Counts diagnostics of every kind, whereas `clean` asks for no errors and an object. A module
    // that has diagnostics but an error count of 0 and an object is counted in both.
    if (!a.diagnostics.empty()) ++with_errors;
    if (a.error_count == 0 && !a.object.empty()) ++clean;
    // A fixed point.
    EXPECT_EQ(format_module(out, FormatOptions{}).layout.text, out);
    // Every comment, as written, in order; the added ones among them.
    const std::vector<std::string> kept = comments(out);
    EXPECT_EQ(kept, comments(text));
    // Walks through the kept comments and moves on only when the next added one turns up. Reaching
    // added.size() proves that all are there in their order, with the module's own comments
    // allowed in between.
    std::size_t next = 0;
    for (const std::string& c : kept)
      if (next < added.size() && c == added[next]) ++next;
    EXPECT_EQ(next, added.size());
    ++laid_out;
    bench_seen = bench_seen || file.filename().string().rfind("bench_calls", 0) == 0;
  }
  fs::remove_all(folder);
  // The gathering found the project's modules, of every kind.
  EXPECT_GT(laid_out, 150);
  // These bounds keep the test from passing on a gathering that found too little, or modules of
  // one kind only.
  EXPECT_GT(with_errors, 10);
  EXPECT_GT(clean, 100);
  EXPECT_TRUE(bench_seen);
}

}  // namespace
}  // namespace rzl

namespace rzl {
namespace {

// docs/format.md shows each example before and after: the second block of
// each pair is what the formatter makes of the first.
TEST_F(Format, TheDocumentsExamplesAreWhatItMakes) {
  const std::string doc = read(fs::path(RZL_SOURCE_DIR) / "docs/format.md");
  std::vector<std::string> blocks;
  // Collects the text of each example block. The search resumes behind the closing fence, so that
  // fence can't be taken for the start of another block.
  for (std::size_t at = doc.find("```rzl\n"); at != std::string::npos; at = doc.find("```rzl\n", at)) {
    // Length of the opening fence with its line end, which puts `at` on the first byte of the
    // example.
    at += 7;
    const std::size_t end = doc.find("\n```", at);
    ASSERT_NE(end, std::string::npos);
    // Includes the line end before the closing fence, because the formatter's output ends with one
    // too.
    blocks.push_back(doc.substr(at, end + 1 - at));
    // Skips that line end and the three characters of the closing fence.
    at = end + 4;
  }
  // Blocks are paired by position, so a single example without its counterpart would shift all
  // pairs after it.
  ASSERT_EQ(blocks.size() % 2, 0u);
  ASSERT_GE(blocks.size(), 6u);
  for (std::size_t k = 0; k + 1 < blocks.size(); k += 2) {
    SCOPED_TRACE(blocks[k]);
    EXPECT_EQ(formatted(blocks[k]), blocks[k + 1]);
    // The examples must also be valid modules: not even a warning is accepted for the text shown
    // before formatting.
    EXPECT_TRUE(compiled(blocks[k]).diagnostics.empty());
  }
}

}  // namespace
}  // namespace rzl
