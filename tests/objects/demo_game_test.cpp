// The bundled demo packed by ztpack, loaded through the archive loader and the OBJT reader, its objects
// linked and its compiled handlers run on instances: create events through the parent, alarm_set from
// script, and the alarm pass firing the alarm handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_test_support.h"

namespace zt {
namespace {

class DemoGameTest : public testing_support::ObjectsTest {
 protected:
  static inline std::vector<std::string>* messages = nullptr;
  static ztval ShowDebugMessage(ztval, ztval, int32_t argc, const ztval* argv) {
    std::string text = argc > 0 ? ValueToString(argv[0])->text() : "";
    for (int32_t i = 1; i < argc; ++i) text += " | " + ValueToString(argv[i])->text();
    messages->push_back(text);
    return kUndefinedValue;
  }
  static ztval Ignore(ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }

  void SetUp() override {
    ObjectsTest::SetUp();
    UseArchiveScripts();
    messages = &messages_;
    // What the demo's scripts call beyond this subsystem.
    GetGlobalObject()->SetOwnValue(InternName("show_debug_message"),
                                   MakeObjectValue(make_native_function(ShowDebugMessage, 1, "show_debug_message")));
    GetGlobalObject()->SetOwnValue(InternName("game_end"), MakeObjectValue(make_native_function(Ignore, 0, "game_end")));
  }
  void TearDown() override {
    ObjectsTest::TearDown();
    messages = nullptr;
  }
  std::vector<std::string> messages_;
};

TEST_F(DemoGameTest, BallsTickWithAlarmZero) {
  ASSERT_TRUE(WADLoader::TryLoadAll(std::vector<std::string>{DEMO_WAD}, ::testing::TempDir()));
  RunObjectPostLoadSteps();
  CObjectZT* ball = ValueToObjectResource(GetGlobalObject()->GetOwnValue(InternName("obj_ball")));
  CObjectZT* fast = ValueToObjectResource(GetGlobalObject()->GetOwnValue(InternName("obj_ball_fast")));
  ASSERT_NE(ball, nullptr);
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(fast->GetParent(), ball);
  EXPECT_TRUE(ball->GetCollisionSettings()->IsSolid());
  const EventDispatchList& alarm0 = GetEventDispatchList(kEventAlarm, 0);
  EXPECT_EQ(std::vector<int32_t>(alarm0.objects.begin(), alarm0.objects.begin() + alarm0.count),
            (std::vector<int32_t>{ball->index(), fast->index()}));

  // The fast ball has no handlers of its own: its parent's create event sets its speed and alarm 0.
  CInstance* i = room_.Create(fast);
  QXObjectBase* self = i->GetScriptObject();
  EXPECT_EQ(self->Get(InternName("dx")), MakeInt32Value(3));
  EXPECT_EQ(i->GetAlarms()[0], 30);
  for (int pass = 0; pass < 30; ++pass) AlarmStep();
  EXPECT_EQ(self->Get(InternName("ticks")), MakeInt32Value(1));
  EXPECT_EQ(i->GetAlarms()[0], 30);  // the handler set it again
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("demo: ball {0} alarm tick {1}", 0), 0u) << messages_[0];
}

}  // namespace
}  // namespace zt
