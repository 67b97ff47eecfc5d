// Reading the command line into the settings. The messages and exit
// statuses of refused command lines are checked end to end (tests/e2e).
#include "rzlc/cmdline.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/sysdata.h"
#include "compile/warnings.h"

namespace rzl {
namespace {

// What one cl_parse call gave: its result, the settings it filled in and what it printed on
// standard output. The text of a refusal is in settings.refusal, not in out.
struct Parsed {
  ClResult result;
  Settings settings;
  std::string out;
};

Parsed parse(std::vector<const char*> args) {
  // cl_parse expects an argument vector in the manner of main, with the program name first. The
  // vector is a copy, but it holds bare pointers, so the caller's strings must live until parse
  // returns.
  args.insert(args.begin(), "rzlc");
  Parsed p{ClResult::compile, {}, ""};
  ::testing::internal::CaptureStdout();
  p.result = cl_parse(static_cast<int>(args.size()), args.data(), p.settings);
  // Text still in the C library's buffer has to reach the captured stream before the capture ends.
  std::fflush(stdout);
  p.out = ::testing::internal::GetCapturedStdout();
  return p;
}

TEST(ClParse, DefaultsWithoutArguments) {
  Parsed p = parse({});
  // A command line without sources is not refused at this stage; the caller gets an empty list.
  EXPECT_EQ(p.result, ClResult::compile);
  EXPECT_FALSE(p.settings.debug);
  EXPECT_FALSE(p.settings.listing);
  EXPECT_EQ(p.settings.page_height, 70);
  EXPECT_EQ(p.settings.page_width, 80);
  EXPECT_EQ(p.settings.pm_size, 0);  // sized for each module
  EXPECT_TRUE(p.settings.sources.empty());
  EXPECT_EQ(p.out, "");
}

TEST(ClParse, ValuesGluedOrInTheNextArgument) {
  struct Case {
    std::vector<const char*> args;
    int height, width, pm;
  } cases[] = {
      {{"-h66"}, 66, 80, 0},
      {{"-h", "66"}, 66, 80, 0},
      {{"-H", "66"}, 66, 80, 0},
      {{"-h66x"}, 66, 80, 0},      // the number ends at the first non-digit
      {{"-h", " +12"}, 12, 80, 0},  // white space and a sign are read
      {{"-h-3"}, -3, 80, 0},        // not limited here
      {{"-w", "132", "-h10"}, 10, 132, 0},
      {{"-W40"}, 70, 40, 0},
      {{"-pm5000"}, 70, 80, 5000},
      {{"-PM", "0"}, 70, 80, 0},
      {{"-pM-0"}, 70, 80, 0},
      {{"-pm2147483647"}, 70, 80, 2147483647},
      {{"-h32767", "-w-32768"}, 32767, -32768, 0},
  };
  // Each case lists all three numbers, so a modifier that also changed another setting would show.
  // The limits come from the settings' widths: -h and -w take 16-bit values, -pm takes up to
  // 2147483647.
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, ClResult::compile) << c.args[0] << " " << p.out;
    EXPECT_EQ(p.settings.page_height, c.height) << c.args[0];
    EXPECT_EQ(p.settings.page_width, c.width) << c.args[0];
    EXPECT_EQ(p.settings.pm_size, c.pm) << c.args[0];
    EXPECT_EQ(p.out, "");
  }
}

TEST(ClParse, FlagsAndSourcesInAnyOrder) {
  Parsed p = parse({"a.RZL", "-L", "b", "-D", "c.rzl"});
  EXPECT_EQ(p.result, ClResult::compile);
  EXPECT_TRUE(p.settings.listing);
  EXPECT_TRUE(p.settings.debug);
  EXPECT_FALSE(er_debug());  // reading the command line sets nothing; rzlc turns the trace on
  // Sources keep their order, and their text is stored as typed: "b" gets no extension here, as
  // that is the work of cl_complete_path.
  EXPECT_EQ(p.settings.sources, (std::vector<std::string>{"a.RZL", "b", "c.rzl"}));
}

