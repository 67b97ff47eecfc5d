// The server across a library of modules: the fixture library of
// tests/lsp/workspace_library (nested folders, file names in mixed case), with
// an object module beside its source (spacer) and one without a source (nut)
// made by the build's rzlc. The PART features asked directly as plain
// functions, then the server through its pipes: diagnostics as rzlc
// --library gives them, open documents before files, changed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "annotated.h"
#include "lsp/modules.h"
#include "lsp/text.h"
#include "lsp/workspace.h"
#include "lsp_process.h"

namespace rzl::lsp::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

const std::string RZLC = std::string(RZL_BINARY_DIR) + "/bin/rzlc";

// A copy of the fixture library in a folder of its own, with the object
// modules made: Parts/spacer.RZO beside its source, Parts/NUT.RZO alone.
class LibraryDir {
 public:
  LibraryDir() {
    std::string templ = (fs::temp_directory_path() / "rzl-lsp-library.XXXXXX").string();
    root_ = mkdtemp(templ.data());
    fs::copy(RZL_TEST_DATA "/workspace_library", root_, fs::copy_options::recursive);
    const fs::path parts = root_ / "Parts";
    run("cd '" + parts.string() + "' && '" + RZLC + "' Spacer.RZL >/dev/null && '" + RZLC + "' -o NUT.RZO '" +
        RZL_TEST_DATA "/workspace_objects/nut.RZL' >/dev/null");
  }
  ~LibraryDir() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }
  std::string path(const std::string& relative) const { return (root_ / relative).lexically_normal().string(); }

 private:
  fs::path root_;
};

// "line:column code message" of each message rzlc --library gives in gcc format.
std::set<std::string> rzlc_messages(const LibraryDir& lib, const std::string& module,
                                    const std::vector<std::string>& folders) {
  std::string command = "'" + RZLC + "' --diagnostics=gcc";
  for (const std::string& f : folders) command += " --library='" + f + "'";
  command += " '" + lib.path(module) + "' 2>&1";
  std::set<std::string> out;
  static const std::regex line(R"(^[^:\n]+:(\d+):(\d+): (?:error|warning): (.*) \[(AN\d{4})\]$)");
  std::istringstream in(run(command));
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) out.insert(m[1].str() + ":" + m[2].str() + " " + m[4].str() + " " + m[3].str());
  }
  return out;
}

// ---- the features as plain functions -------------------------------------------

class PartFeatures : public FeatureTest {
 protected:
  static void SetUpTestSuite() {
    FeatureTest::SetUpTestSuite();
    lib = new LibraryDir;
  }
  static void TearDownTestSuite() {
    delete lib;
    lib = nullptr;
  }
  void SetUp() override { ws.set_workspace_folders({lib->root().string()}); }
  // The analysis of a marked text as the document `path` of the library.
  std::shared_ptr<Analysis> open_marked(std::string_view marked, const std::string& relative = "asm/Plate.RZL") {
    marks = annotate(marked);
    path = lib->path(relative);
    return analyse(marks.text, 1, 0, 0, &ws.library(), Workspace::own_folder(path));
  }
  static LibraryDir* lib;
  Workspace ws;
  std::string path;
};
LibraryDir* PartFeatures::lib = nullptr;

const char* const CALLER_HEAD = "GEOMETRY MODULE plate(FLOAT t := 2);\nINT n;\nBEGINMODULE\n";

TEST_F(PartFeatures, TheModuleNameOfAPartStatement) {
  struct Case {
    const char* body;
    const char* name;  // "" for none
  };
  const Case cases[] = {
      {"  PART(#1, «bo$lt»(n));\n", "bolt"},
      {"  PART(#1, «$bolt»(n));\n", "bolt"},
      {"  PART(#1, «bolt$»(n));\n", "bolt"},  // just after the name
      {"  PART ( #12 ,\n    «WAS$her» (t));\n", "WASher"},
      {"  PART(#1, bolt($n));\n", ""},  // an argument
      {"  PART$(#1, bolt(n));\n", ""},
      {"  ! PART(#1, bo$lt(n));\n", ""},  // a comment
      {"  LIN_FREE(#1, V$EC(0, 0, 0), VEC(1, 0, 0));\n", ""},
  };
  for (const Case& c : cases) {
    const auto a = open_marked(std::string(CALLER_HEAD) + c.body + "ENDMODULE\n");
    const auto at = part_module_at(*a, marks.cursor);
    if (*c.name == '\0') {
      EXPECT_FALSE(at) << c.body;
      continue;
    }
    ASSERT_TRUE(at) << c.body;
    EXPECT_EQ(at->name, c.name);
    EXPECT_EQ(at->span, marks.spans.at(0)) << c.body << show(at->span);
  }
}

