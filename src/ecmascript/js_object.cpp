// The Object constructor and Object.prototype.
#include <string>
#include <utility>
#include <vector>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

// Implements the Object constructor, the methods of Object.prototype and the static functions on
// Object, from property definition and copying to sealing and listing. The statics share a few
// helpers: OwnKeys and EnumeratedKeys collect keys, DefinePropertiesFrom applies a set of
// descriptors, and SetIntegrity, TestIntegrity and EnumerableOwnList each serve several script
// functions through a parameter. Keys are gathered up front and each property is then looked up
// again, because script code run along the way may change the object. The binding table at the end
// attaches everything to the prototype kept in the realm or to the global Object.
ztval ObjectCall(ArgOrUndefined value) {
  if (value == kUndefinedValue || value == kNullValue) return MakeObjectValue(JS_NewObject());
  return MakeObjectValue(JS_ToObject(value));
}

// Ignores its two object parameters and defers to ObjectCall, so new Object(x) and Object(x)
// behave alike. A missing argument reads as undefined and gives a new empty object.
ztval ObjectConstruct(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return ObjectCall({GetArgOrUndefined(argc, argv, 0)});
}

// "[object Tag]": the class name without brackets, unless Symbol.toStringTag gives a string.
ztval ObjectPrototypeToString(This self) {
  QXObjectBase* object = ValueAsObject(self.value);
  std::string tag;
  for (const char* c = object->GetClassName(); *c; ++c) {
    // Class names may carry brackets of their own, which would double up with those added below:
    // "[Foo]" has to end as "[object Foo]".
    if (*c != '[' && *c != ']') tag += *c;
  }
  // Get also finds an inherited tag. A tag that is not a string is ignored and the class name
  // stays.
  if (QXString* own_tag = ValueAsString(object->Get(GetWellKnownSymbols().to_string_tag))) tag = own_tag->view();
  return MakeStringValueFromStdString("[object " + tag + "]");
}

ztval ObjectPrototypeToLocaleString(This self) {
  // toString is looked up on the receiver at call time, so an override is honoured. It is then
  // called with the original receiver and no arguments.
  const ztval to_string = ValueAsObject(self.value)->Get(InternName("toString"));
  if (!JS_IsCallable(to_string)) ThrowTypeError("");
  return JS_Call(self.value, to_string, 0, nullptr);
}

ztval ObjectPrototypeValueOf(This self) { return self.value; }

bool ObjectPrototypeHasOwnProperty(This self, ArgOrUndefined key) {
  // Presence is judged by the slot's absent flag, not by its value, so a property holding
  // undefined still counts as owned. Inherited properties do not.
  return !ValueAsObject(self.value)->GetOwnProperty(ValueToPropertyKey(key)).absent;
}

bool ObjectPrototypeIsPrototypeOf(This self, ArgOrUndefined value) {
  QXObjectBase* object = ValueAsObject(value);
  if (!object) return false;
  QXObjectBase* target = ValueAsObject(self.value);
  for (;;) {
    // Steps to the prototype before comparing, so an object is not reported as its own prototype.
    // The walk ends with false when the chain runs out; a primitive argument has already returned
    // false.
    object = ValueAsObject(object->GetPrototypeOf());
    if (!object) return false;
    if (object == target) return true;
  }
}

bool ObjectPrototypePropertyIsEnumerable(This self, ArgOrUndefined key) {
  const PropertySlot slot = ValueAsObject(self.value)->GetOwnProperty(ValueToPropertyKey(key));
  // The absent flag is tested first, so a missing property gives false whatever its attribute bits
  // hold.
  return !slot.absent && (slot.attributes & kAttrEnumerable);
}

// ---- The statics

// Clears the flag without the object's own [[PreventExtensions]]; an array's elements follow.
void ClearExtensible(QXObjectBase* o) {
  o->set_extensible(false);
  // An array keeps the flag twice, on the object and in its element storage. Clearing only the
  // first would leave the storage still marked as extensible.
  if (QXArray* array = ValueAsArray(MakeObjectValue(o))) array->storage.extensible = false;
}

