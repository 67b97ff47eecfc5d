// Hover, completion, signature help, definition, references and the
// outline, asked of rzl-lsp through pipes.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "lsp_process.h"

namespace rzl::lsp::test {
namespace {

// Drives the language server as a client would: it opens small modules, sends requests by line and
// character, and compares the JSON answers. Tests on the Features fixture start from MODULE_TEXT,
// opened and found to compile without diagnostics, and their positions are columns counted in that
// text, so an edit to it shifts the expected numbers. Tests that need other text at the start,
// other settings or the raw handshake run their own LspProcess. Within a test the steps build on
// each other, since edits and settings stay in force on that server.
const std::string URI = "file:///work/feat.RZL";

// Lines from 0, as the protocol counts them.
const char* const MODULE_TEXT =
    "GEOMETRY MODULE feat(FLOAT r := 10 > \"Radius\";\n"  // 0
    "  VAR INT n);\n"                                       // 1
    "CONSTANT FLOAT half = 0.5;\n"                          // 2
    "VECTOR p;\n"                                           // 3
    "FLOAT f;\n"                                            // 4
    "BEGINMODULE\n"                                         // 5
    "  p := VEC(0, 0, 0);\n"                                // 6
    "  ARC_1POS(#1, p, r * half : PEN = 2);\n"              // 7
    "  IF n > 0 THEN\n"                                     // 8
    "    GOTO done;\n"                                      // 9
    "  ENDIF;\n"                                            // 10
    "  f := SIN(half);\n"                                   // 11
    "  SET(PEN = 1);\n"                                     // 12
    "done: ;\n"                                             // 13
    "ENDMODULE\n";                                          // 14

// GoogleTest builds a new fixture object for each test, so each starts with its own server and an
// unedited text, and an edit made in one test cannot reach another.
class Features : public ::testing::Test {
 protected:
  // The handshake comes first, then the text, then its diagnostics. A failed ASSERT here keeps the
  // test body from running, so no position is checked against a text that did not compile.
  void SetUp() override {
    initialize(p);
    open(p, URI, MODULE_TEXT);
    const json d = p.diagnostics(URI, 1);
    ASSERT_TRUE(d.is_object());
    ASSERT_EQ(d["params"]["diagnostics"], json::array()) << "the fixture compiles cleanly";
  }
  // Sends one request at a position and hands back its result. The keys of extra are merged into
  // the top level of the parameters, which is how references gets its "context". An answer without
  // "result" is recorded as a failure and gives null, while a result that is itself null passes
  // and means the server found nothing.
  json ask(const std::string& method, int line, int character, json extra = json::object()) {
    json params = at(URI, line, character);
    params.update(extra);
    p.request(++id, method, params);
    const json r = p.response(id);
    EXPECT_TRUE(r.contains("result")) << method << " " << r;
    return r.value("result", json());
  }
  // Gives "" when there is no hover, so a caller looking for some text in it fails with a readable
  // message instead of reading a field of null.
  std::string hover_text(int line, int character) {
    const json h = ask("textDocument/hover", line, character);
    return h.is_object() ? h["contents"]["value"].get<std::string>() : "";
  }
  // Indexes the items by label, so a test can ask for a name without regard to order. If a label
  // came twice, the later item would replace the earlier.
  std::map<std::string, json> completion(int line, int character) {
    std::map<std::string, json> items;
    // The whole answer is kept in a local: a loop straight over ask(...)["items"] would, before
    // C++23, walk an element of a temporary already destroyed.
    const json answer = ask("textDocument/completion", line, character);
    for (const json& item : answer["items"]) items[item["label"]] = item;
    return items;
  }
  LspProcess p;
  // Raised before use, so the first request is 11. The tests that number their own requests on
  // this server begin at 50 or above and do not use ask.
  int id = 10;
};

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST_F(Features, HoverOnDeclaredNames) {
  struct Case {
    int line, character;
    const char* shows;
  };
  const Case cases[] = {
      {7, 18, "FLOAT r := 10.0 > \"Radius\""},  // a parameter at a use
      {0, 27, "FLOAT r := 10.0 > \"Radius\""},  // ... at its declaration
      {8, 5, "VAR INT n"},
      {7, 23, "CONSTANT FLOAT half = 0.5"},
      {6, 2, "VECTOR p"},
      {9, 10, "defined on line 14"},        // the label
      {7, 12, "defined on line 8"},         // #1
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(contains(hover_text(c.line, c.character), c.shows)) << c.line << ":" << c.character << " "
                                                                    << hover_text(c.line, c.character);
  }
  // Blank space and keywords have no hover.
  EXPECT_TRUE(ask("textDocument/hover", 6, 0).is_null());
}

// Float literals are the numbers written, and constants fold from them:
// 1.5E3 * 3.5 is 5250 exactly.
TEST_F(Features, HoverShowsFloatsAsWritten) {
  const std::string uri = "file:///work/floats.RZL";
  open(p, uri,
       "GEOMETRY MODULE floats(FLOAT a := 3.5 > \"A\"; FLOAT b := 0.7 > \"B\");\n"  // 0
       "CONSTANT FLOAT big = 1.5E3 * 3.5;\n"                                           // 1
       "FLOAT f;\n"                                                                    // 2
       "BEGINMODULE\n"                                                                 // 3
       "  f := a + b + big;\n"                                                         // 4
       "ENDMODULE\n");
  const json d = p.diagnostics(uri, 1);
  ASSERT_TRUE(d.is_object());
  ASSERT_EQ(d["params"]["diagnostics"], json::array());
  const auto hover = [&](int character) {
    p.request(++id, "textDocument/hover", at(uri, 4, character));
    const json h = p.response(id)["result"];
    return h.is_object() ? h["contents"]["value"].get<std::string>() : "";
  };
  EXPECT_TRUE(contains(hover(7), "FLOAT a := 3.5 > \"A\"")) << hover(7);
  // 0.7 has no exact binary form, so this fails if the stored value is printed with more digits
  // than the source had.
  EXPECT_TRUE(contains(hover(11), "FLOAT b := 0.7 > \"B\"")) << hover(11);
  EXPECT_TRUE(contains(hover(16), "CONSTANT FLOAT big = 5250.0")) << hover(16);
}

TEST_F(Features, HoverOnRoutines) {
  // Column 4 is inside ARC_1POS, which starts at 2. The signature shows the identity as #n, not
  // the #1 of this call.
  const std::string arc = hover_text(7, 4);
  EXPECT_TRUE(contains(arc, "ARC_1POS(#n, VECTOR, FLOAT")) << arc;
  EXPECT_TRUE(contains(arc, "Named parameters")) << arc;
  EXPECT_TRUE(contains(arc, "PEN")) << arc;
  // A function that folds at compile time says what it computes.
  const std::string sin = hover_text(11, 8);
  EXPECT_TRUE(contains(sin, "Computes")) << sin;
  EXPECT_TRUE(contains(sin, ": FLOAT")) << sin;
}

TEST_F(Features, DefinitionAndReferences) {
  struct Case {
    int line, character;
    int def_line, def_character;
  };
  for (const Case c : {Case{7, 23, 2, 15}, Case{9, 10, 13, 0}, Case{8, 5, 1, 10}, Case{11, 2, 4, 6}}) {
    const json d = ask("textDocument/definition", c.line, c.character);
    ASSERT_TRUE(d.is_object()) << c.line << ":" << c.character << d;
    EXPECT_EQ(d["uri"], URI);
    EXPECT_EQ(d["range"]["start"], (json{{"line", c.def_line}, {"character", c.def_character}})) << d;
  }
  EXPECT_TRUE(ask("textDocument/definition", 7, 4).is_null());  // a routine: built in
  // p: declared on line 3, used on lines 6 and 7.
  const json refs = ask("textDocument/references", 3, 7, {{"context", {{"includeDeclaration", true}}}});
  std::vector<int> lines;
  for (const json& r : refs) lines.push_back(r["range"]["start"]["line"]);
  // Sorted first, so this check does not depend on the order in which the server lists the places.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<int>{3, 6, 7}));
  const json uses = ask("textDocument/references", 3, 7, {{"context", {{"includeDeclaration", false}}}});
  EXPECT_EQ(uses.size(), 2u);
}

TEST(FeaturesByName, AnySpellingOfANameAndEveryIdentityFindTheirDeclaration) {
  const std::string uri = "file:///work/spell.RZL";
  const std::string text =
      "GEOMETRY MODULE spell();\n"                         // 0
      "FLOAT Width;\n"                                     // 1
      "BEGINMODULE\n"                                      // 2
      "  width := 2;\n"                                    // 3
      "  LIN_FREE(#4, VEC(0, 0, 0), VEC(WIDTH, 0, 0));\n"  // 4
      "  PART(#5, other(#4));\n"                           // 5
      "ENDMODULE\n";                                       // 6
  LspProcess p;
  initialize(p);
  open(p, uri, text);
  ASSERT_EQ(p.diagnostics(uri, 1)["params"]["diagnostics"], json::array());
  // Like the fixture's ask, but this test has no fixture, so the caller passes the request number
  // and the document is the one opened here.
  const auto ask = [&](int id, const std::string& method, int line, int character, json extra = json::object()) {
    json params = at(uri, line, character);
    params.update(extra);
    p.request(id, method, params);
    return p.response(id)["result"];
  };
  struct Case {
    int line, character;
    int def_line, def_character;
  };
  int id = 10;
  for (const Case c : {Case{3, 3, 1, 6}, Case{4, 34, 1, 6}, Case{5, 18, 4, 11}, Case{1, 8, 1, 6}}) {
    const json d = ask(++id, "textDocument/definition", c.line, c.character);
    ASSERT_TRUE(d.is_object()) << c.line << ":" << c.character << d;
    EXPECT_EQ(d["range"]["start"], (json{{"line", c.def_line}, {"character", c.def_character}})) << d;
  }
  const json hover = ask(++id, "textDocument/hover", 4, 35);
  ASSERT_TRUE(hover.is_object());
  // The hover shows the name as declared, while its range marks the word under the cursor: WIDTH
  // covers columns 33 to 37, and the end, 38, is exclusive.
  EXPECT_NE(hover["contents"]["value"].get<std::string>().find("FLOAT Width"), std::string::npos) << hover;
  EXPECT_EQ(hover["range"]["start"], (json{{"line", 4}, {"character", 33}}));
  EXPECT_EQ(hover["range"]["end"], (json{{"line", 4}, {"character", 38}}));
  // Width in every spelling, the declaration left out; #4 where PART uses it.
  std::vector<std::pair<int, int>> places;
  for (const json& r : ask(++id, "textDocument/references", 1, 6, {{"context", {{"includeDeclaration", false}}}}))
    places.emplace_back(r["range"]["start"]["line"], r["range"]["start"]["character"]);
  // Not sorted, so here the server must list the places in text order.
  EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{3, 2}, {4, 33}}));
  places.clear();
  for (const json& r : ask(++id, "textDocument/references", 4, 12, {{"context", {{"includeDeclaration", true}}}}))
    places.emplace_back(r["range"]["start"]["line"], r["range"]["start"]["character"]);
  // The range of an identity begins at its '#': the cursor was on the 4 at column 12, the place
  // found starts at 11.
  EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{4, 11}, {5, 17}}));
  // A word that names nothing declared, and a keyword.
  EXPECT_TRUE(ask(++id, "textDocument/definition", 5, 11).is_null());
  EXPECT_TRUE(ask(++id, "textDocument/definition", 2, 3).is_null());
}

