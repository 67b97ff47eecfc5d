// The object reader: checks, loads and compares object modules (.RZO) for
// every tool that reads them (rzlobj, and the library search of rzlc and
// the language server).
//
// An object module is a 4-byte length N followed by the N bytes of the
// module's region of program memory (see pm/object.h, pm/nodes.h and
// symtab/symtab.h for every record). The checker reads those bytes as the
// loader would and follows every link with a bounds check, never through
// PM; only a module that passed it is loaded into PM, where the compiler's
// own accessors and tree printer read it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "pm/pm.h"

namespace rzl {

// Exit statuses of every command.
inline constexpr int OBJ_EXIT_SOUND = 0;     // sound (diff: equal)
inline constexpr int OBJ_EXIT_PROBLEMS = 1;  // an object module with problems (diff: different)
inline constexpr int OBJ_EXIT_UNREADABLE = 2;  // unreadable, or not an object module at all

// Deepest nesting of tree nodes a module may have: the compiler stops at
// 1000 nested phrases, each a handful of nodes deep, and the tree printer
// descends once per level.
inline constexpr int OBJ_MAX_DEPTH = 8000;

// At most this many problems are listed for one file.
inline constexpr int OBJ_MAX_PROBLEMS = 100;

// Sets up program memory with the built-in scope, once; the checker takes
// the addresses of the built-in entries and types from it. Status of
// compile_start.
Status obj_init();

// One problem: the file offset of the byte concerned and what is wrong.
struct ObjProblem {
  std::int64_t offset = 0;
  std::string text;
};

// Why the bytes are not an object module at all (shorter than a module
// header, or no module header where one must be); "" when they are one.
std::string obj_not_a_module(std::span<const std::uint8_t> file);

// Every problem of an object module, ordered by offset (at most
// OBJ_MAX_PROBLEMS, then one line telling how many more there are). Empty
// when the module is sound. Reads nothing outside `file`, whatever it holds;
// time and memory linear in its size. obj_init must have run.
std::vector<ObjProblem> obj_check(std::span<const std::uint8_t> file);

// Loads a sound module (obj_check found nothing) into PM: header at
// address 0, module scope opened over its entries. Grows PM as needed.
Status obj_load(std::span<const std::uint8_t> file);

// A formal parameter as the module's dialog shows it.
struct ObjParam {
  std::string name;
  std::string type;            // as declared: "FLOAT", "STRING*10", "INT(0:12)"
  bool by_reference = false;   // a VAR parameter: no default, no prompt
  std::string default_text;    // the default as a literal: "10.0", "\"bolt\"", ...
  std::uint8_t default_tag = 0;  // VAL_INT ... VAL_REF; 0 for none
  std::int32_t default_int = 0;
  std::vector<double> default_reals;  // FLOAT: one, VECTOR: three
  std::string default_string;
  std::vector<std::pair<std::int16_t, std::int16_t>> default_ref;
  std::string prompt;
};

// What `info` shows of the loaded module.
struct ObjInfo {
  std::string name;
  std::uint8_t type = 0;        // MODULE_TYPE_2D / MODULE_TYPE_3D
  std::uint8_t attribute = 0;   // MODULE_LOCAL ... MODULE_MACRO
  std::uint32_t highest_id = 0;
  std::int32_t data_size = 0;
  std::int16_t version = 0;
  std::int16_t revision = 0;
  char level = 0;
  std::string platform;
  std::string platform_major;
  std::string platform_minor;
  std::vector<ObjParam> params;
};

// Reads the module loaded by obj_load.
Status obj_info(ObjInfo& info);

// "DRAWING"/"GEOMETRY" and "LOCAL" ... "MACRO" (the words of the language).
const char* obj_type_word(std::uint8_t type);
const char* obj_attribute_word(std::uint8_t attribute);

// Compares two sound modules. "" when they are the same apart from the
// platform fields of the header; otherwise the first difference as a path
// through the module, such as
// "statement 3 of the body: ASSIGN_STAT value: LIT FLOAT 2.5 vs 2.25".
std::string obj_diff(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace rzl
