// Every diagnostic code written in the compiler's sources as "ANnnnd" has a
// line in the shipped message file, with the code's own severity digit, so
// that no report can end in "message not found".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::map<std::string, char> message_severities() {
  std::map<std::string, char> by_number;
  std::ifstream in(RZL_SOURCE_DIR "/erm/AN.ERM");
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() >= 9 && line.compare(0, 4, "    ") == 0) by_number[line.substr(4, 3)] = line[8];
  }
  return by_number;
}

std::set<std::string> codes_in_sources() {
  const std::regex code_literal("\"(AN[0-9]{4})\"");
  std::set<std::string> codes;
  for (const auto& entry : fs::recursive_directory_iterator(RZL_SOURCE_DIR "/src")) {
    if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    for (auto it = std::sregex_iterator(s.begin(), s.end(), code_literal); it != std::sregex_iterator(); ++it) {
      codes.insert((*it)[1]);
    }
  }
  return codes;
}

TEST(MessageFile, EveryCodeInTheSourcesHasAMessage) {
  const auto severities = message_severities();
  const auto codes = codes_in_sources();
  ASSERT_FALSE(codes.empty());
  for (const std::string& code : codes) {
    auto it = severities.find(code.substr(2, 3));
    if (it == severities.end()) {
      ADD_FAILURE() << "no message line for " << code;
      continue;
    }
    EXPECT_EQ(it->second, code[5]) << "severity of " << code;
  }
}

}  // namespace
