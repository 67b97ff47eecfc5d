// Statements: statement lists, labels, assignments, IF, FOR, GOTO and the
// conditions of IF and ELIF.
//
// Every rule is entered with the first token of its statement current and
// leaves the first token after it current. Rules never fail: an error is
// logged through an_error and what could not be built is handed up as 0,
// which the tree treats as an empty statement.
#include <string>

#include "analyser/analyser.h"
#include "base/status.h"
#include "pm/nodes.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

// Consumes the expected token, or reports it missing (`code`, with the
// token's text as context) and, given `skip`, skips to that set.
void check_next(std::int16_t kind, const char* code, const char* text,
                const TokenSet* skip = nullptr) {
  if (!an_test_next(kind)) an_error(code, text, skip, an_token->line, an_token->column);
}

// Tokens that can start a statement (besides the caller's terminators).
TokenSet statement_starters() {
  TokenSet s = 0;
  an_make_set(s, nullptr, 5, TK_SEMICOLON, TK_IF, TK_FOR, TK_GOTO, TK_IDENT);
  return s;
}

// Relational operator token -> operator code; 0 for any other token.
std::uint8_t relational_code(std::int16_t kind) {
  switch (kind) {
    case TK_GT: return OP_GT;
    case TK_GE: return OP_GE;
    case TK_EQ: return OP_EQ;
    case TK_NE: return OP_NE;
    case TK_LT: return OP_LT;
    case TK_LE: return OP_LE;
    default: return 0;
  }
}

// Parses one FOR bound (start, TO or STEP expression) and checks that it is
// an INT; AN9292 at the expression's first token otherwise.
void for_bound(PmAddress& expr, const TokenSet& set) {
  const std::int32_t line = an_token->line;
  const std::int32_t column = an_token->column;
  ExprInfo info{};
  an_expression(expr, info, set);
  if (!an_type_equal(info.type, st_type_int)) {
    an_error("AN9292", an_type_pair_text(st_type_int, info.type), nullptr, line,
             column);
  }
}

// Marks `label` as defined by the statement in `cell` of `list`.
void define_label(PmAddress label, PmAddress list, PmAddress cell) {
  LabelInfo info{};
  st_get_label(label, info);
  info.statement_list = list;
  info.statement_cell = cell;
  info.defined = 1;
  st_set_label(label, info);
}

}  // namespace

// stat_list -> stat ';' {stat ';'}
void an_stat_list(PmAddress& list, const TokenSet& T) {
  const TokenSet starters = statement_starters();
  TokenSet S1 = 0;
  an_make_set(S1, &T, 1, TK_SEMICOLON);
  const TokenSet S2 = T | starters;
  list = 0;
  do {
    PmAddress statement = 0;
    PmAddress label = 0;
    if (!an_at(TK_SEMICOLON)) an_stat(statement, S1, label);
    PmAddress cell = 0;
    pm_append_list(statement, list, list, cell);  // empty statements take a cell too
    if (label != 0) define_label(label, list, cell);
    check_next(TK_SEMICOLON, "AN9172", ";", &S2);
    if (!an_token_in_set(S2)) {
      an_error("AN9202", "", &S2, an_token->line, an_token->column);
    }
  } while (an_token_in_set(starters) && !an_at(TK_EOF));
}

// stat -> [ident ':'] unlabeled_stat
void an_stat(PmAddress& stat, const TokenSet& S, PmAddress& label) {
  if (an_at(TK_IDENT)) {
    if (as_peek_kind() == TK_COLON) {
      an_labeled_stat(stat, S, label);
      return;
    }
  }
  an_unlabeled_stat(stat, S);
  label = 0;
}

// labeled_stat -> ident ':' unlabeled_stat
void an_labeled_stat(PmAddress& stat, const TokenSet& S, PmAddress& label) {
  const std::string name(an_token->text);
  const std::int32_t line = an_token->line;
  const std::int32_t column = an_token->column;
  an_advance();  // the label
  an_advance();  // ':'
  PmAddress inner = 0;
  // The inner statement comes first, so that a GOTO to this very label
  // inside it enters the label and the definition below then accepts it.
  an_unlabeled_stat(inner, S);
  SymClass cls = SymClass::NONE;
  PmAddress entry = 0;
  st_lookup(name, cls, entry);
  label = 0;
  if (entry == 0) {
    st_new_label(name, label);
    an_note_label_place(label, line, column);
    an_note_declaration(label, 0, line, column);
  } else if (cls == SymClass::LABEL) {
    LabelInfo info{};
    st_get_label(entry, info);
    if (info.defined == 0) {
      label = entry;
      an_note_declaration(label, 0, line, column);
    } else {
      an_error("AN9212", name, nullptr, line, column);
    }
  } else {
    an_error("AN9212", name, nullptr, line, column);
  }
  pm_create_labeled_stat(label, inner, stat);
}

