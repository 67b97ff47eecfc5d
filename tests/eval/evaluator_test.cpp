// The evaluator: literals, named constants, nodes that cannot be folded,
// and the call frames of the foldable functions (binding, defaults, the
// argument-count errors, nesting and the bounded value stack).
#include <limits>

#include "eval_fixture.h"

namespace rzl::test {
namespace {

using Pushes = std::vector<Push>;

// Literals come back unchanged, with tag and type both set. The numbers are compared with
// EXPECT_EQ rather than a tolerance because no arithmetic takes place on the way.
TEST_F(EvalTest, LiteralsFoldToTheirValues) {
  Folded i = fold(I(-42));
  ASSERT_EQ(i.status, 0);
  EXPECT_EQ(i.value.tag, VAL_INT);
  EXPECT_EQ(i.type, st_type_int);
  EXPECT_EQ(i.value.i, -42);

  Folded f = fold(F(0.125));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.value.tag, VAL_FLOAT);
  EXPECT_EQ(f.type, st_type_float);
  EXPECT_EQ(f.value.f, 0.125);

  Folded s = fold(S("hello"));
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.value.tag, VAL_STRING);
  EXPECT_EQ(s.type, st_type_string);
  EXPECT_STREQ(s.value.s.data(), "hello");

  Folded v = fold(V(1.5, -2, 3));
  ASSERT_EQ(v.status, 0);
  EXPECT_EQ(v.value.tag, VAL_VECTOR);
  EXPECT_EQ(v.type, st_type_vector);
  EXPECT_EQ(v.value.v.x, 1.5);
  EXPECT_EQ(v.value.v.y, -2);
  EXPECT_EQ(v.value.v.z, 3);
}

// Gives each pair different halves and each position different numbers, so a swapped or shifted
// pair shows up: three pairs are (1, 0), (2, -1), (3, -2).
std::vector<RefPair> pairs(int n) {
  std::vector<RefPair> p;
  for (int k = 0; k < n; ++k)
    p.push_back({static_cast<std::int16_t>(k + 1), static_cast<std::int16_t>(-k)});
  return p;
}

TEST_F(EvalTest, ReferenceLiteralOfTenPairsFolds) {
  for (int n : {1, 3, 10}) {
    Folded r = fold(R(pairs(n)));
    ASSERT_EQ(r.status, 0) << n;
    EXPECT_EQ(r.value.tag, VAL_REF);
    EXPECT_EQ(r.type, st_type_ref);
    // Asserted before the loop, which indexes the pairs up to n.
    ASSERT_EQ(r.value.ref_count, n);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(r.value.ref[k].first, k + 1);
      EXPECT_EQ(r.value.ref[k].second, -k);
    }
  }
}

TEST_F(EvalTest, ReferenceLiteralOfElevenPairsFails) {
  // Building the node succeeds, as R checks; the limit of ten pairs applies when the literal is
  // folded into a value.
  Folded r = fold(R(pairs(11)));
  EXPECT_LT(r.status, -1);
  EXPECT_EQ(r.pushes, (Pushes{{"IN0074", "inevex()"}}));
}

TEST_F(EvalTest, NamedConstantsFold) {
  // The helper folds the literal, stores the value under the name and returns an identifier node,
  // so the folds below go through the symbol and not through the literal.
  PmAddress three = constant("three", I(3));
  PmAddress text = constant("text", S("abc"));
  PmAddress where = constant("where", R(pairs(4)));
  Folded r = fold(bin(OP_MUL, three, F(1.5)));
  ASSERT_EQ(r.status, 0);
  EXPECT_DOUBLE_EQ(r.value.f, 4.5);

  // The same identifier node serves as both operands, which works only if folding leaves the tree
  // unchanged.
  Folded t = fold(bin(OP_PLUS, text, text));
  ASSERT_EQ(t.status, 0);
  EXPECT_STREQ(t.value.s.data(), "abcabc");

  Folded w = fold(where);
  ASSERT_EQ(w.status, 0);
  EXPECT_EQ(w.type, st_type_ref);
  ASSERT_EQ(w.value.ref_count, 4);
  // Index 3 is the last of the four pairs, built from k = 3 as (4, -3).
  EXPECT_EQ(w.value.ref[3].first, 4);
  EXPECT_EQ(w.value.ref[3].second, -3);
}

