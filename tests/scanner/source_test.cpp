// Source input: characters, positions, take-back, blanks and comments, in
// text mode and in file mode.
#include "scanner/source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "log_capture.h"
#include "scanner/tokens.h"

namespace rzl {
namespace {

// The character is held as an int, widened from the unsigned byte the reader returns, so that the
// end mark, a zero byte and a carriage return compare by value whether plain char is signed or
// not.
struct CharAt {
  int c;
  int line;
  int column;
};

// Skips blanks, notes the character with its position, then advances past it; the end mark is
// noted too and stops the loop. For "\tX" this gives X at 1,2 and the end at 1,3. The limit keeps
// a reader that misses the end from looping forever.
std::vector<CharAt> chars_after_skipping(int limit = 64) {
  std::vector<CharAt> out;
  for (int i = 0; i < limit; ++i) {
    std::uint8_t c = as_skip_blanks();
    out.push_back({c, as_current_line(), as_current_column()});
    if (c == AS_EOF_CHAR) break;
    as_next_char();
  }
  return out;
}

bool operator==(const CharAt& a, const CharAt& b) {
  return a.c == b.c && a.line == b.line && a.column == b.column;
}
// GoogleTest prints a failed comparison through this; the number beside the character keeps a form
// feed or the end mark readable.
std::ostream& operator<<(std::ostream& os, const CharAt& c) {
  return os << "'" << static_cast<char>(c.c) << "'(" << c.c << ") at " << c.line << "," << c.column;
}

// Writes bytes to a file in a temporary folder; removed on destruction.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& bytes) {
    char tmpl[] = "/tmp/rzlsrcXXXXXX";
    // mkstemp fills in the X's in the array itself, so the path can be copied only after this
    // call.
    int fd = mkstemp(tmpl);
    path = tmpl;
    if (fd >= 0) {
      // The length comes from the string and not from a terminator, so zero bytes reach the file
      // as well.
      ssize_t written = write(fd, bytes.data(), bytes.size());
      (void)written;
      close(fd);
    }
  }
  ~TempFile() { std::remove(path.c_str()); }
};

constexpr int E = AS_EOF_CHAR;

struct SourceCase {
  const char* name;
  std::string text;
  std::vector<CharAt> expected;  // characters left after skipping blanks
};

// The same expectations hold in both modes (a text cannot hold a zero byte
// or a 255 byte that is not its end, so those are tested in file mode).
const std::vector<SourceCase>& source_cases() {
  // Built on the first call and shared by both tests. Skipped characters still count in positions:
  // in "x!abc" only x is left, yet the end lies at column 6, and in " \t\n  " the two blanks after
  // the line feed put it at 2,3.
  static const std::vector<SourceCase> cases = {
      {"empty", "", {{E, 1, 1}}},
      {"one character", "A", {{'A', 1, 1}, {E, 1, 2}}},
      {"blanks only", " \t\n  ", {{E, 2, 3}}},
      {"tab is one column", "\tX", {{'X', 1, 2}, {E, 1, 3}}},
      {"line feed starts column 1", "ab\n cd",
       {{'a', 1, 1}, {'b', 1, 2}, {'c', 2, 2}, {'d', 2, 3}, {E, 2, 4}}},
      {"comment to line end", "a ! b c\nd", {{'a', 1, 1}, {'d', 2, 1}, {E, 2, 2}}},
      {"comment at end without line end", "x!abc", {{'x', 1, 1}, {E, 1, 6}}},
      {"comment lines in a row", "!one\n!two\n\n z",
       {{'z', 4, 2}, {E, 4, 3}}},
      {"form feed is not a blank", "\fa", {{'\f', 1, 1}, {'a', 1, 2}, {E, 1, 3}}},
      {"last line without line end", "a\nb", {{'a', 1, 1}, {'b', 2, 1}, {E, 2, 2}}},
  };
  return cases;
}

TEST(SourceText, CharactersAndPositions) {
  for (const SourceCase& c : source_cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(asinit(c.text.c_str(), ANRDSTR), 0);
    EXPECT_EQ(as_input_mode(), ANRDSTR);
    EXPECT_EQ(chars_after_skipping(), c.expected);
    EXPECT_EQ(as_close(), 0);
  }
}

TEST(SourceFile, CharactersAndPositions) {
  for (const SourceCase& c : source_cases()) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so the file lives until this case has been closed and is removed
    // before the next one.
    TempFile file(c.text);
    ASSERT_EQ(asinit(file.path.c_str(), ANRDFIL), 0);
    EXPECT_EQ(as_input_mode(), ANRDFIL);
    EXPECT_EQ(chars_after_skipping(), c.expected);
    EXPECT_EQ(as_close(), 0);
  }
}

TEST(SourceFile, ByteValue255EndsTheSource) {
  // The literal is split because a hexadecimal escape takes in all the hex digits that follow it,
  // and c and d are such digits.
  TempFile file(std::string("ab\xff" "cd", 5));
  ASSERT_EQ(asinit(file.path.c_str(), ANRDFIL), 0);
  EXPECT_EQ(chars_after_skipping(), (std::vector<CharAt>{{'a', 1, 1}, {'b', 1, 2}, {E, 1, 3}}));
  // Reading past the end changes nothing.
  as_next_char();
  as_next_char();
  EXPECT_EQ(as_current_char(), E);
  EXPECT_EQ(as_current_column(), 3);
  as_close();
}

