// Notes and fixes of the diagnostics, from the tokens and declared names of
// the compilation. One rule per message code; each looks at the tokens
// around the diagnostic's place and adds what it can be sure of.
#include "compile/hints.h"
#include "compile/token_view.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "describe/describe.h"
#include "pm/nodes.h"
#include "lang/catalogue.h"
#include "lang/letters.h"

namespace rzl {

namespace {

char fold(char c) { return static_cast<char>(lang_fold(static_cast<std::uint8_t>(c))); }

// Letters of names that the 7-bit forms of national alphabets put where
// brackets, braces, the bar and the backslash stand in ASCII.
constexpr std::string_view NATIONAL_LETTERS = "[]{}|\\";

// ---- Tokens ---------------------------------------------------------------------------

SourceRange range_of(const TokenExtent& t) { return {t.line, t.column, t.line, t.end_column}; }
SourceRange range_from_to(const TokenExtent& first, const TokenExtent& last) {
  return {first.line, first.column, last.line, last.end_column};
}
SourceRange place_after(const TokenExtent& t) { return {t.line, t.end_column, t.line, t.end_column}; }

std::string_view keyword_name(std::int16_t kind) {
  for (const Keyword& k : AS_KEYWORDS)
    if (k.kind == kind) return k.name;
  return {};
}

// ---- Candidates ---------------------------------------------------------------------

struct Candidate {
  std::string_view name;
  SourceRange declared;  // line 0: built in
};

bool is_value_name(NameKind k) {
  return k == NameKind::parameter || k == NameKind::variable || k == NameKind::constant;
}

// Whether the built-in routine may be called in a module of the type.
bool routine_allowed(const CatalogueRow& row, std::uint8_t module_type) {
  const std::string_view sig = st_signature(row.number);
  if (module_type == 0 || sig.size() < 2) return true;
  if (sig[1] == '2') return module_type == MODULE_TYPE_2D;
  if (sig[1] == '3') return module_type == MODULE_TYPE_3D;
  return true;
}


class Candidates {
 public:
  Candidates(const std::vector<DeclaredName>& names, std::uint8_t module_type)
      : names_(names), module_type_(module_type) {}

  Candidates& values(bool constants) {
    for (const DeclaredName& d : names_)
      if (is_value_name(d.kind) && (constants || d.kind != NameKind::constant)) add(d);
    if (constants) {
      for (const PredefinedVariable& p : PREDEFINED) list_.push_back({p.name, {}});
    } else {
      list_.push_back({PREDEFINED[1].name, {}});  // OUTPUT is assigned
    }
    return *this;
  }
  Candidates& labels() {
    for (const DeclaredName& d : names_)
      if (d.kind == NameKind::label) add(d);
    return *this;
  }
  Candidates& routines(CatalogueKind cls) {
    for (int g = 1; g <= ST_CATALOGUE_GROUPS; ++g)
      for (const CatalogueRow& row : st_catalogue_group(g))
        if (row.cls == cls && routine_allowed(row, module_type_)) list_.push_back({row.name, {}});
    return *this;
  }
  Candidates& named(std::string_view name) {
    list_.push_back({name, {}});
    return *this;
  }

  // Those nearest to `written`: every one at the least distance, when that
  // distance is near enough.
  std::vector<Candidate> nearest(std::string_view written) const {
    std::vector<Candidate> best;
    int best_distance = 3;
    for (const Candidate& c : list_) {
      const int d = hint_near_distance(written, c.name);
      if (d == 0) continue;
      if (d < best_distance) {
        best.clear();
        best_distance = d;
      }
      if (d == best_distance &&
          std::none_of(best.begin(), best.end(), [&](const Candidate& b) { return lang_same_name(b.name, c.name); }))
        best.push_back(c);
    }
    return best;
  }

