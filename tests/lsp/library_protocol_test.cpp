// The features across a library through the protocol, as clients without
// them in Neovim 0.7 meet them: inlay hints, and a module rename that
// renames the module's file where the client takes resource operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lsp_process.h"

namespace rzl::lsp::test {
namespace {

namespace fs = std::filesystem;

class LibraryProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "rzl-libproto.XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root = templ;
    fs::copy(RZL_TEST_DATA "/placing", root, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(root); }
  std::string uri(const std::string& relative) const { return "file://" + (root / relative).generic_string(); }
  // Initialized with `root` as its workspace folder (or none).
  void start(LspProcess& p, const json& options, bool folder = true, const json& capabilities = json::object()) {
    json params = {{"processId", nullptr}, {"capabilities", capabilities}};
    params["rootUri"] = folder ? json(uri("")) : json(nullptr);
    if (!options.is_null()) params["initializationOptions"] = options;
    p.request(1, "initialize", params);
    p.response(1);
    p.notify("initialized");
  }
  json hints(LspProcess& p, const std::string& doc, int id) {
    p.request(id, "textDocument/inlayHint",
              {{"textDocument", {{"uri", doc}}},
               {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 20}, {"character", 0}}}}}});
    return p.response(id);
  }
  fs::path root;
};

const char* const ASM =
    "GEOMETRY MODULE asm(FLOAT t := 2);\n"
    "STRING s*8;\n"
    "BEGINMODULE\n"
    "  s := \"\xc3\xa4\xc3\xb6\"; PART(#1, nut(t));\n"
    "  PART(#2, bolt(1, t), LEVEL = 2);\n"
    "ENDMODULE\n";

std::vector<std::string> shown(const json& answer) {
  std::vector<std::string> out;
  for (const json& h : answer["result"])
    out.push_back(std::to_string(h["position"]["line"].get<int>()) + ":" +
                  std::to_string(h["position"]["character"].get<int>()) + " " + h["label"].get<std::string>());
  return out;
}

TEST_F(LibraryProtocol, InlayHintsAsTheSettingsSayAndNoneWithoutALibrary) {
  const std::string doc = uri("asm.RZL");
  {
    LspProcess p;
    start(p, nullptr);
    open(p, doc, ASM);
    const json r = hints(p, doc, 2);
    // Counted in UTF-16 units: the two letters before the call are one
    // unit each, as they are one byte each for the compiler.
    EXPECT_EQ(shown(r), (std::vector<std::string>{"3:26 size:", "4:16 len:", "4:19 dia:"}));
    ASSERT_FALSE(r["result"].empty());
    EXPECT_EQ(r["result"][0]["kind"], 2);  // Parameter
    EXPECT_EQ(r["result"][0]["paddingRight"], true);
    EXPECT_EQ(r["result"][0]["tooltip"], "FLOAT size := 6.0 (parameter 1 of nut)");
    // The defaults left out, once asked for.
    p.notify("workspace/didChangeConfiguration", {{"settings", {{"rzl", {{"inlayHintDefaults", true}}}}}});
    EXPECT_EQ(shown(hints(p, doc, 3)),
              (std::vector<std::string>{"3:26 size:", "3:27 , turns := 3", "4:16 len:", "4:19 dia:"}));
    // Off.
    p.notify("workspace/didChangeConfiguration", {{"settings", {{"inlayHints", false}}}});
    EXPECT_TRUE(hints(p, doc, 4)["result"].empty());
    // A setting of the wrong type is reported and left as it was.
    p.notify("workspace/didChangeConfiguration", {{"settings", {{"inlayHints", "yes"}}}});
    EXPECT_TRUE(p.notification("window/logMessage").is_object());
    EXPECT_TRUE(hints(p, doc, 5)["result"].empty());
  }
  {
    // No workspace folder, no libraryPaths: no library, no hints.
    LspProcess p;
    start(p, nullptr, false);
    open(p, doc, ASM);
    const json r = hints(p, doc, 2);
    ASSERT_TRUE(r["result"].is_array()) << r;
    EXPECT_TRUE(r["result"].empty());
    // The library given by libraryPaths alone.
    p.notify("workspace/didChangeConfiguration", {{"settings", {{"libraryPaths", {root.string()}}}}});
    EXPECT_EQ(shown(hints(p, doc, 3)).size(), 3u);
  }
  {
    // A client that refreshes inlay hints is asked to when the settings change.
    LspProcess p;
    start(p, nullptr, true, {{"workspace", {{"inlayHint", {{"refreshSupport", true}}}}}});
    p.notify("workspace/didChangeConfiguration", {{"settings", {{"inlayHintDefaults", true}}}});
    EXPECT_TRUE(p.notification("workspace/inlayHint/refresh").is_object());
  }
}

