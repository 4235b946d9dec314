// Handler lookup, event globals, event_inherited and the other event builtins, and the dispatch lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_test_support.h"
#include "script/script.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace zt {
namespace {

// Builds small object hierarchies in code, performs events on them and checks which handler ran,
// with which event globals, self and other. Handlers are closures that append to a shared log,
// attached per event type and subtype; the hierarchy is linked before events are performed, since
// lookup walks from an object to its ancestors. Object indices follow creation order from 0, so
// strings such as "b@2" depend on the order of the Object calls. The last test uses an assembled
// script function instead, to watch the garbage collector while a handler runs.
class EventsTest : public testing_support::ObjectsTest {
 protected:
  // A handler that logs its name and the event object's index.
  int32_t Logging(const std::string& name) {
    // The event globals are read when the handler runs, so the number after '@' is the object the
    // event was started on, which may be a descendant of the one owning the handler.
    return Script([this, name](ztval) { log_.push_back(name + "@" + std::to_string(GetEventGlobals().object_index)); });
  }
  // Grows in call order; comparing the whole vector also catches a handler that ran twice or
  // should not have run.
  std::vector<std::string> log_;
};

TEST_F(EventsTest, NearestAncestorSuppliesTheHandler) {
  CObjectZT* c = Object("C");
  CObjectZT* b = Object("B", c->index());
  CObjectZT* a = Object("A", b->index());
  Handle(c, kEventStep, 0, Logging("c"));
  Handle(b, kEventStep, 0, Logging("b"));
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  const ztval self = MakeObjectValue(GetGlobalObject());
  // A has no Step handler of its own, so the lookup goes up to B and stops there; C's handler must
  // not add a second entry.
  EXPECT_TRUE(a->PerformEvent(kEventStep, 0, self, self));
  EXPECT_EQ(log_, std::vector<std::string>{"b@2"});  // the event object is A, where the walk started
  // The inclusive list holds B's record for A, and each pair once.
  ASSERT_EQ(a->inclusive_events().size(), 1u);
  EXPECT_EQ(a->inclusive_events()[0].script_index, b->own_events()[0].script_index);
  // No object in the chain handles subtype 1, so nothing runs and the result is false.
  EXPECT_FALSE(a->PerformEvent(kEventStep, 1, self, self));
  // The last argument decides whether inherited handlers count: A has this event only through B,
  // so true finds it and false does not.
  EXPECT_TRUE(a->HasEvent(kEventStep, 0, true));
  EXPECT_FALSE(a->HasEvent(kEventStep, 0, false));
}

TEST_F(EventsTest, UnresolvedRecordsAreSkippedAndAFunctionlessScriptStops) {
  CObjectZT* parent = Object("P");
  CObjectZT* o = Object("O", parent->index());
  Handle(parent, kEventStep, 0, Logging("parent"));
  Handle(parent, kEventStep, 1, Logging("parent"));
  // Both records of O for subtype 0 lead to no script, -1 here and the unknown 77 below, so the
  // lookup passes over them and reaches the parent's handler.
  Handle(o, kEventStep, 0, -1);
  Handle(o, kEventStep, 0, 77);  // names no script
  // This record does name a script, only one without a function. The lookup ends on it, so
  // performing subtype 1 returns false and the parent's handler for it stays silent.
  Handle(o, kEventStep, 1, ScriptWithoutFunction());
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  const ztval self = MakeObjectValue(GetGlobalObject());
  EXPECT_TRUE(o->PerformEvent(kEventStep, 0, self, self));
  EXPECT_FALSE(o->PerformEvent(kEventStep, 1, self, self));
  EXPECT_EQ(log_, std::vector<std::string>{"parent@1"});
  // With a resolving record after the unresolved ones, the object's own runs.
  Handle(o, kEventStep, 0, Logging("own"));
  // The two unresolved records still come first for this key, so the third being run shows that
  // the search goes through all of an object's records before moving to the parent.
  EXPECT_TRUE(o->PerformEvent(kEventStep, 0, self, self));
  EXPECT_EQ(log_.back(), "own@1");
}

TEST_F(EventsTest, InheritedRestartsAtTheParentOfTheStartingObject) {
  CObjectZT* c = Object("C");
  CObjectZT* b = Object("B", c->index());
  CObjectZT* a = Object("A", b->index());
  // Only C has a handler, and it calls event_inherited each time. Starting at A (2) it logs c@2,
  // restarts at B (1) for c@1, then at C (0) for c@0, and ends because C has no parent. Restarting
  // from the handler's owner instead would log c@2 alone.
  Handle(c, kEventStep, 0, Script([this](ztval self) {
           log_.push_back("c@" + std::to_string(GetEventGlobals().object_index));
           CallBuiltin(self, "event_inherited");
         }));
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  CInstance* instance = room_.Create(a);
  EXPECT_TRUE(instance->PerformEvent(kEventStep, 0, nullptr));
  EXPECT_EQ(log_, (std::vector<std::string>{"c@2", "c@1", "c@0"}));
  // Outside any event (and after it) the globals are back to nothing.
  EXPECT_EQ(GetEventGlobals().object_tag, 0);
  // With no event running there is no object to take a parent from, so the call does nothing and
  // the log keeps its three entries.
  CallBuiltin(instance->GetScriptValue(), "event_inherited");
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(EventsTest, GlobalsAndOtherAreRestoredWhenAHandlerThrows) {
  CObjectZT* o = Object("O");
  Handle(o, kEventStep, 0, Script([](ztval) { RaiseError("boom"); }));
  // Performs the throwing event from inside another one and catches the error there, so the
  // globals can be checked while the outer event is still running.
  Handle(o, kEventStep, 2, Script([this](ztval self) {
           const ztval other = GetVMCallContext().current_other;
           log_.push_back("outer other=" + std::to_string(IdOf(other)));
           CObjectZT* me = GetObjectTable().Find(0);
           // The inner event runs with subtype 0 and the global object as other. After the throw
           // both must be back to the outer event's values: number 2 and the other saved above.
           EXPECT_THROW(me->PerformEvent(kEventStep, 0, self, MakeObjectValue(GetGlobalObject())), ZTScriptException);
           EXPECT_EQ(GetEventGlobals().number, 2);
           EXPECT_EQ(GetVMCallContext().current_other, other);
         }));
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  CInstance* instance = room_.Create(o);
  CInstance* other = room_.Create(o);
  EXPECT_TRUE(instance->PerformEvent(kEventStep, 2, other->GetScriptObject()));
  EXPECT_EQ(log_, std::vector<std::string>{"outer other=" + std::to_string(other->id)});
  // The outer event has ended as well, so the type is back to 0.
  EXPECT_EQ(GetEventGlobals().type, 0);
}

TEST_F(EventsTest, PerformUserAndObjectBuiltins) {
  CObjectZT* o = Object("O");
  CObjectZT* q = Object("Q");
  const auto who = [this](const char* name) {
    return Script([this, name](ztval self) {
      log_.push_back(std::string(name) + " self=" + std::to_string(IdOf(self)) +
                     " other=" + std::to_string(IdOf(GetVMCallContext().current_other)));
    });
  };
  // event_user(3) is expected to arrive here: user event n is subtype 10 + n of kEventOther, so 3
  // gives 13.
  Handle(o, kEventOther, 13, who("user3"));
  Handle(q, kEventStep, 0, who("q"));
  Handle(o, kEventStep, 1, Script([](ztval self) {
           CallBuiltin(self, "event_user", {MakeRealValue(3)});
           // Object 1 is Q, which supplies only the handler; self stays the instance of O, so the
           // log shows "q" with that instance's id.
           CallBuiltin(self, "event_perform_object",
                       {GetObjectAssetValue(1), MakeRealValue(kEventStep), MakeRealValue(0)});
         }));
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  CInstance* instance = room_.Create(o);
  CInstance* other = room_.Create(o);
  // The handlers see the running event's other; so does what they perform.
  EXPECT_TRUE(instance->PerformEvent(kEventStep, 1, other->GetScriptObject()));
  const std::string id = std::to_string(instance->id);
  const std::string other_id = std::to_string(other->id);
  EXPECT_EQ(log_, (std::vector<std::string>{"user3 self=" + id + " other=" + other_id,
                                           "q self=" + id + " other=" + other_id}));
  // Outside any event the current other is the global object, which is no instance.
  log_.clear();
  CallBuiltin(instance->GetScriptValue(), "event_perform", {MakeRealValue(kEventOther), MakeRealValue(13)});
  EXPECT_EQ(log_, std::vector<std::string>{"user3 self=" + id + " other=-1"});

  // Only objects 0 and 1 exist, so 9 must raise an error rather than perform nothing.
  EXPECT_THROW(CallBuiltin(instance->GetScriptValue(), "event_perform_object",
                           {MakeRealValue(9), MakeRealValue(0), MakeRealValue(0)}),
               ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "asset not found");
  // A self that is no instance performs nothing.
  CallBuiltin(GetObjectAssetValue(0), "event_perform", {MakeRealValue(kEventOther), MakeRealValue(13)});
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(EventsTest, DispatchListsCoverTheListedSubtypesOnly) {
  CObjectZT* base = Object("base");
  Object("plain");
  CObjectZT* child = Object("child", base->index());
  const int32_t s = Logging("h");
  // Most types come with a subtype that has a dispatch list and one that has none, such as 16 and
  // 17 of type 3, so a list that takes in too much shows up too.
  for (auto [type, subtype] : std::vector<std::pair<int32_t, int32_t>>{
           {2, 11}, {2, 12}, {3, 16}, {3, 17}, {8, 77}, {8, 78}, {11, 0}, {12, 0}, {4, 0}, {5, 128}, {5, 129},
           {9, 200}, {13, 76}, {14, 0}}) {
    Handle(base, type, subtype, s);
  }
  Handle(child, kEventStep, 0, s);
  RunObjectPostLoadSteps();
  // Expected object indices per list: base is 0, plain 1 and child 2. Child appears wherever base
  // does, through inheritance; plain handles nothing and appears nowhere; {3, 0} holds child
  // alone.
  struct Row {
    int32_t type, subtype;
    std::vector<int32_t> objects;
  } rows[] = {
      {2, 11, {0, 2}}, {2, 12, {0, 2}}, {3, 16, {0, 2}}, {3, 17, {}}, {3, 0, {2}},     {8, 77, {0, 2}},
      {8, 78, {}},     {11, 0, {}},     {12, 0, {}},     {4, 0, {}},  {5, 128, {0, 2}}, {5, 129, {}},
      {9, 200, {}},    {13, 76, {0, 2}}, {14, 0, {0, 2}}, {1, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + "," + std::to_string(row.subtype));
    const EventDispatchList& list = GetEventDispatchList(row.type, row.subtype);
    EXPECT_EQ(std::vector<int32_t>(list.objects.begin(), list.objects.begin() + list.count), row.objects);
    // The vector may be longer than count; the entries past it must be -1 and not left-over
    // indices.
    for (size_t i = static_cast<size_t>(list.count); i < list.objects.size(); ++i) EXPECT_EQ(list.objects[i], -1);
  }
  // Keys of every code reach the input lists instead.
  EXPECT_EQ(child->input_event_lists().keyboard, (std::vector<int32_t>{128, 129}));
  EXPECT_EQ(child->input_event_lists().key_press, (std::vector<int32_t>{200}));
  EXPECT_EQ(child->input_event_lists().has_mouse_events, 0);
}

TEST_F(EventsTest, ObjectChainPerformanceStopsAtTheFirstHandler) {
  CObjectZT* wall = Object("wall");
  CObjectZT* brick = Object("brick", wall->index());
  CObjectZT* player = Object("player");
  // The collision handler is keyed by wall. A brick has no key of its own in player, so the search
  // tries brick, then its parent wall, and finds it; player's own chain holds no matching key, so
  // that call returns false.
  Handle(player, kEventCollision, wall->index(), Logging("hit wall"));
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  CInstance* p = room_.Create(player);
  EXPECT_TRUE(p->HasEventForObjectChain(kEventCollision, brick));
  EXPECT_TRUE(p->PerformEventForObjectChain(kEventCollision, brick, nullptr));
  EXPECT_FALSE(p->PerformEventForObjectChain(kEventCollision, player, nullptr));
  EXPECT_EQ(log_, std::vector<std::string>{"hit wall@2"});
}

// churn(): s = "x", doubled 24 times (16 MiB), each step dropping the last; the texts made add up to 32 MiB.
constexpr const char* kChurn = R"(
.function churn ztl
.reg %self
.reg %other
.reg %global
.temp %s
.temp %i
.temp %n
.temp %one
.const #x string "x"
.const #zero int32 0
.const #one int32 1
.const #steps int32 24
.block @entry
  ldc %s, #x
  ldc %i, #zero
  ldc %one, #one
  ldc %n, #steps
  b @test
.block @test
  lt %i, %n
  bf @done
  add %s, %s, %s
  add %i, %i, %one
  b @test
.block @done
  ret %s
)";

// A long handler run from the frame loop collects the texts it drops while it runs, not only at the end of
// the frame; what it still holds survives.
TEST_F(EventsTest, AHandlerFromTheFrameLoopCollectsWhatItDropsAsItRuns) {
  ZtirResult<ZtirModule> assembled = AssembleZtir(kChurn);
  ASSERT_TRUE(assembled.ok()) << assembled.error().Text();
  // The assembled module is written to bytes and read back through the module loader, which
  // defines churn as a global function the handler can then wrap.
  ASSERT_TRUE(LoadModuleBuffer(WriteZtirModule(assembled.value()), "churn"));
  CScriptRef* churn = ValueAsFunction(GetGlobalObject()->GetOwnValue(InternName("churn")));
  ASSERT_NE(churn, nullptr);
  CObjectZT* o = Object("O");
  Handle(o, kEventStep, 0, CompiledScript(churn));
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  GCHeap& heap = *GCHeap::current();
  // Taken just before the event, so that only collections made during the handler are counted
  // below.
  const int32_t before = heap.safe_point_collections();
  const ztval self = MakeObjectValue(GetGlobalObject());
  EXPECT_TRUE(o->PerformEvent(kEventStep, 0, self, self));
  EXPECT_GE(heap.safe_point_collections() - before, 1);
  EXPECT_LT(heap.payload_bytes(), int64_t{24} << 20);  // the 16 MiB text may be left, not all 32 MiB
}

}  // namespace
}  // namespace zt
