// The token reader: every kind, keywords, literals with their limits and
// repairs, lexical errors with position and context, look-ahead.
#include "scanner/tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "scanner/source.h"

namespace rzl {
namespace {

using namespace std::string_literals;
using test::LogCapture;
using test::Logged;

// What a test expects of one token; only the field of the kind counts.
struct Exp {
  // The helpers below fill these fields by position, so their order is part of the contract: a new
  // field belongs at the end, or K, Int, Flt and Ref would set the wrong one.
  int kind;
  int line;
  int column;
  std::string text;
  std::int32_t integer = 0;
  double real = 0.0;
  int seq = 0;
  int order = 0;
};

Exp K(int kind, int line, int column) { return {kind, line, column, ""}; }
Exp Id(std::string text, int line, int column) { return {TK_IDENT, line, column, std::move(text)}; }
Exp Str(std::string text, int line, int column) { return {TK_STRING_LIT, line, column, std::move(text)}; }
Exp Int(std::int32_t v, int line, int column) { return {TK_INT_LIT, line, column, "", v}; }
Exp Flt(double v, int line, int column) { return {TK_FLOAT_LIT, line, column, "", 0, v}; }
// The sequence is already signed here: "##5.2" is expected as Ref(-5, 2, ...).
Exp Ref(int seq, int order, int line, int column) {
  return {TK_REF_LIT, line, column, "", 0, 0.0, seq, order};
}
// The code is six characters, as LogCapture decodes it. Positions come back from signed 16-bit
// fields, so an expected message must lie within line and column 32767 to compare equal.
Logged L(std::string code, int line, int column, std::string context = "") {
  return {line, column, std::move(code), std::move(context)};
}

// A token as the stream gave it, kept: the stream's own record moves on.
struct Seen {
  int kind = TK_NONE;
  int line = 0;
  int column = 0;
  std::string text;  // words and strings
  std::int32_t integer = 0;
  double real = 0.0;
  int ref_seq = 0;
  int ref_order = 0;
};

Seen seen(const Token* t) {
  Seen s{t->kind, t->line, t->column, "", t->integer, t->real, t->ref_seq, t->ref_order};
  // Words, keywords among them, and strings have a text.
  const bool keyword = t->kind >= TK_MODULE && t->kind != TK_UNDERSCORE;
  // The underscore has number 57, in the midst of the keywords (MODULE 27 to MACRO 58), so the
  // range test has to leave it out. Operators keep the empty text.
  if (t->kind == TK_IDENT || t->kind == TK_STRING_LIT || keyword) s.text = t->text;
  return s;
}

struct Scanned {
  std::vector<Seen> tokens;  // up to and including the first end of file
  std::vector<Logged> logged;
};

// Reads every token of `source` (text mode) with a fresh error log.
Scanned scan_text(const std::string& source) {
  LogCapture log;
  Scanned out;
  // Just a pointer is handed over, so a source in this mode ends at its first zero byte; tests
  // that need zero bytes read from a file.
  EXPECT_EQ(asinit(source.c_str(), ANRDSTR), 0);
  // Every token but the last consumes at least one character.
  for (std::size_t i = 0; i <= source.size() + 1; ++i) {
    // A text of n characters gives at most n tokens and the end of file. The loop allows one round
    // more and then stops, so a reader that fails to advance shows up as a wrong token count
    // instead of a hang.
    const Seen t = seen(as_advance());
    out.tokens.push_back(t);
    if (t.kind == TK_EOF) break;
  }
  as_close();
  out.logged = log.take();
  return out;
}

// The checks are EXPECTs, so one bad token reports kind, position and value together. The value
// compared is chosen by the kind actually read; after a kind mismatch, a value failure may just
// follow from it.
void expect_token(const Seen& t, const Exp& e) {
  EXPECT_EQ(t.kind, e.kind) << "got " << as_kind_name(t.kind) << ", want " << as_kind_name(static_cast<std::int16_t>(e.kind));
  EXPECT_EQ(t.line, e.line);
  EXPECT_EQ(t.column, e.column);
  switch (t.kind) {
    case TK_IDENT:
    case TK_STRING_LIT:
      EXPECT_EQ(t.text, e.text);
      break;
    case TK_INT_LIT:
      EXPECT_EQ(t.integer, e.integer);
      break;
    case TK_FLOAT_LIT:
      // The double nearest to the number written, as the compiler of the
      // test rounds the expected value.
      EXPECT_EQ(t.real, e.real) << "float " << e.real;
      break;
    case TK_REF_LIT:
      EXPECT_EQ(t.ref_seq, e.seq);
      EXPECT_EQ(t.ref_order, e.order);
      break;
    default:
      break;
  }
}

struct TokenCase {
  const char* name;
  std::string source;
  std::vector<Exp> tokens;      // the end-of-file token included
  std::vector<Logged> logged;  // in logging order
};

void run_cases(const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.source);
    Scanned s = scan_text(c.source);
    // A count mismatch leaves run_cases at once, since the loop below indexes both lists together;
    // the cases after it in the same list are then not run.
    ASSERT_EQ(s.tokens.size(), c.tokens.size());
    for (std::size_t i = 0; i < c.tokens.size(); ++i) {
      SCOPED_TRACE("token " + std::to_string(i));
      expect_token(s.tokens[i], c.tokens[i]);
    }
    // The lists are compared whole, so an extra, missing or reordered message fails as well as a
    // wrong one.
    EXPECT_EQ(s.logged, c.logged);
  }
}

