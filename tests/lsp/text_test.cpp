// The pure parts of the server: framing, UTF-8 to one-byte text, UTF-16
// columns, incremental edits.
#include <gtest/gtest.h>

#include "lsp/lsp.h"

namespace rzl::lsp {
namespace {

// ---- document keys ----

TEST(DocumentKey, OneFileHowEverClientsSpellIt) {
  struct Same {
    const char* a;
    const char* b;
  };
  const Same same[] = {
      {"file:///c%3A/lib/a.RZL", "file:///C:/lib/a.RZL"},
      {"file:///c%3a/lib/a.RZL", "file:///c:/lib/a.RZL"},
      {"file:///D:/My%20Modules/a.RZL", "file:///d:/My Modules/a.RZL"},
      {"file:///C:", "file:///c%3A"},
      {"file:///work/m%C3%BC.RZL", "file:///work/m\xC3\xBC.RZL"},
  };
  for (const Same& s : same) EXPECT_EQ(document_key(s.a), document_key(s.b)) << s.a << " " << s.b;
  // Apart from the drive letter, case tells files apart; so do other
  // schemes and paths whose first folder only looks like a drive.
  const Same apart[] = {
      {"file:///c:/lib/a.RZL", "file:///c:/lib/A.RZL"},
      {"file:///work/a.RZL", "file:///Work/a.RZL"},
      {"untitled:C:/a", "untitled:c:/a"},
      {"file:///cd:/a", "file:///CD:/a"},
  };
  for (const Same& s : apart) EXPECT_NE(document_key(s.a), document_key(s.b)) << s.a << " " << s.b;
  // A stray % stays.
  EXPECT_EQ(document_key("file:///a%2"), "file:///a%2");
  EXPECT_EQ(document_key("file:///a%zz"), "file:///a%zz");
}

// ---- framing ----

TEST(Framing, CutsBodiesFedInPieces) {
  MessageReader r;
  const std::string two = frame("{\"a\":1}") + frame("{\"b\":22}");
  std::string body;
  // Byte by byte: nothing is handed out before its body is complete.
  std::vector<std::string> got;
  for (char c : two) {
    r.feed(std::string_view(&c, 1));
    while (r.next(body) == MessageReader::Result::message) got.push_back(body);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"{\"a\":1}", "{\"b\":22}"}));
  EXPECT_EQ(r.buffered(), 0u);
}

TEST(Framing, HeaderNamesIgnoreCaseAndOtherHeadersPass) {
  MessageReader r;
  r.feed("content-length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}");
  std::string body;
  ASSERT_EQ(r.next(body), MessageReader::Result::message);
  EXPECT_EQ(body, "{}");
}

TEST(Framing, BadHeadersAreDroppedOnceAndReadingGoesOn) {
  struct Case {
    const char* header;
  };
  for (const char* bad : {"Content-Length: x\r\n\r\n", "Content-Length: -3\r\n\r\n",
                          "X: 1\r\n\r\n", "Content-Length: 99999999999999999999\r\n\r\n"}) {
    MessageReader r;
    r.feed(std::string(bad) + frame("[]"));
    std::string body;
    EXPECT_EQ(r.next(body), MessageReader::Result::bad_header) << bad;
    ASSERT_EQ(r.next(body), MessageReader::Result::message) << bad;
    EXPECT_EQ(body, "[]");
  }
}

TEST(Framing, EndlessBytesWithoutAHeaderEndAreDropped) {
  MessageReader r;
  std::string body;
  // 8 MB of garbage in 64 KB pieces: searched once each, dropped as a bad
  // header, and a message after it is read.
  int bad = 0;
  for (int i = 0; i < 128; ++i) {
    r.feed(std::string(65536, 'x'));
    for (MessageReader::Result res; (res = r.next(body)) != MessageReader::Result::need_more;) {
      bad += res == MessageReader::Result::bad_header;
    }
  }
  EXPECT_GE(bad, 1);
  EXPECT_LE(r.buffered(), 65536u + 65536u);
  r.feed("\r\n\r\n" + frame("{}"));
  MessageReader::Result res;
  while ((res = r.next(body)) == MessageReader::Result::bad_header) {
  }
  ASSERT_EQ(res, MessageReader::Result::message);
  EXPECT_EQ(body, "{}");
}

