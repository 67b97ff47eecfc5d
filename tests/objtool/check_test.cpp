// rzlobj check: hand-broken object modules, each fault found at its byte
// offset; arbitrary damage never crashes the checker, and what it calls
// sound can be loaded, dumped and described.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "dump/dump.h"
#include "compile/object_read.h"
#include "objtool_support.h"
#include "pm/nodes.h"
#include "pm/object.h"
#include "symtab/symtab.h"

namespace rzl::objtool_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
// A module file is a length field followed by the region it measures. Links inside the region
// count from the region's start, but the checker reports file offsets, so every expected position
// below is W plus a region offset. Region offset -W is the length field itself.
constexpr int W = PM_OBJECT_LENGTH_SIZE;  // file offset of region offset 0

// arc1: VECTOR p := VEC(0, 0, 0); ARC_1POS(#1, p, r).
class ObjtoolCheck : public ::testing::Test {
 protected:
  // Compiles the five examples once and keeps only their bytes, which the tests then share. The
  // pointer-chasing helpers below need arc1 to be there, and obj_init has to succeed before
  // anything is compiled, since the fatal assertion leaves this function at once.
  static void SetUpTestSuite() {
    ASSERT_EQ(obj_init(), 0);
    // One folder per process: ctest runs the tests of this suite side by side.
    const fs::path dir = scratch("check_examples_" + std::to_string(::getpid()));
    for (const char* name : {"arc1", "bolt", "flange", "report", "titleblk"})
      objects()[name] = read_bytes(compile(dir, fs::path(RZL_SOURCE_DIR "/examples") / (std::string(name) + ".RZL")).object);
  }
  // Spells out the folder that the set-up asked scratch for, process id included, so the two names
  // must change together. The error_code overload keeps a failed removal from throwing.
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(fs::path(RZL_BINARY_DIR) / "objtool_test" / ("check_examples_" + std::to_string(::getpid())), ec);
  }
  // A function-local static is built on first use, so it does not depend on the order in which
  // globals are initialised. The reference is mutable because the set-up fills the map through it.
  static std::map<std::string, Bytes>& objects() {
    static std::map<std::string, Bytes> o;
    return o;
  }
  // The one shared copy. A test that damages the module first copies it into its own Bytes,
  // otherwise later tests would start from a broken one.
  static const Bytes& arc1() { return objects()["arc1"]; }

  // Region fields, by region offset.
  static std::int32_t get(const Bytes& b, std::int64_t at) { return pm_get_i32(b.data() + W, static_cast<int>(at)); }
  // Offset -W is allowed here and in get: it reaches back from the region to the length field.
  // Writing does not grow the vector, so a test that appends nodes must resize before it writes
  // into them.
  static void put(Bytes& b, std::int64_t at, std::int32_t v) { pm_put_i32(b.data() + W, static_cast<int>(at), v); }
  // Statement `k` (from 0) of the body and the cell holding it.
  static std::int32_t body_cell(const Bytes& b, int k) {
    // The header links to a list record, whose first cell starts the chain; each step follows one
    // CELL_NEXT. Nothing here stops at the chain's end, so k must be below the number of
    // statements. In arc1 that means 0 for the assignment and 1 for the ARC_1POS call.
    std::int32_t cell = get(b, get(b, MH_BODY) + LIST_FIRST);
    while (k-- > 0) cell = get(b, cell + CELL_NEXT);
    return cell;
  }
  // The result is a region offset, fit for get and put; indexing the bytes directly needs W added.
  static std::int32_t statement(const Bytes& b, int k) { return get(b, body_cell(b, k) + CELL_ELEMENT); }
};

// The offset must match exactly, the text only in part, and other problems may stand beside it,
// because one broken field can lead to more than one report.
bool has(const std::vector<ObjProblem>& problems, std::int64_t offset, const std::string& text) {
  for (const ObjProblem& p : problems)
    if (p.offset == offset && p.text.find(text) != std::string::npos) return true;
  return false;
}

