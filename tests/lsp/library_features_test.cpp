// The features across a library, asked directly over the small library of
// tests/lsp/placing (copied to a folder of its own per test): nested
// folders, file names in mixed case, a pair of modules that place each
// other.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/inotify.h>
#include <unistd.h>

#include "annotated.h"
#include "lang/letters.h"
#include "lsp/library_features.h"

namespace rzl::lsp::test {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class LibraryFeatures : public FeatureTest {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "rzl-workspace.XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root = templ;
    fs::copy(RZL_TEST_DATA "/placing", root, fs::copy_options::recursive);
    library.add_folder(root.string());
    index.update(library, {});
  }
  void TearDown() override { fs::remove_all(root); }

  const IndexedModule& module(const std::string& relative) {
    const IndexedModule* m = index.at(library_path((root / relative).string()));
    EXPECT_NE(m, nullptr) << relative;
    static const IndexedModule none;
    return m != nullptr ? *m : none;
  }
  std::string relative(const std::string& path) const { return fs::path(path).lexically_relative(root).string(); }

  fs::path root;
  Library library;
  ModuleIndex index;
};

std::vector<std::string> names_of(const std::vector<LibrarySymbol>& symbols) {
  std::vector<std::string> out;
  for (const LibrarySymbol& s : symbols) out.push_back(s.container.empty() ? s.name : s.container + "." + s.name);
  return out;
}

TEST_F(LibraryFeatures, SymbolsAreModulesThenParametersMatchedInOrderRegardlessOfCase) {
  struct Case {
    const char* query;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"", {"bolt", "pong", "ping", "plate", "nut", "bolt.len", "bolt.dia", "pong.depth", "ping.depth", "plate.t",
            "nut.size", "nut.turns"}},
      {"BT", {"bolt"}},
      {"pn", {"pong", "ping"}},
      {"DiA", {"bolt.dia"}},
      {"dpth", {"pong.depth", "ping.depth"}},
      {"xyz", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names_of(workspace_symbols(index, c.query)), c.found) << c.query;
  // Each with the place of its name and what it is.
  const std::vector<LibrarySymbol> nut = workspace_symbols(index, "nut");
  ASSERT_EQ(nut.size(), 1u);
  EXPECT_EQ(relative(nut[0].path), "parts/Deep/nut.RZL");
  EXPECT_EQ(show(nut[0].span), "1:17-1:20");
  EXPECT_EQ(nut[0].detail, "GEOMETRY MODULE nut(FLOAT size := 6.0; INT turns := 3)");
  const std::vector<LibrarySymbol> dia = workspace_symbols(index, "dia");
  ASSERT_EQ(dia.size(), 1u);
  EXPECT_EQ(show(dia[0].span), "2:45-2:48");
  EXPECT_EQ(dia[0].kind, LibrarySymbolKind::parameter);
  // The limit cuts modules first, then parameters.
  EXPECT_EQ(names_of(workspace_symbols(index, "", 3)), (std::vector<std::string>{"bolt", "pong", "ping"}));
}

TEST_F(LibraryFeatures, AnObjectBesideItsSourceIsFoundOnceByItsSource) {
  CompileOptions options;
  options.write_object = true;
  options.object_file = (root / "BOLT.RZO").string();
  Outcome out;
  ASSERT_EQ(compile_path((root / "Bolt.RZL").string(), options, out), 0);
  ASSERT_TRUE(out.object_written);
  // An object alone in a folder of its own is found as the object.
  fs::create_directories(root / "objs");
  fs::copy_file(root / "BOLT.RZO", root / "objs" / "washer.rzo");
  Library fresh;
  fresh.add_folder(root.string());
  index.update(fresh, {});
  const std::vector<LibrarySymbol> bolts = workspace_symbols(index, "bolt");
  ASSERT_EQ(bolts.size(), 2u);  // bolt by its source, and the object named washer.rzo holding bolt
  EXPECT_EQ(relative(bolts[0].path), "Bolt.RZL");
  EXPECT_EQ(show(bolts[0].span), "2:17-2:21");
  EXPECT_EQ(relative(bolts[1].path), "objs/washer.rzo");
  EXPECT_EQ(bolts[1].span.line, 0);  // no source beside it: no place
  // The calls of bolt reach the object, which its source stands for.
  const IndexedModule* callee = resolve_call(fresh, index, "BOLT", (root / "parts/PLATE.RZL").string());
  ASSERT_NE(callee, nullptr);
  EXPECT_EQ(relative(callee->path), "Bolt.RZL");
}

