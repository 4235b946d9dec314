#include "core/script_object.h"

#include <gtest/gtest.h>

#include "core/boxes.h"
#include "core/core_world.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/proxy_object.h"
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

// Objects made with fewer inline slots than the ordinary 16 (down to none): the first overflow moves
// out of line to twice the inline count (at least 4) and doubles from there; removal, re-adding and
// clearing work across the boundary and clearing returns to the inline slots.
TEST_F(ScriptObjectTest, SizedInlineSlotsGrowOutOfLineAndReturnWhenCleared) {
  struct Case {
    uint32_t inline_slots;
    std::vector<uint32_t> capacities;  // after 1, 2, ... keys, up to the last listed
  };
  const Case cases[] = {
      {0, {4, 4, 4, 4, 8, 8, 8, 8, 16}},
      {1, {1, 4, 4, 4, 8}},
      {2, {2, 2, 4, 4, 8}},
      {5, {5, 5, 5, 5, 5, 10}},
  };
  const KeyId tag = InternName("tag");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inline_slots);
    QXObjectBase* o = NewQXObjectBase(&kOwnMethods, c.inline_slots);
    AddGCRoot(o);
    EXPECT_EQ(o->inline_capacity(), c.inline_slots);
    EXPECT_EQ(o->slot_capacity(), c.inline_slots);
    for (size_t i = 0; i < 40; ++i) {
      o->SetOwnValue(InternName("k" + std::to_string(i)), MakeStringValueFromCString(std::to_string(i).c_str()));
      if (i < c.capacities.size()) {
        EXPECT_EQ(o->slot_capacity(), c.capacities[i]) << "keys " << i + 1;
      }
    }
    EXPECT_FALSE(o->slots_inline());
    heap().Collect(4, 0);  // the strings live in the out-of-line slots only
    // Remove a key from the front (which was inline) and one from the middle, then add one back: the
    // others keep their order and values, the re-added key comes last.
    o->RemoveOwnKey(InternName("k0"));
    o->RemoveOwnKey(InternName("k20"));
    o->SetOwnValue(InternName("k0"), MakeInt32Value(-1));
    const std::span<const KeyId> keys = o->GetShapeKeys();
    ASSERT_EQ(keys.size(), 39u);
    EXPECT_EQ(keys[0], InternName("k1"));
    EXPECT_EQ(keys[19], InternName("k21"));
    EXPECT_EQ(keys[38], InternName("k0"));
    for (size_t i = 1; i < 40; ++i) {
      if (i == 20) continue;
      EXPECT_EQ(ValueAsString(o->GetOwnValue(InternName("k" + std::to_string(i))))->text(), std::to_string(i));
    }
    EXPECT_EQ(o->GetOwnValue(InternName("k0")), MakeInt32Value(-1));

    // Cleared, the object is back on its inline slots and fills them again before it grows.
    o->ClearProperties();
    EXPECT_TRUE(o->slots_inline());
    EXPECT_EQ(o->slot_capacity(), c.inline_slots);
    for (uint32_t i = 0; i < c.inline_slots; ++i) o->SetOwnValue(InternName("k" + std::to_string(i)), MakeInt32Value(7));
    EXPECT_TRUE(o->slots_inline());
    o->SetOwnValue(tag, MakeInt32Value(8));
    EXPECT_FALSE(o->slots_inline());
    EXPECT_EQ(o->GetOwnValue(tag), MakeInt32Value(8));
    RemoveGCRoot(o);
  }
  // Ordinary objects and function objects keep their 16 inline slots; weak references carry none.
  EXPECT_EQ(NewRooted()->inline_capacity(), QXObjectBase::kInlineSlots);
  CScriptRef* f = NewCScriptRef(&kOwnMethods, CodeKind::Native, nullptr, nullptr);
  AddGCRoot(f);
  EXPECT_EQ(f->inline_capacity(), QXObjectBase::kInlineSlots);
  for (int i = 0; i < 16; ++i) f->SetOwnValue(InternName("k" + std::to_string(i)), MakeInt32Value(i));
  EXPECT_TRUE(f->slots_inline());
  EXPECT_EQ(f->GetOwnValue(InternName("k15")), MakeInt32Value(15));
  RemoveGCRoot(f);
  auto* weak = new CWeakRef(&kOwnMethods);
  AddGCRoot(weak);
  EXPECT_EQ(weak->inline_capacity(), 0u);
  weak->SetOwnValue(tag, MakeInt32Value(3));
  EXPECT_EQ(weak->GetOwnValue(tag), MakeInt32Value(3));
  RemoveGCRoot(weak);
}

