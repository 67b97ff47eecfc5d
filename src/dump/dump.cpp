// The module tree printer.
//
// Every printer gets the level at which its item starts and prints its
// children one or two levels deeper; none changes the caller's level. The
// first error stops the whole dump and travels up unchanged.
#include "dump/dump.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "eval/evaluator.h"
#include "pm/nodes.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

constexpr int INDENT_STEP = 4;   // blanks per level
// INDENT_MAX is no multiple of INDENT_STEP: level 12 gets 48 blanks, level 13 would get 52 and is
// cut to 50. From there on deeper lines share one column, so nesting can no longer be read from
// the indentation.
constexpr int INDENT_MAX = 50;   // deeper levels all get this many

// Names of the named parameters by code 1 .. 25.
constexpr std::array<const char*, 25> NAME_PARAM_NAMES = {
    "PEN",    "LEVEL",  "LFONT",  "AFONT", "LDASHL", "ADASHL",  "TSIZE",
    "TWIDTH", "TSLANT", "DTSIZE", "DASIZE", "DNDIG", "DAUTO",   "XFONT",
    "XDASHL", "BLANK",  "HIT",    "SAVE",  "CFONT",  "CDASHL",  "TFONT",
    "SFONT",  "SDASHL", "NULINES", "NVLINES"};

// BIN_EXPR operator texts by code, the spelling and " \n"; 0, 7 (NOT) and
// codes above 14 are unknown.
constexpr auto BIN_OP_TEXTS = [] {
  // The array starts zeroed, which gives each text its terminating zero. A row of 8 holds a
  // spelling of at most five characters, then the blank, the newline and that zero; a longer
  // operator needs a wider row.
  std::array<std::array<char, 8>, OP_SPELLINGS.size()> texts{};
  for (std::size_t op = 0; op < texts.size(); ++op) {
    const std::string_view spelling = op_binary_spelling(static_cast<std::uint8_t>(op));
    std::size_t at = 0;
    for (const char c : spelling) texts[op][at++] = c;
    // A code without a spelling keeps an all-zero row. print_binary tests the first character of
    // the row to tell such a code from a real operator.
    if (at > 0) {
      texts[op][at++] = ' ';
      texts[op][at] = '\n';
    }
  }
  return texts;
}();

// The output stream shared by all the printers below, so that it need not be passed through the
// recursion. pm_print_module_to sets it for one dump and puts stdout back, so two dumps to
// different streams must not overlap.
struct DumpState {
  std::FILE* out = stdout;
};

DumpState dump;

void put(const char* text) { std::fputs(text, dump.out); }

// Starts a line at `level`.
void indent(int level) {
  const int blanks = std::min(level * INDENT_STEP, INDENT_MAX);
  for (int k = 0; k < blanks; ++k) std::fputc(' ', dump.out);
}

// Adds no newline of its own. Headings carry "\n" in their text, while prefixes such as "ID "
// leave the line open for what the caller prints next.
void line(int level, const char* text) {
  indent(level);
  put(text);
}

// ---------------------------------------------------------------------------
// Symbols (printed inside a line, without its end)

const char* var_type_name(TypeKind kind) {
  // The trailing blank in each name separates it from the symbol name that follows on the same
  // line. nullptr makes print_type print the kind as a number instead.
  switch (kind) {
    case TypeKind::INT: return "INT ";
    case TypeKind::FLOAT: return "FLOAT ";
    case TypeKind::STRING: return "STRING ";
    case TypeKind::VECTOR: return "VECTOR ";
    case TypeKind::REF: return "REF ";
    case TypeKind::FILE: return "FILE ";
    case TypeKind::ARR: return "ARR ";
    default: return nullptr;
  }
}

// A constant's type: only the kinds a Value can have.
const char* const_type_name(TypeKind kind) {
  return kind == TypeKind::FILE || kind == TypeKind::ARR ? nullptr : var_type_name(kind);
}

