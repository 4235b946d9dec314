// The script rows of ZT3D_Matrix2, ZT3D_Matrix3 and ZT3D_Matrix4, called through the function objects
// scripts reach.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/accessors.h"
#include "maths_rows_test_support.h"

namespace zt::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Drives the three matrix classes through the calls a script would make and checks both their
// failures and their results. Argument lists are built as script values, passed by the fixture to
// a constructor, method, static or accessor, and the outcome is compared as exact error text or as
// exact element lists. Elements read back in the row-by-row order that `set` takes them, so
// expected lists can be read as rows. Values made through the fixture's construct and call helpers
// stay rooted until teardown.
std::vector<ztval> Reals(std::initializer_list<double> values) {
  std::vector<ztval> out;
  for (double v : values) out.push_back(MakeRealValue(v));
  return out;
}

TEST_F(MathsRowsTest, MatrixCountsAndConversions) {
  const ztval m4 = New("ZT3D_Matrix4");
  const ztval m3 = New("ZT3D_Matrix3");
  std::vector<ztval> fifteen = Reals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  // Six valid numbers meet the required count, so the string appended next can fail only as the
  // optional seventh argument.
  std::vector<ztval> perspective = Reals({-1, 1, 1, -1, 1, 10});
  perspective.push_back(S("x"));
  // Each row is one failing call, and the text shows which stage refused it. Too few arguments and
  // unconvertible arguments give texts naming the member. Arguments that convert but do not suit
  // the body give an error of the body's own: 3000 is a good number, yet `makeOrthographic`
  // rejects it as a coordinate system, and a Matrix3 is a good object but no Vec3.
  const struct {
    // The global that owns the member: the bracketed prototype for methods, the class object for
    // statics.
    const char* holder;
    ztval receiver;
    const char* member;
    std::vector<ztval> args;
    std::string thrown;  // a prefix of the text
  } rows[] = {
      {"[[ZT3D_Matrix4]]", m4, "set", fifteen, "at least 16 arguments required in call to 'set', got 15"},
      {"[[ZT3D_Matrix3]]", m3, "set", Reals({1, 2, 3, 4, 5, 6, 7, 8}),
       "at least 9 arguments required in call to 'set', got 8"},
      {"[[ZT3D_Matrix3]]", m3, "setUvTransform", Reals({1, 2, 3, 4, 5, 6}),
       "at least 7 arguments required in call to 'setUvTransform', got 6"},
      {"[[ZT3D_Matrix4]]", m4, "makePerspective", Reals({1, 2, 3, 4, 5}),
       "at least 6 arguments required in call to 'makePerspective', got 5"},
      {"ZT3D_Matrix4", MakeObjectValue(Global("ZT3D_Matrix4")), "perspective", Reals({1, 2, 3}),
       "at least 4 arguments required in call to 'perspective', got 3"},
      {"[[ZT3D_Matrix4]]", m4, "makePerspective", perspective,
       "argument 'coordinateSystem' was invalid in call to 'makePerspective': "},
      {"[[ZT3D_Matrix4]]", m4, "makeOrthographic", Reals({-1, 1, 1, -1, 1, 10, 3000}),
       "Error: Unsupported coordinateSystem value"},
      {"[[ZT3D_Matrix4]]", m4, "fromArray", {S("s")}, "argument 'source' was invalid in call to 'fromArray': "},
      {"[[ZT3D_Matrix2]]", New("ZT3D_Matrix2"), "setFromMatrix4", {m3}, "TypeError: source is not a Matrix!"},
      {"[[ZT3D_Matrix3]]", m3, "extractBasis", {m3, m3, m3}, "TypeError: Not a Vec3!"},
      {"[[ZT3D_Matrix4]]", m4, "transformPoint", {m3}, "TypeError: Point is not a Vec3!"},
      {"ZT3D_Matrix4", MakeObjectValue(Global("ZT3D_Matrix4")), "lookAt", {m3, m3, m3}, "TypeError: from is not a Vec3!"},
      {"[[ZT3D_Matrix4]]", m4, "lookAt", {m3, m3, m3}, "TypeError: eye is not a Vec3!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.holder) + "." + row.member);
    // Only the start is compared, because an argument error continues with the converter's own
    // text after the colon.
    EXPECT_THAT(Thrown([&] { CallOn(row.holder, row.receiver, row.member, row.args); }), StartsWith(row.thrown));
  }
  // The elements setter takes an array named "v".
  QXAccessor* elements = ValueAsAccessor(Global("[[ZT3D_Matrix4]]")->GetOwnValue(InternName("elements")));
  const ztval five = N(5);
  // The setter is called directly as a function, with the matrix as receiver, so its argument
  // error can be seen under its own member name.
  const std::string thrown = Thrown([&] { JS_Call(m4, MakeObjectValue(elements->setter()), 1, &five); });
  EXPECT_THAT(thrown, StartsWith("argument 'v' was invalid in call to 'SET_elements': "));
  EXPECT_THAT(thrown, HasSubstr("type error"));
  // isIdentity's epsilon is optional: no count is demanded.
  for (const char* name : {"ZT3D_Matrix2", "ZT3D_Matrix3", "ZT3D_Matrix4"}) {
    SCOPED_TRACE(name);
    const ztval m = New(name);
    EXPECT_EQ(Call(m, "isIdentity"), MakeBoolValue(true));
    // Scaling the identity by 2 puts 2 on the diagonal, which is off by 1: too far for the default
    // epsilon, but within the 1.5 passed below.
    Call(m, "multiplyScalar", {N(2)});
    EXPECT_EQ(Call(m, "isIdentity"), MakeBoolValue(false));
    EXPECT_EQ(Call(m, "isIdentity", {N(1.5)}), MakeBoolValue(true));
  }
}

TEST_F(MathsRowsTest, MatrixResults) {
  // Constructing Matrix4 reads nothing; its static identity makes a new matrix on every call.
  EXPECT_EQ(Numbers(Get(New("ZT3D_Matrix4", {N(5)}), "elements")),
            (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_NE(Static("ZT3D_Matrix4", "identity"), Static("ZT3D_Matrix4", "identity"));
  const ztval m = New("ZT3D_Matrix4");
  EXPECT_EQ(Call(m, "set", Reals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})), m);
  // Rooted because the later comparison needs this array still alive when the second one is made.
  const ztval first = Keep(Get(m, "elements"));
  EXPECT_EQ(Numbers(first), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_NE(Get(m, "elements"), first) << "a new array each time";
  // Row by row in, column by column in storage: the translation is the last column.
  EXPECT_EQ(Fields(Call(m, "getTranslation"), {"x", "y", "z"}), (std::vector<double>{4, 8, 12}));

  // Missing trailing arguments keep their identity values: 1 and 2 fill the start of the first row
  // and the other seven elements stay as they were.
  EXPECT_EQ(Numbers(Get(New("ZT3D_Matrix3", {N(1), N(2)}), "elements")),
            (std::vector<double>{1, 2, 0, 0, 1, 0, 0, 0, 1}));
  const ztval m3 = New("ZT3D_Matrix3", Reals({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  const ztval target = Array({});
  // The result is the matrix, not the target. The target starts empty and grows to nine elements,
  // the first three being the first column 1, 4, 7.
  EXPECT_EQ(Call(m3, "transposeIntoArray", {target}), m3);
  EXPECT_EQ(Numbers(target), (std::vector<double>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
  EXPECT_EQ(Numbers(Get(New("ZT3D_Matrix2", {N(3)}), "elements")), (std::vector<double>{3, 0, 0, 1}));
  Put(m3, "elements", Array({9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Numbers(Call(m3, "toArray")), (std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2, 1}));

  const ztval basis = New("ZT3D_Matrix4");
  // The axes become columns: (1, 2, 3) lands at elements 0, 4 and 8, and the last row and column
  // stay those of the identity.
  EXPECT_EQ(Call(basis, "makeBasis", {New("ZT3D_Vec3", {N(1), N(2), N(3)}), New("ZT3D_Vec3", {N(4), N(5), N(6)}),
                                      New("ZT3D_Vec3", {N(7), N(8), N(9)})}),
            basis);
  EXPECT_EQ(Numbers(Get(basis, "elements")), (std::vector<double>{1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1}));

  // Row 2 of the perspective projection, without and with a coordinate system.
  const ztval p = New("ZT3D_Matrix4");
  Call(p, "makePerspective", Reals({-1, 1, 1, -1, 1, 10}));
  std::vector<double> e = Numbers(Get(p, "elements"));
  // Elements 8 to 11 are row 2. With near 1 and far 10 its last two are -(10 + 1) / (10 - 1) and
  // -2 * 10 * 1 / (10 - 1). The casts round the expected values to single precision, as the matrix
  // holds them, so exact comparison works.
  EXPECT_EQ(std::vector<double>(e.begin() + 8, e.begin() + 12),
            (std::vector<double>{0, 0, static_cast<float>(-11.0 / 9), static_cast<float>(-20.0 / 9)}));
  Call(p, "makePerspective", Reals({-1, 1, 1, -1, 1, 10, 2001}));
  // Read again, since the earlier list is a copy. This form gives -10 / 9 for both the depth scale
  // and the depth offset.
  e = Numbers(Get(p, "elements"));
  EXPECT_EQ(std::vector<double>(e.begin() + 8, e.begin() + 12),
            (std::vector<double>{0, 0, static_cast<float>(-10.0 / 9), static_cast<float>(-10.0 / 9)}));
}

}  // namespace
}  // namespace zt::testing
