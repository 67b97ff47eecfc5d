// The built-in scope: its addresses, a sample of catalogue rows, names and
// signatures, and the predefined variables.
#include <algorithm>
#include <set>
#include <string>

#include "fixture.h"
#include "lang/catalogue.h"

namespace rzl::test {
namespace {

// Pins down the built-in scope that compile_start lays out: where its entries and type descriptors
// lie, which bytes they hold, and what the catalogue rows and signatures say about the routines.
// The fixture builds that scope afresh for its tests. A test then goes from a name through
// st_lookup to a signed address, and from there either to decoded data (st_get_routine,
// st_get_var) or to the stored bytes through raw. Built-in things have negative addresses, and 0
// means no entry. The expected numbers depend on the order and size of the allocations, so an
// added or moved catalogue row shifts them.
class CatalogueTest : public SymtabTest {
 protected:
  // No module is opened, so the current level stays the built-in one and the base stays where a
  // first module would begin.
  void SetUp() override { start(PM_DEFAULT_SIZE, false); }
};

TEST_F(CatalogueTest, BuiltinScopeSpansEightTo16800) {
  // compile_start closes the system region with its own block right after the last
  // allocation of st_init; the first module begins there.
  EXPECT_EQ(pm_get_module_base(), 16800);
  // The last entry ends exactly here: POS_RZL at 16752, plus 40 bytes of entry, plus 8 for its
  // name with the closing zero, gives 16800.
  EXPECT_EQ(pm_get_base(), 16800);
  EXPECT_EQ(st_current_level(), ST_LEVEL_BUILTIN);
  EXPECT_EQ(st_scope_root(ST_LEVEL_BUILTIN), -8);
}

TEST_F(CatalogueTest, AddressesOfBuiltinEntriesAndTypes) {
  struct Case {
    const char* name;
    PmAddress entry;
  };
  // The first and last entries of the scope and two of the predefined variables. A change in the
  // size of anything allocated in between moves the later addresses.
  const Case entries[] = {{"POI_FREE", -8}, {"INPUT", -3656}, {"PI", -16096}, {"POS_RZL", -16752}};
  for (const Case& c : entries) {
    SymClass cls;
    PmAddress e = 0;
    ASSERT_EQ(st_lookup(c.name, cls, e), 0);
    EXPECT_EQ(e, c.entry) << c.name;
  }
  // The seven shared descriptors fill 3544 to 3655, from int to bool, and the entry of INPUT
  // follows directly at 3656. The matrix descriptor lies further on, outside this run.
  EXPECT_EQ(st_type_int, -3544);
  EXPECT_EQ(st_type_bool, -3640);
  EXPECT_EQ(st_type_matrix, -3880);
  // The shared descriptors follow one another, 16 bytes apart.
  EXPECT_EQ(st_type_float, -3560);
  EXPECT_EQ(st_type_vector, -3576);
  EXPECT_EQ(st_type_ref, -3592);
  EXPECT_EQ(st_type_file, -3608);
  EXPECT_EQ(st_type_string, -3624);
}

TEST_F(CatalogueTest, SharedDescriptorBytes) {
  struct Case {
    PmAddress type;
    std::int32_t size;
    std::uint8_t kind;
  };
  // A string has size 0 here, while the other types carry their real size in bytes.
  const Case cases[] = {{st_type_int, 4, 1},     {st_type_float, 8, 2}, {st_type_string, 0, 3},
                        {st_type_vector, 24, 4}, {st_type_ref, 80, 5},  {st_type_file, 16, 6},
                        {st_type_bool, 4, 7}};
  for (const Case& c : cases) {
    const auto b = raw(c.type, TYPE_DESCRIPTOR_SIZE);
    EXPECT_EQ(pm_get_i32(b.data(), TYPE_SIZE), c.size);
    EXPECT_EQ(b[TYPE_KIND], c.kind);
    // Or-ing the three bytes after the kind gives 0 only if all of them are 0, so leftover bytes
    // in the padding would show.
    EXPECT_EQ(b[5] | b[6] | b[7], 0);
    EXPECT_EQ(pm_get_i32(b.data(), TYPE_BOUNDS), 0);
  }
}

TEST_F(CatalogueTest, LookupsOfBuiltinsInAnyCase) {
  struct Case {
    const char* name;
    SymClass cls;
    std::int16_t number;
    std::int32_t flags;
    std::uint8_t routine_class;
  };
  // The class of the symbol and the routine class are separate: sin and vec are both FUNC but have
  // routine classes 2 and 1, and PROC occurs with both as well. The same name in several spellings
  // must lead to the same routine number.
  const Case cases[] = {
      {"sin", SymClass::FUNC, 33, 1, 2},
      {"Sin", SymClass::FUNC, 33, 1, 2},
      {"SIN", SymClass::FUNC, 33, 1, 2},
      {"poi_free", SymClass::PROC, 1, 0, 1},
      {"Comp", SymClass::PROC, 17, 0, 1},
      {"cur_comp", SymClass::PROC, 17, 0, 1},
      {"Vec", SymClass::FUNC, 64, 1, 1},
      {"vecp", SymClass::FUNC, 57, 1, 1},
      {"tang", SymClass::FUNC, 53, 0, 1},            // group 2
      {"centre", SymClass::FUNC, 54, 0, 1},
      {"getid", SymClass::FUNC, 91, 0, 2},           // group 3
      {"Cur_Offs", SymClass::PROC, 16, 0, 1},
      {"inv_on_sur", SymClass::FUNC, 20, 0, 2},
      {"unload_dll", SymClass::PROC, 301, 0, 2},
      {"material_view", SymClass::PROC, 302, 0, 2},  // group 4
      {"sur_ruled", SymClass::PROC, 312, 0, 1},
      {"pos_rzl", SymClass::FUNC, 313, 0, 2},
      {"substr", SymClass::FUNC, 75, 1, 2},
      {"os", SymClass::PROC, 66, 0, 2},
      {"act_zantor_vers", SymClass::FUNC, 266, 0, 2},
  };
  for (const Case& c : cases) {
    SymClass cls;
    PmAddress e = 0;
    ASSERT_EQ(st_lookup(c.name, cls, e), 0) << c.name;
    // st_lookup also returns 0 for a name it does not find and then sets the address to 0, so only
    // a negative address proves a hit.
    ASSERT_LT(e, 0) << c.name;
    EXPECT_EQ(cls, c.cls) << c.name;
    RoutineInfo info;
    ASSERT_EQ(st_get_routine(e, info), 0);
    EXPECT_EQ(info.number, c.number) << c.name;
    EXPECT_EQ(info.flags, c.flags) << c.name;
    EXPECT_EQ(info.routine_class, c.routine_class) << c.name;
  }
}

// A plain TEST without the fixture: the named parameters are looked up with no compile_start in
// this test.
TEST(NamedParams, FoundInAnyCaseAndOnlyByTheirWholeName) {
  for (const NamedParamRow& row : st_named_params()) {
    std::string lower(row.name);
    // Adding 32 turns 'A' (65) into 'a' (97) but is right for A to Z only. A row name with a digit
    // or an underscore would become a different string here.
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    std::string mixed(row.name);
    mixed[0] = static_cast<char>(mixed[0] - 'A' + 'a');
    for (const std::string& name : {std::string(row.name), lower, mixed}) {
      // The address is compared, not the content, so the loop must take the rows by reference; a
      // copy in the loop would never match.
      EXPECT_EQ(st_find_named_param(name.c_str()), &row) << name;
    }
    // Cutting or adding one character must miss. This holds only as long as no parameter name
    // equals another one without its first letter, or with an X before or after it.
    EXPECT_EQ(st_find_named_param(std::string(row.name).substr(1).c_str()), nullptr) << row.name;
    EXPECT_EQ(st_find_named_param((std::string(row.name) + "X").c_str()), nullptr) << row.name;
    EXPECT_EQ(st_find_named_param(("X" + std::string(row.name)).c_str()), nullptr) << row.name;
  }
  // Edge cases for the first character: none at all, '{' directly after 'z', '_' between the upper
  // and lower case letters, and a byte above 127, which is negative where char is signed. "P" is a
  // mere beginning.
  for (const char* name : {"", "P", "{EN", "\xe5PEN", "_PEN"}) EXPECT_EQ(st_find_named_param(name), nullptr) << name;
}

TEST_F(CatalogueTest, CompAndCurCompAreDistinctEntriesOfOneRoutine) {
  SymClass cls;
  PmAddress comp = 0, cur_comp = 0;
  ASSERT_EQ(st_lookup("COMP", cls, comp), 0);
  ASSERT_EQ(st_lookup("CUR_COMP", cls, cur_comp), 0);
  // Both rows carry number 17, so the two names share one signature although each has its own
  // entry in the tree.
  EXPECT_NE(comp, cur_comp);
  EXPECT_EQ(st_signature(17), "-5:re.24(re)");
}

TEST_F(CatalogueTest, PredefinedVariables) {
  struct Case {
    const char* name;
    PmAddress type;
    std::int32_t address;
    std::int32_t size;
  };
  // The variables lie one behind the other: INPUT takes 0 to 15, OUTPUT 16 to 31, and PI starts at
  // 32 with 8 bytes.
  const Case cases[] = {{"input", st_type_file, 0, 16},
                        {"Output", st_type_file, 16, 16},
                        {"pi", st_type_float, 32, 8},
                        {"Pi", st_type_float, 32, 8},
                        {"PI", st_type_float, 32, 8}};
  for (const Case& c : cases) {
    SymClass cls;
    PmAddress e = 0;
    ASSERT_EQ(st_lookup(c.name, cls, e), 0);
    EXPECT_EQ(cls, SymClass::VAR) << c.name;
    EXPECT_LT(e, 0) << c.name;
    VarInfo info;
    ASSERT_EQ(st_get_var(e, info), 0);
    EXPECT_EQ(info.type, c.type) << c.name;
    EXPECT_EQ(info.address, c.address) << c.name;
    EXPECT_EQ(info.var_kind, VarKind::PREDEFINED) << c.name;
    EXPECT_EQ(info.type_size, c.size) << c.name;
    EXPECT_EQ(info.default_value, 0);
  }
  // Their names are stored with a positive link, unlike the routines'.
  EXPECT_GT(raw_i32(-3656, SYM_NAME), 0);
  // In both cases the name lies right behind the 40-byte entry; only the sign differs, 3696 here
  // against -48 for POI_FREE at 8.
  EXPECT_EQ(raw_i32(-3656, SYM_NAME), 3656 + 40);
  EXPECT_EQ(raw_i32(-8, SYM_NAME), -48);
}

TEST_F(CatalogueTest, RoutineEntryBytes) {
  // SIN: class FUNC, number 33 at 20 (16 bits), flags 1 at 24, class 2 at 28.
  SymClass cls;
  PmAddress e = 0;
  ASSERT_EQ(st_lookup("SIN", cls, e), 0);
  const auto b = raw(e, SYM_ENTRY_SIZE);
  EXPECT_LT(pm_get_i32(b.data(), SYM_NAME), 0);
  EXPECT_EQ(b[SYM_CLASS], 4);
  EXPECT_EQ(pm_get_i16(b.data(), SYM_ROUTINE_NUMBER), 33);
  // The number takes only bytes 20 and 21; the two up to the flags at 24 must stay 0.
  EXPECT_EQ(b[22] | b[23], 0);
  EXPECT_EQ(pm_get_i32(b.data(), SYM_ROUTINE_FLAGS), 1);
  EXPECT_EQ(b[SYM_ROUTINE_CLASS], 2);
  // The routine class is a single byte at 28, so the rest of the entry, 29 to 39, is unused by a
  // routine and must be cleared.
  for (int k = 29; k < SYM_ENTRY_SIZE; ++k) EXPECT_EQ(b[k], 0) << k;
  const char* name = nullptr;
  ASSERT_EQ(st_get_entry(e, cls, name), 0);
  EXPECT_STREQ(name, "SIN");
}

TEST_F(CatalogueTest, CatalogueShape) {
  // 312 names and the two placeholders; 311 distinct routine numbers, of
  // which 22 and 267 are not used.
  std::size_t rows = 0;
  // A set, because COMP and CUR_COMP both carry 17: 314 rows less 2 placeholders leave 312 names
  // but 311 numbers.
  std::set<int> numbers;
  int placeholders = 0;
  for (int g = 1; g <= ST_CATALOGUE_GROUPS; ++g) {
    for (const CatalogueRow& row : st_catalogue_group(g)) {
      ++rows;
      if (row.name == "********") {
        ++placeholders;
        EXPECT_EQ(g, 3);
        EXPECT_EQ(row.cls, CatalogueKind::NONE);
        EXPECT_EQ(row.number, 1);
        // Placeholders carry number 1, which belongs to POI_FREE, so they are kept out of the
        // numbers.
        continue;
      }
      numbers.insert(row.number);
    }
  }
  EXPECT_EQ(rows, 314u);
  EXPECT_EQ(placeholders, 2);
  EXPECT_EQ(numbers.size(), 311u);
  EXPECT_EQ(numbers.count(22), 0u);
  EXPECT_EQ(numbers.count(267), 0u);
  EXPECT_EQ(*numbers.begin(), 1);
  // With 1 as the lowest and 313 as the highest, 311 distinct numbers leave exactly two gaps, the
  // 22 and 267 checked above.
  EXPECT_EQ(*numbers.rbegin(), 313);
  EXPECT_EQ(st_catalogue_group(2).size(), 2u);
  EXPECT_EQ(st_catalogue_group(4).size(), 12u);
  // A group number outside 1 to 4 gives an empty group.
  EXPECT_TRUE(st_catalogue_group(0).empty());
  EXPECT_TRUE(st_catalogue_group(5).empty());
}

TEST_F(CatalogueTest, ExactlyTheListedRoutinesAreFoldable) {
  const std::set<std::string> foldable = {
      "ARCCOS", "ARCSIN", "ARCTAN", "COS",  "SIN",   "TAN",    "LN",
      "LOG",    "SQRT",   "ABS",    "FRAC", "ROUND", "TRUNC",  "VECP",
      "VEC",    "ASCII",  "STR",    "CHR",  "VAL",   "LENGTH", "SUBSTR"};
  std::set<std::string> flagged;
  for (int g = 1; g <= ST_CATALOGUE_GROUPS; ++g) {
    for (const CatalogueRow& row : st_catalogue_group(g)) {
      if (row.flags == 1) flagged.emplace(row.name);
      if (row.flags == 1) {
        EXPECT_EQ(row.cls, CatalogueKind::FUNC) << row.name;
      }
    }
  }
  // Comparing whole sets catches both a flag that is missing and one that is set on a routine not
  // listed.
  EXPECT_EQ(flagged, foldable);
}

TEST_F(CatalogueTest, EveryRowIsEnteredAndFound) {
  for (int g = 1; g <= ST_CATALOGUE_GROUPS; ++g) {
    for (const CatalogueRow& row : st_catalogue_group(g)) {
      // Placeholders have no symbol class or signature of their own to compare;
      // PlaceholdersAreInTheScope covers them.
      if (row.cls == CatalogueKind::NONE) continue;
      std::string lower(row.name);
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      SymClass cls;
      PmAddress e = 0;
      ASSERT_EQ(st_lookup(lower.c_str(), cls, e), 0);
      ASSERT_LT(e, 0) << row.name;
      // The cast works only while CatalogueKind and SymClass give the same kind the same numeric
      // value.
      EXPECT_EQ(cls, static_cast<SymClass>(row.cls)) << row.name;
      RoutineInfo info;
      ASSERT_EQ(st_get_routine(e, info), 0);
      EXPECT_EQ(info.number, row.number) << row.name;
      EXPECT_FALSE(st_signature(row.number).empty()) << row.name;
    }
  }
}

TEST_F(CatalogueTest, PlaceholdersAreInTheScope) {
  const PmAddress p = st_find_in_scope("********", ST_LEVEL_BUILTIN);
  ASSERT_LT(p, 0);
  const auto b = raw(p, SYM_ENTRY_SIZE);
  EXPECT_EQ(b[SYM_CLASS], 0);
  EXPECT_EQ(pm_get_i16(b.data(), SYM_ROUTINE_NUMBER), 1);
  RoutineInfo info;
  // The trace encloses just the one call, so the expected list holds the errors pushed by
  // st_get_routine and nothing else.
  PushTrace trace;
  trace.start();
  const Status s = st_get_routine(p, info);
  const auto lines = trace.stop();
  EXPECT_EQ(s, -4) << "class 0 is not a routine";
  EXPECT_EQ(lines, std::vector<std::string>{"erpush : ST0104 "});
  // The second placeholder is the first one's successor in the chain and
  // hangs to its right (equal names go right).
  const PmAddress next = pm_get_i32(b.data(), SYM_NEXT);
  // Built-in addresses are negated offsets, so an entry further on has the lower value. The name
  // needs 8 characters and a zero, 9 bytes, which take up 16.
  EXPECT_EQ(next, p - 56);  // 40-byte entry + 16-byte name further on
  SymClass cls;
  const char* name = nullptr;
  ASSERT_EQ(st_get_entry(next, cls, name), 0);
  EXPECT_STREQ(name, "********");
}

TEST_F(CatalogueTest, Signatures) {
  struct Case {
    int number;
    const char* text;
  };
  // The text before the colon is a result letter, or '-' for a procedure, and a digit; the
  // parameters follow, separated by dots. POI_FREE (1) has "-5:ve", SIN (33) "f5:fe". Unused
  // numbers and those out of range, such as -1 and 314, give an empty text.
  const Case cases[] = {
      {0, ""},
      {22, ""},
      {267, ""},
      {1, "-5:ve"},
      {9, "-5:ve.fe.1(fd<0>).1(fd<360>)"},
      {14, "-5:ve.vd<0,0,0>.ve.1(vd<0,0,0>.24(ve.vd<0,0,0>))"},
      {33, "f5:fe"},
      {57, "v5:fe.fe.1(fe<0.0>)"},
      {64, "v5:fe.fe.1(fe<0.0>)"},
      {71, "s5:fe.1(ie<20>.1(ie<-2>))"},
      {103, "-5:re.vv.fv.fv.fv.fv.fv.fv.fv.fv.iv.iv"},
      {194, "-3:se.ie.1(sd<\"\">).1(ve)"},
      {272, "-3:re.ve.ve.id<1>.vd<-1,-1,-1>.iv.1(nv.1(nv))"},
      {286, "r5:1(id<0>.1(id<65535>.1(sd<*>.1(sd<*>))))"},
      {302, "-3:ie.fe.fe.fe.fe.fe.fe.fe.fe.fe.fe.fe.fe.fe"},
      {313, "s5:se"},
      {314, ""},
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(st_signature(c.number), c.text) << c.number;
  for (int n = 1; n < ST_SIGNATURE_COUNT; ++n) {
    if (n == 22 || n == 267) continue;
    const std::string_view s = st_signature(n);
    // Must be an ASSERT: the checks below index the first three characters, and reading past the
    // end of a string_view is undefined.
    ASSERT_GE(s.size(), 3u) << n;
    EXPECT_NE(std::string_view("-ifsvr").find(s[0]), std::string_view::npos) << n;
    EXPECT_NE(std::string_view("235").find(s[1]), std::string_view::npos) << n;
    EXPECT_EQ(s[2], ':') << n;
  }
}

TEST_F(CatalogueTest, EverythingBuiltInIsNegative) {
  const PmAddress types[] = {st_type_int,    st_type_float,  st_type_string,
                             st_type_vector, st_type_ref,    st_type_file,
                             st_type_bool,   st_type_matrix, st_type_open_matrix_array,
                             st_type_open_float_array,       st_type_open_ref_array,
                             st_type_open_vector_array,      st_type_open_string_array};
  for (PmAddress t : types) EXPECT_LT(t, 0);
  // Every tree link and chain link of the built-in scope is negative too.
  int visited = 0;
  // Follows the chain in order of insertion from the root, which is the first entry, until the
  // link is 0.
  for (PmAddress e = st_scope_root(ST_LEVEL_BUILTIN); e != 0; e = raw_i32(e, SYM_NEXT)) {
    ASSERT_LT(e, 0);
    // A missing child is stored as 0, so 0 is allowed here beside negative links.
    EXPECT_LE(raw_i32(e, SYM_LEFT), 0);
    EXPECT_LE(raw_i32(e, SYM_RIGHT), 0);
    ++visited;
  }
  // The two placeholders count as well, since they are entered like other rows.
  EXPECT_EQ(visited, 314 + 3);  // catalogue rows and INPUT, OUTPUT, PI
}

}  // namespace
}  // namespace rzl::test