// Prints the type of `type` with `names`; false when there is none
// ("UNDEF ", and the symbol ends there).
Status print_type(PmAddress type, const char* (*names)(TypeKind), bool& known) {
  // A missing type is no error: the status is 0 and `known` is false, which makes print_symbol
  // stop before the name. The caller still ends the line, so such a variable shows as "VAR UNDEF
  // ".
  known = type != 0;
  if (!known) {
    put("UNDEF ");
    return 0;
  }
  TypeDescriptor descriptor;
  if (Status st = st_get_type(type, descriptor); st != 0) return st;
  // A kind without a name still counts as known, so the symbol's name, and a constant's value,
  // follow the number.
  if (const char* name = names(descriptor.kind)) {
    put(name);
  } else {
    std::fprintf(dump.out, "Unknown type: %d ", static_cast<int>(descriptor.kind));
  }
  return 0;
}

void print_const_value(const Value& v) {
  switch (v.tag) {
    case VAL_INT:
      std::fprintf(dump.out, "= %d", v.i);
      break;
    case VAL_FLOAT:
      std::fprintf(dump.out, "= %f", v.f);
      break;
    case VAL_STRING:
      std::fprintf(dump.out, "= \"%s\"", v.s.data());
      break;
    case VAL_VECTOR:
      std::fprintf(dump.out, "= ( %f, %f, %f )", v.v.x, v.v.y, v.v.z);
      break;
    case VAL_REF:
      put("= ");
      // The count is capped at VALUE_MAX_REF to stay inside the pairs a Value is read for, so a
      // larger ref_count prints just the first ones. print_lit differs here: it follows the chain
      // in program memory to its end.
      for (int k = 0; k < std::min<int>(v.ref_count, VALUE_MAX_REF); ++k)
        std::fprintf(dump.out, "#%d.%d", v.ref[k].first, v.ref[k].second);
      break;
    default:
      put("unknown value type");
  }
}

// symbol -> class [type] name [value]
Status print_symbol(PmAddress entry) {
  SymClass cls = SymClass::NONE;
  const char* name = nullptr;
  if (Status st = st_get_entry(entry, cls, name); st != 0) return st;
  ConstInfo constant;
  Value constant_value;
  switch (cls) {
    case SymClass::VAR: {
      put("VAR ");
      VarInfo var;
      if (Status st = st_get_var(entry, var); st != 0) return st;
      bool known = false;
      // One return serves two cases: a failed lookup passes its error up, and a missing type
      // returns 0, which ends the symbol early but lets the dump go on.
      if (Status st = print_type(var.type, var_type_name, known); st != 0 || !known) return st;
      break;
    }
    case SymClass::CONST: {
      put("CONST ");
      if (Status st = st_get_const(entry, constant); st != 0) return st;
      // The value is worked out before the type is printed, so a constant that cannot be evaluated
      // stops the dump with just "CONST " on its line.
      if (Status st = in_const_value(constant, constant_value); st != 0) return st;
      bool known = false;
      if (Status st = print_type(constant.type, const_type_name, known); st != 0 || !known)
        return st;
      break;
    }
    case SymClass::LABEL: put("LABEL "); break;
    case SymClass::FUNC: put("FUNC "); break;
    case SymClass::PROC: put("PROC "); break;
    case SymClass::MOD: put("MOD "); break;
    default:
      // An unexpected class is reported in the text and not as an error; the name is still printed
      // after it.
      std::fprintf(dump.out, "Not a symbol. PM-adr: %d ", entry);
  }
  std::fprintf(dump.out, "%s ", name);
  if (cls == SymClass::CONST) print_const_value(constant_value);
  return 0;
}

// A symbol on a line of its own, after `prefix`.
Status symbol_line(int level, const char* prefix, PmAddress entry) {
  line(level, prefix);
  // print_symbol leaves the line open on success, and the newline is added here. On an error the
  // line stays unended.
  if (Status st = print_symbol(entry); st != 0) return st;
  put("\n");
  return 0;
}

// ---------------------------------------------------------------------------
// Lists

using ElementPrinter = Status (*)(int level, PmAddress element);

// list -> heading, then each element one level deeper ("NULL" for none)
Status print_list(int level, const char* heading, PmAddress list, ElementPrinter element) {
  line(level, heading);
  // Address 0 means there is no list at all and prints "NULL". A list that exists but has no first
  // cell prints its heading alone.
  if (list == 0) {
    line(level + 1, "NULL\n");
    return 0;
  }
  PmAddress cell = 0;
  if (Status st = pm_get_first_cell(list, cell); st != 0) return st;
  while (cell != 0) {
    PmAddress item = 0;
    // One call both fetches this cell's element and moves `cell` on to the next one, so the step
    // is already taken when the element is printed. A next cell of 0 ends the loop.
    if (Status st = pm_get_list_cell(cell, cell, item); st != 0) return st;
    if (Status st = element(level + 1, item); st != 0) return st;
  }
  return 0;
}

