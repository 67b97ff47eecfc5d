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
#include <cstdio>
#include <string>
#include <vector>

#include "objtool/open.h"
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
  int status = OBJ_EXIT_UNREADABLE;
  if (obj_init() != 0)
    std::fprintf(stderr, "rzlobj: cannot set up program memory\n");
  else
    status = obj_run_info({path}, true);
  finish_output();
  return status;
}

}  // extern "C"