 private:
  void add(const DeclaredName& d) {
    list_.push_back({d.name, {d.line, d.column, d.line, d.end_column}});
  }
  const std::vector<DeclaredName>& names_;
  std::uint8_t module_type_;
  std::vector<Candidate> list_;
};

// ---- Notes ----------------------------------------------------------------------------

// "did you mean X?" at `at`; with one candidate also the fix and where it
// is declared.
void suggest(Diagnostic& d, const SourceRange& at, const std::vector<Candidate>& near) {
  if (near.empty()) return;
  constexpr std::size_t SHOWN = 3;
  std::string text = "did you mean ";
  for (std::size_t i = 0; i < near.size() && i < SHOWN; ++i) {
    if (i > 0) text += i + 1 == std::min(near.size(), SHOWN) ? " or " : ", ";
    text += near[i].name;
  }
  text += '?';
  d.notes.push_back({at, std::move(text)});
  if (near.size() != 1) return;
  d.fixes.push_back({at, std::string(near[0].name)});
  if (near[0].declared.line > 0)
    d.notes.push_back({near[0].declared, std::string(near[0].name) + " is declared here"});
}

// A name with a national letter in it: the brackets were meant as brackets.
bool national_letters(Diagnostic& d, const SourceRange& at, std::string_view written) {
  if (written.find_first_of(NATIONAL_LETTERS) == std::string_view::npos) return false;
  d.notes.push_back({at, std::string(written) +
                             " is one name: [ ] { } | and \\ are letters in names (national letters in "
                             "their 7-bit form); indices are written in parentheses"});
  return true;
}

void reserved_word(Diagnostic& d, const Tokens& tokens, std::ptrdiff_t i) {
  const std::string_view word = keyword_name(tokens.kind(i));
  if (word.empty()) return;
  d.notes.push_back({range_of(tokens[i]), std::string(word) + " is a reserved word"});
}

bool declared(const std::vector<DeclaredName>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const DeclaredName& n) { return lang_same_name(n.name, name); });
}

// ---- Rules ----------------------------------------------------------------------------

struct HintContext {
  const Tokens& tokens;
  const std::vector<DeclaredName>& names;
  std::uint8_t module_type = 0;
};

// The diagnostic's token: its index (-1 when none starts there).
using Rule = void (*)(const HintContext&, Diagnostic&, std::ptrdiff_t);

// AN9022 Undeclared identifier: a name near a declared one, or a function
// near a built-in one when a '(' follows.
void undeclared_identifier(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  const std::string_view written = h.tokens.ident(i);
  if (written.empty()) return;
  const SourceRange at = range_of(h.tokens[i]);
  if (national_letters(d, at, written)) return;
  Candidates c(h.names, h.module_type);
  c.values(true);
  if (h.tokens.kind(i + 1) == TK_LPAREN) c.routines(CatalogueKind::FUNC);
  suggest(d, at, c.nearest(written));
}

// AN9242 "x is not a variable" at the start of an assignment.
void not_a_variable(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  const std::string_view written = h.tokens.ident(i);
  if (written.empty()) return;
  const SourceRange at = range_of(h.tokens[i]);
  if (national_letters(d, at, written) || declared(h.names, written)) return;
  suggest(d, at, Candidates(h.names, h.module_type).values(false).nearest(written));
}

// AN9202 Statement expected: a reserved word used as a name, or a routine
// (or an indexed variable) misspelt.
void statement_expected(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  if (i < 0) return;
  const std::int16_t next = h.tokens.kind(i + 1);
  if (h.tokens.kind(i) != TK_IDENT) {
    if (next == TK_ASSIGN || next == TK_LPAREN || next == TK_POINT) reserved_word(d, h.tokens, i);
    return;
  }
  const std::string_view written = h.tokens.ident(i);
  const SourceRange at = range_of(h.tokens[i]);
  if (national_letters(d, at, written) || next != TK_LPAREN || declared(h.names, written)) return;
  if (builtin_routine(written) != nullptr) return;  // a function called as a statement
  suggest(d, at, Candidates(h.names, h.module_type).values(false).routines(CatalogueKind::PROC).nearest(written));
}

// AN2163 Name expected, AN2133 Name of a constant expected, AN9302 Label
// name expected after GOTO: a reserved word in the name's place.
void name_expected(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  if (i >= 0) reserved_word(d, h.tokens, i);
}

// AN9052 Operand expected: a reserved word read where its value was meant.
void operand_expected(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  if (i < 0 || h.tokens.kind(i) == TK_NOT) return;
  switch (h.tokens.kind(i + 1)) {
    case TK_SEMICOLON: case TK_RPAREN: case TK_COMMA: case TK_PLUS: case TK_MINUS:
    case TK_STAR: case TK_SLASH: case TK_POWER: case TK_EQ: case TK_NE: case TK_LT:
    case TK_GT: case TK_LE: case TK_GE:
      reserved_word(d, h.tokens, i);
      return;
    default:
      return;
  }
}

// Where a name written again was first declared.
void first_declared(const HintContext& h, Diagnostic& d, std::string_view name, const char* what) {
  for (const DeclaredName& n : h.names) {
    if (n.kind == NameKind::identity || !lang_same_name(n.name, name)) continue;
    if (n.line > d.line || (n.line == d.line && n.column >= d.column)) continue;
    d.notes.push_back({{n.line, n.column, n.line, n.end_column}, n.name + what});
    return;
  }
}