// Declared ahead because the printers call each other in a circle: a statement prints lists, an IF
// prints conditions, and a condition prints statements again.
Status print_expr(int level, PmAddress expr);
Status print_stat(int level, PmAddress stat);
Status print_name_param(int level, PmAddress node);
Status print_condition(int level, PmAddress node);

// The heading goes at `level` and the elements at level + 1, so a caller passing level + 1 gets
// its expressions two levels below its own line.
Status print_expr_list(int level, PmAddress list) {
  return print_list(level, "EXPR-LIST \n", list, print_expr);
}
Status print_stat_list(int level, PmAddress list) {
  return print_list(level, "STAT-LIST \n", list, print_stat);
}
Status print_name_param_list(int level, PmAddress list) {
  return print_list(level, "NAME_PARAM-LIST \n", list, print_name_param);
}

// ---------------------------------------------------------------------------
// Expressions

Status print_lit(int level, const std::uint8_t* node) {
  line(level, "LIT ");
  // An unknown literal type is printed as text and returns 0, unlike a node of the wrong kind,
  // which makes print_expr fail and ends the dump.
  switch (pm_get_u8(node, LIT_TYPE)) {
    case VAL_INT:
      std::fprintf(dump.out, "INT %d \n", pm_get_i32(node, LIT_INT));
      return 0;
    case VAL_FLOAT:
      std::fprintf(dump.out, "FLOAT %f \n", pm_get_f64(node, LIT_FLOAT));
      return 0;
    case VAL_STRING: {
      const char* text = nullptr;
      // The node holds the address of the string, not its characters; the same goes for the vector
      // below. Integers, floats and the first reference pair are read straight from the node.
      pm_get_string(pm_get_i32(node, LIT_STRING), text);
      std::fprintf(dump.out, "STRING %s \n", text);
      return 0;
    }
    case VAL_VECTOR: {
      std::uint8_t* v = nullptr;
      pm_get_vector(pm_get_i32(node, LIT_VECTOR), v);
      std::fprintf(dump.out, "VECTOR ( %f, %f, %f ) \n", pm_get_f64(v, VECTOR_X),
                   pm_get_f64(v, VECTOR_Y), pm_get_f64(v, VECTOR_Z));
      return 0;
    }
    case VAL_REF: {
      // Every pair of the chain, however long it is.
      put("REF ");
      std::fprintf(dump.out, "#%d.%d", pm_get_i16(node, LIT_REF_FIRST),
                   pm_get_i16(node, LIT_REF_SECOND));
      // The first pair sits in the node and further pairs in linked blocks, with 0 as the end.
      // Pairs (3, 1) and (4, 2) print as "REF #3.1#4.2".
      PmAddress link = pm_get_i32(node, LIT_REF_NEXT);
      while (link != 0) {
        std::uint8_t* block = nullptr;
        pm_get_ref_link(link, block);
        std::fprintf(dump.out, "#%d.%d", pm_get_i16(block, REF_LINK_FIRST),
                     pm_get_i16(block, REF_LINK_SECOND));
        link = pm_get_i32(block, REF_LINK_NEXT);
      }
      put("\n");
      return 0;
    }
    default:
      put("unknown literal type \n");
      return 0;
  }
}

const char* component_text(std::uint8_t code) {
  switch (code) {
    case COMP_X: return "X\n";
    case COMP_Y: return "Y\n";
    case COMP_Z: return "Z\n";
    default: return "unknown component\n";
  }
}

// The BIN_EXPR nodes on the left edge of the trees being printed, shared by
// nested prints (each works above the size it found).
std::vector<const std::uint8_t*>& left_edge() {
  // The vector is static and outlives a dump. Nested prints may make it grow and move its
  // contents, so users keep sizes and copied node pointers, not iterators or references to
  // elements.
  static std::vector<const std::uint8_t*> nodes;
  return nodes;
}

