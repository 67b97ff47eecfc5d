// Object modules of small compiled modules, read back byte by byte: the
// header, the symbol entries with their storage addresses, statement nodes
// and their links into the built-in scope.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compile_support.h"

namespace rzl::e2e_compile {
namespace {

// Built-in entries as the catalogue set-up places them.
constexpr std::int32_t POI_FREE_ENTRY = -8;
constexpr std::int32_t PI_ENTRY = -16096;
constexpr std::int32_t INT_TYPE = -3544;

// Compiles `source` (module `name`) in a fresh folder and reads NAME.RZO.
ObjectFile compile_object(const std::string& test, const std::string& name,
                          const std::string& source) {
  const RunResult run = compile_text(test, name, source);
  EXPECT_TRUE(says_no_errors(run.out)) << run.out;
  return read_object(scratch_dir_path(test) / (name + ".RZO"));
}

// The statements of the module body.
std::vector<std::int32_t> body(const ObjectFile& f) { return f.list(f.i32(24)); }

TEST(ObjectModule, FixedBlocksAtTheStart) {
  const ObjectFile f = compile_object("object_fixed", "fixed",
                                      "MODULE fixed();\nBEGINMODULE\n;\nENDMODULE\n");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(static_cast<std::size_t>(f.length()), f.bytes.size() - 4);
  EXPECT_EQ(f.length() % 8, 0);
  EXPECT_EQ(f.u8(0), 1);            // kind MODULE
  EXPECT_EQ(f.i32(4), 104);         // name block
  EXPECT_EQ(f.text(104), "fixed");
  EXPECT_EQ(f.u8(8), 3);            // GEOMETRY when no type is written
  EXPECT_EQ(f.u8(9), 1);            // LOCAL when no attribute is written
  EXPECT_EQ(f.i32(16), 0);          // no parameters
  EXPECT_EQ(f.i32(20), 136);        // root entry of the symbol table
  EXPECT_EQ(f.i32(136), 176);       // its name
  EXPECT_EQ(f.text(176), "%module");
  EXPECT_EQ(f.i32(28), 0);          // no identity
  EXPECT_EQ(f.i32(32), 0);          // no variables
  // The body is one empty statement: a list with a single 0 element.
  const std::vector<std::int32_t> stats = body(f);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0], 0);
}

TEST(ObjectModule, AttributeAndTypeInTheHeader) {
  const ObjectFile f = compile_object("object_macro", "m",
                                      "MACRO DRAWING MODULE m();\nBEGINMODULE\n;\nENDMODULE\n");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.u8(8), 2);
  EXPECT_EQ(f.u8(9), 4);
}

TEST(ObjectModule, DataSizeAndVariableAddresses) {
  const ObjectFile f = compile_object(
      "object_data", "data",
      "MODULE data();\nINT i, j(10), k(0:5, 3);\nBEGINMODULE\n;\nENDMODULE\n");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.i32(32), 120);  // 4 -> 8, 40 -> 40, 72 -> 72
  const auto symbols = f.symbols();
  ASSERT_EQ(symbols.count("i"), 1u);
  ASSERT_EQ(symbols.count("j"), 1u);
  ASSERT_EQ(symbols.count("k"), 1u);
  const std::int32_t i = symbols.at("i");
  const std::int32_t j = symbols.at("j");
  const std::int32_t k = symbols.at("k");
  EXPECT_EQ(f.i32(i + 24), 0);
  EXPECT_EQ(f.i32(j + 24), 8);
  EXPECT_EQ(f.i32(k + 24), 48);
  for (std::int32_t e : {i, j, k}) {
    EXPECT_EQ(f.u8(e + 16), 1);  // VAR
    EXPECT_EQ(f.u8(e + 28), 1);  // declared variable
  }
  EXPECT_EQ(f.i32(i + 20), INT_TYPE);
  // k: ARR 0..5 of ARR 1..3 of INT.
  const std::int32_t k_type = f.i32(k + 20);
  ASSERT_GT(k_type, 0);
  EXPECT_EQ(f.i32(k_type), 72);
  EXPECT_EQ(f.u8(k_type + 4), 8);
  const std::int32_t outer = f.i32(k_type + 8);
  EXPECT_EQ(f.i16(outer), 0);
  EXPECT_EQ(f.i16(outer + 2), 5);
  const std::int32_t row = f.i32(outer + 4);
  EXPECT_EQ(f.i32(row), 12);
  const std::int32_t inner = f.i32(row + 8);
  EXPECT_EQ(f.i16(inner), 1);
  EXPECT_EQ(f.i16(inner + 2), 3);
  EXPECT_EQ(f.i32(inner + 4), INT_TYPE);
}