TEST_F(PartFeatures, DefinitionIsTheCalledModulesSource) {
  struct Case {
    const char* call;
    const char* file;  // "" for none
    Span span;
  };
  const Case cases[] = {
      {"bo$lt(n)", "Parts/Bolt.RZL", span_on_line(2, 17, 21)},
      {"BO$LT(n)", "Parts/Bolt.RZL", span_on_line(2, 17, 21)},          // any case
      {"was$her()", "Parts/Nested/WASHER.rzl", span_on_line(1, 17, 23)},  // a subfolder
      {"spa$cer()", "Parts/Spacer.RZL", span_on_line(2, 17, 23)},         // the object's source beside it
      {"n$ut()", "", {}},                                                 // an object without its source
      {"scr$ew(1)", "", {}},                                              // no such module
      {"fra$me()", "asm/Frame.RZL", span_on_line(1, 17, 22)},             // the own folder
  };
  for (const Case& c : cases) {
    const auto a = open_marked(std::string(CALLER_HEAD) + "  PART(#1, " + c.call + ");\nENDMODULE\n");
    const auto d = module_definition(ws, path, *a, marks.cursor);
    if (*c.file == '\0') {
      EXPECT_FALSE(d) << c.call << " " << d->path;
      continue;
    }
    ASSERT_TRUE(d) << c.call;
    EXPECT_EQ(d->path, lib->path(c.file)) << c.call;
    EXPECT_EQ(d->span, c.span) << c.call << " " << show(d->span);
  }
}

TEST_F(PartFeatures, HoverShowsTheInterfaceAndWhereItWasFound) {
  struct Case {
    const char* call;
    std::vector<std::string> shows;
  };
  const Case cases[] = {
      {"bo$lt(n)",
       {"GEOMETRY MODULE bolt(VAR INT count; FLOAT dia := 8.0 > \"Shank diameter\"; STRING*10 mat := \"steel\"",
        "1. `count` VAR INT", "2. `dia` FLOAT, default 8.0, prompt \"Shank diameter\"",
        "Found in " + lib->path("Parts/Bolt.RZL") + " (source)"}},
      {"n$ut()", {"1. `size` INT, default 8, prompt \"Size\"", "2. `height` FLOAT, default 6",
                  "Found in " + lib->path("Parts/NUT.RZO") + " (object module)"}},
      {"spac$er()", {"Found in " + lib->path("Parts/spacer.RZO") + " (object module)"}},  // the object first
      {"scr$ew(1)", {"module `screw`: not found in the library"}},
  };
  for (const Case& c : cases) {
    const auto a = open_marked(std::string(CALLER_HEAD) + "  PART(#1, " + c.call + ");\nENDMODULE\n");
    const auto h = module_hover(ws, path, *a, marks.cursor);
    ASSERT_TRUE(h) << c.call;
    for (const std::string& s : c.shows) EXPECT_NE(h->markdown.find(s), std::string::npos) << s << "\n" << h->markdown;
  }
}

TEST_F(PartFeatures, SignatureHelpInTheModulesArgumentList) {
  struct Case {
    const char* call;
    int active;  // -2: no module signature
  };
  const Case cases[] = {
      {"bolt($n)", 0},       {"bolt(n, $2.5)", 1},       {"bolt(n, 2.5, $)", 2},
      {"bolt(n, (1 + $2))", 1},                           // in parentheses of an argument
      {"bolt(n, SQRT($2))", -2},                          // a routine's own argument list
      {"bolt(n, 1, \"a\", $4)", -1},                      // past the last parameter
      {"screw($1)", -2},                                  // not in the library
  };
  for (const Case& c : cases) {
    const auto a = open_marked(std::string(CALLER_HEAD) + "  PART(#1, " + c.call + ");\nENDMODULE\n");
    const auto sig = module_signature_help(ws, path, *a, marks.cursor);
    if (c.active == -2) {
      EXPECT_FALSE(sig) << c.call;
      continue;
    }
    ASSERT_TRUE(sig) << c.call;
    EXPECT_EQ(sig->label, "bolt(VAR INT count; FLOAT dia := 8.0 > \"Shank diameter\"; STRING*10 mat := \"steel\" > "
                          "\"Material\")");
    ASSERT_EQ(sig->parameters.size(), 3u);
    EXPECT_EQ(sig->label.substr(sig->parameters[1].first, sig->parameters[1].second - sig->parameters[1].first),
              "FLOAT dia := 8.0 > \"Shank diameter\"");
    EXPECT_EQ(sig->active, c.active) << c.call;
  }
}

