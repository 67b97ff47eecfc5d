// Comparing two modules.
//
// Each module is loaded in turn and flattened, through the compiler's
// accessors, into the sequence of items a reader meets: header fields, the
// symbol list, the parameters and the tree in the printer's order, each
// item with its depth, its place in its parent ("value", "statement 3") and
// a label of its own content ("LIT FLOAT 2.5"). Lists end in an item that
// counts them, so an extra element shows where it begins. The first item
// that differs is told with the path of its ancestors. The walk keeps its
// own stack: no nesting makes it recurse.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "eval/evaluator.h"
#include "compile/object_read.h"
#include "compile/object_detail.h"
#include "pm/nodes.h"
#include "pm/object.h"
#include "lang/catalogue.h"
#include "symtab/symtab.h"

namespace rzl {

using namespace object_detail;

namespace {

// Tells the first difference between two object modules as one line of text, or gives an empty
// string when they agree. obj_diff compares the raw bytes, loads one module, lets a Describer turn
// it into a vector of Items, and only then loads the other, because the accessors read the module
// that is loaded at the time. The two vectors are then compared index by index, and path and
// versus word the first mismatch. A byte offset or a length is the last resort when the items
// agree. Items own their strings, so the first vector outlives its module.
struct Item {
  // Header fields, symbols, parameters and body statements are at 0, and a child is one deeper
  // than its parent. path finds the ancestors by this number alone.
  int depth = 0;
  std::string segment;  // place in the parent
  std::string label;    // the item's own content
  // obj_diff relies on this flag to tell an extra element from a changed one.
  bool end = false;     // the end of a list
};

// Selects the accessor that node uses for the link, since each kind of tree node is read by its
// own function.
enum class What : std::uint8_t { stat, expr, param, condition, name_param, end };

// An item still to be described. A link of 0 is valid for stat and expr and stands for an empty
// statement or an expression left out. end_label is filled only for What::end, which has no node
// to read.
struct Work {
  int depth;
  std::string segment;
  What what;
  PmAddress link;
  std::string end_label;
};

// Gives "?" for address 0, a failed lookup or a missing name, so a label can be built in each
// case.
std::string symbol_name(PmAddress entry) {
  SymClass cls = SymClass::NONE;
  const char* name = nullptr;
  if (entry == 0 || st_get_entry(entry, cls, name) != 0 || name == nullptr) return "?";
  return name;
}


// The type and value of a literal as label text. The type word comes first, so INT 8 and FLOAT 8
// stay different labels.
std::string lit_text(const std::uint8_t* node) {
  switch (pm_get_u8(node, LIT_TYPE)) {
    case VAL_INT: return "INT " + std::to_string(pm_get_i32(node, LIT_INT));
    case VAL_FLOAT: return "FLOAT " + in_real_text(pm_get_f64(node, LIT_FLOAT));
    case VAL_STRING: {
      Value v;
      v.tag = VAL_STRING;
      const char* text = nullptr;
      pm_get_string(pm_get_i32(node, LIT_STRING), text);
      // At most VALUE_MAX_TEXT characters are copied, and a null text counts as empty.
      std::strncpy(v.s.data(), text ? text : "", VALUE_MAX_TEXT);
      return "STRING " + in_literal_text(v);
    }
    case VAL_VECTOR: {
      std::uint8_t* b = nullptr;
      pm_get_vector(pm_get_i32(node, LIT_VECTOR), b);
      return "VECTOR VEC(" + in_real_text(pm_get_f64(b, VECTOR_X)) + ", " +
             in_real_text(pm_get_f64(b, VECTOR_Y)) + ", " + in_real_text(pm_get_f64(b, VECTOR_Z)) + ")";
    }
    case VAL_REF: {
      // Every pair, however long the chain (a tree literal may exceed a Value).
      auto pair = [](int first, int second) {
        // A negative first number is written with two signs and its absolute value: -3 and 1 give
        // "##3.1", while 12 and 2 give "#12.2". The parameters are int, so negating the lowest
        // 16-bit value does not overflow.
        return (first < 0 ? "##" + std::to_string(-first) : "#" + std::to_string(first)) + "." +
               std::to_string(second);
      };
      std::string t = "REF " + pair(pm_get_i16(node, LIT_REF_FIRST), pm_get_i16(node, LIT_REF_SECOND));
      // The first pair is in the literal node itself and the others are in links chained until
      // address 0. Pairs are joined without a separator, as in "#12.2#5.1".
      for (PmAddress link = pm_get_i32(node, LIT_REF_NEXT); link != 0;) {
        std::uint8_t* b = nullptr;
        pm_get_ref_link(link, b);
        t += pair(pm_get_i16(b, REF_LINK_FIRST), pm_get_i16(b, REF_LINK_SECOND));
        link = pm_get_i32(b, REF_LINK_NEXT);
      }
      return t;
    }
    default: return "?";
  }
}

// Use one object for one module: run appends to items_ and never clears it. stat, expr and node
// return the label of a node and, as a side effect, queue its children in children_, so the label
// and the children come from one reading.
class Describer {
 public:
  std::vector<Item> run();