// AN2102 Name already declared in this module.
void duplicate_name(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  const std::string_view written = h.tokens.ident(i);
  if (!written.empty()) first_declared(h, d, written, " is first declared here");
}

// AN9212 Label already defined or declared otherwise.
void duplicate_label(const HintContext& h, Diagnostic& d, std::ptrdiff_t) {
  if (!d.context.empty()) first_declared(h, d, d.context[0], " is first declared here");
}

// AN9352 Statement identity already used in this module.
void duplicate_identity(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  if (h.tokens.kind(i) != TK_REF_LIT) return;
  std::string name(1, '#');
  name += std::to_string(h.tokens[i].ref_seq);
  for (const DeclaredName& n : h.names) {
    if (n.kind != NameKind::identity || n.name != name) continue;
    if (n.line == d.line && n.column == d.column) return;
    d.notes.push_back({{n.line, n.column, n.line, n.end_column}, name + " is first used here"});
    return;
  }
}

// AN9362 Label never placed: a placed label near it; the fix renames the
// label at every GOTO.
void label_never_placed(const HintContext& h, Diagnostic& d, std::ptrdiff_t) {
  if (d.context.empty()) return;
  const std::string& written = d.context[0];
  const std::vector<Candidate> near = Candidates(h.names, h.module_type).labels().nearest(written);
  if (near.empty()) return;
  std::vector<FixEdit> fixes;
  for (std::ptrdiff_t k = 0; k + 1 < h.tokens.size(); ++k)
    if (h.tokens.kind(k) == TK_GOTO && lang_same_name(h.tokens.ident(k + 1), written))
      fixes.push_back({range_of(h.tokens[k + 1]), std::string(near[0].name)});
  std::string text = "did you mean ";
  for (std::size_t k = 0; k < near.size(); ++k) {
    if (k > 0) text += " or ";
    text += near[k].name;
  }
  text += '?';
  d.notes.push_back({near[0].declared, std::move(text)});
  if (near.size() == 1 && !fixes.empty()) d.fixes = std::move(fixes);
}

// AN9312 GOTO target is not a label.
void goto_not_label(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  const std::string_view written = h.tokens.ident(i);
  if (written.empty()) return;
  suggest(d, range_of(h.tokens[i]), Candidates(h.names, h.module_type).labels().nearest(written));
}

// ---- Named parameters -----------------------------------------------------------------

// The routine whose call holds the named parameter at token `i`.
bool routine_of_named(const Tokens& tokens, std::ptrdiff_t i, RoutineDoc& doc) {
  const std::ptrdiff_t open = tokens.enclosing_open(i);
  return open > 0 && describe_routine(tokens.ident(open - 1), doc);
}

// What the routine accepts in this module: "ARC_1POS accepts PEN, ...".
void accepted_named(const HintContext& h, Diagnostic& d, const RoutineDoc& doc, const SourceRange& at) {
  const bool geometry = h.module_type == MODULE_TYPE_3D;
  std::string list;
  for (const NamedParamDoc& n : doc.named) {
    if (geometry && n.drawing_only) continue;
    if (!list.empty()) list += ", ";
    list += n.name;
  }
  std::string text = doc.name + (list.empty() ? " accepts no named parameters" : " accepts " + list);
  if (geometry) text += " in a GEOMETRY module";
  d.notes.push_back({at, std::move(text)});
}

// The edit that removes the named parameter at `i` (name '=' value) with
// its separator; false when the call would be left without an argument.
bool removal(const Tokens& tokens, std::ptrdiff_t i, FixEdit& fix) {
  if (i < 2 || tokens.kind(i + 1) != TK_EQ) return false;
  std::ptrdiff_t end = i + 2;  // the value runs to a ',' or ')' outside brackets
  int depth = 0;
  for (; end < tokens.size(); ++end) {
    const std::int16_t k = tokens.kind(end);
    if (k == TK_SEMICOLON || k == TK_EOF) return false;
    if (depth == 0 && (k == TK_COMMA || k == TK_RPAREN)) break;
    if (k == TK_LPAREN) ++depth;
    if (k == TK_RPAREN) --depth;
  }
  if (end >= tokens.size() || end == i + 2) return false;
  const std::int16_t before = tokens.kind(i - 1);
  if (before == TK_COMMA || (before == TK_COLON && tokens.kind(end) == TK_RPAREN)) {
    // ", NAME = value" or ": NAME = value" before ')': from the end of the
    // token before the separator.
    const TokenExtent& from = tokens[i - 2];
    const TokenExtent& last = tokens[end - 1];
    fix.range = {from.line, from.end_column, last.line, last.end_column};
  } else if ((before == TK_COLON || before == TK_LPAREN) && tokens.kind(end) == TK_COMMA &&
             end + 1 < tokens.size()) {
    // "NAME = value, " before the next one.
    const TokenExtent& next = tokens[end + 1];
    fix.range = {tokens[i].line, tokens[i].column, next.line, next.column};
  } else {
    return false;
  }
  fix.replacement.clear();
  return true;
}

