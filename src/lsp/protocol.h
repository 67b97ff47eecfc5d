// Helpers shared by the handlers: reading fields of incoming messages with
// their types checked, and positions between the protocol and the compiler.
#pragma once

#include "lsp/lsp.h"

namespace rzl::lsp {

// A field of an object, or nullptr (also when `object` is no object).
const Json* field(const Json& object, const char* key);
std::optional<std::string> string_field(const Json& object, const char* key);
std::optional<std::int64_t> integer_field(const Json& object, const char* key);
std::optional<Position> position_of(const Json* p);
std::optional<Range> range_of(const Json* r);

// A place in the compiler's terms: line and byte column, both from 1.
struct CompilerPos {
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// Line `line` (from 0) of the analysed text, without its line end.
std::string_view analysis_line(const Analysis& a, std::int64_t line);
// Protocol position / range of a compiler line and column (line 0: the
// first line).
Json position_json(const Analysis& a, std::int32_t line, std::int32_t column);
Json range_json(const Analysis& a, std::int32_t line, std::int32_t column, std::int32_t end_column);
CompilerPos compiler_pos(const Analysis& a, const Position& p);

// Fills the lookup fields of an analysis from its text and outcome.
void index_analysis(Analysis& a);

// The light tokens of compiled lines first_line .. last_line (from 1,
// clamped to the text), with offsets into the whole compiled text. Strings
// and comments end with their line, so any line is a place to start.
std::vector<Tok> lex_lines(const Analysis& a, std::int64_t first_line, std::int64_t last_line);

// The end column of the token that starts at (line, column) of the compiled
// text, as the compiler's scanner ends it; column + 1 when none starts
// there. The compile records no tokens for the server: the few ranges a
// message needs are found here.
std::int32_t token_end_at(const Analysis& a, std::int32_t line, std::int32_t column);

}  // namespace rzl::lsp
