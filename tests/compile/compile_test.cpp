// The in-process compile call: diagnostics, module, names and uses, object
// bytes; repeated calls in one process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../e2e/big_modules.h"
#include "compile/compile.h"
#include "base/sysdata.h"
#include "pm/pm.h"

namespace rzl {
namespace {

namespace fs = std::filesystem;

class CompileCall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ZANTOR_ERM", RZL_SOURCE_DIR "/erm", 1);
    sy_init_system_data();
    ASSERT_EQ(compile_start(), 0);
  }
  static Outcome compile(const std::string& text, bool names = true) {
    CompileOptions options;
    options.want_names = names;
    options.want_object = true;
    Outcome out;
    EXPECT_EQ(compile_text(text, options, out), 0);
    return out;
  }
};

const std::string kArc =
    "GEOMETRY MODULE arc1(FLOAT r := 10 > \"Radius\"; VAR FLOAT s);\n"
    "CONSTANT INT n = 3;\n"
    "VECTOR p;\n"
    "FLOAT a(1:4);\n"
    "BEGINMODULE\n"
    "  p := VEC(0, 0, n);\n"
    "  ARC_1POS(#1, p, r);\n"
    "  GOTO done;\n"
    "  a(1) := r;\n"
    "  done: PART(#2, other(#1));\n"
    "ENDMODULE\n";

const std::string kBad =
    "GEOMETRY MODULE bad();\n"
    "VECTOR p;\n"
    "BEGINMODULE\n"
    "  p := VEC(0, 0 0);\n"
    "  qq := 3 $;\n"
    "ENDMODULE\n";

// Turns an outcome into text for failure messages and for comparing two calls. A diagnostic reads
// like "4:17-18 AN9172 ) expected". Object bytes, module parameters and counts are not in it, so a
// test that needs those compares them separately.
std::string describe(const Outcome& o) {
  std::string s;
  for (const Diagnostic& d : o.diagnostics)
    s += std::to_string(d.line) + ":" + std::to_string(d.column) + "-" +
         std::to_string(d.end_column) + " " + d.code + " " + d.message + "\n";
  for (const DeclaredName& n : o.names)
    s += n.name + "@" + std::to_string(n.line) + ":" + std::to_string(n.column) + " " + n.type + "\n";
  for (const NameUse& u : o.uses)
    s += u.name + "@" + std::to_string(u.line) + ":" + std::to_string(u.column) + "->" +
         std::to_string(u.declared) + "\n";
  return s;
}

// Notes are in the list but not in the error count: six diagnostics are four errors and two notes.
// The size is asserted first because the checks below index into the list.
TEST_F(CompileCall, ErrorsComeWithPositionsTokenEndsAndTexts) {
  const Outcome o = compile(kBad);
  ASSERT_TRUE(o.opened);
  // Four errors, and a note after each recovery.
  ASSERT_EQ(o.diagnostics.size(), 6u) << describe(o);
  EXPECT_EQ(o.diagnostics[2].code, "AN9991");
  EXPECT_EQ(o.diagnostics[2].severity, DiagSeverity::note);
  EXPECT_EQ(o.warning_count, 0);
  // "0 0" is missing its ')': reported at the second 0 (line 4, column 17).
  EXPECT_EQ(o.diagnostics[0].code, "AN9172");
  EXPECT_EQ(o.diagnostics[0].message, ") expected");
  EXPECT_EQ(o.diagnostics[0].line, 4);
  EXPECT_EQ(o.diagnostics[0].column, 17);
  EXPECT_EQ(o.diagnostics[0].end_column, 18);
  // The unknown name spans its two letters; the illegal character one.
  const auto qq = std::find_if(o.diagnostics.begin(), o.diagnostics.end(),
                               [](const Diagnostic& d) { return d.message == "qq is not a variable"; });
  // Has to be fatal: the lines below dereference the iterator, which must not be done with end().
  ASSERT_NE(qq, o.diagnostics.end()) << describe(o);
  EXPECT_EQ(qq->column, 3);
  // The end column is the one after the last character: qq starts in column 3 and has two letters,
  // so 3 + 2 = 5.
  EXPECT_EQ(qq->end_column, 5);
  EXPECT_EQ(qq->context, std::vector<std::string>{"qq"});
  // This is the complete output line with its line break, while message holds the sentence alone.
  EXPECT_EQ(qq->text, "    924 E qq is not a variable\n");
  EXPECT_EQ(o.error_count, 4);
  // The object was asked for, but a text with errors yields none.
  EXPECT_TRUE(o.object.empty());
  EXPECT_FALSE(o.object_written);
}

