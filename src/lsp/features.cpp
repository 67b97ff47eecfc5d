// The language features: hover, completion, signature help, definition,
// references and the document outline.
#include <algorithm>
#include <cstring>
#include <span>

#include "lsp/protocol.h"
#include "lsp/routines.h"
#include "pm/nodes.h"
#include "scanner/tokens.h"
#include "symtab/catalogue.h"
#include "symtab/symtab.h"

namespace rzl::lsp {

namespace {

// ---- where the cursor is ----------------------------------------------------

Reply no_cursor() { return Reply::fail(INVALID_PARAMS, "Invalid params: no open document or position"); }

std::size_t offset_of(const Analysis& a, CompilerPos p) {
  if (p.line < 1 || static_cast<std::size_t>(p.line) > a.compiled_lines.size()) return a.compiled.bytes.size();
  const std::size_t start = a.compiled_lines[p.line - 1];
  std::size_t end = a.compiled.bytes.find('\n', start);
  if (end == std::string::npos) end = a.compiled.bytes.size();
  return std::min(start + static_cast<std::size_t>(std::max(p.column, 1) - 1), end);
}

// The use or declaration of a name at the cursor, as an index into
// outcome.names (-1: none or built-in) and the name written there.
struct NameAt {
  bool found = false;
  std::int32_t declared = -1;
  std::string name;
  std::int32_t line = 0, column = 0, end_column = 0;
};

bool covers(std::int32_t line, std::int32_t column, std::int32_t end_column, CompilerPos p) {
  return line == p.line && column <= p.column && p.column < std::max(end_column, column + 1);
}

// Lines lexed at a time when a feature walks the text from the top.
constexpr std::int64_t LINES_PER_STEP = 256;

// Calls fn(token) for the light tokens from the top of the text on, until
// fn returns true.
template <typename Fn>
void walk_tokens(const Analysis& a, Fn fn) {
  const auto lines = static_cast<std::int64_t>(a.compiled_lines.size());
  for (std::int64_t first = 1; first <= lines; first += LINES_PER_STEP) {
    for (const Tok& t : lex_lines(a, first, first + LINES_PER_STEP - 1)) {
      if (fn(t)) return;
    }
  }
}

// The identity a reference literal refers to (#n, #n.m), or 0 (##n and
// anything else).
std::int32_t identity_of(std::string_view ref) {
  if (ref.size() < 2 || ref[0] != '#' || ref[1] < '0' || ref[1] > '9') return 0;
  std::int32_t n = 0;
  for (std::size_t i = 1; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
    n = n * 10 + (ref[i] - '0');
    if (n > AS_MAX_REF) return 0;
  }
  return n;
}

// Whether a word spells a declared name: equal but for case, as the
// compiler's scopes compare names.
bool spells(const DeclaredName& n, std::string_view word) {
  if (n.kind == NameKind::identity || n.name.size() != word.size()) return false;
  return st_name_compare(n.name.c_str(), std::string(word).c_str()) == 0;
}

// The declared name a word or reference literal stands for, as an index
// into outcome.names; -1 for none (a built-in name, an undeclared one). A
// name declared twice is reported, and its first declaration counts. One
// pass over the names, as a request that lists them makes.
std::int32_t declared_index(const Analysis& a, std::string_view word) {
  const std::vector<DeclaredName>& names = a.outcome.names;
  const bool reference = !word.empty() && word[0] == '#';
  const std::int32_t identity = reference ? identity_of(word) : 0;
  if (reference && identity == 0) return -1;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const DeclaredName& n = names[i];
    const bool match = reference ? n.kind == NameKind::identity && identity_of(n.name) == identity
                                 : spells(n, word);
    if (match) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// The name or reference literal at the cursor: the module scope holds
// every declared name (parameters, variables, constants, labels), so its
// spelling tells which one it is, wherever it is written.
NameAt name_at(const Analysis& a, CompilerPos p) {
  NameAt at;
  if (p.line < 1 || static_cast<std::size_t>(p.line) > a.compiled_lines.size()) return at;
  const std::size_t line_start = a.compiled_lines[p.line - 1];
  for (const Tok& t : lex_lines(a, p.line, p.line)) {
    const auto column = static_cast<std::int32_t>(t.begin - line_start + 1);
    const auto end_column = static_cast<std::int32_t>(t.end - line_start + 1);
    if (!covers(p.line, column, end_column, p)) continue;
    if (t.kind != Tok::WORD && t.kind != Tok::REF) return at;
    at.found = true;
    at.name = a.compiled.bytes.substr(t.begin, t.end - t.begin);
    at.declared = declared_index(a, at.name);
    at.line = p.line;
    at.column = column;
    at.end_column = end_column;
    return at;
  }
  return at;
}

// The word under or just before the cursor in the compiled bytes.
std::string word_at(const Analysis& a, std::size_t offset) {
  const std::string& s = a.compiled.bytes;
  std::size_t b = std::min(offset, s.size());
  std::size_t e = b;
  while (b > 0 && is_word_char(s[b - 1])) --b;
  while (e < s.size() && is_word_char(s[e])) ++e;
  return s.substr(b, e - b);
}

// The declaration a name at the cursor stands for, or nullptr.
const DeclaredName* declared_name(const Analysis& a, const NameAt& at) {
  if (!at.found || at.declared < 0 || static_cast<std::size_t>(at.declared) >= a.outcome.names.size()) return nullptr;
  return &a.outcome.names[static_cast<std::size_t>(at.declared)];
}

// ---- describing names ---------------------------------------------------------

std::string_view kind_word(NameKind k) {
  switch (k) {
    case NameKind::module: return "module";
    case NameKind::parameter: return "parameter";
    case NameKind::variable: return "variable";
    case NameKind::constant: return "constant";
    case NameKind::label: return "label";
    case NameKind::identity: return "identity";
  }
  return "name";
}

std::string module_header(const Outcome& o) {
  const ModuleSummary& m = o.module;
  std::string s = m.type == MODULE_TYPE_2D ? "DRAWING " : "GEOMETRY ";
  if (m.attribute == MODULE_GLOBAL) s += "GLOBAL ";
  if (m.attribute == MODULE_BASIC) s += "BASIC ";
  if (m.attribute == MODULE_MACRO) s += "MACRO ";
  s += "MODULE " + m.name + "(";
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    const FormalParam& p = m.params[i];
    if (i > 0) s += "; ";
    if (p.by_reference) s += "VAR ";
    s += p.type + " " + p.name;
    if (!p.default_value.empty()) s += " := " + p.default_value;
    if (!p.prompt.empty()) s += " > \"" + p.prompt + "\"";
  }
  return s + ")";
}

// The declaration of a name as the module would write it.
std::string declaration_text(const Outcome& o, const DeclaredName& n) {
  switch (n.kind) {
    case NameKind::module:
      return module_header(o);
    case NameKind::parameter: {
      std::string s = n.by_reference ? "VAR " : "";
      s += n.type + " " + n.name;
      if (!n.default_value.empty()) s += " := " + n.default_value;
      if (!n.prompt.empty()) s += " > \"" + n.prompt + "\"";
      return s;
    }
    case NameKind::variable:
      return n.type + " " + n.name;
    case NameKind::constant:
      return "CONSTANT " + n.type + " " + n.name + " = " + n.value;
    case NameKind::label:
      return n.name + ":";
    case NameKind::identity:
      return n.name;
  }
  return n.name;
}

std::string hover_of_name(const Outcome& o, const DeclaredName& n) {
  std::string md = "```rzl\n" + latin1_to_utf8(declaration_text(o, n)) + "\n```\n";
  md += std::string(kind_word(n.kind));
  if (n.kind == NameKind::label || n.kind == NameKind::identity) {
    md += ", defined on line " + std::to_string(n.line);
  } else if (n.kind != NameKind::module) {
    md += ", declared on line " + std::to_string(n.line);
  }
  return md;
}

Json location(const Analysis& a, const std::string& uri, std::int32_t line, std::int32_t column,
              std::int32_t end_column) {
  return {{"uri", uri}, {"range", range_json(a, line, column, end_column)}};
}

// ---- completion context ---------------------------------------------------------

// The call around the cursor: the routine's name, the parameter the cursor
// is in (from 0), and whether the cursor is among its named parameters.
struct CallContext {
  bool inside = false;
  std::string routine;
  int argument = 0;
  bool named = false;         // after ':' of a geometry or part statement
  bool at_name_place = false; // just after '(' ',' or ':' (a named parameter's name goes here)
};

bool in_comment_or_string(const Analysis& a, std::size_t offset) {
  const std::string& s = a.compiled.bytes;
  std::size_t i = s.rfind('\n', offset == 0 ? 0 : offset - 1);
  i = (i == std::string::npos || i >= offset) ? 0 : i + 1;
  bool in_string = false;
  for (; i < offset && i < s.size(); ++i) {
    if (s[i] == '"') in_string = !in_string;
    else if (s[i] == '!' && !in_string) return true;
  }
  return in_string;
}

// Tokens before `offset` from the start of their statement: walks back
// over balanced parentheses to the first unclosed '('.
CallContext call_context(const Analysis& a, std::size_t offset) {
  CallContext ctx;
  // A call or statement longer than this many lines is not looked into.
  constexpr std::int64_t CONTEXT_LINES = 200;
  const auto line = static_cast<std::int64_t>(
      std::upper_bound(a.compiled_lines.begin(), a.compiled_lines.end(), offset) - a.compiled_lines.begin());
  const std::vector<Tok> t = lex_lines(a, line - CONTEXT_LINES, line);
  auto k = static_cast<std::ptrdiff_t>(
      std::lower_bound(t.begin(), t.end(), offset, [](const Tok& x, std::size_t o) { return x.end < o || (x.end == o && x.kind != Tok::WORD); }) -
      t.begin());
  // k: the first token not wholly before the cursor (a word being typed
  // counts as at the cursor).
  int depth = 0;
  int commas = 0;
  bool colon = false;
  std::uint32_t previous = 0;  // kind of the token just before the cursor
  bool first = true;
  for (std::ptrdiff_t i = k - 1; i >= 0; --i) {
    const Tok& x = t[i];
    if (first) {
      previous = x.kind;
      first = false;
    }
    if (x.kind == ')') {
      ++depth;
    } else if (x.kind == '(') {
      if (depth == 0) {
        if (i > 0 && t[i - 1].kind == Tok::WORD) {
          ctx.inside = true;
          ctx.routine = a.compiled.bytes.substr(t[i - 1].begin, t[i - 1].end - t[i - 1].begin);
          ctx.argument = commas;
          ctx.named = colon;
          ctx.at_name_place = previous == '(' || previous == ',' || previous == ':';
        }
        return ctx;
      }
      --depth;
    } else if (depth == 0 && x.kind == ',') {
      if (!colon) ++commas;
    } else if (depth == 0 && x.kind == ':') {
      colon = true;
    } else if (x.kind == ';') {
      return ctx;
    } else if (x.kind == Tok::WORD) {
      const TokenKind kw = as_keyword_kind(a.compiled.bytes.substr(x.begin, x.end - x.begin));
      if (kw == TK_BEGINMODULE || kw == TK_THEN || kw == TK_ELSE || kw == TK_DO) return ctx;
    }
  }
  return ctx;
}

// Whether the cursor is in the module body (after BEGINMODULE).
bool in_body(const Analysis& a, std::size_t offset) { return offset >= a.body_start; }

constexpr std::array<std::string_view, 17> HEADER_KEYWORDS{
    "GEOMETRY", "DRAWING", "LOCAL", "GLOBAL", "BASIC", "MACRO", "MODULE", "VAR", "INT",
    "FLOAT", "STRING", "VECTOR", "REF", "FILE", "CONSTANT", "BEGINMODULE", "ARRAY"};
constexpr std::array<std::string_view, 15> BODY_KEYWORDS{
    "IF", "THEN", "ELIF", "ELSE", "ENDIF", "FOR", "TO", "STEP", "DO", "ENDFOR", "GOTO",
    "NOT", "AND", "OR", "ENDMODULE"};

// LSP CompletionItemKind values.
constexpr int CIK_FUNCTION = 3;
constexpr int CIK_VARIABLE = 6;
constexpr int CIK_PROPERTY = 10;
constexpr int CIK_KEYWORD = 14;
constexpr int CIK_CONSTANT = 21;
constexpr int CIK_MODULE = 9;
constexpr int CIK_REFERENCE = 18;

int completion_kind(NameKind k) {
  switch (k) {
    case NameKind::constant: return CIK_CONSTANT;
    case NameKind::module: return CIK_MODULE;
    case NameKind::label: return CIK_REFERENCE;
    case NameKind::identity: return CIK_REFERENCE;
    default: return CIK_VARIABLE;
  }
}

constexpr std::size_t MAX_COMPLETION_ITEMS = 200;

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (up(s[i]) != up(prefix[i])) return false;
  }
  return true;
}

