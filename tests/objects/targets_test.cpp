// Target conversion and TargetIterator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_test_support.h"

namespace zt {
namespace {

// Checks how script values turn into object, instance or special-id refs, and how a TargetIterator
// walks the instances such a ref stands for. The tests build objects and instances in the
// fixture's room, and the iteration tests compare the visited instances, in order or by count.
// Iterate drives the iterator through Init, Current and Next and collects what it yields.
// Activation state, the object hierarchy and the current room are shared state, so the order of
// steps inside a test matters.
class TargetsTest : public testing_support::ObjectsTest {
 protected:
  std::vector<CInstance*> Iterate(const ObjectOrInstanceRef& target, bool include_deactivated,
                                  ztval self = kUndefinedValue) {
    std::vector<CInstance*> seen;
    TargetIterator it;
    it.Init(target, self, kUndefinedValue, include_deactivated);
    // A null Current ends the walk, so a target that yields no instance gives an empty vector.
    for (CInstance* i; (i = it.Current()) != nullptr; it.Next()) seen.push_back(i);
    return seen;
  }
};

TEST_F(TargetsTest, CoercionTable) {
  CObjectZT* o = Object("obj");
  CInstance* i = room_.Create(o);
  struct Row {
    const char* what;
    ztval value;
    // The first number of a ref is its kind: 0 holds an object index, 1 an instance id, 2 a
    // special negative id.
    std::optional<ObjectOrInstanceRef> ref;  // none: raises `error`
    const char* error;
  } rows[] = {
      {"instance", i->GetScriptValue(), ObjectOrInstanceRef{1, i->id}, nullptr},
      {"undefined", kUndefinedValue, ObjectOrInstanceRef{2, -4}, nullptr},
      {"object handle", GetObjectAssetValue(0), ObjectOrInstanceRef{0, 0}, nullptr},
      {"object reference", MakeResourceRefValue(CObjectZT::GetTypeTag(), 0), ObjectOrInstanceRef{0, 0}, nullptr},
      {"all", MakeRealValue(-3), ObjectOrInstanceRef{2, -3}, nullptr},
      {"-15 as a string", MakeStringValueFromCString("-15"), ObjectOrInstanceRef{2, -15}, nullptr},
      {"int32 -7", MakeInt32Value(-7), ObjectOrInstanceRef{2, -7}, nullptr},
      {"5", MakeRealValue(5), std::nullopt, "Cannot coerce numbers into Objects or Instances in ZTRT"},
      {"-8", MakeRealValue(-8), std::nullopt, "Cannot coerce numbers into Objects or Instances in ZTRT"},
      {"an instance id", MakeRealValue(i->id), std::nullopt, "Cannot coerce numbers into Objects or Instances in ZTRT"},
      {"null", kNullValue, std::nullopt, "Could not coerce type null into ZTObject or instance"},
      {"a struct", MakeObjectValue(NewPlainObject()), std::nullopt, "Could not coerce type"},
  };
  // Plain numbers pass only for certain negative ids: 5, -8 and even the id of a live instance
  // raise.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.ref) {
      EXPECT_EQ(ValueToObjectOrInstanceRef(row.value), *row.ref);
      continue;
    }
    EXPECT_THROW(ValueToObjectOrInstanceRef(row.value), ZTScriptException);
    // The expected text is matched as a prefix, so the struct row can leave out what follows
    // "Could not coerce type".
    EXPECT_EQ(ThrownMessage().rfind(row.error, 0), 0u) << ThrownMessage();
    // The same value is refused here through ok, without an exception.
    EXPECT_FALSE(CoerceToObjectOrInstanceRef(row.value, true).ok);
  }
}

TEST_F(TargetsTest, ValueToCInstance) {
  CObjectZT* o = Object("obj");
  CObjectZT* empty = Object("empty");
  CInstance* i = room_.Create(o);
  EXPECT_EQ(ValueToCInstance(i->GetScriptValue()), i);
  EXPECT_EQ(ValueToCInstance(GetObjectAssetValue(o->index())), i);
  // An object without instances fails with the same message as a value of the wrong type.
  for (ztval v : {MakeRealValue(-1), GetObjectAssetValue(empty->index()), kUndefinedValue}) {
    EXPECT_THROW(ValueToCInstance(v), ZTScriptException);
    EXPECT_EQ(ThrownMessage(), "could not coerce to instance");
  }
  // A marked instance is not live: its object no longer gives it.
  i->Destroy();
  EXPECT_THROW(ValueToCInstance(GetObjectAssetValue(o->index())), ZTScriptException);
  EXPECT_EQ(ObjectOrInstanceRef::FromInstance(i).GetObject(), nullptr);
  EXPECT_EQ((ObjectOrInstanceRef{1, 12345}.ToValue()), MakeRealValue(-1));
}

