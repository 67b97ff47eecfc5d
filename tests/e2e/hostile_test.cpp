// rzlc against what a hostile environment hands it: sources that are no
// text (a directory, a pipe, a file past the size limit), run as a user
// meets them, with every report format.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "compile_support.h"

namespace rzl::e2e_compile {
namespace {

// The standard output alone of a run whose standard error says nothing.
nlohmann::json document_of(const RunResult& r) { return nlohmann::json::parse(r.out); }

TEST(HostileSource, DirectoryIsCannotOpenWithTheReason) {
  const fs::path dir = scratch_dir("hostile_directory");
  fs::create_directories(dir / "d.RZL");
  const RunResult text = run_rzlc(dir, "d");
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "\nd.RZL : can't open\n");
  const RunResult gcc = run_rzlc(dir, "--diagnostics=gcc d");
  EXPECT_EQ(gcc.status, 1);
  EXPECT_EQ(gcc.out, "d.RZL: error: can't open: Is a directory\n");
  const RunResult json = run_rzlc(dir, "--diagnostics=json d");
  EXPECT_EQ(json.status, 1);
  const nlohmann::json file = document_of(json)["files"][0];
  EXPECT_FALSE(file["opened"].get<bool>());
  EXPECT_EQ(file["reason"], "Is a directory");
  EXPECT_TRUE(file["diagnostics"].empty());
  const RunResult sarif = run_rzlc(dir, "--diagnostics=sarif d");
  const nlohmann::json invocation = document_of(sarif)["runs"][0]["invocations"][0];
  EXPECT_FALSE(invocation["executionSuccessful"].get<bool>());
  EXPECT_EQ(invocation["toolExecutionNotifications"][0]["message"]["text"],
            "d.RZL : can't open: Is a directory");
}

// A file one byte past 1 GiB (sparse: nothing is stored) is refused at
// once, unread.
TEST(HostileSource, FilePastTheSizeLimitIsRefusedUnread) {
  const fs::path dir = scratch_dir("hostile_large");
  fs::resize_file((write_file(dir / "big.RZL", ""), dir / "big.RZL"), (std::uintmax_t{1} << 30) + 1);
  const RunResult json = run_rzlc(dir, "--diagnostics=json big", "ulimit -v 400000 && ");
  EXPECT_EQ(json.status, 1);
  const nlohmann::json file = document_of(json)["files"][0];
  EXPECT_FALSE(file["opened"].get<bool>());
  EXPECT_EQ(file["reason"], "larger than the source size limit of 1073741824 bytes");
  EXPECT_EQ(run_rzlc(dir, "big").out, "\nbig.RZL : can't open\n");
}

// A pipe is read once: the report and the listing show the text that was
// compiled, where a second open would wait for a writer that never comes.
TEST(HostileSource, PipeIsReadOnceForCompileReportAndListing) {
  const fs::path dir = scratch_dir("hostile_pipe");
  write_file(dir / "text", "MODULE p();\nBEGINMODULE\n  x := 1;\nENDMODULE\n");
  ASSERT_EQ(std::system(("mkfifo '" + (dir / "p.RZL").string() + "'").c_str()), 0);
  const RunResult r = run_rzlc(dir, "-l p", "(cat text > p.RZL &) ; timeout 60 env ");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("     3.    x := 1;\n======>    1    *\n *1*     924 E AN9242[x||]\n"), std::string::npos) << r.out;
  const std::string listing = read_file(dir / "p.LST");
  EXPECT_NE(listing.find("     1.  MODULE p();\n     2.  BEGINMODULE\n     3.    x := 1;\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("     4.  ENDMODULE\n"), std::string::npos) << listing;
}

}  // namespace
}  // namespace rzl::e2e_compile
