// The commands docs/libraries.md shows run over the test library and print
// what the document says. A block fenced ```console holds lines "$ COMMAND"
// (rzlc or rzlobj and their arguments, split at blanks), each followed by
// the lines it prints: standard output, then standard error.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "objtool_support.h"

namespace rzl::objtool_test {
namespace {

struct Shown {
  int line = 0;
  std::vector<std::string> command;
  std::string output;
};

std::vector<Shown> commands_of(const std::string& text) {
  std::vector<Shown> out;
  std::istringstream in(text);
  bool inside = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!inside) {
      inside = line == "```console";
      continue;
    }
    if (line == "```") {
      inside = false;
      continue;
    }
    if (line.rfind("$ ", 0) == 0) {
      Shown s;
      s.line = number;
      std::istringstream words(line.substr(2));
      for (std::string w; words >> w;) s.command.push_back(w);
      out.push_back(s);
    } else if (!out.empty()) {
      out.back().output += line + "\n";
    }
  }
  return out;
}

TEST(LibraryDocs, CommandsPrintWhatTheDocumentShows) {
  const fs::path dir = scratch("library_docs");
  build_library(dir);
  const std::vector<Shown> shown = commands_of(read_file(RZL_SOURCE_DIR "/docs/libraries.md"));
  ASSERT_GE(shown.size(), 5u);
  for (const Shown& s : shown) {
    ASSERT_FALSE(s.command.empty()) << "line " << s.line;
    ASSERT_TRUE(s.command[0] == "rzlc" || s.command[0] == "rzlobj") << "line " << s.line;
    const RunResult r = run(s.command[0], dir, std::vector<std::string>(s.command.begin() + 1, s.command.end()));
    EXPECT_NE(r.status, -2) << "line " << s.line;
    EXPECT_EQ(r.out + r.err, s.output) << "docs/libraries.md line " << s.line;
  }
}

TEST(LibraryDocs, BlocksAreRead) {
  const std::vector<Shown> shown =
      commands_of("text\n```console\n$ rzlobj link a  b\none\ntwo\n$ rzlc x\n```\n$ not this\n");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].command, (std::vector<std::string>{"rzlobj", "link", "a", "b"}));
  EXPECT_EQ(shown[0].output, "one\ntwo\n");
  EXPECT_EQ(shown[1].output, "");
  EXPECT_EQ(shown[1].line, 6);
}

}  // namespace
}  // namespace rzl::objtool_test
