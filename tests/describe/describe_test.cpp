// Routine descriptions: a table of routines whose expected descriptions were
// written by hand from their signature strings, every routine against the
// compiler's own signature reader, malformed signatures, and the Markdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "describe/describe.h"
#include "eval/evaluator.h"
#include "eval/signature.h"
#include "pm/pm.h"
#include "lang/catalogue.h"

namespace rzl::test {
namespace {

// Checks what describe_routine makes of a routine's signature string, and the texts built from it.
// A RoutineDoc holds the parameters as a tree of ParamItem, where a group keeps its repeat count;
// the signature line, the Markdown, the signature help ranges and the active parameter are all
// derived from that tree. A table written by hand fixes the results for chosen routines, and a
// comparison with the an_sig_ functions covers the rest of the catalogue. That comparison depends
// on the compiler being started and on a signature being opened before its parameters are read.
struct Expected {
  std::string name;  // as looked up (any case)
  // Not readable from the signature alone: ARC_1POS and GETPOI both begin with "-5:", yet one is
  // GEOMETRIC and the other a PROCEDURE.
  RoutineKind kind;
  // Follows the signature's first letter, so "f5:fe" gives FLOAT and "i5:fe" INT; empty when that
  // is '-', for a routine without a result.
  std::string result;
  // Follows the digit before the colon: 2 is DRAWING, 3 is GEOMETRY and 5 is BOTH, so "-3:ve"
  // gives GEOMETRY.
  Allowed allowed;
  std::string line;   // routine_signature_line
  // Compared as one string, so the order of the names counts as well as their presence.
  std::string named;  // the accepted named parameters, blank-separated
  bool foldable;
  bool macro_only;
};

// Signatures in the comments, for checking the expectations by eye.
const Expected ROUTINES[] = {
    // "-5:ve.fe.1(fd<0>).1(fd<360>)", geometric, arcs accept AFONT ADASHL
    {"ARC_1POS", RoutineKind::GEOMETRIC, "", Allowed::BOTH,
     "ARC_1POS(#n, VECTOR, FLOAT [, FLOAT? := 0.0, FLOAT? := 360.0] [: name = value, ...])",
     "PEN LEVEL AFONT ADASHL BLANK HIT SAVE", false, false},
    // "f5:fe", foldable
    {"sin", RoutineKind::FUNCTION, "FLOAT", Allowed::BOTH, "SIN(FLOAT): FLOAT", "", true, false},
    // "i5:fe"
    {"Round", RoutineKind::FUNCTION, "INT", Allowed::BOTH, "ROUND(FLOAT): INT", "", true, false},
    // "-5:re.vv": the second argument receives the point
    {"GETPOI", RoutineKind::PROCEDURE, "", Allowed::BOTH, "GETPOI(REF, VAR VECTOR)", "", false, false},
    // "-3:se.se.se.4(fd<0.0>).id<0>": the parameter after the group is optional too
    {"SUR_EXDEF", RoutineKind::GEOMETRIC, "", Allowed::GEOMETRY,
     "SUR_EXDEF(#n, STRING, STRING, STRING [, (FLOAT? := 0.0)\u00d74, INT? := 0] [: name = value, ...])",
     "PEN LEVEL BLANK HIT SAVE SFONT SDASHL NULINES NVLINES", false, false},
    // "-2:ve.fe.se": DRAWING only; text attributes
    {"text", RoutineKind::GEOMETRIC, "", Allowed::DRAWING, "TEXT(#n, VECTOR, FLOAT, STRING [: name = value, ...])",
     "PEN LEVEL TSIZE TWIDTH TSLANT BLANK HIT SAVE TFONT", false, false},
    // "-3:ve": GEOMETRY only; points take only the five common parameters
    {"POI_PROJ", RoutineKind::GEOMETRIC, "", Allowed::GEOMETRY, "POI_PROJ(#n, VECTOR [: name = value, ...])",
     "PEN LEVEL BLANK HIT SAVE", false, false},
    // "r5:se.49(se)", MACRO modules only
    {"ADD_RZL", RoutineKind::FUNCTION, "REF", Allowed::BOTH, "ADD_RZL(STRING [, STRING\u00d749]): REF", "", false,
     true},
    // "-5:ve.vd<0,0,0>.ve.1(vd<0,0,0>.24(ve.vd<0,0,0>))"
    {"CUR_FREE", RoutineKind::GEOMETRIC, "", Allowed::BOTH,
     "CUR_FREE(#n, VECTOR, VECTOR? := VEC(0, 0, 0), VECTOR [, VECTOR? := VEC(0, 0, 0), (VECTOR, VECTOR? := "
     "VEC(0, 0, 0))\u00d724] [: name = value, ...])",
     "PEN LEVEL BLANK HIT SAVE CFONT CDASHL", false, false},
    // "r5:1(id<0>.1(id<65535>.1(sd<*>.1(sd<*>))))": all optional, nested groups read as one tail
    {"GET_NEXT_GM", RoutineKind::FUNCTION, "REF", Allowed::BOTH,
     "GET_NEXT_GM([INT? := 0, INT? := 65535, STRING? := \"*\", STRING? := \"*\"]): REF", "", false, false},
    // "-3:se.ie.1(sd<\"\">).1(ve)": the default is the text of two quote characters
    {"HIDE_VIEW", RoutineKind::PROCEDURE, "", Allowed::GEOMETRY,
     "HIDE_VIEW(STRING, INT [, STRING? := \"\"\"\"\"\", VECTOR])", "", false, false},
    // "-5:re.ie.ie.jv.fv.iv.1(iv.1(rv.1(rv)))": a matrix and open tail of variables
    {"GETSEG", RoutineKind::PROCEDURE, "", Allowed::BOTH,
     "GETSEG(REF, INT, INT, VAR FLOAT(4,4), VAR FLOAT, VAR INT [, VAR INT, VAR REF, VAR REF])", "", false, false},
    // "-5:se.ie.re.mv.mv.ov.mv" (SUR_CONARR): open arrays
    {"SUR_CONARR", RoutineKind::GEOMETRIC, "", Allowed::GEOMETRY,
     "SUR_CONARR(#n, STRING, INT, REF, VAR REF(*), VAR REF(*), VAR STRING(*), VAR REF(*) [: name = value, ...])",
     "PEN LEVEL LFONT AFONT LDASHL ADASHL BLANK HIT SAVE CFONT CDASHL SFONT SDASHL NULINES NVLINES", false, false},
    // "-5:2(ie)"
    {"REP_VIEW", RoutineKind::PROCEDURE, "", Allowed::BOTH, "REP_VIEW([INT\u00d72])", "", false, false},
    // "-5:"
    {"CLEAR_PM", RoutineKind::PROCEDURE, "", Allowed::BOTH, "CLEAR_PM()", "", false, false},
    // "-5:1(re)": PART's own argument after the called module
    {"PART", RoutineKind::PART, "", Allowed::BOTH, "PART(#n, module(arguments...) [, REF] [: name = value, ...])",
     "PEN LEVEL LFONT AFONT LDASHL ADASHL TSIZE TWIDTH TSLANT DTSIZ DASIZ DNDIG DAUTO XFONT XDASHL BLANK HIT SAVE "
     "CFONT CDASHL TFONT SFONT SDASHL NULINES NVLINES",
     false, false},
    {"set_basic", RoutineKind::SET_BASIC, "", Allowed::BOTH, "SET_BASIC(name = value, ...)",
     "PEN LEVEL LFONT AFONT LDASHL ADASHL TSIZE TWIDTH TSLANT DTSIZ DASIZ DNDIG DAUTO XFONT XDASHL BLANK HIT SAVE "
     "CFONT CDASHL TFONT SFONT SDASHL NULINES NVLINES",
     false, false},
    // "s5:fe.1(ie<20>.1(ie<-2>))": defaults on parameters that may not be left empty
    {"STR", RoutineKind::FUNCTION, "STRING", Allowed::BOTH, "STR(FLOAT [, INT := 20, INT := -2]): STRING", "", true,
     false},
    // "-5:de.fe.1(ie<20>.1(ie<-1>))"
    {"OUTFLT", RoutineKind::PROCEDURE, "", Allowed::BOTH, "OUTFLT(FILE, FLOAT [, INT := 20, INT := -1])", "", false,
     false},
    // "v5:re.1(ae)": any type
    {"ON", RoutineKind::FUNCTION, "VECTOR", Allowed::BOTH, "ON(REF [, any type]): VECTOR", "", false, false},
    // "v2:1(sv)": a geometric function is still a function
    {"POS", RoutineKind::FUNCTION, "VECTOR", Allowed::DRAWING, "POS([VAR STRING]): VECTOR", "", false, false},
};

// Puts a blank before each name but the first, giving the form of Expected::named; no names give
// an empty string.
std::string joined(const std::vector<NamedParamDoc>& named) {
  std::string out;
  for (const NamedParamDoc& n : named) out += (out.empty() ? "" : " ") + std::string(n.name);
  return out;
}

// A routine that isn't found ends the test at once, since the fields of its doc would mean
// nothing; the other checks carry on and name the routine, so one run shows all the differences.
TEST(Describe, RoutinesDescribedAsTheirSignaturesSay) {
  for (const Expected& e : ROUTINES) {
    RoutineDoc doc;
    ASSERT_TRUE(describe_routine(e.name, doc)) << e.name;
    EXPECT_EQ(doc.kind, e.kind) << e.name;
    EXPECT_EQ(doc.result, e.result) << e.name;
    EXPECT_EQ(doc.allowed, e.allowed) << e.name;
    EXPECT_EQ(routine_signature_line(doc), e.line) << e.name;
    EXPECT_EQ(joined(doc.named), e.named) << e.name;
    EXPECT_EQ(doc.foldable, e.foldable) << e.name;
    EXPECT_EQ(doc.macro_only, e.macro_only) << e.name;
    // Ties two fields of the doc together rather than to the table: a routine has a text on what
    // it computes exactly when it is foldable.
    EXPECT_EQ(doc.foldable, !doc.computes.empty()) << e.name;
  }
}

// SI and SIN2 stand on either side of the real SIN, so a lookup that accepts a prefix or ignores
// trailing characters would fail here. The empty name must be refused too.
TEST(Describe, NotARoutine) {
  RoutineDoc doc;
  for (const char* name : {"", "NOPE", "********", "SIN2", "SI", "PI", "INPUT", "BEGINMODULE"}) {
    EXPECT_FALSE(describe_routine(name, doc)) << name;
  }
}

// The signature "-5:ve.vd<0,0,0>.ve.1(vd<0,0,0>.24(ve.vd<0,0,0>))" has four items at its top
// level: three parameters and a group. That group holds one parameter and an inner group of two,
// taken 24 times. The identity #n is not among the params; it is added when the line is written.
TEST(Describe, GroupsStayGroups) {
  RoutineDoc doc;
  ASSERT_TRUE(describe_routine("CUR_FREE", doc));
  ASSERT_EQ(doc.params.size(), 4u);
  EXPECT_EQ(doc.params[3].repeat, 1);
  // The sizes are asserted, not just expected, because the next lines index into the vectors.
  ASSERT_EQ(doc.params[3].items.size(), 2u);
  const ParamItem& inner = doc.params[3].items[1];
  EXPECT_EQ(inner.repeat, 24);
  ASSERT_EQ(inner.items.size(), 2u);
  EXPECT_EQ(inner.items[1].param.type, "VECTOR");
  EXPECT_TRUE(inner.items[1].param.may_be_empty);
  EXPECT_TRUE(inner.items[1].param.optional);
  EXPECT_EQ(inner.items[1].param.default_value, "VEC(0, 0, 0)");
  // Two separate properties: the second parameter lies outside the group, so its place must be
  // present in the call, but with 'd' and a default it may be left empty there. Inside the group a
  // parameter is optional as well.
  EXPECT_FALSE(doc.params[1].param.optional);
  EXPECT_TRUE(doc.params[1].param.may_be_empty);
}

// Each text breaks one rule, among them a missing colon, a trailing dot, an unclosed group or
// default, an unknown letter, and a count without parentheses or the reverse. A count of 0 has to
// be refused because ParamItem uses repeat 0 to mark a plain parameter, so such a group could not
// be told from one.
TEST(Describe, MalformedSignaturesAreRefused) {
  for (const char* text : {"", "-5", "-5ve", "x5:", "-4:", "-5:ve.", "-5:2(ve", "-5:vx", "-5:fe<1", "-5:2ve",
                           "-5:0(ve)", "-5:ve)", "-5:ze", "-5:(ve)"}) {
    char result = 0;
    int digit = 0;
    std::vector<ParamItem> items;
    EXPECT_FALSE(parse_signature(text, result, digit, items)) << text;
  }
  char result = 0;
  int digit = 0;
  std::vector<ParamItem> items;
  // The smallest signature that is accepted: nothing after the colon means no parameters, which is
  // not an error. Letter and digit come back as read.
  ASSERT_TRUE(parse_signature("i3:", result, digit, items));
  EXPECT_EQ(result, 'i');
  EXPECT_EQ(digit, 3);
  EXPECT_TRUE(items.empty());
}

// is_sorted accepts equal neighbours, so uniqueness needs the set as well: a duplicate would make
// it smaller than the vector.
TEST(Describe, NamesAreSortedUniqueAndDescribable) {
  std::vector<std::string_view> names = routine_names();
  ASSERT_FALSE(names.empty());
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_TRUE(unique.count("COMP") && unique.count("CUR_COMP"));
  EXPECT_FALSE(unique.count("********"));
  int foldable = 0;
  for (std::string_view name : names) {
    RoutineDoc doc;
    ASSERT_TRUE(describe_routine(name, doc)) << name;
    if (doc.foldable) ++foldable;
  }
  // A fixed number, so a function that becomes foldable, or stops being so, has to be counted here
  // by hand.
  EXPECT_EQ(foldable, 21);  // the functions the compiler computes
}

// Flattens the items as the compiler's reader expands them.
void flatten(const std::vector<ParamItem>& items, std::vector<const ParamDoc*>& out) {
  // Appends to `out` without clearing it, which the recursion relies on. The pointers lead into
  // the caller's items, so the RoutineDoc must outlive `out` and stay unchanged.
  for (const ParamItem& item : items) {
    if (item.repeat == 0) {
      out.push_back(&item.param);
    } else {
      // A group adds the same pointers once per repetition. CUR_FREE gives 3 + 1 + 24 * 2 = 52
      // entries that point to 6 different ParamDocs.
      for (int k = 0; k < item.repeat; ++k) flatten(item.items, out);
    }
  }
}

// Every routine's description agrees, parameter by parameter, with what the
// call check reads from the same signature: presence, mode and default.
TEST(Describe, EveryRoutineAgreesWithTheCallCheck) {
  // Done once for all routines, before the first signature is opened.
  ASSERT_EQ(compile_start(), 0);
  in_set_module_type(IN_MODULE_3D);
  for (std::string_view name : routine_names()) {
    RoutineDoc doc;
    ASSERT_TRUE(describe_routine(name, doc)) << name;
    std::vector<const ParamDoc*> flat;
    flatten(doc.params, flat);
    // Selects the signature that the an_sig_ calls below read; they take no routine of their own,
    // so this must come first in each round.
    ASSERT_EQ(an_sig_open(doc.number), 0);
    std::string where(name);
    // Asserted because the loop steps through both lists together; with different lengths it would
    // compare the wrong parameters or run past the compiler's.
    ASSERT_EQ(an_sig_count(), static_cast<int>(flat.size())) << where;
    for (std::size_t k = 0; k < flat.size(); ++k) {
      ParamInfo p;
      // The compiler's parameters count from 1, the flattened ones from 0.
      ASSERT_EQ(an_sig_param(static_cast<int>(k + 1), p), 0);
      std::string at = where + " param " + std::to_string(k + 1);
      EXPECT_EQ(p.presence, flat[k]->optional ? 'o' : 'f') << at;
      // A parameter taken by variable is tested first, so that mode wins; may_be_empty decides
      // between the other two.
      int mode = flat[k]->by_variable ? SIG_MODE_VARIABLE
                                      : flat[k]->may_be_empty ? SIG_MODE_DEFAULT : SIG_MODE_EXPRESSION;
      EXPECT_EQ(p.mode, mode) << at;
      EXPECT_EQ(p.default_value.tag != VAL_NONE, !flat[k]->default_value.empty()) << at;
      // Integers are compared as text. Floats are compared as numbers, since "360.0" is just one
      // way to write the value. For defaults of other types the line above checks merely that both
      // sides have one or neither does.
      if (p.default_value.tag == VAL_INT) {
        EXPECT_EQ(std::to_string(p.default_value.i), flat[k]->default_value) << at;
      }
      if (p.default_value.tag == VAL_FLOAT) {
        EXPECT_DOUBLE_EQ(std::stod(flat[k]->default_value), p.default_value.f) << at;
      }
    }
    PmAddress type = 0;
    int value_type = 0, digit = 0;
    ASSERT_EQ(an_sig_result(type, value_type, digit), 0);
    // Maps the digit as the description does: 2 and 3 restrict the routine to one kind of module,
    // and other digits leave both open.
    EXPECT_EQ(digit == 2 ? Allowed::DRAWING : digit == 3 ? Allowed::GEOMETRY : Allowed::BOTH, doc.allowed) << where;
    EXPECT_EQ(value_type == VAL_NONE, doc.result.empty()) << where;
  }
}

// Arguments are numbered with the identity as 1, so the first optional FLOAT of ARC_1POS, third in
// its signature, is row 4.
TEST(Describe, MarkdownTableNumbersArgumentsAsTheMessagesDo) {
  RoutineDoc doc;
  ASSERT_TRUE(describe_routine("ARC_1POS", doc));
  std::string md = routine_markdown(doc);
  EXPECT_NE(md.find("```\nARC_1POS(#n, VECTOR, FLOAT"), std::string::npos) << md;
  EXPECT_NE(md.find("| 1 | `#n` | identity of the new entity | yes | |\n"), std::string::npos) << md;
  EXPECT_NE(md.find("| 4 | FLOAT | value, may be left empty | no | 0.0 |\n"), std::string::npos) << md;
  EXPECT_NE(md.find("Named parameters: PEN (INT), LEVEL (INT), AFONT (INT), ADASHL (FLOAT)"), std::string::npos)
      << md;

  // CUR_SPLINE: "-5:se.ve.vd<0,0,0>.ve.1(vd<0,0,0>.50(ve.vd<0,0,0>))", after the identity
  ASSERT_TRUE(describe_routine("CUR_SPLINE", doc));
  // Identity and the five parameters before the inner group take 1 to 6. The 50 pairs then fill 7
  // to 106, so the first of a pair has the odd numbers up to 105 and the second the even ones up
  // to 106.
  md = routine_markdown(doc);
  EXPECT_NE(md.find("| 7, 9, \u2026, 105 | VECTOR | value | no |  |\n"), std::string::npos) << md;
  EXPECT_NE(md.find("| 8, 10, \u2026, 106 | VECTOR | value, may be left empty | no | VEC(0, 0, 0) |\n"),
            std::string::npos)
      << md;

  // `doc` is used again, so describe_routine has to replace what the previous routine left;
  // leftover parameters would shift these numbers. A group of a single parameter repeats without
  // gaps, here 5 to 8 after the identity and three strings, and is written as a range instead of a
  // list.
  ASSERT_TRUE(describe_routine("SUR_EXDEF", doc));
  md = routine_markdown(doc);
  EXPECT_NE(md.find("| 5 to 8 | FLOAT | value, may be left empty | no | 0.0 |\n"), std::string::npos) << md;
  EXPECT_NE(md.find("| 9 | INT | value, may be left empty | no | 0 |\n"), std::string::npos) << md;

  ASSERT_TRUE(describe_routine("SET", doc));
  md = routine_markdown(doc);
  EXPECT_NE(md.find("TSIZE (FLOAT)*"), std::string::npos) << md;
  EXPECT_NE(md.find("Those marked * only in DRAWING modules."), std::string::npos) << md;

  ASSERT_TRUE(describe_routine("GETP_RZL", doc));
  EXPECT_NE(routine_markdown(doc).find("attribute MACRO only"), std::string::npos);

  ASSERT_TRUE(describe_routine("SQRT", doc));
  EXPECT_NE(routine_markdown(doc).find("Computes: Square root of x."), std::string::npos);
}

// The parameter texts of a signature line, as signature help shows them.
std::vector<std::string> part_texts(const SignatureParts& parts) {
  std::vector<std::string> out;
  // The pairs are offsets into the line with `to` just past the end, hence the subtraction for
  // substr's length.
  for (const auto& [from, to] : parts.params) out.push_back(parts.line.substr(from, to - from));
  return out;
}

TEST(Describe, SignatureHelpRangesAndActiveParameter) {
  using Texts = std::vector<std::string>;
  struct Case {
    const char* name;
    Texts texts;
    // Index into `texts` for each argument, or -1 where the routine takes no such argument; the
    // trailing -1 in a row tests the first argument too many.
    std::vector<int> active;  // for arguments 1, 2, ...
  };
  // A repeated group appears once in the line, so several arguments share a text. For CRE_BUTTON
  // arguments 9 and 10 both give 8, the INT of "2(ie)", and 11 gives -1. SET has one text that
  // stands for however many named values are passed, so its arguments all give 0.
  const Case cases[] = {
      // "-5:ve.fe.1(fd<0>).1(fd<360>)"
      {"ARC_1POS", {"#n", "VECTOR", "FLOAT", "FLOAT? := 0.0", "FLOAT? := 360.0"}, {0, 1, 2, 3, 4, -1}},
      // "-5:ve.vd<0,0,0>.ve.1(vd<0,0,0>.24(ve.vd<0,0,0>))": arguments 6, 8, ... share one text
      {"CUR_FREE",
       {"#n", "VECTOR", "VECTOR? := VEC(0, 0, 0)", "VECTOR", "VECTOR? := VEC(0, 0, 0)", "VECTOR",
        "VECTOR? := VEC(0, 0, 0)"},
       {0, 1, 2, 3, 4, 5, 6, 5, 6}},
      // "f5:fe"
      {"SIN", {"FLOAT"}, {0, -1}},
      // "-5:1(re)" after the identity and the module call
      {"PART", {"#n", "module(arguments...)", "REF"}, {0, 1, 2, -1}},
      {"SET", {"name = value, ..."}, {0, 0, 0}},
      // "-5:"
      {"CLEAR_PM", {}, {-1}},
      // "i5:ie.ve.fe.fe.fe.se.se.1(se.2(ie))"
      {"CRE_BUTTON", {"INT", "VECTOR", "FLOAT", "FLOAT", "FLOAT", "STRING", "STRING", "STRING", "INT"},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, -1}},
  };
  for (const Case& c : cases) {
    RoutineDoc doc;
    ASSERT_TRUE(describe_routine(c.name, doc)) << c.name;
    SignatureParts parts = routine_signature_parts(doc);
    // The offsets are usable with the plain signature line only if both texts are the same.
    EXPECT_EQ(parts.line, routine_signature_line(doc)) << c.name;
    EXPECT_EQ(part_texts(parts), c.texts) << c.name << ": " << parts.line;
    for (std::size_t k = 0; k < c.active.size(); ++k) {
      EXPECT_EQ(routine_active_parameter(doc, static_cast<int>(k + 1)), c.active[k])
          << c.name << " argument " << k + 1;
    }
    // Arguments count from 1, so 0 is out of range even for a routine like SET that takes any
    // number.
    EXPECT_EQ(routine_active_parameter(doc, 0), -1) << c.name;
  }
  // The last argument of CUR_SPLINE's 105 parameters after the identity.
  RoutineDoc doc;
  ASSERT_TRUE(describe_routine("CUR_SPLINE", doc));
  // The pairs start at argument 7 with texts 6 and 7. Argument 106 is 99 places further on, an odd
  // distance, so it falls on the second text of the pair.
  EXPECT_EQ(routine_active_parameter(doc, 106), 7);
  EXPECT_EQ(routine_active_parameter(doc, 107), -1);
}

TEST(Describe, ReferenceHasOneSectionPerRoutine) {
  std::string md = routines_reference_markdown();
  for (std::string_view name : routine_names()) {
    // The newlines on both sides make the match cover a whole heading line, so a name that is the
    // start of a longer one is not found in that one's heading.
    std::string heading = "\n## " + std::string(name) + "\n";
    std::size_t at = md.find(heading);
    ASSERT_NE(at, std::string::npos) << name;
    // Searches again from just past the first hit, so a routine written twice is noticed.
    EXPECT_EQ(md.find(heading, at + 1), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace rzl::test