TEST_F(CompileCall, ModuleParametersNamesAndUses) {
  const Outcome o = compile(kArc);
  ASSERT_EQ(o.error_count, 0) << describe(o);
  ASSERT_TRUE(o.module.built);
  EXPECT_EQ(o.module.name, "arc1");
  ASSERT_EQ(o.module.params.size(), 2u);
  EXPECT_EQ(o.module.params[0].name, "r");
  EXPECT_EQ(o.module.params[0].type, "FLOAT");
  // The source says 10, but the parameter is a FLOAT, so its default is shown as a float.
  EXPECT_EQ(o.module.params[0].default_value, "10.0");
  EXPECT_EQ(o.module.params[0].prompt, "Radius");
  EXPECT_TRUE(o.module.params[1].by_reference);
  EXPECT_EQ(o.module.params[1].type, "FLOAT");

  // Gives the first declared name with exactly this spelling, or end() if there is none.
  auto name = [&](const std::string& n) {
    return std::find_if(o.names.begin(), o.names.end(),
                        [&](const DeclaredName& d) { return d.name == n; });
  };
  ASSERT_NE(name("n"), o.names.end());
  EXPECT_EQ(name("n")->kind, NameKind::constant);
  EXPECT_EQ(name("n")->value, "3");
  EXPECT_EQ(name("a")->type, "FLOAT(1:4)");
  EXPECT_EQ(name("a")->line, 4);
  EXPECT_EQ(name("a")->column, 7);
  EXPECT_EQ(name("done")->kind, NameKind::label);
  EXPECT_EQ(name("done")->line, 10);
  EXPECT_EQ(name("#1")->kind, NameKind::identity);
  EXPECT_EQ(name("#1")->line, 7);
  EXPECT_EQ(name("r")->kind, NameKind::parameter);
  EXPECT_EQ(name("r")->prompt, "Radius");

  // Uses point at their declarations: r twice, the GOTO before the label,
  // #1 inside PART; built-in routines have none.
  auto uses_of = [&](const std::string& n) {
    // Lists the uses as "line:column>declaration". The declared field is an index into o.names,
    // and a negative one is shown as "-".
    std::vector<std::string> at;
    for (const NameUse& u : o.uses)
      if (u.name == n)
        at.push_back(std::to_string(u.line) + ":" + std::to_string(u.column) + ">" +
                     (u.declared >= 0 ? o.names[static_cast<std::size_t>(u.declared)].name : "-"));
    return at;
  };
  EXPECT_EQ(uses_of("r"), (std::vector<std::string>{"7:19>r", "9:11>r"}));
  EXPECT_EQ(uses_of("done"), (std::vector<std::string>{"8:8>done"}));
  EXPECT_EQ(uses_of("#1"), (std::vector<std::string>{"10:24>#1"}));
  EXPECT_EQ(uses_of("VEC"), (std::vector<std::string>{"6:8>-"}));
  EXPECT_FALSE(o.object.empty());
}

