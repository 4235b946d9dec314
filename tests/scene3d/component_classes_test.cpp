// The six component classes as scripts use them: defaults, range checks and their texts, clamps, the packed
// colour, render targets given up, which record an attached object designates (and what it answers when
// the record is gone), construction from meshes and materials, clips played by object or index, and
// hostile arguments to every setter.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "maths3d/maths3d.h"
#include "maths3d/maths_records.h"
#include "scene3d/component_objects.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

// Exercises the component classes through the objects that scripts hold: a test calls setters and
// getters by name and compares the numbers returned or the text thrown. New constructs an object
// by its class's constructor, while Attached makes a view of a record in the fixture's graph,
// found by node and ordinal or by serial. Tests reach the same records natively through Registry,
// so they can change or remove one behind a view and watch the view's answer change. The purge
// hook installed in SetUp appends to this list, which outlives a test and is therefore cleared
// before each one.
std::vector<int32_t> g_camera_purges;

class ComponentClassTest : public Scene3DTest {
 protected:
  // The base fixture is set up first and torn down last, so everything added here lives inside its
  // lifetime.
  void SetUp() override {
    Scene3DTest::SetUp();
    for (const BuiltinFamily* family :
         {&kZT3DVec3Family, &kScene3DEnumsFamily, &kAnimationComponentFamily, &kMeshComponentFamily,
          &kSkinnedMeshComponentFamily, &kLightComponentFamily, &kEnvironmentVolumeComponentFamily,
          &kCameraComponentFamily}) {
      // Registration must precede the first New, which finds constructors as own properties of the
      // global object. The vector and enum families are included because the tests also read the
      // vector from getSize and globals such as ZT3D_ELightType.
      RegisterBuiltinFamily(*family);
    }
    g_camera_purges.clear();
    GetScene3DWorld().purge_render_target = [](int32_t id) { g_camera_purges.push_back(id); };
    // Held by shared pointer because Attach takes the graph in that form. The single node made
    // next is the one most tests hang their records on.
    graph_ = std::make_shared<SceneGraph>(16);
    node_ = graph_->CreateNode("node");
  }
  void TearDown() override {
    // The graph goes while the base fixture is still up, because cameras destroyed with it may
    // still call the purge hook.
    graph_.reset();
    Scene3DTest::TearDown();
  }

  // Errors raised by the constructor pass through, so a test can wrap New in Thrown to check the
  // text of refused arguments.
  ztval New(const char* class_name, std::vector<ztval> args = {}) {
    QXObjectBase* constructor = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(class_name)));
    EXPECT_NE(constructor, nullptr) << class_name;
    return Keep(JS_Construct(constructor, nullptr, static_cast<int32_t>(args.size()), args.data()));
  }
  // An object attached to a record of the node, as the scene node's getters and addComponent make them.
  template <class View>
  ztval Attached(NodeHandle node, int32_t ordinal = 0, uint64_t serial = 0) {
    // The view is built natively and bound to its prototype by name, without running the script
    // constructor. With serial 0 it finds its record by position in the node's chain; any other
    // serial ties it to the one record that Add returned that serial for.
    View* view = new View;
    view->set_class_name(View::kPrototypeName);
    view->Attach(graph_, node, ordinal, serial);
    return Keep(MakeObjectValue(view->GetScriptObject()));
  }
  template <class Record>
  SceneGraph::TypedRegistry<Record>& Registry() {
    // This is the store the attached views read from, so a record changed here shows in the next
    // getter call.
    return graph_->GetRegistry<Record>();
  }
  static ztval Num(double v) { return MakeRealValue(v); }
  // Int and Num produce different value kinds, so a test decides whether a setter receives an
  // int32 or a real number.
  static ztval Int(int32_t v) { return MakeInt32Value(v); }
  static bool Bool(ztval v) { return ValueToBool(v); }

  std::shared_ptr<SceneGraph> graph_;
  NodeHandle node_;
};

TEST_F(ComponentClassTest, ANewCameraHoldsTheDefaults) {
  // The wanted numbers are compared exactly, so they are written as the doubles that
  // single-precision fields widen to: 0.1 is held as 0.10000000149011612, and the field of view is
  // pi/3 rounded to a float.
  const ztval camera = New("ZT3D_CameraComponent");
  struct Getter {
    const char* name;
    double want;
  };
  const Getter getters[] = {
      {"getFovY", 1.0471975803375244}, {"getNear", 0.10000000149011612}, {"getFar", 1000},
      {"getOrthoWidth", 20},           {"getOrthoHeight", 20},           {"getAlpha", 1},
      {"getAspectRatio", 0},           {"getProjection", 0},             {"getTarget", 0},
      {"getRenderSizeMode", 0},        {"getRenderWidth", 0},            {"getRenderHeight", 0},
      {"getOrder", 0},
  };
  for (const Getter& g : getters) EXPECT_EQ(Number(Call(camera, g.name)), g.want) << g.name;
  EXPECT_EQ(Elements(Call(camera, "getScreenRect")), (std::vector<double>{0, 0, 1, 1}));
  // -1 is the answer for a camera that has no render target, since 0 and above can be real ids.
  EXPECT_EQ(Number(Read(camera, "renderTexture")), -1);
  EXPECT_EQ(Number(Read(camera, "depthTexture")), -1);
  EXPECT_TRUE(Bool(Call(camera, "getEnabled")));
  // The enum object agrees with the range that setType accepts, where 2 is the highest light type.
  EXPECT_EQ(Number(Read(GetGlobalObject()->Get(InternName("ZT3D_ELightType")), "Spot")), 2);
  EXPECT_TRUE(Is(Read(GetGlobalObject()->Get(InternName("ZT3D_ECameraRenderSizeMode")), "Fixed"), ValueKind::Int32));
}

