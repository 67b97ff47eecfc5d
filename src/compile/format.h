// The one layout of a module's text (docs/format.md), as rzlfmt and the
// language server give it.
//
// The layout stands on the compiler's own tokens and comments, as its
// scanner reads them (scan_text): it only ever changes the blanks and line
// ends between tokens and the case of keywords, so the tokens the compiler
// reads stay the same. format_module adds the proof: it compiles the text
// before and after and refuses a layout whose object module or diagnostics
// differ, or that a second run would change.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compile/compile.h"

namespace rzl {

// The widest line the layout breaks lists for.
inline constexpr int FMT_LINE_WIDTH = 100;

// One piece of the laid-out text: a logical line (the module head, a
// declaration, a statement or the head of a block, with its comments), a
// comment between them, or a region left as written. Source lines are
// those of the text given, from 1; the output range holds the piece's lines
// without the line end after its last one.
struct FormatPiece {
  std::int32_t first_line = 0;
  std::int32_t last_line = 0;
  std::size_t out_begin = 0;
  std::size_t out_end = 0;
};

struct Layout {
  bool ok = false;
  std::string text;
  std::string reason;               // when not ok
  std::vector<FormatPiece> pieces;  // in order
};

// Lays out `text`, whose tokens and comments are `tokens` (in source order,
// as scan_text or the compile call gives them for this very text).
Layout fmt_layout(std::string_view text, const std::vector<SourceToken>& tokens);

// The same layout made as the tokens come, a batch at a time (as scan_text
// hands them on), without holding them all.
class LayoutMaker {
 public:
  explicit LayoutMaker(std::string_view text);  // text lives as long as this
  ~LayoutMaker();
  LayoutMaker(const LayoutMaker&) = delete;
  LayoutMaker& operator=(const LayoutMaker&) = delete;

  void add(std::span<const SourceToken> tokens);  // the next ones, in order
  void add(std::span<const TokenExtent> tokens);  // the same, as scan_records gives them
  Layout finish();                                // once, after the last
  // The comments of the text, each as written, in order (once).
  std::vector<std::string_view> comments();

 private:
  struct State;
  Layout layout_;
  std::unique_ptr<State> state_;
};

// What format_module found.
enum class FormatStatus : std::uint8_t {
  formatted,     // text holds the layout (it may equal the input)
  syntax_error,  // the module has a lexical or syntax error: not formatted
  unsafe,        // the check refused the layout; reason tells why
};

struct FormatResult {
  FormatStatus status = FormatStatus::formatted;
  std::string reason;
  Layout layout;
  // The input's compilation: whether it could be read and its diagnostics
  // in full, for a report (not its tokens or object module).
  Outcome compiled;
};

struct FormatOptions {
  bool check = true;  // compile both texts and compare; run the layout twice
  // Compile each text in a process of its own, beside the layout, where
  // the system has processes (base/apart.h); else one after the other here.
  bool processes = false;
};

// Formats the module source `text` (program memory set up, as for any
// compile call).
FormatResult format_module(std::string_view text, const FormatOptions& options);

// The check itself, in this process: "" when `formatted` compiles as `text`
// did (`compiled`, with its object module: the same object module, or the
// same diagnostic codes in the same order), keeps every comment of it byte
// for byte and in order, and is laid out as it stands; else the reason.
// format_module checks its layout the same way, unless the layout is the
// text itself (which compiles as it did and is laid out as it stands).
std::string fmt_check_layout(std::string_view text, const Outcome& compiled, std::string_view formatted);

// Whether a diagnostic code is one of the lexical or syntax errors, after
// which the module's structure is not known well enough to lay it out.
bool fmt_is_syntax_code(std::string_view code);

}  // namespace rzl