TEST(Tokens, OperatorsAndPunctuation) {
  // "<=>>=<:=:***" shows the rule of the longest operator: <= at 1, > at 3, >= at 4, < at 6, := at
  // 7, : at 9, ** at 10 and a single * at 12. After a final line feed the end of file stands at
  // column 1 of the following line, as in the last case.
  run_cases({
      {"each single and double character",
       ". , ; : ( ) * / + - ** := = <> < > <= >= _",
       {K(TK_POINT, 1, 1), K(TK_COMMA, 1, 3), K(TK_SEMICOLON, 1, 5), K(TK_COLON, 1, 7),
        K(TK_LPAREN, 1, 9), K(TK_RPAREN, 1, 11), K(TK_STAR, 1, 13), K(TK_SLASH, 1, 15),
        K(TK_PLUS, 1, 17), K(TK_MINUS, 1, 19), K(TK_POWER, 1, 21), K(TK_ASSIGN, 1, 24),
        K(TK_EQ, 1, 27), K(TK_NE, 1, 29), K(TK_LT, 1, 32), K(TK_GT, 1, 34),
        K(TK_LE, 1, 36), K(TK_GE, 1, 39), K(TK_UNDERSCORE, 1, 42), K(TK_EOF, 1, 43)},
       {}},
      {"<> written together", "a<>b",
       {Id("a", 1, 1), K(TK_NE, 1, 2), Id("b", 1, 4), K(TK_EOF, 1, 5)}, {}},
      {"a blank splits < >", "a< >b",
       {Id("a", 1, 1), K(TK_LT, 1, 2), K(TK_GT, 1, 4), Id("b", 1, 5), K(TK_EOF, 1, 6)}, {}},
      {"a blank splits : =", "x: =y",
       {Id("x", 1, 1), K(TK_COLON, 1, 2), K(TK_EQ, 1, 4), Id("y", 1, 5), K(TK_EOF, 1, 6)}, {}},
      {"a blank splits * *", "2* *3",
       {Int(2, 1, 1), K(TK_STAR, 1, 2), K(TK_STAR, 1, 4), Int(3, 1, 5), K(TK_EOF, 1, 6)}, {}},
      {"longest first, then the rest", "<=>>=<:=:***",
       {K(TK_LE, 1, 1), K(TK_GT, 1, 3), K(TK_GE, 1, 4), K(TK_LT, 1, 6), K(TK_ASSIGN, 1, 7),
        K(TK_COLON, 1, 9), K(TK_POWER, 1, 10), K(TK_STAR, 1, 12), K(TK_EOF, 1, 13)},
       {}},
      {"operator at the very end", "a:",
       {Id("a", 1, 1), K(TK_COLON, 1, 2), K(TK_EOF, 1, 3)}, {}},
      {"point between names", "x.y",
       {Id("x", 1, 1), K(TK_POINT, 1, 2), Id("y", 1, 3), K(TK_EOF, 1, 4)}, {}},
      {"positions over lines and comments", "MODULE m ! head\n  x := 1;\n",
       {K(TK_MODULE, 1, 1), Id("m", 1, 8), Id("x", 2, 3), K(TK_ASSIGN, 2, 5), Int(1, 2, 8),
        K(TK_SEMICOLON, 2, 9), K(TK_EOF, 3, 1)},
       {}},
  });
}

// Upper and lower case in turn: GeOmEtRy.
std::string mixed_case(std::string_view word, bool upper_first) {
  // The word must be upper-case A to Z: the shift below would turn a digit or an underscore into
  // another character.
  std::string s(word);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // With upper_first the even indexes stay upper case, without it the odd ones: IF gives If,
    // then iF.
    bool upper = (i % 2 == 0) == upper_first;
    if (!upper) s[i] = static_cast<char>(s[i] - 'A' + 'a');
  }
  return s;
}

TEST(Tokens, EveryKeywordInAnyCase) {
  // Kinds 27 to 56 make 30, and MACRO at 58 is the 31st; a new keyword needs this number and the
  // table of fixed numbers below changed.
  ASSERT_EQ(AS_KEYWORDS.size(), 31u);
  for (const Keyword& kw : AS_KEYWORDS) {
    for (std::string spelling : {std::string(kw.name), mixed_case(kw.name, true),
                                 mixed_case(kw.name, false)}) {
      SCOPED_TRACE(spelling);
      Scanned s = scan_text(" " + spelling + " ");
      ASSERT_EQ(s.tokens.size(), 2u);
      EXPECT_EQ(s.tokens[0].kind, kw.kind);
      EXPECT_EQ(s.tokens[0].text, spelling);  // as written
      EXPECT_EQ(s.tokens[0].column, 2);
      EXPECT_TRUE(s.logged.empty());
    }
  }
}

TEST(Tokens, WordsThatShareLengthAndLettersWithKeywordsAreIdentifiers) {
  // These go straight to the keyword lookup, without the reader. Some miss a keyword by one letter
  // or by length, others have an 8-bit letter or a brace in place of a plain letter, which folding
  // the case must not make equal.
  for (const char* word : {"ELIX", "ELSI", "eLSf", "ELI", "ELSEE", "FIL1", "FILe_", "ifx", "I",
                           "TOO", "GOT0", "ENDIFS", "ENDFO", "BEGINMODULX", "\xC4ND", "{F",
                           "\xE9LSE"}) {
    EXPECT_EQ(as_keyword_kind(word), TK_IDENT) << word;
  }
}

TEST(Tokens, KeywordKindsHaveTheirFixedNumbers) {
  // The numbers are bit positions of token sets and must not move.
  struct Fixed {
    const char* word;
    int kind;
  };
  // 57 is missing from this list because the underscore holds it. Numbers up to 58 fit a 64-bit
  // set, one bit for each kind.
  for (Fixed f : {Fixed{"MODULE", 27}, {"GEOMETRY", 28}, {"DRAWING", 29}, {"LOCAL", 30},
                  {"GLOBAL", 31}, {"BEGINMODULE", 32}, {"ENDMODULE", 33}, {"VAR", 34},
                  {"STRING", 35}, {"FILE", 36}, {"INT", 37}, {"FLOAT", 38}, {"VECTOR", 39},
                  {"REF", 40}, {"CONSTANT", 41}, {"NOT", 42}, {"OR", 43}, {"AND", 44},
                  {"IF", 45}, {"THEN", 46}, {"ELIF", 47}, {"ELSE", 48}, {"ENDIF", 49},
                  {"FOR", 50}, {"TO", 51}, {"STEP", 52}, {"ENDFOR", 53}, {"GOTO", 54},
                  {"DO", 55}, {"BASIC", 56}, {"MACRO", 58}}) {
    EXPECT_EQ(as_keyword_kind(f.word), f.kind) << f.word;
  }
  EXPECT_EQ(TK_UNDERSCORE, 57);
  EXPECT_EQ(TK_GE, 26);
  EXPECT_EQ(TK_EOF, 1);
}

