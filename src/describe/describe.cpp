// Routine descriptions: reads the catalogue's signature strings with their
// groups kept (the evaluator's reader expands groups into a flat numbered
// list, which is what a call check needs but not what a reader wants) and
// renders them as a one-line signature and as Markdown.
#include "describe/describe.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lang/letters.h"

namespace rzl {

namespace {

// ---------------------------------------------------------------------------
// Signature text

struct SigReader {
  std::string_view text;
  std::size_t pos = 0;
  bool grouped = false;  // every parameter after the first group is optional

  bool at_end() const { return pos >= text.size(); }
  char peek() const { return at_end() ? '\0' : text[pos]; }
};

bool is_type_letter(char c) { return std::string_view("ifsvrdajklmno").find(c) != std::string_view::npos; }

// A number of a default as the language writes it: a FLOAT keeps a point.
std::string float_text(std::string_view written) {
  std::string s(written);
  double d = std::strtod(s.c_str(), nullptr);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  std::string out = buf;
  if (out.find_first_of(".eEni") == std::string::npos) out += ".0";
  return out;
}

std::string int_text(std::string_view written) {
  std::string s(written);
  return std::to_string(std::strtol(s.c_str(), nullptr, 10));
}

// A string default is the text between < and > taken as written; shown as
// a string literal (a quote inside is doubled).
std::string string_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string default_text(char letter, std::string_view written) {
  switch (letter) {
    case 'i':
      return int_text(written);
    case 'f':
      return float_text(written);
    case 's':
      return string_literal(written);
    case 'v': {
      std::string out = "VEC(";
      std::size_t start = 0;
      for (int k = 0; k < 3; ++k) {
        std::size_t comma = written.find(',', start);
        std::string_view part = written.substr(start, comma == std::string_view::npos ? written.size() - start
                                                                                       : comma - start);
        if (k > 0) out += ", ";
        std::string t = float_text(part);
        // Whole numbers read more easily without the point inside VEC.
        if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
        out += t;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      return out + ")";
    }
    default:
      return "";  // a default written for another type letter has no value
  }
}

bool read_list(SigReader& r, std::vector<ParamItem>& items, int depth);

bool read_item(SigReader& r, ParamItem& item, int depth) {
  char c = r.peek();
  if (std::isdigit(static_cast<unsigned char>(c))) {
    int count = 0;
    while (std::isdigit(static_cast<unsigned char>(r.peek()))) {
      count = count * 10 + (r.peek() - '0');
      if (count > 1000) return false;
      ++r.pos;
    }
    if (r.peek() != '(' || count < 1 || depth > 8) return false;
    ++r.pos;
    r.grouped = true;
    item.repeat = count;
    if (!read_list(r, item.items, depth + 1)) return false;
    if (r.peek() != ')') return false;
    ++r.pos;
    return true;
  }
  if (!is_type_letter(c)) return false;
  ++r.pos;
  char mode = r.peek();
  if (mode != 'e' && mode != 'v' && mode != 'd') return false;
  ++r.pos;
  ParamDoc& p = item.param;
  p.letter = c;
  p.type = std::string(param_type_text(c));
  p.by_variable = mode == 'v';
  p.may_be_empty = mode == 'd';
  p.optional = r.grouped;
  if (r.peek() == '<') {
    std::size_t close = r.text.find('>', r.pos + 1);
    if (close == std::string_view::npos) return false;
    p.default_value = default_text(c, r.text.substr(r.pos + 1, close - r.pos - 1));
    r.pos = close + 1;
  }
  return true;
}

bool read_list(SigReader& r, std::vector<ParamItem>& items, int depth) {
  for (;;) {
    ParamItem item;
    if (!read_item(r, item, depth)) return false;
    items.push_back(std::move(item));
    if (r.peek() != '.') return true;
    ++r.pos;
  }
}

// ---------------------------------------------------------------------------
// Routine facts beyond the signature

struct Computes {
  std::int16_t number;
  std::string_view text;
};

// What each function that the compiler folds computes. Angles are degrees.
constexpr Computes COMPUTES[] = {
    {ROUTINE_ARCCOS, "Arc cosine of x, in degrees."},
    {ROUTINE_ARCSIN, "Arc sine of x, in degrees."},
    {ROUTINE_ARCTAN, "Arc tangent of x, in degrees."},
    {ROUTINE_COS, "Cosine of the angle x given in degrees."},
    {ROUTINE_SIN, "Sine of the angle x given in degrees."},
    {ROUTINE_TAN, "Tangent of the angle x given in degrees."},
    {ROUTINE_LN, "Natural logarithm of x."},
    {ROUTINE_LOG, "Base-10 logarithm of x."},
    {ROUTINE_SQRT, "Square root of x."},
    {ROUTINE_ABS, "Absolute value of x; INT for an INT argument, FLOAT otherwise."},
    {ROUTINE_FRAC, "Fractional part of x: x minus x truncated toward zero (keeps the sign of x)."},
    {ROUTINE_ROUND, "x rounded to the nearest INT, halves away from zero (ROUND(2.5) = 3, ROUND(-2.5) = -3)."},
    {ROUTINE_TRUNC, "x truncated toward zero, as INT (TRUNC(-2.7) = -2)."},
    {ROUTINE_VECP, "The VECTOR of polar coordinates: radius r, angle a in degrees, and z (3D only)."},
    {ROUTINE_VEC, "The VECTOR (x, y, z); z is 0 in a DRAWING module."},
    {ROUTINE_ASCII, "Code of the first character of the text (-128..127; 0 for the empty text)."},
    {ROUTINE_STR, "The number as text, in a field of width w (default 20; negative: left-justified) with d decimals "
         "(d >= 0 fixed, -1 exponent notation, default -2: fixed with six decimals; w = 0: as short as it goes)."},
    {ROUTINE_CHR, "The one-character text of the code (0..255; 0 gives the empty text)."},
    {ROUTINE_VAL, "The number that the text starts with (leading blanks skipped); 0.0 when there is none."},
    {ROUTINE_LENGTH, "Number of characters of the text."},
    {ROUTINE_SUBSTR, "Part of text s from position p (the first is 1) with n characters; n = 0 (the default) or too "
         "large: to the end."},
};

std::string_view computes_text(std::int16_t number) {
  for (const Computes& c : COMPUTES) {
    if (c.number == number) return c.text;
  }
  return {};
}

bool is_macro_only(std::int16_t number) { return routine_is_macro_only(number); }

std::string note_text(std::int16_t number) {
  switch (number) {
    case ROUTINE_VECP:
    case ROUTINE_VEC:
      return "Takes two arguments in a DRAWING module and two or three in a GEOMETRY module.";
    case ROUTINE_ABS:
      return "The result is INT when the argument is INT.";
    default:
      return "";
  }
}

RoutineKind kind_of(const CatalogueRow& row) {
  if (row.cls == CatalogueKind::FUNC) return RoutineKind::FUNCTION;
  if (row.number == ROUTINE_PART) return RoutineKind::PART;
  if (row.number == ROUTINE_SET) return RoutineKind::SET;
  if (row.number == ROUTINE_SET_BASIC) return RoutineKind::SET_BASIC;
  if (row.routine_class == ROUTINE_GEOMETRIC) return RoutineKind::GEOMETRIC;
  return RoutineKind::PROCEDURE;
}

bool takes_named(RoutineKind kind) { return kind != RoutineKind::FUNCTION && kind != RoutineKind::PROCEDURE; }

// Whether the written argument list starts with the identity #n, counted as
// argument 1 by the messages.
bool has_identity(RoutineKind kind) { return kind == RoutineKind::GEOMETRIC || kind == RoutineKind::PART; }

// The result letters are the value-type letters of parameters.
std::string_view result_text(char letter) {
  return std::string_view("ifsvr").find(letter) != std::string_view::npos ? param_type_text(letter)
                                                                          : std::string_view();
}

const CatalogueRow* find_row(std::string_view name) {
  for (int g = 1; g <= ST_CATALOGUE_GROUPS; ++g) {
    for (const CatalogueRow& row : st_catalogue_group(g)) {
      if (row.cls != CatalogueKind::NONE && row.number != 0 && lang_same_name(name, row.name)) return &row;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Rendering

std::string param_text(const ParamDoc& p) {
  std::string out;
  if (p.by_variable) out += "VAR ";
  out += p.type;
  if (p.may_be_empty) out += '?';
  if (!p.default_value.empty()) out += " := " + p.default_value;
  return out;
}

// The items of a list, count-1 groups written inline, repeated groups as
// (items)×N; the optional tail opens with " [" before its first parameter.
// The byte range of each parameter's text in `out` goes to `ranges`.
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

void list_text(const std::vector<ParamItem>& items, std::string& out, bool& first, bool& opened, Ranges& ranges) {
  for (const ParamItem& item : items) {
    if (item.repeat == 1) {
      list_text(item.items, out, first, opened, ranges);
      continue;
    }
    bool optional = item.repeat > 1 || item.param.optional;
    if (optional && !opened) {
      out += first ? "[" : " [, ";
      opened = true;
    } else if (!first) {
      out += ", ";
    }
    first = false;
    if (item.repeat > 1) {
      // A lone parameter needs no parentheses unless a default follows it.
      bool single = item.items.size() == 1 && item.items[0].repeat == 0 &&
                    item.items[0].param.default_value.empty();
      if (!single) out += "(";
      bool inner_first = true;
      bool inner_opened = true;  // already inside the optional tail
      list_text(item.items, out, inner_first, inner_opened, ranges);
      if (!single) out += ")";
      out += "\u00d7" + std::to_string(item.repeat);
    } else {
      std::size_t at = out.size();
      out += param_text(item.param);
      ranges.emplace_back(at, out.size());
    }
  }
}

// For each parameter after expansion, the index of its range: the
// parameters of a repeated group share the ranges of its one written copy.
void expand_indices(const std::vector<ParamItem>& items, int& next, std::vector<int>& out) {
  for (const ParamItem& item : items) {
    if (item.repeat == 0) {
      out.push_back(next++);
      continue;
    }
    std::size_t from = out.size();
    expand_indices(item.items, next, out);
    std::size_t to = out.size();
    for (int k = 1; k < item.repeat; ++k) {
      for (std::size_t i = from; i < to; ++i) out.push_back(out[i]);
    }
  }
}

// Argument rows of the table: position text and the parameter.
struct ArgRow {
  std::string position;
  const ParamDoc* param;
  int times;  // > 1: the row stands for this many arguments
};

int expanded_count(const std::vector<ParamItem>& items) {
  int n = 0;
  for (const ParamItem& item : items) n += item.repeat == 0 ? 1 : item.repeat * expanded_count(item.items);
  return n;
}

// Rows for the parameters of `items`, whose first argument is number
// `next`. Inside a repeated group every row stands for `times` arguments,
// `stride` apart.
void leaf_rows(const std::vector<ParamItem>& items, int& next, int stride, int times, std::vector<ArgRow>& rows) {
  for (const ParamItem& item : items) {
    if (item.repeat == 0) {
      std::string pos = std::to_string(next);
      if (times > 1) {
        int last = next + (times - 1) * stride;
        if (times == 2) {
          pos += ", " + std::to_string(last);
        } else if (stride == 1) {
          pos += " to " + std::to_string(last);
        } else {
          pos += ", " + std::to_string(next + stride) + ", \u2026, " + std::to_string(last);
        }
      }
      rows.push_back({pos, &item.param, times});
      ++next;
      continue;
    }
    int copy = expanded_count(item.items);
    int start = next;
    if (item.repeat == 1) {
      leaf_rows(item.items, next, stride, times, rows);
    } else {
      // A repeated group nested in another is listed by its own repeats.
      leaf_rows(item.items, next, copy, item.repeat, rows);
    }
    next = start + item.repeat * copy;
  }
}

std::string passing_text(const ParamDoc& p) {
  std::string out = p.by_variable ? "VAR (a variable; receives a value)" : "value";
  if (p.may_be_empty) out += ", may be left empty";
  return out;
}

std::string_view kind_sentence(RoutineKind kind) {
  switch (kind) {
    case RoutineKind::FUNCTION:
      return "Function: called inside an expression.";
    case RoutineKind::PROCEDURE:
      return "Procedure: called as a statement.";
    case RoutineKind::GEOMETRIC:
      return "Geometric procedure: a geometry statement whose first argument is the new entity's identity "
             "`#n`; named parameters follow a `:`.";
    case RoutineKind::PART:
      return "Part statement: places the compiled module named in the second argument, called with its own "
             "arguments in parentheses; named parameters follow a `:`.";
    case RoutineKind::SET:
    case RoutineKind::SET_BASIC:
      return "Procedure whose arguments are named parameters only (`name = value`).";
  }
  return "";
}

std::string_view allowed_text(Allowed a) {
  switch (a) {
    case Allowed::DRAWING:
      return "only in DRAWING modules";
    case Allowed::GEOMETRY:
      return "only in GEOMETRY modules";
    case Allowed::BOTH:
      return "in DRAWING and GEOMETRY modules";
  }
  return "";
}

// Markdown table cells may not hold a bare |.
std::string cell(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string_view param_type_text(char letter) {
  switch (letter) {
    case 'i':
      return "INT";
    case 'f':
      return "FLOAT";
    case 's':
      return "STRING";
    case 'v':
      return "VECTOR";
    case 'r':
      return "REF";
    case 'd':
      return "FILE";
    case 'a':
      return "any type";
    case 'j':
      return "FLOAT(4,4)";
    case 'k':
      return "FLOAT(*,4,4)";
    case 'l':
      return "FLOAT(*)";
    case 'm':
      return "REF(*)";
    case 'n':
      return "VECTOR(*)";
    case 'o':
      return "STRING(*)";
    default:
      return "";
  }
}

bool parse_signature(std::string_view text, char& result, int& digit, std::vector<ParamItem>& items) {
  items.clear();
  if (text.size() < 3 || text[2] != ':') return false;
  result = text[0];
  if (result != '-' && result_text(result).empty()) return false;
  if (text[1] != '2' && text[1] != '3' && text[1] != '5') return false;
  digit = text[1] - '0';
  SigReader r{text, 3};
  if (r.at_end()) return true;
  if (!read_list(r, items, 0)) return false;
  return r.at_end();
}

bool describe_routine(std::string_view name, RoutineDoc& doc) {
  const CatalogueRow* row = find_row(name);
  if (row == nullptr) return false;
  doc = RoutineDoc{};
  doc.name = std::string(row->name);
  doc.number = row->number;
  doc.kind = kind_of(*row);
  char result = '-';
  int digit = 5;
  if (!parse_signature(st_signature(row->number), result, digit, doc.params)) return false;
  doc.result = std::string(result_text(result));
  doc.allowed = digit == 2 ? Allowed::DRAWING : digit == 3 ? Allowed::GEOMETRY : Allowed::BOTH;
  doc.macro_only = is_macro_only(row->number);
  doc.foldable = row->flags == 1;
  if (doc.foldable) doc.computes = std::string(computes_text(row->number));
  doc.note = note_text(row->number);
  if (takes_named(doc.kind)) {
    std::uint32_t mask = st_named_param_mask(row->number);
    for (const NamedParamRow& np : st_named_params()) {
      if ((mask & (std::uint32_t{1} << np.code)) == 0) continue;
      // A GEOMETRY-only routine never meets a parameter refused there.
      if (doc.allowed == Allowed::GEOMETRY && !np.in_geometry) continue;
      doc.named.push_back({np.name, np.value_type, !np.in_geometry});
    }
  }
  return true;
}

std::vector<std::string_view> routine_names() {
  std::vector<std::string_view> names;
  for (int g = 1; g <= ST_CATALOGUE_GROUPS; ++g) {
    for (const CatalogueRow& row : st_catalogue_group(g)) {
      if (row.cls != CatalogueKind::NONE && row.number != 0) names.push_back(row.name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

SignatureParts routine_signature_parts(const RoutineDoc& doc) {
  SignatureParts parts;
  std::string& out = parts.line;
  Ranges& ranges = parts.params;
  out = doc.name + "(";
  bool first = true;
  bool opened = false;
  auto fixed = [&](std::string_view text) {
    if (!first) out += ", ";
    first = false;
    ranges.emplace_back(out.size(), out.size() + text.size());
    out += text;
  };
  switch (doc.kind) {
    case RoutineKind::SET:
    case RoutineKind::SET_BASIC:
      fixed("name = value, ...");
      out += ")";
      return parts;
    case RoutineKind::PART:
      fixed("#n");
      fixed("module(arguments...)");
      break;
    case RoutineKind::GEOMETRIC:
      fixed("#n");
      break;
    default:
      break;
  }
  list_text(doc.params, out, first, opened, ranges);
  if (opened) out += "]";
  if (takes_named(doc.kind) && !doc.named.empty()) out += " [: name = value, ...]";
  out += ")";
  if (!doc.result.empty()) out += ": " + doc.result;
  return parts;
}

std::string routine_signature_line(const RoutineDoc& doc) { return routine_signature_parts(doc).line; }

int routine_active_parameter(const RoutineDoc& doc, int argument) {
  if (argument < 1) return -1;
  if (doc.kind == RoutineKind::SET || doc.kind == RoutineKind::SET_BASIC) return 0;
  int written = doc.kind == RoutineKind::PART ? 2 : doc.kind == RoutineKind::GEOMETRIC ? 1 : 0;
  if (argument <= written) return argument - 1;
  std::vector<int> indices;
  int next = written;
  expand_indices(doc.params, next, indices);
  std::size_t k = static_cast<std::size_t>(argument - written - 1);
  return k < indices.size() ? indices[k] : -1;
}

std::string routine_markdown(const RoutineDoc& doc) {
  std::string out = "```\n" + routine_signature_line(doc) + "\n```\n\n";
  out += kind_sentence(doc.kind);
  out += " Allowed ";
  out += allowed_text(doc.allowed);
  if (doc.macro_only) out += ", in modules with the attribute MACRO only";
  out += ".";
  if (!doc.result.empty()) out += " Result: " + doc.result + ".";
  out += "\n";
  if (doc.foldable) {
    out += "\nComputes: " + doc.computes + " Folded by the compiler when all arguments are constants.\n";
  }
  if (!doc.note.empty()) out += "\n" + doc.note + "\n";

  std::vector<ArgRow> rows;
  int next = has_identity(doc.kind) ? 2 : 1;
  if (doc.kind == RoutineKind::PART) next = 3;  // #n, then the module call
  leaf_rows(doc.params, next, 1, 1, rows);
  if (!rows.empty() || has_identity(doc.kind)) {
    out += "\n| Argument | Type | Passed as | Required | Default |\n|---|---|---|---|---|\n";
    if (has_identity(doc.kind)) out += "| 1 | `#n` | identity of the new entity | yes | |\n";
    if (doc.kind == RoutineKind::PART) {
      out += "| 2 | module name | the module's name, or a STRING expression followed by `,`, then its "
             "arguments in parentheses | yes | |\n";
    }
    for (const ArgRow& r : rows) {
      out += "| " + r.position + " | " + cell(r.param->type) + " | " + passing_text(*r.param) + " | " +
             (r.param->optional ? "no" : "yes") + " | " + cell(r.param->default_value) + " |\n";
    }
  } else if (!takes_named(doc.kind)) {
    out += "\nNo arguments: written `" + doc.name + "()`.\n";
  }
  if (!doc.named.empty()) {
    out += "\nNamed parameters: ";
    bool first = true;
    bool any_drawing_only = false;
    for (const NamedParamDoc& np : doc.named) {
      if (!first) out += ", ";
      first = false;
      out += std::string(np.name) + " (" + (np.value_type == NP_FLOAT ? "FLOAT" : "INT") + ")";
      if (np.drawing_only) {
        out += "*";
        any_drawing_only = true;
      }
    }
    out += ".";
    if (any_drawing_only) out += " Those marked * only in DRAWING modules.";
    out += "\n";
  }
  return out;
}

std::string routines_reference_markdown() {
  std::string out =
      "# Built-in routines\n\n"
      "<!-- Generated by `rzlgen routines-md` from the compiler's catalogue; do not edit. -->\n\n"
      "Every routine a module can call, in alphabetical order. Names may be written in any case.\n\n"
      "How to read a signature line:\n\n"
      "- `FLOAT`, `INT`, `STRING`, `VECTOR`, `REF`, `FILE`: the parameter's type; an INT argument is "
      "accepted for a FLOAT parameter. `any type` accepts every type.\n"
      "- `FLOAT(4,4)`: a 4 by 4 array of FLOAT (a transformation matrix); `FLOAT(*)`, `REF(*)`, "
      "`VECTOR(*)`, `STRING(*)`: an array of any length; `FLOAT(*,4,4)`: an array of matrices.\n"
      "- `VAR`: the argument must be a variable (`x`, `x(i)`); the routine stores a value into it.\n"
      "- `?`: the argument may be left empty (`f(a,,c)`); its default applies.\n"
      "- `:= value`: the default used when the argument is left out (or left empty).\n"
      "- `[ ... ]`: optional arguments; a call may stop after any of them.\n"
      "- `(...)×N`: a group that may be repeated up to N times.\n"
      "- `#n`: the identity of the entity a geometry statement creates (`#1`, `#2`, ...), argument 1 in "
      "messages.\n"
      "- `: RESULT` after a function's parentheses: the type of its value.\n\n"
      "Argument numbers in the tables are those that messages such as AN9112 report.\n\n";
  out += "## Index\n\n";
  bool first = true;
  for (std::string_view name : routine_names()) {
    if (!first) out += " \u00b7 ";
    first = false;
    std::string anchor(name);
    for (char& c : anchor) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out += "[" + std::string(name) + "](#" + anchor + ")";
  }
  out += "\n";
  for (std::string_view name : routine_names()) {
    RoutineDoc doc;
    if (!describe_routine(name, doc)) continue;
    out += "\n## " + doc.name + "\n\n" + routine_markdown(doc);
  }
  return out;
}

}  // namespace rzl
