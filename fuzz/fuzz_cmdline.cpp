// Fuzz target: the command line. The input is split at zero bytes into
// arguments (after the program name) and read by the option parser; every
// accepted source path is then completed with ".RZL" as rzlc does.
#include <cctype>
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

  // A response file names a file to read: the fuzzer keeps to the
  // arguments themselves (a name like /dev/zero would never end).
  for (const std::string& a : args)
    if (!a.empty() && a[0] == '@') return 0;

  rzl::Settings s;
  rzl::ClResult r = rzl::cl_parse(static_cast<int>(argv.size()), argv.data(), s);
  if (r == rzl::ClResult::refused && s.refusal.empty()) std::abort();  // a refusal says why
  if (r == rzl::ClResult::compile) {
    if (s.pm_size < 0) std::abort();
    if (!s.output_file.empty() && (s.sources.size() > 1 || !s.output_dir.empty())) std::abort();
    for (const std::string& src : s.sources) {
      // Every completed path ends in the extension, in some letter case.
      std::string full = rzl::cl_complete_path(src);
      if (full.size() < 4) std::abort();
      std::string ext = full.substr(full.size() - 4);
      for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (ext != ".RZL") std::abort();
    }
  }
  return 0;
}
