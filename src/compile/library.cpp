// Libraries of modules: the search, the interfaces and the call check.
#include "compile/library.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "base/platform.h"
#include "compile/object_read.h"
#include "eval/evaluator.h"
#include "eval/signature.h"
#include "lang/letters.h"
#include "pm/nodes.h"
#include "pm/pm.h"
#include "symtab/symtab.h"
#include "base/read_file.h"

namespace rzl {

namespace fs = std::filesystem;

// ---- Types ----------------------------------------------------------------------------

namespace {

// Turns module files into interfaces that can be compared, and checks PART calls against them. A
// source goes through compile_text; an object goes through a bounded scan first and through the
// full check when the scan gives up. The full check leaves the module loaded in program memory,
// and the walk that collects an object's PART calls reads it from there, so the two must run in
// that order. Library lists folders into an index of folded names, then reads an interface when it
// is first asked for and keeps it by path. Texts handed to Library stand in for the files of the
// same path, and setting or dropping one discards what was derived from it.
struct KindWord {
  std::string_view word;
  std::uint8_t kind;
};
// Searched both ways, word to kind and kind to word. Kind 0 means "not known" throughout, so no
// row may carry it.
constexpr KindWord KIND_WORDS[] = {
    {"INT", PLAIN_INT},       {"FLOAT", PLAIN_FLOAT}, {"STRING", PLAIN_STRING}, {"VECTOR", PLAIN_VECTOR},
    {"REF", PLAIN_REF},       {"FILE", PLAIN_FILE},   {"BOOL", PLAIN_BOOL},
};

// Takes a number off the front of `text`. std::from_chars accepts a leading minus but no plus sign
// or blanks; on such input, or on a number too large for 32 bits, `text` stays as it was.
bool read_int(std::string_view& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{}) return false;
  text.remove_prefix(static_cast<std::size_t>(p - text.data()));
  return true;
}

}  // namespace

// Splits a type text into its leading run of capitals and optional bounds: "INT(0:10,1:4)" gives
// PLAIN_INT with extents 10 and 3. An unknown word or malformed bounds give kind 0, which
// plain_assignable lets pass.
PlainType plain_type(std::string_view text) {
  PlainType t;
  std::size_t word_end = 0;
  while (word_end < text.size() && text[word_end] >= 'A' && text[word_end] <= 'Z') ++word_end;
  const std::string_view word = text.substr(0, word_end);
  for (const KindWord& k : KIND_WORDS)
    if (k.word == word) {
      t.kind = k.kind;
      break;
    }
  if (t.kind == 0) return t;
  std::string_view rest = text.substr(word_end);
  if (!rest.empty() && rest.front() == '(') {
    rest.remove_prefix(1);
    for (;;) {
      std::int32_t low = 0;
      std::int32_t high = 0;
      // Returns a fresh PlainType rather than `t`, so that a half-read array is not mistaken for
      // one with fewer dimensions.
      if (!read_int(rest, low) || rest.empty() || rest.front() != ':') return PlainType{};
      rest.remove_prefix(1);
      if (!read_int(rest, high) || rest.empty()) return PlainType{};
      // The extent is the difference of the bounds, not the number of elements: 1:10 gives 9.
      // Arrays 0:9 and 1:10 therefore compare as equal in size.
      t.extents.push_back(high - low);
      const char c = rest.front();
      rest.remove_prefix(1);
      if (c == ')') break;
      if (c != ',') return PlainType{};
    }
  }
  return t;
}

bool plain_assignable(const PlainType& target, const PlainType& source) {
  // A type that could not be worked out is accepted, so that a problem is only reported when both
  // sides are known.
  if (target.kind == 0 || source.kind == 0) return true;
  if (target.extents.empty() && source.extents.empty()) {
    if (target.kind == source.kind) return true;
    // INT widens to FLOAT but not the other way round, and only between scalars; the array case
    // below asks for the same kind.
    return target.kind == PLAIN_FLOAT && source.kind == PLAIN_INT;
  }
  // A scalar has no extents, so this also refuses a scalar against an array.
  if (target.extents.size() != source.extents.size() || target.kind != source.kind) return false;
  for (std::size_t k = 0; k < target.extents.size(); ++k) {
    const std::int32_t a = target.extents[k];
    const std::int32_t b = source.extents[k];
    // A negative extent on either side matches any size: bounds 1:0 give -1, which goes with an
    // extent of 9 as well as with 3.
    if (a != b && a >= 0 && b >= 0) return false;
  }
  return true;
}

// ---- Interfaces -----------------------------------------------------------------------

std::string_view plain_kind_word(std::uint8_t kind) {
  for (const KindWord& k : KIND_WORDS)
    if (k.kind == kind) return k.word;
  // The empty word is how an unknown kind travels on as a type text; check_part_call skips the
  // type test for an argument that has it.
  return "";
}

std::string plain_kind_text(std::uint8_t kind) { return std::string(plain_kind_word(kind)); }

// Folds byte by byte, so the length never changes. Index keys, extension tests and the comparison
// of module names all go through it, so a different folding here changes which modules are found.
std::string library_fold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = library_fold_byte(c);
  return folded;
}

std::string interface_where(const ModuleInterface& callee) { return callee.path; }