std::vector<std::string> callers_of(const std::vector<CallItem>& items, const fs::path& root) {
  std::vector<std::string> out;
  for (const CallItem& i : items) {
    std::string s = fs::path(i.module->path).lexically_relative(root).string();
    for (const Span& f : i.from) s += " " + show(f);
    out.push_back(s);
  }
  return out;
}

TEST_F(LibraryFeatures, CallHierarchyAcrossFoldersAndAroundAPairThatPlacesItself) {
  EXPECT_EQ(callers_of(incoming_calls(library, index, module("Bolt.RZL")), root),
            (std::vector<std::string>{"parts/PLATE.RZL 4:12-4:16 5:12-5:16", "parts/Deep/nut.RZL 3:12-3:16"}));
  EXPECT_EQ(callers_of(outgoing_calls(library, index, module("parts/PLATE.RZL")), root),
            (std::vector<std::string>{"Bolt.RZL 4:12-4:16 5:12-5:16", "parts/Deep/nut.RZL 6:12-6:15"}));
  EXPECT_TRUE(outgoing_calls(library, index, module("Bolt.RZL")).empty());
  EXPECT_TRUE(incoming_calls(library, index, module("parts/PLATE.RZL")).empty());
  // ping and pong place each other: one level each way, no endless walk.
  EXPECT_EQ(callers_of(incoming_calls(library, index, module("cycle/ping.RZL")), root),
            (std::vector<std::string>{"cycle/Pong.RZL 4:14-4:18"}));
  EXPECT_EQ(callers_of(outgoing_calls(library, index, module("cycle/ping.RZL")), root),
            (std::vector<std::string>{"cycle/Pong.RZL 4:14-4:18"}));
  EXPECT_EQ(callers_of(incoming_calls(library, index, module("cycle/Pong.RZL")), root),
            (std::vector<std::string>{"cycle/ping.RZL 4:14-4:18"}));
  // The item at a cursor: a PART statement's module name, or the header's.
  const std::string plate = (root / "parts/PLATE.RZL").string();
  EXPECT_EQ(module_at(library, index, plate, {6, 13}), &module("parts/Deep/nut.RZL"));
  EXPECT_EQ(module_at(library, index, plate, {5, 12}), &module("Bolt.RZL"));
  EXPECT_EQ(module_at(library, index, plate, {2, 18}), &module("parts/PLATE.RZL"));
  EXPECT_EQ(module_at(library, index, plate, {4, 18}), nullptr);  // an argument
  EXPECT_EQ(module_at(library, index, plate, {3, 1}), nullptr);
}

TEST_F(LibraryFeatures, AFileReportedChangedIsReadAgainAndAnOpenDocumentStandsForItsFile) {
  const fs::path nut = root / "parts/Deep/nut.RZL";
  write_text(nut, "GEOMETRY MODULE nut(FLOAT size := 6; INT turns := 3; INT sides := 6);\n"
                  "BEGINMODULE\n  PART(#1, plate(size));\nENDMODULE\n");
  // Read again once the file is reported changed, not before.
  index.update(library, {});
  EXPECT_TRUE(workspace_symbols(index, "sides").empty());
  index.forget(nut.string());
  index.update(library, {});
  EXPECT_EQ(names_of(workspace_symbols(index, "sides")), (std::vector<std::string>{"nut.sides"}));
  EXPECT_EQ(callers_of(incoming_calls(library, index, module("Bolt.RZL")), root),
            (std::vector<std::string>{"parts/PLATE.RZL 4:12-4:16 5:12-5:16"}));
  // The open text counts, not the file's, until the document closes.
  const auto open_text = analyse("GEOMETRY MODULE nut(FLOAT width);\nBEGINMODULE\n  PART(#1, ping(1));\nENDMODULE\n", 2, 0);
  const std::vector<OpenModule> open{{nut.string(), open_text}};
  index.update(library, open);
  EXPECT_EQ(names_of(workspace_symbols(index, "width")), (std::vector<std::string>{"nut.width"}));
  EXPECT_TRUE(workspace_symbols(index, "sides").empty());
  EXPECT_EQ(callers_of(incoming_calls(library, index, module("cycle/ping.RZL")), root),
            (std::vector<std::string>{"cycle/Pong.RZL 4:14-4:18", "parts/Deep/nut.RZL 3:12-3:16"}));
  index.update(library, {});
  EXPECT_EQ(names_of(workspace_symbols(index, "sides")), (std::vector<std::string>{"nut.sides"}));
  // A file taken out of the library is forgotten.
  fs::remove(root / "cycle/Pong.RZL");
  Library fresh;
  fresh.add_folder(root.string());
  index.update(fresh, {});
  EXPECT_TRUE(workspace_symbols(index, "pong").empty());
  EXPECT_TRUE(incoming_calls(fresh, index, module("cycle/ping.RZL")).empty());
}

