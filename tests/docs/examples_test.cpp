// The examples of the documents compile as the documents say. Every block
// fenced ```rzl in docs/guide.md and docs/messages.md is a whole module; the
// built rzlc compiles it in a temporary folder and its console report must
// name exactly the codes of the marker line before the block:
//
//   <!-- expect clean -->            no message at all
//   <!-- expect AN9252 AN9412 -->    these codes and no other
//
// A block after "<!-- library FILE.RZL -->" is no example but a module of
// the library of its section: the examples after it in that section are
// compiled with --library=lib, lib/FILE.RZL holding it.
//
// A block without a marker must compile cleanly. In docs/messages.md each
// code of the message file has a section "## ANnnnn" holding an example
// that expects that code, or a line "<!-- cannot be triggered: reason -->".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace rzl::test {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Example {
  int line = 0;                  // of the opening fence, from 1
  std::string source;
  std::set<std::string> expect;  // empty: clean
  std::string section;           // the "## " heading above it
  std::vector<std::string> shown;  // the report lines shown after the block
  bool has_shown = false;
  std::vector<std::pair<std::string, std::string>> library;  // file name, source
};

// The blocks of a Markdown document with their markers.
std::vector<Example> examples_of(const std::string& text, std::vector<std::string>& problems) {
  static const std::regex marker(R"(^<!--\s*expect\s+(.*?)\s*-->\s*$)");
  static const std::regex library_marker(R"(^<!--\s*library\s+([A-Za-z0-9_]+\.RZL)\s*-->\s*$)");
  std::vector<Example> out;
  std::vector<std::string> lines = lines_of(text);
  std::string section;
  std::vector<std::pair<std::string, std::string>> library;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("## ", 0) == 0) {
      section = lines[i].substr(3);
      library.clear();
    }
    if (lines[i] != "```rzl") continue;
    Example ex;
    ex.line = static_cast<int>(i + 1);
    ex.section = section;
    std::size_t prev = i;
    while (prev > 0 && lines[prev - 1].empty()) --prev;
    std::smatch m;
    if (prev > 0 && std::regex_match(lines[prev - 1], m, library_marker)) {
      std::string source;
      std::size_t j = i + 1;
      for (; j < lines.size() && lines[j] != "```"; ++j) source += lines[j] + "\n";
      library.emplace_back(m[1].str(), source);
      i = j;
      continue;
    }
    ex.library = library;
    if (prev > 0 && std::regex_match(lines[prev - 1], m, marker)) {
      std::istringstream words(m[1].str());
      for (std::string w; words >> w;) {
        if (w == "clean") continue;
        if (!std::regex_match(w, std::regex("AN[0-9]{4}"))) {
          problems.push_back("line " + std::to_string(prev) + ": not a code: " + w);
        }
        ex.expect.insert(w);
      }
    }
    std::size_t j = i + 1;
    for (; j < lines.size() && lines[j] != "```"; ++j) ex.source += lines[j] + "\n";
    if (j == lines.size()) problems.push_back("line " + std::to_string(i + 1) + ": block not closed");
    // "The report shows:" and a ```text block of message lines may follow.
    std::size_t k = j + 1;
    while (k < lines.size() && lines[k].empty()) ++k;
    if (k < lines.size() && lines[k] == "The report shows:") {
      ++k;
      while (k < lines.size() && lines[k].empty()) ++k;
      if (k < lines.size() && lines[k] == "```text") {
        ex.has_shown = true;
        for (++k; k < lines.size() && lines[k] != "```"; ++k) ex.shown.push_back(lines[k]);
      } else {
        problems.push_back("line " + std::to_string(k + 1) + ": no ```text block after \"The report shows:\"");
      }
    }
    i = j;
    out.push_back(ex);
  }
  return out;
}

// Message number -> severity digit, from the message file.
std::map<std::string, char> severities() {
  std::map<std::string, char> out;
  for (const std::string& line : lines_of(read_text(fs::path(RZL_SOURCE_DIR) / "erm/AN.ERM"))) {
    if (line.size() > 9 && line.compare(0, 4, "    ") == 0 && std::isdigit(static_cast<unsigned char>(line[4])) &&
        line[7] == ' ' && std::isdigit(static_cast<unsigned char>(line[8]))) {
      out[line.substr(4, 3)] = line[8];
    }
  }
  return out;
}

struct Report {
  std::string text;
  std::set<std::string> codes;
  std::vector<std::string> messages;  // "925 E Cannot assign: ...", whole
  std::vector<std::string> first_lines;  // as far as the report's first line of each
};