TEST(ClParse, TheNextArgumentIsTakenAsValueWhateverItIs) {
  // -h takes "-l" as its value and finds no number in it. The listing flag stays off because an
  // argument used as a value is not read again as a modifier; in the same way x.RZL below is lost
  // to -w and does not become a source.
  Parsed p = parse({"-h", "-l"});
  EXPECT_EQ(p.result, ClResult::refused);
  EXPECT_EQ(p.settings.refusal, "rzlc : illegal -h value");
  EXPECT_EQ(p.out, "");  // the caller reports it, in the format asked for
  EXPECT_FALSE(p.settings.listing);
  p = parse({"-w", "x.RZL"});
  EXPECT_EQ(p.result, ClResult::refused);
  EXPECT_TRUE(p.settings.sources.empty());
}

// The values lie one step outside the ranges accepted above: 32768 and -32769 for 16 bits,
// 2147483648 for 32. The last one is too long even for 64 bits, so the conversion itself has to
// notice the overflow.
TEST(ClParse, NumbersOutsideTheSettingsWidthAreRefused) {
  struct Case {
    std::vector<const char*> args;
    const char* out;
  } cases[] = {
      {{"-h32768"}, "rzlc : illegal -h value\n"},
      {{"-w", "-32769"}, "rzlc : illegal -w value\n"},
      {{"-pm2147483648"}, "rzlc : illegal -pm value\n"},
      {{"-pm99999999999999999999999"}, "rzlc : illegal -pm value\n"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, ClResult::refused) << c.args[0];
    // The refusal is stored without a line end; the table holds the text as a printed line, hence
    // the newline added here.
    EXPECT_EQ(p.settings.refusal + "\n", c.out) << c.args[0];
  }
}

TEST(ClParse, VersionStopsReading) {
  sy_init_system_data();
  // -x alone would be refused, so the result version shows that nothing after -v is read. The
  // source before it does not matter either.
  Parsed p = parse({"a.RZL", "-v", "-x"});
  EXPECT_EQ(p.result, ClResult::version);
  EXPECT_EQ(p.out, "ZANTOR 1.15a\n");
}

TEST(ClVersionLine, VersionRevisionAndLevel) {
  sy_init_system_data();
  EXPECT_EQ(cl_version_line(), "ZANTOR 1.15a");
}

TEST(ClCompletePath, TakesTheExtensionInAnyCaseElseAppendsIt) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"a", "a.RZL"},
      {"a.RZL", "a.RZL"},
      {"a.rzl", "a.rzl"},
      {"a.Rzl", "a.Rzl"},
      {"a.rZL", "a.rZL"},
      {".RZL", ".RZL.RZL"},      // a point that begins the name starts no extension
      {"d/.rzl", "d/.rzl.RZL"},
      {"dir/x.RZL", "dir/x.RZL"},
      {"x.RZ", "x.RZ.RZL"},
      {"x.RZLL", "x.RZLL.RZL"},
      {"x.RZL.bak", "x.RZL.bak.RZL"},  // only the last extension counts
      {"v1.2/x", "v1.2/x.RZL"},        // a folder's point is no extension
      {"x.", "x..RZL"},
  };
  // A path that already has the extension keeps its own spelling of it; otherwise .RZL is added
  // and nothing is replaced. So "x.RZ" becomes "x.RZ.RZL", and "x." keeps its point and gains
  // another.
  for (const Case& c : cases) EXPECT_EQ(cl_complete_path(c.path), c.want) << c.path;
}

// Paths of any length, any number of them: nothing is refused for it.
TEST(ClParse, NoLimitOnPathsOrTheirNumber) {
  const std::string long_path = "/" + std::string(5000, 'p') + "/x.RZL";
  std::vector<std::string> storage(1000, "m");
  storage.push_back(long_path);
  // The pointers are taken only once storage is complete. A push_back after that could move the
  // strings and leave the pointers dangling.
  std::vector<const char*> args;
  for (const std::string& a : storage) args.push_back(a.c_str());
  Parsed p = parse(args);
  EXPECT_EQ(p.result, ClResult::compile) << p.settings.refusal;
  ASSERT_EQ(p.settings.sources.size(), 1001u);
  EXPECT_EQ(p.settings.sources.back(), long_path);
}

