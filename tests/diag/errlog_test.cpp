// The error log: counting, the cap, sorting by position, message lookup
// and expansion, and the temporary file's life.
#include "diag/errlog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diag_fixture.h"

namespace rzl {
namespace {

using test::begin_capture;
using test::end_capture;

// One log entry as er_log_message hands it back, kept so that a test can compare the whole
// sequence at once.
struct Entry {
  int line;
  int column;
  std::string text;
};

// Gives each test a one-line source in the private folder. The log itself is reached through free
// functions, so its state is shared by the whole process, and a test must open a log before it
// adds entries.
class ErrlogTest : public test::DiagTest {
 protected:
  std::string source;

  void SetUp() override {
    // The base class creates the folder that write_file needs, so it has to run first.
    DiagTest::SetUp();
    source = write_file("x.RZL", "\n");
  }
  void TearDown() override {
    // Finishing comes before the folder is removed, because the log usually lies in that folder,
    // and it keeps an open log from reaching the next test.
    er_log_finish();
    DiagTest::TearDown();
  }

  // A failed assertion here leaves only this helper; the calling test runs on.
  void open() { ASSERT_EQ(er_log_open(source, 70, 80, false), 0); }

  // All entries in position order, until er_log_message gives non-zero.
  std::vector<Entry> fetch_all(Status* last = nullptr) {
    // Entry numbers start at 1. Any non-zero status ends the loop, a failed text lookup as well as
    // the end of the log, so callers check the size or ask for the last status.
    std::vector<Entry> out;
    for (int k = 1;; ++k) {
      // -1 is no expected position, so a lookup that succeeds without setting line and column
      // shows up in the comparison.
      std::int32_t line = -1, column = -1;
      std::string text;
      Status st = er_log_message(k, line, column, text);
      if (st != 0) {
        if (last != nullptr) *last = st;
        return out;
      }
      out.push_back({line, column, text});
    }
  }
};

TEST_F(ErrlogTest, EntriesComeBackSortedByPositionStably) {
  open();
  er_log(5, 3, "AN1002", "a");
  er_log(2, 0, "AN1002", "b");
  er_log(2, 7, "AN1002", "c");
  er_log(0, 0, "AN1002", "d");
  er_log(2, 7, "AN1002", "e");
  ASSERT_EQ(er_log_close(), 0);
  Status last = 0;
  std::vector<Entry> got = fetch_all(&last);
  EXPECT_EQ(last, ER_NO_ENTRY);
  ASSERT_EQ(got.size(), 5u);
  const Entry want[] = {{2, 7, "    100 E Bad c\n"}, {2, 7, "    100 E Bad e\n"},
                        {2, 0, "    100 E Bad b\n"}, {5, 3, "    100 E Bad a\n"},
                        {0, 0, "    100 E Bad d\n"}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].line, want[i].line) << i;
    EXPECT_EQ(got[i].column, want[i].column) << i;
    EXPECT_EQ(got[i].text, want[i].text) << i;
  }
}

TEST_F(ErrlogTest, OneEntryAndNoSecond) {
  open();
  er_log(1, 4, "AN2002", "z");
  er_log_close();
  std::int32_t line = 0, column = 0;
  std::string text;
  EXPECT_EQ(er_log_message(1, line, column, text), 0);
  // The code splits into number and severity: AN2002 gives message 200 with severity 2, shown as
  // E. Its text is the context item alone.
  EXPECT_EQ(text, "    200 E z\n");
  EXPECT_EQ(er_log_message(2, line, column, text), ER_NO_ENTRY);
  EXPECT_EQ(er_log_message(0, line, column, text), ER_NO_ENTRY);
}

TEST_F(ErrlogTest, WarningsAreLoggedButNotCounted) {
  open();
  // The last digit of the code is the severity. 1 is a warning, so these two calls raise the
  // record count but not the error count.
  er_log(1, 1, "AN1051", "abc");
  er_log(2, 1, "AN1051", "def");
  EXPECT_EQ(er_error_count(), 0);
  EXPECT_EQ(er_record_count(), 2);
  er_log(3, 1, "AN1002", "&");
  EXPECT_EQ(er_error_count(), 1);
  er_log_close();
  std::vector<Entry> got = fetch_all();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text, "    105 W Long abc\n");  // severity 1 shows as W
  EXPECT_EQ(got[2].text, "    100 E Bad &\n");     // 2 and more show as E
}

