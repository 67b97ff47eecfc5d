// rzlc's report formats, exit statuses, object-file permissions, --help and
// --version, as a build script or an editor meets them: the built rzlc run
// in a folder of its own, standard output and standard error apart.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "compile_support.h"
#include "base/encoding.h"

namespace rzl::e2e_compile {
namespace {

// Modules with errors and warnings of many kinds, and clean ones.
const std::vector<std::pair<std::string, std::string>> kModules = {
    {"clean", "GEOMETRY MODULE clean(FLOAT r := 10 > \"Radius\");\nVECTOR p;\nBEGINMODULE\n"
              "  p := VEC(0, 0, 0);\n  ARC_1POS(#1, p, r);\nENDMODULE\n"},
    {"syntax", "GEOMETRY MODULE syntax();\nVECTOR p;\nBEGINMODULE\n  p := VEC(0, 0 0);\n"
               "\tq := 3 $;\n  ARC_1POS(#1, p, 5)\nENDMODULE\n"},
    {"empty_body", "MODULE empty_body();\nBEGINMODULE ENDMODULE\n"},
    {"no_position", "MODULE no_position();\nBEGINMODULE\n  GOTO nowhere;\nENDMODULE\n"},
    {"warnings", "MODULE warnings();\nSTRING s*5;\nBEGINMODULE\n"
                 "  s := \"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789"
                 "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789\";\n"
                 "ENDMODULE\n"},
    {"identities", "GEOMETRY MODULE identities();\nBEGINMODULE\n  POINT(#1, VEC(0,0,0));\n"
                   "  POINT(#1, VEC(1,0,0));\n  POINT(#0, VEC(1,0,0));\nENDMODULE\n"},
    {"latin1", "MODULE latin1();\nFLOAT v\xe5rde;\nBEGINMODULE\n  v\xe5rde := 1 \xa7 2;\nENDMODULE\n"},
};

// "line:column text" of every console diagnostic, via the report's marker lines.
std::vector<std::string> from_console(const std::string& out) { return diagnostics(out); }

// The console and gcc formats show the source's one-byte characters as
// they are; JSON and SARIF carry them as UTF-8.
std::string latin1_as_utf8(const std::string& text) { return sy_latin1_to_utf8(text); }

// Gives the reference list: an unplaced diagnostic comes out as "0:0 text", and AN9991 is cut to
// its bare code to match what diagnostics() can recover from a '*'.
std::vector<std::string> from_json(const nlohmann::json& file) {
  std::vector<std::string> v;
  for (const auto& d : file["diagnostics"]) {
    const std::string code = d["code"];
    // The console shows AN9991 as a '*' only.
    v.push_back(std::to_string(d["line"].get<int>()) + ":" + std::to_string(d["column"].get<int>()) +
                " " + (code == "AN9991" ? code : d["message"].get<std::string>()));
  }
  return v;
}

std::vector<std::string> from_gcc(const std::string& err, const std::string& path) {
  std::vector<std::string> v;
  // The message group is greedy and may hold brackets itself; the code is taken from the last
  // pair. "m.RZL:7:1: error: AN9172[;||] [AN9172]" becomes "7:1 AN9172[;||]".
  const std::regex placed("^" + path + R"(:([0-9]+):([0-9]+): (error|warning|note): (.*) \[(AN[0-9]{4})\]$)");
  // Without line and column the groups move down by two: the message is group 2 and the code group
  // 3, against 4 and 5 above.
  const std::regex unplaced("^" + path + R"(: (error|warning|note): (.*) \[(AN[0-9]{4})\]$)");
  std::istringstream in(err);
  std::string line;
  std::smatch m;
  // Quoted source lines and their marker lines match neither pattern and are passed over.
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, placed)) {
      v.push_back(latin1_as_utf8(m[1].str() + ":" + m[2].str() + " " +
                                 (m[5] == "AN9991" ? m[5].str() : m[4].str())));
    } else if (std::regex_match(line, m, unplaced)) {
      v.push_back(latin1_as_utf8("0:0 " + (m[3] == "AN9991" ? m[3].str() : m[2].str())));
    }
  }
  return v;
}