TEST_F(ComponentClassTest, CameraEnumsTakeExactlyZeroOrOne) {
  const ztval camera = New("ZT3D_CameraComponent");
  struct Setter {
    const char* setter;
    const char* getter;
    const char* text;
  };
  const Setter setters[] = {
      {"setProjection", "getProjection", "Error: CameraComponent.projection must be in range [0, 1]"},
      {"setTarget", "getTarget", "Error: CameraComponent.target must be in range [0, 1]"},
      {"setRenderSizeMode", "getRenderSizeMode", "Error: CameraComponent.renderSizeMode must be in range [0, 1]"},
  };
  // Each value would slip through a different careless conversion: 1.5 truncates to 1, 4294967296
  // wraps to 0 in 32 bits, and NaN or infinity turn into 0 in a script-style integer conversion.
  // The setter must therefore test the number before narrowing it.
  const double refused[] = {1.5, 2, -1, std::nan(""), 4294967296.0, std::numeric_limits<double>::infinity()};
  for (const Setter& s : setters) {
    SCOPED_TRACE(s.setter);
    // Starting from 1 makes a refused value visible if it were stored as 0, for example 4294967296
    // after wrapping.
    Call(camera, s.setter, {Num(1)});
    EXPECT_EQ(Number(Call(camera, s.getter)), 1);
    for (double v : refused) {
      EXPECT_EQ(Thrown([&] { Call(camera, s.setter, {Num(v)}); }), s.text) << v;
      EXPECT_EQ(Number(Call(camera, s.getter)), 1);
    }
    // Negative zero compares equal to 0, so it is accepted and reads back as 0.
    EXPECT_EQ(Thrown([&] { Call(camera, s.setter, {Num(-0.0)}); }), "");
    EXPECT_EQ(Number(Call(camera, s.getter)), 0);
  }
}

TEST_F(ComponentClassTest, CameraSizesDependOnTheMode) {
  const ztval camera = New("ZT3D_CameraComponent");
  // A new camera is in mode 0, where a negative width is raised to 0 and not refused.
  Call(camera, "setRenderWidth", {Int(-5)});
  EXPECT_EQ(Number(Call(camera, "getRenderWidth")), 0) << "auto mode stores 0";
  Call(camera, "setRenderSizeMode", {Int(1)});  // accepted while the width is 0
  // The lower bound is checked when a size is set, not when the mode changes, so a camera can be
  // in Fixed mode with a width of 0 until a script sets one.
  EXPECT_EQ(Thrown([&] { Call(camera, "setRenderWidth", {Int(0)}); }),
            "Error: CameraComponent.renderWidth must be >= 1 when renderSizeMode is Fixed");
  EXPECT_EQ(Thrown([&] { Call(camera, "setRenderHeight", {Int(-3)}); }),
            "Error: CameraComponent.renderHeight must be >= 1 when renderSizeMode is Fixed");
  Call(camera, "setRenderHeight", {Int(240)});
  EXPECT_EQ(Number(Call(camera, "getRenderHeight")), 240);
}

TEST_F(ComponentClassTest, ScreenRectsNeedFourValuesAndKeepTheFirstFour) {
  const ztval camera = New("ZT3D_CameraComponent");
  const ztval light = New("ZT3D_LightComponent");
  const std::string short_text = "Error: CameraComponent.screenRect expects an array with 4 values: [x, y, width, height]";
  // The function is taken off the camera so that it can be called below with a light as its
  // receiver.
  const ztval set = ValueAsObject(camera)->Get(InternName("setScreenRect"));
  EXPECT_EQ(Thrown([&] { Call(camera, "setScreenRect", {Numbers({0.5, 0.5, 0.5})}); }), short_text);
  // Checked before the receiver: a light receiver gets the same text.
  const ztval three = Numbers({0.5, 0.5, 0.5});
  EXPECT_EQ(Thrown([&] { JS_Call(light, set, 1, &three); }), short_text);
  const ztval four = Numbers({0, 0, 0.5, 0.5});
  // With a long enough array the check moves on to the receiver. The pair of calls pins the order:
  // three values on a light complain about the array, four values on a light about the class.
  EXPECT_EQ(Thrown([&] { JS_Call(light, set, 1, &four); }), "TypeError: Not a CameraComponent!");

  // The fifth value, 9, is dropped without an error.
  Call(camera, "setScreenRect", {Numbers({0.25, 0.5, 0.5, 0.75, 9})});
  EXPECT_EQ(Elements(Call(camera, "getScreenRect")), (std::vector<double>{0.25, 0.5, 0.5, 0.75}));
  // An element that is no number: nothing is stored.
  const ztval words = Keep(NewZTLArrayFromValues(std::vector<ztval>{Num(1), Num(2), Num(3), Str("x")}.data(), 4)->ToValue());
  // The bad element is the last of the four, so the three good ones before it must not be written
  // until all have been converted. The rectangle still reads 0.25, 0.5, 0.5, 0.75.
  EXPECT_NE(Thrown([&] { Call(camera, "setScreenRect", {words}); }), "");
  EXPECT_EQ(Elements(Call(camera, "getScreenRect")), (std::vector<double>{0.25, 0.5, 0.5, 0.75}));
  // A plain number in place of an array fails with a different error from an array that is too
  // short.
  EXPECT_NE(Thrown([&] { Call(camera, "setScreenRect", {Num(4)}); }).find("type error"), std::string::npos);
  // A million elements: only the first four are read.
  Call(camera, "setScreenRect", {Numbers(std::vector<double>(1000000, 0.125))});
  EXPECT_EQ(Elements(Call(camera, "getScreenRect")), (std::vector<double>{0.125, 0.125, 0.125, 0.125}));
}

