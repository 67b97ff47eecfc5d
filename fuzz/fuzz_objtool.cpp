// Fuzz target: arbitrary bytes read as an object module by rzlobj. The
// checker must end normally on anything; whatever it calls sound must load
// into program memory, and info and the tree printer must read it without
// a failure. The bounded reader of rzlobj link must end normally too, and
// on a sound module read what the full reader reads. Seeds: the object modules of examples/ and of the rzlobj test
// modules, compiled by fuzz/run.sh.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "dump/dump.h"
#include "compile/library.h"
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
  rzl::ModuleInterface scanned;
  std::vector<rzl::PartCall> scanned_calls;
  const bool decided = rzl::obj_scan_interface(file, scanned, &scanned_calls);
  const std::vector<rzl::ObjProblem> problems = rzl::obj_check(file);
  if (problems.size() > static_cast<std::size_t>(rzl::OBJ_MAX_PROBLEMS) + 1) std::abort();
  if (!problems.empty()) return 0;
  if (rzl::obj_load(file) != 0) std::abort();
  rzl::ObjInfo info;
  if (rzl::obj_info(info) != 0) std::abort();
  if (rzl::pm_print_module_to(g_sink, rzl::pm_get_module_base()) != 0) std::abort();
  if (decided) {
    // A sound module: the bounded reader's interface and calls are the
    // full reader's.
    if (scanned.name != info.name || scanned.params.size() != info.params.size()) std::abort();
    for (std::size_t k = 0; k < info.params.size(); ++k)
      if (scanned.params[k].name != info.params[k].name || scanned.params[k].type != info.params[k].type) std::abort();
    const std::vector<rzl::PartCall> calls = rzl::object_part_calls();
    if (calls.size() != scanned_calls.size()) std::abort();
    for (std::size_t k = 0; k < calls.size(); ++k)
      if (calls[k].module != scanned_calls[k].module || calls[k].args.size() != scanned_calls[k].args.size())
        std::abort();
  }
  return 0;
}