// The property enumerator leaves out an array's elements while the array has no named key or its storage
// is sparse; the key lists of the statics add them (existing ones, in index order).
void AddMissingElements(QXObjectBase* o, bool enumerable_only, std::vector<KeyId>& keys) {
  QXArray* array = ValueAsArray(MakeObjectValue(o));
  if (!array) return;
  if (array->IsSparse()) {
    for (const auto& [index, entry] : array->storage.sparse) {
      // Stopping at the first index past the end relies on the sparse entries being in ascending
      // order.
      if (index >= array->length()) break;
      if (enumerable_only && !(entry.attributes & kAttrEnumerable)) continue;
      keys.push_back(InternIndexName(static_cast<int64_t>(index)));
    }
  } else if (o->shape()->KeyCount() == 0) {
    for (uint64_t i = 0; i < array->length(); ++i) {
      // Holes are skipped: a dense [7, , 9] without named keys adds "0" and "2". No attributes are
      // consulted here, so enumerable_only makes no difference to dense elements.
      if (array->storage.GetElement(i) != kUnsetValue) keys.push_back(InternIndexName(static_cast<int64_t>(i)));
    }
  }
}

// [[OwnPropertyKeys]], with the elements it leaves out.
void OwnKeys(QXObjectBase* o, std::vector<KeyId>& keys) {
  o->OwnPropertyKeys(keys);
  AddMissingElements(o, false, keys);
}

// The keys the property enumerator yields for one key kind (enumerable own keys, then array indices),
// with the elements it leaves out.
void EnumeratedKeys(QXObjectBase* o, PropertyEnumerator::Filter filter, std::vector<KeyId>& keys) {
  PropertyEnumerator walk(o, true, filter, nullptr);
  while (const auto key = walk.Next()) keys.push_back(*key);
  // Array indices are string keys, so a symbols-only list must not receive them.
  if (filter != PropertyEnumerator::Filter::Symbols) AddMissingElements(o, true, keys);
}

// Goes through JS_ToObject, so a primitive such as 5 reports the prototype of its wrapper.
ztval GetPrototypeOf(ArgOrUndefined value) { return JS_ToObject(value)->GetPrototypeOf(); }

ztval SetPrototypeOf(int32_t argc, const ztval* argv) {
  if (argc < 2) ThrowTypeError("");
  const ztval o = argv[0];
  const ztval proto = argv[1];
  // The prototype is checked before the target, so an invalid one throws even when the target is a
  // primitive, which is otherwise returned unchanged.
  if (!IsObjectValue(proto) && proto != kNullValue) {
    ThrowTypeError("ES2020 19.1.2.21 - 2 - Prototype must be an object or null");
  }
  if (!IsObjectValue(o)) return o;
  // A refusal comes back as false and has to be turned into an exception here, or the caller would
  // take the prototype as changed.
  if (!ValueAsObject(o)->SetPrototypeOf(proto)) {
    ThrowTypeError("ES2020 19.1.2.21 - 5 - Interal [[SetPrototypeOf]] failed");
  }
  return o;
}

ztval GetOwnPropertyDescriptor(int32_t argc, const ztval* argv) {
  if (argc < 2) ThrowTypeError("");
  QXObjectBase* o = JS_ToObject(argv[0]);
  // An object used as a key is first reduced to a primitive with the string hint, so its text form
  // is preferred over its number form.
  const KeyId key = ValueToPropertyKey(JS_ToPrimitive(argv[1], kHintString));
  PropertySlot slot = o->GetOwnProperty(key);
  return JS_FromPropertyDescriptor(slot);
}

