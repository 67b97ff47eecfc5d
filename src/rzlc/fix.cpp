// Certain fixes applied to source files, all of a file's or none.
#include "rzlc/fix.h"

#include <algorithm>
#include <iterator>

#include "base/output_file.h"
#include "base/read_file.h"

namespace rzl {

namespace {

// Gathers the distinct edits of an outcome's diagnostics, orders them by start position and
// splices them into the text in one forward pass. fix_file runs the chain: fix_edits, the read,
// apply_edits, the write, then edit_text per edit, which works on the old text because the edits
// hold old positions. Lines turns their 1-based lines and columns into byte offsets. The source is
// not replaced until apply_edits has accepted every edit.
bool before(const SourceRange& a, std::int32_t line, std::int32_t column) {
  return a.line != line ? a.line < line : a.column < column;
}

bool same_edit(const FixEdit& a, const FixEdit& b) {
  return a.range.line == b.range.line && a.range.column == b.range.column && a.range.end_line == b.range.end_line &&
         a.range.end_column == b.range.end_column && a.replacement == b.replacement;
}

// The offsets at which each line of `text` starts and ends (its end
// without LF or CR LF).
struct Lines {
  // One entry per line in both; a text that ends in LF has an empty last line: "a\r\nb\n" gives
  // starts 0, 3, 5 and ends 1, 4, 5.
  std::vector<std::size_t> starts;
  std::vector<std::size_t> ends;
  explicit Lines(std::string_view text) {
    std::size_t from = 0;
    while (true) {
      std::size_t end = text.find('\n', from);
      const bool last = end == std::string_view::npos;
      if (last) end = text.size();
      starts.push_back(from);
      // Without `end > from`, an LF as the very first byte would make this look at the byte before
      // the text.
      ends.push_back(end > from && text[end - 1] == '\r' ? end - 1 : end);
      if (last) break;
      from = end + 1;
    }
  }
  // The offset of (line, column); false when the line has no such column.
  bool offset(std::int32_t line, std::int32_t column, std::size_t& at) const {
    if (line < 1 || static_cast<std::size_t>(line) > starts.size() || column < 1) return false;
    const auto k = static_cast<std::size_t>(line - 1);
    at = starts[k] + static_cast<std::size_t>(column - 1);
    // The column just past the last byte is accepted, so that an edit can insert at a line's end
    // or reach to it: with start 0 and end 1, column 2 gives offset 1 and column 3 fails.
    return at <= ends[k];
  }
};

// A text shown in a report line: printable ASCII as it is.
std::string shown(std::string_view text) {
  std::string s;
  // A line end inside an edit would break the rule of one report line per edit.
  for (const char c : text) s += (c == '\n' || c == '\r') ? ' ' : c;
  return s;
}

}  // namespace

std::vector<FixEdit> fix_edits(const Outcome& outcome) {
  std::vector<FixEdit> edits;
  for (const Diagnostic& d : outcome.diagnostics)
    for (const FixEdit& f : d.fixes)
      if (std::none_of(edits.begin(), edits.end(), [&](const FixEdit& e) { return same_edit(e, f); }))
        edits.push_back(f);
  // Stable, so insertions at one place keep the order of their diagnostics, which is the order
  // apply_edits writes them in.
  std::stable_sort(edits.begin(), edits.end(), [](const FixEdit& a, const FixEdit& b) {
    return before(a.range, b.range.line, b.range.column);
  });
  return edits;
}

bool apply_edits(std::string_view text, const std::vector<FixEdit>& edits, std::string& fixed, std::string& why) {
  const Lines lines(text);
  fixed.clear();
  std::size_t copied = 0;
  for (const FixEdit& e : edits) {
    std::size_t from = 0;
    std::size_t to = 0;
    const std::string at = std::to_string(e.range.line) + ":" + std::to_string(e.range.column);
    if (!lines.offset(e.range.line, e.range.column, from) || !lines.offset(e.range.end_line, e.range.end_column, to) ||
        to < from) {
      why = "the fix at " + at + " lies outside the text";
      return false;
    }
    // An edit may start where the one before it ended, not earlier: after one over offsets 4 to
    // 10, a start at 10 passes and 9 is refused. Edits out of order are refused by the same test.
    if (from < copied) {
      why = "the fixes at " + at + " overlap";
      return false;
    }
    fixed.append(text.substr(copied, from - copied));
    fixed += e.replacement;
    copied = to;
  }
  fixed.append(text.substr(copied));
  return true;
}

std::string edit_text(const std::string& path, std::string_view text, const FixEdit& edit) {
  const Lines lines(text);
  std::size_t from = 0;
  std::size_t to = 0;
  std::string_view old;
  if (lines.offset(edit.range.line, edit.range.column, from) && lines.offset(edit.range.end_line, edit.range.end_column, to) &&
      to >= from)
    old = text.substr(from, to - from);
  std::string line = path + ":" + std::to_string(edit.range.line) + ":" + std::to_string(edit.range.column) + ": ";
  if (old.empty())
    line += shown(edit.replacement) + " inserted";
  else if (edit.replacement.empty())
    line += shown(old) + " deleted";
  else
    line += shown(old) + " replaced by " + shown(edit.replacement);
  return line + "\n";
}

bool fix_file(const std::string& path, const Outcome& outcome, std::string& report) {
  report.clear();
  const std::vector<FixEdit> edits = fix_edits(outcome);
  // Without edits the file is not even read, and the empty report counts as success.
  if (edits.empty()) return true;
  std::string text;
  if (!sy_read_file(path, SY_READ_LIMIT, text, nullptr, FileKinds::any)) {
    report = path + ": not fixed: can't read it\n";
    return false;
  }
  std::string fixed;
  std::string why;
  if (!apply_edits(text, edits, fixed, why)) {
    report = path + ": not fixed: " + why + "\n";
    return false;
  }
  // The new text goes to a file of its own beside the source, which then
  // takes the source's place in one step.
  OutputFile out;
  if (!out.open(path) || !out.write(fixed.data(), fixed.size()) || !out.commit()) {
    report = path + ": not fixed: can't write it (" + out.reason() + ")\n";
    return false;
  }
  for (const FixEdit& e : edits) report += edit_text(path, text, e);
  return true;
}

}  // namespace rzl
