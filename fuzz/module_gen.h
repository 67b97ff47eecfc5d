// A structure-aware input for the fuzz targets: the fuzzer's bytes read as
// a series of choices that build a well-formed module, so that most inputs
// compile and the analyser's, evaluator's and object writer's paths for
// good modules are tried, not only their error paths.
//
// Every choice takes one byte (0 once the bytes are used up, which ends
// lists and nesting and takes the plainest form), so a mutation of one byte changes one choice and the
// module stays well formed. The module holds every statement form:
// assignments of each type (to variables, array elements and vector
// components), IF with ELIF and ELSE, FOR with and without STEP, labels and
// GOTO, empty statements, procedure and function calls, geometry statements
// with their identities and named parameters, PART statements; declarations
// of every type, arrays, constants and parameters with defaults and
// prompts. A choice byte from a range of its own then breaks the text in a
// few places (a token dropped, doubled or swapped), so that error recovery
// near good modules is tried too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rzl::fuzz {

class ModuleGenerator {
 public:
  ModuleGenerator(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

  std::string module() {
    drawing_ = pick(8) == 7;
    static constexpr const char* ATTRIBUTES[] = {"", "LOCAL ", "GLOBAL ", "BASIC ", "MACRO "};
    out_ += ATTRIBUTES[pick(5)];
    out_ += drawing_ ? "DRAWING " : pick(2) ? "GEOMETRY " : "";
    out_ += "MODULE gen(";
    params();
    out_ += ");\n";
    declarations();
    out_ += "BEGINMODULE\n";
    statements(0, 3 + pick(12));
    for (const std::string& label : pending_labels_) out_ += label + ": ;\n";  // every GOTO lands
    out_ += "ENDMODULE\n";
    return broken(out_);
  }

 private:
  // ---- choices ----
  std::uint32_t pick(std::uint32_t n) { return p_ < end_ ? *p_++ % n : 0; }
  bool more() { return p_ < end_ && pick(4) != 0; }
  std::uint32_t number() { return 1 + pick(9); }

  std::string name_of(char kind, std::size_t k) { return std::string(1, kind) + std::to_string(k); }
  template <class List>
  const std::string& any(const List& v) { return v[pick(static_cast<std::uint32_t>(v.size()))]; }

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
          group("FLOAT " + n + " := " + std::to_string(number()) + " > \"" + n + "\"");
          break;
        }
        case 1: {
          const std::string n = name_of('i', ints_.size());
          ints_.push_back(n);
          group("INT " + n + " := " + std::to_string(number()));
          break;
        }
        case 2: {
          const std::string n = name_of('s', strings_.size());
          strings_.push_back(n);
          group("STRING " + n + "*20 := \"t\" > \"Text\"");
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
    // At least one of each, so every statement form has its operands.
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
    out_ += "FLOAT " + floats_.back() + ", " + float_arrays_.back() + "(3);\n";
    strings_.push_back(name_of('s', strings_.size()));
    out_ += "STRING " + strings_.back() + "*40, t0(2)*10;\n";
    vectors_.push_back(name_of('v', vectors_.size()));
    out_ += "VECTOR " + vectors_.back() + ";\nREF r0;\n";
    while (more()) {
      switch (pick(5)) {
        case 0: {
          const std::string n = name_of('c', constants_.size());
          out_ += "CONSTANT INT " + n + " = " + std::to_string(number()) + " * " + std::to_string(number()) + ";\n";
          constants_.push_back(n);
          break;
        }
        case 1: {
          const std::string n = name_of('g', float_constants_.size());
          out_ += "CONSTANT FLOAT " + n + " = " + constant_float(0) + ";\n";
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
          if (pick(2)) {
            out_ += "CONSTANT VECTOR w" + std::to_string(other_++) + " = VECP(" + std::to_string(number()) + ", " +
                    std::to_string(number() * 10) + ", " + std::to_string(number()) + ");\n";
          }
          break;
        }
        default: {
          const std::string n = name_of('v', vectors_.size());
          vectors_.push_back(n);
          out_ += "VECTOR " + n + ";\n";
        }
      }
    }
  }

