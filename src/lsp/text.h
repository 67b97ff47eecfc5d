// The editor's text as the compiler reads it, and positions between the
// compiler's byte columns and the protocol's UTF-16 code units.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rzl::lsp {

// ---- text -------------------------------------------------------------------

// The byte the compiler gets for a character it cannot take as it is (a code
// point above U+00FF, U+0000, U+00FF which ends a source file, a malformed
// UTF-8 sequence): no letter, digit, blank or operator, so the scanner
// reports it as an illegal character at its own column.
inline constexpr char SUBSTITUTE_BYTE = 0x1A;

// A character that was replaced by SUBSTITUTE_BYTE.
struct Substitution {
  std::int32_t line = 0;     // compiler line, from 1
  std::int32_t column = 0;   // compiler column, from 1
  std::string original;      // its UTF-8 bytes (U+FFFD for a malformed sequence)
};

struct CompilerText {
  std::string bytes;                        // one byte per character, lines end in LF
  std::vector<Substitution> substitutions;  // in text order
};

// The editor's text as the compiler reads it: each character of U+0001 to
// U+00FE becomes its byte; CR LF and a lone CR become LF.
CompilerText to_compiler_text(std::string_view utf8);

// The compiler's one-byte text (message texts, names) as UTF-8.
std::string latin1_to_utf8(std::string_view latin1);

// Line `line` (from 0) of `text` without its line end, and where it starts.
// Lines end at LF, CR LF or CR. Past the last line: the empty text at the end.
struct LineSpan {
  std::size_t offset = 0;
  std::string_view text;
};
LineSpan line_at(std::string_view text, std::int64_t line);

// Line starts of `text` (offsets), lines ending at LF, CR LF or CR.
std::vector<std::size_t> line_starts(std::string_view text);

// UTF-16 units before the `index`-th character (from 0) of a UTF-8 line;
// the line's length in units when it has fewer characters.
std::int64_t utf16_of_char_index(std::string_view line, std::int64_t index);

// A place in a UTF-8 line: its byte offset, character index and UTF-16
// units from the line's start.
struct LinePlace {
  std::size_t byte = 0;
  std::int64_t index = 0;
  std::int64_t units = 0;
};

// The place of the `index`-th character of `line` (its end when the line
// has fewer), walking on from `from`, a place of the same line at or
// before it: positions asked for in order along a line cost one pass.
LinePlace line_place(std::string_view line, LinePlace from, std::int64_t index);

// The character index (from 0) at `units` UTF-16 units into a UTF-8 line;
// a position inside a surrogate pair gives the character it belongs to,
// a position past the end the number of characters.
std::int64_t char_index_of_utf16(std::string_view line, std::int64_t units);

// The byte offset in the UTF-8 line of the position `units` (clamped to the
// line's end, as the protocol wants for a character past it).
std::size_t byte_of_utf16(std::string_view line, std::int64_t units);

// UTF-16 length of a UTF-8 line.
inline std::int64_t utf16_length(std::string_view line) {
  return utf16_of_char_index(line, INT64_MAX);
}

// ---- edits --------------------------------------------------------------

struct Position {
  std::int64_t line = 0;
  std::int64_t character = 0;  // UTF-16 units
};
struct Range {
  Position start;
  Position end;
};

// Applies one content change of didChange: `range` absent replaces the
// whole text. Positions past a line's end mean its end; past the last line,
// the end of the text. False (text unchanged) when start lies after end.
bool apply_change(std::string& text, const std::optional<Range>& range, std::string_view new_text);

// The key under which a document is kept: its URI with %XX escapes decoded
// and, for a file URI of a Windows path, the drive letter in lower case, so
// that "file:///c%3A/lib/a.RZL" and "file:///C:/lib/a.RZL" (as different
// clients spell one file) are one document. Answers keep the client's
// spelling; only lookups use the key.
std::string document_key(std::string_view uri);

}  // namespace rzl::lsp
