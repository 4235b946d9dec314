// The instance-variable builtins over real targets: the instances an object index denotes, in order.
#include <gtest/gtest.h>

#include "object_test_support.h"
#include "script/vm_builtins.h"

namespace zt {
namespace {

class InstanceVariableBuiltinsTest : public testing_support::ObjectsTest {
 protected:
  This self_{kUndefinedValue};
};

TEST_F(InstanceVariableBuiltinsTest, OnlyTheFirstInstanceAnswersExistsAndTakesWrites) {
  CObjectZT* o = Object("obj");
  CObjectZT* empty = Object("empty");
  CInstance* first = room_.Create(o);
  CInstance* second = room_.Create(o);
  CInstance* third = room_.Create(o);
  second->GetScriptObject()->SetOwnValue(InternName("v"), MakeInt32Value(5));
  const ztval target = GetObjectAssetValue(0);

  EXPECT_EQ(variable_instance_get(self_, target, "v"), MakeInt32Value(5));
  EXPECT_FALSE(variable_instance_exists(self_, target, "v"));
  variable_instance_set(self_, target, "w", MakeInt32Value(1));
  EXPECT_EQ(first->GetScriptObject()->GetOwnValue(InternName("w")), MakeInt32Value(1));
  EXPECT_EQ(second->GetScriptObject()->GetOwnValue(InternName("w")), kUnsetValue);
  EXPECT_EQ(third->GetScriptObject()->GetOwnValue(InternName("w")), kUnsetValue);
  EXPECT_TRUE(variable_instance_exists(self_, first->GetScriptValue(), "w"));

  // Only own slots count: a member of the prototype chain is not an instance variable.
  first->GetScriptObject()->GetPrototype()->SetOwnValue(InternName("from_proto"), MakeInt32Value(2));
  EXPECT_FALSE(variable_instance_exists(self_, first->GetScriptValue(), "from_proto"));

  const ztval none = GetObjectAssetValue(1);
  ASSERT_EQ(GetObjectTable().Find(1), empty);
  EXPECT_FALSE(variable_instance_exists(self_, none, "v"));
  EXPECT_EQ(variable_instance_get(self_, none, "v"), kUndefinedValue);
  EXPECT_EQ(ValueAsArray(variable_instance_get_names(self_, none))->length(), 0u);
  EXPECT_EQ(variable_instance_names_count(self_, none), 0.0);
}

// An instance's script object is made with as many inline slots as its object's instances came to hold
// (4 while none has outgrown them): instances that gain more variables, lose and regain them, or are
// copied keep every value and the order of their names.
TEST_F(InstanceVariableBuiltinsTest, InstanceObjectsAreMadeWithTheSlotsTheirObjectsInstancesCameToHold) {
  CObjectZT* mover = Object("mover");
  CObjectZT* other = Object("other");
  const auto key = [](int i) { return InternName("v" + std::to_string(i)); };
  const auto names = [&](CInstance* i) {
    std::vector<std::string> out;
    QXArray* array = ValueAsArray(variable_instance_get_names(self_, i->GetScriptValue()));
    for (uint32_t n = 0; n < array->length(); ++n) out.emplace_back(ValueAsString(array->GetElement(n))->text());
    return out;
  };

  CInstance* first = room_.Create(mover);
  QXObjectBase* a = first->GetScriptObject();
  EXPECT_EQ(a->inline_capacity(), 4u);
  // Through the instance's [[Set]], as property instructions store.
  for (int i = 0; i < 4; ++i) a->Set(key(i), MakeInt32Value(i));
  EXPECT_TRUE(a->slots_inline());
  EXPECT_EQ(mover->instance_slots(), 0u);  // nothing outgrown yet
  a->Set(key(4), MakeInt32Value(4));
  EXPECT_FALSE(a->slots_inline());
  EXPECT_EQ(mover->instance_slots(), 5u);

  CInstance* second = room_.Create(mover);
  QXObjectBase* b = second->GetScriptObject();
  EXPECT_EQ(b->inline_capacity(), 5u);
  for (int i = 0; i < 5; ++i) b->Set(key(i), MakeInt32Value(10 + i));
  EXPECT_TRUE(b->slots_inline());
  // Past the remembered count: the slots move out of line and the object remembers the new count.
  b->Set(key(5), MakeInt32Value(15));
  EXPECT_FALSE(b->slots_inline());
  EXPECT_EQ(mover->instance_slots(), 6u);
  EXPECT_EQ(names(second), (std::vector<std::string>{"v0", "v1", "v2", "v3", "v4", "v5"}));
  // Deleted and set again, a variable comes last; the others keep their values.
  EXPECT_EQ(b->Delete(key(1)), MakeBoolValue(true));
  b->Set(key(1), MakeInt32Value(21));
  EXPECT_EQ(names(second), (std::vector<std::string>{"v0", "v2", "v3", "v4", "v5", "v1"}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b->Get(key(i)), MakeInt32Value(i == 1 ? 21 : 10 + i)) << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a->Get(key(i)), MakeInt32Value(i)) << i;

  // A copy is a new instance of the same object: made with the remembered count, without variables.
  CInstance* copy = room_.Create(mover);
  copy->CopyFrom(*second);
  EXPECT_EQ(copy->GetScriptObject()->inline_capacity(), 6u);
  EXPECT_TRUE(names(copy).empty());
  // Another object's instances are not affected.
  EXPECT_EQ(room_.Create(other)->GetScriptObject()->inline_capacity(), 4u);
  // A variable the global object holds is written there, not on the instance.
  GetGlobalObject()->SetOwnValue(InternName("shared"), MakeInt32Value(0));
  copy->GetScriptObject()->Set(InternName("shared"), MakeInt32Value(9));
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("shared")), MakeInt32Value(9));
  EXPECT_TRUE(names(copy).empty());
}
}  // namespace
}  // namespace zt