// BIN_EXPR: the operator line, the left operand, the right operand, each a
// level deeper. A chain such as a + b + ... + z leans to the left as deep
// as it is long, so its left edge is printed by a loop and the right
// operands afterwards, innermost first, in the order recursion would give.
Status print_binary(int level, const std::uint8_t* node) {
  std::vector<const std::uint8_t*>& edge = left_edge();
  // Entries below `base` belong to enclosing prints and must be left alone. edge.size() - base is
  // thus the depth reached in this tree. For (a + b) + c at level 0, the operators print at levels
  // 0 and 1, then a at 2, b at 2 and c at 1, just as recursion would place them.
  const std::size_t base = edge.size();
  PmAddress leftmost = 0;
  // Walks down the left operands until pm_get_binary_node gives nullptr. `leftmost` is then the
  // first operand that is not taken as a BIN_EXPR, and it still has to be printed.
  for (const std::uint8_t* n = node; n != nullptr; n = pm_get_binary_node(leftmost)) {
    const std::uint8_t op = pm_get_u8(n, BIN_OP);
    line(level + static_cast<int>(edge.size() - base), "BIN_EXPR ");
    // The size test must come first, since the operator is a byte from the node and may lie beyond
    // the table.
    put(op < BIN_OP_TEXTS.size() && BIN_OP_TEXTS[op][0] != 0 ? BIN_OP_TEXTS[op].data() : "unknown operator \n");
    edge.push_back(n);
    leftmost = pm_get_i32(n, BIN_LEFT);
  }
  // The edge now holds all the operators of the chain, so its length is the level of the leftmost
  // operand: two operators put it two levels down.
  Status st = print_expr(level + static_cast<int>(edge.size() - base), leftmost);
  while (st == 0 && edge.size() > base) {
    const std::uint8_t* n = edge.back();
    // The node is copied out and popped before its right operand is printed. The remaining size is
    // then the operator's own depth, hence the + 1 for its operand, and a nested print_binary can
    // push its nodes above it.
    edge.pop_back();
    st = print_expr(level + static_cast<int>(edge.size() - base) + 1, pm_get_i32(n, BIN_RIGHT));
  }
  // After an error the loop stops with nodes still on the edge. Cutting back to `base` keeps them
  // from staying in the static vector for enclosing prints and later dumps.
  edge.resize(base);
  return st;
}

// expression -> BIN_EXPR | UNARY_EXPR | LIT | ID | INDX | COMP | FUNC_EXPR
Status print_expr(int level, PmAddress expr) {
  // Address 0 stands for an expression that was left out, for instance a FOR statement's step, and
  // is printed as a normal item.
  if (expr == 0) {
    line(level, "DEFAULT-EXPR \n");
    return 0;
  }
  std::uint8_t* node = nullptr;
  pm_get_expr_node(expr, node);
  // The kind is checked before the subkind is read as an ExprKind, since the subkind byte has a
  // meaning only within its kind. erpush takes the status from the sixth character of the code, so
  // "PM2522" gives '0' - '2' = -2.
  if (node == nullptr || pm_get_u8(node, NODE_KIND) != static_cast<std::uint8_t>(NodeKind::EXPR))
    return erpush("PM2522", "");
  switch (static_cast<ExprKind>(pm_get_u8(node, NODE_SUBKIND))) {
    case ExprKind::BIN_EXPR:
      return print_binary(level, node);
    case ExprKind::UNARY_EXPR: {
      const std::uint8_t op = pm_get_u8(node, UNARY_OP);
      line(level, "UNARY_EXPR ");
      put(op == OP_NOT ? "NOT \n" : op == OP_MINUS ? "- \n" : "unknown unary operator \n");
      return print_expr(level + 1, pm_get_i32(node, UNARY_OPERAND));
    }
    case ExprKind::LIT:
      return print_lit(level, node);
    case ExprKind::ID:
      return symbol_line(level, "ID ", pm_get_i32(node, ID_SYMBOL));
    case ExprKind::INDX:
      if (Status st = symbol_line(level, "INDX ", pm_get_i32(node, INDX_SYMBOL)); st != 0)
        return st;
      return print_expr_list(level + 1, pm_get_i32(node, INDX_INDICES));
    case ExprKind::COMP:
      line(level, "COMP ");
      put(component_text(pm_get_u8(node, COMP_CODE)));
      return print_expr(level + 1, pm_get_i32(node, COMP_VECTOR));
    case ExprKind::FUNC_EXPR:
      if (Status st = symbol_line(level, "FUNC_EXPR ", pm_get_i32(node, FUNC_SYMBOL)); st != 0)
        return st;
      return print_expr_list(level + 1, pm_get_i32(node, FUNC_ARGS));
  }
  // Reached when the subkind byte matches no ExprKind; the switch has no default, and its cases
  // all return.
  return erpush("PM2522", "");
}

