// The module rule in text mode: the header it fills, the module state it
// sets for the other rules, formal parameters with their defaults, the cut
// of an over-long name, and the end-of-module checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scanner/log_capture.h"
#include "eval/evaluator.h"
#include "parse_harness.h"

namespace rzl {
namespace {

using test::list_elements;
using test::Logged;
using test::render;

// Compiles one module from text, as the driver does, with its own log.
struct ModuleRun {
  test::LogCapture log;
  std::string text;
  PmAddress module = 0;
  ModuleInfo info;

  explicit ModuleRun(std::string source) : text(std::move(source)) {
    test::ensure_pm();
    asinit(text.c_str(), ANRDSTR);
    an_advance();
    an_module(module);
    an_check_ids();
    an_check_labels();
    an_check_memory();
    as_close();
    pm_get_module_info(info);
  }
  ~ModuleRun() { pm_reset_module(); }

  std::vector<Logged> diagnostics() { return log.take(); }
};

VarInfo param_var(const char* name) {
  VarInfo info;
  EXPECT_EQ(st_get_var(test::ParseHarness::entry_of(name), info), 0) << name;
  return info;
}

TEST(Module, HeaderAndModuleState) {
  ModuleRun run("MACRO DRAWING MODULE m(INT n); INT i; FLOAT f(3);\n"
                "BEGINMODULE i := n; ENDMODULE");
  EXPECT_TRUE(run.diagnostics().empty());
  EXPECT_NE(run.module, 0);
  EXPECT_STREQ(run.info.name.data(), "m");
  EXPECT_EQ(run.info.type, 2);
  EXPECT_EQ(run.info.attribute, 4);
  EXPECT_EQ(an_module_type(), AN_MODULE_DRAWING);
  EXPECT_EQ(in_module_type(), IN_MODULE_2D);
  EXPECT_EQ(an_module_attribute(), AN_ATTR_MACRO);
  EXPECT_EQ(run.info.data_size, 8 + 24);
  EXPECT_EQ(list_elements(run.info.params).size(), 1u);
  EXPECT_EQ(list_elements(run.info.body).size(), 1u);
  EXPECT_TRUE(an_at(TK_EOF));
}

TEST(Module, DefaultsAreGeometryAndLocal) {
  {
    ModuleRun drawing("DRAWING MODULE d(); BEGINMODULE ; ENDMODULE");
  }
  ModuleRun run("MODULE m(); BEGINMODULE ; ENDMODULE");
  EXPECT_TRUE(run.diagnostics().empty());
  EXPECT_EQ(run.info.type, 3);
  EXPECT_EQ(run.info.attribute, 1);
  EXPECT_EQ(in_module_type(), IN_MODULE_3D);  // not left over from the module before
  EXPECT_EQ(run.info.params, 0);
}

TEST(Module, OverlongNameIsCutToItsField) {
  // Two pieces of 26 and 10 characters: 36 in all.
  ModuleRun run("MODULE abcdefghijklmnopqrstuvwxyz 1234567890(); BEGINMODULE ; ENDMODULE");
  const std::string full = "abcdefghijklmnopqrstuvwxyz1234567890";
  EXPECT_EQ(run.diagnostics(), (std::vector<Logged>{{1, 45, "AN2291", full},
                                                    {1, 45, "AN2302", full}}));
  EXPECT_EQ(std::string(run.info.name.data()), full.substr(0, 31));
  const char* stored = nullptr;
  std::uint8_t* header = nullptr;
  pm_get_module_node(0, header);
  ASSERT_NE(header, nullptr);
  pm_get_string(pm_get_i32(header, MH_NAME), stored);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::string(stored), full.substr(0, 31));
}

TEST(Module, ValueParameterDefaults) {
  ModuleRun run(
      "MODULE m(INT n; FLOAT f := 2 > \"Factor\"; STRING s*4; REF r; VECTOR v)\n"
      "; BEGINMODULE ; ENDMODULE");
  EXPECT_TRUE(run.diagnostics().empty());
  struct Expect {
    const char* name;
    const char* value;
  };
  for (const Expect& e : {Expect{"n", "0"}, Expect{"f", "2"}, Expect{"s", "\"\""},
                          Expect{"r", "#1.1"}}) {
    const VarInfo info = param_var(e.name);
    EXPECT_EQ(info.var_kind, VarKind::VALUE_PARAM) << e.name;
    EXPECT_EQ(info.address, 0) << e.name;
    EXPECT_EQ(render(info.default_value), e.value) << e.name;
  }
  // FLOAT f := 2 stores the default as a FLOAT.
  std::uint8_t* lit = nullptr;
  pm_get_expr_node(param_var("f").default_value, lit);
  EXPECT_EQ(lit[LIT_TYPE], VAL_FLOAT);
  // The zero vector.
  pm_get_expr_node(param_var("v").default_value, lit);
  ASSERT_EQ(lit[LIT_TYPE], VAL_VECTOR);
  std::uint8_t* vec = nullptr;
  pm_get_vector(pm_get_i32(lit, LIT_VECTOR), vec);
  ASSERT_NE(vec, nullptr);
  EXPECT_EQ(pm_get_f64(vec, VECTOR_X), 0.0);
  EXPECT_EQ(pm_get_f64(vec, VECTOR_Y), 0.0);
  EXPECT_EQ(pm_get_f64(vec, VECTOR_Z), 0.0);
  // Prompts go to the PARAM nodes, in order.
  const std::vector<PmAddress> params = list_elements(run.info.params);
  ASSERT_EQ(params.size(), 5u);
  std::uint8_t* param = nullptr;
  pm_get_param_node(params[1], param);
  const char* prompt = nullptr;
  pm_get_string(pm_get_i32(param, PARAM_PROMPT), prompt);
  EXPECT_STREQ(prompt, "Factor");
}

TEST(Module, VarParameterKeepsItsArrayType) {
  ModuleRun run("MODULE m(VAR INT a(5), b; VAR STRING t*8); BEGINMODULE ; ENDMODULE");
  EXPECT_TRUE(run.diagnostics().empty());
  const VarInfo a = param_var("a");
  EXPECT_EQ(a.var_kind, VarKind::VAR_PARAM);
  EXPECT_EQ(test::type_text(a.type), "<integer>(5)");
  EXPECT_EQ(a.default_value, 0);
  EXPECT_EQ(param_var("b").var_kind, VarKind::VAR_PARAM);
  EXPECT_EQ(list_elements(run.info.params).size(), 3u);
  EXPECT_EQ(run.info.data_size, 0);
}

TEST(Module, MissingCommaBetweenParameterNames) {
  ModuleRun run("MODULE m(INT a b); BEGINMODULE ; ENDMODULE");
  EXPECT_EQ(run.diagnostics(), (std::vector<Logged>{{1, 16, "AN2282", ""}}));
  EXPECT_EQ(list_elements(run.info.params).size(), 2u);  // both still declared
}

TEST(Module, EndOfModuleChecks) {
  // From a text source identities are not registered, so #5 counts as
  // undefined here as well.
  ModuleRun run("MODULE m(); REF r; BEGINMODULE r := #7; GOTO L2; L1: ; ENDMODULE");
  EXPECT_EQ(run.diagnostics(), (std::vector<Logged>{{1, 37, "AN9381", "7"},
                                                    {0, 0, "AN9362", "L2"},
                                                    {0, 0, "AN9371", "L1"}}));
  EXPECT_EQ(an_pending_ref_count(), 0);  // emptied by the check
}

}  // namespace
}  // namespace rzl
