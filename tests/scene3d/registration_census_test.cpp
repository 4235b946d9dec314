// The 3D script API as its registration leaves it: every owner's accessors, prototype methods and statics
// counted on the objects scripts reach, each function's length the minimum its call checks, the enum
// constants, which classes construct, and a class called as a plain function.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "gltf/gltf.h"
#include "maths3d/maths3d.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

// The material's four raw methods take their values one by one or as one array: a single argument passes
// their count and their own check answers it.
const std::set<std::string> kRawMaterialMethods = {"setBlendModeExt", "setBlendModeExtSepAlpha",
                                                   "setBlendEquationSepAlpha", "setColorWriteEnable"};

// Registers the script classes on the global object, then lets Count walk the objects found there.
// The counts are exact, so adding or removing a script function means changing its owner's row and
// the totals at the end of the first test.
class RegistrationCensusTest : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();  // the material, mesh and animation classes
    for (const BuiltinFamily* family :
         {&kScene3DEnumsFamily, &kZT3DVec2Family, &kZT3DVec3Family, &kZT3DEulerFamily, &kZT3DVec4Family,
          &kZT3DQuaternionFamily, &kZT3DDualQuaternionFamily, &kZT3DMatrix2Family, &kZT3DMatrix3Family,
          &kZT3DMatrix4Family, &kSceneNodeClassFamily, &kAnimationComponentFamily, &kMeshComponentFamily,
          &kSkinnedMeshComponentFamily, &kLightComponentFamily, &kEnvironmentVolumeComponentFamily,
          &kCameraComponentFamily, &kSceneClassFamily, &kSceneLoadGltfFamily, &kSceneClassMethodsFamily,
          &kRendererClassFamily, &kShaderObjectFamily,
          &kTextureObjectFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }

  // Reads an own property of the global object, so a name inherited from its prototype does not
  // pass for a registered one. Callers check for null before using the result.
  static QXObjectBase* Global(const std::string& name) {
    return ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)));
  }

  // Wrong lengths are collected as text rather than failing on the spot, so one run reports all of
  // an owner's faulty functions together with its counts.
  struct Census {
    int accessors = 0;
    int functions = 0;
    std::vector<std::string> bad_lengths;
  };
  // Own accessors and own callable data properties (not "constructor"); each function's length must be a
  // whole number from 0 to 16 and the count its call checks.
  static Census Count(QXObjectBase* object) {
    Census c;
    // Every key of the shape: definitions with flags 0 are not enumerable.
    for (KeyId key : object->GetShapeKeys()) {
      if (key == kNoKey) continue;
      // The stored slot is read instead of the property's value, so an accessor is recognised as
      // such and its getter is not run.
      const PropertySlot slot = object->GetOwnSlot(key);
      if (ValueAsAccessor(slot.value) != nullptr) {
        ++c.accessors;
        continue;
      }
      // A prototype's constructor property is callable too and would add one to the methods of a
      // class.
      if (!IsCallableValue(slot.value) || key == InternName("constructor")) continue;
      ++c.functions;
      QXObjectBase* function = ValueAsObject(slot.value);
      const double length = ValueToReal(function->Get(InternName("length")));
      const std::string name = Text(function->Get(InternName("name")));
      // Written as a negated range check so that NaN, which a missing length may turn into, fails
      // it as well. Skipping to the next key also keeps such a value away from the integer cast
      // below.
      if (!(length >= 0 && length <= 16 && std::floor(length) == length)) {
        c.bad_lengths.push_back(name + " has length " + std::to_string(length));
        continue;
      }
      // The length is the minimum the binding checks: one argument fewer is refused by the arity check,
      // which comes before the receiver's.
      const int32_t minimum = static_cast<int32_t>(length);
      // With a minimum of 0 there is no smaller call to try. The function still counts towards the
      // total, having been added above.
      if (minimum == 0 || kRawMaterialMethods.contains(name)) continue;
      // For a minimum of 1 this is empty and the call passes a count of 0.
      const std::vector<ztval> fewer(static_cast<size_t>(minimum - 1), kUndefinedValue);
      const std::string thrown =
          Thrown([&] { JS_Call(MakeObjectValue(GetGlobalObject()), slot.value, minimum - 1, fewer.data()); });
      // A function f of length 2 must answer "at least 2 arguments required in call to 'f', got
      // 1"; for length 1 the noun is singular and the count 0. A call that throws nothing differs
      // from this text too and is reported.
      const std::string want = "at least " + std::to_string(minimum) + " argument" + (minimum == 1 ? "" : "s") +
                               " required in call to '" + name + "', got " + std::to_string(minimum - 1);
      if (thrown != want) c.bad_lengths.push_back(name + ": " + thrown);
    }
    return c;
  }
};

