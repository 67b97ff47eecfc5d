// Hostile sources must never bring the compiler down: whatever the bytes,
// a run ends normally with status 0 after the console report of the file.
//
// Two kinds of input:
//  - inputs/: small sources kept as files, among them every input the fuzz
//    targets ever found a fault with (once fixed). A first line beginning
//    with "!-" holds extra options for that file, as in the fuzz target.
//  - generated here: sources too large to keep as files (long lines and
//    literals, thousands of errors, statement identifiers and variables).
// Every run uses -d (trace and tree dump) and -l (listing file), so each
// step of a compilation sees the input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace rzl {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  bool exited = false;   // ended by exit, not by a signal
  int status = -1;       // exit status when exited
  int signal = 0;        // the signal otherwise
  std::string out;       // standard output and error
};

// Runs the built compiler in `dir` with `args`, collecting its output.
Outcome run_rzlc(const fs::path& dir, const std::vector<std::string>& args) {
  Outcome o;
  std::array<int, 2> fd{};
  if (::pipe(fd.data()) != 0) return o;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fd[1], 1);
    ::dup2(fd[1], 2);
    ::close(fd[0]);
    ::close(fd[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::unsetenv("ZANTOR_ERM");  // the message file of the build tree
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    std::string name = "rzlc";
    argv.push_back(name.data());
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(RZL_BINARY_DIR "/bin/rzlc", argv.data());
    ::_exit(121);
  }
  ::close(fd[1]);
  std::array<char, 8192> buf{};
  ssize_t n = 0;
  while ((n = ::read(fd[0], buf.data(), buf.size())) > 0)
    o.out.append(buf.data(), static_cast<std::size_t>(n));
  ::close(fd[0]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  o.exited = WIFEXITED(raw);
  o.status = o.exited ? WEXITSTATUS(raw) : -1;
  o.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  return o;
}

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(RZL_BINARY_DIR) / "regress_scratch" / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The options of a "!-..." first line, split at blanks.
std::vector<std::string> options_of(const std::string& source) {
  std::vector<std::string> words;
  if (source.rfind("!-", 0) != 0) return words;
  std::istringstream line(source.substr(1, source.find('\n') - 1));
  std::string w;
  while (line >> w) words.push_back(w);
  return words;
}

enum class Expect { clean, errors, either };

// Compiles `source` as r.RZL with -d -l (and `extra`) and checks that the
// run ended normally after its report, without a sanitizer complaint, and
// with the expected verdict.
void expect_survives(const std::string& name, const std::string& source, Expect expect,
                     std::vector<std::string> extra = {}) {
  SCOPED_TRACE(name);
  const fs::path dir = scratch(name);
  write_file(dir / "r.RZL", source);
  std::vector<std::string> args = {"-d", "-l"};
  for (const std::string& o : options_of(source)) args.push_back(o);
  for (const std::string& o : extra) args.push_back(o);
  args.push_back("r.RZL");
  const Outcome o = run_rzlc(dir, args);
  const std::string tail = o.out.size() > 2000 ? o.out.substr(o.out.size() - 2000) : o.out;
  ASSERT_TRUE(o.exited) << "ended by signal " << o.signal << "\n" << tail;
  EXPECT_EQ(o.out.find("Sanitizer"), std::string::npos) << tail;
  EXPECT_EQ(o.out.find("runtime error"), std::string::npos) << tail;
  EXPECT_NE(o.out.find("Compilation ended"), std::string::npos) << tail;
  const bool clean = o.out.find("No compiler detected errors") != std::string::npos;
  EXPECT_EQ(o.status, clean ? 0 : 1) << tail;  // a module with errors fails the run
  if (expect == Expect::clean) {
    EXPECT_TRUE(clean) << tail;
  } else if (expect == Expect::errors) {
    EXPECT_FALSE(clean) << tail;
    EXPECT_NE(o.out.find("Number of compiler detected errors"), std::string::npos) << tail;
  }
  EXPECT_TRUE(fs::exists(dir / "r.LST"));
  // An object module exactly when the compilation found no error.
  int modules = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".RZO") ++modules;
  EXPECT_EQ(modules, clean ? 1 : 0) << tail;
}