// A maker asking for more inline slots than an object can hold gets the most it can hold; the keys past
// them go out of line as for any object.
TEST_F(ScriptObjectTest, InlineSlotsBeyondTheLimitGoOutOfLine) {
  constexpr uint32_t kMax = QXObjectBase::kMaxInlineSlots;
  QXObjectBase* o = NewQXObjectBase(&kOwnMethods, kMax + 45);
  AddGCRoot(o);
  EXPECT_EQ(o->inline_capacity(), kMax);
  EXPECT_EQ(o->slot_capacity(), kMax);
  for (uint32_t i = 0; i <= kMax; ++i) {
    o->SetOwnValue(InternName("k" + std::to_string(i)), MakeInt32Value(static_cast<int32_t>(i)));
    if (i + 1 == kMax) {
      EXPECT_TRUE(o->slots_inline());
    }
  }
  EXPECT_FALSE(o->slots_inline());
  EXPECT_EQ(o->slot_capacity(), 2 * kMax);
  for (uint32_t i = 0; i <= kMax; ++i) {
    EXPECT_EQ(o->GetOwnValue(InternName("k" + std::to_string(i))), MakeInt32Value(static_cast<int32_t>(i)));
  }
  RemoveGCRoot(o);
}

// Objects with three or four inline slots come from the core's pool, where what a property access reads and
// the first two inline slots share a line; they keep their keys like any other object, and collected they go
// back to the pool. Objects with other counts come from the heap.
TEST_F(ScriptObjectTest, ObjectsWithFewInlineSlotsComeFromThePoolAndGoBackToIt) {
  const SlabPool& pool = GetCoreWorld().script_object_pool;
  const size_t live_before = pool.live_count();
  std::vector<std::pair<QXObjectBase*, bool>> made;  // the object, whether it should be pooled
  for (uint32_t slots : {0u, 2u, 3u, 4u, 5u, 16u}) {
    for (int32_t k = 0; k < 300; ++k) {
      QXObjectBase* o = NewQXObjectBase(&kOwnMethods, slots);
      AddGCRoot(o);
      for (int32_t key = 0; key < 6; ++key) {
        o->SetOwnValue(InternName("k" + std::to_string(key)), MakeInt32Value(k + key));
      }
      made.emplace_back(o, slots == 3 || slots == 4);
    }
  }
  EXPECT_EQ(pool.live_count(), live_before + 600);
  heap().Collect(4, 0);
  for (size_t i = 0; i < made.size(); ++i) {
    const auto [o, pooled] = made[i];
    const auto k = static_cast<int32_t>(i % 300);
    if (pooled) {
      ASSERT_EQ(reinterpret_cast<uintptr_t>(o) % 64, QXObjectBase::kPoolPhase) << i;
    }
    for (int32_t key = 0; key < 6; ++key) {
      ASSERT_EQ(o->GetOwnValue(InternName("k" + std::to_string(key))), MakeInt32Value(k + key)) << i;
    }
    RemoveGCRoot(o);
  }
  heap().Collect(4, 0);
  EXPECT_EQ(pool.live_count(), live_before);
}

