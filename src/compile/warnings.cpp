// The warnings of a module without errors, from its tokens, declared names
// and their uses. Each use of a variable is read from the tokens around it
// as a store (an assignment's target, a FOR loop's variable), an argument
// (which the routine may read and may store into), or a read.
#include "compile/warnings.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "compile/hints.h"
#include "compile/line_starts.h"
#include "compile/token_view.h"
#include "diag/errlog.h"
#include "lang/catalogue.h"
#include "lang/letters.h"

namespace rzl {

namespace {

enum Warning : std::size_t {
  W_UNUSED_VARIABLE,
  W_UNUSED_CONSTANT,
  W_UNUSED_PARAMETER,
  W_UNREAD,
  W_UNASSIGNED,
  W_OVERWRITTEN,
  W_UNREACHABLE,
  W_EMPTY_LOOP,
  W_CONSTANT_CONDITION,
  W_SELF_ASSIGNMENT,
  W_SHADOWED,
  W_UNUSED_SUPPRESSION,
};

class Warner {
 public:
  Warner(WarningSet enabled, const TokenRecording& rec, std::string_view text,
         const std::vector<DeclaredName>& names)
      : enabled_(enabled), tokens_(rec), text_(text), names_(names), lines_(text) {
    // Names by their folded spelling (a name is declared once; #n
    // identities are never looked up by spelling).
    by_name_.reserve(names.size());
    for (const DeclaredName& d : names)
      if (d.kind != NameKind::identity) by_name_.emplace(lang_folded(d.name), &d);
  }

  bool on(Warning w) const { return (enabled_ & (WarningSet{1} << w)) != 0; }

  // Keeps a warning found; the suppressions decide which are logged.
  void warn(Warning w, std::int32_t line, std::int32_t column, const std::string& context) {
    if (!on(w)) return;
    found_.push_back({w, line, column, context});
  }

  struct Found {
    std::size_t warning;
    std::int32_t line;
    std::int32_t column;
    std::string context;
  };
  std::vector<Found>& found() { return found_; }
  std::string_view text() const { return text_; }

  // Logs one warning.
  void log(const Found& f) {
    er_log(f.line, f.column, WARNINGS[f.warning].code, f.context);
    ++count_;
  }
  void warn_at(Warning w, std::ptrdiff_t i, const std::string& context) {
    warn(w, tokens_[i].line, tokens_[i].column, context);
  }

  int count() const { return count_; }
  const Tokens& tokens() const { return tokens_; }
  const std::vector<DeclaredName>& names() const { return names_; }

  // Whether token `i` begins a statement: it follows the end of one, the
  // start of a statement list, or a label.
  bool starts_statement(std::ptrdiff_t i) const {
    switch (tokens_.kind(i - 1)) {
      case TK_SEMICOLON: case TK_THEN: case TK_ELSE: case TK_DO: case TK_BEGINMODULE:
        return true;
      case TK_COLON:
        return tokens_.kind(i - 2) == TK_IDENT && starts_statement(i - 2);
      default:
        return false;
    }
  }

  // The token after the name at `i` with its index list and component.
  std::ptrdiff_t after_variable(std::ptrdiff_t i) const {
    std::ptrdiff_t j = i + 1;
    if (tokens_.kind(j) == TK_LPAREN) j = tokens_.closing(j) + 1;
    if (tokens_.kind(j) == TK_POINT) j += 2;
    return j;
  }

  // The end of the statement that begins at `i`: its ';' (statements
  // inside IF and FOR are not looked into; they are never asked for).
  std::ptrdiff_t statement_end(std::ptrdiff_t i) const {
    while (i < tokens_.size() && tokens_.kind(i) != TK_SEMICOLON && tokens_.kind(i) != TK_EOF) ++i;
    return i;
  }

  // A declared name of `kind` spelt as the identifier at `i`, or nullptr.
  const DeclaredName* declared(std::ptrdiff_t i, NameKind kind) const {
    const std::string_view written = tokens_.ident(i);
    if (written.empty()) return nullptr;
    const auto at = by_name_.find(lang_folded(written));
    return at != by_name_.end() && at->second->kind == kind ? at->second : nullptr;
  }

