// The playground's compiler: rzlc and rzlobj info as calls of one
// WebAssembly module that the page's worker makes again and again.
//
// The page writes its files into the module's in-memory file system (in
// the folder the calls run in), calls pg_rzlc with rzlc's arguments, and
// reads what the run printed from RUN_STDOUT and RUN_STDERR and the object
// modules it wrote from the folder; pg_rzlobj_info gives `rzlobj info
// --json` of an object module the same way. Each call's reports are
// exactly those of the native programs run with the same arguments in the
// same folder.
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compile/library.h"
#include "objtool/info_json.h"
#include "compile/object_read.h"
#include "rzlc/run.h"

namespace rzl {

namespace {

constexpr const char* RUN_STDOUT = "/run/stdout";
constexpr const char* RUN_STDERR = "/run/stderr";

// Standard output and error of the call that starts go to the files the
// page reads, emptied first.
bool redirect_output() {
  std::fflush(stdout);
  std::fflush(stderr);
  return std::freopen(RUN_STDOUT, "w", stdout) != nullptr && std::freopen(RUN_STDERR, "w", stderr) != nullptr;
}

void finish_output() {
  std::fflush(stdout);
  std::fflush(stderr);
}

// The arguments of a line-separated text, after the program's name.
std::vector<std::string> split_lines(const char* program, const char* lines) {
  std::vector<std::string> args{program};
  std::string text = lines != nullptr ? lines : "";
  std::size_t at = 0;
  while (at <= text.size() && !text.empty()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    args.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

// The bytes of the file `path`; false, with a message on standard error
// in rzlobj's words, when it cannot be read.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "rzlobj: %s: cannot read: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::uint8_t buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(f);
  return true;
}

}  // namespace

}  // namespace rzl

extern "C" {

// Runs rzlc with `args`, one argument a line (the program's name not among
// them); its exit status.
EMSCRIPTEN_KEEPALIVE int pg_rzlc(const char* args) {
  if (!rzl::redirect_output()) return 2;
  std::vector<std::string> texts = rzl::split_lines("/bin/rzlc", args);
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  const int status = rzl::rzlc_run(static_cast<int>(texts.size()), argv.data());
  rzl::finish_output();
  return status;
}

// Prints `rzlobj info --json PATH` of the object module `path`; the exit
// status rzlobj gives (0 sound, 1 problems, 2 unreadable).
EMSCRIPTEN_KEEPALIVE int pg_rzlobj_info(const char* path) {
  using namespace rzl;
  if (!redirect_output()) return OBJ_EXIT_UNREADABLE;
  int status = OBJ_EXIT_SOUND;
  nlohmann::json all = nlohmann::json::array();
  std::vector<std::uint8_t> bytes;
  std::string why;
  ObjInfo info;
  if (obj_init() != 0) {
    std::fprintf(stderr, "rzlobj: cannot set up program memory\n");
    status = OBJ_EXIT_UNREADABLE;
  } else if (!read_file(path, bytes)) {
    status = OBJ_EXIT_UNREADABLE;
  } else if (why = obj_not_a_module(bytes); !why.empty()) {
    std::fprintf(stderr, "rzlobj: %s: %s\n", path, why.c_str());
    status = OBJ_EXIT_UNREADABLE;
  } else if (const std::vector<ObjProblem> problems = obj_check(bytes); !problems.empty()) {
    std::fprintf(stderr, "rzlobj: %s: offset %lld: %s\n", path, static_cast<long long>(problems.front().offset),
                 problems.front().text.c_str());
    status = OBJ_EXIT_PROBLEMS;
  } else if (obj_load(bytes) != 0 || obj_info(info) != 0) {
    std::fprintf(stderr, "rzlobj: %s: cannot read the module\n", path);
    status = OBJ_EXIT_PROBLEMS;
  } else {
    all.push_back(obj_info_json(path, info, object_part_calls()));
  }
  std::printf("%s\n", all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  finish_output();
  return status;
}

}  // extern "C"