TEST_F(PartFeatures, CompletionAfterPartOffersTheLibrarysModulesOnce) {
  const auto a = open_marked(std::string(CALLER_HEAD) + "  PART(#1, $\nENDMODULE\n");
  const auto list = module_completion(ws, path, *a, marks.cursor);
  ASSERT_TRUE(list);
  std::multiset<std::string> labels;
  for (const CompletionItem& i : list->items) {
    labels.insert(library_fold(i.label));
    EXPECT_EQ(i.kind, CompletionKind::module);
  }
  EXPECT_EQ(labels, (std::multiset<std::string>{"BOLT", "FRAME", "NUT", "PLATE", "SPACER", "WASHER"}));
  // A name begun is completed the same way; elsewhere the module list is not offered.
  EXPECT_TRUE(module_completion(ws, path, *open_marked(std::string(CALLER_HEAD) + "  PART(#1, bo$\nENDMODULE\n"),
                                marks.cursor));
  EXPECT_FALSE(module_completion(ws, path, *open_marked(std::string(CALLER_HEAD) + "  n := $\nENDMODULE\n"),
                                 marks.cursor));
  EXPECT_FALSE(module_completion(
      ws, path, *open_marked(std::string(CALLER_HEAD) + "  PART(#1, bolt(n, $\nENDMODULE\n"), marks.cursor));
}

TEST_F(PartFeatures, ReferencesAreEveryCallOfTheModuleInTheLibrary) {
  const auto places = [&](const std::vector<ModuleLocation>& found) {
    std::vector<std::string> out;
    for (const ModuleLocation& l : found)
      out.push_back(fs::path(l.path).filename().string() + " " + show(l.span));
    return out;
  };
  // Asked as the server asks: the library's modules as its index holds
  // them, the document open among them.
  const auto module_references = [&](Workspace& ws, const std::string& path, const std::shared_ptr<Analysis>& a,
                                     CompilerPos at) {
    ModuleIndex index;
    const OpenModule open[] = {{path, a}};
    index.update(ws.library(), open);
    return rzl::lsp::module_references(ws, index, path, *a, at);
  };
  // From a call: Frame's and Plate's calls of bolt, in any case.
  const auto a = open_marked(std::string(CALLER_HEAD) + "  PART(#1, bo$lt(n));\nENDMODULE\n", "asm/Other.RZL");
  const auto from_call = module_references(ws, path, a, marks.cursor);
  ASSERT_TRUE(from_call);
  const std::vector<std::string> bolt_calls = {"Frame.RZL 4:12-4:16", "Plate.RZL 5:12-5:16", "Plate.RZL 6:12-6:16",
                                               "Plate.RZL 7:12-7:16"};
  std::vector<std::string> expected = {"Other.RZL 4:12-4:16"};  // the document itself, first
  expected.insert(expected.end(), bolt_calls.begin(), bolt_calls.end());
  EXPECT_EQ(places(*from_call), expected);
  // From the module's own name in its header.
  std::string bolt = slurp(lib->path("Parts/Bolt.RZL"));
  bolt.insert(bolt.find("MODULE bolt") + 9, "$");
  const auto b = open_marked(bolt, "Parts/Bolt.RZL");
  const auto from_header = module_references(ws, path, b, marks.cursor);
  ASSERT_TRUE(from_header);
  EXPECT_EQ(places(*from_header), bolt_calls);
  // The object and the source of spacer are one module: one call.
  const auto c = open_marked(std::string(CALLER_HEAD) + "  PART(#1, spa$cer(n));\nENDMODULE\n", "asm/Other.RZL");
  const auto spacer = module_references(ws, path, c, marks.cursor);
  ASSERT_TRUE(spacer);
  EXPECT_EQ(places(*spacer), (std::vector<std::string>{"Other.RZL 4:12-4:18", "Plate.RZL 10:12-10:18"}));
  // A call that names the module by a STRING constant is found where the
  // constant is written in it.
  const auto d = open_marked(
      "GEOMETRY MODULE other();\nCONSTANT STRING which = \"WASHER\";\nBEGINMODULE\n"
      "  PART(#1, which(1));\n  PART(#2, was$her(1));\nENDMODULE\n",
      "asm/Other.RZL");
  const auto washer = module_references(ws, path, d, marks.cursor);
  ASSERT_TRUE(washer);
  EXPECT_EQ(places(*washer), (std::vector<std::string>{"Other.RZL 4:12-4:17", "Other.RZL 5:12-5:18",
                                                       "Frame.RZL 5:12-5:18", "Plate.RZL 8:12-8:18"}));
  // Nothing on a word that is neither a PART call's module nor the header's name.
  EXPECT_FALSE(module_references(ws, path, open_marked(std::string(CALLER_HEAD) + "  $n := 1;\nENDMODULE\n"),
                                 marks.cursor));
}

