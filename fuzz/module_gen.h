// A structure-aware input for the fuzz targets: the fuzzer's bytes read as
// a series of choices that build a well-formed module, so that most inputs
// compile and the analyser's, evaluator's and object writer's paths for
// good modules are tried, not only their error paths.
//
// Every choice takes one byte (0 once the bytes are used up, which ends
// lists and nesting and takes the plainest form), so a mutation of one
// byte changes one choice and the module stays well formed. The module
// holds every statement form: assignments of each type (to variables,
// array elements and vector components), IF with ELIF and ELSE, FOR with
// and without STEP, labels and GOTO, empty statements, calls of every
// routine of the catalogue with arguments of the types and modes its
// signature asks for (groups repeated, optional ones left out, geometry
// statements with their identities and named parameters), PART statements
// with any arguments; declarations of every type, arrays, constants of
// every type folded from every operator and constant function, and
// parameters with defaults and prompts; literals in every notation, long
// strings with doubled quotes and Latin-1 letters, comments. The first
// choice breaks about one module in eight on purpose (see Fault), so that
// error recovery and the folding's failures near good modules are tried
// too; every other module compiles without errors.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lang/catalogue.h"

// libFuzzer's mutation of a piece of an input, called from a custom mutator.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace rzl::fuzz {

// A routine of the catalogue as the generator calls it.
struct GeneratedRoutine {
  std::string_view name;
  std::string_view signature;
  bool function = false;
  bool geometric = false;
  std::int16_t number = 0;
};

// Every routine a generated call may name: all of the catalogue but the
// placeholders and the routines with a statement form of their own.
inline const std::vector<GeneratedRoutine>& generated_routines() {
  static const std::vector<GeneratedRoutine> routines = [] {
    std::vector<GeneratedRoutine> all;
    for (int group = 1; group <= ST_CATALOGUE_GROUPS; ++group) {
      for (const CatalogueRow& row : st_catalogue_group(group)) {
        if (row.cls == CatalogueKind::NONE || row.number == ROUTINE_PART || row.number == ROUTINE_SET ||
            row.number == ROUTINE_SET_BASIC || st_signature(row.number).size() < 3)
          continue;
        all.push_back({row.name, st_signature(row.number), row.cls == CatalogueKind::FUNC,
                       row.routine_class == ROUTINE_GEOMETRIC, row.number});
      }
    }
    return all;
  }();
  return routines;
}

class ModuleGenerator {
 public:
  // A module called `name` whose PART statements place the modules named
  // in `placed`; with `faults` false none is broken on purpose (the choice
  // is read all the same, so that the other choices stay where they are).
  ModuleGenerator(const std::uint8_t* data, std::size_t size, std::string name = "gen",
                  std::vector<std::string> placed = {"bolt"}, bool faults = true)
      : p_(data), end_(data + size), name_(std::move(name)), placed_(std::move(placed)), faults_(faults) {}

  // Whether the module made is broken on purpose.
  bool broken() const { return fault_ != Fault::none; }

  std::string module() {
    // About one module in eight is broken on purpose, in one of the ways
    // of Fault; the others are meant to compile without errors.
    fault_ = pick(8) == 7 ? static_cast<Fault>(1 + pick(FAULTS)) : Fault::none;
    if (!faults_) fault_ = Fault::none;
    drawing_ = pick(8) == 7;
    static constexpr const char* ATTRIBUTES[] = {"", "LOCAL ", "GLOBAL ", "BASIC ", "MACRO "};
    const std::uint32_t attribute = pick(5);
    macro_ = attribute == 4;
    if (pick(4) == 0) out_ += "! " + text_chars(1 + pick(40)) + "\n";
    out_ += ATTRIBUTES[attribute];
    out_ += drawing_ ? "DRAWING " : pick(2) ? "GEOMETRY " : "";
    out_ += "MODULE " + name_ + "(";
    params();
    out_ += ");\n";
    declarations();
    if (fault_ == Fault::constant) out_ += faulty_constant();
    out_ += "BEGINMODULE\n";
    statements(0, 3 + pick(12));
    if (fault_ == Fault::statement) out_ += "  " + faulty_statement();
    for (const std::string& label : pending_labels_) out_ += label + ": ;\n";  // every GOTO lands
    out_ += "ENDMODULE\n";
    return fault_ == Fault::text ? broken(out_) : out_;
  }

 private:
  // The ways a module is broken: a few pieces of the text dropped, doubled
  // or swapped; a constant the compiler cannot fold (division by zero,
  // overflow, a function outside its domain, a wrong type, a literal out of
  // range); a faulty statement (a literal or character the scanner refuses,
  // a string too long, nesting too deep, a type or argument that does not
  // fit).
  enum class Fault : std::uint8_t { none, text, constant, statement };
  static constexpr std::uint32_t FAULTS = 3;

  // ---- choices ----
  std::uint32_t pick(std::uint32_t n) { return p_ < end_ ? *p_++ % n : 0; }
  bool more() { return p_ < end_ && pick(4) != 0; }
  std::uint32_t number() { return 1 + pick(9); }
  std::string num() { return std::to_string(number()); }

  std::string name_of(char kind, std::size_t k) { return std::string(1, kind) + std::to_string(k); }
  template <class List>
  const std::string& any(const List& v) { return v[pick(static_cast<std::uint32_t>(v.size()))]; }