TEST_F(Features, OutlineOfTheModule) {
  p.request(50, "textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}});
  const json s = p.response(50)["result"];
  ASSERT_EQ(s.size(), 1u) << s;
  EXPECT_EQ(s[0]["name"], "feat");
  EXPECT_EQ(s[0]["kind"], 2);  // Module
  std::map<std::string, int> kinds;
  for (const json& c : s[0]["children"]) kinds[c["name"]] = c["kind"];
  // LSP's SymbolKind numbers: 26 is TypeParameter, used for module parameters, 14 Constant, 13
  // Variable and 20 Key, used for the label. The maps must be equal, so the identity #1 may not
  // appear as a symbol.
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"r", 26}, {"n", 26}, {"half", 14}, {"p", 13}, {"f", 13}, {"done", 20}}));
  // Asked again for the same text: the same answer; after a change, the new one.
  p.request(51, "textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}});
  EXPECT_EQ(p.response(51)["result"], s);
  // Start and end are the same, so the text is inserted before "FLOAT f;" and every line from
  // there on moves down by one. The edits below count lines in this changed text.
  p.notify("textDocument/didChange",
           {{"textDocument", {{"uri", URI}, {"version", 2}}},
            {"contentChanges", {{{"range", {{"start", {{"line", 4}, {"character", 0}}}, {"end", {{"line", 4}, {"character", 0}}}}},
                                 {"text", "INT added;\n"}}}}});
  p.request(52, "textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}});
  const json changed = p.response(52)["result"];
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["children"].size(), s[0]["children"].size() + 1) << changed;
  // An edit in the body leaves the outline as it was.
  const auto edit = [&](int version, int line, int from, int to, const std::string& text) {
    p.notify("textDocument/didChange",
             {{"textDocument", {{"uri", URI}, {"version", version}}},
              {"contentChanges", {{{"range", {{"start", {{"line", line}, {"character", from}}},
                                             {"end", {{"line", line}, {"character", to}}}}},
                                   {"text", text}}}}});
  };
  edit(3, 7, 0, 0, " ");
  p.request(53, "textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}});
  EXPECT_EQ(p.response(53)["result"], changed);
  // A character of two UTF-16 units for one of one before n: the compiler
  // places stay, the protocol's columns move.
  edit(4, 1, 0, 1, "\xF0\x9F\x98\x80");
  p.request(54, "textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}});
  const json moved = p.response(54)["result"];
  ASSERT_EQ(moved.size(), 1u);
  // Finds the column of a child's name by its selection range, or -1 if the outline has no such
  // child.
  const auto start_of = [](const json& outline, const std::string& name) {
    for (const json& c : outline[0]["children"]) {
      if (c["name"] == name) return c["selectionRange"]["start"]["character"].get<int>();
    }
    return -1;
  };
  EXPECT_EQ(start_of(moved, "n"), start_of(changed, "n") + 1) << moved;
  EXPECT_EQ(start_of(moved, "half"), start_of(changed, "half"));
}

TEST_F(Features, OutlineLeavesOutWhatIsEmpty) {
  // A module that declares nothing: no "children", the fields LSP requires
  // and the module's header as detail.
  const std::string uri = "file:///work/empty.RZL";
  // The header has no parameter list either, so nothing in this text could become a child.
  open(p, uri, "GEOMETRY MODULE empty;\nBEGINMODULE\nENDMODULE\n");
  ASSERT_TRUE(p.diagnostics(uri, 1).is_object());
  p.request(60, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}});
  const json s = p.response(60)["result"];
  ASSERT_EQ(s.size(), 1u) << s;
  EXPECT_EQ(s[0]["name"], "empty");
  EXPECT_FALSE(s[0].contains("children")) << s;
  for (const char* key : {"name", "kind", "range", "selectionRange", "detail"}) EXPECT_TRUE(s[0].contains(key)) << key;
}