TEST_F(EvalTest, VariableIsNotAConstant) {
  PmAddress var = 0, id = 0;
  ASSERT_EQ(st_new_var("x", st_type_int, VarKind::DECLARED, 0, 0, var), 0);
  ASSERT_EQ(pm_create_id_expr(var, id), 0);
  // The INT on the left folds without trouble, so the single IN0024 comes from the identifier on
  // the right, and the addition pushes nothing more.
  Folded r = fold(bin(OP_PLUS, I(1), id));
  EXPECT_LT(r.status, -1);
  EXPECT_EQ(r.pushes, (Pushes{{"IN0024", ""}}));

  // The predefined variable PI is not a constant either.
  PmAddress pi = 0;
  // The routine helper merely looks up a name and returns its symbol entry, so it finds a variable
  // as well.
  ASSERT_EQ(pm_create_id_expr(routine("PI"), pi), 0);
  EXPECT_EQ(fold(pi).pushes, (Pushes{{"IN0024", ""}}));
}

TEST_F(EvalTest, NodesThatCannotBeFolded) {
  PmAddress arr = 0, indx = 0, comp = 0;
  ASSERT_EQ(st_new_var("a", st_type_open_float_array, VarKind::DECLARED, 0, 0, arr), 0);
  ASSERT_EQ(pm_create_indx_expr(arr, list({I(1)}), indx), 0);
  ASSERT_EQ(pm_create_comp_expr(V(1, 2, 3), COMP_X, comp), 0);
  // A list and a goto statement are not expressions at all. The evaluator has to report them by
  // the same IN2522 as the index and component expressions.
  PmAddress not_an_expression = list({I(1)});
  PmAddress stat = 0;
  ASSERT_EQ(pm_create_goto_stat(0, stat), 0);
  for (PmAddress e : {indx, comp, not_an_expression, stat}) {
    Folded r = fold(e);
    EXPECT_LT(r.status, -1);
    EXPECT_EQ(r.pushes, (Pushes{{"IN2522", ""}})) << e;
  }
}

// ---- Calls

TEST_F(EvalTest, SineOfThirtyDegrees) {
  Folded r = fold(call("SIN", {F(30.0)}));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.value.tag, VAL_FLOAT);
  EXPECT_EQ(r.type, st_type_float);
  // The argument is in degrees. The tolerance absorbs the rounding of the conversion to radians
  // and of the sine itself.
  EXPECT_NEAR(r.value.f, 0.5, 1e-12);
}

TEST_F(EvalTest, IntArgumentIsWidenedToFloat) {
  Folded r = fold(call("SIN", {I(30)}));
  ASSERT_EQ(r.status, 0);
  EXPECT_NEAR(r.value.f, 0.5, 1e-12);
}

TEST_F(EvalTest, FunctionNamesAreFoundWhateverTheirCase) {
  // The lower-case name finds the entry of SQRT, and the INT 81 is widened on the way in.
  Folded r = fold(call("sqrt", {I(81)}));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.value.f, 9.0);
}

// The argument-count and argument-type errors, each with its contexts.
TEST_F(EvalTest, CallErrors) {
  struct Case {
    const char* name;
    PmAddress expr;
    // A wrong argument count pushes two errors: first the detail, then the function name. The
    // detail is ST_ILL for a surplus argument, ST_FOR for a missing one and ST_DEFCL for one left
    // out, written as element 0, where that is not allowed. A wrong type pushes IN3053 with the
    // name only. Widening goes one way: SIN takes an INT, but CHR refuses 65.0. An error inside an
    // argument is passed on without the name of the enclosing function.
    Pushes pushes;
  } cases[] = {
      {"one argument too many", call("SIN", {F(1), F(2)}), {{"IN3043", "ST_ILL"}, {"IN3043", "SIN"}}},
      {"missing argument", call("SIN", {}), {{"IN3043", "ST_FOR"}, {"IN3043", "SIN"}}},
      {"missing second argument", call("SUBSTR", {S("abc")}), {{"IN3043", "ST_FOR"}, {"IN3043", "SUBSTR"}}},
      {"left out without default mode", call("SUBSTR", {S("abc"), 0, I(2)}),
       {{"IN3043", "ST_DEFCL"}, {"IN3043", "SUBSTR"}}},
      {"STRING for FLOAT", call("SIN", {S("a")}), {{"IN3053", "SIN"}}},
      {"FLOAT for INT", call("CHR", {F(65.0)}), {{"IN3053", "CHR"}}},
      {"VECTOR for STRING", call("LENGTH", {V(1, 2, 3)}), {{"IN3053", "LENGTH"}}},
      {"four coordinates", call("VEC", {I(1), I(2), I(3), I(4)}), {{"IN3043", "ST_ILL"}, {"IN3043", "VEC"}}},
      {"no compile-time implementation", call("ARCL", {R(pairs(1))}), {{"IN0104", ""}}},
      {"error inside an argument", call("SQRT", {bin(OP_LT, I(1), I(2))}), {{"IN3093", ""}}},
  };
  for (const Case& c : cases) {
    Folded r = fold(c.expr);
    EXPECT_LT(r.status, -1) << c.name;
    EXPECT_EQ(r.pushes, c.pushes) << c.name;
  }
}

