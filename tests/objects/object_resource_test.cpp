// The parent hierarchy, object handles and the instance lists objects keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "object_test_support.h"
#include "objects/object_world.h"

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

// Objects without children keep one list for both: their lists, and those of objects with children,
// must read as if each object kept two. The model keeps two lists per object the plain way. One parent
// link is made after instances exist and without relinking the hierarchy, so its parent's inclusive
// list must take over the instances it held until then.
TEST_F(ObjectResourceTest, InstanceListsMatchTwoPlainListsPerObjectThroughChurn) {
  CObjectZT* root = Object("root");
  CObjectZT* mid = Object("mid", root->index());
  CObjectZT* leaf = Object("leaf", mid->index());
  CObjectZT* lone = Object("lone");
  CObjectZT* late_parent = Object("late_parent");
  CObjectZT* late_child = Object("late_child");
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  const std::vector<CObjectZT*> objects = {root, mid, leaf, lone, late_parent, late_child};

  std::map<CObjectZT*, std::vector<CInstance*>> own, inclusive;
  auto chain = [](CObjectZT* o) {
    std::vector<CObjectZT*> out;
    ForEachInParentChain(o, [&](CObjectZT* a) {
      out.push_back(a);
      return false;
    });
    return out;
  };
  auto erase_first = [](std::vector<CInstance*>& list, CInstance* instance) {
    const auto at = std::find(list.begin(), list.end(), instance);
    if (at != list.end()) list.erase(at);
  };
  std::vector<CInstance*> attached;
  auto leave_model = [&](CInstance* instance) {
    for (CObjectZT* a : chain(instance->object())) {
      erase_first(own[a], instance);
      erase_first(inclusive[a], instance);
    }
    erase_first(attached, instance);
  };
  testing_support::XorShift32 next(2463534242u);
  bool mixed_late = false;
  for (int step = 0; step < 900; ++step) {
    SCOPED_TRACE(step);
    if (step == 300) late_child->SetParentIndex(late_parent->index());  // no relink
    const uint32_t op = next() % 10;
    if (op < 7 || attached.empty()) {
      CObjectZT* object = objects[next() % objects.size()];
      CInstance* instance = room_.Create(object);
      own[object].push_back(instance);
      for (CObjectZT* a : chain(object)) inclusive[a].push_back(instance);
      attached.push_back(instance);
    } else if (op < 9) {
      CInstance* instance = attached[next() % attached.size()];
      leave_model(instance);
      instance->DetachFromObject();
    } else {
      // Several at once through the one-pass removal: in an order unlike the lists', as the lists' first
      // entries in order (as at a room's end), or as those followed by one out of that order.
      std::vector<CInstance*> leaving;
      const int mode = step % 3;
      for (uint32_t n = next() % 12; n > 0 && !attached.empty(); --n) {
        CInstance* instance = mode == 0 || (mode == 2 && n == 1) ? attached[next() % attached.size()] : attached[0];
        leave_model(instance);
        leaving.push_back(instance);
      }
      DetachInstances(leaving);
    }
    for (CObjectZT* o : objects) {
      ASSERT_EQ(o->own_instances(), own[o]) << o->name();
      ASSERT_EQ(o->inclusive_instances(), inclusive[o]) << o->name();
      ASSERT_EQ(o->GetInclusiveInstanceCount(), static_cast<int32_t>(inclusive[o].size())) << o->name();
    }
    mixed_late = mixed_late || (!own[late_parent].empty() && inclusive[late_parent] != own[late_parent]);
  }
  EXPECT_TRUE(mixed_late);  // the late link was exercised with instances of both objects present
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