// The part of a word before the cursor.
std::string typed_prefix(const Analysis& a, std::size_t offset) {
  const std::string& s = a.compiled.bytes;
  std::size_t b = std::min(offset, s.size());
  const std::size_t e = b;
  while (b > 0 && is_word_char(s[b - 1])) --b;
  return s.substr(b, e - b);
}

// The module's type as far as it is known: from the built header, else 0.
std::uint8_t module_type(const Analysis& a) { return a.outcome.module.built ? a.outcome.module.type : 0; }

Json named_param_items(const Analysis& a, const RoutineRef& r) {
  Json items = Json::array();
  const std::uint32_t mask = st_named_param_mask(r.row->number);
  const bool geometry = module_type(a) == MODULE_TYPE_3D;
  for (const NamedParamRow& np : st_named_params()) {
    if ((mask & (std::uint32_t{1} << np.code)) == 0) continue;
    if (geometry && !np.in_geometry) continue;
    items.push_back({{"label", std::string(np.name)},
                     {"kind", CIK_PROPERTY},
                     {"detail", np.value_type == NP_INT ? "named parameter, INT" : "named parameter, FLOAT"},
                     {"insertText", std::string(np.name) + "="}});
  }
  return items;
}

}  // namespace

// ---- handlers -----------------------------------------------------------------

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