TEST_F(PartFeatures, AnOpenDocumentStandsForItsFile) {
  const std::string plate = slurp(lib->path("asm/Plate.RZL"));
  const auto codes = [&]() {
    const auto a = open_marked(plate);
    std::multiset<std::string> out;
    for (const Diagnostic& d : a->outcome.diagnostics) out.insert(std::to_string(d.line) + " " + d.code);
    return out;
  };
  EXPECT_EQ(codes(), (std::multiset<std::string>{"6 AN9782", "7 AN9792", "8 AN9772", "11 AN9761"}));
  // bolt opened with its count a value parameter and a fourth parameter;
  // washer with a third.
  std::string bolt = slurp(lib->path("Parts/Bolt.RZL"));
  bolt.replace(bolt.find("VAR INT count"), 13, "INT count");
  std::string washer = slurp(lib->path("Parts/Nested/WASHER.rzl"));
  washer.replace(washer.find(")"), 0, "; FLOAT t := 1");
  ws.open_text(lib->path("Parts/Bolt.RZL"), bolt);
  ws.open_text(lib->path("Parts/Nested/WASHER.rzl"), washer);
  EXPECT_EQ(codes(), (std::multiset<std::string>{"6 AN9782", "11 AN9761"}));
  ws.close_text(lib->path("Parts/Nested/WASHER.rzl"));
  EXPECT_EQ(codes(), (std::multiset<std::string>{"6 AN9782", "8 AN9772", "11 AN9761"}));
}

TEST_F(PartFeatures, AChangedFileIsReadAgainAndTheRestIsNot) {
  const auto a = open_marked(std::string(CALLER_HEAD) + "  PART(#1, bolt(n));\n  PART(#2, was$her(1));\nENDMODULE\n");
  ASSERT_TRUE(module_hover(ws, path, *a, marks.cursor));
  const std::size_t read = ws.files_read();
  EXPECT_EQ(read, 2u);  // bolt and washer, nothing else
  const std::string file = lib->path("Parts/Nested/WASHER.rzl");
  const std::string before = slurp(file);
  std::string after = before;
  after.replace(after.find("inner"), 5, "hole");
  write(file, after);
  ws.file_changed(file, Workspace::Change::changed);
  const auto h = module_hover(ws, path, *a, marks.cursor);
  write(file, before);
  ASSERT_TRUE(h);
  EXPECT_NE(h->markdown.find("`hole`"), std::string::npos) << h->markdown;
  EXPECT_EQ(ws.files_read(), read + 1);  // washer alone
  // A file created: found once the folders are listed again.
  const auto b = open_marked(std::string(CALLER_HEAD) + "  PART(#1, scr$ew(1));\nENDMODULE\n");
  EXPECT_FALSE(module_definition(ws, path, *b, marks.cursor));
  write(lib->path("Parts/Nested/screw.RZL"), "GEOMETRY MODULE screw(INT n);\nBEGINMODULE\nENDMODULE\n");
  ws.file_changed(lib->path("Parts/Nested/screw.RZL"), Workspace::Change::created);
  const auto d = module_definition(ws, path, *b, marks.cursor);
  fs::remove(lib->path("Parts/Nested/screw.RZL"));
  ws.file_changed(lib->path("Parts/Nested/screw.RZL"), Workspace::Change::deleted);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->path, lib->path("Parts/Nested/screw.RZL"));
  EXPECT_FALSE(module_definition(ws, path, *b, marks.cursor));
}