 private:
  std::vector<Item> items_;
  std::vector<Work> stack_;
  // run clears this before each call of node and moves the entries to the stack afterwards.
  std::vector<Work> children_;  // of the node being described, in order

  void child(int depth, std::string segment, What what, PmAddress link) {
    children_.push_back({depth, std::move(segment), what, link, ""});
  }
  // The elements of a list, then its end.
  void list(int depth, const std::string& prefix, const char* element, What what, PmAddress list) {
    // With the prefix "ELSE" and the element "statement", the places read "ELSE statement 1" and
    // "end of ELSE statements".
    const std::string head = prefix.empty() ? element : prefix + " " + element;
    int count = 0;
    PmAddress cell = 0;
    // List address 0 is an empty list. It still gets its end item, here "0 statements", so both
    // modules have an item to compare at this place.
    if (list != 0) pm_get_first_cell(list, cell);
    while (cell != 0) {
      PmAddress e = 0;
      // The call also moves cell on to the next cell. If it fails the list stops here, and the end
      // item counts only the elements read so far.
      if (pm_get_list_cell(cell, cell, e) != 0) break;
      child(depth, head + " " + std::to_string(++count), what, e);
    }
    children_.push_back({depth, "end of " + head + "s", What::end, 0,
                         std::to_string(count) + " " + element + (count == 1 ? "" : "s")});
  }
  std::string stat(int depth, PmAddress link);
  std::string expr(int depth, PmAddress link);
  std::string node(const Work& w);
  void header();
  void symbols();
};

// d is the depth of the children, not of the statement itself. The order of the child and list
// calls is the order in which differences are found, so it decides which one is told first.
std::string Describer::stat(int d, PmAddress link) {
  if (link == 0) return "EMPTY_STAT";
  std::uint8_t* n = nullptr;
  pm_get_stat_node(link, n);
  switch (static_cast<StatKind>(pm_get_u8(n, NODE_SUBKIND))) {
    case StatKind::ASSIGN_STAT:
      child(d, "target", What::expr, pm_get_i32(n, ASSIGN_TARGET));
      child(d, "value", What::expr, pm_get_i32(n, ASSIGN_VALUE));
      return "ASSIGN_STAT";
    case StatKind::IF_STAT:
      list(d, "", "condition", What::condition, pm_get_i32(n, IF_CONDITIONS));
      list(d, "ELSE", "statement", What::stat, pm_get_i32(n, IF_ELSE));
      return "IF_STAT";
    case StatKind::FOR_STAT:
      child(d, "start", What::expr, pm_get_i32(n, FOR_START));
      child(d, "end", What::expr, pm_get_i32(n, FOR_END));
      child(d, "step", What::expr, pm_get_i32(n, FOR_STEP));
      list(d, "body", "statement", What::stat, pm_get_i32(n, FOR_BODY));
      return "FOR_STAT " + symbol_name(pm_get_i32(n, FOR_VAR));
    case StatKind::GOTO_STAT:
      return "GOTO_STAT " + symbol_name(pm_get_i32(n, GOTO_LABEL));
    case StatKind::PROC_STAT: {
      const std::string name = symbol_name(pm_get_i32(n, PROC_SYMBOL));
      // These two procedures keep named parameters in PROC_ARGS instead of expressions. The nodes
      // have another layout, so they must be queued as name_param.
      if (name == "SET" || name == "SET_BASIC") {
        list(d, "", "named parameter", What::name_param, pm_get_i32(n, PROC_ARGS));
      } else {
        list(d, "", "argument", What::expr, pm_get_i32(n, PROC_ARGS));
      }
      return "PROC_STAT " + name;
    }
    case StatKind::PART_STAT: {
      std::string label = "PART_STAT #" + std::to_string(pm_get_u32(n, PART_NUMBER)) + " ";
      const PmAddress name = pm_get_i32(n, PART_NAME);
      // The sign tells two uses of this field apart. A positive value is the address of the name
      // string; otherwise its negation is the link of an expression, so -40 queues a child "name"
      // at 40.
      if (name > 0) {
        const char* text = nullptr;
        pm_get_string(name, text);
        label += text ? text : "";
      } else {
        label += "EXPRESSION";
        child(d, "name", What::expr, -name);
      }
      list(d, "", "argument", What::expr, pm_get_i32(n, PART_ARGS));
      list(d, "further", "argument", What::expr, pm_get_i32(n, PART_MORE_ARGS));
      list(d, "", "named parameter", What::name_param, pm_get_i32(n, PART_NAME_PARAMS));
      return label;
    }
    case StatKind::GEO_STAT:
      list(d, "", "argument", What::expr, pm_get_i32(n, GEO_ARGS));
      list(d, "", "named parameter", What::name_param, pm_get_i32(n, GEO_NAME_PARAMS));
      return "GEO_STAT " + symbol_name(pm_get_i32(n, GEO_SYMBOL)) + " #" +
             std::to_string(pm_get_u32(n, GEO_NUMBER));
    case StatKind::LABELED_STAT:
      child(d, "statement", What::stat, pm_get_i32(n, LABELED_STATEMENT));
      return "LABELED_STAT " + symbol_name(pm_get_i32(n, LABELED_LABEL));
  }
  // A subkind outside the cases above gets this label and no children.
  return "?";
}

std::string Describer::expr(int d, PmAddress link) {
  // Tested before the node is read, because a part left out, such as an absent default, has no
  // node.
  if (link == 0) return "DEFAULT-EXPR";
  std::uint8_t* n = nullptr;
  pm_get_expr_node(link, n);
  switch (static_cast<ExprKind>(pm_get_u8(n, NODE_SUBKIND))) {
    case ExprKind::BIN_EXPR: {
      const std::uint8_t op = pm_get_u8(n, BIN_OP);
      child(d, "left", What::expr, pm_get_i32(n, BIN_LEFT));
      child(d, "right", What::expr, pm_get_i32(n, BIN_RIGHT));
      // The operator code is checked first, so a code that is not binary shows as "?" and its
      // spelling is not looked up.
      return "BIN_EXPR " + std::string(op_is_binary(op) ? op_binary_spelling(op) : "?");
    }
    case ExprKind::UNARY_EXPR:
      child(d, "operand", What::expr, pm_get_i32(n, UNARY_OPERAND));
      return pm_get_u8(n, UNARY_OP) == OP_NOT ? "UNARY_EXPR NOT" : "UNARY_EXPR -";
    case ExprKind::LIT: return "LIT " + lit_text(n);
    case ExprKind::ID: return "ID " + symbol_name(pm_get_i32(n, ID_SYMBOL));
    case ExprKind::INDX:
      list(d, "", "index", What::expr, pm_get_i32(n, INDX_INDICES));
      return "INDX " + symbol_name(pm_get_i32(n, INDX_SYMBOL));
    case ExprKind::COMP: {
      child(d, "vector", What::expr, pm_get_i32(n, COMP_VECTOR));
      static constexpr std::array<const char*, 4> names = {"?", "X", "Y", "Z"};
      const std::uint8_t c = pm_get_u8(n, COMP_CODE);
      // Codes 1 to 3 select X, Y and Z; 0 and anything from 4 up give "?".
      return std::string("COMP ") + (c < names.size() ? names[c] : "?");
    }
    case ExprKind::FUNC_EXPR:
      list(d, "", "argument", What::expr, pm_get_i32(n, FUNC_ARGS));
      return "FUNC_EXPR " + symbol_name(pm_get_i32(n, FUNC_SYMBOL));
  }
  return "?";
}

std::string Describer::node(const Work& w) {
  // Children are one level below the item being described.
  const int d = w.depth + 1;
  switch (w.what) {
    case What::stat: return stat(d, w.link);
    case What::expr: return expr(d, w.link);
    case What::param: {
      std::uint8_t* n = nullptr;
      pm_get_param_node(w.link, n);
      const PmAddress symbol = pm_get_i32(n, PARAM_SYMBOL);
      VarInfo var;
      st_get_var(symbol, var);
      const char* prompt = nullptr;
      pm_get_string(pm_get_i32(n, PARAM_PROMPT), prompt);
      Value p;
      p.tag = VAL_STRING;
      std::strncpy(p.s.data(), prompt ? prompt : "", VALUE_MAX_TEXT);
      // The default value belongs to the symbol entry, not to the parameter node. With link 0 the
      // child becomes "DEFAULT-EXPR".
      child(d, "default", What::expr, var.default_value);
      return std::string("PARAM ") + (var.var_kind == VarKind::VAR_PARAM ? "VAR " : "") +
             st_type_text(var.type) + " " + symbol_name(symbol) + " > " + in_literal_text(p);
    }
    case What::condition: {
      std::uint8_t* n = nullptr;
      pm_get_condition_node(w.link, n);
      child(d, "condition", What::expr, pm_get_i32(n, CONDITION_EXPR));
      list(d, "", "statement", What::stat, pm_get_i32(n, CONDITION_STATS));
      return "CONDITION";
    }
    case What::name_param: {
      std::uint8_t* n = nullptr;
      pm_get_name_param_node(w.link, n);
      child(d, "value", What::expr, pm_get_i32(n, NAME_PARAM_VALUE));
      const std::uint8_t code = pm_get_u8(n, NAME_PARAM_CODE);
      const auto rows = st_named_params();
      // Codes count from 1, so code 1 is rows[0]. A code outside the table is shown as its number.
      return "NAME_PARAM " + (code >= 1 && code <= rows.size() ? std::string(rows[code - 1].name)
                                                               : std::to_string(code));
    }
    case What::end: return w.end_label;
  }
  return "?";
}

void Describer::header() {
  ModuleInfo m;
  pm_get_module_info(m);
  const SystemData& s = m.system_data;
  items_.push_back({0, "module name", m.name.data()});
  items_.push_back({0, "module type", obj_type_word(m.type)});
  items_.push_back({0, "module attribute", obj_attribute_word(m.attribute)});
  items_.push_back({0, "highest id", std::to_string(m.highest_id)});
  items_.push_back({0, "data size", std::to_string(m.data_size)});
  // Version 5, revision 2 and level 'A' would read "5.2A".
  items_.push_back({0, "compiler version", std::to_string(s.version) + "." +
                                               std::to_string(s.revision) + std::string(1, s.level)});
}

void Describer::symbols() {
  int count = 0;
  // Address 0 asks for the first entry, and each entry found is the start for the next request. A
  // failure or a next address of 0 ends the list.
  for (PmAddress entry = 0;;) {
    SymClass cls = SymClass::NONE;
    const char* name = nullptr;
    PmAddress next = 0;
    if (st_next_entry(entry, cls, name, next) != 0 || next == 0) break;
    entry = next;
    std::string label;
    switch (cls) {
      case SymClass::VAR: {
        VarInfo v;
        st_get_var(entry, v);
        static constexpr std::array<const char*, 5> kinds = {
            "unset", "variable", "value parameter", "VAR parameter", "predefined"};
        const auto k = static_cast<std::size_t>(v.var_kind);
        // The address is part of the label, so a variable that only moved counts as a difference.
        label = "VAR " + st_type_text(v.type) + " " + name + ", " + (k < kinds.size() ? kinds[k] : "?") +
                " at " + std::to_string(v.address);
        break;
      }
      case SymClass::CONST: {
        ConstInfo c;
        Value value;
        // If the constant cannot be read, the label is built from the initial Value.
        if (st_get_const(entry, c) == 0) in_const_value(c, value);
        label = "CONST " + st_type_text(c.type) + " " + name + " = " + in_literal_text(value);
        break;
      }
      case SymClass::LABEL: label = std::string("LABEL ") + name; break;
      case SymClass::MOD: label = std::string("MOD ") + name; break;
      default: label = std::string("? ") + name;
    }
    items_.push_back({0, "symbol " + std::to_string(++count), label});
  }
  items_.push_back({0, "end of the symbols", std::to_string(count) + " symbols", true});
}

std::vector<Item> Describer::run() {
  header();
  // Symbols come before the tree, so a changed declaration is told before the statements that use
  // it.
  symbols();
  ModuleInfo m;
  pm_get_module_info(m);
  // The parameters, then the statements of the body.
  children_.clear();
  list(0, "", "parameter", What::param, m.params);
  // Parameters are set aside because list appends to children_, and only the body's entries may
  // get the suffix below.
  std::vector<Work> top = children_;
  children_.clear();
  list(0, "", "statement", What::stat, m.body);
  for (Work& w : children_) {  // "statement 3 of the body"
    w.segment = w.what == What::end ? "end of the body" : w.segment + " of the body";
    top.push_back(w);
  }
  // Pushed in reverse so that the first entry is on top and is described first.
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack_.push_back(*it);
  while (!stack_.empty()) {
    // Copied out before the pop, since pushing the children reuses the stack's storage.
    Work w = stack_.back();
    stack_.pop_back();
    children_.clear();
    std::string label = node(w);
    items_.push_back({w.depth, w.segment, std::move(label), w.what == What::end});
    // Children go above the siblings still waiting, so a whole subtree is listed before the next
    // sibling. path depends on this order.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) stack_.push_back(std::move(*it));
  }
  return items_;
}

// Without a space, find gives npos and the whole label is returned.
std::string first_word(const std::string& s) { return s.substr(0, s.find(' ')); }

// The ancestors' places and kinds, down to the item's own place.
std::string path(const std::vector<Item>& items, std::size_t i) {
  std::vector<std::size_t> chain{i};
  // Parents precede their children, so the nearest earlier item one level up is the parent. With
  // depths 0, 1, 2, 1 the last item skips indexes 2 and 1 and takes index 0.
  for (std::size_t k = i; k-- > 0 && items[chain.back()].depth > 0;)
    if (items[k].depth == items[chain.back()].depth - 1) chain.push_back(k);
  std::string p;
  // Runs from the outermost ancestor inwards and leaves out chain[0], the item itself. A result is
  // "statement 2 of the body: IF_STAT condition 1: CONDITION statement 1".
  for (std::size_t k = chain.size(); k-- > 1;)
    p += items[chain[k]].segment + ": " + first_word(items[chain[k]].label) + " ";
  return p + items[i].segment;
}

// "LIT FLOAT 2.5" and "LIT FLOAT 2.25" give "LIT FLOAT 2.5 vs 2.25".
std::string versus(const std::string& a, const std::string& b) {
  // The position after the last space that both labels share.
  std::size_t common = 0;
  for (std::size_t k = 0; k < a.size() && k < b.size() && a[k] == b[k]; ++k)
    if (a[k] == ' ') common = k + 1;
  // Only a last word that differs is told alone: "LIT FLOAT 2.5 vs 2.25".
  const bool last_word = common > 0 && a.find(' ', common) == std::string::npos &&
                         b.find(' ', common) == std::string::npos && common < a.size() &&
                         common < b.size();
  // "LIT INT 3" and "LIT FLOAT 3" share only "LIT ", and more than one word follows, so both
  // labels are told in full.
  return last_word ? a + " vs " + b.substr(common) : a + " vs " + b;
}

// Bytes of the platform fields, which do not count.
bool platform_byte(std::size_t file_offset) {
  // Field positions count from the end of the length prefix. For an offset inside the prefix this
  // subtraction wraps round, and the next line returns before r is used.
  const std::size_t r = file_offset - PM_OBJECT_LENGTH_SIZE;
  if (file_offset < PM_OBJECT_LENGTH_SIZE) return false;
  auto in = [r](int at, std::size_t size) { return r >= static_cast<std::size_t>(at) && r < at + size; };
  return in(MH_PLATFORM, SY_PLATFORM_SIZE) || in(MH_PLATFORM_MAJOR, SY_VERSION_TEXT_SIZE) ||
         in(MH_PLATFORM_MINOR, SY_VERSION_TEXT_SIZE);
}

// Empty means equal apart from the platform fields. obj_diff uses it first as a test of equality
// and at the end for its text.
std::string byte_difference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < common; ++k) {
    if (a[k] == b[k] || platform_byte(k)) continue;
    char text[160];
    std::snprintf(text, sizeof text,
                  "byte at offset %zu: 0x%02x vs 0x%02x, in a part that neither the tree nor the "
                  "symbol list shows",
                  k, a[k], b[k]);
    return text;
  }
  // Reached only when the common part agrees, so a differing byte is told in preference to a
  // differing length.
  if (a.size() != b.size())
    return "module length: " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " bytes";
  return "";
}

}  // namespace

