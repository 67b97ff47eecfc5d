// Formatting for the editors: the formatter's layout and check, on the text
// as the compiler reads it, mapped back to the editor's characters.
#include "lsp/formatting.h"

#include <algorithm>
#include <cstdint>

#include "compile/format.h"

namespace rzl::lsp {

namespace {

// The editor's characters of a laid-out text: each byte as its Latin-1
// character, and each SUBSTITUTE_BYTE as the character it stands for
// (`originals`, in order; the layout keeps comments and strings, the only
// places one can stand, in order and as written).
std::string to_editor_text(std::string_view bytes, const std::vector<std::string>& originals,
                           std::size_t& next, bool crlf) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    if (c == SUBSTITUTE_BYTE && next < originals.size()) {
      out += originals[next++];
    } else if (c == '\n' && crlf) {
      out += "\r\n";
    } else {
      out += latin1_to_utf8(std::string_view(&c, 1));
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<FormatEdit>> format_document(std::string_view utf8,
                                                       const std::optional<Range>& range) {
  const CompilerText compiler = to_compiler_text(utf8);
  const FormatResult r = format_module(compiler.bytes, FormatOptions{});
  if (r.status != FormatStatus::formatted) return std::nullopt;
  const std::string& laid_out = r.layout.text;

  // What each SUBSTITUTE_BYTE of the compiler's text stands for, in order:
  // a substituted character, or the control character itself.
  std::vector<std::string> originals;
  {
    std::int32_t line = 1;
    std::int32_t column = 1;
    auto sub = compiler.substitutions.begin();
    for (const char c : compiler.bytes) {
      if (c == SUBSTITUTE_BYTE) {
        while (sub != compiler.substitutions.end() &&
               (sub->line < line || (sub->line == line && sub->column < column)))
          ++sub;
        const bool substituted = sub != compiler.substitutions.end() && sub->line == line && sub->column == column;
        originals.push_back(substituted ? sub->original : std::string(1, SUBSTITUTE_BYTE));
      }
      if (c == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
  }
  const std::size_t first_lf = utf8.find('\n');
  const bool crlf = first_lf != std::string_view::npos && first_lf > 0 && utf8[first_lf - 1] == '\r';
  const std::vector<std::size_t> starts = line_starts(utf8);
  const auto line_end = [&](std::int64_t line) {  // the end of line `line` (from 0)
    const LineSpan span = line_at(utf8, line);
    return Position{line, utf16_length(span.text)};
  };

  std::vector<FormatEdit> edits;
  std::size_t next = 0;
  if (!range) {
    const std::string text = to_editor_text(laid_out, originals, next, crlf);
    if (text == utf8) return edits;
    const auto last = static_cast<std::int64_t>(starts.empty() ? 0 : starts.size() - 1);
    edits.push_back(FormatEdit{Range{Position{0, 0}, line_end(last)}, text});
    return edits;
  }

  // The pieces the range touches (compiler lines count from 1). A range
  // that ends at the start of a line does not touch that line.
  const std::int64_t from = range->start.line + 1;
  std::int64_t to = range->end.line + 1;
  if (range->end.character == 0 && range->end.line > range->start.line) --to;
  const std::vector<FormatPiece>& pieces = r.layout.pieces;
  auto first = std::find_if(pieces.begin(), pieces.end(), [&](const FormatPiece& p) { return p.last_line >= from; });
  if (first == pieces.end() || first->first_line > to) return edits;
  auto last = first;
  for (auto p = first; p != pieces.end() && p->first_line <= to; ++p) last = p;
  // The substituted characters before the first piece are passed over.
  const std::string_view head(laid_out.data(), first->out_begin);
  next = static_cast<std::size_t>(std::count(head.begin(), head.end(), SUBSTITUTE_BYTE));
  const std::string text = to_editor_text(
      std::string_view(laid_out).substr(first->out_begin, last->out_end - first->out_begin), originals, next, crlf);
  const Range replaced{Position{first->first_line - 1, 0}, line_end(last->last_line - 1)};
  const LineSpan a = line_at(utf8, replaced.start.line);
  const LineSpan b = line_at(utf8, replaced.end.line);
  if (utf8.substr(a.offset, b.offset + b.text.size() - a.offset) == text) return edits;
  edits.push_back(FormatEdit{replaced, text});
  return edits;
}

}  // namespace rzl::lsp
