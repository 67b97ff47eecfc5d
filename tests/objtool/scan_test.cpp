// The bounded object reader that rzlobj link and the library search use:
// on every module the tests compile it reads what the full reader reads;
// a damaged object it declines goes to the full check, which words the
// damage as `rzlobj link` has always told it; cuts, flipped bytes, bad
// links and loops in the parts it reads never get past it unseen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/library.h"
#include "compile/object_read.h"
#include "lang/operators.h"
#include "objtool_support.h"
#include "pm/nodes.h"
#include "pm/object.h"

namespace rzl::objtool_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int W = PM_OBJECT_LENGTH_SIZE;  // file offset of region offset 0

std::int32_t get(const Bytes& b, std::int64_t at) { return pm_get_i32(b.data() + W, static_cast<int>(at)); }
void put(Bytes& b, std::int64_t at, std::int32_t v) { pm_put_i32(b.data() + W, static_cast<int>(at), v); }

// Everything a reading gives, as one text to compare.
std::string text_of(const ModuleInterface& m, const std::vector<PartCall>& calls) {
  std::string t = (m.read ? "read " : "unread ") + m.problem + "|" + m.name + "|" + std::to_string(m.type) + "|" +
                  std::to_string(m.attribute) + "\n";
  for (const InterfaceParam& p : m.params)
    t += "  param " + p.name + "|" + p.type + "|" + (p.by_reference ? "VAR" : "value") + "|" + p.default_value + "|" +
         p.prompt + "\n";
  for (const PartCall& c : calls) {
    t += "  part #" + std::to_string(c.identity) + " " + c.module + ":";
    for (const ArgFact& a : c.args) t += " [" + a.type + "/" + std::to_string(a.mode) + "]";
    t += "\n";
  }
  return t;
}

// The full reader: the whole check, the module loaded into PM.
std::string full(const Bytes& b) {
  const ModuleInterface m = read_object_interface("x.RZO", b);
  return text_of(m, m.read ? object_part_calls() : std::vector<PartCall>{});
}

std::string bounded(const Bytes& b) {
  std::vector<PartCall> calls;
  const ModuleInterface m = read_object_bounded("x.RZO", b, &calls);
  return text_of(m, calls);
}

bool scans(const Bytes& b, bool default_texts = true) {
  ModuleInterface m;
  std::vector<PartCall> calls;
  return obj_scan_interface(b, m, &calls, default_texts);
}

// As link reads it: the defaults checked, their texts left out.
std::string bounded_without_defaults(const Bytes& b) {
  std::vector<PartCall> calls;
  ModuleInterface m = read_object_bounded("x.RZO", b, &calls, false);
  for (InterfaceParam& p : m.params) {
    if (!p.default_value.empty()) return "a default's text: " + p.default_value;
  }
  return text_of(m, calls);
}

// The full reader's result with the defaults' texts taken out.
std::string full_without_defaults(const Bytes& b) {
  ModuleInterface m = read_object_interface("x.RZO", b);
  for (InterfaceParam& p : m.params) p.default_value.clear();
  return text_of(m, m.read ? object_part_calls() : std::vector<PartCall>{});
}

class ObjtoolScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(obj_init(), 0);
    dir() = scratch("scan_" + std::to_string(::getpid()));
    build_library(dir());
    for (const fs::path& source : module_sources()) {
      const Compiled c = compile(dir(), source);
      if (!c.object.empty() && fs::exists(c.object)) objects().push_back(read_bytes(c.object));
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir(), ec);
  }
  static fs::path& dir() {
    static fs::path d;
    return d;
  }
  static std::vector<Bytes>& objects() {
    static std::vector<Bytes> o;
    return o;
  }
  static Bytes plate() { return read_bytes(dir() / "asm/plate.RZO"); }
  // The PART statement `k` (from 0) of plate's body.
  static std::int32_t statement(const Bytes& b, int k) {
    std::int32_t cell = get(b, get(b, MH_BODY) + LIST_FIRST);
    while (k-- > 0) cell = get(b, cell + CELL_NEXT);
    return get(b, cell + CELL_ELEMENT);
  }
};