// Puts the checker's whole answer into the failure message, so that a missed expectation shows
// what was reported instead.
std::string listing(const std::vector<ObjProblem>& problems) {
  std::string t;
  for (const ObjProblem& p : problems) t += std::to_string(p.offset) + ": " + p.text + "\n";
  return t;
}

// The baseline for the damage tests: a problem they find can be put down to their own change only
// if the untouched modules have none.
TEST_F(ObjtoolCheck, ExamplesAreSound) {
  for (const auto& [name, bytes] : objects()) {
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(obj_not_a_module(bytes), "") << name;
    EXPECT_TRUE(obj_check(bytes).empty()) << name << "\n" << listing(obj_check(bytes));
  }
}

// Each case breaks arc1 in one way; the problem expected names the file
// offset of the field that is wrong.
TEST_F(ObjtoolCheck, BrokenModules) {
  struct Case {
    const char* name;
    // Changes the copy it is given and works out the offset from that same copy. Where a link is
    // about to be overwritten, the lambda first reads what it still needs from it.
    std::function<std::int64_t(Bytes&)> damage;  // gives the file offset of the fault
    const char* text;
  };
  const std::vector<Case> cases = {
      {"truncated", [](Bytes& b) { b.resize(b.size() - 24); return std::int64_t{0}; },
       "length field says "},
      {"length field too large", [](Bytes& b) { put(b, -W, get(b, -W) + 8); return std::int64_t{0}; },
       "but the file holds"},
      {"length field not a multiple of 8", [](Bytes& b) { b.resize(b.size() + 4); put(b, -W, static_cast<std::int32_t>(b.size()) - W); return std::int64_t{0}; },
       "is not a multiple of 8"},
      {"link outside the module", [](Bytes& b) { put(b, MH_BODY, 100000); return std::int64_t{W + MH_BODY}; },
       "lies outside the module"},
      {"negative link where only the module can be", [](Bytes& b) { put(b, MH_BODY, -8); return std::int64_t{W + MH_BODY}; },
       "points into the built-in scope"},
      {"link into the header", [](Bytes& b) { put(b, MH_PARAMS, 16); return std::int64_t{W + MH_PARAMS}; },
       "points into the module header"},
      {"misaligned link", [](Bytes& b) { put(b, MH_PARAMS, get(b, MH_PARAMS) + 4); return std::int64_t{W + MH_PARAMS}; },
       "is not a multiple of 8"},
      {"list that loops", [](Bytes& b) {
         // The body has two statements, so cell 1 is the last. Linking it back to cell 0 closes
         // the loop, and the problem is expected at the link that closes it, not at the cell it
         // leads to.
         const std::int32_t last = body_cell(b, 1);
         put(b, last + CELL_NEXT, body_cell(b, 0));
         return std::int64_t{W + last + CELL_NEXT};
       }, "the chain of cells loops"},
      {"list whose last link is wrong", [](Bytes& b) {
         // The chain itself stays intact; only the list's record of its last cell now names the
         // first of two.
         const std::int32_t list = get(b, MH_BODY);
         put(b, list + LIST_LAST, body_cell(b, 0));
         return std::int64_t{W + list + LIST_LAST};
       }, "is not the last cell"},
      {"unterminated module name", [](Bytes& b) {
         // Fills the whole block, leaving no zero byte where the name could end. The fault belongs
         // to the text, so the offset is that of the block and not of the header's link to it.
         const std::int32_t name = get(b, MH_NAME);
         for (int k = 0; k < MODULE_NAME_BLOCK_SIZE; ++k) b[W + name + k] = 'A';
         return std::int64_t{W + name};
       }, "not terminated inside its 32-byte block"},
      {"unterminated text at the end", [](Bytes& b) {
         // Follows header, parameter list, first cell and element to the first parameter. Its
         // prompt is then pointed at the module's last 8 bytes, all overwritten with 'x', so a
         // search for the terminator would reach the end of the file without finding one.
         const std::int32_t param = get(b, get(b, get(b, MH_PARAMS) + LIST_FIRST) + CELL_ELEMENT);
         const auto end = static_cast<std::int32_t>(b.size()) - W;
         put(b, param + PARAM_PROMPT, end - 8);
         for (int k = 8; k > 0; --k) b[b.size() - k] = 'x';
         return std::int64_t{W + end - 8};
       }, "text is not terminated"},
      {"statement of a wrong kind", [](Bytes& b) { b[W + statement(b, 0) + NODE_KIND] = 9; return std::int64_t{W + statement(b, 0)}; },
       "statement expected, but the kind byte is 9"},
      {"statement sub-kind 8", [](Bytes& b) { b[W + statement(b, 0) + NODE_SUBKIND] = 8; return std::int64_t{W + statement(b, 0) + NODE_SUBKIND}; },
       "sub-kind 8 is not a statement"},
      {"node shared by two parents", [](Bytes& b) {
         // The assignment's value now links to its own target node. Both links are well formed, so
         // the problem is expected at the node reached twice and not at either link.
         const std::int32_t assign = statement(b, 0);
         put(b, assign + ASSIGN_VALUE, get(b, assign + ASSIGN_TARGET));
         return std::int64_t{W + get(b, assign + ASSIGN_TARGET)};
       }, "reached a second time"},
      {"built-in link to nothing", [](Bytes& b) {
         // Negative links lead into the built-in scope, so the sign is acceptable here; -12 just
         // does not fall on an entry.
         const std::int32_t func = get(b, statement(b, 0) + ASSIGN_VALUE);
         put(b, func + FUNC_SYMBOL, -12);
         return std::int64_t{W + func + FUNC_SYMBOL};
       }, "names no symbol entry of the built-in scope"},
      {"built-in entry of the wrong class", [](Bytes& b) {
         // The borrowed link does name a real built-in entry, so only the check of the entry's
         // class can object to it.
         const std::int32_t func = get(b, statement(b, 0) + ASSIGN_VALUE);
         const std::int32_t geo = statement(b, 1);
         put(b, geo + GEO_SYMBOL, get(b, func + FUNC_SYMBOL));  // VEC, a FUNC
         return std::int64_t{W + geo + GEO_SYMBOL};
       }, "names a FUNC entry, where a PROC belongs"},
      {"type link to an entry", [](Bytes& b) {
         // Goes from the first assignment's target identifier to the symbol entry of p. The same
         // route serves the other cases that damage that variable.
         const std::int32_t p = get(b, get(b, statement(b, 0) + ASSIGN_TARGET) + ID_SYMBOL);
         put(b, p + SYM_VAR_TYPE, -8);  // POI_FREE's entry
         return std::int64_t{W + p + SYM_VAR_TYPE};
       }, "names no type descriptor of the built-in scope"},
      {"symbol chain that loops", [](Bytes& b) {
         // SYM_NEXT chains the entries in order of insertion, starting at the root and ending at
         // 0. The walk has to finish before the last link is turned back to the root, or it would
         // not end.
         const std::int32_t root = get(b, MH_SYMBOLS);
         std::int32_t last = root;
         while (get(b, last + SYM_NEXT) != 0) last = get(b, last + SYM_NEXT);
         put(b, last + SYM_NEXT, root);
         return std::int64_t{W + last + SYM_NEXT};
       }, "insertion chain of the symbol table loops"},
      {"symbol tree out of order", [](Bytes& b) {
         // %module is the root, r its right child and p r's left one; with
         // p moved to r's right, a name lower than r sits where higher ones go.
         const std::int32_t r = get(b, get(b, MH_SYMBOLS) + SYM_RIGHT);
         // p must be read before the left link is cleared. The tree still reaches every entry
         // exactly once afterwards, so only the ordering is wrong, and the problem is expected at
         // the misplaced entry p.
         const std::int32_t p = get(b, r + SYM_LEFT);
         put(b, r + SYM_LEFT, 0);
         put(b, r + SYM_RIGHT, p);
         return std::int64_t{W + p};
       }, "\"p\" is out of order in the symbol tree"},
      {"symbol class beyond every class", [](Bytes& b) {
         // Found by the fuzzer: a named entry's class byte far above 6.
         const std::int32_t p = get(b, get(b, statement(b, 0) + ASSIGN_TARGET) + ID_SYMBOL);
         b[W + p + SYM_CLASS] = 255;
         return std::int64_t{W + p + SYM_CLASS};
       }, "class 255 is not one of the module scope"},
      {"variable outside the data area", [](Bytes& b) {
         const std::int32_t p = get(b, get(b, statement(b, 0) + ASSIGN_TARGET) + ID_SYMBOL);
         // Address 8 is properly aligned, so the size alone is at fault: 8 + 24 = 32, which is
         // past the data size of 24.
         put(b, p + SYM_VAR_ADDRESS, 8);  // VECTOR p: 24 bytes, data size 24
         return std::int64_t{W + p + SYM_VAR_ADDRESS};
       }, "a variable of 24 bytes at 8 does not lie on a multiple of 8 inside the data size (24)"},
      {"highest id that is not the largest number", [](Bytes& b) { put(b, MH_HIGHEST_ID, 5); return std::int64_t{W + MH_HIGHEST_ID}; },
       "highest id 5 is not the largest statement number (1)"},
      {"module type", [](Bytes& b) { b[W + MH_TYPE] = 7; return std::int64_t{W + MH_TYPE}; },
       "module type 7 is neither 2 nor 3"},
      {"literal type", [](Bytes& b) {
         // The root's right child is the entry r, and its default value is a literal node; that
         // node's type byte is what gets broken.
         const std::int32_t lit = get(b, get(b, get(b, MH_SYMBOLS) + SYM_RIGHT) + SYM_VAR_DEFAULT);
         b[W + lit + LIT_TYPE] = 6;
         return std::int64_t{W + lit + LIT_TYPE};
       }, "literal type 6 is not 1 to 5"},
  };
  // Each case starts from a fresh copy, so damage does not add up. The damage must run before
  // obj_check, and it also yields the offset to look for.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = arc1();
    const std::int64_t offset = c.damage(b);
    const std::vector<ObjProblem> problems = obj_check(b);
    EXPECT_TRUE(has(problems, offset, c.text)) << "expected at " << offset << ": " << c.text << "\ngot:\n"
                                               << listing(problems);
    // The report comes in ascending file offset, whatever order the checker walks the module in.
    // Several problems at one offset are allowed.
    EXPECT_TRUE(std::is_sorted(problems.begin(), problems.end(),
                               [](const ObjProblem& x, const ObjProblem& y) { return x.offset < y.offset; }));
  }
}