TEST(ObjectModule, GeometryStatementRefersToTheBuiltInRoutine) {
  const ObjectFile f = compile_object(
      "object_geo", "geo",
      "MODULE geo();\nBEGINMODULE\nPOI_FREE(#4, VEC(1, 2, 3) : PEN = 2);\nENDMODULE\n");
  ASSERT_TRUE(f.ok());
  const std::vector<std::int32_t> stats = body(f);
  ASSERT_EQ(stats.size(), 1u);
  const std::int32_t s = stats[0];
  EXPECT_EQ(f.u8(s), 3);   // statement
  EXPECT_EQ(f.u8(s + 1), 7);  // GEO_STAT
  EXPECT_EQ(f.i32(s + 4), 4);
  EXPECT_EQ(f.i32(s + 8), POI_FREE_ENTRY);
  const std::vector<std::int32_t> args = f.list(f.i32(s + 12));
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(f.u8(args[0] + 1), 7);  // FUNC_EXPR (VEC)
  const std::vector<std::int32_t> named = f.list(f.i32(s + 16));
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(f.u8(named[0]), 5);     // NAME_PARAM
  EXPECT_EQ(f.u8(named[0] + 1), 1); // PEN
  const std::int32_t value = f.i32(named[0] + 4);
  EXPECT_EQ(f.u8(value + 1), 3);    // LIT
  EXPECT_EQ(f.i32(value + 8), 2);
  EXPECT_EQ(f.i32(28), 4);          // highest id
}

TEST(ObjectModule, PredefinedVariableByItsBuiltInAddress) {
  const ObjectFile f = compile_object(
      "object_pi", "pi", "MODULE pi();\nFLOAT f;\nBEGINMODULE\nf := PI;\nENDMODULE\n");
  ASSERT_TRUE(f.ok());
  const std::vector<std::int32_t> stats = body(f);
  ASSERT_EQ(stats.size(), 1u);
  const std::int32_t s = stats[0];
  EXPECT_EQ(f.u8(s + 1), 1);  // ASSIGN_STAT
  const std::int32_t target = f.i32(s + 4);
  const std::int32_t value = f.i32(s + 8);
  EXPECT_EQ(f.u8(target + 1), 4);  // ID
  EXPECT_EQ(f.i32(target + 4), f.symbols().at("f"));
  EXPECT_EQ(f.u8(value + 1), 4);   // ID
  EXPECT_EQ(f.i32(value + 4), PI_ENTRY);
}

TEST(ObjectModule, HighestIdentity) {
  const ObjectFile f = compile_object(
      "object_ids", "ids",
      "MODULE ids();\nVECTOR p;\nBEGINMODULE\n"
      "PART(#5, BOLT());\nPART(#3, BOLT());\nPOI_FREE(#7, p);\nPOI_FREE(#2, p);\nENDMODULE\n");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.i32(28), 7);
}

TEST(ObjectModule, PartStatementNames) {
  const ObjectFile f = compile_object(
      "object_part", "part",
      "MODULE part();\nSTRING n*8;\nBEGINMODULE\n"
      "PART(#1, BOLT(10, 2.5));\nPART(#2, n, (4));\nENDMODULE\n");
  ASSERT_TRUE(f.ok());
  const std::vector<std::int32_t> stats = body(f);
  ASSERT_EQ(stats.size(), 2u);
  // A literal name: a positive link to its text.
  EXPECT_EQ(f.u8(stats[0] + 1), 6);  // PART_STAT
  EXPECT_EQ(f.i32(stats[0] + 4), 1);
  ASSERT_GT(f.i32(stats[0] + 8), 0);
  EXPECT_EQ(f.text(f.i32(stats[0] + 8)), "BOLT");
  EXPECT_EQ(f.list(f.i32(stats[0] + 12)).size(), 2u);
  EXPECT_EQ(f.i32(stats[0] + 16), 0);
  EXPECT_EQ(f.i32(stats[0] + 20), 0);
  // A name expression: minus the link to the expression (an ID of n).
  const std::int32_t name = f.i32(stats[1] + 8);
  ASSERT_LT(name, 0);
  EXPECT_EQ(f.u8(-name + 1), 4);
  EXPECT_EQ(f.i32(-name + 4), f.symbols().at("n"));
}