namespace {

bool read_whole(const std::string& path, std::string& bytes) {
  return sy_read_file(path, SY_READ_LIMIT, bytes, nullptr, FileKinds::any);
}

// `ext` must be given folded and with its dot, since only the path's side is folded here.
bool has_extension(const fs::path& p, std::string_view ext) {
  return library_fold(p.extension().string()) == ext;
}

}  // namespace

// Looks for the source with the object's stem in the object's own folder, and returns an empty
// string when there is none. For "lib/Part.rzo" it tries "lib/Part.RZL" first and then any file
// whose folded name is the same.
std::string source_beside(const std::string& object_path) {
  const fs::path p(object_path);
  const std::string want = library_fold(p.stem().string()) + ".RZL";
  std::error_code ec;
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  fs::path exact = folder / (p.stem().string() + ".RZL");
  if (fs::is_regular_file(exact, ec)) return exact.string();
  std::vector<std::string> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (library_fold(it->path().filename().string()) == want && it->is_regular_file(ec))
      found.push_back((p.has_parent_path() ? folder / it->path().filename() : it->path().filename()).string());
  }
  // Folder iteration has no fixed order; sorting makes the choice the same each time when several
  // names differ only in case.
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

// Gives the 1-based number of the first line with the word MODULE outside a comment, or 0 when
// there is none. For "! MODULE\nmodule a" the first line is cut at the "!" and the result is 2.
std::int32_t module_line(std::string_view text) {
  std::int32_t line = 1;
  for (std::size_t at = 0; at < text.size(); ++line) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string folded = library_fold(text.substr(at, end - at));
    if (const std::size_t bang = folded.find('!'); bang != std::string::npos) folded.resize(bang);
    // Each occurrence in the line is tried, since the first may be part of a longer name: in
    // "MODULES MODULE" the first is followed by a letter and only the second counts.
    for (std::size_t k = folded.find("MODULE"); k != std::string::npos; k = folded.find("MODULE", k + 1)) {
      const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
      const bool starts = k == 0 || !letter(folded[k - 1]);
      const bool ends = k + 6 >= folded.size() || !letter(folded[k + 6]);
      if (starts && ends) return line;
    }
    // Steps over the newline. After a last line without one, `at` lands beyond the size and the
    // loop ends.
    at = end + 1;
  }
  return 0;
}

namespace {

}  // namespace

// Runs the full check and then loads the module into program memory. Each failure returns with
// `problem` worded and `read` left unset. On success the module stays loaded, which
// read_object_checked relies on.
ModuleInterface read_object_interface(const std::string& path, std::span<const std::uint8_t> bytes) {
  ModuleInterface m;
  m.path = path;
  m.form = LibraryForm::object;
  if (std::string why = obj_not_a_module(bytes); !why.empty()) {
    m.problem = why;
    return m;
  }
  if (obj_init() != 0) {
    m.problem = "cannot set up program memory";
    return m;
  }
  // obj_load comes only after obj_check has found nothing; of several problems just the first is
  // told, with its offset.
  if (std::vector<ObjProblem> problems = obj_check(bytes); !problems.empty()) {
    m.problem = "offset " + std::to_string(problems.front().offset) + ": " + problems.front().text;
    return m;
  }
  ObjInfo info;
  if (obj_load(bytes) != 0 || obj_info(info) != 0) {
    m.problem = "cannot read the module";
    return m;
  }
  m.read = true;
  m.name = info.name;
  m.type = info.type;
  m.attribute = info.attribute;
  // A parameter passed by reference gets an empty default text whatever the object holds. The line
  // stays 0 here; take_source_lines can fill it in from the source.
  for (const ObjParam& p : info.params)
    m.params.push_back({p.name, p.type, p.by_reference, p.by_reference ? "" : p.default_text, p.prompt, 0});
  return m;
}

bool read_object_scanned(const std::string& path, std::span<const std::uint8_t> bytes, ModuleInterface& m,
                         std::vector<PartCall>* calls, bool default_texts) {
  // Cleared first, so nothing of an earlier module stays in an `m` that is used again; path and
  // form are set even when the scan then fails.
  m = ModuleInterface{};
  m.path = path;
  m.form = LibraryForm::object;
  return obj_scan_interface(bytes, m, calls, default_texts);
}

ModuleInterface read_object_checked(const std::string& path, std::span<const std::uint8_t> bytes,
                                    std::vector<PartCall>* calls) {
  // Damaged, or a form the bounded reader leaves alone: the full check
  // decides, and words what is wrong.
  ModuleInterface m = read_object_interface(path, bytes);
  // object_part_calls walks whatever module is loaded, so it has to follow the read directly and
  // only when that succeeded. After a failure the list is emptied rather than filled from some
  // other module.
  if (calls != nullptr) *calls = m.read ? object_part_calls() : std::vector<PartCall>{};
  return m;
}

ModuleInterface read_object_bounded(const std::string& path, std::span<const std::uint8_t> bytes,
                                    std::vector<PartCall>* calls, bool default_texts) {
  ModuleInterface m;
  // A scan that returns false may have left `m` half filled, so the fallback builds its own
  // interface instead of going on with this one.
  if (read_object_scanned(path, bytes, m, calls, default_texts)) return m;
  return read_object_checked(path, bytes, calls);
}

