// Test support for the error log and the listing: a private temporary
// folder, the test message file, and capture of standard output.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace rzl::test {

class DiagTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rzldiagXXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    ::setenv("ZANTOR_ERM", RZL_TEST_DATA "/erm", 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ::unsetenv("ZANTOR_ERM");
  }

  // Writes `text` as the file `name` in the folder; returns its path.
  std::string write_file(const std::string& name, const std::string& text) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Files in the folder, the given one excepted.
  int files_in_dir() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      (void)e;
      ++n;
    }
    return n;
  }
};

inline void begin_capture() { ::testing::internal::CaptureStdout(); }
inline std::string end_capture() {
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace rzl::test