// AN9182 Unknown named parameter.
void unknown_named(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  const std::string_view written = h.tokens.ident(i);
  RoutineDoc doc;
  if (written.empty() || !routine_of_named(h.tokens, i, doc)) return;
  Candidates c(h.names, h.module_type);
  for (const NamedParamDoc& n : doc.named)
    if (h.module_type != MODULE_TYPE_3D || !n.drawing_only) c.named(n.name);
  const SourceRange at = range_of(h.tokens[i]);
  suggest(d, at, c.nearest(written));
  accepted_named(h, d, doc, at);
}

// AN9402 not allowed in a GEOMETRY module, AN9412 not accepted by this
// routine: what it accepts, and the parameter removed.
void named_refused(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  RoutineDoc doc;
  if (h.tokens.ident(i).empty() || !routine_of_named(h.tokens, i, doc)) return;
  accepted_named(h, d, doc, range_of(h.tokens[i]));
  FixEdit fix;
  if (removal(h.tokens, i, fix)) d.fixes.push_back(std::move(fix));
}

// ---- Arguments ------------------------------------------------------------------------

// "<float>" as a declaration writes the type: FLOAT.
std::string type_word(std::string_view text) {
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>') text = text.substr(1, text.size() - 2);
  return lang_folded(text);
}

// AN9112 and AN9342 at the routine's name: the argument they are about.
void argument_mismatch(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  const std::string_view routine = h.tokens.ident(i);
  if (routine.empty() || h.tokens.kind(i + 1) != TK_LPAREN || d.context.size() < 2) return;
  if (lang_same_name(routine, "PART")) return;  // its module call's arguments count differently
  int wanted = 0;
  for (char c : d.context[0]) {
    if (c < '0' || c > '9' || wanted > 1000) return;
    wanted = wanted * 10 + (c - '0');
  }
  const std::ptrdiff_t close = h.tokens.closing(i + 1);
  int argument = 1;
  int depth = 0;
  std::ptrdiff_t first = -1;
  std::ptrdiff_t last = -1;
  for (std::ptrdiff_t k = i + 2; k < close; ++k) {
    const std::int16_t kind = h.tokens.kind(k);
    if (depth == 0 && (kind == TK_COMMA || kind == TK_COLON)) {
      if (argument == wanted || kind == TK_COLON) break;
      ++argument;
      continue;
    }
    if (kind == TK_LPAREN) ++depth;
    if (kind == TK_RPAREN) --depth;
    if (argument == wanted) {
      if (first < 0) first = k;
      last = k;
    }
  }
  if (first < 0) return;
  std::string text = "argument " + d.context[0] + ": the parameter ";
  if (d.code == "AN9342") {
    text += type_word(d.context[1]) == "VARIABLE" ? "takes a variable, which the routine stores into"
                                                  : "takes " + type_word(d.context[1]);
  } else {
    text += "takes " + type_word(d.context[1]);
  }
  d.notes.push_back({range_from_to(h.tokens[first], h.tokens[last]), std::move(text)});
}

// ---- Missing ';' ----------------------------------------------------------------------

// Tokens a statement or declaration can end with, and tokens that begin
// one: a ';' missing between two lines is certain when the line before
// ends with the one and the next begins with the other.
bool ends_phrase(std::int16_t k) {
  switch (k) {
    case TK_IDENT: case TK_RPAREN: case TK_INT_LIT: case TK_FLOAT_LIT: case TK_STRING_LIT:
    case TK_REF_LIT: case TK_ENDIF: case TK_ENDFOR:
      return true;
    default:
      return false;
  }
}

bool begins_statement(std::int16_t k) {
  switch (k) {
    case TK_IDENT: case TK_IF: case TK_FOR: case TK_GOTO: case TK_ENDIF: case TK_ENDFOR:
    case TK_ELSE: case TK_ELIF: case TK_ENDMODULE:
      return true;
    default:
      return false;
  }
}