// Adds line numbers to an interface read from an object, which has none of its own, by reading the
// source beside it. Does nothing for a source or for an object that could not be read.
void take_source_lines(ModuleInterface& object) {
  if (object.form != LibraryForm::object || !object.read) return;
  object.source_path = source_beside(object.path);
  if (object.source_path.empty()) return;
  const ModuleInterface source = read_source_interface(object.source_path);
  // The file name alone is no proof: if the source declares a module of another name, its lines
  // would point at the wrong text. `source_path` is still kept in that case.
  if (!source.read || library_fold(source.name) != library_fold(object.name)) return;
  object.line = source.line;
  std::unordered_map<std::string, std::int32_t> lines;
  // emplace keeps the first line of a name that occurs twice. Parameters the source does not
  // declare keep the line they had.
  for (const InterfaceParam& p : source.params) lines.emplace(lang_folded(p.name), p.line);
  for (InterfaceParam& p : object.params)
    if (auto at = lines.find(lang_folded(p.name)); at != lines.end()) p.line = at->second;
}

// Compiles the text and takes the interface from the outcome. It needs the declared names as well
// as the module, because the lines are found only among the names.
ModuleInterface read_text_interface(const std::string& path, std::string_view text) {
  ModuleInterface m;
  m.path = path;
  m.form = LibraryForm::source;
  m.source_path = path;
  CompileOptions options;
  options.want_names = true;
  options.want_uses = false;
  Outcome out;
  if (compile_text(text, options, out) != 0 || !out.module.built) {
    m.problem = "no module header";
    return m;
  }
  m.read = true;
  m.name = out.module.name;
  m.type = out.module.type;
  m.attribute = out.module.attribute;
  std::unordered_map<std::string, std::int32_t> lines;
  for (const DeclaredName& d : out.names) {
    if (d.kind == NameKind::parameter) lines.emplace(lang_folded(d.name), d.line);
    if (d.kind == NameKind::module && m.line == 0) m.line = d.line;
  }
  // When no declared name of kind module gave a line, the text is searched for the word instead.
  if (m.line == 0) m.line = module_line(text);
  for (const FormalParam& p : out.module.params) {
    InterfaceParam q{p.name, p.type, p.by_reference, p.default_value, p.prompt, 0};
    if (auto at = lines.find(lang_folded(p.name)); at != lines.end()) q.line = at->second;
    m.params.push_back(std::move(q));
  }
  return m;
}

ModuleInterface read_source_interface(const std::string& path) {
  std::string text;
  if (!read_whole(path, text)) {
    ModuleInterface m;
    m.path = path;
    m.form = LibraryForm::source;
    m.problem = "cannot read";
    return m;
  }
  return read_text_interface(path, text);
}

namespace {

// An object through the bounded reader (`bounded`) or the full check.
ModuleInterface read_file_interface(const std::string& path, bool bounded) {
  if (has_extension(path, ".RZL")) return read_source_interface(path);
  std::string bytes;
  if (!read_whole(path, bytes)) {
    ModuleInterface m;
    m.path = path;
    m.problem = "cannot read";
    return m;
  }
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // Library asks for the bounded reader, while read_interface always puts an object through the
  // full check.
  return bounded ? read_object_bounded(path, span, nullptr) : read_object_interface(path, span);
}

}  // namespace

ModuleInterface read_interface(const std::string& path) { return read_file_interface(path, false); }

// ---- The call check -------------------------------------------------------------------

std::vector<CallProblem> check_part_call(const ModuleInterface& callee, const PartCall& call) {
  std::vector<CallProblem> problems;
  // Runs over the arguments as written, so a call with fewer arguments than parameters gives no
  // problem. At most one problem is reported for each argument.
  for (std::size_t k = 0; k < call.args.size(); ++k) {
    const ArgFact& arg = call.args[k];
    const auto index = static_cast<std::int32_t>(k);
    if (k >= callee.params.size()) {
      // Told once, at the first argument without a parameter; an empty
      // argument there is one too many as well.
      problems.push_back({CallProblemKind::too_many, index});
      break;
    }
    // Tested before the by-reference rule, so an argument left out is accepted for a by-reference
    // parameter too.
    if (arg.mode == ARG_DEFAULT) continue;  // the default applies
    const InterfaceParam& param = callee.params[k];
    // Only a variable can be passed by reference. The type is not compared after this, as the
    // argument has to be replaced anyway.
    if (param.by_reference && arg.mode != ARG_VARIABLE) {
      problems.push_back({CallProblemKind::needs_variable, index});
      continue;
    }
    // A type text always takes a value of the same text.
    if (!arg.type.empty() && arg.type != param.type && !plain_assignable(plain_type(param.type), plain_type(arg.type)))
      problems.push_back({CallProblemKind::type, index});
  }
  return problems;
}

// ---- PART calls of an object ----------------------------------------------------------

