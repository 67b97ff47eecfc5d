// rzlobj's commands over libraries of modules: link (every PART call of a
// set of objects resolved as the CAD system will see them) and interface
// (two versions of a module's or a folder's interfaces compared).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compile/library.h"

namespace rzl {

// ---- link -----------------------------------------------------------------------------

struct LinkedModule {
  std::string file;
  ModuleInterface iface;
  std::vector<PartCall> calls;
};

enum class LinkProblemKind : std::uint8_t {
  unresolved,     // no object holds the placed module
  duplicate,      // a second object holds a module
  file_name,      // an object's file name differs from its module's name
  too_many,       // more arguments than parameters
  type,           // an argument the parameter's type cannot take
  needs_variable, // a non-variable for a VAR parameter
};

struct LinkProblem {
  LinkProblemKind kind = LinkProblemKind::unresolved;
  std::int32_t module = 0;       // index of the module concerned
  std::int32_t call = -1;        // index into its calls, -1 for none
  std::int32_t argument = -1;    // index into the call's arguments
  std::int32_t other = -1;       // the placed module, or the other holder
  std::string text;              // what is wrong, for people
};

struct LinkResult {
  std::vector<LinkedModule> modules;
  std::vector<LinkProblem> problems;
  std::vector<std::vector<std::int32_t>> cycles;  // modules placing themselves, in call order
  std::vector<std::int32_t> unused;               // modules nobody places
  std::int32_t call_count = 0;
  // Per call of each module in turn: the index of the placed module, -1
  // when none is (or its name is computed when placed); module k's calls
  // start at first_callee[k] (and end at first_callee[k + 1]).
  std::vector<std::int32_t> callees;
  std::vector<std::size_t> first_callee;

  std::span<const std::int32_t> callees_of(std::size_t k) const {
    return std::span<const std::int32_t>(callees).subspan(first_callee[k], first_callee[k + 1] - first_callee[k]);
  }
};

// Resolves and checks the calls of modules already read. Linear in the
// number of modules and calls.
LinkResult link_modules(std::vector<LinkedModule> modules);

// The object files named by `paths` (files, and folders with their
// subfolders), in the order given and by name within a folder.
std::vector<std::string> object_files(const std::vector<std::string>& paths);

// The object modules of `files` read and scanned, in the order of the
// list. A file that cannot be read, or holds no object module, is left out
// and told in `problems` ("rzlobj: FILE: why"), with the exit status it
// calls for in `status` (2: not read, or no object module; 1: a damaged
// one). The files are read on `threads` threads; the result is the same
// for any number of them.
struct GatheredModules {
  std::vector<LinkedModule> modules;
  std::vector<std::string> problems;
  int status = 0;
};
GatheredModules gather_modules(std::vector<std::string> files, unsigned threads);

enum class LinkFormat : std::uint8_t { text, json, dot };

int run_link(const std::vector<std::string>& paths, LinkFormat format, bool unused);

// ---- interface ------------------------------------------------------------------------

enum class ChangeClass : std::uint8_t { compatible, behaviour, breaking };

struct InterfaceChange {
  ChangeClass cls = ChangeClass::compatible;
  std::string module;
  std::string text;
  std::string file;         // the new module's source, for SARIF ("" unknown)
  std::int32_t line = 0;
};

// Every change between two interfaces of one module (old nullptr: added;
// new nullptr: removed).
std::vector<InterfaceChange> compare_interfaces(const ModuleInterface* old_module,
                                                const ModuleInterface* new_module);

enum class InterfaceFormat : std::uint8_t { text, json, sarif };

// Exit 1 when a change of class `fail_on` or above is found (compatible:
// any change at all).
int run_interface(const std::string& old_path, const std::string& new_path, InterfaceFormat format,
                  ChangeClass fail_on, const std::string& callers);

}  // namespace rzl