TEST_F(ComponentClassTest, OrderAndAlphaAreClamped) {
  const ztval camera = New("ZT3D_CameraComponent");
  struct Case {
    const char* setter;
    const char* getter;
    double given, want;
  };
  // Order is an unsigned 32-bit value. Negatives stop at 0, while large numbers lose their
  // fraction and wrap modulo 2^32: 4294967297.5 gives 1, and 1e300, a multiple of 2^32 as a
  // double, gives 0. Reading 4294967295 back unchanged shows that the getter does not treat it as
  // signed. Alpha is held to [0, 1], with NaN becoming 0.
  const Case cases[] = {
      {"setOrder", "getOrder", -3, 0},
      {"setOrder", "getOrder", 2.9, 2},
      {"setOrder", "getOrder", 4294967297.5, 1},
      {"setOrder", "getOrder", 4294967295, 4294967295},
      {"setOrder", "getOrder", std::nan(""), 0},
      {"setOrder", "getOrder", 1e300, 0},
      {"setAlpha", "getAlpha", 2, 1},
      {"setAlpha", "getAlpha", -1, 0},
      {"setAlpha", "getAlpha", 0.5, 0.5},
      {"setAlpha", "getAlpha", std::nan(""), 0},
  };
  for (const Case& c : cases) {
    Call(camera, c.setter, {Num(c.given)});
    EXPECT_EQ(Number(Call(camera, c.getter)), c.want) << c.setter << " " << c.given;
  }
  // Plain float fields store anything, narrowed to single precision.
  Call(camera, "setNear", {Num(-5)});
  // 1e300 is beyond the largest float, so narrowing turns it into infinity, and the setter does
  // not object.
  Call(camera, "setFar", {Num(1e300)});
  Call(camera, "setFovY", {Num(0.1)});
  EXPECT_EQ(Number(Call(camera, "getNear")), -5);
  EXPECT_TRUE(std::isinf(Number(Call(camera, "getFar"))));
  EXPECT_EQ(Number(Call(camera, "getFovY")), static_cast<double>(0.1f));
}

TEST_F(ComponentClassTest, CamerasGiveTheirRenderTargetUpWhenDisabledOrResized) {
  Registry<CameraComponent>().Add(node_, CameraComponent{});
  const ztval camera = Attached<ZT3D_CameraComponent>(node_);
  // The reference stays valid for the whole test because no further camera is added or removed,
  // either of which could move records in the dense array.
  CameraComponent& record = *Registry<CameraComponent>().FindLast(node_);
  // Writing the id by hand takes the place of a renderer that has made a target for this camera.
  record.renderTargetId.id = 7;
  EXPECT_EQ(Number(Read(camera, "renderTexture")), 7);
  // The depth texture has no id of its own: it is the render target's id with the bits 0x7F000000
  // set, so 7 reads as 2130706439.
  EXPECT_EQ(Number(Read(camera, "depthTexture")), 7 | 0x7F000000);
  Call(camera, "setEnabled", {MakeBoolValue(false)});
  EXPECT_EQ(Number(Read(camera, "renderTexture")), -1);
  EXPECT_EQ(Number(Read(camera, "depthTexture")), -1);
  // Disabling hands the id to the purge hook exactly once, and the record forgets it, which is why
  // both textures read -1.
  EXPECT_EQ(g_camera_purges, (std::vector<int32_t>{7}));
  Call(camera, "setEnabled", {MakeBoolValue(true)});
  EXPECT_EQ(Number(Read(camera, "renderTexture")), -1) << "enabling does not bring it back";

  record.renderTargetId.id = 8;
  Call(camera, "setRenderSizeMode", {Num(0)});  // the same mode: kept
  Call(camera, "setTarget", {Num(1)});          // the renderer reacts to the target itself
  EXPECT_EQ(Number(Read(camera, "renderTexture")), 8);
  Call(camera, "setRenderWidth", {Int(0)});  // auto mode's 0 again: unchanged, kept
  EXPECT_EQ(Number(Read(camera, "renderTexture")), 8);
  // 320 differs from the stored 0, so the target no longer fits and is given up, even though the
  // mode is still 0.
  Call(camera, "setRenderWidth", {Int(320)});
  EXPECT_EQ(Number(Read(camera, "renderTexture")), -1);
  record.renderTargetId.id = 9;
  Call(camera, "setRenderSizeMode", {Num(1)});
  EXPECT_EQ(Number(Read(camera, "renderTexture")), -1);
  // One entry for each target given up, in order. The calls above that changed nothing, and the
  // change of target, added none.
  EXPECT_EQ(g_camera_purges, (std::vector<int32_t>{7, 8, 9}));
}

