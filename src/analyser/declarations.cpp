// Declarations: variables with their storage, and named constants folded at
// compile time.
//
// Each declared variable takes the data-size counter's value as its address;
// the counter then grows by the variable's size rounded up to 8 bytes.

#include <vector>

#include "analyser/analyser.h"
#include "eval/evaluator.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

constexpr int MAX_STRING_LENGTH = 132;

struct Position {
  std::int32_t line;
  std::int32_t column;
};

Position here() { return {an_token->line, an_token->column}; }

void report(const char* code, Position at) {
  an_error(code, "", nullptr, at.line, at.column);
}

// A name that the symbol table refused: declared twice in this module,
// unless program memory had no room for its entry, which the module's end
// reports (AN9974) instead.
void report_refused_name(Position at) {
  if (pm_refused_count() == 0) report("AN2102", at);
}

// The set S plus the first n of the kinds k1, k2, k3.
TokenSet with(const TokenSet& S, int n, int k1, int k2 = 0, int k3 = 0) {
  TokenSet out;
  an_make_set(out, &S, n, k1, k2, k3);
  return out;
}

bool is_type_keyword(std::int16_t kind) {
  return kind == TK_INT || kind == TK_FLOAT || kind == TK_STRING ||
         kind == TK_VECTOR || kind == TK_REF || kind == TK_FILE;
}

bool is_string_type(PmAddress type) {
  return type != 0 && an_type_equal(type, st_type_string);
}

bool is_int_type(PmAddress type) { return an_type_equal(type, st_type_int); }

// A declared variable's share of the data area: its size rounded up to a
// multiple of 8.
std::uint32_t storage_of(PmAddress type) {
  TypeDescriptor d;
  if (st_get_type(type, d) != 0) return 0;
  std::int32_t size = d.size;
  if (size % 8 == 0) return static_cast<std::uint32_t>(size);
  return static_cast<std::uint32_t>((size / 8 + 1) * 8);
}

// The bounds of one array declarator, outermost first.
struct Bounds {
  std::int16_t low;
  std::int16_t high;
};

// Reused from declarator to declarator so that parsing allocates nothing
// once it has grown.
std::vector<Bounds>& bounds_list() {
  static std::vector<Bounds> list;
  return list;
}

// One bound: a constant INT expression. Leaves `bound` unchanged when the
// expression is unusable (already reported, or AN2173 here).
void read_bound(std::int16_t& bound, const TokenSet& S) {
  PmAddress expr = 0;
  ExprInfo info;
  Value value;
  an_const_expr(expr, info, value, S);
  if (info.type == 0) return;
  if (is_int_type(info.type))
    bound = static_cast<std::int16_t>(value.i);  // the low 16 bits
  else
    report("AN2173", here());
}

}  // namespace

// declaration -> var_decl | CONSTANT const_decl
void an_declaration(const TokenSet& S) {
  if (is_type_keyword(an_token->kind)) {
    an_var_decl(S);
  } else if (an_at(TK_CONSTANT)) {
    an_advance();
    if (is_type_keyword(an_token->kind) && !an_at(TK_FILE))
      an_const_decl(S);
    else
      an_error("AN2093", "", &S, an_token->line, an_token->column);
  }
}

// var_decl -> type declarator {',' declarator} ';'
void an_var_decl(const TokenSet& S) {
  PmAddress base = 0;
  an_type_keyword(base);
  an_advance();
  TokenSet after_name = with(S, 2, TK_COMMA, TK_SEMICOLON);
  TokenSet next_name = with(S, 2, TK_IDENT, TK_SEMICOLON);
  for (;;) {
    if (an_at(TK_IDENT)) {
      PmAddress entry = 0;
      PmAddress type = 0;
      an_declarator(base, entry, type, after_name);
      if (entry != 0) {
        VarInfo var;
        var.type = type;
        var.address = an_data_size();
        var.var_kind = VarKind::DECLARED;
        st_set_var(entry, var);
        if (type != 0)
          an_set_data_size(static_cast<std::int32_t>(
              static_cast<std::uint32_t>(an_data_size()) + storage_of(type)));
      }
    } else {
      an_error("AN2163", "", &after_name, an_token->line, an_token->column);
    }
    if (an_test_next(TK_COMMA)) {
      if (an_at(TK_IDENT)) continue;
      an_error("AN2163", "", &next_name, an_token->line, an_token->column);
    } else if (!an_at(TK_SEMICOLON)) {
      an_error("AN2142", "", &next_name, an_token->line, an_token->column);
    }
    if (an_at(TK_IDENT)) continue;  // a missing ',' costs one error
    an_test_next(TK_SEMICOLON);
    return;
  }
}