std::optional<Server::Cursor> Server::cursor_of(const Json& params) {
  Document* doc = document_of(params);
  const auto position = position_of(field(params, "position"));
  if (doc == nullptr || !position) return std::nullopt;
  return Cursor{doc, analysis_of(*doc), *position};
}

Reply Server::hover(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  const CompilerPos cp = compiler_pos(a, cursor->position);
  const NameAt at = name_at(a, cp);
  std::string md;
  Json range;
  if (const DeclaredName* n = declared_name(a, at)) {
    md = hover_of_name(a.outcome, *n);
    range = range_json(a, at.line, at.column, at.end_column);
  } else {
    const std::string word = at.found ? at.name : word_at(a, offset_of(a, cp));
    if (const auto r = find_routine(word)) {
      md = routine_hover(*r);
      if (at.found) range = range_json(a, at.line, at.column, at.end_column);
    }
  }
  if (md.empty()) return Reply::ok(nullptr);
  Json result = {{"contents", {{"kind", "markdown"}, {"value", md}}}};
  if (!range.is_null()) result["range"] = range;
  return Reply::ok(result);
}

Reply Server::definition(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  const DeclaredName* n = declared_name(a, name_at(a, compiler_pos(a, cursor->position)));
  if (n == nullptr) return Reply::ok(nullptr);
  return Reply::ok(location(a, cursor->doc->uri, n->line, n->column, token_end_at(a, n->line, n->column)));
}

