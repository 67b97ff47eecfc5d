// One in-process compilation of a module: everything a tool needs to know
// about it, as data.
//
// Every front end stands on this call: rzlc renders the outcome as the
// console report, the listing and the gcc, JSON and SARIF formats; the
// language server turns it into diagnostics, hovers and navigation. The
// call can run any number of times in one process; nothing of one call's
// module leaks into the next. A text buffer is compiled without touching
// any file (no temporary log, no object file unless asked for).
//
// Every front end starts the compiler once with compile_start, then
// compiles through compile_text or compile_path. Program memory is sized
// by the call: with a size in the options it has that size; without one
// (0) the call sizes it for the module: room for the text to begin with,
// never less than an earlier call grew it to, and when the module runs
// out, compiled again with twice the room, up to the largest areas of
// 1 GiB. So every module that fits into the machine's memory compiles. A
// module that does run out gets AN9974 and no other diagnostic
// (Outcome::memory_exhausted): what went wrong for lack of room must not
// read as a fault of the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "diag/diagnostic.h"
#include "base/encoding.h"
#include "base/status.h"

namespace rzl {

// What a declared name is.
enum class NameKind : std::uint8_t {
  module,     // the module itself
  parameter,  // formal parameter
  variable,
  constant,
  label,
  identity,   // #n, defined by a geometry or part statement
};

struct DeclaredName {
  std::string name;             // as written at the declaration ("#3" for identities)
  NameKind kind = NameKind::variable;
  std::string type;             // as a declaration writes it: "FLOAT", "STRING*20",
                                // "VECTOR(1:4)"; "" for labels and identities
  std::int32_t line = 0;        // position of the name at its declaration
  std::int32_t column = 0;
  std::int32_t end_column = 0;
  bool by_reference = false;    // a VAR parameter
  std::string default_value;    // a parameter's default as literal text ("" for none)
  std::string prompt;           // a parameter's prompt
  std::string value;            // a constant's value as literal text
};

// One use of a name, label or #n identity in the module.
struct NameUse {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t end_column = 0;
  std::int32_t declared = -1;   // index into Outcome::names; -1 for a built-in
                                // name (routine, INPUT, OUTPUT, PI) or an
                                // undeclared one
  std::string name;             // the name as written
};

struct FormalParam {
  std::string name;
  std::string type;
  bool by_reference = false;
  std::string default_value;    // literal text, "" for none
  std::string prompt;
};

struct ModuleSummary {
  bool built = false;           // a module header was built
  std::string name;             // as stored in the header
  std::uint8_t type = 0;        // MODULE_TYPE_3D / MODULE_TYPE_2D of pm/nodes.h
  std::uint8_t attribute = 0;   // MODULE_LOCAL ... of pm/nodes.h
  std::uint32_t highest_id = 0;
  std::int32_t data_size = 0;
  std::vector<FormalParam> params;
};

// A token or a comment of the text, where it lies, for tools that need the
// text's shape (a formatter, lookups under a cursor): the compiler's own
// tokens, so that no tool reads the text with a lexer of its own.
struct SourceToken {
  std::int32_t line = 0;        // from 1, of its first character
  std::int32_t column = 0;      // from 1, of its first character
  std::int32_t end_column = 0;  // just past its last character (tokens and
                                // comments never span lines)
  std::int16_t kind = 0;        // a token kind of scanner/tokens.h, or TOKEN_COMMENT
};

// The kind of a comment: '!' to the line end, the line end not included.
inline constexpr std::int16_t TOKEN_COMMENT = -1;

// ---- PART statements ----------------------------------------------------------------

// Argument modes of the type rules.
inline constexpr std::uint8_t ARG_VARIABLE = 0;
inline constexpr std::uint8_t ARG_CONSTANT = 1;
inline constexpr std::uint8_t ARG_EXPRESSION = 2;
inline constexpr std::uint8_t ARG_DEFAULT = 3;  // left empty between commas

struct ArgFact {
  std::string type;             // type text; "" when the tree does not fix it
  std::uint8_t mode = ARG_EXPRESSION;
  std::int32_t line = 0;        // in the source (0 for a call read from an object)
  std::int32_t column = 0;
};

// One PART statement.
struct PartCall {
  std::uint32_t identity = 0;   // #n
  std::string module;           // the called module's name ("" when not fixed)
  std::int32_t line = 0;        // of the module's name (0 from an object)
  std::int32_t column = 0;
  std::int32_t end_column = 0;
  std::vector<ArgFact> args;
};

class Library;

struct CompileOptions {
  std::int16_t page_height = 70;  // listing settings, kept with the log
  std::int16_t page_width = 80;
  bool listing = false;
  std::int32_t pm_size = 0;     // bytes of each PM area; 0: sized for the
                                // module, grown until it fits (see below)
  bool debug = false;           // -d: status trace and tree dump on stdout
  bool want_names = false;      // fill names and uses (and end columns)
  bool want_uses = true;        // with want_names: the uses too (a tool that
                                // finds them itself needs only the names;
                                // without uses or want_end_columns, every
                                // end column is the column + 1)
  bool want_end_columns = false;  // fill Diagnostic::end_column (else column + 1)
  std::uint32_t warnings = 0;   // the warnings looked for (a WarningSet of
                                // compile/warnings.h); only in modules
                                // without errors
  bool warnings_as_errors = false;  // a warning fails the module: no object
  bool want_hints = false;      // fill Diagnostic::notes and fixes (and end
                                // columns): suggestions, first declarations,
                                // certain corrections
  bool want_tokens = false;     // fill tokens, comments included
  bool want_object = false;     // fill object with the module's bytes
  // With want_object and this set, the module's bytes are handed to it
  // instead, a piece at a time and in order, without a copy (Outcome::object
  // stays empty).
  std::function<void(std::string_view piece)> object_pieces;
  bool keep_source = false;     // keep the text compiled in Outcome::source
  // compile_path: the diagnostics gathered in memory instead of the log
  // file beside the source, which a tool that only reads a folder (the
  // language server reading a library) must not create there.
  bool log_in_memory = false;
  SourceCharset source_charset = SourceCharset::latin1;  // a source file's
                                // characters (a file starting with the UTF-8
                                // byte-order mark is UTF-8 whatever this says)
  std::size_t source_limit = 0; // largest source file read; 0: the
                                // scanner's AS_SOURCE_LIMIT (1 GiB)
  bool write_object = false;    // write the object module (error-free only)
  std::string object_file;      // where: this file, else
  std::string object_dir;       // <object_dir>/<module name>.RZO ("": ./)
  // Whether the object module must not replace a file at this path (one
  // written earlier in the same run from another source); empty: never. A
  // module that would go there is not written and gets object_taken.
  std::function<bool(const std::string& path)> object_kept;
  bool want_part_calls = false; // fill part_calls
  // Where called modules are found: with a library, each PART call of a
  // module named literally (or by a STRING constant) is checked against
  // the called module's formal parameters (compile/library.h). The
  // library's interfaces are read before the analysis, never during it.
  Library* library = nullptr;
  std::string source_folder;    // the source's own folder, searched first
};

struct SourceText;

struct Outcome {
  bool opened = false;          // the source could be read
  std::string open_failure;     // if not, why, in words
  // With keep_source: the text that was compiled, as the scanner read it
  // (CR LF line ends folded), which `source_hold` keeps alive. Whatever
  // shows source lines takes them from here, never from a second read.
  std::string_view source;
  std::shared_ptr<const SourceText> source_hold;
  std::vector<Diagnostic> diagnostics;
  std::int16_t error_count = 0;    // errors logged, also past the log's cap
  std::int16_t warning_count = 0;  // warnings among the log entries
  ModuleSummary module;
  std::vector<DeclaredName> names;
  std::vector<NameUse> uses;
  std::vector<SourceToken> tokens;   // with want_tokens: every token and
                                     // comment in source order, the end of
                                     // file last

