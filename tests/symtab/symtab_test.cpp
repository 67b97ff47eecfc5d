// Entries, scopes, lookups and descriptors of the symbol table.
#include <cstring>
#include <string>
#include <vector>

#include "symtab/symtab.h"
#include "eval/evaluator.h"
#include "eval/value.h"
#include "fixture.h"

namespace rzl::test {
namespace {

// ---- Names ------------------------------------------------------------------

TEST(NameCompare, FoldsCaseAndNationalLetters) {
  // The expected value is the exact difference of the first two characters that differ after
  // folding, not just a sign. The end of a name counts as 0, so "ab" against "abc" gives 0 - 'C'.
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"abc", "ABC", 0},
      {"Sin", "sIN", 0},
      {"a{b", "A[B", 0},        // 7-bit national letters fold to their capitals
      {"x|y", "X\\Y", 0},
      {"}", "]", 0},
      {"\xE5", "\xC5", 0},       // Latin-1 a-ring
      {"\xE4x", "\xC4X", 0},     // a-umlaut
      {"\xF6", "\xD6", 0},       // o-umlaut
      {"A", "C", 'A' - 'C'},
      {"b", "a", 'B' - 'A'},
      {"ab", "abc", 0 - 'C'},    // the shorter name orders first
      {"abc", "ab", 'C'},
      {"~", "^", '~' - '^'},     // ~ is not a national letter: not folded
      {"@", "`", '@' - '`'},     // nor is the backquote
      {"a\xE9", "a", -23},       // high bytes count as negative (0xE9 = -23)
      {"%module", "A", '%' - 'A'},
      {"", "", 0},
  };
  // Equality with the full difference is asked for, so a comparison that returned only -1, 0 or 1
  // would fail on cases such as "A" / "C", which expects -2.
  for (const Case& c : cases) {
    EXPECT_EQ(st_name_compare(c.a, c.b), c.expected) << c.a << " / " << c.b;
  }
}

// ---- Module scope layout -------------------------------------------------------

TEST_F(SymtabTest, ModuleScopeStartsWithTheModSymbolAfterTheHeader) {
  // Header 0..104, name block 104..136, MOD entry 136..176, "%module" 176.
  const PmAddress root = st_scope_root(ST_LEVEL_MODULE);
  // 136 is the 104 header bytes plus the 32 of the name block. The entry takes 40 bytes, which
  // puts its name at 176.
  EXPECT_EQ(root, 136);
  EXPECT_EQ(raw_i32(0, 20), 136);  // the header's symbol-table link
  EXPECT_EQ(raw_i32(root, SYM_NAME), 176);
  EXPECT_EQ(st_current_level(), ST_LEVEL_MODULE);
  const auto bytes = raw(root, SYM_ENTRY_SIZE);
  EXPECT_EQ(bytes[SYM_CLASS], static_cast<std::uint8_t>(SymClass::MOD));
  // Bytes 0 to 3 hold the address of the name, checked above, and the class byte is the other
  // nonzero one. The rest, links included, must be zero while the scope has no second entry.
  for (int i = 4; i < SYM_ENTRY_SIZE; ++i) {
    if (i != SYM_CLASS) {
      EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
  }
  EXPECT_STREQ(reinterpret_cast<const char*>(pm_ptr(176)), "%module");
}

TEST_F(SymtabTest, VariableEntryBytesAndLinks) {
  PmAddress a = 0;
  ASSERT_EQ(st_new_var("Alpha", st_type_int, VarKind::DECLARED, 12, 0, a), 0);
  // "%module" with its terminator fills the 8 bytes from 176, so the next entry starts at 184.
  EXPECT_EQ(a, 184);
  PmAddress b = 0;
  ASSERT_EQ(st_new_var("aa", st_type_float, VarKind::VALUE_PARAM, 0, 0, b), 0);

  const auto e = raw(a, SYM_ENTRY_SIZE);
  EXPECT_EQ(pm_get_i32(e.data(), SYM_NAME), 224);  // 36 bytes rounded to 40
  EXPECT_STREQ(reinterpret_cast<const char*>(pm_ptr(224)), "Alpha");
  // Names are ordered by their folded form: "AA" comes before "ALPHA" because 'A' is less than
  // 'L'. The second variable therefore becomes the left child of the first.
  EXPECT_EQ(pm_get_i32(e.data(), SYM_LEFT), b);  // "aa" < "Alpha"
  EXPECT_EQ(pm_get_i32(e.data(), SYM_RIGHT), 0);
  // The successor link follows declaration order and is independent of the tree. Here both links
  // lead to the same entry only because "aa" was declared next and also sorts lower.
  EXPECT_EQ(pm_get_i32(e.data(), SYM_NEXT), b);
  EXPECT_EQ(e[SYM_CLASS], 1);
  // The OR is zero only if all three filler bytes behind the class byte are zero. The same check
  // is made below for the bytes behind the variable kind.
  EXPECT_EQ(e[17] | e[18] | e[19], 0);
  EXPECT_EQ(pm_get_i32(e.data(), SYM_VAR_TYPE), st_type_int);
  EXPECT_EQ(pm_get_i32(e.data(), SYM_VAR_ADDRESS), 12);
  EXPECT_EQ(e[SYM_VAR_KIND], 1);
  EXPECT_EQ(e[29] | e[30] | e[31], 0);
  EXPECT_EQ(pm_get_i32(e.data(), SYM_VAR_DEFAULT), 0);

  // The root "%module" got "Alpha" on its right and as its successor.
  EXPECT_EQ(raw_i32(136, SYM_RIGHT), a);
  // '%' sorts below the letters, so names that start with a letter go to the right of the root.
  EXPECT_EQ(raw_i32(136, SYM_NEXT), a);
}

TEST_F(SymtabTest, EntriesReuseADirtyRegionAsZeros) {
  // A second module is built over the bytes of the first one.
  PmAddress e = 0;
  ASSERT_EQ(st_new_const("c", nullptr, e), 0);
  // Nonzero fields, together with the links from "c" to "l", leave nonzero bytes behind in the
  // region that the second module is built over.
  LabelInfo l{11, 22, 1, 1};
  PmAddress lab = 0;
  ASSERT_EQ(st_new_label("l", lab), 0);
  ASSERT_EQ(st_set_label(lab, l), 0);
  ASSERT_EQ(pm_reset_module(), 0);
  ModuleInfo info;
  ASSERT_EQ(pm_create_module("second", info, header_), 0);
  // The scope has to be opened again for the new module before anything can be declared in it.
  ASSERT_EQ(st_open_module_scope(), 0);
  PmAddress v = 0;
  ASSERT_EQ(st_new_label("z", v), 0);
  const auto bytes = raw(v, SYM_ENTRY_SIZE);
  // The new label is the last and only declared entry, so its links must be zero as well as its
  // label fields. A leftover link here would lead a walk or a lookup into bytes of the first
  // module.
  for (int i = 4; i < SYM_ENTRY_SIZE; ++i) {
    if (i != SYM_CLASS) {
      EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
  }
}

TEST_F(SymtabTest, NextEntryWalksInDeclarationOrder) {
  // The names are deliberately out of alphabetical order. A walk that followed the tree would give
  // Alpha, beta, mid, zeta and fail the comparison at the end.
  const char* names[] = {"zeta", "Alpha", "mid", "beta"};
  for (const char* n : names) {
    PmAddress e = 0;
    ASSERT_EQ(st_new_label(n, e), 0);
  }
  std::vector<std::string> seen;
  SymClass cls = SymClass::NONE;
  const char* name = nullptr;
  PmAddress at = 0;
  // Address 0 asks for the first entry of the scope, which is the module symbol itself. Each
  // address returned is then passed back in to get the next one.
  ASSERT_EQ(st_next_entry(0, cls, name, at), 0);
  EXPECT_EQ(cls, SymClass::MOD);
  seen.emplace_back(name);
  while (true) {
    PmAddress next = 0;
    ASSERT_EQ(st_next_entry(at, cls, name, next), 0);
    // The end of the chain is not an error: the status is still 0, with address 0 and class NONE.
    if (next == 0) {
      EXPECT_EQ(cls, SymClass::NONE);
      break;
    }
    EXPECT_EQ(cls, SymClass::LABEL);
    seen.emplace_back(name);
    at = next;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"%module", "zeta", "Alpha", "mid", "beta"}));
}