  // ---- literals in every notation ----
  std::string int_literal() {
    switch (pick(8)) {
      case 0: return "0";
      case 1: return std::to_string(pick(256) * 256 + pick(256));
      case 2: return "2147480000";  // the largest literal
      case 3: return "00" + num();
      case 4: return std::to_string((pick(256) << 16 | pick(256) << 8 | pick(256)) * 100u % 2147480000u);
      default: return num();
    }
  }
  std::string float_literal() {
    switch (pick(13)) {
      case 0: return num() + ".";
      case 1: return "." + num() + std::to_string(pick(10));
      case 2: return num() + "E" + std::to_string(pick(37));
      case 3: return num() + "e+" + std::to_string(pick(10));
      case 4: return num() + "." + num() + "E-" + std::to_string(pick(37));
      case 5: return "0.000" + num() + "e-" + std::to_string(pick(30));
      case 6: return "1234567890123456." + num();                       // 17 digits
      case 7: return "123456789012345678901234567890" + std::string(pick(2) ? "." : ".5");  // precision lost
      case 8: return "0." + std::string(pick(40), '0') + num();        // precision lost
      case 10: return num() + "." + num() + "E" + std::to_string(pick(3));
      default: return num() + "." + std::to_string(pick(10));
    }
  }
  // Characters of a text: letters, digits, blanks, punctuation and Latin-1
  // letters, no quote.
  std::string text_chars(std::uint32_t n) {
    static constexpr std::string_view CHARS =
        "abcXYZ019 _-+*/.,;:()#!<>=?&%$@[]\t"
        "\xc0\xc4\xc9\xd6\xdc\xdf\xe0\xe4\xe9\xf6\xfc\xfe\xa0\xa7\xb5\xbf";
    std::string s;
    for (std::uint32_t k = 0; k < n; ++k) s += CHARS[pick(static_cast<std::uint32_t>(CHARS.size()))];
    return s;
  }
  // A string literal of `chars` characters at most (a doubled quote is one).
  std::string string_literal(std::uint32_t chars) {
    std::string s = "\"";
    std::uint32_t n = 0;
    const std::uint32_t length = pick(8) == 0 ? chars : pick(chars / 4 + 1);
    while (n < length) {
      if (pick(10) == 0) {
        s += "\"\"";
        ++n;
      } else {
        const std::uint32_t run = std::min<std::uint32_t>(length - n, 1 + pick(16));
        s += text_chars(run);
        n += run;
      }
    }
    return s + "\"";
  }
  std::string string_literal() { return string_literal(pick(4) == 0 ? 132 : 12); }
  std::string comment() { return pick(6) == 0 ? "  ! " + text_chars(pick(60)) : ""; }

  // ---- declarations ----
  void params() {
    bool first = true;
    auto group = [&](const std::string& text) {
      out_ += first ? "" : "; ";
      out_ += text;
      first = false;
    };
    while (more()) {
      switch (pick(6)) {
        case 0: {
          const std::string n = name_of('f', floats_.size());
          floats_.push_back(n);
          group("FLOAT " + n + " := " + (pick(2) ? num() : float_literal()) + " > \"" + n + "\"");
          break;
        }
        case 1: {
          const std::string n = name_of('i', ints_.size());
          ints_.push_back(n);
          group("INT " + n + " := " + int_literal());
          break;
        }
        case 2: {
          const std::string n = name_of('s', strings_.size());
          strings_.push_back(n);
          group("STRING " + n + "*20 := " + string_literal(20) + " > " + string_literal(40));
          break;
        }
        case 3: {
          const std::string n = name_of('v', vectors_.size());
          vectors_.push_back(n);
          group("VAR VECTOR " + n);
          break;
        }
        case 4: {
          const std::string n = name_of('a', float_arrays_.size());
          float_arrays_.push_back(n);
          group("VAR FLOAT " + n + "(3)");
          break;
        }
        default:
          group("VAR FILE log" + std::to_string(files_++));
      }
    }
  }

