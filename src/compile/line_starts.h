// Where the lines of a text begin: the compiler gives places as a line and
// columns (from 1), the tools that show or rewrite the text need its bytes.
// Built once per text in one pass; every look-up after that is direct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rzl {

class LineStarts {
 public:
  explicit LineStarts(std::string_view text);

  // The lines of the text: one more than its line ends ('\n').
  std::int32_t count() const { return static_cast<std::int32_t>(starts_.size()); }
  // The first byte of `line`; the text's size for a line it does not have.
  std::size_t begin(std::int32_t line) const {
    return line >= 1 && line <= count() ? starts_[static_cast<std::size_t>(line - 1)] : text_.size();
  }
  // The bytes from `column` to just before `end_column` on `line`; "" when
  // they are not within the text.
  std::string_view span(std::int32_t line, std::int32_t column, std::int32_t end_column) const;
  // The text of `line` without its line end ('\n' or CR LF); "" for a
  // line the text does not have.
  std::string_view line(std::int32_t line) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

}  // namespace rzl
