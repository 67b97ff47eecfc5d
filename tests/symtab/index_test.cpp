// The stored trees must be exactly what a plain descent from the root writes,
// although insertions find their place through the in-memory indexes.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "symtab/symtab.h"
#include "fixture.h"
#include "lang/catalogue.h"

namespace rzl::test {
namespace {

// A straightforward binary search tree over the same names: a lower name
// goes left, anything else right. Nodes are numbered in order of insertion.
struct ReferenceTree {
  struct Node {
    std::string name;
    int left = -1;
    int right = -1;
  };
  std::vector<Node> nodes;

  void insert(const std::string& name) {
    nodes.push_back({name});
    const int added = static_cast<int>(nodes.size()) - 1;
    if (added == 0) return;
    int at = 0;
    for (;;) {
      int& link = st_name_compare(name.c_str(), nodes[at].name.c_str()) < 0 ? nodes[at].left
                                                                           : nodes[at].right;
      if (link < 0) {
        link = added;
        return;
      }
      at = link;
    }
  }
};

class IndexTest : public SymtabTest {
 protected:
  void SetUp() override { start(4'000'000, true); }

  // Enters `names` as variables and compares every stored link with the
  // reference descent.
  void check(const std::vector<std::string>& names) {
    ReferenceTree ref;
    ref.insert("%module");
    std::vector<PmAddress> entries{st_scope_root(ST_LEVEL_MODULE)};
    for (const std::string& n : names) {
      PmAddress e = 0;
      ASSERT_EQ(st_new_var(n.c_str(), st_type_int, VarKind::DECLARED, 0, 0, e), 0) << n;
      ref.insert(n);
      entries.push_back(e);
    }
    auto address_of = [&](int node) { return node < 0 ? 0 : entries[node]; };
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const auto b = raw(entries[k], SYM_ENTRY_SIZE);
      ASSERT_EQ(pm_get_i32(b.data(), SYM_LEFT), address_of(ref.nodes[k].left)) << ref.nodes[k].name;
      ASSERT_EQ(pm_get_i32(b.data(), SYM_RIGHT), address_of(ref.nodes[k].right)) << ref.nodes[k].name;
      const PmAddress next = k + 1 < entries.size() ? entries[k + 1] : 0;
      ASSERT_EQ(pm_get_i32(b.data(), SYM_NEXT), next) << ref.nodes[k].name;
    }
    // And every name is found again, in another case.
    for (std::size_t k = 1; k < entries.size(); ++k) {
      std::string other = names[k - 1];
      for (char& c : other) c = static_cast<char>(std::isupper(static_cast<unsigned char>(c))
                                                      ? std::tolower(static_cast<unsigned char>(c))
                                                      : std::toupper(static_cast<unsigned char>(c)));
      SymClass cls;
      PmAddress e = 0;
      ASSERT_EQ(st_lookup(other.c_str(), cls, e), 0);
      ASSERT_EQ(e, entries[k]) << other;
    }
  }
};

// Distinct random names over letters, digits, '_' and the national letters,
// distinct also when case is ignored.
std::vector<std::string> random_names(std::size_t count, unsigned seed) {
  const std::string alphabet = "abcXYZ019_{|}[\\]\xE5\xC4\xF6";
  std::mt19937 rng(seed);
  std::vector<std::string> names;
  std::vector<std::string> folded_seen;
  while (names.size() < count) {
    std::string n(1 + rng() % 6, ' ');
    for (char& c : n) c = alphabet[rng() % alphabet.size()];
    const bool taken = std::any_of(folded_seen.begin(), folded_seen.end(), [&](const std::string& s) {
      return st_name_compare(s.c_str(), n.c_str()) == 0;
    });
    if (taken) continue;
    folded_seen.push_back(n);
    names.push_back(n);
  }
  return names;
}

TEST_F(IndexTest, RandomNames) { check(random_names(1500, 7)); }

// `format` applied to first, first + step, ... while short of `end`.
std::vector<std::string> numbered_names(const char* format, int first, int end, int step) {
  std::vector<std::string> names;
  for (int k = first; step > 0 ? k < end : k > end; k += step) {
    char text[16];
    std::snprintf(text, sizeof text, format, k);
    names.emplace_back(text);
  }
  return names;
}

TEST_F(IndexTest, SortedNamesMakeAList) { check(numbered_names("V%05d", 0, 3000, 1)); }

TEST_F(IndexTest, ReverselySortedNames) { check(numbered_names("w%04d", 2000, 0, -1)); }

TEST_F(IndexTest, ZigZagAndPrefixes) {
  // Alternating ends, and names that are prefixes of one another.
  std::vector<std::string> names;
  for (int lo = 0, hi = 999; lo <= hi; ++lo, --hi) {
    names.push_back("n" + std::to_string(lo));
    if (lo != hi) names.push_back("N" + std::to_string(hi));
  }
  for (std::string p = "p"; p.size() < 30; p += "q") names.push_back(p);
  check(names);
}

TEST_F(IndexTest, LongNamesThatDifferOnlyAtTheirEnds) {
  // Names far longer than an identifier, sharing long beginnings, ending in
  // letters of either case, national letters or nothing more.
  std::vector<std::string> names;
  const std::string stem(70, 'k');
  for (const char* tail : {"", "a", "B", "\xE5", "\xC4z", "]", "[a", "0"}) {
    names.push_back(stem + tail);
    names.push_back(stem.substr(0, 63) + tail);
  }
  check(names);
}

TEST_F(IndexTest, BuiltinTreeIsThePlainDescentOfTheCatalogueOrder) {
  // Walk the built-in chain; the reference gets the same names in the same
  // order, including the two equal placeholder names.
  ReferenceTree ref;
  std::vector<PmAddress> entries;
  for (PmAddress e = st_scope_root(ST_LEVEL_BUILTIN); e != 0; e = raw_i32(e, SYM_NEXT)) {
    SymClass cls;
    const char* name = nullptr;
    ASSERT_EQ(st_get_entry(e, cls, name), 0);
    ref.insert(name);
    entries.push_back(e);
  }
  ASSERT_EQ(entries.size(), 317u);
  // The chain is the order of st_init: first POI_FREE, INPUT after group 1.
  EXPECT_EQ(ref.nodes[0].name, "POI_FREE");
  EXPECT_EQ(ref.nodes[st_catalogue_group(1).size()].name, "INPUT");
  EXPECT_EQ(ref.nodes.back().name, "POS_RZL");
  auto address_of = [&](int node) { return node < 0 ? 0 : entries[node]; };
  for (std::size_t k = 0; k < entries.size(); ++k) {
    EXPECT_EQ(raw_i32(entries[k], SYM_LEFT), address_of(ref.nodes[k].left)) << ref.nodes[k].name;
    EXPECT_EQ(raw_i32(entries[k], SYM_RIGHT), address_of(ref.nodes[k].right)) << ref.nodes[k].name;
  }
}

TEST_F(IndexTest, ModuleIndexesAreRebuiltPerModule) {
  PmAddress e = 0;
  ASSERT_EQ(st_new_var("only_first", st_type_int, VarKind::DECLARED, 0, 0, e), 0);
  SymClass cls;
  PmAddress found = 0;
  ASSERT_EQ(st_lookup("only_first", cls, found), 0);  // the name is known ...
  ASSERT_EQ(found, e);
  ASSERT_EQ(pm_reset_module(), 0);
  ModuleInfo info;
  ASSERT_EQ(pm_create_module("second", info, header_), 0);
  ASSERT_EQ(st_open_module_scope(), 0);
  found = 1;
  ASSERT_EQ(st_lookup("only_first", cls, found), 0);  // ... and forgotten with its module
  EXPECT_EQ(found, 0);
  ASSERT_EQ(st_new_var("only_first", st_type_int, VarKind::DECLARED, 0, 0, e), 0);
  EXPECT_EQ(e, 184);
  EXPECT_EQ(raw_i32(136, SYM_RIGHT), 184);
}

}  // namespace
}  // namespace rzl::test

namespace rzl::test {
namespace {

// Tens of thousands of names declared in sorted order make the stored tree a
// list; entering and finding them must still cost about the same per name
// (a walk down the list would need ~10^9 comparisons here and time out).
class LargeModuleTest : public SymtabTest {
 protected:
  void SetUp() override { start(8'000'000, true); }
};

TEST_F(LargeModuleTest, SixtyThousandSortedNames) {
  constexpr int count = 60000;
  PmAddress previous = st_scope_root(ST_LEVEL_MODULE);
  for (int k = 0; k < count; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "N%06d", k);
    PmAddress e = 0;
    ASSERT_EQ(st_new_var(text, st_type_int, VarKind::DECLARED, 0, 0, e), 0);
    ASSERT_EQ(raw_i32(previous, SYM_RIGHT), e);  // each hangs right of the last
    previous = e;
  }
  SymClass cls;
  PmAddress found = 0;
  ASSERT_EQ(st_lookup("n059999", cls, found), 0);
  EXPECT_EQ(found, previous);
}

}  // namespace
}  // namespace rzl::test