TEST_F(Features, CompletionFitsThePlace) {
  // In the body, after "p := ".
  auto items = completion(6, 7);
  ASSERT_TRUE(items.count("VEC"));
  // LSP's CompletionItemKind 3 is Function, and the 21 below is Constant.
  EXPECT_EQ(items["VEC"]["kind"], 3);
  EXPECT_TRUE(contains(items["VEC"]["detail"], "VEC(FLOAT, FLOAT")) << items["VEC"];
  EXPECT_TRUE(items.count("half") && items["half"]["kind"] == 21);
  // An expression goes here: no keyword.
  EXPECT_FALSE(items.count("IF") || items.count("THEN") || items.count("ENDFOR"));
  EXPECT_FALSE(items.count("BEGINMODULE"));
  // A statement starts here, inside an IF: what may start or end one.
  items = completion(9, 4);
  EXPECT_TRUE(items.count("IF") && items.count("GOTO") && items.count("ELSE") && items.count("ENDIF"));
  EXPECT_FALSE(items.count("ENDFOR") || items.count("ENDMODULE") || items.count("THEN") || items.count("DO"));
  // Fails only if CIR_1POS is offered without ARC_1POS. It holds when both are offered and also
  // when neither is.
  EXPECT_FALSE(items.count("CIR_1POS") && !items.count("ARC_1POS"));
  // In the declarations: declaration keywords, no statements, no routines.
  items = completion(4, 0);
  // BEGINMODULE belongs here because it is the word that ends the declarations.
  EXPECT_TRUE(items.count("CONSTANT") && items.count("VECTOR") && items.count("BEGINMODULE"));
  EXPECT_FALSE(items.count("IF"));
  EXPECT_FALSE(items.count("ARC_1POS"));
  // Inside a comment or a string: nothing.
  EXPECT_TRUE(ask("textDocument/completion", 0, 42)["items"].empty());
}