// Field values out of their range, in the kinds of node and descriptor the
// examples hardly have: a component other than X, Y, Z, an operator of the
// wrong arity, a STRING descriptor too short for even one character or too
// long for any text; each found at its byte.
TEST_F(ObjtoolCheck, FieldValuesOutOfTheirRange) {
  const fs::path dir = scratch("check_fields_" + std::to_string(::getpid()));
  // Each statement supplies one kind of node: a component, a binary operator and a unary operator.
  // The variable s supplies the STRING descriptor.
  write_file(dir / "shapes.RZL",
             "MODULE shapes();\nSTRING s*5;\nFLOAT f;\nVECTOR p;\nINT i;\nBEGINMODULE\n"
             "  f := p.X;\n  i := i + 1;\n  i := -i;\n  s := \"ab\";\nENDMODULE\n");
  const Bytes shapes = read_bytes(compile(dir, dir / "shapes.RZL").object);
  // Guards the header reads that follow: without a full header in the file, the helpers would read
  // outside the vector.
  ASSERT_GT(shapes.size(), static_cast<std::size_t>(W + MODULE_HEADER_SIZE));
  ASSERT_TRUE(obj_check(shapes).empty()) << listing(obj_check(shapes));
  // Statements 0 to 2: f := p.X, i := i + 1, i := -i; the first entry after
  // %module is s.
  const auto value = [](const Bytes& b, int k) { return get(b, statement(b, k) + ASSIGN_VALUE); };
  // The entry inserted after the root is s, the first variable declared, so one SYM_NEXT leads to
  // it and SYM_VAR_TYPE to its descriptor. Declaring another variable before s in the source would
  // break this.
  const auto string_type = [](const Bytes& b) {
    return get(b, get(b, get(b, MH_SYMBOLS) + SYM_NEXT) + SYM_VAR_TYPE);
  };
  struct Case {
    const char* name;
    std::function<std::int64_t(const Bytes&)> field;  // region offset of the byte or word
    // Component and operator codes are single bytes; writing them as an int32 would also overwrite
    // the bytes next to them.
    bool word;                                        // an int32 field, else a byte
    std::int32_t value;
    const char* text;  // "" for sound
  };
  const auto comp = [&](const Bytes& b) { return value(b, 0) + COMP_CODE; };
  const auto bin = [&](const Bytes& b) { return value(b, 1) + BIN_OP; };
  const auto unary = [&](const Bytes& b) { return value(b, 2) + UNARY_OP; };
  const auto size = [&](const Bytes& b) { return string_type(b) + TYPE_SIZE; };
  // Values on both sides of each limit. A STRING's size is its length plus 1, so 2 (one character)
  // to 133 (132 characters) are in range, while 1 and VALUE_MAX_TEXT + 2 = 134 lie just outside.
  // The sound cases change the field too, which shows that the value decides and not the mere
  // difference from the compiled module.
  const std::vector<Case> cases = {
      {"component 0", comp, false, 0, "COMP: component 0 is not X, Y or Z (1 to 3)"},
      {"component 4", comp, false, 4, "COMP: component 4 is not X, Y or Z (1 to 3)"},
      {"component Z", comp, false, COMP_Z, ""},
      {"binary NOT", bin, false, OP_NOT, "BIN_EXPR: operator 7 is not a binary operator"},
      {"binary 0", bin, false, 0, "BIN_EXPR: operator 0 is not a binary operator"},
      {"binary 15", bin, false, 15, "BIN_EXPR: operator 15 is not a binary operator"},
      {"binary -", bin, false, OP_MINUS, ""},
      {"unary +", unary, false, OP_PLUS, "UNARY_EXPR: operator 10 is neither NOT (7) nor - (11)"},
      {"unary 0", unary, false, 0, "UNARY_EXPR: operator 0 is neither NOT (7) nor - (11)"},
      {"unary NOT", unary, false, OP_NOT, ""},
      {"STRING of size 1", size, true, 1, "type descriptor: STRING size 1 is not a length of 1 to 132 plus 1"},
      {"STRING of size 0", size, true, 0, "type descriptor: STRING size 0 is not a length"},
      {"STRING of size 134", size, true, VALUE_MAX_TEXT + 2, "type descriptor: STRING size 134 is not a length"},
      {"STRING of size 2", size, true, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = shapes;
    const std::int64_t at = c.field(b);
    if (c.word) {
      put(b, at, c.value);
    } else {
      b[static_cast<std::size_t>(W + at)] = static_cast<std::uint8_t>(c.value);
    }
    const std::vector<ObjProblem> problems = obj_check(b);
    // A sound value must leave no problem anywhere in the module, not just none at this field.
    if (*c.text == '\0') {
      EXPECT_TRUE(problems.empty()) << listing(problems);
    } else {
      EXPECT_TRUE(has(problems, W + at, c.text)) << "expected at " << W + at << ": " << c.text << "\ngot:\n"
                                                 << listing(problems);
    }
  }
}

// obj_not_a_module gives the reason for refusing a file, or an empty string. It looks at less than
// obj_check does: a file cut right after its header still passes here, though its length field no
// longer fits.
TEST_F(ObjtoolCheck, NotAnObjectModuleAtAll) {
  EXPECT_NE(obj_not_a_module(Bytes(107, 0)).find("shorter than a module header"), std::string::npos);
  EXPECT_NE(obj_not_a_module(Bytes()).find("0 bytes"), std::string::npos);
  Bytes b = arc1();
  // The header lies at the start of the region, so this is the header's own kind byte.
  b[W + NODE_KIND] = 2;
  EXPECT_NE(obj_not_a_module(b).find("not the kind of a module header"), std::string::npos);
  EXPECT_EQ(obj_not_a_module(Bytes(arc1().begin(), arc1().begin() + W + MODULE_HEADER_SIZE)), "");
}

// A chain of negations far deeper than any module the compiler writes: the
// checker refuses it rather than let the printer recurse that deep.
TEST_F(ObjtoolCheck, NestingDeeperThanTheLimit) {
  Bytes b = arc1();
  const std::int32_t assign = statement(b, 0);
  // Ten levels past the limit, built as n negations and one literal to end them, hence n + 1
  // nodes.
  const int n = OBJ_MAX_DEPTH + 10;
  // The old end of the region is where the first appended node will lie, so the link can be
  // written before the space exists.
  auto at = static_cast<std::int32_t>(b.size()) - W;
  put(b, assign + ASSIGN_VALUE, at);
  b.resize(b.size() + static_cast<std::size_t>(n + 1) * EXPR_SIZE, 0);
  // The nodes lie side by side, each negation's operand being the node right after it. The
  // literal's value stays 0 from the resize.
  for (int k = 0; k <= n; ++k, at += EXPR_SIZE) {
    b[W + at + NODE_KIND] = static_cast<std::uint8_t>(NodeKind::EXPR);
    if (k < n) {
      b[W + at + NODE_SUBKIND] = static_cast<std::uint8_t>(ExprKind::UNARY_EXPR);
      b[W + at + UNARY_OP] = OP_MINUS;
      put(b, at + UNARY_OPERAND, at + EXPR_SIZE);
    } else {
      b[W + at + NODE_SUBKIND] = static_cast<std::uint8_t>(ExprKind::LIT);
      b[W + at + LIT_TYPE] = VAL_INT;
    }
  }
  // The length field must cover the appended nodes, or the checker would report the length as well
  // and the count of one problem below would not hold.
  put(b, -W, static_cast<std::int32_t>(b.size()) - W);
  const std::vector<ObjProblem> problems = obj_check(b);
  // One problem for the whole chain: the levels beyond the limit add no reports of their own. The
  // value node that the assignment used to link to is now unreachable, and that is no problem
  // either.
  ASSERT_EQ(problems.size(), 1u) << listing(problems);
  EXPECT_NE(problems[0].text.find("nesting deeper than"), std::string::npos);

  // Just inside the limit it is sound, and it prints.
  Bytes shallow = arc1();
  // Reuses the tail of the deep chain: its last m + 1 nodes are 1000 negations and the closing
  // literal.
  const int m = 1000;
  // The loop above has moved this past the deep chain, so it is set again, to the end of the
  // smaller module. The offset in assign still holds, since both modules began as copies of arc1.
  at = static_cast<std::int32_t>(shallow.size()) - W;
  put(shallow, assign + ASSIGN_VALUE, at);
  shallow.insert(shallow.end(), b.end() - (m + 1) * EXPR_SIZE, b.end());
  // The copied operands still hold offsets of the deep module. Node k is linked to node k + 1 at
  // its new place; the literal, node m, has no operand to correct.
  for (int k = 0; k < m; ++k) put(shallow, at + k * EXPR_SIZE + UNARY_OPERAND, at + (k + 1) * EXPR_SIZE);
  put(shallow, -W, static_cast<std::int32_t>(shallow.size()) - W);
  EXPECT_TRUE(obj_check(shallow).empty()) << listing(obj_check(shallow));
}

// Whatever one damaged byte or a cut does, the checker ends normally; every
// cut is found, and whatever it calls sound loads, prints and describes.
TEST_F(ObjtoolCheck, AnyDamageIsSurvived) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  int sound = 0;
  int damaged = 0;
  for (const auto& [name, original] : objects()) {
    SCOPED_TRACE(name);
    // Tries each length from 0 to 256, then every seventh: 263, 270 and so on. Cuts that
    // obj_not_a_module already refuses count as found.
    for (std::size_t cut = 0; cut < original.size(); cut += (cut < 256 ? 1 : 7)) {
      const Bytes b(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut));
      if (!obj_not_a_module(b).empty()) continue;
      EXPECT_FALSE(obj_check(b).empty()) << "cut at " << cut;
    }
    for (std::size_t k = 0; k < original.size(); ++k) {
      // 0x01 flips the lowest bit for a slightly wrong value, 0xFF flips all eight for a very
      // different one. The slight change is tried only in the first 512 bytes of the file.
      for (std::uint8_t change : {std::uint8_t{0x01}, std::uint8_t{0xFF}}) {
        if (change == 0x01 && k >= 512) continue;  // fields are dense up there
        Bytes b = original;
        b[k] ^= change;
        if (!obj_not_a_module(b).empty()) continue;
        ++damaged;
        if (!obj_check(b).empty()) continue;
        ++sound;
        // Loading makes the damaged module the current one, which obj_info and the printer then
        // work on, so it must come first and must succeed. Fatal here, because after a failed load
        // they would not be looking at this module.
        ASSERT_EQ(obj_load(b), 0) << "byte " << k;
        ObjInfo info;
        EXPECT_EQ(obj_info(info), 0) << "byte " << k;
        EXPECT_EQ(pm_print_module_to(sink, pm_get_module_base()), 0) << "byte " << k;
        // Only the platform fields do not count as a difference.
        const auto r = static_cast<int>(k) - W;
        // Works in region offsets. For the bytes of the length field r is negative, so they do not
        // count as platform bytes.
        const bool platform = (r >= MH_PLATFORM && r < MH_PLATFORM + 16) ||
                              (r >= MH_PLATFORM_MAJOR && r < MH_PLATFORM_MINOR + 9);
        // Changed platform bytes are each compared; of the others only those at a multiple of 8 in
        // the file. The diff must be empty for the first and not empty for the second.
        if (platform || k % 8 == 0) {
          EXPECT_EQ(obj_diff(original, b).empty(), platform) << "byte " << k;
        }
      }
    }
  }
  std::fclose(sink);
  // Without this the loops could skip every change and still pass.
  EXPECT_GT(damaged, 0);
  EXPECT_LT(sound, damaged);  // most damage is found
}

