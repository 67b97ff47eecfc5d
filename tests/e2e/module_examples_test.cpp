// Every module of examples/ compiles without any diagnostic, and its object
// file is the same from run to run, whether the module is compiled alone or
// after other modules in one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compile_support.h"

namespace rzl::e2e_compile {
namespace {

// Full paths, sorted because directory_iterator gives no fixed order and the order here becomes
// the order of modules on the command line of the joint run.
std::vector<fs::path> example_sources() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(RZL_SOURCE_DIR "/examples")) {
    if (entry.path().extension() == ".RZL") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The object files a folder holds, by file name.
std::vector<fs::path> objects_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".RZO") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Guards the loops below, which would pass without checking anything if the list were empty; two
// modules are the least for which compiling one after another means something.
TEST(Examples, ThereAreExamples) {
  const std::vector<fs::path> sources = example_sources();
  EXPECT_GE(sources.size(), 2u);
  EXPECT_TRUE(fs::exists(fs::path(RZL_SOURCE_DIR "/examples/arc1.RZL")));
}

TEST(Examples, EachCompilesCleanlyAndReproducibly) {
  for (const fs::path& source : example_sources()) {
    SCOPED_TRACE(source.filename().string());
    std::vector<std::uint8_t> first;
    for (int round = 0; round < 2; ++round) {
      const fs::path dir =
          scratch_dir("example_" + source.stem().string() + "_" + std::to_string(round));
      fs::copy_file(source, dir / source.filename());
      const RunResult run = run_rzlc(dir, source.filename().string());
      EXPECT_EQ(run.status, 0);
      // Checked besides the status because a warning does not count as an error and would leave
      // the status at 0.
      EXPECT_TRUE(diagnostics(run.out).empty()) << run.out;
      EXPECT_TRUE(says_no_errors(run.out)) << run.out;
      const std::vector<fs::path> objects = objects_in(dir);
      // Stops the test here, since objects[0] is read next.
      ASSERT_EQ(objects.size(), 1u) << run.out;
      const std::vector<std::uint8_t> bytes = read_bytes(objects[0]);
      const ObjectFile object{bytes};
      ASSERT_TRUE(object.ok());
      // The length in the object leaves out four bytes: a file of 300 bytes must give 296.
      EXPECT_EQ(static_cast<std::size_t>(object.length()), bytes.size() - 4);
      // The object file is named after the module, not after the source file, so it is found by
      // searching the folder.
      EXPECT_EQ(objects[0].stem().string(), object.text(104));
      if (round == 0) {
        first = bytes;
      } else {
        // Compared through EXPECT_TRUE so that a failure prints this text instead of both byte
        // vectors.
        EXPECT_TRUE(bytes == first) << "object file differs between runs";
      }
    }
  }
}

TEST(Examples, SameObjectsWhenCompiledTogether) {
  const std::vector<fs::path> sources = example_sources();
  const fs::path together = scratch_dir("examples_together");
  std::string args;
  for (const fs::path& source : sources) {
    fs::copy_file(source, together / source.filename());
    args += " " + source.filename().string();
  }
  const RunResult run = run_rzlc(together, args);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(diagnostics(run.out).empty()) << run.out;
  const std::vector<fs::path> objects = objects_in(together);
  // Two examples with the same module name would write the same object file and make this count
  // fall short.
  EXPECT_EQ(objects.size(), sources.size());
  for (const fs::path& source : sources) {
    const fs::path alone = scratch_dir("examples_alone_" + source.stem().string());
    fs::copy_file(source, alone / source.filename());
    // The result is not looked at; a failed run shows as a missing object just below.
    run_rzlc(alone, source.filename().string());
    const std::vector<fs::path> single = objects_in(alone);
    ASSERT_EQ(single.size(), 1u);
    // Looked up by name, as objects sorted by module name need not line up with the sources.
    EXPECT_TRUE(read_bytes(single[0]) == read_bytes(together / single[0].filename()))
        << source.filename() << " differs when compiled after other modules";
  }
}

}  // namespace
}  // namespace rzl::e2e_compile
