// The analysis of a text: the compile, and the lookups the features share.
#include "lsp/analysis.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>

#include "lang/letters.h"
#include "lang/tokens.h"

namespace rzl::lsp {

bool is_word_char(std::uint8_t c) { return lang_is_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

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
  options.want_tokens = true;  // what the features read the text by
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

namespace {

// The index into `tokens` of the first token that begins at or after
// offset `at`.
std::size_t first_token_from(const std::vector<Tok>& tokens, std::size_t at) {
  return static_cast<std::size_t>(
      std::lower_bound(tokens.begin(), tokens.end(), at, [](const Tok& t, std::size_t o) { return t.begin < o; }) -
      tokens.begin());
}

// How the features sort a scanner's token kind (see Tok).
constexpr std::array<std::uint32_t, TOKEN_KIND_COUNT> FEATURE_KIND = [] {
  std::array<std::uint32_t, TOKEN_KIND_COUNT> k{};
  for (int kind = TK_MODULE; kind < TOKEN_KIND_COUNT; ++kind) k[kind] = Tok::WORD;  // keywords
  k[TK_IDENT] = Tok::WORD;
  k[TK_STRING_LIT] = Tok::STRING;
  k[TK_INT_LIT] = k[TK_FLOAT_LIT] = Tok::NUMBER;
  k[TK_REF_LIT] = Tok::REF;
  k[TK_ASSIGN] = Tok::ASSIGN;
  k[TK_POWER] = k[TK_NE] = k[TK_LE] = k[TK_GE] = Tok::OPERATOR;
  k[TK_POINT] = '.';
  k[TK_COMMA] = ',';
  k[TK_SEMICOLON] = ';';
  k[TK_COLON] = ':';
  k[TK_LPAREN] = '(';
  k[TK_RPAREN] = ')';
  k[TK_STAR] = '*';
  k[TK_SLASH] = '/';
  k[TK_PLUS] = '+';
  k[TK_MINUS] = '-';
  k[TK_EQ] = '=';
  k[TK_LT] = '<';
  k[TK_GT] = '>';
  k[TK_UNDERSCORE] = '_';
  return k;
}();

// The compile's tokens as offsets into the compiled text; the outcome's
// own list is let go, so that the analysis holds them once.
void take_tokens(Analysis& a) {
  std::vector<SourceToken> source = std::move(a.outcome.tokens);
  a.outcome.tokens = {};
  a.tokens.clear();
  a.comments.clear();
  a.tokens.reserve(source.size());
  const std::size_t size = a.compiled.bytes.size();
  const auto lines = static_cast<std::int32_t>(a.compiled_lines.size());
  // Tokens come line by line: each line's bounds are looked up once.
  std::int32_t line = 0;
  std::size_t start = 0, line_end = 0;
  for (const SourceToken& s : source) {
    if (s.line != line) {
      if (s.line < 1 || s.line > lines) continue;
      line = s.line;
      start = a.compiled_lines[static_cast<std::size_t>(line - 1)];
      line_end = line < lines ? a.compiled_lines[static_cast<std::size_t>(line)] : size;
    }
    const std::uint32_t kind = s.kind == TOKEN_COMMENT                            ? Tok::COMMENT
                               : s.kind > TK_EOF && s.kind < TOKEN_KIND_COUNT ? FEATURE_KIND[s.kind]
                                                                                : 0;
    if (kind == 0) continue;  // the end of the file
    const std::size_t begin = std::min(start + static_cast<std::size_t>(std::max(s.column, 1) - 1), line_end);
    const std::size_t end = std::clamp(start + static_cast<std::size_t>(std::max(s.end_column, 1) - 1), begin, line_end);
    (kind == Tok::COMMENT ? a.comments : a.tokens)
        .push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), kind, s.kind});
  }
}

}  // namespace

std::span<const Tok> tokens_of_lines(const Analysis& a, std::int64_t first_line, std::int64_t last_line) {
  const auto lines = static_cast<std::int64_t>(a.compiled_lines.size());
  if (lines == 0 || last_line < 1 || first_line > lines || first_line > last_line) return {};
  first_line = std::max<std::int64_t>(first_line, 1);
  last_line = std::min(last_line, lines);
  const std::size_t b = first_token_from(a.tokens, a.compiled_lines[first_line - 1]);
  const std::size_t e = last_line < lines ? first_token_from(a.tokens, a.compiled_lines[last_line]) : a.tokens.size();
  return std::span<const Tok>(a.tokens).subspan(b, e - b);
}

std::vector<Tok> lex_lines(const Analysis& a, std::int64_t first_line, std::int64_t last_line, bool with_comments) {
  const std::span<const Tok> code = tokens_of_lines(a, first_line, last_line);
  std::vector<Tok> tokens(code.begin(), code.end());
  if (!with_comments || a.comments.empty()) return tokens;
  // The comments of the same lines, merged in.
  const auto lines = static_cast<std::int64_t>(a.compiled_lines.size());
  first_line = std::max<std::int64_t>(first_line, 1);
  last_line = std::min(last_line, lines);
  if (first_line > last_line) return tokens;
  const std::size_t b = first_token_from(a.comments, a.compiled_lines[first_line - 1]);
  const std::size_t e = last_line < lines ? first_token_from(a.comments, a.compiled_lines[last_line]) : a.comments.size();
  if (b == e) return tokens;
  std::vector<Tok> merged;
  merged.reserve(tokens.size() + (e - b));
  std::merge(tokens.begin(), tokens.end(), a.comments.begin() + static_cast<std::ptrdiff_t>(b),
             a.comments.begin() + static_cast<std::ptrdiff_t>(e), std::back_inserter(merged),
             [](const Tok& x, const Tok& y) { return x.begin < y.begin; });
  return merged;
}

std::size_t token_index_at(const Analysis& a, std::size_t offset, bool word_at_end) {
  return static_cast<std::size_t>(
      std::lower_bound(a.tokens.begin(), a.tokens.end(), offset,
                       [&](const Tok& t, std::size_t o) {
                         return t.end < o || (t.end == o && !(word_at_end && t.kind == Tok::WORD));
                       }) -
      a.tokens.begin());
}

std::int32_t token_end_at(const Analysis& a, std::int32_t line, std::int32_t column) {
  if (line < 1 || static_cast<std::size_t>(line) > a.compiled_lines.size()) return column + 1;
  const std::size_t begin = a.compiled_lines[line - 1] + static_cast<std::size_t>(std::max(column, 1) - 1);
  const std::size_t k = first_token_from(a.tokens, begin);
  if (k < a.tokens.size() && a.tokens[k].begin == begin) {
    return column + static_cast<std::int32_t>(a.tokens[k].end - a.tokens[k].begin);
  }
  return column + 1;
}

void index_analysis(Analysis& a) {
  // Bytes that only differ from the text by a lone CR made LF start their
  // lines at the same places.
  const bool same_lines = a.compiled.bytes.size() == a.text.size() && a.compiled.substitutions.empty();
  a.compiled_lines = same_lines ? a.lines : line_starts(a.compiled.bytes);
  take_tokens(a);
  a.grammar.reset();
  a.body_start = SIZE_MAX;
  for (const Tok& t : a.tokens) {
    if (t.token == TK_BEGINMODULE) {
      a.body_start = t.end;
      break;
    }
  }
}

}  // namespace rzl::lsp