TEST(ClParse, OutputFileAndFolder) {
  struct Case {
    std::vector<const char*> args;
    std::string file, dir, refusal;
  } cases[] = {
      {{"-o", "out/a.RZO", "a"}, "out/a.RZO", "", ""},
      {{"-oout/a.RZO", "a"}, "out/a.RZO", "", ""},
      {{"a", "-O", "b.RZO"}, "b.RZO", "", ""},
      {{"--output-dir=out", "a", "b"}, "", "out", ""},
      {{"--output-dir", "out dir", "a"}, "", "out dir", ""},
      {{"-o", "x", "a", "b"}, "x", "", "rzlc : -o with more than one source file"},
      {{"-o", "x", "--output-dir=d", "a"}, "x", "d", "rzlc : -o and --output-dir exclude each other"},
      {{"-o", "x", "-o", "y"}, "x", "", "rzlc : multiple use of modifier : -o"},
      {{"--output-dir=d", "--output-dir", "e"}, "", "d", "rzlc : multiple use of modifier : --output-dir"},
      {{"a", "-o"}, "", "", "rzlc : illegal -o value"},
      {{"--output-dir=", "a"}, "", "", "rzlc : illegal --output-dir value"},
      {{"--output-dir"}, "", "", "rzlc : illegal --output-dir value"},
      {{"--output-dirs=d"}, "", "", "rzlc : unknown modifier : --output-dirs=d"},
  };
  // An empty refusal in the table means the command line is accepted. Refused lines are checked
  // for their settings too: a repeated modifier keeps its first value, so "-o x -o y" leaves x,
  // while -o and --output-dir given together are both stored before the refusal.
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, c.refusal.empty() ? ClResult::compile : ClResult::refused) << c.args[0];
    EXPECT_EQ(p.settings.refusal, c.refusal) << c.args[0];
    EXPECT_EQ(p.settings.output_file, c.file) << c.args[0];
    EXPECT_EQ(p.settings.output_dir, c.dir) << c.args[0];
  }
}

// A refused command line is reported in the format it asks for, wherever
// it asks for it.
TEST(ClParse, RefusalKeepsTheFormatAskedFor) {
  struct Case {
    std::vector<const char*> args;
    DiagFormat format;
  } cases[] = {
      {{"--diagnostics=json", "-x"}, DiagFormat::json},
      {{"-x", "--diagnostics=sarif"}, DiagFormat::sarif},
      {{"-x", "--diagnostics", "json"}, DiagFormat::json},
      {{"-x", "--diagnostics=xml", "--diagnostics=gcc"}, DiagFormat::gcc},
      {{"--diagnostics=xml"}, DiagFormat::text},
      {{"-x"}, DiagFormat::text},
      {{"-o", "a", "x", "y", "--diagnostics", "sarif"}, DiagFormat::sarif},
  };
  // Reading for the format goes on after the first fault, so it is found even behind -x. An
  // unknown format does not count: xml followed by gcc gives gcc, and xml alone leaves text.
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, ClResult::refused) << c.args.back();
    EXPECT_EQ(p.settings.format, c.format) << c.args.back();
  }
}

// A fresh folder of this test run, removed at the end.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    // mkdtemp writes the final name over the X's, so it needs a string it may change. If it fails,
    // dir stays empty, which the tests check before they write anything.
    std::string t = (std::filesystem::temp_directory_path() / "rzl-cmdline-XXXXXX").string();
    if (::mkdtemp(t.data()) != nullptr) dir = t;
  }
  ~Scratch() {
    // The overload with an error code reports a failed removal without throwing, as an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string write(const std::string& name, const std::string& text) const {
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // its path is returned. Binary mode keeps the line ends of the test text as they are.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
};

