// Source input: the module text one character at a time.
//
// The token reader works on one current character with its line and column.
// The source is a file (how the driver always reads it) or a zero-terminated
// text in memory (handy for tests and for compiling generated text). Blanks
// and comments between tokens are skipped here.
//
// The whole source is loaded into memory by asinit, so that stepping to the
// next character, which the token reader does for every byte of a module,
// is a handful of inline instructions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.h"
#include "base/status.h"
#include "base/memory.h"

namespace rzl {

// Input modes of asinit.
inline constexpr std::int16_t ANRDFIL = 0;  // source names a file
inline constexpr std::int16_t ANRDSTR = 1;  // source is the text itself

// The character value that stands for end of input. A byte 255 in a file
// therefore ends the source, as the zero byte ends an in-memory text.
inline constexpr std::uint8_t AS_EOF_CHAR = 255;

// Bytes after the end mark that may be read (never used): the token reader
// copies words in one fixed-size piece.
inline constexpr std::size_t AS_READ_SLACK = 64;


// Starts reading `source`. With ANRDFIL it is a file name; a file that
// cannot be opened gives erpush("AN0013", source), that is -3, and leaves
// the previous state alone. With ANRDSTR it is the text itself, which is
// copied, so it need not outlive the call. Line 1, column 0, current
// character a blank, no pending look-ahead token. Returns 0 otherwise.
Status asinit(const char* source, std::int16_t mode);

// The largest source file read (1 GiB): a larger one, or an input that
// goes on past it (a device, a pipe), is refused rather than read on.
inline constexpr std::size_t AS_SOURCE_LIMIT = std::size_t{1} << 30;

// asinit(path, ANRDFIL) with a size limit of its own. When the file cannot
// be read (missing, a directory, a read error, larger than `limit`, no
// memory for it), `reason` (when given) tells why, in words. With `charset`
// UTF-8 the text is decoded into Latin-1 (see as_log_load_problems).
Status asinit_file(const char* path, std::size_t limit, std::string* reason,
                   SourceCharset charset = SourceCharset::latin1);

// Logs, at their places, what the last asinit_file could not read as the
// module's Latin-1 text: AN1202 for a character of a UTF-8 source beyond
// U+00FF, AN1212 for a byte that begins no UTF-8 character (each read as
// '?'). A source is read as UTF-8 when asked, or when it starts with the
// UTF-8 byte-order mark (which is dropped).
void as_log_load_problems();

// Starts reading `text` exactly as a file of those bytes would be read
// (mode ANRDFIL: CR LF folded, a 255 byte ends it, statement identities
// registered), without touching any file. The text is copied.
Status asinit_buffer(std::string_view text);

// Ends reading and releases the source. Returns 0.
Status as_close();

std::int16_t as_input_mode();  // ANRDFIL or ANRDSTR of the last asinit

namespace source_detail {

inline constexpr std::uint8_t LINE_FEED = 10;
inline constexpr std::int32_t POSITION_MAX = INT32_MAX;

// Room for a whole source (see base/memory.h for why it is mapped).
using SourceBytes = MappedMemory;

// What is read before any source is loaded: nothing.
inline constexpr std::uint8_t EMPTY_SOURCE[2 + AS_READ_SLACK] = {' ', AS_EOF_CHAR};

// Blanks before a loaded source: the current character after asinit, and
// the one before it, which a take-back right after asinit reads again.
inline constexpr std::size_t SOURCE_LEAD = 2;

struct SourceState {
  std::int16_t mode = ANRDSTR;
  // SOURCE_LEAD blanks, the source's bytes (a file's CR LF line ends
  // already folded to LF), then AS_EOF_CHAR as the end mark.
  SourceBytes bytes;
  // The current character; it stays on the end mark once there.
  const std::uint8_t* at = EMPTY_SOURCE + 1;
  // Whether the last advance was made on the end mark and so did not move:
  // a take-back then stays there too.
  bool stuck = true;
  // The end mark, where the token reader may write a temporary one of its
  // own (see read_plain); nullptr while no source is loaded.
  std::uint8_t* end_mark = nullptr;
  // Whether the source is too long for every line and column to be told
  // apart (POSITION_MAX): the token reader's batch reader leaves such a
  // source to its general reader, which caps them.
  bool long_source = false;
  std::int32_t line = 1;
  // The current column is at - origin (see column_of): a line feed sets the
  // origin, and advancing along a line costs nothing more.
  const std::uint8_t* origin = EMPTY_SOURCE + 1;
  // What the loader could not read as a Latin-1 text (characters of a UTF-8
  // source beyond U+00FF, bytes that are no UTF-8): logged at their places
  // by as_log_load_problems once the error log is open.
  struct LoadProblem {
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::string_view code;
    std::string context;
  };
  std::vector<LoadProblem> load_problems;
};
extern SourceState g_src;

// Line and column stop at the largest 32-bit value instead of wrapping, so
// even an absurdly long line or file never yields negative positions.
inline std::int32_t bump(std::int32_t n) { return n < POSITION_MAX ? n + 1 : n; }

// The column of `at` on the line whose origin is `origin`.
inline std::int32_t column_of(const std::uint8_t* at, const std::uint8_t* origin) {
  const std::ptrdiff_t column = at - origin;
  return column < POSITION_MAX ? static_cast<std::int32_t>(column) : POSITION_MAX;
}

}  // namespace source_detail

// A source kept after reading ended: its bytes as they were read (a file's
// CR LF line ends folded; a 255 byte, which ends the module, and what
// follows it kept).
struct SourceText {
  source_detail::SourceBytes bytes;
  std::size_t length = 0;
  std::string_view view() const {
    if (!bytes) return {};
    return {reinterpret_cast<const char*>(bytes.data()) + source_detail::SOURCE_LEAD, length};
  }
};

// Ends reading like as_close, handing the source over instead of
// releasing it.
SourceText as_close_keeping_text();

// Advances to the next character. The line and column always describe the
// current character; at end of input nothing changes any more.
inline void as_next_char() {
  using namespace source_detail;
  SourceState& s = g_src;
  const std::uint8_t c = *s.at;
  s.stuck = c == AS_EOF_CHAR;
  if (s.stuck) return;  // end of input sticks
  if (c == LINE_FEED) {
    s.origin = s.at;  // the next character is in column 1
    s.line = bump(s.line);
  }
  ++s.at;
}

// The token reader's fast path over a run of characters: the current
// character and those after it in the source, up to the end mark and
// AS_READ_SLACK bytes more ...
inline const std::uint8_t* as_current_pointer() { return source_detail::g_src.at; }

// ... and a jump of n characters ahead, the same as n calls of as_next_char
// when none of the n characters passed is a line feed or the end of input.
inline void as_advance_within_line(std::size_t n) {
  using namespace source_detail;
  if (n == 0) return;
  g_src.at += n;
}

// Moves to the character at `at`, on that line with that origin (see
// SourceState): the token reader's fast path passes a run of characters
// through a local pointer and then sets the state once. `at` lies in the
// loaded source after the current character, at the end mark at the latest.
inline void as_jump_to(const std::uint8_t* at, std::int32_t line, const std::uint8_t* origin) {
  using namespace source_detail;
  SourceState& s = g_src;
  s.at = at;
  s.line = line;
  s.origin = origin;
}

// Takes back the last advance, once. The line is not restored: only used
// where the previous character cannot be a line end.
void as_unget_char();

// Skips blanks (space, tab, line feed) and comments ('!' to the line end);
// returns the first character that is neither.
std::uint8_t as_skip_blanks();

// The state read by the token reader and by the analyser.
inline std::uint8_t as_current_char() { return *source_detail::g_src.at; }
inline std::int32_t as_current_line() { return source_detail::g_src.line; }
inline std::int32_t as_current_column() {
  return source_detail::column_of(source_detail::g_src.at, source_detail::g_src.origin);
}

}  // namespace rzl