  // The value of an INT constant: a literal with an optional sign, or a
  // declared INT constant, from `i` up to (not including) `end`.
  bool int_value(std::ptrdiff_t i, std::ptrdiff_t end, long long& value) const {
    bool negative = false;
    if (i < end && (tokens_.kind(i) == TK_MINUS || tokens_.kind(i) == TK_PLUS)) {
      negative = tokens_.kind(i) == TK_MINUS;
      ++i;
    }
    if (i + 1 != end) return false;
    std::string digits;
    if (tokens_.kind(i) == TK_INT_LIT) {
      digits = std::string(literal(i));
    } else if (const DeclaredName* c = declared(i, NameKind::constant); c != nullptr && c->type == "INT") {
      digits = c->value;
    } else {
      return false;
    }
    if (!digits.empty() && digits[0] == '-') {
      negative = !negative;
      digits.erase(0, 1);
    }
    if (digits.empty() || digits.size() > 12) return false;
    value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    return true;
  }

 private:
  std::string_view literal(std::ptrdiff_t i) const {
    const TokenExtent& t = tokens_[i];
    return lines_.span(t.line, t.column, t.end_column);
  }

  WarningSet enabled_;
  Tokens tokens_;
  std::string_view text_;
  const std::vector<DeclaredName>& names_;
  LineStarts lines_;

