// rzlc as build systems call it: source paths of any length and number,
// response files, where object modules and listings go, modules of the
// same name, and the one document of a run that fails.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "compile_support.h"

namespace rzl::e2e_compile {
namespace {

using Json = nlohmann::json;

// A clean module; `radius` makes modules of the same name differ in bytes.
std::string module_text(const std::string& name, int radius = 5) {
  return "GEOMETRY MODULE " + name + "();\nVECTOR p;\nBEGINMODULE\n  p := VEC(0, 0, 0);\n" +
         "  ARC_1POS(#1, p, " + std::to_string(radius) + ");\nENDMODULE\n";
}

// Every regular file under `dir`, as paths relative to it.
std::set<std::string> files_under(const fs::path& dir) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir).string());
  return files;
}

// A shell word for `text`.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

TEST(Builds, AbsoluteNestedPathsOfAnyLength) {
  const fs::path dir = scratch_dir("builds_long");
  fs::path nested = dir / "cad-library";
  for (int level = 0; (nested / "hexbolt.RZL").string().size() < 150; ++level)
    nested /= "fasteners-level-" + std::to_string(level);
  fs::create_directories(nested);
  const fs::path source = nested / "hexbolt.RZL";
  ASSERT_GE(source.string().size(), 150u);
  write_file(source, module_text("hexbolt"));
  write_file(dir / "short.RZL", module_text("hexbolt"));

  const RunOutput plain = run(dir, "-l " + quoted(source.string()));
  EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
  EXPECT_TRUE(fs::exists(nested / "hexbolt.LST"));
  const std::vector<std::uint8_t> bytes = read_bytes(dir / "hexbolt.RZO");
  ASSERT_FALSE(bytes.empty());

  // Into a folder of a long absolute path, and to a file of one.
  const fs::path out = nested / "build-output-folder-of-this-configuration";
  fs::create_directories(out);
  const RunOutput into = run(dir, "-l --output-dir " + quoted(out.string()) + " " + quoted(source.string()));
  EXPECT_EQ(into.status, 0) << into.out;
  EXPECT_EQ(read_bytes(out / "hexbolt.RZO"), bytes);
  EXPECT_TRUE(fs::exists(out / "hexbolt.LST"));
  const fs::path file = out / "objects-named-by-the-build" / "fasteners_hexbolt.RZO";
  fs::create_directories(file.parent_path());
  const RunOutput named = run(dir, "-o " + quoted(file.string()) + " " + quoted(source.string()));
  EXPECT_EQ(named.status, 0) << named.out;
  EXPECT_EQ(read_bytes(file), bytes);

  // The same module from a short path gives the same bytes.
  fs::remove(dir / "hexbolt.RZO");
  ASSERT_EQ(run(dir, "short.RZL").status, 0);
  EXPECT_EQ(read_bytes(dir / "hexbolt.RZO"), bytes);
}

TEST(Builds, ThreeHundredModulesThroughOneResponseFile) {
  const fs::path dir = scratch_dir("builds_many");
  // Folders whose names need quoting or escapes in the response file.
  const std::vector<std::string> folders = {"src/plain", "src/my parts", "src/it's"};
  for (const std::string& f : folders) fs::create_directories(dir / f);
  std::string list;
  for (int k = 1; k <= 300; ++k) {
    const std::string name = "m" + std::to_string(1000 + k).substr(1);
    const std::string& folder = folders[static_cast<std::size_t>(k % 3)];
    const std::string ext = k % 2 == 0 ? ".RZL" : ".rzl";
    write_file(dir / folder / (name + ext), module_text(name));
    const std::string path = folder + "/" + name + ext;
    switch (k % 3) {
      case 0: list += path + "\n"; break;                                // as it is
      case 1: list += "'" + path + "'\t"; break;                        // quoted, blank inside
      default: list += "\"src/it\\'s/" + name + ext + "\"  \r\n"; break; // escaped quote
    }
  }
  write_file(dir / "modules.rsp", list);
  write_file(dir / "options.rsp", "--output-dir out2 --diagnostics=sarif @modules.rsp\n");
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "out2");

  const RunOutput r = run(dir, "--output-dir=out @modules.rsp");
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
  EXPECT_EQ(files_under(dir / "out").size(), 300u);
  EXPECT_TRUE(fs::exists(dir / "out" / "m300.RZO"));

  // Options and sources from nested response files; one document for all.
  const RunOutput sarif = run(dir, "@options.rsp");
  EXPECT_EQ(sarif.status, 0) << sarif.err;
  EXPECT_EQ(files_under(dir / "out2").size(), 300u);
  const Json log = Json::parse(sarif.out);
  EXPECT_TRUE(log["runs"][0]["invocations"][0]["executionSuccessful"].get<bool>());
  EXPECT_EQ(log["runs"][0]["results"].size(), 0u);
  expect_valid(dir, sarif.out, kSarifSchema);
}