TEST(Tokens, Identifiers) {
  // 32 is the longest identifier kept whole, so id32 and id32 with one letter more lie on both
  // sides of the limit.
  const std::string id32(32, 'k');
  // It is ENDMODULE four times over and longer than 32, so neither the full word nor the cut one
  // may be taken for the keyword it begins with.
  const std::string long_keyword = "ENDMODULEENDMODULEENDMODULEENDMODULE";  // 36
  // The cut changes the text but not the place of what follows: 33 characters and a blank still
  // put z at column 35. Brackets, braces, the bar and the backslash count as letters here, so
  // "x[1]|\" is one identifier of six columns. An 8-bit letter outside the national set ends the
  // word before it and is logged.
  run_cases({
      {"keyword and identifier keep their case", "if x THEN",
       {K(TK_IF, 1, 1), Id("x", 1, 4), K(TK_THEN, 1, 6), K(TK_EOF, 1, 10)}, {}},
      {"near keywords are identifiers", "IFF ENDMODULE_ BEGINMODUL I",
       {Id("IFF", 1, 1), Id("ENDMODULE_", 1, 5), Id("BEGINMODUL", 1, 16), Id("I", 1, 27),
        K(TK_EOF, 1, 28)},
       {}},
      {"digits and underscores inside", "A_1 b2_c",
       {Id("A_1", 1, 1), Id("b2_c", 1, 5), K(TK_EOF, 1, 9)}, {}},
      {"a leading underscore is a token of its own", "_ABC",
       {K(TK_UNDERSCORE, 1, 1), Id("ABC", 1, 2), K(TK_EOF, 1, 5)}, {}},
      {"a digit starts a number", "3D_MOD",
       {Int(3, 1, 1), Id("D_MOD", 1, 2), K(TK_EOF, 1, 7)}, {}},
      {"national letters", "\xe5r \xc4\xd6\xf6\xe4\xc5 {a} x[1]|\\",
       {Id("\xe5r", 1, 1), Id("\xc4\xd6\xf6\xe4\xc5", 1, 4), Id("{a}", 1, 10),
        Id("x[1]|\\", 1, 14), K(TK_EOF, 1, 20)},
       {}},
      {"other 8-bit letters are illegal", "x\xe9y \xfc",
       {Id("x", 1, 1), Id("y", 1, 3), K(TK_EOF, 1, 6)},
       {L("AN1002", 1, 2, "\xe9"), L("AN1002", 1, 5, "\xfc")}},
      {"32 characters are accepted", id32 + " z",
       {Id(id32, 1, 1), Id("z", 1, 34), K(TK_EOF, 1, 35)}, {}},
      {"33 characters are cut to 32", id32 + "Q z",
       {Id(id32, 1, 1), Id("z", 1, 35), K(TK_EOF, 1, 36)}, {L("AN1051", 1, 1, id32)}},
      {"a long word is never a keyword", "  " + long_keyword + ";",
       {Id(long_keyword.substr(0, 32), 1, 3), K(TK_SEMICOLON, 1, 39), K(TK_EOF, 1, 40)},
       {L("AN1051", 1, 3, long_keyword.substr(0, 32))}},
  });
}

// A number out of range still gives one token of its kind, with a replacement value and a message
// at its first column: an integer becomes 2147480000, a float 0.0. Too many digits is a milder
// case, where the message comes but the value is kept.
TEST(Tokens, Numbers) {
  // 18 digits exceed the 17 that a float with a point may have, counted before and after the point
  // together and with leading zeros: "0.00000000000000001" has 1 + 17 = 18 and is logged, though
  // its value stays 1e-17.
  const std::string digits18 = "123456789012345678";
  // With a point, the exponent counts after the mantissa is brought below 1 and must stay within
  // 36: 9.9E35 is 0.99E36 and passes, 1.5E36 is 0.15E37 and becomes 0.0. Without a point the
  // written exponent counts, so 5E36 passes. The literal "36\x04" "36" is split because a hex
  // escape takes in the hex digits that follow it. An e without digits still makes a float, and
  // the message points where the digits should be: column 3 in "3end".
  run_cases({
      {"integers", "0 42 007",
       {Int(0, 1, 1), Int(42, 1, 3), Int(7, 1, 6), K(TK_EOF, 1, 9)}, {}},
      {"largest integer", "2147480000", {Int(2147480000, 1, 1), K(TK_EOF, 1, 11)}, {}},
      {"integer above the limit", " 2147480001",
       {Int(2147480000, 1, 2), K(TK_EOF, 1, 12)}, {L("AN1062", 1, 2, "MAXINT")}},
      {"integer of many digits", "99999999999999999999999999",
       {Int(2147480000, 1, 1), K(TK_EOF, 1, 27)}, {L("AN1062", 1, 1, "MAXINT")}},
      {"point floats", ".5 0.5 5. 12.25",
       {Flt(0.5, 1, 1), Flt(0.5, 1, 4), Flt(5.0, 1, 8), Flt(12.25, 1, 11), K(TK_EOF, 1, 16)},
       {}},
      {"exponents", "1e-3 2E+2 12.25e1 3E0",
       {Flt(0.001, 1, 1), Flt(200.0, 1, 6), Flt(122.5, 1, 11), Flt(3.0, 1, 19),
        K(TK_EOF, 1, 22)},
       {}},
      {"zero floats", "0.0 0E5 .0",
       {Flt(0.0, 1, 1), Flt(0.0, 1, 5), Flt(0.0, 1, 9), K(TK_EOF, 1, 11)}, {}},
      {"two floats in a row", "1.5.5", {Flt(1.5, 1, 1), Flt(0.5, 1, 4), K(TK_EOF, 1, 6)}, {}},
      {"exponent limit after normalising", "9.9E35 1.5E36",
       {Flt(9.9e35, 1, 1), Flt(0.0, 1, 8), K(TK_EOF, 1, 14)},
       {L("AN1082", 1, 8, "36\x04" "36")}},
      {"no point, no normalising", "5E36 5.0E36",
       {Flt(5e36, 1, 1), Flt(0.0, 1, 6), K(TK_EOF, 1, 12)}, {L("AN1082", 1, 6, "36\x04" "36")}},
      {"negative exponent limit", "1E-36 1E-37",
       {Flt(1e-36, 1, 1), Flt(0.0, 1, 7), K(TK_EOF, 1, 12)}, {L("AN1082", 1, 7, "36\x04" "36")}},
      {"an overflowing exponent is held, then refused", "1E2147483647999",
       {Flt(0.0, 1, 1), K(TK_EOF, 1, 16)}, {L("AN1082", 1, 1, "36\x04" "36")}},
      {"e without digits starts a float", "3end",
       {Flt(3.0, 1, 1), Id("nd", 1, 3), K(TK_EOF, 1, 5)}, {L("AN1022", 1, 3)}},
      {"exponent sign without digits", "1.E+ x",
       {Flt(1.0, 1, 1), Id("x", 1, 6), K(TK_EOF, 1, 7)}, {L("AN1022", 1, 5)}},
      {"exponent at the end", "7e", {Flt(7.0, 1, 1), K(TK_EOF, 1, 3)}, {L("AN1022", 1, 3)}},
      {"17 digits in both runs", "1234567890123456.0", {Flt(1234567890123456.0, 1, 1), K(TK_EOF, 1, 19)}, {}},
      {"18 digits", digits18 + ".0", {Flt(123456789012345678.0, 1, 1), K(TK_EOF, 1, 21)},
       {L("AN1071", 1, 1, "17")}},
      {"leading zeros count as digits", "0.00000000000000001",
       {Flt(1e-17, 1, 1), K(TK_EOF, 1, 20)}, {L("AN1071", 1, 1, "17")}},
      {"a float keeps its whole leading run", "12345678901.5",
       {Flt(12345678901.5, 1, 1), K(TK_EOF, 1, 14)}, {}},
      {"limits checked in order", "1234567890123456789.0E40",
       {Flt(0.0, 1, 1), K(TK_EOF, 1, 25)},
       {L("AN1071", 1, 1, "17"), L("AN1082", 1, 1, "36\x04" "36")}},
  });
}