bool begins_declaration(std::int16_t k) {
  switch (k) {
    case TK_INT: case TK_FLOAT: case TK_STRING: case TK_VECTOR: case TK_REF: case TK_FILE:
    case TK_CONSTANT: case TK_BEGINMODULE:
      return true;
    default:
      return false;
  }
}

void insert_semicolon(const HintContext& h, Diagnostic& d, std::ptrdiff_t i, bool declaration) {
  if (i < 1) return;
  const TokenExtent& before = h.tokens[i - 1];
  const std::int16_t k = h.tokens.kind(i);
  if (before.line >= h.tokens[i].line || !ends_phrase(before.kind)) return;
  if (declaration ? !begins_declaration(k) : !begins_statement(k)) return;
  const SourceRange at = place_after(before);
  d.notes.push_back({at, "line " + std::to_string(before.line) + " ends without ;"});
  d.fixes.push_back({at, ";"});
}

// AN9172 "%s expected" with ';'.
void semicolon_expected(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  if (d.context.size() == 1 && d.context[0] == ";") insert_semicolon(h, d, i, false);
}

// AN2032 ; expected after the parameter list, AN2142 , or ; expected.
void declaration_semicolon(const HintContext& h, Diagnostic& d, std::ptrdiff_t i) {
  insert_semicolon(h, d, i, true);
}

struct HintRule {
  std::string_view code;
  Rule rule;
};

constexpr std::array<HintRule, 20> HINT_RULES{{
    {"AN9022", undeclared_identifier},
    {"AN9242", not_a_variable},
    {"AN9202", statement_expected},
    {"AN2163", name_expected},
    {"AN2133", name_expected},
    {"AN9302", name_expected},
    {"AN9052", operand_expected},
    {"AN2102", duplicate_name},
    {"AN9212", duplicate_label},
    {"AN9352", duplicate_identity},
    {"AN9362", label_never_placed},
    {"AN9312", goto_not_label},
    {"AN9182", unknown_named},
    {"AN9402", named_refused},
    {"AN9412", named_refused},
    {"AN9112", argument_mismatch},
    {"AN9342", argument_mismatch},
    {"AN9172", semicolon_expected},
    {"AN2032", declaration_semicolon},
    {"AN2142", declaration_semicolon},
}};

}  // namespace

int hint_name_distance(std::string_view a, std::string_view b, int limit) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  if ((n > m ? n - m : m - n) > static_cast<std::size_t>(limit)) return limit + 1;
  // Three rows of the table: the swap of two neighbours looks two back.
  std::vector<int> two(m + 1), one(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) one[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = static_cast<int>(i);
    int least = row[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const int cost = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
      int v = std::min({one[j] + 1, row[j - 1] + 1, one[j - 1] + cost});
      if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
        v = std::min(v, two[j - 2] + 1);
      row[j] = v;
      least = std::min(least, v);
    }
    if (least > limit) return limit + 1;
    std::swap(two, one);
    std::swap(one, row);
  }
  return std::min(one[m], limit + 1);
}

int hint_near_distance(std::string_view written, std::string_view candidate) {
  if (written.empty() || candidate.empty()) return 0;
  const int d = hint_name_distance(written, candidate, 2);
  return d > 0 && d <= 2 && d < static_cast<int>(std::min(written.size(), candidate.size())) ? d : 0;
}

bool hint_names_near(std::string_view written, std::string_view candidate) {
  return hint_near_distance(written, candidate) != 0;
}

const CatalogueRow* builtin_routine(std::string_view name) {
  for (int g = 1; g <= ST_CATALOGUE_GROUPS; ++g)
    for (const CatalogueRow& row : st_catalogue_group(g))
      if ((row.cls == CatalogueKind::FUNC || row.cls == CatalogueKind::PROC) && lang_same_name(row.name, name)) return &row;
  return nullptr;
}

void add_hints(const TokenRecording& recording, const std::vector<DeclaredName>& names,
               std::uint8_t module_type, std::vector<Diagnostic>& diagnostics) {
  const Tokens tokens(recording);
  const HintContext h{tokens, names, module_type};
  for (Diagnostic& d : diagnostics) {
    const std::ptrdiff_t i = d.line > 0 ? tokens.at(d.line, d.column) : -1;
    for (const HintRule& r : HINT_RULES)
      if (r.code == d.code) r.rule(h, d, i);
  }
}

}  // namespace rzl
