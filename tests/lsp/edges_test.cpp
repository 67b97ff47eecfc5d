// The edges of names, strings and statements where the server's lookups
// under the cursor go wrong most easily: the character just after a name,
// a '!' inside a string (no comment), the named parameters after ':' of a
// statement in a module of the other type.
#include <map>
#include <string>
#include <vector>

#include "annotated.h"

namespace rzl::lsp::test {
namespace {

const char* const HEAD =
    "GEOMETRY MODULE edge(FLOAT r := 10;\n"
    "  VAR INT n);\n"
    "STRING s;\n"
    "VECTOR p;\n"
    "BEGINMODULE\n";

using Edges = FeatureTest;

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

TEST_F(Edges, HoverEndsWhereTheNameEnds) {
  struct Case {
    const char* body;
    const char* shows;  // "" for no hover
  };
  const Case cases[] = {
      {"  n$:=n;\n", ""},                  // the ':' right after a name
      {"  n:$=n;\n", ""},
      {"  n:=$n;\n", "VAR INT n"},         // the name right after ":="
      {"  n:=n$;\n", ""},                  // the ';' right after it
      {"  n:=n+$n;\n", "VAR INT n"},
      {"  n:=n$+n;\n", ""},
      {"  p:=VEC(r$,r,r);\n", ""},
      {"  $n:=n;\n", "VAR INT n"},
      {"  s := \"a!b\"; p := VEC($r, 0, 0);\n", "FLOAT r"},  // '!' in a string
      {"  s := \"!\" + \"!\"; n := $n;\n", "VAR INT n"},
      {"  s := \"a\"\"!\"; n := $n;\n", "VAR INT n"},     // after a doubled quote
      {"  s := \"a\"; ! n := $n;\n", ""},                  // a comment after a string
  };
  for (const Case& c : cases) {
    const auto a = analyse_marked(std::string(HEAD) + c.body + "ENDMODULE\n");
    const auto h = hover(*a, marks.cursor);
    if (*c.shows == '\0') {
      EXPECT_FALSE(h) << c.body << (h ? h->markdown : "");
    } else {
      ASSERT_TRUE(h) << c.body;
      EXPECT_TRUE(has(h->markdown, c.shows)) << c.body << h->markdown;
    }
  }
}

TEST_F(Edges, DefinitionPastAStringWithAnExclamationMark) {
  const auto a = analyse_marked(
      "GEOMETRY MODULE m();\nINT «k»;\nSTRING s;\nBEGINMODULE\n  s := \"x!y\"; k := $k;\nENDMODULE\n");
  const auto d = definition(*a, marks.cursor);
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, marks.spans.at(0)) << show(*d);
}

std::map<std::string, CompletionItem> labels(const CompletionList& list) {
  std::map<std::string, CompletionItem> m;
  for (const CompletionItem& i : list.items) m[i.label] = i;
  return m;
}

// After ':' the named parameters the statement takes in a module of its
// type: the text and dimension attributes only in a DRAWING module.
TEST_F(Edges, NamedParametersFitTheModuleType) {
  struct Case {
    const char* text;
    std::vector<std::string> offered;
    std::vector<std::string> not_offered;
  };
  const std::vector<std::string> drawing_only = {"TSIZE", "TWIDTH", "TSLANT", "DTSIZ", "DASIZ", "DNDIG",
                                                 "DAUTO", "XFONT", "XDASHL", "TFONT"};
  const Case cases[] = {
      {"GEOMETRY MODULE m();\nBEGINMODULE\n  PART(#1, other() : $);\nENDMODULE\n", {"PEN", "LEVEL"}, drawing_only},
      {"GEOMETRY MODULE m();\nBEGINMODULE\n  PART(#1, other(1, 2):$);\nENDMODULE\n", {"PEN"}, drawing_only},
      {"GEOMETRY MODULE m();\nBEGINMODULE\n  SET($);\nENDMODULE\n", {"PEN", "LFONT"}, drawing_only},
      {"DRAWING MODULE m();\nBEGINMODULE\n  PART(#1, other() : $);\nENDMODULE\n", {"PEN", "TSIZE", "DTSIZ"}, {}},
      {"DRAWING MODULE m();\nBEGINMODULE\n  SET($);\nENDMODULE\n", {"PEN", "TSIZE"}, {}},
  };
  for (const Case& c : cases) {
    const auto a = analyse_marked(c.text);
    const auto got = labels(completion(*a, marks.cursor));
    for (const std::string& l : c.offered) EXPECT_TRUE(got.count(l)) << c.text << " lacks " << l;
    for (const std::string& l : c.not_offered) EXPECT_FALSE(got.count(l)) << c.text << " offers " << l;
  }
}

}  // namespace
}  // namespace rzl::lsp::test
