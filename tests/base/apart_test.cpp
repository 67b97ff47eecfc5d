// Work beside the caller: its result comes back whole, from a process of
// its own or from the caller itself; a process that dies or fails never
// hands back a result, and one left unfinished is ended, not waited out.
#include "base/apart.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace rzl {
namespace {

// A result of megabytes, in pieces of every size, so that one cut short
// or reordered shows.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char>((k * 7 + k / 251) & 0xff);
  return s;
}

TEST(Apart, TheResultComesBackWholeFromAProcessOfItsOwnOrFromTheCaller) {
  const std::string big = pattern(3 << 20);
  for (const bool separately : {true, false}) {
    SCOPED_TRACE(separately);
    int touched = 0;
    Apart work;
    work.start(
        [&](Apart::Result& out) {
          touched = 1;  // the caller's own memory only when done in the caller
          for (std::size_t at = 0, n = 1; at < big.size(); at += n, n = n * 3 % 65521 + 1)
            out.add(std::string_view(big).substr(at, n));
        },
        separately);
    EXPECT_EQ(work.separate(), separately);  // a POSIX system starts one
    std::string_view result;
    std::string reason;
    ASSERT_TRUE(work.finish(result, reason)) << reason;
    EXPECT_TRUE(result == big);
    EXPECT_EQ(touched, separately ? 0 : 1);
    EXPECT_FALSE(work.finish(result, reason));  // taken once
  }
}

// The caller's one word reaches the process whether it is sent before or
// while the process waits for it; with none sent, or with the work done in
// the caller, the work hears yes.
TEST(Apart, TheWorkHearsTheCallersWordOrYes) {
  struct Case {
    bool separately;
    int word;  // -1: none sent
    const char* heard;
  };
  const Case cases[] = {
      {true, 1, "yes"}, {true, 0, "no"}, {true, -1, "yes"}, {false, 0, "yes"}, {false, -1, "yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.separately) + " " + std::to_string(c.word));
    Apart work;
    work.start([](Apart::Result& out) { out.add(out.told() ? "yes" : "no"); }, c.separately);
    if (c.word >= 0) work.tell(c.word == 1);
    work.tell(true);  // a second word is not sent
    std::string_view result;
    std::string reason;
    ASSERT_TRUE(work.finish(result, reason)) << reason;
    EXPECT_EQ(result, c.heard);
  }
}

TEST(Apart, AnEmptyResultIsAResult) {
  Apart work;
  work.start([](Apart::Result&) {}, true);
  std::string_view result = "x";
  std::string reason;
  ASSERT_TRUE(work.finish(result, reason)) << reason;
  EXPECT_TRUE(result.empty());
}

// A process that dies, is killed or fails hands back no result, whatever
// it wrote before.
TEST(Apart, AProcessThatDiesOrFailsGivesNoResult) {
  struct Case {
    void (*end)();
    const char* reason;
  };
  const Case cases[] = {
      {[] { std::abort(); }, "signal"},
      {[] { ::kill(::getpid(), SIGKILL); }, "signal"},
      {[] { ::_exit(5); }, "exit status 5"},
      {[] { ::_exit(0); }, "incomplete"},  // gone before its result was complete
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Apart work;
    work.start(
        [&c](Apart::Result& out) {
          out.add("a part of the result");
          c.end();
        },
        true);
    std::string_view result;
    std::string reason;
    EXPECT_FALSE(work.finish(result, reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

TEST(Apart, AnUnfinishedProcessIsEndedNotWaitedOut) {
  const auto began = std::chrono::steady_clock::now();
  {
    Apart work;
    work.start([](Apart::Result&) { ::sleep(30); }, true);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

}  // namespace
}  // namespace rzl
