// The command line end to end: refusal messages and exit statuses, -v,
// the per-file loop (headers, missing files, path completion).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline_run.h"

namespace rzl::e2e_cmdline {
namespace {

// The tests below run the built rzlc in a scratch folder and compare its whole standard output and
// exit status with literal text, so a changed blank line or space fails them. Standard error is
// not collected. Refusal is one row of the table in the first test: the arguments after the
// program name, then the exact output and status they must give.
struct Refusal {
  std::vector<std::string> args;
  std::string out;
  int status;
};

TEST(CmdlineE2e, RefusedArgumentsAndVersion) {
  fs::path dir = scratch("refusals");
  // The source exists, so a row that names a.RZL and still compiled it would add the compile's
  // output to the refusal and fail the comparison.
  write_file(dir / "a.RZL", "GEOMETRY MODULE a(); BEGINMODULE ENDMODULE\n");
  // Ending expected after a -d or -L with extra letters glued on; a letter that is no option at
  // all, as in -x, is refused without it.
  const std::string usage = ", use -l, -h<nr>, -w<nr>\n";
  const Refusal cases[] = {
      {{"-x"}, "rzlc : unknown modifier : -x\n", 255},
      {{"-"}, "rzlc : unknown modifier : -\n", 255},
      {{"-p"}, "rzlc : unknown modifier : -p\n", 255},
      {{"-px"}, "rzlc : unknown modifier : -px\n", 255},
      {{"-dx"}, "rzlc : unknown modifier : -dx" + usage, 255},
      {{"-Lx"}, "rzlc : unknown modifier : -Lx" + usage, 255},
      {{"-d", "-D"}, "rzlc : multiple use of modifier : -d\n", 255},
      {{"-l", "-L"}, "rzlc : multiple use of modifier : -l\n", 255},
      {{"-h10", "-h", "20"}, "rzlc : multiple use of modifier : -h\n", 255},
      {{"-w1", "-W2"}, "rzlc : multiple use of modifier : -w\n", 255},
      {{"-pm1", "-PM", "2"}, "rzlc : multiple use of modifier : -pm\n", 255},
      {{"-h", "-l"}, "rzlc : illegal -h value\n", 255},
      {{"-hx"}, "rzlc : illegal -h value\n", 255},
      {{"-wx"}, "rzlc : illegal -w value\n", 255},
      {{"-pm-5"}, "rzlc : illegal -pm value\n", 255},
      // A valued option as the last argument has no value at all.
      {{"a.RZL", "-h"}, "rzlc : illegal -h value\n", 255},
      {{"-w"}, "rzlc : illegal -w value\n", 255},
      {{"-pm"}, "rzlc : illegal -pm value\n", 255},
      // Nothing named before a refused argument is compiled.
      {{"a.RZL", "-q"}, "rzlc : unknown modifier : -q\n", 255},
      {{"a.RZL", "-o"}, "rzlc : illegal -o value\n", 255},
      {{"-o", "x.RZO", "a.RZL", "a.RZL"}, "rzlc : -o with more than one source file\n", 255},
      {{"--output-dir=d", "-o", "x", "a.RZL"}, "rzlc : -o and --output-dir exclude each other\n", 255},
      {{"--output-dir"}, "rzlc : illegal --output-dir value\n", 255},
      {{"--diagnostics", "none"}, "rzlc : illegal --diagnostics value : none, use text, gcc, json, sarif\n", 255},
      {{"--input-charset=utf8"}, "rzlc : illegal --input-charset value : utf8, use latin1, utf-8\n", 255},
      {{"--input-charset"}, "rzlc : illegal --input-charset value, use latin1, utf-8\n", 255},
      {{"--input-charset=latin1", "--input-charset", "utf-8"}, "rzlc : multiple use of modifier : --input-charset\n", 255},
      {{"a.RZL", "@missing.rsp"}, "rzlc : can't read response file : missing.rsp\n", 255},
      {{"-x", "-v"}, "rzlc : unknown modifier : -x\n", 255},
      // -v ends the run at once, whatever follows or came before.
      {{"-v"}, "ZANTOR 1.15a\n", 0},
      {{"-V", "-x"}, "ZANTOR 1.15a\n", 0},
      {{"a.RZL", "-v"}, "ZANTOR 1.15a\n", 0},
      {{"-pm0", "-h66x", "-v"}, "ZANTOR 1.15a\n", 0},
  };
  // EXPECT lets the remaining rows run after a failure. The label is the first argument, so each
  // row needs at least one, and rows starting with the same argument share a label.
  for (const Refusal& c : cases) {
    Outcome o = run_rzlc(dir, c.args);
    EXPECT_EQ(o.out, c.out) << c.args[0];
    EXPECT_EQ(o.status, c.status) << c.args[0];
  }
}

// Without arguments the run prints one empty line and succeeds; it is not refused with 255.
TEST(CmdlineE2e, NoSourceAtAll) {
  Outcome o = run_rzlc(scratch("none"), {});
  EXPECT_EQ(o.out, "\n");
  EXPECT_EQ(o.status, 0);
}

TEST(CmdlineE2e, ProgramMemoryThatCannotBeSetUpEndsTheRun) {
  fs::path dir = scratch("nopm");
  write_file(dir / "a.RZL", "\n");
  // Too small even for the built-in names.
  Outcome o = run_rzlc(dir, {"-pm100", "a.RZL"});
  // The empty line comes first here, unlike in the refusals above, and the status is 1 rather than
  // 255: -pm100 is accepted as an option and the run fails later.
  EXPECT_EQ(o.out, "\nrzlc : can't set up program memory of 100 bytes\n");
  EXPECT_EQ(o.status, 1);
}

TEST(CmdlineE2e, SeveralFilesAreHeadedAndMissingOnesSkipped) {
  fs::path dir = scratch("several");
  write_file(dir / "a.RZL", read_file(fixture("lex_clean.RZL")));
  // With two sources each gets a heading. "b" is never written, and both its heading and its error
  // show the completed name b.RZL.
  Outcome o = run_rzlc(dir, {"a.RZL", "b"}, lex_erm());
  EXPECT_EQ(o.out, "\na.RZL :\n\n" + summary(0) + "\nb.RZL :\nb.RZL : can't open\n");
  EXPECT_EQ(o.status, 1);  // a file that cannot be opened fails the run
}

TEST(CmdlineE2e, OneFileHasNoHeadingAndTheExtensionInAnyCaseIsOurs) {
  fs::path dir = scratch("single");
  for (const std::string name : {"a.rzl", "b.Rzl", "c.rZL"}) {
    write_file(dir / name, read_file(fixture("lex_clean.RZL")));
    Outcome o = run_rzlc(dir, {name}, lex_erm());
    EXPECT_EQ(o.out, "\n\n" + summary(0) + "\n") << name;
    EXPECT_EQ(o.status, 0) << name;
  }
  // Any other name still gets ".RZL" appended.
  Outcome o = run_rzlc(dir, {"a.rz"});
  // "a.rz" is completed to "a.rz.RZL", and as the only source it gets the error without a heading.
  EXPECT_EQ(o.out, "\na.rz.RZL : can't open\n");
  EXPECT_EQ(o.status, 1);
}

TEST(CmdlineE2e, FortyCharacterPathIsCompiledWithItsExtension) {
  fs::path dir = scratch("forty");
  // The completed name has 40 + 4 = 44 characters. The file exists only under that name, so a
  // shortened path could not be opened.
  std::string name(40, 'f');
  write_file(dir / (name + ".RZL"), read_file(fixture("lex_clean.RZL")));
  Outcome o = run_rzlc(dir, {name}, lex_erm());
  EXPECT_EQ(o.out, "\n\n" + summary(0) + "\n");
  EXPECT_EQ(o.status, 0);
}

TEST(CmdlineE2e, DebugTracesTheSourceThatCannotBeOpened) {
  Outcome o = run_rzlc(scratch("debug"), {"-d", "nofile"});
  // -d adds the erpush line, with the code and the completed name, ahead of the usual message.
  EXPECT_EQ(o.out, "\nerpush : AN0013 nofile.RZL\nnofile.RZL : can't open\n");
  EXPECT_EQ(o.status, 1);
}

TEST(CmdlineE2e, ValueInTheNextArgumentActsLikeAGluedOne) {
  fs::path dir = scratch("glued");
  write_file(dir / "x.RZL", read_file(fixture("lex_paging.RZL")));
  Outcome glued = run_rzlc(dir, {"-l", "-h12", "-w40", "x.RZL"}, lex_erm());
  // Both runs write x.LST, so the first listing is read now and then removed; otherwise the second
  // comparison could read the first run's file.
  std::string glued_listing = read_file(dir / "x.LST");
  fs::remove(dir / "x.LST");
  // Here -w and -l follow the source, so options must also count when they come after the file
  // they apply to.
  Outcome apart = run_rzlc(dir, {"-h", "12", "x.RZL", "-w", "40", "-l"}, lex_erm());
  EXPECT_EQ(glued.out, apart.out);
  EXPECT_EQ(glued_listing, read_file(dir / "x.LST"));
  EXPECT_NE(glued_listing.find("Page    2"), std::string::npos);  // -h12 took effect
}

TEST(CmdlineE2e, ListingThatCannotBeCreatedEndsTheRunWithStatusOne) {
  fs::path dir = scratch("nolisting");
  write_file(dir / "a.RZL", read_file(fixture("lex_clean.RZL")));
  fs::create_directory(dir / "a.LST");  // a folder where the listing should go
  Outcome o = run_rzlc(dir, {"-l", "a.RZL", "b.RZL"}, lex_erm());
  // b.RZL is never reached: no heading, no "can't open" for it.
  EXPECT_EQ(o.out, "\na.RZL :\n\nCan't open list file a.LST\n");
  EXPECT_EQ(o.status, 1);
  // The temporary log is not left behind.
  int files = 0;
  // Only regular files count, which leaves out the a.LST folder.
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  // One file is a.RZL itself, two if arc1.RZO was written as well; a leftover log would make it
  // one more.
  EXPECT_EQ(files, fs::exists(dir / "arc1.RZO") ? 2 : 1);
}

}  // namespace
}  // namespace rzl::e2e_cmdline