TEST(Framing, FrameWritesTheByteLength) {
  EXPECT_EQ(frame("\xc3\xa4"), "Content-Length: 2\r\n\r\n\xc3\xa4");
}

// ---- characters ----

TEST(CompilerText, Latin1CharactersBecomeTheirByteOthersTheSubstitute) {
  // "ä" U+00E4, "€" U+20AC (3 bytes), "𝄞" U+1D11E (4 bytes), a stray
  // continuation byte, U+00FF (ends a source file), NUL.
  const CompilerText t = to_compiler_text("a\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e\x80\xc3\xbf" + std::string(1, '\0') + "b");
  EXPECT_EQ(t.bytes, std::string("a\xe4") + std::string(5, SUBSTITUTE_BYTE) + "b");
  ASSERT_EQ(t.substitutions.size(), 5u);
  EXPECT_EQ(t.substitutions[0].column, 3);
  EXPECT_EQ(t.substitutions[0].original, "\xe2\x82\xac");
  EXPECT_EQ(t.substitutions[1].column, 4);
  EXPECT_EQ(t.substitutions[1].original, "\xf0\x9d\x84\x9e");
  EXPECT_EQ(t.substitutions[2].original, "\xef\xbf\xbd");  // U+FFFD for the stray byte
  EXPECT_EQ(t.substitutions[3].original, "\xc3\xbf");
  EXPECT_EQ(t.substitutions[4].column, 7);
}

TEST(CompilerText, LineEndsBecomeLineFeedsAndLinesCount) {
  const CompilerText t = to_compiler_text("a\r\nb\rc\n\xe2\x82\xac");
  EXPECT_EQ(t.bytes, std::string("a\nb\nc\n") + SUBSTITUTE_BYTE);
  ASSERT_EQ(t.substitutions.size(), 1u);
  EXPECT_EQ(t.substitutions[0].line, 4);
  EXPECT_EQ(t.substitutions[0].column, 1);
}

TEST(CompilerText, LongPlainRunsStopAtEachSpecialByteWhereverItFalls) {
  // Runs of plain ASCII are taken eight bytes at a time: a special byte at
  // every place in and after such a block must still be seen.
  for (std::size_t k = 0; k < 20; ++k) {
    const std::string before(k, 'x');
    const std::string after(13, 'y');
    const CompilerText nul = to_compiler_text(before + std::string(1, '\0') + after);
    EXPECT_EQ(nul.bytes, before + SUBSTITUTE_BYTE + after) << k;
    ASSERT_EQ(nul.substitutions.size(), 1u) << k;
    EXPECT_EQ(nul.substitutions[0].column, static_cast<std::int32_t>(k + 1)) << k;
    const CompilerText cr = to_compiler_text(before + "\r" + after + "\xe2\x82\xac");
    EXPECT_EQ(cr.bytes, before + "\n" + after + SUBSTITUTE_BYTE) << k;
    ASSERT_EQ(cr.substitutions.size(), 1u) << k;
    EXPECT_EQ(cr.substitutions[0].line, 2) << k;
    EXPECT_EQ(cr.substitutions[0].column, 14) << k;
    EXPECT_EQ(to_compiler_text(before + "\xc3\xa4" + after).bytes, before + "\xe4" + after) << k;
  }
}

TEST(CompilerText, OverlongAndSurrogateFormsAreMalformed) {
  for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
    const CompilerText t = to_compiler_text(bad);
    EXPECT_EQ(t.bytes, std::string(std::char_traits<char>::length(bad), SUBSTITUTE_BYTE)) << bad;
  }
}

TEST(CompilerText, Latin1BackToUtf8) {
  EXPECT_EQ(latin1_to_utf8("x\xe5\xc4y"), "x\xc3\xa5\xc3\x84y");
}

// ---- columns ----

