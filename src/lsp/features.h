// The language features as plain functions over an analysis: each takes
// the analysis and, where it has one, the cursor's place, and answers with
// plain data in the compiler's terms. The protocol layer (server.cpp)
// turns the answers into LSP's JSON; tests ask the functions directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/analysis.h"

namespace rzl::lsp {

// ---- diagnostics ----------------------------------------------------------

enum class ProblemSeverity : std::uint8_t { error, warning, hint };

struct RelatedPlace {
  Span span;
  std::string message;  // UTF-8
};

struct Problem {
  Span span;  // line 0: no position (the whole first line)
  ProblemSeverity severity = ProblemSeverity::error;
  std::string code;                   // "AN9022"
  std::string message;                // UTF-8
  std::vector<RelatedPlace> related;  // its notes, then where parsing resumed after it
  bool unnecessary = false;           // an unused name or a statement that never runs
};

// The compile's diagnostics in log order, each with its notes. Where error recovery resumed
// (AN9991) is told as related information of the diagnostic it follows,
// or, with `recovery_hints`, as a hint of its own; one that follows no
// diagnostic stays a hint.
std::vector<Problem> problems(const Analysis& a, bool recovery_hints);

// ---- hover ------------------------------------------------------------------

struct HoverInfo {
  std::string markdown;       // UTF-8
  std::optional<Span> range;  // the word hovered, when one was
};
std::optional<HoverInfo> hover(const Analysis& a, CompilerPos at);

// ---- completion -----------------------------------------------------------

enum class CompletionKind : std::uint8_t { keyword, function, variable, constant, module, reference, property };

struct CompletionItem {
  std::string label;        // UTF-8
  CompletionKind kind = CompletionKind::keyword;
  std::string detail;       // "" for none
  std::string insert_text;  // "" for the label itself
};

struct CompletionList {
  std::vector<CompletionItem> items;
  bool incomplete = false;  // cut at a page: ask again as the word grows
};
CompletionList completion(const Analysis& a, CompilerPos at);

// The keywords the grammar allows at the cursor, spelt as the scanner's
// keyword table spells them: the module head's words before MODULE, VAR
// and the types where a parameter starts, CONSTANT, the types and
// BEGINMODULE where a declaration does, at a statement's start IF, FOR,
// GOTO and what closes the innermost open block (ELIF ELSE ENDIF, ENDFOR,
// or ENDMODULE), in a condition NOT AND OR THEN, in a FOR's head TO STEP DO.
std::vector<std::string_view> keywords_at(const Analysis& a, CompilerPos at);

// ---- signature help -------------------------------------------------------

struct SignatureInfo {
  std::string label;                            // the one-line signature
  std::vector<std::pair<int, int>> parameters;  // [begin, end) in UTF-16 units of label
  std::string documentation;                    // markdown
  int active = -1;                              // -1: none (among named parameters, past the last)
};
std::optional<SignatureInfo> signature_help(const Analysis& a, CompilerPos at);

// ---- navigation -------------------------------------------------------------

// The declaration of the name at the cursor; nothing for a built-in name,
// an undeclared one, or no name.
std::optional<Span> definition(const Analysis& a, CompilerPos at);

// Every place the name at the cursor is written, in text order; the
// declaration first when asked for.
std::vector<Span> references(const Analysis& a, CompilerPos at, bool with_declaration);

// The same places for highlighting: the declaration as text, each use as
// a write where `:=` follows it, else as a read.
enum class HighlightKind : std::uint8_t { text, read, write };
struct Highlight {
  Span span;
  HighlightKind kind = HighlightKind::text;
  friend bool operator==(const Highlight&, const Highlight&) = default;
};
std::vector<Highlight> highlights(const Analysis& a, CompilerPos at);

// ---- rename -------------------------------------------------------------------

// Whether the name at the cursor can be renamed: its place and the name as
// it stands there, or why not ("" and no place: nothing renamable there).
struct RenameTarget {
  std::optional<Span> span;
  std::string placeholder;  // UTF-8
  std::string refusal;      // UTF-8, "" when renamable
};
RenameTarget prepare_rename(const Analysis& a, CompilerPos at);

// The edits that rename the name at the cursor to `new_name` (UTF-8):
// every place it is written gets `new_text`. Refused with a message for a
// built-in name, a reserved word or what is no name as the new name, and
// a new name that another declaration of the module has.
struct RenameEdits {
  std::vector<Span> spans;  // in text order, the declaration among them
  std::string new_text;
  std::string refusal;      // "" when done
};
RenameEdits rename(const Analysis& a, CompilerPos at, std::string_view new_name);

// Why `new_name` (UTF-8) cannot be the new name of a variable, parameter,
// constant or label, or with `module_name` of a module: what is no name,
// a module name over 10 characters, a reserved word, a built-in name; ""
// when it can.
std::string new_name_refusal(std::string_view new_name, bool module_name);

// ---- code actions ---------------------------------------------------------------

struct TextEdit {
  Span span;         // an empty span inserts
  std::string text;  // UTF-8
};

// A quick fix for one diagnostic.
struct CodeFix {
  std::string title;
  std::size_t problem = 0;      // index into problems(a, recovery_hints)
  std::vector<TextEdit> edits;  // in text order, not overlapping
  bool preferred = false;       // the compiler's own fix
};

// The fixes for the diagnostics on lines first_line .. last_line: each fix
// the compile offers, and "declare" for an assignment to an undeclared
// name, with the type of the value assigned.
std::vector<CodeFix> code_fixes(const Analysis& a, std::int32_t first_line, std::int32_t last_line,
                                bool recovery_hints);

// ---- structure ----------------------------------------------------------------

// Foldable stretches of lines (from 1): the parameter list, the
// declarations, the module body, each branch of an IF and the body of a
// FOR, and runs of two or more comment lines. The last line of a block's
// closing keyword stays visible: a fold ends on the line before it.
struct Fold {
  std::int32_t start_line = 0;
  std::int32_t end_line = 0;
  bool comment = false;
  friend bool operator==(const Fold&, const Fold&) = default;
};
std::vector<Fold> folds(const Analysis& a);

// From the word at the cursor outwards, each stretch that holds the one
// before: the word, the parentheses around it, its statement, each
// enclosing IF or FOR statement, the module body, the whole text.
std::vector<Span> selection_ranges(const Analysis& a, CompilerPos at);

// ---- semantic tokens ----------------------------------------------------------

// The kinds of token, in the order of the legend the server advertises.
enum class TokenType : std::uint8_t {
  keyword, function, procedure, module, variable, parameter, constant, label, identity,
  named_parameter, string, number, comment,
};
// The legend's names, by TokenType: LSP's standard names where one fits
// (module names are "namespace", named parameters "property"), and
// "procedure", "constant", "label" and "identity" of the server's own.
inline constexpr std::array<std::string_view, 13> TOKEN_TYPE_NAMES{
    "keyword", "function", "procedure", "namespace", "variable", "parameter", "constant",
    "label", "identity", "property", "string", "number", "comment"};
// Modifier bits, by their place in the legend.
inline constexpr std::uint32_t TOKEN_DECLARATION = 1;     // "declaration": where the name is declared
inline constexpr std::uint32_t TOKEN_READONLY = 2;        // "readonly": constants and PI
inline constexpr std::uint32_t TOKEN_GEOMETRIC = 4;       // "geometric": a geometry or part statement's routine
inline constexpr std::uint32_t TOKEN_DEFAULT_LIBRARY = 8; // "defaultLibrary": built in
inline constexpr std::array<std::string_view, 4> TOKEN_MODIFIER_NAMES{"declaration", "readonly", "geometric",
                                                                      "defaultLibrary"};

struct SemanticToken {
  std::int32_t line = 0;    // compiler line and column, from 1
  std::int32_t column = 0;
  std::int32_t length = 0;  // in characters
  TokenType type = TokenType::keyword;
  std::uint32_t modifiers = 0;
  friend bool operator==(const SemanticToken&, const SemanticToken&) = default;
};

// The tokens of lines first_line .. last_line, in text order. A word that
// names nothing known (an undeclared name) gets no token, nor do
// operators and punctuation.
std::vector<SemanticToken> semantic_tokens(const Analysis& a, std::int32_t first_line = 1,
                                           std::int32_t last_line = INT32_MAX);

// ---- outline ------------------------------------------------------------------

// The module's header as the module would write it, in the compiler's
// bytes: "GEOMETRY MODULE bolt(FLOAT d := 20.0 > "Diameter"; VAR INT n)"
// (interface_header of lsp/modules.h).
std::string module_header(const ModuleSummary& m);

enum class SymbolKind : std::uint8_t { module, parameter, variable, constant, label };

struct Symbol {
  std::string name;    // UTF-8
  SymbolKind kind = SymbolKind::variable;
  std::string detail;  // the declaration as written, "label" for labels
  Span range;
  Span selection;
  std::vector<Symbol> children;
  friend bool operator==(const Symbol&, const Symbol&) = default;
};

// The module with its declared names as children, or the names alone when
// no module header was built.
std::vector<Symbol> outline(const Analysis& a);
// Whether outline(a) gives `symbols`, found without building it again: an
// edit that leaves the declarations alone leaves the outline as it was.
bool outline_is(const Analysis& a, const std::vector<Symbol>& symbols);

}  // namespace rzl::lsp