Reply Server::references(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  const DeclaredName* declared = declared_name(a, name_at(a, compiler_pos(a, cursor->position)));
  Json result = Json::array();
  if (declared == nullptr) return Reply::ok(result);
  const DeclaredName& n = *declared;
  const std::string& uri = cursor->doc->uri;
  bool with_declaration = true;
  if (const Json* context = field(params, "context")) {
    const Json* inc = field(*context, "includeDeclaration");
    if (inc != nullptr && inc->is_boolean()) with_declaration = inc->get<bool>();
  }
  if (with_declaration) result.push_back(location(a, uri, n.line, n.column, token_end_at(a, n.line, n.column)));
  // Every word or reference literal spelt like the name (folding keeps a
  // word's length), in text order; the tokens come in order, so their line
  // numbers are found moving forward only.
  const bool identity = n.kind == NameKind::identity;
  std::size_t line = 0;  // index into compiled_lines
  walk_tokens(a, [&](const Tok& t) {
    if (t.kind != (identity ? Tok::REF : Tok::WORD)) return false;
    if (!identity && t.end - t.begin != n.name.size()) return false;
    const std::string_view word = std::string_view(a.compiled.bytes).substr(t.begin, t.end - t.begin);
    if (identity ? identity_of(word) != identity_of(n.name) : !spells(n, word)) return false;
    while (line + 1 < a.compiled_lines.size() && a.compiled_lines[line + 1] <= t.begin) ++line;
    const auto number = static_cast<std::int32_t>(line + 1);
    const auto column = static_cast<std::int32_t>(t.begin - a.compiled_lines[line] + 1);
    if (number == n.line && column == n.column) return false;  // the declaration itself
    result.push_back(location(a, uri, number, column, column + static_cast<std::int32_t>(t.end - t.begin)));
    return false;
  });
  return Reply::ok(result);
}