TEST_F(EvalTest, VecFollowsTheModuleDimension) {
  // The dimension decides how many coordinates VEC accepts, so it must be set before each group of
  // folds. In 2D the third coordinate is already a surplus argument; in 3D it is optional.
  in_set_module_type(IN_MODULE_2D);
  Folded two = fold(call("VEC", {I(1), I(2)}));
  ASSERT_EQ(two.status, 0);
  EXPECT_EQ(two.type, st_type_vector);
  EXPECT_EQ(two.value.v.x, 1.0);
  EXPECT_EQ(two.value.v.y, 2.0);
  EXPECT_EQ(two.value.v.z, 0.0);
  EXPECT_EQ(fold(call("VEC", {I(1), I(2), I(3)})).pushes,
            (Pushes{{"IN3043", "ST_ILL"}, {"IN3043", "VEC"}}));

  in_set_module_type(IN_MODULE_3D);
  Folded three = fold(call("VEC", {I(1), I(2), F(3.5)}));
  ASSERT_EQ(three.status, 0);
  EXPECT_EQ(three.value.v.z, 3.5);
  // The third coordinate defaults to 0.0 in a 3D module.
  Folded defaulted = fold(call("VEC", {I(4), I(5)}));
  ASSERT_EQ(defaulted.status, 0);
  EXPECT_EQ(defaulted.value.v.x, 4.0);
  EXPECT_EQ(defaulted.value.v.z, 0.0);
  // Only the third coordinate has a default; leaving out the second is an error even in 3D.
  EXPECT_EQ(fold(call("VEC", {I(1)})).pushes, (Pushes{{"IN3043", "ST_FOR"}, {"IN3043", "VEC"}}));
}

// A call inside an argument writes its result into the very slot of that
// argument; the arguments after it land in the following slots.
TEST_F(EvalTest, NestedCallsInArguments) {
  Folded r = fold(call("STR", {call("LENGTH", {S("abcd")}), I(3), call("TRUNC", {F(0.9)})}));
  ASSERT_EQ(r.status, 0);
  // LENGTH gives 4 and TRUNC(0.9) gives 0, so the outer call is STR(4, 3, 0): the number 4
  // right-aligned in three places.
  EXPECT_STREQ(r.value.s.data(), "  4");

  Folded q = fold(call("SQRT", {call("ABS", {I(-16)})}));
  ASSERT_EQ(q.status, 0);
  // ABS keeps the INT and returns 16, which is then widened for SQRT like a literal INT would be.
  EXPECT_EQ(q.value.f, 4.0);
}

// Wraps INT 1 in `depth` calls of SQRT. The root of 1 is 1, so the result stays exact at any
// depth.
PmAddress nest(int depth) {
  PmAddress e = EvalTest::I(1);
  for (int k = 0; k < depth; ++k) e = EvalTest::call("SQRT", {e});
  return e;
}

TEST_F(EvalTest, FifteenNestedCallsFoldSixteenDoNot) {
  // A call keeps its frame open while its argument is folded, so n nested calls need n frames at
  // once. One level more than IN_MAX_DEPTH gives a single IN3303, with nothing added by the calls
  // around it.
  Folded ok = fold(nest(IN_MAX_DEPTH));
  ASSERT_EQ(ok.status, 0);
  EXPECT_EQ(ok.value.f, 1.0);

  Folded deep = fold(nest(IN_MAX_DEPTH + 1));
  EXPECT_LT(deep.status, -1);
  EXPECT_EQ(deep.pushes, (Pushes{{"IN3303", ""}}));
}