// const_decl -> type ident '=' constant {',' ident '=' constant} ';'
void an_const_decl(const TokenSet& S) {
  PmAddress declared = 0;
  an_type_keyword(declared);
  an_advance();
  TokenSet after_name = with(S, 2, TK_COMMA, TK_SEMICOLON);
  TokenSet next_name = with(S, 2, TK_IDENT, TK_SEMICOLON);
  TokenSet value_set = with(S, 1, TK_SEMICOLON);
  for (;;) {
    if (an_at(TK_IDENT)) {
      PmAddress entry = 0;
      if (st_new_const(an_token->text, nullptr, entry) != 0) {
        report_refused_name(here());
        entry = 0;
      } else {
        an_note_declaration(entry, 0, an_token->line, an_token->column);
      }
      an_advance();
      if (!an_test_next(TK_EQ)) report("AN2112", here());
      Position value_at = here();
      PmAddress expr = 0;
      ExprInfo info;
      Value value;
      an_const_expr(expr, info, value, value_set);
      if (!an_type_assignable(declared, info.type)) {
        report("AN2123", value_at);
      } else if (info.type != 0) {
        if (an_type_equal(declared, st_type_float) &&
            an_type_equal(info.type, st_type_int)) {
          value.f = static_cast<double>(value.i);  // INT widened to FLOAT
          value.tag = VAL_FLOAT;
        }
        // Set before the next constant is parsed, so that it may use it.
        if (entry != 0) {
          st_set_const(entry, value);
        }
      }
    } else {
      an_error("AN2133", "", &after_name, an_token->line, an_token->column);
    }
    if (an_test_next(TK_COMMA)) {
      if (an_at(TK_IDENT)) continue;
      an_error("AN2133", "", &next_name, an_token->line, an_token->column);
    } else if (!an_at(TK_SEMICOLON)) {
      an_error("AN2142", "", &next_name, an_token->line, an_token->column);
    }
    if (an_at(TK_IDENT)) continue;
    an_test_next(TK_SEMICOLON);
    return;
  }
}

// type -> INT | FLOAT | STRING | VECTOR | REF | FILE
void an_type_keyword(PmAddress& type) {
  int kind = 0;
  switch (an_token->kind) {
    case TK_INT: kind = static_cast<int>(TypeKind::INT); break;
    case TK_FLOAT: kind = static_cast<int>(TypeKind::FLOAT); break;
    case TK_STRING: kind = static_cast<int>(TypeKind::STRING); break;
    case TK_VECTOR: kind = static_cast<int>(TypeKind::VECTOR); break;
    case TK_REF: kind = static_cast<int>(TypeKind::REF); break;
    case TK_FILE: kind = static_cast<int>(TypeKind::FILE); break;
    default: return;
  }
  st_basic_type(kind, 0, type);
}

// declarator -> ident ['(' bounds {',' bounds} ')'] ['*' length]
void an_declarator(PmAddress base, PmAddress& entry, PmAddress& type,
                   const TokenSet& S) {
  entry = 0;
  type = 0;
  if (!an_at(TK_IDENT)) {
    report("AN2163", here());
    return;
  }
  if (st_new_var(an_token->text, 0, VarKind::UNSET, 0, 0, entry) != 0) {
    report_refused_name(here());  // still parse its bounds and length
    entry = 0;
  } else {
    an_note_declaration(entry, 0, an_token->line, an_token->column);
  }
  an_advance();
  if (an_at(TK_LPAREN)) {
    an_array_bounds(base, type, S);
  } else if (is_string_type(base)) {
    an_string_length(type, S);
  } else {
    type = base;
  }
}

// bounds -> [constant ':'] constant {',' [constant ':'] constant} ')'
// Several bounds make nested arrays, the first bounds outermost. The bounds
// are collected first and the types built afterwards from the innermost
// outwards, so that no number of dimensions deepens the stack.
void an_array_bounds(PmAddress base, PmAddress& type, const TokenSet& S) {
  std::vector<Bounds>& list = bounds_list();
  std::size_t first = list.size();  // this declarator's bounds start here
  TokenSet bound_set = with(S, 3, TK_RPAREN, TK_COMMA, TK_COLON);
  TokenSet high_set = with(S, 2, TK_RPAREN, TK_COLON);
  do {
    an_advance();  // the '(' or the ',' before further bounds
    std::int16_t low = 1;
    std::int16_t high = 1;
    read_bound(high, bound_set);
    if (an_test_next(TK_COLON)) {
      low = high;
      read_bound(high, high_set);
    }
    if (high < low) report("AN2183", here());
    list.push_back({low, high});
  } while (an_at(TK_COMMA));
  if (!an_test_next(TK_RPAREN)) report("AN2082", here());

  PmAddress element = base;
  if (is_string_type(base)) an_string_length(element, S);
  for (std::size_t k = list.size(); k > first; --k) {
    if (element == 0 && k != list.size()) break;  // an unknown element stays unknown
    PmAddress array = 0;
    st_array_type(list[k - 1].high, list[k - 1].low, element, array);
    element = array;
  }
  type = element;
  list.resize(first);
}

// length -> '*' constant   (1 to 132)
void an_string_length(PmAddress& type, const TokenSet& S) {
  type = 0;
  if (!an_at(TK_STAR)) {
    an_error("AN2202", "", &S, an_token->line, an_token->column);
    return;
  }
  an_advance();
  PmAddress expr = 0;
  ExprInfo info;
  Value value;
  an_const_expr(expr, info, value, S);
  if (info.type == 0) return;
  if (!is_int_type(info.type)) {
    report("AN2193", here());
    return;
  }
  std::int32_t n = value.i;
  if (n < 1) {
    report("AN2243", here());
    n = 1;
  } else if (n > MAX_STRING_LENGTH) {
    report("AN2253", here());
    n = MAX_STRING_LENGTH;
  }
  st_basic_type(static_cast<int>(TypeKind::STRING), n, type);
}

// An expression that must be constant, folded into `value`.
void an_const_expr(PmAddress& expr, ExprInfo& info, Value& value,
                   const TokenSet& S) {
  Position at = here();
  an_expression(expr, info, S);
  if (info.mode != MODE_CONSTANT) {
    report("AN9322", at);
    info.type = 0;
    return;
  }
  PmAddress folded_type = 0;
  if (inevex(expr, value, folded_type) != 0) {
    report("AN9332", at);
    info.type = 0;
  }
}

}  // namespace rzl
