// The language features: hover, completion, signature help, definition,
// references and the document outline.
#include <algorithm>
#include <cstring>

#include "compile/warnings.h"
#include "lsp/features.h"

#include "lsp/modules.h"
#include "lsp/routines.h"
#include "lang/catalogue.h"
#include "lang/letters.h"
#include "lang/module.h"
#include "lang/tokens.h"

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


// Whether a word spells a declared name: equal but for case, as the
// compiler's scopes compare names.
bool spells(const DeclaredName& n, std::string_view word) {
  if (n.kind == NameKind::identity || n.name.size() != word.size()) return false;
  return lang_same_name(n.name, word);
}

// The declared name a word or reference literal stands for, as an index
// into outcome.names; -1 for none (a built-in name, an undeclared one). A
// name declared twice is reported, and its first declaration counts. One
// pass over the names, as a request that lists them makes.
std::int32_t declared_index(const Analysis& a, std::string_view word) {
  const std::vector<DeclaredName>& names = a.outcome.names;
  const bool reference = !word.empty() && word[0] == '#';
  const std::int32_t identity = reference ? identity_number(word) : 0;
  if (reference && identity == 0) return -1;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const DeclaredName& n = names[i];
    const bool match = reference ? n.kind == NameKind::identity && identity_number(n.name) == identity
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
  for (const Tok& t : tokens_of_lines(a, p.line, p.line)) {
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

// The declaration of a name as the module would write it.
std::string declaration_text(const Outcome& o, const DeclaredName& n) {
  switch (n.kind) {
    case NameKind::module:
      return module_header(o.module);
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

// INPUT, OUTPUT and PI, the predefined variables.
bool is_predefined(std::string_view word) {
  return lang_predefined(word) != nullptr;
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

// Whether the cursor stands in a comment or a string: after its first
// character, and before its closing quote (a string left open and a
// comment end with their line, and the cursor there is still in them).
bool in_comment_or_string(const Analysis& a, std::size_t offset) {
  // The last token or comment that begins before the cursor.
  const auto last_before = [&](const std::vector<Tok>& list) -> const Tok* {
    const auto after = std::lower_bound(list.begin(), list.end(), offset,
                                        [](const Tok& t, std::size_t o) { return t.begin < o; });
    return after == list.begin() ? nullptr : &*(after - 1);
  };
  if (const Tok* c = last_before(a.comments); c != nullptr && c->end >= offset) return true;
  const Tok* s = last_before(a.tokens);
  if (s == nullptr || s->end < offset || s->kind != Tok::STRING) return false;
  const Tok& t = *s;
  if (t.end > offset) return true;
  // At its end: a string is closed when its quotes pair up.
  const std::string_view text = std::string_view(a.compiled.bytes).substr(t.begin, t.end - t.begin);
  return std::count(text.begin(), text.end(), '"') % 2 != 0;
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
      const auto kw = static_cast<TokenKind>(x.token);
      if (kw == TK_BEGINMODULE || kw == TK_THEN || kw == TK_ELSE || kw == TK_DO) return ctx;
    }
  }
  return ctx;
}

// ---- named parameters -----------------------------------------------------------

// What each named parameter sets, in code order (code 1 first).
constexpr std::array<std::string_view, 25> NAMED_PARAM_SETS{
    "the pen the entity is drawn with",
    "the level the entity is put on",
    "the font of a line",
    "the font of an arc",
    "the dash length of a line",
    "the dash length of an arc",
    "the size of a text",
    "the width of a text",
    "the slant of a text",
    "the size of a dimension's text",
    "the size of a dimension's arrows",
    "the number of digits a dimension shows",
    "whether a dimension is placed automatically",
    "the font of a hatch",
    "the dash length of a hatch",
    "whether the entity is blanked",
    "whether the entity can be hit",
    "whether the entity is saved",
    "the font of a curve",
    "the dash length of a curve",
    "the font of a text",
    "the font of a surface",
    "the dash length of a surface",
    "the number of lines drawn across a surface in u",
    "the number of lines drawn across a surface in v",
};

// The routines that take named parameters, split for each parameter into
// those of its own group and those that take all 25; made once.
struct NamedParamTakers {
  std::array<std::vector<std::string>, 26> own;  // by code
  std::vector<std::string> all;                  // routines that take every named parameter
  std::size_t grouped = 0;                       // routines that take some only
};

const NamedParamTakers& named_param_takers() {
  static const NamedParamTakers takers = [] {
    NamedParamTakers t;
    const std::uint32_t every = ((std::uint32_t{1} << 25) - 1) << 1;
    for_each_routine([&](const RoutineRef& r) {
      RoutineDoc doc;
      if (!describe_routine(r.row->name, doc) || doc.named.empty()) return;
      const std::uint32_t mask = st_named_param_mask(r.row->number);
      if ((mask & every) == every) {
        t.all.emplace_back(r.row->name);
        return;
      }
      ++t.grouped;
      for (std::uint32_t code = 1; code <= 25; ++code) {
        if ((mask & (std::uint32_t{1} << code)) != 0) t.own[code].emplace_back(r.row->name);
      }
    });
    return t;
  }();
  return takers;
}

std::string named_param_hover(const NamedParamRow& np) {
  std::string md = "```rzl\n" + std::string(np.name) + " = " + (np.value_type == NP_INT ? "INT" : "FLOAT") + "\n```\n";
  md += "named parameter: sets " + std::string(NAMED_PARAM_SETS.at(np.code - 1U)) + ".";
  if (np.value_type == NP_FLOAT) md += " An INT value is taken as FLOAT.";
  const NamedParamTakers& t = named_param_takers();
  const auto list = [](const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) {
      if (!s.empty()) s += ", ";
      s += n;
    }
    return s;
  };
  md += "\n\nTaken by ";
  if (t.own[np.code].size() == t.grouped) {
    md += "every routine that takes named parameters";  // the five of every entity
  } else {
    md += list(t.own[np.code]) + ", and by every routine that takes all named parameters (" + list(t.all) + ")";
  }
  md += np.in_geometry ? "; in DRAWING and GEOMETRY modules." : "; in DRAWING modules only.";
  return md;
}

// The named parameter a word at `begin` names: a named parameter's name
// followed by '=' among the named parameters of a call.
const NamedParamRow* named_param_at(const Analysis& a, const NameAt& at) {
  if (!at.found || at.name.empty() || at.name[0] == '#') return nullptr;
  const NamedParamRow* np = st_find_named_param(at.name.c_str());
  if (np == nullptr) return nullptr;
  const std::span<const Tok> line = tokens_of_lines(a, at.line, at.line);
  const std::size_t end = a.compiled_lines[at.line - 1] + static_cast<std::size_t>(at.end_column - 1);
  const auto next = std::find_if(line.begin(), line.end(), [&](const Tok& t) { return t.begin >= end; });
  if (next == line.end() || next->kind != '=') return nullptr;
  const CallContext call = call_context(a, end - at.name.size());
  if (!call.inside) return nullptr;
  const auto r = find_routine(call.routine);
  const bool set_call = r && (r->row->number == ROUTINE_SET || r->row->number == ROUTINE_SET_BASIC);
  return r && (call.named || set_call) ? np : nullptr;
}

// ---- the keywords the grammar allows ------------------------------------------

// Where the tokens before the cursor leave the grammar, followed from the
// top of the text: the part of the module, the place in a parameter or
// declaration, and in the body the open IF and FOR blocks and the clause
// the cursor is in.
class GrammarPlace {
 public:
  // Takes the next token before the cursor (`kw`: its keyword kind, or
  // TK_IDENT for no keyword).
  void take(const Tok& t, TokenKind kw);
  // The keywords that may come next, in the keyword table's order.
  std::vector<TokenKind> allowed() const;

 private:
  enum class Part : std::uint8_t { head, params, declarations, body, end };
  enum class Block : std::uint8_t { if_block, else_block, for_block };
  enum class Clause : std::uint8_t { none, condition, for_start, for_to, for_step };
  void take_head(const Tok& t, TokenKind kw);
  void take_params(const Tok& t, TokenKind kw);
  void take_declarations(const Tok& t, TokenKind kw);
  void take_body(const Tok& t, TokenKind kw);

  Part part_ = Part::head;
  int depth_ = 0;                 // parentheses open
  // head: what of attribute, type and MODULE was read
  bool attribute_ = false, type_ = false, module_ = false, params_closed_ = false;
  bool item_start_ = false;       // a parameter or declaration may start
  bool after_var_ = false;        // just after VAR of a parameter
  bool after_constant_ = false;   // just after CONSTANT
  // body
  std::vector<Block> blocks_;
  bool statement_start_ = false;
  bool label_candidate_ = false;  // an identifier at a statement's start
  Clause clause_ = Clause::none;
  bool condition_start_ = false;  // a condition (or NOT) may start
  bool after_operand_ = false;    // the last token ends an operand
};

void GrammarPlace::take(const Tok& t, TokenKind kw) {
  if (kw == TK_BEGINMODULE && part_ != Part::body && part_ != Part::end) {
    part_ = Part::body;
    depth_ = 0;
    statement_start_ = true;
    return;
  }
  switch (part_) {
    case Part::head: take_head(t, kw); break;
    case Part::params: take_params(t, kw); break;
    case Part::declarations: take_declarations(t, kw); break;
    case Part::body: take_body(t, kw); break;
    case Part::end: break;
  }
}

// attribute-part type-part MODULE name ( parameters ) ;
void GrammarPlace::take_head(const Tok& t, TokenKind kw) {
  if (!module_ && !type_ && !attribute_ &&
      (kw == TK_LOCAL || kw == TK_GLOBAL || kw == TK_BASIC || kw == TK_MACRO)) {
    attribute_ = true;
  } else if (!module_ && !type_ && (kw == TK_GEOMETRY || kw == TK_DRAWING)) {
    type_ = true;
  } else if (t.kind == '(') {
    part_ = Part::params;
    depth_ = 1;
    item_start_ = true;
  } else if (t.kind == ';') {
    part_ = Part::declarations;
    item_start_ = true;
  } else {
    module_ = true;  // MODULE, or a name piece where MODULE is missing
  }
}

// parameter: VAR type declarator {, declarator} | type value-declarator {, ...}
void GrammarPlace::take_params(const Tok& t, TokenKind kw) {
  const bool was_start = item_start_;
  item_start_ = false;
  after_var_ = false;
  if (t.kind == '(') {
    ++depth_;
  } else if (t.kind == ')') {
    if (--depth_ == 0) params_closed_ = true;
  } else if (t.kind == ';' && depth_ == 0) {
    part_ = Part::declarations;
    item_start_ = true;
  } else if (t.kind == ';' && depth_ == 1) {
    item_start_ = true;
  } else if (kw == TK_VAR && was_start) {
    after_var_ = true;
  }
}

// declaration: [CONSTANT] type declarator {, declarator} ;
void GrammarPlace::take_declarations(const Tok& t, TokenKind kw) {
  const bool was_start = item_start_;
  item_start_ = false;
  after_constant_ = false;
  if (t.kind == '(') {
    ++depth_;
  } else if (t.kind == ')') {
    depth_ = std::max(depth_ - 1, 0);
  } else if (t.kind == ';' && depth_ == 0) {
    item_start_ = true;
  } else if (kw == TK_CONSTANT && was_start) {
    after_constant_ = true;
  }
}

// statement list: statement ; { statement ; }, with IF and FOR blocks.
void GrammarPlace::take_body(const Tok& t, TokenKind kw) {
  const bool was_start = statement_start_;
  const bool was_label_candidate = label_candidate_;
  statement_start_ = false;
  label_candidate_ = false;
  after_operand_ = false;
  const bool in_condition = clause_ == Clause::condition;
  condition_start_ = false;
  switch (kw) {
    case TK_IF:
      blocks_.push_back(Block::if_block);
      clause_ = Clause::condition;
      condition_start_ = true;
      return;
    case TK_ELIF:
      clause_ = Clause::condition;
      condition_start_ = true;
      return;
    case TK_THEN:
    case TK_DO:
      clause_ = Clause::none;
      statement_start_ = true;
      return;
    case TK_ELSE:
      if (!blocks_.empty() && blocks_.back() == Block::if_block) blocks_.back() = Block::else_block;
      clause_ = Clause::none;
      statement_start_ = true;
      return;
    case TK_ENDIF:
      if (!blocks_.empty() && blocks_.back() != Block::for_block) blocks_.pop_back();
      return;
    case TK_FOR:
      blocks_.push_back(Block::for_block);
      clause_ = Clause::for_start;
      return;
    case TK_TO: clause_ = Clause::for_to; return;
    case TK_STEP: clause_ = Clause::for_step; return;
    case TK_ENDFOR:
      if (!blocks_.empty() && blocks_.back() == Block::for_block) blocks_.pop_back();
      return;
    case TK_NOT:
    case TK_AND:
    case TK_OR:
      condition_start_ = in_condition;
      return;
    case TK_ENDMODULE:
      part_ = Part::end;
      return;
    default: break;
  }
  if (t.kind == '(') {
    ++depth_;
    condition_start_ = in_condition;
  } else if (t.kind == ')') {
    depth_ = std::max(depth_ - 1, 0);
    after_operand_ = true;
  } else if (t.kind == ';' && depth_ == 0) {
    statement_start_ = true;
    clause_ = Clause::none;
  } else if (t.kind == ':' && depth_ == 0 && was_label_candidate) {
    statement_start_ = true;  // after a label
  } else if (t.kind == Tok::WORD || t.kind == Tok::NUMBER || t.kind == Tok::STRING || t.kind == Tok::REF) {
    after_operand_ = true;
    label_candidate_ = was_start && t.kind == Tok::WORD && kw == TK_IDENT;
  }
}

constexpr std::array<TokenKind, 6> TYPE_KEYWORDS{TK_INT, TK_FLOAT, TK_STRING, TK_VECTOR, TK_REF, TK_FILE};

std::vector<TokenKind> GrammarPlace::allowed() const {
  std::vector<TokenKind> k;
  switch (part_) {
    case Part::head:
      if (module_) break;
      if (!attribute_ && !type_) k.insert(k.end(), {TK_LOCAL, TK_GLOBAL, TK_BASIC, TK_MACRO});
      if (!type_) k.insert(k.end(), {TK_GEOMETRY, TK_DRAWING});
      k.push_back(TK_MODULE);
      break;
    case Part::params:
      if (item_start_) k.push_back(TK_VAR);
      if (item_start_ || after_var_) k.insert(k.end(), TYPE_KEYWORDS.begin(), TYPE_KEYWORDS.end());
      break;
    case Part::declarations:
      if (item_start_) k.push_back(TK_CONSTANT);
      if (item_start_ || after_constant_) k.insert(k.end(), TYPE_KEYWORDS.begin(), TYPE_KEYWORDS.end());
      if (item_start_) k.push_back(TK_BEGINMODULE);
      break;
    case Part::body:
      if (statement_start_) {
        k.insert(k.end(), {TK_IF, TK_FOR, TK_GOTO});
        const auto open = blocks_.empty() ? std::nullopt : std::optional<Block>(blocks_.back());
        if (open == Block::if_block) k.insert(k.end(), {TK_ELIF, TK_ELSE, TK_ENDIF});
        if (open == Block::else_block) k.push_back(TK_ENDIF);
        if (open == Block::for_block) k.push_back(TK_ENDFOR);
        if (!open) k.push_back(TK_ENDMODULE);
      } else if (clause_ == Clause::condition) {
        if (condition_start_) k.push_back(TK_NOT);
        if (after_operand_) k.insert(k.end(), {TK_AND, TK_OR, TK_THEN});
      } else if (after_operand_ && depth_ == 0) {
        if (clause_ == Clause::for_start) k.push_back(TK_TO);
        if (clause_ == Clause::for_to) k.insert(k.end(), {TK_STEP, TK_DO});
        if (clause_ == Clause::for_step) k.push_back(TK_DO);
      }
      break;
    case Part::end: break;
  }
  return k;
}

// The spelling of a keyword, from the scanner's table.
std::string_view keyword_spelling(TokenKind kind) {
  for (const Keyword& k : AS_KEYWORDS) {
    if (k.kind == kind) return k.name;
  }
  return {};
}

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

// Where the grammar stands before every TOKENS_APART-th token of the
// analysis (places[i] before token i * TOKENS_APART), as far as completion
// has gone: a request follows the grammar from the last one before the
// cursor, not from the top of the text.
struct GrammarSnapshots {
  static constexpr std::size_t TOKENS_APART = 512;
  std::vector<GrammarPlace> places;
};

// ---- the features -------------------------------------------------------------

std::vector<std::string_view> keywords_at(const Analysis& a, CompilerPos cp) {
  const std::size_t offset = offset_of(a, cp);
  // The tokens wholly before the cursor; a word that ends at it is the one
  // being typed. They are followed from the last place kept before them,
  // and the places passed on the way are kept for the next request.
  const std::size_t end = token_index_at(a, offset, true);
  if (!a.grammar) a.grammar = std::make_shared<GrammarSnapshots>();
  std::vector<GrammarPlace>& kept = a.grammar->places;
  constexpr std::size_t STEP = GrammarSnapshots::TOKENS_APART;
  if (kept.empty()) kept.emplace_back();
  const std::size_t from = std::min(end / STEP, kept.size() - 1);
  GrammarPlace place = kept[from];
  for (std::size_t i = from * STEP; i < end; ++i) {
    if (i % STEP == 0 && i / STEP == kept.size()) kept.push_back(place);
    const Tok& t = a.tokens[i];
    place.take(t, t.kind == Tok::WORD ? static_cast<TokenKind>(t.token) : TK_IDENT);
  }
  std::vector<std::string_view> words;
  for (const TokenKind k : place.allowed()) words.push_back(keyword_spelling(k));
  return words;
}

std::vector<Problem> problems(const Analysis& a, bool recovery_hints) {
  std::vector<Problem> result;
  result.reserve(a.outcome.diagnostics.size());
  for (const Diagnostic& d : a.outcome.diagnostics) {
    // One the report shows after the source stands at the name it is about.
    const SourceRange place = diag_place(d);
    const Span span = span_on_line(place.line, place.column, token_end_at(a, place.line, place.column));
    if (d.severity == DiagSeverity::note && !recovery_hints && !result.empty()) {
      result.back().related.push_back({span, message_text(d, a.compiled)});
      continue;
    }
    const ProblemSeverity severity = d.severity == DiagSeverity::error     ? ProblemSeverity::error
                                     : d.severity == DiagSeverity::warning ? ProblemSeverity::warning
                                                                           : ProblemSeverity::hint;
    Problem p{span, severity, d.code, message_text(d, a.compiled), {}};
    // Unused names, statements that never run and silencing that silences
    // nothing: code that could go.
    for (const char* code : {"AN9801", "AN9811", "AN9821", "AN9861", "AN9911"})
      p.unnecessary = p.unnecessary || d.code == code;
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
  if (const NamedParamRow* np = named_param_at(a, at)) return HoverInfo{named_param_hover(*np), word};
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

namespace {

// Calls fn(span, assigned) for every place but the declaration where the
// declared name `n` is written: every word or reference literal spelt like
// it (folding keeps a word's length), in text order, `assigned` when `:=`
// follows. The tokens come in order, so their line numbers are found
// moving forward only: one pass over the text.
template <typename Fn>
void for_each_use(const Analysis& a, const DeclaredName& n, Fn fn) {
  const bool identity = n.kind == NameKind::identity;
  std::size_t line = 0;  // index into compiled_lines
  std::optional<Span> pending;  // the last use, waiting for the token after it
  walk_tokens(a, [&](const Tok& t) {
    if (pending) {
      fn(*pending, t.kind == Tok::ASSIGN);
      pending.reset();
    }
    if (t.kind != (identity ? Tok::REF : Tok::WORD)) return false;
    if (!identity && t.end - t.begin != n.name.size()) return false;
    const std::string_view word = std::string_view(a.compiled.bytes).substr(t.begin, t.end - t.begin);
    if (identity ? identity_number(word) != identity_number(n.name) : !spells(n, word)) return false;
    while (line + 1 < a.compiled_lines.size() && a.compiled_lines[line + 1] <= t.begin) ++line;
    const auto number = static_cast<std::int32_t>(line + 1);
    const auto column = static_cast<std::int32_t>(t.begin - a.compiled_lines[line] + 1);
    if (number == n.line && column == n.column) return false;  // the declaration itself
    pending = span_on_line(number, column, column + static_cast<std::int32_t>(t.end - t.begin));
    return false;
  });
  if (pending) fn(*pending, false);
}

}  // namespace

std::vector<Span> references(const Analysis& a, CompilerPos cp, bool with_declaration) {
  std::vector<Span> result;
  const DeclaredName* declared = declared_name(a, name_at(a, cp));
  if (declared == nullptr) return result;
  if (with_declaration) result.push_back(declaration_span(a, *declared));
  for_each_use(a, *declared, [&](const Span& s, bool) { result.push_back(s); });
  return result;
}

RenameTarget prepare_rename(const Analysis& a, CompilerPos cp) {
  RenameTarget t;
  const NameAt at = name_at(a, cp);
  if (!at.found) return t;
  const std::string shown = latin1_to_utf8(at.name);
  if (as_keyword_kind(at.name) != TK_IDENT) return t;  // a keyword: nothing to rename
  const DeclaredName* n = declared_name(a, at);
  if (n == nullptr) {
    t.refusal = find_routine(at.name) || is_predefined(at.name)
                    ? shown + " is built in and cannot be renamed"
                    : shown + " is not declared in this module";
    return t;
  }
  t.span = span_on_line(at.line, at.column, at.end_column);
  t.placeholder = shown;
  return t;
}

std::string module_header(const ModuleSummary& s) {
  ModuleInterface m;
  m.name = s.name;
  m.type = s.type;
  m.attribute = s.attribute;
  for (const FormalParam& p : s.params) m.params.push_back({p.name, p.type, p.by_reference, p.default_value, p.prompt, 0});
  return interface_header(m);
}

std::string new_name_refusal(std::string_view new_name, bool module_name) {
  const CompilerText converted = to_compiler_text(new_name);
  const std::string& name = converted.bytes;
  const std::string shown(new_name);
  const bool is_name = !name.empty() && converted.substitutions.empty() && lang_is_letter(name[0]) &&
                       std::all_of(name.begin(), name.end(), [](char c) { return lang_is_name_char(c); });
  if (!is_name || name.size() > static_cast<std::size_t>(AS_MAX_IDENT)) {
    return shown + " is no name (a letter, then letters, digits and _, at most " + std::to_string(AS_MAX_IDENT) +
           ")";
  }
  if (module_name && name.size() > 10) return shown + " is longer than a module name may be (10 characters)";
  if (as_keyword_kind(name) != TK_IDENT) return shown + " is a reserved word";
  if (find_routine(name) || is_predefined(name)) return shown + " is the name of a built-in routine or variable";
  return {};
}

RenameEdits rename(const Analysis& a, CompilerPos cp, std::string_view new_name) {
  RenameEdits r;
  const RenameTarget target = prepare_rename(a, cp);
  if (!target.span) {
    r.refusal = target.refusal.empty() ? "There is no name to rename here" : target.refusal;
    return r;
  }
  const DeclaredName& n = *declared_name(a, name_at(a, cp));
  const CompilerText converted = to_compiler_text(new_name);
  const std::string& name = converted.bytes;
  const std::string shown(new_name);
  if (n.kind == NameKind::identity) {
    // #n becomes #m: another statement number, not used in the module.
    const std::int32_t number = identity_number(name);
    if (number == 0 || name.find_first_not_of("0123456789", 1) != std::string::npos) {
      r.refusal = shown + " is no statement identity (#1 to #" + std::to_string(AS_MAX_REF) + ")";
      return r;
    }
    for (const DeclaredName& other : a.outcome.names) {
      if (&other != &n && other.kind == NameKind::identity && identity_number(other.name) == number) {
        r.refusal = shown + " is already used on line " + std::to_string(other.line);
        return r;
      }
    }
  } else {
    r.refusal = new_name_refusal(new_name, n.kind == NameKind::module);
    if (!r.refusal.empty()) return r;
    for (const DeclaredName& other : a.outcome.names) {
      if (&other != &n && other.kind != NameKind::identity && lang_same_name(other.name, name)) {
        r.refusal = shown + " is already declared on line " + std::to_string(other.line);
        return r;
      }
    }
  }
  r.new_text = shown;
  r.spans.push_back(declaration_span(a, n));
  for_each_use(a, n, [&](const Span& s, bool) { r.spans.push_back(s); });
  std::sort(r.spans.begin(), r.spans.end(), [](const Span& x, const Span& y) {
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  return r;
}

namespace {

// The type a declaration would give the value of the expression in tokens
// [first, last): a string literal's STRING*n, VEC's VECTOR, a number's
// INT or FLOAT, a declared name's type, a function's result; FLOAT for
// anything else.
std::string type_of_value(const Analysis& a, const std::vector<Tok>& t, std::size_t first, std::size_t last) {
  if (first >= last) return "FLOAT";
  const std::string_view text = a.compiled.bytes;
  const Tok& x = t[first];
  const std::string_view word = text.substr(x.begin, x.end - x.begin);
  if (last - first == 1 && x.kind == Tok::STRING) {
    std::size_t n = 0;  // characters between the quotes, a doubled quote counting once
    for (std::size_t i = 1; i + 1 < word.size(); ++i) {
      if (word[i] == '"') ++i;
      ++n;
    }
    return "STRING*" + std::to_string(std::max<std::size_t>(n, 1));
  }
  bool real = false, all_numbers = true;
  for (std::size_t i = first; i < last; ++i) {
    const std::string_view w = text.substr(t[i].begin, t[i].end - t[i].begin);
    if (t[i].kind == Tok::NUMBER) {
      real |= w.find_first_of(".Ee") != std::string_view::npos;
    } else if (t[i].kind == '/') {
      real = true;
    } else if (t[i].kind != '+' && t[i].kind != '-' && t[i].kind != '*' && t[i].kind != '(' && t[i].kind != ')') {
      all_numbers = false;
    }
  }
  if (all_numbers) return real ? "FLOAT" : "INT";
  if (x.kind == Tok::WORD) {
    const std::int32_t d = declared_index(a, word);
    if (d >= 0 && last - first == 1) {
      const DeclaredName& n = a.outcome.names[static_cast<std::size_t>(d)];
      if (n.kind == NameKind::variable || n.kind == NameKind::parameter || n.kind == NameKind::constant) {
        return n.type;
      }
    }
    if (const auto r = find_routine(word); r && first + 1 < last && t[first + 1].kind == '(') {
      RoutineDoc doc;
      if (describe_routine(r->row->name, doc) && !doc.result.empty()) return doc.result;
    }
  }
  return "FLOAT";
}

// For a warning of compile/warnings.h: a comment that silences it there,
// and for an unused variable or constant the removal of its declarator.
void warning_fixes(const Analysis& a, const Diagnostic& d, std::size_t problem, std::vector<CodeFix>& out) {
  const auto w = std::find_if(WARNINGS.begin(), WARNINGS.end(), [&](const WarningInfo& x) { return x.code == d.code; });
  if (w == WARNINGS.end() || w->name == "unused-suppression" || d.line < 1 ||
      static_cast<std::size_t>(d.line) > a.compiled_lines.size()) {
    return;
  }
  const std::size_t start = a.compiled_lines[d.line - 1];
  const std::size_t end = static_cast<std::size_t>(d.line) < a.compiled_lines.size()
                              ? a.compiled_lines[d.line] : a.compiled.bytes.size();
  // The line's tokens and comments, at offsets from its start.
  std::vector<Tok> line = lex_lines(a, d.line, d.line, true);
  for (Tok& t : line) {
    t.begin -= static_cast<std::uint32_t>(start);
    t.end -= static_cast<std::uint32_t>(start);
  }
  const bool commented = std::any_of(line.begin(), line.end(), [](const Tok& t) { return t.kind == Tok::COMMENT; });
  const std::string name(w->name);
  CodeFix silence;
  silence.problem = problem;
  silence.title = "Silence " + name + " here";
  if (!commented && !line.empty()) {
    // At the line's end: that line only.
    const CompilerPos after = place_of(a, start + line.back().end);
    silence.edits.push_back({Span{after.line, after.column, after.line, after.column}, " ! rzl: ignore " + name});
  } else {
    // On a line of its own before it: the statement or declaration there.
    std::size_t indent = 0;
    while (start + indent < end && (a.compiled.bytes[start + indent] == ' ' || a.compiled.bytes[start + indent] == '\t')) ++indent;
    silence.edits.push_back({Span{d.line, 1, d.line, 1},
                             a.compiled.bytes.substr(start, indent) + "! rzl: ignore " + name + "\n"});
  }
  out.push_back(std::move(silence));
  if (w->name != "unused-variable" && w->name != "unused-constant") return;
  // The declarator of the name: from it to the ',' or ';' after it.
  const std::size_t at = start + static_cast<std::size_t>(d.column - 1);
  std::size_t k = 0;
  while (k < line.size() && start + line[k].begin < at) ++k;
  if (k >= line.size() || line[k].kind != Tok::WORD || start + line[k].begin != at) return;
  std::size_t e = k + 1;
  for (int depth = 0; e < line.size() && !(depth == 0 && (line[e].kind == ',' || line[e].kind == ';')); ++e) {
    depth += line[e].kind == '(' ? 1 : line[e].kind == ')' ? -1 : 0;
  }
  if (e >= line.size()) return;  // the declaration goes on past this line
  const auto place = [&](std::size_t offset) { return place_of(a, start + offset); };
  Span cut;
  if (k > 0 && line[k - 1].kind == ',') {
    const CompilerPos b = place(line[k - 1].begin), f = place(line[e - 1].end);
    cut = Span{b.line, b.column, f.line, f.column};  // ", x"
  } else if (line[e].kind == ',' && e + 1 < line.size()) {
    const CompilerPos b = place(line[k].begin), f = place(line[e + 1].begin);
    cut = Span{b.line, b.column, f.line, f.column};  // "x, "
  } else if (line[e].kind == ';' && k <= 2 && (e + 1 == line.size() || line[e + 1].kind == Tok::COMMENT)) {
    cut = Span{d.line, 1, d.line + 1, 1};  // the declaration is the line
  } else {
    return;
  }
  CodeFix remove;
  remove.problem = problem;
  remove.title = "Remove the unused declaration of " +
                 latin1_to_utf8(a.compiled.bytes.substr(start + line[k].begin, line[k].end - line[k].begin));
  remove.edits.push_back({cut, ""});
  out.push_back(std::move(remove));
}

std::string fix_title(const Analysis& a, const FixEdit& e) {
  if (e.replacement.empty()) return "Delete " + latin1_to_utf8(a.compiled.bytes.substr(
      offset_of(a, {e.range.line, e.range.column}),
      offset_of(a, {e.range.end_line, e.range.end_column}) - offset_of(a, {e.range.line, e.range.column})));
  if (e.range.line == e.range.end_line && e.range.column == e.range.end_column) {
    return "Insert " + latin1_to_utf8(e.replacement);
  }
  return "Change to " + latin1_to_utf8(e.replacement);
}

}  // namespace

std::vector<CodeFix> code_fixes(const Analysis& a, std::int32_t first_line, std::int32_t last_line,
                                bool recovery_hints) {
  std::vector<CodeFix> out;
  const std::vector<Diagnostic>& diagnostics = a.outcome.diagnostics;
  std::size_t problem = 0;  // the entry of problems() diagnostic d is, as it folds AN9991 in
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    const Diagnostic& d = diagnostics[i];
    const bool folded = d.severity == DiagSeverity::note && !recovery_hints && i > 0;
    if (i > 0 && !folded) ++problem;
    if (d.line < first_line || d.line > last_line || d.severity == DiagSeverity::note) continue;
    if (!d.fixes.empty()) {
      CodeFix f;
      f.problem = problem;
      f.preferred = true;
      for (const FixEdit& e : d.fixes) {
        f.edits.push_back({Span{e.range.line, e.range.column, e.range.end_line, e.range.end_column},
                           latin1_to_utf8(e.replacement)});
      }
      f.title = fix_title(a, d.fixes.front());
      for (std::size_t k = 1; k < d.fixes.size(); ++k) f.title += ", " + fix_title(a, d.fixes[k]);
      out.push_back(std::move(f));
    }
    if (d.severity == DiagSeverity::warning) warning_fixes(a, d, problem, out);
    // An assignment to a name that is no variable and declared nowhere:
    // declare it before BEGINMODULE.
    if (d.code != "AN9242" || a.body_start == SIZE_MAX) continue;
    const std::vector<Tok> line = lex_lines(a, d.line, d.line + 20);
    const std::size_t at = offset_of(a, {d.line, d.column});
    std::size_t k = 0;
    while (k < line.size() && line[k].begin < at) ++k;
    if (k + 1 >= line.size() || line[k].kind != Tok::WORD || line[k + 1].kind != Tok::ASSIGN) continue;
    const std::string name = a.compiled.bytes.substr(line[k].begin, line[k].end - line[k].begin);
    if (declared_index(a, name) >= 0 || line[k].token != TK_IDENT) continue;
    std::size_t end = k + 2;
    int depth = 0;
    while (end < line.size() && !(depth == 0 && line[end].kind == ';')) {
      depth += line[end].kind == '(' ? 1 : line[end].kind == ')' ? -1 : 0;
      ++end;
    }
    const std::string type = type_of_value(a, line, k + 2, end);
    // "STRING*n x" is written "STRING x*n".
    const std::size_t star = type.find('*');
    const std::string declaration = star == std::string::npos
                                        ? type + " " + name
                                        : type.substr(0, star) + " " + name + type.substr(star);
    const CompilerPos begin = place_of(a, a.body_start - 11);  // BEGINMODULE's first letter
    CodeFix f;
    f.problem = problem;
    f.title = "Declare " + latin1_to_utf8(declaration);
    f.edits.push_back({Span{begin.line, 1, begin.line, 1}, latin1_to_utf8(declaration) + ";\n"});
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<Highlight> highlights(const Analysis& a, CompilerPos cp) {
  std::vector<Highlight> result;
  const DeclaredName* declared = declared_name(a, name_at(a, cp));
  if (declared == nullptr) return result;
  result.push_back({declaration_span(a, *declared), HighlightKind::text});
  for_each_use(a, *declared, [&](const Span& s, bool assigned) {
    result.push_back({s, assigned ? HighlightKind::write : HighlightKind::read});
  });
  return result;
}

namespace {

// `latin1` as UTF-8 in `out`, its storage kept.
void assign_utf8(std::string& out, std::string_view latin1) {
  if (std::all_of(latin1.begin(), latin1.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x80; })) {
    out.assign(latin1);
  } else {
    out = latin1_to_utf8(latin1);
  }
}

// The outline's symbol of a declared name other than the module, in `s`
// (whose storage is kept: a module declares thousands of names).
void fill_symbol(const Outcome& o, const DeclaredName& n, const Span& range, Symbol& s) {
  s.kind = n.kind == NameKind::parameter  ? SymbolKind::parameter
           : n.kind == NameKind::constant ? SymbolKind::constant
           : n.kind == NameKind::label    ? SymbolKind::label
                                          : SymbolKind::variable;
  assign_utf8(s.name, n.name);
  if (n.kind == NameKind::label) {
    s.detail.assign("label");
  } else if (n.kind == NameKind::variable) {
    assign_utf8(s.detail, n.type);
    s.detail.append(1, ' ').append(s.name);
  } else {
    assign_utf8(s.detail, declaration_text(o, n));
  }
  s.range = s.selection = range;
  s.children.clear();
}

// Walks the outline of `a`: `child(name, range)` for each symbol under the
// module (or at the top, without a module header), in order; gives the
// module's own symbol, without its children, or nothing.
template <class Child>
std::optional<Symbol> walk_outline(const Analysis& a, Child&& child) {
  std::optional<Symbol> module;
  // Names come in text order, so their tokens are found moving forward.
  std::size_t next = 0;  // index into a.tokens
  const auto span_of = [&](const DeclaredName& n) {
    if (n.line < 1 || static_cast<std::size_t>(n.line) > a.compiled_lines.size()) return declaration_span(a, n);
    const std::size_t begin = a.compiled_lines[n.line - 1] + static_cast<std::size_t>(std::max(n.column, 1) - 1);
    if (next > 0 && (next >= a.tokens.size() || a.tokens[next - 1].begin >= begin || a.tokens[next].begin + 4096 < begin)) {
      // Out of order, or far on: searched for.
      next = static_cast<std::size_t>(std::lower_bound(a.tokens.begin(), a.tokens.end(), begin,
                                                       [](const Tok& t, std::size_t b) { return t.begin < b; }) -
                                      a.tokens.begin());
    }
    while (next < a.tokens.size() && a.tokens[next].begin < begin) ++next;
    const std::int32_t end = next < a.tokens.size() && a.tokens[next].begin == begin
                                 ? n.column + static_cast<std::int32_t>(a.tokens[next].end - a.tokens[next].begin)
                                 : n.column + 1;
    return span_on_line(n.line, n.column, end);
  };
  for (const DeclaredName& n : a.outcome.names) {
    if (n.kind == NameKind::identity) continue;
    const Span range = span_of(n);
    if (n.kind == NameKind::module) {
      module = Symbol{latin1_to_utf8(n.name), SymbolKind::module, "", range, range, {}};
      continue;
    }
    child(n, range);
  }
  if (!module && a.outcome.module.built) {
    // The module's name: the first word after MODULE that spells it.
    Span range = span_on_line(1, 1, 1);
    bool after_module = false;
    walk_tokens(a, [&](const Tok& t) {
      if (t.kind != Tok::WORD) return false;
      if (after_module) {
        const CompilerPos p = place_of(a, t.begin);
        range = span_on_line(p.line, p.column, p.column + static_cast<std::int32_t>(t.end - t.begin));
        return true;
      }
      after_module = t.token == TK_MODULE;
      return false;
    });
    module = Symbol{latin1_to_utf8(a.outcome.module.name), SymbolKind::module, "", range, range, {}};
  }
  if (!module) return module;
  // The module spans the whole text, so that every other symbol lies within it.
  const std::size_t last = a.lines.empty() ? 0 : a.lines.size() - 1;
  module->range = Span{1, 1, static_cast<std::int32_t>(last + 1),
                       static_cast<std::int32_t>(char_index_of_utf16(analysis_line(a, last), INT64_MAX) + 1)};
  module->detail = latin1_to_utf8(module_header(a.outcome.module));
  return module;
}

}  // namespace

std::vector<Symbol> outline(const Analysis& a) {
  std::vector<Symbol> children;
  children.reserve(a.outcome.names.size());
  std::optional<Symbol> module = walk_outline(a, [&](const DeclaredName& n, const Span& range) {
    fill_symbol(a.outcome, n, range, children.emplace_back());
  });
  if (!module) return children;
  module->children = std::move(children);
  std::vector<Symbol> symbols;  // not from a braced list, which would copy the tree
  symbols.push_back(std::move(*module));
  return symbols;
}

bool outline_is(const Analysis& a, const std::vector<Symbol>& symbols) {
  const std::vector<Symbol>* children = &symbols;
  if (!symbols.empty() && symbols.front().kind == SymbolKind::module) children = &symbols.front().children;
  std::size_t k = 0;
  bool same = true;
  Symbol s;  // one symbol after the other, in the same storage
  std::optional<Symbol> module = walk_outline(a, [&](const DeclaredName& n, const Span& range) {
    if (!same) return;
    if (k == children->size()) {
      same = false;
      return;
    }
    fill_symbol(a.outcome, n, range, s);
    same = s == (*children)[k++];
  });
  if (!same || k != children->size()) return false;
  if (!module) return children == &symbols;
  if (children == &symbols || symbols.size() != 1) return false;
  const Symbol& m = symbols.front();
  return m.name == module->name && m.detail == module->detail && m.range == module->range &&
         m.selection == module->selection;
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
    if (!lang_starts_with_name(label, typed)) return;
    if (list.items.size() >= MAX_COMPLETION_ITEMS) {
      list.incomplete = true;
      return;
    }
    list.items.push_back(make_item());
  };
  const bool body = offset >= a.body_start;
  for (const std::string_view k : keywords_at(a, cp)) {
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
