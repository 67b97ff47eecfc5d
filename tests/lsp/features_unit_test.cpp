// The features asked directly, over annotated sources: "$" is the cursor,
// «...» the spans the answer should give.
#include <algorithm>
#include <map>
#include <set>

#include "annotated.h"
#include "compile/warnings.h"
#include "lang/letters.h"
#include "lang/tokens.h"
#include "lsp/library_features.h"
#include "lsp/modules.h"
#include "lsp/protocol.h"

namespace rzl::lsp::test {
namespace {

// An empty part is found in every string, so a case that expects nothing can't be checked with
// this; the hover table tests for "" before it calls it.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

const char* const HEAD =
    "GEOMETRY MODULE feat(FLOAT r := 10 > \"Radius\";\n"
    "  VAR INT n);\n"
    "CONSTANT FLOAT half = 0.5;\n"
    "VECTOR p;\n"
    "BEGINMODULE\n";

using Hovers = FeatureTest;

TEST_F(Hovers, ShowTheDeclarationOrTheRoutine) {
  struct Case {
    const char* body;
    // A part of the hover's markdown, not the whole of it, so the same body may stand in several
    // cases that look for different parts.
    const char* shows;  // "" for no hover
  };
  const Case cases[] = {
      {"  p := VEC($r, 0, 0);\n", "FLOAT r := 10.0 > \"Radius\""},
      {"  p := VEC(r$, 0, 0);\n", ""},  // the comma just after it
      {"  p := VEC($r, 0, 0);\n", "parameter, declared on line 1"},
      {"  IF $n > 0 THEN ENDIF;\n", "VAR INT n"},
      {"  p := VEC(ha$lf, 0, 0);\n", "CONSTANT FLOAT half = 0.5"},
      {"  $p := VEC(0, 0, 0);\n", "VECTOR p"},
      {"  p := V$EC(0, 0, 0);\n", "VEC(FLOAT, FLOAT"},
      {"  ARC_1POS(#1, p, $r);\n  ARC_1POS(#2, p, r);\n", "FLOAT r"},
      {"  ARC_1POS($#1, p, r);\n", "identity, defined on line 6"},
      {"$  p := VEC(0, 0, 0);\n", ""},     // blank
      {"  p :$= VEC(0, 0, 0);\n", ""},     // the assignment
      {"  IF$ n > 0 THEN ENDIF;\n", ""},   // just after a keyword
      {"  ! r$ in a comment\n", ""},
  };
  for (const Case& c : cases) {
    // analyse_marked also fills marks with the cursor and the spans of its text. They belong to
    // the text analysed last, so they have to be used before the next call replaces them.
    const auto a = analyse_marked(std::string(HEAD) + c.body + "ENDMODULE\n");
    const auto h = hover(*a, marks.cursor);
    if (*c.shows == '\0') {
      // The message after << is evaluated only when the expectation fails, which is when h holds a
      // value, so h->markdown is not read from an empty result.
      EXPECT_FALSE(h) << c.body << h->markdown;
    } else {
      // An assertion rather than an expectation, because the next line reads through h.
      ASSERT_TRUE(h) << c.body;
      EXPECT_TRUE(contains(h->markdown, c.shows)) << c.body << h->markdown;
    }
  }
}

TEST_F(Hovers, RangeIsTheWordHovered) {
  const auto a = analyse_marked(std::string(HEAD) + "  p := VEC(«ha$lf», 0, 0);\nENDMODULE\n");
  const auto h = hover(*a, marks.cursor);
  // Both the hover and its range are optional, and the comparison below reads through the two of
  // them.
  ASSERT_TRUE(h && h->range);
  EXPECT_EQ(*h->range, marks.spans.at(0)) << show(*h->range);
}

using Navigation = FeatureTest;

// One case for each sort of name: a parameter, a variable, a label, a statement identity and a
// constant. The single span of a case is the declaring place. The variable is used in another case
// of letters than it was declared in, and the label is used before the line that defines it.
TEST_F(Navigation, DefinitionIsTheDeclaredName) {
  const char* const cases[] = {
      "GEOMETRY MODULE m(FLOAT «r»);\nBEGINMODULE\n  r := $r;\nENDMODULE\n",
      "GEOMETRY MODULE m();\nFLOAT «Width»;\nBEGINMODULE\n  wid$th := 2;\nENDMODULE\n",
      "GEOMETRY MODULE m();\nBEGINMODULE\n  GOTO d$one;\n«done»: ;\nENDMODULE\n",
      "GEOMETRY MODULE m();\nBEGINMODULE\n  LIN_FREE(«#4», VEC(0,0,0), VEC(1,0,0));\n"
      "  PART(#5, other(#$4));\nENDMODULE\n",
      "GEOMETRY MODULE m();\nCONSTANT INT «k» = 3;\nINT i;\nBEGINMODULE\n  i := $k;\nENDMODULE\n",
  };
  // The declaration must come out as the bare name, without its type or, for the label and the
  // identity, what follows it.
  for (const char* c : cases) {
    const auto a = analyse_marked(c);
    const auto d = definition(*a, marks.cursor);
    ASSERT_TRUE(d) << c;
    EXPECT_EQ(*d, marks.spans.at(0)) << c << show(*d);
  }
  // Built-in names and keywords have none.
  for (const char* c : {"GEOMETRY MODULE m();\nVECTOR p;\nBEGINMODULE\n  p := V$EC(0,0,0);\nENDMODULE\n",
                        "GEOMETRY MODULE m();\nBEGIN$MODULE\nENDMODULE\n"}) {
    const auto a = analyse_marked(c);
    EXPECT_FALSE(definition(*a, marks.cursor)) << c;
  }
}

// Width is written in three spellings that name one variable. The string, the comment and widthx
// contain the same letters, so a plain search of the text would give more than the three marked
// places.
TEST_F(Navigation, ReferencesInEverySpellingInTextOrder) {
  const auto a = analyse_marked(
      "GEOMETRY MODULE m();\n"
      "FLOAT «Width»;\n"
      "STRING s;\n"
      "BEGINMODULE\n"
      "  «width» := 2; s := \"width\"; ! width\n"
      "  LIN_FREE(#4, VEC(0, 0, 0), VEC(«WID$TH», widthx, 0));\n"
      "ENDMODULE\n");
  // The last argument says whether the declaration belongs in the answer: three places with true,
  // the two uses with false.
  const std::vector<Span> with = references(*a, marks.cursor, true);
  // Not in strings, comments or other names (widthx).
  const std::vector<Span>& want = marks.spans;
  EXPECT_EQ(with, want);
  const std::vector<Span> without = references(*a, marks.cursor, false);
  // The declaration comes first in this text, so leaving out the first span leaves the uses. The
  // order of the answer counts, since vectors are compared.
  EXPECT_EQ(without, std::vector<Span>(want.begin() + 1, want.end()));
}

using Completion = FeatureTest;

// Items by label, copied so that they outlive a list passed as a temporary. Two items with one
// label become one entry, the later, so tests that go through this map don't notice duplicates.
std::map<std::string, CompletionItem> labels(const CompletionList& list) {
  std::map<std::string, CompletionItem> m;
  for (const CompletionItem& i : list.items) m[i.label] = i;
  return m;
}

// Both word lists of a case are samples: a label in neither of them may be offered or not without
// failing the test. The exact sets of keywords are checked by the Keywords tests further down.
TEST_F(Completion, FitsThePlace) {
  struct Case {
    const char* text;
    std::vector<std::string> offered;
    std::vector<std::string> not_offered;
  };
  // The place decides even between names of one sort. After the ':' of ARC_1POS the named
  // parameter AFONT is offered and LFONT is not, while SET offers LFONT. In a comment or a string
  // none of the listed words may come up, though the place is inside the module's body.
  const Case cases[] = {
      {"GEOMETRY MODULE m();\nVECTOR p;\nBEGINMODULE\n  p := $\nENDMODULE\n",
       {"VEC", "p"}, {"BEGINMODULE", "IF", "THEN", "ARRAY"}},
      {"GEOMETRY MODULE m();\nVECTOR p;\nBEGINMODULE\n  $\nENDMODULE\n",
       {"VEC", "p", "IF", "ENDMODULE"}, {"THEN", "ELIF", "TO", "DO", "ARRAY"}},
      {"GEOMETRY MODULE m();\nVECTOR p;\n$\nBEGINMODULE\nENDMODULE\n",
       {"CONSTANT", "VECTOR", "BEGINMODULE"}, {"IF", "VEC", "ARC_1POS", "ARRAY", "VAR"}},
      {"GEOMETRY MODULE m();\nVECTOR p;\nBEGINMODULE\n  ARC_1POS(#1, p, 1 : $);\nENDMODULE\n",
       {"PEN", "AFONT"}, {"LFONT", "VEC", "IF"}},
      {"GEOMETRY MODULE m();\nBEGINMODULE\n  SET($);\nENDMODULE\n", {"PEN", "LFONT"}, {"IF"}},
      {"DRAWING MODULE d();\nBEGINMODULE\n  $\nENDMODULE\n", {"CUR_FREE"}, {"CUR_PROJ"}},
      {"GEOMETRY MODULE m();\nBEGINMODULE\n  ! a comment $\nENDMODULE\n", {}, {"IF", "VEC"}},
      {"GEOMETRY MODULE m();\nSTRING s;\nBEGINMODULE\n  s := \"a $\";\nENDMODULE\n", {}, {"IF", "VEC"}},
  };
  for (const Case& c : cases) {
    const auto a = analyse_marked(c.text);
    // completion returns a list by itself and labels copies out of it, so got doesn't depend on
    // that list afterwards.
    const auto got = labels(completion(*a, marks.cursor));
    for (const std::string& l : c.offered) EXPECT_TRUE(got.count(l)) << c.text << " lacks " << l;
    for (const std::string& l : c.not_offered) EXPECT_FALSE(got.count(l)) << c.text << " offers " << l;
  }
}

TEST_F(Completion, ItemsSayWhatTheyAre) {
  const auto a = analyse_marked(
      "GEOMETRY MODULE m();\nCONSTANT FLOAT half = 0.5;\nVECTOR p;\nBEGINMODULE\n"
      "  ARC_1POS(#1, p, 1 : $);\n  p := VE;\nENDMODULE\n");
  auto got = labels(completion(*a, marks.cursor));
  // The lookup with [] below would add an empty item for a missing label and compare that, so its
  // presence is asserted first.
  ASSERT_TRUE(got.count("PEN"));
  EXPECT_EQ(got["PEN"].kind, CompletionKind::property);
  // The label is the bare name, but what goes into the text has the '=' with it, ready for the
  // value.
  EXPECT_EQ(got["PEN"].insert_text, "PEN=");
  // The word typed so far narrows the list.
  got = labels(completion(*a, {6, 10}));
  ASSERT_TRUE(got.count("VEC"));
  EXPECT_EQ(got["VEC"].kind, CompletionKind::function);
  EXPECT_TRUE(contains(got["VEC"].detail, "VEC(FLOAT, FLOAT"));
  // half is a name that an expression could use here, so its absence comes from the typed letters
  // and not from the place.
  EXPECT_FALSE(got.count("half"));
  for (const auto& [label, item] : got) EXPECT_EQ(label.substr(0, 2), "VE") << label;
}

// The word typed is "[R". Compared without case it begins {ra, where both characters differ from
// it in case alone, and it begins [rb. It does not begin ra, which lacks the national letter, so
// the bracket has to count as part of the word.
TEST_F(Completion, TheWordTypedMatchesAsNamesCompare) {
  // '{' and '[' are the 7-bit forms of one national letter in two cases.
  const auto a = analyse_marked(
      "GEOMETRY MODULE m();\nFLOAT {ra, [rb, ra;\nBEGINMODULE\n  ra := [R$\nENDMODULE\n");
  const auto got = labels(completion(*a, marks.cursor));
  EXPECT_TRUE(got.count("{ra"));
  EXPECT_TRUE(got.count("[rb"));
  EXPECT_FALSE(got.count("ra"));
}

using Signatures = FeatureTest;

// Arguments count from 0. A cursor among the named parameters, after the ':', gives -1 with help
// still shown, while -2 is this table's own mark for no help at all and is not a value expected
// from signature_help.
TEST_F(Signatures, CountArgumentsUpToTheCursor) {
  struct Case {
    const char* statement;
    int active;  // -2: no signature help
  };
  // The commas counted are those of the innermost open call. In ARC_1POS(#1, p, VEC(1, $2, 3)) one
  // comma of VEC precedes the cursor, giving 1; the outer call would give 2. In the last case the
  // cursor is in a string, so neither the open call nor the '(' in the string gives help.
  const Case cases[] = {
      {"  ARC_1POS(#$1, p, r);\n", 0},
      {"  ARC_1POS(#1, $p, r);\n", 1},
      {"  ARC_1POS(#1, p, r$);\n", 2},
      {"  ARC_1POS(#1, p, VEC(1, $2, 3));\n", 1},   // the inner call
      {"  ARC_1POS(#1, p, r : PEN = $1);\n", -1},   // among the named parameters
      {"  $p := p;\n", -2},
      {"  ARC_1POS(#1, p, \"($\");\n", -2},          // inside a string
  };
  for (const Case& c : cases) {
    const auto a = analyse_marked(std::string("GEOMETRY MODULE m(FLOAT r);\nVECTOR p;\nBEGINMODULE\n") +
                                  c.statement + "ENDMODULE\n");
    const auto s = signature_help(*a, marks.cursor);
    if (c.active == -2) {
      EXPECT_FALSE(s) << c.statement;
      continue;
    }
    ASSERT_TRUE(s) << c.statement;
    EXPECT_EQ(s->active, c.active) << c.statement;
    // Parameters are pairs of positions in the label, not texts of their own; an end past the
    // label would have an editor mark what isn't there.
    for (const auto& [b, e] : s->parameters) EXPECT_LE(e, static_cast<int>(s->label.size()));
  }
}

using IdleWork = FeatureTest;

// Follows one document through two versions. Opening it replaces no analysis; changing it leaves
// the old analysis behind as idle work; a request in between must be answered without that work
// being done first; one idle step then clears it.
TEST_F(IdleWork, AnAnalysisReplacedIsLetGoWhenIdleAndNotBefore) {
  int answers = 0;
  // Counts the calls of the output callback whatever they carry, so what the server sends of its
  // own accord counts as well. That is why the request below is measured against the count just
  // before it and not against a fixed number.
  Server server([&](std::span<const std::string_view>) { ++answers; });
  server.handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");
  server.handle(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  const std::string uri = "file:///work/idle.RZL";
  server.handle(Json{{"jsonrpc", "2.0"},
                     {"method", "textDocument/didOpen"},
                     {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", std::string(HEAD) + "ENDMODULE\n"}}}}}}
                    .dump());
  // The expectation after this is about a finished compile, so the pending one is carried out here
  // and not left to the passing of time.
  server.flush();
  EXPECT_FALSE(server.has_idle_work()) << "the first compile replaces nothing";
  // A content change with a text and no range replaces the whole document in the protocol, so
  // version 2 is given in full.
  server.handle(Json{{"jsonrpc", "2.0"},
                     {"method", "textDocument/didChange"},
                     {"params", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                 {"contentChanges", {{{"text", std::string(HEAD) + "  p := p;\nENDMODULE\n"}}}}}}}
                    .dump());
  server.flush();
  EXPECT_TRUE(server.has_idle_work()) << "the analysis of version 1 waits for idle time";
  // A request meanwhile is answered from the new analysis.
  const int before = answers;
  // This text repeats the value of uri by hand, since a raw string can't take it in; the two have
  // to be changed together.
  server.handle(R"({"jsonrpc":"2.0","id":2,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file:///work/idle.RZL"}}})");
  EXPECT_EQ(answers, before + 1);
  // One step is enough for the one analysis replaced. The false it returns agrees with
  // has_idle_work on the next line: nothing is left for another step.
  EXPECT_FALSE(server.idle_step());
  EXPECT_FALSE(server.has_idle_work());
}

using Outline = FeatureTest;

TEST_F(Outline, TheModuleHoldsItsNames) {
  const auto a = analyse_marked(
      "GEOMETRY MODULE «feat»(FLOAT r := 10; VAR INT n);\n"
      "CONSTANT FLOAT half = 0.5;\nVECTOR p;\nBEGINMODULE\n"
      "  ARC_1POS(#1, p, r);\ndone: ;\nENDMODULE\n");
  const std::vector<Symbol> s = outline(*a);
  // The module is the single symbol at the top and its names are its children. Asserted, because
  // s[0] is read from here on.
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].name, "feat");
  EXPECT_EQ(s[0].kind, SymbolKind::module);
  // The selection is the name alone, the range below the whole module.
  EXPECT_EQ(s[0].selection, marks.spans.at(0));
  EXPECT_EQ(s[0].range, (Span{1, 1, 8, 1})) << "to the end of the text, past its last line end";
  // The detail is the header set out anew, not copied from the text: the default written 10 reads
  // 10.0 because r is a FLOAT.
  EXPECT_TRUE(contains(s[0].detail, "GEOMETRY MODULE feat(FLOAT r := 10.0; VAR INT n)")) << s[0].detail;
  std::map<std::string, SymbolKind> kinds;
  for (const Symbol& c : s[0].children) kinds[c.name] = c.kind;
  // Comparing whole maps also rules out further children: the identity #1 of the ARC_1POS
  // statement is not in the outline. The order of the children is not checked, as the map sorts
  // them by name.
  EXPECT_EQ(kinds, (std::map<std::string, SymbolKind>{{"r", SymbolKind::parameter},
                                                      {"n", SymbolKind::parameter},
                                                      {"half", SymbolKind::constant},
                                                      {"p", SymbolKind::variable},
                                                      {"done", SymbolKind::label}}));
}

