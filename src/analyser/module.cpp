// The module rule: module head, formal parameters, declarations, body and
// end of module; and the two checks the driver runs after it (statement
// identifiers referred to but defined later or never, labels used but never
// placed or placed but never used).
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>

#include "analyser/analyser.h"
#include "base/sysdata.h"
#include "diag/errlog.h"
#include "pm/nodes.h"
#include "pm/object.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

// Longest module name before AN2302.
constexpr std::size_t NAME_ADVISED_MAX = 10;
// The collected name is bounded so that a long run of pieces costs nothing;
// only the first MODULE_NAME_MAX characters are stored anyway.
constexpr std::size_t NAME_COLLECT_MAX = 254;

// Where each label of the module first appears, by its symbol entry, and
// the places of the diagnostics an_check_labels logged without one.
struct LabelPlaces {
  std::unordered_map<PmAddress, std::pair<std::int32_t, std::int32_t>> first;
  std::vector<AnNamePlace> logged;
};
LabelPlaces g_labels;

struct ModuleSets {
  TokenSet decl_starters = 0;   // INT FLOAT STRING VECTOR REF FILE CONSTANT
  TokenSet after_decls = 0;     // declaration starters, BEGINMODULE
  TokenSet param_list_follow = 0;  // after the declarations, ';'
  TokenSet param_starters = 0;  // INT FLOAT STRING VECTOR REF VAR
  TokenSet var_types = 0;       // INT FLOAT VECTOR REF STRING FILE
  TokenSet param_follow = 0;    // parameter-list follow, ')' ';'
  TokenSet param_resume = 0;    // parameter-list follow, starters, ')'
};

ModuleSets make_sets() {
  ModuleSets s;
  an_make_set(s.decl_starters, nullptr, 7, TK_INT, TK_FLOAT, TK_STRING,
              TK_VECTOR, TK_REF, TK_FILE, TK_CONSTANT);
  an_make_set(s.after_decls, &s.decl_starters, 1, TK_BEGINMODULE);
  an_make_set(s.param_list_follow, &s.after_decls, 1, TK_SEMICOLON);
  an_make_set(s.param_starters, nullptr, 6, TK_INT, TK_FLOAT, TK_STRING,
              TK_VECTOR, TK_REF, TK_VAR);
  an_make_set(s.var_types, nullptr, 6, TK_INT, TK_FLOAT, TK_VECTOR, TK_REF,
              TK_STRING, TK_FILE);
  an_make_set(s.param_follow, &s.param_list_follow, 2, TK_RPAREN,
              TK_SEMICOLON);
  s.param_resume = s.param_list_follow | s.param_starters;
  an_make_set(s.param_resume, &s.param_resume, 1, TK_RPAREN);
  return s;
}

// The module attribute of a keyword, or 0.
int attribute_of(std::int16_t kind) {
  switch (kind) {
    case TK_LOCAL: return AN_ATTR_LOCAL;
    case TK_GLOBAL: return AN_ATTR_GLOBAL;
    case TK_BASIC: return AN_ATTR_BASIC;
    case TK_MACRO: return AN_ATTR_MACRO;
    default: return 0;
  }
}

// name -> piece {piece}, piece -> ident | INTLIT | '_'
// Entered with the MODULE keyword (or what stands in its place) current,
// which is passed over. Reports AN2291, AN2022 and AN2302.
std::string module_name() {
  std::string name;
  bool any_piece = false;
  bool odd_piece = false;  // an integer piece, or a leading '_'
  for (;;) {
    an_advance();
    std::string piece;
    if (an_at(TK_IDENT)) {
      piece = an_token->text;
    } else if (an_at(TK_INT_LIT)) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%ld",
                    static_cast<long>(an_token->integer));
      piece = digits;
      odd_piece = true;
    } else if (an_at(TK_UNDERSCORE)) {
      piece = "_";
      if (!any_piece) odd_piece = true;
    } else {
      break;
    }
    any_piece = true;
    if (name.size() < NAME_COLLECT_MAX) {
      name.append(piece, 0, NAME_COLLECT_MAX - name.size());
    }
  }
  const std::int32_t line = an_token->line;
  const std::int32_t column = an_token->column;
  if (odd_piece) {
    an_error("AN2291", name, nullptr, line, column);
  } else if (!any_piece) {
    an_error("AN2022", "Unknown", nullptr, line, column);
  }
  if (name.size() > NAME_ADVISED_MAX) {
    an_error("AN2302", name, nullptr, line, column);
  }
  return name;
}