namespace {


// The type text after `indices` levels of array are taken off.
std::string element_type_text(PmAddress type, int indices) {
  // With 0 indices the type is written out whole. One index on an INT array gives "INT"; one index
  // more than the type has array levels gives the empty text, meaning not fixed.
  for (int k = 0; k < indices; ++k) {
    TypeDescriptor d;
    ArrayBounds b;
    if (st_get_type(type, d) != 0 || d.kind != TypeKind::ARR || st_get_bounds(d.bounds, b) != 0) return "";
    type = b.element;
  }
  const std::string text = st_type_text(type);
  return text == "UNDEF" || text == "?" ? "" : text;
}

// Collects the list before the caller uses it. Elements that are 0 are kept, because in an
// argument list they stand for arguments left out and hold the positions of the others.
std::vector<PmAddress> list_elements(PmAddress list) {
  std::vector<PmAddress> elements;
  PmAddress cell = 0;
  if (list == 0 || pm_get_first_cell(list, cell) != 0) return elements;
  while (cell != 0) {
    PmAddress element = 0;
    // `cell` is both the cell read and the place for the next one. A failed read ends the list
    // with the elements gathered so far.
    if (pm_get_list_cell(cell, cell, element) != 0) break;
    elements.push_back(element);
  }
  return elements;
}

}  // namespace

// The kind of an operand for the operator rules. Arrays give 0, so an operator on an array has no
// fixed type: "FLOAT" gives PLAIN_FLOAT but "FLOAT(0:3)" gives 0.
std::uint8_t plain_operand_kind(std::string_view text) {
  std::size_t word_end = 0;
  while (word_end < text.size() && text[word_end] >= 'A' && text[word_end] <= 'Z') ++word_end;
  // An array's dimensions follow the word at once; plain_type reads them
  // as an array's or not at all.
  if (word_end < text.size() && text[word_end] == '(') return 0;
  const std::string_view word = text.substr(0, word_end);
  for (const KindWord& k : KIND_WORDS)
    if (k.word == word) return k.kind;
  return 0;
}

// Minus is the only unary operator with a result kind here, and it keeps the operand's; anything
// else gives 0, not known.
std::uint8_t plain_unary_kind(std::uint8_t op, std::uint8_t operand) {
  const bool keeps = op == OP_MINUS && (operand == PLAIN_INT || operand == PLAIN_FLOAT || operand == PLAIN_VECTOR);
  return keeps ? operand : 0;
}

// Result kind of a binary operator, 0 when the pair has none here. INT + INT stays INT and INT +
// FLOAT is FLOAT, while a product of two vectors is FLOAT and a number times a vector, in either
// order, is a VECTOR.
std::uint8_t plain_binary_kind(std::uint8_t op, std::uint8_t left, std::uint8_t right) {
  // Relies on the comparison operators being numbered without a gap from OP_GT to OP_LE.
  const bool rel = op >= OP_GT && op <= OP_LE;
  const auto number = [](std::uint8_t k) { return k == PLAIN_INT || k == PLAIN_FLOAT; };
  if (number(left) && number(right)) {
    if (rel) return PLAIN_BOOL;
    // Division and power give FLOAT even for two INT operands, so 6 / 2 does not fit an INT
    // parameter.
    if (op == OP_DIV || op == OP_POW) return PLAIN_FLOAT;
    if (op == OP_PLUS || op == OP_MINUS || op == OP_MUL)
      return left == PLAIN_INT && right == PLAIN_INT ? PLAIN_INT : PLAIN_FLOAT;
    return 0;
  }
  if (left == PLAIN_STRING && right == PLAIN_STRING) {
    if (op == OP_EQ || op == OP_NE) return PLAIN_BOOL;
    return op == OP_PLUS ? PLAIN_STRING : 0;
  }
  if (left == PLAIN_VECTOR && right == PLAIN_VECTOR) {
    if (op == OP_PLUS || op == OP_MINUS) return PLAIN_VECTOR;
    if (op == OP_MUL) return PLAIN_FLOAT;
    return op == OP_EQ || op == OP_NE ? PLAIN_BOOL : 0;
  }
  if (((number(left) && right == PLAIN_VECTOR) || (left == PLAIN_VECTOR && number(right))) && op == OP_MUL)
    return PLAIN_VECTOR;
  if (left == PLAIN_REF && right == PLAIN_REF && (op == OP_EQ || op == OP_NE)) return PLAIN_BOOL;
  return 0;
}

ArgFact arg_unary_fact(std::uint8_t op, const ArgFact& operand) {
  ArgFact f;
  f.type = plain_kind_text(plain_unary_kind(op, plain_operand_kind(operand.type)));
  // An operator over a constant is still a constant; over anything else it is an expression, never
  // a variable, so -X is refused for a by-reference parameter.
  f.mode = operand.mode == ARG_CONSTANT ? ARG_CONSTANT : ARG_EXPRESSION;
  return f;
}

ArgFact arg_binary_fact(std::uint8_t op, const ArgFact& left, const ArgFact& right) {
  ArgFact f;
  f.type = plain_kind_text(plain_binary_kind(op, plain_operand_kind(left.type), plain_operand_kind(right.type)));
  // Both sides must be constant: 1 + 2.5 is a FLOAT constant, while X + 1 is an expression.
  f.mode = left.mode == ARG_CONSTANT && right.mode == ARG_CONSTANT ? ARG_CONSTANT : ARG_EXPRESSION;
  return f;
}

