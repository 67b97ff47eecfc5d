// Semantic tokens: each word, literal and comment of the text with what it
// is, from one pass over the compile's tokens and lookups in tables made once
// per request (the declared names) or once per process (the routines).
#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>

#include "lang/catalogue.h"
#include "lang/letters.h"
#include "lang/tokens.h"
#include "lsp/features.h"
#include "lsp/routines.h"

namespace rzl::lsp {

namespace {

// Names compared as the language compares them, letters folded, over their
// spellings as written: a word of the text is looked up without a copy.
struct FoldedHash {
  std::size_t operator()(std::string_view s) const {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : s) {
      h ^= lang_fold(static_cast<std::uint8_t>(c));
      h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
  }
};
struct FoldedEqual {
  bool operator()(std::string_view x, std::string_view y) const { return lang_same_name(x, y); }
};
template <typename T>
using FoldedMap = std::unordered_map<std::string_view, T, FoldedHash, FoldedEqual>;

struct RoutineInfo {
  const CatalogueRow* row;
  bool geometric;  // a geometry or part statement
};

// The built-in routines by their folded names.
const FoldedMap<RoutineInfo>& routine_table() {
  static const FoldedMap<RoutineInfo> table = [] {
    FoldedMap<RoutineInfo> t;
    for_each_routine([&](const RoutineRef& r) {
      RoutineDoc doc;
      const bool geometric = describe_routine(r.row->name, doc) &&
                             (doc.kind == RoutineKind::GEOMETRIC || doc.kind == RoutineKind::PART);
      t.emplace(std::string_view(r.row->name), RoutineInfo{r.row, geometric});
    });
    return t;
  }();
  return table;
}


}  // namespace

std::vector<SemanticToken> semantic_tokens(const Analysis& a, std::int32_t first_line, std::int32_t last_line) {
  std::vector<SemanticToken> out;
  const auto lines = static_cast<std::int32_t>(a.compiled_lines.size());
  first_line = std::max(first_line, 1);
  last_line = std::min(last_line, lines);
  if (lines == 0 || first_line > last_line) return out;
  // The declared names: the first declaration of a spelling counts.
  FoldedMap<const DeclaredName*> names;
  std::unordered_map<std::int32_t, const DeclaredName*> identities;
  names.reserve(a.outcome.names.size());
  for (const DeclaredName& n : a.outcome.names) {
    if (n.kind == NameKind::identity) {
      identities.emplace(identity_number(n.name), &n);
    } else {
      names.emplace(std::string_view(n.name), &n);
    }
  }
  const FoldedMap<RoutineInfo>& routines = routine_table();

  const std::size_t begin = a.compiled_lines[first_line - 1];
  const std::size_t end = last_line < lines ? a.compiled_lines[last_line] : a.compiled.bytes.size();
  const std::string_view text = a.compiled.bytes;
  const std::span<const Tok> tokens = tokens_of_lines(a, first_line, last_line);
  // The comments of the lines, taken in between.
  const auto from = [&](std::size_t at) {
    return std::lower_bound(a.comments.begin(), a.comments.end(), at,
                            [](const Tok& t, std::size_t o) { return t.begin < o; });
  };
  auto comment = from(begin);
  const auto comments_end = from(end);
  // The calls open at a token: the routine and whether its named
  // parameters have begun (after ':'), and the commas at its level.
  struct Call {
    const CatalogueRow* routine;
    bool named;
    int commas;
  };
  std::vector<Call> calls;
  std::int32_t line = first_line;
  std::size_t line_start = begin;
  const CatalogueRow* previous_routine = nullptr;  // the word just before, when a routine
  bool header_done = first_line > 1;  // past the module's name
  bool in_module_name = false;
  // Where a token lies, its line counted moving forward only.
  const auto place = [&](const Tok& t) {
    while (line < lines && a.compiled_lines[line] <= t.begin) line_start = a.compiled_lines[line++];
    return static_cast<std::int32_t>(t.begin - line_start + 1);
  };
  const auto take_comments_before = [&](std::size_t at) {
    for (; comment != comments_end && comment->begin < at; ++comment) {
      const std::int32_t column = place(*comment);
      out.push_back({line, column, static_cast<std::int32_t>(comment->end - comment->begin), TokenType::comment, 0});
    }
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Tok& t = tokens[i];
    take_comments_before(t.begin);
    const std::int32_t column = place(t);
    const auto length = static_cast<std::int32_t>(t.end - t.begin);
    const auto emit = [&](TokenType type, std::uint32_t modifiers) {
      out.push_back({line, column, length, type, modifiers});
    };
    const std::uint32_t next = i + 1 < tokens.size() ? tokens[i + 1].kind : 0;
    const CatalogueRow* routine_here = nullptr;
    switch (t.kind) {
      case Tok::STRING: emit(TokenType::string, 0); break;
      case Tok::NUMBER: emit(TokenType::number, 0); break;
      case Tok::REF: {
        const auto it = identities.find(identity_number(text.substr(t.begin, length)));
        const bool declaration = it != identities.end() && it->second->line == line && it->second->column == column;
        emit(TokenType::identity, declaration ? TOKEN_DECLARATION : 0);
        break;
      }
      case Tok::WORD: {
        const std::string_view spelt = text.substr(t.begin, length);
        const auto kw = static_cast<TokenKind>(t.token);
        if (kw != TK_IDENT) {
          emit(TokenType::keyword, 0);
          in_module_name = kw == TK_MODULE && !header_done;
          break;
        }
        if (in_module_name) {  // the module's name, in one or more pieces
          emit(TokenType::module, TOKEN_DECLARATION);
          break;
        }
        Call* call = calls.empty() ? nullptr : &calls.back();
        const bool set_call = call != nullptr && call->routine != nullptr &&
                              (call->routine->number == ROUTINE_SET || call->routine->number == ROUTINE_SET_BASIC);
        if (call != nullptr && (call->named || set_call) && next == '=' &&
            st_find_named_param(lang_folded(spelt).c_str())) {
          emit(TokenType::named_parameter, TOKEN_DEFAULT_LIBRARY);
          break;
        }
        if (call != nullptr && call->routine != nullptr && call->routine->number == ROUTINE_PART &&
            call->commas == 1 && next == '(') {
          emit(TokenType::module, 0);
          break;
        }
        if (const auto n = names.find(spelt); n != names.end()) {
          const DeclaredName& d = *n->second;
          const std::uint32_t declaration = d.line == line && d.column == column ? TOKEN_DECLARATION : 0;
          switch (d.kind) {
            case NameKind::module: emit(TokenType::module, declaration); break;
            case NameKind::parameter: emit(TokenType::parameter, declaration); break;
            case NameKind::variable: emit(TokenType::variable, declaration); break;
            case NameKind::constant: emit(TokenType::constant, declaration | TOKEN_READONLY); break;
            case NameKind::label: emit(TokenType::label, declaration); break;
            case NameKind::identity: break;
          }
          break;
        }
        if (const PredefinedVariable* v = lang_predefined(spelt)) {
          emit(TokenType::variable, TOKEN_DEFAULT_LIBRARY | (v->read_only ? TOKEN_READONLY : 0));
          break;
        }
        if (const auto r = next == '(' ? routines.find(spelt) : routines.end(); r != routines.end()) {
          routine_here = r->second.row;
          emit(r->second.row->cls == CatalogueKind::FUNC ? TokenType::function : TokenType::procedure,
               TOKEN_DEFAULT_LIBRARY | (r->second.geometric ? TOKEN_GEOMETRIC : 0));
        }
        break;
      }
      case '(':
        calls.push_back({previous_routine, false, 0});
        header_done = true;
        in_module_name = false;
        break;
      case ')':
        if (!calls.empty()) calls.pop_back();
        break;
      case ':':
        if (!calls.empty()) calls.back().named = true;
        break;
      case ',':
        if (!calls.empty()) ++calls.back().commas;
        break;
      case ';':
        header_done = true;
        in_module_name = false;
        calls.clear();  // a statement's end closes what a mistake left open
        break;
      default: break;
    }
    previous_routine = routine_here;
  }
  take_comments_before(end);
  return out;
}

}  // namespace rzl::lsp
