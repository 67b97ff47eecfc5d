// A private scratch folder for a fuzz target: created once, made the
// current directory (object modules go to "./"), emptied after every input
// so that leftovers of one input never change the next one.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace rzl::fuzz {

// Creates /tmp/rzl-fuzz-XXXXXX, enters it and returns its path. The folder
// is removed when the process ends normally (the name lives in a plain
// array, which outlives every exit handler).
inline const char* enter_scratch_dir() {
  static char name[] = "/tmp/rzl-fuzz-XXXXXX";
  static const bool made = [] {
    if (mkdtemp(name) == nullptr || chdir(name) != 0) {
      std::perror("rzl fuzz: scratch folder");
      std::abort();
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(name, ec);
    });
    return true;
  }();
  (void)made;
  return name;
}

// Removes every file of the scratch folder.
inline void empty_scratch_dir() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(enter_scratch_dir(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

// The compiler reports on standard output; a fuzzer run would drown in it.
// RZL_FUZZ_STDOUT=1 keeps it, which helps when replaying one input.
inline void silence_stdout() {
  const char* keep = std::getenv("RZL_FUZZ_STDOUT");
  if (keep == nullptr || *keep != '1') {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  }
}

// Writes `size` bytes to `path`; aborts when the scratch folder fails us,
// since every later step would then test the wrong thing.
inline void write_bytes(const char* path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace rzl::fuzz
