// gcc's diagnostic layout, rendered from the compile call's outcome: rzlc's
// --diagnostics=gcc and every other tool that reports a module's errors.
#include "compile/gcc_report.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/line_starts.h"

namespace rzl {

namespace {

// The line under the source line: blanks (a tab where the source has one,
// so that the marks stay under their characters), '^' at the column, '~'
// to the end of the token.
std::string caret_line(std::string_view source, std::int32_t column, std::int32_t end_column) {
  std::string marks;
  for (std::int32_t c = 1; c < column; ++c) {
    const auto k = static_cast<std::size_t>(c - 1);
    marks += k < source.size() && source[k] == '\t' ? '\t' : ' ';
  }
  marks += '^';
  for (std::int32_t c = column + 1; c < end_column; ++c) marks += '~';
  return marks;
}

// A text as gcc writes it between quotes in a fix-it line: '"' and '\\'
// escaped with a backslash, bytes outside printable ASCII as three octal
// digits.
std::string gcc_quoted(std::string_view text) {
  std::string q = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      q += '\\';
      q += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      q += ch;
    } else {
      q += '\\';
      q += static_cast<char>('0' + (c >> 6));
      q += static_cast<char>('0' + ((c >> 3) & 7));
      q += static_cast<char>('0' + (c & 7));
    }
  }
  q += '"';
  return q;
}

}  // namespace

const char* gcc_severity_word(DiagSeverity s) {
  switch (s) {
    case DiagSeverity::error: return "error";
    case DiagSeverity::warning: return "warning";
    case DiagSeverity::note: return "note";
  }
  return "error";
}
std::string gcc_fixit_line(const std::string& path, const FixEdit& fix) {
  const SourceRange& r = fix.range;
  return "fix-it:" + gcc_quoted(path) + ":{" + std::to_string(r.line) + ":" + std::to_string(r.column) + "-" +
         std::to_string(r.end_line) + ":" + std::to_string(r.end_column) + "}:" + gcc_quoted(fix.replacement) +
         "\n";
}

void write_gcc_diagnostics(std::FILE* out, const std::string& path, const Outcome& outcome) {
  std::optional<LineStarts> lines;  // of the text compiled, made when a diagnostic needs a line
  // One diagnostic or note: its head line, and at a place the source line
  // with the marks under the range.
  auto show = [&](const char* severity, std::int32_t line, std::int32_t column, std::int32_t end_line,
                  std::int32_t end_column, const std::string& message, const std::string& code) {
    const std::string head = line > 0 ? path + ":" + std::to_string(line) + ":" + std::to_string(column)
                                      : path;
    std::fprintf(out, "%s: %s: ", head.c_str(), severity);
    std::fwrite(message.data(), 1, message.size(), out);
    if (!code.empty()) std::fprintf(out, " [%s]", code.c_str());
    std::fputc('\n', out);
    if (line <= 0) return;
    if (!lines) lines.emplace(outcome.source);
    const std::string_view source = lines->line(line);
    std::fputc(' ', out);
    std::fwrite(source.data(), 1, source.size(), out);
    std::fputc('\n', out);
    // A range running on to a later line is marked to the end of this one.
    const std::int32_t last = end_line > line ? static_cast<std::int32_t>(source.size()) + 1 : end_column;
    const std::string marks = caret_line(source, std::max(column, 1), last);
    std::fprintf(out, " %s\n", marks.c_str());
  };
  for (const Diagnostic& d : outcome.diagnostics) {
    const SourceRange at = diag_place(d);
    show(gcc_severity_word(d.severity), at.line, at.column, at.line, at.end_column, d.message, d.code);
    for (const FixEdit& f : d.fixes) std::fputs(gcc_fixit_line(path, f).c_str(), out);
    for (const DiagNote& n : d.notes)
      show("note", n.range.line, n.range.column, n.range.end_line, n.range.end_column, n.message, "");
  }
  std::fputs(outcome.log_failure.c_str(), out);
}

}  // namespace rzl