// The answers for a missing record are constants chosen per getter, not the defaults of a new
// component and not the last values seen.
TEST_F(ComponentClassTest, AGoneRecordAnswersFixedResultsAndChecksNothing) {
  Registry<CameraComponent>().Add(node_, CameraComponent{});
  Registry<EnvironmentVolumeComponent>().Add(node_, EnvironmentVolumeComponent{});
  Registry<LightComponent>().Add(node_, LightComponent{});
  const ztval camera = Attached<ZT3D_CameraComponent>(node_);
  const ztval volume = Attached<ZT3D_EnvironmentVolumeComponent>(node_);
  const ztval light = Attached<ZT3D_LightComponent>(node_);
  Call(camera, "setFovY", {Num(0.5)});
  // The node itself stays alive; only its records go, which leaves all three views with nothing to
  // designate.
  graph_->RemoveAllComponents(node_);

  // The 0.5 set earlier is not remembered. Alpha answers 1, while far answers 0 although a new
  // camera has 1000.
  EXPECT_EQ(Number(Call(camera, "getFovY")), 0);
  EXPECT_EQ(Number(Call(camera, "getAlpha")), 1);
  EXPECT_EQ(Number(Call(camera, "getFar")), 0);
  EXPECT_FALSE(Bool(Call(camera, "getEnabled")));
  // 5 would be refused on a live record. Here the record is looked up first, and the setter
  // returns before it reaches the range check.
  EXPECT_EQ(Thrown([&] { Call(camera, "setProjection", {Num(5)}); }), "");
  EXPECT_EQ(Thrown([&] { Call(camera, "setFovY", {Num(1)}); }), "");
  EXPECT_TRUE(Elements(Call(camera, "getScreenRect")).empty());
  // The classes differ: a volume without a record answers enabled, a camera without one answers
  // disabled.
  EXPECT_TRUE(Bool(Call(volume, "getEnabled")));
  EXPECT_EQ(Number(Call(volume, "getFogEnd")), 100);
  EXPECT_EQ(Number(Call(light, "getType")), 1);
  // This is pi/4 as a double. A real record holds a float and would read 0.7853981852531433, so
  // the digits show that the constant is answered and not a stored field.
  EXPECT_EQ(Number(Call(light, "getOuterConeAngle")), 0.7853981633974483);
  EXPECT_EQ(Number(Call(light, "getColor")), 0);
  EXPECT_EQ(Thrown([&] { Call(light, "setType", {Num(7)}); }), "");
  // A record of that kind arriving on the node again is designated again.
  Registry<CameraComponent>().Add(node_, CameraComponent{});
  // The view was made without a serial, so it looks the node's chain up again on each call and
  // finds the new record with its default of 1000.
  EXPECT_EQ(Number(Call(camera, "getFar")), 1000);
}

// A view tests its node's generation: once the node is destroyed it designates nothing, also when a new
// node takes the slot and holds a record of the kind.
TEST_F(ComponentClassTest, AViewOfADestroyedNodeNeverReachesTheNodeThatReusesItsSlot) {
  Registry<LightComponent>().Add(node_, LightComponent{});
  const ztval light = Attached<ZT3D_LightComponent>(node_);
  // Neither view keeps a copy of the record, so what one writes the other reads.
  const ztval twin = Attached<ZT3D_LightComponent>(node_);
  Call(light, "setIntensity", {Num(3)});
  EXPECT_EQ(Number(Call(twin, "getIntensity")), 3) << "two views of one record see each other's writes";
  graph_->DestroyNode(node_);
  EXPECT_EQ(Number(Call(light, "getIntensity")), 0) << "dead before the destroy is processed";
  // The destroy is carried out here. Only after it can CreateNode hand the same slot out again.
  graph_->Update(0);
  const NodeHandle reuse = graph_->CreateNode("reuse");
  // If the slot were not reused, the checks below would pass without testing anything, so the test
  // stops here.
  ASSERT_EQ(reuse.index(), node_.index());
  LightComponent other;
  other.intensity = 9;
  Registry<LightComponent>().Add(reuse, std::move(other));
  EXPECT_EQ(Number(Call(light, "getIntensity")), 0);
  // The write has to vanish: the slot index matches but the generation does not, and the new
  // node's light keeps its 9.
  Call(light, "setIntensity", {Num(4)});
  EXPECT_EQ(Registry<LightComponent>().FindLast(reuse)->intensity, 9);
}

