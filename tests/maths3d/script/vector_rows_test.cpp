// The script rows of ZT3D_Vec2, ZT3D_Vec3, ZT3D_Vec4 and ZT3D_Euler, and the registration of the nine
// classes, called through the function objects scripts reach.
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

// Checks how the maths classes appear on the global object and how the vector and Euler classes
// behave when called from a script. Registration comes first: global order, prototypes, accessors,
// function lengths and the reuse of an existing prototype. The later tests make values through the
// constructors, call members through the prototype chain or on a chosen receiver, and compare
// components, object identity or thrown text. The fixture registers the families afresh for each
// test, so what one test does to the globals does not reach another. Comparing two values with
// EXPECT_EQ or EXPECT_NE tells whether a call returned its receiver or a new object.
TEST_F(MathsRowsTest, NineClassesRegisterInOrderWithTheirPrototypes) {
  const char* classes[] = {"ZT3D_Vec2",           "ZT3D_Vec3",    "ZT3D_Euler",   "ZT3D_Vec4",   "ZT3D_Quaternion",
                           "ZT3D_DualQuaternion", "ZT3D_Matrix2", "ZT3D_Matrix3", "ZT3D_Matrix4"};
  std::vector<std::string> order;
  // The keys come in the order they were defined, which lets this list stand for the registration
  // order. Other globals are present too, so names are filtered by their prefix.
  for (KeyId key : GetGlobalObject()->GetShapeKeys()) {
    const std::string name = ValueAsString(GetNameStringValue(key))->text();
    if (name.rfind("ZT3D_", 0) == 0 || name.rfind("[[ZT3D_", 0) == 0) order.push_back(name);
  }
  std::vector<std::string> expected;
  // Each prototype is defined just before its class, so the expected list alternates between the
  // two.
  for (const char* name : classes) {
    expected.push_back(std::string("[[") + name + "]]");
    expected.emplace_back(name);
  }
  EXPECT_EQ(order, expected);
  for (const char* name : classes) {
    SCOPED_TRACE(name);
    QXObjectBase* c = Global(name);
    QXObjectBase* prototype = Global(std::string("[[") + name + "]]");
    // Both pointers are dereferenced below; a missing global must end the test here.
    ASSERT_NE(c, nullptr);
    ASSERT_NE(prototype, nullptr);
    // The length is 0 even for classes whose constructors read arguments, because those arguments
    // are optional.
    EXPECT_EQ(ValueToReal(c->Get(InternName("length"))), 0);
    EXPECT_EQ(ValueAsObject(c->Get(InternName("prototype"))), prototype);
    EXPECT_EQ(ValueAsObject(prototype->Get(InternName("constructor"))), c);
    // A new object inherits from the prototype, and a plain call is refused.
    EXPECT_EQ(ValueAsObject(ValueAsObject(New(name))->GetPrototypeOf()), prototype);
    // The class object is called as a function, without construction.
    EXPECT_EQ(Thrown([&] { JS_Call(MakeObjectValue(GetGlobalObject()), MakeObjectValue(c), 0, nullptr); }),
              "cannot call class as a function");
  }
}

