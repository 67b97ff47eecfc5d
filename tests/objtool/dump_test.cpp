// rzlobj dump prints exactly what rzlc -d printed when the module was
// compiled, for every example and every test module, and check finds each
// of their object files sound.
#include <gtest/gtest.h>

#include <string>

#include "objtool_support.h"

namespace rzl::objtool_test {
namespace {

TEST(ObjtoolDump, EveryModuleDumpsAsTheCompilerPrintedIt) {
  const std::vector<fs::path> sources = module_sources();
  ASSERT_GE(sources.size(), 10u);
  for (const fs::path& source : sources) {
    SCOPED_TRACE(source.filename().string());
    const fs::path dir = scratch("dump_" + source.stem().string());
    const Compiled c = compile(dir, source);
    ASSERT_TRUE(fs::exists(c.object)) << "rzlc wrote no object module";
    ASSERT_FALSE(c.dump.empty());

    const RunResult dump = rzlobj(dir, {"dump", c.object.filename().string()});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(dump.out, c.dump);

    const RunResult check = rzlobj(dir, {"check", c.object.filename().string()});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, c.object.filename().string() + ": sound\n");
  }
}

// Nesting as deep as the compiler allows, and a long operator chain: the
// checker accepts them and the dump is still the compiler's.
TEST(ObjtoolDump, DeepNestingAndLongChains) {
  const fs::path dir = scratch("dump_deep");
  const int n = 990;
  std::string deep = "MODULE deep();\nINT i;\nFLOAT f;\nBEGINMODULE\n";
  for (int k = 0; k < n; ++k) deep += "IF i > 0 THEN\n";
  deep += "i := 1;\n";
  for (int k = 0; k < n; ++k) deep += "ENDIF;\n";
  deep += "f := ";
  for (int k = 0; k < n - 10; ++k) deep += "SIN(f * ";
  deep += "1.0";
  for (int k = 0; k < n - 10; ++k) deep += ")";
  deep += ";\ni := 1";
  for (int k = 0; k < 20000; ++k) deep += " + i";
  deep += ";\nENDMODULE\n";
  write_file(dir / "deep.RZL", deep);
  const Compiled c = compile(dir, dir / "deep.RZL");
  ASSERT_TRUE(fs::exists(c.object));
  const RunResult check = rzlobj(dir, {"check", "deep.RZO"});
  EXPECT_EQ(check.status, 0) << check.out;
  const RunResult dump = rzlobj(dir, {"dump", "deep.RZO"});
  EXPECT_EQ(dump.status, 0);
  EXPECT_TRUE(dump.out == c.dump) << "dump differs from rzlc -d";
}

}  // namespace
}  // namespace rzl::objtool_test
