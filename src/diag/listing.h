// The console report and the paged listing file (.LST) of one compilation.
//
// After the error log has been closed and sorted, the text that was compiled
// is walked together with the log entries: every line with diagnostics is
// shown on standard output with a marker line ("======>" and the digits 1-9
// under the columns, '*' where recovery resumed) and its numbered message
// texts; with -l every line goes to the listing file, numbered and paged.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "diag/diagnostic.h"
#include "base/status.h"

namespace rzl {

inline constexpr int LS_MARKER_WIDTH = 127;  // characters of a marker line
inline constexpr int LS_DISPLAY_MAX = 126;   // characters shown of a line
inline constexpr int LS_MAX_MESSAGES = 9;    // messages shown per line

// What the report of one compilation shows.
struct ReportInput {
  std::string_view source;                  // the text that was compiled
  std::span<const Diagnostic> diagnostics;  // in log order
  std::int16_t error_count = 0;
  std::string_view log_failure;     // printed where the entry after the
                                    // last diagnostic would be fetched
  std::string_view finish_failure;  // printed when the step ends
  bool listing = false;
  std::string_view listing_path;    // where the listing goes; empty: the
                                    // ls_listing_name of the source path
  std::string* failure = nullptr;   // when given, receives the message
                                    // printed when the step fails
  std::int16_t page_height = 70;    // already raised from below 8 to 24
  std::int16_t page_width = 80;
  bool console = true;              // the report on standard output; else
                                    // only the listing file is written and
                                    // failures go to standard error
};

// The whole listing step for `path` (the completed .RZL path, which names
// the listing): report, optional listing file, summary. The listing is
// written under a temporary name and put in place of an older one only when
// it is complete. Returns 0, or -1 after printing "Can't open list file
// %s\n" (the listing cannot be created) or "Can't write list file %s :
// REASON\n" (a write failed; an older listing stays as it was); the driver
// then ends with status 1.
Status ls_report(const std::string& path, const ReportInput& input);

// The listing step straight from the closed error log: reads its entries
// and the source file, runs ls_report with the log's settings, then deletes
// the temporary log. -1 after "Can't open%s\n" when the source cannot be
// read.
Status ls_listing(const std::string& path);

// The listing file's name beside its source: the path with the file name's
// last extension replaced by ".LST" ("../src/x.RZL" gives "../src/x.LST",
// "d.old/x.RZL" gives "d.old/x.LST"), or with ".LST" appended when the file
// name has none (a point that begins the name starts no extension).
std::string ls_listing_name(const std::string& path);

// The single output primitive: strips trailing blanks off `text`, then
// writes prefix, a blank and the text to the listing (paged, split once at
// the page width) and, with `to_stdout`, to standard output (never split).
void ls_print(std::string_view prefix, std::string text, bool end_line,
              bool to_stdout);

// Starts a listing page: form feed (or a line end on the first page), the
// header line " RZL Version 1.15" ... "Page    n" and an empty line.
void ls_new_page();

// Prints one message text to both outputs, wrapped at the page width (at
// most 78): first line behind " *d* " (four blanks when `digit` is 0),
// further lines behind 16 blanks, broken at blanks.
void ls_print_message(int digit, std::string_view text);

}  // namespace rzl