ztval GetOwnPropertyDescriptors(int32_t argc, const ztval* argv) {
  if (argc < 1) ThrowTypeError("");
  QXObjectBase* o = JS_ToObject(argv[0]);
  std::vector<KeyId> keys;
  OwnKeys(o, keys);
  QXObjectBase* descriptors = JS_NewObject();
  for (const KeyId key : keys) {
    PropertySlot slot = o->GetOwnProperty(key);
    const ztval descriptor = JS_FromPropertyDescriptor(slot);
    // A key can be listed and yet have no property by the time it is read. Its descriptor is then
    // undefined, and the key is left out instead of being stored with an undefined value.
    if (descriptor != kUndefinedValue) JS_CreateDataProperty(descriptors, key, descriptor);
  }
  return MakeObjectValue(descriptors);
}

// The names the property enumerator yields for one key kind: enumerable own keys, then array indices.
ztval OwnKeyNames(int32_t argc, const ztval* argv, PropertyEnumerator::Filter filter) {
  if (argc < 1) ThrowTypeError("");
  QXObjectBase* o = RequireObject(argv[0]);
  JSArray* names = JS_ArrayCreate(0);
  std::vector<KeyId> keys;
  EnumeratedKeys(o, filter, keys);
  uint64_t n = 0;
  for (const KeyId key : keys) names->SetElementGrow(n++, MakeStringValueFromCString(GetNameText(key)));
  return names->ToValue();
}
ztval GetOwnPropertyNames(int32_t argc, const ztval* argv) {
  return OwnKeyNames(argc, argv, PropertyEnumerator::Filter::Strings);
}
ztval GetOwnPropertySymbols(int32_t argc, const ztval* argv) {
  return OwnKeyNames(argc, argv, PropertyEnumerator::Filter::Symbols);
}

ztval Assign(int32_t argc, const ztval* argv) {
  if (argc < 1) ThrowTypeError("");
  if (!IsObjectValue(argv[0]) && argv[0] != kNullValue) ThrowTypeError("");
  QXObjectBase* target = JS_ToObject(argv[0]);
  for (int32_t i = 1; i < argc; ++i) {
    // Null and undefined sources are skipped, which allows optional arguments; JS_ToObject would
    // throw on them.
    if (argv[i] == kUndefinedValue || argv[i] == kNullValue) continue;
    QXObjectBase* from = JS_ToObject(argv[i]);
    std::vector<KeyId> keys;
    OwnKeys(from, keys);
    for (const KeyId key : keys) {
      const PropertySlot slot = from->GetOwnProperty(key);
      // Get and Set run getters and setters, so values are copied, not descriptors. The slot is
      // looked up just before each copy because an earlier one may have removed the property or
      // changed its attributes. Symbols are copied too, and later sources win: {a: 1} followed by
      // {a: 2} leaves a as 2.
      if (!slot.absent && (slot.attributes & kAttrEnumerable)) target->Set(key, from->Get(key));
    }
  }
  return MakeObjectValue(target);
}

// Reads every descriptor first, then defines them in order; a refused one stops the walk.
void DefinePropertiesFrom(QXObjectBase* o, ztval properties) {
  QXObjectBase* props = JS_ToObject(properties);
  std::vector<std::pair<KeyId, PropertySlot>> descriptors;
  std::vector<KeyId> keys;
  EnumeratedKeys(props, PropertyEnumerator::Filter::Strings, keys);
  for (const KeyId key : keys) {
    const ztval value = props->Get(key);
    // The key list was taken earlier, and reading one property can run script that removes
    // another, so a key without a value is passed over.
    if (value == kUnsetValue) continue;
    PropertySlot descriptor;
    // The parsed descriptor goes into the vector, while the local slot starts fresh for each key
    // so that no field carries over from the previous one.
    descriptors.emplace_back(key, JS_ToPropertyDescriptor(descriptor, value));
  }
  for (const auto& [key, descriptor] : descriptors) {
    if (!o->DefineOwnProperty(key, descriptor)) ThrowTypeError("ES2020 - 7.3.8 - 4");
  }
}

ztval Create(ArgOrUndefined proto, ArgOrUndefined properties) {
  if (!IsObjectValue(proto) && proto.value != kNullValue) ThrowTypeError("");
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  // For a null proto ValueAsObject gives no object, which leaves the new object without a
  // prototype. An undefined proto has already thrown. The prototype is in place before the
  // properties are defined.
  object->SetPrototype(ValueAsObject(proto));
  if (properties.value != kUndefinedValue) DefinePropertiesFrom(object, properties);
  return MakeObjectValue(object);
}