// ---- Duplicates -------------------------------------------------------------

enum class Decl { VAR, CONST, LABEL };

// Gives the three declaring calls one signature so that the cases below can pair them freely.
// Variables are entered without type or kind and constants without a value, which is enough for a
// test of names.
Status declare(Decl d, const char* name, PmAddress& entry) {
  switch (d) {
    case Decl::VAR: return st_new_var(name, 0, VarKind::UNSET, 0, 0, entry);
    case Decl::CONST: return st_new_const(name, nullptr, entry);
    case Decl::LABEL: return st_new_label(name, entry);
  }
  return 0;
}

TEST_F(SymtabTest, DuplicatesInTheModuleScope) {
  struct Case {
    Decl first;
    const char* first_name;
    Decl second;
    const char* second_name;
    const char* trace;
  };
  // A clash within one class has its own code: 0052 for variables, 0122 for constants, 0132 for
  // labels. A clash between classes gives 0062 in either order. The traced name is the spelling of
  // the first declaration, not of the refused one.
  const Case cases[] = {
      {Decl::VAR, "a", Decl::VAR, "A", "erpush : ST0052 a"},
      {Decl::VAR, "Count", Decl::CONST, "COUNT", "erpush : ST0062 Count"},
      {Decl::VAR, "v1", Decl::LABEL, "V1", "erpush : ST0062 v1"},
      {Decl::CONST, "Max", Decl::CONST, "max", "erpush : ST0122 Max"},
      {Decl::CONST, "k", Decl::LABEL, "k", "erpush : ST0062 k"},
      {Decl::CONST, "kk", Decl::VAR, "KK", "erpush : ST0062 kk"},
      {Decl::LABEL, "Lab", Decl::LABEL, "LAB", "erpush : ST0132 Lab"},
      {Decl::LABEL, "L2", Decl::VAR, "l2", "erpush : ST0062 L2"},
      {Decl::VAR, "\xE5x", Decl::VAR, "\xC5X", "erpush : ST0052 \xE5x"},
      {Decl::VAR, "q{", Decl::LABEL, "Q[", "erpush : ST0062 q{"},
  };
  // The cases share one module scope, so the names of different cases must stay distinct after
  // folding. A new case that reused "k", for instance, would fail at its first declaration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    PmAddress first = 0;
    ASSERT_EQ(declare(c.first, c.first_name, first), 0);
    ASSERT_GT(first, 0);
    const std::int32_t top = pm_get_top();
    PushTrace trace;
    trace.start();
    // A nonzero start value shows that a refused declaration clears the output address instead of
    // leaving it untouched.
    PmAddress second = 77;
    const Status s = declare(c.second, c.second_name, second);
    const auto lines = trace.stop();
    EXPECT_EQ(s, -2);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(lines, std::vector<std::string>{c.trace});
    EXPECT_EQ(pm_get_top(), top) << "nothing may be allocated";
    SymClass cls = SymClass::NONE;
    PmAddress found = 0;
    // After the refusal the second spelling must still lead to the first entry, which shows that
    // the tree was not changed.
    ASSERT_EQ(st_lookup(c.second_name, cls, found), 0);
    EXPECT_EQ(found, first);
  }
}

