// The parent hierarchy, object handles and the instance lists objects keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_test_support.h"

namespace zt {
namespace {

using ObjectResourceTest = testing_support::ObjectsTest;

TEST_F(ObjectResourceTest, AncestryAndChildren) {
  CObjectZT* c = Object("C");
  CObjectZT* b = Object("B", c->index());
  CObjectZT* a = Object("A", b->index());
  CObjectZT* lone = Object("lone", 99);  // a parent index that names no object
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  struct {
    CObjectZT* object;
    int32_t index;
    bool expected;
  } rows[] = {{a, 1, true}, {a, 0, true}, {a, 2, false}, {a, -1, true}, {c, -1, true},
              {c, 2, false}, {lone, 99, true}, {lone, -1, false}, {b, 2, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.object->name() + " " + std::to_string(row.index));
    EXPECT_EQ(row.object->IsAncestor(row.index), row.expected);
  }
  EXPECT_EQ(c->children(), std::set<int32_t>{1});
  EXPECT_EQ(a->GetParent(), b);
  EXPECT_EQ(lone->GetParent(), nullptr);
}

TEST_F(ObjectResourceTest, ParentCycleIsRefusedNamingItsObjects) {
  CObjectZT* a = Object("obj_a");
  CObjectZT* b = Object("obj_b", a->index());
  Object("obj_c", b->index());
  a->SetParentIndex(b->index());
  const std::optional<std::string> error = LinkObjectHierarchy();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "Object parent cycle: obj_a -> obj_b -> obj_a\n");
  EXPECT_TRUE(b->children().empty());  // nothing linked
  EXPECT_FALSE(a->IsAncestor(5));      // walks on unchecked data still end
  EXPECT_EXIT(RunObjectPostLoadSteps(), ::testing::ExitedWithCode(1), "Object parent cycle: obj_a -> obj_b -> obj_a");
  // An object that is its own parent.
  a->SetParentIndex(a->index());
  b->SetParentIndex(-1);
  EXPECT_EQ(LinkObjectHierarchy(), "Object parent cycle: obj_a -> obj_a\n");
}

TEST_F(ObjectResourceTest, InstanceListsFollowTheHierarchy) {
  CObjectZT* base = Object("base");
  CObjectZT* child = Object("child", base->index());
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  CInstance* i1 = room_.Create(child);
  CInstance* i2 = room_.Create(base);
  CInstance* i3 = room_.Create(child);
  EXPECT_EQ(base->own_instances(), std::vector<CInstance*>{i2});
  EXPECT_EQ(base->inclusive_instances(), (std::vector<CInstance*>{i1, i2, i3}));
  EXPECT_EQ(child->GetInclusiveInstanceCount(), 2);
  i1->DetachFromObject();
  EXPECT_EQ(base->inclusive_instances(), (std::vector<CInstance*>{i2, i3}));
  EXPECT_EQ(child->own_instances(), std::vector<CInstance*>{i3});
  EXPECT_EQ(i1->object(), nullptr);
  EXPECT_TRUE(i3->IsInstanceOf(base->index()));
  EXPECT_FALSE(i2->IsInstanceOf(child->index()));
}

TEST_F(ObjectResourceTest, HandleReadsTheFirstInstanceAndWritesEveryLiveOne) {
  CObjectZT* base = Object("obj_base");
  CObjectZT* child = Object("obj_child", base->index());
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  QXObjectBase* handle = ValueAsObject(GetObjectAssetValue(base->index()));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetObjectAssetValue(7), MakeInt32Value(-1));
  const KeyId hp = InternName("hp");

  EXPECT_THROW(handle->Get(hp), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "Unable to find instance for object 'obj_base'");
  EXPECT_THROW(handle->Set(hp, MakeRealValue(1)), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "Unable to find any instance for object 'obj_base'");
  EXPECT_THROW(handle->HasProperty(hp), ZTScriptException);
  // What the prototype owns needs no instance.
  EXPECT_TRUE(IsCallableValue(handle->Get(InternName("toString"))));

  CInstance* kid = room_.Create(child);
  CInstance* parent = room_.Create(base);
  CInstance* asleep = room_.Create(child);
  asleep->Deactivate();
  EXPECT_TRUE(handle->Set(hp, MakeRealValue(10)));
  EXPECT_EQ(kid->GetScriptObject()->GetOwnValue(hp), MakeRealValue(10));
  EXPECT_EQ(parent->GetScriptObject()->GetOwnValue(hp), MakeRealValue(10));
  EXPECT_EQ(asleep->GetScriptObject()->GetOwnValue(hp), kUnsetValue);
  // Reads come from the object's own first instance, else its inclusive list's first.
  parent->GetScriptObject()->SetOwnValue(hp, MakeRealValue(3));
  kid->GetScriptObject()->SetOwnValue(hp, MakeRealValue(4));
  EXPECT_EQ(handle->Get(hp), MakeRealValue(3));
  EXPECT_EQ(ValueAsObject(GetObjectAssetValue(child->index()))->Get(hp), MakeRealValue(4));
  EXPECT_TRUE(handle->HasProperty(hp));

  // An object whose only instance was deactivated in an earlier step has none to read.
  CObjectZT* lone = Object("obj_lone");
  CInstance* only = room_.Create(lone);
  only->Deactivate();
  room_.UpdateAndCollect();
  QXObjectBase* lone_handle = ValueAsObject(GetObjectAssetValue(lone->index()));
  EXPECT_THROW(lone_handle->Get(hp), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "Unable to find instance for object 'obj_lone'");
  // Activated again during a step, it is found through the pending change set.
  only->Activate();
  only->GetScriptObject()->SetOwnValue(hp, MakeRealValue(8));
  EXPECT_EQ(lone_handle->Get(hp), MakeRealValue(8));
}

TEST_F(ObjectResourceTest, HandleOfNoObjectIsATypeError) {
  Object("obj");
  QXObjectBase* handle = ValueAsObject(GetObjectAssetValue(0));
  AddGCRoot(handle);  // a script still holds it
  ShutdownObjectSystem();
  InitObjectSystem();
  RegisterBuiltinFamily(kObjectResourceFamily);
  EXPECT_THROW(handle->Get(InternName("x")), ZTScriptException);
  EXPECT_EQ(ThrownText(), "TypeError: type error\n");
  RemoveGCRoot(handle);
}

// The toString every resource kind shares, as the object kind's prototype has it.
TEST_F(ObjectResourceTest, ResourcesShareAToStringNamingTheKindAndTheResource) {
  CObjectZT* object = Object("obj_player");
  QXObjectBase* handle = object->GetScriptHandle();
  const ztval to_string = handle->Get(InternName("toString"));
  ASSERT_TRUE(IsCallableValue(to_string));
  EXPECT_EQ(ValueAsString(JS_Call(MakeObjectValue(handle), to_string, 0, nullptr))->view(), "ref object obj_player");

  EXPECT_THROW(JS_Call(MakeObjectValue(NewPlainObject()), to_string, 0, nullptr), ZTScriptException);
  EXPECT_EQ(ThrownText(), "TypeError: expected resource\n");

  QXObjectBase* odd = DefineResourcePrototype("[[OddResource]]", "odd");
  odd->SetOwnValue(InternName("[[resourceRefName]]"), MakeInt32Value(1));
  handle->SetPrototype(odd);
  EXPECT_THROW(JS_Call(MakeObjectValue(handle), to_string, 0, nullptr), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "invalid resource handle object");
}

}  // namespace
}  // namespace zt