TEST(SourceFile, CarriageReturnBeforeLineFeedIsDropped) {
  TempFile file("a\r\nb\rc\r");
  ASSERT_EQ(asinit(file.path.c_str(), ANRDFIL), 0);
  // A lone carriage return is an ordinary (non-blank) character.
  EXPECT_EQ(chars_after_skipping(),
            (std::vector<CharAt>{{'a', 1, 1}, {'b', 2, 1}, {'\r', 2, 2}, {'c', 2, 3}, {'\r', 2, 4}, {E, 2, 5}}));
  as_close();
}

TEST(SourceFile, ZeroByteIsAnOrdinaryCharacter) {
  // Without the length the string would stop at the zero byte and hold just the a.
  TempFile file(std::string("a\0b", 3));
  ASSERT_EQ(asinit(file.path.c_str(), ANRDFIL), 0);
  EXPECT_EQ(chars_after_skipping(),
            (std::vector<CharAt>{{'a', 1, 1}, {0, 1, 2}, {'b', 1, 3}, {E, 1, 4}}));
  as_close();
}

TEST(SourceFile, MissingFileIsRefusedAndLeavesTheCurrentSourceAlone) {
  ASSERT_EQ(asinit("ab", ANRDSTR), 0);
  as_skip_blanks();
  ASSERT_EQ(as_current_char(), 'a');
  // A refused file must not disturb the open text: its mode, its current character and the place
  // it reads on from are checked in turn.
  EXPECT_EQ(asinit("/nonexistent/folder/x.RZL", ANRDFIL), -3);
  EXPECT_EQ(as_input_mode(), ANRDSTR);
  EXPECT_EQ(as_current_char(), 'a');
  as_next_char();
  EXPECT_EQ(as_current_char(), 'b');
  as_close();
}

TEST(SourceText, SecondInitStartsAgain) {
  ASSERT_EQ(asinit("abc\ndef", ANRDSTR), 0);
  while (as_skip_blanks() != E) as_next_char();
  EXPECT_EQ(as_current_line(), 2);
  as_close();
  ASSERT_EQ(asinit("q", ANRDSTR), 0);
  EXPECT_EQ(as_skip_blanks(), 'q');
  EXPECT_EQ(as_current_line(), 1);
  EXPECT_EQ(as_current_column(), 1);
  as_close();
}

TEST(Source, UngetTakesBackOneCharacterInBothModes) {
  TempFile file("x.5");
  for (int mode : {ANRDSTR, ANRDFIL}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(asinit(mode == ANRDSTR ? "x.5" : file.path.c_str(), mode), 0);
    as_skip_blanks();
    as_next_char();  // on '.'
    as_next_char();  // on '5'
    ASSERT_EQ(as_current_char(), '5');
    as_unget_char();
    EXPECT_EQ(as_current_char(), '.');
    EXPECT_EQ(as_current_column(), 2);
    as_next_char();
    EXPECT_EQ(as_current_char(), '5');
    EXPECT_EQ(as_current_column(), 3);
    as_next_char();
    EXPECT_EQ(as_current_char(), E);
    as_close();
  }
}

TEST(Source, UngetAtTheEdgesOfTheSource) {
  // Right after asinit the leading blank is read again; after an advance
  // onto the end the last character comes back; after an advance at the end
  // the end stays (only its column moves back).
  ASSERT_EQ(asinit("ab", ANRDSTR), 0);
  as_unget_char();
  EXPECT_EQ(as_current_char(), ' ');
  EXPECT_EQ(as_current_column(), 0);
  as_next_char();
  EXPECT_EQ(as_current_char(), ' ');
  EXPECT_EQ(as_current_column(), 1);
  as_next_char();
  EXPECT_EQ(as_current_char(), 'a');
  // Reading the leading blank a second time has cost a column: a stands at 2 here, not at 1, and
  // the end follows at 4 instead of 3.
  EXPECT_EQ(as_current_column(), 2);
  as_next_char();
  as_next_char();
  ASSERT_EQ(as_current_char(), E);
  EXPECT_EQ(as_current_column(), 4);
  as_unget_char();
  EXPECT_EQ(as_current_char(), 'b');
  EXPECT_EQ(as_current_column(), 3);
  as_next_char();
  as_next_char();  // at the end: nothing moves
  ASSERT_EQ(as_current_char(), E);
  EXPECT_EQ(as_current_column(), 4);
  as_unget_char();
  EXPECT_EQ(as_current_char(), E);
  EXPECT_EQ(as_current_column(), 3);
  as_close();
}

TEST(Source, UnknownModeReadsNothing) {
  testing::internal::CaptureStdout();
  // An unknown mode is reported on standard output and not by the result, which is 0 as on
  // success; the source then behaves as an empty one.
  EXPECT_EQ(asinit("abc", 7), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "asinit, internal error : type not ANRDFIL or ANRDSTR\n");
  EXPECT_EQ(as_skip_blanks(), E);
  as_close();
}

TEST(Source, VeryLongLineKeepsPositivePositions) {
  std::string text(40000, 'a');
  text += "\nb";
  ASSERT_EQ(asinit(text.c_str(), ANRDSTR), 0);
  // The first advance goes from the leading blank to column 1, so 40000 advances end on the last
  // a, beyond the 32767 that a signed 16-bit count can hold.
  for (std::size_t i = 0; i < 40000; ++i) as_next_char();
  EXPECT_EQ(as_current_char(), 'a');
  EXPECT_EQ(as_current_column(), 40000);  // no 16-bit cap or wrap
  // The first of these two advances lands on the line feed, the second on b.
  as_next_char();
  as_next_char();
  EXPECT_EQ(as_current_char(), 'b');
  EXPECT_EQ(as_current_line(), 2);
  EXPECT_EQ(as_current_column(), 1);
  as_close();
}

}  // namespace
}  // namespace rzl