TEST_F(ErrlogTest, HundredthEntryBecomesTheFullMarkerAndErrorsKeepCounting) {
  open();
  for (int i = 1; i <= 150; ++i) {
    Status st = er_log(static_cast<std::int16_t>(i), 2, "AN1002", "&");
    // The hundredth call still returns 0 although its own entry is not kept; from the 101st on the
    // status is -1.
    EXPECT_EQ(st, i < 100 ? 0 : (i == 100 ? 0 : -1)) << i;
  }
  EXPECT_EQ(er_error_count(), 150);
  EXPECT_EQ(er_record_count(), 100);
  er_log_close();
  std::vector<Entry> got = fetch_all();
  // Must stop the test when it fails, since the checks below index up to 99.
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(got[i].line, i + 1);
  EXPECT_EQ(got[99].line, 0);
  EXPECT_EQ(got[99].column, 0);
  EXPECT_EQ(got[99].text, "    998 E Full\n");
  // The log file holds exactly the hundred records.
  EXPECT_EQ(std::filesystem::file_size(er_log_name()), 100 * ER_RECORD_SIZE);
}

TEST_F(ErrlogTest, ErrorCountStopsAtItsLargestValueInsteadOfWrapping) {
  open();
  // 33000 calls go past 32767, the largest 16-bit signed value. All but the first hundred only
  // raise the count.
  for (int i = 0; i < 33000; ++i) er_log(1, 1, "AN1002", "&");
  EXPECT_EQ(er_error_count(), 32767);
}

TEST_F(ErrlogTest, ContextIsCutAt254Characters) {
  open();
  std::string long_context(300, 'q');
  er_log(1, 1, "AN2002", long_context);
  er_log_close();
  std::vector<Entry> got = fetch_all();
  ASSERT_EQ(got.size(), 1u);
  // The prefix takes 10 characters, so 245 of the 300 remain, and the line end of the message is
  // cut off too.
  EXPECT_EQ(got[0].text, "    200 E " + std::string(245, 'q'));  // 255 in all
  EXPECT_EQ(got[0].text.size(), 255u);
}

TEST_F(ErrlogTest, LogLiesNextToTheSourceNamedAfterIt) {
  open();
  std::filesystem::path log = er_log_name();
  EXPECT_EQ(log.parent_path(), dir);
  std::string name = log.filename().string();
  // Two characters for "x." and six that replace the XXXXXX of the name pattern.
  ASSERT_EQ(name.size(), 8u);
  EXPECT_EQ(name.substr(0, 2), "x.");
  EXPECT_NE(name.substr(2), "XXXXXX");
  EXPECT_TRUE(std::filesystem::exists(log));
  // Two logs of the same source never share a name.
  std::string first = er_log_name();
  // The first name was copied beforehand, because er_log_name gives the new log's name after this
  // call.
  ASSERT_EQ(er_log_open(source, 70, 80, false), 0);
  EXPECT_NE(er_log_name(), first);
  std::filesystem::remove(first);
}