  // ---- constant expressions: every function the compiler folds ----
  std::string fraction() { return "0." + std::to_string(number()); }
  std::string constant_float(int depth) {
    if (depth > 2) return std::to_string(number()) + "." + std::to_string(pick(10));
    switch (pick(16)) {
      case 0: return "ARCCOS(" + fraction() + ")";
      case 1: return "ARCSIN(" + fraction() + ")";
      case 2: return "ARCTAN(" + constant_float(depth + 1) + ")";
      case 3: return "COS(" + constant_float(depth + 1) + ") + SIN(" + constant_float(depth + 1) + ")";
      case 4: return "TAN(" + fraction() + ")";
      case 5: return "LN(" + std::to_string(number()) + ") - LOG(" + std::to_string(number()) + ")";
      case 6: return "SQRT(" + std::to_string(number()) + ".0) * ABS(-" + constant_float(depth + 1) + ")";
      case 7: return "FRAC(" + constant_float(depth + 1) + ") + ROUND(" + constant_float(depth + 1) + ")";
      case 8: return "TRUNC(" + constant_float(depth + 1) + ") / " + std::to_string(number());
      case 9: return "VAL(\"" + std::to_string(number()) + ".25\")";
      case 10: return "ASCII(\"A\") + LENGTH(" + constant_string(depth + 1) + ")";
      case 11: return std::to_string(number()) + "E" + std::to_string(pick(5)) + " ** 2";
      case 12: return "." + std::to_string(number()) + "e-" + std::to_string(number());
      case 13: return float_constants_.empty() ? "2.5" : any(float_constants_) + " * 2";
      case 14: return "(" + constant_float(depth + 1) + " - " + constant_float(depth + 1) + ")";
      default: return std::to_string(number()) + "." + std::to_string(pick(10));
    }
  }
  std::string constant_string(int depth) {
    if (depth > 2) return "\"c\"";
    switch (pick(5)) {
      case 0: return "STR(" + constant_float(depth + 1) + ", " + std::to_string(pick(9)) + ", " + std::to_string(pick(4)) + ")";
      case 1: return "CHR(" + std::to_string(65 + pick(26)) + ")";
      case 2: return "SUBSTR(\"ABCDEFGH\", " + std::to_string(1 + pick(4)) + ", " + std::to_string(pick(4)) + ")";
      case 3: return constant_string(depth + 1) + " + " + constant_string(depth + 1);
      default: return "\"s" + std::to_string(number()) + "\"";
    }
  }