ztval DefineProperty(int32_t argc, const ztval* argv) {
  if (argc < 3 || !IsObjectValue(argv[0])) ThrowTypeError("");
  QXObjectBase* o = ValueAsObject(argv[0]);
  // The key is converted before the descriptor is read. Both can run script code, so the order is
  // visible to callers.
  const KeyId key = ValueToPropertyKey(argv[1]);
  PropertySlot descriptor;
  JS_ToPropertyDescriptor(descriptor, argv[2]);
  // A refused definition throws instead of passing silently. On success the same object is
  // returned, not a copy.
  if (!o->DefineOwnProperty(key, descriptor)) ThrowTypeError("ES2020 - 7.3.8 - 4");
  return argv[0];
}

ztval DefineProperties(int32_t argc, const ztval* argv) {
  if (argc < 2 || !IsObjectValue(argv[0])) ThrowTypeError("");
  // The target must already be an object and is changed in place; the second argument is converted
  // by the helper.
  DefinePropertiesFrom(ValueAsObject(argv[0]), argv[1]);
  return argv[0];
}

// seal and freeze: every key the enumerator yields becomes non-configurable (freeze: data properties
// also read-only), then the object stops being extensible.
ztval SetIntegrity(int32_t argc, const ztval* argv, bool frozen) {
  if (argc < 1) ThrowTypeError("");
  QXObjectBase* o = RequireObject(argv[0]);
  std::vector<KeyId> keys;
  EnumeratedKeys(o, PropertyEnumerator::Filter::Strings, keys);
  for (const KeyId key : keys) {
    PropertySlot current = o->GetOwnProperty(key);
    if (current.absent) continue;
    // An accessor has no writable attribute, and giving one would describe a data property
    // instead. Freezing therefore only makes accessors non-configurable, and their setters go on
    // working.
    const bool data = !IsAccessorDescriptor(current);
    const uint8_t fields = frozen && data ? 0x60 : 0x20;  // configurable (and writable) given, both false
    // The undefined value is only a filler: the field mask marks just the attributes as given, so
    // the property's current value is kept.
    o->DefineOwnProperty(key, PropertySlot{kUndefinedValue, fields, kPresenceComputed, false});
  }
  ClearExtensible(o);
  return argv[0];
}
ztval Seal(int32_t argc, const ztval* argv) { return SetIntegrity(argc, argv, false); }
ztval Freeze(int32_t argc, const ztval* argv) { return SetIntegrity(argc, argv, true); }

ztval PreventExtensions(int32_t argc, const ztval* argv) {
  if (argc < 1) ThrowTypeError("");
  // Stops new properties from being added but leaves the existing ones writable and configurable,
  // unlike seal and freeze.
  ClearExtensible(RequireObject(argv[0]));
  return argv[0];
}

bool TestIntegrity(ArgOrUndefined value, bool frozen) {
  QXObjectBase* o = RequireObject(value);
  // An extensible object is neither sealed nor frozen, even when it is empty. Once extensions are
  // prevented, an empty object passes both tests because there is no key left to fail them.
  if (o->IsExtensible()) return false;
  std::vector<KeyId> keys;
  // This is the same key selection that SetIntegrity uses. The two must change together, or an
  // object just frozen could be reported as not frozen.
  EnumeratedKeys(o, PropertyEnumerator::Filter::Strings, keys);
  for (const KeyId key : keys) {
    PropertySlot slot = o->GetOwnProperty(key);
    if (slot.absent) continue;
    if (slot.attributes & kAttrConfigurable) return false;
    // Writable is only examined for data properties, matching what freeze does to accessors.
    if (frozen && !IsAccessorDescriptor(slot) && (slot.attributes & kAttrWritable)) return false;
  }
  return true;
}
bool IsSealed(ArgOrUndefined value) { return TestIntegrity(value, false); }
bool IsFrozen(ArgOrUndefined value) { return TestIntegrity(value, true); }
bool IsExtensible(ArgOrUndefined value) { return RequireObject(value)->IsExtensible(); }