// On the compiler's own output the bounded reader decides, and reads what
// the full reader reads.
TEST_F(ObjtoolScan, ReadsWhatTheFullReaderReads) {
  ASSERT_GT(objects().size(), 10u);
  for (const char* name : {"asm/plate.RZO", "parts/bolt.RZO", "parts/nut.RZO", "parts/Nested/washer.RZO",
                           "cycle/ping.RZO"})
    objects().push_back(read_bytes(dir() / name));
  for (const Bytes& b : objects()) {
    ASSERT_TRUE(obj_check(b).empty());
    EXPECT_TRUE(scans(b)) << full(b);
    EXPECT_EQ(bounded(b), full(b));
    EXPECT_TRUE(scans(b, false));
    EXPECT_EQ(bounded_without_defaults(b), full_without_defaults(b));
  }
  // plate's calls as its source writes them: literals, variables, an
  // empty argument, a STRING constant as the name, an array element.
  const std::string t = bounded(plate());
  EXPECT_NE(t.find("part #5 Nut: [FLOAT/2]\n"), std::string::npos) << t;
  EXPECT_NE(t.find("part #6 bolt: [INT/0] [/3] [STRING/1]\n"), std::string::npos) << t;
  EXPECT_NE(t.find("part #9 washer: [FLOAT/0] [FLOAT/2]\n"), std::string::npos) << t;
  EXPECT_NE(t.find("part #10 washer: [REF/1]\n"), std::string::npos) << t;
}

// An operator sees in an operand's type text the kind plain_type reads
// there when the text is no array (0 otherwise); the reader passes only
// these kinds up its operators, so they must agree on every text.
TEST_F(ObjtoolScan, OperatorsSeeTheKindsOfTheirOperandsTexts) {
  for (const char* text : {"", "INT", "FLOAT", "STRING*12", "STRING*1", "VECTOR", "REF", "FILE", "BOOL", "UNDEF",
                           "?", "INT(0:12)", "FLOAT(1:4,1:4)", "STRING(1:3)*5", "VECTOR(*)", "INT(", "INT(1:",
                           "REFX", "int", "STRING(1:3", "FLOAT)"}) {
    const PlainType t = plain_type(text);
    EXPECT_EQ(plain_operand_kind(text), t.extents.empty() ? t.kind : 0) << text;
  }
  const auto binary = [](std::uint8_t op, const char* left, const char* right) {
    ArgFact l;
    ArgFact r;
    l.type = left;
    r.type = right;
    l.mode = r.mode = ARG_CONSTANT;
    const ArgFact f = arg_binary_fact(op, l, r);
    return f.type + "/" + std::to_string(f.mode);
  };
  EXPECT_EQ(binary(OP_PLUS, "INT", "INT"), "INT/1");
  EXPECT_EQ(binary(OP_MUL, "FLOAT", "INT"), "FLOAT/1");
  EXPECT_EQ(binary(OP_MUL, "INT", "VECTOR"), "VECTOR/1");
  EXPECT_EQ(binary(OP_EQ, "STRING*12", "STRING*5"), "BOOL/1");
  EXPECT_EQ(binary(OP_PLUS, "INT(0:3)", "INT"), "/1");  // an array operand fixes nothing
  EXPECT_EQ(binary(OP_PLUS, "", "INT"), "/1");
  EXPECT_EQ(binary(OP_DIV, "INT", "INT"), "FLOAT/1");
  ArgFact v;
  v.type = "FLOAT(1:3)";
  v.mode = ARG_VARIABLE;
  EXPECT_EQ(arg_unary_fact(OP_MINUS, v).type, "");
  v.type = "VECTOR";
  EXPECT_EQ(arg_unary_fact(OP_MINUS, v).type, "VECTOR");
  EXPECT_EQ(arg_unary_fact(OP_MINUS, v).mode, ARG_EXPRESSION);
  EXPECT_EQ(arg_unary_fact(OP_NOT, v).type, "");
}

