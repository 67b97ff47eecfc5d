// Reading the command line into the settings. The messages and exit
// statuses of refused command lines are checked end to end (tests/e2e).
#include "rzlc/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/status.h"
#include "base/sysdata.h"

namespace rzl {
namespace {

struct Parsed {
  ClResult result;
  Settings settings;
  std::string out;
};

Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "rzlc");
  Parsed p{ClResult::compile, {}, ""};
  ::testing::internal::CaptureStdout();
  p.result = cl_parse(static_cast<int>(args.size()), args.data(), p.settings);
  std::fflush(stdout);
  p.out = ::testing::internal::GetCapturedStdout();
  return p;
}

TEST(ClParse, DefaultsWithoutArguments) {
  Parsed p = parse({});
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
  EXPECT_EQ(p.settings.sources, (std::vector<std::string>{"a.RZL", "b", "c.rzl"}));
}

TEST(ClParse, TheNextArgumentIsTakenAsValueWhateverItIs) {
  Parsed p = parse({"-h", "-l"});
  EXPECT_EQ(p.result, ClResult::refused);
  EXPECT_EQ(p.out, "rzlc : illegal -h value\n");
  EXPECT_FALSE(p.settings.listing);
  p = parse({"-w", "x.RZL"});
  EXPECT_EQ(p.result, ClResult::refused);
  EXPECT_TRUE(p.settings.sources.empty());
}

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
    EXPECT_EQ(p.out, c.out) << c.args[0];
  }
}

TEST(ClParse, VersionStopsReading) {
  sy_init_system_data();
  Parsed p = parse({"a.RZL", "-v", "-x"});
  EXPECT_EQ(p.result, ClResult::version);
  EXPECT_EQ(p.out, "ZANTOR 1.15a\n");
}

TEST(ClVersionLine, VersionRevisionAndLevel) {
  sy_init_system_data();
  EXPECT_EQ(cl_version_line(), "ZANTOR 1.15a");
}

TEST(ClCompletePath, AppendsTheExtensionUnlessPresentInCapitals) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"a", "a.RZL"},
      {"a.RZL", "a.RZL"},
      {"a.rzl", "a.rzl.RZL"},
      {".RZL", ".RZL.RZL"},  // too short to hold a name before the extension
      {"dir/x.RZL", "dir/x.RZL"},
      {"x.RZ", "x.RZ.RZL"},
  };
  for (const Case& c : cases) EXPECT_EQ(cl_complete_path(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace rzl
