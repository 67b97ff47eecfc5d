// Source input: the module text one character at a time.
//
// The token reader works on one current character with its line and column.
// The source is a file (how the driver always reads it) or a zero-terminated
// text in memory (handy for tests and for compiling generated text). Blanks
// and comments between tokens are skipped here.
#pragma once

#include <cstdint>

#include "diag/status.h"

namespace rzl {

// Input modes of asinit.
inline constexpr std::int16_t ANRDFIL = 0;  // source names a file
inline constexpr std::int16_t ANRDSTR = 1;  // source is the text itself

// The character value that stands for end of input. A byte 255 in a file
// therefore ends the source, as the zero byte ends an in-memory text.
inline constexpr std::uint8_t AS_EOF_CHAR = 255;

// Starts reading `source`. With ANRDFIL it is a file name; a file that
// cannot be opened gives erpush("AN0013", source), that is -3, and leaves
// the previous state alone. With ANRDSTR it is the text itself, which must
// stay alive and unchanged until as_close. Line 1, column 0, current
// character a blank, no pending look-ahead token. Returns 0 otherwise.
Status asinit(const char* source, std::int16_t mode);

// Advances to the next character. The line and column always describe the
// current character; at end of input nothing changes any more.
void as_next_char();

// Takes back the last advance, once. The line is not restored: only used
// where the previous character cannot be a line end.
void as_unget_char();

// Skips blanks (space, tab, line feed) and comments ('!' to the line end);
// returns the first character that is neither.
std::uint8_t as_skip_blanks();

// Ends reading; closes the file in file mode. Returns 0.
Status as_close();

// The state read by the token reader and by the analyser.
std::uint8_t as_current_char();
std::int32_t as_current_line();
std::int32_t as_current_column();
std::int16_t as_input_mode();  // ANRDFIL or ANRDSTR of the last asinit

}  // namespace rzl
