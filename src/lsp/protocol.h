// Helpers of the protocol layer: reading fields of incoming messages with
// their types checked, and places between the compiler and the protocol.
#pragma once

#include "lsp/lsp.h"

namespace rzl::lsp {

// A field of an object, or nullptr (also when `object` is no object).
const Json* field(const Json& object, const char* key);
std::optional<std::string> string_field(const Json& object, const char* key);
std::optional<std::int64_t> integer_field(const Json& object, const char* key);
std::optional<Position> position_of(const Json* p);
std::optional<Range> range_of(const Json* r);

// Protocol position / range of a compiler line and column (line 0: the
// first line).
Json position_json(const Analysis& a, std::int32_t line, std::int32_t column);
Json range_json(const Analysis& a, std::int32_t line, std::int32_t column, std::int32_t end_column);
Json range_json(const Analysis& a, const Span& s);

// The same written straight as JSON text onto `out`, with the keys in the
// order Json writes them, for answers too large to build as Json values
// first (the outline, folds, semantic tokens of a large module).
void append_position(std::string& out, const Analysis& a, std::int32_t line, std::int32_t column);
void append_range(std::string& out, const Analysis& a, const Span& s);
void append_number(std::string& out, std::int64_t v);
// `utf8` as a JSON string, quotes and all.
void append_json_string(std::string& out, std::string_view utf8);

struct ModuleLocation;
// A place in a file that is not open, as a Location: its columns are its
// bytes, one character each (a module file is Latin-1); and the same as
// JSON text.
Json file_location(const ModuleLocation& l);
void append_file_location(std::string& out, const ModuleLocation& l);

struct InlayHint;
// An InlayHint of the protocol (LSP InlayHintKind Parameter) as JSON text,
// its keys in Json's order.
void append_inlay_hint(std::string& out, const Analysis& a, const InlayHint& h);

// A diagnostic as publishDiagnostics sends it.
Json problem_json(const Analysis& a, const std::string& uri, const Problem& p);

}  // namespace rzl::lsp
