// Test harness for the analyser's rules: a module scope opened in PM, the
// source read from a text in memory (ANRDSTR), a real error log whose
// records are read back, and a compact text form of expression trees.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "../scanner/log_capture.h"
#include "analyser/analyser.h"
#include "eval/evaluator.h"
#include "pm/nodes.h"
#include "pm/pm.h"
#include "scanner/source.h"
#include "symtab/symtab.h"

namespace rzl::test {

// PM and the built-in scope are set up once per test program.
inline void ensure_pm() {
  static const bool ready = [] {
    return compile_start(400000) == 0;
  }();
  ASSERT_TRUE(ready) << "compile_start failed";
}

inline TokenSet set_of(std::initializer_list<int> kinds) {
  TokenSet s = 0;
  for (int k : kinds) s |= an_kind_bit(k);
  return s;
}

// One fresh module per harness: header, module scope, module state, log.
struct ParseHarness {
  LogCapture log;
  std::deque<std::string> texts;  // sources stay alive while they are read
  PmAddress module = 0;

  explicit ParseHarness(int module_type = AN_MODULE_GEOMETRY,
                        int attribute = AN_ATTR_LOCAL) {
    ensure_pm();
    ModuleInfo info;
    pm_create_module("TEST", info, module);
    st_open_module_scope();
    an_set_module_type(module_type);
    an_set_module_attribute(attribute);
    an_set_data_size(0);
    an_clear_ids();
  }

  ~ParseHarness() {
    as_close();
    an_clear_ids();
  }

  // Starts reading `text` and makes its first token current.
  void source(const std::string& text) {
    as_close();
    texts.push_back(text);
    asinit(texts.back().c_str(), ANRDSTR);
    an_advance();
  }

  // Runs the declaration rule over `text` until no declaration starts.
  void declare(const std::string& text) {
    source(text);
    TokenSet S = set_of({TK_EOF, TK_INT, TK_FLOAT, TK_STRING, TK_VECTOR,
                         TK_REF, TK_FILE, TK_CONSTANT});
    while (!an_at(TK_EOF)) {
      std::int32_t line = an_token->line, column = an_token->column;
      an_declaration(S);
      if (an_token->line == line && an_token->column == column && !an_at(TK_EOF))
        break;  // nothing consumed
    }
  }

  std::vector<Logged> diagnostics() { return log.take(); }

  // The entry of a module-scope or built-in name.
  static PmAddress entry_of(const char* name) {
    SymClass cls = SymClass::NONE;
    PmAddress entry = 0;
    st_lookup(name, cls, entry);
    return entry;
  }
};

inline std::string type_text(PmAddress type) {
  TypeText t;
  an_type_text(type, t);
  return t.data();
}

// Reads a list's elements in order.
inline std::vector<PmAddress> list_elements(PmAddress list) {
  std::vector<PmAddress> out;
  PmAddress cell = 0;
  pm_get_first_cell(list, cell);
  while (cell != 0) {
    PmAddress next = 0, element = 0;
    if (pm_get_list_cell(cell, next, element) != 0) break;
    out.push_back(element);
    cell = next;
  }
  return out;
}

inline std::string symbol_name(PmAddress entry) {
  SymClass cls = SymClass::NONE;
  const char* name = nullptr;
  if (entry == 0 || st_get_entry(entry, cls, name) != 0 || name == nullptr)
    return "?";
  return name;
}

// A compact text of an expression tree:
//   0                       no node
//   2  2.5  "abc"           INT, FLOAT, STRING literals
//   #5.1#3.1                a REF literal, every part of its chain
//   name                    ID
//   name(i,j)               INDX with its index list
//   name.<code>             COMP around its vector expression
//   FN[a,b]                 FUNC_EXPR with its arguments
//   (op l r)  (op x)        BIN_EXPR and UNARY_EXPR with the operator code
inline std::string render(PmAddress node) {
  if (node == 0) return "0";
  std::uint8_t* n = nullptr;
  pm_get_expr_node(node, n);
  if (n == nullptr || n[NODE_KIND] != static_cast<std::uint8_t>(NodeKind::EXPR))
    return "<not an expression>";
  auto join = [](PmAddress list) {
    std::string s;
    bool first = true;
    for (PmAddress e : list_elements(list)) {
      if (!first) s += ",";
      s += render(e);
      first = false;
    }
    return s;
  };
  char buf[64];
  switch (static_cast<ExprKind>(n[NODE_SUBKIND])) {
    case ExprKind::BIN_EXPR:
      return "(" + std::to_string(n[BIN_OP]) + " " +
             render(pm_get_i32(n, BIN_LEFT)) + " " +
             render(pm_get_i32(n, BIN_RIGHT)) + ")";
    case ExprKind::UNARY_EXPR:
      return "(" + std::to_string(n[UNARY_OP]) + " " +
             render(pm_get_i32(n, UNARY_OPERAND)) + ")";
    case ExprKind::LIT:
      switch (n[LIT_TYPE]) {
        case VAL_INT: return std::to_string(pm_get_i32(n, LIT_INT));
        case VAL_FLOAT:
          std::snprintf(buf, sizeof buf, "%g", pm_get_f64(n, LIT_FLOAT));
          return buf;
        case VAL_STRING: {
          const char* s = nullptr;
          pm_get_string(pm_get_i32(n, LIT_STRING), s);
          return std::string("\"") + (s ? s : "?") + "\"";
        }
        case VAL_REF: {
          std::snprintf(buf, sizeof buf, "#%d.%d", pm_get_i16(n, LIT_REF_FIRST),
                        pm_get_i16(n, LIT_REF_SECOND));
          std::string s = buf;
          PmAddress link = pm_get_i32(n, LIT_REF_NEXT);
          while (link != 0) {
            std::uint8_t* l = nullptr;
            pm_get_ref_link(link, l);
            if (l == nullptr) break;
            std::snprintf(buf, sizeof buf, "#%d.%d", pm_get_i16(l, REF_LINK_FIRST),
                          pm_get_i16(l, REF_LINK_SECOND));
            s += buf;
            link = pm_get_i32(l, REF_LINK_NEXT);
          }
          return s;
        }
        default: return "<lit>";
      }
    case ExprKind::ID: return symbol_name(pm_get_i32(n, ID_SYMBOL));
    case ExprKind::INDX:
      return symbol_name(pm_get_i32(n, INDX_SYMBOL)) + "(" +
             join(pm_get_i32(n, INDX_INDICES)) + ")";
    case ExprKind::COMP:
      return render(pm_get_i32(n, COMP_VECTOR)) + "." +
             std::to_string(n[COMP_CODE]);
    case ExprKind::FUNC_EXPR:
      return symbol_name(pm_get_i32(n, FUNC_SYMBOL)) + "[" +
             join(pm_get_i32(n, FUNC_ARGS)) + "]";
  }
  return "<unknown>";
}

}  // namespace rzl::test