// The command: one line per problem, exit 1; a sound file, exit 0; a file
// that is no module or cannot be read, exit 2.
TEST_F(ObjtoolCheck, CommandLineAndExitStatus) {
  const fs::path dir = scratch("check_command");
  write_bytes(dir / "arc1.RZO", arc1());
  Bytes b = arc1();
  // The same fault as a link outside the module, now followed through to the command's output. The
  // offset 20 expected further down is W + MH_PARAMS written out.
  put(b, MH_PARAMS, 100000);
  write_bytes(dir / "bad.RZO", b);
  write_file(dir / "text.RZO", "not a module\n");

  RunResult r = rzlobj(dir, {"check", "arc1.RZO"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "arc1.RZO: sound\n");

  r = rzlobj(dir, {"check", "arc1.RZO", "bad.RZO"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "arc1.RZO: sound\nbad.RZO: offset " + std::to_string(W + MH_PARAMS) +
                       ": module header: parameter list 100000 lies outside the module (" +
                       std::to_string(arc1().size() - W) + " bytes)\n");

  r = rzlobj(dir, {"check", "text.RZO", "bad.RZO", "missing.RZO"});
  // Here bad.RZO alone would give 1, but the other two raise the status to 2. Their messages go to
  // the error stream, while the problems of a damaged module are part of check's normal output.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("rzlobj: text.RZO: not an object module: 13 bytes, shorter than a module header"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("rzlobj: missing.RZO: cannot read: "), std::string::npos) << r.err;

  // A file that cannot be read or is no module outweighs a damaged one, in
  // whatever order they are named, for every command that takes several.
  struct Order {
    std::vector<std::string> args;
    int status;
  };
  // The first two rows hold the same files in opposite order, so neither the first nor the last
  // file may decide alone: the highest status wins, as in 0, 1, 0 giving 1.
  for (const Order& o : std::vector<Order>{{{"check", "missing.RZO", "bad.RZO"}, 2},
                                           {{"check", "bad.RZO", "missing.RZO"}, 2},
                                           {{"check", "bad.RZO", "text.RZO", "arc1.RZO"}, 2},
                                           {{"check", "missing.RZO", "arc1.RZO"}, 2},
                                           {{"check", "arc1.RZO", "bad.RZO", "arc1.RZO"}, 1},
                                           {{"info", "missing.RZO", "bad.RZO"}, 2},
                                           {{"info", "bad.RZO", "text.RZO"}, 2},
                                           {{"info", "--json", "missing.RZO", "bad.RZO"}, 2},
                                           {{"info", "bad.RZO", "arc1.RZO"}, 1},
                                           {{"info", "arc1.RZO", "arc1.RZO"}, 0}}) {
    std::string named;
    for (const std::string& a : o.args) named += a + " ";
    EXPECT_EQ(rzlobj(dir, o.args).status, o.status) << named;
  }

  // Both commands check a module before describing it. A damaged one yields nothing on standard
  // output, and the problem goes to the error stream with the program's name in front, unlike with
  // check.
  for (const char* command : {"info", "dump"}) {
    r = rzlobj(dir, {command, "bad.RZO"});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_NE(r.err.find("rzlobj: bad.RZO: offset 20: module header: parameter list 100000 lies outside"),
              std::string::npos) << r.err;
    r = rzlobj(dir, {command, "text.RZO"});
    EXPECT_EQ(r.status, 2) << command;
  }
}

TEST_F(ObjtoolCheck, HelpAndUsage) {
  const fs::path dir = scratch("check_help");
  for (const char* command : {"info", "dump", "check", "diff"}) {
    const RunResult r = rzlobj(dir, {command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind(std::string("usage: rzlobj ") + command, 0), 0u) << r.out;
  }
  EXPECT_EQ(rzlobj(dir, {"--help"}).status, 0);
  // Wrong usage shares status 2 with files that cannot be read: no command, an unknown one, no
  // file, an unknown option, and diff with one file in place of two.
  EXPECT_EQ(rzlobj(dir, {}).status, 2);
  EXPECT_EQ(rzlobj(dir, {"frobnicate", "x.RZO"}).status, 2);
  EXPECT_EQ(rzlobj(dir, {"check"}).status, 2);
  EXPECT_EQ(rzlobj(dir, {"info", "--fast", "x.RZO"}).status, 2);
  EXPECT_EQ(rzlobj(dir, {"diff", "a.RZO"}).status, 2);
}

}  // namespace
}  // namespace rzl::objtool_test