TEST_F(SymtabTest, ModuleNamesMayShadowBuiltins) {
  SymClass cls = SymClass::NONE;
  PmAddress builtin_sin = 0;
  ASSERT_EQ(st_lookup("SIN", cls, builtin_sin), 0);
  // Built-in entries have negative addresses and the module's own entries positive ones. The sign
  // is what tells the two apart in the checks below.
  ASSERT_LT(builtin_sin, 0);

  PmAddress sin = 0, pi = 0, input = 0;
  ASSERT_EQ(st_new_var("sin", st_type_int, VarKind::DECLARED, 0, 0, sin), 0);
  ASSERT_EQ(st_new_const("Pi", nullptr, pi), 0);
  ASSERT_EQ(st_new_label("INPUT", input), 0);

  struct Case {
    const char* name;
    SymClass cls;
    PmAddress entry;
  };
  const Case cases[] = {{"SIN", SymClass::VAR, sin},
                        {"pi", SymClass::CONST, pi},
                        {"input", SymClass::LABEL, input}};
  // SIN was looked up before the declaration, so its built-in answer may have been remembered. The
  // new entries must be found all the same, and in a different letter case.
  for (const Case& c : cases) {
    PmAddress e = 0;
    ASSERT_EQ(st_lookup(c.name, cls, e), 0);
    EXPECT_EQ(cls, c.cls) << c.name;
    EXPECT_EQ(e, c.entry) << c.name;
    EXPECT_GT(e, 0);
  }
  // Other built-ins stay visible.
  PmAddress cos = 0;
  ASSERT_EQ(st_lookup("cos", cls, cos), 0);
  EXPECT_EQ(cls, SymClass::FUNC);
}

// Lookups are answered from a table of recent answers; every declaration
// must make it forget them, whatever was asked before, in whatever case.
class ManyNamesTest : public SymtabTest {
 protected:
  void SetUp() override { start(2'000'000, true); }
};

TEST_F(ManyNamesTest, LookupsStayRightAcrossDeclarations) {
  constexpr int count = 5000;  // more names than the table holds
  std::vector<PmAddress> entries;
  SymClass cls = SymClass::NONE;
  for (int k = 0; k < count; ++k) {
    const std::string lower = "v" + std::to_string(k);
    const std::string upper = "V" + std::to_string(k);
    PmAddress e = 7;
    // Asking before the declaration gives the table a chance to remember that the name is absent.
    // If the declaration did not drop that answer, the next lookup would still return 0.
    ASSERT_EQ(st_lookup(lower.c_str(), cls, e), 0);
    ASSERT_EQ(e, 0) << lower;
    PmAddress declared = 0;
    ASSERT_EQ(st_new_var(lower.c_str(), st_type_int, VarKind::DECLARED, 0, 0, declared), 0);
    ASSERT_EQ(st_lookup(upper.c_str(), cls, e), 0);
    ASSERT_EQ(e, declared) << upper;
    ASSERT_EQ(st_lookup(lower.c_str(), cls, e), 0);
    ASSERT_EQ(e, declared) << lower;
    entries.push_back(declared);
  }
  // No declarations happen any more, so remembered answers may now stand. The names are asked for
  // from 4999 down to 0, in capitals first and then in small letters, and an answer kept for one
  // name must not be given for another.
  for (int round = 0; round < 2; ++round) {
    for (int k = count; k-- > 0;) {
      const std::string name = (round == 0 ? "V" : "v") + std::to_string(k);
      PmAddress e = 0;
      ASSERT_EQ(st_lookup(name.c_str(), cls, e), 0);
      EXPECT_EQ(e, entries[static_cast<std::size_t>(k)]) << name;
      EXPECT_EQ(cls, SymClass::VAR);
    }
  }
}