TEST(Tokens, HugeNumbersStayFinite) {
  // A double ends near 1.8e308, so 400 digits before the point have no finite value, while the
  // same digits after the point are just 0.111.
  const std::string ones(400, '1');
  // The digit limit goes with the point: 400 digits with E5 log AN1082 alone, while with ".0"
  // AN1071 comes first. 40 digits are about 1.1e39 and E-30 brings them to 1111111111.1, so a long
  // digit run is not refused for its length alone.
  run_cases({
      // Hundreds of leading digits: the value does not exist as a double.
      {"400 digits before the point", ones + ".0 x",
       {Flt(0.0, 1, 1), Id("x", 1, 404), K(TK_EOF, 1, 405)},
       {L("AN1071", 1, 1, "17"), L("AN1082", 1, 1, "36\x04" "36")}},
      {"400 digits after the point", "0." + ones,
       {Flt(0.11111111111111111, 1, 1), K(TK_EOF, 1, 403)}, {L("AN1071", 1, 1, "17")}},
      {"400 digits with an exponent", ones + "E5",
       {Flt(0.0, 1, 1), K(TK_EOF, 1, 403)}, {L("AN1082", 1, 1, "36\x04" "36")}},
      {"40 digits and no point keep their value", ones.substr(0, 40) + "E-30",
       {Flt(1111111111.1111111, 1, 1), K(TK_EOF, 1, 45)}, {}},
  });
}

TEST(Tokens, Strings) {
  const std::string s132(132, 's');
  const std::string s140(140, 's');
  run_cases({
      {"plain", "\"abc\" \"\"",
       {Str("abc", 1, 1), Str("", 1, 7), K(TK_EOF, 1, 9)}, {}},
      {"doubled quotes", "\"say \"\"hi\"\"\"",
       {Str("say \"hi\"", 1, 1), K(TK_EOF, 1, 13)}, {}},
      {"comment sign and blanks inside", "\" a ! b \" c",
       {Str(" a ! b ", 1, 1), Id("c", 1, 11), K(TK_EOF, 1, 12)}, {}},
      {"unclosed at end of input", "x \"abc",
       {Id("x", 1, 1), Str("abc", 1, 3), K(TK_EOF, 1, 7)}, {L("AN1031", 1, 3)}},
      {"unclosed at line end", "\"ab\ncd\"",
       {Str("ab", 1, 1), Id("cd", 2, 1), Str("", 2, 3), K(TK_EOF, 2, 4)},
       {L("AN1031", 1, 1), L("AN1031", 2, 3)}},
      {"132 characters", "\"" + s132 + "\"", {Str(s132, 1, 1), K(TK_EOF, 1, 135)}, {}},
      {"133 characters", " \"" + s132 + "t\"", {Str(s132, 1, 2), K(TK_EOF, 1, 137)},
       {L("AN1041", 1, 2, "132")}},
      {"too long: the rest is passed", "\"" + s140 + "\" y",
       {Str(s132, 1, 1), Id("y", 1, 144), K(TK_EOF, 1, 145)}, {L("AN1041", 1, 1, "132")}},
      {"a doubled quote as the 133rd character", "\"" + s132 + "\"\"\"",
       {Str(s132, 1, 1), K(TK_EOF, 1, 137)}, {L("AN1041", 1, 1, "132")}},
      {"too long and unclosed", "\"" + s140 + "\nz",
       {Str(s132, 1, 1), Id("z", 2, 1), K(TK_EOF, 2, 2)}, {L("AN1041", 1, 1, "132")}},
      // Past the 132nd character a doubled quote still stands for one and
      // does not close the string.
      {"too long: doubled quotes in the rest", "\"" + s140 + "\"\"a\"\"b\" y",
       {Str(s132, 1, 1), Id("y", 1, 150), K(TK_EOF, 1, 151)}, {L("AN1041", 1, 1, "132")}},
      {"too long: a doubled quote before the limit", "\"\"\"" + s140 + "\"\"\"\"\";",
       {Str("\"" + s132.substr(0, 131), 1, 1), K(TK_SEMICOLON, 1, 149), K(TK_EOF, 1, 150)},
       {L("AN1041", 1, 1, "132")}},
      {"too long: a doubled quote then the line end", "\"" + s140 + "\"\"\nz",
       {Str(s132, 1, 1), Id("z", 2, 1), K(TK_EOF, 2, 2)}, {L("AN1041", 1, 1, "132")}},
  });
}

TEST(Tokens, References) {
  // A sequence that is absent or above 32675 becomes -1, and a second sign turns that into 1, so
  // "## x" gives the values of a good "#1" and just the message tells them apart. An order not
  // written is 0; one absent after its point or too large is -1. The message points at the place
  // of the digits: column 4 in "#5.;".
  run_cases({
      {"sequence and order", "#12.3 #7", {Ref(12, 3, 1, 1), Ref(7, 0, 1, 7), K(TK_EOF, 1, 9)}, {}},
      {"two signs make it negative", "##5 ##5.2",
       {Ref(-5, 0, 1, 1), Ref(-5, 2, 1, 5), K(TK_EOF, 1, 10)}, {}},
      {"largest numbers", "#32675.32675", {Ref(32675, 32675, 1, 1), K(TK_EOF, 1, 13)}, {}},
      {"no digits", "#", {Ref(-1, 0, 1, 1), K(TK_EOF, 1, 2)}, {L("AN1092", 1, 2)}},
      {"no digits after two signs", "## x",
       {Ref(1, 0, 1, 1), Id("x", 1, 4), K(TK_EOF, 1, 5)}, {L("AN1092", 1, 3)}},
      {"sequence too large", "#40000", {Ref(-1, 0, 1, 1), K(TK_EOF, 1, 7)}, {L("AN1102", 1, 2)}},
      {"just above the limit", "#32676", {Ref(-1, 0, 1, 1), K(TK_EOF, 1, 7)}, {L("AN1102", 1, 2)}},
      {"negative and too large", "##99999999999",
       {Ref(1, 0, 1, 1), K(TK_EOF, 1, 14)}, {L("AN1102", 1, 3)}},
      {"order without digits", "#5.;", {Ref(5, -1, 1, 1), K(TK_SEMICOLON, 1, 4), K(TK_EOF, 1, 5)},
       {L("AN1092", 1, 4)}},
      {"order too large", "#5.40000", {Ref(5, -1, 1, 1), K(TK_EOF, 1, 9)}, {L("AN1102", 1, 4)}},
      {"a second point starts a float", "#1.2.3",
       {Ref(1, 2, 1, 1), Flt(0.3, 1, 5), K(TK_EOF, 1, 7)}, {}},
  });
}