TEST(Regress, EveryKeptInputCompilesToTheEnd) {
  const fs::path inputs = fs::path(RZL_TEST_DATA) / "inputs";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(inputs))
    if (e.is_regular_file()) files.push_back(e.path());
  ASSERT_FALSE(files.empty()) << "no inputs in " << inputs;
  for (const fs::path& f : files)
    expect_survives("input_" + f.stem().string(), read_file(f), Expect::either);
}

// ---- generated sources ----

const std::string HEAD =
    "MODULE h();\nINT i, k(3); FLOAT f; STRING s*132; VECTOR p; REF r;\nBEGINMODULE\n";
const std::string END = "ENDMODULE\n";

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string numbered(const std::string& before, const std::string& after, int from, int to) {
  std::string out;
  for (int n = from; n <= to; ++n) out += before + std::to_string(n) + after;
  return out;
}

struct Generated {
  const char* name;
  std::function<std::string()> source;
  Expect expect;
  std::vector<std::string> options;
};

const std::vector<Generated>& generated() {
  static const std::vector<Generated> cases = {
      // Literals and names far beyond their limits are cut and reported.
      {"long_identifier", [] { return HEAD + "  " + std::string(100000, 'a') + " := 1;\n" + END; },
       Expect::errors, {}},
      // (a string cut to its length is only a warning)
      {"long_string", [] { return HEAD + "  s := \"" + std::string(100000, 'x') + "\";\n" + END; },
       Expect::clean, {}},
      {"long_integer", [] { return HEAD + "  i := " + std::string(1000, '9') + ";\n" + END; },
       Expect::errors, {}},
      {"long_float",
       [] { return HEAD + "  f := 1." + std::string(1000, '9') + "E+99999;\n" + END; },
       Expect::errors, {}},
      {"long_reference",
       [] { return HEAD + "  r := #1" + repeat(".1", 1000) + ";\n" + END; }, Expect::errors, {}},
      {"unterminated_string", [] { return HEAD + "  s := \"abc\n" + END; }, Expect::errors, {}},
      // Lists longer than the language allows.
      {"many_arguments", [] { return HEAD + "  f := COS(" + repeat("1,", 10000) + "1);\n" + END; },
       Expect::errors, {}},
      {"many_indices", [] { return HEAD + "  i := k(" + repeat("1,", 10000) + "1);\n" + END; },
       Expect::errors, {}},
      // Far more diagnostics than the log keeps.
      {"many_errors", [] { return HEAD + repeat("  i := ;\n", 5000) + END; }, Expect::errors, {}},
      {"many_undefined_labels",
       [] { return HEAD + numbered("  GOTO l", ";\n", 1, 5000) + END; }, Expect::errors, {}},
      // Statement identifiers: past the highest reference number, and
      // the same identity thousands of times.
      {"identities_past_the_limit",
       [] {
         return "GEOMETRY MODULE g();\nBEGINMODULE\n" +
                numbered("  POI_FREE(#", ", VEC(0, 0, 0));\n", 1, 32700) + END;
       },
       Expect::errors, {"-pm", "20000000"}},
      {"duplicate_identities",
       [] {
         return "GEOMETRY MODULE g();\nBEGINMODULE\n" +
                repeat("  POI_FREE(#1, VEC(0, 0, 0));\n", 3000) + END;
       },
       Expect::errors, {"-pm", "5000000"}},
      // Thirty thousand declarations in one scope.
      {"many_variables",
       [] {
         return "MODULE v();\n" + numbered("INT v", ";\n", 1, 30000) + "BEGINMODULE\n  v30000 := 1;\n" +
                END;
       },
       Expect::clean, {"-pm", "20000000"}},
      // Bytes the scanner must take in stride.
      {"zero_byte", [] { return HEAD + std::string("  i := 1;\0 i := 2;\n", 19) + END; },
       Expect::either, {}},
      {"byte_255_ends_the_source", [] { return HEAD + "  i := 1;\xff i := 2;\n" + END; },
       Expect::errors, {}},
      {"high_bytes", [] { return HEAD + "  i := \x80\x81\xe5\xf6;\n" + END; }, Expect::either, {}},
      {"empty_file", [] { return std::string(); }, Expect::errors, {}},
      // An error past the shown part of a long line.
      {"error_beyond_the_shown_columns",
       [] { return HEAD + "  i := 1;" + std::string(300, ' ') + "i := ;\n" + END; },
       Expect::errors, {}},
      // Sizes outside what the data model holds.
      {"huge_arrays",
       [] {
         return std::string("MODULE v();\nINT a(32767, 32767, 32767);\nSTRING t(32767)*132;\nBEGINMODULE\n") +
                "  a(1, 1, 1) := 1;\n" + END;
       },
       Expect::either, {}},
      // Formatting far wider than a text value holds.
      {"wide_str", [] { return HEAD + "  s := STR(1.0, 30000, 3);\n  s := STR(1E30, 200, 100);\n" + END; },
       Expect::either, {}},
      // Program memory runs out in the middle of the body.
      {"program_memory_exhausted",
       [] { return HEAD + repeat("  p := VEC(1, 2, 3) + VEC(i, f, 1);\n", 2000) + END; },
       Expect::errors, {"-pm", "20000"}},
      // Odd listing page sizes.
      {"page_width_zero", [] { return HEAD + "  i := 1 +;\n" + END; }, Expect::errors,
       {"-w0", "-h0"}},
      {"page_width_negative", [] { return HEAD + "  i := 1 +;\n" + END; }, Expect::errors,
       {"-w-32768", "-h-1"}},
  };
  return cases;
}

