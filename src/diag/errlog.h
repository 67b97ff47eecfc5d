// The compile-error log of one source file and the message file.
//
// Every diagnostic meant for the user (lexical errors of the scanner, the
// analyser's errors through an_error) is appended to the log: kept in
// memory, and for a source file also written to a temporary binary log
// next to the source. The log counts errors (severity digit 2 or more),
// keeps at most 100 records (the hundredth becomes the AN9982 marker),
// sorts them by position when closed, and hands them out one by one with
// their message text from AN.ERM in the ZANTOR_ERM directory (a regular
// file of at most 1 MiB, read whole at the first lookup of a compilation).
//
// Calling order per file: er_log_open (or er_log_open_memory); er_log ...;
// er_log_close; er_log_entry / er_log_message (1), (2), ... until non-zero,
// or er_log_read; er_log_finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "base/status.h"

namespace rzl {

inline constexpr int ER_MAX_RECORDS = 100;
inline constexpr std::size_t ER_RECORD_SIZE = 266;   // bytes of a log record
inline constexpr std::size_t ER_CONTEXT_MAX = 254;   // characters of a context
inline constexpr std::size_t ER_MESSAGE_MAX = 255;   // characters of a message
inline constexpr std::size_t ER_ERM_LINE_MAX = 99;   // message-file line
inline constexpr std::size_t ER_MESSAGE_FILE_MAX = std::size_t{1} << 20;  // bytes read of it
inline constexpr Status ER_NO_ENTRY = 2;             // er_log_message: no k-th

// Starts the log of one compilation: resets the counts, keeps the listing
// settings (a page height below 8 becomes 24) and creates the temporary log
// "<path without its last 3 characters>XXXXXX" with a unique name. When
// that folder is not writable the log goes to the system's temporary
// folder instead. -2 with "Can not open log file %s.\n" when both fail.
Status er_log_open(std::string_view path, std::int16_t page_height,
                   std::int16_t page_width, bool listing);

// The same without a file: the records are kept in memory only (the log
// always keeps them there; with er_log_open they go to the file as well).
void er_log_open_memory(std::int16_t page_height, std::int16_t page_width, bool listing);

// Appends one diagnostic. `code` is an ErrorCode (AN1051 ...), `context`
// holds up to five items joined by CONTEXT_SEPARATOR (cut to 254
// characters). Errors are counted even past the cap; the 100th record is
// turned into AN9982 at line 0, column 0; later ones give -1 unwritten.
// Positions are kept whole in memory, so lines beyond 32767 sort and list
// correctly; the log record itself holds their low 16 bits.
Status er_log(std::int32_t line, std::int32_t column, std::string_view code,
              std::string_view context);

// Forgets every record and count logged since er_log_open, so that the
// next er_log starts the log afresh (the temporary file keeps what it was
// given; the entries are handed out from memory).
void er_log_forget();

// Errors (severity 2 or more) logged since er_log_open.
std::int16_t er_error_count();

// Records written since er_log_open (0 to 100).
std::int16_t er_record_count();

// Closes the log file and sorts the entries stably by position: line, then
// column, a 0 (no position) after every non-zero value.
Status er_log_close();

// Fetches the k-th entry (from 1) in position order: its line, column and
// formatted message text ("    NNN E text..." with its line end, at most
// 255 characters). 0, ER_NO_ENTRY when there is no k-th entry, or a
// negative Status after a file failure (the message is printed here).
Status er_log_message(int k, std::int32_t& line, std::int32_t& column,
                      std::string& text);

// One log entry with its message text, as er_log_message hands it out.
struct LogEntry {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::string code;     // "AN9172"
  std::string context;  // items joined by CONTEXT_SEPARATOR
  std::string text;     // "    917 E ) expected" with its line end
};

// Fetches the k-th entry like er_log_message, but prints nothing: when the
// message file or the message is missing, `failure` receives the lines
// er_log_message would print and the same negative Status comes back.
Status er_log_entry(int k, LogEntry& entry, std::string& failure);

// Reads every entry of the closed log in position order into
// `diagnostics` (end columns left 0). An entry whose text cannot be had
// (message file unreadable, no line for its code) still comes with its
// code, place and context, marked text_missing; what er_log_message would
// have printed for the first such entry goes into `failure`, and the
// console report stops there.
void er_log_read(std::vector<Diagnostic>& diagnostics, std::string& failure);

// One message of the message file: its code ("AN9172": number and
// severity digit) and raw text (with its %s).
struct MessageRule {
  std::string code;
  std::string text;
};

// Every message of the message file in file order; false when the file
// cannot be opened.
bool er_message_rules(std::vector<MessageRule>& rules);

// Expands a message-file line: each %s takes the next context item (items
// split at CONTEXT_SEPARATOR, at most five, the fifth keeping any further
// separators; missing items are empty), %% gives %, every other % stays as
// it is. The result is cut to 255 characters. Never used as a printf format.
std::string er_format_message(std::string_view line, std::string_view context);

// The listing settings handed over by er_log_open.
bool er_listing_flag();
std::int16_t er_page_height();
std::int16_t er_page_width();

// The temporary log's name (empty before the first er_log_open).
const std::string& er_log_name();

// End of the listing step: closes the message file and the log when open,
// then deletes the log; prints "Can not delete temporary file %s \n" and
// returns -1 when deleting fails. With `failure` that text goes there
// instead of standard output.
Status er_log_finish(std::string* failure = nullptr);

}  // namespace rzl