TEST(Tokens, IllegalCharactersAreSkipped) {
  // Illegal characters in a row are logged one by one: the ten after the blank give columns 2 to
  // 11. Form feed is among them, so it does not count as a blank. A bad character also separates
  // words: a&b reads as two names.
  run_cases({
      {"alone", "&", {K(TK_EOF, 1, 2)}, {L("AN1002", 1, 1, "&")}},
      {"between names", "a&b", {Id("a", 1, 1), Id("b", 1, 3), K(TK_EOF, 1, 4)},
       {L("AN1002", 1, 2, "&")}},
      {"several", " @?$%'^`~\f\x7f",
       {K(TK_EOF, 1, 12)},
       {L("AN1002", 1, 2, "@"), L("AN1002", 1, 3, "?"), L("AN1002", 1, 4, "$"),
        L("AN1002", 1, 5, "%"), L("AN1002", 1, 6, "'"), L("AN1002", 1, 7, "^"),
        L("AN1002", 1, 8, "`"), L("AN1002", 1, 9, "~"), L("AN1002", 1, 10, "\f"),
        L("AN1002", 1, 11, "\x7f")}},
      {"on the next line", "x\n  &;", {Id("x", 1, 1), K(TK_SEMICOLON, 2, 4), K(TK_EOF, 2, 5)},
       {L("AN1002", 2, 3, "&")}},
  });
}

// Lines and columns are counted in full, far beyond 16 bits.
TEST(Tokens, PositionsBeyond32767) {
  const std::string source = std::string(40000, '\n') + std::string(70000, ' ') + "x ;\ny";
  Scanned s = scan_text(source);
  ASSERT_EQ(s.tokens.size(), 4u);
  expect_token(s.tokens[0], Id("x", 40001, 70001));
  expect_token(s.tokens[1], K(TK_SEMICOLON, 40001, 70003));
  expect_token(s.tokens[2], Id("y", 40002, 1));
  expect_token(s.tokens[3], K(TK_EOF, 40002, 2));
}

TEST(Tokens, EndOfFileRepeats) {
  LogCapture log;
  ASSERT_EQ(asinit("x  \n ", ANRDSTR), 0);
  EXPECT_EQ(as_advance()->kind, TK_IDENT);
  for (int i = 0; i < 3; ++i) {
    const Token* t = as_advance();
    EXPECT_EQ(t->kind, TK_EOF);
    EXPECT_EQ(t->line, 2);
    EXPECT_EQ(t->column, 2);
  }
  as_close();
}

TEST(Tokens, FileModeReadsTheSameTokens) {
  char tmpl[] = "/tmp/rzltokXXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  const std::string bytes = "MODULE m;\r\n x := #2.1;\r! c\r\n\0\"s"s;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  LogCapture log;
  ASSERT_EQ(asinit(tmpl, ANRDFIL), 0);
  std::vector<Seen> got;
  // The text has nine tokens; 20 bounds the loop should the end of file fail to come.
  for (int i = 0; i < 20; ++i) {
    got.push_back(seen(as_advance()));
    if (got.back().kind == TK_EOF) break;
  }
  as_close();
  std::remove(tmpl);
  std::vector<Exp> want = {K(TK_MODULE, 1, 1), Id("m", 1, 8), K(TK_SEMICOLON, 1, 9),
                           Id("x", 2, 2), K(TK_ASSIGN, 2, 4), Ref(2, 1, 2, 7),
                           K(TK_SEMICOLON, 2, 11), Str("s", 3, 2), K(TK_EOF, 3, 4)};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    expect_token(got[i], want[i]);
  }
  // The lone carriage return is illegal and the comment after it runs to
  // the line end; the zero byte on line 3 is illegal too.
  std::vector<Logged> logged = log.take();
  // Three and no more: the CR of a CR LF pair belongs to the line end and is not illegal.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], L("AN1002", 2, 12, "\r"));
  // LogCapture reads a context up to its first zero byte, so the offending character cannot be
  // seen there and the context is left out.
  EXPECT_EQ(logged[1].code, "AN1002");
  EXPECT_EQ(logged[1].line, 3);
  EXPECT_EQ(logged[1].column, 1);
  EXPECT_EQ(logged[2], L("AN1031", 3, 2));
}

TEST(Tokens, LookAheadDoesNotConsume) {
  LogCapture log;
  ASSERT_EQ(asinit("a : &b", ANRDSTR), 0);
  // cur is kept over the calls to as_peek below, which must leave its record alone; after
  // as_advance it is assigned anew.
  const Token* cur = as_advance();
  EXPECT_EQ(cur->kind, TK_IDENT);
  const Token* next = as_peek();
  EXPECT_EQ(next->kind, TK_COLON);
  next = as_peek();  // again: the same token
  EXPECT_EQ(next->kind, TK_COLON);
  EXPECT_EQ(next->column, 3);
  EXPECT_EQ(as_peek_kind(), TK_COLON);
  cur = as_advance();
  EXPECT_EQ(cur->kind, TK_COLON);
  EXPECT_EQ(cur->column, 3);
  EXPECT_EQ(as_peek_kind(), TK_IDENT);  // reads over the illegal character once
  next = as_peek();
  EXPECT_EQ(next->kind, TK_IDENT);
  EXPECT_EQ(next->text, "b");
  EXPECT_EQ(cur->kind, TK_COLON);  // the current token stays in place
  cur = as_advance();
  EXPECT_EQ(cur->text, "b");
  EXPECT_EQ(cur->column, 6);
  cur = as_advance();
  EXPECT_EQ(cur->kind, TK_EOF);
  as_close();
  // One message, though the token behind '&' was looked at twice and then taken: the peeked token
  // is kept, not read again.
  EXPECT_EQ(log.take(), (std::vector<Logged>{L("AN1002", 1, 5, "&")}));
}