// Views from the node's getters follow the last record (or the ordinal); a view made for an added record
// follows that record by its serial, wherever it moves.
TEST_F(ComponentClassTest, ViewsDesignateByRuleOrBySerial) {
  auto& lights = Registry<LightComponent>();
  const NodeHandle other = graph_->CreateNode("other");
  LightComponent first;
  first.intensity = 1;
  lights.Add(node_, std::move(first));
  const ztval by_rule = Attached<ZT3D_LightComponent>(node_);
  LightComponent second;
  second.intensity = 2;
  // A record of another node lies between the two, so the dense order is first, other, second,
  // while the node's chain reads second, first.
  lights.Add(other, LightComponent{});
  const uint64_t serial = lights.Add(node_, std::move(second));
  const ztval by_serial = Attached<ZT3D_LightComponent>(node_, 0, serial);
  EXPECT_EQ(Number(Call(by_rule, "getIntensity")), 1) << "the last record of the chain";
  EXPECT_EQ(Number(Call(by_serial, "getIntensity")), 2);
  // Position 1 of the chain is the older record, in dense slot 0. The serial must still find its
  // record after the move from slot 2 to slot 0, and the view by rule now finds that same record
  // because it is the only one left.
  lights.RemoveAt(node_, 1);  // the first record goes; the second moves into its dense slot
  EXPECT_EQ(Number(Call(by_serial, "getIntensity")), 2);
  EXPECT_EQ(Number(Call(by_rule, "getIntensity")), 2);
  lights.RemoveAt(node_, 0);
  EXPECT_EQ(Number(Call(by_serial, "getIntensity")), 0);
  // The new record gets a serial of its own, so only the view by rule picks it up, reading the
  // default intensity of 1.
  lights.Add(node_, LightComponent{});
  EXPECT_EQ(Number(Call(by_serial, "getIntensity")), 0) << "a serial's record never comes back";
  EXPECT_EQ(Number(Call(by_rule, "getIntensity")), 1);
}

TEST_F(ComponentClassTest, LightsPackColoursAndGuardTheirCone) {
  const ztval light = New("ZT3D_LightComponent");
  EXPECT_EQ(Number(Call(light, "getType")), 1);
  EXPECT_EQ(Number(Call(light, "getColor")), 16777215);
  EXPECT_EQ(Number(Call(light, "getIntensity")), 1);
  EXPECT_EQ(Number(Call(light, "getRange")), 0);
  EXPECT_EQ(Number(Call(light, "getInnerConeAngle")), 0);
  EXPECT_EQ(Number(Call(light, "getOuterConeAngle")), 0.7853981852531433);
  EXPECT_TRUE(Bool(Call(light, "getEnabled")));

  // Only the low 24 bits are kept, so -1, with all bits set, reads as 16777215, which is 0xFFFFFF.
  Call(light, "setColor", {Int(-1)});
  EXPECT_EQ(Number(Call(light, "getColor")), 16777215);
  // A fixed seed repeats the same colours on every run, so a failure can be reproduced.
  std::mt19937 random(173);
  for (int i = 0; i < 2000; ++i) {
    const int32_t colour = static_cast<int32_t>(random());
    Call(light, "setColor", {Int(colour)});
    ASSERT_EQ(Number(Call(light, "getColor")), colour & 0xFFFFFF) << colour;
  }
  // Three different bytes, so an exchange of two channels would show in the result.
  Call(light, "setColor", {Int(0x123456)});
  EXPECT_EQ(Number(Call(light, "getColor")), 0x123456);

  // The outer angle is still about 0.785, so an inner angle of 1 is refused. Widening the outer to
  // 2 first makes the same call succeed, so scripts that raise both angles must set the outer one
  // first.
  EXPECT_EQ(Thrown([&] { Call(light, "setInnerConeAngle", {Num(1)}); }),
            "Error: LightComponent.innerConeAngle must be <= LightComponent.outerConeAngle");
  Call(light, "setOuterConeAngle", {Num(2)});
  Call(light, "setInnerConeAngle", {Num(1)});
  EXPECT_EQ(Number(Call(light, "getInnerConeAngle")), 1);
  // The rule holds from the other side too: the outer angle cannot drop to 0.5 while the inner one
  // is 1.
  EXPECT_EQ(Thrown([&] { Call(light, "setOuterConeAngle", {Num(0.5)}); }),
            "Error: LightComponent.outerConeAngle must be >= LightComponent.innerConeAngle");
  EXPECT_EQ(Thrown([&] { Call(light, "setOuterConeAngle", {Num(3.2)}); }),
            "Error: LightComponent.outerConeAngle must be in range [0, pi]");
  EXPECT_EQ(Thrown([&] { Call(light, "setInnerConeAngle", {Num(-0.1)}); }),
            "Error: LightComponent.innerConeAngle must be in range [0, pi]");
  // The end of the range is included. Stored as a float, pi rounds up to about 3.14159274, and
  // that is what the getter returns.
  Call(light, "setOuterConeAngle", {Num(3.141592653589793)});
  EXPECT_EQ(Number(Call(light, "getOuterConeAngle")), static_cast<double>(3.14159265f));
  Call(light, "setInnerConeAngle", {Num(std::nan(""))});  // fails no comparison: stored
  EXPECT_TRUE(std::isnan(Number(Call(light, "getInnerConeAngle"))));

  // Unlike the angles, the type refuses NaN, along with fractions and the first number past the
  // last type.
  for (double refused : {3.0, 0.5, -1.0, std::nan("")}) {
    EXPECT_EQ(Thrown([&] { Call(light, "setType", {Num(refused)}); }), "Error: LightComponent.type must be in range [0, 2]");
  }
  Call(light, "setType", {Num(2)});
  EXPECT_EQ(Number(Call(light, "getType")), 2);
  // Negative intensity and range are raised to 0 silently, where a negative angle throws.
  Call(light, "setIntensity", {Num(-2)});
  Call(light, "setRange", {Num(-1)});
  EXPECT_EQ(Number(Call(light, "getIntensity")), 0);
  EXPECT_EQ(Number(Call(light, "getRange")), 0);
}

