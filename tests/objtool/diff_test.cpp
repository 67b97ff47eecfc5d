// rzlobj diff: equal modules apart from the platform fields; the first
// difference told as a path through the module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "objtool_support.h"
#include "pm/nodes.h"
#include "pm/object.h"

namespace rzl::objtool_test {
namespace {

// Header offsets count from the module's start, but the object file puts its length field first,
// so a file offset is W plus the header offset. UnshownBytes shows the sum: header byte 12 is
// reported at file offset 16, so W is 4.
constexpr int W = PM_OBJECT_LENGTH_SIZE;

// Compiles `source` in a folder of its own and gives the object's path.
fs::path build(const std::string& name, const std::string& source) {
  // Two builds in one test need different names: scratch empties a folder of the same name, and as
  // the modules here are called d, a second object would also land on the first.
  const fs::path dir = scratch("diff_" + name);
  write_file(dir / "m.RZL", source);
  return compile(dir, dir / "m.RZL").object;
}

RunResult diff(const fs::path& a, const fs::path& b) {
  return rzlobj(fs::path(RZL_BINARY_DIR), {"diff", a.string(), b.string()});
}

const std::string HEAD = "MODULE d(FLOAT r := 10 > \"Radius\");\nFLOAT x;\nINT i;\nBEGINMODULE\n";

TEST(ObjtoolDiff, SameModule) {
  const fs::path a = build("same_a", HEAD + "x := 1;\nENDMODULE\n");
  const fs::path b = build("same_b", HEAD + "x := 1;\nENDMODULE\n");
  const RunResult r = diff(a, b);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(ObjtoolDiff, PlatformFieldsDoNotCount) {
  const fs::path a = build("platform", HEAD + "x := 1;\nENDMODULE\n");
  std::vector<std::uint8_t> bytes = read_bytes(a);
  const fs::path b = a.parent_path() / "other.RZO";
  // The counts take in the terminating NUL, nine letters and one byte here, so the new text ends
  // where it should whatever stood in the field before.
  std::memcpy(&bytes[W + MH_PLATFORM], "Elsewhere", 10);
  std::memcpy(&bytes[W + MH_PLATFORM_MAJOR], "99", 3);
  std::memcpy(&bytes[W + MH_PLATFORM_MINOR], "7", 2);
  write_bytes(b, bytes);
  EXPECT_EQ(diff(a, b).status, 0);

  // The compiler's version is no platform field.
  bytes[W + MH_SYSTEM + 4] = 16;  // revision
  // File b still has the changed platform fields. The changed byte is the low half of the 16-bit
  // revision, so 15 becomes 16, and the report names this and not the platform.
  write_bytes(b, bytes);
  const RunResult r = diff(a, b);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "compiler version: 1.15a vs 1.16a\n");
}

TEST(ObjtoolDiff, FirstDifferenceAsAPath) {
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    const char* expected;
  };
  // Paths run from the outermost item to the innermost, counting from 1, and the shorter side of a
  // list reads "nothing". In "declarations", x is a FLOAT of 8 bytes, so i sits at 8 whichever
  // type it has.
  const std::vector<Case> cases = {
      {"literal", HEAD + "x := 1;\ni := 2;\nx := 2.5;\nENDMODULE\n",
       HEAD + "x := 1;\ni := 2;\nx := 2.25;\nENDMODULE\n",
       "statement 3 of the body: ASSIGN_STAT value: LIT FLOAT 2.5 vs 2.25"},
      {"extra statement", HEAD + "x := 1;\nENDMODULE\n", HEAD + "x := 1;\ni := 3;\nENDMODULE\n",
       "statement 2 of the body: nothing vs ASSIGN_STAT"},
      {"missing statement", HEAD + "x := 1;\ni := 3;\nENDMODULE\n", HEAD + "x := 1;\nENDMODULE\n",
       "statement 2 of the body: ASSIGN_STAT vs nothing"},
      {"deep inside", HEAD + "IF x > 1 THEN\n FOR i := 1 TO 3 DO x := x + i; ENDFOR;\nENDIF;\nENDMODULE\n",
       HEAD + "IF x > 1 THEN\n FOR i := 1 TO 3 DO x := x - i; ENDFOR;\nENDIF;\nENDMODULE\n",
       "statement 1 of the body: IF_STAT condition 1: CONDITION statement 1: FOR_STAT body statement 1: "
       "ASSIGN_STAT value: BIN_EXPR + vs -"},
      {"parameter default", HEAD + "x := 1;\nENDMODULE\n",
       "MODULE d(FLOAT r := 12 > \"Radius\");\nFLOAT x;\nINT i;\nBEGINMODULE\nx := 1;\nENDMODULE\n",
       "parameter 1: PARAM default: LIT FLOAT 10.0 vs 12.0"},
      {"declarations", HEAD + "x := 1;\nENDMODULE\n",
       "MODULE d(FLOAT r := 10 > \"Radius\");\nFLOAT x;\nFLOAT i;\nBEGINMODULE\nx := 1;\nENDMODULE\n",
       "symbol 4: VAR INT i, variable at 8 vs VAR FLOAT i, variable at 8"},
      {"module type", HEAD + "x := 1;\nENDMODULE\n", "DRAWING " + HEAD + "x := 1;\nENDMODULE\n",
       "module type: GEOMETRY vs DRAWING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path a = build(std::string(c.name) + "_a", c.a);
    const fs::path b = build(std::string(c.name) + "_b", c.b);
    // compile gives an empty path when rzlc printed no tree; stopping here keeps a row that does
    // not compile from showing up as a wrong diff.
    ASSERT_TRUE(fs::exists(a) && fs::exists(b));
    const RunResult r = diff(a, b);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(c.expected) + "\n");
  }
}

// Bytes no tree item shows still make the modules differ, told by offset.
TEST(ObjtoolDiff, UnshownBytes) {
  const fs::path a = build("unshown", HEAD + "x := 1;\nENDMODULE\n");
  std::vector<std::uint8_t> bytes = read_bytes(a);
  bytes[W + 12] = 0x5A;  // a header byte that no constructor writes
  const fs::path b = a.parent_path() / "other.RZO";
  write_bytes(b, bytes);
  const RunResult r = diff(a, b);
  EXPECT_EQ(r.status, 1);
  // Searching at position 0 only makes this a prefix test, which leaves open what follows the two
  // byte values.
  EXPECT_EQ(r.out.rfind("byte at offset 16: 0x00 vs 0x5a", 0), 0u) << r.out;
}

TEST(ObjtoolDiff, UnreadableAndUnsoundFiles) {
  const fs::path a = build("files", HEAD + "x := 1;\nENDMODULE\n");
  std::vector<std::uint8_t> bytes = read_bytes(a);
  // One byte short, the file no longer agrees with its length field. That gives 1, the same status
  // as a difference, while a missing file gives 2.
  bytes.pop_back();
  const fs::path cut = a.parent_path() / "cut.RZO";
  write_bytes(cut, bytes);
  EXPECT_EQ(diff(a, cut).status, 1);
  EXPECT_EQ(diff(a, a.parent_path() / "missing.RZO").status, 2);
}

}  // namespace
}  // namespace rzl::objtool_test
