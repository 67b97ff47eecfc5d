// rzlobj interface: every kind of change between two versions of a
// module, sorted into breaking, behaviour and compatible; the exit status
// by --fail-on; JSON, SARIF at the new source's lines; --callers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "objtool_support.h"

namespace rzl::objtool_test {
namespace {

// The module is named bolt whatever the arguments, so two versions are matched as the same module.
// head may carry an attribute before the type: "GLOBAL GEOMETRY" gives "GLOBAL GEOMETRY MODULE
// bolt(". The body is one empty statement, which leaves the interface as the sole difference.
std::string module_source(const std::string& head, const std::string& params) {
  return head + " MODULE bolt(" + params + ");\nBEGINMODULE\n;\nENDMODULE\n";
}

// The table below fills these fields by position: old head, old parameters, new head, new
// parameters. Four of them are plain strings, so swapping two still compiles and turns the change
// round.
struct Case {
  // Becomes part of the scratch folder's name and labels the failures, so it should be distinct
  // and fit for a file name.
  const char* name;
  std::string old_head, old_params, new_head, new_params;
  std::string expected;  // the change lines, without the count line
};

// The positions matter to the expected texts: count is parameter 1, dia 2 and mat 3. It holds a
// VAR parameter, a number and a string, so one base serves most of the cases.
const std::string BASE = "VAR INT count; FLOAT dia := 8 > \"Dia\"; STRING mat*10 := \"steel\" > \"Material\"";

TEST(ObjtoolInterface, EveryKindOfChange) {
  // The cases run from no change through breaking and behaviour to compatible, and each expects at
  // most one line. That also pins down what is not reported: from_var gains a default and a
  // prompt, widened turns the default 1 into a FLOAT, and inserted moves dia from 2 to 3, yet none
  // of these adds a second line.
  const Case cases[] = {
      {"same", "GEOMETRY", BASE, "GEOMETRY", BASE, ""},
      {"type_drawing", "GEOMETRY", BASE, "DRAWING", BASE, "bolt: breaking: module type GEOMETRY -> DRAWING\n"},
      {"removed_last", "GEOMETRY", BASE, "GEOMETRY", "VAR INT count; FLOAT dia := 8 > \"Dia\"",
       "bolt: breaking: parameter 3 mat (STRING*10) removed\n"},
      {"removed_middle", "GEOMETRY", BASE, "GEOMETRY", "VAR INT count; STRING mat*10 := \"steel\" > \"Material\"",
       "bolt: breaking: parameter 2 dia (FLOAT) removed\n"},
      {"inserted", "GEOMETRY", BASE, "GEOMETRY",
       "VAR INT count; INT len := 1 > \"Len\"; FLOAT dia := 8 > \"Dia\"; STRING mat*10 := \"steel\" > \"Material\"",
       "bolt: breaking: parameter 2 len (INT) inserted before others\n"},
      {"narrowed", "GEOMETRY", BASE, "GEOMETRY",
       "VAR INT count; INT dia := 8 > \"Dia\"; STRING mat*10 := \"steel\" > \"Material\"",
       "bolt: breaking: parameter 2 dia: type FLOAT -> INT, which does not take the old values\n"},
      {"to_var", "GEOMETRY", BASE, "GEOMETRY", "VAR INT count; VAR FLOAT dia; STRING mat*10 := \"steel\" > \"Material\"",
       "bolt: breaking: parameter 2 dia: now a VAR parameter (FLOAT -> VAR FLOAT)\n"},
      {"from_var", "GEOMETRY", BASE, "GEOMETRY",
       "INT count := 0 > \"N\"; FLOAT dia := 8 > \"Dia\"; STRING mat*10 := \"steel\" > \"Material\"",
       "bolt: breaking: parameter 1 count: no longer a VAR parameter (VAR INT -> INT)\n"},
      {"array_extent", "GEOMETRY", "VAR FLOAT m(1:4)", "GEOMETRY", "VAR FLOAT m(1:3)",
       "bolt: breaking: parameter 1 m: type FLOAT(1:4) -> FLOAT(1:3), which does not take the old values\n"},
      {"default", "GEOMETRY", BASE, "GEOMETRY",
       "VAR INT count; FLOAT dia := 10 > \"Dia\"; STRING mat*10 := \"steel\" > \"Material\"",
       "bolt: behaviour: parameter 2 dia: default 8.0 -> 10.0\n"},
      {"attribute", "GEOMETRY", BASE, "GLOBAL GEOMETRY", BASE, "bolt: behaviour: attribute LOCAL -> GLOBAL\n"},
      {"added_at_end", "GEOMETRY", BASE, "GEOMETRY", BASE + "; INT head := 1 > \"Head\"",
       "bolt: compatible: parameter 4 head (INT) added at the end\n"},
      {"widened", "GEOMETRY", "INT n := 1 > \"N\"", "GEOMETRY", "FLOAT n := 1 > \"N\"",
       "bolt: compatible: parameter 1 n: type INT -> FLOAT, which takes the old values\n"},
      {"longer_string", "GEOMETRY", BASE, "GEOMETRY",
       "VAR INT count; FLOAT dia := 8 > \"Dia\"; STRING mat*20 := \"steel\" > \"Material\"",
       "bolt: compatible: parameter 3 mat: type STRING*10 -> STRING*20, which takes the old values\n"},
      {"prompt", "GEOMETRY", BASE, "GEOMETRY",
       "VAR INT count; FLOAT dia := 8 > \"Diameter\"; STRING mat*10 := \"steel\" > \"Material\"",
       "bolt: compatible: parameter 2 dia: prompt \"Dia\" -> \"Diameter\"\n"},
      {"renamed", "GEOMETRY", BASE, "GEOMETRY",
       "VAR INT n; FLOAT dia := 8 > \"Dia\"; STRING mat*10 := \"steel\" > \"Material\"",
       "bolt: compatible: parameter 1: renamed count -> n\n"},
  };
  for (const Case& c : cases) {
    const fs::path dir = scratch(std::string("interface_") + c.name);
    write_file(dir / "OLD.RZL", module_source(c.old_head, c.old_params));
    write_file(dir / "NEW.RZL", module_source(c.new_head, c.new_params));
    // With any, a change of whatever class gives status 1, so the status can be checked against
    // whether the case expects a line at all.
    const RunResult r = rzlobj(dir, {"interface", "--fail-on=any", "OLD.RZL", "NEW.RZL"});
    // Searching from the end finds the count line even if a change line contains the same word,
    // and the pattern fits both "change" and "changes".
    const std::size_t last = r.out.rfind(" change");
    ASSERT_NE(last, std::string::npos) << c.name << ": " << r.out << r.err;
    // Finds the newline that ends the line before the count. For "bolt: x\n1 change" it is at 7,
    // and substr(0, 8) keeps "bolt: x\n" with its newline, as the expected strings have it.
    // Without such a newline the count line stands alone and there are no changes.
    const std::size_t count_line = r.out.rfind('\n', last);
    const std::string changes = count_line == std::string::npos ? "" : r.out.substr(0, count_line + 1);
    EXPECT_EQ(changes, c.expected) << c.name;
    EXPECT_EQ(r.status, c.expected.empty() ? 0 : 1) << c.name;
  }
}

TEST(ObjtoolInterface, FailOnChoosesTheClass) {
  const fs::path dir = scratch("interface_fail_on");
  write_file(dir / "OLD.RZL", module_source("GEOMETRY", BASE));
  // The default of dia goes from 8 to 10, which is a behaviour change, and head is added at the
  // end, which is compatible. Nothing here is breaking.
  write_file(dir / "NEW.RZL", module_source("GEOMETRY", "VAR INT count; FLOAT dia := 10 > \"Dia\"; STRING mat*10 := "
                                                        "\"steel\" > \"Material\"; INT head := 1 > \"Head\""));
  // A behaviour change and a compatible one.
  EXPECT_EQ(rzlobj(dir, {"interface", "OLD.RZL", "NEW.RZL"}).status, 0);
  // Same result as without the option: neither change reaches the breaking class.
  EXPECT_EQ(rzlobj(dir, {"interface", "--fail-on=breaking", "OLD.RZL", "NEW.RZL"}).status, 0);
  // The new default is enough for status 1 at this setting.
  EXPECT_EQ(rzlobj(dir, {"interface", "--fail-on=behaviour", "OLD.RZL", "NEW.RZL"}).status, 1);
  // Also covers the option's value given as a separate argument instead of after an equals sign.
  EXPECT_EQ(rzlobj(dir, {"interface", "--fail-on", "any", "OLD.RZL", "NEW.RZL"}).status, 1);
  const RunResult bad = rzlobj(dir, {"interface", "--fail-on=some", "OLD.RZL", "NEW.RZL"});
  // Status 2 means the comparison could not be made, which keeps a wrong option, a lacking
  // argument or an absent file apart from status 1 for changes found.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--fail-on takes breaking, behaviour or any"), std::string::npos) << bad.err;
  EXPECT_EQ(rzlobj(dir, {"interface", "OLD.RZL"}).status, 2);
  EXPECT_EQ(rzlobj(dir, {"interface", "OLD.RZL", "MISSING.RZO"}).status, 2);
}

// Folders: modules matched by name; one removed, one added; objects
// compared with their sources beside them give SARIF lines.
TEST(ObjtoolInterface, FoldersJsonAndSarif) {
  const fs::path dir = scratch("interface_folders");
  fs::create_directories(dir / "old");
  fs::create_directories(dir / "new");
  // The file is Bolt.RZL but the module is bolt. The object takes the module's name, bolt.RZO, so
  // source and object differ in case, and the checks below depend on which of the two is named.
  write_file(dir / "old/Bolt.RZL", module_source("GEOMETRY", BASE));
  write_file(dir / "old/gone.RZL", "MODULE gone();\nBEGINMODULE\n;\nENDMODULE\n");
  write_file(dir / "new/Bolt.RZL", "! new\nGEOMETRY MODULE bolt(VAR INT count;\n  INT len := 1 > \"Len\";\n"
                                   "  FLOAT dia := 8 > \"Dia\"; STRING mat*10 := \"steel\" > \"Material\");\n"
                                   "BEGINMODULE\n;\nENDMODULE\n");
  write_file(dir / "new/fresh.RZL", "MODULE fresh();\nBEGINMODULE\n;\nENDMODULE\n");
  // rzlc runs inside each folder, so the objects land beside their sources and a folder then holds
  // both forms of a module.
  for (const char* side : {"old", "new"})
    for (const auto& e : fs::directory_iterator(dir / side)) run("rzlc", dir / side, {e.path().filename().string()});
  // fresh must still be reported from its object. It has to be compiled first, so the source is
  // removed only now.
  fs::remove(dir / "new/fresh.RZL");  // an object alone
  const RunResult text = rzlobj(dir, {"interface", "old", "new"});
  EXPECT_EQ(text.status, 1) << text.err;
  // bolt is present as source and as object on both sides and is still reported once. The inserted
  // parameter and the removed module make the 2 breaking changes, the added module the compatible
  // one.
  EXPECT_EQ(text.out,
            "bolt: breaking: parameter 2 len (INT) inserted before others\n"
            "fresh: compatible: module added\n"
            "gone: breaking: module removed\n"
            "3 changes: 2 breaking, 0 behaviour, 1 compatible\n");

  const RunResult json = rzlobj(dir, {"interface", "--json", "old", "new"});
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["breaking"], 2);
  EXPECT_EQ(j["compatible"], 1);
  // The path is given relative to the folder the tool runs in, and names the source, not the
  // object beside it.
  EXPECT_EQ(j["changes"][0]["file"], "new/Bolt.RZL");
  EXPECT_EQ(j["changes"][0]["line"], 3);