// unlabeled_stat -> assign_stat | if_stat | for_stat | goto_stat
//                 | proc_stat | geo_stat | (empty)
void an_unlabeled_stat(PmAddress& stat, const TokenSet& S) {
  stat = 0;
  switch (an_token->kind) {
    case TK_SEMICOLON: return;  // empty statement; the list consumes the ';'
    case TK_IF: an_if_stat(stat, S); return;
    case TK_FOR: an_for_stat(stat, S); return;
    case TK_GOTO: an_goto_stat(stat, S); return;
    case TK_IDENT: break;
    default:
      an_error("AN9202", "", &S, an_token->line, an_token->column);
      return;
  }
  SymClass cls = SymClass::NONE;
  PmAddress entry = 0;
  st_lookup(an_token->text, cls, entry);
  const std::int16_t next = as_peek_kind();
  if (next == TK_ASSIGN || next == TK_POINT) {
    if (cls == SymClass::VAR) {
      an_assign_stat(entry, stat, S);
    } else {
      const std::string name(an_token->text);
      an_error("AN9242", name, &S, an_token->line, an_token->column);
    }
    return;
  }
  if (next == TK_LPAREN) {
    if (cls == SymClass::VAR) {
      an_assign_stat(entry, stat, S);  // an indexed target
      return;
    }
    if (cls == SymClass::PROC) {
      RoutineInfo routine{};
      st_get_routine(entry, routine);
      if (routine.routine_class == ROUTINE_OTHER) {
        an_proc_stat(entry, routine, stat, S);
      } else {
        an_geo_stat(entry, routine, stat, S);
      }
      return;
    }
  }
  an_error("AN9202", "", &S, an_token->line, an_token->column);
}

// assign_stat -> variable ':=' expression
void an_assign_stat(PmAddress entry, PmAddress& stat, const TokenSet& S) {
  const std::int32_t line = an_token->line;
  const std::int32_t column = an_token->column;
  PmAddress target = 0;
  ExprInfo target_info{};
  an_variable(entry, target, target_info, S);
  check_next(TK_ASSIGN, "AN9172", ":=");
  PmAddress value = 0;
  ExprInfo value_info{};
  an_expression(value, value_info, S);
  // A FLOAT target takes an INT value; no other conversion exists.
  const bool widening =
      target_info.type == st_type_float && value_info.type == st_type_int;
  if (!an_type_equal(target_info.type, value_info.type) && !widening) {
    an_error("AN9252", an_type_pair_text(target_info.type, value_info.type), nullptr,
             line, column);
  }
  pm_create_assign_stat(target, value, stat);
}

// if_stat -> IF condition THEN stat_list {ELIF condition THEN stat_list}
//            [ELSE stat_list] ENDIF
void an_if_stat(PmAddress& stat, const TokenSet& S) {
  stat = 0;
  if (!an_nest_enter(AnNest::statement, S)) return;  // skipped: too deep
  TokenSet condition_set = 0;
  TokenSet branch_set = 0;
  TokenSet else_set = 0;
  an_make_set(condition_set, &S, 1, TK_THEN);
  an_make_set(branch_set, &S, 3, TK_ELIF, TK_ELSE, TK_ENDIF);
  an_make_set(else_set, &S, 1, TK_ENDIF);
  PmAddress conditions = 0;
  do {
    an_advance();  // IF, or ELIF after the first branch
    PmAddress condition = 0;
    an_condition(condition, condition_set);
    check_next(TK_THEN, "AN9272", "THEN");
    PmAddress branch = 0;
    an_stat_list(branch, branch_set);
    PmAddress node = 0;
    pm_create_condition(condition, branch, node);
    PmAddress cell = 0;
    pm_append_list(node, conditions, conditions, cell);
  } while (an_at(TK_ELIF));
  PmAddress else_part = 0;
  if (an_at(TK_ELSE)) {
    an_advance();
    an_stat_list(else_part, else_set);
  }
  check_next(TK_ENDIF, "AN9272", "ENDIF");
  pm_create_if_stat(conditions, else_part, stat);
  an_nest_leave();
}

