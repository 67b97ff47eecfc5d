// What docs/messages.md says of each message: its cause and its fix, for
// the help texts of the SARIF log's rules. The document is built into rzlc.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace rzl {

struct MessageHelp {
  std::string cause;  // the paragraph after "**Cause.**", as one line
  std::string fix;    // the paragraph after "**Fix.**"
};

// The sections "## AN9172" of a messages document, by code; a section
// without a cause or fix paragraph has that text empty.
std::map<std::string, MessageHelp> parse_message_help(std::string_view markdown);

// Those of the built-in docs/messages.md, read once.
const std::map<std::string, MessageHelp>& message_help();

}  // namespace rzl