TEST_F(SymtabTest, LongNamesAreNotTakenForTheirBeginnings) {
  // The two names agree in their first 39 characters and differ only in length, 45 against 39. A
  // comparison or a remembered key cut off at 39 characters would mix them up.
  const std::string long_name(45, 'q');
  const std::string prefix(39, 'q');
  PmAddress long_entry = 0, prefix_entry = 0, e = 0;
  SymClass cls = SymClass::NONE;
  ASSERT_EQ(st_new_var(long_name.c_str(), st_type_int, VarKind::DECLARED, 0, 0, long_entry), 0);
  ASSERT_EQ(st_lookup(long_name.c_str(), cls, e), 0);
  EXPECT_EQ(e, long_entry);
  // The long name has just been found, so the prefix is the name most easily mistaken for it. It
  // is not declared yet and must give 0.
  ASSERT_EQ(st_lookup(prefix.c_str(), cls, e), 0);
  EXPECT_EQ(e, 0);
  ASSERT_EQ(st_new_const(prefix.c_str(), nullptr, prefix_entry), 0);
  for (int k = 0; k < 2; ++k) {  // asked twice: once searched, once remembered
    ASSERT_EQ(st_lookup(prefix.c_str(), cls, e), 0);
    EXPECT_EQ(e, prefix_entry);
    EXPECT_EQ(cls, SymClass::CONST);
    ASSERT_EQ(st_lookup(long_name.c_str(), cls, e), 0);
    EXPECT_EQ(e, long_entry);
    EXPECT_EQ(cls, SymClass::VAR);
  }
}

// The analyser hands names over as views into the source: a name is its
// view's characters, whatever follows them.
TEST_F(SymtabTest, NamesAreTheCharactersOfTheirViews) {
  const std::string source = "radius2 := radius;";
  const std::string_view declared(source.data(), 6);  // "radius"
  PmAddress entry = 0, e = 0;
  SymClass cls = SymClass::NONE;
  ASSERT_EQ(st_new_var(declared, st_type_float, VarKind::DECLARED, 0, 0, entry), 0);
  // The stored name is a terminated string of its own, although the view it came from is followed
  // by "2" in the source.
  const char* stored = nullptr;
  ASSERT_EQ(st_get_entry(entry, cls, stored), 0);
  EXPECT_STREQ(stored, "radius");
  for (int k = 0; k < 2; ++k) {  // asked twice: once searched, once remembered
    // Characters 11 to 16 of the source are the second "radius", followed by a semicolon. The
    // lookup must stop at the end of the view, as there is no terminator there.
    ASSERT_EQ(st_lookup(std::string_view(source).substr(11, 6), cls, e), 0);
    EXPECT_EQ(e, entry);
    // This view starts at the same address as the declared one and is one character longer, so a
    // match by address or by the first six characters would wrongly succeed.
    ASSERT_EQ(st_lookup(std::string_view(source.data(), 7), cls, e), 0);  // "radius2"
    EXPECT_EQ(e, 0);
  }
  PmAddress duplicate = 0;
  // The duplicate check must honour the view's length too. Taking the semicolon into the name
  // would let the second "radius" through as a new constant.
  EXPECT_NE(st_new_const(std::string_view(source).substr(11, 6), nullptr, duplicate), 0);
  EXPECT_EQ(duplicate, 0);
  ASSERT_EQ(st_new_label(std::string_view(source.data(), 7), e), 0);
  ASSERT_EQ(st_lookup("RADIUS2", cls, e), 0);
  EXPECT_EQ(cls, SymClass::LABEL);
}

TEST_F(SymtabTest, LookupOfAnUndeclaredName) {
  // Both outputs start with misleading values, since a failed search must overwrite them. An
  // unknown name is a normal answer with status 0, and the caller has to test the address.
  SymClass cls = SymClass::VAR;
  PmAddress e = 5;
  EXPECT_EQ(st_lookup("nothing_here", cls, e), 0);
  EXPECT_EQ(cls, SymClass::NONE);
  EXPECT_EQ(e, 0);
}

// ---- Types --------------------------------------------------------------------

TEST_F(SymtabTest, BasicTypes) {
  struct Case {
    std::int32_t kind;
    PmAddress expected;
  };
  // The length 17 has no effect on these kinds: each returns its shared predefined type, and
  // nothing is built for it.
  const Case shared[] = {{1, st_type_int},    {2, st_type_float}, {4, st_type_vector},
                         {5, st_type_ref},    {6, st_type_file},  {7, st_type_bool}};
  for (const Case& c : shared) {
    PmAddress t = 0;
    ASSERT_EQ(st_basic_type(c.kind, 17, t), 0);
    EXPECT_EQ(t, c.expected) << "kind " << c.kind;
  }
  PmAddress t = 0;
  // Length 0 stands for a string of unknown length and gives the shared type. Any caller that
  // needs a real size must pass a length, as below.
  ASSERT_EQ(st_basic_type(3, 0, t), 0);
  EXPECT_EQ(t, st_type_string);

  // A given length needs a descriptor of its own, made in the module and thus at a positive
  // address. Its size is the length plus one byte for the terminator: 132 + 1 = 133.
  ASSERT_EQ(st_basic_type(3, 132, t), 0);
  EXPECT_GT(t, 0);
  TypeDescriptor d;
  ASSERT_EQ(st_get_type(t, d), 0);
  EXPECT_EQ(d.size, 133);
  EXPECT_EQ(d.kind, TypeKind::STRING);
  EXPECT_EQ(d.bounds, 0);

  PushTrace trace;
  trace.start();
  // Kind 8 is refused with a code of its own, while 0 and 9, on either side of the range, share
  // another. All three return -4.
  const Status arr = st_basic_type(8, 0, t);
  const Status zero = st_basic_type(0, 0, t);
  const Status nine = st_basic_type(9, 0, t);
  const auto lines = trace.stop();
  EXPECT_EQ(arr, -4);
  EXPECT_EQ(zero, -4);
  EXPECT_EQ(nine, -4);
  EXPECT_EQ(lines, (std::vector<std::string>{"erpush : ST0034 ", "erpush : ST0044 ",
                                             "erpush : ST0044 "}));
}