TEST_F(ErrlogTest, FinishDeletesTheLog) {
  open();
  er_log(1, 1, "AN1002", "&");
  er_log_close();
  std::string name = er_log_name();
  ASSERT_TRUE(std::filesystem::exists(name));
  begin_capture();
  EXPECT_EQ(er_log_finish(), 0);
  EXPECT_EQ(end_capture(), "");
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(ErrlogTest, UnwritableSourceFolderPutsTheLogIntoTheTemporaryFolder) {
  std::string tmp = (dir / "tmp").string();
  std::filesystem::create_directory(tmp);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  begin_capture();
  // The folder "missing" is never created, so the log cannot lie next to the source and TMPDIR
  // decides its place.
  Status st = er_log_open((dir / "missing" / "y.RZL").string(), 70, 80, false);
  std::string out = end_capture();
  ::unsetenv("TMPDIR");
  // Checked only after the capture has ended and TMPDIR is unset, so that a failure here leaves
  // neither behind for later tests.
  ASSERT_EQ(st, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(std::filesystem::path(er_log_name()).parent_path(), tmp);
  EXPECT_EQ(std::filesystem::path(er_log_name()).filename().string().substr(0, 2), "y.");
  er_log(3, 4, "AN1002", "#");
  er_log_close();
  std::vector<Entry> got = fetch_all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "    100 E Bad #\n");
}

TEST_F(ErrlogTest, NoFolderForTheLogAtAll) {
  std::string missing = (dir / "missing").string();
  ::setenv("TMPDIR", (dir / "nowhere").c_str(), 1);
  begin_capture();
  Status st = er_log_open(missing + "/y.RZL", 70, 80, false);
  std::string out = end_capture();
  ::unsetenv("TMPDIR");
  EXPECT_EQ(st, -2);
  // The report names the place next to the source, not the temporary folder tried as well, and
  // shows the pattern with its XXXXXX unfilled.
  EXPECT_EQ(out, "Can not open log file " + missing + "/y.XXXXXX.\n");
  // Entries cannot be kept, but errors still count so no module is written.
  EXPECT_EQ(er_log(1, 1, "AN1002", "&"), -2);
  EXPECT_EQ(er_error_count(), 1);
  er_log_close();
  std::int32_t line = 0, column = 0;
  std::string text;
  begin_capture();
  EXPECT_EQ(er_log_message(1, line, column, text), ER_NO_ENTRY);
  EXPECT_EQ(er_log_finish(), 0);  // nothing to delete, nothing reported
  EXPECT_EQ(end_capture(), "");
}

TEST_F(ErrlogTest, MissingMessageFileIsReportedAtEachLookup) {
  ::setenv("ZANTOR_ERM", (dir / "none").c_str(), 1);
  open();
  er_log(1, 1, "AN1002", "&");
  er_log_close();
  std::int32_t line = 0, column = 0;
  std::string text;
  std::string name = (dir / "none" / "AN.ERM").string();
  begin_capture();
  // The entry exists but its text cannot be had, which gives -2 and not ER_NO_ENTRY. The second
  // call prints the report again.
  EXPECT_EQ(er_log_message(1, line, column, text), -2);
  EXPECT_EQ(er_log_message(1, line, column, text), -2);
  EXPECT_EQ(end_capture(), "Can't open error message file : " + name +
                               "\nError message = AN1002\n"
                               "Can't open error message file : " + name +
                               "\nError message = AN1002\n");
}

// A message file that is no regular text file is never waited on nor read
// without end; every entry still comes by code, place and context, and the
// console's line of failure is that of the first one.
TEST_F(ErrlogTest, MessageFileThatGivesNoTextsLeavesTheEntriesWhole) {
  struct Case {
    std::string what;
    std::string make;  // shell commands run in the message folder
    std::string failure;
  };
  // The folder is set below with a trailing slash, yet the reported name must hold just one slash
  // before AN.ERM.
  const std::string name = (dir / "erm" / "AN.ERM").string();
  const std::string cannot_open = "Can't open error message file : " + name + "\nError message = AN1002\n";
  // Opening a pipe without a writer would normally block, and /dev/zero never ends. 1048577 bytes
  // is one more than 1 MiB. Files that open but hold no usable line fail later, with "Message not
  // found".
  for (const Case& c : std::vector<Case>{
           {"a pipe", "mkfifo AN.ERM", cannot_open},
           {"a device without end", "ln -s /dev/zero AN.ERM", cannot_open},
           {"a folder", "mkdir AN.ERM", cannot_open},
           {"larger than 1 MiB", "head -c 1048577 /dev/zero > AN.ERM", cannot_open},
           {"empty", ": > AN.ERM", "Message not found AN1002 \n"},
           {"binary", "head -c 4000 /dev/urandom | tr -d '\\n' > AN.ERM", "Message not found AN1002 \n"},
       }) {
    // Each round needs an empty folder, since the commands create AN.ERM anew. For the symbolic
    // link this removes the link, not the device.
    std::filesystem::remove_all(dir / "erm");
    std::filesystem::create_directory(dir / "erm");
    ASSERT_EQ(std::system(("cd '" + (dir / "erm").string() + "' && " + c.make).c_str()), 0) << c.what;
    ::setenv("ZANTOR_ERM", ((dir / "erm").string() + "/").c_str(), 1);
    open();
    er_log(3, 7, "AN1002", "&");
    er_log(1, 2, "AN9242", std::string("x") + CONTEXT_SEPARATOR + "y");
    er_log_close();
    std::vector<Diagnostic> diagnostics;
    std::string failure;
    er_log_read(diagnostics, failure);
    er_log_finish();
    ASSERT_EQ(diagnostics.size(), 2u) << c.what;
    EXPECT_EQ(diagnostics[0].code, "AN9242");
    EXPECT_EQ(diagnostics[0].line, 1);
    EXPECT_EQ(diagnostics[0].column, 2);
    EXPECT_EQ(diagnostics[0].context, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(diagnostics[0].text_missing);
    EXPECT_EQ(diagnostics[0].message, "AN9242 (message text not available): x, y");
    EXPECT_EQ(diagnostics[1].code, "AN1002");
    EXPECT_EQ(diagnostics[1].line, 3);
    EXPECT_TRUE(diagnostics[1].text_missing);
    // The first lookup that fails is the one the console shows.
    std::string want = c.failure;
    const std::size_t code_at = want.find("AN1002");
    // The table names AN1002, but the first lookup in position order is for AN9242. Both codes
    // have six characters.
    want.replace(code_at, 6, "AN9242");
    EXPECT_EQ(failure, want) << c.what;
  }
}

TEST_F(ErrlogTest, UnknownMessageNumberLeavesTheOtherTexts) {
  open();
  er_log(1, 1, "AN1002", "&");
  er_log(2, 1, "AN4562", "");
  er_log(3, 1, "AN1002", "$");
  er_log_close();
  std::vector<Diagnostic> diagnostics;
  std::string failure;
  er_log_read(diagnostics, failure);
  ASSERT_EQ(diagnostics.size(), 3u);
  EXPECT_FALSE(diagnostics[0].text_missing);
  EXPECT_TRUE(diagnostics[1].text_missing);
  // With an empty context the colon and the item list are left out.
  EXPECT_EQ(diagnostics[1].message, "AN4562 (message text not available)");
  EXPECT_FALSE(diagnostics[2].text_missing);
  // Both entries use the same message, so the texts differ only in the item: dropping "&\n" from
  // the first and adding "$\n" gives the third.
  EXPECT_EQ(diagnostics[2].text, diagnostics[0].text.substr(0, diagnostics[0].text.size() - 2) + "$\n")
      << diagnostics[0].text;
  EXPECT_EQ(failure, "Message not found AN4562 \n");
}

TEST_F(ErrlogTest, UnknownMessageNumber) {
  open();
  er_log(1, 1, "AN4562", "");
  er_log_close();
  std::int32_t line = 0, column = 0;
  std::string text;
  begin_capture();
  // Looked up singly, the failure goes to standard output, where er_log_read hands it back as a
  // string.
  EXPECT_EQ(er_log_message(1, line, column, text), -2);
  EXPECT_EQ(end_capture(), "Message not found AN4562 \n");
}

TEST_F(ErrlogTest, SmallPageHeightBecomes24) {
  // 7 is replaced by 24 while 8, opened below, is kept, so 8 is the smallest height taken as
  // given. The width of 33 passes unchanged.
  ASSERT_EQ(er_log_open(source, 7, 33, true), 0);
  EXPECT_EQ(er_page_height(), 24);
  EXPECT_EQ(er_page_width(), 33);
  EXPECT_TRUE(er_listing_flag());
  er_log_finish();
  ASSERT_EQ(er_log_open(source, 8, 80, false), 0);
  EXPECT_EQ(er_page_height(), 8);
  EXPECT_FALSE(er_listing_flag());
}

// Expansion of a message line: only %s and %% are directives.
TEST(ErFormatMessage, ExpandsOnlyStringItemsAndPercent) {
  const std::string sep(1, CONTEXT_SEPARATOR);
  // Surplus items are dropped and missing ones become empty. A context splits into at most five
  // items: with six, the fifth keeps the separator and the "6", and the sixth %s gets nothing. A
  // lone % at the end stays as it is.
  struct Case {
    const char* line;
    std::string context;
    std::string want;
  } cases[] = {
      {"    101 2 Pair %s and %s\n", "a" + sep + "b" + sep + "c", "    101 2 Pair a and b\n"},
      {"    101 2 Pair %s and %s\n", "a", "    101 2 Pair a and \n"},
      {"    102 2 Odd %d %x 50%% %s\n", "it", "    102 2 Odd %d %x 50% it\n"},
      {"%s|%s|%s|%s|%s|%s", "1" + sep + "2" + sep + "3" + sep + "4" + sep + "5" + sep + "6",
       "1|2|3|4|5" + sep + "6|"},
      {"%n%s%", "%s%n", "%n%s%n%"},  // items are data, never directives
      {"no directives", "ignored", "no directives"},
  };
  for (const Case& c : cases) EXPECT_EQ(er_format_message(c.line, c.context), c.want) << c.line;
}

TEST(ErFormatMessage, ResultIsCutAt255Characters) {
  std::string item(200, 'a');
  std::string sep(1, CONTEXT_SEPARATOR);
  std::string out = er_format_message("x %s %s y\n", item + sep + item);
  EXPECT_EQ(out.size(), 255u);
  // "x ", the first item and a blank make 2 + 200 + 1 = 203 characters, which leaves 52 for the
  // second item; " y" and the line end are lost.
  EXPECT_EQ(out, "x " + item + " " + std::string(52, 'a'));
}

}  // namespace
}  // namespace rzl