TEST_F(LibraryProtocol, AModuleRenameRenamesItsFileWhereTheClientTakesResourceOperations) {
  const std::string plate = uri("parts/PLATE.RZL");
  std::ifstream in(root / "parts/PLATE.RZL", std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  const json on_bolt = at(plate, 4, 12);  // BOLT(t)
  {
    LspProcess p;
    start(p, nullptr, true, {{"workspace", {{"workspaceEdit", {{"resourceOperations", {"create", "rename"}}}}}}});
    open(p, plate, text, 7);
    p.request(2, "textDocument/prepareRename", on_bolt);
    const json prepared = p.response(2)["result"];
    EXPECT_EQ(prepared["placeholder"], "BOLT");
    EXPECT_EQ(prepared["range"]["start"], (json{{"line", 4}, {"character", 11}}));
    json params = on_bolt;
    params["newName"] = "stud";
    p.request(3, "textDocument/rename", params);
    const json changes = p.response(3)["result"]["documentChanges"];
    ASSERT_EQ(changes.size(), 4u) << changes;
    EXPECT_EQ(changes[0]["textDocument"]["uri"], uri("Bolt.RZL"));
    EXPECT_TRUE(changes[0]["textDocument"]["version"].is_null());  // not open
    EXPECT_EQ(changes[1]["textDocument"]["uri"], plate);
    EXPECT_EQ(changes[1]["textDocument"]["version"], 7);
    EXPECT_EQ(changes[1]["edits"].size(), 2u);
    EXPECT_EQ(changes[2]["textDocument"]["uri"], uri("parts/Deep/nut.RZL"));
    // The file keeps the case of its name: Bolt.RZL becomes Stud.RZL.
    EXPECT_EQ(changes[3], (json{{"kind", "rename"},
                                {"oldUri", uri("Bolt.RZL")},
                                {"newUri", uri("Stud.RZL")}}));
    // A name another module of the library has is refused.
    params["newName"] = "Ping";
    p.request(4, "textDocument/rename", params);
    const json refused = p.response(4);
    EXPECT_EQ(refused["error"]["code"], -32803);
    EXPECT_NE(refused["error"]["message"].get<std::string>().find("Ping is the name of the module in"),
              std::string::npos);
  }
  {
    // Without resource operations: the text alone.
    LspProcess p;
    start(p, nullptr);
    open(p, plate, text);
    json params = on_bolt;
    params["newName"] = "stud";
    p.request(2, "textDocument/rename", params);
    const json r = p.response(2)["result"];
    ASSERT_TRUE(r.contains("changes")) << r;
    EXPECT_EQ(r["changes"].size(), 3u);
    EXPECT_EQ(r["changes"][plate].size(), 2u);
    EXPECT_EQ(r["changes"][uri("Bolt.RZL")][0]["range"]["start"], (json{{"line", 1}, {"character", 16}}));
  }
  {
    // Without a library the module's name is renamed within its module.
    LspProcess p;
    start(p, nullptr, false);
    open(p, plate, text);
    p.request(2, "textDocument/prepareRename", on_bolt);
    EXPECT_EQ(p.response(2)["error"]["message"], "BOLT is not declared in this module");
  }
}

}  // namespace
}  // namespace rzl::lsp::test