TEST_F(SymtabTest, ArrayTypeSizes) {
  PmAddress str10 = 0;
  ASSERT_EQ(st_basic_type(3, 10, str10), 0);
  struct Case {
    // The upper bound stands first, in the argument order of st_array_type. The stored record has
    // the lower bound first, so the two are easy to swap.
    std::int16_t high;
    std::int16_t low;
    PmAddress element;
    std::int32_t size;
  };
  // The size is (high - low + 1) times the element size, without any clamping. For 1..4 of 8-byte
  // floats that is 32; for the open 10..0 it is (0 - 10 + 1) * 8 = -72. An element of size 0 or of
  // unknown type gives 0.
  const Case cases[] = {
      {4, 1, st_type_float, 32},
      {5, 5, st_type_vector, 24},          // one element
      {0, 10, st_type_float, -72},         // open
      {-1, -3, st_type_int, 12},           // negative bounds
      {3, 1, str10, 33},                   // STRING(10) takes 11 bytes
      {9, 0, st_type_string, 0},           // unknown string length
      {2, 1, st_type_matrix, 256},
      {2, 1, 0, 0},                        // element type not yet known
  };
  for (const Case& c : cases) {
    PmAddress t = 0;
    ASSERT_EQ(st_array_type(c.high, c.low, c.element, t), 0);
    EXPECT_GT(t, 0);
    TypeDescriptor d;
    ASSERT_EQ(st_get_type(t, d), 0);
    EXPECT_EQ(d.size, c.size) << c.low << ".." << c.high;
    EXPECT_EQ(d.kind, TypeKind::ARR);
    ASSERT_GT(d.bounds, 0);
    ArrayBounds b;
    ASSERT_EQ(st_get_bounds(d.bounds, b), 0);
    EXPECT_EQ(b.low, c.low);
    EXPECT_EQ(b.high, c.high);
    EXPECT_EQ(b.element, c.element);
    // Stored layout: low at 0, high at 2, element at 4.
    const auto bytes = raw(d.bounds, ARRAY_BOUNDS_SIZE);
    // The raw bytes are read as well because st_get_bounds alone would not notice if writer and
    // reader swapped the two fields alike.
    EXPECT_EQ(pm_get_i16(bytes.data(), 0), c.low);
    EXPECT_EQ(pm_get_i16(bytes.data(), 2), c.high);
  }
}

TEST_F(SymtabTest, TwoDimensionalArrayNestsTheFirstDimensionOutermost) {
  PmAddress row = 0, table = 0;
  // The inner row must be made first, since the outer type stores its address as the element.
  ASSERT_EQ(st_array_type(3, 1, st_type_int, row), 0);    // inner: 1..3
  ASSERT_EQ(st_array_type(2, 0, row, table), 0);          // outer: 0..2
  TypeDescriptor d;
  ASSERT_EQ(st_get_type(table, d), 0);
  // One row is 3 * 4 = 12 bytes, and the outer range 0..2 has three of them.
  EXPECT_EQ(d.size, 36);
  ArrayBounds b;
  ASSERT_EQ(st_get_bounds(d.bounds, b), 0);
  EXPECT_EQ(b.element, row);
}

TEST_F(SymtabTest, PredefinedArrayTypes) {
  struct Case {
    PmAddress type;
    std::int32_t size;
    std::int16_t low, high;
    PmAddress element;
  };
  // Open arrays are marked by the bounds 10..0, which count as -9 elements, hence the negative
  // sizes: -9 * 80 = -720 for references. The string array has size 0 because its element has no
  // known size.
  const Case cases[] = {
      {st_type_matrix, 128, 1, 4, 0},  // element: the row type, checked below
      {st_type_open_matrix_array, -9 * 128, 10, 0, st_type_matrix},
      {st_type_open_float_array, -72, 10, 0, st_type_float},
      {st_type_open_ref_array, -720, 10, 0, st_type_ref},
      {st_type_open_vector_array, -216, 10, 0, st_type_vector},
      {st_type_open_string_array, 0, 10, 0, st_type_string},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.type, 0);
    TypeDescriptor d;
    ASSERT_EQ(st_get_type(c.type, d), 0);
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.kind, TypeKind::ARR);
    ASSERT_LT(d.bounds, 0) << "built-in bounds are referred to negatively";
    ArrayBounds b;
    ASSERT_EQ(st_get_bounds(d.bounds, b), 0);
    EXPECT_EQ(b.low, c.low);
    EXPECT_EQ(b.high, c.high);
    if (c.element != 0) {
      EXPECT_EQ(b.element, c.element);
    }
  }
  // The matrix's rows: ARR 1..4 OF FLOAT.
  TypeDescriptor m;
  ASSERT_EQ(st_get_type(st_type_matrix, m), 0);
  ArrayBounds mb;
  ASSERT_EQ(st_get_bounds(m.bounds, mb), 0);
  // The row type is built in as well, so its reference is negative and must be read with the base
  // switched, just like the matrix type itself.
  ASSERT_LT(mb.element, 0);
  TypeDescriptor row;
  ASSERT_EQ(st_get_type(mb.element, row), 0);
  EXPECT_EQ(row.size, 32);
  ArrayBounds rb;
  ASSERT_EQ(st_get_bounds(row.bounds, rb), 0);
  EXPECT_EQ(rb.element, st_type_float);
  EXPECT_EQ(pm_get_base(), pm_get_module_base()) << "every bracket restored the base";
}