std::string obj_diff(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // Equal inputs return here without being loaded, so an empty result does not show that they can
  // be loaded.
  if (byte_difference(a, b).empty()) return "";
  if (obj_load(a) != 0) return "module A cannot be loaded";
  // Must be complete before module B is loaded.
  const std::vector<Item> ia = Describer().run();
  if (obj_load(b) != 0) return "module B cannot be loaded";
  const std::vector<Item> ib = Describer().run();
  for (std::size_t i = 0; i < ia.size() && i < ib.size(); ++i) {
    const Item& x = ia[i];
    const Item& y = ib[i];
    // The same depth and place mean that both walks are still in step, so only the labels can
    // differ.
    if (x.depth == y.depth && x.segment == y.segment) {
      if (x.label != y.label) return path(ia, i) + ": " + versus(x.label, y.label);
      continue;
    }
    // One list is longer: the other one ends here.
    if (x.end) return path(ib, i) + ": nothing vs " + y.label;
    // If A has three statements and B two, A's "statement 3 of the body" meets B's end item and is
    // told against "nothing".
    if (y.end) return path(ia, i) + ": " + x.label + " vs nothing";
    return path(ia, i) + ": " + x.label + " vs " + path(ib, i) + ": " + y.label;
  }
  // The items agree but the bytes do not. The text cannot be empty here, because the same call was
  // not empty at the start.
  return byte_difference(a, b);
}

}  // namespace rzl