// Every cut, and every flipped byte: what the bounded reader declines is
// told as the full check tells it, and what it reads of a module the full
// check finds sound is what the full reader reads. Damage it cannot see
// from where it reads (in statements that are no PART call, a link into a
// block it does not read, a name out of order in the symbol tree) it reads
// through, never outside the module: most damage it declines, and nearly
// all it reads through leaves what it reads as it was.
TEST_F(ObjtoolScan, DamageIsDeclinedOrLiesWhereItDoesNotLook) {
  int declined = 0;
  int unseen = 0;
  int unseen_harmless = 0;  // damage that does not touch what link reads
  for (const Bytes& original : {plate(), read_bytes(dir() / "parts/bolt.RZO"), objects().front()}) {
    const std::string want = full(original);
    for (std::size_t cut = W + MODULE_HEADER_SIZE; cut < original.size(); cut += 3) {
      const Bytes b(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_FALSE(scans(b)) << "cut at " << cut;
      EXPECT_EQ(bounded(b), full(b)) << "cut at " << cut;
    }
    for (std::size_t k = 0; k < original.size(); ++k) {
      for (std::uint8_t change : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
        Bytes b = original;
        b[k] ^= change;
        if (!obj_not_a_module(b).empty()) continue;
        // Leaving the defaults' texts out leaves every check in.
        EXPECT_EQ(scans(b, false), scans(b)) << "byte " << k;
        if (!scans(b)) {
          ++declined;
          EXPECT_EQ(bounded(b), full(b)) << "byte " << k;
          continue;
        }
        if (obj_check(b).empty()) {
          EXPECT_EQ(bounded(b), full(b)) << "byte " << k;
        } else {
          ++unseen;
          if (bounded(b) == want) ++unseen_harmless;
        }
      }
    }
  }
  EXPECT_GT(unseen, 0);  // damage in statements without a PART call is rzlobj check's
  EXPECT_GT(declined, unseen) << declined << " declined, " << unseen << " unseen";
  EXPECT_GT(unseen_harmless, unseen * 19 / 20) << unseen_harmless << " of " << unseen << " unseen leave it alone";
}

// Bad links and loops in the parts the reader reads, through rzlobj link:
// the same line and exit status as the full check gives them.
TEST_F(ObjtoolScan, LinkTellsDamageAsTheFullCheck) {
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
  };
  const Case cases[] = {
      {"length word", [](Bytes& b) { put(b, -W, get(b, -W) + 8); }},
      {"parameter list off the grid", [](Bytes& b) { put(b, MH_PARAMS, get(b, MH_PARAMS) + 4); }},
      {"module name outside", [](Bytes& b) { put(b, MH_NAME, static_cast<std::int32_t>(b.size())); }},
      {"body cell loops",
       [](Bytes& b) {
         const std::int32_t first = get(b, get(b, MH_BODY) + LIST_FIRST);
         put(b, first + CELL_NEXT, first);
       }},
      {"PART name outside", [](Bytes& b) { put(b, statement(b, 0) + PART_NAME, 1 << 30); }},
      {"PART arguments into the header", [](Bytes& b) { put(b, statement(b, 0) + PART_ARGS, 8); }},
      {"argument literal type",
       [](Bytes& b) {
         const std::int32_t args = get(b, statement(b, 2) + PART_ARGS);
         const std::int32_t lit = get(b, get(b, args + LIST_FIRST) + CELL_ELEMENT);
         b[static_cast<std::size_t>(W + lit + LIT_TYPE)] = 9;
       }},
      {"argument is a statement",
       [](Bytes& b) {
         const std::int32_t args = get(b, statement(b, 2) + PART_ARGS);
         put(b, get(b, args + LIST_FIRST) + CELL_ELEMENT, statement(b, 1));
       }},
      {"parameter symbol into the built-in scope",
       [](Bytes& b) {
         const std::int32_t param = get(b, get(b, get(b, MH_PARAMS) + LIST_FIRST) + CELL_ELEMENT);
         put(b, param + PARAM_SYMBOL, -8);
       }},
  };
  const fs::path work = dir() / "damaged";
  fs::create_directories(work);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = plate();
    c.damage(b);
    const std::vector<ObjProblem> problems = obj_check(b);
    ASSERT_FALSE(problems.empty());
    EXPECT_FALSE(scans(b));
    write_bytes(work / "plate.RZO", b);
    const RunResult r = rzlobj(work, {"link", "plate.RZO"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "rzlobj: plate.RZO: offset " + std::to_string(problems.front().offset) + ": " +
                         problems.front().text + "\n");
    EXPECT_EQ(r.out, "0 modules, 0 PART calls, 0 problems\n");
  }
}

}  // namespace
}  // namespace rzl::objtool_test