// The value a value parameter has when no default is written.
Value zero_value(PmAddress type) {
  Value v{};
  switch (static_cast<TypeKind>(an_type_kind(type))) {
    case TypeKind::FLOAT: v.tag = VAL_FLOAT; break;
    case TypeKind::STRING: v.tag = VAL_STRING; break;
    case TypeKind::VECTOR: v.tag = VAL_VECTOR; break;
    case TypeKind::REF:
      v.tag = VAL_REF;
      v.ref_count = 1;
      v.ref[0] = RefPair{1, 1};
      break;
    default: v.tag = VAL_INT; break;
  }
  return v;
}

// Completes a parameter's entry and appends its PARAM node to `list`.
void add_param(PmAddress& list, PmAddress entry, PmAddress type, VarKind kind,
               PmAddress default_lit, const char* prompt) {
  VarInfo info{};
  info.type = type;
  info.address = 0;  // parameters take no room in the data area
  info.var_kind = kind;
  info.default_value = default_lit;
  st_set_var(entry, info);
  PmAddress param = 0;
  pm_create_param(entry, prompt, param);
  PmAddress cell = 0;
  pm_append_list(param, list, list, cell);
}

// After one declarator of a parameter group: either ',' and a further name,
// or the end of the group. Returns whether another declarator follows.
bool next_declarator(const TokenSet& follow) {
  TokenSet with_ident = 0;
  an_make_set(with_ident, &follow, 1, TK_IDENT);
  if (an_at(TK_COMMA)) {
    an_advance();
    if (an_at(TK_IDENT)) return true;
    an_error("AN2163", "", &with_ident, an_token->line, an_token->column);
  } else if (!an_token_in_set(follow)) {
    an_error("AN2282", "", &with_ident, an_token->line, an_token->column);
  }
  return an_at(TK_IDENT);  // a missing ',' costs one error
}

}  // namespace

// module -> [attribute] [GEOMETRY|DRAWING] MODULE name '(' params ')' ';'
//           {declaration} BEGINMODULE stat_list ENDMODULE EOF
void an_module(PmAddress& module) {
  an_set_data_size(0);
  an_nest_reset();
  an_clear_ids();
  g_labels.first.clear();
  const ModuleSets sets = make_sets();
  ModuleInfo info{};
  info.type = MODULE_TYPE_3D;
  info.attribute = MODULE_LOCAL;
  info.system_data = sy_system_data();

  int attribute = AN_ATTR_LOCAL;
  if (attribute_of(an_token->kind) != 0) {
    attribute = attribute_of(an_token->kind);
    an_advance();
  }
  info.attribute = static_cast<std::uint8_t>(attribute);
  an_set_module_attribute(attribute);

  int type = AN_MODULE_GEOMETRY;
  if (an_at(TK_GEOMETRY) || an_at(TK_DRAWING)) {
    type = an_at(TK_DRAWING) ? AN_MODULE_DRAWING : AN_MODULE_GEOMETRY;
    an_advance();
  }
  info.type = static_cast<std::uint8_t>(type);
  an_set_module_type(type);

  if (!an_at(TK_MODULE)) {
    an_error("AN2012", "", nullptr, an_token->line, an_token->column);
  }
  std::string name = module_name();
  // The header's name field holds 31 characters; a longer name (already
  // reported by AN2302) is cut, never written past the field.
  if (name.size() > static_cast<std::size_t>(MODULE_NAME_MAX)) {
    name.resize(MODULE_NAME_MAX);
  }
  module = 0;
  // The module rule opens the module's scope once its header stands.
  if (pm_create_module(name.c_str(), info, module) == 0) st_open_module_scope();

  PmAddress params = 0;
  an_param_list(params, sets.param_list_follow);
  if (an_at(TK_SEMICOLON)) {
    an_advance();
  } else {
    an_error("AN2032", "", nullptr, an_token->line, an_token->column);
  }

  do {
    an_declaration(sets.after_decls);
    if (!an_token_in_set(sets.after_decls)) {
      an_error("AN2043", "", &sets.after_decls, an_token->line, an_token->column);
    }
  } while (an_token_in_set(sets.decl_starters));
  an_test_next(TK_BEGINMODULE);  // a missing one was reported just above

  TokenSet end_set = 0;
  an_make_set(end_set, nullptr, 1, TK_ENDMODULE);
  PmAddress body = 0;
  an_stat_list(body, end_set);

  if (module != 0) {  // without a header (PM exhausted) there is nothing to fill
    pm_get_module_info(info);
    info.params = params;
    info.body = body;
    info.data_size = an_data_size();
    pm_put_module_info(info);
  }

  TokenSet eof_set = 0;
  an_make_set(eof_set, nullptr, 1, TK_EOF);
  if (an_at(TK_ENDMODULE)) {
    an_advance();
    if (!an_at(TK_EOF)) {
      an_error("AN2052", "", &eof_set, an_token->line, an_token->column);
    }
  } else {
    an_error("AN2062", "", &eof_set, an_token->line, an_token->column);
  }
}

