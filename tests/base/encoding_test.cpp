// UTF-8 decoded into the compiler's Latin-1 text, in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/encoding.h"

namespace rzl {
namespace {

// Runs a decoder that writes its shorter output over its own input and lists what it had to
// replace. A table row pairs input bytes with the text and the code points expected from them. The
// first test decodes a mutable copy of each row and compares both; the second feeds in more faults
// than the list keeps.
struct Decoded {
  std::string utf8;
  std::string latin1;
  std::vector<std::uint32_t> problems;  // code points, SY_NOT_UTF8 for bytes
};

TEST(Utf8ToLatin1, EveryFormAndEveryFault) {
  // A well-formed character beyond Latin-1 costs one question mark and one problem, but a
  // malformed sequence is reported byte by byte: ED A0 80 gives three of each.
  const Decoded cases[] = {
      {"plain", "plain", {}},
      {"", "", {}},
      {"\xC2\x80\xC3\xBF", "\x80\xFF", {}},                      // the ends of two-byte Latin-1
      {"\xC3\xA4\xC3\xB6\xC3\xBC", "\xE4\xF6\xFC", {}},
      {"a\xE2\x82\xAC" "b", "a?b", {0x20AC}},                    // beyond U+00FF
      {"\xF0\x9F\x98\x80", "?", {0x1F600}},                      // four bytes
      {"\xEF\xBF\xBF", "?", {0xFFFF}},
      {"\xFC" "x", "?x", {SY_NOT_UTF8}},                         // a lone Latin-1 byte
      {"\xC0\xAF", "??", {SY_NOT_UTF8, SY_NOT_UTF8}},            // overlong, and its orphan
      {"\xE0\x80\xAF", "???", {SY_NOT_UTF8, SY_NOT_UTF8, SY_NOT_UTF8}},
      {"\xED\xA0\x80", "???", {SY_NOT_UTF8, SY_NOT_UTF8, SY_NOT_UTF8}},  // a surrogate
      {"\xF4\x90\x80\x80", "????", {SY_NOT_UTF8, SY_NOT_UTF8, SY_NOT_UTF8, SY_NOT_UTF8}},  // past U+10FFFF
      {"\xC3", "?", {SY_NOT_UTF8}},                              // cut at the end
      {"\xE2\x82", "??", {SY_NOT_UTF8, SY_NOT_UTF8}},
  };
  for (const Decoded& c : cases) {
    std::string bytes = c.utf8;
    std::vector<CharsetProblem> problems;
    const std::size_t n = sy_utf8_to_latin1(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), problems);
    // The buffer keeps its old length, so only the first n bytes count: "a", E2 82 AC, "b" is five
    // bytes and n is 3.
    EXPECT_EQ(bytes.substr(0, n), c.latin1) << c.utf8;
    ASSERT_EQ(problems.size(), c.problems.size()) << c.utf8;
    for (std::size_t k = 0; k < problems.size(); ++k) {
      EXPECT_EQ(problems[k].code_point, c.problems[k]) << c.utf8;
      EXPECT_EQ(bytes[problems[k].at], '?') << c.utf8;
    }
  }
}

TEST(Utf8ToLatin1, KeepsOnlyTheFirstProblems) {
  std::string bytes(3 * (SY_CHARSET_PROBLEMS_KEPT + 5), '\0');
  for (std::size_t k = 0; k < bytes.size(); k += 3) bytes.replace(k, 3, "\xE2\x82\xAC");
  std::vector<CharsetProblem> problems;
  const std::size_t n = sy_utf8_to_latin1(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), problems);
  EXPECT_EQ(n, SY_CHARSET_PROBLEMS_KEPT + 5);
  EXPECT_EQ(problems.size(), SY_CHARSET_PROBLEMS_KEPT);
  // The position counts output bytes; in the input this character starts three times as far along.
  EXPECT_EQ(problems.back().at, SY_CHARSET_PROBLEMS_KEPT - 1);
}

}  // namespace
}  // namespace rzl