// Names are matched without regard to case, but a use keeps its spelling from the text. The
// undeclared name "nothing" is left out of the uses altogether, unlike a built-in routine, which
// is listed without a declaration.
TEST_F(CompileCall, UsesFindTheirDeclarationWhateverTheCase) {
  // Two spellings of one name, a name never declared, and declarations
  // only when the uses are not wanted.
  const std::string text =
      "GEOMETRY MODULE early();\n"
      "FLOAT Width;\n"
      "BEGINMODULE\n"
      "  width := 2;\n"
      "  WIDTH := width + nothing;\n"
      "ENDMODULE\n";
  const Outcome o = compile(text);
  ASSERT_EQ(o.names.size(), 1u) << describe(o);
  // Width starts in column 7 and has five letters, so it ends before column 12.
  EXPECT_EQ(o.names[0].end_column, 12);
  std::vector<std::string> uses;
  for (const NameUse& u : o.uses)
    uses.push_back(u.name + "@" + std::to_string(u.line) + ":" + std::to_string(u.column) + ">" +
                   std::to_string(u.declared));
  EXPECT_EQ(uses, (std::vector<std::string>{"width@4:3>0", "WIDTH@5:3>0", "width@5:12>0"}))
      << describe(o);

  // Without the uses no token is recorded: ends are the column + 1, unless
  // the end columns are asked for.
  CompileOptions options;
  options.want_names = true;
  options.want_uses = false;
  // Both settings must give the same names and diagnostics, with a difference in the end columns
  // alone: for Width 7 + 1 = 8 without them and 12 with them.
  for (const bool ends : {false, true}) {
    options.want_end_columns = ends;
    Outcome without;
    ASSERT_EQ(compile_text(text, options, without), 0);
    ASSERT_EQ(without.names.size(), 1u);
    EXPECT_EQ(without.names[0].end_column, ends ? 12 : 8);
    EXPECT_TRUE(without.uses.empty());
    ASSERT_EQ(without.diagnostics.size(), o.diagnostics.size());
    EXPECT_EQ(without.diagnostics[0].end_column, ends ? o.diagnostics[0].end_column : o.diagnostics[0].column + 1);
  }
}

TEST_F(CompileCall, EachCallIsCheckedOnItsOwnArgumentsAtAnyDepth) {
  // The records of call arguments are reused from call to call and not
  // cleared: a call with fewer arguments after one with more, and calls
  // nested in arguments, must see only their own.
  const std::string text =
      "GEOMETRY MODULE rooms();\n"
      "FLOAT x;\n"
      "VECTOR p;\n"
      "STRING s*8;\n"
      "BEGINMODULE\n"
      "  p := VEC(1, s, 3);\n"
      "  x := SQRT(2);\n"
      "  p := VEC(SIN(s), ABS(2), SQRT(x));\n"
      "  p := VEC(1, 2, 3);\n"
      "  LIN_FREE(#1, p, VEC(x, s, 0) : PEN = 1);\n"
      "  LIN_FREE(#2, p, p);\n"
      "ENDMODULE\n";
  const Outcome o = compile(text, false);
  std::vector<std::string> got;
  for (const Diagnostic& d : o.diagnostics)
    got.push_back(d.code + " " + std::to_string(d.line) + ":" + std::to_string(d.column) + " " + d.message);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "AN9112 6:8 Argument 2: parameter type <float>, argument type <string>",
                     "AN9112 8:12 Argument 1: parameter type <float>, argument type <string>",
                     "AN9112 10:19 Argument 2: parameter type <float>, argument type <string>"}))
      << describe(o);
}

// The failing text goes between two equal good ones, so whatever an aborted compilation leaves
// behind would change the second result.
TEST_F(CompileCall, NothingOfOneCallLeaksIntoTheNext) {
  const Outcome a1 = compile(kArc);
  const Outcome b = compile(kBad);
  const Outcome a2 = compile(kArc);
  EXPECT_EQ(describe(a1), describe(a2));
  EXPECT_EQ(a1.object, a2.object);
  // Shows that the description does tell outcomes apart; if it were the same for both texts, the
  // equality above would prove nothing.
  EXPECT_NE(describe(a1), describe(b));
}

