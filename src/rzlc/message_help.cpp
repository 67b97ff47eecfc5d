// Causes and fixes of the messages, from docs/messages.md.
#include "rzlc/message_help.h"

#include <vector>

namespace rzl {

namespace {

// Splits the Markdown text into lines, then walks them once and files each cause and fix paragraph
// under the "## AN" section it stands in. message_help does this for the built-in text at its
// first call and hands out the same map from then on.
constexpr std::string_view MESSAGES_MD =
#include "messages_md.inc"
    ;

// The paragraph that begins with `lead` on `lines[i]`: that line without
// the lead and the lines up to the next blank one, joined by blanks.
std::string paragraph(const std::vector<std::string_view>& lines, std::size_t i, std::string_view lead) {
  std::string text(lines[i].substr(lead.size()));
  for (++i; i < lines.size() && !lines[i].empty(); ++i) {
    text += ' ';
    text += lines[i];
  }
  return text;
}

}  // namespace

std::map<std::string, MessageHelp> parse_message_help(std::string_view markdown) {
  std::vector<std::string_view> lines;
  // `<=` gives the text after the last LF a line of its own: "a\n" yields "a" and "", then `from`
  // is 3, past the size of 2, and the loop ends.
  for (std::size_t from = 0; from <= markdown.size();) {
    std::size_t end = markdown.find('\n', from);
    if (end == std::string_view::npos) end = markdown.size();
    std::string_view line = markdown.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    from = end + 1;
  }
  constexpr std::string_view HEAD = "## AN";
  constexpr std::string_view CAUSE = "**Cause.** ";
  constexpr std::string_view FIX = "**Fix.** ";
  std::map<std::string, MessageHelp> help;
  MessageHelp* current = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.substr(0, HEAD.size()) == HEAD) {
      // Drops "## " and keeps the rest of the line as the key. The pointer stays valid while
      // sections are added, since a std::map doesn't move its elements.
      current = &help[std::string(line.substr(3))];
    } else if (line.substr(0, 3) == "## ") {
      // Another section of this level ends the message's, so its paragraphs can't overwrite that
      // message's texts.
      current = nullptr;
    } else if (current != nullptr && line.substr(0, CAUSE.size()) == CAUSE) {
      current->cause = paragraph(lines, i, CAUSE);
    } else if (current != nullptr && line.substr(0, FIX.size()) == FIX) {
      current->fix = paragraph(lines, i, FIX);
    }
  }
  return help;
}

const std::map<std::string, MessageHelp>& message_help() {
  static const std::map<std::string, MessageHelp> help = parse_message_help(MESSAGES_MD);
  return help;
}

}  // namespace rzl
