// Type rules, the state of the module being compiled, and the statement
// identifiers.
//
// Types are descriptor addresses; the rules read descriptors through the
// symbol table. The unknown type 0 passes every rule, so one error does not
// breed others.

#include "analyser/types.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "analyser/analyser.h"
#include "analyser/recovery.h"
#include "eval/evaluator.h"
#include "scanner/tokens.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

struct PendingRef {
  std::int16_t id = 0;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// Everything the analyser keeps for the module being compiled.
struct AnalyserState {
  int module_attribute = AN_ATTR_LOCAL;
  std::uint32_t data_size = 0;  // wraps instead of overflowing
  // Defined # identifiers in order of definition, with a membership table
  // beside them (indexed by the 16-bit identifier) so that no check walks
  // the list.
  std::array<std::int16_t, AN_MAX_DEFINED_IDS> defined{};
  int defined_count = 0;
  std::array<bool, 65536> is_defined{};
  std::array<PendingRef, AN_MAX_PENDING_REFS> pending{};
  int pending_count = 0;
  int nesting = 0;  // nested phrases entered through an_nest_enter
  // AN9963 was reported since the nesting was last 0: further phrases of
  // the same outermost statement or expression are skipped silently.
  bool too_deep_reported = false;
};

AnalyserState state;

constexpr std::array<const char*, 9> kind_texts{
    "<anytype>", "<integer>", "<float>",  "<string>", "<vector>",
    "<reference>", "<file>",  "<bool>",   "<array>",
};

constexpr std::array<const char*, 4> mode_texts{
    "<variable>", "<constant>", "<expression>", "<default>"};

struct OperatorText {
  std::int16_t token;
  const char* text;
};
constexpr std::array<OperatorText, 11> operator_texts{{
    {TK_STAR, "*"},
    {TK_SLASH, "/"},
    {TK_PLUS, "+"},
    {TK_MINUS, "-"},
    {TK_POWER, "**"},
    {TK_EQ, "="},
    {TK_NE, "<>"},
    {TK_LT, "<"},
    {TK_GT, ">"},
    {TK_LE, "<="},
    {TK_GE, "<anyop>"},
}};

std::size_t id_slot(int id) { return static_cast<std::uint16_t>(id); }

// The kind classes of the operator table.
enum class Operand { unknown, number, string, vector, ref, other };

Operand classify(std::uint8_t kind) {
  switch (static_cast<TypeKind>(kind)) {
    case TypeKind::NONE: return Operand::unknown;
    case TypeKind::INT:
    case TypeKind::FLOAT: return Operand::number;
    case TypeKind::STRING: return Operand::string;
    case TypeKind::VECTOR: return Operand::vector;
    case TypeKind::REF: return Operand::ref;
    default: return Operand::other;  // FILE, BOOL, ARR: never operands
  }
}

bool is_relational(std::int16_t op) {
  return op == TK_EQ || op == TK_NE || op == TK_LT || op == TK_GT ||
         op == TK_LE || op == TK_GE;
}
bool is_equality(std::int16_t op) { return op == TK_EQ || op == TK_NE; }
bool is_additive(std::int16_t op) {
  return op == TK_PLUS || op == TK_MINUS || op == TK_STAR;
}

// The operator table. `ok` is false for a pair the operator does not take.
PmAddress binary_result(Operand l, std::uint8_t lk, std::int16_t op,
                        Operand r, std::uint8_t rk, bool& ok) {
  ok = true;
  if (l == Operand::other || r == Operand::other) {
    ok = false;
    return 0;
  }
  if (l == Operand::unknown || r == Operand::unknown) {
    // The unknown type takes whatever its partner could take.
    Operand known = (l == Operand::unknown) ? r : l;
    switch (known) {
      case Operand::unknown:
      case Operand::number: return 0;
      case Operand::string: ok = op == TK_PLUS || is_equality(op); return 0;
      case Operand::vector: ok = is_additive(op); return 0;
      case Operand::ref: ok = is_equality(op); return 0;
      default: ok = false; return 0;
    }
  }
  if (l == Operand::number && r == Operand::number) {
    if (is_relational(op)) return st_type_bool;
    if (op == TK_SLASH || op == TK_POWER) return st_type_float;
    if (is_additive(op)) {
      bool both_int = lk == static_cast<std::uint8_t>(TypeKind::INT) &&
                      rk == static_cast<std::uint8_t>(TypeKind::INT);
      return both_int ? st_type_int : st_type_float;
    }
  } else if ((l == Operand::number && r == Operand::vector) ||
             (l == Operand::vector && r == Operand::number)) {
    if (op == TK_STAR) return st_type_vector;  // scaling
  } else if (l == Operand::string && r == Operand::string) {
    if (is_equality(op)) return st_type_bool;
    if (op == TK_PLUS) return st_type_string;  // concatenation
  } else if (l == Operand::vector && r == Operand::vector) {
    if (op == TK_PLUS || op == TK_MINUS) return st_type_vector;
    if (op == TK_STAR) return st_type_float;  // scalar product
    if (is_equality(op)) return st_type_bool;
  } else if (l == Operand::ref && r == Operand::ref) {
    if (is_equality(op)) return st_type_bool;
  }
  ok = false;
  return 0;
}

// Appends `piece` to the NUL-terminated text in `text`, cutting at the end.
void append(TypeText& text, const char* piece) {
  std::size_t used = std::strlen(text.data());
  std::size_t room = text.size() - 1 - used;
  std::size_t n = std::strlen(piece);
  if (n > room) n = room;
  std::memcpy(text.data() + used, piece, n);
  text[used + n] = '\0';
}

}  // namespace