// Where the object module and the listing go, for each way of naming them.
TEST(Builds, ObjectAndListingPlacement) {
  struct Case {
    std::string args;
    std::string cwd;  // where rzlc runs, under the case's folder
    std::set<std::string> made;  // files made, relative to the case's folder
  };
  const std::vector<Case> cases = {
      {"-l src/washer.RZL", "", {"washer.RZO", "src/washer.LST"}},
      {"-l ../src/washer.RZL", "out", {"out/washer.RZO", "src/washer.LST"}},
      {"-l d.old/nut.RZL", "", {"nut.RZO", "d.old/nut.LST"}},
      {"-l v1.2/washer", "", {"washer.RZO", "v1.2/washer.LST"}},
      {"-l v1.2/bolt.Rzl", "", {"bolt.RZO", "v1.2/bolt.LST"}},
      {"-l noext/plain", "", {"plain.RZO", "noext/plain.LST"}},
      {"-l -o out/w.RZO src/washer.RZL", "", {"out/w.RZO", "out/washer.LST"}},
      {"-o out/w src/washer.RZL", "", {"out/w"}},
      {"-l -o w.RZO src/washer.RZL", "", {"w.RZO", "washer.LST"}},
      {"-O out/w.RZO -l src/washer.RZL", "", {"out/w.RZO", "out/washer.LST"}},
      {"-l --output-dir=out src/washer.RZL d.old/nut.RZL", "",
       {"out/washer.RZO", "out/washer.LST", "out/nut.RZO", "out/nut.LST"}},
      {"--output-dir out/ -l src/washer.RZL", "", {"out/washer.RZO", "out/washer.LST"}},
      {"--output-dir ../out v1.2/bolt.Rzl", "src", {}},  // v1.2 is not under src: can't open
      {"--output-dir=../out ../v1.2/bolt.Rzl", "src", {"out/bolt.RZO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const fs::path dir = scratch_dir("builds_placement");
    for (const char* folder : {"src", "d.old", "v1.2", "noext", "out"}) fs::create_directories(dir / folder);
    write_file(dir / "src" / "washer.RZL", module_text("washer"));
    write_file(dir / "d.old" / "nut.RZL", module_text("nut"));
    write_file(dir / "v1.2" / "washer.RZL", module_text("washer"));
    write_file(dir / "v1.2" / "bolt.Rzl", module_text("bolt"));
    write_file(dir / "noext" / "plain.RZL", module_text("plain"));
    const std::set<std::string> before = files_under(dir);
    const RunOutput r = run(c.cwd.empty() ? dir : dir / c.cwd, c.args);
    EXPECT_EQ(r.status, c.made.empty() ? 1 : 0) << r.out << r.err;
    std::set<std::string> made;
    for (const std::string& f : files_under(dir))
      if (before.count(f) == 0) made.insert(f);
    EXPECT_EQ(made, c.made);
  }
}

TEST(Builds, ObjectFileFollowsTheUmaskAndReplacesWhole) {
  const fs::path dir = scratch_dir("builds_mode");
  write_file(dir / "a.RZL", module_text("a"));
  fs::create_directories(dir / "obj");
  for (const auto& [mask, mode] : std::vector<std::pair<std::string, unsigned>>{
           {"077", 0600}, {"002", 0664}, {"022", 0644}}) {
    ASSERT_EQ(run(dir, "-o obj/a.RZO a.RZL", mask).status, 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "obj" / "a.RZO").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << "umask " << mask;
  }
  EXPECT_EQ(files_under(dir / "obj"), (std::set<std::string>{"a.RZO"}));  // no temporary left
  // A folder that does not exist: nothing written, status 1.
  const RunOutput r = run(dir, "-o nowhere/a.RZO a.RZL");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("can't create .RZO file"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// Two sources of one run whose modules have the same name: the second is
// not written over the first, and the run fails saying so.
TEST(Builds, SameModuleNameTwiceInOnePlaceFails) {
  const fs::path dir = scratch_dir("builds_same");
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "out");
  write_file(dir / "a" / "same.RZL", module_text("same", 5));
  write_file(dir / "b" / "same.RZL", module_text("same", 7));
  ASSERT_EQ(run(dir, "--output-dir=out a/same.RZL").status, 0);
  const std::vector<std::uint8_t> first = read_bytes(dir / "out" / "same.RZO");
  fs::remove(dir / "out" / "same.RZO");

  for (const std::string place : {"", "--output-dir=out "}) {
    SCOPED_TRACE(place);
    const std::string object = place.empty() ? "./same.RZO" : "out/same.RZO";
    const RunOutput text = run(dir, place + "a/same.RZL b/same.RZL");
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("b/same.RZL :\n" + rzlc_path() + " : can't create .RZO file : " + object +
                            " already written from a/same.RZL\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(read_bytes(dir / object), first);

    const RunOutput json = run(dir, "--diagnostics=json " + place + "a/same.RZL b/same.RZL");
    EXPECT_EQ(json.status, 1);
    const Json doc = Json::parse(json.out);
    EXPECT_TRUE(doc["files"][0]["objectWritten"].get<bool>());
    EXPECT_FALSE(doc["files"][1]["objectWritten"].get<bool>());
    EXPECT_EQ(doc["files"][1]["failures"][0],
              rzlc_path() + " : can't create .RZO file : " + object + " already written from a/same.RZL");
    expect_valid(dir, json.out, kJsonSchema);
    EXPECT_EQ(read_bytes(dir / object), first);
  }
  // Distinct places in one run are no conflict, nor is one source named
  // twice, however it is written.
  EXPECT_EQ(run(dir, "a/same.RZL --output-dir=out").status, 0);
  const RunOutput twice = run(dir, "a/same.RZL ./a/same.RZL a/../a/same.RZL -l --output-dir=out");
  EXPECT_EQ(twice.status, 0) << twice.out;
  EXPECT_EQ(read_bytes(dir / "out" / "same.RZO"), first);

  // Listings of sources of one file name in one folder: the first stays.
  fs::remove(dir / "out" / "same.LST");
  const RunOutput listed = run(dir, "-l --output-dir=out a/same.RZL b/same.RZL");
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.out.find("Can't open list file out/same.LST : already written from a/same.RZL\n"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(read_file(dir / "out" / "same.LST").find("ARC_1POS(#1, p, 5)"), std::string::npos);
  // Beside their sources they are apart.
  EXPECT_EQ(run(dir, "-l a/same.RZL").status, 0);
  EXPECT_EQ(run(dir, "-l b/same.RZL").status, 0);
  EXPECT_TRUE(fs::exists(dir / "a" / "same.LST") && fs::exists(dir / "b" / "same.LST"));
}

// With json or sarif, standard output holds exactly one valid document,
// also when the run fails or never starts.
TEST(Builds, OneValidDocumentWhateverHappens) {
  const fs::path dir = scratch_dir("builds_documents");
  write_file(dir / "a.RZL", module_text("a"));
  write_file(dir / "b.RZL", module_text("b"));
  write_file(dir / "loop.rsp", "a.RZL @loop.rsp");
  fs::create_directories(dir / "in_the_way" / "b.LST");
  write_file(dir / "in_the_way" / "b.RZL", module_text("b"));
  struct Case {
    std::string args;
    int status;
    std::string failure;   // the run's, "" for none
    std::string unopened;  // a file's entry that could not be opened
  };
  const std::string program = rzlc_path();
  const std::vector<Case> cases = {
      {"-x a.RZL", 255, program + " : unknown modifier : -x", ""},
      {"a.RZL -x", 255, program + " : unknown modifier : -x", ""},
      {"@missing.rsp", 255, program + " : can't read response file : missing.rsp", ""},
      {"@loop.rsp", 255, program + " : response file includes itself : loop.rsp", ""},
      {"-o x.RZO a.RZL b.RZL", 255, program + " : -o with more than one source file", ""},
      {"-h", 255, program + " : illegal -h value", ""},
      {"a.RZL missing b", 1, "", "missing.RZL"},
      {"-l a.RZL in_the_way/b.RZL b.RZL", 1, "", ""},
  };
  for (const char* format : {"json", "sarif"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format) + " " + c.args);
      // The format may come before or after what is refused.
      const RunOutput r = run(dir, c.args + " --diagnostics " + format);
      EXPECT_EQ(r.status, c.status);
      Json doc;
      ASSERT_NO_THROW(doc = Json::parse(r.out)) << r.out;  // one document, nothing after it
      if (std::string(format) == "json") {
        expect_valid(dir, r.out, kJsonSchema);
        EXPECT_EQ(doc.value("failure", ""), c.failure);
        if (!c.failure.empty()) EXPECT_EQ(doc["files"].size(), 0u);
        for (const Json& f : doc["files"]) {
          if (f["opened"].get<bool>()) continue;
          EXPECT_EQ(f["path"], c.unopened);
          ASSERT_EQ(f["diagnostics"].size(), 1u);
          EXPECT_EQ(f["diagnostics"][0]["severity"], "error");
          EXPECT_EQ(f["diagnostics"][0]["code"], "AN0013");
          EXPECT_EQ(f["diagnostics"][0]["context"][0], c.unopened);
        }
      } else {
        expect_valid(dir, r.out, kSarifSchema);
        const Json& invocation = doc["runs"][0]["invocations"][0];
        EXPECT_FALSE(invocation["executionSuccessful"].get<bool>());
        EXPECT_EQ(invocation["exitCode"], c.status);
        const Json& notes = invocation["toolExecutionNotifications"];
        ASSERT_FALSE(notes.empty());
        if (!c.failure.empty()) EXPECT_EQ(notes[0]["message"]["text"], c.failure);
        if (!c.unopened.empty()) {
          bool found = false;
          for (const Json& result : doc["runs"][0]["results"])
            found = found || (result["ruleId"] == "AN0013" && result["level"] == "error" &&
                              result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] ==
                                  c.unopened);
          EXPECT_TRUE(found);
        }
      }
    }
  }
  // A listing that cannot be written ends the run, the document still
  // comes, naming the failure, and b.RZL after it is not reached.
  const RunOutput r = run(dir, "--diagnostics=json -l a.RZL in_the_way/b.RZL b.RZL");
  const Json doc = Json::parse(r.out);
  ASSERT_EQ(doc["files"].size(), 2u);
  EXPECT_EQ(doc["files"][1]["failures"][0], "Can't open list file in_the_way/b.LST");
}

// A label never placed or never referenced, listed after the source by the
// console report and the listing, is placed at its name's first appearance
// by the formats for tools.
TEST(Builds, LabelDiagnosticsPointAtTheNamesFirstAppearance) {
  const fs::path dir = scratch_dir("builds_labels");
  write_file(dir / "m.RZL",
             "MODULE m();\nBEGINMODULE\n  GOTO nowhere;\n  GOTO later;\n"
             "  here: GOTO nowhere;\nlater:\n  ;\nENDMODULE\n");
  const RunOutput text = run(dir, "-l m.RZL");
  // The console report and the listing as they always were.
  EXPECT_NE(text.out.find(" \n         936 E AN9362[nowhere||]\n \n         937 W AN9371[here||]\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(diagnostics(text.out), (std::vector<std::string>{"0:0 AN9362[nowhere||]", "0:0 AN9371[here||]"}));
  EXPECT_NE(read_file(dir / "m.LST").find("         936 E AN9362[nowhere||]"), std::string::npos);

  const RunOutput gcc = run(dir, "--diagnostics=gcc m.RZL");
  EXPECT_NE(gcc.err.find("m.RZL:3:8: error: AN9362[nowhere||] [AN9362]\n   GOTO nowhere;\n        ^~~~~~~\n"),
            std::string::npos)
      << gcc.err;
  EXPECT_NE(gcc.err.find("m.RZL:5:3: warning: AN9371[here||] [AN9371]\n   here: GOTO nowhere;\n   ^~~~\n"),
            std::string::npos)
      << gcc.err;

  const Json doc = Json::parse(run(dir, "--diagnostics=json m.RZL").out);
  const Json& d = doc["files"][0]["diagnostics"];
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0]["code"], "AN9362");
  EXPECT_EQ(std::vector<int>({d[0]["line"], d[0]["column"], d[0]["endColumn"]}), std::vector<int>({3, 8, 15}));
  EXPECT_EQ(std::vector<int>({d[1]["line"], d[1]["column"], d[1]["endColumn"]}), std::vector<int>({5, 3, 7}));

  const Json log = Json::parse(run(dir, "--diagnostics=sarif m.RZL").out);
  const Json& region = log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["region"];
  EXPECT_EQ(region["startLine"], 3);
  EXPECT_EQ(region["startColumn"], 8);
  EXPECT_EQ(region["endColumn"], 15);
}

}  // namespace
}  // namespace rzl::e2e_compile