// ---- Variables, constants, labels, routines ------------------------------------

TEST_F(SymtabTest, VariableIsCompletedBySetVar) {
  PmAddress v = 0;
  ASSERT_EQ(st_new_var("s", 0, VarKind::UNSET, 0, 0, v), 0);
  VarInfo info;
  ASSERT_EQ(st_get_var(v, info), 0);
  EXPECT_EQ(info.type, 0);
  EXPECT_EQ(info.type_size, 0);
  EXPECT_EQ(info.var_kind, VarKind::UNSET);

  PmAddress str = 0;
  ASSERT_EQ(st_basic_type(3, 20, str), 0);
  // The 999 is a deliberately wrong type size. It must be ignored on writing, as the size belongs
  // to the type descriptor.
  VarInfo set{str, 40, VarKind::VAR_PARAM, 999, 1234};
  ASSERT_EQ(st_set_var(v, set), 0);
  ASSERT_EQ(st_get_var(v, info), 0);
  EXPECT_EQ(info.type, str);
  EXPECT_EQ(info.address, 40);
  EXPECT_EQ(info.var_kind, VarKind::VAR_PARAM);
  EXPECT_EQ(info.type_size, 21);  // from the type, not from the record
  EXPECT_EQ(info.default_value, 1234);
  PmAddress type = 0;
  ASSERT_EQ(st_get_var_type(v, type), 0);
  EXPECT_EQ(type, str);
}

TEST_F(SymtabTest, TypeSizeIsTakenAsSixteenBits) {
  PmAddress big = 0, v = 0;
  ASSERT_EQ(st_array_type(1000, 1, st_type_ref, big), 0);  // 80000 bytes
  ASSERT_EQ(st_new_var("big", big, VarKind::DECLARED, 0, 0, v), 0);
  VarInfo info;
  ASSERT_EQ(st_get_var(v, info), 0);
  // 1000 references of 80 bytes make 80000, which does not fit in 16 bits. What is read back is
  // 80000 - 65536 = 14464, so code that needs the full size of a large type has to read the
  // descriptor.
  EXPECT_EQ(info.type_size, static_cast<std::int16_t>(80000));
}

TEST_F(SymtabTest, ConstantsKeepTheirValuesInLitNodes) {
  Value i;
  i.tag = VAL_INT;
  i.i = 42;
  Value s;
  s.tag = VAL_STRING;
  std::strcpy(s.s.data(), "Hello");
  Value r;
  r.tag = VAL_REF;
  r.ref_count = 3;
  r.ref[0] = {1, 2};
  r.ref[1] = {3, 0};
  r.ref[2] = {5, 6};

  PmAddress ci = 0, cs = 0, cr = 0;
  ASSERT_EQ(st_new_const("ci", &i, ci), 0);
  ASSERT_EQ(st_new_const("cs", &s, cs), 0);
  ASSERT_EQ(st_new_const("cr", &r, cr), 0);

  ConstInfo info;
  Value value;
  ASSERT_EQ(st_get_const(ci, info), 0);
  EXPECT_EQ(info.type, st_type_int);
  EXPECT_EQ(info.type_size, 4);
  // The literal field is the address of the node that holds the value, not the value itself;
  // in_const_value follows it to rebuild the Value.
  EXPECT_EQ(info.literal, raw_i32(ci, SYM_CONST_VALUE));
  ASSERT_EQ(in_const_value(info, value), 0);
  EXPECT_EQ(value.tag, VAL_INT);
  EXPECT_EQ(value.i, 42);

  ASSERT_EQ(st_get_const(cs, info), 0);
  EXPECT_EQ(info.type, st_type_string);
  // The constant gets the shared string type of unknown length, so its type size is 0 whatever the
  // text is.
  EXPECT_EQ(info.type_size, 0);
  ASSERT_EQ(in_const_value(info, value), 0);
  EXPECT_STREQ(value.s.data(), "Hello");

  ASSERT_EQ(st_get_const(cr, info), 0);
  EXPECT_EQ(info.type, st_type_ref);
  EXPECT_EQ(info.type_size, 80);
  ASSERT_EQ(in_const_value(info, value), 0);
  ASSERT_EQ(value.ref_count, 3);
  EXPECT_EQ(value.ref[2].first, 5);
  EXPECT_EQ(value.ref[2].second, 6);

  // The LIT node follows the entry and its name in PM.
  const PmAddress lit = raw_i32(ci, SYM_CONST_VALUE);
  // The entry takes 40 bytes and the name "ci" with its terminator is rounded up to 8, so the node
  // begins 48 bytes after the entry.
  EXPECT_EQ(lit, ci + 40 + 8);
  const auto node = raw(lit, 2);
  EXPECT_EQ(node[0], 4) << "an expression node";
  EXPECT_EQ(node[1], 3) << "of sub-kind LIT";
}