// ---- Tokens and module state ----------------------------------------------------

void an_advance() { an_token = as_advance(); }

namespace {
std::vector<DeclarationNote>* g_declaration_notes = nullptr;
}  // namespace

void an_note_declarations(std::vector<DeclarationNote>* notes) { g_declaration_notes = notes; }

void an_note_declaration(PmAddress entry, std::int16_t identity, std::int32_t line,
                         std::int32_t column) {
  if (g_declaration_notes != nullptr)
    g_declaration_notes->push_back(DeclarationNote{entry, identity, line, column});
}

bool an_test_next(std::int16_t kind) {
  if (an_token->kind != kind) return false;
  an_advance();
  return true;
}

void an_set_module_attribute(int attribute) { state.module_attribute = attribute; }
int an_module_attribute() { return state.module_attribute; }
void an_set_module_type(int module_type) { in_set_module_type(module_type); }
int an_module_type() { return in_module_type(); }

void an_set_data_size(std::int32_t size) {
  state.data_size = static_cast<std::uint32_t>(size);
}
std::int32_t an_data_size() { return static_cast<std::int32_t>(state.data_size); }

// ---- Nesting depth ---------------------------------------------------------------

namespace {

bool opens(std::int16_t kind, AnNest nest) {
  return nest == AnNest::expression ? kind == TK_LPAREN : kind == TK_IF || kind == TK_FOR;
}

bool closes(std::int16_t kind, AnNest nest) {
  return nest == AnNest::expression ? kind == TK_RPAREN : kind == TK_ENDIF || kind == TK_ENDFOR;
}

// Skips the phrase that starts at the current token without parsing it:
// up to a member of S outside every bracket the phrase opens. An
// expression never holds a ';', so an expression's skip also stops there,
// even inside parentheses left open. A statement's first token (IF, FOR) is
// always taken, so the skip makes progress.
bool skip_nested_phrase(AnNest nest, const TokenSet& S) {
  int open = 0;
  bool skipped = false;
  while (!an_at(TK_EOF)) {
    const bool first = !skipped;
    if (open == 0 && an_token_in_set(S) && !(first && nest == AnNest::statement)) break;
    if (nest == AnNest::expression && an_at(TK_SEMICOLON)) break;
    if (opens(an_token->kind, nest)) {
      ++open;
    } else if (closes(an_token->kind, nest) && open > 0) {
      --open;
    }
    an_advance();
    skipped = true;
  }
  return skipped;
}

}  // namespace