// Read ahead a file at a time, the index holds nothing until updated, then
// holds the files as they were read ahead; an open document's file is left
// to its analysis (here: read by the update, after it changed).
TEST_F(LibraryFeatures, FilesReadAheadAreTheOnesAnUpdateFinds) {
  ModuleIndex ahead;
  const fs::path nut = root / "parts/Deep/nut.RZL";
  const std::vector<std::string> open{library_path(nut.string())};
  std::size_t steps = 1;
  while (ahead.read_ahead(library, open, 1)) ++steps;
  EXPECT_EQ(steps, library.files().size());
  EXPECT_FALSE(ahead.read_ahead(library, open, 1));
  EXPECT_TRUE(ahead.modules().empty());
  EXPECT_EQ(ahead.at(library_path((root / "Bolt.RZL").string())), nullptr);
  write_text(root / "Bolt.RZL", "GEOMETRY MODULE bolt(FLOAT len := 20; FLOAT dia := 5; FLOAT xtra);\nBEGINMODULE\nENDMODULE\n");
  write_text(nut, "GEOMETRY MODULE nut(FLOAT size := 6; INT turns := 3; INT sides := 6);\n"
                  "BEGINMODULE\n  PART(#1, plate(size));\nENDMODULE\n");
  ahead.update(library, {});
  EXPECT_TRUE(workspace_symbols(ahead, "xtra").empty());
  EXPECT_EQ(names_of(workspace_symbols(ahead, "sides")), (std::vector<std::string>{"nut.sides"}));
  std::vector<std::string> expected = names_of(workspace_symbols(index, ""));
  expected.push_back("nut.sides");
  EXPECT_EQ(names_of(workspace_symbols(ahead, "")), expected);
  // Reported changed, a file is read ahead again.
  ahead.forget((root / "Bolt.RZL").string());
  while (ahead.read_ahead(library, open, 1)) {
  }
  ahead.update(library, {});
  EXPECT_EQ(names_of(workspace_symbols(ahead, "xtra")), (std::vector<std::string>{"bolt.xtra"}));
}