TEST_F(ComponentClassTest, EnvironmentVolumesStoreWhatTheyAreGiven) {
  const ztval volume = New("ZT3D_EnvironmentVolumeComponent");
  // Taken before setSize changes the volume, so that it can be compared again afterwards.
  const ztval size = Call(volume, "getSize");
  EXPECT_EQ(TaggedCast<ZT3D_Vec3>(ValueAsObject(size))->c, (std::array<float, 3>{2000, 2000, 2000}));
  EXPECT_EQ(Number(Call(volume, "getFogStart")), 10);
  EXPECT_EQ(Number(Call(volume, "getFogEnd")), 100);
  EXPECT_FALSE(Bool(Call(volume, "getFogEnabled")));
  EXPECT_TRUE(Bool(Call(volume, "getEnabled")));
  EXPECT_EQ(Thrown([&] { Call(volume, "setSize", {Num(1)}); }), "at least 3 arguments required in call to 'setSize', got 1");
  // Sizes are not checked for sign or zero, so code that reads them must cope with such boxes.
  Call(volume, "setSize", {Num(-1), Num(0), Num(2.5)});
  EXPECT_EQ(TaggedCast<ZT3D_Vec3>(ValueAsObject(Call(volume, "getSize")))->c, (std::array<float, 3>{-1, 0, 2.5}));
  EXPECT_EQ(TaggedCast<ZT3D_Vec3>(ValueAsObject(size))->c[0], 2000) << "an earlier vector is a copy";
  // Colours here are kept as whole int32 values: -1 stays -1 and 0x7F000001 keeps its top byte,
  // where a light would mask both to 24 bits.
  Call(volume, "setAmbientColor", {Int(-1)});
  Call(volume, "setFogColor", {Int(0x7F000001)});
  // 500 lies past the fog end of 100 and is still stored; the two distances are not checked
  // against each other.
  Call(volume, "setFogStart", {Num(500)});
  Call(volume, "setFogEnabled", {MakeBoolValue(true)});
  EXPECT_EQ(Number(Call(volume, "getAmbientColor")), -1);
  EXPECT_EQ(Number(Call(volume, "getFogColor")), 0x7F000001);
  EXPECT_EQ(Number(Call(volume, "getFogStart")), 500);
  EXPECT_TRUE(Bool(Call(volume, "getFogEnabled")));
}

TEST_F(ComponentClassTest, MeshComponentsAreBuiltFromAMeshAndAMaterial) {
  const ztval mesh = Keep(MakeObjectValue(NewMeshObject(MeshHandle::Adopt(GetMeshPool().Acquire()))));
  const ztval material = NewMaterial("stone");
  EXPECT_EQ(Thrown([&] { New("ZT3D_MeshComponent", {mesh}); }),
            "at least 2 arguments required in call to 'constructor', got 1");
  // Each argument has its own check: a material in first place is reported as not a mesh, and a
  // mesh in second place as not a material.
  EXPECT_EQ(Thrown([&] { New("ZT3D_MeshComponent", {material, material}); }), "TypeError: Not a Mesh!");
  EXPECT_EQ(Thrown([&] { New("ZT3D_SkinnedMeshComponent", {mesh, mesh}); }), "TypeError: Not a Material!");
  // Both arguments are good, so the refusal comes from calling the class without constructing.
  EXPECT_EQ(Thrown([&] { CallBuiltin("ZT3D_MeshComponent", {mesh, material}); }), "cannot call class as a function");
  for (const char* name : {"ZT3D_MeshComponent", "ZT3D_SkinnedMeshComponent"}) {
    EXPECT_EQ(Number(Read(GetGlobalObject()->Get(InternName(name)), "length")), 2) << name;
  }
  EXPECT_EQ(Number(Read(GetGlobalObject()->Get(InternName("ZT3D_CameraComponent")), "length")), 0);

  const ztval component = New("ZT3D_MeshComponent", {mesh, material});
  EXPECT_TRUE(Bool(Call(component, "getEnabled")));
  const ztval got_mesh = Call(component, "getMesh"), again = Call(component, "getMesh");
  EXPECT_NE(ValueAsObject(got_mesh), ValueAsObject(again)) << "a new wrapper on every call";
  // The wrappers differ but hold the same handle, so scripts must not compare meshes by object
  // identity.
  EXPECT_EQ(TaggedCast<ZT3D_Mesh>(ValueAsObject(got_mesh))->handle, TaggedCast<ZT3D_Mesh>(ValueAsObject(mesh))->handle);
  EXPECT_EQ(Text(Call(Call(component, "getMaterial"), "getName")), "stone");
  const ztval wood = NewMaterial("wood");
  Call(component, "setMaterial", {wood});
  EXPECT_EQ(Text(Call(Call(component, "getMaterial"), "getName")), "wood");
  EXPECT_EQ(Thrown([&] { Call(component, "setMaterial", {mesh}); }), "TypeError: Not a Material!");

  const ztval skin = New("ZT3D_SkinnedMeshComponent", {mesh, material});
  EXPECT_EQ(Number(Read(skin, "jointCount")), 0);

  // Attached by ordinal: past the chain there is no record, but a non-material is still refused.
  Registry<MeshComponent>().Add(node_, MeshComponent{});
  // Two records make ordinals 0 and 1 valid, so the view with ordinal 2 lies just past the end.
  Registry<MeshComponent>().Add(node_, MeshComponent{});
  const ztval beyond = Attached<ZT3D_MeshComponent>(node_, 2);
  EXPECT_TRUE(Is(Call(beyond, "getMesh"), ValueKind::Undefined));
  EXPECT_FALSE(Bool(Call(beyond, "getEnabled")));
  // The argument is checked before the record is looked up, the opposite order from the camera's
  // range checks, which a missing record skips.
  EXPECT_EQ(Thrown([&] { Call(beyond, "setMaterial", {mesh}); }), "TypeError: Not a Material!");
  const ztval head = Attached<ZT3D_MeshComponent>(node_, 0);
  EXPECT_TRUE(Is(Call(head, "getMaterial"), ValueKind::Undefined)) << "a record without a material";
  Call(head, "setMaterial", {wood});
  // Ordinal 0 is the head of the chain, the newest record. The older one must keep its null
  // material.
  EXPECT_EQ(Registry<MeshComponent>().FindAt(node_, 0)->material, TaggedCast<ZT3D_Material>(ValueAsObject(wood))->handle);
  EXPECT_TRUE(Registry<MeshComponent>().FindAt(node_, 1)->material.is_null());
}