TEST_F(CompileCall, TextBufferTouchesNoFile) {
  // Compiling from an empty working directory makes a file written under a relative name show up.
  // Leftovers of an earlier run are removed first, as they would look like such a file.
  const fs::path dir = fs::temp_directory_path() / "rzl_compile_call_files";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  compile(kArc);
  compile(kBad);
  // Back to the old directory before the check and the removal, so that the process is not left in
  // a directory that no longer exists.
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

// A figure of /proc/self/status in KB ("VmRSS:", "VmSize:").
long status_kb(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == name) {
      status >> value;
      return value;
    }
    status.ignore(1 << 10, '\n');
  }
  return 0;
}
long resident_kb() { return status_kb("VmRSS:"); }
long address_space_kb() { return status_kb("VmSize:"); }

// Memory that runs out during a compilation fails that call alone: its
// outcome is empty, and the next call compiles as if nothing had happened.
TEST_F(CompileCall, RunningOutOfMemoryFailsOneCallOnly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator cannot run under an address-space limit";
#endif
  std::string big = "MODULE big();\nVECTOR p;\nBEGINMODULE\n";
  for (int k = 0; k < 400000; ++k) big += "p:=VEC(1,2,3);\n";
  big += "ENDMODULE\n";
  CompileOptions options;
  options.want_names = true;
  options.pm_size = 50000000;
  Outcome out;
  ASSERT_EQ(compile_text(kArc, options, out), 0);  // program memory of that size, mapped now
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  struct rlimit tight = before;
  // Room for what the process holds now and a little more, not for the
  // large module's names and uses.
  tight.rlim_cur = static_cast<rlim_t>(address_space_kb() + 60 * 1024) * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const Status failed = compile_text(big, options, out);
  setrlimit(RLIMIT_AS, &before);
  EXPECT_EQ(failed, COMPILE_NO_MEMORY);
  EXPECT_TRUE(out.diagnostics.empty());
  EXPECT_TRUE(out.names.empty());
  const Outcome after = compile(kArc);
  EXPECT_TRUE(after.diagnostics.empty());
  EXPECT_EQ(after.module.name, "arc1");
  EXPECT_FALSE(after.object.empty());
}

TEST_F(CompileCall, MemoryStaysFlatOverManyCalls) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed memory in quarantine; its leak checker
  // watches these calls there instead.
  GTEST_SKIP() << "resident size is not telling under AddressSanitizer";
#endif
  // Lets memory that is allocated once and kept reach its size before the first measurement. Odd
  // rounds compile the good text and even ones the bad, so both outcomes are covered.
  for (int k = 0; k < 200; ++k) compile(k % 2 ? kArc : kBad);
  const long settled = resident_kb();
  for (int k = 0; k < 10000; ++k) compile(k % 2 ? kArc : kBad);
  // A leak of even 100 bytes a call would show as a megabyte.
  EXPECT_LT(resident_kb() - settled, 1024) << "KB grown";
}

// The text has 6000 declarations and 6000 assignments, about 165,000 characters. It must compile
// without errors although the suite set the memory to its default size.
TEST_F(CompileCall, LargeTextGetsProgramMemoryOfItsSize) {
  std::string text = "MODULE big();\n";
  for (int k = 0; k < 6000; ++k) text += "FLOAT v" + std::to_string(k) + ";\n";
  text += "BEGINMODULE\n";
  for (int k = 0; k < 6000; ++k) text += "v" + std::to_string(k) + " := " + std::to_string(k) + ";\n";
  text += "ENDMODULE\n";
  const Outcome o = compile(text, false);
  EXPECT_EQ(o.error_count, 0) << (o.diagnostics.empty() ? "" : o.diagnostics[0].message);
}

