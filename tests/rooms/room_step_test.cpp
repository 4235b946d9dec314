// The room step and room flow through the real room runtime: the order of one step, instances made and
// destroyed during a step, a room change requested in begin step, persistent rooms and the game restart,
// flags that move instances, and the previous positions.
#include "room_step_fixture.h"

namespace zt {
namespace {

using namespace room_step;

TEST_F(RoomStepTest, OneStepRunsItsEventsInOrder) {
  CObjectZT* o = Object("o");
  LogEvents(o, {{kEventStep, 1}, {kEventStep, 0}, {kEventStep, 2}, {kEventAlarm, 0}}, "");
  Handle(o, kEventCreate, 0, Script([](ztval self) { ValueAsCInstance(self)->set_alarm(0, 1); }));
  RunObjectPostLoadSteps();
  EnterRoom(RoomWith({o}), true);
  Step();
  // Begin step, step, then the alarm in phase 1, then end step.
  EXPECT_EQ(log_, (std::vector<std::string>{"3.1 100001", "3.0 100001", "2.0 100001", "3.2 100001"}));
}

TEST_F(RoomStepTest, InstancesMadeInAStepWaitForTheNextLoopAndDestroyedOnesAreFreedAfterTheNextStep) {
  CObjectZT* maker = Object("maker");
  CObjectZT* made = Object("made");
  LogEvents(made, {{kEventStep, 0}, {kEventStep, 2}}, "made ");
  CInstance* child = nullptr;
  Handle(maker, kEventStep, 0, Script([&](ztval) {
           if (child == nullptr) child = GetCurrentRoomRuntime()->CreateInstance(made->index(), -1, 0, 0, 1, 1, 0);
         }));
  RunObjectPostLoadSteps();
  EnterRoom(RoomWith({maker}), false);
  Step();
  ASSERT_NE(child, nullptr);
  // Not stepped in the step it was made in, but present at end step.
  EXPECT_EQ(log_, (std::vector<std::string>{"made 3.2 " + std::to_string(child->id)}));
  log_.clear();
  const int32_t id = child->id;
  child->Destroy();
  EXPECT_EQ(CInstance::Find(id), child);  // marked, not freed yet
  Step();
  EXPECT_TRUE(log_.empty());  // skipped from then on
  EXPECT_EQ(CInstance::Find(id), nullptr);
}

TEST_F(RoomStepTest, AGotoInBeginStepCutsTheStepShortAndTheLaterGotoWins) {
  CObjectZT* o = Object("o");
  CRoomZT* second = nullptr;
  CRoomZT* third = nullptr;
  Handle(o, kEventStep, 1, Script([&](ztval) {
           log_.push_back("begin");
           RoomGoto(second->index());
           RoomGoto(third->index());
         }));
  LogEvents(o, {{kEventStep, 0}, {kEventStep, 2}, {kEventOther, 5}}, "");
  RunObjectPostLoadSteps();
  CRoomZT* first = RoomWith({o, o});
  second = RoomWith({});
  third = RoomWith({});
  EnterRoom(first, false);
  Step();
  // Both instances still get begin step; step and end step are skipped; room end runs on leaving.
  EXPECT_EQ(log_, (std::vector<std::string>{"begin", "begin", "7.5 100001", "7.5 100002"}));
  EXPECT_EQ(CurrentRoomIndex(), third->index());
  EXPECT_FALSE(GetPendingRoomChange().IsPending());
}

TEST_F(RoomStepTest, PersistentRoomsKeepTheirInstancesAndSkipCreation) {
  CObjectZT* o = Object("o");
  LogEvents(o, {{kEventCreate, 0}, {kEventOther, 4}}, "");
  RunObjectPostLoadSteps();
  CRoomZT* kept = RoomWith({o});
  kept->persistent = true;
  CRoomZT* other = RoomWith({});
  EnterRoom(kept, false);
  EnterRoomVia(other);
  EnterRoomVia(kept);
  // Create once; room start on each entry of the kept room.
  EXPECT_EQ(log_, (std::vector<std::string>{"0.0 100001", "7.4 100001", "7.4 100001"}));
}

TEST_F(RoomStepTest, RestartEndsTheGameThenStartsTheFirstRoomAgain) {
  CObjectZT* o = Object("o");
  LogEvents(o, {{kEventOther, 5}, {kEventOther, 3}, {kEventDestroy, 0}, {kEventOther, 2}, {kEventOther, 4}}, "");
  RunObjectPostLoadSteps();
  RoomWith({o});
  GameStartHook();  // room 0: without a project record the game starts there
  log_.clear();
  game_restart();
  Step();
  // Room end, game end, destroy; then a new instance gets game start before room start.
  ASSERT_EQ(log_.size(), 5u);
  EXPECT_EQ(log_[0], "7.5 100001");
  EXPECT_EQ(log_[1], "7.3 100001");
  EXPECT_EQ(log_[2], "1.0 100001");
  EXPECT_EQ(log_[3].substr(0, 4), "7.2 ");
  EXPECT_EQ(log_[4].substr(0, 4), "7.4 ");
}

TEST_F(RoomStepTest, TheStepVisitsItsPhasesInOrder) {
  CObjectZT* o = Object("o");
  CObjectZT* keeper = Object("keeper");
  keeper->SetPersistent(true);
  LogEvents(o, {{kEventStep, 1}, {kEventStep, 0}, {kEventStep, 2}, {kEventOther, 62}}, "");
  LogEvents(keeper, {{kEventStep, 1}}, "");
  RunObjectPostLoadSteps();
  AddAsyncHandler(std::make_unique<AsyncEvent>(62, nullptr));
  // The hooks live with this test's room system, which tear-down discards after one more removal pass.
  static std::vector<std::string>* trace = nullptr;
  trace = &log_;
  class Phase final : public RoomSystem {
   public:
    explicit Phase(const char* name) : name_(name) {}
    void Step(CRoomZT*) override { trace->push_back(name_); }

   private:
    const char* name_;
  };
  InstallRoomSystem(RoomSystemId::Input, std::make_unique<Phase>("phase 0"));
  InstallRoomSystem(RoomSystemId::Collision, std::make_unique<Phase>("phase 1"));
  InstallRoomSystem(RoomSystemId::Drawing, std::make_unique<Phase>("phase 2"));
  EnterRoom(RoomWith({o, keeper}), false);
  Step();
  // Persistent instances first in begin step; the async event between begin step and phase 0.
  EXPECT_EQ(log_, (std::vector<std::string>{"3.1 100002", "3.1 100001", "7.62 100001", "phase 0", "3.0 100001",
                                             "phase 1", "3.2 100001", "phase 2"}));
}

// The step's async poll comes after the retry of the buffers whose event ended while they were pinned.
TEST_F(RoomStepTest, AnEventsPinnedBufferGoesOnTheFirstStepAfterItIsUnpinned) {
  EnterRoom(RoomWith({Object("o")}), false);
  const int32_t id = BufferTable::Create(4, kBufferFixed, 1);
  AddAsyncHandler(std::make_unique<BufferOwningAsyncEvent>(62, nullptr, id));
  GetBuffer(id)->reference_count = 1;
  Step();
  ASSERT_NE(GetBuffer(id), nullptr) << "pinned when its event ended";
  Step();
  EXPECT_NE(GetBuffer(id), nullptr);
  GetBuffer(id)->reference_count = 0;
  Step();
  EXPECT_EQ(GetBuffer(id), nullptr);
  EXPECT_EQ(PendingBufferDeletions(), 0u);
}

// Motion and the animation run once per step, in phase 1 (after the step event, before end step), while a
// begin step that no object handles is passed over.
TEST_F(RoomStepTest, MotionAndAnimationRunOncePerStepBetweenStepAndEndStep) {
  RegisterBuiltinFamily(kMotionFamily);
  CObjectZT* o = Object("o");
  const auto note = [this](const std::string& when) {
    return Script([this, when](ztval self) {
      CInstance* i = ValueAsCInstance(self);
      log_.push_back(when + " x " + std::to_string(static_cast<int>(i->x())) + " image " +
                     std::to_string(static_cast<int>(i->GetSpriteComponent()->PeekImageIndex())));
    });
  };
  Handle(o, kEventCreate, 0, Script([](ztval self) { ValueAsCInstance(self)->GetMovementComponent()->SetHSpeed(2); }));
  Handle(o, kEventStep, 0, note("step"));
  Handle(o, kEventStep, 2, note("end"));
  RunObjectPostLoadSteps();
  EnterRoom(RoomWith({o}), true);
  Step();
  Step();
  EXPECT_EQ(log_, (std::vector<std::string>{"step x 0 image 0", "end x 2 image 1", "step x 2 image 1",
                                             "end x 4 image 2"}));
}

// Walks over lists long enough to fetch records ahead of visiting them still visit every instance once, in
// list order, to the list's last entry: the step events, the motion and the alarm pass.
TEST_F(RoomStepTest, PersistentAndDeactivatedFlagsMoveInstancesAtTheNextStep) {
  CObjectZT* o = Object("o");
  RunObjectPostLoadSteps();
  EnterRoom(RoomWith({o, o, o}), false);
  CRoomRuntime* runtime = GetCurrentRoomRuntime();
  CInstance* a = CInstance::Find(100001);
  CInstance* b = CInstance::Find(100002);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto holds = [](const std::vector<CInstance*>& list, CInstance* i) {
    return std::find(list.begin(), list.end(), i) != list.end();
  };
  Step();
  Step();
  a->SetPersistent(true);
  Step();
  EXPECT_TRUE(holds(GetRoomWorld().persistent_instances, a));
  EXPECT_FALSE(holds(runtime->ActiveInstances(), a));
  Step();
  a->SetPersistent(false);
  b->Deactivate();
  Step();
  EXPECT_FALSE(holds(GetRoomWorld().persistent_instances, a));
  EXPECT_TRUE(holds(runtime->ActiveInstances(), a));
  EXPECT_TRUE(holds(runtime->DeactivatedInstances(), b));
  Step();
  b->Activate();
  Step();
  EXPECT_TRUE(holds(runtime->ActiveInstances(), b));
  EXPECT_EQ(runtime->ActiveInstances().size(), 3u);
  EXPECT_TRUE(runtime->DeactivatedInstances().empty());
}

// The previous position is where an instance stood when the step began, before any event ran: one
// instance's step event moving another does not reach the other's previous position. A deactivated
// instance keeps its previous position however it is moved, until the step that finds it active again; a
// previous position written by an event holds until the next step begins.
TEST_F(RoomStepTest, PreviousPositionsAreTakenBeforeAnyEventOfTheStepAndOnlyForActiveInstances) {
  CObjectZT* o = Object("o");
  bool write_previous = false;
  Handle(o, kEventStep, 0, Script([&](ztval self) {
           CInstance* me = ValueAsCInstance(self);
           if (me->id == 100001) {
             CInstance* b = CInstance::Find(100002);
             b->SetX(b->x() + 100);
             if (write_previous) me->SetXPrevious(-7);
           }
           me->SetX(me->x() + 1);
         }));
  RunObjectPostLoadSteps();
  EnterRoom(RoomWith({o, o, o}), false);
  CInstance* a = CInstance::Find(100001);
  CInstance* b = CInstance::Find(100002);
  CInstance* c = CInstance::Find(100003);
  ASSERT_TRUE(a && b && c);
  auto positions = [&] {
    std::vector<float> out;
    for (CInstance* i : {a, b, c}) out.insert(out.end(), {i->x(), i->xprevious()});
    return out;
  };
  Step();
  EXPECT_EQ(positions(), (std::vector<float>{1, 0, 101, 0, 1, 0}));
  c->Deactivate();
  Step();
  EXPECT_EQ(positions(), (std::vector<float>{2, 1, 202, 101, 1, 0}));
  c->SetX(50);
  Step();
  EXPECT_EQ(positions(), (std::vector<float>{3, 2, 303, 202, 50, 0}));
  c->Activate();
  write_previous = true;
  Step();
  EXPECT_EQ(positions(), (std::vector<float>{4, -7, 404, 303, 51, 50}));
  write_previous = false;
  Step();
  EXPECT_EQ(positions(), (std::vector<float>{5, 4, 505, 404, 52, 51}));
}

// A freed instance, whose script object may outlive it, keeps the previous position of the last step that
// listed it; so does an instance of a persistent room while another room runs, until its room's first step.
TEST_F(RoomStepTest, PreviousPositionsStayAsTheyWereOffTheRoomsLists) {
  CObjectZT* o = Object("o");
  Handle(o, kEventStep, 0, Script([](ztval self) {
           CInstance* me = ValueAsCInstance(self);
           me->SetX(me->x() + 1);
         }));
  RunObjectPostLoadSteps();
  CRoomZT* kept = RoomWith({o, o});
  kept->persistent = true;
  CRoomZT* other = RoomWith({});
  EnterRoom(kept, false);
  CInstance* doomed = CInstance::Find(100001);
  CInstance* away = CInstance::Find(100002);
  ASSERT_TRUE(doomed && away);
  doomed->AddRef();
  away->AddRef();
  Step();
  doomed->Destroy();
  Step();  // the step that frees it begins with it still listed
  EXPECT_EQ(CInstance::Find(100001), nullptr);
  EXPECT_EQ(doomed->xprevious(), 1);
  doomed->SetX(40);
  Step();
  EXPECT_EQ(doomed->xprevious(), 1);

  EXPECT_EQ(std::vector<float>({away->x(), away->xprevious()}), std::vector<float>({3, 2}));
  EnterRoomVia(other);  // the goto's step runs no step of the kept room's instances
  away->SetX(70);
  Step();
  Step();
  EXPECT_EQ(std::vector<float>({away->x(), away->xprevious()}), std::vector<float>({70, 2}));
  EnterRoomVia(kept);
  Step();
  EXPECT_EQ(std::vector<float>({away->x(), away->xprevious()}), std::vector<float>({71, 70}));
  doomed->Release();
  away->Release();
}

// End step on a few controllers among many plain instances (3: the walks compare list entries with the few;
// 12: more than that, every record is read): either way persistent instances first, then the active list in
// order, a deactivated controller skipped.
class RoomStepControllersTest : public RoomStepTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RoomStepControllersTest, EndStepRunsInListOrderAmongManyInstancesWithoutIt) {
  CObjectZT* plain = Object("plain");
  CObjectZT* controller = Object("controller");
  LogEvents(controller, {{kEventStep, 2}}, "");
  RunObjectPostLoadSteps();
  std::vector<CObjectZT*> placed;
  std::vector<int32_t> controller_ids;
  for (int32_t i = 0; i < GetParam(); ++i) {
    placed.insert(placed.end(), 4, plain);
    placed.push_back(controller);
    controller_ids.push_back(100001 + static_cast<int32_t>(placed.size()) - 1);
  }
  EnterRoom(RoomWith(placed), false);
  Step();
  CInstance::Find(controller_ids[1])->SetPersistent(true);
  CInstance::Find(controller_ids[2])->Deactivate();
  log_.clear();
  Step();
  std::vector<std::string> expected = {"3.2 " + std::to_string(controller_ids[1])};
  for (size_t k = 0; k < controller_ids.size(); ++k) {
    if (k != 1 && k != 2) expected.push_back("3.2 " + std::to_string(controller_ids[k]));
  }
  EXPECT_EQ(log_, expected);
}

INSTANTIATE_TEST_SUITE_P(FewAndMany, RoomStepControllersTest, ::testing::Values(3, 12));

using RoomStepDeathTest = RoomStepTest;

TEST_F(RoomStepDeathTest, GameEndExitsWithItsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CObjectZT* o = Object("o");
  RunObjectPostLoadSteps();
  EnterRoom(RoomWith({o}), false);
  // Without a frame loop at once; with one after the step.
  SetFrameLoopActive(false);
  EXPECT_EXIT(game_end(3), ::testing::ExitedWithCode(3), "");
  SetFrameLoopActive(true);
  game_end(4);
  EXPECT_TRUE(GetPendingRoomChange().IsPending());
  EXPECT_EXIT(Step(), ::testing::ExitedWithCode(4), "");
  GetPendingRoomChange() = PendingRoomChange{};
  SetFrameLoopActive(false);
}

}  // namespace
}  // namespace zt