  std::vector<PartCall> part_calls;  // with want_part_calls or a library
  std::vector<std::uint8_t> object;  // the object module, when asked and error-free
  bool warnings_failed = false;      // warnings_as_errors, and warnings were given
  bool object_written = false;
  bool object_failed = false;        // error-free, but writing it failed
  bool object_taken = false;         // error-free, but its path is one that
                                     // options.object_kept keeps: not written
  std::string object_path;           // where it was written, or would have
                                     // gone when taken ("./NAME.RZO")
  bool memory_exhausted = false;     // program memory ran out (AN9974 is
                                     // the only diagnostic): a larger
                                     // pm_size may compile the module

  // For the console report, which shows failures of the log where they
  // happen: what fetching the entry after the last diagnostic printed (the
  // message file or a message missing), and what removing the temporary
  // log printed.
  std::string log_failure;
  std::string finish_failure;
};

// Bytes of each program-memory area unless a front end asks for others.
inline constexpr std::int32_t COMPILE_DEFAULT_PM_SIZE = 100000;

// Starts the compiler: program memory of `pm_size` bytes in each area, then
// in this order the built-in scope, the block that closes the system region
// (the module region begins after it) and pi for the evaluator. The addresses of the built-in entries and
// types, which object modules refer to, come from this order. Run again, it
// starts afresh. PM1061 when the memory cannot be had.
Status compile_start(std::int32_t pm_size = COMPILE_DEFAULT_PM_SIZE);

// What the compile calls give back when the system ran out of memory
// during the compilation: the outcome is empty, nothing of it lingers, and
// the next call starts afresh.
inline constexpr Status COMPILE_NO_MEMORY = -5;

// Compiles the module in `text` (as read from a file, CR LF allowed).
// Touches no file unless options.write_object is set.
Status compile_text(std::string_view text, const CompileOptions& options, Outcome& out);

// The tokens and comments of `text` as the compiler's scanner reads them,
// without compiling it: the list compile_text gives with want_tokens
// (every token and comment in source order, the end of file last) for a
// module whose tokens the analysis reads to the end, which every module
// without a lexical or syntax error is. For tools that need only the
// text's shape. 0, or COMPILE_NO_MEMORY (tokens then empty).
Status scan_text(std::string_view text, std::vector<SourceToken>& tokens);
// The same list handed to `take` a batch at a time, in order, so that a
// large module's tokens need not all be held at once. 0, or
// COMPILE_NO_MEMORY (`take` may then have had some of them).
Status scan_text(std::string_view text, const std::function<void(std::span<const SourceToken>)>& take);
// The same tokens as the scanner records them (scanner/tokens.h), handed
// on without a copy: each comment with kind TOKEN_COMMENT, no texts. For
// the tools of this floor that read the records as they come (the layout).
struct TokenExtent;
Status scan_records(std::string_view text, const std::function<void(std::span<const TokenExtent>)>& take);

// Compiles the module source file `path` (already completed with ".RZL").
// outcome.opened false when it cannot be read.
Status compile_path(const std::string& path, const CompileOptions& options, Outcome& out);

}  // namespace rzl