TEST_F(RegistrationCensusTest, EveryOwnerHasItsAccessorsMethodsAndStatics) {
  // One row per class. Accessors and methods are counted on the prototype, statics on the
  // constructor, so the statics column is compared for the rows that construct.
  const struct {
    const char* name;
    int accessors, methods, statics;
    bool constructs;  // else a global object whose prototype is the class's
  } owners[] = {
      {"ZT3D_Vec2", 2, 60, 4, true},
      {"ZT3D_Vec3", 3, 83, 5, true},
      {"ZT3D_Euler", 4, 8, 0, true},
      {"ZT3D_Vec4", 4, 58, 2, true},
      {"ZT3D_Quaternion", 4, 45, 8, true},
      {"ZT3D_DualQuaternion", 2, 26, 4, true},
      {"ZT3D_Matrix2", 1, 26, 0, true},
      {"ZT3D_Matrix3", 1, 32, 0, true},
      {"ZT3D_Matrix4", 1, 55, 5, true},
      {"ZT3D_Material", 0, 66, 0, true},
      {"ZT3D_Mesh", 4, 2, 0, false},
      {"ZT3D_SceneNode", 2, 34, 0, false},
      {"ZT3D_AnimationComponent", 1, 9, 0, true},
      {"ZT3D_MeshComponent", 0, 5, 0, true},
      {"ZT3D_SkinnedMeshComponent", 1, 5, 0, true},
      {"ZT3D_LightComponent", 0, 14, 0, true},
      {"ZT3D_EnvironmentVolumeComponent", 0, 14, 0, true},
      {"ZT3D_CameraComponent", 2, 30, 0, true},
      {"ZT3D_Scene", 4, 19, 0, false},
      {"ZT3D_Renderer", 0, 1, 0, true},
      {"ZT3D_Animation", 2, 0, 0, false},
  };
  int prototypes = 0, classes = 0, accessors = 0, functions = 0;
  for (const auto& o : owners) {
    SCOPED_TRACE(o.name);
    // The prototype has a global entry of its own under the bracketed name, for example
    // "[[ZT3D_Vec2]]", which also reaches classes without a constructor.
    QXObjectBase* prototype = Global(std::string("[[") + o.name + "]]");
    ASSERT_NE(prototype, nullptr);
    ++prototypes;
    const Census own = Count(prototype);
    EXPECT_EQ(own.accessors, o.accessors);
    EXPECT_EQ(own.functions, o.methods);
    EXPECT_EQ(own.bad_lengths, std::vector<std::string>{});
    QXObjectBase* global = Global(o.name);
    ASSERT_NE(global, nullptr);
    // A constructing class is callable and names the prototype in its prototype property. The
    // others are plain objects that inherit from the prototype directly, so the class's methods
    // are found on them by ordinary lookup.
    if (o.constructs) {
      ++classes;
      EXPECT_TRUE(IsCallableValue(MakeObjectValue(global)));
      EXPECT_EQ(ValueAsObject(global->Get(InternName("prototype"))), prototype);
      const Census statics = Count(global);
      EXPECT_EQ(statics.functions, o.statics);
      EXPECT_EQ(statics.bad_lengths, std::vector<std::string>{});
      functions += statics.functions;
    } else {
      EXPECT_FALSE(IsCallableValue(MakeObjectValue(global))) << "no script constructs it";
      EXPECT_EQ(global->GetPrototype(), prototype);
    }
    accessors += own.accessors;
    functions += own.functions;
  }
  // These two carry their functions on the global object itself and have no prototype entry to
  // look up, so they add to the function total but not to prototypes or classes.
  for (const auto& [name, count] : {std::pair{"ZT3D_Shader", 10}, std::pair{"ZT3D_Texture", 16}}) {
    SCOPED_TRACE(name);
    QXObjectBase* object = Global(name);
    ASSERT_NE(object, nullptr);
    const Census own = Count(object);
    EXPECT_EQ(own.functions, count);
    EXPECT_EQ(own.bad_lengths, std::vector<std::string>{});
    functions += own.functions;
  }
  // The totals guard the table itself: a row dropped by mistake would pass the loop but not these.
  // Of 21 rows four do not construct, leaving 17.
  EXPECT_EQ(prototypes, 21);
  EXPECT_EQ(classes, 17);
  EXPECT_EQ(accessors, 38);
  // 592 prototype methods, 28 statics and the 26 functions of ZT3D_Shader and ZT3D_Texture.
  EXPECT_EQ(functions, 646);
}

