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

}  // namespace
}  // namespace zt
