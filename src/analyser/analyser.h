// The analyser: a recursive-descent parser over the scanner's tokens that
// checks the module semantically and builds its tree and symbols in PM.
//
// Conventions shared by every rule:
//  - The current token is an_token (analyser/recovery.h). A rule is entered
//    with the first token of its phrase current and leaves the first token
//    after it current. an_advance() consumes the current token.
//  - Rules never fail: an error is logged with an_error (with the rule's
//    recovery set when it must skip, without when it only reports), what
//    could not be built is handed up as 0, and parsing goes on.
//  - Every rule receives its caller's recovery set S (the tokens that may
//    follow it) and builds larger sets for its sub-rules with an_make_set.
//  - Out-parameters come first (node, ExprInfo, ...), the set last, as the
//    grammar comment atop each rule function shows.
//
// Files: module.cpp (module head, formal parameters, end-of-module checks),
// declarations.cpp, statements.cpp (statements and conditions),
// expressions.cpp, routines.cpp (procedure, geometry and part statements),
// types.cpp (type rules, module state, statement ids), calls.cpp
// (routine-call checking), recovery.cpp (token sets, an_error).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>
#include <span>

#include "analyser/calls.h"
#include "analyser/recovery.h"
#include "analyser/types.h"
#include "eval/value.h"
#include "lang/module.h"
#include "pm/nodes.h"
#include "pm/pm.h"
#include "scanner/tokens.h"
#include "symtab/symtab.h"

