// Whole compilations of small modules: the diagnostics the console report
// shows (code, position, context items) and whether an object module is
// written.
//
// Each case is a module source and the diagnostics expected in the report,
// in report order: by line, and within a line the '*' of a skip (AN9991)
// first, then the messages in column order (a '*' that would fall on a
// marker digit is not drawn, so a skip over a single one-character token
// right after the error shows no '*'). A position is given as a line
// and a piece of text on that line (its n-th occurrence), so columns follow
// from the source itself.
#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_support.h"

namespace rzl::e2e_compile {
namespace {

// One diagnostic the report must show, placed by searching the source instead of by a hand-counted
// column. For example {4, "L1", 2, "AN9212[L1||]"} on the line "L1: i := 1; L1: f := 2;" finds the
// second L1 at index 12 and so stands for "4:13 AN9212[L1||]".
struct Expect {
  int line;           // 0: no position (listed after the source)
  std::string token;  // text at the position
  int nth;            // its occurrence on the line, from 1
  // Compared literally with what diagnostics() returns, so the brackets and both bars are needed
  // even when the items are empty, as in "AN9172[;||]".
  std::string text;   // "CODE[item|item|item]", or "AN9991" for a '*'
};

// One row of the table, run as one test. The name must be unique among the rows: it names both the
// scratch folder and the test.
struct Case {
  const char* name;
  std::string source;
  // The order counts, because the whole list is compared element by element. In the source line
  // "L1: L2: i := 1;" the skip mark at column 15 therefore comes before the message at column 5.
  // An empty list demands a report without diagnostics.
  std::vector<Expect> expected;
  // True for rows without diagnostics as well. The same flag is the expected answer of
  // says_no_errors(), while the expected exit status is worked out from the codes in `expected`. A
  // new row has to keep the two in step: with an error code in the list, this is false.
  bool object_written;  // warnings only: the object module is written
};

// Splits the source so that element n - 1 is line n. Blank lines are kept as empty elements, since
// dropping one would shift every later line number.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no newline. After a final newline `line` is empty and nothing is
  // added, so "MODULE m();\nBEGINMODULE\n;\n" gives three lines, not four.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Turns the line, token and occurrence of an expectation into the "line:column" form that the
// diagnostics are compared in.
std::string position(const std::vector<std::string>& lines, const Expect& e) {
  if (e.line == 0) return "0:0";
  // The checked at() makes a row that names a line past the end of its source fail with an
  // exception instead of reading outside the vector.
  const std::string& text = lines.at(static_cast<std::size_t>(e.line - 1));
  std::size_t at = std::string::npos;
  std::size_t from = 0;
  for (int k = 0; k < e.nth; ++k) {
    at = text.find(e.token, from);
    // With too few occurrences `at` stays npos, which leads to the message below; without the
    // break, `from` would wrap to 0 and the search would start again from the front of the line.
    if (at == std::string::npos) break;
    // Moves on by one character, not by the token's length, so overlapping occurrences count
    // separately.
    from = at + 1;
  }
  // A mistake in the table gives a text that is no position, so the comparison fails and its
  // output names the token that was not found.
  if (at == std::string::npos) return "?:? (no '" + e.token + "' on the line)";
  // find() counts from 0 and the report's columns from 1, hence the + 1.
  return std::to_string(e.line) + ":" + std::to_string(at + 1);
}

// Declarations shared by the statement cases (lines 1 and 2); the body
// starts on line 4.
const std::string HEAD =
    "MODULE t();\n"
    "INT i, k(3); FLOAT f; STRING s*10; VECTOR p; REF r; CONSTANT INT c = 3;\n"
    "BEGINMODULE\n";
const std::string DRAWING_HEAD =
    "DRAWING MODULE t();\n"
    "INT i, k(3); FLOAT f; STRING s*10; VECTOR p; REF r; CONSTANT INT c = 3;\n"
    "BEGINMODULE\n";

std::string body(const std::string& lines) { return HEAD + lines + "ENDMODULE\n"; }

// The rows are built at run time in the order of definition, so HEAD, DRAWING_HEAD and body() have
// to stay above the table. The line numbers in rows built on a shared head count its three lines;
// a line added to a head would shift them all.
const std::vector<Case> CASES = {
    // ---- statement lists ----
    {"no_semicolon_before_endmodule", body("i := 1\n"),
     {{5, "ENDMODULE", 1, "AN9172[;||]"}}, false},
    {"empty_body_needs_a_statement", HEAD + "ENDMODULE\n",
     {{4, "ENDMODULE", 1, "AN9202[||]"}, {4, "ENDMODULE", 1, "AN9172[;||]"}}, false},
    {"lone_semicolon_is_an_empty_body", HEAD + ";\nENDMODULE\n", {}, true},
    {"if_without_statement", body("IF i > 0 THEN ENDIF;\n"),
     {{4, "ENDIF", 1, "AN9202[||]"}, {4, "ENDIF", 1, "AN9172[;||]"}}, false},
    {"if_with_empty_statement", body("IF i > 0 THEN ; ENDIF;\n"), {}, true},
    {"independent_errors_in_one_run",
     body("i := 1.5;\nFOR i := 1 TO 2.5 DO f := i; ENDFOR;\nSET(FOO = 1);\nGOTO L7;\n"
          "POI_FREE(#0, p);\nIF i f THEN ; ENDIF;\n"),
     {{4, "i", 1, "AN9252[<integer>|<float>|]"},
      {5, "2.5", 1, "AN9292[<integer>|<float>|]"},
      {6, "FOO", 1, "AN9182[FOO||]"},
      {8, "#0", 1, "AN9462[||]"},
      {9, "f", 1, "AN9262[||]"},
      {0, "", 0, "AN9362[L7||]"}},
     false},
    // ---- labels and GOTO ----
    {"goto_own_label", body("L1: GOTO L1;\n"), {}, true},
    {"goto_undefined_label", body("GOTO L9;\n"), {{0, "", 0, "AN9362[L9||]"}}, false},
    {"label_never_used_is_a_warning", body("L1: i := 1;\n"),
     {{0, "", 0, "AN9371[L1||]"}}, true},
    {"label_defined_twice", body("L1: i := 1; L1: f := 2;\nGOTO L1;\n"),
     {{4, "L1", 2, "AN9212[L1||]"}}, false},
    {"two_labels", body("L1: L2: i := 1;\nGOTO L1;\n"),
     {{4, ";", 1, "AN9991"}, {4, "L2", 1, "AN9202[||]"}}, false},
    {"label_named_like_a_variable", body("i: f := 1;\n"),
     {{4, "i", 1, "AN9212[i||]"}}, false},
    {"goto_to_a_variable", body("GOTO f;\n"), {{4, "f", 1, "AN9312[||]"}}, false},
    {"goto_without_label", body("GOTO 5;\n"),
     {{4, "5", 1, "AN9302[||]"}}, false},
    // ---- the dispatcher ----
    {"assignment_to_constant", body("c := 3;\n"),
     {{4, ";", 1, "AN9991"}, {4, "c", 1, "AN9242[c||]"}}, false},
    {"indexed_constant", body("c(1) := 3;\n"),
     {{4, ";", 1, "AN9991"}, {4, "c", 1, "AN9202[||]"}}, false},
    {"function_as_statement", body("VEC(1, 2, 3);\n"),
     {{4, ";", 1, "AN9991"}, {4, "VEC", 1, "AN9202[||]"}}, false},
    {"procedure_without_parentheses", body("CLEAR_GM;\n"),
     {{4, ";", 1, "AN9991"}, {4, "CLEAR_GM", 1, "AN9202[||]"}}, false},
    {"undeclared_name", body("x := 1;\n"),
     {{4, ";", 1, "AN9991"}, {4, "x", 1, "AN9242[x||]"}}, false},
    // ---- assignments ----
    {"float_takes_int", body("f := 1;\np := VEC(1, 2, 3);\ns := \"abc\";\nk(2) := i;\np.y := 2;\n"),
     {}, true},
    {"int_refuses_float", body("i := 1.5;\n"),
     {{4, "i", 1, "AN9252[<integer>|<float>|]"}}, false},
    {"vector_refuses_float", body("f := 1; p := f;\n"),
     {{4, "p", 1, "AN9252[<vector>|<float>|]"}}, false},
    {"missing_assign", body("k(1) 5;\n"), {{4, "5", 1, "AN9172[:=||]"}}, false},
    // ---- FOR ----
    {"for_loop", body("FOR i := 1 TO 10 STEP 2 DO f := i; ENDFOR;\n"), {}, true},
    {"for_float_variable", body("FOR f := 1 TO 10 DO i := 2; ENDFOR;\n"),
     {{4, ":=", 1, "AN9991"}, {4, "f", 1, "AN9282[||]"}}, false},
    {"for_float_limit", body("FOR i := 1 TO 2.5 DO f := i; ENDFOR;\n"),
     {{4, "2.5", 1, "AN9292[<integer>|<float>|]"}}, false},
    {"for_float_step", body("FOR i := 1 TO 5 STEP 0.5 DO f := i; ENDFOR;\n"),
     {{4, "0.5", 1, "AN9292[<integer>|<float>|]"}}, false},
    {"for_missing_do", body("FOR i := 1 TO 5 f := i; ENDFOR;\n"),
     {{4, "f", 1, "AN9272[DO||]"}}, false},
    {"for_missing_endfor", body("FOR i := 1 TO 5 DO f := i;\ni := 2;\n"),
     {{6, "ENDMODULE", 1, "AN9272[ENDFOR||]"}, {6, "ENDMODULE", 1, "AN9172[;||]"}}, false},
    // ---- IF and conditions ----
    {"if_elif_else",
     body("IF NOT i > 1 AND f < 2 OR (i = 3) THEN i := 1;\n"
          "ELIF s <> \"x\" THEN i := 2;\nELSE i := 3;\nENDIF;\n"),
     {}, true},
    {"missing_relational_operator", body("IF i f THEN ; ENDIF;\n"),
     {{4, "f", 1, "AN9262[||]"}}, false},
    {"not_after_or", body("IF i > 1 OR NOT i > 2 THEN ; ENDIF;\n"),
     {{4, ">", 2, "AN9991"}, {4, "NOT", 1, "AN9052[||]"}}, false},
    {"missing_then", body("IF i > 1 i := 2; ENDIF;\n"),
     {{4, "i", 2, "AN9272[THEN||]"}}, false},
    {"missing_endif", body("IF i > 1 THEN i := 2; ;\n"),
     {{5, "ENDMODULE", 1, "AN9272[ENDIF||]"}, {5, "ENDMODULE", 1, "AN9172[;||]"}}, false},
    {"string_comparison", body("IF s < \"x\" THEN ; ENDIF;\n"),
     {{4, "<", 1, "AN9012[<string>|<|<string>]"}}, false},
    // ---- procedure statements and named parameters ----
    {"set_named_parameters", body("SET(PEN = 2, LEVEL = 10);\nSET(pen = 2);\nSET(LDASHL = 2);\n"),
     {}, true},
    {"set_wrong_value_type", body("SET(PEN = 2.5);\n"),
     {{4, "PEN", 1, "AN9192[<integer>|<float>|]"}}, false},
    {"set_unknown_name", body("SET(FOO = 1);\n"), {{4, "FOO", 1, "AN9182[FOO||]"}}, false},
    {"set_text_size_in_geometry", body("SET(TSIZE = 5.0);\n"),
     {{4, "TSIZE", 1, "AN9402[TSIZE||]"}}, false},
    {"set_text_size_in_drawing", DRAWING_HEAD + "SET(TSIZE = 5.0);\nSET_BASIC(TFONT = 1);\nENDMODULE\n",
     {}, true},
    {"point_refuses_line_font",
     body("POI_FREE(#1, VEC(0, 0, 0) : PEN = 2, LFONT = 1, LEVEL = 3);\n"),
     {{4, "LFONT", 1, "AN9412[LFONT||]"}}, false},
    {"line_refuses_arc_font", body("LIN_FREE(#2, p, p : AFONT = 1, LFONT = 2);\n"),
     {{4, "AFONT", 1, "AN9412[AFONT||]"}}, false},
    {"line_takes_line_font", body("LIN_FREE(#2, p, p : LFONT = 1, LDASHL = 2.0);\n"), {}, true},
    {"both_refusals", body("POI_FREE(#3, p : TSIZE = 1.0);\n"),
     {{4, "TSIZE", 1, "AN9402[TSIZE||]"}, {4, "TSIZE", 1, "AN9412[TSIZE||]"}}, false},
    {"procedure_arguments", body("OS(\"ls\", 1);\nCLEAR_GM();\n"), {}, true},
    {"procedure_argument_type", body("OS(1);\n"),
     {{4, "OS", 1, "AN9112[1|<string>|<integer>]"}}, false},
    // ---- identities ----
    {"identity_zero", body("POI_FREE(#0, p);\n"), {{4, "#0", 1, "AN9462[||]"}}, false},
    {"identity_global", body("POI_FREE(##5, p);\n"), {{4, "##5", 1, "AN9452[||]"}}, false},
    {"identity_with_order", body("POI_FREE(#5.1, p);\n"), {{4, "#5.1", 1, "AN9392[||]"}}, false},
    {"identity_twice", body("POI_FREE(#5, p);\nPOI_FREE(#5, p);\n"),
     {{5, "#5", 1, "AN9352[||]"}}, false},
    {"identity_missing", body("POI_FREE(p);\n"),
     {{4, "POI_FREE", 1, "AN9072[||]"},
      {4, "p", 1, "AN9122[||]"},
      {4, ")", 1, "AN9172[,||]"},
      {4, ";", 1, "AN9172[)||]"}},
     false},
    {"geometry_argument_count", body("ARC_1POS(#1, p);\n"),
     {{4, "ARC_1POS", 1, "AN9072[||]"}}, false},
    {"geometry_argument_number", body("ARC_1POS(#1, p, \"r\");\n"),
     {{4, "ARC_1POS", 1, "AN9112[3|<float>|<string>]"}}, false},
    {"reference_before_definition", body("r := #5;\nPOI_FREE(#5, p);\n"),
     {{4, "#5", 1, "AN9161[5||]"}}, true},
    {"reference_never_defined", body("r := #7;\n"), {{4, "#7", 1, "AN9381[7||]"}}, true},
    // ---- PART ----
    {"part_literal_names",
     "MODULE t();\nINT BOLT; STRING s*10; REF r;\nBEGINMODULE\n"
     "PART(#3, BOLT(10, 2.5));\nPART(#4, s, (10, 2.5));\nPART(#5, BOLT(10), r : PEN = 2);\n"
     "PART(#6, s + \"x\", ());\nENDMODULE\n",
     {}, true},
    {"part_name_expression_without_comma", body("PART(#5, s);\n"),
     {{4, ")", 1, "AN2282[||]"},
      {4, ";", 1, "AN9172[(||]"},
      {4, ";", 1, "AN9172[)||]"},
      {4, ";", 1, "AN9172[)||]"}},
     false},
    {"part_name_not_a_string", body("PART(#7, 5, (1));\n"),
     {{4, "5", 1, "AN9292[<string>|<integer>|]"}}, false},
    {"part_own_argument_checked", body("PART(#9, BOLT(10), 5);\n"),
     {{4, "PART", 1, "AN9112[2|<reference>|<integer>]"}}, false},
    // ---- module head and parameters ----
    {"name_with_integer_piece", "MODULE 2 D_PART();\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "(", 1, "AN2291[2D_PART||]"}}, true},
    {"name_with_leading_zeros", "MODULE 007x();\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "(", 1, "AN2291[7x||]"}}, true},
    {"name_with_leading_underscore", "MODULE _abc();\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "(", 1, "AN2291[_abc||]"}}, true},
    {"name_too_long", "MODULE abcdefghijk();\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "(", 1, "AN2302[abcdefghijk||]"}}, false},
    {"name_missing", "MODULE ();\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "(", 1, "AN2022[Unknown||]"}}, false},
    {"module_keyword_missing", "GEOMETRY m();\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "m", 1, "AN2012[||]"}, {1, "(", 1, "AN2022[Unknown||]"}}, false},
    {"attribute_and_type", "MACRO DRAWING MODULE m();\nBEGINMODULE\n;\nENDMODULE\n", {}, true},
    {"parameters",
     "MODULE m(INT n := 3 > \"Number\"; FLOAT f := 2, g; VAR INT a(5); STRING t*8 := \"x\";\n"
     "  VECTOR v := VEC(1, 2, 3) > \"Point\"; REF q);\nBEGINMODULE\n;\nENDMODULE\n",
     {}, true},
    {"string_default_of_int", "MODULE m(STRING t*8 := 1);\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "1", 1, "AN2123[||]"}}, false},
    {"array_value_parameter", "MODULE m(INT a(5));\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "a", 1, "AN2223[||]"}}, false},
    {"prompt_not_a_string", "MODULE m(INT n > 5);\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "5", 1, "AN2233[||]"}}, false},
    {"file_parameter_needs_var", "MODULE m(FILE f);\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "FILE", 1, "AN2263[||]"},
      {1, "FILE", 1, "AN2272[||]"},
      {1, "FILE", 1, "AN2032[||]"},
      {1, ")", 1, "AN2142[||]"}},
     false},
    {"var_without_type", "MODULE m(VAR n);\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "n", 1, "AN2213[||]"}}, false},
    {"missing_close_parenthesis",
     "MODULE m(INT n;\nFLOAT x;\nBEGINMODULE\nx := n;\nENDMODULE\n",
     {{3, "BEGINMODULE", 1, "AN2263[||]"}, {3, "BEGINMODULE", 1, "AN2032[||]"}}, false},
    {"missing_open_parenthesis", "MODULE m INT n);\nBEGINMODULE\n;\nENDMODULE\n",
     {{1, "INT", 1, "AN2072[||]"}}, false},
    {"missing_semicolon_after_head", "MODULE m()\nBEGINMODULE\n;\nENDMODULE\n",
     {{2, "BEGINMODULE", 1, "AN2032[||]"}}, false},
    {"text_after_endmodule", "MODULE m();\nBEGINMODULE\n;\nENDMODULE x y\n",
     {{4, "x", 1, "AN2052[||]"}, {0, "", 0, "AN9991[||]"}}, false},
    {"missing_endmodule", "MODULE m();\nBEGINMODULE\n;\n",
     {{0, "", 0, "AN9202[||]"}, {0, "", 0, "AN2062[||]"}}, false},
    {"statement_before_beginmodule", "MODULE m();\nINT i;\ni := 1;\nBEGINMODULE\n;\nENDMODULE\n",
     {{3, "i", 1, "AN2043[||]"}, {4, "BEGINMODULE", 1, "AN9991"}}, false},
};

// GoogleTest finds this overload through the namespace of Case, so it must stay beside the struct.
// Without it a failing test would print the parameter as raw bytes instead of the row's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReportTest : public ::testing::TestWithParam<Case> {};

// Compiles one row's source in a folder of its own, then checks the exit status, the full list of
// diagnostics, the presence of an object module and the closing verdict of the report.
TEST_P(ReportTest, DiagnosticsAndObjectModule) {
  const Case& c = GetParam();
  const fs::path dir = scratch_dir(std::string("report_") + c.name);
  write_file(dir / "src.RZL", c.source);
  const RunResult run = run_rzlc(dir, "src.RZL");
  // Errors (severity digit 2 or more) fail the run; warnings do not.
  const bool errors = std::any_of(c.expected.begin(), c.expected.end(), [](const Expect& e) {
    // A bare "AN9991" has no bracket; find() then gives npos and substr() takes the whole text as
    // the code.
    const std::size_t bracket = e.text.find('[');
    const std::string code = e.text.substr(0, bracket);
    // The sixth character is the severity digit: AN9371 ends in 1 and is a warning, AN9252 ends in
    // 2 and is an error. The skip mark AN9991 also ends in 1, so it does not make a run fail by
    // itself. The length test guards the index.
    return code.size() == 6 && code[5] >= '2';
  });
  // A wrong status ends the test here, before the lists are compared; the console output is
  // attached to explain it.
  ASSERT_EQ(run.status, errors ? 1 : 0) << run.out;

  const std::vector<std::string> lines = split_lines(c.source);
  std::vector<std::string> expected;
  for (const Expect& e : c.expected) expected.push_back(position(lines, e) + " " + e.text);
  EXPECT_EQ(diagnostics(run.out), expected) << run.out;

  // Searches by extension because the object is named after the module, such as t or m, and not
  // after src.RZL. This also catches an object written under an unexpected name.
  bool any_object = false;
  for (const auto& file : fs::directory_iterator(dir)) {
    if (file.path().extension() == ".RZO") any_object = true;
  }
  EXPECT_EQ(any_object, c.object_written) << run.out;
  EXPECT_EQ(says_no_errors(run.out), c.object_written) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Modules, ReportTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // The row's name becomes the end of the test's name, so a single row
                           // can be picked with a filter. GoogleTest requires these names to be
                           // unique and accepts only letters, digits and underscores in them.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace rzl::e2e_compile
