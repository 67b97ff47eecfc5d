// The shipped message file: every AN code the compiler can log (and AN0013,
// which the driver's -d trace names) has a line with its number, the code's
// severity digit, and one %s per context item the code is logged with.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace {

struct CodeUse {
  const char* code;
  int items;  // context items the code is logged with
};

constexpr CodeUse CODES[] = {
    {"AN0013", 1}, {"AN1002", 1}, {"AN1022", 0}, {"AN1031", 0}, {"AN1041", 1}, {"AN1051", 1},
    {"AN1062", 1}, {"AN1071", 1}, {"AN1082", 2}, {"AN1092", 0}, {"AN1102", 0}, {"AN1112", 1},
    {"AN2012", 0}, {"AN2022", 1}, {"AN2032", 0}, {"AN2043", 0}, {"AN2052", 0}, {"AN2062", 0},
    {"AN2072", 0}, {"AN2082", 0}, {"AN2093", 0}, {"AN2102", 0}, {"AN2112", 0}, {"AN2123", 0},
    {"AN2133", 0}, {"AN2142", 0}, {"AN2163", 0}, {"AN2173", 0}, {"AN2183", 0}, {"AN2193", 0},
    {"AN2202", 0}, {"AN2213", 0}, {"AN2223", 0}, {"AN2233", 0}, {"AN2243", 0}, {"AN2253", 0},
    {"AN2263", 0}, {"AN2272", 0}, {"AN2282", 0}, {"AN2291", 1}, {"AN2302", 1}, {"AN9002", 2},
    {"AN9012", 3}, {"AN9022", 1}, {"AN9052", 0}, {"AN9072", 0}, {"AN9082", 1}, {"AN9092", 1},
    {"AN9102", 0}, {"AN9112", 3}, {"AN9122", 0}, {"AN9132", 2}, {"AN9142", 2}, {"AN9152", 1},
    {"AN9161", 1}, {"AN9172", 1}, {"AN9182", 1}, {"AN9192", 2}, {"AN9202", 0}, {"AN9212", 1},
    {"AN9242", 1}, {"AN9252", 2}, {"AN9262", 0}, {"AN9272", 1}, {"AN9282", 0}, {"AN9292", 2},
    {"AN9302", 0}, {"AN9312", 0}, {"AN9322", 0}, {"AN9332", 0}, {"AN9342", 3}, {"AN9352", 0},
    {"AN9362", 1}, {"AN9371", 1}, {"AN9381", 1}, {"AN9392", 0}, {"AN9402", 1}, {"AN9412", 1},
    {"AN9422", 1}, {"AN9432", 1}, {"AN9452", 0}, {"AN9462", 0}, {"AN9982", 0}, {"AN9991", 0},
};

int count_items(std::string_view text) {
  int n = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == 's') ++n;
    ++i;  // "%%" is one percent sign
  }
  return n;
}

TEST(MessageFile, EveryCodeHasItsLine) {
  std::ifstream in(RZL_SOURCE_DIR "/erm/AN.ERM");
  ASSERT_TRUE(in) << "erm/AN.ERM missing";
  std::map<std::string, std::string> by_number;  // number -> whole line
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_LE(line.size() + 1, 99u) << line;  // with its line end
    if (line.size() < 9 || line.substr(0, 4) != "    " || line[7] != ' ') continue;
    std::string number = line.substr(4, 3);
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    EXPECT_EQ(by_number.count(number), 0u) << "number twice: " << number;
    by_number[number] = line;
  }
  for (const CodeUse& c : CODES) {
    std::string code = c.code;
    auto it = by_number.find(code.substr(2, 3));
    if (it == by_number.end()) {
      ADD_FAILURE() << "no message for " << code;
      continue;
    }
    const std::string& l = it->second;
    EXPECT_EQ(l[8], code[5]) << "severity of " << code;
    EXPECT_GT(l.size(), 10u) << "empty text for " << code;
    EXPECT_EQ(count_items(std::string_view(l).substr(9)), c.items) << code << ": " << l;
  }
}

}  // namespace