  void declarations() {
    // At least one of each, so every statement form and every routine has
    // its operands.
    ints_.push_back(name_of('i', ints_.size()));
    out_ += "INT " + ints_.back();
    for (int k = 0; k < 3; ++k) {
      loops_.push_back("l" + std::to_string(k));
      out_ += ", " + loops_.back();
    }
    int_arrays_.push_back("n0");
    out_ += ", n0(0:5, 3);\n";
    floats_.push_back(name_of('f', floats_.size()));
    float_arrays_.push_back(name_of('a', float_arrays_.size()));
    out_ += "FLOAT " + floats_.back() + ", " + float_arrays_.back() + "(3), mx0(4, 4), mxa0(2, 4, 4);\n";
    strings_.push_back(name_of('s', strings_.size()));
    out_ += "STRING " + strings_.back() + "*40, t0(2)*10, sa0(3)*12;\n";
    vectors_.push_back(name_of('v', vectors_.size()));
    out_ += "VECTOR " + vectors_.back() + ", va0(3);\nREF r0, ra0(3);\nFILE fl0;\n";
    out_ += "CONSTANT STRING p0 = \"" + any(placed_) + "\";\n";
    while (more()) {
      switch (pick(7)) {
        case 0: {
          const std::string n = name_of('c', constants_.size());
          out_ += "CONSTANT INT " + n + " = " + constant_int(0) + ";" + comment() + "\n";
          constants_.push_back(n);
          break;
        }
        case 1: {
          const std::string n = name_of('g', float_constants_.size());
          out_ += "CONSTANT FLOAT " + n + " = " + (pick(4) == 0 ? constant_int(0) : constant_float(0)) + ";\n";
          float_constants_.push_back(n);
          break;
        }
        case 2:
          out_ += "CONSTANT STRING k" + std::to_string(other_++) + " = " + constant_string(0) + ";\n";
          break;
        case 3: {
          const std::string n = name_of('i', ints_.size());
          ints_.push_back(n);
          out_ += "INT " + n + ";\n";
          break;
        }
        case 4: {
          const std::string n = "w" + std::to_string(vector_constants_.size());
          out_ += "CONSTANT VECTOR " + n + " = " + constant_vector(0) + ";\n";
          vector_constants_.push_back(n);
          break;
        }
        case 5:
          out_ += "CONSTANT FLOAT g" + std::to_string(float_constants_.size()) + " = (" + constant_vector(1) +
                  ") * (" + constant_vector(1) + ");\n";
          float_constants_.push_back("g" + std::to_string(float_constants_.size()));
          break;
        default: {
          const std::string n = name_of('v', vectors_.size());
          vectors_.push_back(n);
          out_ += "VECTOR " + n + ";\n";
        }
      }
    }
  }

  // ---- constant expressions: every function and operator the compiler folds ----
  std::string fraction() { return "0." + num(); }
  std::string constant_int(int depth) {
    if (depth > 2) return int_literal();
    switch (pick(12)) {
      case 0: return num() + " * " + num();
      case 1: return "ABS(-" + int_literal() + ")";
      case 2: return "ROUND(" + constant_float(depth + 1) + ")";
      case 3: return "TRUNC(-" + constant_float(depth + 1) + ")";
      case 4: return "LENGTH(" + constant_string(depth + 1) + ")";
      case 5: return "ASCII(" + constant_string(depth + 1) + ")";
      case 6: return "(-(" + constant_int(depth + 1) + ")) - " + constant_int(depth + 1);
      case 7: return constants_.empty() ? int_literal() : any(constants_) + " + " + constant_int(depth + 1);
      case 8: return "2147480000 * " + num();  // INT arithmetic wraps
      case 9: return "ROUND(-" + num() + ".5)";
      default: return int_literal();
    }
  }
  std::string constant_float(int depth) {
    if (depth > 2) return float_literal();
    switch (pick(19)) {
      case 0: return "ARCCOS(" + fraction() + ")";
      case 1: return "ARCSIN(-" + fraction() + ")";
      case 2: return "ARCTAN(" + constant_float(depth + 1) + ")";
      case 3: return "COS(" + constant_float(depth + 1) + ") + SIN(" + constant_float(depth + 1) + ")";
      case 4: return "TAN(" + fraction() + ")";
      case 5: return "LN(" + num() + ") - LOG(" + float_literal() + ")";
      case 6: return "SQRT(" + num() + ".0) * ABS(-" + constant_float(depth + 1) + ")";
      case 7: return "FRAC(" + constant_float(depth + 1) + ") + ROUND(" + constant_float(depth + 1) + ")";
      case 8: return "TRUNC(" + constant_float(depth + 1) + ") / " + num();
      case 9: return "VAL(\"" + num() + ".25\") + VAL(\" -" + num() + "E2\")";
      case 10: return "ASCII(\"A\") + LENGTH(" + constant_string(depth + 1) + ")";
      case 11: return num() + "E" + std::to_string(pick(5)) + " ** 2 + 2 ** " + num() + " + 2.5 ** (-1)";
      case 12: return "." + num() + "e-" + num();
      case 13: return float_constants_.empty() ? "2.5" : any(float_constants_) + " * 2";
      case 14: return "(" + constant_float(depth + 1) + " - " + constant_float(depth + 1) + ")";
      case 15: return "(-" + constant_float(depth + 1) + ") / " + num();
      case 16: return constant_int(depth + 1) + " + " + constant_float(depth + 1) + " * " + constant_int(depth + 1);
      case 17: return "(-" + float_literal() + ") ** " + num();
      default: return float_literal();
    }
  }
  std::string constant_string(int depth) {
    if (depth > 2) return string_literal();
    static constexpr const char* PRECISION[] = {"0", "1", "3", "-1", "-2"};
    switch (pick(7)) {
      case 0:
        return "STR(" + constant_float(depth + 1) + ", " + std::to_string(pick(24)) + ", " + PRECISION[pick(5)] + ")";
      case 1: return "CHR(" + std::to_string(32 + pick(224)) + ")";
      case 2: return "SUBSTR(\"ABCDEFGH\", " + std::to_string(pick(10)) + ", " + std::to_string(pick(10)) + ")";
      case 3: return constant_string(depth + 1) + " + " + constant_string(depth + 1);
      case 4: return "STR(" + constant_int(depth + 1) + ")";
      case 5: return "SUBSTR(" + string_literal() + ", 2)";
      default: return string_literal();
    }
  }
  std::string vec_args(const std::string& a, const std::string& b, const std::string& c) {
    return drawing_ ? a + ", " + b : a + ", " + b + ", " + c;
  }
  std::string constant_vector(int depth) {
    if (depth > 2) return "VEC(" + vec_args(float_literal(), int_literal(), float_literal()) + ")";
    switch (pick(9)) {
      case 0: return "VECP(" + vec_args(num(), num() + "0", float_literal()) + ")";
      case 1: return constant_vector(depth + 1) + " + " + constant_vector(depth + 1);
      case 2: return constant_vector(depth + 1) + " - " + constant_vector(depth + 1);
      case 3: return num() + " * " + constant_vector(depth + 1);
      case 4: return float_literal() + " * " + constant_vector(depth + 1);
      case 5: return constant_vector(depth + 1) + " * " + num();
      case 6: return "(" + constant_vector(depth + 1) + ") * " + float_literal();
      case 7: return vector_constants_.empty() ? "(-VEC(" + vec_args("1", "2", "3") + "))" : "(-" + any(vector_constants_) + ")";
      default: return "VEC(" + vec_args(constant_float(depth + 1), constant_int(depth + 1), "0") + ")";
    }
  }

