// The signature reader: expands a routine's signature string into its
// numbered parameters.
//
//   signature -> result digit ':' [items]
//   items     -> item {'.' item}
//   item      -> count '(' items ')' | type mode ['<' default '>']
//
// A group's parameters are repeated count times; every parameter expanded
// after the first group is optional. The expansion is bounded by the
// limits below, so a malformed text can never write past them.
#include "eval/signature.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "eval/evaluator.h"
#include "lang/catalogue.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

constexpr int ROUTINE_VECP = 57;
constexpr int ROUTINE_VEC = 64;
constexpr int MAX_GROUP_NESTING = 8;
constexpr int NO_DEFAULT = -1;

struct Param {
  char type = 0;       // type letter
  char mode = 0;       // mode letter
  char presence = 0;   // 'f' or 'o'
  int default_index = NO_DEFAULT;
};

// A signature as expanded from its text.
struct Expanded {
  char result = '-';
  int allowed = 5;
  int count = 0;
  std::array<Param, SIG_MAX_PARAMS> params{};
  int default_count = 0;
  std::array<Value, SIG_MAX_DEFAULTS> defaults{};
  bool group_seen = false;
};

struct SignatureState {
  Expanded from_text;  // the last text expanded directly
  const Expanded* open = &from_text;
  int count = 0;  // parameters of the open signature
  // Catalogue signatures never change during a run, and a module calls the
  // same few routines over and over: each is expanded once, when first used.
  std::array<std::unique_ptr<Expanded>, ST_SIGNATURE_COUNT> by_routine;
  Expanded* expanding = nullptr;  // the signature the readers below fill
};

SignatureState g_sig;

// A cursor over the text being expanded.
struct Reader {
  std::string_view text;
  std::size_t pos = 0;