namespace rzl {

// ---- Reading tokens ---------------------------------------------------------

// Consumes the current token: the next one becomes an_token.
void an_advance();

// Consumes the current token when it is of `kind`; says whether it was.
bool an_test_next(std::int16_t kind);

// Whether the current token is of `kind`.
inline bool an_at(std::int16_t kind) { return an_token->kind == kind; }

// The text of the current string literal as a module keeps it: up to its
// first NUL byte, if it holds one, as values and nodes store their texts
// zero-terminated.
inline std::string_view an_string_text() {
  const std::string_view text = an_token->text;
  return {text.data(), std::min(text.size(), text.find('\0'))};
}

// ---- State of the module being compiled ----------------------------------------

// Module attributes.
inline constexpr int AN_ATTR_LOCAL = MODULE_LOCAL;  // also when none is written
inline constexpr int AN_ATTR_GLOBAL = MODULE_GLOBAL;
inline constexpr int AN_ATTR_BASIC = MODULE_BASIC;
inline constexpr int AN_ATTR_MACRO = MODULE_MACRO;

// Module types (the evaluator keeps the module's dimension; these forward
// to in_set_module_type / in_module_type).
inline constexpr int AN_MODULE_DRAWING = MODULE_TYPE_2D;
inline constexpr int AN_MODULE_GEOMETRY = MODULE_TYPE_3D;  // also when none is written

void an_set_module_attribute(int attribute);
int an_module_attribute();
void an_set_module_type(int module_type);
int an_module_type();

// The data-size counter: bytes of the module's declared variables, each
// rounded up to a multiple of 8. Set to 0 by the module rule; stored in the
// module header after the body.
void an_set_data_size(std::int32_t size);
std::int32_t an_data_size();

// ---- Declarations noted for tools (types.cpp) --------------------------------------
// While a list is set, every declared variable, parameter, constant and
// defined label (its entry) and every statement identity #n (entry 0, the
// number in `identity`) is noted with the position of its name.
struct DeclarationNote {
  PmAddress entry = 0;
  std::int16_t identity = 0;
  std::int32_t line = 0;
  std::int32_t column = 0;
};
void an_note_declarations(std::vector<DeclarationNote>* notes);
void an_note_declaration(PmAddress entry, std::int16_t identity, std::int32_t line,
                         std::int32_t column);

// ---- PART statements noted for tools (routines.cpp) --------------------------------
// While a list is set, every PART statement is noted: its identity, the
// called module's name when the statement fixes it (written as a name, or
// a STRING constant), the name's position, and each argument of the called
// module's parameter list with its type (valid until the module's PM
// region is dropped), mode and position.
struct PartArgNote {
  PmAddress type = 0;
  std::uint8_t mode = 0;
  std::int32_t line = 0;
  std::int32_t column = 0;
};
struct PartCallNote {
  std::int16_t identity = 0;
  std::string module;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t end_column = 0;
  std::vector<PartArgNote> args;
};
void an_note_part_calls(std::vector<PartCallNote>* notes);

// The statement-identifier lists are in analyser/types.h (an_register_id,
// an_refer_id, an_id_defined, an_pending_ref..., an_clear_ids).

// ---- Nesting depth (types.cpp) ------------------------------------------------------
// The rules descend once per nested phrase, so the depth of nesting is
// bounded to keep the compiler's stack safe on hostile sources. One counter
// covers every rule that nests: expressions (parentheses, call arguments,
// indices), conditions, IF and FOR statements.

// Far deeper than any written module nests; small enough that the deepest
// nest stays well inside an 8 MB stack, also in a sanitizer build.
inline constexpr int AN_MAX_NESTING = 1000;

enum class AnNest { expression, statement };

// Enters one level before a rule parses a phrase that may nest; the current
// token is the phrase's first. True: parse the phrase, then an_nest_leave.
// False: the limit is reached, AN9963 (context: the limit) was logged at
// the current token (once per outermost statement or expression: until
// the depth is 0 again, further phrases too deep are skipped without a
// report) and the phrase was skipped without parsing it, to a
// member of S outside its own brackets ('(' ')' for an expression, IF/FOR
// to ENDIF/ENDFOR for a statement); the rule builds nothing and must not
// call an_nest_leave.
bool an_nest_enter(AnNest nest, const TokenSet& S);
void an_nest_leave();
// The current depth; an_nest_reset makes it 0 (the module rule's start).
int an_nesting();
void an_nest_reset();

// ---- Declarations (declarations.cpp) -------------------------------------------

// declaration -> var_decl | CONSTANT const_decl; consumes nothing when the
// current token starts no declaration.
void an_declaration(const TokenSet& S);
// var_decl -> type declarator {',' declarator} ';'   (type keyword current)
void an_var_decl(const TokenSet& S);
// const_decl -> type ident '=' constant {',' ident '=' constant} ';'
//   (entered with the type keyword after CONSTANT current)
void an_const_decl(const TokenSet& S);
// Shared descriptor of the current type keyword (INT FLOAT STRING VECTOR REF
// FILE); `type` unchanged for any other token. Consumes nothing.
void an_type_keyword(PmAddress& type);
// declarator -> ident ['(' bounds {',' bounds} ')'] ['*' length]
// Enters the name as a VAR (type 0, kind 0; the caller completes it with
// st_set_var) and yields its entry (0 when refused) and its full type.
void an_declarator(PmAddress base, PmAddress& entry, PmAddress& type,
                   const TokenSet& S);
// bounds -> [constant ':'] constant, from the current '(' or ',' to ')'
// and a STRING element's length.
void an_array_bounds(PmAddress base, PmAddress& type, const TokenSet& S);
// length -> '*' constant   (1 to 132)
void an_string_length(PmAddress& type, const TokenSet& S);
// An expression that must be constant, evaluated with inevex. info.type is 0
// when it is not constant or cannot be evaluated (already reported).
void an_const_expr(PmAddress& expr, ExprInfo& info, Value& value,
                   const TokenSet& S);

// ---- Expressions (expressions.cpp) ---------------------------------------------
// Each yields the phrase's node (0 after an error) and its ExprInfo.

// expression -> ['+'|'-'] term {('+'|'-') term}
void an_expression(PmAddress& node, ExprInfo& info, const TokenSet& S);
// term -> factor {('*'|'/') factor}
void an_term(PmAddress& node, ExprInfo& info, const TokenSet& S);
// factor -> primary {'**' primary}
void an_factor(PmAddress& node, ExprInfo& info, const TokenSet& S);
// primary -> '(' expression ')' | literal | ref_literal | variable
//          | const_name | function_call
void an_primary(PmAddress& node, ExprInfo& info, const TokenSet& S);
// The rules entered at a name take its entry (`entry`) as the caller
// looked it up, so that the name is not looked up again.
// variable -> ident ['(' index_list ')'] ['.' ('x'|'y'|'z')]  (a VAR)
void an_variable(PmAddress entry, PmAddress& node, ExprInfo& info, const TokenSet& S);
// const_name -> ident  (a CONST)
void an_const_name(PmAddress entry, PmAddress& node, ExprInfo& info, const TokenSet& S);
// function_call -> ident '(' arg_list ')'  (a FUNC)
void an_function_call(PmAddress entry, PmAddress& node, ExprInfo& info, const TokenSet& S);
// ref_literal -> REFLIT {REFLIT}   (#3#2.1 is one literal of two parts)
void an_ref_literal(PmAddress& node, ExprInfo& info, const TokenSet& S);
// literal -> STRINGLIT | INTLIT | FLOATLIT
void anlitc(PmAddress& node, ExprInfo& info, const TokenSet& S);
// arg_list -> [expression] {',' [expression]}: an argument between two
// commas may be empty (ExprInfo {0, MODE_DEFAULT}, element 0). Empty when
// the current token is in S. `count` stops at AN_MAX_ARGS; `infos` needs
// AN_ARG_INFO_SIZE records (ArgInfoArray).
// With `places`, the line and column of each argument's first token (of
// the comma after an empty one) are appended to it.
void an_arg_list(PmAddress& list, std::span<ExprInfo> infos, int& count,
                 const TokenSet& S,
                 std::vector<std::pair<std::int32_t, std::int32_t>>* places = nullptr);
// index_list -> expression {',' expression}. `count` is the number of
// indices written; only the first infos.size() of them are described.
void an_index_list(PmAddress& list, std::span<ExprInfo> infos, int& count,
                   const TokenSet& S);

// ---- Statements (statements.cpp) -----------------------------------------------

// stat_list -> stat ';' {stat ';'}
void an_stat_list(PmAddress& list, const TokenSet& T);
// stat -> [ident ':'] unlabeled_stat
void an_stat(PmAddress& stat, const TokenSet& S, PmAddress& label);
void an_labeled_stat(PmAddress& stat, const TokenSet& S, PmAddress& label);
// unlabeled_stat -> assign_stat | if_stat | for_stat | goto_stat
//                 | proc_stat | geo_stat | (empty)
void an_unlabeled_stat(PmAddress& stat, const TokenSet& S);
// assign_stat -> variable ':=' expression  (`entry`: the variable's, looked up)
void an_assign_stat(PmAddress entry, PmAddress& stat, const TokenSet& S);
// if_stat -> IF condition THEN stat_list {ELIF condition THEN stat_list}
//            [ELSE stat_list] ENDIF
void an_if_stat(PmAddress& stat, const TokenSet& S);
// for_stat -> FOR ident ':=' expression TO expression [STEP expression]
//             DO stat_list ENDFOR
void an_for_stat(PmAddress& stat, const TokenSet& S);
// goto_stat -> GOTO ident
void an_goto_stat(PmAddress& stat, const TokenSet& S);
// condition -> [NOT] and_condition {OR and_condition}
void an_condition(PmAddress& expr, const TokenSet& S);
// and_condition -> condition_primary {AND condition_primary}
void an_and_condition(PmAddress& expr, const TokenSet& S);
// condition_primary -> '(' condition ')' | comparison
void an_condition_primary(PmAddress& expr, const TokenSet& S);
// comparison -> expression relop expression
void an_comparison(PmAddress& expr, const TokenSet& S);

// ---- Procedure, geometry and part statements (routines.cpp) --------------------

// proc_stat -> ident '(' [arg_list | name_params] ')'
// (`entry`: the routine's, looked up; `routine`: its record, read)
void an_proc_stat(PmAddress entry, const RoutineInfo& routine, PmAddress& stat, const TokenSet& S);
// geo_stat -> ident '(' REFLIT ',' arg_list [':' name_params] ')'
//           | PART '(' REFLIT ',' name '(' arg_list ')' [',' arg_list]
//             [':' name_params] ')'
// (`entry`: the routine's, looked up; `routine`: its record, read)
void an_geo_stat(PmAddress entry, const RoutineInfo& routine, PmAddress& stat, const TokenSet& S);
// name_params -> ident '=' expression {',' ident '=' expression}
void an_name_params(PmAddress& list, const TokenSet& S, std::int16_t routine);

// ---- Module (module.cpp) -------------------------------------------------------

// module -> [attribute] [GEOMETRY|DRAWING] MODULE name '(' params ')' ';'
//           {declaration} BEGINMODULE stat_list ENDMODULE EOF
void an_module(PmAddress& module);
// params -> [param {';' param}]   (from '(' to ')')
void an_param_list(PmAddress& list, const TokenSet& follow);
// var_param -> VAR type declarator {',' declarator}
void an_var_param(PmAddress& list, const TokenSet& follow);
// value_param -> type declarator [':=' constant] ['>' STRINGLIT] {',' ...}
void an_value_param(PmAddress& list, const TokenSet& follow);
// End-of-module checks, run by the driver in this order after an_module.
void an_check_ids();
void an_check_labels();
// Program memory ran out: the log is emptied and holds AN9974 alone.
void an_check_memory();

// Remembers where `label` first appears (a GOTO to it or its placement);
// later calls for the same label are ignored. Forgotten by an_module.
void an_note_label_place(PmAddress label, std::int32_t line, std::int32_t column);

// A diagnostic of an_check_labels, logged without a position, and where
// the label it names first appears.
struct AnNamePlace {
  std::string code;  // "AN9362"
  std::string name;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// The places of the last an_check_labels, in logging order.
const std::vector<AnNamePlace>& an_name_places();

// ---- Declarations added by the statement and module files -----------------------
// (helper functions shared between module.cpp, statements.cpp and
// routines.cpp may be appended below)

}  // namespace rzl