TEST_F(MathsRowsTest, AccessorsAreNamedGetAndSet) {
  // Every class's accessors, in registration order, named "get p" and "set p" with lengths 0 and 1.
  const struct {
    const char* prototype;
    std::vector<std::string> properties;
  } classes[] = {
      {"[[ZT3D_Vec2]]", {"x", "y"}},           {"[[ZT3D_Vec3]]", {"x", "y", "z"}},
      {"[[ZT3D_Euler]]", {"x", "y", "z", "order"}}, {"[[ZT3D_Vec4]]", {"x", "y", "z", "w"}},
      {"[[ZT3D_Quaternion]]", {"x", "y", "z", "w"}}, {"[[ZT3D_DualQuaternion]]", {"real", "dual"}},
      {"[[ZT3D_Matrix2]]", {"elements"}},      {"[[ZT3D_Matrix3]]", {"elements"}},
      {"[[ZT3D_Matrix4]]", {"elements"}},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.prototype);
    std::vector<std::string> found;
    for (KeyId key : Global(c.prototype)->GetShapeKeys()) {
      // Reads the raw slot so that the accessor object itself is found; an ordinary read could run
      // the getter. Methods share the prototype and are skipped because their slots hold no
      // accessor.
      QXAccessor* accessor = ValueAsAccessor(Global(c.prototype)->GetOwnSlot(key).value);
      if (!accessor) continue;
      const std::string name = ValueAsString(GetNameStringValue(key))->text();
      found.push_back(name);
      // The name property uses "get x", while an error from the same setter names it "SET_x", as
      // the check after the loop shows.
      EXPECT_EQ(ValueAsString(accessor->getter()->Get(InternName("name")))->text(), "get " + name);
      EXPECT_EQ(ValueAsString(accessor->setter()->Get(InternName("name")))->text(), "set " + name);
      EXPECT_EQ(ValueToReal(accessor->getter()->Get(InternName("length"))), 0) << name;
      EXPECT_EQ(ValueToReal(accessor->setter()->Get(InternName("length"))), 1) << name;
    }
    // Compares the whole list, so a missing, extra or reordered accessor fails.
    EXPECT_EQ(found, c.properties);
  }
  QXAccessor* accessor = ValueAsAccessor(Global("[[ZT3D_Vec3]]")->GetOwnValue(InternName("x")));
  ASSERT_NE(accessor, nullptr);
  // The setter demands its value under "SET_x".
  EXPECT_EQ(Thrown([&] { JS_Call(New("ZT3D_Vec3"), MakeObjectValue(accessor->setter()), 0, nullptr); }),
            "at least 1 argument required in call to 'SET_x', got 0");
  const ztval v = New("ZT3D_Vec3");
  Put(v, "x", N(0.1));
  // The double 0.1 is narrowed on the way in and widened on the way out, so it returns as 0.1f and
  // not as 0.1.
  EXPECT_EQ(ValueToReal(Get(v, "x")), static_cast<double>(0.1f)) << "components are single precision";
  // A Vec3 has no `order` accessor; setting that name must leave the components alone.
  Put(v, "order", N(1));
  EXPECT_EQ(Fields(v, {"x", "y", "z"}), (std::vector<double>{0.1f, 0, 0}));
}

// A global named like a prototype that exists before the registration is reused.
class ReusedPrototypeTest : public MathsRowsTest {
 protected:
  // SetUp calls this after the VM starts and before the families register, so the Vec2
  // registration finds the prototype's name already taken. The marker identifies this object
  // later.
  void BeforeRegistration() override {
    QXObjectBase* mine = NewQXObjectBase(&OrdinaryObjectMethods);
    mine->SetPrototype(GetObjectPrototype());
    mine->DefineOwnValue(InternName("marker"), MakeInt32Value(7), 0);
    GetGlobalObject()->DefineOwnValue(InternName("[[ZT3D_Vec2]]"), MakeObjectValue(mine), 0);
  }
};

TEST_F(ReusedPrototypeTest, AnExistingPrototypeGlobalIsReused) {
  const ztval v = New("ZT3D_Vec2", {N(1), N(2)});
  // The marker is found through the new vector's prototype chain, so construction uses the object
  // defined beforehand.
  EXPECT_EQ(ValueToReal(Get(v, "marker")), 7);
  // The class's methods were added to that same object: the length of (1, 2) is the square root of
  // 5, in single precision.
  EXPECT_EQ(ValueToReal(Call(v, "length")), std::sqrt(5.0f));
  EXPECT_EQ(ValueAsObject(Global("ZT3D_Vec2")->Get(InternName("prototype"))), Global("[[ZT3D_Vec2]]"));
}