TEST(Tokens, InitDropsAPendingToken) {
  LogCapture log;
  ASSERT_EQ(asinit("a b", ANRDSTR), 0);
  as_advance();
  ASSERT_EQ(as_peek()->text, "b");
  // The second start comes without as_close, while b is still pending; b must not come out before
  // c.
  ASSERT_EQ(asinit("c", ANRDSTR), 0);
  EXPECT_EQ(as_advance()->text, "c");
  as_close();
}

TEST(Tokens, ErrorsAreCountedByTheLog) {
  LogCapture log;
  // Three messages: AN1002 and AN1062 count as errors, AN1031 for the unclosed string does not.
  ASSERT_EQ(asinit("& 2147480001 \"x", ANRDSTR), 0);
  while (as_advance()->kind != TK_EOF) {
  }
  as_close();
  EXPECT_EQ(er_error_count(), 2);
  // AN1031 above and AN1071 here are warnings: logged but not counted.
  ASSERT_EQ(asinit("1.234567890123456789", ANRDSTR), 0);
  while (as_advance()->kind != TK_EOF) {
  }
  as_close();
  EXPECT_EQ(er_error_count(), 2);
  // Three records from the first text and one from the second: a new asinit continues the same log
  // and error count.
  EXPECT_EQ(log.take().size(), 4u);
}

TEST(Tokens, WordsWithBlanksOrNothingAreNoKeywords) {
  for (const char* word : {"IF ", " IF", "", "END IF", "IF\n"}) {
    EXPECT_EQ(as_keyword_kind(word), TK_IDENT) << '"' << word << '"';
  }
}

// Every token of `source` with the lexical messages logged before each and
// the recording of where the tokens lie, read by the stream as the analyser
// reads it, or (generally) with the general reader alone.
struct Reading {
  std::vector<Seen> tokens;
  std::vector<std::size_t> logged_before;  // messages logged when token k was reached
  std::vector<Logged> logged;
  TokenRecording recording;
};

Reading read_all(const std::string& source, bool generally) {
  LogCapture log;
  Reading r;
  // The choice of reader is kept between calls, so it is set before the text is given and put back
  // below; otherwise later tests would read generally too.
  as_read_generally(generally);
  EXPECT_EQ(asinit_buffer(source), 0);
  r.recording.with_comments = true;
  // The stream keeps this pointer and fills the recording during as_advance, so the options are
  // set first and the recording is detached before r is returned.
  as_record_tokens(&r.recording);
  for (std::size_t i = 0; i <= source.size() + 1; ++i) {
    const Token* t = as_advance();
    r.tokens.push_back(seen(t));
    // Taken right after the token is fetched, so a message logged too early by reading ahead
    // changes this number.
    r.logged_before.push_back(static_cast<std::size_t>(er_record_count()));
    if (t->kind == TK_EOF) break;
  }
  as_record_tokens(nullptr);
  as_read_generally(false);
  as_close();
  r.logged = log.take();
  return r;
}

void expect_same_reading(const std::string& source) {
  const Reading batch = read_all(source, false);
  const Reading single = read_all(source, true);
  ASSERT_EQ(batch.tokens.size(), single.tokens.size());
  for (std::size_t k = 0; k < batch.tokens.size(); ++k) {
    SCOPED_TRACE("token " + std::to_string(k));
    const Seen& a = batch.tokens[k];
    const Seen& b = single.tokens[k];
    // A different kind ends the comparison, as the kind decides which value below has a meaning.
    ASSERT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.column, b.column);
    switch (a.kind) {
      case TK_INT_LIT: EXPECT_EQ(a.integer, b.integer); break;
      case TK_FLOAT_LIT:  // the same double, to the last bit
        // memcmp also tells 0.0 from -0.0, which == takes as equal.
        EXPECT_EQ(std::memcmp(&a.real, &b.real, sizeof a.real), 0) << a.real << " " << b.real;
        break;
      case TK_REF_LIT:
        EXPECT_EQ(a.ref_seq, b.ref_seq);
        EXPECT_EQ(a.ref_order, b.ref_order);
        break;
      default: EXPECT_EQ(a.text, b.text); break;
    }
    // A message is logged when the token that has it is reached, however
    // far ahead the stream has read.
    EXPECT_EQ(batch.logged_before[k], single.logged_before[k]);
  }
  EXPECT_EQ(batch.logged, single.logged);
  // The recording is filled beside the tokens, so it is compared on its own: an end column could
  // be wrong while the tokens agree.
  const std::vector<TokenExtent>& x = batch.recording.tokens;
  const std::vector<TokenExtent>& y = single.recording.tokens;
  ASSERT_EQ(x.size(), y.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    SCOPED_TRACE("recorded " + std::to_string(k));
    EXPECT_EQ(x[k].line, y[k].line);
    EXPECT_EQ(x[k].column, y[k].column);
    EXPECT_EQ(x[k].end_column, y[k].end_column);
    EXPECT_EQ(x[k].kind, y[k].kind);
    EXPECT_EQ(x[k].ref_seq, y[k].ref_seq);
    if (x[k].kind == TK_IDENT) {
      EXPECT_STREQ(batch.recording.text_of(x[k]), single.recording.text_of(y[k]));
    }
  }
  const std::vector<TokenExtent>& c = batch.recording.comments;
  const std::vector<TokenExtent>& d = single.recording.comments;
  ASSERT_EQ(c.size(), d.size());
  for (std::size_t k = 0; k < c.size(); ++k) {
    SCOPED_TRACE("comment " + std::to_string(k));
    EXPECT_EQ(c[k].line, d[k].line);
    EXPECT_EQ(c[k].column, d[k].column);
    EXPECT_EQ(c[k].end_column, d[k].end_column);
  }
}

// Comments are recorded where they lie, from '!' to before the line end,
// by both readers: between tokens, at a line's end, at the end of the text
// without a line end, before a token that only the general reader reads.
TEST(Tokens, CommentsAreRecordedWhereTheyLie) {
  const std::string source = "a ! one\n!two\n  b!\n\"long\"\"string\" ! after\n!last";
  for (const bool generally : {false, true}) {
    SCOPED_TRACE(generally ? "general reader" : "batch reader");
    const Reading r = read_all(source, generally);
    std::vector<std::array<std::int32_t, 3>> got;
    for (const TokenExtent& e : r.recording.comments) got.push_back({e.line, e.column, e.end_column});
    const std::vector<std::array<std::int32_t, 3>> want = {{1, 3, 8}, {2, 1, 5}, {3, 4, 5}, {4, 16, 23}, {5, 1, 6}};
    EXPECT_EQ(got, want);
  }
  // Without with_comments, none are kept.
  TokenRecording plain;
  EXPECT_EQ(asinit_buffer(source), 0);
  as_record_tokens(&plain);
  while (as_advance()->kind != TK_EOF) {
  }
  as_record_tokens(nullptr);
  as_close();
  EXPECT_TRUE(plain.comments.empty());
  EXPECT_FALSE(plain.tokens.empty());
}

