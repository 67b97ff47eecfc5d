// rzlc --library: PART calls checked against the placed modules of the
// test library, in every diagnostic format; the search order (own folder,
// then the library's folders; an object before a source; names in any
// case); nothing changes without the option.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

#include "objtool_support.h"

namespace rzl::objtool_test {
namespace {

// "line:column code" of every message of a gcc-format report.
std::set<std::string> gcc_codes(const std::string& err) {
  std::set<std::string> out;
  static const std::regex line(R"(^[^:\n]+:(\d+):(\d+): (?:error|warning): .*\[(AN\d{4})\]$)");
  std::istringstream in(err);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) out.insert(m[1].str() + ":" + m[2].str() + " " + m[3].str());
  }
  return out;
}

const std::set<std::string> PLATE_CODES = {"9:20 AN9782", "10:17 AN9792", "11:22 AN9772", "14:12 AN9761",
                                           "15:16 AN9782", "18:22 AN9782", "20:20 AN9782"};

TEST(LibraryCheck, EveryFormatTellsTheSameCalls) {
  const fs::path dir = scratch("check_formats");
  build_library(dir);
  const RunResult gcc = run("rzlc", dir, {"--library=parts", "--diagnostics=gcc", "asm/plate.RZL"});
  EXPECT_EQ(gcc.status, 1);
  EXPECT_EQ(gcc_codes(gcc.err), PLATE_CODES) << gcc.err;

  const RunResult json = run("rzlc", dir, {"--library", "parts", "--diagnostics=json", "asm/plate.RZL"});
  EXPECT_EQ(json.status, 1);
  const nlohmann::json j = nlohmann::json::parse(json.out);
  std::set<std::string> codes;
  for (const nlohmann::json& d : j["files"][0]["diagnostics"])
    codes.insert(std::to_string(d["line"].get<int>()) + ":" + std::to_string(d["column"].get<int>()) + " " +
                 d["code"].get<std::string>());
  EXPECT_EQ(codes, PLATE_CODES);
  const nlohmann::json& first = j["files"][0]["diagnostics"][0];
  EXPECT_EQ(first["context"], nlohmann::json::parse(R"(["bolt", "parts/bolt.RZO", "2 dia", "FLOAT", "STRING"])"));
  EXPECT_EQ(first["endColumn"], 27);  // the argument "thick"
  EXPECT_EQ(j["files"][0]["objectWritten"], false);

  const RunResult sarif = run("rzlc", dir, {"--library=parts", "--diagnostics=sarif", "asm/plate.RZL"});
  const nlohmann::json s = nlohmann::json::parse(sarif.out);
  std::set<std::string> rules;
  for (const nlohmann::json& r : s["runs"][0]["results"]) rules.insert(r["ruleId"].get<std::string>());
  EXPECT_EQ(rules, (std::set<std::string>{"AN9761", "AN9772", "AN9782", "AN9792"}));

  // The console report and the listing.
  const RunResult text = run("rzlc", dir, {"-l", "--library=parts", "asm/plate.RZL"});
  EXPECT_NE(text.out.find(" *1*     979 E Module bolt (parts/bolt.RZO): parameter 1 count is VAR INT\n"
                          "                 and needs a variable\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Number of compiler detected errors = 6"), std::string::npos) << text.out;
  EXPECT_NE(read_file(dir / "asm/plate.LST").find("976 W Module screw is in no library folder"), std::string::npos);
}

TEST(LibraryCheck, NothingChangesWithoutTheOption) {
  const fs::path dir = scratch("check_without");
  build_library(dir);
  fs::remove(dir / "plate.RZO");
  const RunResult r = run("rzlc", dir, {"--diagnostics=gcc", "asm/plate.RZL"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(dir / "plate.RZO"));
  // Calls that can work: the same object module, and not a word more.
  const std::string without = read_file(dir / "plate.RZO");
  EXPECT_FALSE(without.empty());
  write_file(dir / "ok.RZL",
             "MODULE ok();\nINT n;\nBEGINMODULE\n  PART(#1, bolt(n, 2.5));\n  PART(#2, Nut(1));\n"
             "  PART(#3, WASHER(1, 2));\nENDMODULE\n");
  ASSERT_EQ(run("rzlc", dir, {"ok.RZL"}).status, 0);
  const std::string plain = read_file(dir / "ok.RZO");
  fs::remove(dir / "ok.RZO");
  const RunResult checked = run("rzlc", dir, {"--diagnostics=gcc", "--library=parts", "ok.RZL"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
  EXPECT_EQ(read_file(dir / "ok.RZO"), plain);
}

TEST(LibraryCheck, SearchOrder) {
  const fs::path dir = scratch("check_order");
  build_library(dir);
  // The object comes before its source: change the source, not the object.
  write_file(dir / "parts/Bolt.RZL", "MODULE bolt();\nBEGINMODULE\n;\nENDMODULE\n");
  RunResult r = run("rzlc", dir, {"--diagnostics=gcc", "--library=parts", "asm/plate.RZL"});
  EXPECT_EQ(gcc_codes(r.err), PLATE_CODES) << r.err;
  // A module of the source's own folder comes before the library's.
  write_file(dir / "asm/BOLT.rzl",
             "MODULE bolt(INT a := 0 > \"\"; FLOAT b := 0 > \"\"; STRING c*9 := \"\" > \"\");\nBEGINMODULE\n;\n"
             "ENDMODULE\n");
  r = run("rzlc", dir, {"--diagnostics=gcc", "--library=parts", "asm/plate.RZL"});
  EXPECT_NE(r.err.find("Module bolt (asm/BOLT.rzl): parameter 2 b is FLOAT and cannot take STRING"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("AN9792"), std::string::npos) << r.err;  // a is no VAR parameter here
  // Library folders in the order given.
  fs::remove(dir / "asm/BOLT.rzl");
  fs::create_directories(dir / "first");
  write_file(dir / "first/nut.RZL", "MODULE nut(FLOAT a := 0 > \"\");\nBEGINMODULE\n;\nENDMODULE\n");
  r = run("rzlc", dir, {"--diagnostics=gcc", "--library=first", "--library=parts", "asm/plate.RZL"});
  EXPECT_NE(r.err.find("Module nut (first/nut.RZL) takes 1 parameters; argument 2 has none"), std::string::npos)
      << r.err;
  // A damaged object is not trusted: its calls are not checked.
  write_file(dir / "parts/nut.RZO", "\x10\x00\x00\x00garbage");
  r = run("rzlc", dir, {"--diagnostics=gcc", "--library=parts", "asm/plate.RZL"});
  EXPECT_EQ(r.err.find("Module nut"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Module bolt"), std::string::npos) << r.err;
}

TEST(LibraryCheck, TheOptionNeedsAFolder) {
  const fs::path dir = scratch("check_option");
  build_library(dir);
  const RunResult r = run("rzlc", dir, {"asm/plate.RZL", "--library"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("illegal --library value"), std::string::npos) << r.out;
  EXPECT_EQ(run("rzlc", dir, {"--library=", "asm/plate.RZL"}).status, 255);
  EXPECT_NE(run("rzlc", dir, {"--help"}).out.find("--library=DIR"), std::string::npos);
}

}  // namespace
}  // namespace rzl::objtool_test
