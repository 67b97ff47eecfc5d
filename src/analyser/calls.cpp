// Checking a routine call's arguments against the routine's signature.

#include "analyser/calls.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "analyser/analyser.h"
#include "analyser/recovery.h"
#include "eval/signature.h"
#include "lang/catalogue.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

// Where-allowed digits of a signature.
constexpr int ALLOWED_DRAWING = 2;
constexpr int ALLOWED_GEOMETRY = 3;


void report(const char* code, const char* context, int line, int column) {
  an_error(code, context, nullptr, line, column);
}

// The rooms of the calls being analysed, innermost last; rooms already
// made are reused by later calls at the same depth.
struct ArgInfoRooms {
  std::vector<std::unique_ptr<ArgInfoArray>> made;
  std::size_t in_use = 0;
};
ArgInfoRooms g_arg_rooms;

// "<number>\x04<text>\x04<text>", the context of AN9112 and AN9342.
void report_argument(const char* code, int number, const char* expected,
                     const char* given, int line, int column) {
  std::array<char, 3 * AN_TYPE_TEXT_SIZE> context{};
  std::snprintf(context.data(), context.size(), "%d\x04%s\x04%s", number,
                expected, given);
  report(code, context.data(), line, column);
}

}  // namespace

void an_check_call(std::span<const ExprInfo> args, int count,
                   PmAddress routine, int line, int column, int before,
                   ExprInfo& result) {
  result = ExprInfo{0, MODE_EXPRESSION};
  RoutineInfo info;
  if (st_get_routine(routine, info) != 0) return;  // no routine: nothing to check
  an_check_call(args, count, info, line, column, before, result);
}

void an_check_call(std::span<const ExprInfo> args, int count,
                   const RoutineInfo& info, int line, int column, int before,
                   ExprInfo& result) {
  result = ExprInfo{0, MODE_EXPRESSION};
  an_sig_open(info.number);
  int value_type = 0;
  int allowed = 0;
  an_sig_result(result.type, value_type, allowed);

  int module_type = an_module_type();
  if (allowed == ALLOWED_DRAWING && module_type == AN_MODULE_GEOMETRY)
    report("AN9422", "GEOMETRY", line, column);
  else if (allowed == ALLOWED_GEOMETRY && module_type == AN_MODULE_DRAWING)
    report("AN9422", "DRAWING", line, column);
  if (routine_is_macro_only(info.number) && an_module_attribute() != AN_ATTR_MACRO)
    report("AN9432", "MACRO", line, column);

  result.mode = info.flags == 1 ? MODE_CONSTANT : MODE_EXPRESSION;

  if (count > static_cast<int>(args.size())) count = static_cast<int>(args.size());
  int checked = 0;
  bool surplus = false;
  for (int i = 1; i <= count; ++i) {
    const ExprInfo& a = args[i - 1];
    ParamShape p;
    an_sig_param_shape(i, p);
    if (p.presence == 'i') {  // more arguments than parameters: once
      report("AN9102", "", line, column);
      surplus = true;
      break;
    }
    if (!an_type_assignable(p.type, a.type)) {
      TypeText expected, given;
      an_type_text(p.type, expected);
      an_type_text(a.type, given);
      report_argument("AN9112", before + i, expected.data(), given.data(), line,
                      column);
    }
    if (a.mode > p.mode)
      report_argument("AN9342", before + i,
                      an_mode_text(static_cast<std::uint8_t>(p.mode)),
                      an_mode_text(a.mode), line, column);
    if (a.mode != MODE_CONSTANT) result.mode = MODE_EXPRESSION;
    checked = i;
  }

  // Required parameters never follow optional ones, so only the first
  // parameter without an argument needs looking at.
  if (!surplus) {
    ParamShape next;
    an_sig_param_shape(checked + 1, next);
    if (next.presence == 'f') report("AN9072", "", line, column);
  }

  // ABS keeps an INT argument INT although its signature says FLOAT.
  if (info.number == ROUTINE_ABS && count >= 1 && args[0].type == st_type_int)
    result.type = st_type_int;
}

ArgInfoRoom::ArgInfoRoom() {
  ArgInfoRooms& rooms = g_arg_rooms;
  if (rooms.in_use == rooms.made.size()) rooms.made.push_back(std::make_unique<ArgInfoArray>());
  infos_ = *rooms.made[rooms.in_use++];
}

ArgInfoRoom::~ArgInfoRoom() { --g_arg_rooms.in_use; }

}  // namespace rzl
