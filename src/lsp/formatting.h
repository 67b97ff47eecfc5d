// Formatting for the editors: rzlfmt's layout of a document, or of the
// statements and declarations a selection touches, as edits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/text.h"

namespace rzl::lsp {

struct FormatEdit {
  Range range;           // in the editor's text (UTF-16 positions)
  std::string new_text;  // UTF-8, with the document's line ends
};

// The edits that lay the document `utf8` out as rzlfmt does, with its check:
// none when it is laid out already; nothing at all (nullopt) when the module
// has a syntax error or the check refused the layout. With `range`, only
// the whole statements, declarations and comments it touches are replaced.
std::optional<std::vector<FormatEdit>> format_document(std::string_view utf8,
                                                       const std::optional<Range>& range);

}  // namespace rzl::lsp