// A function's `length` is the number of arguments it demands, leaving out optional ones.
// `fromBufferAttribute` reports 2 although it also takes a stride, the Euler `set` reports 3
// although it takes an order, and `toArray` reports 0.
TEST_F(MathsRowsTest, LengthsAreTheRegisteredCounts) {
  const struct {
    const char* holder;
    const char* member;
    int length;
  } rows[] = {
      {"[[ZT3D_Vec2]]", "set", 2},          {"[[ZT3D_Vec3]]", "set", 3},
      {"[[ZT3D_Vec4]]", "set", 4},          {"[[ZT3D_Euler]]", "set", 3},
      {"[[ZT3D_Vec2]]", "equalsEpsilon", 1}, {"[[ZT3D_Vec3]]", "normalizeSafe", 0},
      {"[[ZT3D_Vec4]]", "toArray", 0},       {"[[ZT3D_Vec3]]", "fromBufferAttribute", 2},
      {"[[ZT3D_Vec3]]", "barycentric", 4},   {"[[ZT3D_Vec4]]", "lerpVectors", 3},
      {"[[ZT3D_Vec2]]", "rotateAround", 2},  {"[[ZT3D_Vec3]]", "setFromSphericalCoords", 3},
      {"ZT3D_Vec3", "forward", 0},           {"ZT3D_Vec4", "one", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.holder) + "." + row.member);
    // Reads the member from its holder directly, so one found further up the prototype chain would
    // not count.
    QXObjectBase* f = ValueAsObject(Global(row.holder)->GetOwnValue(InternName(row.member)));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ValueToReal(f->Get(InternName("length"))), row.length);
    EXPECT_EQ(ValueAsString(f->Get(InternName("name")))->text(), row.member);
  }
}

// Arity and conversion failures name the member and the argument; class tests are the bodies'.
TEST_F(MathsRowsTest, ArityAndConversionFailures) {
  const ztval v2 = New("ZT3D_Vec2");
  const ztval v3 = New("ZT3D_Vec3");
  const ztval v4 = New("ZT3D_Vec4");
  const ztval e = New("ZT3D_Euler");
  // Rows follow the stages of a call: count, conversion from left to right, then the body's tests.
  // With two bad arguments `fromArray` names `source`; with a good array it gets as far as
  // `offset`. An explicit undefined is not the same as a missing argument: `toArray` refuses it as
  // a target. A stride of 0 is reported before the empty array is read.
  const struct {
    const char* holder;
    ztval receiver;
    const char* member;
    std::vector<ztval> args;
    std::string thrown;  // a prefix of the text
  } rows[] = {
      {"[[ZT3D_Vec3]]", v3, "set", {N(1), N(2)}, "at least 3 arguments required in call to 'set', got 2"},
      {"[[ZT3D_Vec4]]", v4, "lerpVectors", {v4, v4}, "at least 3 arguments required in call to 'lerpVectors', got 2"},
      {"[[ZT3D_Vec2]]", v2, "setX", {}, "at least 1 argument required in call to 'setX', got 0"},
      {"[[ZT3D_Euler]]", e, "set", {N(1), N(2)}, "at least 3 arguments required in call to 'set', got 2"},
      {"[[ZT3D_Vec3]]", v3, "getComponent", {S("a")}, "argument 'index' was invalid in call to 'getComponent': "},
      {"[[ZT3D_Vec2]]", v2, "add", {kUndefinedValue}, "argument 'rhs' was invalid in call to 'add': "},
      {"[[ZT3D_Vec3]]", v3, "fromArray", {S("s")}, "argument 'source' was invalid in call to 'fromArray': "},
      {"[[ZT3D_Vec3]]", v3, "setFromSpherical", {N(1)}, "argument 'spherical' was invalid in call to 'setFromSpherical': "},
      {"[[ZT3D_Vec4]]", v4, "toArray", {kUndefinedValue, N(2)}, "argument 'target' was invalid in call to 'toArray': "},
      {"[[ZT3D_Vec2]]", v2, "fromBufferAttribute", {S("s"), N(0)}, "argument 'source' was invalid in call to 'fromBufferAttribute': "},
      {"[[ZT3D_Vec3]]", v3, "fromArray", {S("s"), S("q")}, "argument 'source' was invalid in call to 'fromArray': "},
      {"[[ZT3D_Vec3]]", v3, "fromArray", {Array({1, 2, 3}), S("q")}, "argument 'offset' was invalid in call to 'fromArray': "},
      {"[[ZT3D_Vec2]]", v2, "normalizeSafe", {S("q")}, "argument 'epsilon' was invalid in call to 'normalizeSafe': "},
      // The bodies' own tests: the receiver's class, then the argument's.
      {"[[ZT3D_Vec2]]", v3, "add", {v2}, "TypeError: Not a Vec2!"},
      {"[[ZT3D_Vec2]]", v2, "add", {v3}, "TypeError: rhs is not a Vec2!"},
      {"[[ZT3D_Euler]]", v3, "clone", {}, "TypeError: Not an Euler!"},
      {"[[ZT3D_Vec2]]", v2, "getComponent", {N(2)}, "RangeError: Vec2 component index out of range"},
      {"[[ZT3D_Vec3]]", v3, "fromBufferAttribute", {Array({}), N(1), N(0)}, "RangeError: Vec3 stride must be positive"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.holder) + "." + row.member);
    // Uses the holder's own member and not the receiver's, which is how a Vec3 can reach a Vec2
    // method in some rows.
    EXPECT_THAT(Thrown([&] { CallOn(row.holder, row.receiver, row.member, row.args); }), StartsWith(row.thrown));
  }
  // The binding converts its receiver itself (a call through the VM converts it before the binding runs).
  EXPECT_THAT(Thrown([&] { CallRow(kZT3DVec2Family, "add", {v2}); }),
              StartsWith("argument 'self' was invalid in call to 'add': "));
  // An array argument that is no array is the array converter's TypeError, inside the argument error.
  EXPECT_THAT(Thrown([&] { CallOn("[[ZT3D_Vec3]]", v3, "fromArray", {S("s")}); }), HasSubstr("type error"));
  // Undefined as the target fails in the same converter as a string does.
  EXPECT_THAT(Thrown([&] { CallOn("[[ZT3D_Vec4]]", v4, "toArray", {kUndefinedValue, N(2)}); }),
              HasSubstr("type error"));
  // Members whose arguments are all optional test no count.
  EXPECT_EQ(Thrown([&] { CallOn("[[ZT3D_Vec3]]", v3, "normalizeSafe"); }), "");
  // An empty text means that nothing was thrown.
  EXPECT_EQ(Thrown([&] { CallOn("[[ZT3D_Vec3]]", v3, "toArray"); }), "");
  // A failed conversion leaves the receiver as it was.
  const ztval w = New("ZT3D_Vec3", {N(1), N(2), N(3)});
  // One element is enough for x but not for y. The 9 must not reach x before the failure, so the
  // elements are read before any component is stored.
  EXPECT_NE(Thrown([&] { Call(w, "fromArray", {Array({9}), N(0)}); }), "");
  EXPECT_EQ(Fields(w, {"x", "y", "z"}), (std::vector<double>{1, 2, 3}));
}

