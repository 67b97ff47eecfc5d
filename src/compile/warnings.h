// Warnings that are off unless asked for: mistakes a module compiles with.
//
// Each has a stable name (what --warn= takes), an AN code of severity 1
// and one line saying what it catches. Every one is certain: it is given
// only where the module is sure to be as the message says, so a correct
// module never gets one (a loop carries values from one pass to the next,
// VAR parameters are the module's outputs, a routine may store into any
// variable passed to it). They are looked for in modules without errors
// only, and are logged like the message file's own warnings, so the
// console report, the listing and every format show them.
//
// A comment silences warnings by name: "! rzl: ignore NAME[,NAME]" at the
// end of a line silences that line, on a line of its own the next
// statement or declaration (an IF or FOR to its ENDIF or ENDFOR);
// "! rzl: ignore-begin NAME[,NAME]" ... "! rzl: ignore-end" the lines
// between. One that silences nothing is itself a warning,
// unused-suppression.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compile/compile.h"

namespace rzl {

struct TokenRecording;  // scanner/tokens.h

struct WarningInfo {
  std::string_view name;     // "unused-variable"
  std::string_view code;     // "AN9801"
  std::string_view catches;  // one line, for --list-warnings
};

inline constexpr std::array<WarningInfo, 12> WARNINGS{{
    {"unused-variable", "AN9801", "a declared variable that nothing uses"},
    {"unused-constant", "AN9811", "a declared constant that nothing uses"},
    {"unused-parameter", "AN9821", "a formal parameter that nothing uses"},
    {"unread-variable", "AN9831", "a variable that is assigned but whose value is never read"},
    {"unassigned-variable", "AN9841", "a variable (not a parameter) that is read but never assigned"},
    {"overwritten-value", "AN9851", "a value assigned and assigned again by the next statement before any read"},
    {"unreachable-statement", "AN9861", "a statement after a GOTO that no label makes reachable"},
    {"empty-loop", "AN9871", "a FOR loop whose constant bounds let it never run"},
    {"constant-condition", "AN9881", "an IF or ELIF condition made of constants only"},
    {"self-assignment", "AN9891", "a variable assigned to itself"},
    {"shadowed-builtin", "AN9901", "a declared name that hides a built-in routine or predefined variable"},
    {"unused-suppression", "AN9911", "a '! rzl: ignore' comment that silences no warning"},
}};

// A set of warnings: bit i for WARNINGS[i].
using WarningSet = std::uint32_t;
inline constexpr WarningSet ALL_WARNINGS = (WarningSet{1} << WARNINGS.size()) - 1;

// The bit of the warning named `name`; 0 for no such warning.
WarningSet warning_bit(std::string_view name);

// Looks for the warnings of `enabled` in a module compiled without error:
// its tokens (with identifier texts), source text, declared names and their
// uses. Logs each one found (er_log) and says how many.
int log_warnings(WarningSet enabled, const TokenRecording& tokens, std::string_view text,
                 const std::vector<DeclaredName>& names, const std::vector<NameUse>& uses);

}  // namespace rzl