std::vector<std::string> from_sarif(const nlohmann::json& log) {
  std::vector<std::string> v;
  for (const auto& r : log["runs"][0]["results"]) {
    const auto& physical = r["locations"][0]["physicalLocation"];
    std::string at = "0:0";
    // A diagnostic without a position has the whole file as its region.
    if (physical.contains("region") && physical["region"].contains("startColumn"))
      at = std::to_string(physical["region"]["startLine"].get<int>()) + ":" +
           std::to_string(physical["region"]["startColumn"].get<int>());
    const std::string id = r["ruleId"];
    v.push_back(at + " " + (id == "AN9991" ? id : r["message"]["text"].get<std::string>()));
  }
  return v;
}

// Every format tells the same diagnostics at the same places with the same
// texts in the same order, for hand-made modules and the fixtures.
TEST(Formats, AllFourTellTheSameDiagnostics) {
  std::vector<std::pair<std::string, std::string>> modules = kModules;
  for (const auto& entry : fs::directory_iterator(RZL_SOURCE_DIR "/tests/e2e/fixtures")) {
    if (entry.path().extension() == ".RZL")
      modules.emplace_back(entry.path().stem().string(), read_file(entry.path()));
  }
  for (const auto& [name, source] : modules) {
    SCOPED_TRACE(name);
    const fs::path dir = scratch_dir("formats_" + name);
    write_file(dir / "m.RZL", source);
    const RunOutput text = run(dir, "m.RZL");
    const RunOutput gcc = run(dir, "--diagnostics=gcc m.RZL");
    const RunOutput json = run(dir, "--diagnostics=json m.RZL");
    const RunOutput sarif = run(dir, "--diagnostics=sarif m.RZL");

    // The log's entries in its order, notes included, from the JSON; the
    // other formats list exactly those.
    const auto doc = nlohmann::json::parse(json.out);
    const std::vector<std::string> all = from_json(doc["files"][0]);
      EXPECT_EQ(from_gcc(gcc.err, "m.RZL"), all) << gcc.err;
    EXPECT_EQ(gcc.out, "");  // only -d would print there
    const auto log = nlohmann::json::parse(sarif.out);
    EXPECT_EQ(from_sarif(log), all) << sarif.out;
    // The console shows the same messages at the same places; a note only
    // as a '*', where the marker line has room for it, so notes are left
    // out of that comparison.
    // The console also shows at most nine messages of a line.
    auto messages = [](std::vector<std::string> v, bool from_console_bytes) {
      const bool cap = !from_console_bytes;
      std::erase_if(v, [](const std::string& d) { return d.ends_with(" AN9991"); });
      std::vector<std::string> shown;
      std::map<std::string, int> per_line;
      for (std::string& d : v) {
        const std::string line = d.substr(0, d.find(':'));
        if (!cap || line == "0" || ++per_line[line] <= 9)
          shown.push_back(from_console_bytes ? latin1_as_utf8(d) : d);
      }
      return shown;
    };
    // What the console lists after the source without a position, the
    // other formats place at the name it is about: those are compared by
    // their messages (the places are checked on their own below).
    std::vector<std::string> console = messages(from_console(text.out), true);
    const std::vector<std::string> others = messages(all, false);
    for (std::size_t k = 0; k < console.size() && k < others.size(); ++k) {
      if (console[k].starts_with("0:0 ") && others[k].ends_with(console[k].substr(3)))
        console[k] = others[k];
    }
    EXPECT_EQ(console, others) << text.out;
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(sarif.err, "");

    // One verdict for all: 1 exactly when the console counted errors.
    const int want = says_no_errors(text.out) ? 0 : 1;
    for (const RunOutput* r : {&text, &gcc, &json, &sarif}) EXPECT_EQ(r->status, want);
    EXPECT_EQ(doc["files"][0]["objectWritten"].get<bool>(), want == 0);

    expect_valid(dir, json.out, kJsonSchema);
    expect_valid(dir, sarif.out, kSarifSchema);
  }
}

