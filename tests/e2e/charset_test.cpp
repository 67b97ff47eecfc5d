// Sources saved as UTF-8: read as their Latin-1 text with --input-charset=utf-8
// or when they start with the byte-order mark, a character beyond U+00FF
// refused at its place; Latin-1 sources read as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline_run.h"

namespace rzl::e2e_cmdline {
namespace {

const std::string BOM = "\xEF\xBB\xBF";

// A module whose one string holds `text`, as bytes.
std::string module(const std::string& text, const std::string& line_end = "\n") {
  return "GEOMETRY MODULE t();" + line_end + "STRING s*20;" + line_end + "BEGINMODULE" + line_end +
         "  s := \"" + text + "\";" + line_end + "ENDMODULE" + line_end;
}

struct Read {
  std::string name;
  std::string bytes;                  // the source file
  std::vector<std::string> options;
  std::string same_object_as;         // Latin-1 source of the same module, or "" for errors
  std::string code;                   // with errors: the one diagnostic's code,
  int line = 0;                       // line
  int column = 0;                     // and column
  std::string context;                // and context
  int errors = 1;                     // errors in all (each undecodable byte is one)
};

TEST(Charset, Utf8SourcesReadAsTheirLatin1Text) {
  const std::string latin1 = module("Gr\xFC\xDF" "e");            // "Grüße" in Latin-1
  const std::string utf8 = module("Gr\xC3\xBC\xC3\x9F" "e");     // the same in UTF-8
  const Read cases[] = {
      {"asked", utf8, {"--input-charset=utf-8"}, latin1, ""},
      {"bom", BOM + utf8, {}, latin1, ""},
      {"bom_asked", BOM + utf8, {"--input-charset", "utf-8"}, latin1, ""},
      {"bom_crlf", BOM + module("Gr\xC3\xBC\xC3\x9F" "e", "\r\n"), {}, latin1, ""},
      {"bom_ascii", BOM + module("plain"), {}, module("plain"), ""},
      // Without being asked, UTF-8 bytes are Latin-1 characters, as always.
      {"latin1", latin1, {}, latin1, ""},
      {"latin1_named", latin1, {"--input-charset=latin1"}, latin1, ""},
      // Beyond U+00FF: refused at the character's place, counted in
      // characters of the decoded line.
      {"euro", BOM + module("\xC3\xBC \xE2\x82\xAC"), {}, "",
       "AN1202", 4, 11, "U+20AC"},
      {"emoji", module("\xF0\x9F\x98\x80"), {"--input-charset=utf-8"}, "",
       "AN1202", 4, 9, "U+1F600"},
      // Bytes that are no UTF-8: a lone Latin-1 byte, an overlong form.
      {"lone", module("Gr\xFC" "e"), {"--input-charset=utf-8"}, "",
       "AN1212", 4, 11, "0xFC"},
      {"overlong", module("\xC0\xAF"), {"--input-charset=utf-8"}, "",
       "AN1212", 4, 9, "0xC0", 2},
  };
  for (const Read& c : cases) {
    fs::path dir = scratch("charset_" + c.name);
    write_file(dir / "t.RZL", c.bytes);
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "--diagnostics=json");
    args.push_back("t.RZL");
    const Outcome o = run_rzlc(dir, args);
    if (c.same_object_as.empty()) {
      EXPECT_EQ(o.status, 1) << c.name;
      EXPECT_FALSE(fs::exists(dir / "t.RZO")) << c.name;
      // The one diagnostic, where the character stands.
      const std::string expected = "\"line\": " + std::to_string(c.line) + ",\n          \"column\": " +
                                   std::to_string(c.column) + ",";
      EXPECT_NE(o.out.find(expected), std::string::npos) << c.name << o.out;
      EXPECT_NE(o.out.find("\"code\": \"" + c.code + "\""), std::string::npos) << c.name << o.out;
      EXPECT_NE(o.out.find("\"" + c.context + "\""), std::string::npos) << c.name << o.out;
      EXPECT_NE(o.out.find("\"errors\": " + std::to_string(c.errors) + ","), std::string::npos) << c.name << o.out;
      continue;
    }
    EXPECT_EQ(o.status, 0) << c.name << o.out;
    fs::path ref = scratch("charset_" + c.name + "_ref");
    write_file(ref / "t.RZL", c.same_object_as);
    EXPECT_EQ(run_rzlc(ref, {"t.RZL"}).status, 0) << c.name;
    EXPECT_EQ(read_file(dir / "t.RZO"), read_file(ref / "t.RZO")) << c.name;
  }
}

}  // namespace
}  // namespace rzl::e2e_cmdline
