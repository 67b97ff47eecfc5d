// One diagnostic of a compilation as data: what the error log holds about
// it, with its message text, for every renderer of the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rzl {

enum class DiagSeverity : std::uint8_t {
  error,    // severity digit 2 or more
  warning,  // severity digit 1
  note,     // AN9991: where error recovery resumed
};

// A stretch of one source: from (line, column) up to, not including,
// (end_line, end_column); lines and columns from 1. An empty stretch
// (end equal to start) is a place to insert at. Line 0: no place.
struct SourceRange {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t end_line = 0;
  std::int32_t end_column = 0;
};

// What explains a diagnostic beyond its message: the name meant, where a
// name was first declared, what a routine accepts. Not part of the log.
struct DiagNote {
  SourceRange range;  // line 0: a note without a place of its own
  std::string message;
};

// An edit that certainly corrects a diagnostic: the text in `range` is
// replaced by `replacement` (an empty range inserts, an empty replacement
// deletes).
struct FixEdit {
  SourceRange range;
  std::string replacement;
};

// One entry of the compile-error log, in log order (sorted by position,
// entries without a position last; at most 100, the hundredth being the
// AN9982 marker).
struct Diagnostic {
  std::int32_t line = 0;        // from 1; 0: no position in the source
  std::int32_t column = 0;      // from 1; 0 with line 0
  std::int32_t end_column = 0;  // just past the token that starts at column
                                // (column + 1 when no token starts there)
  DiagSeverity severity = DiagSeverity::error;
  std::string code;             // "AN9172"
  std::string message;          // message-file text after %s expansion,
                                // without number and severity letter
  std::vector<std::string> context;  // the raw context items
  std::string text;             // the log's whole line as the console report
                                // shows it: "    917 E ) expected"
  bool text_missing = false;    // the message file gave no text (unreadable,
                                // or no line for the code): `text` is empty
                                // and `message` tells code and context
  std::vector<DiagNote> notes;  // filled only when hints are asked for
  std::vector<FixEdit> fixes;   // the edits of one certain correction, in
                                // source order, not overlapping; filled
                                // only when hints are asked for
  // For a diagnostic about a name that the report shows without a position
  // (line 0: a label never placed or never referenced), where the name
  // first appears in the source (line 0 when unknown). Tools point there;
  // the console report and the listing keep it after the source.
  SourceRange name_range;
};

// Where a tool shows a diagnostic, on one line: its own position, or else
// that of the name it is about (line 0 when it has neither).
inline SourceRange diag_place(const Diagnostic& d) {
  if (d.line > 0) return {d.line, d.column, d.line, d.end_column};
  return d.name_range;
}

}  // namespace rzl