TEST_F(PartFeatures, ADefinitionFollowsItsSourceWhenTheFileChangesOrIsOpened) {
  // A source and an object's source beside it, each asked for once before
  // it changes, so that what the first answer found is what may be kept.
  struct Case {
    const char* call;
    const char* source;
  };
  const Case cases[] = {{"bo$lt(n)", "Parts/Bolt.RZL"}, {"spa$cer()", "Parts/Spacer.RZL"}};
  for (const Case& c : cases) {
    const auto a = open_marked(std::string(CALLER_HEAD) + "  PART(#1, " + c.call + ");\nENDMODULE\n");
    const std::string file = lib->path(c.source);
    const auto first = module_definition(ws, path, *a, marks.cursor);
    ASSERT_TRUE(first) << c.call;
    EXPECT_EQ(module_definition(ws, path, *a, marks.cursor)->span, first->span) << c.call;
    // Two lines more above the head, and the name further right.
    const std::string before = slurp(file);
    std::string after = "! moved\n!\n" + before;
    after.replace(after.find("GEOMETRY MODULE"), 15, "GEOMETRY  MODULE");
    write(file, after);
    ws.file_changed(file, Workspace::Change::changed);
    const auto moved = module_definition(ws, path, *a, marks.cursor);
    ASSERT_TRUE(moved) << c.call;
    EXPECT_EQ(moved->span, span_on_line(first->span.line + 2, first->span.column + 1, first->span.end_column + 1))
        << c.call << " " << show(moved->span);
    // The file as it was on disk again, the moved text open in the editor.
    write(file, before);
    ws.file_changed(file, Workspace::Change::changed);
    EXPECT_EQ(module_definition(ws, path, *a, marks.cursor)->span, first->span) << c.call;
    ws.open_text(file, after);
    EXPECT_EQ(module_definition(ws, path, *a, marks.cursor)->span, moved->span) << c.call;
    ws.close_text(file);
    EXPECT_EQ(module_definition(ws, path, *a, marks.cursor)->span, first->span) << c.call;
  }
  // An object without its source: found once a source appears beside it.
  const auto a = open_marked(std::string(CALLER_HEAD) + "  PART(#1, n$ut());\nENDMODULE\n");
  EXPECT_FALSE(module_definition(ws, path, *a, marks.cursor));
  const std::string beside = lib->path("Parts/nut.RZL");
  fs::copy_file(RZL_TEST_DATA "/workspace_objects/nut.RZL", beside);
  ws.file_changed(beside, Workspace::Change::created);
  const auto d = module_definition(ws, path, *a, marks.cursor);
  fs::remove(beside);
  ws.file_changed(beside, Workspace::Change::deleted);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->path, beside);
  EXPECT_FALSE(module_definition(ws, path, *a, marks.cursor));
}

TEST_F(PartFeatures, AnOpenDocumentNotOnDiskIsFoundWhereItWouldBe) {
  // screw is in no file; a document opened as Parts/New/screw.RZL (a
  // folder that does not exist either) stands for it.
  const std::string screw = lib->path("Parts/New/screw.RZL");
  const std::string caller = std::string(CALLER_HEAD) + "  PART(#1, scr$ew(1, 2));\nENDMODULE\n";
  const auto codes = [&](const std::shared_ptr<Analysis>& a) {
    std::multiset<std::string> out;
    for (const Diagnostic& d : a->outcome.diagnostics) out.insert(std::to_string(d.line) + " " + d.code);
    return out;
  };
  const auto before = open_marked(caller);
  EXPECT_FALSE(module_definition(ws, path, *before, marks.cursor));
  EXPECT_EQ(codes(before), std::multiset<std::string>{"4 AN9761"});  // not found
  const std::size_t files = ws.library().files().size();
  EXPECT_TRUE(ws.open_text(screw, "GEOMETRY MODULE screw(INT n);\nBEGINMODULE\nENDMODULE\n"));
  EXPECT_EQ(ws.library().files().size(), files + 1);
  const auto a = open_marked(caller);
  const auto d = module_definition(ws, path, *a, marks.cursor);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->path, screw);
  const auto h = module_hover(ws, path, *a, marks.cursor);
  ASSERT_TRUE(h);
  EXPECT_NE(h->markdown.find("Found in " + screw), std::string::npos) << h->markdown;
  EXPECT_EQ(codes(a), std::multiset<std::string>{"4 AN9772"});  // one argument too many, by its interface
  // Edited, it is read again; the listing stays.
  EXPECT_FALSE(ws.open_text(screw, "GEOMETRY MODULE screw(INT n; INT m);\nBEGINMODULE\nENDMODULE\n"));
  EXPECT_EQ(codes(open_marked(caller)), std::multiset<std::string>{});
  // In the caller's own folder too, where it is found first.
  const std::string near = lib->path("asm/screw.RZL");
  EXPECT_TRUE(ws.open_text(near, "GEOMETRY MODULE screw();\nBEGINMODULE\nENDMODULE\n"));
  EXPECT_EQ(module_definition(ws, path, *open_marked(caller), marks.cursor)->path, near);
  // Closed, a document never saved is no file any more.
  ws.close_text(near);
  ws.close_text(screw);
  EXPECT_EQ(ws.library().files().size(), files);
  const auto after = open_marked(caller);
  EXPECT_FALSE(module_definition(ws, path, *after, marks.cursor));
  EXPECT_EQ(codes(after), std::multiset<std::string>{"4 AN9761"});
  // A document of a file on disk adds no file and, closed, takes none away.
  const std::string bolt = lib->path("Parts/Bolt.RZL");
  EXPECT_FALSE(ws.open_text(bolt, slurp(bolt)));
  ws.close_text(bolt);
  EXPECT_EQ(ws.library().files().size(), files);
}

