// Support for the end-to-end tests of whole compilations: runs the built
// rzlc in a scratch folder with the test message file, reads its console
// report back into diagnostics, and reads object files.
//
// The test message file (msg/AN.ERM) gives every code the text
// "CODE[item1|item2|item3]", so the report shows each diagnostic's code
// and context items directly.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace rzl::e2e_compile {

namespace fs = std::filesystem;

inline const std::string& rzlc_path() {
  static const std::string path = RZL_BINARY_DIR "/bin/rzlc";
  return path;
}

inline const std::string& message_dir() {
  static const std::string dir = RZL_TEST_DATA "/msg/";
  return dir;
}

// The scratch folder of a test, under the build tree.
inline fs::path scratch_dir_path(const std::string& name) {
  return fs::path(RZL_BINARY_DIR) / "e2e_scratch" / name;
}

// A fresh, empty folder under the build tree, named after the test.
inline fs::path scratch_dir(const std::string& name) {
  fs::path dir = scratch_dir_path(name);
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct RunResult {
  int status = -1;
  std::string out;  // standard output and standard error
};

// Runs rzlc with `args` in `dir`, the test message file (or the folder
// `erm`) in force, after the shell commands `before` (a limit, say).
inline RunResult run_rzlc(const fs::path& dir, const std::string& args,
                          const std::string& before = "", const std::string& erm = message_dir()) {
  const std::string command = "cd '" + dir.string() + "' && " + before + "ZANTOR_ERM='" +
                              erm + "' '" + rzlc_path() + "' " +
                              args + " 2>&1";
  RunResult run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    run.out.append(buffer, n);
  }
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// Writes `source` as <name>.RZL into a fresh folder and compiles it.
inline RunResult compile_text(const std::string& test, const std::string& name,
                        const std::string& source,
                        const std::string& options = "", const std::string& before = "") {
  const fs::path dir = scratch_dir(test);
  write_file(dir / (name + ".RZL"), source);
  return run_rzlc(dir, options + (options.empty() ? "" : " ") + name + ".RZL", before);
}

// One diagnostic as the console report shows it: "line:column CODE[...]".
// Positions come from the marker line under the source line; diagnostics
// without a position (listed after the source) read "0:0 CODE[...]"; a
// '*' of the skip warning AN9991 reads "line:column AN9991" with the
// column of the token where parsing resumed.
inline std::vector<std::string> diagnostics(const std::string& report) {
  std::vector<std::string> out;
  std::istringstream in(report);
  std::string text;
  const std::regex source_line(R"(^  +([0-9]+)\. .*$)");
  const std::regex marker_line(R"(^======> (.*)$)");
  const std::regex message_line(R"(^ \*([1-9])\*     [0-9]{3} [EW] (AN[0-9]{4}\[.*\])$)");
  const std::regex unplaced_line(R"(^         [0-9]{3} [EW] (AN[0-9]{4}\[.*\])$)");
  int line = 0;
  std::map<char, int> columns;  // marker digit -> column
  std::smatch m;
  while (std::getline(in, text)) {
    if (std::regex_match(text, m, source_line)) {
      line = std::stoi(m[1]);
    } else if (std::regex_match(text, m, marker_line)) {
      columns.clear();
      const std::string marks = m[1];
      for (std::size_t c = 0; c < marks.size(); ++c) {
        if (marks[c] >= '1' && marks[c] <= '9') columns[marks[c]] = static_cast<int>(c);
      }
      for (std::size_t c = 0; c < marks.size(); ++c) {
        if (marks[c] == '*') {
          out.push_back(std::to_string(line) + ":" + std::to_string(c + 1) + " AN9991");
        }
      }
    } else if (std::regex_match(text, m, message_line)) {
      const char digit = m[1].str()[0];
      out.push_back(std::to_string(line) + ":" + std::to_string(columns[digit]) + " " +
                    m[2].str());
    } else if (std::regex_match(text, m, unplaced_line)) {
      out.push_back("0:0 " + m[1].str());
    }
  }
  return out;
}

inline bool says_no_errors(const std::string& report) {
  return report.find("\n No compiler detected errors\n") != std::string::npos;
}

// Little-endian fields of an object file's module region (file offset 4
// is region offset 0, where the module header lies).
struct ObjectFile {
  std::vector<std::uint8_t> bytes;

  bool ok() const { return bytes.size() >= 4 + 104; }
  std::int32_t length() const { return i32_at_file(0); }
  std::int32_t i32_at_file(std::size_t offset) const {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(bytes.at(offset + k)) << (8 * k);
    return static_cast<std::int32_t>(v);
  }
  std::int32_t i32(std::int32_t region_offset) const {
    return i32_at_file(4 + static_cast<std::size_t>(region_offset));
  }
  std::int16_t i16(std::int32_t region_offset) const {
    const std::size_t at = 4 + static_cast<std::size_t>(region_offset);
    return static_cast<std::int16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
  }
  std::uint8_t u8(std::int32_t region_offset) const {
    return bytes.at(4 + static_cast<std::size_t>(region_offset));
  }
  std::string text(std::int32_t region_offset) const {
    std::string s;
    for (std::size_t at = 4 + static_cast<std::size_t>(region_offset);
         at < bytes.size() && bytes[at] != 0; ++at) {
      s += static_cast<char>(bytes[at]);
    }
    return s;
  }
  // Elements of the list at `list` (a ListHeader), in order.
  std::vector<std::int32_t> list(std::int32_t list_addr) const {
    std::vector<std::int32_t> out;
    if (list_addr == 0) return out;
    for (std::int32_t cell = i32(list_addr + 4); cell != 0; cell = i32(cell + 8)) {
      out.push_back(i32(cell + 4));
      if (out.size() > 100000) break;  // a cycle would be a fault of its own
    }
    return out;
  }
  // The module scope's entries in insertion order: name -> entry address.
  std::map<std::string, std::int32_t> symbols() const {
    std::map<std::string, std::int32_t> out;
    for (std::int32_t entry = i32(20); entry > 0; entry = i32(entry + 12)) {
      out[text(i32(entry))] = entry;
      if (out.size() > 100000) break;
    }
    return out;
  }
};

inline ObjectFile read_object(const fs::path& path) {
  return ObjectFile{read_bytes(path)};
}

// ---- rzlc as a build script or an editor meets it ------------------------------

// Standard output and standard error apart.
struct RunOutput {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs rzlc in `dir` with `args` (shell words) under `umask`, the test
// message file in force unless `erm` names another folder.
inline RunOutput run(const fs::path& dir, const std::string& args, const std::string& umask = "022",
                     const std::string& erm = message_dir()) {
  const std::string command = "cd '" + dir.string() + "' && umask " + umask + " && ZANTOR_ERM='" +
                              erm + "' '" + rzlc_path() + "' " + args + " >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  RunOutput r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(dir / "out.txt");
  r.err = read_file(dir / "err.txt");
  fs::remove(dir / "out.txt");
  fs::remove(dir / "err.txt");
  return r;
}

// A document checked against its schema by the jsonschema package.
inline void expect_valid(const fs::path& dir, const std::string& document, const std::string& schema) {
  write_file(dir / "document.json", document);
  const std::string command = "/usr/bin/python3 '" RZL_SOURCE_DIR "/tests/e2e/validate_json.py' '" +
                              schema + "' '" + (dir / "document.json").string() + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string said;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) said += buf;
  EXPECT_EQ(pclose(pipe), 0) << schema << ":\n" << said << "\n" << document.substr(0, 3000);
}

inline const std::string kJsonSchema = RZL_SOURCE_DIR "/docs/rzlc-diagnostics.schema.json";
inline const std::string kSarifSchema = RZL_SOURCE_DIR "/tests/e2e/schemas/sarif-schema-2.1.0.json";

}  // namespace rzl::e2e_compile