Reply Server::document_symbol(const Json& params) {
  Document* doc = document_of(params);
  if (doc == nullptr) return Reply::fail(INVALID_PARAMS, "Invalid params: no open document");
  const Analysis& a = *analysis_of(*doc);
  // LSP SymbolKind values.
  constexpr int SK_MODULE = 2, SK_VARIABLE = 13, SK_CONSTANT = 14, SK_KEY = 20, SK_TYPE_PARAMETER = 26;
  Json children = Json::array();
  Json module;
  for (const DeclaredName& n : a.outcome.names) {
    const Json range = range_json(a, n.line, n.column, token_end_at(a, n.line, n.column));
    if (n.kind == NameKind::module) {
      module = {{"name", latin1_to_utf8(n.name)}, {"kind", SK_MODULE}, {"selectionRange", range}};
      continue;
    }
    if (n.kind == NameKind::identity) continue;
    const int kind = n.kind == NameKind::parameter  ? SK_TYPE_PARAMETER
                     : n.kind == NameKind::constant ? SK_CONSTANT
                     : n.kind == NameKind::label    ? SK_KEY
                                                    : SK_VARIABLE;
    Json s = {{"name", latin1_to_utf8(n.name)}, {"kind", kind}, {"range", range}, {"selectionRange", range}};
    const std::string detail = n.kind == NameKind::label ? "label" : latin1_to_utf8(declaration_text(a.outcome, n));
    s["detail"] = detail;
    children.push_back(std::move(s));
  }
  if (module.is_null() && a.outcome.module.built) {
    // The module's name: the first word after MODULE that spells it.
    Json range = range_json(a, 1, 1, 1);
    bool after_module = false;
    walk_tokens(a, [&](const Tok& t) {
      if (t.kind != Tok::WORD) return false;
      const std::string word = a.compiled.bytes.substr(t.begin, t.end - t.begin);
      if (after_module) {
        const auto line = std::upper_bound(a.compiled_lines.begin(), a.compiled_lines.end(), t.begin) - 1;
        const auto column = static_cast<std::int32_t>(t.begin - *line + 1);
        const auto number = static_cast<std::int32_t>(line - a.compiled_lines.begin() + 1);
        range = range_json(a, number, column, column + static_cast<std::int32_t>(t.end - t.begin));
        return true;
      }
      after_module = as_keyword_kind(word) == TK_MODULE;
      return false;
    });
    module = {{"name", latin1_to_utf8(a.outcome.module.name)}, {"kind", SK_MODULE}, {"selectionRange", range}};
  }
  if (module.is_null()) return Reply::ok(children);
  // The module spans the whole text, so that every other symbol lies within it.
  const std::size_t last = a.lines.empty() ? 0 : a.lines.size() - 1;
  module["range"] = {{"start", {{"line", 0}, {"character", 0}}},
                     {"end", {{"line", last}, {"character", utf16_length(analysis_line(a, last))}}}};
  module["detail"] = latin1_to_utf8(module_header(a.outcome));
  module["children"] = std::move(children);
  return Reply::ok(Json::array({module}));
}