// Frames are popped after errors too: a failing call leaves the stack as
// it found it (checked after every test), and a later call still works.
TEST_F(EvalTest, FramesArePoppedAfterErrors) {
  // SIN fails on its second argument while the frame of SQRT is still open, so both frames have to
  // be removed on the way out.
  EXPECT_LT(fold(call("SQRT", {call("SIN", {F(1), F(2)})})).status, -1);
  // Checked here as well as in TearDown, so that a leftover frame is tied to the fold that caused
  // it.
  EXPECT_EQ(in_frame_depth(), 0);
  EXPECT_EQ(in_stack_index(), 0);
  EXPECT_LT(fold(nest(20)).status, -1);
  EXPECT_EQ(in_frame_depth(), 0);
  EXPECT_EQ(in_stack_index(), 0);
  Folded r = fold(call("SQRT", {I(4)}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.value.f, 2.0);
}

// A frame that needs more slots than the stack has fails with IN3303
// instead of writing past the last slot.
TEST_F(EvalTest, FullValueStackIsReported) {
  std::vector<PmAddress> many;
  // SIN takes one argument, yet the expected error is IN3303 and not the count error: running out
  // of slots is reported before the surplus arguments are.
  for (int k = 0; k < IN_STACK_SLOTS + 5; ++k) many.push_back(I(k));
  PmAddress l = 0, cell = 0;
  // Built in a loop because the list helper takes only a braced list. The head `l` is both input
  // and output; the first append starts from 0, the empty list.
  for (PmAddress e : many) ASSERT_EQ(pm_append_list(e, l, l, cell), 0);
  PmAddress expr = 0;
  ASSERT_EQ(pm_create_func_expr(routine("SIN"), l, expr), 0);
  Folded r = fold(expr);
  EXPECT_LT(r.status, -1);
  EXPECT_EQ(r.pushes, (Pushes{{"IN3303", ""}}));

  // The same inside nested frames.
  PmAddress inner = 0;
  // The long argument list is shared with the first call. Here the overflow happens above two open
  // SQRT frames, and it must still be pushed only once.
  ASSERT_EQ(pm_create_func_expr(routine("SIN"), l, inner), 0);
  PmAddress outer = call("SQRT", {call("SQRT", {inner})});
  Folded n = fold(outer);
  EXPECT_EQ(n.pushes, (Pushes{{"IN3303", ""}}));
}

// Binding defaults directly: INTERSECT (REF, REF, then two optional INTs
// with the defaults 1 and 0, both of the mode that allows an empty
// argument). An empty third argument takes its default; the fourth is
// appended from its default.
TEST_F(EvalTest, FrameTakesDefaultsFromTheSignature) {
  PmAddress args = list({R(pairs(1)), R(pairs(2)), 0});
  ValueSlot* frame = nullptr;
  int n = 0;
  Status st = in_push_frame(args, routine("INTERSECT"), frame, n);
  ASSERT_EQ(st, 0);
  ASSERT_NE(frame, nullptr);
  // Counts the arguments with the defaults filled in, but not slot 0, which is reserved for the
  // result. That is why the stack index below is 4 + 1 = 5.
  EXPECT_EQ(n, 4);
  // Slot 0 carries the result type, VECTOR, before the function has run; the arguments start at
  // slot 1.
  EXPECT_EQ(frame[0].value.tag, VAL_VECTOR);
  EXPECT_EQ(frame[0].type, st_type_vector);
  EXPECT_EQ(frame[1].value.tag, VAL_REF);
  EXPECT_EQ(frame[2].value.ref_count, 2);
  EXPECT_EQ(frame[3].value.tag, VAL_INT);
  EXPECT_EQ(frame[3].type, st_type_int);
  EXPECT_EQ(frame[3].value.i, 1);
  EXPECT_EQ(frame[4].value.tag, VAL_INT);
  EXPECT_EQ(frame[4].value.i, 0);
  EXPECT_EQ(in_frame_depth(), 1);
  EXPECT_EQ(in_stack_index(), 5);
  // The test opened this frame itself, so it must close it; otherwise the depth check in TearDown
  // fails.
  in_pop_frame();
}

// STR with one argument gets width 20 and precision -2: twenty places,
// six decimals.
TEST_F(EvalTest, StrTakesBothDefaults) {
  PmAddress args = list({F(3.14159)});
  ValueSlot* frame = nullptr;
  int n = 0;
  ASSERT_EQ(in_push_frame(args, routine("STR"), frame, n), 0);
  EXPECT_EQ(n, 3);
  // Slot 1 holds the number, slot 2 the width and slot 3 the precision.
  EXPECT_EQ(frame[2].value.i, 20);
  EXPECT_EQ(frame[3].value.i, -2);
  in_pop_frame();

  Folded r = fold(call("STR", {F(3.14159)}));
  ASSERT_EQ(r.status, 0);
  // "3.141590" has eight characters, so twelve blanks fill it up to the width of 20.
  EXPECT_STREQ(r.value.s.data(), "            3.141590");
}

TEST_F(EvalTest, SubstrTakesItsDefaultCount) {
  Folded r = fold(call("SUBSTR", {S("ABCDEF"), I(3)}));
  ASSERT_EQ(r.status, 0);
  // Positions count from 1, so 3 starts at the C, and the default count reaches to the end of the
  // text.
  EXPECT_STREQ(r.value.s.data(), "CDEF");
}

TEST_F(EvalTest, AbsKeepsIntType) {
  Folded i = fold(call("ABS", {I(-3)}));
  ASSERT_EQ(i.status, 0);
  EXPECT_EQ(i.value.tag, VAL_INT);
  EXPECT_EQ(i.type, st_type_int);
  EXPECT_EQ(i.value.i, 3);

  Folded f = fold(call("ABS", {F(-3.5)}));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.value.tag, VAL_FLOAT);
  EXPECT_EQ(f.type, st_type_float);
  EXPECT_EQ(f.value.f, 3.5);

  // The magnitude of -2^31 does not fit into an INT, so ABS returns the smallest INT unchanged,
  // without an error.
  Folded m = fold(call("ABS", {I(std::numeric_limits<std::int32_t>::min())}));
  ASSERT_EQ(m.status, 0);
  EXPECT_EQ(m.value.i, std::numeric_limits<std::int32_t>::min());

  // The argument is folded first, 2 - 7 = -5, and its INT type still decides the type of the
  // result.
  Folded e = fold(call("ABS", {bin(OP_MINUS, I(2), I(7))}));
  ASSERT_EQ(e.status, 0);
  EXPECT_EQ(e.type, st_type_int);
  EXPECT_EQ(e.value.i, 5);
}