// Reading a library, ahead or on an update, only reads it: no file (not
// even one made and removed again, such as a compile's log) appears in
// any of its folders.
TEST_F(LibraryFeatures, ReadingTheLibraryCreatesNoFileInIt) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, root.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_directory()) ASSERT_GE(inotify_add_watch(watch, e.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  ModuleIndex ahead;
  while (ahead.read_ahead(library, {}, 1)) {
  }
  ahead.update(library, {});
  ModuleIndex fresh;
  fresh.update(library, {});
  EXPECT_FALSE(fresh.modules().empty());
  alignas(inotify_event) char events[4096];
  const ssize_t got = read(watch, events, sizeof events);
  std::string created;
  for (ssize_t at = 0; at < got;) {
    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
    if (e->len > 0) created += std::string(e->name) + " ";
    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
  }
  close(watch);
  EXPECT_LE(got, 0) << "created: " << created;
}

// An update that finds the listing, the open documents and their analyses
// as it left them does nothing more; any change of them, a file reported
// changed and a listing taken anew by read_ahead make it read again.
TEST_F(LibraryFeatures, AnIndexStaysCurrentUntilItsInputsChange) {
  EXPECT_TRUE(index.current(library, {}));
  const fs::path nut = root / "parts/Deep/nut.RZL";
  const auto open_text = analyse("GEOMETRY MODULE nut(FLOAT width);\nBEGINMODULE\nENDMODULE\n", 2, 0);
  const std::vector<OpenModule> open{{nut.string(), open_text}};
  EXPECT_FALSE(index.current(library, open));
  index.update(library, open);
  EXPECT_TRUE(index.current(library, open));
  EXPECT_EQ(names_of(workspace_symbols(index, "width")), (std::vector<std::string>{"nut.width"}));
  // Another analysis of the same document.
  const auto edited = analyse("GEOMETRY MODULE nut(FLOAT wide);\nBEGINMODULE\nENDMODULE\n", 2, 0);
  const std::vector<OpenModule> open_edited{{nut.string(), edited}};
  EXPECT_FALSE(index.current(library, open_edited));
  index.update(library, open_edited);
  EXPECT_EQ(names_of(workspace_symbols(index, "wide")), (std::vector<std::string>{"nut.wide"}));
  index.update(library, {});
  EXPECT_TRUE(workspace_symbols(index, "wide").empty());
  // A file reported changed.
  write_text(root / "Bolt.RZL", "GEOMETRY MODULE bolt(FLOAT xtra);\nBEGINMODULE\nENDMODULE\n");
  index.forget((root / "Bolt.RZL").string());
  EXPECT_FALSE(index.current(library, {}));
  index.update(library, {});
  EXPECT_EQ(names_of(workspace_symbols(index, "xtra")), (std::vector<std::string>{"bolt.xtra"}));
  // A new file, listed by read_ahead before the update comes.
  write_text(root / "washer.RZL", "GEOMETRY MODULE washer(FLOAT hole);\nBEGINMODULE\nENDMODULE\n");
  library.relist();
  while (index.read_ahead(library, {}, 1)) {
  }
  EXPECT_FALSE(index.current(library, {}));
  index.update(library, {});
  EXPECT_TRUE(index.current(library, {}));
  EXPECT_EQ(names_of(workspace_symbols(index, "hole")), (std::vector<std::string>{"washer.hole"}));
}

TEST_F(LibraryFeatures, InlayHintsNameEachArgumentsParameterAndTheDefaultsLeftOut) {
  // «» marks where a hint goes, in order.
  const auto a = analyse_marked(
      "GEOMETRY MODULE asm(FLOAT t := 2);\n"
      "BEGINMODULE\n"
      "  PART(#1, bolt(«»25, «»t * 2), LEVEL = 3);\n"
      "  PART(#2, NUT(«»t«»));\n"
      "  PART(#3, missing(1));\n"
      "  PART(#4, Bolt(«»1, , 4));\n"
      "  PART(#5, ping(«»1, 2));\n"
      "ENDMODULE\n");
  const std::string path = (root / "parts" / "asm.RZL").string();
  std::vector<InlayHint> hints = inlay_hints(library, *a, path, 1, 100, true);
  const std::vector<std::string> labels{"len:", "dia:", "size:", ", turns := 3", "len:", "depth:"};
  ASSERT_EQ(hints.size(), labels.size());
  ASSERT_EQ(marks.spans.size(), labels.size());
  for (std::size_t i = 0; i < hints.size(); ++i) {
    EXPECT_EQ(hints[i].label, labels[i]) << i;
    EXPECT_EQ(show(span_on_line(hints[i].at.line, hints[i].at.column, hints[i].at.column)), show(marks.spans[i])) << i;
  }
  EXPECT_EQ(hints[1].tooltip, "FLOAT dia := 5.0 > \"Diameter\" (parameter 2 of bolt)");
  EXPECT_TRUE(hints[3].is_default);
  // Without the defaults, without a library, outside the lines asked for.
  hints = inlay_hints(library, *a, path, 1, 100, false);
  EXPECT_EQ(hints.size(), 5u);
  EXPECT_TRUE(std::none_of(hints.begin(), hints.end(), [](const InlayHint& h) { return h.is_default; }));
  Library none;
  EXPECT_TRUE(inlay_hints(none, *a, path, 1, 100, true).empty());
  hints = inlay_hints(library, *a, path, 4, 6, true);
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_EQ(hints[0].label, "size:");
}

TEST_F(LibraryFeatures, InlayHintsOfAllLeftOutAndOfACallOverLines) {
  const auto a = analyse_marked(
      "GEOMETRY MODULE asm();\n"
      "BEGINMODULE\n"
      "  PART(#1, nut());\n"
      "  PART(#2, bolt(1,\n"
      "    2 + SQRT(4)));\n"
      "ENDMODULE\n");
  const std::vector<InlayHint> hints = inlay_hints(library, *a, (root / "asm.RZL").string(), 1, 100, true);
  std::vector<std::string> shown;
  for (const InlayHint& h : hints) shown.push_back(std::to_string(h.at.line) + ":" + std::to_string(h.at.column) + " " + h.label);
  EXPECT_EQ(shown, (std::vector<std::string>{"3:16 size := 6.0", "3:16 , turns := 3", "4:17 len:", "5:5 dia:"}));
}

// `text` with every span replaced by `with` (spans on one line each, in
// text order).
std::string apply(std::string text, const std::vector<Span>& spans, const std::string& with) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    const std::size_t at = starts.at(it->line - 1) + static_cast<std::size_t>(it->column - 1);
    text.replace(at, static_cast<std::size_t>(it->end_column - it->column), with);
  }
  return text;
}

