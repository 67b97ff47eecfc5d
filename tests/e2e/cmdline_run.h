// Runs the built rzlc as a user would: in a given folder, with given
// arguments (argv[0] is "rzlc", so messages name the program that way),
// optionally with ZANTOR_ERM set; collects standard output and the exit
// status.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rzl::e2e_cmdline {

namespace fs = std::filesystem;

struct Outcome {
  int status = -2;  // exit status (255 for -1), -2 when it did not exit
  std::string out;  // standard output
};

inline Outcome run_rzlc(const fs::path& dir, const std::vector<std::string>& args,
                        const std::string& erm_dir = "") {
  Outcome o;
  std::array<int, 2> pipe_fd{};
  if (::pipe(pipe_fd.data()) != 0) return o;
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fd[1], 1);
    ::close(pipe_fd[0]);
    ::close(pipe_fd[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    if (erm_dir.empty())
      ::unsetenv("ZANTOR_ERM");
    else
      ::setenv("ZANTOR_ERM", erm_dir.c_str(), 1);
    std::vector<char*> argv;
    std::string name = "rzlc";
    argv.push_back(name.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(RZL_BINARY_DIR "/bin/rzlc", argv.data());
    ::_exit(121);
  }
  ::close(pipe_fd[1]);
  std::array<char, 4096> buf{};
  ssize_t n = 0;
  while ((n = ::read(pipe_fd[0], buf.data(), buf.size())) > 0)
    o.out.append(buf.data(), static_cast<std::size_t>(n));
  ::close(pipe_fd[0]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
  return o;
}

// A fresh folder for one test under the build tree.
inline fs::path scratch(const std::string& name) {
  fs::path dir = fs::path(RZL_BINARY_DIR) / "e2e_cmdline" / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline fs::path fixture(const std::string& name) {
  return fs::path(RZL_TEST_DATA) / "fixtures" / name;
}

// The test message file of the lexical fixtures.
inline std::string lex_erm() { return fixture("lex_erm").string() + "/"; }

// The summary of a report on standard output.
inline std::string summary(int errors) {
  std::string s = " \n       Compilation ended\n \n";
  if (errors == 0) return s + " No compiler detected errors\n";
  return s + " \n Number of compiler detected errors = " + std::to_string(errors) + " \n";
}

// A marker line: "======>", a blank, then each mark at its column.
inline std::string marker(std::initializer_list<std::pair<int, char>> marks) {
  std::string m(127, ' ');
  for (auto [pos, c] : marks) m[static_cast<std::size_t>(pos)] = c;
  while (!m.empty() && m.back() == ' ') m.pop_back();
  return "======> " + m + "\n";
}

}  // namespace rzl::e2e_cmdline