  // ---- expressions, each of one type, `depth` bounding the nesting ----
  std::string int_expr(int depth) {
    switch (depth > 2 ? pick(3) : pick(11)) {
      case 0: return int_literal();
      case 1: return any(ints_);
      case 2: return constants_.empty() ? num() : any(constants_);
      case 3: return int_expr(depth + 1) + " + " + int_expr(depth + 1);
      case 4: return int_expr(depth + 1) + " - " + int_expr(depth + 1);
      case 5: return "(" + int_expr(depth + 1) + ") * " + num();
      case 6: return "ROUND(" + float_expr(depth + 1) + ")";
      case 7: return "LENGTH(" + string_expr(depth + 1) + ")";
      case 8: return "ABS(" + int_expr(depth + 1) + ") + TRUNC(" + float_expr(depth + 1) + ")";
      case 9: return "(-" + int_expr(depth + 1) + ")";
      default: return "n0(" + std::to_string(pick(6)) + ", " + std::to_string(1 + pick(3)) + ")";
    }
  }
  std::string float_expr(int depth) {
    switch (depth > 2 ? pick(3) : pick(13)) {
      case 0: return float_literal();
      case 1: return any(floats_);
      case 2: return int_expr(depth + 1);
      case 3: return float_expr(depth + 1) + " / " + num();
      case 4: return float_expr(depth + 1) + " ** 2";
      case 5: return "SQRT(ABS(" + float_expr(depth + 1) + "))";
      case 6: return "SIN(" + float_expr(depth + 1) + ") + COS(" + float_expr(depth + 1) + ")";
      case 7: return any(vectors_) + "." + "xyz"[pick(drawing_ ? 2 : 3)];
      case 8: return any(float_arrays_) + "(" + std::to_string(1 + pick(3)) + ")";
      case 9: return float_constants_.empty() ? "PI" : any(float_constants_);
      case 10: return "mx0(" + std::to_string(1 + pick(4)) + ", " + std::to_string(1 + pick(4)) + ")";
      case 11: return "((" + vector_expr(depth + 1) + ") * " + any(vectors_) + ")";  // the dot product
      default: return "(-" + float_expr(depth + 1) + ") * " + float_expr(depth + 1);
    }
  }
  std::string string_expr(int depth) {
    switch (depth > 2 ? pick(2) : pick(8)) {
      case 0: return string_literal(24);
      case 1: return any(strings_);
      case 2: return string_expr(depth + 1) + " + " + string_expr(depth + 1);
      case 3: return "STR(" + float_expr(depth + 1) + ", " + std::to_string(pick(12)) + ", " + std::to_string(pick(4)) + ")";
      case 4: return "SUBSTR(" + string_expr(depth + 1) + ", 1, 1)";
      case 5: return "sa0(" + std::to_string(1 + pick(3)) + ")";
      case 6: return "CHR(" + int_expr(depth + 1) + ")";
      default: return "t0(" + std::to_string(1 + pick(2)) + ")";
    }
  }
  std::string vec_literal(int depth) {
    return "VEC(" + vec_args(float_expr(depth + 1), float_expr(depth + 1), float_expr(depth + 1)) + ")";
  }
  std::string vector_expr(int depth) {
    switch (depth > 2 ? pick(2) : pick(8)) {
      case 0: return vec_literal(depth);
      case 1: return any(vectors_);
      case 2: return vector_expr(depth + 1) + " + " + vector_expr(depth + 1);
      case 3: return vector_expr(depth + 1) + " - " + any(vectors_);
      case 4: return "va0(" + std::to_string(1 + pick(3)) + ")";
      case 5: return vector_constants_.empty() ? any(vectors_) : any(vector_constants_);
      case 6: return "(" + vector_expr(depth + 1) + ") * (" + float_expr(depth + 1) + ")";
      default: return num() + " * " + vector_expr(depth + 1);
    }
  }
  std::string ref_expr() {
    switch (pick(4)) {
      case 0: return "ra0(" + std::to_string(1 + pick(3)) + ")";
      case 1: return identities_ > 0 ? "#" + std::to_string(1 + pick(identities_)) : "r0";
      default: return "r0";
    }
  }
  std::string file_expr() {
    static constexpr const char* FILES[] = {"fl0", "OUTPUT", "INPUT"};
    return FILES[pick(3)];
  }
  // NOT only begins a condition.
  std::string condition(int depth, bool first = true) {
    static constexpr const char* COMPARE[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
    std::string c;
    switch (pick(5)) {
      case 0: c = string_expr(1) + (pick(2) ? " = " : " <> ") + string_expr(1); break;
      case 1: c = any(vectors_) + " <> " + vector_expr(1); break;
      case 2: c = ref_expr() + (pick(2) ? " = " : " <> ") + ref_expr(); break;
      default: {
        // A condition that begins with a parenthesis is a condition in
        // parentheses: an operand that begins with one is put behind "1 * ".
        std::string left = float_expr(1);
        if (left[0] == '(') left = "1 * " + left;
        c = left + COMPARE[pick(6)] + float_expr(1);
      }
    }
    if (depth < 2) {
      switch (pick(6)) {
        case 0: return c + " AND " + condition(depth + 1, false);
        case 1: return c + " OR " + condition(depth + 1, false);
        case 2: return first ? "NOT " + c : c;
        case 3: return first ? "NOT (" + c + ") OR " + condition(depth + 1, false) : c;
        default: break;
      }
    }
    return c;
  }

  // ---- calls of the catalogue's routines, arguments from their signatures ----

  // A value of the signature's type letter; a variable when `variable`.
  std::string argument(char type, bool variable) {
    switch (type) {
      case 'i': return variable ? any(ints_) : int_expr(1);
      case 'f': return variable ? any(floats_) : float_expr(1);
      case 's': return variable ? any(strings_) : string_expr(1);
      case 'v': return variable ? any(vectors_) : vector_expr(1);
      case 'r': return variable ? (pick(2) ? "r0" : "ra0(" + std::to_string(1 + pick(3)) + ")") : ref_expr();
      case 'd': return variable ? "fl0" : file_expr();
      case 'j': return "mx0";
      case 'k': return "mxa0";
      case 'l': return any(float_arrays_);
      case 'm': return "ra0";
      case 'n': return "va0";
      case 'o': return pick(2) ? "sa0" : "t0";
      default: {  // any type
        static constexpr char TYPES[] = {'i', 'f', 's', 'v', 'r'};
        return argument(TYPES[pick(5)], variable);
      }
    }
  }

  // Reads a signature's items from `at` on ("ie.fd<0>.2(ve.sv)"), adding
  // the arguments of the parameters chosen to `args`. Parameters after the
  // first group may be left out, which ends the call.
  struct Signature {
    std::string_view text;
    std::size_t at = 0;
    bool optional = false;  // a group has been read
    bool stop = false;
    char peek() const { return at < text.size() ? text[at] : '\0'; }
  };
  void signature_items(Signature& sig, std::vector<std::string>& args) {
    for (;;) {
      const char c = sig.peek();
      if (c >= '0' && c <= '9') {
        std::uint32_t count = 0;
        while (sig.peek() >= '0' && sig.peek() <= '9') count = count * 10 + static_cast<std::uint32_t>(sig.text[sig.at++] - '0');
        ++sig.at;  // '('
        const std::size_t group = sig.at;
        // The first group's parameters are wanted once at least.
        const std::uint32_t times = std::min<std::uint32_t>(count, sig.optional ? pick(4) : 1 + pick(3));
        for (std::uint32_t k = 0; k < times && !sig.stop; ++k) {
          sig.at = group;
          signature_items(sig, args);
          sig.optional = true;
        }
        sig.optional = true;
        // Past the group's closing parenthesis.
        sig.at = group;
        for (int open = 1; sig.at < sig.text.size() && open > 0; ++sig.at) {
          if (sig.text[sig.at] == '(') ++open;
          if (sig.text[sig.at] == ')') --open;
        }
        if (times < count) sig.stop = true;  // what follows a shortened group is left out
      } else if (c != '\0' && c != ')') {
        const char type = sig.text[sig.at++];
        const char mode = sig.peek();
        ++sig.at;
        if (sig.peek() == '<') {
          while (sig.peek() != '\0' && sig.peek() != '>') ++sig.at;
          ++sig.at;
        }
        if (!sig.stop) {
          if (sig.optional && pick(6) == 0) {
            sig.stop = true;
          } else {
            // Left empty (its default) only between two commas.
            args.push_back(mode == 'd' && !args.empty() && pick(5) == 0 ? "" : argument(type, mode == 'v'));
          }
        }
      }
      if (sig.peek() != '.') return;
      ++sig.at;
    }
  }

  // A call of a routine of the catalogue: a procedure as a statement (a
  // geometric one with the new entity's identity and named parameters), a
  // function assigned to a variable of its result type.
  void routine_call() {
    const std::vector<GeneratedRoutine>& routines = generated_routines();
    const GeneratedRoutine* routine = nullptr;
    for (int tries = 0; tries < 4 && routine == nullptr; ++tries) {
      const GeneratedRoutine& r = routines[(pick(256) << 8 | pick(256)) % routines.size()];
      const char allowed = r.signature[1];
      if ((allowed == '2' && !drawing_) || (allowed == '3' && drawing_) || (routine_is_macro_only(r.number) && !macro_))
        continue;
      routine = &r;
    }
    if (routine == nullptr) routine = &routines.front();  // POI_FREE
    Signature sig{routine->signature, routine->signature.find(':') + 1};
    std::vector<std::string> args;
    signature_items(sig, args);
    // VEC and VECP take as many coordinates as the module has dimensions.
    if (drawing_ && (routine->number == ROUTINE_VEC || routine->number == ROUTINE_VECP) && args.size() > 2) args.resize(2);
    while (!args.empty() && args.back().empty()) args.pop_back();
    std::string call(routine->name);
    call += "(";
    bool first = true;
    if (routine->geometric && !routine->function) {
      call += "#" + std::to_string(++identities_);
      first = false;
    }
    for (const std::string& a : args) {
      call += first ? "" : ", ";
      call += a;
      first = false;
    }
    if (routine->geometric && !routine->function && pick(3) == 0) call += named_params(routine->number);
    call += ")";
    if (!routine->function) {
      out_ += call + ";\n";
      return;
    }
    switch (routine->signature[0]) {
      case 'i': out_ += any(ints_) + " := " + call + ";\n"; break;
      case 'f': out_ += any(floats_) + " := " + call + ";\n"; break;
      case 's': out_ += any(strings_) + " := " + call + ";\n"; break;
      case 'v': out_ += any(vectors_) + " := " + call + ";\n"; break;
      case 'r': out_ += "r0 := " + call + ";\n"; break;
      default: out_ += ";\n";
    }
  }

  // " : PEN = 2, LTYPE = 1.5": named parameters the routine accepts.
  std::string named_params(std::int16_t number) {
    std::string s;
    const std::uint32_t mask = st_named_param_mask(number);
    for (std::uint32_t k = 1 + pick(3); k > 0; --k) {
      const NamedParamRow& row = st_named_params()[pick(static_cast<std::uint32_t>(st_named_params().size()))];
      if ((mask & (std::uint32_t{1} << row.code)) == 0 || (!drawing_ && !row.in_geometry)) continue;
      s += s.empty() ? " : " : ", ";
      s += std::string(row.name) + " = " + (row.value_type == NP_INT ? num() : float_literal());
    }
    return s;
  }

  // ---- statements ----
  void indent(int depth) { out_.append(static_cast<std::size_t>(2 + 2 * depth), ' '); }

  void statements(int depth, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count && (k == 0 || more()); ++k) statement(depth);
  }