TEST(Regress, GeneratedSourcesCompileToTheEnd) {
  for (const Generated& g : generated()) expect_survives(g.name, g.source(), g.expect, g.options);
}

// Sources that once brought the compiler down. Each names the step that
// overflowed the stack: deep nesting was parsed, evaluated and printed by
// recursion without a bound. Nesting beyond the analyser's limit is now an
// error (AN9963); long chains are folded and printed by loops.
const std::vector<Generated>& deep_nesting() {
  static const std::vector<Generated> cases = {
      {"nested_parentheses",  // an_expression/an_primary recursion
       [] { return HEAD + "  i := " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";\n" + END; },
       Expect::errors, {"-pm", "30000000"}},
      {"nested_ifs",  // statement list / IF recursion
       [] { return HEAD + repeat("IF i = 1 THEN\n", 30000) + "i := 1;\n" + repeat("ENDIF;\n", 30000) + END; },
       Expect::errors, {"-pm", "30000000"}},
      {"nested_calls",  // an_function_call recursion
       [] { return HEAD + "  f := " + repeat("COS(", 20000) + "1" + std::string(20000, ')') + ";\n" + END; },
       Expect::either, {"-pm", "30000000"}},
      {"nested_indices",  // an_index_list recursion
       [] { return HEAD + "  i := " + repeat("k(", 20000) + "1" + std::string(20000, ')') + ";\n" + END; },
       Expect::errors, {"-pm", "30000000"}},
      {"long_chain_in_a_constant",  // inevex folds a left-deep tree by recursion
       [] { return "MODULE c();\nCONSTANT INT c = " + repeat("1 + ", 100000) + "1;\nINT i;\nBEGINMODULE\n  i := c;\nENDMODULE\n"; },
       Expect::clean, {"-pm", "30000000"}},
      {"long_chain_dumped",  // the -d tree printer recurses the same way
       [] { return HEAD + "  i := " + repeat("i + ", 300000) + "1;\n" + END; },
       Expect::clean, {"-pm", "60000000"}},
  };
  return cases;
}

TEST(Regress, DeepNestingCompilesToTheEnd) {
  for (const Generated& g : deep_nesting()) expect_survives(g.name, g.source(), g.expect, g.options);
}

// Line numbers beyond 32767 must not stick at 32767 (or wrap): the error on
// line 39994 is shown with that line's number and text.
TEST(Regress, ErrorsBeyondLine32767KeepTheirLine) {
  const std::string source = "MODULE wide();\nINT i;\nBEGINMODULE\n" + repeat("  i := 1;\n", 39990) +
                             "  i := 1 +;\nENDMODULE\n";
  const fs::path dir = scratch("line_39994");
  write_file(dir / "r.RZL", source);
  const Outcome o = run_rzlc(dir, {"-pm", "20000000", "r.RZL"});
  ASSERT_TRUE(o.exited);
  EXPECT_NE(o.out.find("39994.    i := 1 +;"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace rzl