TEST(Formats, GccBlockShowsTheLineAndMarksTheToken) {
  const fs::path dir = scratch_dir("formats_gcc_block");
  write_file(dir / "m.RZL", kModules[1].second);
  const RunOutput r = run(dir, "--diagnostics=gcc m.RZL");
  // The missing ';' before ENDMODULE: the whole keyword is marked.
  EXPECT_NE(r.err.find("m.RZL:7:1: error: AN9172[;||] [AN9172]\n ENDMODULE\n ^~~~~~~~~\n"),
            std::string::npos)
      << r.err;
  // A tab before the column stays a tab in the marker line.
  EXPECT_NE(r.err.find("m.RZL:5:2: error: AN9242[q||] [AN9242]\n \tq := 3 $;\n \t^\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("m.RZL:4:19: note: AN9991[||] [AN9991]\n"), std::string::npos) << r.err;

  // A label never placed, which the console lists after the source, is
  // shown at the GOTO that names it.
  write_file(dir / "n.RZL", kModules[3].second);
  const RunOutput unplaced = run(dir, "--diagnostics=gcc n.RZL");
  EXPECT_NE(unplaced.err.find("n.RZL:3:8: error: AN9362[nowhere||] [AN9362]\n   GOTO nowhere;\n"
                              "        ^~~~~~~\n"),
            std::string::npos)
      << unplaced.err;
}

// A misspelt name and a ';' missing at a line end, each with its fix.
const std::string kHinted =
    "GEOMETRY MODULE hinted(FLOAT radius := 1);\nFLOAT r2;\nBEGINMODULE\n"
    "  r2 := raduis\n  r2 := 2;\nENDMODULE\n";

TEST(Formats, GccFixItLinesAndNotes) {
  const fs::path dir = scratch_dir("formats_gcc_fixit");
  // A quote and a backslash in the path are escaped as gcc escapes them.
  write_file(dir / "q\"\\m.RZL", kHinted);
  const RunOutput r = run(dir, "--diagnostics=gcc 'q\"\\m.RZL'");
  EXPECT_NE(r.err.find("q\"\\m.RZL:4:9: error: AN9022[raduis||] [AN9022]\n   r2 := raduis\n         ^~~~~~\n"
                       "fix-it:\"q\\\"\\\\m.RZL\":{4:9-4:15}:\"radius\"\n"
                       "q\"\\m.RZL:4:9: note: did you mean radius?\n   r2 := raduis\n         ^~~~~~\n"
                       "q\"\\m.RZL:1:30: note: radius is declared here\n"),
            std::string::npos)
      << r.err;
  // The insertion point is an empty range at the end of line 4.
  EXPECT_NE(r.err.find("fix-it:\"q\\\"\\\\m.RZL\":{4:15-4:15}:\";\"\n"), std::string::npos) << r.err;
}

TEST(Formats, JsonNotesAndFixes) {
  const fs::path dir = scratch_dir("formats_json_fixes");
  write_file(dir / "m.RZL", kHinted);
  const RunOutput r = run(dir, "--diagnostics=json m.RZL");
  const auto doc = nlohmann::json::parse(r.out);
  const auto& first = doc["files"][0]["diagnostics"][0];
  EXPECT_EQ(first["code"], "AN9022");
  EXPECT_EQ(first["fixes"], nlohmann::json::parse(
                                R"([{"line":4,"column":9,"endLine":4,"endColumn":15,"replacement":"radius"}])"));
  EXPECT_EQ(first["notes"][1]["message"], "radius is declared here");
  EXPECT_EQ(first["notes"][1]["line"], 1);
  expect_valid(dir, r.out, kJsonSchema);
}

TEST(Formats, JsonCarriesModuleObjectAndContext) {
  const fs::path dir = scratch_dir("formats_json");
  write_file(dir / "a.RZL", kModules[0].second);
  write_file(dir / "b.RZL", kModules[1].second);
  // One good source, one with errors and one that does not exist, all named without extension; the
  // path is expected back with .RZL added.
  const RunOutput r = run(dir, "--diagnostics=json a b missing");
  EXPECT_EQ(r.status, 1);
  const auto doc = nlohmann::json::parse(r.out);
  // Stops the test before the entries are indexed.
  ASSERT_EQ(doc["files"].size(), 3u);
  const auto& a = doc["files"][0];
  EXPECT_EQ(a["path"], "a.RZL");
  EXPECT_EQ(a["module"], "clean");
  EXPECT_EQ(a["moduleType"], "GEOMETRY");
  // The object is named after the module, clean, and not after the source, a.
  EXPECT_EQ(a["objectPath"], "./clean.RZO");
  EXPECT_TRUE(fs::exists(dir / "clean.RZO"));
  const auto& b = doc["files"][1];
  EXPECT_EQ(b["errors"], 5);
  // A module with errors gets no object, and its path is null instead of being left out.
  EXPECT_EQ(b["objectPath"], nullptr);
  const auto& first = b["diagnostics"][0];
  EXPECT_EQ(first["code"], "AN9172");
  EXPECT_EQ(first["endColumn"], 18);
  EXPECT_EQ(first["context"], nlohmann::json::array({")"}));
  // A file that could not be opened still has its entry, in argument order, marked as not opened.
  EXPECT_FALSE(doc["files"][2]["opened"].get<bool>());
  expect_valid(dir, r.out, kJsonSchema);
}

TEST(Formats, Latin1TextBecomesUtf8) {
  const fs::path dir = scratch_dir("formats_latin1_as_utf8");
  write_file(dir / "m.RZL", kModules[6].second);
  const RunOutput r = run(dir, "--diagnostics=json m.RZL");
  const auto doc = nlohmann::json::parse(r.out);  // throws on invalid UTF-8
  const std::string message = doc["files"][0]["diagnostics"][0]["message"];
  EXPECT_NE(message.find("\xc2\xa7"), std::string::npos) << message;  // the illegal character
}

TEST(Formats, SarifRulesAreTheMessageFilesCodes) {
  const fs::path dir = scratch_dir("formats_sarif_rules");
  write_file(dir / "m.RZL", kModules[1].second);
  // Uses the source tree's own message folder, because the test messages have no %s in them and
  // could not show the difference between a template and a filled text.
  const RunOutput r = run(dir, "--diagnostics=sarif m.RZL", "022", RZL_SOURCE_DIR "/erm");
  const auto log = nlohmann::json::parse(r.out);
  const auto& rules = log["runs"][0]["tool"]["driver"]["rules"];
  // Stays false both when the rule is absent and when its text has been filled in: the rule must
  // keep the raw "%s expected".
  bool found = false;
  for (const auto& rule : rules)
    if (rule["id"] == "AN9172") found = rule["shortDescription"]["text"] == "%s expected";
  EXPECT_TRUE(found) << rules.dump().substr(0, 2000);
  // Each result names its rule twice, by index and by id, and the two must lead to the same entry.
  for (const auto& result : log["runs"][0]["results"])
    EXPECT_EQ(rules[result["ruleIndex"].get<std::size_t>()]["id"], result["ruleId"]);
  // The same template with its context item put in: ")" for %s.
  EXPECT_EQ(log["runs"][0]["results"][0]["message"]["text"], ") expected");
  EXPECT_EQ(log["runs"][0]["results"][0]["level"], "error");
}

TEST(Formats, SarifLocationsAreUriReferences) {
  const fs::path dir = scratch_dir("formats_sarif_uri");
  fs::create_directories(dir / "my dir");
  // The name has a blank and a percent sign, which a URI must escape as %20 and %25, while the
  // slash stays. A module with errors is needed, since the location is read from a result.
  write_file(dir / "my dir" / "m%1.RZL", kModules[1].second);
  const RunOutput r = run(dir, "--diagnostics=sarif 'my dir/m%1.RZL'");
  const auto log = nlohmann::json::parse(r.out);
  EXPECT_EQ(log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
            "my%20dir/m%251.RZL");
}

TEST(Formats, SarifFixesHelpAndFileUris) {
  const fs::path dir = scratch_dir("formats_sarif_fixes");
  char short_dir[] = "/tmp/rzsXXXXXX";
  ASSERT_NE(mkdtemp(short_dir), nullptr);
  const std::string absolute = std::string(short_dir) + "/m.RZL";
  write_file(absolute, kHinted);
  write_file(dir / "n.RZL", kModules[3].second);
  const RunOutput r = run(dir, "--diagnostics=sarif '" + absolute + "' n.RZL", "022", RZL_SOURCE_DIR "/erm");
  expect_valid(dir, r.out, kSarifSchema);
  const auto log = nlohmann::json::parse(r.out);
  const auto& run0 = log["runs"][0];
  const auto& first = run0["results"][0];
  EXPECT_EQ(first["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "file://" + absolute);
  const auto& change = first["fixes"][0]["artifactChanges"][0];
  EXPECT_EQ(change["artifactLocation"]["uri"], "file://" + absolute);
  EXPECT_EQ(change["replacements"][0], nlohmann::json::parse(R"({"deletedRegion":{"startLine":4,"startColumn":9,
      "endLine":4,"endColumn":15},"insertedContent":{"text":"radius"}})"));
  EXPECT_EQ(first["relatedLocations"][1]["message"]["text"], "radius is declared here");
  EXPECT_EQ(first["relatedLocations"][1]["physicalLocation"]["region"]["startLine"], 1);
  // The label never placed stands at the GOTO that names it.
  bool placed = false;
  for (const auto& result : run0["results"])
    if (result["ruleId"] == "AN9362")
      placed = result["locations"][0]["physicalLocation"]["region"] ==
               nlohmann::json({{"startLine", 3}, {"startColumn", 8}, {"endColumn", 15}});
  EXPECT_TRUE(placed) << r.out.substr(0, 3000);
  // Rules carry the cause and fix of docs/messages.md and point into it.
  const auto& driver = run0["tool"]["driver"];
  EXPECT_EQ(driver["informationUri"].get<std::string>().rfind("file:///", 0), 0u);
  bool helped = false;
  for (const auto& rule : driver["rules"]) {
    if (rule["id"] != "AN9022") continue;
    helped = rule["help"]["text"].get<std::string>().rfind("Cause: ", 0) == 0 &&
             rule["help"]["text"].get<std::string>().find(" Fix: ") != std::string::npos &&
             rule["helpUri"].get<std::string>().find("/share/doc/rzlc/docs/messages.md#an9022") != std::string::npos;
  }
  EXPECT_TRUE(helped) << driver["rules"].dump().substr(0, 3000);
  fs::remove_all(short_dir);
}

TEST(Fix, AppliesTheCertainFixesAndTellsThem) {
  const fs::path dir = scratch_dir("fix_applied");
  write_file(dir / "m.RZL", kHinted);
  std::string crlf;  // the same module with CR LF line ends
  for (const char c : kHinted) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  write_file(dir / "w.RZL", crlf);
  const RunOutput r = run(dir, "--fix m.RZL w");
  EXPECT_EQ(r.status, 1);  // the errors were there when compiled
  const std::string fixed =
      "GEOMETRY MODULE hinted(FLOAT radius := 1);\nFLOAT r2;\nBEGINMODULE\n  r2 := radius;\n  r2 := 2;\nENDMODULE\n";
  EXPECT_EQ(read_file(dir / "m.RZL"), fixed);
  std::string fixed_crlf;
  for (const char c : fixed) fixed_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(read_file(dir / "w.RZL"), fixed_crlf);
  EXPECT_NE(r.out.find("m.RZL:4:9: raduis replaced by radius\nm.RZL:4:15: ; inserted\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("w.RZL:4:9: raduis replaced by radius\n"), std::string::npos) << r.out;
  // Fixed, the modules compile; nothing is left to fix and nothing is told.
  // (Both hold module hinted: one run would not write its object twice.)
  for (const char* file : {"m.RZL", "w.RZL"}) {
    const RunOutput again = run(dir, std::string("--fix --diagnostics=gcc ") + file);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
  }
  EXPECT_EQ(read_file(dir / "m.RZL"), fixed);
  EXPECT_EQ(read_file(dir / "w.RZL"), fixed_crlf);
  EXPECT_TRUE(fs::exists(dir / "hinted.RZO"));
}

TEST(Warnings, ShownInTheReportAndFailingOnlyWhenAsked) {
  const fs::path dir = scratch_dir("warnings_report");
  write_file(dir / "m.RZL", "GEOMETRY MODULE warned(FLOAT r := 1);\nVECTOR p;\nFLOAT d;\nBEGINMODULE\n"
                            "  p := VEC(0, 0, 0);\n  ARC_1POS(#1, p, r);\nENDMODULE\n");
  const RunOutput quiet = run(dir, "m.RZL", "022", RZL_SOURCE_DIR "/erm");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out.find("980 W"), std::string::npos) << quiet.out;
  fs::remove(dir / "warned.RZO");
  const RunOutput warned = run(dir, "--warn=all -l m.RZL", "022", RZL_SOURCE_DIR "/erm");
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.out.find(" *1*     980 W Variable d is declared but never used"), std::string::npos) << warned.out;
  EXPECT_NE(read_file(dir / "m.LST").find("980 W Variable d is declared but never used"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "warned.RZO"));
  fs::remove(dir / "warned.RZO");
  const RunOutput failed = run(dir, "--warn=unused-variable --warnings-as-errors --diagnostics=gcc m.RZL", "022",
                               RZL_SOURCE_DIR "/erm");
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("m.RZL:3:7: warning: Variable d is declared but never used [AN9801]"), std::string::npos)
      << failed.err;
  EXPECT_FALSE(fs::exists(dir / "warned.RZO"));
}

TEST(Formats, DebugOutputStaysOffTheDocument) {
  const fs::path dir = scratch_dir("formats_debug");
  write_file(dir / "m.RZL", kModules[0].second);
  // Standard output belongs to the JSON document here, so the trace has to go to standard error; a
  // single trace line in front of the document would make the parse throw.
  const RunOutput json = run(dir, "-d --diagnostics=json m.RZL");
  EXPECT_NO_THROW((void)nlohmann::json::parse(json.out)) << json.out.substr(0, 500);
  EXPECT_NE(json.err.find("Module type"), std::string::npos) << json.err.substr(0, 500);
  // In gcc format the diagnostics take standard error, which leaves standard output free for the
  // trace. The console summary must not appear there.
  const RunOutput gcc = run(dir, "-d -l --diagnostics=gcc m.RZL");
  EXPECT_NE(gcc.out.find("Module type"), std::string::npos);
  EXPECT_EQ(gcc.out.find("Compilation ended"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "m.LST"));  // the listing in every format
}

TEST(Formats, BadFormatIsRefused) {
  const fs::path dir = scratch_dir("formats_refused");
  // The value glued or in the next argument; the message names the legal ones.
  const std::string legal = ", use text, gcc, json, sarif\n";
  for (const auto& [args, said] : std::vector<std::pair<std::string, std::string>>{
           {"--diagnostics=xml m.RZL", " : xml"},
           {"--diagnostics xml m.RZL", " : xml"},
           {"--diagnostics= m.RZL", " : "},
           {"--diagnostics m.RZL", " : m.RZL"},  // the next argument is the value
           {"m.RZL --diagnostics", ""},          // none at all
           {"--diagnostics=GCC m.RZL", " : GCC"}}) {
    const RunOutput r = run(dir, args);
    EXPECT_EQ(r.status, 255) << args;
    EXPECT_EQ(r.out, rzlc_path() + " : illegal --diagnostics value" + said + legal) << args;
  }
  const RunOutput other = run(dir, "--colour m.RZL");
  EXPECT_EQ(other.status, 255);
  EXPECT_EQ(other.out, rzlc_path() + " : unknown modifier : --colour\n");
}

TEST(ExitStatus, EachCaseOfARun) {
  const fs::path dir = scratch_dir("exit_status");
  write_file(dir / "good.RZL", kModules[0].second);
  write_file(dir / "bad.RZL", kModules[1].second);
  write_file(dir / "warn.RZL", kModules[4].second);
  struct Case {
    std::string args;
    int status;
  };
  // Warnings alone leave the status at 0, as does naming no source. One failing file makes the
  // whole run 1, even with a good one after it, and a refused argument gives 255.
  for (const Case& c : std::vector<Case>{{"good", 0},
                                         {"warn", 0},
                                         {"", 0},
                                         {"-v", 0},
                                         {"bad", 1},
                                         {"good bad good", 1},
                                         {"good missing", 1},
                                         {"-q good", 255}}) {
    EXPECT_EQ(run(dir, c.args).status, c.status) << c.args;
  }
  // Every named file is still compiled after a failing one.
  const RunOutput r = run(dir, "bad good");
  EXPECT_NE(r.out.find("good.RZL :\n\n \n       Compilation ended"), std::string::npos) << r.out;
}

TEST(ExitStatus, ObjectFileThatCannotBeWrittenFails) {
  const fs::path dir = scratch_dir("exit_object");
  write_file(dir / "good.RZL", kModules[0].second);
  // A folder takes the object's name, and it is not empty, so neither creating the file, renaming
  // over it nor a plain remove can succeed.
  fs::create_directories(dir / "clean.RZO" / "in_the_way");
  const RunOutput r = run(dir, "good");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("can't create .RZO file"), std::string::npos) << r.out;
}

// The SARIF log calls a run successful only when every output was
// written: an object module that could not be, of a module free of errors,
// makes it unsuccessful, as the exit status says.
TEST(Formats, SarifRunIsUnsuccessfulWhenAnOutputCannotBeWritten) {
  struct Case {
    const char* what;
    const char* in_the_way;  // a directory where the output goes
    const char* args;
    bool successful;
  };
  for (const Case& c : {Case{"all written", nullptr, "-l good", true},
                        Case{"object in the way", "clean.RZO", "good", false},
                        Case{"object in the way, with a listing", "clean.RZO", "-l good", false}}) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch_dir(std::string("sarif_outputs_") + (c.in_the_way ? c.in_the_way : "none") +
                                     (std::string(c.args).size() > 5 ? "_l" : ""));
    write_file(dir / "good.RZL", kModules[0].second);
    if (c.in_the_way != nullptr) fs::create_directories(dir / c.in_the_way / "in_the_way");
    const RunOutput r = run(dir, std::string("--diagnostics=sarif ") + c.args);
    EXPECT_EQ(r.status, c.successful ? 0 : 1);
    const auto log = nlohmann::json::parse(r.out);
    const auto& invocation = log["runs"][0]["invocations"][0];
    EXPECT_EQ(invocation["executionSuccessful"].get<bool>(), c.successful) << invocation;
    if (!c.successful) EXPECT_FALSE(invocation["toolExecutionNotifications"].empty()) << invocation;
    EXPECT_TRUE(log["runs"][0]["results"].empty());
    const RunOutput json = run(dir, std::string("--diagnostics=json ") + c.args);
    EXPECT_EQ(json.status, r.status);
  }
}