  void statement(int depth) {
    indent(depth);
    if (pick(10) == 9) {
      // A label placed here, used by a GOTO before or after it.
      const std::string label = "m" + std::to_string(labels_++);
      out_ += label + ": ";
    }
    switch (pick(depth >= 3 ? 10 : 15)) {
      case 0: out_ += any(ints_) + " := " + int_expr(0) + ";" + comment() + "\n"; break;
      case 1: out_ += any(floats_) + " := " + float_expr(0) + ";" + comment() + "\n"; break;
      case 2: out_ += any(strings_) + " := " + string_expr(0) + ";\n"; break;
      case 3: out_ += any(vectors_) + " := " + vector_expr(0) + ";\n"; break;
      case 4: out_ += any(vectors_) + "." + "xyz"[pick(drawing_ ? 2 : 3)] + " := " + float_expr(0) + ";\n"; break;
      case 5:
        out_ += "n0(" + std::to_string(pick(6)) + ", " + std::to_string(1 + pick(3)) + ") := " + int_expr(0) +
                ";\n";
        break;
      case 6: call(); break;
      case 7: geometry(); break;
      case 8: {
        const std::string label = "m" + std::to_string(labels_++);
        out_ += "GOTO " + label + ";\n";
        pending_labels_.push_back(label);
        break;
      }
      case 9: routine_call(); break;
      case 10: if_statement(depth); break;
      case 11: for_statement(depth); break;
      case 12: routine_call(); break;
      case 13: out_ += "; ! " + text_chars(pick(70)) + "\n"; break;
      default: out_ += ";\n";
    }
  }

