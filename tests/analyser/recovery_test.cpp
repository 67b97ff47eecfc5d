// Token sets and an_error: the skip to a recovery set and the AN9991 marker
// that shows where parsing resumes.
#include "analyser/recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scanner/log_capture.h"
#include "analyser/analyser.h"
#include "scanner/source.h"

namespace rzl {
namespace {

using test::LogCapture;
using test::Logged;

// The set starts with every bit on, so a version that only added bits to its target would fail. A
// null base stands for the empty set.
TEST(TokenSet, MakeSetFromNothing) {
  TokenSet s = ~TokenSet{0};
  an_make_set(s, nullptr, 2, TK_SEMICOLON, TK_RPAREN);
  EXPECT_EQ(s, (TokenSet{1} << 9) | (TokenSet{1} << 12));
  // The set still holds two kinds here; a count of 0 with no base has to clear them.
  an_make_set(s, nullptr, 0);
  EXPECT_EQ(s, TokenSet{0});
}

// The count alone tells the variadic function where its kinds end: with 2, TK_ELSE and TK_DO are
// passed but never reach the set.
TEST(TokenSet, MakeSetCopiesTheBaseAndIgnoresKindsBeyondN) {
  TokenSet base = 0;
  an_make_set(base, nullptr, 1, TK_EOF);
  TokenSet s = 0;
  an_make_set(s, &base, 0, TK_IF, TK_THEN);
  EXPECT_EQ(s, base);
  an_make_set(s, &base, 2, TK_IF, TK_THEN, TK_ELSE, TK_DO);
  EXPECT_EQ(s, an_kind_bit(TK_EOF) | an_kind_bit(TK_IF) | an_kind_bit(TK_THEN));
  EXPECT_EQ(base, an_kind_bit(TK_EOF));  // the base is left alone
}

// The same set is both base and result. Clearing the result before reading the base would lose
// TK_MACRO. Kinds 0 to 7 fill the lowest byte, hence 0xff.
TEST(TokenSet, MakeSetInPlaceWithAllEight) {
  TokenSet s = 0;
  an_make_set(s, nullptr, 1, TK_MACRO);
  an_make_set(s, &s, 8, 0, 1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(s, an_kind_bit(TK_MACRO) | 0xffu);
}

// Kinds 0 and 63 are the two ends of the range: bit 0 of byte 0 gives 0x01, bit 7 of byte 7 gives
// 0x80.
TEST(TokenSet, BitLayout) {
  // Kind k is bit k % 8 of byte k / 8, the bytes in ascending order.
  TokenSet s = 0;
  an_make_set(s, nullptr, 2, 0, 63);
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(s >> (8 * i));
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[7], 0x80);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(bytes[i], 0) << i;
  an_make_set(s, nullptr, 1, TK_ELIF);  // 47: byte 5, bit 7
  EXPECT_EQ(static_cast<unsigned char>(s >> 40), 0x80);
  EXPECT_FALSE(an_set_has(s, TK_ELSE));
  EXPECT_TRUE(an_set_has(s, TK_ELIF));
  // Shifting by 64 or by a negative amount is undefined in C++, so kinds outside the range must
  // yield an empty set instead.
  EXPECT_EQ(an_kind_bit(64), TokenSet{0});
  EXPECT_EQ(an_kind_bit(-1), TokenSet{0});
}

// A null pointer counts as empty. Kind 0 is a real member, so a set holding nothing else is not
// empty.
TEST(TokenSet, Empty) {
  EXPECT_TRUE(an_set_empty(nullptr));
  TokenSet s = 0;
  EXPECT_TRUE(an_set_empty(&s));
  an_make_set(s, nullptr, 1, 0);
  EXPECT_FALSE(an_set_empty(&s));
}

// Membership is judged through the global an_token, which is pointed at a local token here. It
// must be put back at the end, or it would dangle once the test returns.
TEST(TokenSet, CurrentTokenInSet) {
  TokenSet s = 0;
  an_make_set(s, nullptr, 2, TK_SEMICOLON, TK_ENDIF);
  const Token* const before = an_token;
  Token current;
  an_token = &current;
  current.kind = TK_ENDIF;
  EXPECT_TRUE(an_token_in_set(s));
  EXPECT_TRUE(an_token_in_set(&s));
  current.kind = TK_ELSE;
  EXPECT_FALSE(an_token_in_set(s));
  EXPECT_FALSE(an_token_in_set(nullptr));
  an_token = before;
}

// Starts reading `source` and makes its first token current, as the driver
// does before the module rule.
void start(const char* source) {
  // A failed ASSERT leaves only this helper, not the calling test; the caller then goes on without
  // a fresh token.
  ASSERT_EQ(asinit(source, ANRDSTR), 0);
  an_advance();
}

// The arguments come in a different order from the record's fields, where line and column precede
// the code.
Logged L(std::string code, int line, int column, std::string context = "") {
  return {line, column, std::move(code), std::move(context)};
}

struct RecoveryCase {
  const char* name;
  const char* source;
  std::vector<int> set;     // kinds of the recovery set
  bool pass_set;            // false: an_error gets no set at all
  int stop_kind;            // current token afterwards
  int stop_line;
  int stop_column;
  std::vector<Logged> logged;
};

// AN9991 is expected only where at least one token was skipped. In "a b c ; d" the skip passes a,
// b and c and stops at column 7; with the set already matched, or at end of file, the report
// stands alone. End of file ends the skip even when it is no member.
TEST(AnError, ReportsAndSkipsToTheSet) {
  const std::vector<RecoveryCase> cases = {
      {"no set: report only", "a b ;", {}, false, TK_IDENT, 1, 1,
       {L("AN9002", 1, 1, "a")}},
      {"empty set: report only", "a b ;", {}, true, TK_IDENT, 1, 1,
       {L("AN9002", 1, 1, "a")}},
      {"already in the set", "; a", {TK_SEMICOLON}, true, TK_SEMICOLON, 1, 1,
       {L("AN9002", 1, 1, "a")}},
      {"skips three tokens", "a b c ; d", {TK_SEMICOLON, TK_RPAREN}, true, TK_SEMICOLON, 1, 7,
       {L("AN9002", 1, 1, "a"), L("AN9991", 1, 7)}},
      {"skip over lines", "a\n  b\n   ENDIF", {TK_ENDIF}, true, TK_ENDIF, 3, 4,
       {L("AN9002", 1, 1, "a"), L("AN9991", 3, 4)}},
      {"no member before end of file", "a b\n c ", {TK_SEMICOLON}, true, TK_EOF, 2, 4,
       {L("AN9002", 1, 1, "a"), L("AN9991", 2, 4)}},
      {"end of file as a member stops like any other", "a b", {TK_EOF}, true, TK_EOF, 1, 4,
       {L("AN9002", 1, 1, "a"), L("AN9991", 1, 4)}},
      {"at end of file nothing is skipped", "  ", {TK_SEMICOLON}, true, TK_EOF, 1, 3,
       {L("AN9002", 1, 1, "a")}},
      {"lexical errors met while skipping are logged too", "a & ;", {TK_SEMICOLON}, true,
       TK_SEMICOLON, 1, 5,
       {L("AN9002", 1, 1, "a"), L("AN1002", 1, 3, "&"), L("AN9991", 1, 5)}},
  };
  for (const RecoveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    start(c.source);
    TokenSet set = 0;
    // Grows the set one kind at a time, with the set as its own base.
    for (int k : c.set) an_make_set(set, &set, 1, k);
    an_error("AN9002", "a", c.pass_set ? &set : nullptr, 1, 1);
    EXPECT_EQ(an_token->kind, c.stop_kind) << as_kind_name(an_token->kind);
    EXPECT_EQ(an_token->line, c.stop_line);
    EXPECT_EQ(an_token->column, c.stop_column);
    as_close();
    EXPECT_EQ(log.take(), c.logged);
  }
}

// The 2 stands at column 8 and the semicolon at 11, so the skip drops 2 and 3, and the next
// advance yields y.
TEST(AnError, ThenTheRuleGoesOnFromTheMember) {
  LogCapture log;
  start("x := 1 2 3; y");
  TokenSet set = 0;
  an_make_set(set, nullptr, 1, TK_SEMICOLON);
  an_advance();  // :=
  an_advance();  // 1
  an_advance();  // 2, unexpected
  an_error("AN9012", "", &set, an_token->line, an_token->column);
  ASSERT_EQ(an_token->kind, TK_SEMICOLON);
  an_advance();
  EXPECT_EQ(an_token->kind, TK_IDENT);
  EXPECT_EQ(an_token->text, "y");
  as_close();
  EXPECT_EQ(log.take(), (std::vector<Logged>{L("AN9012", 1, 8), L("AN9991", 1, 11)}));
  // The warning is no error: only the reported code counts.
  EXPECT_EQ(er_error_count(), 1);
}

}  // namespace
}  // namespace rzl