// Every class derived from the script object keeps its own fields apart from the header's: filled past
// its inline slots and collected, a function object, a proxy and a weak reference still read back their
// own members and every key.
TEST_F(ScriptObjectTest, DerivedKindsKeepTheirFieldsWhenFilledPastTheirInlineSlots) {
  const auto fill = [](QXObjectBase* o) {
    for (int i = 0; i < 40; ++i) {
      o->SetOwnValue(InternName("k" + std::to_string(i)), MakeStringValueFromCString(std::to_string(i).c_str()));
    }
  };
  const auto check_keys = [](QXObjectBase* o) {
    EXPECT_FALSE(o->slots_inline());
    EXPECT_EQ(o->slot_count(), 40u);
    EXPECT_GE(o->slot_capacity(), 40u);
    for (int i = 0; i < 40; ++i) {
      const QXString* text = ValueAsString(o->GetOwnValue(InternName("k" + std::to_string(i))));
      ASSERT_NE(text, nullptr) << i;
      EXPECT_EQ(text->text(), std::to_string(i));
    }
  };
  const auto entry = [](ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; };
  CScriptRef* f = NewCScriptRef(&kOwnMethods, CodeKind::Native, nullptr, entry);
  QXProxyObject* proxy = NewQXProxyObject(&kOwnMethods);
  auto* weak = new CWeakRef(&kOwnMethods);
  QXObjectBase* target = NewRooted();
  for (QXObjectBase* o : {static_cast<QXObjectBase*>(f), static_cast<QXObjectBase*>(proxy),
                          static_cast<QXObjectBase*>(weak)}) {
    AddGCRoot(o);
  }
  f->SetName(QXString::FromCString("named"));
  f->SetBoundSelf(MakeStringValueFromCString("self"));
  f->set_flags(kFunctionJS | kFunctionConstructor);
  f->set_module_tag(-7);
  proxy->SetBoundSelf(MakeStringValueFromCString("proxy self"));
  weak->SetTarget(target);
  target->AddWeakRef(weak);
  for (QXObjectBase* o : {static_cast<QXObjectBase*>(f), static_cast<QXObjectBase*>(proxy),
                          static_cast<QXObjectBase*>(weak)}) {
    fill(o);
  }
  heap().Collect(4, 0);  // the strings live only in the out-of-line slots and the members
  check_keys(f);
  check_keys(proxy);
  check_keys(weak);
  EXPECT_EQ(f->name()->text(), "named");
  EXPECT_EQ(ValueAsString(f->bound_self())->text(), "self");
  EXPECT_EQ(f->flags(), uint32_t{kFunctionJS | kFunctionConstructor});
  EXPECT_EQ(f->module_tag(), -7);
  EXPECT_EQ(f->entry(), static_cast<EntryRoutine>(entry));
  EXPECT_EQ(proxy->entry(), nullptr);
  EXPECT_EQ(ValueAsString(proxy->bound_self())->text(), "proxy self");
  EXPECT_TRUE(IsProxyWithoutCallEntry(proxy));
  EXPECT_EQ(weak->target(), target);
  EXPECT_EQ(target->weak_count(), 1u);
  EXPECT_TRUE(f->extensible());
  f->set_extensible(false);
  EXPECT_FALSE(f->extensible());
  EXPECT_EQ(f->slot_count(), 40u);  // the flag bit leaves the count beside it alone
  for (QXObjectBase* o : {static_cast<QXObjectBase*>(f), static_cast<QXObjectBase*>(proxy),
                          static_cast<QXObjectBase*>(weak)}) {
    RemoveGCRoot(o);
  }
  heap().Collect(4, 0);
  EXPECT_EQ(target->weak_count(), 0u);
}

// Several weak references to one target: one that dies first leaves the list without disturbing the
// others, and the target's death clears every one left.
TEST_F(ScriptObjectTest, WeakListKeepsTheOthersWhenOneLeaves) {
  QXObjectBase* target = NewQXObjectBase(&kOwnMethods, 4);
  AddGCRoot(target);
  CWeakRef* refs[3];
  for (CWeakRef*& ref : refs) {
    ref = new CWeakRef(&kOwnMethods);
    AddGCRoot(ref);
    ref->SetTarget(target);
    target->AddWeakRef(ref);
  }
  EXPECT_EQ(target->weak_count(), 3u);
  RemoveGCRoot(refs[0]);
  heap().Collect(4, 0);
  EXPECT_EQ(target->weak_count(), 2u);
  EXPECT_EQ(refs[1]->target(), target);
  EXPECT_EQ(refs[2]->target(), target);
  RemoveGCRoot(target);
  heap().Collect(4, 0);
  EXPECT_EQ(refs[1]->target(), nullptr);
  EXPECT_EQ(refs[2]->target(), nullptr);
  RemoveGCRoot(refs[1]);
  RemoveGCRoot(refs[2]);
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
