// Editor grammars: the names that the highlighting grammars of the editor
// packages must know, taken from the compiler's own tables (keyword table,
// routine catalogue, named parameters), and the grammar files built from
// templates that hold the hand-written rules around those names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rzl {

// Highlighting classes of the keywords. Every keyword has exactly one.
enum class KeywordClass {
  CONTROL,      // IF THEN ... GOTO DO
  LOGICAL,      // NOT AND OR
  TYPE,         // INT FLOAT STRING VECTOR REF FILE
  DECLARATION,  // VAR CONSTANT
  ATTRIBUTE,    // module attributes: LOCAL GLOBAL BASIC MACRO
  MODULE_TYPE,  // GEOMETRY DRAWING
  MODULE,       // MODULE BEGINMODULE ENDMODULE
};

// The keywords of one class, in keyword-table order.
std::vector<std::string_view> gen_keywords(KeywordClass cls);

// Names of the built-in routines (functions and procedures), sorted and
// without duplicates; the catalogue's placeholder rows are no names.
std::vector<std::string_view> gen_routine_names();

// Names of the named parameters, in code order.
std::vector<std::string_view> gen_named_param_names();

// Output style of a template's name lists.
enum class ListStyle {
  REGEX,  // NAME1|NAME2|... in place of the placeholder
  WORDS,  // the placeholder's line repeated, each copy with some of the
          // names separated by blanks (a Vim keyword list)
};

// Fills the placeholders @ROUTINES@, @NAMED_PARAMS@ and @KW_<CLASS>@ of a
// template, and @GENERATED@ with a note that the result is generated. Gives false and a message in `error` for an unknown
// placeholder or, in WORDS style, a placeholder that does not end its line.
bool gen_fill_template(std::string_view text, ListStyle style, std::string& out,
                       std::string& error);

// Commands of rzlgen (arguments after the command's name; exit status).
int gen_cmd_routine_names(int argc, char** argv);
int gen_cmd_named_params(int argc, char** argv);
int gen_cmd_keywords(int argc, char** argv);
int gen_cmd_tmlanguage(int argc, char** argv);
int gen_cmd_vim_syntax(int argc, char** argv);
int gen_cmd_codemirror(int argc, char** argv);

}  // namespace rzl