TEST_F(Features, CompletionOfNamedParameters) {
  // After ':' in a geometry statement: the named parameters of ARC_1POS.
  auto items = completion(7, 29);
  ASSERT_TRUE(items.count("PEN")) << items.size();
  // CompletionItemKind 10 is Property, which sets a named parameter apart from the functions and
  // constants above.
  EXPECT_EQ(items["PEN"]["kind"], 10);
  EXPECT_TRUE(items.count("AFONT"));
  EXPECT_FALSE(items.count("LFONT"));  // a line's font: not an arc's
  EXPECT_FALSE(items.count("VEC"));
  // Inside SET(...).
  items = completion(12, 6);
  // SET is not tied to one kind of geometry, so LFONT, refused for the arc above, is offered here.
  EXPECT_TRUE(items.count("PEN") && items.count("LFONT"));
  EXPECT_FALSE(items.count("IF"));
}

TEST_F(Features, SignatureHelpCountsArguments) {
  struct Case {
    int line, character;
    int active;
  };
  for (const Case c : {Case{7, 11, 0}, Case{7, 15, 1}, Case{7, 18, 2}, Case{6, 14, 1}, Case{6, 17, 2}}) {
    const json h = ask("textDocument/signatureHelp", c.line, c.character);
    ASSERT_TRUE(h.is_object()) << c.line << ":" << c.character;
    EXPECT_EQ(h["activeParameter"], c.active) << c.line << ":" << c.character << h;
    const std::string label = h["signatures"][0]["label"];
    // The parameter names its part of the signature by a pair of offsets, start and end, into the
    // label. An end past the label's length would leave the client nothing valid to highlight.
    const json range = h["signatures"][0]["parameters"][c.active]["label"];
    EXPECT_LE(range[1].get<int>(), static_cast<int>(label.size()));
  }
  EXPECT_TRUE(ask("textDocument/signatureHelp", 6, 4).is_null());  // outside any call
}

