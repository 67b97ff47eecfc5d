// Runs the built rzlc and rzlobj as a user would, in a folder of the build
// tree, and compiles modules into object files for the rzlobj tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rzl::objtool_test {

namespace fs = std::filesystem;

struct RunResult {
  int status = -2;  // exit status, -2 when the program did not exit
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  const std::string s = read_file(path);
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

inline void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Runs bin/<program> in `dir`; standard error goes through a file.
inline RunResult run(const std::string& program, const fs::path& dir, const std::vector<std::string>& args) {
  RunResult r;
  std::array<int, 2> pipe_fd{};
  if (::pipe(pipe_fd.data()) != 0) return r;
  const fs::path err_path = dir / ("." + program + ".stderr");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fd[1], 1);
    ::close(pipe_fd[0]);
    ::close(pipe_fd[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) ::dup2(err, 2);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string path = std::string(RZL_BINARY_DIR "/bin/") + program;
    ::execv(path.c_str(), argv.data());
    ::_exit(121);
  }
  ::close(pipe_fd[1]);
  std::array<char, 4096> buf{};
  ssize_t n = 0;
  while ((n = ::read(pipe_fd[0], buf.data(), buf.size())) > 0) r.out.append(buf.data(), static_cast<std::size_t>(n));
  ::close(pipe_fd[0]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
  r.err = read_file(err_path);
  return r;
}

inline RunResult rzlobj(const fs::path& dir, const std::vector<std::string>& args) { return run("rzlobj", dir, args); }

// A fresh folder for one test under the build tree.
inline fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(RZL_BINARY_DIR) / "objtool_test" / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

// A module compiled by rzlc -d in `dir`: the object file and the tree that
// -d printed (from the "MODULE" line to the blank line after the dump).
struct Compiled {
  fs::path object;
  std::string dump;
};

inline Compiled compile(const fs::path& dir, const fs::path& source) {
  if (source.parent_path() != dir)
    fs::copy_file(source, dir / source.filename(), fs::copy_options::overwrite_existing);
  const RunResult r = run("rzlc", dir, {"-d", "-pm2000000", source.filename().string()});
  Compiled c;
  const std::size_t start = r.out.find("\nMODULE ");
  if (start != std::string::npos) {
    const std::size_t end = r.out.find("\n\n", start + 1);
    c.dump = r.out.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
    // The module's name, from the dump's first line, names the object file.
    const std::size_t name_end = c.dump.find('\n');
    c.object = dir / (c.dump.substr(7, name_end - 7) + ".RZO");
  }
  return c;
}

// The module sources the tests compile: the examples and the test modules.
inline std::vector<fs::path> module_sources() {
  std::vector<fs::path> sources;
  for (const char* folder : {RZL_SOURCE_DIR "/examples", RZL_TEST_DATA "/modules"})
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".RZL") sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  return sources;
}

// The small library of tests/objtool/library copied into `dir`, each
// source compiled in its own folder (without a library, so that calls that
// cannot work still give objects).
inline void build_library(const fs::path& dir) {
  fs::copy(RZL_TEST_DATA "/library", dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().extension() == ".RZL") sources.push_back(entry.path());
  for (const fs::path& source : sources) run("rzlc", source.parent_path(), {source.filename().string()});
}

}  // namespace rzl::objtool_test