// ---------------------------------------------------------------------------
// Statements

// The arguments of SET and SET_BASIC are named parameters.
Status print_proc_stat(int level, const std::uint8_t* node) {
  const PmAddress proc = pm_get_i32(node, PROC_SYMBOL);
  if (Status st = symbol_line(level, "PROC_STAT  ", proc); st != 0) return st;
  SymClass cls = SymClass::NONE;
  const char* name = nullptr;
  // Looked up a second time because symbol_line prints the name but does not hand it back. The
  // name decides which printer fits the argument list, as the two kinds of list hold different
  // nodes.
  if (Status st = st_get_entry(proc, cls, name); st != 0) return st;
  const std::string_view n = name;
  const PmAddress args = pm_get_i32(node, PROC_ARGS);
  if (n == "SET" || n == "SET_BASIC") return print_name_param_list(level + 1, args);
  return print_expr_list(level + 1, args);
}

Status print_part_stat(int level, const std::uint8_t* node) {
  line(level, "PART_STAT \n");
  indent(level + 1);
  std::fprintf(dump.out, "#%d\n", pm_get_i32(node, PART_NUMBER));
  const PmAddress name = pm_get_i32(node, PART_NAME);
  // The sign tells what the field holds: a positive value is the address of a string, a negative
  // one the negated address of an expression. So 120 is the text at 120 and -120 the expression at
  // 120; 0 goes to print_expr as address 0 and prints as DEFAULT-EXPR.
  if (name > 0) {
    const char* text = nullptr;
    pm_get_string(name, text);
    indent(level + 1);
    std::fprintf(dump.out, "NAME = %s \n", text);
  } else {
    line(level + 1, "NAME = EXPRESSION\n");
    if (Status st = print_expr(level + 1, -name); st != 0) return st;
  }
  // This list is set one level deeper than the two lists after it, which is what tells the two
  // EXPR-LIST headings apart in the output.
  if (Status st = print_expr_list(level + 2, pm_get_i32(node, PART_ARGS)); st != 0) return st;
  if (Status st = print_expr_list(level + 1, pm_get_i32(node, PART_MORE_ARGS)); st != 0)
    return st;
  return print_name_param_list(level + 1, pm_get_i32(node, PART_NAME_PARAMS));
}

Status print_for_stat(int level, const std::uint8_t* node) {
  line(level, "FOR_STAT \n");
  if (Status st = symbol_line(level + 1, "FOR_VAR  ", pm_get_i32(node, FOR_VAR)); st != 0)
    return st;
  // The headings go one level down and their expressions two, so that start, end and step can be
  // told apart even when one is left out and prints as DEFAULT-EXPR.
  line(level + 1, "START_EXPR \n");
  if (Status st = print_expr(level + 2, pm_get_i32(node, FOR_START)); st != 0) return st;
  line(level + 1, "TO_EXPR \n");
  if (Status st = print_expr(level + 2, pm_get_i32(node, FOR_END)); st != 0) return st;
  line(level + 1, "STEP_EXPR \n");
  if (Status st = print_expr(level + 2, pm_get_i32(node, FOR_STEP)); st != 0) return st;
  line(level + 1, "DO_STAT_LIST \n");
  return print_stat_list(level + 2, pm_get_i32(node, FOR_BODY));
}