  void call() {
    switch (pick(6)) {
      case 0: out_ += "OUTSTR(OUTPUT, " + string_expr(0) + ");\n"; break;
      case 1: out_ += "OUTLIN(OUTPUT);\n"; break;
      case 2: out_ += "CLEAR_GM();\n"; break;
      case 3: out_ += any(floats_) + " := SQRT(2) * " + num() + ";\n"; break;
      case 4: out_ += "r0 := ra0(" + std::to_string(1 + pick(3)) + ");\n"; break;
      default: out_ += "t0(" + std::to_string(1 + pick(2)) + ") := SUBSTR(" + string_literal() + ", 2, 3);\n";
    }
  }

  void geometry() {
    const std::string id = "#" + std::to_string(++identities_);
    if (drawing_ || pick(3) == 0) {
      part(id);
      return;
    }
    switch (pick(5)) {
      case 0: out_ += "POI_FREE(" + id + ", " + vector_expr(1) + ");\n"; break;
      case 1: out_ += "LIN_FREE(" + id + ", " + vector_expr(1) + ", " + vector_expr(1) + ");\n"; break;
      case 2:
        out_ += "ARC_1POS(" + id + ", " + vector_expr(1) + ", " + num() +
                (pick(2) ? " : PEN = " + std::to_string(1 + pick(4)) : "") + ");\n";
        break;
      case 3: out_ += "PART(" + id + ", " + any(placed_) + "(" + int_expr(1) + ", " + float_expr(1) + "));\n"; break;
      default: out_ += "PART(" + id + ", " + any(strings_) + ", (" + int_expr(1) + ") : PEN = 2);\n";
    }
  }