bool an_nest_enter(AnNest nest, const TokenSet& S) {
  if (state.nesting < AN_MAX_NESTING) {
    ++state.nesting;
    return true;
  }
  const bool report = !state.too_deep_reported;
  if (report) {
    const std::string limit = std::to_string(AN_MAX_NESTING);
    an_error("AN9963", limit, nullptr, an_token->line, an_token->column);
    state.too_deep_reported = true;
  }
  // Marks where parsing resumes, as a skip of an_error does.
  if (skip_nested_phrase(nest, S) && report)
    an_error("AN9991", "", nullptr, an_token->line, an_token->column);
  return false;
}

void an_nest_leave() {
  if (state.nesting > 0) --state.nesting;
  if (state.nesting == 0) state.too_deep_reported = false;
}

int an_nesting() { return state.nesting; }

void an_nest_reset() {
  state.nesting = 0;
  state.too_deep_reported = false;
}

// ---- Type rules -------------------------------------------------------------------

std::uint8_t an_type_kind(PmAddress type) {
  if (type == 0) return 0;
  // The shared basic types that st_init makes, known without reading them.
  if (type == st_type_int) return static_cast<std::uint8_t>(TypeKind::INT);
  if (type == st_type_float) return static_cast<std::uint8_t>(TypeKind::FLOAT);
  if (type == st_type_vector) return static_cast<std::uint8_t>(TypeKind::VECTOR);
  if (type == st_type_string) return static_cast<std::uint8_t>(TypeKind::STRING);
  TypeDescriptor d;
  if (st_get_type(type, d) != 0) return 0;
  return static_cast<std::uint8_t>(d.kind);
}

bool an_type_equal(PmAddress a, PmAddress b) {
  for (;;) {
    if (a == b || a == 0 || b == 0) return true;
    TypeDescriptor da, db;
    if (st_get_type(a, da) != 0 || st_get_type(b, db) != 0) return true;
    if (da.kind == TypeKind::STRING && db.kind == TypeKind::STRING) return true;
    if (da.kind != TypeKind::ARR || db.kind != TypeKind::ARR) return false;
    ArrayBounds ba, bb;
    if (st_get_bounds(da.bounds, ba) != 0 || st_get_bounds(db.bounds, bb) != 0)
      return true;
    int extent_a = ba.high - ba.low;
    int extent_b = bb.high - bb.low;
    // A negative extent is an open array: it matches any extent.
    if (extent_a != extent_b && extent_a >= 0 && extent_b >= 0) return false;
    a = ba.element;
    b = bb.element;
  }
}

bool an_type_assignable(PmAddress target, PmAddress source) {
  if (an_type_equal(target, source)) return true;
  return an_type_kind(target) == static_cast<std::uint8_t>(TypeKind::FLOAT) &&
         an_type_kind(source) == static_cast<std::uint8_t>(TypeKind::INT);
}

void an_type_text(PmAddress type, TypeText& text) {
  TypeText dims{};
  bool is_array = false;
  std::uint8_t kind = an_type_kind(type);
  while (kind == static_cast<std::uint8_t>(TypeKind::ARR)) {
    TypeDescriptor d;
    ArrayBounds b;
    st_get_type(type, d);
    if (st_get_bounds(d.bounds, b) != 0) break;
    int count = b.high - b.low + 1;
    std::array<char, 16> piece{};
    if (count > 0)
      std::snprintf(piece.data(), piece.size(), "%d", count);
    else
      std::snprintf(piece.data(), piece.size(), "?");
    if (is_array) append(dims, "*");
    append(dims, piece.data());
    is_array = true;
    type = b.element;
    kind = an_type_kind(type);
  }
  text[0] = '\0';
  append(text, kind_texts[kind < kind_texts.size() ? kind : 0]);
  if (is_array) {
    append(text, "(");
    append(text, dims.data());
    append(text, ")");
  }
}