// statement -> EMPTY_STAT | ASSIGN_STAT | IF_STAT | FOR_STAT | GOTO_STAT
//            | PROC_STAT | PART_STAT | GEO_STAT | LABELED_STAT
Status print_stat(int level, PmAddress stat) {
  // An empty statement has no node, so address 0 is valid here and must be handled before a node
  // is fetched.
  if (stat == 0) {
    line(level, "EMPTY_STAT \n");
    return 0;
  }
  std::uint8_t* node = nullptr;
  pm_get_stat_node(stat, node);
  if (node == nullptr || pm_get_u8(node, NODE_KIND) != static_cast<std::uint8_t>(NodeKind::STAT))
    return erpush("PM2512", "");
  switch (static_cast<StatKind>(pm_get_u8(node, NODE_SUBKIND))) {
    case StatKind::ASSIGN_STAT:
      line(level, "ASSIGN_STAT \n");
      if (Status st = print_expr(level + 1, pm_get_i32(node, ASSIGN_TARGET)); st != 0) return st;
      return print_expr(level + 1, pm_get_i32(node, ASSIGN_VALUE));
    case StatKind::IF_STAT:
      line(level, "IF_STAT \n");
      if (Status st = print_list(level + 1, "CONDITION-LIST \n", pm_get_i32(node, IF_CONDITIONS),
                                 print_condition);
          st != 0)
        return st;
      // The ELSE part follows the conditions as a plain STAT-LIST without a heading of its own;
      // without an ELSE, a list address of 0 prints "NULL".
      return print_stat_list(level + 1, pm_get_i32(node, IF_ELSE));
    case StatKind::FOR_STAT:
      return print_for_stat(level, node);
    case StatKind::GOTO_STAT:
      line(level, "GOTO_STAT \n");
      // The empty prefix leaves just the indentation before the symbol.
      return symbol_line(level + 1, "", pm_get_i32(node, GOTO_LABEL));
    case StatKind::PROC_STAT:
      return print_proc_stat(level, node);
    case StatKind::PART_STAT:
      return print_part_stat(level, node);
    case StatKind::GEO_STAT:
      if (Status st = symbol_line(level, "GEO_STAT  ", pm_get_i32(node, GEO_SYMBOL)); st != 0)
        return st;
      indent(level + 1);
      std::fprintf(dump.out, "#%d\n", pm_get_i32(node, GEO_NUMBER));
      if (Status st = print_expr_list(level + 1, pm_get_i32(node, GEO_ARGS)); st != 0) return st;
      return print_name_param_list(level + 1, pm_get_i32(node, GEO_NAME_PARAMS));
    case StatKind::LABELED_STAT:
      line(level, "LABELED_STAT \n");
      if (Status st = symbol_line(level + 1, "", pm_get_i32(node, LABELED_LABEL)); st != 0)
        return st;
      // The labelled statement is printed by recursion, so several labels on one statement nest
      // one level deeper each time.
      return print_stat(level + 1, pm_get_i32(node, LABELED_STATEMENT));
  }
  return erpush("PM2512", "");
}

// ---------------------------------------------------------------------------
// Parameters, named parameters and conditions

Status print_param(int level, PmAddress param) {
  std::uint8_t* node = nullptr;
  pm_get_param_node(param, node);
  if (node == nullptr || pm_get_u8(node, NODE_KIND) != static_cast<std::uint8_t>(NodeKind::PARAM))
    return erpush("PM2532", "");
  const PmAddress symbol = pm_get_i32(node, PARAM_SYMBOL);
  if (Status st = symbol_line(level, "PARAM  ", symbol); st != 0) return st;
  line(level + 1, "Default: \n");
  VarInfo var;
  // The default value is kept with the parameter's symbol, not in the PARAM node, hence this
  // lookup. A parameter without one has address 0 and shows DEFAULT-EXPR.
  if (Status st = st_get_var(symbol, var); st != 0) return st;
  if (Status st = print_expr(level + 2, var.default_value); st != 0) return st;
  const char* prompt = nullptr;
  pm_get_string(pm_get_i32(node, PARAM_PROMPT), prompt);
  indent(level + 1);
  std::fprintf(dump.out, "Prompt: %s\n", prompt != nullptr ? prompt : "");
  return 0;
}

Status print_name_param(int level, PmAddress param) {
  std::uint8_t* node = nullptr;
  pm_get_name_param_node(param, node);
  if (node == nullptr ||
      pm_get_u8(node, NODE_KIND) != static_cast<std::uint8_t>(NodeKind::NAME_PARAM))
    return erpush("PMXXX1", "");
  // Codes start at 1 and the table at 0: code 1 is "PEN" and code 25 "NVLINES". Any other code
  // prints "ERROR" and the dump goes on with the value, so a new parameter needs both a table
  // entry and a higher limit here.
  const int code = pm_get_u8(node, NAME_PARAM_CODE);
  line(level, "NAME_PARAM  ");
  put(code >= 1 && code <= 25 ? NAME_PARAM_NAMES[code - 1] : "ERROR");
  put("\n");
  return print_expr(level + 1, pm_get_i32(node, NAME_PARAM_VALUE));
}

