// The room fan-outs through the real room runtime with recorders in every system slot, the room components
// they test, and the layer records: scripts, effects and UI-layer slots, their release and their copies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "rooms/room_systems.h"
#include "rooms/room_world.h"
#include "rooms_test_support.h"
#include "script/registry.h"
#include "script/value_helpers.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

// Puts recorders into the room system slots, drives the room runtime or a single fan-out, and
// compares the ordered notes with the expected calls. Recorders, the noting physics slot and the
// fake physics state write through the trace pointer below, which the fixture aims at its own log
// for the length of a test. Tests clear that log between phases, so each comparison sees one
// phase's calls. The later tests work without recorders and check lifetimes instead: physics
// states, and the scripts, effects and elements a layer holds, counted by live objects or GC
// roots.
std::vector<std::string>* trace = nullptr;
// Dereferences trace unchecked, so it can run just between the fixture's SetUp and TearDown.
void Note(const char* what) { trace->push_back(what); }

// A room state that counts its clones and notes its destruction.
class FakeState final : public RoomSlotState {
 public:
  // The counter belongs to the test and is shared with the clones. It is a local of the test body,
  // gone before TearDown shuts the room system down, so a test has to bring the count back to 0
  // before it returns.
  explicit FakeState(int32_t* alive, CRoomZT* owner = nullptr) : alive_(alive), owner_(owner) { ++*alive_; }
  ~FakeState() override {
    --*alive_;
    // The room no longer points at a state that is being destroyed.
    if (owner_ != nullptr) trace->push_back(GetRoomPhysicsSettings(owner_)->world ? "dies still held" : "dies released");
  }
  // A clone counts on the same counter but gets no owner, so it dies without a note: after one
  // copy the count is 2, and just the original can report how it died.
  std::unique_ptr<RoomSlotState> Clone() const override { return std::make_unique<FakeState>(alive_); }

 private:
  int32_t* alive_;
  // Null means the destructor leaves no note.
  CRoomZT* owner_;
};

class RoomSystemsTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    trace = &log_;
  }
  void TearDown() override {
    // The base TearDown shuts the room system down while recorders may still sit in the slots. The
    // trace pointer is cleared after it, because a hook called during shutdown would otherwise
    // write through null.
    RoomsTest::TearDown();
    trace = nullptr;
  }
  // Every slot a recorder of the hooks the step test follows.
  static void RecordEverySystem() {
    // The first of each pair is the hook name the recorder passes to Hook, the second the text
    // expected in the log. Hooks left out, such as the end of the collision system, stay silent.
    Install(RoomSystemId::LayerEffects, {{"start", "effects start"}, {"step", "effects"}, {"end", "effects end"}});
    Install(RoomSystemId::Collision, {{"start", "collision start"}, {"step", "collision"},
                                      {"removal begin", "drop trees"}, {"removal end", "rebuild trees"}});
    Install(RoomSystemId::Drawing, {{"start", "cameras"}, {"step", "drawing"}});
    Install(RoomSystemId::Alarms, {{"step", "alarms"}});
    Install(RoomSystemId::Physics, {{"step", "physics"}});
    Install(RoomSystemId::Input, {{"step", "input"}});
    Install(RoomSystemId::Sequences, {{"step", "sequences"}});
  }
  // A system in the slot that notes the hooks it is called at, by the label given for each hook (the hooks
  // without one are not noted), or as "<name> <hook>" for every hook when no labels are given.
  class Recorder final : public RoomSystem {
   public:
    Recorder(std::string name, std::vector<std::pair<std::string, std::string>> labels)
        : name_(std::move(name)), labels_(std::move(labels)) {}
    void OnRoomStart(CRoomZT*) override { Hook("start"); }
    void Step(CRoomZT*) override { Hook("step"); }
    void OnRoomEnd(CRoomZT*) override { Hook("end"); }
    void OnDiscard(CRoomZT*) override { Hook("discard"); }
    void OnCopy(CRoomZT*, const CRoomZT*) override { Hook("copy"); }
    void OnRemovalBegin(int32_t) override { Hook("removal begin"); }
    void OnRemovalEnd() override { Hook("removal end"); }
    void WriteInfo(CRoomZT*, QXObjectBase*) override { Hook("info"); }
    void OnLayerBegin(const DrawRect&, CRoomZT*, CLayer*, int32_t, int32_t) override { Hook("layer begin"); }
    void OnLayerEnd(CRoomZT*, CLayer*, int32_t, int32_t) override { Hook("layer end"); }
    void OnLayerCopied(CRoomZT*, CLayer*, CLayer*) override { Hook("layer copied"); }
    void OnLayerShown(CLayer*) override { Hook("layer shown"); }
    void OnActiveListsUpdated(CRoomZT*) override { Hook("active lists"); }

   private:
    // With no labels the note is name and hook joined, so "ui" at "layer begin" gives "ui layer
    // begin". With labels, a hook that matches no pair is dropped without a failure, so a misspelt
    // label shows up just as a missing note.
    void Hook(const std::string& hook) {
      if (labels_.empty()) return Note((name_ + " " + hook).c_str());
      for (const auto& [from, to] : labels_) {
        if (from == hook) Note(to.c_str());
      }
    }
    std::string name_;
    std::vector<std::pair<std::string, std::string>> labels_;
  };
  // An empty label list selects the "<name> <hook>" form, so a caller passes either labels or a
  // name.
  static void Install(RoomSystemId id, std::vector<std::pair<std::string, std::string>> labels,
                      std::string name = "") {
    InstallRoomSystem(id, std::make_unique<Recorder>(std::move(name), std::move(labels)));
  }
  static void Step() { RoomStepHook(); }
  // Script returns a script index; the layer setters take the script object, so the index is
  // turned into one here.
  CScriptRef* Function(std::function<void(ztval)> action) { return ScriptFunction(Script(std::move(action))); }
  static int32_t Roots(QXObjectBase* object) { return GCHeap::current()->RootCount(object); }
};