namespace {

// What the tree fixes of an expression: its type text ("" when not fixed)
// and mode. Operators are followed through an explicit stack.
ArgFact expr_fact(PmAddress root) {
  ArgFact fact;
  // Address 0 in an argument list is an argument left out.
  if (root == 0) {
    fact.mode = ARG_DEFAULT;
    return fact;
  }
  // Post-order over the operator nodes: each entry is an expression and
  // whether its operands have been pushed.
  struct Item {
    PmAddress expr;
    bool expanded;
  };
  // For A + B * 2, `done` grows to A, B, 2; the product replaces the last two, then the sum
  // replaces both that remain. Using a stack of its own, deep nesting costs no call depth.
  std::vector<Item> work{{root, false}};
  std::vector<ArgFact> done;
  while (!work.empty()) {
    Item item = work.back();
    work.pop_back();
    std::uint8_t* node = nullptr;
    pm_get_expr_node(item.expr, node);
    ArgFact f;
    if (node == nullptr) {
      // An unreadable node still leaves a fact, since the operator above it will take one for each
      // operand.
      done.push_back(f);
      continue;
    }
    const auto kind = static_cast<ExprKind>(node[NODE_SUBKIND]);
    if ((kind == ExprKind::BIN_EXPR || kind == ExprKind::UNARY_EXPR) && !item.expanded) {
      // Pushed back under its operands, so it comes up again once their facts are in `done`.
      work.push_back({item.expr, true});
      if (kind == ExprKind::BIN_EXPR) {
        // The right operand goes in first and is therefore handled last, which puts its fact on
        // top of `done`; the BIN_EXPR case takes them off in that order.
        work.push_back({pm_get_i32(node, BIN_RIGHT), false});
        work.push_back({pm_get_i32(node, BIN_LEFT), false});
      } else {
        work.push_back({pm_get_i32(node, UNARY_OPERAND), false});
      }
      continue;
    }
    switch (kind) {
      case ExprKind::LIT:
        // The literal's type code is used directly as a plain kind, so the two numberings must
        // agree for the types a literal can have.
        f.type = plain_kind_text(pm_get_u8(node, LIT_TYPE));
        f.mode = ARG_CONSTANT;
        break;
      case ExprKind::ID: {
        const PmAddress symbol = pm_get_i32(node, ID_SYMBOL);
        SymClass cls = SymClass::NONE;
        const char* name = nullptr;
        st_get_entry(symbol, cls, name);
        if (cls == SymClass::VAR) {
          VarInfo var;
          if (st_get_var(symbol, var) == 0) f.type = element_type_text(var.type, 0);
          f.mode = ARG_VARIABLE;
        } else if (cls == SymClass::CONST) {
          PmAddress type = 0;
          if (st_get_const_type(symbol, type) == 0) f.type = element_type_text(type, 0);
          f.mode = ARG_CONSTANT;
        }
        break;
      }
      case ExprKind::INDX: {
        VarInfo var;
        if (st_get_var(pm_get_i32(node, INDX_SYMBOL), var) == 0)
          f.type = element_type_text(var.type, static_cast<int>(list_elements(pm_get_i32(node, INDX_INDICES)).size()));
        f.mode = ARG_VARIABLE;
        break;
      }
      case ExprKind::COMP: {
        f.type = "FLOAT";
        std::uint8_t* vector = nullptr;
        pm_get_expr_node(pm_get_i32(node, COMP_VECTOR), vector);
        // A component can be passed by reference only when its vector is itself a variable or an
        // indexed one; a component of a function's result is just an expression.
        const bool variable = vector != nullptr && (static_cast<ExprKind>(vector[NODE_SUBKIND]) == ExprKind::ID ||
                                                    static_cast<ExprKind>(vector[NODE_SUBKIND]) == ExprKind::INDX);
        f.mode = variable ? ARG_VARIABLE : ARG_EXPRESSION;
        break;
      }
      case ExprKind::FUNC_EXPR: {
        RoutineInfo routine;
        // an_sig_open selects the routine whose result an_sig_result then gives, so the order is
        // fixed. If either fails, the type stays empty and is not checked.
        if (st_get_routine(pm_get_i32(node, FUNC_SYMBOL), routine) == 0 && an_sig_open(routine.number) == 0) {
          PmAddress result = 0;
          int value_type = 0;
          int allowed = 0;
          if (an_sig_result(result, value_type, allowed) == 0 && result != 0) f.type = element_type_text(result, 0);
        }
        break;
      }
      case ExprKind::UNARY_EXPR: {
        f = arg_unary_fact(pm_get_u8(node, UNARY_OP), done.back());
        done.pop_back();
        break;
      }
      case ExprKind::BIN_EXPR: {
        const ArgFact right = done.back();
        done.pop_back();
        f = arg_binary_fact(pm_get_u8(node, BIN_OP), done.back(), right);
        done.pop_back();
        break;
      }
      default: break;
    }
    done.push_back(f);
  }
  return done.empty() ? ArgFact{} : done.back();
}

// The called module's name when the tree fixes it: a name written as such,
// or a STRING literal or constant.
std::string part_name(const std::uint8_t* stat) {
  const PmAddress name = pm_get_i32(stat, PART_NAME);
  const char* text = nullptr;
  // The sign tells the two forms apart: a positive value is the address of the name's string, a
  // negative one is the negated address of an expression.
  if (name > 0) return pm_get_string(name, text) == 0 && text != nullptr ? text : "";
  std::uint8_t* node = nullptr;
  pm_get_expr_node(-name, node);
  if (node == nullptr) return "";
  const auto kind = static_cast<ExprKind>(node[NODE_SUBKIND]);
  if (kind == ExprKind::LIT && pm_get_u8(node, LIT_TYPE) == VAL_STRING)
    return pm_get_string(pm_get_i32(node, LIT_STRING), text) == 0 && text != nullptr ? text : "";
  if (kind == ExprKind::ID) {
    SymClass cls = SymClass::NONE;
    const PmAddress symbol = pm_get_i32(node, ID_SYMBOL);
    st_get_entry(symbol, cls, text);
    ConstInfo c;
    Value value;
    // A constant counts only when its value can be worked out and is a string; a name held in a
    // variable gives the empty text.
    if (cls == SymClass::CONST && st_get_const(symbol, c) == 0 && in_const_value(c, value) == 0 &&
        value.tag == VAL_STRING)
      return value.s.data();
  }
  return "";
}

}  // namespace

