// Alarm counters, the alarm pass and the alarm builtins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/accessors.h"
#include "object_test_support.h"

namespace zt {
namespace {

class AlarmsTest : public testing_support::ObjectsTest {
 protected:
  ztval Get(CInstance* i, ztval index) { return CallBuiltin(i->GetScriptValue(), "alarm_get", {index}); }
  void Set(CInstance* i, ztval index, ztval value) { CallBuiltin(i->GetScriptValue(), "alarm_set", {index, value}); }
  std::vector<std::string> log_;
};

TEST_F(AlarmsTest, CountersAndBuiltins) {
  CObjectZT* o = Object("o");
  CInstance* i = room_.Create(o);
  struct {
    ztval index, value;
    int32_t stored;
  } rows[] = {{MakeRealValue(0), MakeRealValue(3), 3}, {MakeRealValue(1), MakeRealValue(-7), -1},
              {MakeRealValue(11), MakeRealValue(2.9), 2}, {MakeStringValueFromCString("4"), MakeInt32Value(0), 0}};
  for (const auto& row : rows) {
    Set(i, row.index, row.value);
    EXPECT_EQ(Get(i, row.index), MakeInt32Value(row.stored));
  }
  Set(i, MakeRealValue(12), MakeRealValue(5));  // ignored
  EXPECT_EQ(Get(i, MakeRealValue(12)), MakeInt32Value(-1));
  EXPECT_EQ(Get(i, MakeRealValue(-1)), MakeInt32Value(-1));
  // The indexed variable on the instance reads reals and writes through SetAlarm.
  QXObjectBase* self = i->GetScriptObject();
  TracedGCBase* native = ValueAsTaggedNative(self->GetPrototype()->GetOwnValue(InternName("alarm")));
  ASSERT_TRUE(native && native->type_tag() == QXIndexedAccessor::GetTypeTag());
  auto* alarm = static_cast<QXIndexedAccessor*>(native);
  CallIndexedSetter(self, 5, MakeRealValue(-2), alarm);
  EXPECT_EQ(i->alarm(5), -1);
  CallIndexedSetter(self, 5, MakeRealValue(8), alarm);
  EXPECT_EQ(CallIndexedGetter(self, 5, alarm), MakeRealValue(8));
  // A self that denotes no instance: an object without any.
  CObjectZT* empty = Object("empty");
  EXPECT_THROW(CallBuiltin(GetObjectAssetValue(empty->index()), "alarm_get", {MakeRealValue(0)}), ZTScriptException);
  EXPECT_NE(ThrownMessage().find("could not coerce to instance"), std::string::npos) << ThrownMessage();
}

TEST_F(AlarmsTest, AlarmPass) {
  CObjectZT* parent = Object("parent");
  CObjectZT* child = Object("child", parent->index());
  CObjectZT* other = Object("other");
  Handle(parent, kEventAlarm, 0, Script([this](ztval self) {
           log_.push_back("alarm0 " + std::to_string(IdOf(self)));
           // An instance made by the alarm is not counted down in this pass.
           CInstance* spawned = room_.Create(GetObjectTable().Find(1));
           spawned->set_alarm(0, 1);
         }));
  RunObjectPostLoadSteps();
  CInstance* i = room_.Create(child);
  CInstance* bystander = room_.Create(other);
  bystander->set_alarm(0, 2);  // its object handles no alarm 0: never counted
  Set(i, MakeRealValue(0), MakeRealValue(3));
  std::vector<int32_t> readings;
  std::vector<size_t> fired;
  for (int pass = 1; pass <= 4; ++pass) {
    AlarmStep();
    readings.push_back(AsInt32(Get(i, MakeRealValue(0))));
    fired.push_back(log_.size());
  }
  EXPECT_EQ(readings, (std::vector<int32_t>{2, 1, 0, -1}));
  // Fired in the third pass; the instance it spawned then, set to 1, was left for the fourth.
  EXPECT_EQ(fired, (std::vector<size_t>{0, 0, 1, 2}));
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0], "alarm0 " + std::to_string(i->id));
  EXPECT_EQ(bystander->alarm(0), 2);
  EXPECT_EQ(StepCounter(), 4);
  // Deactivated instances are not counted.
  i->set_alarm(0, 5);
  i->Deactivate();
  AlarmStep();
  EXPECT_EQ(i->alarm(0), 5);
}

}  // namespace
}  // namespace zt