  // A PART statement: the placed module named, or named by a STRING
  // constant, with arguments of any type and number, some left empty.
  void part(const std::string& id) {
    std::string args;
    const std::uint32_t count = pick(5);
    for (std::uint32_t k = 0; k < count; ++k) {
      if (k > 0) args += ", ";
      switch (pick(7)) {
        case 0: args += int_literal(); break;
        case 1: args += float_expr(1); break;
        case 2: args += string_expr(1); break;
        case 3: args += vector_expr(1); break;
        case 4: args += any(ints_); break;
        case 5: args += any(floats_); break;
        default:  // left empty between two commas: the default
          if (k == 0 || k + 1 == count) args += int_literal();
      }
    }
    if (pick(3) == 0)
      out_ += "PART(" + id + ", p0, (" + args + "));\n";
    else
      out_ += "PART(" + id + ", " + any(placed_) + "(" + args + "));\n";
  }

  void if_statement(int depth) {
    out_ += "IF " + condition(0) + " THEN" + comment() + "\n";
    statements(depth + 1, 1 + pick(3));
    while (p_ < end_ && pick(3) == 0) {
      indent(depth);
      out_ += "ELIF " + condition(0) + " THEN\n";
      statements(depth + 1, 1 + pick(3));
    }
    if (pick(2)) {
      indent(depth);
      out_ += "ELSE\n";
      statements(depth + 1, 1 + pick(2));
    }
    indent(depth);
    out_ += "ENDIF;\n";
  }

  void for_statement(int depth) {
    const std::string& v = loops_[static_cast<std::size_t>(depth) % loops_.size()];
    out_ += "FOR " + v + " := " + int_expr(1) + " TO " + int_expr(1);
    if (pick(2)) out_ += std::string(" STEP ") + (pick(3) == 0 ? "-" : "") + num();
    out_ += " DO\n";
    statements(depth + 1, 1 + pick(3));
    indent(depth);
    out_ += "ENDFOR;\n";
  }

  // ---- faults ----

  // A constant the compiler refuses: the folding fails, the value does not
  // fit its type, or the literal is out of range.
  std::string faulty_constant() {
    static constexpr const char* FAULTY[] = {
        "CONSTANT FLOAT z = 1 / 0;",
        "CONSTANT FLOAT z = 2.5 / (1 - 1);",
        "CONSTANT FLOAT z = SQRT(-1);",
        "CONSTANT FLOAT z = LN(0);",
        "CONSTANT FLOAT z = LOG(-2.5);",
        "CONSTANT FLOAT z = ARCCOS(2);",
        "CONSTANT FLOAT z = ARCSIN(-1.5);",
        "CONSTANT FLOAT z = 10.0 ** 400;",
        "CONSTANT FLOAT z = 1E30 * 1E30 * 1E30 * 1E30 * 1E30 * 1E30 * 1E30 * 1E30 * 1E30 * 1E30 * 1E30;",
        "CONSTANT FLOAT z = 0 ** -1;",
        "CONSTANT FLOAT z = (-8) ** 0.5;",
        "CONSTANT INT z = ROUND(1E20);",
        "CONSTANT INT z = TRUNC(-1E12);",
        "CONSTANT INT z = 99999999999;",
        "CONSTANT INT z = 2.5;",
        "CONSTANT INT z = \"x\";",
        "CONSTANT STRING z = CHR(300);",
        "CONSTANT STRING z = CHR(-1);",
        "CONSTANT FLOAT z = VAL(\"abc\");",
        "CONSTANT STRING z = STR(1.5, 200, 2);",
        "CONSTANT STRING z = 1 + \"a\";",
        "CONSTANT VECTOR z = VEC(1, 2, 3) + 1;",
        "CONSTANT VECTOR z = 1 - VEC(1, 2, 3);",
        "CONSTANT FLOAT z = VEC(1, 2, 3) / 2;",
        "CONSTANT FLOAT z = VEC(1, 2, 3) ** 2;",
        "CONSTANT FLOAT z = \"a\" * 2;",
        "CONSTANT INT z = -\"a\";",
        "CONSTANT FLOAT z = 1E37;",
        "CONSTANT FLOAT z = 1E-37;",
        "CONSTANT FLOAT z = 1.5E;",
        "CONSTANT FLOAT z = 1.12345678901234567890123;",
        "CONSTANT INT z = i0;",
        "CONSTANT FLOAT z = SIN(\"a\");",
        "CONSTANT FLOAT z = SQRT();",
        "CONSTANT FLOAT z = SQRT(1, 2);",
        "CONSTANT STRING z = SUBSTR(\"abc\");",
        "CONSTANT BOOL z = 1 < 2;",
        "CONSTANT INT z = 1 < 2;",
        ("CONSTANT STRING z = \"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\" + "
         "\"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\";"),  // too long
    };
    std::string s;
    for (std::uint32_t k = 1 + pick(2); k > 0; --k) s += FAULTY[pick(sizeof FAULTY / sizeof FAULTY[0])] + std::string("\n");
    return s;
  }

