#include "core/script_object.h"

#include <gtest/gtest.h>

#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "gc_test_support.h"

namespace zt {
namespace {

using testing_support::HeapTest;
using testing_support::Node;

// A method table over direct access, enough to see that the object dispatches through its table.
ztval OwnGet(QXObjectBase* o, KeyId key, QXObjectBase*, PropertyLookupCache*) {
  return UnsetToUndefined(o->GetOwnValue(key));
}
bool OwnSet(QXObjectBase* o, ztval v, KeyId key, QXObjectBase*, PropertyLookupCache*) {
  o->SetOwnValue(key, v);
  return true;
}
void OwnGetOwnProperty(PropertySlot* r, QXObjectBase* o, KeyId key, PropertyLookupCache*) { *r = o->GetOwnSlot(key); }
ztval OwnDelete(QXObjectBase* o, KeyId key) {
  o->RemoveOwnKey(key);
  return MakeBoolValue(true);
}
bool OwnDefine(QXObjectBase* o, KeyId key, const PropertySlot& d) {
  o->DefineOwnValue(key, d.value, d.attributes);
  return true;
}
bool OwnSetProto(QXObjectBase* o, ztval p) {
  o->SetPrototype(ValueAsObject(p));
  return true;
}
ztval OwnGetProto(QXObjectBase* o) { return o->GetPrototype() ? MakeObjectValue(o->GetPrototype()) : kNullValue; }
void OwnKeys(QXObjectBase* o, std::vector<KeyId>& keys) {
  for (KeyId k : o->GetShapeKeys()) keys.push_back(k);
}
bool OwnHas(QXObjectBase* o, KeyId key) { return o->HasOwnKey(key); }
bool OwnIsExtensible(QXObjectBase* o) { return o->extensible(); }
bool OwnPrevent(QXObjectBase* o) {
  o->set_extensible(false);
  return true;
}
const ObjectMethodTable kOwnMethods = {OwnGet, OwnSet,  OwnGetOwnProperty, OwnDelete,       OwnDefine, OwnSetProto,
                                       OwnGetProto, OwnKeys, OwnHas,       OwnIsExtensible, OwnPrevent};

struct Native : TaggedInherit<Native, TaggedBase> {
  static constexpr const char* kTypeName = "TestNative";
};

class ScriptObjectTest : public HeapTest {
 protected:
  QXObjectBase* NewRooted() {
    QXObjectBase* o = NewQXObjectBase(&kOwnMethods);
    AddGCRoot(o);
    rooted_.push_back(o);
    return o;
  }
  void TearDown() override {
    for (auto* o : rooted_) RemoveGCRoot(o);
    HeapTest::TearDown();
  }
  std::vector<QXObjectBase*> rooted_;
};

TEST_F(ScriptObjectTest, ObjectsBuiltAlikeShareShapes) {
  const KeyId a = InternName("a"), b = InternName("b");
  QXObjectBase* x = NewRooted();
  QXObjectBase* y = NewRooted();
  QXObjectBase* z = NewRooted();
  x->SetOwnValue(a, MakeInt32Value(1));
  x->SetOwnValue(b, MakeInt32Value(2));
  y->SetOwnValue(a, MakeInt32Value(3));
  y->SetOwnValue(b, MakeInt32Value(4));
  z->SetOwnValue(b, MakeInt32Value(5));
  z->SetOwnValue(a, MakeInt32Value(6));
  EXPECT_EQ(x->shape(), y->shape());
  EXPECT_NE(x->shape(), z->shape());
  EXPECT_EQ(y->GetOwnValue(b), MakeInt32Value(4));
  EXPECT_EQ(z->Get(a), MakeInt32Value(6));  // through the method table
  EXPECT_EQ(x->GetOwnValue(InternName("c")), kUnsetValue);
  const PropertySlot absent = x->GetOwnSlot(InternName("c"));
  EXPECT_TRUE(absent.absent);
  EXPECT_EQ(absent.value, kUndefinedValue);
  EXPECT_EQ(x->GetOwnSlot(a).attributes, 0x77);
}

TEST_F(ScriptObjectTest, SlotsMoveOutOfLineAndDouble) {
  QXObjectBase* o = NewRooted();
  for (int i = 0; i < 33; ++i) {
    o->SetOwnValue(InternName("k" + std::to_string(i)), MakeInt32Value(i));
    if (i == 15) {
      EXPECT_EQ(o->slot_capacity(), 16u);
    }
    if (i == 16) {
      EXPECT_EQ(o->slot_capacity(), 32u);
    }
  }
  EXPECT_EQ(o->slot_capacity(), 64u);
  EXPECT_TRUE(o->shape()->IsDictionary());
  for (int i = 0; i < 33; ++i) EXPECT_EQ(o->GetOwnValue(InternName("k" + std::to_string(i))), MakeInt32Value(i));
  heap().Collect(4, 0);  // values are traced out of line too: nothing here is collectable, nothing breaks
  EXPECT_EQ(o->GetOwnValue(InternName("k32")), MakeInt32Value(32));
}

TEST_F(ScriptObjectTest, RemovalShiftsLaterSlots) {
  const KeyId a = InternName("a"), b = InternName("b"), c = InternName("c");
  QXObjectBase* o = NewRooted();
  o->SetOwnValue(a, MakeInt32Value(1));
  o->SetOwnValue(b, MakeInt32Value(2));
  o->SetOwnValue(c, MakeInt32Value(3));
  o->RemoveOwnKey(b);
  EXPECT_EQ(o->slot_count(), 2u);
  EXPECT_EQ(o->SlotValue(1), MakeInt32Value(3));
  EXPECT_EQ(o->GetOwnValue(c), MakeInt32Value(3));
  EXPECT_FALSE(o->HasOwnKey(b));
}

TEST_F(ScriptObjectTest, DefineOwnValueKeepsOrMovesTheKey) {
  const KeyId a = InternName("a"), b = InternName("b");
  QXObjectBase* o = NewRooted();
  o->SetOwnValue(a, MakeInt32Value(1));
  o->SetOwnValue(b, MakeInt32Value(2));
  o->DefineOwnValue(a, MakeInt32Value(10), 0x77);
  EXPECT_EQ(o->GetShapeKeys()[0], a);
  o->DefineOwnValue(a, MakeInt32Value(11), 0x76);
  EXPECT_EQ(o->GetShapeKeys()[0], b);
  EXPECT_EQ(o->GetShapeKeys()[1], a);
  EXPECT_EQ(o->GetOwnSlot(a).attributes, 0x76);
  EXPECT_EQ(o->GetOwnValue(a), MakeInt32Value(11));
}

TEST_F(ScriptObjectTest, NonExtensibleObjectsIgnoreDirectWrites) {
  const KeyId a = InternName("a");
  QXObjectBase* o = NewRooted();
  o->SetOwnValue(a, MakeInt32Value(1));
  EXPECT_TRUE(o->PreventExtensions());
  o->SetOwnValue(a, MakeInt32Value(2));
  o->DefineOwnValue(a, MakeInt32Value(3), 0x77);
  o->SetOwnValue(InternName("b"), MakeInt32Value(4));
  EXPECT_EQ(o->GetOwnValue(a), MakeInt32Value(1));
  EXPECT_FALSE(o->HasOwnKey(InternName("b")));
  o->ClearProperties();
  EXPECT_TRUE(o->extensible());
}

TEST_F(ScriptObjectTest, SlotValuesPrototypeAndInternalValueAreTraced) {
  QXObjectBase* o = NewRooted();
  QXObjectBase* proto = NewQXObjectBase(&kOwnMethods);
  o->SetPrototype(proto);
  o->SetOwnValue(InternName("s"), MakeStringValueFromCString("kept alive"));
  auto* node = new Node(5);
  o->SetNativeObject(node);
  const int before = Node::alive;
  heap().Collect(4, 0);
  EXPECT_EQ(Node::alive, before);
  EXPECT_EQ(ValueAsString(o->GetOwnValue(InternName("s")))->text(), "kept alive");
  EXPECT_EQ(o->GetPrototype(), proto);
  EXPECT_STREQ(o->GetClassName(), "TestNode");
  o->ClearNativeLink();
  heap().Collect(4, 1);
  EXPECT_EQ(Node::alive, before - 1);
}

TEST_F(ScriptObjectTest, ClassNames) {
  QXObjectBase* o = NewRooted();
  EXPECT_STREQ(o->GetClassName(), "Object");
  EXPECT_STREQ(ValueKindName(MakeObjectValue(o)), "Object");
  const uint16_t sprite = RegisterTypeTag(ZTResourceTypeTag(), "Sprite");
  o->SetResourceRef(uint64_t{sprite} << 32 | 3);
  EXPECT_STREQ(o->GetClassName(), "Sprite");
  EXPECT_STREQ(ValueKindName(MakeRealValue(1e300)), "number");
  EXPECT_STREQ(ValueKindName(MakeRealValue(1.5)), "number");
  EXPECT_STREQ(ValueKindName(kUnsetValue), "unknown");
  EXPECT_STREQ(ValueKindName(MakeResourceRefValue(1, 1)), "unknown");
  EXPECT_STREQ(ValueKindName(MakeBigIntValue(BigIntValue{{1}, true})), "unknown");
  EXPECT_STREQ(ValueKindName(MakeInt64Value(1)), "int64");
  EXPECT_STREQ(ValueKindName(MakeRawPointerValue(nullptr)), "ptr");
}

TEST_F(ScriptObjectTest, TaggedCastFollowsWrappersAndNativePointers) {
  QXObjectBase* inner = NewRooted();
  QXObjectBase* outer = NewRooted();
  auto* node = new Node;
  inner->SetNativeObject(node);
  outer->SetInternalValue(MakeObjectValue(inner));
  EXPECT_EQ((TaggedCast<Node, NativeStep::TagMatch>(outer)), node);
  EXPECT_EQ((TaggedCast<Node, NativeStep::None>(outer)), nullptr);  // no kind-13 step
  EXPECT_EQ(TaggedCast<QXObjectBase>(outer), inner);                // the wrapped object first

  // A kind-6 internal value designates a native's tag field.
  Native native;
  QXObjectBase* face = NewRooted();
  face->SetNativePointer(native.type_tag_field());
  EXPECT_EQ(TaggedCast<Native>(face), &native);
  EXPECT_STREQ(face->GetClassName(), "TestNative");
}

// Finaliser first, then the weak references read null.
TEST_F(ScriptObjectTest, WeakReferencesClearAfterTheFinaliser) {
  static bool finaliser_saw_weak_target = false;
  static CWeakRef* weak_for_finaliser = nullptr;
  QXObjectBase* target = NewQXObjectBase(&kOwnMethods);
  auto* weak = new CWeakRef(&kOwnMethods);
  AddGCRoot(weak);
  weak->SetTarget(target);
  target->AddWeakRef(weak);
  weak_for_finaliser = weak;
  target->SetFinalizer([](QXObjectBase* o) { finaliser_saw_weak_target = weak_for_finaliser->target() == o; });
  heap().Collect(4, 0);
  EXPECT_TRUE(finaliser_saw_weak_target);
  EXPECT_EQ(weak->target(), nullptr);
  RemoveGCRoot(weak);
}

TEST_F(ScriptObjectTest, WeakReferenceDyingFirstLeavesTheTargetsList) {
  QXObjectBase* target = NewRooted();
  auto* weak = new CWeakRef(&kOwnMethods);
  weak->SetTarget(target);
  target->AddWeakRef(weak);
  EXPECT_EQ(target->weak_count(), 1u);
  heap().Collect(4, 0);  // the weak reference is unreachable and dies; the target is rooted
  EXPECT_EQ(target->weak_count(), 0u);
}

TEST_F(ScriptObjectTest, ThrownErrorsWaitInTheVMState) {
  try {
    RaiseScriptError(ErrorKind::TypeError, "expected function");
    FAIL();
  } catch (const ZTScriptException&) {
    QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind(), 5);
    EXPECT_EQ(e->message()->text(), "expected function");
    heap().Collect(4, 0);  // the pending value is rooted
    EXPECT_EQ(ValueAsQXException(GetVMErrorState().pending_thrown_value)->message()->text(), "expected function");
  }
  EXPECT_STREQ(ErrorKindName(5), "TypeError");
  EXPECT_STREQ(ErrorKindName(9), "Error");
}

}  // namespace
}  // namespace zt
