// rzlfmt as a user runs it: printing, -i, --check, --diff, standard input,
// folders, the exit statuses and the messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// RZL_BINARY_DIR must be a string literal, as the compiler joins it with the text that follows.
const std::string RZLFMT = RZL_BINARY_DIR "/bin/rzlfmt";

// MESSY and TIDY are the same program in five lines each, which is where the "-1,5 +1,5" of the
// diff test comes from.
const std::string MESSY = "module m();\nint i;\nbeginmodule\ni:=1;\nendmodule\n";
const std::string TIDY = "MODULE m();\nINT i;\nBEGINMODULE\n  i := 1;\nENDMODULE\n";
const std::string BROKEN = "MODULE m();\nINT i;\nBEGINMODULE\n  i := ;\nENDMODULE\n";

// Reads bytes unchanged. A file that can't be opened gives an empty string, so a comparison with
// "" doesn't prove that the file exists.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

struct Ran {
  // Stays -1 when the program did not end by a normal exit, which no expected status matches.
  int status = -1;
  std::string out;
  std::string err;
};

class RzlfmtCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/rzlfmt_cli_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs rzlfmt with `args` (a shell word list) in the test's folder.
  Ran run(const std::string& args, const std::string& input = "") {
    // Standard input always comes from this file, so a test that passes no input gives rzlfmt an
    // empty text instead of waiting on a terminal.
    write(dir_ / ".in", input);
    // Changing the folder first lets tests name files relatively, and the messages then show
    // "m.RZL" without the temporary path. The paths are quoted; `args` is not, so that the shell
    // splits it.
    const std::string command = "cd '" + dir_.string() + "' && '" + RZLFMT + "' " + args +
                                " < .in > .out 2> .err";
    const int raw = std::system(command.c_str());
    Ran r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read(dir_ / ".out");
    r.err = read(dir_ / ".err");
    // The three helper files go away after each run, so a test that lists the folder sees just its
    // own files and what rzlfmt left.
    fs::remove(dir_ / ".in");
    fs::remove(dir_ / ".out");
    fs::remove(dir_ / ".err");
    return r;
  }
  fs::path dir_;
};

TEST_F(RzlfmtCli, PrintsTheLayout) {
  write(dir_ / "m.RZL", MESSY);
  const Ran r = run("m.RZL");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, TIDY);
  EXPECT_EQ(read(dir_ / "m.RZL"), MESSY);
}

TEST_F(RzlfmtCli, StandardInput) {
  const Ran r = run("-", MESSY);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, TIDY);
  const Ran bad = run("-", BROKEN);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("<stdin>:4:"), std::string::npos) << bad.err;
  // The source line has two leading blanks and the message shows three: the line is printed one
  // column further in.
  EXPECT_NE(bad.err.find("   i := ;\n"), std::string::npos) << bad.err;  // the line, as rzlc shows it
}

TEST_F(RzlfmtCli, InPlaceRewritesAtomicallyAndKeepsTheMode) {
  write(dir_ / "m.RZL", MESSY);
  write(dir_ / "tidy.RZL", TIDY);
  // Set after writing, so a replacement file made with other permissions would be noticed.
  ASSERT_EQ(::chmod((dir_ / "m.RZL").c_str(), 0640), 0);
  const Ran r = run("-i m.RZL tidy.RZL");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read(dir_ / "m.RZL"), TIDY);
  EXPECT_EQ(read(dir_ / "tidy.RZL"), TIDY);
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "m.RZL").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 2);  // no temporary file left
}

TEST_F(RzlfmtCli, CheckListsWhatWouldChange) {
  write(dir_ / "m.RZL", MESSY);
  write(dir_ / "tidy.RZL", TIDY);
  const Ran r = run("--check m.RZL tidy.RZL");
  // Status 1 means that something would change; 2 is kept for errors, as the tests below show.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "m.RZL\n");
  EXPECT_EQ(read(dir_ / "m.RZL"), MESSY);
  const Ran clean = run("--check tidy.RZL");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");
}

TEST_F(RzlfmtCli, DiffIsUnified) {
  write(dir_ / "m.RZL", MESSY);
  const Ran r = run("--diff m.RZL");
  // Unlike --check, --diff returns 0 although there are differences.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("--- m.RZL\n+++ m.RZL\n@@ -1,5 +1,5 @@\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n-i:=1;\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n+  i := 1;\n"), std::string::npos) << r.out;
  EXPECT_EQ(run("--diff -").out, "");  // an empty text needs no change
}

TEST_F(RzlfmtCli, AFolderMeansItsModulesAllTheWayDown) {
  fs::create_directories(dir_ / "lib" / "deep");
  write(dir_ / "lib" / "a.RZL", MESSY);
  write(dir_ / "lib" / "deep" / "b.RZL", MESSY);
  write(dir_ / "lib" / "deep" / "c.RZL", TIDY);
  write(dir_ / "lib" / "notes.txt", MESSY);
  const Ran r = run("--check lib");
  EXPECT_EQ(r.status, 1);
  // The names come in sorted order. c.RZL is left out because it is tidy, notes.txt because of its
  // extension, although its text would change.
  EXPECT_EQ(r.out, "lib/a.RZL\nlib/deep/b.RZL\n");
}

TEST_F(RzlfmtCli, SyntaxErrorsAndUnreadableFilesAreLeftAlone) {
  write(dir_ / "bad.RZL", BROKEN);
  write(dir_ / "m.RZL", MESSY);
  // The good file comes last, so it is only rewritten if the two failures before it don't stop the
  // run; the status stays 2 all the same.
  const Ran r = run("-i bad.RZL missing.RZL m.RZL");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(read(dir_ / "bad.RZL"), BROKEN);
  EXPECT_EQ(read(dir_ / "m.RZL"), TIDY);  // the others are still formatted
  EXPECT_NE(r.err.find("bad.RZL:4:8: error: Operand expected [AN9052]\n   i := ;\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("missing.RZL: error: can't open\n"), std::string::npos) << r.err;
}

TEST_F(RzlfmtCli, HelpVersionAndRefusedCommandLines) {
  const Ran help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: rzlfmt", 0), 0u);
  EXPECT_NE(help.out.find("--fast"), std::string::npos);
  const Ran version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ZANTOR ", 0), 0u) << version.out;  // the one version line of every tool
  // An unknown option, no file at all, and two modes that exclude each other.
  for (const char* args : {"--bogus m.RZL", "", "-i --check m.RZL"}) {
    SCOPED_TRACE(args);
    const Ran r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: rzlfmt"), std::string::npos);
  }
}

TEST_F(RzlfmtCli, FastSkipsTheCheckButNotTheLayout) {
  write(dir_ / "m.RZL", MESSY);
  const Ran r = run("--fast m.RZL");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, TIDY);
}

}  // namespace