TEST(FeaturesByModuleType, DrawingModulesGetTheirRoutines) {
  LspProcess p;
  initialize(p);
  open(p, URI, "DRAWING MODULE d();\nBEGINMODULE\n  \nENDMODULE\n");
  p.diagnostics(URI, 1);
  p.request(2, "textDocument/completion", at(URI, 2, 2));
  std::set<std::string> labels;
  const json answer = p.response(2);
  for (const json& item : answer["result"]["items"]) labels.insert(item["label"]);
  EXPECT_FALSE(labels.count("CUR_PROJ"));  // GEOMETRY only
  EXPECT_TRUE(labels.count("CUR_FREE"));
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

TEST_F(Features, FoldingAndSelectionRangesAsLsp317HasThem) {
  p.request(60, "textDocument/foldingRange", {{"textDocument", {{"uri", URI}}}});
  const json folds = p.response(60)["result"];
  // Lines from 0: the parameter list (0-1), the declarations (2-4), the
  // body (5-13), the IF branch (8-9).
  std::set<std::tuple<int, int, std::string>> got;
  for (const json& f : folds) {
    got.insert({f["startLine"].get<int>(), f["endLine"].get<int>(), f["kind"].get<std::string>()});
  }
  EXPECT_EQ(got, (std::set<std::tuple<int, int, std::string>>{
                     {0, 1, "region"}, {2, 4, "region"}, {5, 13, "region"}, {8, 9, "region"}}))
      << folds;
  // On r in ARC_1POS's arguments: r, the argument list, the statement,
  // the body, the text, each holding the one before.
  p.request(61, "textDocument/selectionRange",
            {{"textDocument", {{"uri", URI}}}, {"positions", json::array({json{{"line", 7}, {"character", 18}}})}});
  const json r = p.response(61)["result"];
  ASSERT_EQ(r.size(), 1u);
  std::vector<json> chain;
  // Follows the "parent" links outwards until a range has none, so chain[0] is the innermost range
  // and the last one the whole text.
  for (const json* x = &r[0]; x != nullptr; x = x->contains("parent") ? &(*x)["parent"] : nullptr) {
    chain.push_back((*x)["range"]);
  }
  ASSERT_EQ(chain.size(), 5u) << r;
  EXPECT_EQ(chain[0], (json{{"start", {{"line", 7}, {"character", 18}}}, {"end", {{"line", 7}, {"character", 19}}}}));
  // Column 10 is the opening bracket, so the argument list includes its brackets.
  EXPECT_EQ(chain[1]["start"], (json{{"line", 7}, {"character", 10}}));
  // The statement runs from ARC_1POS at column 2 through its ';' at column 37. The end, 38, is
  // exclusive.
  EXPECT_EQ(chain[2], (json{{"start", {{"line", 7}, {"character", 2}}}, {"end", {{"line", 7}, {"character", 38}}}}));
  EXPECT_EQ(chain[3]["start"], (json{{"line", 5}, {"character", 0}}));
  EXPECT_EQ(chain[4]["start"], (json{{"line", 0}, {"character", 0}}));
  // A malformed position is refused.
  p.request(62, "textDocument/selectionRange", {{"textDocument", {{"uri", URI}}}, {"positions", json::array({json{{"line", -1}}})}});
  // -32602 is JSON-RPC's code for invalid parameters. The position sent has a negative line and no
  // character at all.
  EXPECT_EQ(p.response(62)["error"]["code"], -32602);
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

TEST_F(Features, RenameAsAWorkspaceEditOrAFailedRequest) {
  // half: declared on line 2, used on lines 7 and 11.
  p.request(70, "textDocument/prepareRename", at(URI, 11, 12));
  const json prepared = p.response(70)["result"];
  EXPECT_EQ(prepared["placeholder"], "half");
  // The cursor was on the second letter of half; the range offered for renaming starts at its
  // first, column 11.
  EXPECT_EQ(prepared["range"]["start"], (json{{"line", 11}, {"character", 11}}));
  json params = at(URI, 11, 12);
  params["newName"] = "halb";
  p.request(71, "textDocument/rename", params);
  const json edit = p.response(71)["result"];
  ASSERT_TRUE(edit["changes"].contains(URI)) << edit;
  std::vector<int> lines;
  for (const json& e : edit["changes"][URI]) {
    EXPECT_EQ(e["newText"], "halb");
    lines.push_back(e["range"]["start"]["line"]);
  }
  // Compared without sorting, so the edits must come in text order, the declaration first and each
  // place once.
  EXPECT_EQ(lines, (std::vector<int>{2, 7, 11}));
  // Refused: the name of another declaration, a built-in routine.
  params["newName"] = "p";
  p.request(72, "textDocument/rename", params);
  const json refused = p.response(72);
  // -32803 is LSP's RequestFailed: the request was well formed, but the rename cannot be done.
  // params still points at half, only the new name has changed.
  EXPECT_EQ(refused["error"]["code"], -32803);
  EXPECT_EQ(refused["error"]["message"], "p is already declared on line 4");
  p.request(73, "textDocument/prepareRename", at(URI, 11, 8));
  EXPECT_EQ(p.response(73)["error"]["message"], "SIN is built in and cannot be renamed");
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

TEST(SemanticTokensRequest, RelativeEncodingInUtf16UnitsWithTheAdvertisedLegend) {
  LspProcess p;
  // The handshake is written out because the test needs the capabilities from the reply. The
  // "initialized" notice may only follow once that reply has come.
  p.request(1, "initialize", {{"processId", nullptr}, {"capabilities", json::object()}});
  const json caps = p.response(1)["result"]["capabilities"];
  p.notify("initialized", json::object());
  const json provider = caps["semanticTokensProvider"];
  EXPECT_EQ(provider["full"], true);
  EXPECT_EQ(provider["range"], true);
  const json types = provider["legend"]["tokenTypes"];
  const json modifiers = provider["legend"]["tokenModifiers"];
  const std::string uri = "file:///work/sem.RZL";
  // "€" is one UTF-16 unit, "𝄞" two; both inside a string and a comment.
  open(p, uri,
       "GEOMETRY MODULE s();\nFLOAT x;\nBEGINMODULE\n  x := 1; ! €𝄞\n  x := SIN(x); \nENDMODULE\n");
  p.diagnostics(uri, 1);
  p.request(2, "textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}});
  const json data = p.response(2)["result"]["data"];
  ASSERT_EQ(data.size() % 5, 0u);
  // Decoded: line, start, length, type name, modifier names.
  std::vector<std::string> decoded;
  int line = 0, start = 0;
  // Each token is five numbers: lines since the previous token, start, length, index into the
  // token types, and a bit set of modifiers.
  for (std::size_t i = 0; i < data.size(); i += 5) {
    line += data[i].get<int>();
    // The start is relative to the previous token only on the same line and otherwise counts from
    // the line's beginning. The header's tokens start at 0, 9 and 16, sent as 0, 9 and 7.
    start = data[i].get<int>() == 0 ? start + data[i + 1].get<int>() : data[i + 1].get<int>();
    std::string mods;
    // Bit b stands for the modifier at index b of the legend, so a value of 0 adds no name.
    for (std::size_t b = 0; b < modifiers.size(); ++b) {
      if (data[i + 4].get<unsigned>() & (1u << b)) mods += " " + modifiers[b].get<std::string>();
    }
    decoded.push_back(std::to_string(line) + ":" + std::to_string(start) + "+" + std::to_string(data[i + 2].get<int>()) +
                      " " + types[data[i + 3].get<int>()].get<std::string>() + mods);
  }
  const std::vector<std::string> want{
      "0:0+8 keyword", "0:9+6 keyword", "0:16+1 namespace declaration", "1:0+5 keyword",
      "1:6+1 variable declaration", "2:0+11 keyword", "3:2+1 variable", "3:7+1 number", "3:10+5 comment",
      "4:2+1 variable", "4:7+3 function defaultLibrary", "4:11+1 variable", "5:0+9 keyword"};
  EXPECT_EQ(decoded, want);
  // A range: the tokens of its lines only.
  p.request(3, "textDocument/semanticTokens/range",
            {{"textDocument", {{"uri", uri}}},
             {"range", {{"start", {{"line", 4}, {"character", 0}}}, {"end", {{"line", 4}, {"character", 14}}}}}});
  const json range = p.response(3)["result"]["data"];
  // Three tokens of five numbers: x, SIN and x.
  ASSERT_EQ(range.size(), 15u) << range;
  EXPECT_EQ(range[0], 4);  // relative to the start of the text
  EXPECT_EQ(range[1], 2);
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

TEST(WarningsSetting, WarningsAndTheirQuickFixes) {
  LspProcess p;
  initialize(p, {{"warnings", {"unused-variable"}}});
  const std::string uri = "file:///work/warn.RZL";
  // x is assigned and then read in "x + 1", so u is the one variable that nothing uses.
  open(p, uri, "GEOMETRY MODULE w();\nFLOAT x, u;\nBEGINMODULE\n  x := 1;\n  x := x + 1;\nENDMODULE\n");
  const json d = p.diagnostics(uri, 1)["params"]["diagnostics"];
  ASSERT_EQ(d.size(), 1u) << d;
  EXPECT_EQ(d[0]["code"], "AN9801");
  // Severity 2 is Warning in LSP.
  EXPECT_EQ(d[0]["severity"], 2);
  p.request(2, "textDocument/codeAction",
            {{"textDocument", {{"uri", uri}}},
             {"range", {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}}},
             {"context", {{"diagnostics", d}}}});
  const json answer = p.response(2);
  std::set<std::string> titles;
  for (const json& a : answer["result"]) titles.insert(a["title"]);
  EXPECT_EQ(titles, (std::set<std::string>{"Silence unused-variable here", "Remove the unused declaration of u"}))
      << answer;
  // Turned off: no warning.
  p.notify("workspace/didChangeConfiguration", {{"settings", {{"rzl", {{"warnings", json::array()}}}}}});
  // The text was not edited, so this publication comes from the change of settings alone.
  EXPECT_EQ(p.diagnostics(uri, 1)["params"]["diagnostics"], json::array());
  // A name that is no warning is reported.
  p.notify("workspace/didChangeConfiguration", {{"settings", {{"warnings", {"no-such-warning"}}}}});
  EXPECT_TRUE(p.notification("window/logMessage").is_object());
}

}  // namespace
}  // namespace rzl::lsp::test
