// Descriptors to and from objects, SpeciesConstructor, SetFunctionName, the list builders, internal-slot
// checks and the accessor makers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/arrays.h"
#include "realm_test_support.h"

namespace zt {
namespace {

using testing_support::RealmTest;

ztval ReturnSeven(ztval, ztval, int32_t, const ztval*) { return MakeInt32Value(7); }
ztval ReturnSelf(ztval self, ztval, int32_t, const ztval*) { return self; }

// Getters that log which descriptor field was read.
std::string fields_read;
template <char Field>
ztval LogRead(ztval, ztval, int32_t, const ztval*) {
  fields_read += Field;
  return Field == 'g' || Field == 's' ? kUndefinedValue : MakeBoolValue(true);
}

class ObjectOperationsTest : public RealmTest {
 protected:
  static ztval Function(NativeRoutine routine, const char* name = "f", bool constructible = false) {
    return MakeObjectValue(CreateNativeFunctionObject(routine, 0, constructible, name));
  }
  static QXObjectBase* ObjectWith(std::initializer_list<std::pair<const char*, ztval>> fields) {
    QXObjectBase* o = JS_NewObject();
    for (const auto& [name, value] : fields) o->SetOwnValue(InternName(name), value);
    return o;
  }
  static std::vector<std::string> OwnKeys(ztval object) {
    std::vector<std::string> names;
    for (KeyId key : ValueAsObject(object)->GetShapeKeys()) names.push_back(GetNameText(key));
    return names;
  }
};

TEST_F(ObjectOperationsTest, DescriptorsRoundTripInFieldOrder) {
  const ztval getter = Function(ReturnSeven, "g");
  const struct {
    const char* label;
    QXObjectBase* descriptor;
    std::vector<std::string> keys;
  } rows[] = {
      {"data",
       ObjectWith({{"configurable", MakeBoolValue(true)},
                   {"value", MakeInt32Value(3)},
                   {"writable", MakeBoolValue(false)},
                   {"enumerable", MakeBoolValue(true)}}),
       {"value", "writable", "enumerable", "configurable"}},
      {"accessor",
       ObjectWith({{"set", kUndefinedValue}, {"get", getter}, {"enumerable", MakeBoolValue(false)}}),
       {"get", "set", "enumerable", "configurable"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    PropertySlot slot;
    JS_ToPropertyDescriptor(slot, MakeObjectValue(row.descriptor));
    const ztval back = JS_FromPropertyDescriptor(slot);
    EXPECT_EQ(OwnKeys(back), row.keys);
    for (const char* field : {"value", "writable", "get", "set", "enumerable"}) {
      const auto key = InternName(field);
      if (row.descriptor->GetOwnValue(key) == kUnsetValue) continue;
      SCOPED_TRACE(field);
      EXPECT_TRUE(JS_SameValue(ValueAsObject(back)->GetOwnValue(key), row.descriptor->GetOwnValue(key)));
    }
    EXPECT_EQ(Prop(back, "configurable"),
              MakeBoolValue(row.descriptor->GetOwnValue(InternName("configurable")) == MakeBoolValue(true)));
  }

  // Defining through the slot gives the property the descriptor describes.
  QXObjectBase* target = JS_NewObject();
  PropertySlot slot;
  JS_ToPropertyDescriptor(slot, MakeObjectValue(ObjectWith({{"get", getter}, {"configurable", MakeBoolValue(true)}})));
  ASSERT_TRUE(target->DefineOwnProperty(InternName("x"), slot));
  EXPECT_EQ(target->Get(InternName("x")), MakeInt32Value(7));
  PropertySlot own = target->GetOwnProperty(InternName("x"));
  EXPECT_EQ(Prop(JS_FromPropertyDescriptor(own), "get"), getter);
  PropertySlot missing = target->GetOwnProperty(InternName("nothing here"));
  EXPECT_EQ(JS_FromPropertyDescriptor(missing), kUndefinedValue);
}

TEST_F(ObjectOperationsTest, DescriptorFieldsAreReadValueFirst) {
  // The standard reads enumerable, configurable, value, writable, get, set; the runtime reads "value" first.
  QXObjectBase* descriptor = JS_NewObject();
  const struct {
    const char* name;
    NativeRoutine getter;
  } fields[] = {{"set", LogRead<'s'>},        {"get", LogRead<'g'>},          {"writable", LogRead<'w'>},
                {"value", LogRead<'v'>},      {"configurable", LogRead<'c'>}, {"enumerable", LogRead<'e'>}};
  for (const auto& field : fields) {
    descriptor->SetOwnValue(InternName(field.name), MakeAccessorValue(Function(field.getter), kUndefinedValue));
  }
  fields_read.clear();
  PropertySlot slot;
  // Both "get" and "value" are present, which is refused after every field was read.
  EXPECT_EQ(ErrorText(Caught([&] { JS_ToPropertyDescriptor(slot, MakeObjectValue(descriptor)); })),
            "TypeError: NoMessage");
  EXPECT_EQ(fields_read, "vecwgs");
}

TEST_F(ObjectOperationsTest, MalformedDescriptors) {
  PropertySlot slot;
  JS_ToPropertyDescriptor(slot, MakeObjectValue(ObjectWith({{"get", kUndefinedValue}})));
  EXPECT_TRUE(IsAccessorDescriptor(slot) || ValueAsAccessor(slot.value));
  EXPECT_FALSE(HasGetter(slot));
  EXPECT_FALSE(HasSetter(slot));
  const ztval getter = Function(ReturnSeven);
  for (QXObjectBase* bad :
       {ObjectWith({{"get", getter}, {"value", MakeInt32Value(1)}}),
        ObjectWith({{"set", getter}, {"writable", MakeBoolValue(false)}}), ObjectWith({{"get", MakeInt32Value(5)}})}) {
    EXPECT_EQ(ErrorText(Caught([&] { JS_ToPropertyDescriptor(slot, MakeObjectValue(bad)); })), "TypeError: NoMessage");
  }
  EXPECT_EQ(ErrorText(Caught([&] { JS_ToPropertyDescriptor(slot, MakeInt32Value(1)); })), "Error: expected object");

  JS_MakePropertyDescriptor(slot, kUnsetValue, true, true, true, false, false, false, getter, kUndefinedValue);
  EXPECT_EQ(slot.attributes, 0x11);
  EXPECT_TRUE(HasGetter(slot));
  EXPECT_EQ(ErrorText(Caught([&] {
              JS_MakePropertyDescriptor(slot, MakeInt32Value(1), false, false, false, false, false, false, getter,
                                        kUndefinedValue);
            })),
            "TypeError: NoMessage");
}

TEST_F(ObjectOperationsTest, SpeciesConstructor) {
  QXObjectBase* fallback = ValueAsObject(GlobalValue("Object"));
  const ztval species_key = MakeObjectValue(JS_NewObject());
  QXObjectBase* with_species = ValueAsObject(Function(ReturnSelf, "C", true));
  QXObjectBase* species = ValueAsObject(Function(ReturnSelf, "S", true));
  with_species->SetOwnValue(GetWellKnownSymbols().species, MakeObjectValue(species));
  QXObjectBase* null_species = ValueAsObject(Function(ReturnSelf, "N", true));
  null_species->SetOwnValue(GetWellKnownSymbols().species, kNullValue);
  QXObjectBase* plain_species = ValueAsObject(Function(ReturnSelf, "P", true));
  plain_species->SetOwnValue(GetWellKnownSymbols().species, species_key);

  EXPECT_EQ(JS_SpeciesConstructor(JS_NewObject(), fallback), ValueAsObject(GlobalValue("Object")));  // inherited
  EXPECT_EQ(JS_SpeciesConstructor(ObjectWith({{"constructor", kUndefinedValue}}), fallback), fallback);
  EXPECT_EQ(JS_SpeciesConstructor(ObjectWith({{"constructor", MakeObjectValue(with_species)}}), fallback), species);
  EXPECT_EQ(JS_SpeciesConstructor(ObjectWith({{"constructor", MakeObjectValue(null_species)}}), fallback), fallback);
  EXPECT_EQ(ErrorText(Caught([&] {
              JS_SpeciesConstructor(ObjectWith({{"constructor", MakeInt32Value(5)}}), fallback);
            })),
            "TypeError: ES2020 - 7.3.22 - 4");
  EXPECT_EQ(ErrorText(Caught([&] {
              JS_SpeciesConstructor(ObjectWith({{"constructor", MakeObjectValue(plain_species)}}), fallback);
            })),
            "TypeError: ES2020 - 7.3.22 - 8");

  QXObjectBase* made = JS_OrdinaryCreateFromConstructor(ValueAsObject(GlobalValue("Boolean")), nullptr);
  EXPECT_EQ(made->GetPrototype(), PrototypeOf("Boolean"));
  EXPECT_EQ(JS_GetPrototypeFromConstructor(JS_NewObject(), PrototypeOf("Array")), PrototypeOf("Array"));
}

TEST_F(ObjectOperationsTest, MethodsAndInvoke) {
  EXPECT_EQ(JS_GetMethod(MakeObjectValue(JS_NewObject()), InternName("absent")), kUndefinedValue);
  EXPECT_EQ(JS_GetMethod(MakeObjectValue(ObjectWith({{"m", kNullValue}})), InternName("m")), kUndefinedValue);
  EXPECT_EQ(ErrorText(Caught([&] {
              JS_GetMethod(MakeObjectValue(ObjectWith({{"m", MakeInt32Value(1)}})), InternName("m"));
            })),
            "TypeError: ES2020 - 7.3.10 - Function not a callable value");
  // A primitive's method comes from its wrapper but runs with the primitive itself as this.
  // (An entry of its own: the library's native trampoline would wrap this again.)
  CScriptRef* raw = NewCScriptRef(&OrdinaryObjectMethods, CodeKind::Native, nullptr, ReturnSelf);
  PrototypeOf("Number")->SetOwnValue(InternName("me"), MakeObjectValue(raw));
  EXPECT_EQ(JS_Invoke(MakeInt32Value(4), InternName("me"), 0, nullptr), MakeInt32Value(4));
  EXPECT_EQ(JS_GetByName(ObjectWith({{"k", MakeInt32Value(2)}}), "k"), MakeInt32Value(2));
  EXPECT_EQ(JS_GetByName(JS_NewObject(), "a name nobody ever interned"), kUndefinedValue);
  EXPECT_FALSE(FindName("a name nobody ever interned"));
}

TEST_F(ObjectOperationsTest, SetFunctionNameWithPrefixesAndSymbols) {
  QXObjectBase* f = ValueAsObject(Function(ReturnSeven));
  const ztval described = Call(GlobalValue("Symbol"), kUndefinedValue, {Str("it")});
  const ztval bare = Call(GlobalValue("Symbol"), kUndefinedValue);
  const struct {
    ztval name;
    const char* prefix;
    const char* text;
  } rows[] = {
      {Str("foo"), "get ", "get foo"}, {described, "", "[it]"}, {bare, "set ", "set "}, {MakeInt32Value(12), "", "12"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    JS_SetFunctionName(f, row.name, row.prefix);
    EXPECT_EQ(Text(f->GetOwnValue(InternName("name"))), row.text);
    EXPECT_EQ(f->GetOwnSlot(InternName("name")).attributes & 0x0F, kAttrConfigurable);
  }
}

TEST_F(ObjectOperationsTest, ListsFromArrayLikes) {
  std::vector<ztval> list{MakeInt32Value(9)};
  JS_CreateListFromArrayLike(list, MakeObjectValue(ObjectWith({{"length", MakeInt32Value(-3)}})));
  EXPECT_TRUE(list.empty());
  JS_CreateListFromArrayLike(
      list, MakeObjectValue(ObjectWith({{"length", MakeRealValue(2.7)}, {"0", Str("a")}, {"1", MakeInt32Value(1)}})));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(Text(list[0]), "a");
  const ztval values[] = {MakeInt32Value(1), Str("b")};
  const ztval array = JS_CreateArrayFromList(values);
  EXPECT_EQ(JS_ToNumber(Prop(array, "length")), 2);
  JS_CreateListFromArrayLike(list, array);
  EXPECT_EQ(Text(list[1]), "b");
  const ValueKind strings_only[] = {ValueKind::String};
  EXPECT_EQ(ErrorText(Caught([&] { JS_CreateListFromArrayLike(list, array, strings_only); })),
            "TypeError: ES2020 - 7.3.19 - 6.c");
  EXPECT_EQ(ErrorText(Caught([&] { JS_CreateListFromArrayLike(list, MakeInt32Value(5)); })),
            "TypeError: ES2020 - 7.3.19 - 2");

  ECMAList* spread = NewECMAList();
  spread->Append(MakeInt32Value(3));
  spread->Append(kNullValue);
  const ztval from_list = spread->ToArray();
  EXPECT_EQ(JS_ToNumber(Prop(from_list, "length")), 2);
  EXPECT_EQ(Prop(from_list, "1"), kNullValue);
}

TEST_F(ObjectOperationsTest, SlotsRegExpsAndDataProperties) {
  const KeyId slot = InternName("[[ArrayBufferData]]");
  EXPECT_EQ(ErrorText(Caught([&] { JS_RequireInternalSlot(nullptr, slot); })), "TypeError: ES2020 9.1.15 - 1");
  EXPECT_EQ(ErrorText(Caught([&] { JS_RequireInternalSlotValue(MakeInt32Value(1), slot); })),
            "TypeError: ES2020 9.1.15 - 1");
  EXPECT_EQ(ErrorText(Caught([&] { JS_RequireInternalSlot(JS_NewObject(), slot); })), "TypeError: ES2020 9.1.15 - 2");
  QXObjectBase* with_slot = JS_NewObject();
  with_slot->SetOwnValue(slot, kNullValue);
  EXPECT_TRUE(JS_RequireInternalSlot(with_slot, slot));

  EXPECT_FALSE(JS_IsRegExp(Str("x")));
  EXPECT_FALSE(JS_IsRegExp(MakeObjectValue(JS_NewObject())));
  QXObjectBase* matcher = JS_NewObject();
  matcher->SetOwnValue(InternName("[[RegExpMatcher]]"), kNullValue);
  EXPECT_TRUE(JS_IsRegExp(MakeObjectValue(matcher)));
  matcher->SetOwnValue(GetWellKnownSymbols().match, MakeInt32Value(0));  // Symbol.match decides when defined
  EXPECT_FALSE(JS_IsRegExp(MakeObjectValue(matcher)));

  QXObjectBase* o = JS_NewObject();
  EXPECT_TRUE(JS_CreateDataProperty(o, InternName("d"), kUnsetValue));
  EXPECT_EQ(o->GetOwnValue(InternName("d")), kUndefinedValue);
  EXPECT_EQ(o->GetOwnSlot(InternName("d")).attributes & 0x0F, 0x07);
  o->PreventExtensions();
  EXPECT_FALSE(JS_CreateDataProperty(o, InternName("e"), MakeInt32Value(1)));
}

TEST_F(ObjectOperationsTest, ArrayBufferDetachAndClone) {
  QXObjectBase* buffer = JS_AllocateArrayBuffer(nullptr, 4);
  EXPECT_EQ(buffer->GetPrototype(), GetVMRealm().object_prototype);
  EXPECT_EQ(buffer->GetOwnValue(InternName("[[ArrayBufferData]]")), MakeObjectValue(buffer));
  EXPECT_EQ(buffer->GetOwnValue(InternName("[[ArrayBufferByteLength]]")), MakeInt32Value(4));
  ArrayBufferData* store = TaggedCast<ArrayBufferData, NativeStep::TagMatch>(buffer);
  ASSERT_NE(store, nullptr);
  store->bytes = {1, 2, 3, 4};

  QXObjectBase* prototype = JS_NewObject();
  QXObjectBase* constructor = ObjectWith({{"prototype", MakeObjectValue(prototype)}});
  QXObjectBase* clone = JS_CloneArrayBuffer(buffer, 1, 2, constructor);
  EXPECT_EQ(clone->GetPrototype(), prototype);
  ArrayBufferData* cloned = TaggedCast<ArrayBufferData, NativeStep::TagMatch>(clone);
  EXPECT_EQ(cloned->bytes, (std::vector<uint8_t>{2, 3}));
  EXPECT_EQ(ErrorText(Caught([&] { JS_CloneArrayBuffer(buffer, 3, 2, nullptr); })),
            "RangeError: ArrayBuffer byte range out of bounds");

  EXPECT_FALSE(JS_IsDetachedBuffer(buffer));
  EXPECT_FALSE(JS_IsDetachedBuffer(JS_NewObject()));
  JS_DetachArrayBuffer(buffer);
  EXPECT_TRUE(JS_IsDetachedBuffer(buffer));
  EXPECT_EQ(buffer->GetOwnValue(InternName("[[ArrayBufferByteLength]]")), MakeInt32Value(0));
  EXPECT_EQ(ErrorText(Caught([&] { JS_CloneArrayBuffer(buffer, 0, 0, nullptr); })), "TypeError: type error");

  EXPECT_FALSE(JS_IsSharedArrayBuffer(MakeObjectValue(clone)));
  auto* shared = new SharedArrayBufferData(8);
  QXObjectBase* shared_object = JS_NewObject();
  shared_object->SetNativeObject(shared);
  EXPECT_TRUE(JS_IsSharedArrayBuffer(MakeObjectValue(shared_object)));
  EXPECT_TRUE(JS_IsSharedArrayBuffer(MakeTaggedNativeValue(shared)));
  EXPECT_FALSE(JS_IsSharedArrayBuffer(MakeInt32Value(1)));
}

TEST_F(ObjectOperationsTest, AccessorMakersAndTheAgent) {
  QXAccessor* accessor = ValueAsAccessor(MakeNativeAccessor(ReturnSeven, ReturnSelf, "x"));
  ASSERT_NE(accessor, nullptr);
  EXPECT_EQ(Text(accessor->getter()->Get(InternName("name"))), "get x");
  EXPECT_EQ(accessor->getter()->Get(InternName("length")), MakeInt32Value(0));
  EXPECT_EQ(Text(accessor->setter()->Get(InternName("name"))), "set x");
  EXPECT_EQ(accessor->setter()->Get(InternName("length")), MakeInt32Value(1));
  const std::string long_name(200, 'n');
  QXAccessor* long_one = ValueAsAccessor(MakeNativeAccessor(ReturnSeven, nullptr, long_name.c_str()));
  EXPECT_EQ(Text(long_one->getter()->Get(InternName("name"))).size(), 127u);
  EXPECT_EQ(long_one->setter(), nullptr);
  QXAccessor* from_values = ValueAsAccessor(MakeAccessorValue(MakeInt32Value(1), Function(ReturnSelf)));
  EXPECT_EQ(from_values->getter(), nullptr);
  EXPECT_NE(from_values->setter(), nullptr);

  EXPECT_EQ(AgentSignifier(), -1);
  EXPECT_FALSE(AgentCanSuspend());
  EXPECT_EQ(GetWaiterRecord(12), nullptr);
  EXPECT_TRUE(GetVMState().agent.waiters.Contains(12));
  EXPECT_TRUE(GetVMState().agent.waiter_lists.empty());
  // Only 4-byte elements are lock-free on this agent.
  const struct {
    int64_t size;
    bool lock_free;
  } sizes[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {8, false}, {16, false}, {-4, false}};
  for (const auto& row : sizes) EXPECT_EQ(AgentIsLockFree(row.size), row.lock_free) << row.size;
}

}  // namespace
}  // namespace zt