Reply Server::completion(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  const std::size_t offset = offset_of(a, compiler_pos(a, cursor->position));
  Json items = Json::array();
  if (in_comment_or_string(a, offset)) return Reply::ok({{"isIncomplete", false}, {"items", items}});

  const CallContext call = call_context(a, offset);
  if (call.inside && call.at_name_place) {
    const auto r = find_routine(call.routine);
    const bool set_call = r && (r->row->number == ROUTINE_SET || r->row->number == ROUTINE_SET_BASIC);
    if (r && (call.named || set_call)) {
      return Reply::ok({{"isIncomplete", false}, {"items", named_param_items(a, *r)}});
    }
  }
  // Only what begins with the word typed so far, and at most a page of
  // items: the client asks again as the word grows (isIncomplete).
  const std::string typed = typed_prefix(a, offset);
  bool incomplete = false;
  // The item is made only for a label that passes.
  const auto add = [&](std::string_view label, const auto& make_item) {
    if (!starts_with_ignoring_case(label, typed)) return;
    if (items.size() >= MAX_COMPLETION_ITEMS) {
      incomplete = true;
      return;
    }
    items.push_back(make_item());
  };
  const bool body = in_body(a, offset);
  for (std::string_view k : body ? std::span<const std::string_view>(BODY_KEYWORDS)
                                 : std::span<const std::string_view>(HEADER_KEYWORDS)) {
    add(k, [&] { return Json{{"label", std::string(k)}, {"kind", CIK_KEYWORD}}; });
  }
  for (const DeclaredName& n : a.outcome.names) {
    if (n.kind == NameKind::identity || n.kind == NameKind::module) continue;
    add(n.name, [&] {
      return Json{{"label", latin1_to_utf8(n.name)},
                  {"kind", completion_kind(n.kind)},
                  {"detail", latin1_to_utf8(declaration_text(a.outcome, n))}};
    });
  }
  if (body || call.inside) {
    const std::uint8_t type = module_type(a);
    for_each_routine([&](const RoutineRef& r) {
      if (!routine_allowed(r, type)) return;
      add(r.row->name, [&] {
        return Json{{"label", std::string(r.row->name)}, {"kind", CIK_FUNCTION}, {"detail", routine_signature(r)}};
      });
    });
  }
  return Reply::ok({{"isIncomplete", incomplete}, {"items", items}});
}

Reply Server::signature_help(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  const std::size_t offset = offset_of(a, compiler_pos(a, cursor->position));
  if (in_comment_or_string(a, offset)) return Reply::ok(nullptr);
  const CallContext call = call_context(a, offset);
  if (!call.inside) return Reply::ok(nullptr);
  const auto r = find_routine(call.routine);
  if (!r) return Reply::ok(nullptr);
  const RoutineSignature sig = routine_parameters(*r);
  Json parameters = Json::array();
  for (const auto& [begin, end] : sig.parameters) parameters.push_back({{"label", {begin, end}}});
  Json signature = {{"label", sig.label},
                    {"parameters", parameters},
                    {"documentation", {{"kind", "markdown"}, {"value", routine_hover(*r)}}}};
  int active = call.named ? -1 : active_parameter(sig, call.argument);
  if (active >= 0) signature["activeParameter"] = active;
  return Reply::ok({{"signatures", Json::array({signature})},
                    {"activeSignature", 0},
                    {"activeParameter", std::max(active, 0)}});
}

}  // namespace rzl::lsp
