// rzlobj link over the small library of tests/objtool/library: every PART
// call resolved by name and checked, as text, JSON and a Graphviz graph.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "objtool/library.h"
#include "objtool_support.h"

namespace rzl::objtool_test {
namespace {

// plate's calls, by the fixture's source: #1, #5 (a STRING constant names
// "Nut"), #6 (an empty argument) and #9 (an array element, a function
// result) can work; the others cannot, or place a module nobody holds.
TEST(ObjtoolLink, ResolvesEveryCallAndTellsWhatCannotWork) {
  const fs::path dir = scratch("link_library");
  build_library(dir);
  const RunResult r = rzlobj(dir, {"link", "--unused", "asm", "cycle", "parts"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "asm/plate.RZO: #2: PART bolt: argument 2: parameter 2 dia (FLOAT) of bolt (parts/bolt.RZO) cannot take "
            "STRING\n"
            "asm/plate.RZO: #3: PART bolt: argument 1: parameter 1 count (VAR INT) of bolt (parts/bolt.RZO) needs a "
            "variable\n"
            "asm/plate.RZO: #4: PART NUT: argument 3: 3 arguments, but nut (parts/nut.RZO) takes 2\n"
            "asm/plate.RZO: #7: PART screw: no object holds module screw\n"
            "asm/plate.RZO: #8: PART nut: argument 1: parameter 1 dia (FLOAT) of nut (parts/nut.RZO) cannot take "
            "VECTOR\n"
            "asm/plate.RZO: #10: PART washer: argument 1: parameter 1 inner (FLOAT) of washer "
            "(parts/Nested/washer.RZO) cannot take REF\n"
            "asm/plate.RZO: #11: PART nut: argument 2: parameter 2 sides (INT) of nut (parts/nut.RZO) cannot take "
            "FLOAT\n"
            "note: a module places itself: loop -> loop\n"
            "note: modules place each other: ping -> pong -> ping\n"
            "unused: plate (asm/plate.RZO)\n"
            "unused: loop (cycle/loop.RZO)\n"
            "7 modules, 14 PART calls, 7 problems\n");
}

TEST(ObjtoolLink, SoundSetsExitZero) {
  const fs::path dir = scratch("link_sound");
  build_library(dir);
  // The parts place nothing; ping and pong only each other.
  RunResult r = rzlobj(dir, {"link", "parts"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "3 modules, 0 PART calls, 0 problems\n");
  r = rzlobj(dir, {"link", "cycle/ping.RZO", "cycle/pong.RZO"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "note: modules place each other: ping -> pong -> ping\n2 modules, 2 PART calls, 0 problems\n");
}

// Two objects of one module, and an object whose file name is not its
// module's: the CAD system would find the wrong one, or none.
TEST(ObjtoolLink, TwoHoldersAndAFileNamedOtherwise) {
  const fs::path dir = scratch("link_holders");
  build_library(dir);
  fs::create_directories(dir / "old");
  fs::copy_file(dir / "parts/bolt.RZO", dir / "old/Bolt2.RZO");
  const RunResult r = rzlobj(dir, {"link", "parts", "old"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "old/Bolt2.RZO: module bolt is held by parts/bolt.RZO too\n"
            "old/Bolt2.RZO: holds module bolt, but the file is named Bolt2\n"
            "4 modules, 0 PART calls, 2 problems\n");
}

TEST(ObjtoolLink, JsonTellsWhoPlacesWhom) {
  const fs::path dir = scratch("link_json");
  build_library(dir);
  const RunResult r = rzlobj(dir, {"link", "--json", "--unused", "parts", "asm", "cycle"});
  EXPECT_EQ(r.status, 1) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["calls"], 14);
  ASSERT_EQ(j["problems"].size(), 7u);
  EXPECT_EQ(j["problems"][0]["kind"], "argument-type");
  EXPECT_EQ(j["problems"][0]["id"], 2);
  EXPECT_EQ(j["problems"][0]["argument"], 2);
  EXPECT_EQ(j["problems"][1]["kind"], "needs-variable");
  EXPECT_EQ(j["problems"][2]["kind"], "too-many-arguments");
  EXPECT_EQ(j["problems"][3]["kind"], "unresolved");
  EXPECT_EQ(j["problems"][3]["places"], "screw");
  EXPECT_EQ(j["cycles"], nlohmann::json::parse(R"([["loop", "loop"], ["ping", "pong", "ping"]])"));
  EXPECT_EQ(j["unused"], nlohmann::json::parse(R"(["plate", "loop"])"));
  bool seen_nut = false;
  for (const nlohmann::json& m : j["modules"]) {
    if (m["module"] != "nut") continue;
    seen_nut = true;
    EXPECT_EQ(m["file"], "parts/nut.RZO");
    EXPECT_EQ(m["placed_by"], nlohmann::json::parse(R"(["plate"])"));
  }
  EXPECT_TRUE(seen_nut);
}

TEST(ObjtoolLink, DotDrawsTheCallGraph) {
  const fs::path dir = scratch("link_dot");
  build_library(dir);
  const RunResult r = rzlobj(dir, {"link", "--dot", "cycle", "asm/plate.RZO"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("digraph library {\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  \"ping\" -> \"pong\" [label=\"#1\"];\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  \"loop\" -> \"loop\" [label=\"#1\"];\n"), std::string::npos) << r.out;
  // Without the parts every module plate places is missing: dashed.
  EXPECT_NE(r.out.find("  \"bolt\" [style=dashed];\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  \"screw\" [style=dashed];\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
}

TEST(ObjtoolLink, RefusesWhatIsNoObjectModule) {
  const fs::path dir = scratch("link_refuse");
  build_library(dir);
  write_file(dir / "parts/junk.RZO", "not a module");
  RunResult r = rzlobj(dir, {"link", "parts"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("rzlobj: parts/junk.RZO: "), std::string::npos) << r.err;
  r = rzlobj(dir, {"link"});
  EXPECT_EQ(r.status, 2);
  r = rzlobj(dir, {"link", "--sarif", "parts"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown option '--sarif'"), std::string::npos) << r.err;
}

// The objects of a folder in the byte order of their names, the folder's
// own before its subfolders', each subfolder in turn; names that share
// their first eight bytes or are shorter than that among them.
TEST(ObjtoolLink, ListsObjectsByNameFolderByFolder) {
  const fs::path dir = scratch("link_order");
  fs::create_directories(dir / "lib/sub");
  fs::create_directories(dir / "lib/Sub");
  fs::create_directories(dir / "lib/abcdefgh0");
  for (const char* name : {"abcdefgh2.RZO", "abcdefgh10.RZO", "abcdefgh1.RZO", "abc.RZO", "ABC.RZO", "abcdefgh.RZO",
                           "x.rzo", "y.RZL", "abcdefgh1.RZL", "sub/b.RZO", "sub/a.Rzo", "Sub/c.RZO",
                           "abcdefgh0/d.RZO", "abcdefgh0.RZO"})
    write_file(dir / "lib" / name, "");
  const std::string lib = (dir / "lib").string();
  std::vector<std::string> want;
  for (const char* name : {"ABC.RZO", "abc.RZO", "abcdefgh.RZO", "abcdefgh0.RZO", "abcdefgh1.RZO", "abcdefgh10.RZO",
                           "abcdefgh2.RZO", "x.rzo", "Sub/c.RZO", "abcdefgh0/d.RZO", "sub/a.Rzo", "sub/b.RZO"})
    want.push_back(lib + "/" + name);
  EXPECT_EQ(object_files({lib}), want);
  // A file named is taken as it is, before the folder's.
  want.insert(want.begin(), lib + "/y.RZL");
  EXPECT_EQ(object_files({lib + "/y.RZL", lib}), want);
}

// All a gathering found, as text: each module's file, interface and calls,
// then the problems and the status.
std::string gathered_text(const GatheredModules& g) {
  std::string text;
  for (const LinkedModule& m : g.modules) {
    text += m.file + ": " + m.iface.name + " " + std::to_string(m.iface.type) + "/" +
            std::to_string(m.iface.attribute) + " (";
    for (const InterfaceParam& p : m.iface.params)
      text += (p.by_reference ? "VAR " : "") + p.type + " " + p.name + " := " + p.default_value + " > " + p.prompt +
              "; ";
    text += ")";
    for (const PartCall& c : m.calls) {
      text += " #" + std::to_string(c.identity) + " " + c.module + "(";
      for (const ArgFact& a : c.args) text += a.type + "/" + std::to_string(a.mode) + ",";
      text += ")";
    }
    text += "\n";
  }
  for (const std::string& p : g.problems) text += p + "\n";
  return text + "status " + std::to_string(g.status) + "\n";
}

// A module whose calls ask the built-in scope: its variables, and its
// functions' results of every kind, alone and under operators.
constexpr const char* USES_BUILTINS = R"(GEOMETRY MODULE uses(FLOAT d := 1 > "Dia");
REF r;
STRING s*8;
BEGINMODULE
  PART(#1, bolt(ININT(INPUT), INFLT(INPUT)));
  PART(#2, bolt(INSTR(INPUT), GETID(s)));
  PART(#3, nut(PI, OUTPUT));
  PART(#4, nut(ACT_MTYPE() + 1, PI * d, -ARCL(r)));
  PART(#5, nut(ARCL(r), RSTR(r), INLIN(INPUT) + "x"));
ENDMODULE
)";

// The files read and scanned on threads give what one thread gives, in
// the list's order: good modules, a damaged one, what is no module, a file
// that cannot be read; the list long enough that the buffers go round.
// What the scan tells of the built-in scope is what the full reader tells.
TEST(ObjtoolLink, GatheringOnThreadsGivesWhatOneThreadGives) {
  const fs::path dir = scratch("link_gather");
  build_library(dir);
  fs::create_directories(dir / "uses");
  write_file(dir / "uses/uses.RZL", USES_BUILTINS);
  ASSERT_EQ(run("rzlc", dir / "uses", {"uses.RZL"}).status, 0);
  const std::string uses = (dir / "uses/uses.RZO").string();
  const std::vector<std::uint8_t> uses_bytes = read_bytes(uses);
  GatheredModules scanned;
  LinkedModule& s = scanned.modules.emplace_back();
  s.file = uses;
  ASSERT_TRUE(read_object_scanned(uses, uses_bytes, s.iface, &s.calls, false));
  GatheredModules checked;
  LinkedModule& c = checked.modules.emplace_back();
  c.file = uses;
  c.iface = read_object_checked(uses, uses_bytes, &c.calls);
  for (InterfaceParam& p : c.iface.params) p.default_value.clear();  // the scan leaves them out
  const std::string facts = gathered_text(scanned);
  EXPECT_EQ(facts, gathered_text(checked));
  EXPECT_NE(facts.find(" #1 bolt(INT/2,FLOAT/2,) #2 bolt(STRING/2,REF/2,) #3 nut(FLOAT/0,FILE/0,) "
                       "#4 nut(INT/2,FLOAT/2,FLOAT/2,) #5 nut(FLOAT/2,STRING/2,STRING/2,)"),
            std::string::npos)
      << facts;
  write_file(dir / "parts/junk.RZO", "not a module");
  std::vector<std::uint8_t> damaged = read_bytes(dir / "cycle/ping.RZO");
  ASSERT_GT(damaged.size(), 300u);
  for (std::size_t k = 200; k < 260; ++k) damaged[k] = 0x7f;
  write_bytes(dir / "cycle/Damaged.RZO", damaged);
  fs::create_symlink(dir / "nowhere.RZO", dir / "parts/gone.RZO");
  const std::vector<std::string> once = object_files({(dir / "asm").string(), (dir / "cycle").string(),
                                                      (dir / "parts").string(), (dir / "uses").string()});
  ASSERT_EQ(once.size(), 11u);
  std::vector<std::string> files;
  for (int round = 0; round < 40; ++round) files.insert(files.end(), once.begin(), once.end());
  const std::string alone = gathered_text(gather_modules(files, 1));
  EXPECT_NE(alone.find("rzlobj: " + (dir / "parts/gone.RZO").string() + ": cannot read\n"), std::string::npos)
      << alone;
  EXPECT_NE(alone.find("rzlobj: " + (dir / "parts/junk.RZO").string() + ": not an object module"), std::string::npos);
  EXPECT_NE(alone.find("rzlobj: " + (dir / "cycle/Damaged.RZO").string() + ": offset "), std::string::npos) << alone;
  EXPECT_NE(alone.find((dir / "parts/Nested/washer.RZO").string() + ": washer "), std::string::npos) << alone;
  EXPECT_NE(alone.find(facts.substr(0, facts.find('\n') + 1)), std::string::npos) << alone;
  EXPECT_EQ(alone.substr(alone.size() - 9), "status 2\n");
  for (unsigned threads : {2u, 4u, 8u}) EXPECT_EQ(gathered_text(gather_modules(files, threads)), alone) << threads;
}

}  // namespace
}  // namespace rzl::objtool_test
