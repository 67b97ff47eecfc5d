// Program memory running out in the middle of a module: the compilation
// goes on safely, says plainly that memory was exhausted (AN9974, with the
// size in force; -pm sets a larger one), and writes no object module.
#include <gtest/gtest.h>

#include <string>

#include "compile_support.h"

namespace rzl::e2e_compile {
namespace {

// A module of some 400 statements: far more than 1200 bytes of nodes.
std::string big_module() {
  std::string text = "MODULE big();\nINT i; FLOAT f;\nBEGINMODULE\n";
  for (int k = 0; k < 200; ++k) {
    text += "  i := " + std::to_string(k) + "; f := i * 2.5;\n";
  }
  return text + "  SET(PEN = 1);\nENDMODULE\n";
}

TEST(ProgramMemory, ExhaustedModuleIsReportedAndNotWritten) {
  const fs::path dir = scratch_dir("memory_exhausted");
  write_file(dir / "big.RZL", big_module());
  write_file(dir / "big.RZO", "older object");
  // The built-in scope fills PM up to 16800; 18000 leaves 1200 bytes.
  for (const std::string options : {"-pm 18000", "-d -pm 18000"}) {
    const RunResult run = run_rzlc(dir, options + " big.RZL");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(diagnostics(run.out), std::vector<std::string>{"0:0 AN9974[18000||]"})
        << run.out;
    EXPECT_FALSE(says_no_errors(run.out)) << run.out;
    EXPECT_NE(run.out.find("Number of compiler detected errors = 1 "), std::string::npos)
        << run.out;
    EXPECT_EQ(read_file(dir / "big.RZO"), "older object");
  }
  // With room enough the same module compiles and is written.
  const RunResult run = run_rzlc(dir, "-pm 200000 big.RZL");
  EXPECT_TRUE(says_no_errors(run.out)) << run.out;
  EXPECT_NE(read_file(dir / "big.RZO"), "older object");
}

// Not even the module header fits: nothing is built, nothing is written,
// and the next file of the run is not disturbed.
TEST(ProgramMemory, NoRoomForTheHeader) {
  const fs::path dir = scratch_dir("memory_no_header");
  write_file(dir / "a.RZL", "MODULE a();\nBEGINMODULE\n;\nENDMODULE\n");
  const RunResult run = run_rzlc(dir, "-d -pm 16820 a.RZL a.RZL");
  EXPECT_EQ(run.status, 0) << run.out;
  const std::vector<std::string> expected = {"0:0 AN9974[16820||]", "0:0 AN9974[16820||]"};
  EXPECT_EQ(diagnostics(run.out), expected) << run.out;
  EXPECT_FALSE(fs::exists(dir / "a.RZO"));
}

}  // namespace
}  // namespace rzl::e2e_compile