TEST(WorkspacePaths, UrisAndPaths) {
  EXPECT_EQ(uri_path("file:///work/lib/a%20b/Bolt.RZL"), "/work/lib/a b/Bolt.RZL");
  EXPECT_EQ(uri_path("file:///work/lib/"), "/work/lib");
  EXPECT_EQ(uri_path("file:///c%3A/lib/x.RZL"), "c:/lib/x.RZL");
  EXPECT_EQ(uri_path("untitled:Untitled-1"), "");
  EXPECT_EQ(uri_path("untitled:/work/lib/new%20one.RZL"), "/work/lib/new one.RZL");  // to be saved there
  EXPECT_EQ(uri_path("file://host/share/x.RZL"), "");
  EXPECT_EQ(path_uri("/work/lib/a b/Bolt.RZL"), "file:///work/lib/a%20b/Bolt.RZL");
  EXPECT_EQ(path_uri("c:/lib/x.RZL"), "file:///c:/lib/x.RZL");
  EXPECT_EQ(uri_path(path_uri("/w/#1 ü.RZL")), "/w/#1 ü.RZL");
}

// ---- the server --------------------------------------------------------------------

// "line:column code message" of each diagnostic published (lines and
// characters from 1, as rzlc counts them in these ASCII modules).
std::set<std::string> published(const json& d) {
  std::set<std::string> out;
  for (const json& x : d["params"]["diagnostics"]) {
    if (x["code"] == "AN9991") continue;
    // A server built for Windows joins the library's paths with '\\'.
    std::string message = x["message"].get<std::string>();
    std::replace(message.begin(), message.end(), '\\', '/');
    out.insert(std::to_string(x["range"]["start"]["line"].get<int>() + 1) + ":" +
               std::to_string(x["range"]["start"]["character"].get<int>() + 1) + " " + x["code"].get<std::string>() +
               " " + message);
  }
  return out;
}

// A content change that inserts `text` at (line, character).
json inserted(int line, int character, const std::string& text) {
  const json at = {{"line", line}, {"character", character}};
  return {{"range", {{"start", at}, {"end", at}}}, {"text", text}};
}

void change(LspProcess& p, const std::string& uri, int version, const json& content_change) {
  json changes = json::array();
  changes.push_back(content_change);
  p.notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", changes}});
}

void initialize_in(LspProcess& p, const json& params) {
  json all = {{"processId", nullptr}, {"capabilities", json::object()}};
  all.update(params);
  p.request(1, "initialize", all);
  ASSERT_TRUE(p.response(1).is_object());
  p.notify("initialized");
}

TEST(LibraryServer, DiagnosticsAreWhatRzlcGivesWithTheSameLibrary) {
  LibraryDir lib;
  struct Case {
    json params;  // of initialize
    std::vector<std::string> folders;
  };
  const std::string root = lib.root().string();
  const Case cases[] = {
      {{{"workspaceFolders", {{{"uri", path_uri(root)}, {"name", "lib"}}}}}, {root}},
      {{{"rootUri", path_uri(lib.path("asm"))},
        {"initializationOptions", {{"libraryPaths", {lib.path("Parts")}}}}},
       {lib.path("asm"), lib.path("Parts")}},
      {{{"rootPath", lib.path("asm")}, {"initializationOptions", {{"rzl", {{"libraryPaths", {"../Parts/Nested"}}}}}}},
       {lib.path("asm"), lib.path("Parts/Nested")}},
  };
  for (const Case& c : cases) {
    LspProcess p;
    initialize_in(p, c.params);
    for (const char* module : {"asm/Plate.RZL", "asm/Frame.RZL"}) {
      const std::set<std::string> expected = rzlc_messages(lib, module, c.folders);
      const std::string uri = path_uri(lib.path(module));
      open(p, uri, slurp(lib.path(module)), 1);
      const json d = p.diagnostics(uri, 1);
      ASSERT_TRUE(d.is_object()) << module;
      EXPECT_EQ(published(d), expected) << module << " " << c.params.dump();
    }
  }
  // And without any folder, nothing is checked.
  LspProcess p;
  initialize_in(p, json::object());
  const std::string uri = path_uri(lib.path("asm/Plate.RZL"));
  open(p, uri, slurp(lib.path("asm/Plate.RZL")), 1);
  EXPECT_EQ(published(p.diagnostics(uri, 1)), std::set<std::string>{});
}

// The codes of the diagnostics a publishDiagnostics notification carries.
std::multiset<std::string> codes(const json& d) {
  std::multiset<std::string> out;
  for (const json& x : d["params"]["diagnostics"]) out.insert(x["code"].get<std::string>());
  return out;
}

