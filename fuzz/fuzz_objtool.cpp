// Fuzz target: arbitrary bytes read as an object module by rzlobj. The
// checker must end normally on anything; whatever it calls sound must load
// into program memory, and info and the tree printer must read it without
// a failure. Seeds: the object modules of examples/ and of the rzlobj test
// modules, compiled by fuzz/run.sh.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "dump/dump.h"
#include "compile/object_read.h"
#include "pm/pm.h"
#include "scratch.h"

namespace {

std::FILE* g_sink = nullptr;  // the tree printer's output goes nowhere

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rzl::fuzz::silence_stdout();
  g_sink = std::fopen("/dev/null", "w");
  if (g_sink == nullptr || rzl::obj_init() != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  if (!rzl::obj_not_a_module(file).empty()) return 0;
  const std::vector<rzl::ObjProblem> problems = rzl::obj_check(file);
  if (problems.size() > static_cast<std::size_t>(rzl::OBJ_MAX_PROBLEMS) + 1) std::abort();
  if (!problems.empty()) return 0;
  if (rzl::obj_load(file) != 0) std::abort();
  rzl::ObjInfo info;
  if (rzl::obj_info(info) != 0) std::abort();
  if (rzl::pm_print_module_to(g_sink, rzl::pm_get_module_base()) != 0) std::abort();
  return 0;
}
