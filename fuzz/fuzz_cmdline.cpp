// Fuzz target: the command line. The input is split at zero bytes into
// arguments (after the program name) and read by the option parser; every
// accepted source path is then completed with ".RZL" as the driver does.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rzlc/cmdline.h"
#include "scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rzl::fuzz::silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"rzlc"};
  std::string arg;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  if (!arg.empty()) args.push_back(arg);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());

  rzl::Settings s;
  rzl::ClResult r = rzl::cl_parse(static_cast<int>(argv.size()), argv.data(), s);
  if (r == rzl::ClResult::compile) {
    // What the parser accepted must respect its own limits.
    if (s.sources.size() > static_cast<std::size_t>(rzl::CL_MAX_SOURCES)) std::abort();
    if (s.pm_size < 0) std::abort();
    for (const std::string& src : s.sources) {
      if (src.size() > static_cast<std::size_t>(rzl::CL_MAX_PATH)) std::abort();
      std::string full = rzl::cl_complete_path(src);
      if (full.size() < 4 || full.compare(full.size() - 4, 4, ".RZL") != 0) std::abort();
    }
  }
  return 0;
}