TEST(ObjectFile, PermissionsFollowTheUmask) {
  const fs::path dir = scratch_dir("object_mode");
  write_file(dir / "good.RZL", kModules[0].second);
  // The expected modes are 0666 without the umask's bits: 022 gives 0644, 077 gives 0600 and 002
  // gives 0664. All rounds share one folder, so each after the first meets the previous object.
  for (const auto& [mask, mode] : std::vector<std::pair<std::string, unsigned>>{
           {"022", 0644}, {"077", 0600}, {"002", 0664}, {"022", 0644}}) {
    // The second 022 replaces a file that was made 0664: a replaced file
    // gets the umask's mode too.
    ASSERT_EQ(run(dir, "good", mask).status, 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "clean.RZO").c_str(), &st), 0);
    // The mask drops the file type from st_mode but keeps the set-id and sticky bits, so one of
    // those being set would fail too.
    EXPECT_EQ(st.st_mode & 07777, mode) << "umask " << mask;
  }
}

TEST(Usage, HelpAndVersion) {
  const fs::path dir = scratch_dir("usage");
  const RunOutput help = run(dir, "--help");
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"-d", "-h<nr>", "-l", "-o FILE", "--output-dir=DIR", "@FILE", "-pm<nr>",
                           "-v", "-w<nr>", "--diagnostics=FORMAT",
                           "gcc", "json", "sarif", "--version", "ZANTOR_ERM", "ZANTOR_LIB", "255"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  const RunOutput version = run(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, run(dir, "-v").out);
  EXPECT_EQ(version.out, "ZANTOR 1.15a\n");
}

}  // namespace
}  // namespace rzl::e2e_compile