TEST_F(ComponentClassTest, AnimationComponentsPlayClipsByObjectOrIndex) {
  const ztval player = New("ZT3D_AnimationComponent");
  EXPECT_FALSE(Bool(Read(player, "isPlaying")));
  EXPECT_EQ(Number(Call(player, "getSpeed")), 1);
  EXPECT_EQ(Number(Call(player, "getTime")), 0);
  // A new player has an empty clip list, so even index 0 matches nothing. Values that are neither
  // clips nor numbers are ignored without an error.
  for (ztval nothing : {Int(0), Int(-1), Str("a"), MakeBoolValue(true), kUndefinedValue}) {
    Call(player, "play", {nothing, MakeBoolValue(true)});
    EXPECT_FALSE(Bool(Read(player, "isPlaying")));
  }
  Call(player, "resume");
  EXPECT_TRUE(Bool(Read(player, "isPlaying"))) << "resume needs no clip";
  Call(player, "pause");

  ResourcePool<Animation>& clips = GetAnimationPool();
  AnimationHandle walk = AnimationHandle::Adopt(clips.Acquire());
  clips.RecordByIndex(walk.value()).duration = 2.0f;
  AnimationHandle run = AnimationHandle::Adopt(clips.Acquire());
  clips.RecordByIndex(run.value()).duration = 3.0f;
  const ztval walk_object = Keep(MakeObjectValue(NewAnimationObject(walk)));
  // The time is moved away from 0 so that the check after play proves that play rewinds it.
  Call(player, "setTime", {Num(5)});
  Call(player, "play", {walk_object, MakeBoolValue(false)});
  EXPECT_TRUE(Bool(Read(player, "isPlaying")));
  EXPECT_EQ(Number(Call(player, "getTime")), 0);
  Call(player, "setTime", {Num(1.25)});
  // Pausing stops the clip but keeps its position, so the time still reads 1.25.
  Call(player, "pause");
  EXPECT_FALSE(Bool(Read(player, "isPlaying")));
  EXPECT_EQ(Number(Call(player, "getTime")), 1.25);
  Call(player, "setSpeed", {Num(-2)});
  EXPECT_EQ(Number(Call(player, "getSpeed")), -2);

  // Attached to a record with two clips: a number picks an entry by its integer part.
  AnimationComponent record;
  // The order of the list gives the indexes used below: walk is 0 and run is 1.
  record.animations.push_back(walk);
  record.animations.push_back(run);
  Registry<AnimationComponent>().Add(node_, std::move(record));
  const ztval attached = Attached<ZT3D_AnimationComponent>(node_);
  // 2 is one past the end, -1.5 is negative, and 1e10 does not fit in 32 bits. All three leave the
  // player stopped without an error.
  for (ztval off_the_list : {Num(2), Num(-1.5), Num(1e10)}) Call(attached, "play", {off_the_list, MakeBoolValue(true)});
  EXPECT_FALSE(Bool(Read(attached, "isPlaying")));
  Call(attached, "play", {Num(1.7), MakeBoolValue(true)});
  const AnimationComponent& played = *Registry<AnimationComponent>().FindLast(node_);
  // 1.7 loses its fraction and picks entry 1. The clip's duration of 3 is written into the
  // component along with its handle, and the loop flag is stored as 1.
  EXPECT_EQ(played.animation, run);
  EXPECT_EQ(played.duration, 3.0f);
  EXPECT_EQ(played.loop, 1);
  EXPECT_TRUE(Bool(Read(attached, "isPlaying")));
}