// Comments recorded among the tokens come in source order, with the kind
// the recording asks for (TK_NONE unless told), by both readers.
TEST(Tokens, CommentsAmongTheTokensHaveTheirKind) {
  const std::string source = "a ! one\n!two\n  b!\n\"long\"\"string\" ! after\n!last";
  for (const std::int16_t kind : {std::int16_t{TK_NONE}, std::int16_t{-1}}) {
    for (const bool generally : {false, true}) {
      SCOPED_TRACE(std::string(generally ? "general reader" : "batch reader") + " kind " + std::to_string(kind));
      TokenRecording r;
      r.with_comments = true;
      r.comments_in_order = true;
      // With TK_NONE the field is left alone, so that round checks its default.
      if (kind != TK_NONE) r.comment_kind = kind;
      as_read_generally(generally);
      ASSERT_EQ(asinit_buffer(source), 0);
      as_record_tokens(&r);
      while (as_advance()->kind != TK_EOF) {
      }
      as_record_tokens(nullptr);
      as_read_generally(false);
      as_close();
      std::vector<std::array<std::int32_t, 4>> got;
      for (const TokenExtent& e : r.tokens) got.push_back({e.line, e.column, e.end_column, e.kind});
      // One list, sorted by position: the string ends before column 15 and the comment follows
      // from 16. The end of file has zero width, 6 to 6.
      const std::vector<std::array<std::int32_t, 4>> want = {
          {1, 1, 2, TK_IDENT}, {1, 3, 8, kind},  {2, 1, 5, kind},          {3, 3, 4, TK_IDENT},
          {3, 4, 5, kind},     {4, 1, 15, TK_STRING_LIT}, {4, 16, 23, kind}, {5, 1, 6, kind},
          {5, 6, 6, TK_EOF}};  // the end of the text is recorded too
      EXPECT_EQ(got, want);
      EXPECT_TRUE(r.comments.empty());
    }
  }
}

// A float literal's value is the double nearest to the decimal number
// written, as strtod rounds it, by either reader: literals that repeated
// scaling by ten gets wrong, halfway cases and every exponent form.
TEST(Tokens, FloatLiteralsAreCorrectlyRounded) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one,
  // 9007199254740992; 9007199254740995 goes up to 9007199254740996. The literals stay within the
  // limits on digits and exponent, so no message may come.
  const char* const literals[] = {
      "3.5", "0.7", "1.5E3", "0.1", "0.2", "0.3", "2.675", "1.005", "4.35", "0.000123456789",
      "123456.789", "8.589973", "1.7976931348623157", "9007199254740993.0", "9007199254740995.0",
      "12345678901234567E-20", "1E-36", "9.9E35", "5E36", "1E36", ".1E1",
      "7.E-3", "2.5e+10", "6.02214076E23", "1.602176634e-19", "0.47", "99999999999999999.",
      "2.2250738585072014", "33.3", "1.1", "1.15", "5E-1", "0.0", "0000000000000012.5",
  };
  std::string source;
  for (const char* literal : literals) source += std::string(literal) + " ";
  for (const bool generally : {false, true}) {
    SCOPED_TRACE(generally ? "general reader" : "batch reader");
    const Reading r = read_all(source, generally);
    EXPECT_TRUE(r.logged.empty());
    ASSERT_EQ(r.tokens.size(), std::size(literals) + 1);
    for (std::size_t k = 0; k < std::size(literals); ++k) {
      const double want = std::strtod(literals[k], nullptr);
      EXPECT_EQ(r.tokens[k].kind, TK_FLOAT_LIT) << literals[k];
      EXPECT_EQ(std::memcmp(&r.tokens[k].real, &want, sizeof want), 0)
          << literals[k] << ": " << r.tokens[k].real << ", want " << want;
    }
  }
}

// The batch reader takes most tokens, the general reader the rest; both
// give the same tokens and messages, at the same moments.
TEST(TokenStream, BatchesReadWhatTheGeneralReaderReads) {
  // Limits are met from both sides: 2147480000 and 2147480001, #32675 and #32676, a word of 32
  // letters and one of 33. The operators at the very end have no second character, so a reader
  // that looks for pairs must stop there.
  const std::vector<std::string> sources = {
      "MODULE m(FLOAT a := 1.5 > \"A\");\nBEGINMODULE\n  x := a ** 2 + .5 - 3.25E1;\nENDMODULE\n",
      "x:=1;y:=22.;z:=0.000123456789;w:=12345678901234567.5;v:=123456789012345678.5",
      "n := 999999999 + 1000000000 + 2147480000 + 2147480001 + 0000000001;",
      "#1 #2.3 ##4 #32675 #32676 #1.32676 #5. # ## a:b<>c<=d>=e<f>g**h*i",
      "s := \"plain\" + \"with \"\"quote\"\"\" + \"open\n + \"\" ;",
      "abcdefghijklmnopqrstuvwxyzABCDEF abcdefghijklmnopqrstuvwxyzABCDEFG If iF eNdMoDuLe Ifx x1f",
      "\t! a comment ; x := 1\n\t\ty := [{|}]\\ + \xe5\xe4\xf6 & ? $ \r\n_a _ 12abc 1.5.5 1e5 1E+3 2e-400",
      "",
      "   \n\n  ",
      // Runs of blanks and tabs, between tokens and as indentation.
      "a  b\t c \t  d\n \t e\n\t  f  \n    g\t",
      // Floats of every length around the one-word and two-word texts,
      // each read twice.
      "f := 1.5 + 12.5 + 123.5 + 1234.5 + 12345.5 + 123456.5 + 1234567.5 + 12345678.5 + 0.1234567\n"
      "  + 1234567890123.5 + 12345678901234.5 + 123456789012345.5 + 1234567890123456.5 + .12345678\n"
      "  + 1.5 + 12.5 + 123.5 + 1234.5 + 12345.5 + 123456.5 + 1234567.5 + 12345678.5 + 0.1234567\n"
      "  + 1234567890123.5 + 12345678901234.5 + 123456789012345.5 + 1234567890123456.5 + .12345678\n"
      // and texts that differ in their last character only
      "  + 1.7 + 1234567.7 + 12345678.7 + 1234567890123456.7 + .12345679;",
      // Operators whose second character would be the end of the input.
      "a <", "b :", "c *", "d >",
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    expect_same_reading(source);
  }
  // Modules of every size around the batches' (a few hundred tokens a
  // line and lines of every shape).
  std::string big;
  for (int i = 0; i < 700; ++i) {
    // A line has 11 tokens, and every 50th ends in an illegal '&', whose message has to come at
    // the same token in both readings. The calls at i = 0, 97 and so on up to 679 compare eight
    // sizes from 1 to 680 lines; the full 700 follow.
    big += "  v" + std::to_string(i) + " := SIN(" + std::to_string(i % 37) + "." + std::to_string(i % 9) +
           ") * #" + std::to_string(i + 1) + " + \"t" + std::to_string(i) + "\";" + (i % 50 == 49 ? " &\n" : "\n");
    if (i % 97 == 0) expect_same_reading(big);
  }
  expect_same_reading(big);
  // Lines longer than a batch, with a message far into them.
  std::string long_lines;
  for (int i = 0; i < 3; ++i) {
    // 900 names with two operators after each make 2700 tokens on a line; the middle line has its
    // '&' after them.
    for (int k = 0; k < 900; ++k) long_lines += "a" + std::to_string(k) + (k % 7 == 0 ? "+(" : ")*");
    long_lines += i == 1 ? " & 1.25\n" : " 2.5\n";
  }
  expect_same_reading(long_lines);
}

