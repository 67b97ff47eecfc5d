// Every tool prints the one version line for --version, and exits 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "base/version.h"

namespace rzl {
namespace {

// Runs each command-line tool through a shell, collects its standard output and exit code in a
// Ran, and compares both with the version line built into the test itself. The status stays -1
// when the pipe cannot be opened or the tool does not exit normally, so neither case can pass for
// exit code 0.
struct Ran {
  std::string out;
  int status = -1;
};

Ran run_tool(const std::string& tool, const char* args) {
  // Standard error is dropped, so a version line printed there fails the comparison.
  const std::string command = std::string(RZL_BINARY_DIR) + "/bin/" + tool + " " + args + " </dev/null 2>/dev/null";
  Ran r;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[256];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Version, EveryToolPrintsTheOneVersionLine) {
  EXPECT_EQ(sy_version_line(), "ZANTOR " + std::string(SY_VERSION_TEXT));
  for (const char* tool : {"rzlc", "rzlobj", "rzl-lsp", "rzlgen", "rzlfmt"}) {
    SCOPED_TRACE(tool);
    const Ran r = run_tool(tool, "--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, sy_version_line() + "\n");
  }
  const Ran v = run_tool("rzlc", "-v");  // rzlc's short form
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, sy_version_line() + "\n");
}

}  // namespace
}  // namespace rzl
