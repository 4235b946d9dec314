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

// An instance's script object is made with as many inline slots as its object's instances came to hold:
// instances that gain more variables, lose and regain them, or are copied keep every value and the order
// of their names.
TEST_F(InstanceVariableBuiltinsTest, InstanceObjectsAreMadeWithTheSlotsTheirObjectsInstancesCameToHold) {
  CObjectZT* mover = Object("mover");
  CObjectZT* other = Object("other");
  const KeyId dx = InternName("dx"), dy = InternName("dy"), dz = InternName("dz");
  const auto names = [&](CInstance* i) {
    std::vector<std::string> out;
    ZTLArray* array = ValueAsArray(variable_instance_get_names(self_, i->GetScriptValue()));
    for (uint32_t n = 0; n < array->length(); ++n) out.emplace_back(ValueAsString(array->GetElement(n))->text());
    return out;
  };

  CInstance* first = room_.Create(mover);
  QXObjectBase* a = first->GetScriptObject();
  EXPECT_EQ(a->inline_capacity(), 0u);
  a->Set(dx, MakeInt32Value(1));  // through the instance's [[Set]], as property instructions store
  a->Set(dy, MakeInt32Value(2));
  EXPECT_EQ(mover->instance_slots(), 2u);

  CInstance* second = room_.Create(mover);
  QXObjectBase* b = second->GetScriptObject();
  EXPECT_EQ(b->inline_capacity(), 2u);
  b->Set(dx, MakeInt32Value(3));
  b->Set(dy, MakeInt32Value(4));
  EXPECT_TRUE(b->slots_inline());
  // Past the remembered count: the slots move out of line and the object remembers the new count.
  b->Set(dz, MakeInt32Value(5));
  EXPECT_FALSE(b->slots_inline());
  EXPECT_EQ(mover->instance_slots(), 3u);
  EXPECT_EQ(names(second), (std::vector<std::string>{"dx", "dy", "dz"}));
  // Deleted and set again, a variable comes last; the others keep their values.
  EXPECT_EQ(b->Delete(dx), MakeBoolValue(true));
  b->Set(dx, MakeInt32Value(6));
  EXPECT_EQ(names(second), (std::vector<std::string>{"dy", "dz", "dx"}));
  EXPECT_EQ(b->Get(dy), MakeInt32Value(4));
  EXPECT_EQ(b->Get(dz), MakeInt32Value(5));
  EXPECT_EQ(b->Get(dx), MakeInt32Value(6));
  EXPECT_EQ(a->Get(dx), MakeInt32Value(1));
  EXPECT_EQ(a->Get(dy), MakeInt32Value(2));

  // A copy is a new instance of the same object: made with the remembered count, without variables.
  CInstance* copy = room_.Create(mover);
  copy->CopyFrom(*second);
  EXPECT_EQ(copy->GetScriptObject()->inline_capacity(), 3u);
  EXPECT_TRUE(names(copy).empty());
  // Another object's instances are not affected.
  EXPECT_EQ(room_.Create(other)->GetScriptObject()->inline_capacity(), 0u);
  // A variable the global object holds is written there, not on the instance.
  GetGlobalVarsObject()->SetOwnValue(InternName("shared"), MakeInt32Value(0));
  copy->GetScriptObject()->Set(InternName("shared"), MakeInt32Value(9));
  EXPECT_EQ(GetGlobalVarsObject()->GetOwnValue(InternName("shared")), MakeInt32Value(9));
  EXPECT_TRUE(names(copy).empty());
}

}  // namespace
}  // namespace zt