  // ---- expressions, each of one type, `depth` bounding the nesting ----
  std::string int_expr(int depth) {
    switch (depth > 2 ? pick(3) : pick(9)) {
      case 0: return std::to_string(number());
      case 1: return any(ints_);
      case 2: return constants_.empty() ? std::to_string(number()) : any(constants_);
      case 3: return int_expr(depth + 1) + " + " + int_expr(depth + 1);
      case 4: return int_expr(depth + 1) + " - " + int_expr(depth + 1);
      case 5: return "(" + int_expr(depth + 1) + ") * " + std::to_string(number());
      case 6: return "ROUND(" + float_expr(depth + 1) + ")";
      case 7: return "LENGTH(" + string_expr(depth + 1) + ")";
      default: return "n0(" + std::to_string(pick(6)) + ", " + std::to_string(1 + pick(3)) + ")";
    }
  }
  std::string float_expr(int depth) {
    switch (depth > 2 ? pick(3) : pick(11)) {
      case 0: return std::to_string(number()) + "." + std::to_string(pick(10)) + (pick(4) == 0 ? "E2" : "");
      case 1: return any(floats_);
      case 2: return int_expr(depth + 1);
      case 3: return float_expr(depth + 1) + " / " + std::to_string(number());
      case 4: return float_expr(depth + 1) + " ** 2";
      case 5: return "SQRT(ABS(" + float_expr(depth + 1) + "))";
      case 6: return "SIN(" + float_expr(depth + 1) + ") + COS(" + float_expr(depth + 1) + ")";
      case 7: return any(vectors_) + "." + "xyz"[pick(3)];
      case 8: return any(float_arrays_) + "(" + std::to_string(1 + pick(3)) + ")";
      case 9: return float_constants_.empty() ? "PI" : any(float_constants_);
      default: return "-" + float_expr(depth + 1) + " * " + float_expr(depth + 1);
    }
  }
  std::string string_expr(int depth) {
    switch (depth > 2 ? pick(2) : pick(6)) {
      case 0: return "\"" + std::string(pick(6), 'x') + (pick(3) == 0 ? "\"\"" : "") + "\"";
      case 1: return any(strings_);
      case 2: return string_expr(depth + 1) + " + " + string_expr(depth + 1);
      case 3: return "STR(" + float_expr(depth + 1) + ", " + std::to_string(pick(4)) + ")";
      case 4: return "SUBSTR(" + string_expr(depth + 1) + ", 1, 1)";
      default: return "t0(" + std::to_string(1 + pick(2)) + ")";
    }
  }
  std::string vec_literal(int depth) {
    std::string v = "VEC(" + float_expr(depth + 1) + ", " + float_expr(depth + 1);
    if (!drawing_) v += ", " + float_expr(depth + 1);
    return v + ")";
  }
  std::string vector_expr(int depth) {
    switch (depth > 2 ? pick(2) : pick(5)) {
      case 0: return vec_literal(depth);
      case 1: return any(vectors_);
      case 2: return vector_expr(depth + 1) + " + " + vector_expr(depth + 1);
      case 3: return vector_expr(depth + 1) + " - " + any(vectors_);
      default: return std::to_string(number()) + " * " + vector_expr(depth + 1);
    }
  }
  std::string condition(int depth) {
    static constexpr const char* COMPARE[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
    std::string c;
    switch (pick(4)) {
      case 0: c = string_expr(1) + (pick(2) ? " = " : " <> ") + string_expr(1); break;
      case 1: c = any(vectors_) + " <> " + vector_expr(1); break;
      default: c = float_expr(1) + COMPARE[pick(6)] + float_expr(1);
    }
    if (depth < 2) {
      switch (pick(5)) {
        case 0: return c + " AND " + condition(depth + 1);
        case 1: return c + " OR " + condition(depth + 1);
        case 2: return "NOT " + c;
        default: break;
      }
    }
    return c;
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
    switch (pick(depth >= 3 ? 9 : 12)) {
      case 0: out_ += any(ints_) + " := " + int_expr(0) + ";\n"; break;
      case 1: out_ += any(floats_) + " := " + float_expr(0) + ";\n"; break;
      case 2: out_ += any(strings_) + " := " + string_expr(0) + ";\n"; break;
      case 3: out_ += any(vectors_) + " := " + vector_expr(0) + ";\n"; break;
      case 4: out_ += any(vectors_) + "." + "xyz"[pick(3)] + " := " + float_expr(0) + ";\n"; break;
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
      case 9: if_statement(depth); break;
      case 10: for_statement(depth); break;
      default: out_ += ";\n";
    }
  }

  void call() {
    switch (pick(5)) {
      case 0: out_ += "OUTSTR(OUTPUT, " + string_expr(0) + ");\n"; break;
      case 1: out_ += "OUTLIN(OUTPUT);\n"; break;
      case 2: out_ += "CLEAR_GM();\n"; break;
      case 3: out_ += any(floats_) + " := SQRT(2) * " + std::to_string(number()) + ";\n"; break;
      default: out_ += "t0(" + std::to_string(1 + pick(2)) + ") := SUBSTR(\"ABCDEF\", 2, 3);\n";
    }
  }

  void geometry() {
    const std::string id = "#" + std::to_string(++identities_);
    if (drawing_) {
      out_ += "PART(" + id + ", bolt(" + int_expr(1) + ", " + float_expr(1) + "));\n";
      return;
    }
    switch (pick(5)) {
      case 0: out_ += "POI_FREE(" + id + ", " + vector_expr(1) + ");\n"; break;
      case 1: out_ += "LIN_FREE(" + id + ", " + vector_expr(1) + ", " + vector_expr(1) + ");\n"; break;
      case 2:
        out_ += "ARC_1POS(" + id + ", " + vector_expr(1) + ", " + std::to_string(number()) +
                (pick(2) ? " : PEN = " + std::to_string(1 + pick(4)) : "") + ");\n";
        break;
      case 3: out_ += "PART(" + id + ", bolt(" + int_expr(1) + ", " + float_expr(1) + "));\n"; break;
      default: out_ += "PART(" + id + ", " + any(strings_) + ", (" + int_expr(1) + ") : PEN = 2);\n";
    }
  }

  void if_statement(int depth) {
    out_ += "IF " + condition(0) + " THEN\n";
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
    if (pick(2)) out_ += " STEP " + std::to_string(number());
    out_ += " DO\n";
    statements(depth + 1, 1 + pick(3));
    indent(depth);
    out_ += "ENDFOR;\n";
  }

  // A few faults in a good text, when the next choice falls in their range
  // (about one input in eight): a piece dropped, doubled or swapped.
  std::string broken(std::string text) {
    if (pick(8) != 7) return text;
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

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::string out_;
  bool drawing_ = false;
  std::vector<std::string> ints_, floats_, strings_, vectors_, int_arrays_, float_arrays_, loops_;
  std::vector<std::string> constants_, float_constants_, pending_labels_;
  int files_ = 0;
  int other_ = 0;
  int labels_ = 0;
  int identities_ = 0;
};

// Whether an input is a module text as it stands (the seeds and what the
// fuzzer grows from them) rather than choices for the generator: it
// begins with a character a source begins with.
inline bool is_module_text(const std::uint8_t* data, std::size_t size) {
  return size == 0 || (data[0] >= 0x20 && data[0] < 0x7f) || data[0] == '\n' || data[0] == '\t' ||
         data[0] == '\r';
}

// The module the generator makes of `data`.
inline std::string generated_module(const std::uint8_t* data, std::size_t size) {
  return ModuleGenerator(data, size).module();
}

}  // namespace rzl::fuzz
