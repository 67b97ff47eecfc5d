// Expressions: one rule per precedence level, from the loosest binding to
// the tightest. Every rule builds its phrase's tree and computes its
// ExprInfo (type and mode); the operator types come from the type rules.
//
// Conditions (comparisons, AND, OR, NOT) are parsed by the statement rules;
// an expression itself contains no relational or logical operator.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analyser/analyser.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

struct Position {
  std::int32_t line;
  std::int32_t column;
};

Position here() { return {an_token->line, an_token->column}; }

void report(const char* code, std::string_view context, Position at) {
  an_error(code, context, nullptr, at.line, at.column);
}

// The set S plus one kind.
TokenSet with(const TokenSet& S, int kind) {
  TokenSet out;
  an_make_set(out, &S, 1, kind);
  return out;
}

std::uint8_t operator_code(std::int16_t token) {
  switch (token) {
    case TK_PLUS: return OP_PLUS;
    case TK_MINUS: return OP_MINUS;
    case TK_STAR: return OP_MUL;
    case TK_SLASH: return OP_DIV;
    default: return OP_POW;
  }
}

// One left-associative binary level: operand {op operand}.
using Level = void (*)(PmAddress&, ExprInfo&, const TokenSet&);

void binary_level(PmAddress& node, ExprInfo& info, const TokenSet& S,
                  Level operand, std::int16_t op1, std::int16_t op2) {
  while (an_at(op1) || an_at(op2)) {
    std::int16_t op = an_token->kind;
    Position at = here();
    an_advance();
    PmAddress right = 0;
    ExprInfo right_info;
    operand(right, right_info, S);
    an_binary_type(at.line, at.column, op, info, right_info, info);
    pm_create_bin_expr(operator_code(op), node, right, node);
  }
}

// The parts of a reference literal; kept between calls so that a long chain
// grows it once instead of allocating on every literal.
std::vector<RefPair>& ref_parts() {
  static std::vector<RefPair> parts;
  return parts;
}

int component_code(std::string_view name) {
  if (name.size() != 1) return 0;
  switch (name[0]) {
    case 'x': case 'X': return COMP_X;
    case 'y': case 'Y': return COMP_Y;
    case 'z': case 'Z': return COMP_Z;
    default: return 0;
  }
}

// Applies the written indices to the variable's type: each index takes one
// array level. Reports non-INT indices and indices beyond the dimensions.
PmAddress apply_indices(PmAddress type, std::span<const ExprInfo> infos,
                        int count, Position name_at) {
  int used = 0;
  while (used < count && an_type_kind(type) == static_cast<std::uint8_t>(TypeKind::ARR)) {
    TypeDescriptor d;
    ArrayBounds b;
    st_get_type(type, d);
    st_get_bounds(d.bounds, b);
    type = b.element;
    // Only the indices that have a record are checked (see an_index_list).
    if (used < static_cast<int>(infos.size()) &&
        !an_type_equal(infos[used].type, st_type_int)) {
      TypeText text;
      an_type_text(infos[used].type, text);
      std::array<char, AN_TYPE_TEXT_SIZE + 16> context{};
      std::snprintf(context.data(), context.size(), "%d\x04%s", used + 1,
                    text.data());
      report("AN9132", context.data(), name_at);
    }
    ++used;
  }
  if (used < count) {
    std::array<char, 32> context{};
    std::snprintf(context.data(), context.size(), "%d\x04%d", used, count);
    report("AN9142", context.data(), name_at);
    return 0;
  }
  return type;
}

}  // namespace

// expression -> ['+'|'-'] term {('+'|'-') term}
void an_expression(PmAddress& node, ExprInfo& info, const TokenSet& S) {
  node = 0;
  info = ExprInfo{0, MODE_VARIABLE};
  if (!an_nest_enter(AnNest::expression, S)) return;  // skipped: too deep
  bool negate = false;
  Position sign_at{};
  if (an_at(TK_PLUS)) {
    an_advance();
  } else if (an_at(TK_MINUS)) {
    sign_at = here();
    negate = true;
    an_advance();
  }
  an_term(node, info, S);
  if (negate) {  // the sign applies to the first term only
    pm_create_unary_expr(OP_MINUS, node, node);
    an_unary_type(sign_at.line, sign_at.column, TK_MINUS, info, info);
  }
  binary_level(node, info, S, an_term, TK_PLUS, TK_MINUS);
  an_nest_leave();
}

