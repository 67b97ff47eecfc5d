// The compile-time evaluator: folds constant expression trees into Values.
//
// Operands of binary and unary nodes are folded first, then combined with
// the value arithmetic of eval/value.h. Calls of the foldable standard
// functions run on a small machine of call frames over a fixed value stack:
// the arguments are folded into consecutive slots, checked and completed
// against the routine's signature (eval/signature.h), and the routine's
// compile-time implementation writes the result.
#pragma once

#include <array>
#include <cstdint>

#include "base/status.h"
#include "eval/value.h"
#include "lang/module.h"
#include "pm/pm.h"
#include "symtab/symtab.h"

namespace rzl {

// ---- Module context ------------------------------------------------------

// Module types as the module rule records them.
inline constexpr int IN_MODULE_2D = MODULE_TYPE_2D;  // DRAWING module
inline constexpr int IN_MODULE_3D = MODULE_TYPE_3D;  // GEOMETRY module (the default)

// The dimension of the module being compiled; vector results and the
// parameter count of VEC/VECP follow it. Starts as 3D.
void in_set_module_type(int module_type);
int in_module_type();

// Pi, computed once at start-up (acos(-1.0)) for the angle functions.
void in_set_pi(double pi);
double in_pi();

// ---- Value stack and call frames ----------------------------------------

inline constexpr int IN_STACK_SLOTS = 120;  // slots of the value stack
inline constexpr int IN_MAX_DEPTH = 15;     // nested calls folded at most

// One slot of the value stack: a Value and the address of its type
// descriptor. Slot 0 of a frame receives the result, slots 1..n the
// arguments in parameter order.
struct ValueSlot {
  Value value{};
  PmAddress type = 0;
  bool widened = false;  // an INT argument widened to FLOAT; value.i still holds it
};

// ---- The evaluator -------------------------------------------------------

// Folds the expression node `expr` into `value` and its type.
Status inevex(PmAddress expr, Value& value, PmAddress& type);

// The value of a named constant read by st_get_const: its LIT node folded;
// VAL_NONE while it has none.
Status in_const_value(const ConstInfo& info, Value& value);

// As inevex, but a warning (status -1) counts as success: 0 when inevex
// returned -1 or better, otherwise its status.
Status in_eval(PmAddress expr, Value& value, PmAddress& type);

// Folds a call of the built-in function `routine` (a symbol entry) with the
// argument list `args` (0 for none).
Status in_call(PmAddress routine, PmAddress args, Value& value,
               PmAddress& type);

// Opens a call frame: folds the arguments into slots, checks them against
// the routine's signature, fills in defaults and sets slot 0's tag and type
// from the result letter. `frame` points at slot 0; `n` is the number of
// argument slots. Whatever it returns, the caller pops the frame.
Status in_push_frame(PmAddress args, PmAddress routine, ValueSlot*& frame,
                     int& n);

// Drops the newest frame: depth and stack index return to what they were
// before it was pushed.
void in_pop_frame();

// Current frame depth and stack index (for checks that frames are popped).
int in_frame_depth();
int in_stack_index();

// ---- Compile-time standard functions -------------------------------------
// Each reads its arguments from frame[1..3] (already widened and completed
// with defaults) and writes the payload of `result`, whose tag was set from
// the signature's result letter.

// ABS keeps an INT argument INT (its slot remembers the widening) and
// sets `type` accordingly: IN3173 without arguments (n < 1), IN3183 for an
// argument that is neither INT nor FLOAT.
Status in_abs(const ValueSlot* frame, int n, Value& result, PmAddress& type);
Status in_vec(const ValueSlot* frame, Value& result);
Status in_vecp(const ValueSlot* frame, Value& result);
Status in_chr(const ValueSlot* frame, Value& result);    // IN2092 outside 0..255
Status in_ascii(const ValueSlot* frame, Value& result);
Status in_str(const ValueSlot* frame, Value& result);    // cut to 132 characters
Status in_val(const ValueSlot* frame, Value& result);
Status in_length(const ValueSlot* frame, Value& result);
Status in_substr(const ValueSlot* frame, Value& result);

// Saturating conversions used by ROUND and TRUNC: NaN gives 0, values
// beyond the 32-bit range give INT32_MIN or INT32_MAX.
std::int32_t in_round(double x);
std::int32_t in_trunc(double x);

// The output format of STR for width w and precision d ("%lf",
// "%<w>.<d>lf", "%<w>.<e>le", "%<w>le" or "%<w>lf"); a negative width
// left-justifies.
inline constexpr int IN_FORMAT_SIZE = 32;
using RealFormat = std::array<char, IN_FORMAT_SIZE>;
void in_real_format(int width, int precision, RealFormat& format);

}  // namespace rzl