TEST(LibraryServer, AnInterfaceChangeRechecksTheDocumentsThatPlaceIt) {
  LibraryDir lib;
  LspProcess p;
  initialize_in(p, {{"rootUri", path_uri(lib.root().string())},
                    {"capabilities", {{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}}}});
  // The server asks to be told of changed module files.
  const json reg = p.notification("client/registerCapability");
  ASSERT_TRUE(reg.is_object());
  EXPECT_EQ(reg["params"]["registrations"][0]["method"], "workspace/didChangeWatchedFiles");
  const std::string plate = path_uri(lib.path("asm/Plate.RZL"));
  const std::string frame = path_uri(lib.path("asm/Frame.RZL"));
  const std::string bolt = path_uri(lib.path("Parts/Bolt.RZL"));
  open(p, plate, slurp(lib.path("asm/Plate.RZL")), 1);
  open(p, frame, slurp(lib.path("asm/Frame.RZL")), 1);
  EXPECT_EQ(codes(p.diagnostics(plate, 1)), (std::multiset<std::string>{"AN9782", "AN9792", "AN9772", "AN9761"}));
  EXPECT_EQ(codes(p.diagnostics(frame, 1)), std::multiset<std::string>{});
  // bolt opened as it is: nobody is checked again.
  const std::string bolt_text = slurp(lib.path("Parts/Bolt.RZL"));
  open(p, bolt, bolt_text, 1);
  p.diagnostics(bolt, 1);
  // An edit that keeps the interface: nobody is checked again either.
  change(p, bolt, 2, inserted(0, 0, "! edited\n"));
  p.diagnostics(bolt, 2);
  // Now count becomes a value parameter: Plate's #3 (a constant for it) is fine.
  std::string changed = bolt_text;
  changed.replace(changed.find("VAR INT count"), 13, "INT count");
  change(p, bolt, 3, json{{"text", changed}});
  p.diagnostics(bolt, 3);
  const json again = p.notification("textDocument/publishDiagnostics",
                                    [&](const json& d) { return d["uri"] == plate; });
  ASSERT_TRUE(again.is_object());
  EXPECT_EQ(codes(again), (std::multiset<std::string>{"AN9782", "AN9772", "AN9761"}));
  // Requests are answered, and Frame (whose call still fits) was compiled again too.
  // Nothing was published for Plate before the interface changed.
  for (const json& m : p.queued())
    if (m.value("method", "") == "textDocument/publishDiagnostics") EXPECT_NE(m["params"]["uri"], plate) << m;

  // A watched file changed on disk: washer gets a third parameter.
  const fs::path washer = lib.path("Parts/Nested/WASHER.rzl");
  std::string w = slurp(washer);
  w.replace(w.find(")"), 0, "; FLOAT t := 1");
  write(washer, w);
  p.notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", path_uri(washer.string())}, {"type", 2}}}}});
  const json after = p.notification("textDocument/publishDiagnostics", [&](const json& d) {
    return d["uri"] == plate && d["diagnostics"].size() == 2;
  });
  ASSERT_TRUE(after.is_object());
  EXPECT_EQ(codes(after), (std::multiset<std::string>{"AN9782", "AN9761"}));
  // Closing bolt: the file on disk stands for it again.
  p.notify("textDocument/didClose", {{"textDocument", {{"uri", bolt}}}});
  const json closed = p.notification("textDocument/publishDiagnostics", [&](const json& d) {
    return d["uri"] == plate && d["diagnostics"].size() == 3;
  });
  ASSERT_TRUE(closed.is_object());
  EXPECT_EQ(codes(closed), (std::multiset<std::string>{"AN9782", "AN9792", "AN9761"}));
}

