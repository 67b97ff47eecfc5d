// Routine descriptions for people: what a built-in routine is, where it may
// be called, what it takes and returns, written the way a module author
// reads it. Built from the catalogue's rows, signature strings and
// named-parameter table; pure functions of those tables (no program memory).
//
// The same descriptions feed the generated routine reference and the
// language server's hover, so both always say the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lang/catalogue.h"

namespace rzl {

enum class RoutineKind : std::uint8_t {
  FUNCTION,   // called inside expressions, has a result
  PROCEDURE,  // called as a statement
  GEOMETRIC,  // geometry statement: first argument the entity's identity #n
  PART,       // part statement: PART(#n, module(arguments) [, REF] [: named])
  SET,        // SET(name = value, ...): named parameters only
  SET_BASIC,  // SET_BASIC(name = value, ...)
};

enum class Allowed : std::uint8_t { DRAWING, GEOMETRY, BOTH };

// One parameter of a signature.
struct ParamDoc {
  char letter = 0;             // type letter of the signature
  std::string type;            // as the language writes it: FLOAT, FLOAT(4,4), FLOAT(*)
  bool by_variable = false;    // VAR: the argument must be a variable, the routine stores into it
  bool may_be_empty = false;   // the argument may be left empty (a,,b); the default applies
  bool optional = false;       // may be left out at the end of the call
  std::string default_value;   // as the language writes the value; "" when none
};

// A signature item: a parameter, or a group of items repeated `repeat` times.
struct ParamItem {
  int repeat = 0;  // 0 for a parameter
  ParamDoc param;
  std::vector<ParamItem> items;
};

struct NamedParamDoc {
  std::string_view name;
  int value_type = NP_INT;    // NP_INT or NP_FLOAT
  bool drawing_only = false;  // refused in GEOMETRY modules
};

struct RoutineDoc {
  std::string name;  // upper case
  std::int16_t number = 0;
  RoutineKind kind = RoutineKind::PROCEDURE;
  std::string result;  // FLOAT, INT, ...; "" for procedures
  Allowed allowed = Allowed::BOTH;
  bool macro_only = false;  // only in modules with the attribute MACRO
  bool foldable = false;    // computed by the compiler when its arguments are constant
  std::string computes;     // foldable functions: what they compute
  std::string note;         // a rule of this routine beyond its signature; "" when none
  std::vector<ParamItem> params;        // in order, groups kept as groups
  std::vector<NamedParamDoc> named;     // accepted named parameters; empty when none
};

// Reads a signature string ("-5:ve.fe.1(fd<0>)") into the result letter, the
// where-allowed digit and the items. False for malformed text.
bool parse_signature(std::string_view text, char& result, int& digit, std::vector<ParamItem>& items);

// The description of the routine called `name` (any case); false when no
// built-in routine has that name.
bool describe_routine(std::string_view name, RoutineDoc& doc);

// Names of every built-in routine, in alphabetical order.
std::vector<std::string_view> routine_names();

// The type letter of a signature as the language writes the type.
std::string_view param_type_text(char letter);

// One line: ARC_1POS(#n, VECTOR, FLOAT [, FLOAT? := 0.0, FLOAT? := 360.0]).
// VAR marks variable parameters, ? those that may be left empty, [ ] the
// optional tail, (...)×N a repeated group; a function's line ends with
// ": RESULT".
std::string routine_signature_line(const RoutineDoc& doc);

// The signature line with the byte range [first, second) of each parameter's
// text in it, in order: the identity #n and PART's module call first where
// the statement has them; a repeated group's parameters once each. For an
// editor's signature help (convert the offsets to the editor's units; the
// line holds the UTF-8 character ×).
struct SignatureParts {
  std::string line;
  std::vector<std::pair<std::size_t, std::size_t>> params;
};
SignatureParts routine_signature_parts(const RoutineDoc& doc);

// Which of the ranges of routine_signature_parts argument `argument` (from
// 1, counted as the messages count it: #n is argument 1 of a geometry
// statement) falls on; -1 when the routine takes no such argument.
int routine_active_parameter(const RoutineDoc& doc, int argument);

// The reference text of one routine in Markdown (no heading): signature
// line, kind and where allowed, a table of the arguments by position, the
// named parameters, and for foldable functions what they compute.
std::string routine_markdown(const RoutineDoc& doc);

// The whole routine reference (docs/routines.md).
std::string routines_reference_markdown();

}  // namespace rzl
