// Reading a file whole: the bytes of a file within its limit, and for
// everything else nothing, with the reason.
#include "base/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace rzl {
namespace {

namespace fs = std::filesystem;

// Reads regular files, a folder, a missing path and pipes through one call, and checks the
// returned flag, the content, errno and the reason text. Every test works in a fresh folder under
// the build tree, made before it and removed with its contents afterwards. The pipe tests need a
// second thread as the writer, because opening a pipe blocks until its other end is opened too.
class ReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template has to be a mutable string; it
    // holds the real path afterwards.
    std::string templ = (fs::path(RZL_BINARY_DIR) / "read_file.XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before its path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir;
};

TEST_F(ReadFileTest, AFileWithinItsLimitIsReadWhole) {
  // The zero byte in front and the 0xFF at the end would show a read that stops at a terminator or
  // drops the last byte.
  std::string bytes(200000, 'x');
  bytes[0] = '\0';
  bytes.back() = '\xFF';
  const std::string path = file("big.RZO", bytes);
  std::string text = "left over";
  // The limit is inclusive: a file of exactly that many bytes is accepted, and an empty one passes
  // with a limit of 0.
  EXPECT_TRUE(sy_read_file(path, bytes.size(), text));
  EXPECT_EQ(text, bytes);
  std::vector<std::uint8_t> as_bytes;
  EXPECT_TRUE(sy_read_file(path, bytes.size(), as_bytes, nullptr, FileKinds::any));
  EXPECT_EQ(std::string(as_bytes.begin(), as_bytes.end()), bytes);
  EXPECT_TRUE(sy_read_file(file("empty", ""), 0, text));
  EXPECT_EQ(text, "");
}

TEST_F(ReadFileTest, WhatCannotBeReadGivesNothingAndItsReason) {
  const std::string big = file("big", "0123456789");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::size_t limit;
    FileKinds kinds;
    int error;
  };
  // The file of ten bytes misses its limit of 9 by one, and fails alike for both kinds.
  const Case cases[] = {
      {big, 9, FileKinds::regular, EFBIG},
      {big, 9, FileKinds::any, EFBIG},
      {(dir / "missing").string(), 100, FileKinds::any, ENOENT},
      {dir.string(), 100, FileKinds::regular, EISDIR},
      {dir.string(), 100, FileKinds::any, EISDIR},
      {(dir / "pipe").string(), 100, FileKinds::regular, EINVAL},  // refused without waiting for a writer
  };
  for (const Case& c : cases) {
    std::string text = "left over";
    std::string reason;
    // Cleared so that an error left by the row before cannot pass for this one's.
    errno = 0;
    EXPECT_FALSE(sy_read_file(c.path, c.limit, text, &reason, c.kinds)) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
    EXPECT_EQ(reason, std::strerror(c.error)) << c.path;
    EXPECT_EQ(text, "") << c.path;
  }
}

TEST_F(ReadFileTest, APipeIsReadToItsEndWhenAnyKindWillDo) {
  const std::string pipe = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string bytes(100000, 'p');  // more than the pipe holds at once
  std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << bytes; });
  std::string text;
  std::string reason;
  const bool read = sy_read_file(pipe, SY_READ_LIMIT, text, &reason, FileKinds::any);
  // Joined before the checks, as the writer uses this function's locals and a thread still
  // joinable when destroyed ends the program.
  writer.join();
  EXPECT_TRUE(read) << reason;
  EXPECT_EQ(text, bytes);
}

TEST_F(ReadFileTest, APipeLongerThanTheLimitIsRefused) {
  const std::string pipe = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::signal(SIGPIPE, SIG_IGN);  // the writer may find the reader gone
  std::thread writer([&] {
    std::ofstream out(pipe, std::ios::binary);
    out << std::string(70000, 'p');  // the reader stops early: the rest may fail to go
  });
  std::string text;
  errno = 0;
  EXPECT_FALSE(sy_read_file(pipe, 65537, text, nullptr, FileKinds::any));
  // Checked before the join, which runs other calls that could change errno.
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(text, "");
  writer.join();
}

}  // namespace
}  // namespace rzl