std::vector<std::uint8_t> object_of(const std::string& text) {
  CompileOptions options;
  options.want_object = true;
  Outcome out;
  compile_text(text, options, out);
  EXPECT_EQ(out.error_count, 0) << text;
  return out.object;
}

TEST_F(LibraryFeatures, RenameOfAModuleEditsItsHeaderAndEveryCallAndTheObjectsDifferOnlyInTheName) {
  const std::string plate = (root / "parts/PLATE.RZL").string();
  const IndexedModule* bolt = module_at(library, index, plate, {5, 13});  // BOLT(t)
  ASSERT_NE(bolt, nullptr);
  const ModuleRename r = rename_module(library, index, *bolt, "stud");
  ASSERT_EQ(r.refusal, "");
  std::vector<std::string> edits;
  for (const FileEdits& f : r.files) {
    std::string s = relative(f.path);
    for (const Span& sp : f.spans) s += " " + show(sp);
    edits.push_back(s);
  }
  EXPECT_EQ(edits, (std::vector<std::string>{"Bolt.RZL 2:17-2:21", "parts/PLATE.RZL 4:12-4:16 5:12-5:16",
                                             "parts/Deep/nut.RZL 3:12-3:16"}));
  // Every module compiles to the object it did, but for the name's bytes.
  for (const FileEdits& f : r.files) {
    const std::string before_text = read_text(f.path);
    std::vector<std::uint8_t> before = object_of(before_text);
    const std::vector<std::uint8_t> after = object_of(apply(before_text, f.spans, r.new_text));
    ASSERT_EQ(before.size(), after.size()) << f.path;
    int replaced = 0;
    for (std::size_t i = 0; i + 4 <= before.size(); ++i) {
      if (!lang_same_name(std::string_view(reinterpret_cast<const char*>(&before[i]), 4), "bolt")) continue;
      std::copy(after.begin() + static_cast<std::ptrdiff_t>(i), after.begin() + static_cast<std::ptrdiff_t>(i + 4),
                before.begin() + static_cast<std::ptrdiff_t>(i));
      EXPECT_TRUE(lang_same_name(std::string_view(reinterpret_cast<const char*>(&after[i]), 4), "stud"));
      ++replaced;
    }
    EXPECT_GT(replaced, 0) << f.path;
    EXPECT_TRUE(before == after) << f.path;
  }
}

TEST_F(LibraryFeatures, RenameOfAModuleIsRefusedWhereItCannotWork) {
  const IndexedModule& bolt = module("Bolt.RZL");
  struct Case {
    const char* new_name;
    const char* refusal;
  };
  const Case cases[] = {
      {"Plate", "is the name of the module in"},
      {"len", "len is already declared in bolt"},
      {"ENDIF", "ENDIF is a reserved word"},
      {"longername1", "longername1 is longer than a module name may be (10 characters)"},
      {"VEC", "VEC is the name of a built-in routine or variable"},
      {"2nd", "2nd is no name"},
  };
  for (const Case& c : cases) {
    const ModuleRename r = rename_module(library, index, bolt, c.new_name);
    EXPECT_NE(r.refusal.find(c.refusal), std::string::npos) << c.new_name << ": " << r.refusal;
    EXPECT_TRUE(r.files.empty());
  }
  // Its own name in another case is no collision.
  EXPECT_EQ(rename_module(library, index, bolt, "BOLT").refusal, "");
  // A call by a STRING constant is listed, not edited.
  write_text(root / "strung.RZL", "GEOMETRY MODULE strung();\nCONSTANT STRING which = \"bolt\";\nBEGINMODULE\n"
                                  "  PART(#1, which, (1));\nENDMODULE\n");
  Library fresh;
  fresh.add_folder(root.string());
  index.update(fresh, {});
  const ModuleRename r = rename_module(fresh, index, module("Bolt.RZL"), "stud");
  ASSERT_EQ(r.refusal, "");
  ASSERT_EQ(r.by_string.size(), 1u);
  EXPECT_EQ(relative(r.by_string[0]), "strung.RZL");
}

}  // namespace
}  // namespace rzl::lsp::test