// A module whose nodes did not all fit into program memory, or that is
// larger than an object module may hold, must not pass for a good one: say
// so, which also keeps its object file from being written. Whatever else
// was logged when memory ran out may come of the missing room (a
// declaration that could not be stored reads as a name declared twice, a
// node missing as a type error or a label never placed), so nothing of it
// is shown as a fault of the source: the message is the only one.
void an_check_memory() {
  const std::int64_t length = std::int64_t{pm_get_top()} - pm_get_module_base();
  if (pm_refused_count() > 0) {
    const std::string size = std::to_string(pm_get_size());
    er_log_forget();
    an_error("AN9974", size, nullptr, 0, 0);
  } else if (length > PM_MAX_MODULE_LENGTH) {
    an_error("AN9974", std::to_string(PM_MAX_MODULE_LENGTH), nullptr, 0, 0);
  }
}

// params -> '(' [param {';' param}] ')'
// param -> VAR var_type var_param | value_type value_param
void an_param_list(PmAddress& list, const TokenSet& follow) {
  const ModuleSets sets = make_sets();
  TokenSet param_follow = follow;
  an_make_set(param_follow, &param_follow, 2, TK_RPAREN, TK_SEMICOLON);
  TokenSet resume = follow | sets.param_starters;
  an_make_set(resume, &resume, 1, TK_RPAREN);

  list = 0;
  if (an_at(TK_LPAREN)) {
    an_advance();
  } else {
    an_error("AN2072", "", nullptr, an_token->line, an_token->column);
  }
  do {
    if (an_token_in_set(sets.param_starters)) {
      if (an_at(TK_VAR)) {
        an_advance();
        if (an_token_in_set(sets.var_types)) {
          an_var_param(list, param_follow);
        } else {
          an_error("AN2213", "", &param_follow, an_token->line, an_token->column);
        }
      } else {
        an_value_param(list, param_follow);
      }
    } else if (!an_at(TK_RPAREN)) {
      an_error("AN2263", "", &param_follow, an_token->line, an_token->column);
    }
    if (an_at(TK_SEMICOLON)) {
      an_advance();
      if (!an_token_in_set(sets.param_starters)) {
        an_error("AN2263", "", &resume, an_token->line, an_token->column);
      }
    } else if (!an_at(TK_RPAREN)) {
      an_error("AN2272", "", &resume, an_token->line, an_token->column);
    }
  } while (an_token_in_set(sets.param_starters));
  an_test_next(TK_RPAREN);  // a missing ')' has been reported above
}

// var_param -> VAR type declarator {',' declarator}   (type keyword current)
void an_var_param(PmAddress& list, const TokenSet& follow) {
  PmAddress base = 0;
  an_type_keyword(base);
  an_advance();
  TokenSet with_comma = 0;
  an_make_set(with_comma, &follow, 1, TK_COMMA);
  do {
    if (an_at(TK_IDENT)) {
      PmAddress entry = 0;
      PmAddress type = 0;
      an_declarator(base, entry, type, with_comma);
      if (entry != 0) add_param(list, entry, type, VarKind::VAR_PARAM, 0, "");
    } else {
      an_error("AN2163", "", &with_comma, an_token->line, an_token->column);
    }
  } while (next_declarator(follow));
}

