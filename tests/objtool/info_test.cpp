// rzlobj info: the interface of a compiled module as its source declares
// it, as text and as JSON that the schema in docs/ accepts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "objtool_support.h"

namespace rzl::objtool_test {
namespace {

// The platform line depends on the machine that compiled the module.
std::string without_platform(const std::string& text) {
  // Walks the text line by line, each piece keeping its newline, so what is left can be compared
  // byte for byte with a fixed string.
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline is taken up to its final character: for "ab", end becomes 1,
    // the piece is "ab" and the next at is 2, which ends the loop. Left at npos, end + 1 would
    // wrap to 0 and the loop would start again from the top.
    if (end == std::string::npos) end = text.size() - 1;
    const std::string line = text.substr(at, end - at + 1);
    // rfind with position 0 can match only at the start of the line, so a prompt or name that
    // merely contains "platform: " is kept.
    if (line.rfind("platform: ", 0) != 0) out += line;
    at = end + 1;
  }
  return out;
}

// The data sizes are the sums of the local variables, 16 + 88 + 8 = 112 for report and 48 + 24 + 8
// = 80 for titleblk. Parameters are not in them: arc1 has a FLOAT parameter and still shows the 24
// of its VECTOR.
TEST(ObjtoolInfo, ExamplesAsTheirSourcesDeclareThem) {
  const fs::path dir = scratch("info_examples");
  compile(dir, RZL_SOURCE_DIR "/examples/arc1.RZL");
  compile(dir, RZL_SOURCE_DIR "/examples/report.RZL");
  compile(dir, RZL_SOURCE_DIR "/examples/titleblk.RZL");
  // One run over three objects also fixes the layout between files: blocks come in argument order,
  // with one blank line between them and none after the last.
  const RunResult r = rzlobj(dir, {"info", "arc1.RZO", "report.RZO", "titleblk.RZO"});
  EXPECT_EQ(r.status, 0) << r.err;
  // From the sources: arc1 has VECTOR p (24 bytes) and one GEO_STAT #1;
  // report has FILE out (16), STRING line*80 (81 -> 88), INT n (4 -> 8);
  // titleblk two VECTORs (48), FLOAT rows(3) (24), INT row (8), #1 to #12.
  EXPECT_EQ(without_platform(r.out),
            "file: arc1.RZO\n"
            "module: arc1\n"
            "type: GEOMETRY\n"
            "attribute: LOCAL\n"
            "highest id: 1\n"
            "data size: 24\n"
            "compiler: 1.15a\n"
            "parameters: 1\n"
            "  FLOAT r := 10.0 > \"Radius\"\n"
            "places: 0\n"
            "\n"
            "file: report.RZO\n"
            "module: report\n"
            "type: GEOMETRY\n"
            "attribute: LOCAL\n"
            "highest id: 0\n"
            "data size: 112\n"
            "compiler: 1.15a\n"
            "parameters: 3\n"
            "  STRING*80 path := \"parts.txt\" > \"Report file\"\n"
            "  INT copies := 1 > \"Number of copies\"\n"
            "  VAR INT written\n"
            "places: 0\n"
            "\n"
            "file: titleblk.RZO\n"
            "module: titleblk\n"
            "type: DRAWING\n"
            "attribute: LOCAL\n"
            "highest id: 12\n"
            "data size: 80\n"
            "compiler: 1.15a\n"
            "parameters: 4\n"
            "  STRING*40 title := \"Untitled\" > \"Drawing title\"\n"
            "  STRING*20 author := \"\" > \"Drawn by\"\n"
            "  FLOAT width := 180.0 > \"Width\"\n"
            "  FLOAT height := 40.0 > \"Height\"\n"
            "places: 0\n");
  // The comparison above had the platform line taken out, so this looks for it in the raw output.
  // The leading newline makes it match at the start of a line.
  EXPECT_NE(r.out.find("\nplatform: "), std::string::npos);
}

TEST(ObjtoolInfo, EveryParameterKind) {
  const fs::path dir = scratch("info_kinds");
  compile(dir, RZL_TEST_DATA "/modules/allkinds.RZL");
  const RunResult r = rzlobj(dir, {"info", "allkinds.RZO"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The newline in the pattern keeps a count such as 70 from matching.
  const std::size_t at = r.out.find("parameters: 7\n");
  // This has to stop the test, because substr with npos as its start throws std::out_of_range.
  ASSERT_NE(at, std::string::npos) << r.out;
  // The text is compared through to the end of the output. Quotes inside a string are doubled as
  // in the source, VAR parameters show neither default nor prompt, and #12 stands before #10
  // because placements are not sorted by id.
  EXPECT_EQ(r.out.substr(at),
            "parameters: 7\n"
            "  FLOAT f := 2.5 > \"A \"\"quoted\"\" prompt\"\n"
            "  INT n := -3 > \"\"\n"
            "  STRING*12 s := \"it\"\"s\" > \"Text\"\n"
            "  VECTOR v := VEC(1.0, 2.25, -3.0) > \"Where\"\n"
            "  REF r := #4.1 > \"Entity\"\n"
            "  VAR INT back\n"
            "  VAR FLOAT(0:3,1:2) grid\n"
            "places: 2\n"
            "  #12 other, 3 arguments\n"
            "  #10 ?, 2 arguments\n");
  // One search across three lines also checks that they follow each other directly. The highest id
  // is 12 although #10 is the last placement listed, so it is a maximum and not the last id used.
  EXPECT_NE(r.out.find("attribute: GLOBAL\nhighest id: 12\ndata size: 288\n"), std::string::npos);
}

// Float defaults are the doubles nearest to what the source writes, so
// they show as written, in the text and in the JSON.
TEST(ObjtoolInfo, FloatDefaultsAreTheNumbersWritten) {
  const fs::path dir = scratch("info_floats");
  // 0.7 and 1.1 have no exact binary form, so they show a loss of precision that 3.5, which is
  // exact, would hide. 1.5E3 checks that an exponent in the source comes out as plain 1500.0.
  write_file(dir / "floats.RZL",
             "GEOMETRY MODULE floats(FLOAT a := 3.5 > \"A\"; FLOAT b := 0.7 > \"B\";\n"
             "  FLOAT c := 1.5E3 > \"C\"; VECTOR v := VEC(0.7, 3.5, 1.1) > \"V\");\n"
             "BEGINMODULE\n  SET(PEN = 1);\nENDMODULE\n");
  compile(dir, dir / "floats.RZL");
  const RunResult r = rzlobj(dir, {"info", "floats.RZO"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("parameters: 4\n"
                       "  FLOAT a := 3.5 > \"A\"\n"
                       "  FLOAT b := 0.7 > \"B\"\n"
                       "  FLOAT c := 1500.0 > \"C\"\n"
                       "  VECTOR v := VEC(0.7, 3.5, 1.1) > \"V\"\n"),
            std::string::npos)
      << r.out;
  const RunResult j = rzlobj(dir, {"info", "--json", "floats.RZO"});
  ASSERT_EQ(j.status, 0) << j.err;
  // The array holds one element per file, hence [0]. p is a copy on purpose: the parsed document
  // is a temporary that dies at the end of this statement, and a reference into it would dangle.
  const nlohmann::json p = nlohmann::json::parse(j.out)[0]["parameters"];
  EXPECT_EQ(p[0]["default"]["value"].get<double>(), 3.5);
  // The comparison is exact, with no tolerance. A value that had passed through a 32-bit float
  // would come back as about 0.69999999 and fail here, while the 3.5 above would still pass.
  EXPECT_EQ(p[1]["default"]["value"].get<double>(), 0.7);
  EXPECT_EQ(p[2]["default"]["value"].get<double>(), 1500.0);
}

// The modules a module places, in the order of its statements: by name,
// and '?' (null in JSON) for a name computed when it is placed.
TEST(ObjtoolInfo, ListsTheModulesPlaced) {
  const fs::path dir = scratch("info_places");
  compile(dir, RZL_SOURCE_DIR "/examples/flange.RZL");
  const RunResult r = rzlobj(dir, {"info", "flange.RZO"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t at = r.out.find("places: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // Comparing from "places: " to the end means a third placement, or anything printed after the
  // list, fails the test.
  EXPECT_EQ(r.out.substr(at), "places: 2\n  #5 bolt, 2 arguments\n  #6 ?, 3 arguments\n");
  const RunResult j = rzlobj(dir, {"info", "--json", "flange.RZO"});
  ASSERT_EQ(j.status, 0) << j.err;
  // Both sides are compared as parsed values, so key order and spacing do not matter, but an
  // additional key in a placement would fail.
  EXPECT_EQ(nlohmann::json::parse(j.out)[0]["places"],
            nlohmann::json::parse(R"([{"id": 5, "module": "bolt", "arguments": 2},
                                      {"id": 6, "module": null, "arguments": 3}])"));
}

TEST(ObjtoolInfo, JsonCarriesTypedValues) {
  const fs::path dir = scratch("info_json");
  compile(dir, RZL_TEST_DATA "/modules/allkinds.RZL");
  compile(dir, RZL_SOURCE_DIR "/examples/arc1.RZL");
  const RunResult r = rzlobj(dir, {"info", "--json", "allkinds.RZO", "arc1.RZO"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json all = nlohmann::json::parse(r.out);
  ASSERT_TRUE(all.is_array());
  // Checked before the elements are used, since all[0] and all[1] below rely on both being there.
  ASSERT_EQ(all.size(), 2u);
  // References are fine here, unlike a reference into a temporary, because all is a named object
  // that lives until the end of the test.
  const nlohmann::json& m = all[0];
  EXPECT_EQ(m["module"], "allkinds");
  EXPECT_EQ(m["type"], "GEOMETRY");
  EXPECT_EQ(m["attribute"], "GLOBAL");
  EXPECT_EQ(m["highest_id"], 12);
  EXPECT_EQ(m["data_size"], 288);
  EXPECT_EQ(m["compiler"]["level"], "a");
  const nlohmann::json& p = m["parameters"];
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[0]["default"]["value"], 2.5);
  // The JSON holds the prompt's real characters, one quote on each side, where the text form
  // doubles them as the source does.
  EXPECT_EQ(p[0]["prompt"], "A \"quoted\" prompt");
  EXPECT_EQ(p[1]["default"]["value"], -3);
  EXPECT_EQ(p[2]["default"]["value"], "it\"s");
  EXPECT_EQ(p[2]["type"], "STRING*12");
  EXPECT_EQ(p[3]["default"]["value"], nlohmann::json::parse("[1.0, 2.25, -3.0]"));
  // A REF default is a list of paths, each a list of ids, so #4.1 becomes one path with the two
  // numbers 4 and 1. The text field keeps the form written in the source.
  EXPECT_EQ(p[4]["default"]["value"], nlohmann::json::parse("[[4, 1]]"));
  EXPECT_EQ(p[4]["default"]["text"], "#4.1");
  EXPECT_TRUE(p[5]["by_reference"]);
  // A VAR parameter has no default, and the key is then present as null.
  EXPECT_TRUE(p[5]["default"].is_null());
  EXPECT_EQ(p[6]["type"], "FLOAT(0:3,1:2)");
  EXPECT_EQ(all[1]["module"], "arc1");
}

// The output of every example and test module against the schema, with
// the JSON Schema validator of python3-jsonschema.
TEST(ObjtoolInfo, JsonMatchesTheSchema) {
  const fs::path dir = scratch("info_schema");
  std::vector<std::string> args{"info", "--json"};
  for (const fs::path& source : module_sources()) {
    const Compiled c = compile(dir, source);
    // A source that left no object is passed over, so the run names just the objects that exist.
    if (fs::exists(c.object)) args.push_back(c.object.filename().string());
  }
  const RunResult r = rzlobj(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
  write_file(dir / "info.json", r.out);
  // check_schema comes first so that a mistake in the schema itself is reported as such, before
  // the output is judged by it. Either failure raises an exception, which makes python3 exit with
  // a nonzero status.
  write_file(dir / "validate.py",
             "import json, sys, jsonschema\n"
             "schema = json.load(open(sys.argv[1]))\n"
             "jsonschema.Draft7Validator.check_schema(schema)\n"
             "jsonschema.Draft7Validator(schema).validate(json.load(open(sys.argv[2])))\n"
             "print('valid')\n");
  // RZL_SOURCE_DIR has to be a string literal, as it is joined to its neighbours at compile time.
  // The cd makes the relative names resolve in the scratch folder, and stderr goes to result.txt
  // with stdout so that a failure can show the validator's message.
  const std::string command = "cd '" + dir.string() + "' && python3 validate.py '" RZL_SOURCE_DIR
                              "/docs/rzlobj-info.schema.json' info.json > result.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << read_file(dir / "result.txt");
  EXPECT_EQ(read_file(dir / "result.txt"), "valid\n");

  // And the schema is strict enough to refuse a broken document.
  nlohmann::json broken = nlohmann::json::parse(r.out);
  // The command reads info.json afresh, so overwriting that file is enough to run it again. It has
  // just succeeded on the same document, so a nonzero status now comes from this one changed
  // value.
  broken[0]["type"] = "SOLID";
  write_file(dir / "info.json", broken.dump());
  EXPECT_NE(std::system(command.c_str()), 0);
}

TEST(ObjtoolInfo, RefusesAnUnsoundModuleWithItsFirstProblem) {
  const fs::path dir = scratch("info_unsound");
  compile(dir, RZL_SOURCE_DIR "/examples/arc1.RZL");
  std::vector<std::uint8_t> bytes = read_bytes(dir / "arc1.RZO");
  bytes.resize(bytes.size() - 8);  // the length field now says too much
  write_bytes(dir / "cut.RZO", bytes);
  // The damaged file goes first, so the arc1 block in the output proves that a refused file does
  // not end the run, though the status is still 1.
  const RunResult r = rzlobj(dir, {"info", "cut.RZO", "arc1.RZO"});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 giving 0 means the message starts with this text. The numbers after it
  // are left out of the comparison, so they may change with the size of the object.
  EXPECT_EQ(r.err.rfind("rzlobj: cut.RZO: offset 0: length field says ", 0), 0u) << r.err;
  EXPECT_NE(r.out.find("module: arc1\n"), std::string::npos);  // the sound one is shown
}

}  // namespace
}  // namespace rzl::objtool_test