// The codes of a console report: message lines show the number and a
// severity letter; a '*' on a marker line is where parsing resumed (AN9991).
Report compile(const std::string& source,
               const std::vector<std::pair<std::string, std::string>>& library = {}) {
  static const std::map<std::string, char> sev = severities();
  static const std::regex message(R"(^ (\*\d+\*)?\s+(\d{3}) [A-Z] .*)");
  char tmpl[] = "/tmp/rzl_docs_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  Report r;
  if (dir == nullptr) {
    r.text = "cannot create a temporary folder";
    return r;
  }
  fs::path folder(dir);
  {
    std::ofstream(folder / "EXAMPLE.RZL", std::ios::binary) << source;
  }
  std::string with_library;
  if (!library.empty()) {
    fs::create_directories(folder / "lib");
    for (const auto& [file, text] : library) std::ofstream(folder / "lib" / file, std::ios::binary) << text;
    with_library = " --library=lib";
  }
  std::string command = "cd '" + folder.string() + "' && '" RZL_BINARY_DIR "/bin/rzlc' --warn=all" + with_library +
                        " EXAMPLE.RZL > report.txt 2>&1";
  int status = std::system(command.c_str());
  (void)status;  // the report tells; the exit status is not this test's subject
  r.text = read_text(folder / "report.txt");
  static const std::regex continued(R"(^ {17}(\S.*))");
  bool after_message = false;
  for (const std::string& line : lines_of(r.text)) {
    std::smatch m;
    // A long message goes on, indented, on the lines after it.
    if (after_message && std::regex_match(line, m, continued)) {
      std::string more = m[1].str();
      while (!more.empty() && more.back() == ' ') more.pop_back();
      r.messages.back() += " " + more;
      continue;
    }
    after_message = false;
    if (std::regex_match(line, m, message)) {
      after_message = true;
      auto it = sev.find(m[2].str());
      r.codes.insert("AN" + m[2].str() + (it == sev.end() ? '?' : it->second));
      std::string shown = line.substr(line.find(m[2].str(), m[1].length()));
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      r.messages.push_back(shown);
      r.first_lines.push_back(shown);
    } else if (line.rfind("======>", 0) == 0 && line.find('*') != std::string::npos) {
      r.codes.insert("AN9991");
    }
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return r;
}

std::string joined(const std::set<std::string>& codes) {
  std::string out;
  for (const std::string& c : codes) out += (out.empty() ? "" : " ") + c;
  return out.empty() ? "clean" : out;
}

// The report lines a document shows are the report's, in its order (each
// message whole, or as far as the report's first line of it), and name
// every expected code (AN9991 is only a '*' on a marker line).
void check_shown(const char* name, const Example& ex, const Report& r) {
  std::string where = std::string(name) + ":" + std::to_string(ex.line);
  std::vector<std::string> expected = r.messages;
  for (std::size_t k = 0; k < expected.size() && k < ex.shown.size(); ++k)
    if (ex.shown[k] == r.first_lines[k]) expected[k] = r.first_lines[k];
  EXPECT_EQ(ex.shown, expected) << where << "\n" << r.text;
  for (const std::string& code : ex.expect) {
    if (code == "AN9991") continue;
    bool named = false;
    for (const std::string& line : ex.shown) named = named || line.rfind(code.substr(2, 3) + " ", 0) == 0;
    EXPECT_TRUE(named) << where << ": " << code << " is not shown";
  }
}

void check_document(const char* name, std::vector<Example>& examples, bool report_shown) {
  std::string text = read_text(fs::path(RZL_SOURCE_DIR) / "docs" / name);
  ASSERT_FALSE(text.empty()) << name;
  std::vector<std::string> problems;
  examples = examples_of(text, problems);
  for (const std::string& p : problems) ADD_FAILURE() << name << " " << p;
  ASSERT_FALSE(examples.empty()) << name;
  for (const Example& ex : examples) {
    Report r = compile(ex.source, ex.library);
    bool errors = false;
    for (const std::string& c : ex.expect) errors = errors || c.back() >= '2';
    EXPECT_EQ(joined(r.codes), joined(ex.expect)) << name << ":" << ex.line << "\n" << ex.source << r.text;
    const char* verdict = errors ? "Number of compiler detected errors" : "No compiler detected errors";
    EXPECT_NE(r.text.find(verdict), std::string::npos) << name << ":" << ex.line << "\n" << r.text;
    if (ex.has_shown) check_shown(name, ex, r);
    if (report_shown) {
      EXPECT_EQ(ex.has_shown, !ex.expect.empty()) << name << ":" << ex.line << ": the report is shown exactly "
                                                  << "for the examples with messages";
    }
  }
}

TEST(DocsExamples, MarkersAreRead) {
  std::vector<std::string> problems;
  std::vector<Example> ex = examples_of(
      "## A\n<!-- expect AN9252 AN2291 -->\n\n```rzl\nX\n```\n```rzl\nY\n```\n<!-- expect clean -->\n```rzl\nZ\n"
      "```\n<!-- expect 925 -->\n```rzl\n```\n",
      problems);
  ASSERT_EQ(ex.size(), 4u);
  EXPECT_EQ(joined(ex[0].expect), "AN2291 AN9252");
  EXPECT_EQ(ex[0].source, "X\n");
  EXPECT_EQ(ex[0].section, "A");
  EXPECT_TRUE(ex[1].expect.empty());
  EXPECT_TRUE(ex[2].expect.empty());
  ASSERT_EQ(problems.size(), 1u);  // "925" is no code
  problems.clear();
  ex = examples_of("<!-- expect AN9252 -->\n```rzl\nX\n```\n\nThe report shows:\n\n```text\n925 E a\n928 E b\n```\n"
                   "```rzl\nY\n```\nThe report shows:\nnothing\n",
                   problems);
  ASSERT_EQ(ex.size(), 2u);
  EXPECT_TRUE(ex[0].has_shown);
  EXPECT_EQ(ex[0].shown, (std::vector<std::string>{"925 E a", "928 E b"}));
  EXPECT_FALSE(ex[1].has_shown);
  EXPECT_EQ(problems.size(), 1u);  // a "The report shows:" without its block
}

TEST(DocsExamples, LibraryModulesAreRead) {
  std::vector<std::string> problems;
  std::vector<Example> ex = examples_of(
      "## A\n<!-- library BOLT.RZL -->\n```rzl\nB\n```\n<!-- expect AN9782 -->\n```rzl\nX\n```\n"
      "## C\n```rzl\nY\n```\n",
      problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(ex.size(), 2u);
  ASSERT_EQ(ex[0].library.size(), 1u);
  EXPECT_EQ(ex[0].library[0].first, "BOLT.RZL");
  EXPECT_EQ(ex[0].library[0].second, "B\n");
  EXPECT_EQ(ex[0].source, "X\n");
  EXPECT_TRUE(ex[1].library.empty());  // a library belongs to its section
  Report r = compile("MODULE m();\nBEGINMODULE\n  PART(#1, nut(1, 2));\nENDMODULE\n",
                     {{"NUT.RZL", "MODULE nut(INT n := 1 > \"N\");\nBEGINMODULE\nENDMODULE\n"}});
  EXPECT_EQ(joined(r.codes), "AN9772") << r.text;
}

TEST(DocsExamples, ReportsAreRead) {
  Report r = compile("MODULE 2x();\nFLOAT f;\nBEGINMODULE\n  f := \"x\" 1;\nL1: ;\nENDMODULE\n");
  EXPECT_EQ(joined(r.codes), "AN2291 AN9172 AN9252 AN9371") << r.text;
  EXPECT_EQ(r.messages, (std::vector<std::string>{"229 W Module name 2x is not a plain identifier",
                                                  "925 E Cannot assign: target type <float>, value type <string>",
                                                  "917 E ; expected", "937 W Label L1 is never referenced"}))
      << r.text;
  r = compile("MODULE m();\nFLOAT f;\nBEGINMODULE\n  FOR f := 1 TO 2 DO\n  ;\n  ENDFOR;\nENDMODULE\n");
  EXPECT_EQ(joined(r.codes), "AN9282 AN9991") << r.text;
  r = compile("MODULE ok();\nBEGINMODULE\n;\nENDMODULE\n");
  EXPECT_EQ(joined(r.codes), "clean") << r.text;
}

TEST(DocsExamples, GuideExamplesCompileAsShown) {
  std::vector<Example> examples;
  check_document("guide.md", examples, true);
}

TEST(DocsExamples, LibrariesExamplesCompileAsShown) {
  std::vector<Example> examples;
  check_document("libraries.md", examples, true);
}

TEST(DocsExamples, EveryMessageHasATriggeringExampleOrAReason) {
  std::vector<Example> examples;
  check_document("messages.md", examples, false);
  std::string text = read_text(fs::path(RZL_SOURCE_DIR) / "docs/messages.md");
  std::map<std::string, std::string> sections;  // code -> its text
  std::string current;
  for (const std::string& line : lines_of(text)) {
    if (line.rfind("## AN", 0) == 0) {
      current = line.substr(3, 6);
      continue;
    }
    if (line.rfind("## ", 0) == 0) current.clear();
    if (!current.empty()) sections[current] += line + "\n";
  }
  for (const auto& [number, severity] : severities()) {
    std::string code = "AN" + number + severity;
    auto it = sections.find(code);
    if (it == sections.end()) {
      ADD_FAILURE() << code << " has no section";
      continue;
    }
    bool reasoned = it->second.find("<!-- cannot be triggered:") != std::string::npos;
    bool shown = false;
    for (const Example& ex : examples) shown = shown || (ex.section.rfind(code, 0) == 0 && ex.expect.count(code));
    EXPECT_TRUE(reasoned != shown) << code << (reasoned ? " has an example and a reason" : " has no example");
  }
}

}  // namespace
}  // namespace rzl::test
