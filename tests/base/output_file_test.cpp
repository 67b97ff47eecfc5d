// Output files: put in place whole, or not at all with the older file kept.
#include "base/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace rzl {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::path(RZL_BINARY_DIR) / "output_file.XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir = templ;
    target = (dir / "out.LST").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names in the folder, to see that no temporary file stays behind.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
  }
  fs::path dir;
  std::string target;
};

TEST_F(OutputFileTest, ReplacesTheOlderFileWhenComplete) {
  std::ofstream(target) << "older";
  OutputFile f;
  ASSERT_TRUE(f.open(target));
  f.put("new ");
  EXPECT_EQ(read(target), "older");  // nothing shows before the commit
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read(target), "new ");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFileTest, CreatesATargetThatDidNotExist) {
  OutputFile f;
  ASSERT_TRUE(f.open(target));
  ASSERT_TRUE(f.write("abc", 3));
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read(target), "abc");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFileTest, UncommittedFileLeavesNothingBehind) {
  std::ofstream(target) << "older";
  {
    OutputFile f;
    ASSERT_TRUE(f.open(target));
    f.put("half");
  }
  EXPECT_EQ(read(target), "older");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFileTest, FolderInTheWayIsRefused) {
  fs::create_directory(target);
  OutputFile f;
  EXPECT_FALSE(f.open(target));
  EXPECT_EQ(f.error(), EISDIR);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(entries(), 1u);
}

// A write past the file-size limit fails as on a full disk: through the
// stream (found at the commit) and straight; the older file stays.
TEST_F(OutputFileTest, FailedWritesKeepTheOlderFile) {
  std::ofstream(target) << "older";
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(100000, 'x');
  bool streamed = true;
  bool straight = true;
  int stream_error = 0;
  {
    OutputFile f;
    if (f.open(target)) {
      f.put(big);
      streamed = f.commit();
      stream_error = f.error();
    }
  }
  {
    OutputFile f;
    if (f.open(target)) straight = f.write(big.data(), big.size()) && f.commit();
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(streamed);
  EXPECT_EQ(stream_error, EFBIG);
  EXPECT_FALSE(straight);
  EXPECT_EQ(read(target), "older");
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace rzl
