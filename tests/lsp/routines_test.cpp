// Routines as signature help and completion see them.
#include <gtest/gtest.h>

#include "lsp/routines.h"
#include "pm/nodes.h"

namespace rzl::lsp {
namespace {

std::string param_text(const RoutineSignature& sig, int i) {
  const auto [b, e] = sig.parameters.at(i);
  return sig.label.substr(b, e - b);  // ASCII before the parameter: units are bytes
}

TEST(Routines, FoundInAnyCase) {
  ASSERT_TRUE(find_routine("arc_1pos"));
  EXPECT_EQ(find_routine("Arc_1Pos")->row->name, "ARC_1POS");
  EXPECT_FALSE(find_routine("NO_SUCH_ROUTINE"));
  EXPECT_FALSE(find_routine(""));
}

TEST(Routines, ArgumentsMapToParametersThroughRepeatedGroups) {
  struct Case {
    const char* routine;
    int argument;
    int parameter;  // -1: past the last
  };
  // ARC_1POS(#n, VECTOR, FLOAT [, FLOAT?, FLOAT?]); COMP(#n, REF [, REF x24]);
  // CUR_SPLINE(#n, STRING, VECTOR, VECTOR?, VECTOR [, VECTOR?, (VECTOR, VECTOR?) x50]).
  const Case cases[] = {
      {"ARC_1POS", 0, 0}, {"ARC_1POS", 2, 2}, {"ARC_1POS", 4, 4}, {"ARC_1POS", 5, -1},
      {"COMP", 1, 1},     {"COMP", 2, 2},     {"COMP", 25, 2},    {"COMP", 26, -1},
      {"CUR_SPLINE", 6, 6}, {"CUR_SPLINE", 7, 7}, {"CUR_SPLINE", 8, 6}, {"CUR_SPLINE", 9, 7},
      {"CUR_SPLINE", 105, 7}, {"CUR_SPLINE", 106, -1},
      {"PART", 1, 1},     {"VEC", 2, 2},      {"VEC", 3, -1},
  };
  for (const Case& c : cases) {
    const auto r = find_routine(c.routine);
    ASSERT_TRUE(r) << c.routine;
    EXPECT_EQ(active_parameter(routine_parameters(*r), c.argument), c.parameter)
        << c.routine << " argument " << c.argument;
  }
}

TEST(Routines, ParameterRangesLieOnTheirTextInTheLabel) {
  const RoutineSignature arc = routine_parameters(*find_routine("ARC_1POS"));
  EXPECT_EQ(arc.label.rfind("ARC_1POS(", 0), 0u);
  ASSERT_EQ(arc.parameters.size(), 5u);
  EXPECT_EQ(param_text(arc, 0), "#n");
  EXPECT_EQ(param_text(arc, 1), "VECTOR");
  EXPECT_EQ(param_text(arc, 4), "FLOAT? := 360.0");
  // After the multiplication sign (two UTF-8 bytes, one UTF-16 unit) the
  // ranges count units: the group's parameters come once.
  const RoutineSignature spline = routine_parameters(*find_routine("CUR_SPLINE"));
  ASSERT_EQ(spline.parameters.size(), 8u);
  const auto [b, e] = spline.parameters[7];
  EXPECT_EQ(e - b, static_cast<int>(std::string("VECTOR? := VEC(0, 0, 0)").size()));
}

TEST(Routines, AllowedByModuleType) {
  int drawing = 0, geometry = 0, all = 0;
  for_each_routine([&](const RoutineRef& r) {
    ++all;
    drawing += routine_allowed(r, MODULE_TYPE_2D);
    geometry += routine_allowed(r, MODULE_TYPE_3D);
    EXPECT_TRUE(routine_allowed(r, 0));
    EXPECT_FALSE(routine_signature(r).empty());
  });
  EXPECT_LT(drawing, all);
  EXPECT_LT(geometry, all);
  // CUR_PROJ is for GEOMETRY modules only (where-allowed digit 3).
  EXPECT_FALSE(routine_allowed(*find_routine("CUR_PROJ"), MODULE_TYPE_2D));
  EXPECT_TRUE(routine_allowed(*find_routine("CUR_PROJ"), MODULE_TYPE_3D));
}

}  // namespace
}  // namespace rzl::lsp
