// Program memory running out in the middle of a module: the compilation
// goes on safely, says plainly that memory was exhausted (AN9974, with the
// size in force; -pm sets a larger one), and writes no object module.
#include <gtest/gtest.h>

#include <string>

#include "big_modules.h"
#include "compile_support.h"

namespace rzl::e2e_compile {
namespace {

using namespace big_modules;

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
    EXPECT_EQ(run.status, 1) << run.out;  // exhausted PM is an error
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

// Without -pm (or with -pm 0) each module gets the program memory it
// needs; a fixed size that is too small gives AN9974 and nothing else, in
// every format: none of the declarations that could not be stored reads as
// a name declared twice.
TEST(ProgramMemory, SizedForEachModuleUnlessFixed) {
  const fs::path dir = scratch_dir("memory_sized");
  const std::pair<const char*, std::string> modules[] = {
      {"geo", geometry_module()}, {"names", names_module()}, {"dense", dense_module(0)}};
  for (const auto& [name, text] : modules) {
    SCOPED_TRACE(name);
    const std::string source = std::string(name) + ".RZL";
    write_file(dir / source, text);
    for (const std::string options : {"", "-pm 0 ", "-pm0 "}) {
      fs::remove(dir / (std::string(name) + ".RZO"));
      const RunResult run = run_rzlc(dir, options + source);
      EXPECT_EQ(run.status, 0) << options << run.out;
      EXPECT_TRUE(says_no_errors(run.out)) << options << run.out;
      EXPECT_TRUE(fs::exists(dir / (std::string(name) + ".RZO"))) << options;
    }
    const RunResult fixed = run_rzlc(dir, "-pm 100000 " + source);
    EXPECT_EQ(fixed.status, 1);
    EXPECT_EQ(diagnostics(fixed.out), std::vector<std::string>{"0:0 AN9974[100000||]"}) << fixed.out;
    EXPECT_NE(fixed.out.find("Number of compiler detected errors = 1 "), std::string::npos) << fixed.out;
    const RunResult gcc = run_rzlc(dir, "-pm 100000 --diagnostics=gcc " + source);
    EXPECT_EQ(gcc.out, source + ": error: AN9974[100000||] [AN9974]\n");
  }
  // Both in one run: each is sized for itself.
  const RunResult both = run_rzlc(dir, "dense.RZL names.RZL");
  EXPECT_EQ(both.status, 0) << both.out;
}

// A module with more messages than the log keeps that also runs out of
// the room its size suggests is compiled again with more, and shows its
// own messages, not AN9974.
TEST(ProgramMemory, AModuleWithManyMessagesIsSizedToo) {
  const RunResult run = compile_text("memory_many_messages", "dense", dense_module(60));
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> seen = diagnostics(run.out);
  ASSERT_EQ(seen.size(), 100u) << run.out;
  EXPECT_EQ(seen[0], "4:5 AN9991");  // resumed at the ;
  EXPECT_EQ(seen[1], "4:1 AN9242[x||]");
  EXPECT_EQ(seen.back(), "0:0 AN9982[||]");
  EXPECT_EQ(run.out.find("AN9974"), std::string::npos);
}

// The trace of -d is that of the compile that counts, once, however often
// the module was compiled to find its size.
TEST(ProgramMemory, TraceShownOnceWhenSizedAgain) {
  const fs::path dir = scratch_dir("memory_trace");
  write_file(dir / "dense.RZL", dense_module(0));
  const RunResult sized = run_rzlc(dir, "-d dense.RZL");
  const RunResult fixed = run_rzlc(dir, "-d -pm 8000000 dense.RZL");
  EXPECT_TRUE(says_no_errors(sized.out));
  EXPECT_EQ(sized.out, fixed.out);
  // 16 bytes a byte of source are not enough for this module.
  EXPECT_EQ(diagnostics(run_rzlc(dir, "-pm 400000 dense.RZL").out),
            std::vector<std::string>{"0:0 AN9974[400000||]"});
}

// Not even the module header fits: nothing is built, nothing is written,
// and the next file of the run is not disturbed.
TEST(ProgramMemory, NoRoomForTheHeader) {
  const fs::path dir = scratch_dir("memory_no_header");
  write_file(dir / "a.RZL", "MODULE a();\nBEGINMODULE\n;\nENDMODULE\n");
  const RunResult run = run_rzlc(dir, "-d -pm 16820 a.RZL a.RZL");
  EXPECT_EQ(run.status, 1) << run.out;
  const std::vector<std::string> expected = {"0:0 AN9974[16820||]", "0:0 AN9974[16820||]"};
  EXPECT_EQ(diagnostics(run.out), expected) << run.out;
  EXPECT_FALSE(fs::exists(dir / "a.RZO"));
}

// The check is exact: a module that fits, however tightly, is written, and
// one byte less of memory is reported. The smallest size that compiles
// leaves less than one more node's worth of room.
TEST(ProgramMemory, TightFitIsNoError) {
  const fs::path dir = scratch_dir("memory_tight_fit");
  write_file(dir / "t.RZL",
             "MODULE t();\nINT i;\nBEGINMODULE\n  i := 1; i := i + 2;\nENDMODULE\n");
  int smallest = 0;
  for (int size = 16900; size <= 17600 && smallest == 0; size += 8) {
    const RunResult run = run_rzlc(dir, "-pm " + std::to_string(size) + " t.RZL");
    if (says_no_errors(run.out)) smallest = size;
  }
  ASSERT_NE(smallest, 0);
  ASSERT_TRUE(fs::exists(dir / "t.RZO"));
  // The object holds the module region; with the system region below it
  // (up to 16800 and its 8-byte end marker), nothing but rounding is left.
  const auto region = static_cast<int>(fs::file_size(dir / "t.RZO")) - 4;
  EXPECT_LT(smallest - (16808 + region), 16) << smallest << " " << region;
  fs::remove(dir / "t.RZO");
  const RunResult below = run_rzlc(dir, "-pm " + std::to_string(smallest - 8) + " t.RZL");
  EXPECT_EQ(diagnostics(below.out),
            std::vector<std::string>{"0:0 AN9974[" + std::to_string(smallest - 8) + "||]"})
      << below.out;
  EXPECT_FALSE(fs::exists(dir / "t.RZO"));
}

}  // namespace
}  // namespace rzl::e2e_compile