TEST_F(SymtabTest, ConstantEnteredWithoutValueIsSetLater) {
  PmAddress c = 0;
  ASSERT_EQ(st_new_const("later", nullptr, c), 0);
  EXPECT_EQ(raw_i32(c, SYM_CONST_TYPE), 0);
  EXPECT_EQ(raw_i32(c, SYM_CONST_VALUE), 0);
  ConstInfo info;
  ASSERT_EQ(st_get_const(c, info), 0);
  EXPECT_EQ(info.type, 0);
  EXPECT_EQ(info.literal, 0);
  Value value;
  // The tag is preset so that the check shows it being reset: a literal address of 0 is accepted
  // and yields an empty value, not an error.
  value.tag = VAL_INT;
  ASSERT_EQ(in_const_value(info, value), 0);
  EXPECT_EQ(value.tag, VAL_NONE);
  PmAddress type = 1;
  ASSERT_EQ(st_get_const_type(c, type), 0);
  EXPECT_EQ(type, 0);

  Value set;
  set.tag = VAL_FLOAT;
  set.f = 2.5;
  ASSERT_EQ(st_set_const(c, set), 0);
  ASSERT_EQ(st_get_const(c, info), 0);
  EXPECT_EQ(info.type, st_type_float);
  EXPECT_EQ(info.type_size, 8);
  ASSERT_EQ(st_get_const_type(c, type), 0);
  EXPECT_EQ(type, st_type_float);
  ASSERT_EQ(in_const_value(info, value), 0);
  EXPECT_EQ(value.tag, VAL_FLOAT);
  EXPECT_DOUBLE_EQ(value.f, 2.5);

  Value v;
  v.tag = VAL_VECTOR;
  v.v = {1.0, 2.0, 3.0};
  // Setting the constant again replaces both its type and its value, even when the new value is of
  // another type: here a vector after a float.
  ASSERT_EQ(st_set_const(c, v), 0);
  ASSERT_EQ(st_get_const(c, info), 0);
  EXPECT_EQ(info.type, st_type_vector);
  ASSERT_EQ(in_const_value(info, value), 0);
  EXPECT_DOUBLE_EQ(value.v.z, 3.0);
}

TEST_F(SymtabTest, LabelFieldsRoundTrip) {
  PmAddress l = 0;
  ASSERT_EQ(st_new_label("loop", l), 0);
  // The sevens show that reading a fresh label overwrites the record with the zeros of the entry.
  LabelInfo info{7, 7, 7, 7};
  ASSERT_EQ(st_get_label(l, info), 0);
  EXPECT_EQ(info.statement_list, 0);
  EXPECT_EQ(info.defined, 0);
  ASSERT_EQ(st_set_label(l, LabelInfo{400, 408, 1, 1}), 0);
  ASSERT_EQ(st_get_label(l, info), 0);
  EXPECT_EQ(info.statement_list, 400);
  EXPECT_EQ(info.statement_cell, 408);
  EXPECT_EQ(info.defined, 1);
  EXPECT_EQ(info.referenced, 1);
  EXPECT_EQ(raw_i32(l, SYM_LABEL_REFERENCED), 1);
}

TEST_F(SymtabTest, WrongEntriesAndValues) {
  PmAddress var = 0, lab = 0, con = 0;
  ASSERT_EQ(st_new_var("v", st_type_int, VarKind::DECLARED, 0, 0, var), 0);
  ASSERT_EQ(st_new_label("l", lab), 0);
  ASSERT_EQ(st_new_const("c", nullptr, con), 0);
  SymClass cls;
  PmAddress sin = 0;
  ASSERT_EQ(st_lookup("sin", cls, sin), 0);

  VarInfo vi;
  ConstInfo ci;
  LabelInfo li;
  RoutineInfo ri;
  TypeDescriptor td;
  ArrayBounds ab;
  const char* name = nullptr;
  Value bad;
  // The two bad values differ on purpose: an empty tag is refused just like the unlisted tag 7,
  // both with ST0114.
  bad.tag = VAL_NONE;
  Value bad_value;
  bad_value.tag = 7;

  struct Case {
    const char* what;
    Status status;
    const char* code;
  };
  PushTrace trace;
  trace.start();
  PmAddress none = 55;
  PmAddress none_type = 0;
  // The calls run while this table is being initialised, which is why the trace is started first.
  // A braced list is evaluated from left to right, so pushed line k belongs to case k. Passing a
  // bad value for a label gives ST0154, which shows that the entry's class is checked before the
  // value.
  const Case cases[] = {
      {"get_entry 0", st_get_entry(0, cls, name), "ST0074"},
      {"get_var 0", st_get_var(0, vi), "ST0074"},
      {"set_var 0", st_set_var(0, vi), "ST0074"},
      {"get_var label", st_get_var(lab, vi), "ST0084"},
      {"get_var_type 0", st_get_var_type(0, none_type), "ST0074"},
      {"get_var_type label", st_get_var_type(lab, none_type), "ST0084"},
      {"set_var routine", st_set_var(sin, vi), "ST0084"},
      {"get_const 0", st_get_const(0, ci), "ST0074"},
      {"get_const var", st_get_const(var, ci), "ST0154"},
      {"get_const_type 0", st_get_const_type(0, none_type), "ST0074"},
      {"get_const_type var", st_get_const_type(var, none_type), "ST0154"},
      {"set_const label", st_set_const(lab, bad_value), "ST0154"},
      {"set_const bad value", st_set_const(con, bad), "ST0114"},
      {"new_const bad value", st_new_const("fresh", &bad_value, none), "ST0114"},
      {"get_label 0", st_get_label(0, li), "ST0074"},
      {"get_label var", st_get_label(var, li), "ST0144"},
      {"set_label const", st_set_label(con, li), "ST0144"},
      {"get_routine 0", st_get_routine(0, ri), "ST0074"},
      {"get_routine var", st_get_routine(var, ri), "ST0104"},
      {"get_type 0", st_get_type(0, td), "ST0074"},
      {"get_bounds 0", st_get_bounds(0, ab), "ST0074"},
  };
  const auto lines = trace.stop();
  // Each case must push exactly one line. A missing or extra one would shift all later pairs, so
  // the count is settled before the lines are compared.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(lines[k], std::string("erpush : ") + cases[k].code + " ") << cases[k].what;
    EXPECT_EQ(cases[k].status, -4) << cases[k].what;
  }
  EXPECT_EQ(none, 0);
  PmAddress fresh = 0;
  ASSERT_EQ(st_lookup("fresh", cls, fresh), 0);
  EXPECT_EQ(fresh, 0) << "a refused constant is not entered";
  ASSERT_EQ(st_get_routine(sin, ri), 0);  // FUNC entries are routines
  // Every failed call above must have undone its base switch; otherwise later module addresses
  // would be resolved against the wrong base.
  EXPECT_EQ(pm_get_base(), pm_get_module_base());
}