// Entering and the first step share one log: three start notes from entering, input from phase 0,
// effects through physics from phase 1, drawing from phase 2. Particles and UI layers have no
// recorder here and do not show.
TEST_F(RoomSystemsTest, AnEmptyRoomRunsEveryHookOfEachPhaseInTheFixedOrder) {
  RecordEverySystem();
  CRoomZT* first = NewRoom();
  CRoomZT* second = NewRoom();
  EnterRoom(first, false);
  Step();
  EXPECT_EQ(log_, (std::vector<std::string>{"effects start", "collision start", "cameras", "input", "effects",
                                             "collision", "sequences", "alarms", "physics", "drawing"}));
  log_.clear();
  // The request and the step that follows are logged together. The expected list has no input,
  // physics or drawing note, so the step that changes rooms does not also run the new room's
  // phases.
  RoomGoto(second->index());
  Step();
  // The effects hear of the room end twice: when the runtime's instances are cleared and when the working
  // copy is discarded.
  EXPECT_EQ(log_, (std::vector<std::string>{"effects end", "effects end", "effects start", "collision start", "cameras"}));
}

// Each fan-out calls the systems it names, and only those, in the order the room lifecycle fixes.
TEST_F(RoomSystemsTest, EachFanOutCallsItsSystemsInTheFixedOrder) {
  // Recorders without labels note every hook, so a fan-out that called a system too many would
  // fail the comparison too.
  const std::pair<RoomSystemId, const char*> slots[] = {
      {RoomSystemId::Particles, "particles"}, {RoomSystemId::LayerEffects, "effects"},
      {RoomSystemId::Collision, "collision"}, {RoomSystemId::Drawing, "drawing"},
      {RoomSystemId::Sequences, "sequences"}, {RoomSystemId::Alarms, "alarms"},
      {RoomSystemId::Physics, "physics"},     {RoomSystemId::Input, "input"},
      {RoomSystemId::UILayers, "ui"}};
  for (const auto& [id, name] : slots) Install(id, {}, name);
  CRoomZT* room = NewRoom();
  CRoomZT* other = NewRoom();
  CLayerImpl* layer = Layer(room, 1, 0);
  CLayerImpl* copy = Layer(other, 1, 0);
  QXObjectBase* info = JS_NewObject();
  // The struct is reachable from nothing else, so it is rooted while the rows run.
  ScopedValueRoot root(MakeObjectValue(info));
  const DrawRect rect{0, 0, 64, 64};
  // The lambdas capture the rooms, layers and info struct by reference; they are run in the loop
  // below, inside the same scope.
  const struct {
    const char* fan_out;
    std::function<void()> run;
    std::vector<std::string> calls;
  } rows[] = {
      {"room start", [&] { RoomSystems_RoomStart(room); }, {"effects start", "collision start", "drawing start"}},
      {"phase 0", [&] { RoomSystems_Phase0(room); }, {"input step"}},
      {"phase 1", [&] { RoomSystems_Phase1(room); },
       {"effects step", "collision step", "sequences step", "alarms step", "physics step"}},
      {"phase 2", [&] { RoomSystems_Phase2(room); }, {"drawing step"}},
      {"room end", [&] { RoomSystems_RoomEnd(room); }, {"effects end", "physics end"}},
      {"discard", [&] { RoomSystems_Discard(room); }, {"effects end", "physics discard"}},
      {"reset effect layers", [&] { RoomSystems_ResetEffectLayers(room); }, {}},
      {"copy", [&] { RoomSystems_Copy(other, room); }, {"physics copy"}},
      {"removal begin", [&] { RoomSystems_RemovalBegin(room, 251); }, {"collision removal begin"}},
      {"removal end", [&] { RoomSystems_RemovalEnd(room); }, {"collision removal end"}},
      {"write info", [&] { RoomSystems_WriteInfo(room, info); }, {"drawing info", "physics info"}},
      {"layer begin", [&] { RunLayerBeginHooks(rect, room, layer, kEventDraw, 0); },
       {"effects layer begin", "ui layer begin"}},
      {"layer end", [&] { RunLayerEndHooks(rect, room, layer, kEventDraw, 0); }, {"effects layer end"}},
      {"layer copied", [&] { OnLayerCopied(room, other, layer, copy); }, {"effects layer copied", "ui layer copied"}},
      {"layer shown", [&] { RoomSystems_LayerShown(layer); }, {"ui layer shown"}},
      {"active lists updated", [&] { RoomSystems_ActiveListsUpdated(room); }, {"particles active lists"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fan_out);
    // Also drops whatever making the rooms and layers noted before the first row.
    log_.clear();
    row.run();
    EXPECT_EQ(log_, row.calls);
  }
}

TEST_F(RoomSystemsTest, MoreThan250RemovalsSetTheSpatialFlagAndRebuildAtTheEnd) {
  RecordEverySystem();
  auto* room = static_cast<CRoomZTImpl*>(NewRoom());
  // The two counts sit on either side of the limit, which is exclusive: 250 leaves the flag at 0
  // and calls no hook, 251 sets it to 1 and notes both.
  for (const int32_t count : {250, 251}) {
    log_.clear();
    RoomSystems_RemovalBegin(room, count);
    // Has to be read between the two calls, since the end call puts the flag back to 0.
    const uint8_t flag = *room->GetSpatialIndexFlag();
    RoomSystems_RemovalEnd(room);
    EXPECT_EQ(flag, count > 250 ? 1 : 0) << count;
    EXPECT_EQ(*room->GetSpatialIndexFlag(), 0) << count;
    const std::vector<std::string> expected =
        count > 250 ? std::vector<std::string>{"drop trees", "rebuild trees"} : std::vector<std::string>{};
    EXPECT_EQ(log_, expected) << count;
  }
}

// Rooms' part of the physics slot, with a step that notes itself.
class NotingPhysicsSlot final : public RoomPhysicsSettingsSystem {
 public:
  // Only the step is replaced. Copying, room end and discard keep the base class's behaviour,
  // which the counts in the next test rely on.
  void Step(CRoomZT*) override { Note("physics step"); }
};

// The count of live states is followed through the room's life: 1 when made, 2 after the copy,
// still 2 at the end of an enabled room, 1 once it is disabled, 0 after the copy is discarded.
TEST_F(RoomSystemsTest, ThePhysicsStateStepsDiesAtRoomEndUnlessEnabledAndIsClonedOnCopy) {
  int32_t alive = 0;
  CRoomZT* room = NewRoom();
  RoomPhysicsSettings* physics = GetRoomPhysicsSettings(room);
  ASSERT_NE(physics, nullptr);
  physics->world = std::make_unique<FakeState>(&alive);
  physics->enabled = true;
  physics->gravity_y = 9;
  InstallRoomSystem(RoomSystemId::Physics, std::make_unique<NotingPhysicsSlot>());
  RoomSystems_Phase1(room);
  EXPECT_EQ(log_, (std::vector<std::string>{"physics step"}));

  CRoomZT* copy = NewRoom();
  // The destination comes first, the source second.
  CRoomZT::CopyFrom(copy, room);
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(GetRoomPhysicsSettings(copy)->gravity_y, 9);
  // Two different pointers prove a clone; a shared state would be destroyed by both rooms.
  EXPECT_NE(GetRoomPhysicsSettings(copy)->world, physics->world);

  RoomSystems_RoomEnd(room);  // enabled: kept
  EXPECT_EQ(alive, 2);
  physics->enabled = false;
  RoomSystems_RoomEnd(room);
  EXPECT_EQ(alive, 1);
  RoomSystems_Discard(copy);  // whatever the settings
  EXPECT_EQ(alive, 0);
}

// A room without a state drops nothing; the destroy operations release the room's pointer before the state
// dies.
TEST_F(RoomSystemsTest, ThePhysicsStateIsReleasedBeforeItDies) {
  int32_t alive = 0;
  CRoomZT* room = NewRoom();
  // Neither destroy call may fail or note anything while the room holds no state.
  DestroyRoomPhysicsWorld(room);
  DestroyRoomPhysicsWorldUnlessEnabled(room);
  EXPECT_TRUE(log_.empty());
  // Passing the room as owner lets the destructor ask the room whether it still holds a state at
  // the moment this one dies.
  GetRoomPhysicsSettings(room)->world = std::make_unique<FakeState>(&alive, room);
  EXPECT_TRUE(RoomHasPhysicsWorld(room));
  GetRoomPhysicsSettings(room)->enabled = true;
  DestroyRoomPhysicsWorldUnlessEnabled(room);
  EXPECT_EQ(alive, 1);
  GetRoomPhysicsSettings(room)->enabled = false;
  DestroyRoomPhysicsWorldUnlessEnabled(room);
  EXPECT_EQ(alive, 0);
  // A single note also shows that the call made while the settings were enabled destroyed nothing.
  EXPECT_EQ(log_, (std::vector<std::string>{"dies released"}));
  EXPECT_FALSE(RoomHasPhysicsWorld(room));
}

TEST_F(RoomSystemsTest, WriteInfoListsTheClearFlagsThenThePhysicsKeys) {
  CRoomZT* room = NewRoom();
  QXObjectBase* info = JS_NewObject();
  ScopedValueRoot root(MakeObjectValue(info));
  // No recorder is installed in this test, so the keys come from the systems the fixture's setup
  // provides. The physics keys are listed although the new room has no physics state.
  RoomSystems_WriteInfo(room, info);
  ZTLArray* names = GetStructKeyNames(info);
  std::string keys;
  // Joining the names with single spaces lets one string comparison check both the set of keys and
  // their order.
  for (uint64_t i = 0; i < names->length(); ++i) keys += (i ? " " : "") + ValueToString(*names->TryGetElement(i))->text();
  EXPECT_EQ(keys, "clearViewportBackground clearDisplayBuffer physicsWorld physicsGravityX physicsGravityY "
                  "physicsPixToMeters");
}

TEST_F(RoomSystemsTest, AFreshLayerHoldsNothingAndReleasesNothing) {
  // The layer never joins a room, so the test itself has to release it.
  auto* layer = new CLayerImpl();
  EXPECT_EQ(layer->GetLayerScripts()->begin, nullptr);
  EXPECT_EQ(layer->GetLayerScripts()->end, nullptr);
  EXPECT_EQ(layer->GetEffectSlot()->effect, kUndefinedValue);
  EXPECT_EQ(layer->GetEffectSlot()->shader, -1);
  EXPECT_EQ(layer->GetEffectSlot()->pending, nullptr);
  EXPECT_EQ(layer->GetEffectSlot()->active + layer->GetEffectSlot()->enabled, 0);
  EXPECT_EQ(layer->GetUILayerSlot()->ui_layer, nullptr);
  EXPECT_TRUE(layer->visible);
  EXPECT_EQ(layer->element_ownership, kElementsOwned);
  DeleteCLayerImpl(layer);
  // Null is accepted and does nothing.
  DeleteCLayerImpl(nullptr);
}

TEST_F(RoomSystemsTest, DeletingALayerUnrootsItsScriptsAndEffectOnce) {
  CScriptRef* begin = Function([](ztval) {});
  CScriptRef* end = Function([](ztval) {});
  QXObjectBase* effect = JS_NewObject();
  // A script may already be rooted when it is made, so its count is compared with this starting
  // value. The effect is a fresh object and is compared with plain 0 and 1.
  const int32_t before = Roots(begin);
  auto* layer = new CLayerImpl();
  layer->SetBeginScript(begin);
  layer->SetEndScript(end);
  layer->SetEffect(MakeObjectValue(effect));
  layer->SetEffect(MakeObjectValue(effect));  // the same value again: still one root
  EXPECT_EQ(Roots(begin), before + 1);
  EXPECT_EQ(Roots(effect), 1);
  DeleteCLayerImpl(layer);
  EXPECT_EQ(Roots(begin), before);
  EXPECT_EQ(Roots(end), before);
  EXPECT_EQ(Roots(effect), 0);
}

TEST_F(RoomSystemsTest, OwnershipModesDecideWhetherTheLayerFreesItsElements) {
  // Each mode gets a room and layer of its own, since the layer is deleted at the end of the pass.
  for (const int32_t mode : {kElementsNotOwned, kElementsOwned, kElementsOwnedRaw}) {
    CRoomZT* room = NewRoom();
    CLayerImpl* layer = Layer(room, 1, 0);
    CLayerManager::AddElement(room, layer, NewCLayerSpriteElement(), false);
    // Kept as a raw pointer because the layer's list holds the element; after the delete it is
    // valid just in mode 0.
    CLayerElement* element = layer->first_element;
    const ElementClipRect clip;
    element->set_clip_rect(&clip);
    // The layer is deleted directly, not through the room. Unlinking it and clearing the element
    // map first leaves the room with no pointer to the layer or element when it is torn down
    // later.
    CLayerManager::UnlinkLayer(room, layer);
    room->element_map.Clear();
    layer->element_ownership = mode;
    DeleteCLayerImpl(layer);
    // Modes 1 and 2 ran the element's destructor (ASan reports a leak otherwise); mode 0 left it alive.
    if (mode == kElementsNotOwned) {
      // The element was detached as well as spared, so the test now owns it and must delete it.
      EXPECT_EQ(element->next, nullptr);
      delete element;
    }
  }
}

// Whether a copied effect is a live one, which joins the copy's effect layers, is the effect system's to
// answer (fx_builtins_test.cpp); rooms copy the record and clone its descriptor.
TEST_F(RoomSystemsTest, CopyingALayerCopiesItsEffectRecordAndClonesTheDescriptor) {
  QXObjectBase* effect = JS_NewObject();
  CRoomZT* source = NewRoom();
  CLayerImpl* layer = Layer(source, 4, 10);
  CLayerImpl* plain = Layer(source, 5, 20);
  layer->SetEffect(MakeObjectValue(effect));
  layer->GetEffectSlot()->enabled = 1;
  layer->GetEffectSlot()->active = 1;
  layer->GetEffectSlot()->shader = 3;
  layer->GetEffectSlot()->pending = std::make_unique<LayerEffectDesc>();
  layer->GetEffectSlot()->pending->typeName = "fx_glow";
  layer->GetEffectSlot()->pending->params.push_back({"g_Tint", 1, 4, {1, 0, 0, 1}, {}});
  plain->SetEffect(MakeRealValue(2));  // not an effect instance
  CRoomZT* copy = NewRoom();
  // The second copy replaces what the first one made. If the first copy's layer kept its root, the
  // effect would end with three roots instead of two.
  for (int i = 0; i < 2; ++i) CRoomZT::CopyFrom(copy, source);
  // Looked up after both copies, because the second replaces the layers of the first.
  const LayerEffectSlot* copied = AsLayerImpl(CLayerManager::GetLayerFromID(copy, 4))->GetEffectSlot();
  EXPECT_EQ(copied->effect, MakeObjectValue(effect));
  EXPECT_EQ(copied->enabled, 1);
  EXPECT_EQ(copied->active, 1);
  EXPECT_EQ(copied->shader, 3);
  ASSERT_NE(copied->pending, nullptr);
  // Different addresses with equal contents: the descriptor is owned by its slot, so the copy
  // needs one of its own.
  EXPECT_NE(copied->pending.get(), layer->GetEffectSlot()->pending.get());
  EXPECT_EQ(copied->pending->typeName, "fx_glow");
  ASSERT_EQ(copied->pending->params.size(), 1u);
  EXPECT_EQ(copied->pending->params[0].floats, (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(Roots(effect), 2);  // the source's and the one copy left
}

TEST_F(RoomSystemsTest, RunScriptResourceCallsWithSelfAndRejectsMissingScripts) {
  QXObjectBase* self_seen = nullptr;
  const int32_t script = Script([&](ztval self) { self_seen = ValueAsObject(self); });
  QXObjectBase* self = JS_NewObject();
  ScopedValueRoot root(MakeObjectValue(self));
  // The call passes no arguments, so the count is 0 and the argument pointer may be null.
  RunScriptResource(self, script, 0, nullptr);
  EXPECT_EQ(self_seen, self);
  try {
    RunScriptResource(self, 99, 0, nullptr);
    // Reached just when the call returns normally; without it a missing error would pass
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const ZTScriptException&) {
    EXPECT_EQ(ThrownMessage(), "asset not found");
  }
}

}  // namespace
}  // namespace zt