// keys, values and entries: the enumerable own string keys in [[OwnPropertyKeys]] order.
enum class ListKind { Key, Value, KeyValue };
// Builds the array for all three functions. For {a: 1, b: 2} they give ["a", "b"], [1, 2] and
// [["a", 1], ["b", 2]].
ztval EnumerableOwnList(int32_t argc, const ztval* argv, ListKind kind) {
  if (argc < 1) ThrowTypeError("");
  QXObjectBase* o = RequireObject(argv[0]);
  std::vector<KeyId> keys;
  OwnKeys(o, keys);
  JSArray* list = JS_ArrayCreate(0);
  uint64_t n = 0;
  for (const KeyId key : keys) {
    if (IsSymbolName(key)) continue;
    const PropertySlot slot = o->GetOwnProperty(key);
    // OwnKeys does not filter, so attributes are checked here, per key and at the moment of use: a
    // getter run for an earlier key may have changed this one. Properties marked hidden are left
    // out as well.
    if (slot.absent || !(slot.attributes & kAttrEnumerable) || (slot.attributes & kAttrHidden)) continue;
    const ztval name = MakeStringValueFromCString(GetNameText(key));
    if (kind == ListKind::Key) {
      // n advances only for accepted keys, so the result has no gaps. Returning to the loop here
      // also means that keys() does not read values and runs no getters.
      list->SetElementGrow(n++, name);
      continue;
    }
    const ztval value = o->Get(key);
    if (kind == ListKind::Value) {
      list->SetElementGrow(n++, value);
    } else {
      const ztval pair[] = {name, value};
      list->SetElementGrow(n++, CreateArrayFromValues(pair, 2)->ToValue());
    }
  }
  return list->ToValue();
}
ztval Keys(int32_t argc, const ztval* argv) { return EnumerableOwnList(argc, argv, ListKind::Key); }
ztval Values(int32_t argc, const ztval* argv) { return EnumerableOwnList(argc, argv, ListKind::Value); }
ztval Entries(int32_t argc, const ztval* argv) { return EnumerableOwnList(argc, argv, ListKind::KeyValue); }

// The adder of fromEntries: a data property of its this object.
ztval AddEntry(This self, ArgOrUndefined key, ArgOrUndefined value) {
  // Creates a data property directly instead of assigning, so a setter inherited by the object is
  // not triggered.
  JS_CreateDataProperty(RequireObject(self.value), InternName(JS_ToString(key)->view()), value);
  return kUndefinedValue;
}

ztval FromEntries(ArgOrUndefined iterable) {
  if (iterable.value == kUndefinedValue || iterable.value == kNullValue || iterable.value == kUnsetValue) {
    ThrowTypeError("ES2020 7.2.1 - Could not convert to an Object");
  }
  QXObjectBase* object = JS_NewObject();
  // The iteration helper reports each entry by calling a script function, so the native adder is
  // wrapped in a function object with two parameters. It writes to its this object, which has to
  // be the new object.
  const ztval adder = MakeObjectValue(
      CreateNativeFunctionObject(&Binding<AddEntry, "", "key", "value">::Entry, 2, false, nullptr));
  const ztval result = JS_AddEntriesFromIterable(object, iterable, adder);
  // A failure while iterating comes back as a completion object, not as an exception. Its inner
  // value is taken out and thrown, so script code sees the original error and not the internal
  // record.
  if (IsAbruptCompletionValue(result)) ThrowValue(ValueAsObject(result)->GetOwnValue(InternName("[[Value]]")));
  return result;
}

// Differs from === in two cases: NaN is the same as NaN, and +0 is not the same as -0.
bool Is(ArgOrUndefined x, ArgOrUndefined y) { return JS_SameValue(x, y); }

constexpr auto ObjectPrototype = RealmObject<&VMRealm::object_prototype>;
constexpr auto ObjectConstructor = GlobalNamed<"Object">;