// value_param -> type declarator [':=' constant] ['>' STRINGLIT]
//                {',' declarator [':=' constant] ['>' STRINGLIT]}
void an_value_param(PmAddress& list, const TokenSet& follow) {
  PmAddress base = 0;
  an_type_keyword(base);
  an_advance();
  TokenSet with_comma = 0;
  an_make_set(with_comma, &follow, 1, TK_COMMA);
  TokenSet declarator_set = 0;
  an_make_set(declarator_set, &with_comma, 2, TK_ASSIGN, TK_GT);
  TokenSet default_set = 0;
  an_make_set(default_set, &with_comma, 1, TK_GT);

  if (!an_at(TK_IDENT)) {
    an_error("AN2163", "", &with_comma, an_token->line, an_token->column);
    if (!next_declarator(follow)) return;
  }
  do {
    const std::int32_t line = an_token->line;
    const std::int32_t column = an_token->column;
    PmAddress entry = 0;
    PmAddress type = 0;
    an_declarator(base, entry, type, declarator_set);
    if (an_type_kind(type) == static_cast<std::uint8_t>(TypeKind::ARR)) {
      an_error("AN2223", "", nullptr, line, column);
      type = 0;
    }

    Value value = zero_value(base);
    if (an_at(TK_ASSIGN)) {
      an_advance();
      const std::int32_t value_line = an_token->line;
      const std::int32_t value_column = an_token->column;
      PmAddress expr = 0;
      ExprInfo info{};
      Value written{};
      an_const_expr(expr, info, written, default_set);
      if (!an_type_assignable(type, info.type)) {
        an_error("AN2123", "", nullptr, value_line, value_column);
      } else if (info.type != 0) {
        if (type == st_type_float &&
            info.type == st_type_int && written.tag == VAL_INT) {
          written.tag = VAL_FLOAT;  // FLOAT f := 2 stores 2.0
          written.f = static_cast<double>(written.i);
        }
        // A default that failed keeps the zero value: the module is not
        // written then, but the tree stays sound.
        value = written;
      }
    }
    PmAddress default_lit = 0;
    pm_create_lit(value, default_lit);

    std::string prompt;
    if (an_at(TK_GT)) {
      an_advance();
      if (an_at(TK_STRING_LIT)) {
        prompt = an_string_text();
        an_advance();
      } else {
        an_error("AN2233", "", &with_comma, an_token->line, an_token->column);
      }
    }
    if (entry != 0) {
      add_param(list, entry, type, VarKind::VALUE_PARAM, default_lit,
                prompt.c_str());
    }
  } while (next_declarator(follow));
}

// Statement identifiers referred to (#n in an expression) before their
// statement, or never defined at all.
void an_check_ids() {
  const int count = an_pending_ref_count();
  for (int k = 0; k < count; ++k) {
    int id = 0;
    int line = 0;
    int column = 0;
    an_pending_ref(k, id, line, column);
    const std::string number = std::to_string(id);
    an_error(an_id_defined(id) ? "AN9161" : "AN9381", number, nullptr,
             line, column);
  }
  an_clear_ids();
}

void an_note_label_place(PmAddress label, std::int32_t line, std::int32_t column) {
  g_labels.first.try_emplace(label, line, column);
}

const std::vector<AnNamePlace>& an_name_places() { return g_labels.logged; }

// Labels never placed, and labels never jumped to. Reported without a
// position, so they are listed after the source; where each label first
// appears is kept beside them for tools.
void an_check_labels() {
  g_labels.logged.clear();
  auto report = [](const char* code, const std::string& label, PmAddress entry) {
    an_error(code, label, nullptr, 0, 0);
    const auto at = g_labels.first.find(entry);
    if (at != g_labels.first.end())
      g_labels.logged.push_back({code, label, at->second.first, at->second.second});
  };
  PmAddress entry = 0;
  for (;;) {
    SymClass cls = SymClass::NONE;
    const char* name = nullptr;
    PmAddress next = 0;
    st_next_entry(entry, cls, name, next);
    if (next == 0) break;
    if (cls == SymClass::LABEL) {
      LabelInfo info{};
      st_get_label(next, info);
      const std::string label = name;
      if (info.defined == 0) report("AN9362", label, next);
      if (info.referenced == 0) report("AN9371", label, next);
    }
    entry = next;
  }
  g_labels.first.clear();
}

}  // namespace rzl