// Walks the module now loaded in program memory and returns its PART calls, those inside IF, FOR
// and labelled statements included. Gives an empty list when no module information can be had.
std::vector<PartCall> object_part_calls() {
  std::vector<PartCall> calls;
  ModuleInfo info;
  if (pm_get_module_info(info) != 0) return calls;
  // Statement lists still to walk, and single statements (labelled ones).
  std::vector<PmAddress> lists{info.body};
  std::vector<PmAddress> stats;
  while (!lists.empty() || !stats.empty()) {
    if (stats.empty()) {
      std::vector<PmAddress> elements = list_elements(lists.back());
      lists.pop_back();
      // Pushed in reverse, so that taking from the back yields the statements in source order.
      stats.insert(stats.end(), elements.rbegin(), elements.rend());
      continue;
    }
    const PmAddress stat = stats.back();
    stats.pop_back();
    if (stat == 0) continue;
    std::uint8_t* node = nullptr;
    pm_get_stat_node(stat, node);
    if (node == nullptr) continue;
    switch (static_cast<StatKind>(node[NODE_SUBKIND])) {
      case StatKind::IF_STAT: {
        // Walked after the statements already waiting, in source order.
        std::vector<PmAddress> inner;
        for (PmAddress c : list_elements(pm_get_i32(node, IF_CONDITIONS))) {
          std::uint8_t* cond = nullptr;
          pm_get_condition_node(c, cond);
          if (cond != nullptr)
            for (PmAddress s : list_elements(pm_get_i32(cond, CONDITION_STATS))) inner.push_back(s);
        }
        for (PmAddress s : list_elements(pm_get_i32(node, IF_ELSE))) inner.push_back(s);
        // All branches, ELSE last, go on top of the stack and are walked before the statement that
        // follows the IF.
        stats.insert(stats.end(), inner.rbegin(), inner.rend());
        break;
      }
      case StatKind::FOR_STAT: {
        std::vector<PmAddress> inner = list_elements(pm_get_i32(node, FOR_BODY));
        stats.insert(stats.end(), inner.rbegin(), inner.rend());
        break;
      }
      case StatKind::LABELED_STAT: stats.push_back(pm_get_i32(node, LABELED_STATEMENT)); break;
      case StatKind::PART_STAT: {
        PartCall call;
        call.identity = pm_get_u32(node, PART_NUMBER);
        call.module = part_name(node);
        // Arguments left out are passed to expr_fact as 0 and come back as ARG_DEFAULT, so the
        // positions match the callee's parameters.
        for (PmAddress arg : list_elements(pm_get_i32(node, PART_ARGS))) call.args.push_back(expr_fact(arg));
        calls.push_back(std::move(call));
        break;
      }
      default: break;
    }
  }
  return calls;
}

std::vector<PartCall> module_part_calls(const std::string& path) {
  std::string bytes;
  if (!read_whole(path, bytes)) return {};
  if (has_extension(path, ".RZL")) {
    CompileOptions options;
    options.want_part_calls = true;
    Outcome out;
    // The return code is not looked at: the result is whatever calls the outcome holds. An
    // unreadable file gives an empty list, the same as a module without calls.
    compile_text(bytes, options, out);
    return out.part_calls;
  }
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::vector<PartCall> calls;
  read_object_bounded(path, span, &calls);
  return calls;
}

// ---- The library ----------------------------------------------------------------------

namespace {

// The extension of a file name as std::filesystem takes it: from the last
// dot, unless that is the name's first character (or the name is "..").
std::string_view name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
  return name.substr(dot);
}

// Compares without making a string, as it runs for each file listed. `ext` must be in capitals
// with its dot; only the letters a to z of the name are folded.
bool name_has_extension(std::string_view name, std::string_view ext) {
  const std::string_view e = name_extension(name);
  if (e.size() != ext.size()) return false;
  for (std::size_t k = 0; k < e.size(); ++k) {
    const char c = e[k] >= 'a' && e[k] <= 'z' ? static_cast<char>(e[k] - 'a' + 'A') : e[k];
    if (c != ext[k]) return false;
  }
  return true;
}

}  // namespace