  std::unordered_map<std::string, const DeclaredName*> by_name_;
  std::vector<Found> found_;
  int count_ = 0;
};

// ---- Names and their uses -------------------------------------------------------------

enum class UseKind { read, store, loop, argument };

UseKind use_kind(const Warner& w, std::ptrdiff_t i) {
  const Tokens& t = w.tokens();
  if (t.kind(i - 1) == TK_FOR) return UseKind::loop;
  const std::ptrdiff_t after = w.after_variable(i);
  if (t.kind(after) == TK_ASSIGN && w.starts_statement(i)) return UseKind::store;
  // A whole argument of a call (or an index: read as an argument too, which
  // only ever means fewer warnings).
  const std::int16_t before = t.kind(i - 1);
  const std::int16_t next = t.kind(after);
  if ((before == TK_LPAREN || before == TK_COMMA) && (next == TK_COMMA || next == TK_RPAREN || next == TK_COLON)) {
    const std::ptrdiff_t open = t.enclosing_open(i);
    if (open > 0 && t.kind(open - 1) == TK_IDENT) return UseKind::argument;
  }
  return UseKind::read;
}

bool is_builtin(std::string_view name) {
  return lang_predefined(name) != nullptr || builtin_routine(name) != nullptr;
}

void name_warnings(Warner& w, const std::vector<NameUse>& uses) {
  const std::vector<DeclaredName>& names = w.names();
  struct Counts {
    int reads = 0, stores = 0, loops = 0, arguments = 0;
    std::ptrdiff_t first_read = -1;
  };
  std::vector<Counts> counts(names.size());
  for (const NameUse& u : uses) {
    if (u.declared < 0 || static_cast<std::size_t>(u.declared) >= names.size()) continue;
    const std::ptrdiff_t i = w.tokens().at(u.line, u.column);
    Counts& c = counts[static_cast<std::size_t>(u.declared)];
    if (i < 0) {
      ++c.arguments;  // not found among the tokens: counted as anything
      continue;
    }
    switch (use_kind(w, i)) {
      case UseKind::read:
        if (c.first_read < 0) c.first_read = i;
        ++c.reads;
        break;
      case UseKind::store: ++c.stores; break;
      case UseKind::loop: ++c.loops; break;
      case UseKind::argument: ++c.arguments; break;
    }
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    const DeclaredName& d = names[k];
    const Counts& c = counts[k];
    const int all = c.reads + c.stores + c.loops + c.arguments;
    switch (d.kind) {
      case NameKind::variable:
        if (all == 0) {
          w.warn(W_UNUSED_VARIABLE, d.line, d.column, d.name);
        } else if (c.reads == 0 && c.arguments == 0 && c.loops == 0) {
          w.warn(W_UNREAD, d.line, d.column, d.name);
        } else if (c.stores == 0 && c.arguments == 0 && c.loops == 0 && c.first_read >= 0) {
          w.warn_at(W_UNASSIGNED, c.first_read, d.name);
        }
        break;
      case NameKind::constant:
        if (all == 0) w.warn(W_UNUSED_CONSTANT, d.line, d.column, d.name);
        break;
      case NameKind::parameter:
        if (all == 0) w.warn(W_UNUSED_PARAMETER, d.line, d.column, d.name);
        break;
      default:
        break;
    }
    if (d.kind != NameKind::module && d.kind != NameKind::identity && is_builtin(d.name))
      w.warn(W_SHADOWED, d.line, d.column, d.name);
  }
}

// ---- Statements -----------------------------------------------------------------------

// After `GOTO name;` up to the next label: the first statement found.
void unreachable(Warner& w, std::ptrdiff_t g) {
  const Tokens& t = w.tokens();
  if (t.kind(g + 1) != TK_IDENT || t.kind(g + 2) != TK_SEMICOLON) return;
  std::ptrdiff_t k = g + 3;
  while (t.kind(k) == TK_SEMICOLON) ++k;
  switch (t.kind(k)) {
    case TK_IDENT:
      if (t.kind(k + 1) == TK_COLON) return;  // a label: reachable by a GOTO
      break;
    case TK_IF: case TK_FOR: case TK_GOTO:
      break;
    default:
      return;  // the end of the statement list
  }
  w.warn_at(W_UNREACHABLE, k, "");
}

// `v := e1; v := e2;` with e2 not reading v: the first value is never read.
void overwritten(Warner& w, std::ptrdiff_t i) {
  const Tokens& t = w.tokens();
  if (t.kind(i) != TK_IDENT || t.kind(i + 1) != TK_ASSIGN || !w.starts_statement(i)) return;
  if (w.declared(i, NameKind::variable) == nullptr) return;
  const std::ptrdiff_t end = w.statement_end(i + 2);
  const std::ptrdiff_t next = end + 1;
  if (t.kind(end) != TK_SEMICOLON || t.kind(next + 1) != TK_ASSIGN || !lang_same_name(t.ident(next), t.ident(i)))
    return;
  const std::ptrdiff_t next_end = w.statement_end(next + 2);
  for (std::ptrdiff_t k = next + 2; k < next_end; ++k)
    if (lang_same_name(t.ident(k), t.ident(i))) return;
  w.warn_at(W_OVERWRITTEN, i, std::string(t.ident(i)));
}

// `v := v;`
void self_assignment(Warner& w, std::ptrdiff_t i) {
  const Tokens& t = w.tokens();
  if (t.kind(i) != TK_IDENT || t.kind(i + 1) != TK_ASSIGN || t.kind(i + 3) != TK_SEMICOLON) return;
  if (!w.starts_statement(i) || !lang_same_name(t.ident(i), t.ident(i + 2))) return;
  w.warn_at(W_SELF_ASSIGNMENT, i, std::string(t.ident(i)));
}

// FOR v := a TO b [STEP s] DO with constant a, b and s whose range is empty
// (a loop without STEP counts up by one).
void empty_loop(Warner& w, std::ptrdiff_t f) {
  const Tokens& t = w.tokens();
  if (t.kind(f + 1) != TK_IDENT || t.kind(f + 2) != TK_ASSIGN) return;
  std::ptrdiff_t to = f + 3;
  while (to < t.size() && t.kind(to) != TK_TO && t.kind(to) != TK_SEMICOLON) ++to;
  std::ptrdiff_t end = to + 1;
  while (end < t.size() && t.kind(end) != TK_STEP && t.kind(end) != TK_DO && t.kind(end) != TK_SEMICOLON) ++end;
  if (t.kind(to) != TK_TO) return;
  long long start = 0;
  long long stop = 0;
  long long step = 1;
  if (!w.int_value(f + 3, to, start) || !w.int_value(to + 1, end, stop)) return;
  if (t.kind(end) == TK_STEP) {
    std::ptrdiff_t doo = end + 1;
    while (doo < t.size() && t.kind(doo) != TK_DO && t.kind(doo) != TK_SEMICOLON) ++doo;
    if (t.kind(doo) != TK_DO || !w.int_value(end + 1, doo, step)) return;
  } else if (t.kind(end) != TK_DO) {
    return;
  }
  if ((step > 0 && start > stop) || (step < 0 && start < stop)) w.warn_at(W_EMPTY_LOOP, f, "");
}

// IF/ELIF whose condition holds literals, constants and operators only.
void constant_condition(Warner& w, std::ptrdiff_t c) {
  const Tokens& t = w.tokens();
  std::ptrdiff_t k = c + 1;
  for (; k < t.size() && t.kind(k) != TK_THEN; ++k) {
    switch (t.kind(k)) {
      case TK_INT_LIT: case TK_FLOAT_LIT: case TK_STRING_LIT: case TK_PLUS: case TK_MINUS: case TK_STAR:
      case TK_SLASH: case TK_POWER: case TK_EQ: case TK_NE: case TK_LT: case TK_GT: case TK_LE: case TK_GE:
      case TK_LPAREN: case TK_RPAREN: case TK_AND: case TK_OR: case TK_NOT:
        continue;
      case TK_IDENT:
        if (w.declared(k, NameKind::constant) != nullptr) continue;
        return;
      default:
        return;
    }
  }
  if (t.kind(k) == TK_THEN && k > c + 1) w.warn_at(W_CONSTANT_CONDITION, c + 1, "");
}

// ---- Suppressions ---------------------------------------------------------------------

// A comment "! rzl: ignore NAME[,NAME]" (the line it ends, or on a line of
// its own the next statement or declaration), "! rzl: ignore-begin
// NAME[,NAME]" ... "! rzl: ignore-end" (the lines between).
struct Suppression {
  std::int32_t line = 0;      // of the comment
  std::int32_t column = 0;    // of its '!'
  std::int32_t first = 0;     // the lines it silences
  std::int32_t last = 0;
  WarningSet names = 0;       // 0 with a name that is no warning's
  bool used = false;
};

// The comment of a line: from its '!' outside a string, or npos.
std::size_t comment_start(std::string_view line) {
  bool in_string = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') in_string = !in_string;  // a doubled quote toggles twice
    if (line[i] == '!' && !in_string) return i;
  }
  return std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

WarningSet names_of(std::string_view list) {
  WarningSet set = 0;
  while (true) {
    const std::size_t comma = list.find(',');
    const WarningSet bit = warning_bit(trimmed(list.substr(0, comma)));
    if (bit == 0) return 0;
    set |= bit;
    if (comma == std::string_view::npos) return set;
    list = list.substr(comma + 1);
  }
}

// The last line of the statement or declaration that begins with the
// first token on a line after `line`: up to its ';', an IF or FOR up to the
// ';' after its ENDIF or ENDFOR.
std::int32_t next_phrase_end(const Tokens& t, std::int32_t line, std::int32_t& first) {
  std::ptrdiff_t lo = 0;  // the first token on a later line
  std::ptrdiff_t hi = t.size();
  while (lo < hi) {
    const std::ptrdiff_t mid = lo + (hi - lo) / 2;
    if (t[mid].line <= line) lo = mid + 1; else hi = mid;
  }
  std::ptrdiff_t i = lo;
  if (i >= t.size()) return 0;
  first = t[i].line;
  int depth = 0;
  for (; i < t.size(); ++i) {
    const std::int16_t k = t.kind(i);
    if (k == TK_IF || k == TK_FOR) ++depth;
    if ((k == TK_ENDIF || k == TK_ENDFOR) && depth > 0) --depth;
    if ((k == TK_SEMICOLON || k == TK_BEGINMODULE) && depth == 0) return t[i].line;
  }
  return t[t.size() - 1].line;
}

std::vector<Suppression> suppressions(const Tokens& t, std::string_view text) {
  constexpr std::string_view PREFIX = "rzl:";
  std::vector<Suppression> all;
  std::vector<std::size_t> open;  // ignore-begin not yet ended
  std::int32_t number = 0;
  for (std::size_t from = 0; from <= text.size(); ++number) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(from, end - from);
    from = end + 1;
    const std::size_t bang = comment_start(line);
    if (bang == std::string_view::npos) continue;
    std::string_view c = trimmed(line.substr(bang + 1));
    if (c.substr(0, PREFIX.size()) != PREFIX) continue;
    c = trimmed(c.substr(PREFIX.size()));
    const std::size_t blank = c.find_first_of(" \t");
    const std::string_view verb = c.substr(0, blank);
    const std::string_view list = blank == std::string_view::npos ? std::string_view() : trimmed(c.substr(blank));
    Suppression s;
    s.line = number + 1;
    s.column = static_cast<std::int32_t>(bang + 1);
    if (verb == "ignore-end") {
      if (!open.empty()) {
        all[open.back()].last = s.line;
        open.pop_back();
      }
      continue;
    }
    if (verb != "ignore" && verb != "ignore-begin") continue;
    s.names = names_of(list);
    if (verb == "ignore-begin") {
      s.first = s.line;
      s.last = INT32_MAX;  // to the end when never ended
      open.push_back(all.size());
    } else if (!trimmed(line.substr(0, bang)).empty()) {
      s.first = s.last = s.line;
    } else {
      s.last = next_phrase_end(t, s.line, s.first);
    }
    all.push_back(s);
  }
  return all;
}

}  // namespace

