// Shared set-up of the evaluator tests: PM with the built-in scope, a fresh
// module per test, builders for small expression trees, and folding with
// the pushed error codes recorded from the debug trace.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "base/status.h"
#include "eval/evaluator.h"
#include "eval/signature.h"
#include "eval/value.h"
#include "pm/nodes.h"
#include "pm/pm.h"
#include "symtab/symtab.h"

namespace rzl::test {

// One pushed error: the code and its context text.
struct Push {
  std::string code;
  std::string context;
  bool operator==(const Push&) const = default;
};

inline void PrintTo(const Push& p, std::ostream* os) {
  *os << p.code << " \"" << p.context << "\"";
}

// The result of folding one tree.
struct Folded {
  Status status = 0;
  Value value{};
  PmAddress type = 0;
  std::vector<Push> pushes;
};

// Splits the debug trace ("erpush : CODE CONTEXT" lines) into pushes.
inline std::vector<Push> parse_trace(const std::string& out) {
  std::vector<Push> pushes;
  const std::string prefix = "erpush : ";
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(pos, end - pos);
    if (line.rfind(prefix, 0) == 0 && line.size() >= prefix.size() + 6) {
      std::string rest = line.substr(prefix.size());
      Push p{rest.substr(0, 6), rest.size() > 7 ? rest.substr(7) : ""};
      pushes.push_back(p);
    }
    pos = end + 1;
  }
  return pushes;
}

// Runs `f` with the debug trace on and returns what it pushed.
template <typename F>
std::vector<Push> capture_pushes(F&& f) {
  er_set_debug(true);
  testing::internal::CaptureStdout();
  f();
  std::string out = testing::internal::GetCapturedStdout();
  er_set_debug(false);
  return parse_trace(out);
}

class EvalTest : public testing::Test {
 protected:
  void SetUp() override {
    static bool initialised = false;
    if (!initialised) {
      ASSERT_EQ(compile_start(), 0);
      initialised = true;
    }
    ModuleInfo info;
    PmAddress header = 0;
    ASSERT_EQ(pm_create_module("evaltest", info, header), 0);
    ASSERT_EQ(st_open_module_scope(), 0);
    in_set_module_type(IN_MODULE_3D);
  }

  void TearDown() override {
    in_set_module_type(IN_MODULE_3D);
    EXPECT_EQ(in_frame_depth(), 0) << "a call frame was left open";
    EXPECT_EQ(in_stack_index(), 0) << "the value stack was not unwound";
  }

  // The builders are public so that free helpers of a test can use them.
 public:
  // ---- Literals
  static PmAddress lit(const Value& v) {
    PmAddress out = 0;
    EXPECT_EQ(pm_create_lit(v, out), 0);
    return out;
  }
  static PmAddress I(std::int32_t i) {
    Value v;
    v.tag = VAL_INT;
    v.i = i;
    return lit(v);
  }
  static PmAddress F(double f) {
    Value v;
    v.tag = VAL_FLOAT;
    v.f = f;
    return lit(v);
  }
  static PmAddress S(const std::string& s) {
    Value v;
    v.tag = VAL_STRING;
    s.copy(v.s.data(), VALUE_MAX_TEXT);
    return lit(v);
  }
  static PmAddress V(double x, double y, double z) {
    Value v;
    v.tag = VAL_VECTOR;
    v.v = {x, y, z};
    return lit(v);
  }
  static PmAddress R(const std::vector<RefPair>& pairs) {
    PmAddress out = 0;
    EXPECT_EQ(pm_create_ref_lit(pairs.data(), static_cast<int>(pairs.size()), out), 0);
    return out;
  }

  // ---- Operators
  static PmAddress bin(std::uint8_t op, PmAddress l, PmAddress r) {
    PmAddress out = 0;
    EXPECT_EQ(pm_create_bin_expr(op, l, r, out), 0);
    return out;
  }
  static PmAddress un(std::uint8_t op, PmAddress x) {
    PmAddress out = 0;
    EXPECT_EQ(pm_create_unary_expr(op, x, out), 0);
    return out;
  }

  // ---- Lists and calls; an element 0 is an argument left out
  static PmAddress list(std::initializer_list<PmAddress> elements) {
    PmAddress l = 0, cell = 0;
    for (PmAddress e : elements) EXPECT_EQ(pm_append_list(e, l, l, cell), 0);
    return l;
  }
  static PmAddress routine(const char* name) {
    SymClass cls;
    PmAddress entry = 0;
    EXPECT_EQ(st_lookup(name, cls, entry), 0);
    EXPECT_NE(entry, 0) << name;
    return entry;
  }
  static PmAddress call(const char* name, std::initializer_list<PmAddress> args) {
    PmAddress out = 0;
    PmAddress l = args.size() ? list(args) : 0;
    EXPECT_EQ(pm_create_func_expr(routine(name), l, out), 0);
    return out;
  }

  // ---- Symbols
  static PmAddress constant(const char* name, PmAddress lit_node) {
    Value v;
    PmAddress t = 0;
    EXPECT_EQ(inevex(lit_node, v, t), 0);
    PmAddress entry = 0;
    EXPECT_EQ(st_new_const(name, &v, entry), 0);
    PmAddress out = 0;
    EXPECT_EQ(pm_create_id_expr(entry, out), 0);
    return out;
  }

  // Folds `expr` and records the pushed codes.
  static Folded fold(PmAddress expr) {
    Folded r;
    r.pushes = capture_pushes([&] { r.status = inevex(expr, r.value, r.type); });
    return r;
  }
};

}  // namespace rzl::test