TEST_F(RegistrationCensusTest, EnumsClassCallsAndTheIdentityStatic) {
  const struct {
    const char* object;
    const char* name;
    double value;
  } constants[] = {{"ZT3D_ELightType", "Directional", 0},         {"ZT3D_ELightType", "Point", 1},
                   {"ZT3D_ELightType", "Spot", 2},                {"ZT3D_ECameraTarget", "Screen", 0},
                   {"ZT3D_ECameraTarget", "Texture", 1},          {"ZT3D_ECameraProjection", "Perspective", 0},
                   {"ZT3D_ECameraProjection", "Orthographic", 1}, {"ZT3D_ECameraRenderSizeMode", "Auto", 0},
                   {"ZT3D_ECameraRenderSizeMode", "Fixed", 1}};
  for (const auto& c : constants) {
    SCOPED_TRACE(c.name);
    QXObjectBase* object = Global(c.object);
    ASSERT_NE(object, nullptr);
    // Looked up as an own value, so a constant missing from its object is not answered by
    // something inherited.
    EXPECT_EQ(Number(object->GetOwnValue(InternName(c.name))), c.value);
  }
  const ztval vec3 = GetGlobalObject()->GetOwnValue(InternName("ZT3D_Vec3"));
  EXPECT_EQ(Thrown([vec3] { JS_Call(MakeObjectValue(GetGlobalObject()), vec3, 0, nullptr); }), "cannot call class as a function");
  // A constructor checks its argument count like any method, under the name 'constructor'. The
  // text is searched for rather than compared whole, so anything around it in the message does not
  // matter.
  EXPECT_NE(Thrown([] {
              const ztval component = GetGlobalObject()->GetOwnValue(InternName("ZT3D_MeshComponent"));
              ztval one = kUndefinedValue;
              JS_Construct(ValueAsObject(component), nullptr, 1, &one);
            }).find("at least 2 arguments required in call to 'constructor', got 1"),
            std::string::npos);

  QXObjectBase* matrix4 = Global("ZT3D_Matrix4");
  // Both matrices are kept, since each is read again after further calls into the engine.
  const ztval made = Keep(JS_Construct(matrix4, nullptr, 0, nullptr));
  // The static is called with its class as the receiver, as a script's ZT3D_Matrix4.identity()
  // would do.
  const ztval identity = Keep(JS_Call(MakeObjectValue(matrix4), matrix4->Get(InternName("identity")), 0, nullptr));
  EXPECT_EQ(Elements(Read(made, "elements")), Elements(Read(identity, "elements")));
  // Equality with each other would also hold for two equally wrong matrices, so the elements are
  // pinned as well.
  EXPECT_EQ(Elements(Read(made, "elements")),
            (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace zt::testing
