// The language's own facts: keywords, module words, operator spellings and
// the folding of names, each tied to the other places that spell them.
#include <gtest/gtest.h>

#include <string>

#include "lang/catalogue.h"
#include "lang/letters.h"
#include "lang/module.h"
#include "lang/operators.h"
#include "lang/tokens.h"

namespace rzl {
namespace {

// Holds the language's tables and lookup functions against each other: most tests walk a table and
// ask the matching lookup for the same entry, and near misses must then find nothing. The tests
// share no state and can run in any order. The keyword and named-parameter tests pass the table's
// names through lower, which works on a copy and changes only the bytes A to Z, so other bytes
// reach the lookup as the table has them.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

TEST(Keywords, EveryKeywordInAnyCaseAndItsKindName) {
  for (const Keyword& kw : AS_KEYWORDS) {
    EXPECT_EQ(as_keyword_kind(kw.name), kw.kind) << kw.name;
    const std::string low = lower(kw.name);
    EXPECT_EQ(as_keyword_kind(low), kw.kind) << low;
    std::string mixed = low;
    // Only the first letter goes back to the table's case, so IF is tried as "If". The name must
    // not be empty for this.
    mixed[0] = kw.name[0];
    EXPECT_EQ(as_keyword_kind(mixed), kw.kind) << mixed;
    // The way back gives the table's own spelling, so two keywords of different names cannot share
    // a kind.
    EXPECT_EQ(as_kind_name(kw.kind), kw.name);
  }
}

TEST(Keywords, WordsThatAreNoKeyword) {
  for (std::string_view word : {"", "I", "IFF", "EN DIF", "ENDIF_", "END1F", "MODULES", "\xC9" "F",
                                "BEGINMODULEX", "{F", "_"}) {
    EXPECT_EQ(as_keyword_kind(word), TK_IDENT) << word;
  }
  EXPECT_EQ(as_kind_name(-1), "?");
  EXPECT_EQ(as_kind_name(TOKEN_KIND_COUNT), "?");
}

TEST(ModuleWords, EachWordIsItsKeywordAndNamesItsCode) {
  for (const ModuleWord& w : MODULE_WORDS) {
    EXPECT_EQ(as_keyword_kind(w.word), w.keyword) << w.word;
    EXPECT_EQ(module_word(w.kind, w.code), w.word);
  }
  EXPECT_EQ(module_type_word(MODULE_TYPE_2D), "DRAWING");
  EXPECT_EQ(module_type_word(MODULE_TYPE_3D), "GEOMETRY");
  EXPECT_EQ(module_attribute_word(MODULE_MACRO), "MACRO");
  // A type code is no attribute and the other way round; unknown codes have no word.
  EXPECT_EQ(module_type_word(MODULE_LOCAL), "");
  EXPECT_EQ(module_attribute_word(0), "");
  EXPECT_EQ(module_attribute_word(5), "");
  EXPECT_EQ(module_type_word(255), "");
}

TEST(Operators, SpellingsAreThoseOfTheirTokens) {
  struct Row {
    std::uint8_t op;
    TokenKind token;
  };
  constexpr Row rows[] = {{OP_GT, TK_GT},   {OP_GE, TK_GE},     {OP_EQ, TK_EQ},     {OP_NE, TK_NE},
                          {OP_LT, TK_LT},   {OP_LE, TK_LE},     {OP_NOT, TK_NOT},   {OP_AND, TK_AND},
                          {OP_OR, TK_OR},   {OP_PLUS, TK_PLUS}, {OP_MINUS, TK_MINUS}, {OP_DIV, TK_SLASH},
                          {OP_MUL, TK_STAR}, {OP_POW, TK_POWER}};
  // The 14 rows plus entry 0, which has no row, make up the 15 spellings. A spelling added without
  // a row here stops the build.
  static_assert(std::size(rows) + 1 == OP_SPELLINGS.size());
  for (const Row& r : rows) {
    EXPECT_EQ(OP_SPELLINGS[r.op], as_kind_name(r.token)) << int{r.op};
    EXPECT_EQ(op_is_binary(r.op), r.op != OP_NOT) << int{r.op};
  }
  // NOT has a spelling in the table but takes one operand, so the binary lookup gives nothing. 15
  // is the table's size and so the first index past its end.
  EXPECT_EQ(op_binary_spelling(OP_NOT), "");
  EXPECT_EQ(op_binary_spelling(0), "");
  EXPECT_EQ(op_binary_spelling(15), "");
  EXPECT_EQ(op_binary_spelling(OP_POW), "**");
}

TEST(Letters, TheLetterSetAndNameFolding) {
  int letters = 0;
  // c is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int c = 0; c < 256; ++c) letters += lang_is_letter(static_cast<std::uint8_t>(c)) ? 1 : 0;
  // 52 plain letters and two groups of three pairs make 64. The folding checks below show the
  // pairs: {|} with [\], and E5 E4 F6 with C5 C4 D6.
  EXPECT_EQ(letters, 26 * 2 + 6 + 6);
  // Some of these lie right beside a letter, '@' before 'A' and 0xE6 after 0xE5, so a range that
  // is one too wide shows up.
  for (std::uint8_t c : {std::uint8_t{'_'}, std::uint8_t{'0'}, std::uint8_t{'~'}, std::uint8_t{'@'},
                         std::uint8_t{0xE6}, std::uint8_t{0}})
    EXPECT_FALSE(lang_is_letter(c)) << int{c};
  EXPECT_TRUE(lang_is_name_char('_'));
  EXPECT_TRUE(lang_is_name_char('9'));
  EXPECT_FALSE(lang_is_name_char(' '));

  EXPECT_TRUE(lang_same_name("abc{|}", "ABC[\\]"));
  EXPECT_TRUE(lang_same_name("\xE5\xE4\xF6", "\xC5\xC4\xD6"));
  EXPECT_FALSE(lang_same_name("a~", "a^"));  // '~' is no letter and does not fold
  EXPECT_FALSE(lang_same_name("AB", "ABC"));
  EXPECT_FALSE(lang_same_name("A_1", "A_2"));
  EXPECT_TRUE(lang_starts_with_name("\xE5rm{", "\xC5R"));
  EXPECT_TRUE(lang_starts_with_name("ab", ""));
  EXPECT_FALSE(lang_starts_with_name("A", "AB"));
  EXPECT_FALSE(lang_starts_with_name("AB", "B"));
  EXPECT_EQ(lang_folded("a{b\xE4_1~"), "A[B\xC4_1~");
  // '@' and '`' are 0x20 apart just like 'A' and 'a', so clearing that bit without a letter check
  // would join them.
  EXPECT_EQ(lang_fold('@'), '@');
  EXPECT_EQ(lang_fold('`'), '`');
  // Every lower-case letter folds onto a letter, and no letter folds onto a non-letter.
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<std::uint8_t>(c);
    if (lang_is_letter(b)) EXPECT_TRUE(lang_is_letter(lang_fold(b))) << c;
  }
}

TEST(Catalogue, NamedParametersAreFoundInAnyCase) {
  for (const NamedParamRow& row : st_named_params()) {
    const std::string low = lower(row.name);
    const NamedParamRow* found = st_find_named_param(low.c_str());
    ASSERT_NE(found, nullptr) << low;
    EXPECT_EQ(found->code, row.code);
  }
  EXPECT_EQ(st_find_named_param("PENS"), nullptr);
  EXPECT_EQ(st_find_named_param("PE"), nullptr);
  EXPECT_EQ(st_find_named_param(""), nullptr);
}

// Each named routine number is the number of the catalogue row of that name.
TEST(Catalogue, PredefinedVariablesAreFoundInAnyCase) {
  ASSERT_NE(lang_predefined("pi"), nullptr);
  EXPECT_EQ(lang_predefined("pi")->name, "PI");
  EXPECT_TRUE(lang_predefined("Pi")->read_only);
  EXPECT_EQ(lang_predefined("output")->address, ST_OUTPUT_ADDRESS);
  EXPECT_FALSE(lang_predefined("INPUT")->read_only);
  EXPECT_EQ(lang_predefined("PIE"), nullptr);
  EXPECT_EQ(lang_predefined(""), nullptr);
}

TEST(Catalogue, NamedRoutineNumbersAreTheRowsNumbers) {
  struct Named {
    std::string_view name;
    std::int16_t number;
  };
  constexpr Named named[] = {
      {"PART", ROUTINE_PART},       {"SET", ROUTINE_SET},         {"SET_BASIC", ROUTINE_SET_BASIC},
      {"ARCCOS", ROUTINE_ARCCOS},   {"ARCSIN", ROUTINE_ARCSIN},   {"ARCTAN", ROUTINE_ARCTAN},
      {"COS", ROUTINE_COS},         {"SIN", ROUTINE_SIN},         {"TAN", ROUTINE_TAN},
      {"LN", ROUTINE_LN},           {"LOG", ROUTINE_LOG},         {"SQRT", ROUTINE_SQRT},
      {"ABS", ROUTINE_ABS},         {"FRAC", ROUTINE_FRAC},       {"ROUND", ROUTINE_ROUND},
      {"TRUNC", ROUTINE_TRUNC},     {"VECP", ROUTINE_VECP},       {"VEC", ROUTINE_VEC},
      {"ASCII", ROUTINE_ASCII},     {"STR", ROUTINE_STR},         {"CHR", ROUTINE_CHR},
      {"VAL", ROUTINE_VAL},         {"LENGTH", ROUTINE_LENGTH},   {"SUBSTR", ROUTINE_SUBSTR},
      {"ADD_RZL", ROUTINE_ADD_RZL}, {"GETP_RZL", ROUTINE_GETP_RZL}, {"UPDP_RZL", ROUTINE_UPDP_RZL},
      {"UPDPP_RZL", ROUTINE_UPDPP_RZL},
  };
  for (const Named& n : named) {
    const CatalogueRow* found = nullptr;
    // Groups count from 1. The search does not stop at a hit, so if a name stood in several rows
    // the last one would be compared.
    for (int g = 1; g <= ST_CATALOGUE_GROUPS; ++g)
      for (const CatalogueRow& row : st_catalogue_group(g))
        if (row.name == n.name) found = &row;
    ASSERT_NE(found, nullptr) << n.name;
    EXPECT_EQ(found->number, n.number) << n.name;
  }
  int macro_only = 0;
  for (int number = 0; number < ST_SIGNATURE_COUNT; ++number)
    macro_only += routine_is_macro_only(static_cast<std::int16_t>(number)) ? 1 : 0;
  // A number listed twice, or one outside the signature range, would leave the count below the
  // size of the list.
  EXPECT_EQ(macro_only, static_cast<int>(ROUTINES_MACRO_ONLY.size()));
}

}  // namespace
}  // namespace rzl