TEST_F(MathsRowsTest, ResultsAreTheReceiverNewObjectsOrValues) {
  const ztval v = New("ZT3D_Vec3");
  EXPECT_EQ(Call(v, "setX", {N(2)}), kUndefinedValue);
  EXPECT_EQ(RealOf(Get(v, "x")), 2);
  // A single number fills the three components, so this is (10, 10, 10).
  const ztval w = New("ZT3D_Vec3", {N(10)});
  // Chaining works because `set` returns the receiver; `add` then gives (1 + 10, 2 + 10, 3 + 10)
  // in the same object.
  const ztval chained = Call(Call(v, "set", {N(1), N(2), N(3)}), "add", {w});
  EXPECT_EQ(chained, v);
  EXPECT_EQ(Fields(v, {"x", "y", "z"}), (std::vector<double>{11, 12, 13}));
  // The components are already positive, so this checks the returned object and not the
  // arithmetic.
  EXPECT_EQ(Call(v, "abs"), v) << "Vec3 abs changes the receiver";
  const ztval v4 = New("ZT3D_Vec4", {N(-1)});
  EXPECT_EQ(Call(v4, "abs"), v4);
  EXPECT_EQ(Fields(v4, {"x", "y", "z", "w"}), (std::vector<double>{1, 1, 1, 1}));

  const ztval p = New("ZT3D_Vec2", {N(-3), N(4)});
  // On a Vec2 these return a new vector with the Vec2 prototype, so `abs` differs here from its
  // Vec3 and Vec4 namesakes.
  for (const char* member : {"abs", "clone", "frac"}) {
    SCOPED_TRACE(member);
    const ztval made = Call(p, member);
    EXPECT_NE(made, p);
    EXPECT_EQ(ValueAsObject(ValueAsObject(made)->GetPrototypeOf()), Global("[[ZT3D_Vec2]]"));
  }
  EXPECT_EQ(Fields(Call(p, "abs"), {"x", "y"}), (std::vector<double>{3, 4}));
  EXPECT_EQ(Fields(p, {"x", "y"}), (std::vector<double>{-3, 4})) << "Vec2 abs leaves the receiver";
  // The angle of (0, -1) is three quarters of a turn, 3 * pi / 2, and not -pi / 2: the result is
  // kept non-negative.
  EXPECT_EQ(RealOf(Call(New("ZT3D_Vec2", {N(0), N(-1)}), "angle")), 4.71238898038469);
  // -3 * 0 - 4 * 1 = -4.
  EXPECT_EQ(RealOf(Call(p, "cross", {New("ZT3D_Vec2", {N(1), N(0)})})), -4) << "Vec2 cross is a number";
  EXPECT_EQ(Call(p, "equals", {Call(p, "clone")}), MakeBoolValue(true));

  // Statics make a new object on every call.
  const ztval a = Static("ZT3D_Vec3", "forward");
  const ztval b = Static("ZT3D_Vec3", "forward");
  EXPECT_NE(a, b);
  // Overwrites one result, then reads the other to show that the static hands out no shared
  // vector.
  Call(a, "setScalar", {N(5)});
  EXPECT_EQ(Fields(b, {"x", "y", "z"}), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(Fields(Static("ZT3D_Vec2", "up"), {"x", "y"}), (std::vector<double>{0, 1}));
  EXPECT_EQ(Fields(Static("ZT3D_Vec4", "one"), {"x", "y", "z", "w"}), (std::vector<double>{1, 1, 1, 1}));

  // toVec3 makes a Vec3 from a Vec4.
  const ztval three = Call(New("ZT3D_Vec4", {N(1), N(2), N(3), N(4)}), "toVec3");
  // The prototype shows the class of the result, which differs from the receiver's class here.
  EXPECT_EQ(ValueAsObject(ValueAsObject(three)->GetPrototypeOf()), Global("[[ZT3D_Vec3]]"));
}

TEST_F(MathsRowsTest, ConstructorsReadTheirArgumentsByPosition) {
  // What a missing argument becomes depends on the class and on how many are given. One number
  // fills a whole Vec2 or Vec3, but a Vec3 given two takes 1 for z, and a Vec4 takes 1 for its
  // missing z and w. Euler angles default to 0. The "ignored" strings stand past the last
  // parameter and would throw if they were converted.
  const struct {
    const char* name;
    std::vector<ztval> args;
    std::vector<double> fields;
  } rows[] = {
      {"ZT3D_Vec2", {}, {0, 0}},
      {"ZT3D_Vec2", {N(5)}, {5, 5}},
      {"ZT3D_Vec2", {N(1), N(2), S("ignored")}, {1, 2}},
      {"ZT3D_Vec3", {N(1), N(2)}, {1, 2, 1}},
      {"ZT3D_Vec3", {N(2)}, {2, 2, 2}},
      {"ZT3D_Vec3", {N(1), N(2), N(3), S("ignored")}, {1, 2, 3}},
      {"ZT3D_Vec4", {N(1), N(2), N(3)}, {1, 2, 3, 1}},
      {"ZT3D_Vec4", {N(1), N(2)}, {1, 2, 1, 1}},
      {"ZT3D_Euler", {N(1)}, {1, 0, 0}},
      {"ZT3D_Euler", {}, {0, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ztval made = New(row.name, row.args);
    const std::vector<std::string_view> names = {"x", "y", "z", "w"};
    // Takes as many names as the row has expected numbers, so one list serves classes of two,
    // three and four components.
    EXPECT_EQ(Fields(made, {names.begin(), names.begin() + static_cast<long>(row.fields.size())}), row.fields);
  }
  EXPECT_EQ(ValueAsString(Get(New("ZT3D_Euler", {N(1)}), "order"))->text(), "XYZ");
  // A lower-case order is accepted and stored in upper case.
  EXPECT_EQ(ValueAsString(Get(New("ZT3D_Euler", {N(1), N(2), N(3), S("zyx")}), "order"))->text(), "ZYX");
  // Null counts as no order given, so a new Euler gets the default.
  EXPECT_EQ(ValueAsString(Get(New("ZT3D_Euler", {N(1), N(2), N(3), kNullValue}), "order"))->text(), "XYZ");
  // A construction argument that does not convert names itself under "constructor".
  EXPECT_THAT(Thrown([&] { New("ZT3D_Vec3", {N(1), S("q")}); }),
              StartsWith("argument 'y' was invalid in call to 'constructor': "));
}

TEST_F(MathsRowsTest, EulerOrderTextsAndOptionalOrder) {
  // Starts from an order other than the default, so that keeping it can be told apart from
  // resetting it.
  const ztval e = New("ZT3D_Euler", {N(0), N(0), N(0), S("yxz")});
  EXPECT_EQ(ValueAsString(Get(e, "order"))->text(), "YXZ");
  // Left out, undefined and null keep the order; a text replaces it, normalised.
  EXPECT_EQ(Call(e, "set", {N(1), N(2), N(3)}), e);
  EXPECT_EQ(ValueAsString(Get(e, "order"))->text(), "YXZ");
  Call(e, "set", {N(1), N(2), N(3), kUndefinedValue});
  Call(e, "set", {N(1), N(2), N(3), kNullValue});
  EXPECT_EQ(ValueAsString(Get(e, "order"))->text(), "YXZ");
  Call(e, "set", {N(1), N(2), N(3), S("zxy")});
  EXPECT_EQ(ValueAsString(Get(e, "order"))->text(), "ZXY");
  // An unknown text raises no error: the order falls back to XYZ, replacing the ZXY set before.
  EXPECT_EQ(Call(e, "setOrder", {S("abc")}), kUndefinedValue);
  EXPECT_EQ(ValueAsString(Get(e, "order"))->text(), "XYZ");
  Put(e, "order", S("xzy"));
  EXPECT_EQ(ValueAsString(Get(e, "order"))->text(), "XZY");
  // Changing the order leaves the three angles as they are; they are not recomputed to keep the
  // same rotation.
  EXPECT_EQ(Fields(e, {"x", "y", "z"}), (std::vector<double>{1, 2, 3}));
  // The angles match and the orders differ, XZY against ZYX, so the order takes part in equality.
  EXPECT_EQ(Call(e, "equals", {New("ZT3D_Euler", {N(1), N(2), N(3), S("ZYX")})}), MakeBoolValue(false));
  EXPECT_EQ(Call(e, "equals", {Call(e, "clone")}), MakeBoolValue(true));
}

TEST_F(MathsRowsTest, ArrayForms) {
  const ztval p = New("ZT3D_Vec2", {N(7), N(8)});
  const ztval target = Array({});
  // Writing at offset 3 into an empty array grows it to five elements, and the three skipped ones
  // read as 0. The target itself is returned.
  EXPECT_EQ(Call(p, "toArray", {target, N(3)}), target);
  EXPECT_EQ(Numbers(target), (std::vector<double>{0, 0, 0, 7, 8}));
  // With no target a new array is made.
  EXPECT_EQ(Numbers(Call(p, "toArray")), (std::vector<double>{7, 8}));
  const ztval v = New("ZT3D_Vec4");
  // Offset 1 skips the first element, so 2 to 5 are read out of the five.
  EXPECT_EQ(Call(v, "fromArray", {Array({1, 2, 3, 4, 5}), N(1)}), v);
  EXPECT_EQ(Fields(v, {"x", "y", "z", "w"}), (std::vector<double>{2, 3, 4, 5}));
  // A negative offset is not an error here: reading starts at element 0.
  Call(v, "fromArray", {Array({9, 8, 7, 6}), N(-2)});
  EXPECT_EQ(Fields(v, {"x", "y", "z", "w"}), (std::vector<double>{9, 8, 7, 6}));
  const ztval q = New("ZT3D_Vec2");
  // The second argument counts items and not elements. With no stride given an item is two
  // elements long, so item 2 starts at 2 * 2 = 4.
  Call(q, "fromBufferAttribute", {Array({0, 1, 2, 3, 4, 5}), N(2)});
  EXPECT_EQ(Fields(q, {"x", "y"}), (std::vector<double>{4, 5}));
  EXPECT_EQ(Thrown([&] { Call(q, "fromArray", {Array({1})}); }), "Error: index out of range");
  // The failed read left both components from the previous call in place.
  EXPECT_EQ(Fields(q, {"x", "y"}), (std::vector<double>{4, 5}));
}

}  // namespace
}  // namespace zt::testing
