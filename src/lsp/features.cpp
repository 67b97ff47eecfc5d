// The language features: hover, completion, signature help, definition,
// references and the document outline.
#include <algorithm>
#include <cstring>
#include <span>

#include "lsp/features.h"
#include "lsp/routines.h"
#include "pm/nodes.h"
#include "scanner/tokens.h"
#include "symtab/catalogue.h"
#include "symtab/symtab.h"

namespace rzl::lsp {

namespace {

// ---- where the cursor is ----------------------------------------------------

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

// Where a declared name is written at its declaration.
Span declaration_span(const Analysis& a, const DeclaredName& n) {
  return span_on_line(n.line, n.column, token_end_at(a, n.line, n.column));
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

CompletionKind completion_kind(NameKind k) {
  switch (k) {
    case NameKind::constant: return CompletionKind::constant;
    case NameKind::module: return CompletionKind::module;
    case NameKind::label: return CompletionKind::reference;
    case NameKind::identity: return CompletionKind::reference;
    default: return CompletionKind::variable;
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

std::vector<CompletionItem> named_param_items(const Analysis& a, const RoutineRef& r) {
  std::vector<CompletionItem> items;
  const std::uint32_t mask = st_named_param_mask(r.row->number);
  const bool geometry = module_type(a) == MODULE_TYPE_3D;
  for (const NamedParamRow& np : st_named_params()) {
    if ((mask & (std::uint32_t{1} << np.code)) == 0) continue;
    if (geometry && !np.in_geometry) continue;
    items.push_back({std::string(np.name), CompletionKind::property,
                     np.value_type == NP_INT ? "named parameter, INT" : "named parameter, FLOAT",
                     std::string(np.name) + "="});
  }
  return items;
}

// The message of a diagnostic in UTF-8; an illegal character that stands
// for one the compiler cannot take is shown as it was written.
std::string message_text(const Diagnostic& d, const CompilerText& compiled) {
  std::string latin1 = d.message;
  if (d.code == "AN1002") {
    const auto it = std::find_if(compiled.substitutions.begin(), compiled.substitutions.end(),
                                 [&](const Substitution& s) {
                                   return s.line == d.line && s.column == d.column;
                                 });
    const std::size_t at = latin1.rfind(SUBSTITUTE_BYTE);
    if (it != compiled.substitutions.end() && at != std::string::npos) {
      return latin1_to_utf8(latin1.substr(0, at)) + it->original +
             latin1_to_utf8(latin1.substr(at + 1));
    }
  }
  return latin1_to_utf8(latin1);
}

}  // namespace

// ---- the features -------------------------------------------------------------

std::vector<Problem> problems(const Analysis& a, bool recovery_hints) {
  std::vector<Problem> result;
  result.reserve(a.outcome.diagnostics.size());
  for (const Diagnostic& d : a.outcome.diagnostics) {
    const Span span = span_on_line(d.line, d.column, token_end_at(a, d.line, d.column));
    if (d.severity == DiagSeverity::note && !recovery_hints && !result.empty()) {
      result.back().related.push_back({span, message_text(d, a.compiled)});
      continue;
    }
    const ProblemSeverity severity = d.severity == DiagSeverity::error     ? ProblemSeverity::error
                                     : d.severity == DiagSeverity::warning ? ProblemSeverity::warning
                                                                           : ProblemSeverity::hint;
    Problem p{span, severity, d.code, message_text(d, a.compiled), {}};
    // Its notes: a note without a place of its own stands at the diagnostic.
    for (const DiagNote& n : d.notes) {
      const Span at = n.range.line > 0 ? Span{n.range.line, n.range.column, n.range.end_line, n.range.end_column} : span;
      p.related.push_back({at, latin1_to_utf8(n.message)});
    }
    result.push_back(std::move(p));
  }
  return result;
}

std::optional<HoverInfo> hover(const Analysis& a, CompilerPos cp) {
  const NameAt at = name_at(a, cp);
  const std::optional<Span> word =
      at.found ? std::optional<Span>(span_on_line(at.line, at.column, at.end_column)) : std::nullopt;
  if (const DeclaredName* n = declared_name(a, at)) return HoverInfo{hover_of_name(a.outcome, *n), word};
  const std::string name = at.found ? at.name : word_at(a, offset_of(a, cp));
  if (const auto r = find_routine(name)) return HoverInfo{routine_hover(*r), word};
  return std::nullopt;
}

std::optional<Span> definition(const Analysis& a, CompilerPos cp) {
  const DeclaredName* n = declared_name(a, name_at(a, cp));
  if (n == nullptr) return std::nullopt;
  return declaration_span(a, *n);
}

std::vector<Span> references(const Analysis& a, CompilerPos cp, bool with_declaration) {
  std::vector<Span> result;
  const DeclaredName* declared = declared_name(a, name_at(a, cp));
  if (declared == nullptr) return result;
  const DeclaredName& n = *declared;
  if (with_declaration) result.push_back(declaration_span(a, n));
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
    result.push_back(span_on_line(number, column, column + static_cast<std::int32_t>(t.end - t.begin)));
    return false;
  });
  return result;
}

std::vector<Symbol> outline(const Analysis& a) {
  std::vector<Symbol> children;
  std::optional<Symbol> module;
  for (const DeclaredName& n : a.outcome.names) {
    const Span range = declaration_span(a, n);
    if (n.kind == NameKind::module) {
      module = Symbol{latin1_to_utf8(n.name), SymbolKind::module, "", range, range, {}};
      continue;
    }
    if (n.kind == NameKind::identity) continue;
    const SymbolKind kind = n.kind == NameKind::parameter  ? SymbolKind::parameter
                            : n.kind == NameKind::constant ? SymbolKind::constant
                            : n.kind == NameKind::label    ? SymbolKind::label
                                                           : SymbolKind::variable;
    const std::string detail = n.kind == NameKind::label ? "label" : latin1_to_utf8(declaration_text(a.outcome, n));
    children.push_back(Symbol{latin1_to_utf8(n.name), kind, detail, range, range, {}});
  }
  if (!module && a.outcome.module.built) {
    // The module's name: the first word after MODULE that spells it.
    Span range = span_on_line(1, 1, 1);
    bool after_module = false;
    walk_tokens(a, [&](const Tok& t) {
      if (t.kind != Tok::WORD) return false;
      const std::string_view word = std::string_view(a.compiled.bytes).substr(t.begin, t.end - t.begin);
      if (after_module) {
        const CompilerPos p = place_of(a, t.begin);
        range = span_on_line(p.line, p.column, p.column + static_cast<std::int32_t>(t.end - t.begin));
        return true;
      }
      after_module = as_keyword_kind(word) == TK_MODULE;
      return false;
    });
    module = Symbol{latin1_to_utf8(a.outcome.module.name), SymbolKind::module, "", range, range, {}};
  }
  if (!module) return children;
  // The module spans the whole text, so that every other symbol lies within it.
  const std::size_t last = a.lines.empty() ? 0 : a.lines.size() - 1;
  module->range = Span{1, 1, static_cast<std::int32_t>(last + 1),
                       static_cast<std::int32_t>(char_index_of_utf16(analysis_line(a, last), INT64_MAX) + 1)};
  module->detail = latin1_to_utf8(module_header(a.outcome));
  module->children = std::move(children);
  return {std::move(*module)};
}

CompletionList completion(const Analysis& a, CompilerPos cp) {
  const std::size_t offset = offset_of(a, cp);
  CompletionList list;
  if (in_comment_or_string(a, offset)) return list;

  const CallContext call = call_context(a, offset);
  if (call.inside && call.at_name_place) {
    const auto r = find_routine(call.routine);
    const bool set_call = r && (r->row->number == ROUTINE_SET || r->row->number == ROUTINE_SET_BASIC);
    if (r && (call.named || set_call)) {
      list.items = named_param_items(a, *r);
      return list;
    }
  }
  // Only what begins with the word typed so far, and at most a page of
  // items: the client asks again as the word grows (incomplete).
  const std::string typed = typed_prefix(a, offset);
  // The item is made only for a label that passes.
  const auto add = [&](std::string_view label, const auto& make_item) {
    if (!starts_with_ignoring_case(label, typed)) return;
    if (list.items.size() >= MAX_COMPLETION_ITEMS) {
      list.incomplete = true;
      return;
    }
    list.items.push_back(make_item());
  };
  const bool body = in_body(a, offset);
  for (std::string_view k : body ? std::span<const std::string_view>(BODY_KEYWORDS)
                                 : std::span<const std::string_view>(HEADER_KEYWORDS)) {
    add(k, [&] { return CompletionItem{std::string(k), CompletionKind::keyword, "", ""}; });
  }
  for (const DeclaredName& n : a.outcome.names) {
    if (n.kind == NameKind::identity || n.kind == NameKind::module) continue;
    add(n.name, [&] {
      return CompletionItem{latin1_to_utf8(n.name), completion_kind(n.kind),
                            latin1_to_utf8(declaration_text(a.outcome, n)), ""};
    });
  }
  if (body || call.inside) {
    const std::uint8_t type = module_type(a);
    for_each_routine([&](const RoutineRef& r) {
      if (!routine_allowed(r, type)) return;
      add(r.row->name, [&] {
        return CompletionItem{std::string(r.row->name), CompletionKind::function, routine_signature(r), ""};
      });
    });
  }
  return list;
}

std::optional<SignatureInfo> signature_help(const Analysis& a, CompilerPos cp) {
  const std::size_t offset = offset_of(a, cp);
  if (in_comment_or_string(a, offset)) return std::nullopt;
  const CallContext call = call_context(a, offset);
  if (!call.inside) return std::nullopt;
  const auto r = find_routine(call.routine);
  if (!r) return std::nullopt;
  const RoutineSignature sig = routine_parameters(*r);
  SignatureInfo info;
  info.label = sig.label;
  info.parameters = sig.parameters;
  info.documentation = routine_hover(*r);
  info.active = call.named ? -1 : active_parameter(sig, call.argument);
  return info;
}

}  // namespace rzl::lsp