// ---- Base switching ------------------------------------------------------------

TEST_F(SymtabTest, BaseStackNestsSixteenDeep) {
  const std::int32_t module_base = pm_get_base();
  ASSERT_GT(module_base, 0);
  // A negative address switches to base 0, where the built-in entries are reached. Enter and leave
  // must be paired, as each enter takes one stack place even if the base does not change.
  ASSERT_EQ(st_enter_base(-8), 0);
  EXPECT_EQ(pm_get_base(), 0);
  ASSERT_EQ(st_enter_base(184), 0);  // a positive address keeps the base
  EXPECT_EQ(pm_get_base(), 0);
  // Two places are already taken, so the loop starts at 2 and fills the remaining 14 of 16.
  for (int k = 2; k < ST_BASE_STACK_DEPTH; ++k) ASSERT_EQ(st_enter_base(1), 0);

  PushTrace trace;
  trace.start();
  const Status s = st_enter_base(-8);
  const auto lines = trace.stop();
  EXPECT_EQ(s, -4);
  EXPECT_EQ(lines, std::vector<std::string>{"erpush : ST0094 "});

  // A full stack makes reads fail, and leaves the base alone.
  TypeDescriptor d;
  trace.start();
  // Reading a type opens a bracket of its own, so it cannot work on a full stack. The trace is
  // running only to catch the pushed line.
  EXPECT_EQ(st_get_type(st_type_int, d), -4);
  trace.stop();
  EXPECT_EQ(pm_get_base(), 0);

  // The refused seventeenth enter took no place, so exactly sixteen leaves bring back the module's
  // base.
  for (int k = 0; k < ST_BASE_STACK_DEPTH; ++k) ASSERT_EQ(st_leave_base(), 0);
  EXPECT_EQ(pm_get_base(), module_base);
  ASSERT_EQ(st_get_type(st_type_int, d), 0);
  EXPECT_EQ(d.size, 4);
}

// A variable's type is read inside the variable's bracket: with room for one
// more bracket only, reading the variable fails where a routine still reads.
TEST_F(SymtabTest, VariableReadNeedsRoomForTwoBrackets) {
  PmAddress var = 0;
  ASSERT_EQ(st_new_var("v", st_type_float, VarKind::DECLARED, 12, 0, var), 0);
  SymClass cls = SymClass::NONE;
  PmAddress sin = 0;
  ASSERT_EQ(st_lookup("SIN", cls, sin), 0);
  const std::int32_t module_base = pm_get_base();
  // Starting at 1 takes 15 of the 16 places and leaves one free. Address 1 is positive, so the
  // base stays that of the module.
  for (int k = 1; k < ST_BASE_STACK_DEPTH; ++k) ASSERT_EQ(st_enter_base(1), 0);

  VarInfo info;
  PushTrace trace;
  trace.start();
  // The bracket for the variable takes the last place, and the one for its type is then refused.
  // The address has been filled in by that time, so a failed read can leave a partly filled
  // record.
  EXPECT_EQ(st_get_var(var, info), -4);
  const auto lines = trace.stop();
  EXPECT_EQ(lines, std::vector<std::string>{"erpush : ST0094 "});
  EXPECT_EQ(info.address, 12) << "the entry itself was read";
  RoutineInfo routine;
  // This read needs the single free place, so its success also shows that the failed variable read
  // gave its own bracket back.
  EXPECT_EQ(st_get_routine(sin, routine), 0);
  EXPECT_EQ(pm_get_base(), module_base);

  for (int k = 1; k < ST_BASE_STACK_DEPTH; ++k) ASSERT_EQ(st_leave_base(), 0);
  // A fresh record makes sure that the values checked below come from this read and not from the
  // failed one.
  VarInfo again;
  ASSERT_EQ(st_get_var(var, again), 0);
  EXPECT_EQ(again.type, st_type_float);
  EXPECT_EQ(again.type_size, 8);
  EXPECT_EQ(again.address, 12);
}

}  // namespace
}  // namespace rzl::test
