// The signature reader: every signature of the catalogue against an
// independent expansion by text rewriting, the two maxima, the group flag,
// defaults of each type letter, results, and the dimension rule of VEC.
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "eval_fixture.h"
#include "lang/catalogue.h"

namespace rzl::test {
namespace {

// One parameter of the rewritten text.
struct Expected {
  // Letter of the signature text; type_for turns it into a symbol table type, and expect_default
  // uses it to decide how the default text is read.
  char type;
  char mode;
  // 'f' for a parameter that must be given, 'o' for one that may be left out. The reader's third
  // answer, 'i' for a number outside the list, has no entry here.
  char presence;
  // Kept apart from the text so that an empty default, written "<>", still counts as a default.
  bool has_default;
  std::string default_text;
};

struct ExpectedSignature {
  char result;
  // The second character of the text, so "-3:se" gives 3; compared with the digit that
  // an_sig_result hands back.
  int digit;
  std::vector<Expected> params;
  // Counted before the groups are unfolded: a default inside "4(...)" counts once, although four
  // parameters will carry it.
  int defaults;  // default values written in the text
};

// Expands a signature by rewriting its text: defaults are set aside, every
// parameter written after the first group is marked optional, then the
// innermost "N(...)" is replaced by N copies of its contents until no group
// is left.
ExpectedSignature expand_by_rewriting(const std::string& sig) {
  // Character 0 is the result letter, character 1 the digit and character 2 the colon, so the
  // parameters start at 3. The text must have at least three characters; the caller skips empty
  // signatures before it gets here.
  ExpectedSignature out{sig[0], sig[1] - '0', {}, 0};
  std::string body = sig.substr(3);
  // Set the defaults aside: "<text>" becomes "<k>".
  std::vector<std::string> defaults;
  // Default texts may hold dots, as in "fd<0.0>", and the final split goes by dots. With an index
  // in their place ("fd<0>") the split can't cut a default in two.
  std::string plain;
  for (std::size_t k = 0; k < body.size(); ++k) {
    if (body[k] == '<') {
      std::size_t end = body.find('>', k);
      defaults.push_back(body.substr(k + 1, end - k - 1));
      plain += "<" + std::to_string(defaults.size() - 1) + ">";
      // Leaves k on the closing '>', which the loop's own increment then steps over.
      k = end;
    } else {
      plain += body[k];
    }
  }
  out.defaults = static_cast<int>(defaults.size());
  // Mark the parameters after the first group with '?'.
  std::string marked;
  // Set at the first repeat count and never cleared, so parameters behind the group are marked
  // too: "se.4(fd<0>).id<1>" becomes "se.4(?fd<0>).?id<1>". Marking before unfolding lets every
  // copy inherit its mark.
  bool after_group = false;
  for (std::size_t k = 0; k < plain.size(); ++k) {
    // Only the first character of an item may be a repeat count or a type letter. Without this
    // test the index in "<0>" would pass for a group and the mode letter would get a mark of its
    // own.
    bool item_start = k == 0 || plain[k - 1] == '.' || plain[k - 1] == '(';
    if (item_start && std::isdigit(static_cast<unsigned char>(plain[k]))) after_group = true;
    if (item_start && std::isalpha(static_cast<unsigned char>(plain[k])) && after_group) marked += '?';
    marked += plain[k];
  }
  // Unfold the innermost groups.
  const std::regex group(R"((\d+)\(([^()]*)\))");
  std::smatch m;
  while (std::regex_search(marked, m, group)) {
    int n = std::stoi(m[1]);
    std::string copies;
    // Puts the dots between the copies only, so "2(?ie)" gives "?ie.?ie" and no empty item arises
    // at either end.
    for (int k = 0; k < n; ++k) copies += (k ? "." : "") + m[2].str();
    marked = m.prefix().str() + copies + m.suffix().str();
  }
  // Without this return the loop below would run once on an empty item and take it for a
  // parameter.
  if (marked.empty()) return out;
  std::size_t pos = 0;
  while (pos <= marked.size()) {
    std::size_t end = marked.find('.', pos);
    if (end == std::string::npos) end = marked.size();
    std::string item = marked.substr(pos, end - pos);
    Expected e{};
    std::size_t k = 0;
    // The comma expression steps over the mark before it yields 'o', so the type letter is read
    // from the right place in both cases.
    e.presence = item[k] == '?' ? (++k, 'o') : 'f';
    e.type = item[k++];
    e.mode = item[k++];
    if (k < item.size() && item[k] == '<') {
      e.has_default = true;
      // std::stoi stops at the '>', so "0>" gives index 0. All copies of a group carry the same
      // index and therefore get the same default text.
      e.default_text = defaults[std::stoi(item.substr(k + 1))];
    }
    out.params.push_back(e);
    pos = end + 1;
  }
  return out;
}

// 0 is the proper answer for 'a', any type, and also what an unknown letter returns; only the
// recorded failure tells the two apart.
PmAddress type_for(char letter) {
  switch (letter) {
    case 'i': return st_type_int;
    case 'f': return st_type_float;
    case 's': return st_type_string;
    case 'v': return st_type_vector;
    case 'r': return st_type_ref;
    case 'd': return st_type_file;
    case 'a': return 0;
    case 'j': return st_type_matrix;
    case 'k': return st_type_open_matrix_array;
    case 'l': return st_type_open_float_array;
    case 'm': return st_type_open_ref_array;
    case 'n': return st_type_open_vector_array;
    case 'o': return st_type_open_string_array;
  }
  ADD_FAILURE() << "unknown type letter " << letter;
  return 0;
}

// The numbers are written out instead of the SIG_MODE names, so a renumbering of the modes shows
// up here as a mismatch.
int mode_for(char letter) {
  switch (letter) {
    case 'v': return 0;
    case 'e': return 2;
    case 'd': return 3;
  }
  ADD_FAILURE() << "unknown mode letter " << letter;
  return -1;
}

// Compares a default Value with the text written for it.
void expect_default(const Value& v, const Expected& e, const std::string& where) {
  // A parameter without a default must come back as VAL_NONE, not with a value left from another
  // parameter.
  if (!e.has_default) {
    EXPECT_EQ(v.tag, VAL_NONE) << where;
    return;
  }
  switch (e.type) {
    case 'i':
      // A failed ASSERT leaves only this helper; the caller goes on with the next parameter.
      ASSERT_EQ(v.tag, VAL_INT) << where;
      EXPECT_EQ(v.i, std::stol(e.default_text)) << where;
      break;
    case 'f':
      ASSERT_EQ(v.tag, VAL_FLOAT) << where;
      // Compared exactly: the reader must arrive at the same double as std::stod does from the
      // same text.
      EXPECT_EQ(v.f, std::stod(e.default_text)) << where;
      break;
    case 'v': {
      ASSERT_EQ(v.tag, VAL_VECTOR) << where;
      // For "1,-2,3.5" the commas are at 1 and 4, which gives "1", "-2" and "3.5".
      std::size_t c1 = e.default_text.find(','), c2 = e.default_text.find(',', c1 + 1);
      EXPECT_EQ(v.v.x, std::stod(e.default_text.substr(0, c1))) << where;
      EXPECT_EQ(v.v.y, std::stod(e.default_text.substr(c1 + 1, c2 - c1 - 1))) << where;
      EXPECT_EQ(v.v.z, std::stod(e.default_text.substr(c2 + 1))) << where;
      break;
    }
    case 's':
      ASSERT_EQ(v.tag, VAL_STRING) << where;
      EXPECT_EQ(std::string(v.s.data()), e.default_text) << where;
      break;
    // For the other letters, such as 'r', a default may be written in the text but yields no
    // value.
    default:
      EXPECT_EQ(v.tag, VAL_NONE) << where;
  }
}

// The reader works on one open signature at a time: an_sig_count, an_sig_param and an_sig_result
// answer for the one opened last, so each check has to follow its own open call.
class SignatureTest : public EvalTest {};

TEST_F(SignatureTest, EverySignatureOfTheCatalogueExpands) {
  int seen = 0;
  for (int module_type : {IN_MODULE_3D, IN_MODULE_2D}) {
    // Set before the signatures are opened, because two of them have as many parameters as the
    // module type says. The loop ends in 2D; the fixture's TearDown goes back to 3D.
    in_set_module_type(module_type);
    for (int number = 0; number < ST_SIGNATURE_COUNT; ++number) {
      std::string text(st_signature(number));
      ASSERT_EQ(an_sig_open(number), 0);
      std::string where = std::to_string(number) + " " + text;
      if (text.empty()) {
        // An empty text still opens with status 0, but has no parameters and isn't counted in
        // `seen`.
        EXPECT_EQ(an_sig_count(), 0) << where;
        continue;
      }
      ++seen;
      ExpectedSignature want = expand_by_rewriting(text);
      EXPECT_LE(want.defaults, SIG_MAX_DEFAULTS) << where;
      std::size_t count = want.params.size();
      // Here the module type's own value is the count. The text must unfold to at least that many
      // parameters, since the loop below indexes want.params up to it.
      if (number == 57 || number == 64) count = module_type;  // VECP, VEC
      ASSERT_LE(count, static_cast<std::size_t>(SIG_MAX_PARAMS)) << where;
      ASSERT_EQ(an_sig_count(), static_cast<int>(count)) << where;
      for (std::size_t k = 0; k < count; ++k) {
        const Expected& e = want.params[k];
        ParamInfo p;
        ASSERT_EQ(an_sig_param(static_cast<int>(k + 1), p), 0);
        std::string at = where + " param " + std::to_string(k + 1);
        EXPECT_EQ(p.presence, e.presence) << at;
        EXPECT_EQ(p.type, type_for(e.type)) << at;
        EXPECT_EQ(p.mode, mode_for(e.mode)) << at;
        expect_default(p.default_value, e, at);
        ParamShape shape;  // what a call is checked against
        ASSERT_EQ(an_sig_param_shape(static_cast<int>(k + 1), shape), 0);
        EXPECT_EQ(shape.presence, e.presence) << at;
        EXPECT_EQ(shape.type, type_for(e.type)) << at;
        EXPECT_EQ(shape.mode, mode_for(e.mode)) << at;
      }
      ParamInfo past;
      an_sig_param(static_cast<int>(count) + 1, past);
      EXPECT_EQ(past.presence, 'i') << where;
      ParamShape past_shape;
      // Starts as 'f' so that the 'i' expected below must have been written by the call.
      past_shape.presence = 'f';
      an_sig_param_shape(static_cast<int>(count) + 1, past_shape);
      EXPECT_EQ(past_shape.presence, 'i') << where;

      // These start values differ from those expected, for example 0 for a signature without a
      // result, so an output that was not written is noticed.
      PmAddress result_type = 1;
      int value_type = -1, digit = -1;
      ASSERT_EQ(an_sig_result(result_type, value_type, digit), 0);
      EXPECT_EQ(digit, want.digit) << where;
      const struct {
        char letter;
        PmAddress type;
        int tag;
      } results[] = {{'-', 0, VAL_NONE},
                     {'i', st_type_int, VAL_INT},
                     {'f', st_type_float, VAL_FLOAT},
                     {'s', st_type_string, VAL_STRING},
                     {'v', st_type_vector, VAL_VECTOR},
                     {'r', st_type_ref, VAL_REF}};
      // A result letter missing from the table would skip every comparison; this flag turns that
      // into a failure.
      bool known = false;
      for (const auto& r : results) {
        if (r.letter != want.result) continue;
        known = true;
        EXPECT_EQ(result_type, r.type) << where;
        EXPECT_EQ(value_type, r.tag) << where;
      }
      EXPECT_TRUE(known) << where;
    }
  }
  // Three numbers have an empty text and are skipped in both passes, one pass for each module
  // type.
  EXPECT_EQ(seen, 2 * (ST_SIGNATURE_COUNT - 3));
}

// The longest expansion of the catalogue: CUR_SPLINE, 105 parameters.
TEST_F(SignatureTest, HundredAndFiveParameters) {
  ASSERT_EQ(an_sig_open(204), 0);
  ASSERT_EQ(an_sig_count(), SIG_MAX_PARAMS);
  ParamInfo p;
  an_sig_param(4, p);
  EXPECT_EQ(p.presence, 'f');
  EXPECT_EQ(p.type, st_type_vector);
  an_sig_param(5, p);
  EXPECT_EQ(p.presence, 'o');
  EXPECT_EQ(p.mode, SIG_MODE_DEFAULT);
  an_sig_param(104, p);
  EXPECT_EQ(p.presence, 'o');
  EXPECT_EQ(p.mode, SIG_MODE_EXPRESSION);
  EXPECT_EQ(p.default_value.tag, VAL_NONE);
  an_sig_param(105, p);
  EXPECT_EQ(p.presence, 'o');
  EXPECT_EQ(p.mode, SIG_MODE_DEFAULT);
  EXPECT_EQ(p.default_value.tag, VAL_VECTOR);
  // One past the end. `p` still holds 'o' from parameter 105, so the reader has to overwrite it.
  an_sig_param(106, p);
  EXPECT_EQ(p.presence, 'i');
}

// The most defaults of the catalogue: GET_NEXT_GM, four nested groups.
TEST_F(SignatureTest, FourDefaults) {
  ASSERT_EQ(an_sig_open(286), 0);
  ASSERT_EQ(an_sig_count(), 4);
  ParamInfo p[4];
  for (int k = 0; k < 4; ++k) an_sig_param(k + 1, p[k]);
  for (const ParamInfo& q : p) EXPECT_EQ(q.presence, 'o');
  EXPECT_EQ(p[0].default_value.tag, VAL_INT);
  EXPECT_EQ(p[0].default_value.i, 0);
  EXPECT_EQ(p[1].default_value.i, 65535);
  EXPECT_EQ(p[2].type, st_type_string);
  EXPECT_STREQ(p[2].default_value.s.data(), "*");
  EXPECT_STREQ(p[3].default_value.s.data(), "*");
}

// Once a group was read, every later parameter is optional, also one that
// follows the group outside its parentheses.
TEST_F(SignatureTest, GroupFlagMakesLaterParametersOptional) {
  ASSERT_EQ(an_sig_open_text("-3:se.se.se.4(fd<0.0>).id<0>", 0), 0);
  ASSERT_EQ(an_sig_count(), 8);
  // Three parameters before the group, four copies and one after it make 8; index k stands for
  // parameter k + 1.
  const char presence[] = "fffooooo";
  for (int k = 0; k < 8; ++k) {
    ParamInfo p;
    an_sig_param(k + 1, p);
    EXPECT_EQ(p.presence, presence[k]) << k + 1;
  }
  ParamInfo last;
  an_sig_param(8, last);
  EXPECT_EQ(last.type, st_type_int);
  EXPECT_EQ(last.default_value.tag, VAL_INT);
  ParamInfo copy;
  an_sig_param(7, copy);  // the fourth copy repeats the group's default
  EXPECT_EQ(copy.default_value.tag, VAL_FLOAT);
  EXPECT_EQ(copy.default_value.f, 0.0);

  // The flag does not survive into the next signature.
  ASSERT_EQ(an_sig_open_text("-5:ie", 0), 0);
  ParamInfo fresh;
  an_sig_param(1, fresh);
  EXPECT_EQ(fresh.presence, 'f');
}

TEST_F(SignatureTest, FiftyTwoParametersThreeRequired) {
  ASSERT_EQ(an_sig_open(14), 0);  // CUR_FREE
  ASSERT_EQ(an_sig_count(), 52);
  int required = 0;
  for (int k = 1; k <= 52; ++k) {
    ParamInfo p;
    an_sig_param(k, p);
    required += p.presence == 'f';
  }
  EXPECT_EQ(required, 3);
  ParamInfo second;
  an_sig_param(2, second);
  EXPECT_EQ(second.mode, SIG_MODE_DEFAULT);
  EXPECT_EQ(second.default_value.tag, VAL_VECTOR);
  EXPECT_EQ(second.default_value.v.x, 0.0);
}

TEST_F(SignatureTest, StringDefaultsAreTakenAsWritten) {
  ASSERT_EQ(an_sig_open(194), 0);  // HIDE_VIEW, default of two quote characters
  ParamInfo p;
  an_sig_param(3, p);
  EXPECT_EQ(p.default_value.tag, VAL_STRING);
  EXPECT_STREQ(p.default_value.s.data(), "\"\"");
}

TEST_F(SignatureTest, DefaultsByTypeLetter) {
  // The dot in "<2.5>" must not end the item, and the minus signs belong to the numbers.
  ASSERT_EQ(an_sig_open_text("-5:id<-12>.fd<2.5>.vd<1,-2,3.5>.rd<4>", 0), 0);
  ParamInfo p;
  an_sig_param(1, p);
  EXPECT_EQ(p.default_value.tag, VAL_INT);
  EXPECT_EQ(p.default_value.i, -12);
  an_sig_param(2, p);
  EXPECT_EQ(p.default_value.tag, VAL_FLOAT);
  EXPECT_EQ(p.default_value.f, 2.5);
  an_sig_param(3, p);
  EXPECT_EQ(p.default_value.tag, VAL_VECTOR);
  EXPECT_EQ(p.default_value.v.y, -2.0);
  EXPECT_EQ(p.default_value.v.z, 3.5);
  an_sig_param(4, p);  // a REF default yields no value
  EXPECT_EQ(p.default_value.tag, VAL_NONE);
  EXPECT_EQ(p.type, st_type_ref);
}

TEST_F(SignatureTest, ParameterNumbersOutsideTheList) {
  ASSERT_EQ(an_sig_open(33), 0);  // SIN
  // SIN has one parameter, so 2 is the first number past the end; the 'x' set below shows that the
  // answer is really written.
  for (int i : {0, -1, 2, 1000}) {
    ParamInfo p;
    p.presence = 'x';
    an_sig_param(i, p);
    EXPECT_EQ(p.presence, 'i') << i;
  }
}

TEST_F(SignatureTest, AnyTypeIsZero) {
  ASSERT_EQ(an_sig_open(56), 0);  // ON: a REF and an optional parameter of any type
  ParamInfo p;
  an_sig_param(2, p);
  EXPECT_EQ(p.presence, 'o');
  EXPECT_EQ(p.type, 0);
}

// The reader never expands beyond its limits, whatever it is given.
TEST_F(SignatureTest, ExpansionStaysWithinItsLimits) {
  // Asks for 1998 parameters; the reader stops at exactly SIG_MAX_PARAMS.
  ASSERT_EQ(an_sig_open_text("-5:999(ie.fe)", 0), 0);
  EXPECT_EQ(an_sig_count(), SIG_MAX_PARAMS);
  // The fifth default is dropped, yet its parameter still counts. `p` is reused below, so VAL_NONE
  // must replace the 4 read just before.
  ASSERT_EQ(an_sig_open_text("-5:id<1>.id<2>.id<3>.id<4>.id<5>", 0), 0);
  EXPECT_EQ(an_sig_count(), 5);
  ParamInfo p;
  an_sig_param(4, p);
  EXPECT_EQ(p.default_value.i, 4);
  an_sig_param(5, p);
  EXPECT_EQ(p.default_value.tag, VAL_NONE);
  // Each level doubles the count, and seven levels already make 128, more than the limit. Only the
  // upper bound is checked here, not where the reader stops.
  ASSERT_EQ(an_sig_open_text("-5:2(2(2(2(2(2(2(2(2(2(ie))))))))))", 0), 0);
  EXPECT_LE(an_sig_count(), SIG_MAX_PARAMS);
  ASSERT_EQ(an_sig_open_text("-5:3(ie", 0), 0);  // unclosed group
  EXPECT_EQ(an_sig_count(), 3);
  ASSERT_EQ(an_sig_open_text("-5:sd<unterminated", 0), 0);
  an_sig_param(1, p);
  EXPECT_STREQ(p.default_value.s.data(), "unterminated");
}

}  // namespace
}  // namespace rzl::test