// term -> factor {('*'|'/') factor}
void an_term(PmAddress& node, ExprInfo& info, const TokenSet& S) {
  an_factor(node, info, S);
  binary_level(node, info, S, an_factor, TK_STAR, TK_SLASH);
}

// factor -> primary {'**' primary}   ('**' associates to the left too)
void an_factor(PmAddress& node, ExprInfo& info, const TokenSet& S) {
  an_primary(node, info, S);
  binary_level(node, info, S, an_primary, TK_POWER, TK_POWER);
}

// primary -> '(' expression ')' | literal | ref_literal | variable
//          | const_name | function_call
void an_primary(PmAddress& node, ExprInfo& info, const TokenSet& S) {
  node = 0;
  info = ExprInfo{0, MODE_VARIABLE};
  switch (an_token->kind) {
    case TK_LPAREN: {
      an_advance();
      an_expression(node, info, with(S, TK_RPAREN));  // keeps its own mode
      if (!an_test_next(TK_RPAREN)) report("AN9172", ")", here());
      return;
    }
    case TK_STRING_LIT:
    case TK_INT_LIT:
    case TK_FLOAT_LIT:
      anlitc(node, info, S);
      return;
    case TK_REF_LIT:
      an_ref_literal(node, info, S);
      return;
    case TK_IDENT: {
      SymClass cls = SymClass::NONE;
      PmAddress entry = 0;
      st_lookup(an_token->text, cls, entry);
      switch (cls) {
        case SymClass::VAR: an_variable(entry, node, info, S); return;
        case SymClass::CONST: an_const_name(entry, node, info, S); return;
        case SymClass::FUNC: an_function_call(entry, node, info, S); return;
        case SymClass::NONE:
          report("AN9022", an_token->text, here());
          break;
        default:  // LABEL, PROC, MOD
          report("AN9092", an_token->text, here());
          break;
      }
      an_advance();
      return;
    }
    default:
      an_error("AN9052", "", &S, an_token->line, an_token->column);
      return;
  }
}

// literal -> STRINGLIT | INTLIT | FLOATLIT
void anlitc(PmAddress& node, ExprInfo& info, const TokenSet& S) {
  node = 0;
  info = ExprInfo{0, MODE_CONSTANT};
  switch (an_token->kind) {
    case TK_STRING_LIT: {
      Value value;
      value.tag = VAL_STRING;
      // The text cut to what the value holds, as a formatted copy would;
      // a token's text always fits (both hold 132 characters).
      const std::string_view text = an_string_text();
      const std::size_t length = std::min(text.size(), value.s.size() - 1);
      std::memcpy(value.s.data(), text.data(), length);
      value.s[length] = '\0';
      info.type = st_type_string;
      pm_create_lit(value, node);
      break;
    }
    case TK_INT_LIT:
      info.type = st_type_int;
      pm_create_int_lit(an_token->integer, node);
      break;
    case TK_FLOAT_LIT:
      info.type = st_type_float;
      pm_create_float_lit(an_token->real, node);
      break;
    default:
      std::fputs("anlitc - internal error : unknown constant type\n", stdout);
      an_advance();
      return;
  }
  an_advance();
}

// ref_literal -> REFLIT {REFLIT}
// Every part is kept in the LIT node's RefLink chain, however many there
// are; a REF value that cannot hold them all is refused when it is folded.
void an_ref_literal(PmAddress& node, ExprInfo& info, const TokenSet& S) {
  std::vector<RefPair>& parts = ref_parts();
  parts.clear();
  Position first_at = here();
  do {
    RefPair part{an_token->ref_seq, an_token->ref_order};
    if (part.second == 0) part.second = 1;  // #n means #n.1
    if (!parts.empty() && part.first < 0) report("AN1112", ")", here());
    parts.push_back(part);
    an_advance();
  } while (an_at(TK_REF_LIT));
  if (parts.front().first >= 1)
    an_refer_id(first_at.line, first_at.column, parts.front().first);
  node = 0;
  pm_create_ref_lit(parts.data(), static_cast<int>(parts.size()), node);
  info = ExprInfo{st_type_ref, MODE_CONSTANT};
}

// const_name -> ident  (a CONST; the tree refers to the entry, not the value)
void an_const_name(PmAddress entry, PmAddress& node, ExprInfo& info, const TokenSet& S) {
  PmAddress type = 0;
  st_get_const_type(entry, type);
  node = 0;
  pm_create_id_expr(entry, node);
  info = ExprInfo{type, MODE_CONSTANT};
  an_advance();
}

