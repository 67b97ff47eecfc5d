// Checking routine calls against their signatures: module type, MACRO-only
// routines, argument count, types and modes, missing required parameters,
// the result's type and mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parse_harness.h"

namespace rzl {
namespace {

using test::Logged;
using test::ParseHarness;
using test::type_text;

struct CallCase {
  const char* routine;
  int module_type;
  int attribute;
  int before;
  std::vector<ExprInfo> args;
  const char* result_type;  // type text of the result
  int result_mode;
  std::vector<Logged> log;  // all at line 4, column 9
};

std::string pieces(const char* a, const char* b, const char* c) {
  return std::string(a) + '\x04' + b + '\x04' + c;
}

TEST(CheckCall, Table) {
  test::ensure_pm();  // the shared descriptors below come from the catalogue
  const ExprInfo empty{0, MODE_DEFAULT};
  std::vector<CallCase> cases = {
      {"SIN", 3, 1, 0, {{st_type_int, 1}}, "<float>", 1, {}},
      {"SIN", 3, 1, 0, {{st_type_float, 0}}, "<float>", 2, {}},
      {"SIN", 3, 1, 0, {{st_type_string, 1}}, "<float>", 1,
       {{4, 9, "AN9112", pieces("1", "<float>", "<string>")}}},
      {"SIN", 3, 1, 0, {}, "<float>", 1, {{4, 9, "AN9072", ""}}},
      // Surplus arguments are reported once and not checked.
      {"SIN", 3, 1, 0,
       {{st_type_float, 1}, {st_type_string, 1}, {st_type_ref, 0}},
       "<float>", 1, {{4, 9, "AN9102", ""}}},
      {"ABS", 3, 1, 0, {{st_type_int, 1}}, "<integer>", 1, {}},
      {"ABS", 3, 1, 0, {{st_type_float, 1}}, "<float>", 1, {}},
      {"ABS", 3, 1, 0, {}, "<float>", 1, {{4, 9, "AN9072", ""}}},
      {"GETPOI", 3, 1, 0, {{st_type_ref, 0}, {st_type_vector, 0}},
       "<anytype>", 2, {}},
      {"GETPOI", 3, 1, 0, {{st_type_ref, 0}, {st_type_vector, 2}},
       "<anytype>", 2,
       {{4, 9, "AN9342", pieces("2", "<variable>", "<expression>")}}},
      {"GETPOI", 3, 1, 0, {{st_type_ref, 1}, {st_type_vector, 1}},
       "<anytype>", 2,
       {{4, 9, "AN9342", pieces("2", "<variable>", "<constant>")}}},
      {"SUBSTR", 3, 1, 0, {{st_type_string, 0}, empty, {st_type_int, 1}},
       "<string>", 2,
       {{4, 9, "AN9342", pieces("2", "<expression>", "<default>")}}},
      // An empty argument passes a parameter that may be left empty.
      {"ARC_1POS", 3, 1, 1, {{st_type_vector, 0}, {st_type_float, 1}, empty},
       "<anytype>", 2, {}},
      {"STR", 3, 1, 0, {{st_type_float, 1}, {st_type_int, 1}, empty},
       "<string>", 2,
       {{4, 9, "AN9342", pieces("3", "<expression>", "<default>")}}},
      {"VEC", 2, 1, 0, {{st_type_int, 1}, {st_type_int, 1}}, "<vector>", 1, {}},
      {"VEC", 2, 1, 0, {{st_type_int, 1}, {st_type_int, 1}, {st_type_int, 1}},
       "<vector>", 1, {{4, 9, "AN9102", ""}}},
      {"VEC", 3, 1, 0, {{st_type_int, 1}, {st_type_int, 1}, {st_type_int, 1}},
       "<vector>", 1, {}},
      {"VEC", 3, 1, 0, {{st_type_int, 1}, {st_type_int, 1}}, "<vector>", 1, {}},
      {"VEC", 3, 1, 0, {{st_type_int, 1}}, "<vector>", 1, {{4, 9, "AN9072", ""}}},
      {"TEXT", 3, 1, 1,
       {{st_type_vector, 0}, {st_type_float, 1}, {st_type_string, 1}},
       "<anytype>", 2, {{4, 9, "AN9422", "GEOMETRY"}}},
      {"TEXT", 2, 1, 1,
       {{st_type_vector, 0}, {st_type_float, 1}, {st_type_string, 1}},
       "<anytype>", 2, {}},
      {"POI_PROJ", 2, 1, 1, {{st_type_vector, 0}}, "<anytype>", 2,
       {{4, 9, "AN9422", "DRAWING"}}},
      {"RUN_RZL", 3, 1, 0, {}, "<anytype>", 2, {}},
      {"ADD_RZL", 3, 1, 0, {{st_type_string, 1}}, "<reference>", 2,
       {{4, 9, "AN9432", "MACRO"}}},
      {"ADD_RZL", 3, 4, 0, {{st_type_string, 1}}, "<reference>", 2, {}},
      // Geometry statements count the identity as argument 1.
      {"ARC_1POS", 3, 1, 1, {{st_type_vector, 0}, {st_type_int, 1}},
       "<anytype>", 2, {}},
      {"ARC_1POS", 3, 1, 1, {{st_type_vector, 0}}, "<anytype>", 2,
       {{4, 9, "AN9072", ""}}},
      {"ARC_1POS", 3, 1, 1, {{st_type_vector, 0}, {st_type_string, 1}},
       "<anytype>", 2, {{4, 9, "AN9112", pieces("3", "<float>", "<string>")}}},
      // Unknown argument types pass every type test.
      {"ARC_1POS", 3, 1, 1, {{0, 0}, {0, 2}, {0, 2}}, "<anytype>", 2, {}},
      // Several problems of one call are all reported.
      {"TEXT", 3, 1, 1, {{st_type_int, 1}}, "<anytype>", 2,
       {{4, 9, "AN9422", "GEOMETRY"},
        {4, 9, "AN9112", pieces("2", "<vector>", "<integer>")},
        {4, 9, "AN9072", ""}}},
  };
  for (const CallCase& c : cases) {
    ParseHarness h(c.module_type, c.attribute);
    ArgInfoArray infos{};
    for (std::size_t k = 0; k < c.args.size(); ++k) infos[k] = c.args[k];
    ExprInfo result{12345, 9};
    an_check_call(infos, static_cast<int>(c.args.size()),
                  ParseHarness::entry_of(c.routine), 4, 9, c.before, result);
    EXPECT_EQ(type_text(result.type), c.result_type) << c.routine;
    EXPECT_EQ(result.mode, c.result_mode) << c.routine;
    EXPECT_EQ(h.diagnostics(), c.log) << c.routine << " with "
                                      << c.args.size() << " arguments";
  }
}

// The routines of the MACRO modules are refused in every other kind of
// module, whatever else is wrong with the call; no other routine is.
TEST(CheckCall, MacroOnlyRoutinesInMacroModulesOnly) {
  for (const char* routine : {"ADD_RZL", "GETP_RZL", "UPDP_RZL", "UPDPP_RZL", "SIN", "RUN_RZL"}) {
    const bool macro_only = std::string(routine).find("P_RZL") != std::string::npos ||
                            std::string(routine) == "ADD_RZL";
    for (int attribute : {AN_ATTR_LOCAL, AN_ATTR_GLOBAL, AN_ATTR_BASIC, AN_ATTR_MACRO}) {
      for (int type : {AN_MODULE_GEOMETRY, AN_MODULE_DRAWING}) {
        ParseHarness h(type, attribute);
        ASSERT_NE(ParseHarness::entry_of(routine), 0) << routine;
        ExprInfo result;
        an_check_call(ArgInfoArray{}, 0, ParseHarness::entry_of(routine), 4, 9, 0, result);
        const std::vector<Logged> log = h.diagnostics();
        const bool refused = std::any_of(log.begin(), log.end(), [](const Logged& l) {
          return l.code == "AN9432" && l.context == "MACRO";
        });
        EXPECT_EQ(refused, macro_only && attribute != AN_ATTR_MACRO)
            << routine << " in attribute " << attribute << ", type " << type;
      }
    }
  }
}

// The type test of an argument follows assignability: an open-array
// parameter takes an array of its element type whatever the extent.
TEST(CheckCall, ArrayArgumentAgainstOpenArrayParameter) {
  ParseHarness h;
  PmAddress floats = 0, ints = 0;
  st_array_type(7, 1, st_type_float, floats);
  st_array_type(7, 1, st_type_int, ints);
  // GETCUBP(ref, int, int, VAR open FLOAT array, VAR FLOAT)
  ArgInfoArray infos{};
  infos[0] = {st_type_ref, 0};
  infos[1] = {st_type_int, 1};
  infos[2] = {st_type_int, 1};
  infos[3] = {floats, 0};
  infos[4] = {st_type_float, 0};
  ExprInfo result;
  an_check_call(infos, 5, ParseHarness::entry_of("GETCUBP"), 2, 3, 0, result);
  infos[3] = {ints, 0};
  an_check_call(infos, 5, ParseHarness::entry_of("GETCUBP"), 5, 6, 0, result);
  EXPECT_EQ(h.diagnostics(),
            (std::vector<Logged>{
                {5, 6, "AN9112", pieces("4", "<float>(?)", "<integer>(7)")}}));
}

}  // namespace
}  // namespace rzl