TEST(TokenStream, ExamplesReadTheSameEitherWay) {
  for (const char* name : {"arc1", "bolt", "flange", "report", "titleblk"}) {
    SCOPED_TRACE(name);
    std::FILE* f = std::fopen((std::string(RZL_SOURCE_DIR) + "/examples/" + name + ".RZL").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    expect_same_reading(text);
  }
}

// The current token, and its text, stay in place while a look-ahead reads
// the next batch; the message of a token far ahead waits until it is
// reached.
TEST(TokenStream, TheCurrentTokenOutlivesTheNextBatch) {
  LogCapture log;
  std::string source;
  for (int i = 0; i < 1000; ++i) source += "name" + std::to_string(i) + " ";
  source += "& last";
  ASSERT_EQ(asinit(source.c_str(), ANRDSTR), 0);
  for (int i = 0; i < 1000; ++i) {
    const Token* t = as_advance();
    ASSERT_EQ(t->kind, TK_IDENT);
    const std::string name = "name" + std::to_string(i);
    // This may read a new batch while t still points at the current token.
    const Token* next = as_peek();
    ASSERT_EQ(t->text, name);  // still in place after the look-ahead
    ASSERT_EQ(t->column, static_cast<int>(source.find(name + " ")) + 1);
    ASSERT_EQ(next->kind, TK_IDENT);
    // At i = 999 the look-ahead passes '&' to reach last, so the zero count is asked for up to
    // 998.
    if (i < 999) {
      ASSERT_EQ(er_record_count(), 0) << i;  // '&' not reached yet
    }
  }
  EXPECT_EQ(er_record_count(), 1);  // reached by the last look-ahead
  EXPECT_EQ(log.take(), (std::vector<Logged>{L("AN1002", 1, static_cast<int>(source.find('&')) + 1, "&")}));
  EXPECT_EQ(as_advance()->text, "last");
  EXPECT_EQ(as_advance()->kind, TK_EOF);
  as_close();
}

// Simple reproducible byte noise.
struct Noise {
  // Started from a fixed number, so a failing round comes back the same.
  std::uint32_t state;
  std::uint8_t next() {
    // Unsigned arithmetic wraps at 32 bits, as this generator needs. The top byte is used because
    // the low bits of such a generator repeat after short periods.
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  }
};

// Any bytes at all: the reader ends, every token is well-formed, nothing is
// read past a buffer (the sanitizer build checks the latter).
TEST(Tokens, ArbitraryBytesNeverBreakTheReader) {
  Noise noise{12345};
  const std::string alphabet = "\"#.!eE0123456789_:*<>=;\n\t aZ\xff\r";
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 2040 in steps of 8.
    std::string bytes(noise.next() * 8u, '\0');
    for (char& b : bytes) {
      std::uint8_t r = noise.next();
      // About half of the bytes come from characters that start or continue tokens, so strings,
      // floats and references get built; the rest may have any value.
      b = r < 128 ? alphabet[r % alphabet.size()] : static_cast<char>(noise.next());
    }
    bool from_file = round % 2 == 1;
    char tmpl[] = "/tmp/rzlnoiseXXXXXX";
    if (from_file) {
      int fd = mkstemp(tmpl);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(fd);
    } else {
      // A text given as a string would end at its first zero byte, so zeros are replaced to keep
      // the whole length in play; the file rounds keep them.
      for (char& b : bytes) {
        if (b == '\0') b = 'x';
      }
    }
    LogCapture log;
    ASSERT_EQ(asinit(from_file ? tmpl : bytes.c_str(), from_file ? ANRDFIL : ANRDSTR), 0);
    std::size_t count = 0;
    const Token* t = nullptr;
    do {
      t = as_advance();
      // A token other than the end of file uses up at least one byte, so a reader stuck in place
      // fails here instead of looping forever.
      ASSERT_LE(++count, bytes.size() + 1) << "round " << round;
      // Kinds run from 1 to 58, and 13 and 14 are numbers that no token may come out with.
      ASSERT_TRUE(t->kind >= TK_EOF && t->kind <= TK_MACRO && t->kind != 13 && t->kind != 14);
      ASSERT_GE(t->line, 1);
      ASSERT_GE(t->column, 1);
      if (t->kind == TK_IDENT || t->kind == TK_STRING_LIT) {
        ASSERT_LE(t->text.size(), std::size_t{AS_MAX_STRING});
      }
      if (t->kind == TK_FLOAT_LIT) {
        ASSERT_TRUE(std::isfinite(t->real));
      }
      if (t->kind == TK_INT_LIT) {
        // An integer too large must have been held to the limit, and no literal is negative: a
        // minus is a token of its own.
        ASSERT_TRUE(t->integer >= 0 && t->integer <= AS_MAX_INT);
      }
    } while (t->kind != TK_EOF);
    as_close();
    if (from_file) std::remove(tmpl);
  }
}

}  // namespace
}  // namespace rzl