std::string an_type_pair_text(PmAddress expected, PmAddress found) {
  TypeText a{};
  TypeText b{};
  an_type_text(expected, a);
  an_type_text(found, b);
  std::string context = a.data();
  context += CONTEXT_SEPARATOR;
  context += b.data();
  return context;
}

const char* an_mode_text(std::uint8_t mode) {
  return mode < mode_texts.size() ? mode_texts[mode] : "";
}

const char* an_operator_text(std::int16_t op_token) {
  for (const auto& entry : operator_texts)
    if (entry.token == op_token) return entry.text;
  return "";
}

void an_binary_type(int line, int column, std::int16_t op_token,
                    const ExprInfo& left, const ExprInfo& right,
                    ExprInfo& result) {
  std::uint8_t lk = an_type_kind(left.type);
  std::uint8_t rk = an_type_kind(right.type);
  bool ok = true;
  ExprInfo out;
  out.mode = (left.mode == MODE_CONSTANT && right.mode == MODE_CONSTANT)
                 ? MODE_CONSTANT
                 : MODE_EXPRESSION;
  out.type = binary_result(classify(lk), lk, op_token, classify(rk), rk, ok);
  if (!ok) {
    TypeText lt, rt;
    an_type_text(left.type, lt);
    an_type_text(right.type, rt);
    std::array<char, 3 * AN_TYPE_TEXT_SIZE> context{};
    std::snprintf(context.data(), context.size(), "%s\x04%s\x04%s", lt.data(),
                  an_operator_text(op_token), rt.data());
    an_error("AN9012", context.data(), nullptr, line, column);
    out.type = 0;
  }
  result = out;
}

void an_unary_type(int line, int column, std::int16_t op_token,
                   const ExprInfo& operand, ExprInfo& result) {
  ExprInfo out;
  out.mode = operand.mode == MODE_CONSTANT ? MODE_CONSTANT : MODE_EXPRESSION;
  out.type = operand.type;
  Operand o = classify(an_type_kind(operand.type));
  bool sign = op_token == TK_PLUS || op_token == TK_MINUS;
  bool ok = sign && (o == Operand::unknown || o == Operand::number ||
                     o == Operand::vector);
  if (!ok) {
    TypeText t;
    an_type_text(operand.type, t);
    std::array<char, 2 * AN_TYPE_TEXT_SIZE> context{};
    std::snprintf(context.data(), context.size(), "%s\x04%s",
                  an_operator_text(op_token), t.data());
    an_error("AN9002", context.data(), nullptr, line, column);
    out.type = 0;
  }
  result = out;
}

// ---- Statement identifiers ----------------------------------------------------------

void an_register_id(int line, int column, int id) {
  if (state.is_defined[id_slot(id)]) {
    an_error("AN9352", "", nullptr, line, column);
    return;
  }
  if (state.defined_count >= AN_MAX_DEFINED_IDS) return;  // full: silently
  state.defined[state.defined_count++] = static_cast<std::int16_t>(id);
  state.is_defined[id_slot(id)] = true;
}

void an_refer_id(int line, int column, int id) {
  if (state.is_defined[id_slot(id)]) return;
  if (state.pending_count >= AN_MAX_PENDING_REFS) return;
  state.pending[state.pending_count++] = {static_cast<std::int16_t>(id), line, column};
}

bool an_id_defined(int id) { return state.is_defined[id_slot(id)]; }

int an_pending_ref_count() { return state.pending_count; }

void an_pending_ref(int index, int& id, int& line, int& column) {
  if (index < 0 || index >= state.pending_count) {
    id = line = column = 0;
    return;
  }
  const PendingRef& p = state.pending[index];
  id = p.id;
  line = p.line;
  column = p.column;
}

void an_clear_ids() {
  // Only the identifiers actually defined are unmarked: linear in the
  // module, not in the capacity.
  for (int k = 0; k < state.defined_count; ++k)
    state.is_defined[id_slot(state.defined[k])] = false;
  state.defined_count = 0;
  state.pending_count = 0;
}

}  // namespace rzl