TEST(LibraryServer, PartRequestsThroughTheProtocol) {
  LibraryDir lib;
  LspProcess p;
  initialize_in(p, {{"rootUri", path_uri(lib.root().string())}});
  const std::string plate = path_uri(lib.path("asm/Plate.RZL"));
  open(p, plate, slurp(lib.path("asm/Plate.RZL")), 1);
  p.diagnostics(plate, 1);
  const auto ask = [&](int id, const std::string& method, int line, int character, json extra = json::object()) {
    json params = {{"textDocument", {{"uri", plate}}}, {"position", {{"line", line}, {"character", character}}}};
    params.update(extra);
    p.request(id, method, params);
    return p.response(id)["result"];
  };
  // Line 5 (from 0: 4) is "  PART(#1, bolt(n, 2.5, "brass"));".
  const json def = ask(2, "textDocument/definition", 4, 12);
  EXPECT_EQ(def["uri"], path_uri(lib.path("Parts/Bolt.RZL")));
  EXPECT_EQ(def["range"]["start"], json({{"line", 1}, {"character", 16}}));
  EXPECT_TRUE(ask(3, "textDocument/definition", 8, 11).is_null());  // nut: an object alone
  const json hover = ask(4, "textDocument/hover", 4, 12);
  EXPECT_NE(hover["contents"]["value"].get<std::string>().find("VAR INT count"), std::string::npos) << hover;
  EXPECT_EQ(hover["range"]["start"], json({{"line", 4}, {"character", 11}}));
  const json sig = ask(5, "textDocument/signatureHelp", 4, 20);
  EXPECT_EQ(sig["activeParameter"], 1);
  EXPECT_EQ(sig["signatures"][0]["parameters"].size(), 3u);
  const json refs = ask(6, "textDocument/references", 4, 12, {{"context", {{"includeDeclaration", true}}}});
  ASSERT_EQ(refs.size(), 4u) << refs;
  EXPECT_EQ(refs[0]["uri"], path_uri(lib.path("asm/Frame.RZL")));
  EXPECT_EQ(refs[1]["uri"], plate);
  EXPECT_EQ(refs[1]["range"]["start"], json({{"line", 4}, {"character", 11}}));
  // Completion after "PART(#1, " of a new line.
  change(p, plate, 2, inserted(4, 0, "  PART(#9, \n"));
  const json items = ask(7, "textDocument/completion", 4, 11)["items"];
  std::set<std::string> labels;
  for (const json& i : items) labels.insert(i["label"].get<std::string>());
  EXPECT_EQ(labels, (std::set<std::string>{"Bolt", "Frame", "NUT", "Plate", "Spacer", "WASHER"}));
}

TEST(LibraryServer, ADocumentNotSavedYetIsAModuleOfTheLibrary) {
  LibraryDir lib;
  LspProcess p;
  initialize_in(p, {{"rootUri", path_uri(lib.root().string())}});
  const std::string plate = path_uri(lib.path("asm/Plate.RZL"));
  open(p, plate, slurp(lib.path("asm/Plate.RZL")), 1);
  EXPECT_EQ(codes(p.diagnostics(plate, 1)), (std::multiset<std::string>{"AN9782", "AN9792", "AN9772", "AN9761"}));
  // Line 11 (from 0: 10) is "  PART(#7, screw(1));": no file holds screw.
  const auto on_screw = [&](int id, const std::string& method) {
    p.request(id, method, at(plate, 10, 12));
    return p.response(id)["result"];
  };
  EXPECT_TRUE(on_screw(2, "textDocument/definition").is_null());
  struct Case {
    const char* what;
    std::string uri;
  };
  const Case cases[] = {
      {"a new file in a folder not on disk either", path_uri(lib.path("Parts/New/Screw.RZL"))},
      {"an untitled document that names where it will be saved", "untitled:" + lib.path("Parts/screw.RZL")},
  };
  int id = 10;
  for (const Case& c : cases) {
    // Opened, it stands for its file: Plate is checked again and finds it.
    open(p, c.uri, "GEOMETRY MODULE screw(INT n);\nBEGINMODULE\nENDMODULE\n", 1);
    p.diagnostics(c.uri, 1);
    const json again = p.notification("textDocument/publishDiagnostics",
                                      [&](const json& d) { return d["uri"] == plate; });
    ASSERT_TRUE(again.is_object()) << c.what;
    EXPECT_EQ(codes(again), (std::multiset<std::string>{"AN9782", "AN9792", "AN9772"})) << c.what;
    const json def = on_screw(++id, "textDocument/definition");
    EXPECT_EQ(def["uri"], c.uri) << c.what << def;
    EXPECT_EQ(def["range"]["start"], json({{"line", 0}, {"character", 16}})) << c.what << def;
    const json hover = on_screw(++id, "textDocument/hover");
    EXPECT_NE(hover["contents"]["value"].get<std::string>().find("INT n"), std::string::npos) << c.what << hover;
    // Closed, it is gone, and Plate is told so.
    p.notify("textDocument/didClose", {{"textDocument", {{"uri", c.uri}}}});
    const json gone = p.notification("textDocument/publishDiagnostics", [&](const json& d) {
      return d["uri"] == plate && d["diagnostics"].size() == 4;
    });
    ASSERT_TRUE(gone.is_object()) << c.what;
    EXPECT_EQ(codes(gone), (std::multiset<std::string>{"AN9782", "AN9792", "AN9772", "AN9761"})) << c.what;
    EXPECT_TRUE(on_screw(++id, "textDocument/definition").is_null()) << c.what;
  }
}

}  // namespace
}  // namespace rzl::lsp::test