namespace {

// Adds to the listing of `dir` the texts of `texts` that lie in it or in a
// folder below it, as the entries a file saved there would add: the file,
// or the first folder on the way to it. Entries the folder already holds
// are left as they are; a folder not on disk gets the prefix it would have.
void list_texts(const std::string& dir, const std::unordered_map<std::string, std::string>& texts,
                FolderListing& listing) {
  if (dir.empty()) return;
  for (const auto& [path, text] : texts) {
    // A quick test on the characters alone. It lets "/lib2/a.RZL" through for "/lib"; the relative
    // path "../lib2/a.RZL" then starts with ".." and is turned away below.
    if (path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) continue;  // not below it
    const fs::path relative = fs::path(path).lexically_relative(fs::path(dir));
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") continue;
    const std::string name = relative.begin()->string();
    // More than one component means the text lies deeper, so only the first folder on the way is
    // entered; list_folder comes to the rest when it lists that folder.
    const bool folder = std::next(relative.begin()) != relative.end();
    // Also sees entries added earlier in this loop, so two texts in one new folder add it once.
    const bool listed = std::any_of(listing.entries.begin(), listing.entries.end(),
                                    [&](const FolderListing::Entry& e) { return listing.name(e) == name; });
    if (listed) continue;
    if (listing.prefix.empty()) {
      // Joining a one-letter name and cutting it off again gives the folder with whatever
      // separator the platform puts there.
      const std::string joined = (fs::path(dir) / "x").string();
      listing.prefix = joined.substr(0, joined.size() - 1);
    }
    FolderListing::Entry entry;
    // The offset has to be taken before the name is appended; entries hold offsets because `names`
    // may move as it grows.
    entry.name_at = static_cast<std::uint32_t>(listing.names.size());
    entry.name_size = static_cast<std::uint32_t>(name.size());
    entry.folder = folder;
    listing.names += name;
    listing.entries.push_back(entry);
  }
}

}  // namespace

void Library::list_folder(const std::string& folder, bool deep, Index* index, std::vector<std::string>* files,
                          bool objects_only, const std::unordered_map<std::string, std::string>* texts) {
  // Folder by folder in name order, so that the first file of a name is
  // the same on every machine.
  std::vector<std::string> pending{folder};
  FolderListing listing;
  // The entries wanted, to be ordered by name: the first eight bytes of
  // the name as one number (a shorter name padded with zeros) decide most
  // comparisons without a look at the names.
  struct Wanted {
    std::uint64_t head;
    std::uint32_t entry;
  };
  std::vector<Wanted> wanted;
  std::vector<std::string> subfolders;
  std::string scratch;  // a path kept nowhere but in the index
  while (!pending.empty()) {
    const std::string dir = std::move(pending.back());
    pending.pop_back();
    sy_list_folder(dir, listing);
    if (texts != nullptr) list_texts(dir, *texts, listing);
    wanted.clear();
    for (std::size_t k = 0; k < listing.entries.size(); ++k) {
      const FolderListing::Entry& e = listing.entries[k];
      const std::string_view name = listing.name(e);
      // A subfolder counts only in a deep listing. Of the files, objects always count and sources
      // only when not `objects_only`.
      if (e.folder ? !deep
                   : !name_has_extension(name, ".RZO") && (objects_only || !name_has_extension(name, ".RZL")))
        continue;
      std::array<unsigned char, 8> bytes{};
      std::memcpy(bytes.data(), name.data(), std::min(name.size(), bytes.size()));
      std::uint64_t head = 0;
      // The first character lands in the highest byte, so numbers order as names do: "AB" gives
      // 0x4142000000000000 and sorts before "B". The bytes are unsigned to agree with the way
      // string_view compares.
      for (unsigned char c : bytes) head = head << 8 | c;
      wanted.push_back({head, static_cast<std::uint32_t>(k)});
    }
    std::sort(wanted.begin(), wanted.end(), [&](const Wanted& a, const Wanted& b) {
      if (a.head != b.head) return a.head < b.head;
      return listing.name(listing.entries[a.entry]) < listing.name(listing.entries[b.entry]);
    });
    subfolders.clear();
    for (const Wanted& w : wanted) {
      const FolderListing::Entry& e = listing.entries[w.entry];
      const std::string_view name = listing.name(e);
      // The path made once, where it is kept.
      std::string& path = e.folder ? subfolders.emplace_back() : files != nullptr ? files->emplace_back() : scratch;
      path.reserve(listing.prefix.size() + name.size());
      path.assign(listing.prefix).append(name);
      if (e.folder || index == nullptr) continue;
      // Both extensions are four characters, so cutting four leaves the module name. An object and
      // a source of one name share an entry.
      Found& found = (*index)[library_fold(name.substr(0, name.size() - 4))];
      std::string& slot = name_has_extension(name, ".RZO") ? found.object : found.source;
      // The first path found keeps the slot, which is why the order of folders and names matters.
      if (slot.empty()) slot = path;
    }
    // Added in reverse so that the first subfolder by name is taken next. A folder's own files
    // thus come before those below it, and one subfolder is finished before its neighbour starts.
    pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                   std::make_move_iterator(subfolders.rend()));
  }
}