TEST(ClExpandArguments, WordsQuotesAndEscapesAsGccReadsThem) {
  Scratch t;
  ASSERT_FALSE(t.dir.empty());
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"a b\\tc", {"a", "btc"}},                   // a backslash takes the next character as it is
      {"  a\n\n\tb \r\n", {"a", "b"}},
      {"'a b' \"c d\"", {"a b", "c d"}},
      {"x'a b'y", {"xa by"}},                      // quotes join with what touches them
      {"'it''s' \"say \\\"hi\\\"\"", {"its", "say \"hi\""}},
      {"a\\ b", {"a b"}},                        // an escaped blank separates nothing
      {"'a\\'b'", {"a'b"}},                      // the backslash escapes inside '...' too
      {"\"'\" '\"'", {"'", "\""}},
      {"'' \"\"", {"", ""}},                       // empty quotes give empty arguments
      {"", {}},
      {"tail\\", {"tail"}},                      // a backslash at the very end is dropped
      {"'open quote", {"open quote"}},
  };
  for (const Case& c : cases) {
    const std::string file = t.write("args.rsp", c.text);
    // The neighbours show that the words replace the @ argument in its own place. With the text "a
    // b\tc" the list becomes first, a, b, c, last; with an empty file only first and last remain.
    std::vector<std::string> args{"first", "@" + file, "last"};
    std::string refusal;
    ASSERT_TRUE(cl_expand_arguments("rzlc", args, refusal)) << c.text << refusal;
    std::vector<std::string> want{"first"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    want.push_back("last");
    EXPECT_EQ(args, want) << c.text;
  }
}

TEST(ClExpandArguments, NestedFilesAndTheirFailures) {
  Scratch t;
  ASSERT_FALSE(t.dir.empty());
  const std::string inner = t.write("inner.rsp", "b c");
  // The inner file is named twice on purpose: only a file met within its own expansion is refused,
  // not one used again after it has ended. The paths stand unquoted in the text, so a blank in the
  // temporary folder's name would split them.
  const std::string outer = t.write("outer.rsp", "a @" + inner + " d @" + inner);
  std::vector<std::string> args{"@" + outer, "e"};
  std::string refusal;
  ASSERT_TRUE(cl_expand_arguments("rzlc", args, refusal)) << refusal;
  EXPECT_EQ(args, (std::vector<std::string>{"a", "b", "c", "d", "b", "c", "e"}));

  // A file that comes back within its own expansion, directly or not.
  const std::string self = (t.dir / "self.rsp").string();
  t.write("self.rsp", "x @" + self);
  const std::string ping = (t.dir / "ping.rsp").string(), pong = (t.dir / "pong.rsp").string();
  t.write("ping.rsp", "@" + pong);
  t.write("pong.rsp", "y @" + ping);
  // A folder exists under its name but has no text to read, so it must give the same refusal as a
  // missing file.
  std::filesystem::create_directory(t.dir / "folder");
  struct Case {
    std::string arg;
    std::string refusal;
  } cases[] = {
      {"@" + self, "rzlc : response file includes itself : " + self},
      {"@" + ping, "rzlc : response file includes itself : " + ping},
      {"@" + (t.dir / "none.rsp").string(), "rzlc : can't read response file : " + (t.dir / "none.rsp").string()},
      {"@" + (t.dir / "folder").string(), "rzlc : can't read response file : " + (t.dir / "folder").string()},
      {"@", "rzlc : can't read response file : "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list{"a", c.arg, "z"};
    EXPECT_FALSE(cl_expand_arguments("rzlc", list, refusal)) << c.arg;
    // For the pair of files the refusal names the one that came back: ping opens pong, pong asks
    // for ping again, and ping is reported.
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(list.back(), "z");  // the rest is kept for the caller to look at
  }
  // cl_parse refuses the command line with that message.
  Parsed p = parse({"a.RZL", ("@" + self).c_str()});
  EXPECT_EQ(p.result, ClResult::refused);
  EXPECT_EQ(p.settings.refusal, "rzlc : response file includes itself : " + self);
}

TEST(ClListingPath, BesideTheSourceInTheFolderOrBesideTheObject) {
  struct Case {
    const char* output_file;
    const char* output_dir;
    const char* path;
    const char* want;
  } cases[] = {
      {"", "", "x.RZL", "x.LST"},
      {"", "", "../src/x.RZL", "../src/x.LST"},
      {"", "", "d.old/x.RZL", "d.old/x.LST"},
      {"", "", "v1.2/washer.rzl", "v1.2/washer.LST"},
      {"", "out", "../src/x.RZL", "out/x.LST"},
      {"", "out/", "src/x.RZL", "out/x.LST"},
      {"obj/m.RZO", "", "src/x.RZL", "obj/x.LST"},
      {"m.RZO", "", "src/x.RZL", "x.LST"},
  };
  // The listing is named after the source, even when the object is called m.RZO. Its folder is
  // output_dir if given, else that of output_file, else that of the source. "m.RZO" has no folder
  // part, so x.LST goes to the current folder and not to src.
  for (const Case& c : cases) {
    Settings s;
    s.output_file = c.output_file;
    s.output_dir = c.output_dir;
    EXPECT_EQ(cl_listing_path(s, c.path), c.want) << c.path;
  }
}

}  // namespace
}  // namespace rzl

