// Writing pieces one after the other on a descriptor: all of them, in
// order, whether a pipe takes them at once or in turns with its reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/platform.h"

namespace rzl {
namespace {

// Everything `pieces` writes through a pipe, read on another thread.
std::string through_pipe(const std::vector<std::string_view>& pieces, bool& written) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::string got;
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
  });
  written = sy_write_all(fds[1], pieces);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  return got;
}

TEST(WriteAll, EveryPieceInOrder) {
  const std::string large(3 << 20, 'x');  // far more than a pipe holds
  std::vector<std::string> many;
  for (int k = 0; k < 40; ++k) many.push_back(std::to_string(k) + ",");  // more than one call takes
  struct Case {
    const char* what;
    std::vector<std::string_view> pieces;
  };
  std::vector<std::string_view> many_views(many.begin(), many.end());
  const Case cases[] = {
      {"one piece", {"Content-Length: 2\r\n\r\n{}"}},
      {"header, body, end", {"head:", large, "}"}},
      {"empty pieces among them", {"", "a", "", "", "b", ""}},
      {"nothing at all", {}},
      {"many small pieces", many_views},
      {"large pieces after many", {many_views[0], large, many_views[1], large}},
  };
  for (const Case& c : cases) {
    std::string expected;
    for (const std::string_view p : c.pieces) expected += p;
    bool written = false;
    const std::string got = through_pipe(c.pieces, written);
    EXPECT_TRUE(written) << c.what;
    EXPECT_EQ(got.size(), expected.size()) << c.what;
    EXPECT_TRUE(got == expected) << c.what;
  }
}

TEST(WriteAll, FailsWhenTheReaderHasGone) {
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const std::vector<std::string_view> pieces{"head", "body"};
  EXPECT_FALSE(sy_write_all(fds[1], pieces));
  ::close(fds[1]);
  EXPECT_FALSE(sy_write_all(-1, pieces)) << "a descriptor that is not open";
}

}  // namespace
}  // namespace rzl
