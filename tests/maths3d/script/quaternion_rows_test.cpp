// The script rows of ZT3D_Quaternion and ZT3D_DualQuaternion, called through the function objects scripts
// reach.
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/accessors.h"
#include "maths_rows_test_support.h"

namespace zt::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Checks quaternions and dual quaternions from the script side: which calls are refused and with
// what text, what the successful ones return, and how the flat forms read and write plain arrays.
// Tests build their values through the fixture, call members or statics, then read components back
// through the accessors. The flat forms take array and offset pairs, so much of the checking
// concerns aliasing, growth, holes and very large offsets. Component lists are read in the order
// given here, with the scalar part last.
const std::vector<std::string_view> kXYZW = {"x", "y", "z", "w"};

TEST_F(MathsRowsTest, QuaternionCountsAndConversions) {
  const ztval q = New("ZT3D_Quaternion");
  const ztval v = New("ZT3D_Vec3");
  const ztval dst = Array({});
  // The texts also fix the order of the checks. In the `copy` row both the receiver and the
  // argument are a Vec3, and the complaint is about `src`, so the argument is tested before the
  // receiver. Negative offsets and indices convert as numbers and are then refused with a
  // RangeError.
  const struct {
    const char* holder;
    ztval receiver;
    const char* member;
    std::vector<ztval> args;
    std::string thrown;  // a prefix of the text
  } rows[] = {
      {"ZT3D_Quaternion", MakeObjectValue(Global("ZT3D_Quaternion")), "fromEuler", {N(1), N(2)},
       "at least 3 arguments required in call to 'fromEuler', got 2"},
      {"ZT3D_Quaternion", MakeObjectValue(Global("ZT3D_Quaternion")), "slerpFlat", {dst, N(0), dst, N(0), dst, N(0)},
       "at least 7 arguments required in call to 'slerpFlat', got 6"},
      {"ZT3D_Quaternion", MakeObjectValue(Global("ZT3D_Quaternion")), "multiplyQuaternionsFlat", {N(1), N(0), dst, N(0), dst, N(0)},
       "argument 'dst' was invalid in call to 'multiplyQuaternionsFlat': "},
      {"ZT3D_Quaternion", MakeObjectValue(Global("ZT3D_Quaternion")), "multiplyQuaternionsFlat", {dst, N(-1), dst, N(0), dst, N(0)},
       "RangeError: dstOffset must be non-negative"},
      {"[[ZT3D_Quaternion]]", q, "slerp", {q, S("x")}, "argument 't' was invalid in call to 'slerp': "},
      {"[[ZT3D_Quaternion]]", q, "set", {N(0), N(0), N(0)}, "at least 4 arguments required in call to 'set', got 3"},
      {"[[ZT3D_Quaternion]]", q, "multiply", {v}, "TypeError: Not a Quaternion!"},
      {"[[ZT3D_Quaternion]]", q, "premultiply", {v}, "TypeError: lhs is not a Quaternion!"},
      {"[[ZT3D_Quaternion]]", v, "copy", {v}, "TypeError: src is not a Quaternion!"},
      {"[[ZT3D_Quaternion]]", q, "fromBufferAttribute", {dst, N(-1)}, "RangeError: Quaternion index must be non-negative"},
      {"[[ZT3D_Quaternion]]", q, "fromArray", {S("s")}, "argument 'source' was invalid in call to 'fromArray': "},
      {"[[ZT3D_DualQuaternion]]", New("ZT3D_DualQuaternion"), "decompose", {q, q}, "TypeError: Not a Vec3!"},
      {"[[ZT3D_DualQuaternion]]", New("ZT3D_DualQuaternion"), "setReal", {v}, "TypeError: real is not a Quaternion!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.holder) + "." + row.member);
    EXPECT_THAT(Thrown([&] { CallOn(row.holder, row.receiver, row.member, row.args); }), StartsWith(row.thrown));
  }
  // A dst that is no array is the array converter's TypeError inside the argument error.
  EXPECT_THAT(Thrown([&] { Static("ZT3D_Quaternion", "slerpFlat", {N(1), N(0), dst, N(0), dst, N(0), N(0)}); }),
              HasSubstr("type error"));
  // The accessors: "SET_w" demands its value; the dual quaternion's setters name their value "v".
  QXAccessor* w = ValueAsAccessor(Global("[[ZT3D_Quaternion]]")->GetOwnValue(InternName("w")));
  // Zero arguments are passed with a null argument pointer, so the count must be tested before the
  // value is read.
  EXPECT_EQ(Thrown([&] { JS_Call(q, MakeObjectValue(w->setter()), 0, nullptr); }),
            "at least 1 argument required in call to 'SET_w', got 0");
  QXAccessor* real = ValueAsAccessor(Global("[[ZT3D_DualQuaternion]]")->GetOwnValue(InternName("real")));
  const ztval abc = S("abc");
  // A string is no object and fails while the argument is converted; the Vec3 passed next is an
  // object, so it gets through conversion and is refused by the body's class test with a different
  // text.
  EXPECT_THAT(Thrown([&] { JS_Call(New("ZT3D_DualQuaternion"), MakeObjectValue(real->setter()), 1, &abc); }),
              StartsWith("argument 'v' was invalid in call to 'SET_real': "));
  EXPECT_EQ(Thrown([&] { JS_Call(New("ZT3D_DualQuaternion"), MakeObjectValue(real->setter()), 1, &v); }),
            "TypeError: real is not a Quaternion!");
}

TEST_F(MathsRowsTest, QuaternionResults) {
  const ztval q = New("ZT3D_Quaternion");
  // The component setter returns undefined, so it cannot be chained, unlike `set` below, which
  // returns the receiver.
  EXPECT_EQ(Call(q, "setW", {N(2)}), kUndefinedValue);
  EXPECT_EQ(RealOf(Get(q, "w")), 2);
  const ztval r = New("ZT3D_Quaternion", {N(0), N(0), N(1), N(0)});
  // (0, 0, 0, 2) is the identity scaled by 2, so the product is (0, 0, 1, 0) doubled. The result
  // keeps its length of 2: `multiply` does not normalise.
  EXPECT_EQ(Call(Call(q, "set", {N(0), N(0), N(0), N(2)}), "multiply", {r}), q);
  EXPECT_EQ(Fields(q, kXYZW), (std::vector<double>{0, 0, 2, 0}));
  // Missing components take the identity's values, 0 for x, y and z and 1 for w. A single number
  // sets x alone and is not spread over the others.
  EXPECT_EQ(Fields(New("ZT3D_Quaternion", {N(0), N(0), N(2)}), kXYZW), (std::vector<double>{0, 0, 2, 1}));
  EXPECT_EQ(Fields(New("ZT3D_Quaternion", {N(1)}), kXYZW), (std::vector<double>{1, 0, 0, 1}));
  const ztval a = Static("ZT3D_Quaternion", "identity");
  const ztval b = Static("ZT3D_Quaternion", "identity");
  EXPECT_NE(a, b);
  // Changing one identity and reading the other shows that the two share no state.
  Call(a, "set", {N(1), N(1), N(1), N(1)});
  EXPECT_EQ(Fields(b, kXYZW), (std::vector<double>{0, 0, 0, 1}));
  // The method identity resets the receiver; the static makes a new one.
  EXPECT_EQ(Call(a, "identity"), a);
  EXPECT_EQ(Fields(a, kXYZW), (std::vector<double>{0, 0, 0, 1}));

  const ztval json = Call(r, "toJSON");
  EXPECT_EQ(Numbers(json), (std::vector<double>{0, 0, 1, 0}));
  // A new array comes back on each call, so a script that changes one result does not affect the
  // next.
  EXPECT_NE(Call(r, "toJSON"), json);
  // The identity has no rotation axis of its own; the result is then the x axis with angle 0, as a
  // pair of a Vec3 and a number.
  const ztval axis_angle = Call(New("ZT3D_Quaternion"), "toAxisAngle");
  QXArray* pair = ValueAsArray(axis_angle);
  ASSERT_NE(pair, nullptr);
  // Checked with ASSERT because the elements are dereferenced below.
  ASSERT_EQ(pair->length(), 2u);
  EXPECT_EQ(Fields(pair->GetElement(0), {"x", "y", "z"}), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(RealOf(pair->GetElement(1)), 0);

  // slerpFlat at t = 0 writes the normalised first quaternion into dst and returns dst itself.
  const ztval dst = Array({});
  // Length 2 on purpose: normalising gives (0, 0, 1, 0), which a plain copy of the source would
  // not.
  const ztval first = Array({0, 0, 2, 0});
  const ztval second = Array({1, 0, 0, 0});
  EXPECT_EQ(Static("ZT3D_Quaternion", "slerpFlat", {dst, N(0), first, N(0), second, N(0), N(0)}), dst);
  EXPECT_EQ(Numbers(dst), (std::vector<double>{0, 0, 1, 0}));
  // Offset 4 is the current end of `dst`, so the product is appended and the first four elements
  // stay. (0, 0, 2, 0) times (1, 0, 0, 0) is (0, 2, 0, 0), as k times i is j.
  EXPECT_EQ(Static("ZT3D_Quaternion", "multiplyQuaternionsFlat", {dst, N(4), first, N(0), second, N(0)}), dst);
  EXPECT_EQ(Numbers(dst), (std::vector<double>{0, 0, 1, 0, 0, 2, 0, 0}));
}

// The flat forms on script-language arrays: one array as destination and both sources, a source with an
// undefined element, and a sparse destination written far past its end.
TEST_F(MathsRowsTest, FlatFormsOnScriptLanguageArrays) {
  // Builds the array at its final length and then replaces the undefined elements with numbers. An
  // empty list gives an empty array, which the sparse case below starts from.
  const auto js = [&](std::vector<double> values) {
    QXArray* array = NewScriptArray(values.size());
    for (size_t i = 0; i < values.size(); ++i) array->SetElement(i, N(values[i]));
    return Keep(array->ToValue());
  };
  // Rounded to single precision first, then widened, so that it equals what a flat form writes
  // after its own rounding.
  const double h = static_cast<float>(std::sqrt(0.5));
  // (0, 0, 0, 2) times a quarter turn about z, written over the first source.
  const ztval same = js({0, 0, 0, 2, 0, 0, h, h});
  // Both sources must be read before anything is written. If the new z, 2h, were stored before w
  // was computed, w would come out as 2h - 2h * h, about 0.41, and not 2h, about 1.41.
  EXPECT_EQ(Static("ZT3D_Quaternion", "multiplyQuaternionsFlat", {same, N(0), same, N(0), same, N(4)}), same);
  EXPECT_EQ(Numbers(same), (std::vector<double>{0, 0, static_cast<float>(2 * h), static_cast<float>(2 * h), 0, 0,
                                                h, h}));
  // slerpFlat from one array onto itself, at t = 0 over the second source: the normalised first.
  EXPECT_EQ(Static("ZT3D_Quaternion", "slerpFlat", {same, N(4), same, N(0), same, N(4), N(0)}), same);
  const std::vector<double> blended = Numbers(same);
  ASSERT_EQ(blended.size(), 8u);
  EXPECT_EQ(blended[2], static_cast<float>(2 * h)) << "the first source is read, not written";
  for (size_t i : {4, 5}) EXPECT_EQ(blended[i], 0) << i;
  // Normalising may round differently from the square root above, hence a tolerance.
  for (size_t i : {6, 7}) EXPECT_NEAR(blended[i], h, 1e-7) << i;

  // An undefined element is no number: nothing is written.
  QXArray* holed = NewScriptArray(8);
  Keep(holed->ToValue());
  // Index 2 is skipped and stays undefined: the first quaternion is (0, 0, undefined, 1) and the
  // second the identity.
  for (uint64_t i : {0, 1, 3, 4, 5, 6, 7}) holed->SetElement(i, N(i == 3 || i == 7 ? 1 : 0));
  const ztval target = js({5, 6, 7, 8});
  EXPECT_EQ(Thrown([&] {
              Static("ZT3D_Quaternion", "slerpFlat", {target, N(0), holed->ToValue(), N(0), holed->ToValue(), N(4),
                                                      N(0.5)});
            }),
            "Error: incorrect type (undefined) expecting a Number (QXGF)");
  // The destination keeps its old numbers, so the sources are read in full before the first write.
  EXPECT_EQ(Numbers(target), (std::vector<double>{5, 6, 7, 8}));

  // A script-language destination grows sparse: the largest offset writes four elements past 2^31 - 1.
  const ztval sparse = js({});
  const ztval source = js({0, 0, 0, 1, 0, 1, 0, 0});
  // At t = 1 the result is the second source, (0, 1, 0, 0), at indices 2147483647 to 2147483650.
  // The later indices exceed a signed 32-bit integer, so offset plus component must be computed in
  // a wider type.
  EXPECT_EQ(Static("ZT3D_Quaternion", "slerpFlat", {sparse, N(2147483647), source, N(0), source, N(4), N(1)}),
            sparse);
  QXArray* grown = ValueAsArray(sparse);
  EXPECT_EQ(grown->length(), 2147483651u);
  // This is the y component, one past the offset.
  EXPECT_EQ(RealOf(grown->GetElement(2147483648u)), 1);
  // The gap reads as undefined; it is not filled with zeros.
  EXPECT_EQ(grown->GetElement(0), kUndefinedValue);
  // The largest source offset reads past the end.
  EXPECT_THAT(Thrown([&] {
                Static("ZT3D_Quaternion", "multiplyQuaternionsFlat", {target, N(0), source, N(2147483647), source,
                                                                     N(0)});
              }),
              StartsWith("Error: "));
  EXPECT_EQ(Numbers(target), (std::vector<double>{5, 6, 7, 8}));
}

TEST_F(MathsRowsTest, DualQuaternionResults) {
  // Constructor arguments are never read.
  const ztval d = New("ZT3D_DualQuaternion", {N(1), N(2), N(3)});
  // The default is the identity transform: no rotation and a zero dual part.
  EXPECT_EQ(Fields(Get(d, "real"), kXYZW), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(Fields(Get(d, "dual"), kXYZW), (std::vector<double>{0, 0, 0, 0}));
  // A quaternion read from `real` is a copy.
  const ztval real = Keep(Get(d, "real"));
  // Changes the copy alone; the change reaches the dual quaternion only once `setReal` stores it.
  Call(real, "set", {N(1), N(2), N(3), N(4)});
  EXPECT_EQ(Fields(Get(d, "real"), kXYZW), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(Call(d, "setReal", {real}), d);
  EXPECT_EQ(Fields(Get(d, "real"), kXYZW), (std::vector<double>{1, 2, 3, 4}));
  // Assigns through the accessor's setter, the property counterpart of `setReal`.
  Put(d, "dual", New("ZT3D_Quaternion", {N(5), N(6), N(7), N(8)}));
  // Works in place, negating x, y and z of both parts and leaving each w.
  EXPECT_EQ(Call(d, "conjugate"), d);
  EXPECT_EQ(Fields(Get(d, "real"), kXYZW), (std::vector<double>{-1, -2, -3, 4}));
  EXPECT_EQ(Fields(Get(d, "dual"), kXYZW), (std::vector<double>{-5, -6, -7, 8}));

  // Two rigid transforms composed: translate (1, 2, 3) after a half turn about z.
  const ztval move = Static("ZT3D_DualQuaternion", "fromTranslationRotation",
                            {New("ZT3D_Vec3", {N(1), N(2), N(3)}), New("ZT3D_Quaternion")});
  // (0, 0, 1, 0) is a half turn about z, and the single 0 gives a zero translation.
  const ztval turn = Static("ZT3D_DualQuaternion", "fromTranslationRotation",
                            {New("ZT3D_Vec3", {N(0)}), New("ZT3D_Quaternion", {N(0), N(0), N(1), N(0)})});
  EXPECT_EQ(Fields(Call(move, "getTranslation"), {"x", "y", "z"}), (std::vector<double>{1, 2, 3}));
  // The product replaces `move`, and its right-hand factor acts on a point first.
  EXPECT_EQ(Call(move, "multiply", {turn}), move);
  // The half turn takes (1, 0, 0) to (-1, 0, 0); adding (1, 2, 3) gives (0, 2, 3). In the opposite
  // order the result would be (-2, -2, 3).
  const ztval p = Call(move, "transformPoint", {New("ZT3D_Vec3", {N(1), N(0), N(0)})});
  const std::vector<double> moved = Fields(p, {"x", "y", "z"});
  EXPECT_NEAR(moved[0], 0, 1e-6);
  EXPECT_NEAR(moved[1], 2, 1e-6);
  EXPECT_NEAR(moved[2], 3, 1e-6);
  const ztval t = New("ZT3D_Vec3");
  const ztval rotation = New("ZT3D_Quaternion");
  // The two arguments are outputs, filled in place, while the receiver is returned. The turn added
  // no translation, so (1, 2, 3) comes back.
  EXPECT_EQ(Call(move, "decompose", {t, rotation}), move);
  EXPECT_EQ(Fields(t, {"x", "y", "z"}), (std::vector<double>{1, 2, 3}));
  EXPECT_NE(Static("ZT3D_DualQuaternion", "identity"), Static("ZT3D_DualQuaternion", "identity"));
}

}  // namespace
}  // namespace zt::testing