TEST_F(EvalTest, AbsErrorsOfItsOwn) {
  // Slot 0 is for the result and slot 1 for the argument, as in a real frame. Calling in_abs
  // directly skips the binding step, so the function's own checks are reached: IN3173 for no
  // argument, IN3183 for a STRING.
  std::array<ValueSlot, 2> frame{};
  Value v;
  PmAddress t = 0;
  Status st = 0;
  EXPECT_EQ(capture_pushes([&] { st = in_abs(frame.data(), 0, v, t); }), (Pushes{{"IN3173", ""}}));
  EXPECT_LT(st, -1);
  frame[1].value.tag = VAL_STRING;
  frame[1].type = st_type_string;
  EXPECT_EQ(capture_pushes([&] { st = in_abs(frame.data(), 1, v, t); }), (Pushes{{"IN3183", ""}}));
  EXPECT_LT(st, -1);
}

// ABS inside ABS keeps the INT all the way out.
TEST_F(EvalTest, NestedAbsKeepsInt) {
  PmAddress e = I(-7);
  // Each round negates and then takes the absolute value: -7, 7, 7, then -7, 7 and so on. The
  // calls alone use up IN_MAX_DEPTH, so this also shows that a unary operator takes no frame.
  for (int k = 0; k < IN_MAX_DEPTH; ++k) e = call("ABS", {un(OP_MINUS, e)});
  Folded r = fold(e);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.type, st_type_int);
  EXPECT_EQ(r.value.tag, VAL_INT);
  EXPECT_EQ(r.value.i, 7);
}

}  // namespace
}  // namespace rzl::test
