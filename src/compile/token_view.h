// The recorded tokens of a compilation as the passes after the analysis
// read them: by index, by place, identifiers with their texts, brackets
// matched. Statements never span a ';', so no walk runs past one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "scanner/tokens.h"

namespace rzl {

class Tokens {
 public:
  explicit Tokens(const TokenRecording& rec) : rec_(rec) {}

  std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(rec_.tokens.size()); }
  const TokenExtent& operator[](std::ptrdiff_t i) const { return rec_.tokens[static_cast<std::size_t>(i)]; }
  std::int16_t kind(std::ptrdiff_t i) const {
    return i >= 0 && i < size() ? (*this)[i].kind : static_cast<std::int16_t>(TK_EOF);
  }

  // The token that starts at (line, column); -1 when none does.
  std::ptrdiff_t at(std::int32_t line, std::int32_t column) const {
    const auto& all = rec_.tokens;
    auto it = std::lower_bound(all.begin(), all.end(), std::pair{line, column},
                               [](const TokenExtent& t, const std::pair<std::int32_t, std::int32_t>& p) {
                                 return t.line != p.first ? t.line < p.first : t.column < p.second;
                               });
    if (it == all.end() || it->line != line || it->column != column) return -1;
    return it - all.begin();
  }

  // An identifier's text as written; "" for other tokens.
  std::string_view ident(std::ptrdiff_t i) const {
    if (kind(i) != TK_IDENT || !rec_.with_texts) return {};
    return rec_.text_of((*this)[i]);
  }

  // The index of the token that closes the bracket opened at `open`, or of
  // the last token when it is never closed.
  std::ptrdiff_t closing(std::ptrdiff_t open) const {
    int depth = 0;
    for (std::ptrdiff_t i = open; i < size(); ++i) {
      if (kind(i) == TK_LPAREN) ++depth;
      if (kind(i) == TK_RPAREN && --depth == 0) return i;
      if (kind(i) == TK_SEMICOLON) return i;  // no call runs past its statement
    }
    return size() - 1;
  }

  // The '(' of the call that encloses token `i`, or -1.
  std::ptrdiff_t enclosing_open(std::ptrdiff_t i) const {
    int depth = 0;
    for (std::ptrdiff_t k = i - 1; k >= 0; --k) {
      const std::int16_t kd = kind(k);
      if (kd == TK_SEMICOLON) return -1;
      if (kd == TK_RPAREN) ++depth;
      if (kd == TK_LPAREN && depth-- == 0) return k;
    }
    return -1;
  }

 private:
  const TokenRecording& rec_;
};

}  // namespace rzl