TEST_F(ComponentClassTest, MethodsRefuseReceiversOfAnotherClass) {
  const ztval light = New("ZT3D_LightComponent");
  const ztval camera = New("ZT3D_CameraComponent");
  const ztval material = NewMaterial("m");
  struct Case {
    ztval receiver;
    const char* owner;  // the class whose method is called
    const char* method;
    const char* text;
  };
  const Case cases[] = {
      {light, "ZT3D_CameraComponent", "getFovY", "TypeError: Not a CameraComponent!"},
      {camera, "ZT3D_LightComponent", "getColor", "TypeError: Not a LightComponent!"},
      {material, "ZT3D_EnvironmentVolumeComponent", "getEnabled", "TypeError: Not an EnvironmentVolumeComponent!"},
      {camera, "ZT3D_AnimationComponent", "pause", "TypeError: Not an AnimationComponent!"},
      {light, "ZT3D_MeshComponent", "getMesh", "TypeError: Not a MeshComponent!"},
      {light, "ZT3D_SkinnedMeshComponent", "getMesh", "TypeError: Not a SkinnedMeshComponent!"},
  };
  for (const Case& c : cases) {
    // Prototypes are found on the global object under the class name in double brackets, such as
    // [[ZT3D_CameraComponent]]. Taking the method from there lets it be called on an object that
    // does not inherit it.
    const ztval prototype = GetGlobalObject()->Get(InternName(std::string("[[") + c.owner + "]]"));
    const ztval method = ValueAsObject(prototype)->Get(InternName(c.method));
    // No arguments are passed, so the methods listed are ones that need none; otherwise the
    // argument count could be reported in place of the class.
    EXPECT_EQ(Thrown([&] { JS_Call(c.receiver, method, 0, nullptr); }), c.text) << c.owner;
  }
  EXPECT_EQ(Thrown([&] { Call(light, "setEnabled"); }), "at least 1 argument required in call to 'setEnabled', got 0");
}

// Every setter with hostile numbers: each ends with its text or its stored value, and the sanitizers watch.
TEST_F(ComponentClassTest, HostileNumbersReachEverySetterSafely) {
  // Besides NaN and the infinities, the list has the first values outside int32 on both sides,
  // 2^32, which wraps to 0, values too large for a float, and the smallest positive double, which
  // becomes 0 as a float.
  const double numbers[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1e300, -1e300, 2147483648.0, -2147483649.0,
                            4294967296.0, -0.0, 5e-324};
  const std::pair<const char*, std::vector<const char*>> setters[] = {
      {"ZT3D_CameraComponent",
       {"setProjection", "setFovY", "setAspectRatio", "setNear", "setFar", "setOrthoWidth", "setOrthoHeight",
        "setTarget", "setRenderSizeMode", "setRenderWidth", "setRenderHeight", "setOrder", "setAlpha", "setEnabled"}},
      {"ZT3D_LightComponent",
       {"setType", "setColor", "setIntensity", "setRange", "setInnerConeAngle", "setOuterConeAngle", "setEnabled"}},
      {"ZT3D_EnvironmentVolumeComponent",
       {"setAmbientColor", "setFogColor", "setFogStart", "setFogEnd", "setFogEnabled", "setEnabled"}},
      {"ZT3D_AnimationComponent", {"setTime", "setSpeed", "setEnabled"}},
  };
  for (const auto& [class_name, names] : setters) {
    // One object takes all the setters of its class in turn, so later setters also meet the odd
    // values left by earlier ones.
    const ztval object = New(class_name);
    for (const char* setter : names) {
      for (double v : numbers) {
        const std::string thrown = Thrown([&] { Call(object, setter, {Num(v)}); });
        if (!thrown.empty()) {
          // Searching backwards from position 0 is a test for a prefix. A refusal must be one of
          // the setters' own range errors; a TypeError would fail here.
          EXPECT_EQ(thrown.rfind("Error: ", 0), 0u) << class_name << "." << setter << " " << thrown;
        }
      }
    }
    Call(object, "getEnabled");
  }
  const ztval volume = New("ZT3D_EnvironmentVolumeComponent");
  for (double v : numbers) Call(volume, "setSize", {Num(v), Num(v), Num(v)});
  const ztval camera = New("ZT3D_CameraComponent");
  // These calls are not wrapped in Thrown: a rectangle of four numbers is expected to be accepted
  // whatever they are.
  for (double v : numbers) Call(camera, "setScreenRect", {Numbers({v, v, v, v})});
  const ztval player = New("ZT3D_AnimationComponent");
  // The clip list is empty, so no number can select a clip, including -0.0 and 5e-324, whose
  // integer part is 0.
  for (double v : numbers) Call(player, "play", {Num(v), MakeBoolValue(true)});
  EXPECT_FALSE(Bool(Read(player, "isPlaying")));
}

}  // namespace
}  // namespace zt::testing