// variable -> ident ['(' index_list ')'] ['.' ident]
void an_variable(PmAddress entry, PmAddress& node, ExprInfo& info, const TokenSet& S) {
  Position name_at = here();
  an_advance();

  PmAddress indices = 0;
  IndexInfoArray index_infos{};
  int index_count = 0;
  bool indexed = false;
  if (an_test_next(TK_LPAREN)) {
    indexed = true;
    an_index_list(indices, index_infos, index_count, with(S, TK_RPAREN));
    if (!an_test_next(TK_RPAREN)) report("AN9172", ")", here());
  }

  int component = 0;
  bool has_component = false;
  if (an_test_next(TK_POINT)) {
    if (an_at(TK_IDENT)) {
      has_component = true;
      component = component_code(an_token->text);
      if (component == 0) {
        report("AN9082", an_token->text, here());
        component = COMP_X;  // the module is not written after the error
      }
      an_advance();
    } else {
      an_error("AN9082", "", &S, an_token->line, an_token->column);
    }
  }

  PmAddress type = 0;
  st_get_var_type(entry, type);
  if (type != 0) type = apply_indices(type, index_infos, index_count, name_at);

  node = 0;
  if (indexed)
    pm_create_indx_expr(entry, indices, node);
  else
    pm_create_id_expr(entry, node);

  if (has_component) {
    if (an_type_equal(type, st_type_vector)) {
      pm_create_comp_expr(node, static_cast<std::uint8_t>(component), node);
      type = st_type_float;
    } else {
      TypeText text;
      an_type_text(type, text);
      report("AN9152", text.data(), name_at);
      type = 0;
    }
  }
  info = ExprInfo{type, MODE_VARIABLE};
}

// function_call -> ident '(' arg_list ')'
void an_function_call(PmAddress entry, PmAddress& node, ExprInfo& info, const TokenSet& S) {
  Position name_at = here();
  an_advance();
  if (!an_test_next(TK_LPAREN)) report("AN9172", "(", here());

  PmAddress args = 0;
  const ArgInfoRoom room;
  const std::span<ExprInfo> arg_infos = room.infos();
  int count = 0;
  an_arg_list(args, arg_infos, count, with(S, TK_RPAREN));
  if (!an_test_next(TK_RPAREN)) report("AN9172", ")", here());

  an_check_call(arg_infos, count, entry, name_at.line, name_at.column, 0, info);
  node = 0;
  pm_create_func_expr(entry, args, node);
}

// arg_list -> [expression] {',' [expression]}
void an_arg_list(PmAddress& list, std::span<ExprInfo> infos, int& count,
                 const TokenSet& S,
                 std::vector<std::pair<std::int32_t, std::int32_t>>* places) {
  list = 0;
  count = 0;
  if (an_token_in_set(S)) return;  // e.g. the ')' of an empty list
  TokenSet P = with(S, TK_COMMA);
  bool first = true;
  for (;;) {
    PmAddress node = 0;
    ExprInfo info;
    if (places != nullptr) places->emplace_back(an_token->line, an_token->column);
    if (!first && an_at(TK_COMMA)) {
      info = ExprInfo{0, MODE_DEFAULT};  // empty argument between commas
    } else {
      an_expression(node, info, P);
    }
    first = false;
    if (count < static_cast<int>(infos.size())) infos[count] = info;
    // At most 104 arguments are counted; each further one takes the place
    // after the 104th, while the tree keeps every argument.
    if (++count > AN_MAX_ARGS) count = AN_MAX_ARGS;
    PmAddress cell = 0;
    pm_append_list(node, list, list, cell);
    if (!an_test_next(TK_COMMA)) return;
  }
}

// index_list -> expression {',' expression}
void an_index_list(PmAddress& list, std::span<ExprInfo> infos, int& count,
                   const TokenSet& S) {
  list = 0;
  count = 0;
  TokenSet P = with(S, TK_COMMA);
  do {
    PmAddress node = 0;
    ExprInfo info;
    an_expression(node, info, P);
    // Indices beyond the records are still parsed, kept and counted.
    if (count < static_cast<int>(infos.size())) infos[count] = info;
    ++count;
    PmAddress cell = 0;
    pm_append_list(node, list, list, cell);
  } while (an_test_next(TK_COMMA));
}

}  // namespace rzl