WarningSet warning_bit(std::string_view name) {
  for (std::size_t i = 0; i < WARNINGS.size(); ++i)
    if (WARNINGS[i].name == name) return WarningSet{1} << i;
  return 0;
}

int log_warnings(WarningSet enabled, const TokenRecording& tokens, std::string_view text,
                 const std::vector<DeclaredName>& names, const std::vector<NameUse>& uses) {
  Warner w(enabled, tokens, text, names);
  name_warnings(w, uses);
  const Tokens& t = w.tokens();
  for (std::ptrdiff_t i = 0; i < t.size(); ++i) {
    switch (t.kind(i)) {
      case TK_GOTO: unreachable(w, i); break;
      case TK_FOR: empty_loop(w, i); break;
      case TK_IF: case TK_ELIF: constant_condition(w, i); break;
      case TK_IDENT:
        if (w.on(W_OVERWRITTEN)) overwritten(w, i);
        if (w.on(W_SELF_ASSIGNMENT)) self_assignment(w, i);
        break;
      default: break;
    }
  }
  // The warnings in line order against the suppressions in force on each
  // line: those begun by then and not yet over.
  std::vector<Suppression> silencing = suppressions(t, w.text());
  std::vector<std::size_t> by_first(silencing.size());
  for (std::size_t k = 0; k < by_first.size(); ++k) by_first[k] = k;
  std::sort(by_first.begin(), by_first.end(),
            [&](std::size_t a, std::size_t b) { return silencing[a].first < silencing[b].first; });
  std::vector<Warner::Found>& found = w.found();
  std::stable_sort(found.begin(), found.end(),
                   [](const Warner::Found& a, const Warner::Found& b) { return a.line < b.line; });
  std::vector<std::size_t> active;
  std::size_t next = 0;
  for (const Warner::Found& f : found) {
    while (next < by_first.size() && silencing[by_first[next]].first <= f.line) active.push_back(by_first[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [&](std::size_t k) { return silencing[k].last < f.line; }),
                 active.end());
    bool silenced = false;
    for (const std::size_t k : active) {
      if ((silencing[k].names & (WarningSet{1} << f.warning)) == 0) continue;
      silencing[k].used = true;
      silenced = true;
    }
    if (!silenced) w.log(f);
  }
  if (w.on(W_UNUSED_SUPPRESSION)) {
    for (const Suppression& s : silencing)
      if (!s.used) w.log({W_UNUSED_SUPPRESSION, s.line, s.column, ""});
  }
  return w.count();
}

}  // namespace rzl
