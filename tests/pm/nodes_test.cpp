// Tree nodes: bytes and links of small trees built with the constructors.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/sysdata.h"
#include "pm/nodes.h"
#include "pm_support.h"
#include "symtab/symtab.h"

namespace rzl {
namespace {

using test::fresh_pm;
using test::pushed_by;

// pm_ptr turns an address relative to the module base into a pointer; the offset then counts from
// the start of that block.
std::int32_t i32(PmAddress block, int offset) { return pm_get_i32(pm_ptr(block), offset); }
std::int16_t i16(PmAddress block, int offset) { return pm_get_i16(pm_ptr(block), offset); }
std::uint8_t u8(PmAddress block, int offset) { return pm_get_u8(pm_ptr(block), offset); }
// Copies up to the first NUL, so the address must be that of a NUL-terminated text block.
std::string text(PmAddress block) { return reinterpret_cast<const char*>(pm_ptr(block)); }

// Relative address of the next block pm_alloc would hand out.
PmAddress next_free() { return pm_get_top() - pm_get_base(); }

// Each test starts in a module named "arc1" whose first 184 bytes are already taken, so the first
// node a test creates lands at 184. Later blocks follow back to back, which is why the tests can
// give node addresses as plain numbers.
class Nodes : public testing::Test {
 protected:
  void SetUp() override {
    fresh_pm();
    // The system data must be set up before sy_system_data() is copied into the module info below.
    sy_init_system_data();
    ModuleInfo info;
    info.system_data = sy_system_data();
    // After this call and the next, the header, its name, the root symbol and that symbol's text
    // fill the first 184 bytes. Tests that create another module repeat both calls.
    ASSERT_EQ(pm_create_module("arc1", info, module_), 0);
    ASSERT_EQ(st_open_module_scope(), 0);
  }
  // The module's absolute address. Links inside the module are relative to it.
  PmAddress module_ = 0;
};

TEST_F(Nodes, ModuleBeginsWithHeaderNameRootAndItsText) {
  // x is absolute, while the numbers below count from it. They follow from the block sizes: 104
  // bytes of header, 32 for the name (104 to 136), 40 for the symbol (136 to 176) and 8 for
  // "%module" with its NUL (176 to 184).
  const std::int32_t x = pm_get_module_base();
  EXPECT_EQ(module_, x);
  EXPECT_EQ(pm_get_base(), x);
  EXPECT_EQ(u8(0, NODE_KIND), 1);
  EXPECT_EQ(i32(0, MH_NAME), 104);
  EXPECT_EQ(text(104), "arc1");
  EXPECT_EQ(i32(0, MH_SYMBOLS), 136);
  EXPECT_EQ(i32(136, SYM_NAME), 176);
  EXPECT_EQ(text(176), "%module");
  EXPECT_EQ(u8(136, SYM_CLASS), static_cast<std::uint8_t>(SymClass::MOD));
  EXPECT_EQ(next_free(), 184);
  EXPECT_EQ(u8(0, MH_TYPE), 3);
  EXPECT_EQ(u8(0, MH_ATTRIBUTE), 1);
  for (int off : {1, 2, 3, 10, 11, 12, 13, 14, 15, 16, 24, 28, 32})
    EXPECT_EQ(u8(0, off), 0) << "header byte " << off;
}

TEST_F(Nodes, HeaderCarriesTheSystemData) {
  std::array<std::uint8_t, SY_RECORD_SIZE> rec{};
  // Encodes the same data separately to get the expected bytes. Record byte k belongs at header
  // byte 36 + k, so the 68 bytes end at 104, just where the name block begins.
  sy_encode_system_data(sy_system_data(), rec.data());
  const std::uint8_t* h = pm_ptr(0);
  EXPECT_EQ(pm_get_i16(h, 36), 0);
  EXPECT_EQ(pm_get_i16(h, 38), 1);
  EXPECT_EQ(pm_get_i16(h, 40), 15);
  EXPECT_EQ(h[42], 'a');
  // Header byte 43 is record byte 7. It must be zero whatever the encoder puts there, so the
  // expected record is adjusted before the full comparison.
  EXPECT_EQ(h[43], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(h + 64),
               sy_system_data().platform.data());
  EXPECT_STREQ(reinterpret_cast<const char*>(h + 82),
               sy_system_data().major_version.data());
  EXPECT_STREQ(reinterpret_cast<const char*>(h + 91),
               sy_system_data().minor_version.data());
  // Every other byte is the record's byte at offset - 36 (all of them zero
  // after the texts' NULs in the running system's record).
  rec[7] = 0;
  for (int k = 0; k < 68; ++k) EXPECT_EQ(h[36 + k], rec[k]) << "header byte " << 36 + k;
}

TEST_F(Nodes, ModuleInfoRoundTrip) {
  ModuleInfo info;
  ASSERT_EQ(pm_get_module_info(info), 0);
  EXPECT_STREQ(info.name.data(), "arc1");
  // The new values all differ from one another, so two fields exchanged on the way in or out would
  // show.
  info.type = MODULE_TYPE_2D;
  info.attribute = MODULE_MACRO;
  info.params = 200;
  info.body = 264;
  // The top bit is set, so i32 reads this field back as -16; hence the cast to unsigned in the
  // check below.
  info.highest_id = 0xFFFFFFF0u;
  info.data_size = 1234;
  ASSERT_EQ(pm_put_module_info(info), 0);
  EXPECT_EQ(u8(0, MH_TYPE), 2);
  EXPECT_EQ(u8(0, MH_ATTRIBUTE), 4);
  EXPECT_EQ(i32(0, MH_PARAMS), 200);
  EXPECT_EQ(i32(0, MH_BODY), 264);
  EXPECT_EQ(static_cast<std::uint32_t>(i32(0, MH_HIGHEST_ID)), 0xFFFFFFF0u);
  EXPECT_EQ(i32(0, MH_DATA_SIZE), 1234);
  EXPECT_EQ(i32(0, MH_SYMBOLS), 136);  // not part of the record

  // A fresh record, so that values still held in info cannot satisfy the checks.
  ModuleInfo back;
  ASSERT_EQ(pm_get_module_info(back), 0);
  EXPECT_STREQ(back.name.data(), "arc1");
  EXPECT_EQ(back.type, 2);
  EXPECT_EQ(back.attribute, 4);
  EXPECT_EQ(back.params, 200);
  EXPECT_EQ(back.body, 264);
  EXPECT_EQ(back.highest_id, 0xFFFFFFF0u);
  EXPECT_EQ(back.data_size, 1234);
  EXPECT_EQ(back.system_data.version, 1);
  EXPECT_EQ(back.system_data.revision, 15);
  EXPECT_EQ(back.system_data.level, 'a');
  EXPECT_STREQ(back.system_data.platform.data(), sy_system_data().platform.data());
}

TEST_F(Nodes, NextModuleReusesTheRegionAndClearsIt) {
  PmAddress node = 0;
  // Puts a node at 184 in the first module. The second module must start over from the same base
  // and hand out 184 again.
  ASSERT_EQ(pm_create_goto_stat(-1234, node), 0);
  ModuleInfo info;
  PmAddress second = 0;
  ASSERT_EQ(pm_create_module("xy", info, second), 0);
  ASSERT_EQ(st_open_module_scope(), 0);
  EXPECT_EQ(second, module_);
  EXPECT_EQ(next_free(), 184);
  EXPECT_EQ(text(104), "xy");
  // "xy" and its NUL fill bytes 0 to 2 of the 32-byte name block. If the block were not cleared,
  // byte 3 would still hold the '1' of "arc1".
  for (int k = 3; k < 32; ++k) EXPECT_EQ(u8(104, k), 0) << k;
  ASSERT_EQ(pm_create_goto_stat(1, node), 0);
  EXPECT_EQ(node, 184);  // relative addresses do not depend on the first module
}

TEST_F(Nodes, LongModuleNameIsCutToItsBlock) {
  const std::string name(50, 'N');
  ModuleInfo info;
  PmAddress m = 0;
  ASSERT_EQ(pm_create_module(name.c_str(), info, m), 0);
  ASSERT_EQ(st_open_module_scope(), 0);
  // The shortened name is also written back into the caller's record: 31 of the 50 characters
  // remain, and with the NUL they fill the 32-byte block.
  EXPECT_EQ(std::string(info.name.data()), std::string(31, 'N'));
  EXPECT_EQ(text(104), std::string(31, 'N'));
  EXPECT_EQ(u8(104, 31), 0);
  EXPECT_EQ(i32(0, MH_SYMBOLS), 136);  // the block after it is untouched
  EXPECT_EQ(text(176), "%module");
}

// One row per statement kind: the constructor's fields in the order passed
// and where they must land.
TEST_F(Nodes, StatementNodes) {
  struct Case {
    StatKind kind;
    PmAddress node;
    // Five 32-bit fields at 4, 8, 12, 16 and 20 make a node of 24 bytes. Fields that a kind does
    // not use must be zero.
    std::vector<std::int32_t> fields;  // offsets 4, 8, ...
  };
  std::vector<Case> cases;
  PmAddress n = 0;
  ASSERT_EQ(pm_create_assign_stat(400, 416, n), 0);
  cases.push_back({StatKind::ASSIGN_STAT, n, {400, 416, 0, 0, 0}});
  ASSERT_EQ(pm_create_if_stat(432, 0, n), 0);
  cases.push_back({StatKind::IF_STAT, n, {432, 0, 0, 0, 0}});
  ASSERT_EQ(pm_create_for_stat(-3600, 8, 16, 0, 24, n), 0);
  cases.push_back({StatKind::FOR_STAT, n, {-3600, 8, 16, 0, 24}});
  ASSERT_EQ(pm_create_goto_stat(512, n), 0);
  cases.push_back({StatKind::GOTO_STAT, n, {512, 0, 0, 0, 0}});
  ASSERT_EQ(pm_create_proc_stat(-7000, 600, n), 0);
  cases.push_back({StatKind::PROC_STAT, n, {-7000, 600, 0, 0, 0}});
  // The first two arguments change places in the node: 9 lands at offset 4 and -8000 at offset 8.
  ASSERT_EQ(pm_create_geo_stat(-8000, 9, 640, 0, n), 0);
  cases.push_back({StatKind::GEO_STAT, n, {9, -8000, 640, 0, 0}});
  // Without a name text, the expression address 720 is stored negated at offset 8. No text block
  // is created either, so the next node still follows 24 bytes later.
  ASSERT_EQ(pm_create_part_stat(2, nullptr, 720, 736, 0, 752, n), 0);
  cases.push_back({StatKind::PART_STAT, n, {2, -720, 736, 0, 752}});
  ASSERT_EQ(pm_create_labeled_stat(800, 0, n), 0);
  cases.push_back({StatKind::LABELED_STAT, n, {800, 0, 0, 0, 0}});

  // The nodes were created in row order with no other allocation between them, so their addresses
  // run 184, 208 and so on to 352, and the next free one is 376.
  PmAddress expected_at = 184;
  for (const Case& c : cases) {
    EXPECT_EQ(c.node, expected_at) << int(c.kind);
    expected_at += 24;
    // Byte 0 is the node kind that all statements share; byte 1 tells the statements apart.
    EXPECT_EQ(u8(c.node, 0), 3);
    EXPECT_EQ(u8(c.node, 1), static_cast<std::uint8_t>(c.kind));
    EXPECT_EQ(u8(c.node, 2), 0);
    EXPECT_EQ(u8(c.node, 3), 0);
    for (std::size_t k = 0; k < c.fields.size(); ++k)
      EXPECT_EQ(i32(c.node, 4 + 4 * static_cast<int>(k)), c.fields[k])
          << "sub-kind " << int(c.kind) << " offset " << 4 + 4 * k;
  }
  EXPECT_EQ(next_free(), expected_at);
}

TEST_F(Nodes, ExpressionNodes) {
  PmAddress bin = 0, un = 0, id = 0, indx = 0, comp = 0, func = 0;
  ASSERT_EQ(pm_create_bin_expr(OP_MUL, 1000, 1016, bin), 0);
  ASSERT_EQ(pm_create_unary_expr(OP_NOT, 1032, un), 0);
  ASSERT_EQ(pm_create_id_expr(-3656, id), 0);
  ASSERT_EQ(pm_create_indx_expr(300, 1048, indx), 0);
  ASSERT_EQ(pm_create_comp_expr(1064, COMP_Z, comp), 0);
  ASSERT_EQ(pm_create_func_expr(-5000, 0, func), 0);
  EXPECT_EQ(bin, 184);
  EXPECT_EQ(un, 200);
  EXPECT_EQ(func, 264);
  EXPECT_EQ(next_free(), 280);

  struct Case {
    PmAddress node;
    ExprKind kind;
    // The whole node is compared, so unused bytes must be zero too. Numbers are little-endian:
    // 1000 is 0x3E8 and is stored as E8 03 00 00, and -3656 becomes B8 F1 FF FF.
    std::array<std::uint8_t, 16> bytes;
  };
  // Both operator constructors take the operator first but store it after the operands: at offset
  // 12 behind the two links of BIN_EXPR, at offset 8 behind the single link of UNARY_EXPR.
  const Case cases[] = {
      {bin, ExprKind::BIN_EXPR, {4, 1, 0, 0, 0xE8, 3, 0, 0, 0xF8, 3, 0, 0, 13, 0, 0, 0}},
      {un, ExprKind::UNARY_EXPR, {4, 2, 0, 0, 0x08, 4, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}},
      {id, ExprKind::ID, {4, 4, 0, 0, 0xB8, 0xF1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {indx, ExprKind::INDX, {4, 5, 0, 0, 0x2C, 1, 0, 0, 0x18, 4, 0, 0, 0, 0, 0, 0}},
      {comp, ExprKind::COMP, {4, 6, 0, 0, 0x28, 4, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}},
      {func, ExprKind::FUNC_EXPR, {4, 7, 0, 0, 0x78, 0xEC, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ(u8(c.node, k), c.bytes[k]) << "sub-kind " << int(c.kind) << " byte " << k;
}

TEST_F(Nodes, IntAndFloatLiterals) {
  Value v;
  v.tag = VAL_INT;
  v.i = -2;
  PmAddress lit = 0;
  ASSERT_EQ(pm_create_lit(v, lit), 0);
  // The type is at offset 4 and the value at offset 8. An integer takes only half of the eight
  // value bytes, and the other half stays zero.
  const std::array<std::uint8_t, 16> int_bytes = {4, 3, 0, 0, 1, 0, 0, 0,
                                                  0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(u8(lit, k), int_bytes[k]) << k;

  v = Value{};
  v.tag = VAL_FLOAT;
  v.f = 1.5;  // 0x3FF8000000000000
  ASSERT_EQ(pm_create_lit(v, lit), 0);
  const std::array<std::uint8_t, 16> float_bytes = {4, 3, 0, 0, 2, 0, 0, 0,
                                                    0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(u8(lit, k), float_bytes[k]) << k;
  // Numbers are held in the 16-byte node itself, so no second block follows.
  EXPECT_EQ(next_free(), lit + 16);

  // Without a Value: the same nodes.
  PmAddress direct = 0;
  ASSERT_EQ(pm_create_int_lit(-2, direct), 0);
  EXPECT_EQ(direct, lit + 16);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(u8(direct, k), int_bytes[k]) << k;
  ASSERT_EQ(pm_create_float_lit(1.5, direct), 0);
  EXPECT_EQ(direct, lit + 32);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(u8(direct, k), float_bytes[k]) << k;
  EXPECT_EQ(next_free(), lit + 48);
}

TEST_F(Nodes, StringLiteralTextBlockSizes) {
  struct Case {
    const char* s;
    // Bytes the text takes behind the 16-byte node: its length plus the NUL, rounded up to a
    // multiple of 8. Seven characters need exactly 8; eight need 9 and so get 16. Even the empty
    // string gets a block.
    std::int32_t block;
  };
  for (Case c : {Case{"", 8}, Case{"abcdefg", 8}, Case{"abcdefgh", 16}, Case{"It's", 8}}) {
    Value v;
    v.tag = VAL_STRING;
    std::strcpy(v.s.data(), c.s);
    PmAddress lit = 0;
    ASSERT_EQ(pm_create_lit(v, lit), 0);
    EXPECT_EQ(u8(lit, LIT_TYPE), 3);
    EXPECT_EQ(i32(lit, LIT_STRING), lit + 16) << c.s;
    EXPECT_EQ(text(lit + 16), c.s);
    EXPECT_EQ(next_free(), lit + 16 + c.block) << c.s;
  }
}

TEST_F(Nodes, LongestStringLiteral) {
  Value v;
  v.tag = VAL_STRING;
  std::memset(v.s.data(), 'q', VALUE_MAX_TEXT);
  PmAddress lit = 0;
  ASSERT_EQ(pm_create_lit(v, lit), 0);
  EXPECT_EQ(text(i32(lit, LIT_STRING)), std::string(132, 'q'));
  // 132 characters and the NUL make 133 bytes, which round up to 136.
  EXPECT_EQ(next_free(), lit + 16 + 136);
}

TEST_F(Nodes, VectorLiteral) {
  Value v;
  v.tag = VAL_VECTOR;
  v.v = {1.0, -2.5, 1e300};
  PmAddress lit = 0;
  ASSERT_EQ(pm_create_lit(v, lit), 0);
  // Three doubles do not fit into the node, so it holds a link to a 24-byte block right behind it:
  // 16 + 24 gives the lit + 40 below.
  const PmAddress block = i32(lit, LIT_VECTOR);
  EXPECT_EQ(block, lit + 16);
  EXPECT_EQ(pm_get_f64(pm_ptr(block), 0), 1.0);
  EXPECT_EQ(pm_get_f64(pm_ptr(block), 8), -2.5);
  EXPECT_EQ(pm_get_f64(pm_ptr(block), 16), 1e300);
  EXPECT_EQ(i32(lit, 12), 0);
  EXPECT_EQ(next_free(), lit + 40);
  std::uint8_t* via = nullptr;
  EXPECT_EQ(pm_get_vector(block, via), 0);
  EXPECT_EQ(via, pm_ptr(block));
}

TEST_F(Nodes, RefLiteralWithThreePairsHasTwoLinks) {
  Value v;
  v.tag = VAL_REF;
  // The first pair is kept in the node at offsets 8 and 10, with a link at 12. Each further pair
  // gets an 8-byte block of two 16-bit numbers and a link to the next. Three pairs therefore give
  // blocks at lit + 16 and lit + 24.
  v.ref_count = 3;
  v.ref[0] = {5, 1};
  v.ref[1] = {-7, 2};
  v.ref[2] = {32675, 3};
  PmAddress lit = 0;
  ASSERT_EQ(pm_create_lit(v, lit), 0);
  EXPECT_EQ(u8(lit, LIT_TYPE), 5);
  EXPECT_EQ(i16(lit, 8), 5);
  EXPECT_EQ(i16(lit, 10), 1);
  const PmAddress link1 = i32(lit, 12);
  EXPECT_EQ(link1, lit + 16);
  EXPECT_EQ(i16(link1, 0), -7);
  EXPECT_EQ(i16(link1, 2), 2);
  const PmAddress link2 = i32(link1, 4);
  EXPECT_EQ(link2, lit + 24);
  EXPECT_EQ(i16(link2, 0), 32675);
  EXPECT_EQ(i16(link2, 2), 3);
  // A zero link ends the chain.
  EXPECT_EQ(i32(link2, 4), 0);
  EXPECT_EQ(next_free(), lit + 32);
}

TEST_F(Nodes, RefLiteralWithOnePairHasNoLink) {
  Value v;
  v.tag = VAL_REF;
  v.ref_count = 1;
  v.ref[0] = {12, 0};
  PmAddress lit = 0;
  ASSERT_EQ(pm_create_lit(v, lit), 0);
  EXPECT_EQ(i16(lit, 8), 12);
  EXPECT_EQ(i32(lit, 12), 0);
  EXPECT_EQ(next_free(), lit + 16);
}

TEST_F(Nodes, RefLiteralOfMoreThanTenPartsKeepsEveryPair) {
  std::vector<RefPair> pairs;
  // Each pair has its own numbers, from (1, 100) to (13, 112), so a lost, repeated or reordered
  // pair would show.
  for (int k = 0; k < 13; ++k)
    pairs.push_back({static_cast<std::int16_t>(k + 1), static_cast<std::int16_t>(100 + k)});
  PmAddress lit = 0;
  ASSERT_EQ(pm_create_ref_lit(pairs.data(), static_cast<int>(pairs.size()), lit), 0);
  std::vector<RefPair> back = {{i16(lit, 8), i16(lit, 10)}};
  std::uint8_t* block = nullptr;
  // The step expression reads block, which pm_get_ref_link sets for the current link in the body,
  // so that call has to come before the step.
  for (PmAddress link = i32(lit, 12); link != 0; link = pm_get_i32(block, 4)) {
    ASSERT_EQ(pm_get_ref_link(link, block), 0);
    back.push_back({pm_get_i16(block, 0), pm_get_i16(block, 2)});
  }
  ASSERT_EQ(back.size(), pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    EXPECT_EQ(back[k].first, pairs[k].first) << k;
    EXPECT_EQ(back[k].second, pairs[k].second) << k;
  }
  // Twelve of the 13 pairs lie outside the node, at 8 bytes each.
  EXPECT_EQ(next_free(), lit + 16 + 12 * 8);
}

TEST_F(Nodes, LiteralOfUnknownTypeKeepsOnlyItsKindBytes) {
  Value v;
  // No literal has type 6. The error comes only after the node has been allocated and its type
  // stored, so the caller gets address 184 along with the -4, and the 77 is not written.
  v.tag = 6;
  v.i = 77;
  PmAddress lit = 0;
  // pushed_by runs the lambda and returns the error lines pushed meanwhile, so the result and the
  // trace are checked together.
  std::string trace = pushed_by([&] { EXPECT_EQ(pm_create_lit(v, lit), -4); });
  EXPECT_EQ(trace, "erpush : PM0124 \n");
  EXPECT_EQ(lit, 184);
  const std::array<std::uint8_t, 16> bytes = {4, 3, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(u8(lit, k), bytes[k]) << k;
}

TEST_F(Nodes, HighestIdFollowsTheLargestNumber) {
  PmAddress n = 0;
  auto highest = [] { return static_cast<std::uint32_t>(i32(0, MH_HIGHEST_ID)); };
  EXPECT_EQ(highest(), 0u);
  ASSERT_EQ(pm_create_part_stat(5, "sub", 0, 0, 0, 0, n), 0);
  EXPECT_EQ(highest(), 5u);
  ASSERT_EQ(pm_create_part_stat(3, "sub", 0, 0, 0, 0, n), 0);
  EXPECT_EQ(highest(), 5u);
  ASSERT_EQ(pm_create_geo_stat(-9000, 7, 0, 0, n), 0);
  EXPECT_EQ(highest(), 7u);
  // Numbers compare unsigned.
  ASSERT_EQ(pm_create_geo_stat(-9000, 0x80000000u, 0, 0, n), 0);
  // Compared as signed numbers, this one would be negative and lose to 7.
  EXPECT_EQ(highest(), 0x80000000u);
  // The reverse case: in a signed comparison 8 would win and replace the larger number.
  ASSERT_EQ(pm_create_geo_stat(-9000, 8, 0, 0, n), 0);
  EXPECT_EQ(highest(), 0x80000000u);
}

TEST_F(Nodes, PartStatNameIsATextLinkOrANegatedExpression) {
  // One field serves two purposes: a positive value links to a text block, a negative one is a
  // negated expression address, and 0 means neither. A reader has to look at the sign before
  // following it.
  PmAddress with_text = 0;
  ASSERT_EQ(pm_create_part_stat(1, "holes", 0, 0, 0, 0, with_text), 0);
  EXPECT_EQ(i32(with_text, PART_NAME), with_text + 24);  // text block follows the node
  EXPECT_EQ(text(with_text + 24), "holes");

  PmAddress with_expr = 0;
  ASSERT_EQ(pm_create_part_stat(2, nullptr, 456, 0, 0, 0, with_expr), 0);
  EXPECT_EQ(i32(with_expr, PART_NAME), -456);
  EXPECT_EQ(next_free(), with_expr + 24);

  PmAddress without = 0;
  ASSERT_EQ(pm_create_part_stat(3, nullptr, 0, 0, 0, 0, without), 0);
  EXPECT_EQ(i32(without, PART_NAME), 0);
}

TEST_F(Nodes, ParamNameParamAndCondition) {
  PmAddress param = 0;
  ASSERT_EQ(pm_create_param(248, "Radius", param), 0);
  EXPECT_EQ(u8(param, 0), 2);
  EXPECT_EQ(i32(param, PARAM_SYMBOL), 248);
  EXPECT_EQ(i32(param, 8), 0);
  EXPECT_EQ(i32(param, PARAM_PROMPT), param + 16);
  EXPECT_EQ(text(param + 16), "Radius");

  PmAddress empty_prompt = 0;
  ASSERT_EQ(pm_create_param(300, "", empty_prompt), 0);
  EXPECT_EQ(text(i32(empty_prompt, PARAM_PROMPT)), "");
  // An empty prompt still gets a text block: 16 bytes of node plus 8.
  EXPECT_EQ(next_free(), empty_prompt + 24);

  PmAddress np = 0;
  ASSERT_EQ(pm_create_name_param(25, 1000, np), 0);
  // The number 25 fits into byte 1 and the link 1000 into bytes 4 to 7, so this node takes only 8
  // bytes.
  const std::array<std::uint8_t, 8> np_bytes = {5, 25, 0, 0, 0xE8, 3, 0, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(u8(np, k), np_bytes[k]) << k;
  EXPECT_EQ(next_free(), np + 8);

  PmAddress cond = 0;
  ASSERT_EQ(pm_create_condition(1016, 1032, cond), 0);
  EXPECT_EQ(u8(cond, 0), 7);
  EXPECT_EQ(u8(cond, 1), 0);
  EXPECT_EQ(i32(cond, CONDITION_EXPR), 1016);
  EXPECT_EQ(i32(cond, CONDITION_STATS), 1032);
  EXPECT_EQ(next_free(), cond + 16);
}

TEST_F(Nodes, ListsKeepOrderAndEmptyElements) {
  PmAddress list = 0;
  PmAddress cell1 = 0;
  // List address 0 asks for a new list. The cell is allocated first, at 184, then the header at
  // 200. Element 0 still gets its own cell.
  ASSERT_EQ(pm_append_list(0, 0, list, cell1), 0);  // an empty statement
  EXPECT_EQ(cell1, 184);
  EXPECT_EQ(list, 200);  // the header follows the first cell
  EXPECT_EQ(u8(cell1, 0), 6);
  EXPECT_EQ(i32(cell1, CELL_ELEMENT), 0);
  EXPECT_EQ(i32(cell1, CELL_NEXT), 0);
  EXPECT_EQ(u8(list, 0), 8);
  EXPECT_EQ(i32(list, LIST_FIRST), cell1);
  EXPECT_EQ(i32(list, LIST_LAST), cell1);

  PmAddress same = 0;
  PmAddress cell2 = 0;
  ASSERT_EQ(pm_append_list(1000, list, same, cell2), 0);
  EXPECT_EQ(same, list);
  EXPECT_EQ(cell2, 216);
  PmAddress cell3 = 0;
  // Appending sets the next link of the old last cell and moves LIST_LAST; LIST_FIRST stays where
  // it was.
  ASSERT_EQ(pm_append_list(0, list, same, cell3), 0);
  EXPECT_EQ(i32(cell1, CELL_NEXT), cell2);
  EXPECT_EQ(i32(cell2, CELL_NEXT), cell3);
  EXPECT_EQ(i32(list, LIST_FIRST), cell1);
  EXPECT_EQ(i32(list, LIST_LAST), cell3);
  EXPECT_EQ(next_free(), cell3 + 16);

  std::vector<PmAddress> elements;
  PmAddress cell = 0;
  ASSERT_EQ(pm_get_first_cell(list, cell), 0);
  while (cell != 0) {
    // Starts at -1 so that the 0 of an empty element must really have been read from the cell.
    PmAddress element = -1;
    // cell is both the cell to read and the place for the next address, so each call advances the
    // walk. The loop tests cell and not element, so an empty element does not end it.
    ASSERT_EQ(pm_get_list_cell(cell, cell, element), 0);
    elements.push_back(element);
  }
  EXPECT_EQ(elements, (std::vector<PmAddress>{0, 1000, 0}));
}

TEST_F(Nodes, ListAccessorsCheckTheKind) {
  PmAddress first = 99;
  // Address 0 counts as an empty list: the call succeeds and overwrites the 99 with 0.
  EXPECT_EQ(pm_get_first_cell(0, first), 0);
  EXPECT_EQ(first, 0);

  PmAddress list = 0;
  PmAddress cell = 0;
  ASSERT_EQ(pm_append_list(5, 0, list, cell), 0);
  PmAddress next = 0;
  PmAddress element = 0;
  std::string trace = pushed_by([&] {
    // The arguments are swapped on purpose: the list header (kind 8) is passed as a cell, then a
    // cell (kind 6) as a list. Each accessor refuses with its own message.
    EXPECT_EQ(pm_get_list_cell(list, next, element), -4);
    EXPECT_EQ(pm_get_first_cell(cell, first), -4);
  });
  EXPECT_EQ(trace, "erpush : PM0064 \nerpush : PM0074 \n");
}

TEST_F(Nodes, FailedNodeAllocationLeavesTheOutAddress) {
  // Fill PM-A until exactly 24 bytes are left below S.
  PmAddress filler = 0;
  const std::int32_t room = pm_get_size() - pm_get_top();
  ASSERT_EQ(pm_alloc(room - 24, filler), 0);

  PmAddress out = 4242;
  // The node needs exactly the 24 bytes that are left and is still refused, so a block may not end
  // right at S. The out address is written only once the node exists.
  std::string trace = pushed_by([&] { EXPECT_EQ(pm_create_assign_stat(1, 2, out), -4); });
  EXPECT_EQ(trace, "erpush : PM0014 \n");
  EXPECT_EQ(out, 4242);

  // The LIT node fits, its vector block does not.
  Value v;
  v.tag = VAL_VECTOR;
  // The 16-byte node leaves 8 bytes, too few for the 24-byte vector. The result is -3 instead of
  // -4, and out already holds the new node's address.
  trace = pushed_by([&] { EXPECT_EQ(pm_create_lit(v, out), -3); });
  EXPECT_EQ(trace, "erpush : PM0014 \nerpush : PM0013 \n");
  EXPECT_NE(out, 4242);
  EXPECT_EQ(u8(out, 0), 4);
}

TEST_F(Nodes, StringAccessorGivesTheText) {
  PmAddress s = 0;
  ASSERT_EQ(pm_create_string("Hello", s), 0);
  const char* t = nullptr;
  EXPECT_EQ(pm_get_string(s, t), 0);
  EXPECT_STREQ(t, "Hello");
  std::uint8_t* h = nullptr;
  // As a block address, 0 is valid and means the header; as a link, 0 means none.
  EXPECT_EQ(pm_get_module_node(0, h), 0);
  EXPECT_EQ(h, pm_ptr(0));
}

}  // namespace
}  // namespace rzl