// outline_is tells whether an analysis would give the outline already sent, which spares building
// and sending it again. Said too often, an outline goes stale; said too seldom, the work is merely
// done for nothing. The table therefore has one small change for each thing the outline shows.
TEST_F(Outline, TheSameOutlineIsToldWithoutBuildingIt) {
  const std::string base =
      "GEOMETRY MODULE feat(FLOAT r := 10 > \"Radius\"; VAR INT n);\n"
      "CONSTANT FLOAT half = 0.5;\nVECTOR p, q;\nBEGINMODULE\n"
      "  ARC_1POS(#1, p, r);\ndone: ;\nENDMODULE\n";
  // Replaces the first occurrence. If from is not in base, find gives npos and replace throws
  // std::out_of_range, so a mistyped case can't slip through as the unchanged text.
  const auto swapped = [&](const std::string& from, const std::string& to) {
    std::string t = base;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    std::string text;
    bool same;
  };
  // An edit within the body leaves the outline the same as long as it moves nothing the outline
  // shows. The two such cases stay within the ARC_1POS line and add no line, so the label and the
  // end of the module keep their places. The extra blank in "VECTOR  p, q" changes no name but
  // moves the columns of both.
  const Case cases[] = {
      {base, true},
      {swapped("  ARC_1POS(#1, p, r);", "  ARC_1POS(#1, q, r);"), true},   // the body alone
      {swapped("  ARC_1POS", "   ARC_1POS"), true},
      {swapped("VECTOR p, q", "VECTOR p, qq"), false},                   // a name
      {swapped("VECTOR p, q", "VECTOR p"), false},                       // one name fewer
      {swapped("VECTOR p, q", "VECTOR p, q, s"), false},                 // one more
      {swapped("VECTOR p, q", "FLOAT p, q"), false},                     // a type
      {swapped("VECTOR p, q", "VECTOR  p, q"), false},                   // a place
      {swapped("= 0.5", "= 0.25"), false},                               // a constant's value
      {swapped(":= 10", ":= 12"), false},                                // a default
      {swapped("Radius", "Radiu"), false},                               // a prompt
      {swapped("VAR INT n", "INT n"), false},
      {swapped("done:", "fin:"), false},                                 // a label
      {swapped("MODULE feat", "MODULE fest"), false},                    // the module's name
      {swapped("GEOMETRY", "DRAWING"), false},                           // its header
      {swapped("ENDMODULE\n", "ENDMODULE\n\n"), false},                  // where the text ends
      {"CONSTANT FLOAT half = 0.5;\nVECTOR p, q;\n", false},             // no module header
  };
  // Stands for the outline a client was given earlier; the texts of the cases are compared with
  // it.
  const std::vector<Symbol> sent = outline(*analyse(base, 1, 0));
  for (const Case& c : cases) {
    const auto a = analyse(c.text, 1, 0);
    EXPECT_EQ(outline_is(*a, sent), c.same) << c.text;
    // This compares the full outlines, so a wrong entry in the column of expected answers shows up
    // too, and not just a fault of the quick comparison.
    EXPECT_EQ(outline(*a) == sent, c.same) << c.text;  // the outline itself agrees
    // A text must recognise its own outline, even one that differs from base or has no module
    // header.
    EXPECT_TRUE(outline_is(*a, outline(*a))) << c.text;
  }
  // A text that is hardly a module.
  const auto headless = analyse("VECTOR p, q;\n", 1, 0);
  const std::vector<Symbol> names = outline(*headless);
  // names[0] is copied below, which needs at least one symbol.
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(outline_is(*headless, names));
  // The same symbols with one more at the end: a comparison that stopped at the end of the
  // analysis's own names would call it equal.
  std::vector<Symbol> more = names;
  more.push_back(names[0]);
  EXPECT_FALSE(outline_is(*headless, more));
  EXPECT_FALSE(outline_is(*headless, {}));
  EXPECT_FALSE(outline_is(*headless, sent));
  // The other way round from the line above: a full module asked about the list of a text without
  // a header.
  EXPECT_FALSE(outline_is(*analyse(base, 1, 0), names));
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

using Problems = FeatureTest;

TEST_F(Problems, WhereParsingResumedGoesWithTheErrorItFollows) {
  // raduis is undeclared; the 2 is no operator, and the statement is
  // skipped to the ';', where parsing resumes.
  const auto a = analyse_marked(
      "GEOMETRY MODULE m(FLOAT radius);\nFLOAT x;\nBEGINMODULE\n"
      "  x := «raduis» «2» «;»\n  x := 1;\nENDMODULE\n");
  // With false the place where parsing resumed is attached to an error as a related place; with
  // true, further down, it is a problem of its own.
  const std::vector<Problem> p = problems(*a, false);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].span, marks.spans.at(0)) << show(p[0].span);
  EXPECT_EQ(p[0].message, "Undeclared identifier raduis");
  // Its notes (the name meant) but not where parsing resumed.
  for (const RelatedPlace& r : p[0].related) EXPECT_NE(r.message, "Parsing resumed here");
  // The resumption belongs to this second error, the one that made the parser skip ahead, and not
  // to the undeclared name before it on the same line.
  EXPECT_EQ(p[1].span, marks.spans.at(1)) << show(p[1].span);
  EXPECT_EQ(p[1].severity, ProblemSeverity::error);
  ASSERT_FALSE(p[1].related.empty());
  // It is added after whatever notes the error has of its own, hence back().
  EXPECT_EQ(p[1].related.back().message, "Parsing resumed here");
  EXPECT_EQ(p[1].related.back().span, marks.spans.at(2)) << show(p[1].related.back().span);
  // As hints of their own when asked for, in log order.
  const std::vector<Problem> hints = problems(*a, true);
  // The two errors as before and the resumption as the third.
  ASSERT_EQ(hints.size(), 3u);
  // The note has moved out of the error into the hint, so the error has one related place fewer
  // and the same fact is not told twice.
  EXPECT_EQ(hints[1].related.size(), p[1].related.size() - 1);
  EXPECT_EQ(hints[2].code, "AN9991");
  EXPECT_EQ(hints[2].severity, ProblemSeverity::hint);
  EXPECT_EQ(hints[2].span, marks.spans.at(2));
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

