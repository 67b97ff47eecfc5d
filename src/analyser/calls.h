// Checking a call of a built-in routine against its signature.
//
// The signature reader itself (an_sig_open, an_sig_param, an_sig_result)
// is in eval/signature.h; the evaluator shares it for default values.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "analyser/types.h"
#include "pm/pm.h"
#include "symtab/symtab.h"

namespace rzl {

// An argument list counts at most 104 arguments; its ExprInfo array has one
// record more, which takes every argument after the 104th.
inline constexpr int AN_MAX_ARGS = 104;
inline constexpr int AN_ARG_INFO_SIZE = 105;
using ArgInfoArray = std::array<ExprInfo, AN_ARG_INFO_SIZE>;

// An ArgInfoArray for one call, taken from a stack of them that grows with
// the nesting of calls and is never cleared: a call reads only the records
// its own arguments wrote (args[0 .. count-1]), and clearing 105 records
// for every call cost more than reading its arguments.
class ArgInfoRoom {
 public:
  ArgInfoRoom();
  ~ArgInfoRoom();
  ArgInfoRoom(const ArgInfoRoom&) = delete;
  ArgInfoRoom& operator=(const ArgInfoRoom&) = delete;

  std::span<ExprInfo> infos() const { return infos_; }

 private:
  std::span<ExprInfo> infos_;
};

// An index list's ExprInfo array: the types of the first 10 indices are
// checked; further indices are parsed and counted.
inline constexpr int AN_MAX_INDICES = 10;
using IndexInfoArray = std::array<ExprInfo, AN_MAX_INDICES>;

// Checks one call of `routine` (its symbol entry) with `count` arguments
// described by args[0 .. count-1]. Diagnostics (AN9422, AN9432, AN9102,
// AN9112, AN9342, AN9072) are logged at line/column without recovery.
// `before` is the number of written arguments before the first one (1 for
// geometry and part statements, whose identity is not in the signature), so
// messages count arguments as written. `result` gets the call's type (0
// for a procedure) and mode.
void an_check_call(std::span<const ExprInfo> args, int count,
                   PmAddress routine, int line, int column, int before,
                   ExprInfo& result);
// The same for a routine whose record the caller has read already.
void an_check_call(std::span<const ExprInfo> args, int count,
                   const RoutineInfo& routine, int line, int column, int before,
                   ExprInfo& result);

}  // namespace rzl