// for_stat -> FOR ident ':=' expression TO expression [STEP expression]
//             DO stat_list ENDFOR
void an_for_stat(PmAddress& stat, const TokenSet& S) {
  stat = 0;
  if (!an_nest_enter(AnNest::statement, S)) return;  // skipped: too deep
  an_advance();  // FOR
  const std::int32_t line = an_token->line;
  const std::int32_t column = an_token->column;
  TokenSet A = 0;
  an_make_set(A, &S, 1, TK_ASSIGN);

  PmAddress loop_var = 0;
  bool accepted = false;
  if (an_at(TK_IDENT)) {
    SymClass cls = SymClass::NONE;
    st_lookup(an_token->text, cls, loop_var);
    if (cls == SymClass::VAR) {
      VarInfo info{};
      st_get_var(loop_var, info);
      accepted = an_type_equal(info.type, st_type_int);
    }
  }
  if (accepted) {
    an_advance();
  } else {
    an_error("AN9282", "", &A, line, column);
  }

  check_next(TK_ASSIGN, "AN9172", ":=");
  TokenSet bound_set = 0;
  an_make_set(bound_set, &S, 1, TK_TO);
  PmAddress start = 0;
  for_bound(start, bound_set);
  check_next(TK_TO, "AN9272", "TO");
  an_make_set(bound_set, &S, 2, TK_DO, TK_STEP);
  PmAddress end = 0;
  for_bound(end, bound_set);
  PmAddress step = 0;
  if (an_at(TK_STEP)) {
    an_advance();
    an_make_set(bound_set, &S, 1, TK_DO);
    for_bound(step, bound_set);
  }
  check_next(TK_DO, "AN9272", "DO");
  TokenSet body_set = 0;
  an_make_set(body_set, &S, 1, TK_ENDFOR);
  PmAddress body = 0;
  an_stat_list(body, body_set);
  // Unlike the other missing keywords this one also skips.
  check_next(TK_ENDFOR, "AN9272", "ENDFOR", &S);
  pm_create_for_stat(loop_var, start, end, step, body, stat);
  an_nest_leave();
}

// goto_stat -> GOTO ident
void an_goto_stat(PmAddress& stat, const TokenSet& S) {
  stat = 0;
  an_advance();  // GOTO
  if (!an_at(TK_IDENT)) {
    an_error("AN9302", "", &S, an_token->line, an_token->column);
    return;
  }
  SymClass cls = SymClass::NONE;
  PmAddress label = 0;
  st_lookup(an_token->text, cls, label);
  if (label == 0) {
    st_new_label(an_token->text, label);  // a forward jump
    an_note_label_place(label, an_token->line, an_token->column);
  } else if (cls != SymClass::LABEL) {
    an_error("AN9312", "", nullptr, an_token->line, an_token->column);
    an_advance();
    return;
  }
  pm_create_goto_stat(label, stat);
  LabelInfo info{};
  st_get_label(label, info);
  info.referenced = 1;
  st_set_label(label, info);
  an_advance();
}

// condition -> [NOT] and_condition {OR and_condition}
void an_condition(PmAddress& expr, const TokenSet& S) {
  expr = 0;
  if (!an_nest_enter(AnNest::expression, S)) return;  // skipped: too deep
  TokenSet O = 0;
  an_make_set(O, &S, 1, TK_OR);
  const bool negated = an_test_next(TK_NOT);
  PmAddress left = 0;
  an_and_condition(left, O);
  // NOT covers the whole first and-condition.
  if (negated) pm_create_unary_expr(OP_NOT, left, left);
  while (an_at(TK_OR)) {
    an_advance();
    PmAddress right = 0;
    an_and_condition(right, O);
    pm_create_bin_expr(OP_OR, left, right, left);
  }
  expr = left;
  an_nest_leave();
}

// and_condition -> condition_primary {AND condition_primary}
void an_and_condition(PmAddress& expr, const TokenSet& S) {
  TokenSet A = 0;
  an_make_set(A, &S, 1, TK_AND);
  PmAddress left = 0;
  an_condition_primary(left, A);
  while (an_at(TK_AND)) {
    an_advance();
    PmAddress right = 0;
    an_condition_primary(right, A);
    pm_create_bin_expr(OP_AND, left, right, left);
  }
  expr = left;
}

// condition_primary -> '(' condition ')' | comparison
void an_condition_primary(PmAddress& expr, const TokenSet& S) {
  if (!an_at(TK_LPAREN)) {
    an_comparison(expr, S);
    return;
  }
  // A '(' here always opens a parenthesised condition, never an
  // arithmetic expression.
  an_advance();
  TokenSet inner = 0;
  an_make_set(inner, &S, 1, TK_RPAREN);
  an_condition(expr, inner);
  check_next(TK_RPAREN, "AN9172", ")", &S);
}

// comparison -> expression relop expression
void an_comparison(PmAddress& expr, const TokenSet& S) {
  TokenSet R = 0;
  an_make_set(R, &S, 6, TK_LT, TK_GT, TK_NE, TK_LE, TK_GE, TK_EQ);
  PmAddress left = 0;
  ExprInfo left_info{};
  an_expression(left, left_info, R);
  const std::int32_t line = an_token->line;
  const std::int32_t column = an_token->column;
  std::int16_t op = an_token->kind;
  if (relational_code(op) != 0) {
    an_advance();
  } else {
    an_error("AN9262", "", nullptr, line, column);
    op = TK_GE;  // go on as if '>=' had been written
  }
  PmAddress right = 0;
  ExprInfo right_info{};
  an_expression(right, right_info, S);
  ExprInfo result{};
  an_binary_type(line, column, op, left_info, right_info, result);
  pm_create_bin_expr(relational_code(op), left, right, expr);
}

}  // namespace rzl