TEST_F(TargetsTest, IterationPhases) {
  CObjectZT* base = Object("base");
  CObjectZT* child = Object("child", base->index());
  // Linking makes child's instances count for base too, which the walks over base below rely on.
  ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
  CInstance* a = room_.Create(base);
  CInstance* b = room_.Create(child);
  CInstance* c = room_.Create(child);
  c->Deactivate();
  room_.UpdateAndCollect();  // c now sits in the deactivated list
  EXPECT_EQ(Iterate(ObjectOrInstanceRef::FromObject(base), false), (std::vector<CInstance*>{a, b}));
  EXPECT_EQ(Iterate(ObjectOrInstanceRef::FromObject(base), true), (std::vector<CInstance*>{a, b, c}));
  EXPECT_EQ(Iterate(ObjectOrInstanceRef::FromObject(child), true), (std::vector<CInstance*>{b, c}));
  // Even with include_deactivated set, the walk over all leaves c out, unlike the walks by object.
  EXPECT_EQ(Iterate({2, kAllId}, true), (std::vector<CInstance*>{a, b}));
  EXPECT_EQ(Iterate({2, kSelfId}, false, b->GetScriptValue()), std::vector<CInstance*>{b});
  EXPECT_EQ(Iterate({1, c->id}, false), std::vector<CInstance*>{c});  // no flag test for one instance
  EXPECT_TRUE(Iterate({2, kNooneId}, true).empty());
  EXPECT_TRUE(Iterate({0, 9}, true).empty());
  TargetIterator global;
  // Global is not an instance, so Current is null and the value comes from single_value.
  global.Init({2, kGlobalId}, kUndefinedValue, kUndefinedValue, false);
  EXPECT_EQ(global.Current(), nullptr);
  EXPECT_EQ(global.single_value(), MakeObjectValue(GetGlobalObject()));
  // Activated during this step: not back in the object lists, found through the change set.
  c->Activate();
  EXPECT_EQ(Iterate(ObjectOrInstanceRef::FromObject(child), false), (std::vector<CInstance*>{b, c}));
  SetCurrentInstanceRoom(nullptr);
  EXPECT_TRUE(Iterate({2, kAllId}, true).empty());
  // Puts the fixture's room back as the current one before the test ends.
  SetCurrentInstanceRoom(&room_);
}

TEST_F(TargetsTest, IterationSurvivesListGrowth) {
  CObjectZT* o = Object("spawner");
  // Every visit creates two more instances of the same object: the lists grow (and reallocate) under the
  // iteration, whose end was taken at the start.
  std::vector<CInstance*> first;
  for (int n = 0; n < 4; ++n) first.push_back(room_.Create(o));
  for (const ObjectOrInstanceRef& target : {ObjectOrInstanceRef::FromObject(o), ObjectOrInstanceRef{2, kAllId}}) {
    // Taken anew for each target: 4 on the first pass, 12 on the second.
    const size_t before = o->inclusive_instances().size();
    TargetIterator it;
    it.Init(target, kUndefinedValue, kUndefinedValue, false);
    std::vector<CInstance*> seen;
    for (CInstance* i; (i = it.Current()) != nullptr; it.Next()) {
      seen.push_back(i);
      for (int n = 0; n < 2; ++n) room_.Create(o);
    }
    // Instances created during the walk are not visited; if they were, two more per visit would
    // keep it from ever ending.
    EXPECT_EQ(seen.size(), before);
    // Each visited instance adds two: 4 + 4 * 2 = 12, then 12 + 12 * 2 = 36.
    EXPECT_EQ(o->inclusive_instances().size(), before * 3);
  }
}

}  // namespace
}  // namespace zt