  // A statement the compiler refuses.
  std::string faulty_statement() {
    switch (pick(13)) {
      case 0: return any(floats_) + " := " + std::string(AN_NESTING, '(') + "1" + std::string(AN_NESTING, ')') + ";\n";
      case 1: return any(strings_) + " := \"" + text_chars(140) + "\"\"" + text_chars(10) + "\";\n";
      case 2: return any(strings_) + " := \"not closed\n";
      case 3: return any(ints_) + " := 1.5E + 1E+;\n";
      case 4: return "r0 := #0; r0 := ##3; r0 := #99999999999; r0 := #2.;\n";
      case 5: return any(ints_) + " := 3 @ 4 $ 5 \x01;\n";
      case 6: return any(ints_) + " := \"x\"; " + any(vectors_) + " := 1; " + any(strings_) + " := " + any(vectors_) + ";\n";
      case 7: return "OPEN(1, 2, 3, 4, 5, 6); OUTSTR(OUTPUT); ININT(\"x\");\n";
      case 8: return "GETHDR(#1, 2); POI_FREE(#1, VEC(1, 2, 3), VEC(1, 2, 3));\n";
      case 9: return drawing_ ? "POI_PROJ(#77, VEC(1, 2));\n" : "TEXT(#77, VEC(1, 2, 3), 2.5, \"t\");\n";
      case 10: {
        std::string s;
        for (int k = 0; k < 300; ++k) s += "IF 1 < 2 THEN\n";
        s += ";\n";
        for (int k = 0; k < 300; ++k) s += "ENDIF;\n";
        return s;
      }
      case 11: return any(floats_) + " := 1" + std::string(310, '0') + ".5 + 1" + std::string(310, '0') + ".5E-300;\n";
      default: return "ARC_1POS(#1, VEC(1, 2, 3), 5 : PEN = 1.5, TSIZE = 2, NOSUCH = 1, PEN = 2);\n";
    }
  }

  // A few faults in a good text: a piece dropped, doubled or swapped.
  std::string broken(std::string text) {
    for (std::uint32_t k = 1 + pick(3); k > 0 && !text.empty(); --k) {
      const std::size_t at = (static_cast<std::size_t>(pick(256)) << 8 | pick(256)) % text.size();
      const std::size_t length = 1 + pick(8);
      switch (pick(3)) {
        case 0: text.erase(at, length); break;
        case 1: text.insert(at, text.substr(at, length)); break;
        default: {
          const std::size_t other = (static_cast<std::size_t>(pick(256)) << 8 | pick(256)) % text.size();
          std::swap(text[at], text[other]);
        }
      }
    }
    return text;
  }

  // Deeper than the analyser's nesting limit.
  static constexpr std::size_t AN_NESTING = 1001;

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::string name_;
  std::vector<std::string> placed_;
  bool faults_ = true;
  std::string out_;
  Fault fault_ = Fault::none;
  bool drawing_ = false;
  bool macro_ = false;
  std::vector<std::string> ints_, floats_, strings_, vectors_, int_arrays_, float_arrays_, loops_;
  std::vector<std::string> constants_, float_constants_, vector_constants_, pending_labels_;
  int files_ = 0;
  int other_ = 0;
  int labels_ = 0;
  std::uint32_t identities_ = 0;
};

// Whether an input is a module text as it stands (the seeds and what the
// fuzzer grows from them) rather than choices for the generator: it
// begins with a character a source begins with.
inline bool is_module_text(const std::uint8_t* data, std::size_t size) {
  return size == 0 || (data[0] >= 0x20 && data[0] < 0x7f) || data[0] == '\n' || data[0] == '\t' ||
         data[0] == '\r';
}

// libFuzzer's own mutation, kept within an input's kind: the choices of a
// generated module are mutated behind their first byte, which stays no
// printable character (now and then another one, so that the ways a module
// reaches the compiler are all tried), so that every mutant of a generated
// input is one as well and most of them compile; a module text is mutated
// as a whole. Left to itself, libFuzzer changes the first byte too, and a
// generated input whose first byte became a printable one is then read as
// a text of random choices, which hardly ever compiles.
inline std::size_t mutate_within_kind(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                      unsigned seed) {
  if (size < 2 || max_size < 2 || is_module_text(data, size)) return LLVMFuzzerMutate(data, size, max_size);
  const std::size_t n = 1 + LLVMFuzzerMutate(data + 1, size - 1, max_size - 1);
  if (seed % 16 == 0) {
    std::uint8_t first = static_cast<std::uint8_t>(seed >> 8);
    if (is_module_text(&first, 1)) first |= 0x80;
    data[0] = first;
  }
  return n;
}

// The module the generator makes of `data`.
inline std::string generated_module(const std::uint8_t* data, std::size_t size) {
  return ModuleGenerator(data, size).module();
}

// The Latin-1 text as UTF-8; with `faults`, the section sign becomes the
// euro sign (no Latin-1 character) and the micro sign a byte that begins
// no UTF-8 character.
inline std::string utf8_of(const std::string& text, bool faults = false) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (faults && b == 0xA7) {
      out += "\xE2\x82\xAC";
    } else if (faults && b == 0xB5) {
      out += '\xFE';
    } else if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | b >> 6);
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace rzl::fuzz