  // The objects alone: the sources beside them give the lines.
  const RunResult sarif = rzlobj(dir, {"interface", "--sarif", "old/bolt.RZO", "new/bolt.RZO"});
  EXPECT_EQ(sarif.status, 1);
  const nlohmann::json s = nlohmann::json::parse(sarif.out);
  EXPECT_EQ(s["version"], "2.1.0");
  const nlohmann::json& result = s["runs"][0]["results"][0];
  // The class of the change serves as the rule id, so the message below carries the text line
  // without its "breaking: " part.
  EXPECT_EQ(result["ruleId"], "breaking");
  EXPECT_EQ(result["level"], "error");
  EXPECT_EQ(result["message"]["text"], "bolt: parameter 2 len (INT) inserted before others");
  const nlohmann::json& where = result["locations"][0]["physicalLocation"];
  // The arguments were .RZO files, yet the location names the source with its capital B, so it was
  // found although its name differs in case from the object's.
  EXPECT_EQ(where["artifactLocation"]["uri"], "new/Bolt.RZL");
  EXPECT_EQ(where["region"]["startLine"], 3);
  EXPECT_EQ(s["runs"][0]["tool"]["driver"]["rules"][0]["id"], "breaking");
}

TEST(ObjtoolInterface, CallersOfABreakingChange) {
  const fs::path dir = scratch("interface_callers");
  build_library(dir);
  const RunResult r = rzlobj(dir, {"interface", "--callers", "asm", "versions/v1/bolt.RZO", "versions/v2/bolt.RZO"});
  EXPECT_EQ(r.status, 1) << r.err;
  // Keeps the part before the first behaviour change, so just the breaking change and its callers
  // are compared. If there were no such line, find would give npos and substr would return the
  // whole output. Callers are listed one line per placement, with the id it has in plate.
  EXPECT_EQ(r.out.substr(0, r.out.find("bolt: behaviour")),
            "bolt: breaking: parameter 2 len (FLOAT) inserted before others\n"
            "  placed by asm/plate.RZO #1\n"
            "  placed by asm/plate.RZO #2\n"
            "  placed by asm/plate.RZO #3\n"
            "  placed by asm/plate.RZO #6\n");
  // Sources are read for their calls too.
  fs::remove(dir / "asm/plate.RZO");
  // With the object gone, plate is reported under its .RZL name. The exact comparison above listed
  // .RZO callers alone while both files were there, so the object is preferred and a placement is
  // not shown twice.
  const RunResult from_source =
      rzlobj(dir, {"interface", "--callers", "asm", "versions/v1/Bolt.RZL", "versions/v2/Bolt.RZL"});
  // One caller is enough to show that the source was read. #6 is the last of the four ids that the
  // object gave.
  EXPECT_NE(from_source.out.find("  placed by asm/plate.RZL #6\n"), std::string::npos) << from_source.out;
}

}  // namespace
}  // namespace rzl::objtool_test
