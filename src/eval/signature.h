// The signature reader: expands a built-in routine's signature string into
// numbered parameters with presence, type, mode and default value.
//
// A signature reads: result letter (- i f s v r), where-allowed digit
// (2 DRAWING only, 3 GEOMETRY only, 5 both), ':', then items separated by
// '.': a parameter (type letter, mode letter, optional <default>) or a
// group (repetition count, '(' items ')'). Every parameter read after the
// first group is optional. One signature is open at a time.
#pragma once

#include <string_view>

#include "base/status.h"
#include "eval/value.h"
#include "pm/pm.h"

namespace rzl {

inline constexpr int SIG_MAX_PARAMS = 105;   // parameters after expansion
inline constexpr int SIG_MAX_DEFAULTS = 4;   // default values per signature

// Mode values of parameters (the ExprInfo mode scale).
inline constexpr int SIG_MODE_VARIABLE = 0;    // 'v': a variable reference
inline constexpr int SIG_MODE_EXPRESSION = 2;  // 'e': any expression
inline constexpr int SIG_MODE_DEFAULT = 3;     // 'd': expression or empty

// A parameter as a call is checked against it.
struct ParamShape {
  char presence = 'i';  // 'f' required, 'o' optional, 'i' no such parameter
  PmAddress type = 0;   // descriptor of the type letter; 0 for 'a' (any)
  int mode = 0;         // SIG_MODE_*
};

struct ParamInfo : ParamShape {
  Value default_value{};  // tag VAL_NONE when the parameter has no default
};

// Opens the signature of routine `number` from the catalogue's signature
// table. VEC (64) and VECP (57) get as many parameters as the module has
// dimensions. A number outside the table opens an empty signature.
Status an_sig_open(int number);

// Expands `text` directly (the same reader an_sig_open uses); `number`
// selects the VEC/VECP dimension rule.
Status an_sig_open_text(std::string_view text, int number);

// Parameter i (from 1) of the open signature; presence 'i' when i is below
// 1 or above the parameter count.
Status an_sig_param(int i, ParamInfo& info);

// The same without the default value, which checking a call does not need
// (a Value is large to clear and copy).
Status an_sig_param_shape(int i, ParamShape& shape);

// Result of the open signature: type descriptor and Value tag for f i r s v
// (0 and 0 for a procedure), and the where-allowed digit as a number.
Status an_sig_result(PmAddress& result_type, int& value_type, int& allowed);

// The result type an_sig_result gives for routine `number`, read from the
// signature's result letter alone: no signature is opened or expanded.
PmAddress an_sig_result_type(int number);

// Number of parameters of the open signature after expansion.
int an_sig_count();

}  // namespace rzl
