/*
 * Records where each line begins in one scan, after which span and line cut their pieces out of
 * the same text by arithmetic, with no copy and no second search.
 */
#include "compile/line_starts.h"

#include <cstring>

namespace rzl {

LineStarts::LineStarts(std::string_view text) : text_(text) {
  starts_.push_back(0);
  const char* const first = text.data();
  const char* const end = first + text.size();
  for (const char* p = first; p < end;) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (lf == nullptr) break;
    p = static_cast<const char*>(lf) + 1;
    starts_.push_back(static_cast<std::size_t>(p - first));
  }
}

std::string_view LineStarts::span(std::int32_t line, std::int32_t column, std::int32_t end_column) const {
  if (line < 1 || line > count() || column < 1 || end_column < column) return {};
  const std::size_t from = starts_[static_cast<std::size_t>(line - 1)] + static_cast<std::size_t>(column - 1);
  const std::size_t length = static_cast<std::size_t>(end_column - column);
  if (from > text_.size() || length > text_.size() - from) return {};
  return text_.substr(from, length);
}

std::string_view LineStarts::line(std::int32_t line) const {
  if (line < 1 || line > count()) return {};
  const std::size_t from = starts_[static_cast<std::size_t>(line - 1)];
  // The next line's start less one is the '\n' itself, so it stays out.
  std::size_t end = line < count() ? starts_[static_cast<std::size_t>(line)] - 1 : text_.size();
  if (end > from && text_[end - 1] == '\r') --end;
  return text_.substr(from, end - from);
}

}  // namespace rzl
