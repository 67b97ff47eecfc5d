// The fuzz targets' module generator: from any bytes a module that is well
// formed, so that most generated modules compile without errors and every
// statement form turns up.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../fuzz/module_gen.h"
#include "base/sysdata.h"
#include "compile/compile.h"

namespace rzl {
namespace {

TEST(ModuleGenerator, MostModulesCompileAndEveryFormTurnsUp) {
  setenv("ZANTOR_ERM", RZL_SOURCE_DIR "/erm", 1);
  sy_init_system_data();
  ASSERT_EQ(compile_start(), 0);
  std::mt19937 random(20270102);
  int error_free = 0;
  constexpr int kModules = 300;
  std::string all;
  for (int k = 0; k < kModules; ++k) {
    std::vector<std::uint8_t> choices(16 + random() % 3000);
    for (std::uint8_t& c : choices) c = static_cast<std::uint8_t>(random());
    const std::string text = fuzz::generated_module(choices.data(), choices.size());
    all += text;
    CompileOptions options;
    options.pm_size = 4000000;
    Outcome out;
    ASSERT_EQ(compile_text(text, options, out), 0);
    if (out.error_count == 0) ++error_free;
  }
  // About one in eight is broken on purpose.
  EXPECT_GE(error_free, kModules * 3 / 4) << error_free << " of " << kModules;
  for (const char* form : {":= ", "IF ", "ELIF ", "ELSE\n", "FOR ", " STEP ", "GOTO ", "POI_FREE(", "LIN_FREE(",
                           "ARC_1POS(", " : PEN = ", "PART(", "OUTSTR(", "CONSTANT INT ", "CONSTANT FLOAT ",
                           "CONSTANT STRING ", "VAR VECTOR ", "DRAWING MODULE", "MACRO ", "\"\"", ".x := "}) {
    EXPECT_NE(all.find(form), std::string::npos) << form;
  }
  // The same bytes give the same module; no bytes the plainest one.
  const std::vector<std::uint8_t> some{1, 2, 3, 200, 100};
  EXPECT_EQ(fuzz::generated_module(some.data(), some.size()), fuzz::generated_module(some.data(), some.size()));
  Outcome plain;
  CompileOptions options;
  ASSERT_EQ(compile_text(fuzz::generated_module(nullptr, 0), options, plain), 0);
  EXPECT_EQ(plain.error_count, 0);
}

// Seeds and what grows from them are module texts; only an input whose
// first byte no source begins with goes to the generator.
TEST(ModuleGenerator, OnlyInputsThatAreNoTextGoToTheGenerator) {
  for (const std::string text : {"MODULE m();", "!-h9\n", "\n", "\tGEOMETRY", " x", ""}) {
    EXPECT_TRUE(fuzz::is_module_text(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) << text;
  }
  for (const std::uint8_t first : {std::uint8_t{0}, std::uint8_t{0x7f}, std::uint8_t{0x80}, std::uint8_t{0xff}}) {
    EXPECT_FALSE(fuzz::is_module_text(&first, 1)) << int{first};
  }
}

}  // namespace
}  // namespace rzl