using Keywords = FeatureTest;

// One blank between words and none at the ends. An empty list gives "", which is how PLACES writes
// a place that allows no keyword.
std::string joined(const std::vector<std::string_view>& words) {
  std::string s;
  for (const std::string_view w : words) {
    if (!s.empty()) s += ' ';
    s += w;
  }
  return s;
}

// Each place of the grammar with exactly the keywords it allows.
struct Place {
  // The source up to the cursor.
  const char* text;
  // Separated by single blanks and in the order keywords_at gives them, since the joined strings
  // are compared whole.
  const char* keywords;
};
// The cursor is at the very end of each text, so the answer rests on what stands before it. A word
// begun there does not narrow it: after "EN" the words are IF FOR GOTO ENDMODULE, as on an empty
// line. Open blocks count: ELIF and ELSE are allowed in an IF or ELIF branch, gone after ELSE, and
// ENDIF gives way to ENDMODULE once the block is closed.
const Place PLACES[] = {
    {"$", "LOCAL GLOBAL BASIC MACRO GEOMETRY DRAWING MODULE"},
    {"GLOBAL $", "GEOMETRY DRAWING MODULE"},
    {"MACRO DRAWING $", "MODULE"},
    {"GEOMETRY MODULE $", ""},
    {"GEOMETRY MODULE m($", "VAR INT FLOAT STRING VECTOR REF FILE"},
    {"GEOMETRY MODULE m(VAR $", "INT FLOAT STRING VECTOR REF FILE"},
    {"GEOMETRY MODULE m(FLOAT r := $", ""},
    {"GEOMETRY MODULE m(FLOAT r := 1; $", "VAR INT FLOAT STRING VECTOR REF FILE"},
    {"GEOMETRY MODULE m();\n$", "CONSTANT INT FLOAT STRING VECTOR REF FILE BEGINMODULE"},
    {"GEOMETRY MODULE m();\nCONSTANT $", "INT FLOAT STRING VECTOR REF FILE"},
    {"GEOMETRY MODULE m();\nCONSTANT INT k = $", ""},
    {"GEOMETRY MODULE m();\nFLOAT x;\n  $", "CONSTANT INT FLOAT STRING VECTOR REF FILE BEGINMODULE"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  $", "IF FOR GOTO ENDMODULE"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  x := 1;\n  EN$", "IF FOR GOTO ENDMODULE"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  x := $", ""},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  IF $", "NOT"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  IF x > 1 $", "AND OR THEN"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  IF x > 1 AND $", "NOT"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  IF x > $", ""},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  IF x > 1 THEN\n    $", "IF FOR GOTO ELIF ELSE ENDIF"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  IF x > 1 THEN\n    x := 1;\n  ELIF x < 0 THEN\n    $",
     "IF FOR GOTO ELIF ELSE ENDIF"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  IF x > 1 THEN\n  ELSE\n    $", "IF FOR GOTO ENDIF"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  IF x > 1 THEN\n  ENDIF;\n  $", "IF FOR GOTO ENDMODULE"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  FOR i := 1 $", "TO"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  FOR i := 1 TO 3 $", "STEP DO"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  FOR i := 1 TO 3 STEP 1 $", "DO"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  FOR i := 1 TO 3 DO\n    IF x > 1 THEN ENDIF;\n    $",
     "IF FOR GOTO ENDFOR"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  done: $", "IF FOR GOTO ENDMODULE"},
    {"GEOMETRY MODULE m();\nBEGINMODULE\n  ARC_1POS(#1, VEC(0, 0, 0), 1 : $", ""},
    {"GEOMETRY MODULE m();\nBEGINMODULE\nENDMODULE\n$", ""},
};

TEST_F(Keywords, TheGrammarAllowsAtEachPlace) {
  for (const Place& p : PLACES) {
    const auto a = analyse_marked(p.text);
    EXPECT_EQ(joined(keywords_at(*a, marks.cursor)), p.keywords) << p.text;
  }
}

// Checks the grammar against the scanner's table in both directions. A keyword added to
// AS_KEYWORDS therefore needs a row in PLACES where it is allowed, or the last loop fails.
TEST_F(Keywords, EveryOfferedWordIsInTheScannersTableAndEveryEntryIsOffered) {
  std::set<std::string_view> offered;
  for (const Place& p : PLACES) {
    const auto a = analyse_marked(p.text);
    for (const std::string_view w : keywords_at(*a, marks.cursor)) {
      // TK_IDENT is what as_keyword_kind gives for a word that is not in the table.
      EXPECT_NE(as_keyword_kind(w), TK_IDENT) << w << " is no keyword";
      // These views are read after the analysis of this round is gone, so the words keywords_at
      // returns must not lie in the analysis.
      offered.insert(w);
    }
  }
  for (const Keyword& k : AS_KEYWORDS) EXPECT_TRUE(offered.count(k.name)) << k.name << " is offered nowhere";
}

// The keywords at places asked in any order over one analysis (which
// follows the grammar on from places kept by earlier requests) are those
// of a fresh analysis asked at that place alone.
TEST_F(Keywords, PlacesKeptAlongTheTextGiveWhatAWalkFromTheTopGives) {
  std::string text = "GEOMETRY MODULE m(INT n);\nFLOAT x;\nBEGINMODULE\n";
  // Three rounds make one block of nine lines: an IF with an ELSE (five), a FOR (three) and a bare
  // assignment (one). With 300 rounds the blocks stand a hundred times, so the allowed keywords
  // change again and again along the text.
  for (int i = 0; i < 300; ++i) {
    text += i % 3 == 0 ? "  IF x > 1 THEN\n    x := 2; ! note\n  ELSE\n" : i % 3 == 1 ? "  FOR n := 1 TO 3 DO\n" : "";
    text += "    x := x + " + std::to_string(i) + ";\n";
    text += i % 3 == 0 ? "  ENDIF;\n" : i % 3 == 1 ? "  ENDFOR;\n" : "";
  }
  text += "ENDMODULE\n";
  const auto shared = analyse(text, 1, 0);
  // The walk through the grammar should meet a well-formed text here; an error would have the test
  // compare how parsing recovers.
  ASSERT_TRUE(shared->outcome.diagnostics.empty());
  // Comments aside, a block of nine lines has 39 tokens (18, 15 and 6), so the loop makes 3900. A
  // shorter text could pass without a second place being kept.
  ASSERT_GT(shared->tokens.size(), 3000u);  // several places kept apart
  const auto lines = static_cast<std::int32_t>(shared->compiled_lines.size());
  // Far places first, then back towards the top, then forward in steps.
  std::vector<CompilerPos> places;
  for (std::int32_t l = lines; l > 3; l -= 97) places.push_back({l, 5});
  for (std::int32_t l = 4; l <= lines; l += 61) places.push_back({l, 3});
  for (const CompilerPos& p : places) {
    // Made anew for each place, so it has nothing kept from an earlier request, while shared has
    // been asked about the places before this one.
    const auto fresh = analyse(text, 1, 0);
    EXPECT_EQ(joined(keywords_at(*shared, p)), joined(keywords_at(*fresh, p))) << "line " << p.line;
  }
}

TEST_F(Keywords, CompletionOffersThemWithTheNames) {
  const auto a = analyse_marked("GEOMETRY MODULE m();\nFLOAT x;\nBEGINMODULE\n  $\nENDMODULE\n");
  std::set<std::string> keywords;
  for (const CompletionItem& i : completion(*a, marks.cursor).items) {
    // The list also holds the names that fit here, so the kinds are sorted out first. What remains
    // is the set that PLACES gives for the start of a statement in the body.
    if (i.kind == CompletionKind::keyword) keywords.insert(i.label);
  }
  EXPECT_EQ(keywords, (std::set<std::string>{"IF", "FOR", "GOTO", "ENDMODULE"}));
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

using NamedParameterHovers = FeatureTest;

// A named parameter's hover is put together from its type, what it sets, the routines that take it
// and the kinds of module it is allowed in. The spelling in the source doesn't matter: level is
// shown as LEVEL.
TEST_F(NamedParameterHovers, TellTypeWhatTheySetAndWhoTakesThem) {
  struct Case {
    const char* statement;
    std::vector<std::string> shows;
  };
  // PEN is taken so widely that the hover uses a phrase for its routines, while LDASHL, which
  // concerns lines, has them named one by one.
  const Case cases[] = {
      {"  ARC_1POS(#1, p, r : «P$EN» = 2);\n",
       {"PEN = INT", "sets the pen", "every routine that takes named parameters", "DRAWING and GEOMETRY"}},
      {"  LIN_FREE(#1, p, p : «LD$ASHL» = 2);\n",
       {"LDASHL = FLOAT", "dash length of a line", "LIN_FREE", "LIN_ANG", "PART", "SET_BASIC"}},
      {"  SET(«le$vel» = 2);\n", {"LEVEL = INT", "the level"}},
  };
  for (const Case& c : cases) {
    const auto a = analyse_marked(std::string("GEOMETRY MODULE m(FLOAT r);\nVECTOR p;\nBEGINMODULE\n") +
                                  c.statement + "ENDMODULE\n");
    const auto h = hover(*a, marks.cursor);
    ASSERT_TRUE(h) << c.statement;
    for (const std::string& part : c.shows) EXPECT_TRUE(contains(h->markdown, part)) << c.statement << h->markdown;
    // These two names next to each other would come from a written-out list of routines: PEN has
    // its phrase instead, and LDASHL is no parameter for an arc.
    EXPECT_FALSE(contains(h->markdown, "LIN_FREE, ARC_1POS")) << h->markdown;
    ASSERT_TRUE(h->range);
    // The name alone, without the '=' and the value.
    EXPECT_EQ(*h->range, marks.spans.at(0));
  }
  // Refused in a GEOMETRY module, which the hover says.
  auto a = analyse_marked("DRAWING MODULE d();\nBEGINMODULE\n  TEXT(#1, VEC(0, 0), 0, \"t\" : TSI$ZE = 3.5);\nENDMODULE\n");
  auto h = hover(*a, marks.cursor);
  ASSERT_TRUE(h);
  EXPECT_TRUE(contains(h->markdown, "DRAWING modules only")) << h->markdown;
  EXPECT_TRUE(contains(h->markdown, "TEXT")) << h->markdown;
  // A variable spelt like one, as a value or outside a call, is the variable.
  a = analyse_marked("GEOMETRY MODULE m();\nINT pen;\nBEGINMODULE\n  SET(PEN = p$en);\n  p$en := 1;\nENDMODULE\n");
  h = hover(*a, marks.cursor);
  ASSERT_TRUE(h);
  EXPECT_TRUE(contains(h->markdown, "INT pen")) << h->markdown;
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

using Structure = FeatureTest;

// The five marks are, in order, the declaration, the target of an assignment, two values in an
// argument list and the variable of a FOR, which the loop writes.
TEST_F(Structure, HighlightsTellWritesFromReads) {
  const auto a = analyse_marked(
      "GEOMETRY MODULE m();\nFLOAT «w»;\nVECTOR p;\nBEGINMODULE\n"
      "  «W» := 2; p := VEC(«$w», «w» * 2, 0);\n  FOR «w» := 1 TO 3 DO ENDFOR;\nENDMODULE\n");
  const std::vector<Highlight> h = highlights(*a, marks.cursor);
  // One kind for each mark, in text order. The declaration is neither a read nor a write and so
  // has the neutral kind.
  const std::vector<HighlightKind> kinds{HighlightKind::text, HighlightKind::write, HighlightKind::read,
                                         HighlightKind::read, HighlightKind::write};
  // The loop uses one index for h, kinds and marks.spans, so the sizes have to agree first.
  ASSERT_EQ(h.size(), kinds.size());
  for (std::size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(h[i].span, marks.spans[i]) << i << " " << show(h[i].span);
    EXPECT_EQ(h[i].kind, kinds[i]) << i;
  }
  // Nothing for a routine or a keyword.
  const auto b = analyse_marked("GEOMETRY MODULE m();\nVECTOR p;\nBEGINMODULE\n  p := V$EC(0, 0, 0);\nENDMODULE\n");
  // marks now describes the text of b, analysed last, so the cursor is the one in VEC.
  EXPECT_TRUE(highlights(*b, marks.cursor).empty());
}

TEST_F(Structure, FoldsOfTheBlocksAndCommentRuns) {
  const auto a = analyse_marked(
      "GEOMETRY MODULE m(FLOAT r;\n"     // 1  parameters 1-2
      "  INT n);\n"                      // 2
      "! two lines\n"                    // 3  comments 3-4
      "! of comment\n"                   // 4
      "FLOAT x;\n"                       // 5  declarations 5-6
      "INT i;\n"                         // 6
      "BEGINMODULE\n"                    // 7  body 7-16
      "  IF r > 0 THEN\n"                // 8  IF branch 8-9
      "    x := 1;\n"                    // 9
      "  ELIF r < 0 THEN\n"              // 10 ELIF branch 10-11
      "    x := 2;\n"                    // 11
      "  ELSE x := 3;\n"                 // 12 (ELSE on one line: no fold)
      "  ENDIF;\n"                       // 13
      "  FOR i := 1 TO n DO\n"           // 14 FOR 14-15
      "    x := x + 1;\n"                // 15
      "  ENDFOR;\n"                      // 16
      "  ! one comment line\n"           // 17
      "ENDMODULE\n");                    // 18
  const std::vector<Fold> f = folds(*a);
  const std::vector<Fold> want{{1, 2, false}, {3, 4, true}, {5, 6, false}, {7, 17, false},
                               {8, 9, false}, {10, 11, false}, {14, 15, false}};
  EXPECT_EQ(f, want);
}

TEST_F(Structure, SelectionGrowsFromTheWordToTheText) {
  const auto a = analyse_marked(
      "GEOMETRY MODULE m(FLOAT r);\nVECTOR p;\n"
      "«BEGINMODULE\n"
      "  «IF r > 0 THEN\n"
      "    «p := VEC«(1, «$r», 2)»;»\n"
      "  ENDIF»;\n"
      "ENDMODULE»\n");
  // There is no step for VEC with its arguments: from the parentheses the selection goes straight
  // to the assignment with its ';'.
  const std::vector<Span> chain = selection_ranges(*a, marks.cursor);
  // Innermost first, as the marks close: r, the parentheses, the
  // assignment, the IF block (the IF statement then adds its ';'), the
  // body, the text.
  ASSERT_GE(chain.size(), 7u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(chain[i], marks.spans[i]) << i << " " << show(chain[i]);
  EXPECT_EQ(chain[4], (Span{4, 3, 6, 9})) << show(chain[4]);
  // The unmarked step shifts the index: the fifth mark, the body, is the sixth step.
  EXPECT_EQ(chain[5], marks.spans[4]) << show(chain[5]);
  // The protocol has each selection range lie within its parent. Columns are compared only where
  // the lines are equal, since a later column on an earlier line is still earlier. Equal spans
  // pass.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const Span& in = chain[i - 1];
    const Span& out = chain[i];
    EXPECT_TRUE((out.line < in.line || (out.line == in.line && out.column <= in.column)) &&
                (out.end_line > in.end_line || (out.end_line == in.end_line && out.end_column >= in.end_column)))
        << show(out) << " does not hold " << show(in);
  }
  EXPECT_EQ(chain.back(), (Span{1, 1, 8, 1}));
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

using Rename = FeatureTest;

// `text` with every span replaced by `with` (spans on one line each, in
// text order, ASCII text).
std::string apply(const Analysis& a, std::string text, const std::vector<Span>& spans, const std::string& with) {
  // From the last span to the first: the offsets come from the analysis of the unchanged text, and
  // a replacement of another length would shift whatever follows it.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    const std::size_t at = offset_of(a, {it->line, it->column});
    // The difference of the columns is a number of bytes only because the span lies on one line
    // and the text is ASCII.
    text.replace(at, static_cast<std::size_t>(it->end_column - it->column), with);
  }
  return text;
}

// Compiles text and returns its object code. An error is reported as a failure but doesn't end the
// test, so the caller may get an object that is empty or partial; it compares the sizes before the
// bytes.
std::vector<std::uint8_t> object_of(const std::string& text) {
  CompileOptions options;
  options.want_object = true;
  Outcome out;
  compile_text(text, options, out);
  EXPECT_EQ(out.error_count, 0) << text;
  return out.object;
}

TEST_F(Rename, EveryPlaceAndTheObjectDiffersOnlyInTheName) {
  const char* const text =
      "GEOMETRY MODULE m(FLOAT «width» := 2);\n"
      "FLOAT x;\n"
      "BEGINMODULE\n"
      "  x := «WIDTH» * 2; ! width in a comment\n"
      "  IF x > «Wid$th» THEN GOTO done; ENDIF;\n"
      "  LIN_FREE(#1, VEC(0, 0, 0), VEC(«width», x, 0));\n"
      "done: ;\n"
      "ENDMODULE\n";
  const auto a = analyse_marked(text);
  const RenameTarget t = prepare_rename(*a, marks.cursor);
  ASSERT_TRUE(t.span);
  // The marks count from 0, so this is the third, the one with the cursor in it.
  EXPECT_EQ(*t.span, marks.spans.at(2));
  // Spelt as it stands at the cursor, not as the declaration has it ("width").
  EXPECT_EQ(t.placeholder, "Width");
  // The symbol list is a tree ordered by name: a new name that sorts among
  // the others as the old one did keeps its shape, so that only the
  // name's own bytes differ.
  const RenameEdits r = rename(*a, marks.cursor, "wadth");
  EXPECT_EQ(r.refusal, "");
  // The declaration and the uses in their various spellings, in text order, which apply relies on.
  // The word in the comment is not among them.
  EXPECT_EQ(r.spans, marks.spans);
  const std::string renamed = apply(*a, marks.text, r.spans, "wadth");
  EXPECT_NE(renamed.find("! width in a comment"), std::string::npos);
  // Same object, once the old name's bytes are read as the new one's.
  std::vector<std::uint8_t> before = object_of(marks.text);
  const std::vector<std::uint8_t> after = object_of(renamed);
  // The new name is as long as the old, so the objects must be equally long. std::mismatch below
  // also needs this, as it takes no end for the second range.
  ASSERT_EQ(before.size(), after.size());
  const std::string from = "width";
  int replaced = 0;
  // Written as a sum on the left because the sizes are unsigned: before.size() - from.size() would
  // wrap round for an object shorter than the name.
  for (std::size_t i = 0; i + from.size() <= before.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < from.size() && match; ++k) {
      // Compared without case, so the name is found in whichever spelling the object has it.
      match = lang_fold(before[i + k]) == lang_fold(static_cast<std::uint8_t>(from[k]));
    }
    if (!match) continue;
    // Takes over the new name's bytes, so whatever still differs after the loop is a change other
    // than the name.
    for (std::size_t k = 0; k < from.size(); ++k) before[i + k] = after[i + k];
    // Copying alone would hide a place the rename had missed, since the two objects would simply
    // agree there. The second letter shows that the new name has arrived: i in width, a in wadth.
    EXPECT_EQ(lang_fold(after[i + 1]), lang_fold('a'));
    ++replaced;
  }
  // Without a single find the loop would have checked nothing about the name.
  EXPECT_GT(replaced, 0);
  const auto differs = std::mismatch(before.begin(), before.end(), after.begin());
  EXPECT_TRUE(differs.first == before.end()) << "first difference at byte " << (differs.first - before.begin());
}

TEST_F(Rename, LabelsIdentitiesAndRefusals) {
  const char* const text =
      "GEOMETRY MODULE m(FLOAT r);\nFLOAT x;\nCONSTANT INT k = 1;\nVECTOR p;\nBEGINMODULE\n"
      "  LIN_FREE(#1, VEC(0, 0, 0), VEC(1, 0, 0));\n"
      "  PART(#2, other(#1));\n"
      "  GOTO done;\n"
      "done: p := VEC(r, x, PI);\n"
      "ENDMODULE\n";
  // The text has no marks; the cases give places by line and column, so a change to the text means
  // counting them again.
  const auto a = analyse_marked(text);
  struct Case {
    CompilerPos at;
    const char* new_name;
    const char* refusal;  // "" when renamed
    // The number of spans to be edited; a refused rename gives none.
    std::size_t places;
  };
  const Case cases[] = {
      {{8, 8}, "finish", "", 2},                                      // the label
      {{6, 13}, "#7", "", 2},                                         // #1 and where PART uses it
      {{6, 13}, "#2", "#2 is already used on line 7", 0},
      {{6, 13}, "#x", "#x is no statement identity (#1 to #32675)", 0},
      {{9, 16}, "y", "", 2},                                          // r
      {{9, 16}, "x", "x is already declared on line 2", 0},
      {{9, 16}, "K", "K is already declared on line 3", 0},
      {{9, 16}, "ENDIF", "ENDIF is a reserved word", 0},
      {{9, 16}, "sin", "sin is the name of a built-in routine or variable", 0},
      {{9, 16}, "2r", "2r is no name (a letter, then letters, digits and _, at most 32)", 0},
      {{9, 12}, "q", "VEC is built in and cannot be renamed", 0},
      {{9, 22}, "q", "PI is built in and cannot be renamed", 0},
      {{8, 3}, "q", "There is no name to rename here", 0},        // GOTO
  };
  for (const Case& c : cases) {
    const RenameEdits r = rename(*a, c.at, c.new_name);
    EXPECT_EQ(r.refusal, c.refusal) << c.at.line << ":" << c.at.column << " " << c.new_name;
    EXPECT_EQ(r.spans.size(), c.places) << c.at.line << ":" << c.at.column << " " << c.new_name;
  }
  // prepareRename refuses a built-in name with the reason, and gives
  // nothing on a keyword.
  EXPECT_EQ(prepare_rename(*a, {9, 12}).refusal, "VEC is built in and cannot be renamed");
  // Neither a span nor a reason, whereas rename at this same place answers with "There is no name
  // to rename here".
  const RenameTarget keyword = prepare_rename(*a, {8, 3});
  EXPECT_FALSE(keyword.span);
  EXPECT_EQ(keyword.refusal, "");
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

using SemanticTokens = FeatureTest;

TEST_F(SemanticTokens, EveryKindWithItsModifiers) {
  const auto a = analyse_marked(
      "GEOMETRY MODULE m(FLOAT r := 2);\n"                        // 1
      "CONSTANT INT k = 3;\n"                                     // 2
      "VECTOR p; FLOAT cos;\n"                                    // 3
      "BEGINMODULE\n"                                             // 4
      "  p := VEC(r, k * PI, 1.5); ! note\n"                      // 5
      "  LIN_FREE(#1, p, p : PEN = k);\n"                         // 6
      "  PART(#2, other(#1, \"s\") : LEVEL = 1);\n"               // 7
      "  cos := SIN(q);\n"                                        // 8
      "  GOTO done;\n"                                            // 9
      "done: ;\n"                                                 // 10
      "ENDMODULE\n");
  const std::vector<SemanticToken> got = semantic_tokens(*a);
  // Finds the token that begins exactly at the place, or gives nullptr; a place inside a token is
  // not found. The pointer is into got, which is const and lives to the end of the test.
  const auto token = [&](std::int32_t line, std::int32_t column) -> const SemanticToken* {
    for (const SemanticToken& t : got) {
      if (t.line == line && t.column == column) return &t;
    }
    return nullptr;
  };
  struct Case {
    std::int32_t line, column, length;
    TokenType type;
    std::uint32_t modifiers;
  };
  const Case cases[] = {
      {1, 1, 8, TokenType::keyword, 0},
      {1, 17, 1, TokenType::module, TOKEN_DECLARATION},
      {1, 25, 1, TokenType::parameter, TOKEN_DECLARATION},
      {1, 30, 1, TokenType::number, 0},
      {2, 14, 1, TokenType::constant, TOKEN_DECLARATION | TOKEN_READONLY},
      {3, 17, 3, TokenType::variable, TOKEN_DECLARATION},   // cos: a variable here
      {5, 8, 3, TokenType::function, TOKEN_DEFAULT_LIBRARY},
      {5, 12, 1, TokenType::parameter, 0},
      {5, 15, 1, TokenType::constant, TOKEN_READONLY},
      {5, 19, 2, TokenType::variable, TOKEN_DEFAULT_LIBRARY | TOKEN_READONLY},  // PI
      {5, 29, 6, TokenType::comment, 0},
      {6, 3, 8, TokenType::procedure, TOKEN_DEFAULT_LIBRARY | TOKEN_GEOMETRIC},
      {6, 12, 2, TokenType::identity, TOKEN_DECLARATION},
      {6, 23, 3, TokenType::named_parameter, TOKEN_DEFAULT_LIBRARY},
      {7, 3, 4, TokenType::procedure, TOKEN_DEFAULT_LIBRARY | TOKEN_GEOMETRIC},
      {7, 12, 5, TokenType::module, 0},
      {7, 18, 2, TokenType::identity, 0},
      {7, 22, 3, TokenType::string, 0},
      {7, 29, 5, TokenType::named_parameter, TOKEN_DEFAULT_LIBRARY},
      {8, 3, 3, TokenType::variable, 0},
      {9, 8, 4, TokenType::label, 0},
      {10, 1, 4, TokenType::label, TOKEN_DECLARATION},
  };
  for (const Case& c : cases) {
    const SemanticToken* t = token(c.line, c.column);
    // A missing token ends the test here, before t is read.
    ASSERT_NE(t, nullptr) << c.line << ":" << c.column;
    EXPECT_EQ(t->length, c.length) << c.line << ":" << c.column;
    EXPECT_EQ(t->type, c.type) << c.line << ":" << c.column;
    EXPECT_EQ(t->modifiers, c.modifiers) << c.line << ":" << c.column;
  }
  EXPECT_EQ(token(8, 14), nullptr);  // q: declared nowhere
  // In text order; a range gives the same tokens for its lines.
  for (std::size_t i = 1; i < got.size(); ++i) {
    // Strictly increasing, so no two tokens begin at one place. The protocol sends a token as its
    // distance from the one before, which needs this order.
    EXPECT_TRUE(got[i - 1].line < got[i].line || (got[i - 1].line == got[i].line && got[i - 1].column < got[i].column));
  }
  std::vector<SemanticToken> lines_6_7;
  for (const SemanticToken& t : got) {
    if (t.line == 6 || t.line == 7) lines_6_7.push_back(t);
  }
  // Both lines are included. The range has to give the same kinds as the full answer, though the
  // declarations that decide them (p and k) stand above it.
  EXPECT_EQ(semantic_tokens(*a, 6, 7), lines_6_7);
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

using CodeActions = FeatureTest;

TEST_F(CodeActions, DeclareWithTheTypeOfTheValue) {
  struct Case {
    const char* statement;
    const char* title;
  };
  // The type follows from the value assigned: one FLOAT makes the product a FLOAT, and a routine
  // or a variable gives its own type. A string also gets its length, with a doubled quote counted
  // as one character: "a""bc" holds a, a quote, b and c, hence x*4.
  const Case cases[] = {
      {"  x := 1;\n", "Declare INT x"},
      {"  x := 1.5 * 2;\n", "Declare FLOAT x"},
      {"  x := \"a\"\"bc\";\n", "Declare STRING x*4"},
      {"  x := VEC(1, 2, 3);\n", "Declare VECTOR x"},
      {"  x := p;\n", "Declare VECTOR x"},
      {"  x := SIN(1) + 2;\n", "Declare FLOAT x"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("GEOMETRY MODULE m();\nVECTOR p;\nBEGINMODULE\n") + c.statement + "ENDMODULE\n";
    const auto a = analyse_marked(text);
    const std::vector<CodeFix> fixes = code_fixes(*a, 4, 4, false);
    ASSERT_EQ(fixes.size(), 1u) << c.statement;
    EXPECT_EQ(fixes[0].title, c.title);
    EXPECT_FALSE(fixes[0].preferred);
    ASSERT_EQ(fixes[0].edits.size(), 1u);
    // An empty span, so the edit inserts and replaces nothing.
    EXPECT_EQ(fixes[0].edits[0].span, (Span{3, 1, 3, 1}));  // before BEGINMODULE
    // Applied, the module compiles.
    std::string fixed = text;
    // With a single edit the offset, taken from the original text, still holds.
    fixed.insert(offset_of(*a, {3, 1}), fixes[0].edits[0].text);
    EXPECT_TRUE(analyse(fixed, 2, 0)->outcome.diagnostics.empty()) << fixed;
  }
  // Outside the lines asked for: nothing.
  const auto a = analyse_marked("GEOMETRY MODULE m();\nBEGINMODULE\n  x := 1;\nENDMODULE\n");
  EXPECT_TRUE(code_fixes(*a, 1, 2, false).empty());
}

TEST_F(CodeActions, TheCompilersFixesAreQuickFixes) {
  const std::string text =
      "GEOMETRY MODULE m(FLOAT radius);\nFLOAT y;\nBEGINMODULE\n  y := 2\n  y := radius;\nENDMODULE\n";
  const auto a = analyse_marked(text);
  const std::vector<CodeFix> fixes = code_fixes(*a, 1, 10, false);
  ASSERT_FALSE(fixes.empty());
  const CodeFix& f = fixes[0];
  EXPECT_TRUE(f.preferred);
  EXPECT_EQ(f.title, "Insert ;");
  const std::vector<Problem> p = problems(*a, false);
  // problem is an index into the list that problems gives, which ties the fix to the message it
  // repairs.
  ASSERT_LT(f.problem, p.size());
  EXPECT_EQ(p[f.problem].code, a->outcome.diagnostics[0].code);
  std::string fixed = text;
  // Last edit first, so that the offsets of the edits before it, counted in the unchanged text,
  // still hold.
  for (auto it = f.edits.rbegin(); it != f.edits.rend(); ++it) {
    const std::size_t b = offset_of(*a, {it->span.line, it->span.column});
    fixed.replace(b, offset_of(*a, {it->span.end_line, it->span.end_column}) - b, it->text);
  }
  EXPECT_TRUE(analyse(fixed, 2, 0)->outcome.diagnostics.empty()) << fixed;
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

using WarningActions = FeatureTest;

// `text` with the edits of `f` applied (ASCII text).
std::string applied(const Analysis& a, std::string text, const CodeFix& f) {
  for (auto it = f.edits.rbegin(); it != f.edits.rend(); ++it) {
    const std::size_t b = offset_of(a, {it->span.line, it->span.column});
    // An edit may end on the line after the last, as one that takes the last line with its end
    // does. That line doesn't exist in the analysis, so the end of the text is used instead of a
    // lookup.
    const std::size_t e = it->span.end_line > static_cast<std::int32_t>(a.compiled_lines.size())
                              ? text.size()
                              : offset_of(a, {it->span.end_line, it->span.end_column});
    text.replace(b, e - b, it->text);
  }
  return text;
}

TEST_F(WarningActions, RemoveTheUnusedDeclarationOrSilenceTheWarning) {
  struct Case {
    const char* declarations;
    const char* removed;  // the declarations once the unused one is removed
  };
  // u is alone in its declaration, last, first, in the middle with a length, or a constant. With
  // other names beside it just one comma goes with it: "FLOAT x, u(3), y;" becomes "FLOAT x, y;".
  // Alone, it takes its whole line along.
  const Case cases[] = {
      {"FLOAT u;\nFLOAT x;\n", "FLOAT x;\n"},
      {"FLOAT x, u;\n", "FLOAT x;\n"},
      {"FLOAT u, x;\n", "FLOAT x;\n"},
      {"FLOAT x, u(3), y;\n", "FLOAT x, y;\n"},
      {"CONSTANT INT u = 3;\nFLOAT x;\n", "FLOAT x;\n"},
  };
  for (const Case& c : cases) {
    const std::string head = "GEOMETRY MODULE m();\n";
    // x and y are both assigned and read, so u is the one name left for a warning, and the text
    // without it must give none.
    const std::string body = "BEGINMODULE\n  x := 1;\n  y := x;\n  x := y;\nENDMODULE\n";
    std::string decl = c.declarations;
    // The body needs y. The blank before it tells whether the case declares it already, as "FLOAT
    // x, u(3), y;" does; otherwise a line is added, and the same line is added to the expected
    // text below.
    if (decl.find(" y") == std::string::npos) decl += "FLOAT y;\n";
    const std::string text = head + decl + body;
    // ALL_WARNINGS turns on the warnings about unused names that these fixes belong to. The checks
    // of the results use it as well, or they would say nothing about such warnings.
    const auto a = analyse(text, 1, 0, ALL_WARNINGS);
    const std::vector<CodeFix> fixes = code_fixes(*a, 1, 100, false);
    // Looked up by title, since one warning brings more than one fix.
    const auto remove = std::find_if(fixes.begin(), fixes.end(), [](const CodeFix& f) {
      return f.title == "Remove the unused declaration of u";
    });
    ASSERT_NE(remove, fixes.end()) << text;
    std::string want_decl = c.removed;
    if (std::string(c.declarations).find(" y") == std::string::npos) want_decl += "FLOAT y;\n";
    const std::string fixed = applied(*a, text, *remove);
    // The whole text is compared, so a comma, blank or empty line left behind fails even where it
    // would compile.
    EXPECT_EQ(fixed, head + want_decl + body);
    EXPECT_TRUE(analyse(fixed, 2, 0, ALL_WARNINGS)->outcome.diagnostics.empty()) << fixed;
    // Silenced instead: no warning left either.
    const auto silence = std::find_if(fixes.begin(), fixes.end(), [](const CodeFix& f) {
      // rfind from position 0 asks whether the title begins so; the rest of the warning's name is
      // left open.
      return f.title.rfind("Silence unused-", 0) == 0;
    });
    ASSERT_NE(silence, fixes.end()) << text;
    // Applied to the original text, not to fixed: the two fixes are alternatives.
    const std::string quiet = applied(*a, text, *silence);
    EXPECT_TRUE(analyse(quiet, 2, 0, ALL_WARNINGS)->outcome.diagnostics.empty()) << quiet;
  }
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

using Tokens = FeatureTest;

// The spellings of the tokens of lines first .. last of `a`.
std::vector<std::string> spellings(const Analysis& a, std::int64_t first, std::int64_t last, bool comments = false) {
  std::vector<std::string> got;
  // begin and end are offsets into the compiled text, the end exclusive. The strings are copies
  // and don't depend on the analysis.
  for (const Tok& t : lex_lines(a, first, last, comments)) got.push_back(a.compiled.bytes.substr(t.begin, t.end - t.begin));
  return got;
}

TEST_F(Tokens, WordsLiteralsAndPunctuationAndCommentsWhenAsked) {
  const auto a = analyse(
      "GEOMETRY MODULE m();\nFLOAT f, x;\nBEGINMODULE\n"
      "SET(PEN=2, LEVEL=x); ! a(b, c\n"
      " f := \"a\"\"(\" + #3;\nENDMODULE\n",
      1, 0);
  EXPECT_EQ(spellings(*a, 4, 5), (std::vector<std::string>{"SET", "(", "PEN", "=", "2", ",", "LEVEL", "=", "x", ")",
                                                            ";", "f", ":=", "\"a\"\"(\"", "+", "#3", ";"}));
  // With comments the whole of "! a(b, c" is one token, so its parenthesis and comma can't be
  // taken for a call.
  EXPECT_EQ(spellings(*a, 4, 4, true), (std::vector<std::string>{"SET", "(", "PEN", "=", "2", ",", "LEVEL", "=", "x",
                                                                 ")", ";", "! a(b, c"}));
  // Kinds as the features sort them, and the scanner's own.
  const std::vector<Tok> line = lex_lines(*a, 5, 5);
  ASSERT_EQ(line.size(), 6u);
  EXPECT_EQ(line[0].kind, Tok::WORD);
  EXPECT_EQ(line[0].token, TK_IDENT);
  EXPECT_EQ(line[1].kind, Tok::ASSIGN);
  EXPECT_EQ(line[2].kind, Tok::STRING);
  // Punctuation of one character has that character's code as its kind; := has a kind of its own.
  EXPECT_EQ(line[3].kind, static_cast<std::uint32_t>('+'));
  EXPECT_EQ(line[4].kind, Tok::REF);
  // A keyword carries the scanner's own number, where the name f above has TK_IDENT.
  EXPECT_EQ(lex_lines(*a, 3, 3).at(0).token, TK_BEGINMODULE);
}

TEST_F(Tokens, NumbersReferencesAndOperatorsAsTheScannerEndsThem) {
  const auto a = analyse(
      "GEOMETRY MODULE m();\nFLOAT x, a, b, c, d;\nBEGINMODULE\n"
      "x:=.5+31.8E-3*1.E3**2E+4;#3.1##2;IF a<=b<>c>=d THEN ENDIF;\nENDMODULE\n",
      1, 0);
  // Where tokens touch, the longest reading wins: the '-' in 31.8E-3 belongs to the exponent while
  // the '+' after .5 ends the number, ** is one operator, and #3.1 stops at the next '#', which
  // begins ##2.
  EXPECT_EQ(spellings(*a, 4, 4), (std::vector<std::string>{"x", ":=", ".5", "+", "31.8E-3", "*", "1.E3", "**", "2E+4",
                                                            ";", "#3.1", "##2", ";", "IF", "a", "<=", "b", "<>", "c",
                                                            ">=", "d", "THEN", "ENDIF", ";"}));
}

// A '!' in a string begins no comment; a string left open and a comment
// end with their line; the cursor in either is offered nothing.
TEST_F(Tokens, StringsAndCommentsEndWithTheirLineAndHoldTheirBangs) {
  const auto a = analyse_marked(
      "GEOMETRY MODULE m();\nSTRING*9 s;\nFLOAT x;\nBEGINMODULE\n"
      "  s := \"a!$b\"; x := 1; ! x\n"
      "  s := \"open x := 2;\n"
      "  x := 3; ! done\nENDMODULE\n");
  EXPECT_EQ(spellings(*a, 5, 5, true),
            (std::vector<std::string>{"s", ":=", "\"a!b\"", ";", "x", ":=", "1", ";", "! x"}));
  EXPECT_EQ(spellings(*a, 6, 7, true),
            (std::vector<std::string>{"s", ":=", "\"open x := 2;", "x", ":=", "3", ";", "! done"}));
  EXPECT_TRUE(completion(*a, marks.cursor).items.empty());                       // in the string
  EXPECT_FALSE(completion(*a, {5, 15}).items.empty());                           // after it
  EXPECT_TRUE(completion(*a, {5, 26}).items.empty());                            // in the comment
  EXPECT_TRUE(completion(*a, {6, 21}).items.empty());                            // at the open string's end
  EXPECT_FALSE(completion(*a, {7, 3}).items.empty());                            // the line after it
  EXPECT_TRUE(definition(*a, {5, 15}).has_value());                              // x of the code
  EXPECT_FALSE(definition(*a, {5, 25}).has_value());                             // x of the comment
}

// The analyser skips what it cannot parse, but the scanner still reads the
// text to its end: the tokens after an error and after ENDMODULE are there.
TEST_F(Tokens, TheyGoOnPastErrorsToTheTextsEnd) {
  const auto a = analyse("GEOMETRY MODULE m(;\nBEGINMODULE\n  x := := ;\nENDMODULE\nlast words ! and a comment\n",
                         1, 0);
  // Makes sure that the text does have an error, or the test would show nothing about going on
  // after one.
  ASSERT_FALSE(a->outcome.diagnostics.empty());
  EXPECT_EQ(spellings(*a, 3, 5, true), (std::vector<std::string>{"x", ":=", ":=", ";", "ENDMODULE", "last", "words",
                                                                  "! and a comment"}));
}

}  // namespace
}  // namespace rzl::lsp::test

namespace rzl::lsp::test {
namespace {

using JsonText = FeatureTest;

// The places and strings written straight as JSON text read back as the
// Json values the other answers are built of.
TEST_F(JsonText, PlacesAndStringsReadBackAsTheirJsonValues) {
  const auto a = analyse(
      "GEOMETRY MODULE m();\nSTRING*9 s;\nBEGINMODULE\n  s := \"\xC3\xA4\xF0\x9F\x98\x80x\"; s := \"b\";\nENDMODULE\n", 1,
      0);
  const Span spans[] = {{0, 1, 0, 9},  {1, 1, 1, 9},  {4, 3, 4, 4},  {4, 8, 4, 16},
                        {4, 15, 4, 16}, {4, 3, 5, 10}, {4, 40, 4, 41}, {2, 1, 2, 1}};
  for (const Span& s : spans) {
    std::string text;
    append_range(text, *a, s);
    // Compared as parsed values, so the order of the keys and the spacing of the written text are
    // left free here.
    EXPECT_EQ(Json::parse(text), range_json(*a, s)) << show(s);
  }
  // Characters that JSON must escape, control characters with a short escape and without one,
  // 0x7F, and characters of two and four bytes in UTF-8.
  for (const std::string_view s : {std::string_view("plain"), std::string_view("q\"uo\\te"),
                                   std::string_view("tab\tline\ncr\rbs\bff\f\x01\x1f\x7f"),
                                   std::string_view("\xC3\xA4\xF0\x9F\x98\x80")}) {
    std::string text;
    append_json_string(text, s);
    // Compared as text, so the same escape has to be chosen where JSON allows several.
    EXPECT_EQ(text, Json(std::string(s)).dump()) << s;
  }
}

// A place in a file that is not open, written as text, is byte for byte
// its Location as a Json value: lines before the first, columns before the
// first and a path that needs escaping in its URI.
TEST_F(JsonText, FileLocationsAreTheirJsonValues) {
  const ModuleLocation places[] = {{"/lib/bolt.RZL", {3, 5, 3, 9}},
                                   {"/lib/a b/N\xC3\xBCt%.RZL", {0, 0, 0, 0}},
                                   {"/lib/x.RZL", {2, 0, 4, 12}},
                                   {"/lib/x.RZL", {7, 1, 0, 0}}};
  for (const ModuleLocation& l : places) {
    std::string text;
    append_file_location(text, l);
    // Byte for byte, so the order of the keys counts as well, unlike in the test of ranges above.
    EXPECT_EQ(text, file_location(l).dump()) << l.path << " " << show(l.span);
  }
}

// An inlay hint written as text is, byte for byte, the Json value of the
// protocol's InlayHint.
TEST_F(JsonText, InlayHintsAreTheProtocolsInlayHints) {
  const auto a = analyse("GEOMETRY MODULE m();\nSTRING*9 s;\nBEGINMODULE\n  s := \"\xC3\xA4\xF0\x9F\x98\x80x\";\nENDMODULE\n",
                         1, 0);
  const InlayHint hints[] = {{{4, 16}, "d:", "FLOAT d (parameter 1 of \"b\xC3\xA4r\")", false},
                             {{4, 3}, ", n := 2", "INT n := 2 > \"tab\there\" (parameter 2 of bar)", true},
                             {{0, 1}, "x:", "", false}};
  for (const InlayHint& h : hints) {
    // Kind 2 is the protocol's number for a hint about a parameter.
    Json expected = {{"position", position_json(*a, h.at.line, h.at.column)},
                     {"label", h.label},
                     {"kind", 2},
                     {"tooltip", h.tooltip}};
    // A hint for a default begins with its own comma, as ", n := 2" does, so it asks for no gap on
    // its left. One such as "d:" stands before an argument and asks for a gap on its right.
    if (h.is_default) {
      expected["paddingLeft"] = false;
    } else {
      expected["paddingRight"] = true;
    }
    std::string text;
    append_inlay_hint(text, *a, h);
    EXPECT_EQ(text, expected.dump()) << h.label;
  }
}

}  // namespace
}  // namespace rzl::lsp::test