  char peek() const { return pos < text.size() ? text[pos] : '\0'; }
  char take() { return pos < text.size() ? text[pos++] : '\0'; }
  bool testnext(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The default's text, between '<' and '>', NUL-terminated for sscanf.
void default_text(Reader& r, std::array<char, VALUE_MAX_TEXT + 1>& out) {
  std::size_t n = 0;
  while (r.peek() != '>' && r.peek() != '\0') {
    char c = r.take();
    if (n < VALUE_MAX_TEXT) out[n++] = c;
  }
  out[n] = '\0';
  r.testnext('>');
}

// Reads the default written for a parameter of type letter `type`; other
// type letters yield no value (tag 0).
Value read_default(Reader& r, char type) {
  std::array<char, VALUE_MAX_TEXT + 1> text{};
  default_text(r, text);
  Value v;
  switch (type) {
    case 'i': {
      long l = 0;
      if (std::sscanf(text.data(), "%ld", &l) == 1) {
        v.tag = VAL_INT;
        v.i = static_cast<std::int32_t>(l);
      }
      break;
    }
    case 'f':
      if (std::sscanf(text.data(), "%lf", &v.f) == 1) v.tag = VAL_FLOAT;
      break;
    case 'v':
      if (std::sscanf(text.data(), "%lf,%lf,%lf", &v.v.x, &v.v.y, &v.v.z) == 3)
        v.tag = VAL_VECTOR;
      break;
    case 's':  // taken as written, quotes included
      v.tag = VAL_STRING;
      std::memcpy(v.s.data(), text.data(), text.size());
      break;
    default:
      break;
  }
  return v;
}

void read_items(Reader& r, int nesting);

// group -> count '(' items ')'
void read_group(Reader& r, int nesting) {
  long repeat = 0;
  while (is_digit(r.peek())) {
    repeat = repeat * 10 + (r.take() - '0');
    if (repeat > SIG_MAX_PARAMS) repeat = SIG_MAX_PARAMS;  // cannot fit more
  }
  while (r.peek() != '(' && r.peek() != '\0') r.take();
  r.testnext('(');
  g_sig.expanding->group_seen = true;
  int first = g_sig.expanding->count;
  if (nesting < MAX_GROUP_NESTING) read_items(r, nesting + 1);
  int g = g_sig.expanding->count - first;
  for (long copy = 1; copy < repeat && g > 0; ++copy)
    for (int k = 0; k < g && g_sig.expanding->count < SIG_MAX_PARAMS; ++k)
      g_sig.expanding->params[g_sig.expanding->count++] = g_sig.expanding->params[first + k];
  r.testnext(')');
}

// param -> type mode ['<' default '>']
void read_param(Reader& r) {
  Param p;
  p.type = r.take();
  p.mode = r.take();
  p.presence = g_sig.expanding->group_seen ? 'o' : 'f';
  if (r.testnext('<')) {
    Value v = read_default(r, p.type);
    if (g_sig.expanding->default_count < SIG_MAX_DEFAULTS) {
      g_sig.expanding->defaults[g_sig.expanding->default_count] = v;
      p.default_index = g_sig.expanding->default_count++;
    }
  }
  if (g_sig.expanding->count < SIG_MAX_PARAMS) g_sig.expanding->params[g_sig.expanding->count++] = p;
}

// items -> item {'.' item}
void read_items(Reader& r, int nesting) {
  do {
    if (is_digit(r.peek()))
      read_group(r, nesting);
    else if (r.peek() != '\0' && r.peek() != ')')
      read_param(r);
  } while (r.testnext('.'));
}

PmAddress type_of_letter(char letter) {
  switch (letter) {
    case 'i': return st_type_int;
    case 'f': return st_type_float;
    case 's': return st_type_string;
    case 'v': return st_type_vector;
    case 'r': return st_type_ref;
    case 'd': return st_type_file;
    case 'j': return st_type_matrix;
    case 'k': return st_type_open_matrix_array;
    case 'l': return st_type_open_float_array;
    case 'm': return st_type_open_ref_array;
    case 'n': return st_type_open_vector_array;
    case 'o': return st_type_open_string_array;
    default: return 0;  // 'a': any type
  }
}

int mode_of_letter(char letter) {
  switch (letter) {
    case 'v': return SIG_MODE_VARIABLE;
    case 'd': return SIG_MODE_DEFAULT;
    default: return SIG_MODE_EXPRESSION;
  }
}

void expand(std::string_view text, Expanded& out) {
  out = Expanded{};
  g_sig.expanding = &out;
  Reader r{text};
  if (text.empty()) return;
  out.result = r.take();
  out.allowed = is_digit(r.peek()) ? r.take() - '0' : 0;
  r.take();  // the colon, not looked at
  if (r.peek() != '\0') read_items(r, 0);
}

// The type descriptor and Value tag of a result letter (0 and VAL_NONE
// for a procedure's '-').
void result_of_letter(char letter, PmAddress& type, int& value_type) {
  switch (letter) {
    case 'f': type = st_type_float; value_type = VAL_FLOAT; break;
    case 'i': type = st_type_int; value_type = VAL_INT; break;
    case 'r': type = st_type_ref; value_type = VAL_REF; break;
    case 's': type = st_type_string; value_type = VAL_STRING; break;
    case 'v': type = st_type_vector; value_type = VAL_VECTOR; break;
    default: type = 0; value_type = VAL_NONE; break;
  }
}

void open(const Expanded& e, int number) {
  g_sig.open = &e;
  g_sig.count = e.count;
  // VEC and VECP take as many coordinates as the module has dimensions.
  if (number == ROUTINE_VEC || number == ROUTINE_VECP)
    g_sig.count = in_module_type() == IN_MODULE_2D ? 2 : 3;
}

}  // namespace

Status an_sig_open_text(std::string_view text, int number) {
  expand(text, g_sig.from_text);
  open(g_sig.from_text, number);
  return 0;
}

Status an_sig_open(int number) {
  if (number < 0 || number >= ST_SIGNATURE_COUNT) return an_sig_open_text("", number);
  std::unique_ptr<Expanded>& cached = g_sig.by_routine[static_cast<std::size_t>(number)];
  if (!cached) {
    cached = std::make_unique<Expanded>();
    expand(st_signature(number), *cached);
  }
  open(*cached, number);
  return 0;
}

Status an_sig_param_shape(int i, ParamShape& shape) {
  shape = ParamShape{};
  if (i < 1 || i > g_sig.count) return 0;  // presence 'i'
  const Param& p = g_sig.open->params[i - 1];
  shape.presence = p.presence;
  shape.type = type_of_letter(p.type);
  shape.mode = mode_of_letter(p.mode);
  return 0;
}

Status an_sig_param(int i, ParamInfo& info) {
  info.default_value = Value{};
  an_sig_param_shape(i, info);
  if (i < 1 || i > g_sig.count) return 0;
  const Param& p = g_sig.open->params[i - 1];
  if (p.default_index != NO_DEFAULT) info.default_value = g_sig.open->defaults[p.default_index];
  return 0;
}

Status an_sig_result(PmAddress& result_type, int& value_type, int& allowed) {
  allowed = g_sig.open->allowed;
  result_of_letter(g_sig.open->result, result_type, value_type);
  return 0;
}

PmAddress an_sig_result_type(int number) {
  const std::string_view text = number < 0 || number >= ST_SIGNATURE_COUNT ? std::string_view{} : st_signature(number);
  PmAddress type = 0;
  int value_type = 0;
  result_of_letter(text.empty() ? '-' : text.front(), type, value_type);
  return type;
}

int an_sig_count() { return g_sig.count; }

}  // namespace rzl
