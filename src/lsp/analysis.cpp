// The analysis of a text: the compile, and the lookups the features share.
#include "lsp/analysis.h"

#include <algorithm>
#include <new>

#include "lang/tokens.h"

namespace rzl::lsp {

std::shared_ptr<Analysis> analyse(std::string text, std::int64_t version, std::int32_t pm_size,
                                  std::uint32_t warnings, Library* library, const std::string& own_folder) {
  auto a = std::make_shared<Analysis>();
  a->version = version;
  a->text = std::move(text);
  a->lines = line_starts(a->text);
  a->compiled = to_compiler_text(a->text);
  CompileOptions options;
  options.pm_size = pm_size;  // 0: sized for the text, as rzlc sizes it
  options.want_names = true;
  options.warnings = warnings;
  options.want_uses = false;  // the features find a name's uses themselves
  options.want_hints = true;  // notes as related information, fixes for code actions
  options.want_part_calls = true;  // what the module places, for the features across a library
  options.library = library;
  options.source_folder = own_folder;
  // Out of memory: the request or change that asked for it fails (an error
  // answer, see Server::handle), the server goes on.
  if (compile_text(a->compiled.bytes, options, a->outcome) == COMPILE_NO_MEMORY) throw std::bad_alloc();
  // The index goes with the diagnostics, so that a request right after
  // them finds it ready; it costs a small fraction of the compile.
  index_analysis(*a);
  return a;
}

std::int32_t identity_number(std::string_view ref) {
  if (ref.size() < 2 || ref[0] != '#' || ref[1] < '0' || ref[1] > '9') return 0;
  std::int32_t n = 0;
  for (std::size_t i = 1; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
    n = n * 10 + (ref[i] - '0');
    if (n > AS_MAX_REF) return 0;
  }
  return n;
}

std::string_view analysis_line(const Analysis& a, std::int64_t line) {
  if (line < 0 || static_cast<std::size_t>(line) >= a.lines.size()) return {};
  const std::size_t start = a.lines[line];
  std::size_t end = static_cast<std::size_t>(line) + 1 < a.lines.size() ? a.lines[line + 1] : a.text.size();
  while (end > start && (a.text[end - 1] == '\n' || a.text[end - 1] == '\r')) --end;
  return std::string_view(a.text).substr(start, end - start);
}

CompilerPos compiler_pos(const Analysis& a, const Position& p) {
  const std::string_view text = analysis_line(a, p.line);
  return {static_cast<std::int32_t>(p.line + 1),
          static_cast<std::int32_t>(char_index_of_utf16(text, p.character) + 1)};
}

std::size_t offset_of(const Analysis& a, CompilerPos p) {
  if (p.line < 1 || static_cast<std::size_t>(p.line) > a.compiled_lines.size()) return a.compiled.bytes.size();
  const std::size_t start = a.compiled_lines[p.line - 1];
  std::size_t end = a.compiled.bytes.find('\n', start);
  if (end == std::string::npos) end = a.compiled.bytes.size();
  return std::min(start + static_cast<std::size_t>(std::max(p.column, 1) - 1), end);
}

CompilerPos place_of(const Analysis& a, std::size_t offset) {
  if (a.compiled_lines.empty()) return {1, 1};
  const auto line = std::upper_bound(a.compiled_lines.begin(), a.compiled_lines.end(), offset) - 1;
  return {static_cast<std::int32_t>(line - a.compiled_lines.begin() + 1),
          static_cast<std::int32_t>(offset - *line + 1)};
}

std::vector<Tok> lex_lines(const Analysis& a, std::int64_t first_line, std::int64_t last_line) {
  const auto lines = static_cast<std::int64_t>(a.compiled_lines.size());
  if (lines == 0 || last_line < 1 || first_line > lines) return {};
  first_line = std::max<std::int64_t>(first_line, 1);
  last_line = std::min(last_line, lines);
  const std::size_t begin = a.compiled_lines[first_line - 1];
  const std::size_t end = last_line < lines ? a.compiled_lines[last_line] : a.compiled.bytes.size();
  std::vector<Tok> tokens = lex(std::string_view(a.compiled.bytes).substr(begin, end - begin));
  for (Tok& t : tokens) {
    t.begin += static_cast<std::uint32_t>(begin);
    t.end += static_cast<std::uint32_t>(begin);
  }
  return tokens;
}

std::int32_t token_end_at(const Analysis& a, std::int32_t line, std::int32_t column) {
  if (line < 1 || static_cast<std::size_t>(line) > a.compiled_lines.size()) return column + 1;
  const std::size_t begin = a.compiled_lines[line - 1] + static_cast<std::size_t>(std::max(column, 1) - 1);
  for (const Tok& t : lex_lines(a, line, line)) {
    if (t.begin == begin) return column + static_cast<std::int32_t>(t.end - t.begin);
    if (t.begin > begin) break;
  }
  return column + 1;
}

void index_analysis(Analysis& a) {
  // Bytes that only differ from the text by a lone CR made LF start their
  // lines at the same places.
  const bool same_lines = a.compiled.bytes.size() == a.text.size() && a.compiled.substitutions.empty();
  a.compiled_lines = same_lines ? a.lines : line_starts(a.compiled.bytes);
  walk_tokens(a, [&](const Tok& x) {
    if (x.kind != Tok::WORD || x.end - x.begin != 11) return false;
    if (as_keyword_kind(std::string_view(a.compiled.bytes).substr(x.begin, 11)) != TK_BEGINMODULE) return false;
    a.body_start = x.end;
    return true;
  });
}

}  // namespace rzl::lsp