// Whole modules through the compile call, where a rule or the evaluator
// alone does not show it: a constant folded from a power of zero, the
// routines of MACRO modules as statements, in and out of MACRO modules.
TEST_F(CompileCall, ModulesThatTheirKindAndConstantsDecide) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> codes;
  };
  const std::string upd = "REF r;\nBEGINMODULE\n  UPDPP_RZL(r, 1, \"x\");\n  UPDP_RZL(r, 1, \"x\", 2);\nENDMODULE\n";
  const Case cases[] = {
      {"zero to a power", "MODULE m();\nCONSTANT FLOAT c = 0.0 ** 0.5, d = 0 ** 0.5;\nFLOAT x;\nBEGINMODULE\n  x := c + d;\nENDMODULE\n", {}},
      {"negative to a float power", "MODULE m();\nCONSTANT FLOAT c = (-1.0) ** 0.5;\nBEGINMODULE\n;\nENDMODULE\n", {"AN9332"}},
      {"macro routines in a MACRO module", "MACRO MODULE m();\n" + upd, {}},
      {"macro routines in a MACRO DRAWING module", "MACRO DRAWING MODULE m();\n" + upd, {}},
      {"macro routines in a LOCAL module", "MODULE m();\n" + upd, {"AN9432", "AN9432"}},
      {"macro routines in a GLOBAL module", "GLOBAL MODULE m();\n" + upd, {"AN9432", "AN9432"}},
      {"macro routines in a BASIC module", "BASIC MODULE m();\n" + upd, {"AN9432", "AN9432"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = compile(c.text);
    std::vector<std::string> codes;
    for (const Diagnostic& d : o.diagnostics)
      if (d.severity == DiagSeverity::error) codes.push_back(d.code);
    EXPECT_EQ(codes, c.codes);
    if (c.codes.empty()) {
      EXPECT_EQ(o.error_count, 0);
      EXPECT_FALSE(o.object.empty());
    }
  }
}

// The outcome says when program memory ran out, also after more errors
// than the log holds, so that a front end can try a larger size; a module
// that fits says nothing of the kind.
TEST_F(CompileCall, OutcomeTellsWhenProgramMemoryRanOut) {
  CompileOptions options;
  options.pm_size = 40000;  // room for a few hundred statements above the built-in scope
  const auto module = [](int undeclared, int statements) {
    std::string text = "MODULE m();\nFLOAT a;\nBEGINMODULE\n";
    for (int k = 0; k < undeclared; ++k) text += "u := 1;\n";
    for (int k = 0; k < statements; ++k) text += "a := a + 1.5 * a;\n";
    return text + "ENDMODULE\n";
  };
  struct Case {
    const char* what;
    int undeclared;
    int statements;
    bool exhausted;
  };
  for (const Case& c : {Case{"fits", 0, 10, false}, Case{"errors only", 150, 10, false},
                        Case{"runs out", 0, 5000, true}, Case{"runs out past the log's cap", 150, 5000, true}}) {
    SCOPED_TRACE(c.what);
    Outcome out;
    compile_text(module(c.undeclared, c.statements), options, out);
    EXPECT_EQ(out.memory_exhausted, c.exhausted);
  }
  // The same module with room enough compiles.
  options.pm_size = 4000000;
  Outcome out;
  compile_text(module(0, 5000), options, out);
  EXPECT_FALSE(out.memory_exhausted);
  EXPECT_EQ(out.error_count, 0);
  ASSERT_EQ(compile_start(), 0);  // the other tests' size
}

// Inputs that never end, directories and files past the size limit are
// refused with a reason; nothing is read past the limit.
TEST_F(CompileCall, SourcesThatCannotBeReadAsATextAreRefused) {
  const fs::path dir = fs::path(RZL_BINARY_DIR) / ("compile_refused_" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder.RZL");
  struct Case {
    std::string path;
    std::size_t limit;
    std::string reason;
  };
  const std::string too_large = "larger than the source size limit of 1048576 bytes";
  for (const Case& c : std::vector<Case>{{"/dev/zero", 1 << 20, too_large},
                                         {"/dev/urandom", 1 << 20, too_large},
                                         {(dir / "folder.RZL").string(), 0, "Is a directory"},
                                         {(dir / "missing.RZL").string(), 0, "No such file or directory"}}) {
    CompileOptions options;
    options.source_limit = c.limit;
    options.keep_source = true;
    Outcome out;
    EXPECT_NE(compile_path(c.path, options, out), 0) << c.path;
    EXPECT_FALSE(out.opened) << c.path;
    EXPECT_EQ(out.open_failure, c.reason) << c.path;
    EXPECT_TRUE(out.source.empty());
    EXPECT_TRUE(out.diagnostics.empty());
  }
  // Up to the limit a file reads as ever; a byte more and it is refused.
  const std::string text = "MODULE m();\nBEGINMODULE\nENDMODULE\n";
  {
    std::ofstream(dir / "m.RZL", std::ios::binary) << text;
  }
  for (const std::size_t limit : {text.size(), text.size() - 1}) {
    CompileOptions options;
    options.source_limit = limit;
    options.keep_source = true;
    Outcome out;
    compile_path((dir / "m.RZL").string(), options, out);
    EXPECT_EQ(out.opened, limit == text.size()) << limit;
    EXPECT_EQ(out.source, limit == text.size() ? text : "") << limit;
  }
  fs::remove_all(dir);
}

// The text handed back is the one that was read: line ends folded, what
// follows a 255 byte (which ends the module) kept for the listing.
TEST_F(CompileCall, KeptSourceIsTheCompiledText) {
  const fs::path dir = fs::path(RZL_BINARY_DIR) / ("compile_kept_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "k.RZL", std::ios::binary)
        << "MODULE k();\r\nBEGINMODULE\r\nENDMODULE\r\n\xff after the end";
  }
  CompileOptions options;
  options.keep_source = true;
  Outcome out;
  ASSERT_EQ(compile_path((dir / "k.RZL").string(), options, out), 0);
  EXPECT_EQ(out.source, "MODULE k();\nBEGINMODULE\nENDMODULE\n\xff after the end");
  const Outcome copy = out;  // the text lives as long as any copy
  out = Outcome{};
  EXPECT_EQ(copy.source, "MODULE k();\nBEGINMODULE\nENDMODULE\n\xff after the end");
  fs::remove_all(dir);
}

// Without a size the call gives a module the program memory it needs,
// growing it past the first estimate when the module is dense; with a size
// too small the outcome says so and holds AN9974 alone.
TEST_F(CompileCall, ProgramMemoryFitsTheModuleUnlessFixed) {
  const std::string text = big_modules::dense_module(60);
  CompileOptions fixed;
  fixed.pm_size = 400000;
  Outcome small;
  ASSERT_EQ(compile_text(text, fixed, small), 0);
  EXPECT_TRUE(small.memory_exhausted);
  ASSERT_EQ(small.diagnostics.size(), 1u) << describe(small);
  EXPECT_EQ(small.diagnostics[0].code, "AN9974");
  EXPECT_EQ(small.error_count, 1);
  EXPECT_EQ(pm_get_size(), 400000);

  Outcome sized;
  ASSERT_EQ(compile_text(text, CompileOptions{}, sized), 0);
  EXPECT_FALSE(sized.memory_exhausted);
  EXPECT_GT(pm_get_size(), 400000);
  ASSERT_EQ(sized.diagnostics.size(), 100u);
  EXPECT_EQ(sized.diagnostics[0].code, "AN9242");
  EXPECT_EQ(sized.error_count, 60);
  EXPECT_EQ(compile(kArc).diagnostics.size(), 0u);  // and the next module compiles as ever
}

}  // namespace
}  // namespace rzl