// Object.prototype is also the global object's prototype and its "[[Object]]".
void MakeObjectPrototype() {
  VMRealm& realm = GetVMRealm();
  // This object ends the prototype chain, so no prototype is assigned to it. The realm field is
  // filled first because the two steps that follow read the new object from it.
  ReplaceRootedObject(&realm.object_prototype, NewQXObjectBase(&OrdinaryObjectMethods));
  PublishPrototype("[[Object]]", realm.object_prototype);
  realm.global_object->SetPrototype(realm.object_prototype);
}

constexpr Builtin Method(Builtin row) { return row.On(ObjectPrototype).WithAttributes(kAttrMethod); }
// The length is passed explicitly because many statics take a raw argc and argv, which say nothing
// about how many parameters script code should see.
constexpr Builtin Static(Builtin row, int32_t length) {
  return row.On(ObjectConstructor).WithLength(length).WithAttributes(kAttrMethod);
}

// A native function becomes visible to script only through its row here. The Object row gives
// separate entries for call and construct and has attributes of its own, while the others get
// theirs from Method and Static.
constexpr Builtin kObjectBuiltins[] = {
    Bind<ObjectCall, "Object", "value">()
        .Constructs(ObjectConstruct, ObjectPrototype)
        .WithFunctionName("")
        .WithAttributes(kAttrPlainData),
    Method(Bind<ObjectPrototypeToString, "toString">()),
    Method(Bind<ObjectPrototypeToLocaleString, "toLocaleString">()),
    Method(Bind<ObjectPrototypeValueOf, "valueOf">()),
    Method(Bind<ObjectPrototypeHasOwnProperty, "hasOwnProperty", "V">()),
    Method(Bind<ObjectPrototypeIsPrototypeOf, "isPrototypeOf", "V">()),
    Method(Bind<ObjectPrototypePropertyIsEnumerable, "propertyIsEnumerable", "V">()),
    Static(Bind<GetPrototypeOf, "getPrototypeOf", "O">(), 1),
    Static(Bind<SetPrototypeOf, "setPrototypeOf", "O", "proto">(), 2),
    Static(Bind<GetOwnPropertyDescriptor, "getOwnPropertyDescriptor", "O", "P">(), 2),
    Static(Bind<GetOwnPropertyDescriptors, "getOwnPropertyDescriptors", "O">(), 1),
    Static(Bind<GetOwnPropertyNames, "getOwnPropertyNames", "O">(), 1),
    Static(Bind<GetOwnPropertySymbols, "getOwnPropertySymbols", "O">(), 1),
    Static(Bind<Assign, "assign", "target", "...sources">(), 2),
    Static(Bind<Create, "create", "O", "Properties">(), 2),
    Static(Bind<DefineProperty, "defineProperty", "O", "P", "Attributes">(), 3),
    Static(Bind<DefineProperties, "defineProperties", "O", "Properties">(), 2),
    Static(Bind<Seal, "seal", "O">(), 1),
    Static(Bind<Freeze, "freeze", "O">(), 1),
    Static(Bind<PreventExtensions, "preventExtensions", "O">(), 1),
    Static(Bind<IsSealed, "isSealed", "O">(), 1),
    Static(Bind<IsFrozen, "isFrozen", "O">(), 1),
    Static(Bind<IsExtensible, "isExtensible", "O">(), 1),
    Static(Bind<Keys, "keys", "O">(), 1),
    Static(Bind<Entries, "entries", "O">(), 1),
    Static(Bind<Values, "values", "O">(), 1),
    Static(Bind<FromEntries, "fromEntries", "iterable">(), 1),
    Static(Bind<Is, "is", "value1", "value2">(), 2),
};

}  // namespace

// The method rows attach to the object that MakeObjectPrototype stores in the realm, so that
// function has to run before they are installed.
extern const BuiltinFamily kJSObjectFamily = {"Object", FunctionLanguage::JavaScript, MakeObjectPrototype,
                                              kObjectBuiltins};

}  // namespace zt