TEST(Columns, Utf16UnitsOfCharacterIndexes) {
  const std::string line = "a\xc3\xa4\xf0\x9d\x84\x9e" "b";  // a ä 𝄞 b
  struct Case {
    std::int64_t index, units;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{4, 5}, Case{9, 5}}) {
    EXPECT_EQ(utf16_of_char_index(line, c.index), c.units) << c.index;
  }
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{2, 3} /* inside the pair */, Case{3, 4},
                       Case{4, 5}, Case{4, 40}}) {
    EXPECT_EQ(char_index_of_utf16(line, c.units), c.index) << c.units;
  }
  EXPECT_EQ(byte_of_utf16(line, 4), 7u);
  EXPECT_EQ(byte_of_utf16(line, 3), 3u);  // inside the pair: its start
  EXPECT_EQ(byte_of_utf16(line, 99), line.size());
  EXPECT_EQ(utf16_length(line), 5);
}

TEST(Lines, AllThreeLineEnds) {
  const std::string text = "ab\r\ncd\ref\ngh";
  EXPECT_EQ(line_starts(text), (std::vector<std::size_t>{0, 4, 7, 10}));
  EXPECT_EQ(line_at(text, 1).text, "cd");
  EXPECT_EQ(line_at(text, 3).text, "gh");
  EXPECT_EQ(line_at(text, 9).offset, text.size());
}

// ---- edits ----

TEST(Edits, IncrementalChangesInUtf16Positions) {
  std::string text = "x := \xf0\x9d\x84\x9e" "1;\nEND";
  // Replace "1" (after the surrogate pair: units 7..8) by "22".
  ASSERT_TRUE(apply_change(text, Range{{0, 7}, {0, 8}}, "22"));
  EXPECT_EQ(text, "x := \xf0\x9d\x84\x9e" "22;\nEND");
  // Insert across the line end, positions past the line's end clamp to it.
  ASSERT_TRUE(apply_change(text, Range{{0, 100}, {1, 0}}, " "));
  EXPECT_EQ(text, "x := \xf0\x9d\x84\x9e" "22; END");
  // Past the last line: the end of the text.
  ASSERT_TRUE(apply_change(text, Range{{7, 0}, {9, 3}}, "!"));
  EXPECT_EQ(text, "x := \xf0\x9d\x84\x9e" "22; END!");
  // A full replacement.
  ASSERT_TRUE(apply_change(text, std::nullopt, "new"));
  EXPECT_EQ(text, "new");
}

TEST(Edits, StartAfterEndIsRefused) {
  std::string text = "abc\ndef";
  EXPECT_FALSE(apply_change(text, Range{{1, 1}, {0, 2}}, "x"));
  EXPECT_FALSE(apply_change(text, Range{{0, 2}, {0, 1}}, "x"));
  EXPECT_EQ(text, "abc\ndef");
}

}  // namespace
// A walk along a line that goes on from an earlier place ends where a walk
// from the line's start does, over one-, two-, three- and four-byte
// characters (the last two UTF-16 units) and a malformed byte.
TEST(LinePlace, WalkingOnEqualsWalkingFromTheStart) {
  const std::string line = "a\xc3\xa4" "b\xe2\x82\xac" "c\xf0\x9f\x98\x80" "d\xff" "e";
  for (std::int64_t from = 0; from <= 12; ++from) {
    const LinePlace start = line_place(line, {}, from);
    for (std::int64_t to = from; to <= 12; ++to) {
      const LinePlace direct = line_place(line, {}, to);
      const LinePlace on = line_place(line, start, to);
      EXPECT_EQ(on.byte, direct.byte) << from << " " << to;
      EXPECT_EQ(on.index, direct.index) << from << " " << to;
      EXPECT_EQ(on.units, direct.units) << from << " " << to;
    }
  }
  EXPECT_EQ(line_place(line, {}, 7).units, 8);    // past the emoji's two units
  EXPECT_EQ(line_place(line, {}, 100).index, 9);  // the end: nine characters
  EXPECT_EQ(utf16_length(line), 10);
}

}  // namespace rzl::lsp