std::uint64_t Library::next_listing() {
  // One counter for the whole process, starting at 1, so no two listings share a number, even in
  // different Library objects or threads.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

void Library::add_folder(const std::string& folder) {
  listing_ = next_listing();
  folders_.push_back(folder);
  Index own;
  list_folder(folder, true, &own, &files_, false, &texts_);
  // An earlier folder keeps the names it holds: a module is looked for in
  // one folder after the other, as object and else as source.
  for (auto& [name, found] : own) index_.try_emplace(name, std::move(found));
}

// Looks in the caller's own folder first, without its subfolders, then in the library's, and
// prefers an object to a source in each. The pointer is into own_ or index_, so a later set_text
// or drop_text can end it.
const std::string* Library::find(std::string_view module, const std::string& own_folder) {
  const std::string key = library_fold(module);
  if (!own_folder.empty()) {
    auto [at, added] = own_.try_emplace(own_folder);
    // Listed once and remembered, even when it holds no module; set_text and drop_text erase the
    // entry to have it listed again.
    if (added) list_folder(own_folder, false, &at->second, nullptr, false, &texts_);
    if (auto f = at->second.find(key); f != at->second.end())
      return f->second.object.empty() ? &f->second.source : &f->second.object;
  }
  if (auto f = index_.find(key); f != index_.end())
    return f->second.object.empty() ? &f->second.source : &f->second.object;
  return nullptr;
}

const ModuleInterface* Library::interface(std::string_view module, const std::string& own_folder) {
  const std::string* path = find(module, own_folder);
  if (path == nullptr) return nullptr;
  // Keyed by path, so a module found through its own folder and through the library is read once.
  // A failed read is kept as well, with its `problem`, until the path is forgotten or its text
  // changes.
  auto [at, added] = read_.try_emplace(*path);
  if (added) {
    ++reads_;
    auto text = texts_.find(*path);
    at->second = std::make_unique<ModuleInterface>(text != texts_.end() ? read_text_interface(*path, text->second)
                                                                         : read_file_interface(*path, true));
  }
  return at->second.get();
}

// Like interface, but reads no module: `unread` tells a module that is found but not yet read from
// one that is not found. The own folder may still be listed.
const ModuleInterface* Library::peek(std::string_view module, const std::string& own_folder, bool& unread) {
  unread = false;
  const std::string* path = find(module, own_folder);
  if (path == nullptr) return nullptr;
  auto at = read_.find(*path);
  if (at == read_.end()) {
    unread = true;
    return nullptr;
  }
  return at->second.get();
}

// Returns true only when the new text adds a file to the library's listing. Replacing a text, or
// giving one for a file already listed, just drops the interface read before.
bool Library::set_text(const std::string& path, std::string text) {
  const bool added = texts_.insert_or_assign(path, std::move(text)).second;
  read_.erase(path);
  if (!added || listed(path)) return false;
  // A file the listings do not hold (not on disk, or not saved there yet):
  // its own folder listed again when next asked for, and the library's
  // folders now when it lies in one of them.
  own_.erase(fs::path(path).parent_path().string());
  const bool inside = std::any_of(folders_.begin(), folders_.end(), [&](const std::string& folder) {
    const fs::path relative = fs::path(path).lexically_relative(fs::path(folder));
    return !relative.empty() && *relative.begin() != "..";
  });
  if (!inside) return false;
  relist();
  return listed(path);
}

void Library::drop_text(const std::string& path) {
  // The text leaves texts_ before anything is listed again; otherwise relist would enter the file
  // from it once more.
  if (texts_.erase(path) == 0) return;
  read_.erase(path);
  own_.erase(fs::path(path).parent_path().string());
  // Listed from the text alone, it goes with it (a file on disk stays).
  if (listed(path)) {
    std::uint64_t size = 0;
    // Opening the file is the test for whether it is on disk. If it is, the listing still holds
    // and the next interface call reads the disk's version.
    const int fd = sy_open_to_read(path, true, size);
    if (fd >= 0) {
      sy_close(fd);
    } else {
      relist();
    }
  }
}

// The next interface call reads the file again. Pointers that interface or peek gave for this path
// end here.
void Library::forget(const std::string& path) { read_.erase(path); }

bool Library::listed(const std::string& path) {
  // Catches up with the files added since the last call. This works because add_folder only
  // appends to files_; relist, which empties it, must reset listed_ and the position too.
  for (; listed_upto_ < files_.size(); ++listed_upto_) listed_.insert(files_[listed_upto_]);
  return listed_.count(path) != 0;
}

void Library::relist() {
  // Moved out first, because add_folder puts each folder back into folders_. Their order is kept,
  // and with it which folder wins a name.
  std::vector<std::string> folders = std::move(folders_);
  folders_.clear();
  files_.clear();
  // Numbered here as well, so that the listing counts as new even when there are no folders to
  // add. The interfaces in read_ are left alone, as they depend on paths and not on the listing.
  listing_ = next_listing();
  listed_.clear();
  listed_upto_ = 0;
  index_.clear();
  own_.clear();
  for (const std::string& folder : folders) add_folder(folder);
}

}  // namespace rzl
