// Procedure, geometry and part statements, and their named parameters.
//
// A procedure of the catalogue is called as a statement. An ordinary one
// (routine class "other") becomes a PROC_STAT; a geometric one becomes a
// GEO_STAT whose first argument is the new entity's identity #n, except
// PART, which calls another compiled module and becomes a PART_STAT.
// Geometry and part statements, SET and SET_BASIC take named parameters
// (PEN = 2, LEVEL = 10, ...) from a fixed table of 25 attributes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "analyser/analyser.h"
#include "diag/errlog.h"
#include "eval/evaluator.h"
#include "eval/signature.h"
#include "pm/nodes.h"
#include "scanner/source.h"
#include "lang/catalogue.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

std::vector<PartCallNote>* g_part_notes = nullptr;

void expect(std::int16_t kind, const char* what) {
  if (an_at(kind)) {
    an_advance();
  } else {
    an_error("AN9172", what, nullptr, an_token->line, an_token->column);
  }
}

// The identity of a geometry or part statement: a reference literal #n
// with n positive and no order number. Registered (for the uniqueness
// check) only when the source is a file.
std::int16_t identity(const TokenSet& skip_set) {
  if (!an_at(TK_REF_LIT)) {
    an_error("AN9122", "", &skip_set, an_token->line, an_token->column);
    return 0;
  }
  const std::int16_t n = an_token->ref_seq;
  const std::int32_t line = an_token->line;
  const std::int32_t column = an_token->column;
  if (n < 0) an_error("AN9452", "", nullptr, line, column);
  if (n == 0) an_error("AN9462", "", nullptr, line, column);
  if (an_token->ref_order != 0) an_error("AN9392", "", nullptr, line, column);
  if (n != 0 && as_input_mode() == ANRDFIL) an_register_id(line, column, n);
  if (n > 0) an_note_declaration(0, n, line, column);
  an_advance();
  return n;
}

// Whether the identifier after PART's identity names a STRING value (a
// variable, a constant or a function), which makes it a name expression;
// any other identifier is the called module's name itself.
bool names_a_string(std::string_view name) {
  SymClass cls = SymClass::NONE;
  PmAddress entry = 0;
  st_lookup(name, cls, entry);
  if (cls == SymClass::VAR) {
    VarInfo info{};
    st_get_var(entry, info);
    return an_type_kind(info.type) == static_cast<std::uint8_t>(TypeKind::STRING);
  }
  if (cls == SymClass::CONST) {
    ConstInfo info{};
    st_get_const(entry, info);
    return an_type_kind(info.type) == static_cast<std::uint8_t>(TypeKind::STRING);
  }
  if (cls == SymClass::FUNC) {
    RoutineInfo routine{};
    st_get_routine(entry, routine);
    an_sig_open(routine.number);
    PmAddress result = 0;
    int value_type = 0;
    int allowed = 0;
    an_sig_result(result, value_type, allowed);
    return an_type_kind(result) == static_cast<std::uint8_t>(TypeKind::STRING);
  }
  return false;
}

// The rest of a PART statement after its identity:
//   name '(' arg_list ')' [',' arg_list] [':' name_params] ')'
void part_stat(PmAddress& stat, const TokenSet& S, PmAddress entry,
               std::int16_t number, std::int32_t line, std::int32_t column) {
  TokenSet S1 = 0;
  TokenSet S2 = 0;
  an_make_set(S1, &S, 1, TK_RPAREN);
  an_make_set(S2, &S, 3, TK_RPAREN, TK_COLON, TK_COMMA);

  std::string literal_name;
  bool literal = false;
  PmAddress name_expr = 0;
  PartCallNote note;
  note.identity = number;
  note.line = an_token->line;
  note.column = an_token->column;
  note.end_column = an_token->column + 1;
  if (an_at(TK_IDENT) && !names_a_string(an_token->text)) {
    literal = true;
    literal_name = an_token->text;
    note.module = literal_name;
    note.end_column = an_token->column + static_cast<std::int32_t>(literal_name.size());
  } else {
    const std::int32_t expr_line = an_token->line;
    const std::int32_t expr_column = an_token->column;
    TokenSet name_set = 0;
    an_make_set(name_set, &S, 1, TK_COMMA);
    ExprInfo info{};
    an_expression(name_expr, info, name_set);
    if (!an_at(TK_COMMA)) {
      an_error("AN2282", "", nullptr, an_token->line, an_token->column);
    }
    if (!an_type_equal(info.type, st_type_string)) {
      an_error("AN9292", an_type_pair_text(st_type_string, info.type), nullptr,
               expr_line, expr_column);
    } else if (g_part_notes != nullptr && info.mode == MODE_CONSTANT && name_expr != 0) {
      // A STRING constant fixes the name.
      Value value;
      PmAddress type = 0;
      if (inevex(name_expr, value, type) == 0 && value.tag == VAL_STRING) note.module = value.s.data();
    }
  }
  an_advance();  // the literal name, or the ',' after a name expression

  expect(TK_LPAREN, "(");
  const ArgInfoRoom room;
  const std::span<ExprInfo> infos = room.infos();
  int count = 0;
  PmAddress params = 0;
  // The called module's parameters are checked against a library by the
  // compile call, from the note, once the module is analysed.
  std::vector<std::pair<std::int32_t, std::int32_t>> places;
  an_arg_list(params, infos, count, S1, g_part_notes != nullptr ? &places : nullptr);
  if (g_part_notes != nullptr) {
    for (std::size_t k = 0; k < places.size(); ++k) {
      const ExprInfo& info = infos[std::min<std::size_t>(k, infos.size() - 1)];
      const bool described = k < static_cast<std::size_t>(AN_MAX_ARGS);
      note.args.push_back(PartArgNote{described ? info.type : 0,
                                      described ? info.mode : static_cast<std::uint8_t>(MODE_EXPRESSION),
                                      places[k].first, places[k].second});
    }
    g_part_notes->push_back(std::move(note));
  }
  expect(TK_RPAREN, ")");

  PmAddress more_args = 0;
  count = 0;
  if (an_test_next(TK_COMMA)) an_arg_list(more_args, infos, count, S2);
  PmAddress named = 0;
  if (an_test_next(TK_COLON)) an_name_params(named, S1, ROUTINE_PART);
  expect(TK_RPAREN, ")");

  ExprInfo result{};
  an_check_call(infos, count, entry, line, column, 1, result);
  pm_create_part_stat(static_cast<std::uint32_t>(number),
                      literal ? literal_name.c_str() : nullptr, name_expr,
                      params, more_args, named, stat);
}

}  // namespace

