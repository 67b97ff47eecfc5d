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
};

}  // namespace rzl
