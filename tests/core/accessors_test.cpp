/*
 * Pins down how object properties are defined, set, read, deleted and listed, on the object itself
 * and through its prototype. The attribute byte runs through all of it: the low bits 1, 2 and 4
 * stand for enumerable, configurable and writable, and 0x10, 0x20 and 0x40 mark which of these a
 * definition states. So 0x77 is an ordinary property and 0x76 the same one left out of key lists.
 * Accessors live in the same value slot as data, which is why Set must look at what it finds
 * before storing. The closing test compares bare values and needs no heap.
 */
#include "core/accessors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/arrays.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "gc_test_support.h"

namespace zt {
namespace {

// Objects made here are held by raw pointer, so each is registered as a collector root and
// remembered in rooted_. TearDown removes those roots before the base class takes its own steps.
class OrdinaryTest : public testing_support::HeapTest {
 protected:
  QXObjectBase* Object(QXObjectBase* proto = nullptr) {
    QXObjectBase* o = NewQXObjectBase(&OrdinaryObjectMethods);
    o->SetPrototype(proto);
    AddGCRoot(o);
    rooted_.push_back(o);
    return o;
  }
  void TearDown() override {
    for (auto* o : rooted_) RemoveGCRoot(o);
    HeapTest::TearDown();
  }
  std::vector<KeyId> Keys(QXObjectBase* o) {
    std::vector<KeyId> keys;
    o->OwnPropertyKeys(keys);
    return keys;
  }
  static PropertySlot Data(ztval v, uint8_t attributes) { return PropertySlot{v, attributes, 0, false}; }
  std::vector<QXObjectBase*> rooted_;
};

// The fixed answer shows that the getter ran, as no test using it stores a 7.
ztval ReturnSeven(ztval, ztval, int32_t, const ztval*) { return MakeInt32Value(7); }
// A native function has no captured state to write to, so the setter leaves what it received in
// these two globals. They are not reset between tests; a test must read them right after its own
// Set.
ztval last_setter_value = kUndefinedValue;
ztval last_setter_self = kUndefinedValue;
// The receiver comes in as self and the assigned value as the first argument; a call without
// arguments records undefined instead of reading past argv.
ztval RecordSetter(ztval self, ztval, int32_t argc, const ztval* argv) {
  last_setter_self = self;
  last_setter_value = argc > 0 ? argv[0] : kUndefinedValue;
  return kUndefinedValue;
}

TEST_F(OrdinaryTest, ChangingEnumerabilityMovesTheKeyToTheEnd) {
  const KeyId a = InternName("a"), b = InternName("b");
  QXObjectBase* o = Object();
  o->Set(a, MakeInt32Value(1));
  o->Set(b, MakeInt32Value(2));
  // 0x10 states enumerable and gives it as off, while writable and configurable are not mentioned
  // and keep their bits: 0x77 becomes 0x76. The key is taken out and added again, so the order
  // goes from a, b to b, a.
  EXPECT_TRUE(o->DefineOwnProperty(a, PropertySlot{kUndefinedValue, 0x10, kPresenceComputed, false}));
  EXPECT_EQ(o->GetShapeKeys()[1], a);
  EXPECT_EQ(o->GetOwnSlot(a).attributes, 0x76);
  EXPECT_EQ(o->Get(a), MakeInt32Value(1));  // a generic descriptor keeps the value
  // The key is still in the shape, but the list of own keys leaves out what is not enumerable.
  EXPECT_EQ(Keys(o), std::vector<KeyId>{b});
}

TEST_F(OrdinaryTest, NonExtensibleObjectAnswersTrueButStoresNothing) {
  const KeyId a = InternName("a");
  QXObjectBase* o = Object();
  o->Set(a, MakeInt32Value(1));
  o->PreventExtensions();
  // For an existing key the answer is true although the value stays 1, so true is no proof that
  // something was stored. Only a key the object lacks is answered with false.
  EXPECT_TRUE(o->DefineDataProperty(a, MakeInt32Value(2), 0x77));
  EXPECT_EQ(o->Get(a), MakeInt32Value(1));
  EXPECT_FALSE(o->DefineDataProperty(InternName("new"), MakeInt32Value(2), 0x77));
}

TEST_F(OrdinaryTest, InheritedReadOnlyDataPropertyIsShadowedBySet) {
  const KeyId k = InternName("k");
  QXObjectBase* proto = Object();
  proto->DefineOwnValue(k, MakeInt32Value(1), 0x70);  // not writable
  QXObjectBase* o = Object(proto);
  // Only a read-only property on the receiver itself stops Set. The inherited 0x70 does not,
  // unlike in standard ECMAScript, and the receiver gets its own property with the full 0x77.
  EXPECT_TRUE(o->Set(k, MakeInt32Value(5)));
  EXPECT_EQ(o->GetOwnSlot(k).attributes, 0x77);
  EXPECT_EQ(o->Get(k), MakeInt32Value(5));
  EXPECT_EQ(proto->Get(k), MakeInt32Value(1));
  EXPECT_FALSE(proto->Set(k, MakeInt32Value(6)));  // own non-writable: the only false answer
}

TEST_F(OrdinaryTest, AccessorsCallTheirFunctionsWithTheReceiver) {
  const KeyId k = InternName("k");
  CScriptRef* getter = CreateNativeFunctionObject(ReturnSeven, 0, false, "get");
  CScriptRef* setter = CreateNativeFunctionObject(RecordSetter, 1, false, "set");
  QXObjectBase* proto = Object();
  // The accessor pair is wrapped as a tagged native value and stored like data, on the prototype,
  // so both Get and Set have to find it by walking up from o.
  proto->DefineOwnValue(k, MakeTaggedNativeValue(new QXAccessor(getter, setter)), 0x76);
  QXObjectBase* o = Object(proto);
  EXPECT_EQ(o->Get(k), MakeInt32Value(7));
  EXPECT_TRUE(o->Set(k, MakeInt32Value(9)));
  EXPECT_EQ(last_setter_value, MakeInt32Value(9));
  // The setter sees the object the assignment was made on, not the prototype that holds the
  // accessor.
  EXPECT_EQ(last_setter_self, MakeObjectValue(o));
  EXPECT_FALSE(o->HasOwnKey(k));  // the setter ran; nothing was stored on the receiver
}

TEST_F(OrdinaryTest, AccessorWithoutSetterIsReplacedByDataWhenConfigurable) {
  const KeyId k = InternName("k");
  CScriptRef* getter = CreateNativeFunctionObject(ReturnSeven, 0, false, "get");
  QXObjectBase* o = Object();
  o->DefineOwnValue(k, MakeTaggedNativeValue(new QXAccessor(getter, nullptr)), 0x76);
  // With no setter to call, Set turns the property into plain data. The attributes start afresh at
  // 0x77, so a key that was not enumerable as 0x76 now is.
  EXPECT_TRUE(o->Set(k, MakeInt32Value(3)));
  EXPECT_EQ(o->GetOwnValue(k), MakeInt32Value(3));
  EXPECT_EQ(o->GetOwnSlot(k).attributes, 0x77);
}

TEST_F(OrdinaryTest, NonConfigurableRefusals) {
  const KeyId k = InternName("k");
  QXObjectBase* proto = Object();
  proto->DefineOwnValue(k, MakeInt32Value(1), 0x74);  // writable, not configurable, not enumerable
  QXObjectBase* o = Object(proto);
  // Delete follows the prototype chain: o has no own k, yet the answer is false.
  EXPECT_EQ(o->Delete(k), MakeBoolValue(false));  // found on the prototype, non-configurable there
  EXPECT_FALSE(proto->DefineDataProperty(k, MakeInt32Value(1), 0x77));  // configurable asked
  EXPECT_FALSE(proto->DefineDataProperty(k, MakeInt32Value(1), 0x11));  // enumerable changed
  // 0x44 states writable and keeps it on, so it asks for no attribute change and the new value is
  // accepted.
  EXPECT_TRUE(proto->DefineDataProperty(k, MakeInt32Value(2), 0x44));   // still writable: value changes
  EXPECT_EQ(proto->Get(k), MakeInt32Value(2));
  proto->DefineOwnValue(k, MakeInt32Value(2), 0x70);                    // now read-only, non-configurable
  // 0x40 states writable as off, which matches the property. That leaves the value to decide: 3
  // differs from the stored 2 and is refused, while 2 passes in the next line.
  EXPECT_FALSE(proto->DefineDataProperty(k, MakeInt32Value(3), 0x40));  // different value refused
  EXPECT_TRUE(proto->DefineDataProperty(k, MakeInt32Value(2), 0x40));   // same value: ok, nothing stored
  EXPECT_FALSE(proto->DefineDataProperty(k, MakeInt32Value(2), 0x44));  // writable asked
  EXPECT_EQ(proto->Delete(InternName("absent")), MakeBoolValue(true));
}

TEST_F(OrdinaryTest, OwnKeysAndForInEnumeration) {
  const KeyId a = InternName("a"), b = InternName("b"), c = InternName("c"), h = InternName("h");
  QXObjectBase* proto = Object();
  proto->Set(a, MakeInt32Value(0));
  proto->Set(c, MakeInt32Value(0));
  QXObjectBase* o = Object(proto);
  o->DefineOwnValue(a, MakeInt32Value(1), 0x77);
  o->DefineOwnValue(b, MakeInt32Value(2), 0x76);  // not enumerable
  // The extra bit 8 keeps the key out of the lists even though the enumerable bit is set.
  o->DefineOwnValue(h, MakeInt32Value(3), 0x7F);  // hidden
  o->DefineOwnValue(InternNewSymbolName(), MakeInt32Value(4), 0x77);
  EXPECT_EQ(Keys(o).size(), 2u);  // "a" and the symbol key, not "b" nor the hidden key
  EXPECT_EQ(Keys(o)[0], a);

  // The Strings filter drops the symbol key that Keys did report. The prototype walk is switched
  // on before the first Next.
  PropertyEnumerator for_in(o, true, PropertyEnumerator::Filter::Strings, nullptr);
  for_in.walk_prototypes = true;
  std::vector<KeyId> seen;
  while (auto k = for_in.Next()) seen.push_back(*k);
  // The walk does not remember names it has given: the object's own a comes first, then the
  // prototype's a and c. A caller that wants each name once has to filter.
  EXPECT_EQ(seen, (std::vector<KeyId>{a, a, c}));  // the prototype's "a" comes again
  // After the end, another call keeps answering with nothing.
  EXPECT_EQ(for_in.Next(), std::nullopt);
}

TEST_F(OrdinaryTest, ArrayBackedObjectsYieldIndicesAfterNamedKeys) {
  ZTLArray* array = NewZTLArray(3);
  // Only element 1 is set; 0 and 2 stay missing, and the second walk lists their indices all the
  // same, so listing goes by length and not by presence.
  array->SetElement(1, MakeInt32Value(5));
  QXObjectBase* face = Object();
  face->SetNativeObject(array);
  std::vector<KeyId> keys;
  {
    PropertyEnumerator walk(face, false, PropertyEnumerator::Filter::Both, nullptr);
    while (auto k = walk.Next()) keys.push_back(*k);
  }
  EXPECT_TRUE(keys.empty());  // no named key at all: no element indices either
  face->Set(InternName("n"), MakeInt32Value(0));
  PropertyEnumerator walk(face, false, PropertyEnumerator::Filter::Both, nullptr);
  while (auto k = walk.Next()) keys.push_back(*k);
  EXPECT_EQ(keys, (std::vector<KeyId>{InternName("n"), InternName("0"), InternName("1"), InternName("2")}));
}

TEST_F(OrdinaryTest, PrototypeCyclesAreRefused) {
  QXObjectBase* a = Object();
  QXObjectBase* b = Object(a);
  // b already inherits from a, so this link would close a loop and make every lookup of an absent
  // key endless.
  EXPECT_FALSE(a->SetPrototypeOf(b));
  EXPECT_TRUE(a->SetPrototypeOf(kNullValue));
  b->PreventExtensions();
  // Once extensions are prevented, the prototype may not change, not even to null.
  EXPECT_FALSE(b->SetPrototypeOf(kNullValue));
  EXPECT_TRUE(b->SetPrototypeOf(MakeObjectValue(a)));  // unchanged prototype: true even so
}

TEST(SameValue, KindsAndZeros) {
  // The kind of number counts: an int32 1 and a real 1.0 are not the same value here.
  EXPECT_FALSE(JS_SameValue(MakeInt32Value(1), MakeRealValue(1.0)));
  EXPECT_TRUE(JS_SameValue(MakeRealValue(std::nan("")), MakeRealValue(-std::nan(""))));
  EXPECT_FALSE(JS_SameValue(MakeRealValue(0.0), MakeRealValue(-0.0)));
  // The Zero variant differs in ignoring the sign of zero.
  EXPECT_TRUE(JS_SameValueZero(MakeRealValue(0.0), MakeRealValue(-0.0)));
  EXPECT_TRUE(JS_SameValue(MakeBoolValue(true), ztval{0x209}));
  EXPECT_FALSE(JS_SameValue(MakeRawPointerValue(nullptr), MakeRawPointerValue(nullptr)));
  EXPECT_TRUE(JS_SameValue(kUnsetValue, kUnsetValue));
  // Identical bits are not enough: this raw value, like the null raw pointers above, is not the
  // same as itself, so the function cannot be replaced by a plain comparison of bits.
  EXPECT_FALSE(JS_SameValue(ztval{0}, ztval{0}));
  EXPECT_TRUE(JS_SameValue(MakeInt64Value(5), MakeInt64Value(5)));
}

}  // namespace
}  // namespace zt
