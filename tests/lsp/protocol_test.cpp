// rzl-lsp driven through pipes, as an editor drives it: lifecycle, errors
// of the protocol, documents and their diagnostics.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "../e2e/big_modules.h"
#include "base/version.h"
#include "lsp_process.h"

namespace rzl::lsp::test {
namespace {

// Talks to the server over its pipes and checks its answers, exit status and published
// diagnostics. The lifecycle and protocol tests send messages out of order, unknown or malformed,
// and then check that the server still answers. The main diagnostics tests use the compiler as the
// reference: they run rzlc on a copy of a module, open the same text in the server, bring both
// results into one form and compare them. The remaining tests cover edits, versions, large texts
// and settings. Each test starts its own servers, so settings and documents do not carry over.
const std::string URI = "file:///work/m.RZL";

// Binary mode keeps the bytes as they are, which the column and length counts below need. A file
// that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// ---- lifecycle ----

TEST(Lifecycle, RequestsBeforeInitializeAreRefused) {
  LspProcess p;
  ASSERT_TRUE(p.started());
  p.request(7, "textDocument/hover", at(URI, 0, 0));
  const json r = p.response(7);
  ASSERT_TRUE(r.contains("error")) << r;
  // The protocol's code for a server that is not yet initialized.
  EXPECT_EQ(r["error"]["code"], -32002);
  // A notification before initialize is dropped, not answered.
  open(p, URI, "MODULE m(); BEGINMODULE ENDMODULE");
  // The refused request has not spoiled the session: initialize still works after it.
  initialize(p);
  p.request(8, "textDocument/hover", at(URI, 0, 0));
  EXPECT_EQ(p.response(8)["error"]["code"], -32602);  // the document was never opened
}

TEST(Lifecycle, InitializeAdvertisesExactlyTheFeatures) {
  LspProcess p;
  p.request(1, "initialize", {{"processId", nullptr}, {"capabilities", json::object()}});
  const json r = p.response(1);
  const json& caps = r["result"]["capabilities"];
  std::set<std::string> keys;
  for (const auto& [k, v] : caps.items()) keys.insert(k);
  EXPECT_EQ(keys, (std::set<std::string>{"positionEncoding", "textDocumentSync", "hoverProvider",
                                         "completionProvider", "signatureHelpProvider", "definitionProvider",
                                         "referencesProvider", "documentSymbolProvider", "documentFormattingProvider", "documentRangeFormattingProvider", "documentHighlightProvider",
                                         "foldingRangeProvider", "selectionRangeProvider", "renameProvider",
                                         "semanticTokensProvider", "codeActionProvider", "inlayHintProvider",
                                         "callHierarchyProvider", "workspaceSymbolProvider"}));
  EXPECT_EQ(caps["textDocumentSync"]["change"], 2);  // incremental
  EXPECT_EQ(caps["textDocumentSync"]["openClose"], true);
  EXPECT_EQ(caps["positionEncoding"], "utf-16");
  EXPECT_EQ(r["result"]["serverInfo"]["name"], "rzl-lsp");
  // A second initialize is an error.
  p.request(2, "initialize", {{"capabilities", json::object()}});
  EXPECT_EQ(p.response(2)["error"]["code"], -32600);
}

TEST(Lifecycle, ShutdownThenExitEndsWithZero) {
  LspProcess p;
  initialize(p);
  // Id 1 was answered during initialize, so there is nothing left to cancel. This and the unknown
  // notification must pass silently, while the unknown request below gets "method not found".
  p.notify("$/cancelRequest", {{"id", 1}});
  p.notify("workspace/somethingNew", {{"x", 1}});
  p.request(2, "workspace/unknownRequest");
  EXPECT_EQ(p.response(2)["error"]["code"], -32601);
  p.request(3, "shutdown", nullptr);
  const json r = p.response(3);
  EXPECT_TRUE(r.contains("result") && r["result"].is_null()) << r;
  p.request(4, "textDocument/hover", at(URI, 0, 0));
  // After shutdown a request is refused as invalid, but the exit notification still has to work.
  EXPECT_EQ(p.response(4)["error"]["code"], -32600);
  p.notify("exit");
  EXPECT_EQ(p.finish(), 0);
  // Nothing answered the two notifications.
  for (const json& m : p.queued()) EXPECT_FALSE(m.contains("id")) << m;
}

TEST(Lifecycle, ExitWithoutShutdownEndsWithOneAndSoDoesALostClient) {
  {
    LspProcess p;
    initialize(p);
    p.notify("exit");
    EXPECT_EQ(p.finish(), 1);
  }
  {
    LspProcess p;
    initialize(p);
    // finish() closes the input without an exit message, as when an editor dies. The server must
    // notice the end of its input and stop by itself.
    EXPECT_EQ(p.finish(), 1);  // input closed
  }
}

// ---- protocol errors ----

TEST(ProtocolErrors, MalformedMessagesGetTheirErrorAndTheServerGoesOn) {
  // The bodies go out with a correct frame, so what is tested is the handling of their content.
  struct Case {
    std::string body;
    int code;  // 0: no answer expected
  };
  // The codes are those of JSON-RPC: -32700 for text that cannot be parsed, -32600 for a message
  // that is not a valid request, -32602 for wrong parameters.
  const Case cases[] = {
      {"{not json", -32700},
      {"\"a string\"", -32600},
      {"[1, 2]", -32600},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})", -32600},
      {R"({"jsonrpc":"2.0","id":5,"method":17})", -32600},
      {R"({"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":3})", -32602},
      {R"({"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":1,"position":[]}})", -32602},
      {R"({"jsonrpc":"2.0","id":5,"method":"textDocument/definition","params":{"textDocument":{"uri":"file:///nope"},"position":{"line":0,"character":0}}})", -32602},
      {R"({"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///work/m.RZL"},"position":{"line":-1,"character":"x"}}})", -32602},
      {R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///nope","version":2},"contentChanges":[{"text":"x"}]}})", 0},
      {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":7}}})", 0},
      {R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///work/m.RZL","version":2},"contentChanges":[{"range":{"start":{"line":"a"}},"text":"x"}, 5, {"text":9}]}})", 0},
      {R"({"jsonrpc":"2.0","id":9,"result":null})", 0},
      {"\xff\xfe{}", -32700},
  };
  LspProcess p;
  initialize(p);
  // The document is open so that the hover case with line -1 fails for its position and not for an
  // unknown uri.
  open(p, URI, "MODULE m();\nBEGINMODULE\nENDMODULE\n");
  for (const Case& c : cases) {
    p.raw(frame(c.body));
    // This request follows each bad message. Its answer proves that the server is still running,
    // and once it has come, an error sent before it is already in the queue.
    p.request(100, "textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}});
    const json alive = p.response(100);
    ASSERT_TRUE(alive.contains("result")) << "after " << c.body;
    if (c.code != 0) {
      // The error answer came before the symbols.
      bool found = false;
      for (const json& m : p.queued()) {
        // Errors are matched by code alone, whatever id they carry.
        if (m.contains("error") && m["error"]["code"] == c.code) found = true;
      }
      EXPECT_TRUE(found) << c.body;
    }
    // Empties the queue before the next case. Otherwise the -32600 of one case could pass for that
    // of the next, as several in a row expect the same code.
    while (p.next(0)) {
    }
  }
  // Garbage framing: a header without a length, then a good message.
  p.raw("Content-Type: x\r\n\r\n");
  p.request(101, "shutdown", nullptr);
  // The reader has to find its way back to the next header after the bad one.
  EXPECT_TRUE(p.response(101).contains("result"));
  p.notify("exit");
  EXPECT_EQ(p.finish(), 0);
}

TEST(ProtocolErrors, PositionsOutOfRangeGiveEmptyAnswers) {
  LspProcess p;
  initialize(p);
  open(p, URI, "MODULE m();\nBEGINMODULE\nENDMODULE\n");
  // A column past the end of a line, a line past the end of the text, and a column far beyond any
  // real length.
  for (const auto& [line, ch] : {std::pair{0, 9999}, std::pair{9999, 0}, std::pair{2, 1000000000}}) {
    for (const char* method : {"textDocument/hover", "textDocument/definition", "textDocument/signatureHelp"}) {
      p.request(3, method, at(URI, line, ch));
      const json r = p.response(3);
      // The result may be null here; what matters is that it is no error.
      ASSERT_TRUE(r.contains("result")) << method << r;
    }
    p.request(4, "textDocument/completion", at(URI, line, ch));
    EXPECT_TRUE(p.response(4).contains("result"));
    p.request(5, "textDocument/references", at(URI, line, ch));
    // References must give an empty array and not null.
    EXPECT_EQ(p.response(5)["result"], json::array());
  }
}

// ---- diagnostics ----

// One entry of rzlc's console report: position (0, 0 without), code
// ("" for a '*' mark, where error recovery resumed), text.
struct ReportEntry {
  int line = 0;
  int column = 0;
  std::string code;
  std::string text;
  // Comparing whole vectors of entries needs this; all four fields count.
  bool operator==(const ReportEntry&) const = default;
};

// Lets a failed comparison print the entries in readable form.
std::ostream& operator<<(std::ostream& o, const ReportEntry& e) {
  return o << e.line << ":" << e.column << " " << e.code << " " << e.text;
}

// Severity digit of each message number, from the message file.
std::map<std::string, char> severity_digits() {
  std::map<std::string, char> digits;
  std::istringstream in(read_file(std::string(RZL_SOURCE_DIR) + "/erm/AN.ERM"));
  std::string line;
  // A row is four spaces, a three-digit number, a space and the digit. A row starting "    924 2"
  // maps 924 to '2', which parse_report joins into AN9242. Other lines of the file are skipped.
  const std::regex row(R"(^    (\d{3}) (\d).*)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, row)) digits[m[1]] = m[2].str()[0];
  }
  return digits;
}

// Reads the console report: a source line, its marker line, its messages.
std::vector<ReportEntry> parse_report(const std::string& report) {
  const auto digits = severity_digits();
  const std::regex source_line(R"(^ *(\d+)\.  .*)");
  // Takes the mark between the two stars, the message number and the text.
  const std::regex message(R"(^ \*(.)\* +(\d{3}) [EW] (.*)$)");
  // Five or more spaces in place of the mark mean that the message has no position.
  const std::regex unplaced(R"(^ {5,}(\d{3}) [EW] (.*)$)");
  std::vector<ReportEntry> entries;
  // Column of each mark on the current marker line. It is cleared at every source line, because
  // the same characters serve again on later lines.
  std::map<char, int> marks;
  int line = 0;
  std::istringstream in(report);
  std::string text;
  std::smatch m;
  while (std::getline(in, text)) {
    if (std::regex_match(text, m, source_line)) {
      line = std::stoi(m[1]);
      marks.clear();
    } else if (text.rfind("======>", 0) == 0) {
      // The source text starts at index 9 of a console line, so index 9 is column 1 and index 14
      // is column 6.
      for (std::size_t i = 9; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const int column = static_cast<int>(i) - 9 + 1;
        if (text[i] == '*') {
          // The console draws the mark one column before the token where
          // parsing resumed, which the diagnostic points at.
          entries.push_back({line, column + 1, "", ""});
        } else {
          marks[text[i]] = column;
        }
      }
    } else if (std::regex_match(text, m, message)) {
      const std::string n = m[2];
      // at() throws for a number that the message file lacks, so a gap there stops the test and
      // does not produce a wrong code.
      entries.push_back({line, marks[m[1].str()[0]], "AN" + n + digits.at(n), m[3]});
    } else if (std::regex_match(text, m, unplaced)) {
      const std::string n = m[1];
      entries.push_back({0, 0, "AN" + n + digits.at(n), m[2]});
    }
  }
  return entries;
}

std::string run_rzlc(const std::filesystem::path& module, const std::string& options = "") {
  // The compiler runs on a copy in a directory of its own, so files it writes beside the module do
  // not land in the source tree. The process id keeps test programs running at the same time
  // apart.
  const auto dir = std::filesystem::temp_directory_path() / ("rzl-lsp-report-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(module, dir / module.filename(), std::filesystem::copy_options::overwrite_existing);
  const std::string cmd = "cd '" + dir.string() + "' && '" + RZL_BINARY_DIR + "/bin/rzlc' " + options + " '" +
                          module.filename().string() + "'";
  std::string out;
  // Reads standard output alone, and the exit status is not looked at, since modules with errors
  // are expected. If the command cannot be started, the result is empty.
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  std::filesystem::remove_all(dir);
  return out;
}

TEST(Diagnostics, EqualTheConsoleReportForEachModule) {
  std::vector<std::filesystem::path> modules;
  for (const char* dir : {"/examples", "/tests/lsp/modules"}) {
    for (const auto& e : std::filesystem::directory_iterator(std::string(RZL_SOURCE_DIR) + dir)) {
      if (e.path().extension() == ".RZL") modules.push_back(e.path());
    }
  }
  std::sort(modules.begin(), modules.end());
  ASSERT_GE(modules.size(), 8u);
  LspProcess p;
  initialize(p);
  int with_errors = 0;
  int labels_placed = 0;
  for (const auto& module : modules) {
    const std::string text = read_file(module);
    std::vector<ReportEntry> report = parse_report(latin1_to_utf8(run_rzlc(module)));
    const int line_count = static_cast<int>(std::count(text.begin(), text.end(), '\n')) +
                           (!text.empty() && text.back() != '\n' ? 1 : 0);
    // What the console lists after the source (a label never placed or
    // never referenced) tools show where its name first appears: the
    // build's JSON says where, and the editor must say the same.
    const json doc = json::parse(run_rzlc(module, "--diagnostics=json"));
    int unplaced = 0;
    for (ReportEntry& e : report) {
      if (e.line != 0) continue;
      for (const json& j : doc["files"][0]["diagnostics"]) {
        if (j["code"] != e.code || j["message"] != e.text) continue;
        if (j["line"] > line_count) break;  // past the last line: the end of the file
        e.line = j["line"];
        e.column = j["column"];
        unplaced += e.line > 0 ? 1 : 0;
        break;
      }
    }
    labels_placed += unplaced;
    const std::string uri = "file://" + module.string();
    open(p, uri, latin1_to_utf8(text), 3);
    const json d = p.diagnostics(uri, 3);
    ASSERT_TRUE(d.is_object()) << module;
    std::vector<ReportEntry> published;
    for (const json& x : d["params"]["diagnostics"]) {
      EXPECT_EQ(x["source"], "rzlc");
      const bool note = x["severity"] == 4;
      EXPECT_EQ(note, x["code"] == "AN9991") << x;
      if (!note) {
        EXPECT_EQ(x["severity"], x["code"].get<std::string>().back() == '1' ? 2 : 1) << x;
      }
      const int line = x["range"]["start"]["line"];
      const int character = x["range"]["start"]["character"];
      // Entries without a position sit at the start of the first line;
      // the console shows those at the end of the file (the line after the
      // last line end) without a position too.
      const bool placed = !(line == 0 && character == 0 && x["message"] != "" &&
                            std::none_of(report.begin(), report.end(), [](const ReportEntry& e) { return e.line == 1 && e.column == 1; })) &&
                          line < line_count;
      if (note) {
        published.push_back({line + 1, character + 1, "", ""});
      } else {
        published.push_back({placed ? line + 1 : 0, placed ? character + 1 : 0, x["code"], x["message"]});
      }
      // Where parsing resumed after it, the console's '*' mark, comes
      // after the diagnostic's notes.
      for (const json& r : x.value("relatedInformation", json::array())) {
        EXPECT_EQ(r["location"]["uri"], uri);
        if (r["message"] != "Parsing resumed here") continue;
        published.push_back({r["location"]["range"]["start"]["line"].get<int>() + 1,
                             r["location"]["range"]["start"]["character"].get<int>() + 1, "", ""});
      }
    }
    // The console lists the '*' marks of a line before its messages.
    auto by_line = [](std::vector<ReportEntry> v) {
      std::stable_sort(v.begin(), v.end(), [](const ReportEntry& a, const ReportEntry& b) {
        const int la = a.line == 0 ? INT32_MAX : a.line, lb = b.line == 0 ? INT32_MAX : b.line;
        if (la != lb) return la < lb;
        return a.code.empty() && !b.code.empty();
      });
      return v;
    };
    EXPECT_EQ(by_line(published), by_line(report)) << module;
    if (!report.empty()) ++with_errors;
  }
  EXPECT_GE(with_errors, 3);
  EXPECT_GE(labels_placed, 1);  // the modules hold such a label
}

// Without a message file that gives texts (here a pipe, which must not
// block the server) the diagnostics still come by code, place and context,
// and the user is told once why their texts are missing.
TEST(Diagnostics, WithoutMessageTextsTheyComeByCodeAndTheUserIsTold) {
  char templ[] = "/tmp/rzl-lsp-erm.XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string erm = templ;
  ASSERT_EQ(std::system(("mkfifo '" + erm + "/AN.ERM'").c_str()), 0);
  const char* before = std::getenv("ZANTOR_ERM");
  const std::string kept = before != nullptr ? before : "";
  setenv("ZANTOR_ERM", (erm + "/").c_str(), 1);
  LspProcess p;
  if (before != nullptr) setenv("ZANTOR_ERM", kept.c_str(), 1); else unsetenv("ZANTOR_ERM");
  initialize(p);
  open(p, URI, "MODULE m();\nBEGINMODULE\n  x := 1;\nENDMODULE\n", 1);
  const json d = p.diagnostics(URI, 1);
  ASSERT_TRUE(d.is_object());
  ASSERT_GE(d["params"]["diagnostics"].size(), 1u);
  const json first = d["params"]["diagnostics"][0];
  EXPECT_EQ(first["code"], "AN9242");
  EXPECT_EQ(first["range"]["start"], (json{{"line", 2}, {"character", 2}}));
  EXPECT_EQ(first["message"], "AN9242 (message text not available): x");
  const json told = p.notification("window/showMessage");
  ASSERT_TRUE(told.is_object());
  EXPECT_EQ(told["params"]["type"], 1);
  EXPECT_NE(told["params"]["message"].get<std::string>().find("Can't open error message file : " + erm + "/AN.ERM"),
            std::string::npos)
      << told;
  // A second document with the same fault is not told again.
  open(p, URI + "2", "MODULE n();\nBEGINMODULE\n  y := 1;\nENDMODULE\n", 1);
  ASSERT_TRUE(p.diagnostics(URI + "2", 1).is_object());
  EXPECT_TRUE(p.notification("window/showMessage", 300).is_null());
  std::filesystem::remove_all(erm);
}

// A module of `lines` statements that compiles without errors.
std::string long_module(const std::string& name, int lines) {
  std::string text = "MODULE " + name + "();\nVECTOR p;\nFLOAT x;\nBEGINMODULE\n";
  for (int k = 0; k < lines; ++k) text += "  p := VEC(" + std::to_string(k) + ", x, 0);\n";
  return text + "ENDMODULE\n";
}

// After a change of settings every document compiles again, one at a
// time: a request that comes meanwhile is answered after at most the
// compile under way, not after all of them.
TEST(Documents, RequestsAreAnsweredBetweenTheCompilesOfASettingsChange) {
  LspProcess p;
  initialize(p);
  constexpr int kDocuments = 20;
  for (int k = 0; k < kDocuments; ++k)
    open(p, URI + std::to_string(k), long_module("m" + std::to_string(k), 6000), 1);
  for (int k = 0; k < kDocuments; ++k) ASSERT_TRUE(p.diagnostics(URI + std::to_string(k), 1).is_object());
  p.notify("workspace/didChangeConfiguration", {{"settings", {{"rzl", {{"recoveryHints", true}}}}}});
  ASSERT_TRUE(p.notification("textDocument/publishDiagnostics").is_object());  // the compiles have begun
  p.request(50, "textDocument/hover", at(URI + "0", 4, 3));
  const json answer = p.response(50, 60000);
  ASSERT_TRUE(answer.is_object());
  int published_before = 1;
  for (const json& m : p.queued()) published_before += m.value("method", "") == "textDocument/publishDiagnostics";
  EXPECT_LE(published_before, 3) << "of " << kDocuments << " documents compiled before the answer";
}

long resident_kb_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

// Closing every document hands its memory back: the server's resident size
// comes back to within 20 MB of a fresh one's.
TEST(Documents, ClosingEveryDocumentReturnsItsMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident size is not telling under AddressSanitizer";
#endif
  LspProcess p;
  initialize(p);
  p.request(2, "textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}});
  p.response(2);
  const long fresh = resident_kb_of(p.pid());
  constexpr int kDocuments = 12;
  for (int k = 0; k < kDocuments; ++k)
    open(p, URI + std::to_string(k), long_module("m" + std::to_string(k), 30000), 1);
  for (int k = 0; k < kDocuments; ++k) ASSERT_TRUE(p.diagnostics(URI + std::to_string(k), 1).is_object());
  const long open = resident_kb_of(p.pid());
  for (int k = 0; k < kDocuments; ++k)
    p.notify("textDocument/didClose", {{"textDocument", {{"uri", URI + std::to_string(k)}}}});
  p.request(3, "textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}});
  ASSERT_TRUE(p.response(3).is_object());
  const long closed = resident_kb_of(p.pid());
  EXPECT_GT(open, fresh + 40 * 1024) << "the documents should take memory for the test to tell";
  EXPECT_LE(closed, fresh + 20 * 1024) << "fresh " << fresh << " KB, open " << open << " KB, closed " << closed << " KB";
}

TEST(Diagnostics, RangesEndWhereTheCompilersTokensEnd) {
  // The server finds token ends itself; rzlc's JSON report has the
  // compiler's own. The modules are ASCII and Latin-1, so a column is a
  // UTF-16 unit. tokens.RZL puts errors on numbers, strings, references
  // and operators of every shape.
  std::vector<std::filesystem::path> modules;
  for (const char* dir : {"/examples", "/tests/lsp/modules", "/tests/e2e/fixtures", "/tests/objtool/modules"}) {
    for (const auto& e : std::filesystem::directory_iterator(std::string(RZL_SOURCE_DIR) + dir)) {
      if (e.path().extension() == ".RZL") modules.push_back(e.path());
    }
  }
  std::sort(modules.begin(), modules.end());
  LspProcess p;
  initialize(p, {{"recoveryHints", true}});  // every entry as a diagnostic of its own
  int ranges = 0;
  for (const auto& module : modules) {
    const std::string text = read_file(module);
    std::vector<std::size_t> line_lengths;
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      line_lengths.push_back(end - start);
      start = end + 1;
    }
    const json report = json::parse(latin1_to_utf8(run_rzlc(module, "--diagnostics=json")));
    std::vector<std::string> expected;
    for (const json& x : report["files"][0]["diagnostics"]) {
      const int line = x["line"].is_number() ? x["line"].get<int>() : 0;
      if (line < 1) continue;
      // A range ends at its line's end at the latest (the line after the
      // last line end is empty).
      const std::size_t length = static_cast<std::size_t>(line) <= line_lengths.size() ? line_lengths[line - 1] : 0;
      const int end = std::min(x["endColumn"].get<int>(), static_cast<int>(length) + 1);
      expected.push_back(x["code"].get<std::string>() + " " + std::to_string(line) + ":" +
                         std::to_string(x["column"].get<int>()) + "-" + std::to_string(end));
    }
    const std::string uri = "file://" + module.string();
    open(p, uri, latin1_to_utf8(text), 5);
    const json d = p.diagnostics(uri, 5);
    ASSERT_TRUE(d.is_object()) << module;
    std::vector<std::string> published;
    for (const json& x : d["params"]["diagnostics"]) {
      const json& r = x["range"];
      const int line = r["start"]["line"].get<int>() + 1;
      // Entries without a position sit on the first line, whole.
      if (line == 1 && r["start"]["character"] == 0 && r["end"]["character"] != 1 &&
          std::none_of(expected.begin(), expected.end(), [](const std::string& e) { return e.find(" 1:1-") != std::string::npos; })) {
        continue;
      }
      published.push_back(x["code"].get<std::string>() + " " + std::to_string(line) + ":" +
                          std::to_string(r["start"]["character"].get<int>() + 1) + "-" +
                          std::to_string(r["end"]["character"].get<int>() + 1));
    }
    EXPECT_EQ(published, expected) << module;
    ranges += static_cast<int>(expected.size());
  }
  EXPECT_GE(ranges, 30);
}

TEST(Diagnostics, RangesCoverTheTokenAndCountUtf16Units) {
  LspProcess p;
  initialize(p);
  // U+1D11E (two UTF-16 units) and U+20AC, both illegal outside strings;
  // an undeclared name after them.
  const std::string text = "GEOMETRY MODULE u();\nBEGINMODULE\n  \xf0\x9d\x84\x9e \xe2\x82\xac undeclared_name := 1;\nENDMODULE\n";
  open(p, URI, text);
  const json d = p.diagnostics(URI, 1)["params"]["diagnostics"];
  // More diagnostics may follow; the first three are the ones checked.
  ASSERT_GE(d.size(), 3u) << d;
  EXPECT_EQ(d[0]["message"], "Illegal character \xf0\x9d\x84\x9e");
  EXPECT_EQ(d[0]["range"]["start"], (json{{"line", 2}, {"character", 2}}));
  // The first character takes units 2 and 3, so its range ends at 4. A count of characters would
  // give 3, and a count of UTF-8 bytes 6.
  EXPECT_EQ(d[0]["range"]["end"], (json{{"line", 2}, {"character", 4}}));
  EXPECT_EQ(d[1]["message"], "Illegal character \xe2\x82\xac");
  EXPECT_EQ(d[1]["range"]["start"], (json{{"line", 2}, {"character", 5}}));
  EXPECT_EQ(d[2]["code"], "AN9242");
  EXPECT_EQ(d[2]["message"], "undeclared_name is not a variable");
  // Two spaces, two units, a space, one unit and a space make 7. The name has 15 letters, so it
  // ends at 22.
  EXPECT_EQ(d[2]["range"]["start"], (json{{"line", 2}, {"character", 7}}));
  EXPECT_EQ(d[2]["range"]["end"], (json{{"line", 2}, {"character", 7 + 15}}));
}

TEST(Diagnostics, NotesAreRelatedInformation) {
  LspProcess p;
  initialize(p);
  const std::string text =
      "GEOMETRY MODULE n(FLOAT radius := 1);\nFLOAT r2;\nBEGINMODULE\n  r2 := raduis;\n  r2 := 1;\nENDMODULE\n";
  open(p, URI, text);
  const json d = p.diagnostics(URI, 1)["params"]["diagnostics"];
  ASSERT_EQ(d.size(), 1u) << d;
  const json& related = d[0]["relatedInformation"];
  ASSERT_EQ(related.size(), 2u) << d;
  EXPECT_EQ(related[0]["message"], "did you mean radius?");
  EXPECT_EQ(related[0]["location"]["uri"], URI);
  EXPECT_EQ(related[0]["location"]["range"],
            (json{{"start", {{"line", 3}, {"character", 8}}}, {"end", {{"line", 3}, {"character", 14}}}}));
  EXPECT_EQ(related[1]["message"], "radius is declared here");
  EXPECT_EQ(related[1]["location"]["range"]["start"], (json{{"line", 0}, {"character", 24}}));
  // A diagnostic without notes has no related information.
  const std::string URI2 = "file:///work/plain.RZL";
  open(p, URI2, "GEOMETRY MODULE e();\nFLOAT x;\nBEGINMODULE\n  x := zzzz;\nENDMODULE\n");
  const json plain = p.diagnostics(URI2, 1)["params"]["diagnostics"];
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0].contains("relatedInformation")) << plain;
}

TEST(Diagnostics, IncrementalEditsRepublishWithTheirVersion) {
  LspProcess p;
  initialize(p);
  open(p, URI, "GEOMETRY MODULE e();\nFLOAT x;\nBEGINMODULE\n  x := y;\nENDMODULE\n");
  EXPECT_EQ(p.diagnostics(URI, 1)["params"]["diagnostics"].size(), 1u);
  // y -> x: no error any more.
  p.notify("textDocument/didChange",
           {{"textDocument", {{"uri", URI}, {"version", 2}}},
            {"contentChanges", {{{"range", {{"start", {{"line", 3}, {"character", 7}}}, {"end", {{"line", 3}, {"character", 8}}}}}, {"text", "x"}}}}});
  // An edit applied one character off would leave an error here.
  EXPECT_EQ(p.diagnostics(URI, 2)["params"]["diagnostics"], json::array());
  // A full text is accepted too.
  p.notify("textDocument/didChange", {{"textDocument", {{"uri", URI}, {"version", 3}}},
                                      {"contentChanges", {{{"text", "MODULE"}}}}});
  EXPECT_FALSE(p.diagnostics(URI, 3)["params"]["diagnostics"].empty());
  // Closing clears the diagnostics.
  p.notify("textDocument/didClose", {{"textDocument", {{"uri", URI}}}});
  // The missing version tells this message from the reports made for an open text.
  const json cleared = p.notification("textDocument/publishDiagnostics", [](const json& x) { return x["diagnostics"].empty() && !x.contains("version"); });
  EXPECT_TRUE(cleared.is_object());
}

TEST(Documents, OneFileUnderTheSpellingsOfItsUri) {
  // As VS Code spells a Windows path, and as other clients do.
  const std::string opened = "file:///c%3A/lib/w.RZL";
  const std::string other = "file:///C:/lib/w.RZL";
  LspProcess p;
  initialize(p);
  open(p, opened, "GEOMETRY MODULE w();\nFLOAT x;\nBEGINMODULE\n  x := y;\nENDMODULE\n");
  EXPECT_EQ(p.diagnostics(opened, 1)["params"]["diagnostics"].size(), 1u);
  p.notify("textDocument/didChange",
           {{"textDocument", {{"uri", other}, {"version", 2}}},
            {"contentChanges", {{{"range", {{"start", {{"line", 3}, {"character", 7}}}, {"end", {{"line", 3}, {"character", 8}}}}}, {"text", "x"}}}}});
  // Answered under the spelling the document was opened with.
  EXPECT_EQ(p.diagnostics(opened, 2)["params"]["diagnostics"], json::array());
  p.request(7, "textDocument/hover", at(other, 1, 6));
  const json hover = p.response(7);
  EXPECT_FALSE(hover.contains("error")) << hover;
  EXPECT_TRUE(hover["result"].is_object()) << hover;
  p.notify("textDocument/didClose", {{"textDocument", {{"uri", other}}}});
  const json cleared = p.notification("textDocument/publishDiagnostics", [&](const json& x) {
    return x["uri"] == opened && x["diagnostics"].empty() && !x.contains("version");
  });
  EXPECT_TRUE(cleared.is_object());
}

TEST(Diagnostics, ABurstOfChangesIsCompiledAtItsLatestVersionOnly) {
  LspProcess p;
  initialize(p);
  // All messages are joined and written as one piece, so that later changes are likely to be
  // waiting while the server compiles an earlier one.
  std::string burst = frame(json{{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                                 {"params", {{"textDocument", {{"uri", URI}, {"languageId", "rzl"}, {"version", 1}, {"text", "GEOMETRY MODULE b();\nFLOAT x;\nBEGINMODULE\n  x := 0;\nENDMODULE\n"}}}}}}.dump());
  // Each change appends an undeclared name to the assignment; the last
  // version has 60 of them.
  for (int v = 2; v <= 61; ++v) {
    burst += frame(json{{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
                        {"params", {{"textDocument", {{"uri", URI}, {"version", v}}},
                                    {"contentChanges", {{{"range", {{"start", {{"line", 3}, {"character", 8}}}, {"end", {{"line", 3}, {"character", 8}}}}}, {"text", "+z"}}}}}}}.dump());
  }
  p.raw(burst);
  const json last = p.diagnostics(URI, 61);
  ASSERT_TRUE(last.is_object());
  EXPECT_EQ(last["params"]["diagnostics"].size(), 60u);
  // Starts at 1 for the last report, which diagnostics() has already taken out of the queue.
  int publishes = 1;
  std::int64_t previous = 0;
  for (const json& m : p.queued()) {
    if (m.value("method", "") != "textDocument/publishDiagnostics") continue;
    ++publishes;
    EXPECT_LT(m["params"]["version"].get<std::int64_t>(), 61);
    // Versions may be skipped but must not repeat or go backwards.
    EXPECT_GT(m["params"]["version"].get<std::int64_t>(), previous);
    previous = m["params"]["version"];
  }
  EXPECT_LE(publishes, 10);  // not one compile per change
  // Nothing stale comes after the latest.
  EXPECT_FALSE(p.next(300).has_value());
}

TEST(Diagnostics, AnEditThatDoesNotApplyLeavesTheTextAlone) {
  LspProcess p;
  initialize(p);
  open(p, URI, "GEOMETRY MODULE e();\nFLOAT x;\nBEGINMODULE\n  x := 1;\nENDMODULE\n");
  EXPECT_TRUE(p.diagnostics(URI, 1)["params"]["diagnostics"].empty());
  p.notify("textDocument/didChange",
           {{"textDocument", {{"uri", URI}, {"version", 2}}},
            {"contentChanges", {{{"range", {{"start", {{"line", 2}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}}, {"text", "junk"}}}}});
  // The range ends before it starts, so the edit is refused. The version still moves on to 2, and
  // "junk" in the text would show up as an error.
  EXPECT_TRUE(p.diagnostics(URI, 2)["params"]["diagnostics"].empty());
  // The queue is searched too, so the log message is found even if it came before the diagnostics.
  EXPECT_TRUE(p.notification("window/logMessage").is_object());
}

TEST(Diagnostics, AHugeModuleCompilesWithoutAnySetting) {
  // About 30,000 lines: declarations and assignments.
  std::string text = "GEOMETRY MODULE huge();\n";
  for (int i = 0; i < 10000; ++i) text += "FLOAT f" + std::to_string(i) + ";\n";
  text += "BEGINMODULE\n";
  // Each name is assigned twice. The remainder keeps the index on the right below 10000, so every
  // name used is declared and no error is expected.
  for (int i = 0; i < 20000; ++i) text += "  f" + std::to_string(i % 10000) + " := f" + std::to_string((i * 7) % 10000) + " * 2 + 1;\n";
  text += "ENDMODULE\n";
  LspProcess p;
  initialize(p);
  open(p, URI, text);
  // Allows a minute, more than the usual limit, for a text of this size.
  const json d = p.diagnostics(URI, 1, 60000);
  ASSERT_TRUE(d.is_object());
  EXPECT_EQ(d["params"]["diagnostics"], json::array());
}

// ---- settings ----

std::set<std::string> codes_of(const json& published) {
  // A set, as these tests ask whether a code occurs and not how often.
  std::set<std::string> codes;
  for (const json& d : published["params"]["diagnostics"]) codes.insert(d["code"]);
  return codes;
}

TEST(Settings, WarningsAsRzlcNamesThemUnnecessaryTagged) {
  const std::string text = "GEOMETRY MODULE w(FLOAT r := 1);\nVECTOR p;\nFLOAT spare;\nBEGINMODULE\n"
                           "  p := VEC(0, 0, 0);\n  GOTO done;\n  ARC_1POS(#1, p, r);\ndone: p := p;\nENDMODULE\n";
  {
    // None unless asked for.
    LspProcess p;
    initialize(p);
    open(p, URI, text);
    EXPECT_TRUE(codes_of(p.diagnostics(URI, 1)).empty());
  }
  LspProcess p;
  initialize(p, {{"warnings", {"unused-variable", "unreachable-statement", "self-assignment"}}});
  open(p, URI, text);
  const json d = p.diagnostics(URI, 1)["params"]["diagnostics"];
  ASSERT_EQ(d.size(), 3u) << d;
  std::map<std::string, json> by_code;
  for (const json& x : d) by_code[x["code"]] = x;
  // Unused names and statements that never run are Unnecessary (tag 1).
  EXPECT_EQ(by_code["AN9801"]["tags"], json::array({1}));
  EXPECT_EQ(by_code["AN9801"]["severity"], 2);
  EXPECT_EQ(by_code["AN9801"]["range"]["start"], (json{{"line", 2}, {"character", 6}}));
  EXPECT_EQ(by_code["AN9861"]["tags"], json::array({1}));
  EXPECT_FALSE(by_code["AN9891"].contains("tags")) << by_code["AN9891"];
  // "all" as one text, the way --warn= takes it; a bad name changes nothing.
  p.notify("workspace/didChangeConfiguration", {{"settings", {{"rzl", {{"warnings", "nothing-such"}}}}}});
  EXPECT_EQ(codes_of(p.diagnostics(URI, 1)).size(), 3u);
  p.notify("workspace/didChangeConfiguration", {{"settings", {{"rzl", {{"warnings", "unused-variable,self-assignment"}}}}}});
  EXPECT_EQ(codes_of(p.diagnostics(URI, 1)), (std::set<std::string>{"AN9801", "AN9891"}));
  p.notify("workspace/didChangeConfiguration", {{"settings", {{"rzl", {{"warnings", json::array()}}}}}});
  EXPECT_TRUE(codes_of(p.diagnostics(URI, 1)).empty());
}

TEST(Settings, InitializationOptionsAndConfigurationChanges) {
  // y is undeclared: the error skips to the ';', where AN9991 marks the resumption.
  const std::string text = "GEOMETRY MODULE s();\nFLOAT x;\nBEGINMODULE\n  y := ;\n  x := 1;\nENDMODULE\n";
  {
    // By default where parsing resumed goes with the error it follows.
    LspProcess p;
    initialize(p);
    open(p, URI, text);
    const json d = p.diagnostics(URI, 1)["params"]["diagnostics"];
    ASSERT_FALSE(d.empty());
    for (const json& x : d) EXPECT_NE(x["code"], "AN9991") << x;
    const json related = d[0].value("relatedInformation", json());
    ASSERT_EQ(related.size(), 1u) << d;
    EXPECT_EQ(related[0]["message"], "Parsing resumed here");
    EXPECT_EQ(related[0]["location"]["uri"], URI);
    EXPECT_EQ(related[0]["location"]["range"]["start"], (json{{"line", 3}, {"character", 7}}));
  }
  {
    // Hints off from the start: no AN9991.
    LspProcess p;
    initialize(p, {{"recoveryHints", false}});
    open(p, URI, text);
    const auto codes = codes_of(p.diagnostics(URI, 1));
    EXPECT_FALSE(codes.empty());
    EXPECT_FALSE(codes.count("AN9991"));
    // Turned on again through didChangeConfiguration (under "rzl"): the
    // open document is republished.
    p.notify("workspace/didChangeConfiguration", {{"settings", {{"rzl", {{"recoveryHints", true}}}}}});
    EXPECT_TRUE(codes_of(p.diagnostics(URI, 1)).count("AN9991"));
  }
  {
    // A program memory set too small is kept: the module does not fit.
    LspProcess p;
    initialize(p, {{"programMemory", 20000}});
    std::string big = "GEOMETRY MODULE s();\n";
    for (int i = 0; i < 2000; ++i) big += "FLOAT v" + std::to_string(i) + ";\n";
    big += "BEGINMODULE\n  v1 := 1;\nENDMODULE\n";
    open(p, URI, big);
    EXPECT_EQ(codes_of(p.diagnostics(URI, 1)), std::set<std::string>{"AN9974"});
    // Back to sizing per document: it compiles cleanly.
    p.notify("workspace/didChangeConfiguration", {{"settings", {{"programMemory", 0}}}});
    EXPECT_TRUE(codes_of(p.diagnostics(URI, 1)).empty());
    // A value of the wrong type is reported and ignored.
    p.notify("workspace/didChangeConfiguration", {{"settings", {{"programMemory", "lots"}}}});
    EXPECT_TRUE(p.notification("window/logMessage").is_object());
  }
}

// The editor shows what rzlc shows: modules that need more program memory
// than the default compile without a setting, and a fixed size that is too
// small gives AN9974 alone. A module with more messages than the log keeps
// is sized like any other.
TEST(Settings, ProgramMemoryAsRzlcSizesIt) {
  const std::pair<std::string, std::string> modules[] = {{"geo", big_modules::geometry_module()},
                                                         {"names", big_modules::names_module()},
                                                         {"dense", big_modules::dense_module(0)}};
  {
    LspProcess p;
    initialize(p);
    for (const auto& [name, text] : modules) {
      open(p, "file:///work/" + name + ".RZL", text);
      EXPECT_EQ(codes_of(p.diagnostics("file:///work/" + name + ".RZL", 1, 60000)), std::set<std::string>{})
          << name;
    }
    open(p, URI, big_modules::dense_module(60));
    const json d = p.diagnostics(URI, 1, 60000)["params"]["diagnostics"];
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0]["code"], "AN9242");
    EXPECT_EQ(d.back()["code"], "AN9982");  // the log is full, of the module's own messages
    for (const json& one : d) EXPECT_NE(one["code"], "AN9974");
  }
  LspProcess p;
  initialize(p, {{"programMemory", 100000}});
  const std::pair<std::string, std::string> too_big[] = {
      modules[0], modules[1], modules[2], {"errors", big_modules::dense_module(60)}};
  for (const auto& [name, text] : too_big) {
    open(p, "file:///work/" + name + ".RZL", text);
    const json d = p.diagnostics("file:///work/" + name + ".RZL", 1, 60000)["params"]["diagnostics"];
    ASSERT_EQ(d.size(), 1u) << name << d;
    EXPECT_EQ(d[0]["code"], "AN9974");
  }
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

// The output and exit status of rzl-lsp run with `args` and no input.
std::pair<std::string, int> run_lsp(const std::string& args) {
  const std::string emulator = lsp_emulator();
  const std::string command = (emulator.empty() ? "" : emulator + " ") + lsp_binary() + " " + args + " </dev/null 2>&1";
  FILE* f = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  for (std::size_t n; f != nullptr && (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  const int status = f != nullptr ? pclose(f) : -1;
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(CommandLine, VersionHelpAndUnknownOptions) {
  const auto [version, version_status] = run_lsp("--version");
  EXPECT_EQ(version_status, 0);
  EXPECT_EQ(version, std::string(SY_PRODUCT) + " " + std::string(SY_VERSION_TEXT) + "\n");
  const auto [help, help_status] = run_lsp("--help");
  EXPECT_EQ(help_status, 0);
  EXPECT_NE(help.find("Usage: rzl-lsp"), std::string::npos) << help;
  EXPECT_NE(help.find("--version"), std::string::npos) << help;
  const auto [bad, bad_status] = run_lsp("--frobnicate");
  EXPECT_EQ(bad_status, 2);
  EXPECT_NE(bad.find("unknown option --frobnicate"), std::string::npos) << bad;
  // --stdio, which clients pass, starts the server: the end of the input
  // without shutdown ends it with 1.
  EXPECT_EQ(run_lsp("--stdio").second, 1);
}

}  // namespace
}  // namespace rzl::lsp::test