Status print_condition(int level, PmAddress condition) {
  line(level, "CONDITION\n");  // printed before the node is checked
  std::uint8_t* node = nullptr;
  pm_get_condition_node(condition, node);
  if (node == nullptr ||
      pm_get_u8(node, NODE_KIND) != static_cast<std::uint8_t>(NodeKind::CONDITION))
    return erpush("PMXXX2", "");
  // The condition and the statements it guards share one level, the expression first.
  if (Status st = print_expr(level + 1, pm_get_i32(node, CONDITION_EXPR)); st != 0) return st;
  return print_stat_list(level + 1, pm_get_i32(node, CONDITION_STATS));
}

// ---------------------------------------------------------------------------
// Module

const char* module_type_text(std::uint8_t type) {
  switch (type) {
    case MODULE_TYPE_2D: return "2D \n";
    case MODULE_TYPE_3D: return "3D \n";
    default: return "unknown type \n";
  }
}

const char* module_attribute_text(std::uint8_t attribute) {
  switch (attribute) {
    case MODULE_LOCAL: return "LOCAL \n";
    case MODULE_GLOBAL: return "GLOBAL \n";
    case MODULE_BASIC: return "BASIC \n";
    case MODULE_MACRO: return "MACRO \n";
    default: return "unknown attribute \n";
  }
}

// Every entry of the module scope in order of insertion, "%module" first.
Status print_symbol_list(int level) {
  line(level, "SYMBOL-LIST\n");
  // Entry 0 asks st_next_entry for the first symbol, and a `next` of 0 marks the end. The class
  // and name it gives are not used, since symbol_line looks the entry up again by its address.
  PmAddress entry = 0;
  for (;;) {
    SymClass cls = SymClass::NONE;
    const char* name = nullptr;
    PmAddress next = 0;
    if (Status st = st_next_entry(entry, cls, name, next); st != 0) return st;
    if (next == 0) return 0;
    if (Status st = symbol_line(level + 1, "", next); st != 0) return st;
    entry = next;
  }
}

Status print_module(int level) {
  std::uint8_t* header = nullptr;
  // Address 0 is the header only while the program memory base is the module's base, so this must
  // be called through pm_print_module_to, which sets it.
  pm_get_module_node(0, header);
  if (header == nullptr ||
      pm_get_u8(header, NODE_KIND) != static_cast<std::uint8_t>(NodeKind::MODULE))
    return erpush("PM2542", "");
  ModuleInfo info;
  if (Status st = pm_get_module_info(info); st != 0) return st;

  indent(level);
  std::fprintf(dump.out, "MODULE %s\n", info.name.data());
  line(level, "Module type      : ");
  put(module_type_text(info.type));
  line(level, "Module attribute : ");
  put(module_attribute_text(info.attribute));
  indent(level);
  std::fprintf(dump.out, "Highest id       : %d\n", static_cast<std::int32_t>(info.highest_id));
  indent(level);
  std::fprintf(dump.out, "Data size        : %d\n", info.data_size);

  if (Status st = print_symbol_list(level + 1); st != 0) return st;
  // Symbols, parameters and body are printed in this order, and an error in one leaves out those
  // after it; what was already written stays in the output.
  if (Status st = print_list(level + 1, "PARAM-LIST \n", info.params, print_param); st != 0)
    return st;
  return print_stat_list(level + 1, info.body);
}

}  // namespace

Status pm_print_module(PmAddress module) { return pm_print_module_to(stdout, module); }

// The caller keeps ownership of `out`, which is neither flushed nor closed here.
Status pm_print_module_to(std::FILE* out, PmAddress module) {
  static_cast<void>(module);  // only names the module; its header is at the module base
  dump.out = out;
  // The base is global to program memory, so the caller's value is saved and put back. The status
  // is held in `st` rather than returned at once, so that the base and the stream are restored
  // after a failed dump too.
  const std::int32_t saved_base = pm_get_base();
  pm_set_base(pm_get_module_base());  // the header is at address 0
  const Status st = print_module(0);
  pm_set_base(saved_base);
  dump.out = stdout;
  return st;
}

}  // namespace rzl
