// The console report and the listing file, walked over small sources with
// hand-made log entries. Expected texts follow the layout rules: numbered
// lines "  %4d. " plus a blank, marker lines "======>" plus a blank, message
// indents " *d* " or four blanks plus one, continuation 16 blanks plus one.
#include "diag/listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diag/errlog.h"
#include "diag_fixture.h"

namespace rzl {
namespace {

using test::begin_capture;
using test::end_capture;

struct Logged {
  int line;
  int column;
  const char* code;
  std::string context;
};

struct Result {
  Status status;
  std::string out;      // standard output
  std::string listing;  // the .LST file, empty without -l
};

// The summary as standard output shows it.
std::string summary(int errors) {
  std::string s = " \n       Compilation ended\n \n";
  if (errors == 0) return s + " No compiler detected errors\n";
  return s + " \n Number of compiler detected errors = " + std::to_string(errors) + " \n";
}

std::string page_header(int page) {
  std::string number = std::to_string(page);
  return " RZL Version 1.15" + std::string(18, ' ') + "Page " +
         std::string(4 - number.size(), ' ') + number + "\n";
}

// What ls_new_page writes: a line end before the first page, a form feed
// before the others, then a line with one blank, the header, an empty line.
std::string new_page(int page) {
  return std::string(page == 1 ? "\n" : "\f") + "\n \n" + page_header(page) + "\n";
}

std::string marker(std::initializer_list<std::pair<int, char>> marks) {
  std::string m(127, ' ');
  for (auto [pos, c] : marks) m[pos] = c;
  while (!m.empty() && m.back() == ' ') m.pop_back();
  return "======> " + m + "\n";
}

class ListingTest : public test::DiagTest {
 protected:
  Result run(const std::string& source_text, const std::vector<Logged>& entries,
             bool listing = false, int height = 70, int width = 80) {
    std::string path = write_file("t.RZL", source_text);
    EXPECT_EQ(er_log_open(path, static_cast<std::int16_t>(height),
                          static_cast<std::int16_t>(width), listing), 0);
    for (const Logged& e : entries)
      er_log(e.line, e.column, e.code, e.context);
    er_log_close();
    std::string log = er_log_name();
    begin_capture();
    Status st = ls_listing(path);
    Result r{st, end_capture(), ""};
    EXPECT_FALSE(std::filesystem::exists(log)) << "temporary log left behind";
    std::string lst = (dir / "t.LST").string();
    EXPECT_EQ(std::filesystem::exists(lst), listing);
    if (listing) r.listing = read_file(lst);
    return r;
  }
};

TEST_F(ListingTest, NoEntriesShowOnlyTheSummary) {
  Result r = run("a\nb\n", {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, summary(0));
}

TEST_F(ListingTest, TwoColumnsOfOneLine) {
  Result r = run("line one\nline two\nab cd ef gh ijk\nlast\n",
                 {{3, 12, "AN1002", "Y"}, {3, 5, "AN1002", "X"}});
  EXPECT_EQ(r.out,
            "     3.  ab cd ef gh ijk\n" +
                marker({{5, '1'}, {12, '2'}}) +
                " *1*     100 E Bad X\n"
                " *2*     100 E Bad Y\n" +
                summary(2));
}

TEST_F(ListingTest, TwoColumnsOfOneLineInTheListing) {
  Result r = run("line one\nline two\nab cd ef gh ijk\nlast\n",
                 {{3, 5, "AN1002", "X"}, {3, 12, "AN1002", "Y"}}, true);
  EXPECT_EQ(r.listing,
            new_page(1) +
                "     1.  line one\n"
                "     2.  line two\n"
                "     3.  ab cd ef gh ijk\n" +
                marker({{5, '1'}, {12, '2'}}) +
                " *1*     100 E Bad X\n"
                " *2*     100 E Bad Y\n"
                " \n"
                "     4.  last\n" +
                new_page(2) +
                " \n"
                "       Compilation ended\n"
                " \n"
                " \n"
                " \n"
                " Number of compiler detected errors = 2 \n");
}

TEST_F(ListingTest, SameColumnSharesItsDigitAndLinesAreWalkedInOrder) {
  Result r = run("x\nyy\nzzz\n",
                 {{1, 1, "AN1002", "a"}, {1, 1, "AN2002", "b"}, {3, 2, "AN1002", "c"}});
  EXPECT_EQ(r.out,
            "     1.  x\n" + marker({{1, '1'}}) +
                " *1*     100 E Bad a\n"
                " *1*     200 E b\n"
                "     3.  zzz\n" +
                marker({{2, '1'}}) + " *1*     100 E Bad c\n" + summary(3));
}

TEST_F(ListingTest, RecoveryMarkIsAStarBeforeTheColumnWithoutMessage) {
  Result r = run("one\nabcdefghijkl\n", {{2, 3, "AN1002", "q"}, {2, 10, "AN9991", ""}});
  EXPECT_EQ(r.out,
            "     2.  abcdefghijkl\n" + marker({{3, '1'}, {9, '*'}}) + " *1*     100 E Bad q\n" +
                summary(1));
}

TEST_F(ListingTest, OnlyNineMessagesOfALineAreShown) {
  std::vector<Logged> entries;
  for (int c = 1; c <= 11; ++c) entries.push_back({1, c, "AN1002", std::to_string(c)});
  Result r = run("&&&&&&&&&&&\n", entries);
  std::string want = "     1.  &&&&&&&&&&&\n" +
                     marker({{1, '1'}, {2, '2'}, {3, '3'}, {4, '4'}, {5, '5'}, {6, '6'},
                             {7, '7'}, {8, '8'}, {9, '9'}});
  for (int c = 1; c <= 9; ++c)
    want += " *" + std::to_string(c) + "*     100 E Bad " + std::to_string(c) + "\n";
  EXPECT_EQ(r.out, want + summary(11));
}

TEST_F(ListingTest, EntriesWithoutPositionFollowTheSource) {
  Result r = run("a\nb\n", {{0, 0, "AN9371", "L1"}, {2, 1, "AN1002", "b"}});
  EXPECT_EQ(r.out, "     2.  b\n" + marker({{1, '1'}}) + " *1*     100 E Bad b\n" +
                       " \n         937 W Label L1 never referenced\n" + summary(1));
}

TEST_F(ListingTest, EntryBeyondTheLastLine) {
  Result r = run("a\nb\n", {{5, 1, "AN1002", "z"}}, true);
  EXPECT_EQ(r.out, " \n         100 E Bad z\n" + summary(1));
  EXPECT_EQ(r.listing, new_page(1) + "     1.  a\n     2.  b\n \n         100 E Bad z\n" +
                           new_page(2) +
                           " \n       Compilation ended\n \n \n \n"
                           " Number of compiler detected errors = 1 \n");
}

TEST_F(ListingTest, EmptySource) {
  Result r = run("", {{1, 1, "AN2002", "nothing"}});
  EXPECT_EQ(r.out, " \n         200 E nothing\n" + summary(1));
}

TEST_F(ListingTest, LongLinesStayOneLineAndAreShownCut) {
  std::string longline(600, 'a');
  longline[599] = 'b';
  Result r = run(longline + "\nshort\n" + std::string(130, 'c') + "\n",
                 {{2, 3, "AN1002", "o"}, {3, 1, "AN1002", "c"}});
  EXPECT_EQ(r.out, "     2.  short\n" + marker({{3, '1'}}) + " *1*     100 E Bad o\n" +
                       "     3.  " + std::string(126, 'c') + "\n" + marker({{1, '1'}}) +
                       " *1*     100 E Bad c\n" + summary(2));
}

TEST_F(ListingTest, CarriageReturnBeforeLineEndAndMissingLastLineEnd) {
  Result r = run("ab\r\ncd", {{1, 2, "AN1002", "b"}, {2, 1, "AN1002", "c"}});
  EXPECT_EQ(r.out, "     1.  ab\n" + marker({{2, '1'}}) + " *1*     100 E Bad b\n" +
                       "     2.  cd\n" + marker({{1, '1'}}) + " *1*     100 E Bad c\n" +
                       summary(2));
}

TEST_F(ListingTest, LongMessageIsWrappedAtBlanks) {
  std::vector<std::string> words;
  for (int i = 0; i < 14; ++i) words.push_back("w" + std::to_string(10 + i) + "abcdefg");
  auto join = [&](int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += (i > from ? " " : "") + words[i];
    return s;
  };
  // Text "    200 E " + 153 characters + line end: 164 characters. The first
  // line takes up to 70, broken back to the blank before word 5; the next
  // ones up to 61 after the 16-blank indent.
  Result r = run("x\n", {{1, 1, "AN2002", join(0, 14)}});
  const std::string cont(17, ' ');
  EXPECT_EQ(r.out, "     1.  x\n" + marker({{1, '1'}}) + " *1*     200 E " + join(0, 5) + "\n" +
                       cont + join(5, 10) + "\n" + cont + join(10, 14) + "\n" + summary(1));
}

TEST_F(ListingTest, UnbrokenMessageBreaksInsideAWordAfterThirtyCharacters) {
  // No blank after position 9: the search for a blank stops at start + 29,
  // so every piece but the last holds exactly 30 characters.
  std::string word(100, 'k');
  Result r = run("x\n", {{1, 1, "AN2002", word}}, false, 70, 60);
  std::string text = "    200 E " + word + "\n";  // 111 characters
  std::string want = "     1.  x\n" + marker({{1, '1'}});
  want += " *1* " + text.substr(0, 30) + "\n";                 // 0..29
  want += std::string(17, ' ') + text.substr(30, 30) + "\n";  // 30..59
  want += std::string(17, ' ') + text.substr(60, 30) + "\n";  // 60..89
  want += std::string(17, ' ') + text.substr(90);             // 90..end, own line end
  EXPECT_EQ(r.out, want + summary(1));
}

TEST_F(ListingTest, PagesOfHeightTen) {
  std::string src;
  for (int i = 1; i <= 30; ++i) src += "l" + std::to_string(i) + "\n";
  Result r = run(src, {}, true, 10);
  // Split the listing into pages at the form feeds; list the numbered lines.
  std::vector<std::vector<int>> pages(1);
  std::size_t pos = 0;
  while (pos < r.listing.size()) {
    std::size_t eol = r.listing.find('\n', pos);
    std::string line = r.listing.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line[0] == '\f') pages.emplace_back();
    if (line.size() > 8 && line[6] == '.' && line.substr(0, 2) == "  ")
      pages.back().push_back(std::stoi(line.substr(0, 6)));
  }
  std::vector<std::vector<int>> want = {{1, 2}};
  for (int first = 3; first <= 30; first += 3) {
    std::vector<int> page;
    for (int n = first; n < first + 3 && n <= 30; ++n) page.push_back(n);
    want.push_back(page);
  }
  // The summary's five lines start page 12 and, counted like any other,
  // run over onto page 13 at their third line.
  want.push_back({});
  want.push_back({});
  EXPECT_EQ(pages, want);
  EXPECT_NE(r.listing.find(page_header(13)), std::string::npos);
  EXPECT_EQ(r.listing.find(page_header(14)), std::string::npos);
  EXPECT_EQ(r.listing.substr(r.listing.rfind('\f')),
            new_page(13) + " \n \n No compiler detected errors\n");
}

TEST_F(ListingTest, ListingSplitsLinesWiderThanThePageOnce) {
  std::string src = std::string(40, 'a') + "\n";
  Result r = run(src, {}, true, 70, 30);
  // Prefix "     1. " (8) + text 41 > 30: 21 characters, a line end, the rest.
  std::string want = new_page(1) + "     1.  " + std::string(21, 'a') + "\n" +
                     std::string(19, 'a') + "\n" + new_page(2);
  EXPECT_EQ(r.listing.substr(0, want.size()), want);
  // Standard output never splits.
  EXPECT_EQ(r.out, summary(0));
}

TEST_F(ListingTest, SourceThatCannotBeReopened) {
  std::string path = (dir / "gone.RZL").string();
  ASSERT_EQ(er_log_open(path, 70, 80, false), 0);
  er_log_close();
  std::string log = er_log_name();
  begin_capture();
  Status st = ls_listing(path);
  EXPECT_EQ(end_capture(), "Can't open" + path + "\n");
  EXPECT_NE(st, 0);
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(ListingTest, ListingFileThatCannotBeCreated) {
  std::string path = write_file("t.RZL", "x\n");
  std::filesystem::create_directory(dir / "t.LST");  // a folder in the way
  ASSERT_EQ(er_log_open(path, 70, 80, true), 0);
  er_log_close();
  begin_capture();
  Status st = ls_listing(path);
  EXPECT_EQ(end_capture(), "Can't open list file " + (dir / "t.LST").string() + "\n");
  EXPECT_NE(st, 0);
}

TEST_F(ListingTest, PositionBeforeTheFirstLineIsListedWithoutPlace) {
  // Line numbers wrap to negative values in sources beyond 32767 lines; such
  // an entry sorts first and cannot be placed: the walk must still end.
  Result r = run("a\nb\n", {{-5, 1, "AN1002", "x"}, {2, 1, "AN1002", "y"}}, true);
  EXPECT_EQ(r.out, " \n         100 E Bad x\n \n         100 E Bad y\n" + summary(2));
  EXPECT_NE(r.listing.find("     1.  a\n     2.  b\n"), std::string::npos);
}

TEST_F(ListingTest, LinesBeyond32767KeepTheirNumbers) {
  std::string src;
  for (int i = 1; i <= 40000; ++i) src += "s" + std::to_string(i) + "\n";
  Result r = run(src, {{39994, 2, "AN1002", "b"}, {32767, 1, "AN1002", "a"}});
  EXPECT_EQ(r.out, "  32767.  s32767\n" + marker({{1, '1'}}) + " *1*     100 E Bad a\n" +
                       "  39994.  s39994\n" + marker({{2, '1'}}) + " *1*     100 E Bad b\n" +
                       summary(2));
}

TEST_F(ListingTest, PageTooNarrowForAnyTextStillEnds) {
  Result r = run("abc\n", {{1, 2, "AN2002", "hello world"}}, true, 70, 5);
  // The listing cannot split the numbered line at all: it stays whole.
  EXPECT_NE(r.listing.find("     1.  abc\n"), std::string::npos);
  // The message comes out in small pieces, every character in order.
  std::size_t from = r.out.find(marker({{2, '1'}}));
  ASSERT_NE(from, std::string::npos);
  std::size_t to = r.out.find(summary(1));
  ASSERT_NE(to, std::string::npos);
  std::string pieces;
  for (char c : r.out.substr(from + marker({{2, '1'}}).size(), to - from))
    if (c != ' ' && c != '\n' && c != '*') pieces += c;
  EXPECT_EQ(pieces.substr(0, 15), "1200Ehelloworld");
}

TEST(LsListingName, LastExtensionOfTheFileNameReplaced) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"x.RZL", "x.LST"},
      {"x.rzl", "x.LST"},
      {"dir.old/x.RZL", "dir.old/x.LST"},  // a folder's point is not the file's
      {"v1.2/washer.RZL", "v1.2/washer.LST"},
      {"../src/x.RZL", "../src/x.LST"},
      {"./a.RZL", "./a.LST"},
      {"noext", "noext.LST"},
      {"d.old/noext", "d.old/noext.LST"},
      {"a.b.RZL", "a.b.LST"},              // only the last extension goes
      {".hidden", ".hidden.LST"},          // a leading point starts no extension
      {"dir/.RZL.RZL", "dir/.RZL.LST"},
      {"abcdefghijabcdefghijabcdefghijabcdefghij.RZL", "abcdefghijabcdefghijabcdefghijabcdefghij.LST"},
  };
  for (const Case& c : cases) EXPECT_EQ(ls_listing_name(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace rzl
