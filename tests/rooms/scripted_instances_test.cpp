// Instances that scripts make, copy and move between layers, through the instance builtins and the real
// room runtime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/name_table.h"
#include "core/script_errors.h"
#include "rooms_test_support.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

// Calls the instance builtins as a script would, with a live caller instance as self, and checks
// the results through script variables and the room's layers. The fixture enters a room that has
// one layer, id 5 at depth 100, and one defined instance to make the calls. Tests then create,
// copy, move and deactivate instances of a second object, whose create handler writes to the log
// and so shows whether the create event ran. The short helpers here turn plain C++ values into
// script values.
ztval Real(double v) { return MakeRealValue(v); }
ztval Int(int32_t v) { return MakeInt32Value(v); }
ztval Text(const char* s) { return MakeStringValue(QXString::FromStdString(s)); }

class ScriptedInstancesTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    RegisterBuiltinFamily(kInstanceFamily);
    thing_ = Object("thing");
    Handle(thing_, kEventCreate, 0, Logging("create"));
    caller_object_ = Object("caller");
    // Runs once both objects and the create handler are in place, and before a room makes
    // instances of them.
    RunObjectPostLoadSteps();
    CRoomZT* room = NewRoom();
    layer_ = Layer(room, 5, 100);
    CLayerManager::SetLayerName(layer_, "Instances");
    InstanceDefinition d;
    d.object_index = caller_object_->index();
    // A fixed id, so that the instance made on entering can be found again below.
    d.id = 100001;
    room->instance_definitions.push_back(d);
    EnterRoom(room, false);
    caller_ = CInstance::Find(100001);
    ASSERT_NE(caller_, nullptr);
    log_.clear();
  }
  // An unexpected script error becomes a test failure and an undefined result, so the message is
  // reported instead of ending the test by an exception.
  ztval Call(const char* name, std::vector<ztval> args) {
    try {
      return CallBuiltin(caller_->GetScriptValue(), name, std::move(args));
    } catch (const ZTScriptException&) {
      ADD_FAILURE() << name << ": " << ThrownText();
      return kUndefinedValue;
    }
  }
  // Gives an empty string when nothing was thrown, which matches none of the expected messages.
  std::string Failure(const char* name, std::vector<ztval> args) {
    return testing::ThrownBy(caller_->GetScriptValue(), name, std::move(args)).value_or("");
  }
  // Reads through the script object, as a script would, so that computed variables such as layer
  // and depth are covered and not just the C++ fields.
  static ztval Var(CInstance* i, const char* name) { return i->GetScriptObject()->Get(InternName(name)); }
  static void SetVar(CInstance* i, const char* name, ztval v) { i->GetScriptObject()->Set(InternName(name), v); }
  // The asset reference form of the object; one test passes the bare index instead.
  ztval Thing() const { return GetObjectAssetValue(thing_->index()); }

  CObjectZT* thing_ = nullptr;
  CObjectZT* caller_object_ = nullptr;
  CLayer* layer_ = nullptr;
  CInstance* caller_ = nullptr;
};

