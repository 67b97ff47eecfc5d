// The console report and the listing file end to end, on fixture modules
// with lexical errors and the test message file. Each numbered line is
// "  %4d. " plus a blank and the source text, so source column c stands at
// output position 8 + c, exactly above marker position c ("======>" and a
// blank come first).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline_run.h"

namespace rzl::e2e_cmdline {
namespace {

std::string page_header(int page) {
  std::string number = std::to_string(page);
  return " RZL Version 1.15" + std::string(18, ' ') + "Page " +
         std::string(4 - number.size(), ' ') + number + "\n";
}

// Start of a listing page: a line end before the first page, a form feed
// before the others, a line with one blank, the header, an empty line.
std::string new_page(int page) {
  return std::string(page == 1 ? "\n" : "\f") + "\n \n" + page_header(page) + "\n";
}

// Copies the fixture into a fresh folder and compiles it there.
Outcome compile_fixture(const std::string& test, const std::string& fixture_name,
                        std::vector<std::string> options, fs::path* dir_out = nullptr) {
  fs::path dir = scratch(test);
  write_file(dir / fixture_name, read_file(fixture(fixture_name)));
  options.push_back(fixture_name);
  if (dir_out != nullptr) *dir_out = dir;
  return run_rzlc(dir, options, lex_erm());
}

const std::string LINE4 = "  p := VEC(0, 0, 0); & ARC_1POS(#1, p, r); $";
const std::string LINE5 = "  p := VEC(1, 2, 99999999999);";

// Errors in several lines and columns: the report lists only those lines.
std::string columns_report() {
  return "     4.  " + LINE4 + "\n" + marker({{22, '1'}, {44, '2'}}) +
         " *1*     100 E Illegal character &\n"
         " *2*     100 E Illegal character $\n"
         "     5.  " + LINE5 + "\n" + marker({{18, '1'}}) +
         " *1*     106 E Integer above MAXINT\n"
         "     6.  ENDMODULE ?\n" + marker({{11, '1'}}) +
         " *1*     100 E Illegal character ?\n" + summary(4);
}

TEST(ListingE2e, LexicalErrorsInSeveralLinesAndColumns) {
  fs::path dir;
  Outcome o = compile_fixture("columns", "lex_columns.RZL", {}, &dir);
  EXPECT_EQ(o.out, "\n\n" + columns_report() + "\n");
  EXPECT_EQ(o.status, 1);  // a module with errors fails the run
  EXPECT_FALSE(fs::exists(dir / "lexcol.RZO"));
}

TEST(ListingE2e, ListingFileHoldsEveryLine) {
  fs::path dir;
  Outcome o = compile_fixture("columns_lst", "lex_columns.RZL", {"-l"}, &dir);
  EXPECT_EQ(o.out, "\n\n" + columns_report() + "\n");
  EXPECT_EQ(read_file(dir / "lex_columns.LST"),
            new_page(1) +
                "     1.  GEOMETRY MODULE lexcol(FLOAT r := 10 > \"Radius\");\n"
                "     2.  VECTOR p;\n"
                "     3.  BEGINMODULE\n"
                "     4.  " + LINE4 + "\n" + marker({{22, '1'}, {44, '2'}}) +
                " *1*     100 E Illegal character &\n"
                " *2*     100 E Illegal character $\n"
                " \n"
                "     5.  " + LINE5 + "\n" + marker({{18, '1'}}) +
                " *1*     106 E Integer above MAXINT\n"
                " \n"
                "     6.  ENDMODULE ?\n" + marker({{11, '1'}}) +
                " *1*     100 E Illegal character ?\n"
                " \n" +
                new_page(2) +
                " \n"
                "       Compilation ended\n"
                " \n"
                " \n"
                " \n"
                " Number of compiler detected errors = 4 \n");
  // The temporary log is gone: only the source and the listing remain.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2);
}

TEST(ListingE2e, HundredAndFiftyErrorsAreCappedWithTheFullMarker) {
  // 50 illegal characters on each of lines 4, 5 and 6: the log keeps the
  // first 99 (50 of line 4, 49 of line 5) and the marker; 150 are counted.
  Outcome o = compile_fixture("cap", "lex_cap.RZL", {});
  const std::string amps(50, '&');
  std::string want = "\n\n     4.    p := VEC(0, 0, 0); " + amps + "\n" +
                     marker({{22, '1'}, {23, '2'}, {24, '3'}, {25, '4'}, {26, '5'}, {27, '6'},
                             {28, '7'}, {29, '8'}, {30, '9'}});
  for (int d = 1; d <= 9; ++d)
    want += " *" + std::to_string(d) + "*     100 E Illegal character &\n";
  want += "     5.    " + amps + "\n" +
          marker({{3, '1'}, {4, '2'}, {5, '3'}, {6, '4'}, {7, '5'}, {8, '6'}, {9, '7'},
                  {10, '8'}, {11, '9'}});
  for (int d = 1; d <= 9; ++d)
    want += " *" + std::to_string(d) + "*     100 E Illegal character &\n";
  want += " \n         998 E Too many errors\n" + summary(150) + "\n";
  EXPECT_EQ(o.out, want);
}

TEST(ListingE2e, PagingAndWidthOfTheListing) {
  fs::path dir;
  Outcome o = compile_fixture("paging", "lex_paging.RZL", {"-l", "-h12", "-w40"}, &dir);
  const std::string line4 = "     4.    p := VEC(0, 0, 0); &\n";
  const std::string mark = marker({{22, '1'}});
  const std::string message = " *1*     100 E Illegal character &\n";
  // Standard output never splits or pages.
  EXPECT_EQ(o.out, "\n\n" + line4 + mark + message + summary(1) + "\n");
  // Page height 12: the header lines count as 8, so a page holds 4 more
  // lines; line 1 (8 + 52 characters) is split after 40 and takes two.
  EXPECT_EQ(read_file(dir / "lex_paging.LST"),
            new_page(1) +
                "     1.  GEOMETRY MODULE lexpage(FLOAT r\n"
                " := 10 > \"Radius\");\n"
                "     2.  VECTOR p;\n"
                "     3.  BEGINMODULE\n" +
                new_page(2) + line4 + mark + message +
                " \n"
                "     5.  ENDMODULE\n" +
                new_page(3) +
                " \n"
                "       Compilation ended\n"
                " \n"
                " \n" +
                new_page(4) +
                " \n"
                " Number of compiler detected errors = 1 \n");
}

TEST(ListingE2e, LongMessagesAreWrappedAtThePageWidth) {
  // Page width 50: the first piece of a message holds up to 42 characters,
  // the next ones up to 33 behind 16 blanks, broken at the last blank but
  // never shorter than 30 characters.
  fs::path dir;
  Outcome o = compile_fixture("wrap", "lex_wrap.RZL", {"-w50"}, &dir);
  const std::string id = "abcdefghijklmnopqrstuvwxyzABCDEF";  // the first 32
  const std::string cont(17, ' ');
  const std::string message = " *1*     105 W Identifier longer than 32\n" + cont +
                              "characters, only the first ones\n" + cont + "count: " +
                              id.substr(0, 23) + "\n" + cont + id.substr(23) + "\n";
  EXPECT_EQ(o.out, "\n\n     2.  VECTOR " + id + "xyz;\n" + marker({{8, '1'}}) + message +
                       "     4.    " + id + "xyz := VEC(0, 0, 0);\n" + marker({{3, '1'}}) +
                       message + summary(0) + "\n");
  // Warnings do not count as errors: the object module is written.
  EXPECT_TRUE(fs::exists(dir / "lexwrap.RZO"));
}

TEST(ListingE2e, MessagesFoundWithoutAnySettingNextToTheProgram) {
  // The build tree lays out bin/rzlc and share/zantor/erm/AN.ERM like an
  // installation, so the shipped texts are found with ZANTOR_ERM unset.
  fs::path dir = scratch("default_erm");
  write_file(dir / "d.RZL", read_file(fixture("lex_paging.RZL")));
  Outcome o = run_rzlc(dir, {"d.RZL"});
  EXPECT_EQ(o.out.find("Can't open error message file"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(" *1*     100 E "), std::string::npos) << o.out;
}

TEST(ListingE2e, MissingMessageFileStillEndsWithTheSummary) {
  fs::path dir = scratch("no_erm");
  write_file(dir / "m.RZL", read_file(fixture("lex_paging.RZL")));
  Outcome o = run_rzlc(dir, {"m.RZL"}, (dir / "nothing").string());
  std::string name = (dir / "nothing").string() + "/AN.ERM";
  EXPECT_EQ(o.out, "\n\nCan't open error message file : " + name +
                       "\nError message = AN1002\n" + summary(1) + "\n");
  EXPECT_EQ(o.status, 1);
}

}  // namespace
}  // namespace rzl::e2e_cmdline