void an_note_part_calls(std::vector<PartCallNote>* notes) { g_part_notes = notes; }

// proc_stat -> ident '(' [arg_list | name_params] ')'
void an_proc_stat(PmAddress entry, const RoutineInfo& routine, PmAddress& stat, const TokenSet& S) {
  TokenSet P = 0;
  an_make_set(P, &S, 1, TK_RPAREN);
  const std::int32_t line = an_token->line;
  const std::int32_t column = an_token->column;
  an_advance();  // the name

  expect(TK_LPAREN, "(");
  PmAddress list = 0;
  const ArgInfoRoom room;
  const std::span<ExprInfo> infos = room.infos();
  int count = 0;
  if (routine.number == ROUTINE_SET || routine.number == ROUTINE_SET_BASIC) {
    an_name_params(list, P, routine.number);  // SET takes only named ones
  } else {
    an_arg_list(list, infos, count, P);
  }
  expect(TK_RPAREN, ")");

  ExprInfo result{};
  an_check_call(infos, count, routine, line, column, 0, result);
  pm_create_proc_stat(entry, list, stat);
}

// geo_stat -> ident '(' REFLIT ',' arg_list [':' name_params] ')'
//           | PART '(' REFLIT ',' name '(' arg_list ')' [',' arg_list]
//             [':' name_params] ')'
void an_geo_stat(PmAddress entry, const RoutineInfo& routine, PmAddress& stat, const TokenSet& S) {
  TokenSet S1 = 0;
  TokenSet S2 = 0;
  an_make_set(S1, &S, 1, TK_RPAREN);
  an_make_set(S2, &S, 3, TK_RPAREN, TK_COLON, TK_COMMA);
  const std::int32_t line = an_token->line;
  const std::int32_t column = an_token->column;
  an_advance();  // the name

  expect(TK_LPAREN, "(");
  const std::int16_t number = identity(S2);
  if (!an_at(TK_COMMA)) {
    an_error("AN9172", ",", nullptr, an_token->line, an_token->column);
  }
  an_advance();  // the ',' or whatever token stands in its place

  if (routine.number == ROUTINE_PART) {
    part_stat(stat, S, entry, number, line, column);
    return;
  }
  PmAddress args = 0;
  const ArgInfoRoom room;
  const std::span<ExprInfo> infos = room.infos();
  int count = 0;
  an_arg_list(args, infos, count, S2);
  PmAddress named = 0;
  if (an_test_next(TK_COLON)) an_name_params(named, S1, routine.number);
  expect(TK_RPAREN, ")");

  ExprInfo result{};
  an_check_call(infos, count, routine, line, column, 1, result);
  pm_create_geo_stat(entry, static_cast<std::uint32_t>(number), args, named,
                     stat);
}

// name_params -> ident '=' expression {',' ident '=' expression}
void an_name_params(PmAddress& list, const TokenSet& S, std::int16_t routine) {
  TokenSet N = 0;
  an_make_set(N, &S, 1, TK_COMMA);
  list = 0;
  const std::uint32_t accepted = st_named_param_mask(routine);
  do {
    const std::int32_t line = an_token->line;
    const std::int32_t column = an_token->column;
    // The name as written (at most AS_MAX_IDENT characters), empty when
    // there is none.
    std::array<char, AS_MAX_IDENT + 1> name{};
    if (an_at(TK_IDENT)) {
      const std::string_view text = an_token->text;
      std::memcpy(name.data(), text.data(), std::min(text.size(), std::size_t{AS_MAX_IDENT}));
      an_advance();
    }
    expect(TK_EQ, "=");
    PmAddress value = 0;
    ExprInfo info{};
    an_expression(value, info, N);

    const NamedParamRow* row = st_find_named_param(name.data());
    if (row == nullptr) {
      an_error("AN9182", name.data(), nullptr, line, column);
    } else {
      const int kind = an_type_kind(info.type);
      const bool type_ok = info.type == 0 || kind == row->value_type ||
                           (row->value_type == NP_FLOAT && kind == NP_INT);
      if (!type_ok) {
        const PmAddress row_type =
            row->value_type == NP_INT ? st_type_int : st_type_float;
        an_error("AN9192", an_type_pair_text(row_type, info.type), nullptr, line,
                 column);
      }
      if (an_module_type() == AN_MODULE_GEOMETRY && !row->in_geometry) {
        an_error("AN9402", name.data(), nullptr, line, column);
      }
      if ((accepted & (std::uint32_t{1} << row->code)) == 0) {
        an_error("AN9412", name.data(), nullptr, line, column);
      }
    }
    // Once any error is logged the module will not be written, so the
    // list stops growing.
    if (row != nullptr && er_error_count() == 0) {
      PmAddress node = 0;
      pm_create_name_param(row->code, value, node);
      PmAddress cell = 0;
      pm_append_list(node, list, list, cell);
    }
  } while (an_test_next(TK_COMMA));
}

}  // namespace rzl