TEST_F(ScriptedInstancesTest, CreationGoesOnTheNamedLayerOrByDepth) {
  CInstance* named = ValueAsCInstance(Call("instance_create_layer", {Real(1.5), Real(2), Text("Instances"), Thing()}));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(log_, (std::vector<std::string>{"create " + std::to_string(named->id)}));
  EXPECT_EQ(named->x(), 1.5f);
  EXPECT_EQ(Var(named, "layer"), Int(5));
  // The instance was given no depth, so the 100 comes from its layer.
  EXPECT_EQ(ValueToReal(Var(named, "depth")), 100.0);
  CInstance* by_id = ValueAsCInstance(Call("instance_create_layer", {Real(0), Real(0), Int(5), Thing()}));
  ASSERT_NE(by_id, nullptr);
  EXPECT_EQ(Var(by_id, "layer"), Int(5));
  // A layer the room lacks: placed by depth (0) on a layer of its own.
  CInstance* lost = ValueAsCInstance(Call("instance_create_layer", {Real(0), Real(0), Text("nowhere"), Thing()}));
  ASSERT_NE(lost, nullptr);
  EXPECT_NE(lost->layer_id, 5);
  EXPECT_EQ(CLayerManager::GetLayerFromID(GetCurrentRoom(), lost->layer_id)->depth, 0);

  CInstance* deep = ValueAsCInstance(Call("instance_create_depth", {Real(0), Real(0), Int(-30), Thing()}));
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(CLayerManager::GetLayerFromID(GetCurrentRoom(), deep->layer_id)->depth, -30);
  EXPECT_EQ(ValueToReal(Var(deep, "depth")), -30.0);

  // A plain object index is accepted as well as an asset reference.
  EXPECT_NE(ValueAsCInstance(Call("instance_create_depth", {Real(0), Real(0), Int(0), Int(thing_->index())})),
            nullptr);
  // -1 and -2 fail differently: -1 is a reference to nothing, while -2 and a string are no
  // references at all.
  EXPECT_EQ(Failure("instance_create_depth", {Real(0), Real(0), Int(0), Int(-1)}), "asset not found");
  EXPECT_EQ(Failure("instance_create_depth", {Real(0), Real(0), Int(0), Int(-2)}), "value was not an asset ref");
  EXPECT_EQ(Failure("instance_create_depth", {Real(0), Real(0), Int(0), Text("a")}), "value was not an asset ref");
  // The optional fifth argument must be an object; the number 3 is refused.
  EXPECT_EQ(Failure("instance_create_layer", {Real(0), Real(0), Text("Instances"), Thing(), Int(3)}),
            "expected object");
}

TEST_F(ScriptedInstancesTest, CopiesTakeTheSourcesStateAndLayer) {
  CInstance* source = ValueAsCInstance(Call("instance_create_layer", {Real(7), Real(8), Text("Instances"), Thing()}));
  ASSERT_NE(source, nullptr);
  SetVar(source, "image_xscale", Real(2));
  SetVar(source, "image_angle", Real(30));
  // Differs from the x of 7, so the copy's start of 3 proves that the value is copied and not
  // taken from the position.
  source->set_xstart(3);
  source->set_alarm(1, 12);
  log_.clear();
  // The builtin copies its self, so it is called on the source and not through the usual caller.
  CInstance* copy = ValueAsCInstance(CallBuiltin(source->GetScriptValue(), "instance_copy", {MakeBoolValue(false)}));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->id, source->id);
  EXPECT_TRUE(log_.empty());  // no creation without perf
  EXPECT_EQ(copy->x(), 7.0f);
  EXPECT_EQ(copy->y(), 8.0f);
  EXPECT_EQ(copy->xstart(), 3.0f);
  EXPECT_EQ(copy->image_xscale(), 2.0f);
  EXPECT_EQ(copy->image_angle(), 30.0f);
  EXPECT_EQ(copy->alarm(1), 12);
  EXPECT_EQ(Var(copy, "layer"), Int(5));
  CInstance* run = ValueAsCInstance(CallBuiltin(source->GetScriptValue(), "instance_copy", {MakeBoolValue(true)}));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(log_, (std::vector<std::string>{"create " + std::to_string(run->id)}));
}

TEST_F(ScriptedInstancesTest, LayerVariableAndLayerActivation) {
  CInstance* i = ValueAsCInstance(Call("instance_create_depth", {Real(0), Real(0), Int(10), Thing()}));
  ASSERT_NE(i, nullptr);
  // Layer 999 does not exist: the variable reads -1 while the field keeps the number written.
  SetVar(i, "layer", Int(999));
  EXPECT_EQ(Var(i, "layer"), Int(-1));
  EXPECT_EQ(i->layer_id, 999);
  SetVar(i, "layer", Int(5));
  EXPECT_EQ(Var(i, "layer"), Int(5));

  Call("instance_deactivate_layer", {Text("Instances")});
  EXPECT_FALSE(i->IsLive());
  Call("instance_deactivate_layer", {Text("nowhere")});  // a layer the room lacks: nothing
  // The instance is no longer live here, so activation has to reach it through its layer while it
  // is inactive. The layer is named by id this time, by name before.
  Call("instance_activate_layer", {Int(5)});
  EXPECT_TRUE(i->IsLive());
  EXPECT_TRUE(caller_->IsLive());
}

}  // namespace
}  // namespace zt