namespace rzl {
namespace {

TEST(ClParseWarnings, TurnedOnAndOffInCommandLineOrder) {
  const WarningSet unused = warning_bit("unused-variable");
  const WarningSet self = warning_bit("self-assignment");
  EXPECT_EQ(parse({"--warn=unused-variable,self-assignment", "m"}).settings.warnings, unused | self);
  // The options act from left to right on one set. Here all bits are set and one is then cleared;
  // in the reverse order below, --warn=all brings the cleared bit back.
  EXPECT_EQ(parse({"--warn=all", "--no-warn=unused-variable", "m"}).settings.warnings, ALL_WARNINGS & ~unused);
  EXPECT_EQ(parse({"--no-warn=unused-variable", "--warn=all", "m"}).settings.warnings, ALL_WARNINGS);
  EXPECT_EQ(parse({"m"}).settings.warnings, 0u);
  EXPECT_TRUE(parse({"--warnings-as-errors", "m"}).settings.warnings_as_errors);
  EXPECT_TRUE(parse({"--fix", "m"}).settings.fix);
  // Names must match in full, so "al" is not taken for "all". An empty name is unknown as well,
  // which refuses both an empty list and a comma at the end.
  for (const char* bad : {"--warn=nothing", "--warn=", "--warn=unused-variable,", "--no-warn=al"}) {
    const Parsed p = parse({bad, "m"});
    EXPECT_EQ(p.result, ClResult::refused) << bad;
    EXPECT_NE(p.settings.refusal.find("unknown warning"), std::string::npos) << p.settings.refusal;
  }
}

TEST(ClParseWarnings, ListedOneLineEach) {
  const Parsed p = parse({"--list-warnings", "m"});
  // The list shares the result version with -v: the text has been printed and nothing is to be
  // compiled, although a source was named.
  EXPECT_EQ(p.result, ClResult::version);
  std::size_t lines = 0;
  for (const char c : p.out) lines += c == '\n' ? 1 : 0;
  // One line end for each entry of WARNINGS, so a heading or a closing line would fail here.
  EXPECT_EQ(lines, WARNINGS.size());
  EXPECT_NE(p.out.find("unused-variable        AN9801  a declared variable that nothing uses\n"), std::string::npos)
      << p.out;
}

TEST(ClParseWarnings, OtherCompilersWarningOptionsArePointedToOurs) {
  // Modifiers are read in either case and values may be glued on, so -Wall means -w with the value
  // "all", which is no number. The refusal therefore has two lines: the usual one and a pointer to
  // --warn=all.
  const Parsed wall = parse({"-Wall", "m"});
  EXPECT_EQ(wall.result, ClResult::refused);
  EXPECT_NE(wall.settings.refusal.find("illegal -w value\nrzlc : -Wall is the page width -w; warnings are turned on with "
                                       "--warn=all"),
            std::string::npos)
      << wall.settings.refusal;
  // This is -w with the value "error"; its hint names the option that makes warnings count as
  // errors.
  const Parsed werror = parse({"-Werror", "m"});
  EXPECT_NE(werror.settings.refusal.find("--warnings-as-errors"), std::string::npos) << werror.settings.refusal;
  // A bad page width that is no such option gets no such line.
  EXPECT_EQ(parse({"-wx", "m"}).settings.refusal.find("--warn"), std::string::npos);
  // The value may also be the next argument, as with every long option.
  EXPECT_EQ(parse({"--warn", "self-assignment", "m"}).settings.warnings, warning_bit("self-assignment"));
}

}  // namespace
}  // namespace rzl
