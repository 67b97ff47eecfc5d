// The system identification record and the directory settings.
#include "base/sysdata.h"
#include "base/version.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

namespace rzl {
namespace {

// Checks an identification record of fixed size and a table of directories that environment
// variables can override. The record is encoded, compared byte by byte and decoded again, then
// filled from the running kernel and compared with what uname reports. The directory tests change
// the environment and look rows up by number. text_of copies a field up to its first zero byte, so
// what lies behind the terminator is not compared.
std::string text_of(const char* field) { return field; }

TEST(SystemData, LayoutOfTheRecord) {
  SystemData d;
  d.platform = {'L', 'i', 'n', 'u', 'x'};
  d.major_version = {'6'};
  d.minor_version = {'1', '2'};
  std::array<std::uint8_t, SY_RECORD_SIZE> b{};
  // Bytes the encoder leaves alone would stay 0xEE and differ from the zeros expected, so it has
  // to write the whole record, padding included.
  b.fill(0xEE);
  sy_encode_system_data(d, b.data());
  std::array<std::uint8_t, SY_RECORD_SIZE> want{};  // zero but where set below
  want[2] = 1;   // version 1, little-endian
  want[4] = 15;  // revision 15
  want[6] = 'a';
  const char* platform = "Linux";
  for (int i = 0; i < 5; ++i) want[28 + i] = static_cast<std::uint8_t>(platform[i]);
  want[46] = '6';
  want[55] = '1';
  want[56] = '2';
  EXPECT_EQ(b, want);

  SystemData back;
  // A fresh record already has version 1, so without this a decoder that skipped the field would
  // pass.
  back.version = 0;
  sy_decode_system_data(b.data(), back);
  EXPECT_EQ(back.version, 1);
  EXPECT_EQ(back.revision, 15);
  EXPECT_EQ(back.level, 'a');
  EXPECT_EQ(text_of(back.platform.data()), "Linux");
  EXPECT_EQ(text_of(back.major_version.data()), "6");
  EXPECT_EQ(text_of(back.minor_version.data()), "12");
}

TEST(SystemData, FilledFromTheRunningKernel) {
  ASSERT_EQ(sy_init_system_data(), 0);
  const SystemData& d = sy_system_data();
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.revision, 15);
  EXPECT_EQ(d.level, 'a');
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  // The field has 16 places and the last is the terminator, so a longer system name is cut to 15
  // characters.
  EXPECT_EQ(text_of(d.platform.data()), std::string(u.sysname).substr(0, 15));
  EXPECT_EQ(d.platform[15], '\0');
  // The release "6.1.0-18-amd64" gives the texts "6" and "1".
  std::string release = u.release;
  std::size_t point = release.find('.');
  // Without a point, npos + 1 would wrap to 0 and the major number would be parsed again as the
  // minor one.
  ASSERT_NE(point, std::string::npos);
  // stol stops at the first character that is not a digit, which drops the rest of the release
  // text.
  EXPECT_EQ(text_of(d.major_version.data()), std::to_string(std::stol(release)));
  EXPECT_EQ(text_of(d.minor_version.data()), std::to_string(std::stol(release.substr(point + 1))));
  EXPECT_EQ(d.major_version[8], '\0');
  EXPECT_EQ(d.minor_version[8], '\0');
}

class EnvDir : public ::testing::Test {
 protected:
  // The environment belongs to the whole process and outlasts a test, so a variable newly set by a
  // test here needs clearing here too.
  void TearDown() override { ::unsetenv("ZANTOR_ERM"); ::unsetenv("ZANTOR_MDF"); }
};

TEST_F(EnvDir, SettingGetsItsSeparator) {
  struct Case {
    std::string value;
    std::string want;
  } cases[] = {
      {"/x/msg", "/x/msg/"},
      {"/x/msg/", "/x/msg/"},
      {"", "/"},
      {"rel", "rel/"},
      {std::string(131, 'm'), std::string(131, 'm') + "/"},
  };
  // An empty value still counts as set and becomes "/", not the default. The row of 131 characters
  // is the longest that fits; with its separator it makes 132.
  for (const Case& c : cases) {
    ::setenv("ZANTOR_ERM", c.value.c_str(), 1);
    const char* dir = sy_env_dir(SY_ENV_ERM);
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(std::string(dir), c.want);
  }
}

TEST_F(EnvDir, DefaultsLieBesideTheProgramsFolder) {
  ::unsetenv("ZANTOR_ERM");
  // The expected paths keep their ".." because the comparison is by text, not by the folder
  // reached.
  std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(std::string(sy_env_dir(0)), folder + "/../share/zantor/erm/");
  EXPECT_EQ(std::string(sy_env_dir(3)), folder + "/../share/zantor/mdf/english/");
  EXPECT_EQ(std::string(sy_env_dir(12)), folder + "/../share/zantor/cnf/snd/");
  // A value too long for its buffer counts as not set.
  ::setenv("ZANTOR_ERM", std::string(132, 'm').c_str(), 1);
  EXPECT_EQ(std::string(sy_env_dir(0)), folder + "/../share/zantor/erm/");
  EXPECT_EQ(sy_env_value("ZANTOR_ERM"), nullptr);
}

TEST_F(EnvDir, BuildTreeHoldsTheMessageFileWhereTheDefaultPoints) {
  ::unsetenv("ZANTOR_ERM");
  // The directory ends in its separator, so the file name is appended directly.
  EXPECT_TRUE(std::filesystem::exists(std::string(sy_env_dir(0)) + "AN.ERM"));
}

TEST_F(EnvDir, RowsAndTheirNames) {
  // Rows run from 0 to 12; a number on either side gives null, not a default.
  EXPECT_EQ(sy_env_dir(-1), nullptr);
  EXPECT_EQ(sy_env_dir(13), nullptr);
  EXPECT_STREQ(sy_env_name(0), "ZANTOR_ERM");
  EXPECT_STREQ(sy_env_name(3), "ZANTOR_MDF");
  EXPECT_STREQ(sy_env_name(12), "ZANTOR_SND");
  EXPECT_EQ(sy_env_name(13), nullptr);
  ::setenv("ZANTOR_MDF", "/m", 1);
  EXPECT_EQ(std::string(sy_env_dir(3)), "/m/");
  // The value comes back as it was set, while the directory made from it gains the separator.
  EXPECT_STREQ(sy_env_value("ZANTOR_MDF"), "/m");
}

// The version text every tool prints is the one that object modules record.
TEST(SystemData, VersionTextIsWhatTheRecordCarries) {
  std::array<std::uint8_t, SY_RECORD_SIZE> b{};
  sy_encode_system_data(SystemData{}, b.data());
  // Both numbers are put together low byte first, the shift binding before the or: bytes 1 and 0,
  // then 15 and 0, then 'a' give "1.15a".
  const std::string recorded = std::to_string(b[2] | b[3] << 8) + "." + std::to_string(b[4] | b[5] << 8) +
                               static_cast<char>(b[6]);
  EXPECT_EQ(std::string(SY_VERSION_TEXT), recorded);
  EXPECT_EQ(SY_VERSION_TEXT.size(), recorded.size());  // no terminator inside the view
}

}  // namespace
}  // namespace rzl