TEST(ObjectModule, ParameterWithDefaultAndPrompt) {
  const ObjectFile f = compile_object(
      "object_param", "arc1",
      "GEOMETRY MODULE arc1(FLOAT r := 10 > \"Radius\"; VAR INT n);\n"
      "BEGINMODULE\n;\nENDMODULE\n");
  ASSERT_TRUE(f.ok());
  const std::vector<std::int32_t> params = f.list(f.i32(16));
  ASSERT_EQ(params.size(), 2u);
  const std::int32_t r = f.symbols().at("r");
  EXPECT_EQ(f.u8(params[0]), 2);  // PARAM
  EXPECT_EQ(f.i32(params[0] + 4), r);
  EXPECT_EQ(f.text(f.i32(params[0] + 12)), "Radius");
  EXPECT_EQ(f.u8(r + 28), 2);     // value parameter
  EXPECT_EQ(f.i32(r + 24), 0);    // parameters take no data space
  const std::int32_t lit = f.i32(r + 32);
  EXPECT_EQ(f.u8(lit + 1), 3);    // LIT
  EXPECT_EQ(f.u8(lit + 4), 2);    // FLOAT: the INT default was converted
  double d = 0;
  std::memcpy(&d, f.bytes.data() + 4 + lit + 8, sizeof d);
  EXPECT_EQ(d, 10.0);
  const std::int32_t n = f.symbols().at("n");
  EXPECT_EQ(f.i32(params[1] + 4), n);
  EXPECT_EQ(f.text(f.i32(params[1] + 12)), "");
  EXPECT_EQ(f.u8(n + 28), 3);     // VAR parameter
  EXPECT_EQ(f.i32(n + 32), 0);    // without default
  EXPECT_EQ(f.i32(32), 0);
}

// A module with an error leaves an older object file as it was; one with
// warnings only replaces it.
TEST(ObjectModule, WrittenOnlyWithoutErrors) {
  const fs::path dir = scratch_dir("object_keep");
  write_file(dir / "keep.RZO", "older object");
  write_file(dir / "keep.RZL", "MODULE keep();\nINT i;\nBEGINMODULE\ni := 1.5;\nENDMODULE\n");
  RunResult run = run_rzlc(dir, "keep.RZL");
  EXPECT_NE(run.out.find("AN9252"), std::string::npos) << run.out;
  EXPECT_EQ(read_file(dir / "keep.RZO"), "older object");

  // An unreferenced label is a warning only.
  write_file(dir / "keep.RZL", "MODULE keep();\nINT i;\nBEGINMODULE\nL1: i := 1;\nENDMODULE\n");
  run = run_rzlc(dir, "keep.RZL");
  EXPECT_NE(run.out.find("AN9371[L1||]"), std::string::npos) << run.out;
  EXPECT_TRUE(says_no_errors(run.out)) << run.out;
  const ObjectFile f = read_object(dir / "keep.RZO");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(static_cast<std::size_t>(f.length()), f.bytes.size() - 4);
  EXPECT_EQ(f.text(104), "keep");
}

// The object file is named after the module, not after the source file.
TEST(ObjectModule, NamedAfterTheModule) {
  const fs::path dir = scratch_dir("object_name");
  write_file(dir / "A.RZL", "MODULE B();\nBEGINMODULE\n;\nENDMODULE\n");
  const RunResult run = run_rzlc(dir, "A.RZL");
  EXPECT_TRUE(says_no_errors(run.out)) << run.out;
  EXPECT_TRUE(fs::exists(dir / "B.RZO"));
  EXPECT_FALSE(fs::exists(dir / "A.RZO"));
}

}  // namespace
}  // namespace rzl::e2e_compile
