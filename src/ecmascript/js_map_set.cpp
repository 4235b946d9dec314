// Map and Set with their iterators: thin method tables over one CloseTable per object. A Map or Set holds
// its table in its internal value and marks its kind with an own "[[MapData]]" / "[[SetData]]" holding
// itself. A Set Iterator also holds the Set's table in its internal value; a Map Iterator reaches the
// table through its Map.
#include <cmath>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_close_table.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

// Implements the script-visible Map and Set as native functions bound to prototypes and
// constructors by the two row tables at the end. A prototype method first checks that its receiver
// carries the right data slot, then works on the table behind it. Iterators keep their position as
// an index in an own property and save it before they return, so entries may be added or deleted
// between two calls of next. Constructors attach the table first and then fill it through the
// script-visible "set" or "add". What differs between the two kinds is chosen at compile time by
// the Collection parameter.
constexpr auto MapPrototype = GlobalNamed<"[[Map]]">;
constexpr auto MapConstructor = GlobalNamed<"Map">;
constexpr auto MapIteratorPrototype = GlobalNamed<"[[MapIterator]]">;
constexpr auto SetPrototype = GlobalNamed<"[[Set]]">;
constexpr auto SetConstructor = GlobalNamed<"Set">;
constexpr auto SetIteratorPrototype = GlobalNamed<"[[SetIterator]]">;

KeyId Key(const char* name) { return InternName(name); }

enum class Collection { Map, Set };

// The own properties that stand in for internal slots. One set per kind lets the templates below
// serve both Map and Set without a run-time test.
struct Names {
  const char* data;
  const char* iterated;
  const char* next_index;
  const char* kind;
};
constexpr Names kMapNames = {"[[MapData]]", "[[IteratedMap]]", "[[MapNextIndex]]", "[[MapIterationKind]]"};
constexpr Names kSetNames = {"[[SetData]]", "[[IteratedSet]]", "[[SetNextIndex]]", "[[SetIterationKind]]"};

template <Collection C>
constexpr const Names& NamesOf() {
  return C == Collection::Map ? kMapNames : kSetNames;
}

// Iteration kinds: keys, values, entries.
enum IterationKind : int32_t { kKeys = 0, kValues = 1, kEntries = 2 };

[[noreturn]] void RaiseTypeError() { RaiseScriptError(ErrorKind::TypeError, kTypeError); }

// Never returns null: an object without a CloseTable behind it raises a TypeError, so callers use
// the result unchecked.
CloseTable* TableBehind(QXObjectBase* object) {
  CloseTable* table = TaggedCast<CloseTable, NativeStep::ExactTag>(object);
  if (!table) RaiseTypeError();
  return table;
}

// The table of a Map or Set receiver: the data slot first, then the table behind the object.
template <Collection C>
CloseTable* TableOf(ztval self) {
  QXObjectBase* object = ValueAsObject(self);
  // The slot is what tells the kinds apart. Maps, Sets and Set Iterators all carry a CloseTable,
  // so the cast in TableBehind alone would let a Map method run on a Set.
  JS_RequireInternalSlot(object, Key(NamesOf<C>().data));
  return TableBehind(object);
}

// Map.prototype.set and Set.prototype.add store -0 as +0.
ztval NormalizeZero(ztval key) {
  // Both zeros compare equal to 0, so either one is replaced by +0: after set(-0, "a") the stored
  // key is +0. Delete, Has and MapGet pass their key on as it came, which leaves the matching of
  // -0 to the table.
  if (IsNumberValue(key) && RealOf(key) == 0) return MakeRealValue(0.0);
  return key;
}

// ---- Shared methods

template <Collection C>
int32_t GetSize(This self) {
  // The two kinds start with different checks, which decides the error a wrong receiver gets;
  // TableOf then checks the slot in both cases.
  if constexpr (C == Collection::Map) {
    RequireObject(self.value);
  } else {
    JS_RequireInternalSlotValue(self.value, Key(kSetNames.data));
  }
  // The count comes from size(), not used(): used() bounds the walks below and also takes in
  // deleted entries.
  return static_cast<int32_t>(TableOf<C>(self.value)->size());
}

template <Collection C>
bool Delete(This self, ArgOrUndefined key) {
  return TableOf<C>(self.value)->Delete(key);
}

template <Collection C>
bool Has(This self, ArgOrUndefined key) {
  return TableOf<C>(self.value)->Has(key);
}

template <Collection C>
ztval Clear(This self) {
  TableOf<C>(self.value)->Clear();
  return kUndefinedValue;
}

ztval MapGet(This self, ArgOrUndefined key) {
  CloseTable* table = TableOf<Collection::Map>(self.value);
  // Has is asked first so that a missing key gives undefined whatever Get returns for it. A key
  // stored with the value undefined gives the same result.
  return table->Has(key) ? table->Get(key) : kUndefinedValue;
}

ztval MapSet(This self, ArgOrUndefined key, ArgOrUndefined value) {
  TableOf<Collection::Map>(self.value)->Set(NormalizeZero(key), value);
  return self.value;
}

ztval SetAdd(This self, ArgOrUndefined value) {
  // The element is stored as key and value alike. That is why the shared walks work on a Set, and
  // why its entries come out as pairs such as [5, 5].
  const ztval element = NormalizeZero(value);
  TableOf<Collection::Set>(self.value)->Set(element, element);
  return self.value;
}

// Walks the entries by index, reading the table's end afresh on every pass: entries added by the
// callback are visited, entries it deletes before they are reached are skipped.
template <Collection C>
void ForEachEntry(ztval self, CScriptRef* callback, ztval this_arg) {
  CloseTable* table = TableOf<C>(self);
  const ztval function = MakeObjectValue(callback);
  for (uint64_t i = 0; i < table->used(); ++i) {
    // The entry is read through a reference into the table, so its fields are copied into the
    // arguments before the call. The callback may change the table, and the reference is not used
    // afterwards.
    const CloseTable::Entry& e = table->entry(i);
    if (CloseTable::IsDeleted(e)) continue;
    // The value comes before the key: for a Map with "a" set to 1 the callback gets (1, "a", map).
    // For a Set the first two are the same element.
    const ztval arguments[] = {e.value, e.key, self};
    JS_Call(this_arg, function, 3, arguments);
  }
}

ztval MapForEach(This self, CScriptRef* callbackfn, ArgOrUndefined this_arg) {
  // The result is dropped on purpose: the call makes a wrong receiver fail before thisArg is
  // looked at.
  TableOf<Collection::Map>(self.value);
  // An omitted or undefined thisArg passes. Other values have to be objects already, whereas
  // SetForEach converts them.
  if (this_arg.value != kUndefinedValue && !IsObjectValue(this_arg)) ThrowTypeError("thisArg argument must be an object");
  ForEachEntry<Collection::Map>(self.value, callbackfn, this_arg);
  return kUndefinedValue;
}

ztval SetForEach(This self, CScriptRef* callbackfn, ArgOrUndefined this_arg) {
  TableOf<Collection::Set>(self.value);
  // Without a thisArg the callback's receiver stays undefined. Otherwise it is the converted
  // object, so a number arrives boxed, and a value that cannot be converted, such as null, is
  // reported as a bad argument.
  ztval receiver = kUndefinedValue;
  if (this_arg.value != kUndefinedValue) {
    try {
      receiver = MakeObjectValue(JS_ToObject(this_arg));
    } catch (const ZTScriptException&) {
      RaiseArgumentError("forEach", "thisArg");
    }
  }
  ForEachEntry<Collection::Set>(self.value, callbackfn, receiver);
  return kUndefinedValue;
}

// ---- Iterators

template <Collection C, int32_t Kind>
ztval CreateIterator(This self) {
  const Names& names = NamesOf<C>();
  QXObjectBase* collection = ValueAsObject(self.value);
  // Checked before anything is created, so keys, values and entries refuse a receiver of the other
  // kind.
  JS_RequireInternalSlot(collection, Key(names.data));
  QXObjectBase* iterator = JS_NewObject();
  if constexpr (C == Collection::Map) {
    iterator->SetPrototype(MapIteratorPrototype());
  } else {
    iterator->SetPrototype(SetIteratorPrototype());
    // SetIteratorNext refuses an iterator without this table, even one that has already finished.
    iterator->SetNativeObject(TableBehind(collection));
  }
  iterator->SetOwnValue(Key(names.iterated), self.value);
  // The position counts table entries, deleted ones included, so it is not the number of results
  // handed out.
  iterator->SetOwnValue(Key(names.next_index), MakeInt32Value(0));
  iterator->SetOwnValue(Key(names.kind), MakeInt32Value(Kind));
  return MakeObjectValue(iterator);
}

// Dropping the collection makes the end final. If a walk has reported done and an entry is added
// afterwards, the next call finds undefined in the slot and reports done again instead of visiting
// it.
ztval Finished(QXObjectBase* iterator, KeyId iterated) {
  iterator->SetOwnValue(iterated, kUndefinedValue);
  return JS_CreateIterResultObject(kUndefinedValue, true);
}

// Any kind other than keys or values gives a new [key, value] array.
ztval ResultOf(const CloseTable::Entry& e, int32_t kind) {
  if (kind == kKeys) return JS_CreateIterResultObject(e.key, false);
  if (kind == kValues) return JS_CreateIterResultObject(e.value, false);
  const ztval pair[] = {e.key, e.value};
  return JS_CreateIterResultObject(JS_CreateArrayFromList(pair), false);
}

ztval MapIteratorNext(This self) {
  QXObjectBase* iterator = ValueAsObject(self.value);
  if (!iterator) RaiseTypeError();
  const KeyId iterated = Key(kMapNames.iterated), next_index = Key(kMapNames.next_index);
  const KeyId kind_key = Key(kMapNames.kind);
  // All three slots must be present, so next cannot run on an ordinary object that merely borrowed
  // the method.
  JS_RequireInternalSlot(iterator, iterated);
  JS_RequireInternalSlot(iterator, next_index);
  JS_RequireInternalSlot(iterator, kind_key);
  QXObjectBase* map = ValueAsObject(iterator->GetOwnValue(iterated));
  // The slot holds undefined once Finished has run.
  if (!map) return Finished(iterator, iterated);
  CloseTable* table = TableBehind(map);
  int32_t index = ToNumberAsInt(iterator->GetOwnValue(next_index));
  const int32_t kind = ToNumberAsInt(iterator->GetOwnValue(kind_key));
  // The end is read afresh on each pass. A negative index turns into a huge unsigned number here,
  // so it ends the walk instead of reading before the first entry.
  while (static_cast<uint64_t>(index) < table->used()) {
    const CloseTable::Entry& e = table->entry(static_cast<uint64_t>(index));
    ++index;
    // Saved before the deleted test and before the return, so the next call resumes behind this
    // entry. With entries a, deleted, c: the first call saves 1 and returns a, the second saves 2,
    // skips, saves 3 and returns c, and the third finds 3 at the end and finishes.
    iterator->SetOwnValue(next_index, MakeInt32Value(index));
    if (CloseTable::IsDeleted(e)) continue;
    return ResultOf(e, kind);
  }
  return Finished(iterator, iterated);
}

ztval SetIteratorNext(This self) {
  QXObjectBase* iterator = ValueAsObject(self.value);
  if (!iterator) RaiseTypeError();
  const KeyId iterated = Key(kSetNames.iterated), next_index = Key(kSetNames.next_index);
  const KeyId kind_key = Key(kSetNames.kind);
  JS_RequireInternalSlotValue(self.value, iterated);
  JS_RequireInternalSlotValue(self.value, next_index);
  JS_RequireInternalSlotValue(self.value, kind_key);
  TracedGCBase* own_table = ValueAsTaggedNative(iterator->internal_value());
  // This table serves only as proof that the object is a Set Iterator; the walk takes its table
  // from the iterated slot below.
  if (!own_table || own_table->type_tag() != CloseTable::GetTypeTag()) RaiseTypeError();
  const ztval set = iterator->GetOwnValue(iterated);
  if (set == kUndefinedValue) return Finished(iterator, iterated);
  CloseTable* table = nullptr;
  // CreateIterator puts the Set itself in the slot. A table stored there directly is accepted as
  // well, and anything else raises a TypeError.
  if (QXObjectBase* object = ValueAsObject(set)) {
    table = TableBehind(object);
  } else if (TracedGCBase* native = ValueAsTaggedNative(set); native && native->type_tag() == CloseTable::GetTypeTag()) {
    table = static_cast<CloseTable*>(native);
  } else {
    RaiseTypeError();
  }
  int32_t index = ToNumberAsInt(iterator->GetOwnValue(next_index));
  const int32_t kind = ToNumberAsInt(iterator->GetOwnValue(kind_key));
  while (static_cast<uint64_t>(index) < table->used()) {
    // Stores the position behind this entry before reading it, with the same effect as in
    // MapIteratorNext.
    iterator->SetOwnValue(next_index, MakeInt32Value(index + 1));
    const CloseTable::Entry& e = table->entry(static_cast<uint64_t>(index));
    ++index;
    if (CloseTable::IsDeleted(e)) continue;
    return ResultOf(e, kind);
  }
  return Finished(iterator, iterated);
}

// ---- Constructors

template <Collection C>
QXObjectBase* AttachTable(QXObjectBase* object) {
  // Table and slot belong together: TableOf asks for both, so they must be in place before the
  // constructors call "set" or "add" on the new object.
  object->SetNativeObject(new CloseTable());
  object->SetOwnValue(Key(NamesOf<C>().data), MakeObjectValue(object));
  return object;
}

ztval MapCall(This) { ThrowReferenceError("ES2020 - 23.1.1 - p4"); }

ztval SetCall(ArgOrUndefined iterable) {
  // The argument is checked before the missing "new" is reported: Set() fails over its iterable,
  // while Set([1]) gets the ReferenceError.
  try {
    JS_ToObject(iterable);
  } catch (const ZTScriptException&) {
    RaiseArgumentError("invoke", "iterable");
  }
  ThrowReferenceError("ES2020 - 23.2.1 - p4");
}

ztval MapConstruct(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  // The constructor arguments are not read and the prototype is always MapPrototype; SetConstruct
  // derives its prototype from the constructor.
  QXObjectBase* map = JS_NewObject();
  map->SetPrototype(MapPrototype());
  AttachTable<Collection::Map>(map);
  const ztval iterable = GetArgOrUndefined(argc, argv, 0);
  if (iterable == kUndefinedValue || iterable == kNullValue) return MakeObjectValue(map);
  // "set" is looked up on the new map, so a replacement installed by a script is the one used. A
  // failure comes back as an abrupt completion, not as a C++ exception, and has to be unwrapped
  // and thrown here.
  const ztval result = JS_AddEntriesFromIterable(map, iterable, JS_GetByName(map, "set"));
  if (IsAbruptCompletionValue(result)) ThrowValue(ValueAsObject(result)->GetOwnValue(Key("[[Value]]")));
  return MakeObjectValue(map);
}

ztval SetConstruct(QXObjectBase* constructor, QXObjectBase*, int32_t argc, const ztval* argv) {
  QXObjectBase* set = AttachTable<Collection::Set>(JS_OrdinaryCreateFromConstructor(constructor, SetPrototype()));
  const ztval iterable = GetArgOrUndefined(argc, argv, 0);
  if (iterable == kUndefinedValue || iterable == kNullValue) return MakeObjectValue(set);
  // Looked up once, before the iterator is opened: a replaced "add" is honoured, and one that is
  // not callable fails before the iterable is touched. An undefined or null iterable returns
  // earlier and never reaches this check.
  const ztval adder = JS_GetByName(set, "add");
  if (!JS_IsCallable(adder)) ThrowReferenceError("ES2020 - 23.2.1.1 - 6");
  QXObjectBase* record = JS_GetIterator(MakeObjectValue(RequireObject(iterable)), IteratorHint::Sync);
  const ztval self = MakeObjectValue(set);
  // JS_IteratorStep returns false at the end and otherwise the result object that JS_IteratorValue
  // unpacks. Both stand outside the try, so an error from the iterator itself passes straight on,
  // and only a failing adder closes the iterator.
  for (ztval next; (next = JS_IteratorStep(record)) != MakeBoolValue(false);) {
    const ztval value = JS_IteratorValue(next);
    try {
      JS_Call(self, adder, 1, &value);
    } catch (const ZTScriptException&) {
      // The error is fetched and rooted first because closing the iterator can run script code.
      // The adder's error is then thrown on.
      const ztval error = GetThrownValue();
      const ScopedValueRoot keep(error);
      JS_IteratorClose(record, JS_ThrowCompletion(error));
      ThrowValue(error);
    }
  }
  return self;
}

// ---- The families

QXObjectBase* MakeIteratorPrototype(const char* name, const char* tag) {
  QXObjectBase* prototype = JS_NewObject();
  // Inherits from the realm's shared iterator prototype, which therefore has to exist before this
  // runs.
  prototype->SetPrototype(GetVMRealm().iterator_prototype);
  MakePermanentObject(prototype);
  prototype->DefineOwnValue(GetWellKnownSymbols().to_string_tag, MakeStringValueFromCString(tag), kAttrLengthOrName);
  PublishPrototype(name, prototype);
  return prototype;
}

QXObjectBase* MakeCollectionPrototype(const char* name) {
  // An already published prototype is reused, so objects that link to it and later lookups by name
  // keep sharing one object.
  if (QXObjectBase* existing = ValueAsObject(GetGlobalObject()->GetOwnValue(Key(name)))) return existing;
  QXObjectBase* prototype = JS_NewObject();
  MakePermanentObject(prototype);
  PublishPrototype(name, prototype);
  return prototype;
}

void MakeMapObjects() {
  MakeCollectionPrototype("[[Map]]");
  MakeIteratorPrototype("[[MapIterator]]", "Map Iterator");
}

void MakeSetObjects() {
  MakeCollectionPrototype("[[Set]]");
  MakeIteratorPrototype("[[SetIterator]]", "Set Iterator");
}

// Symbols and tag strings exist only at run time while the rows are constexpr, so a row stores a
// function that fetches the value when it is needed.
KeyId IteratorSymbol() { return GetWellKnownSymbols().iterator; }
KeyId SpeciesSymbol() { return GetWellKnownSymbols().species; }
KeyId TagSymbol() { return GetWellKnownSymbols().to_string_tag; }
ztval MapTag() { return MakeStringValueFromCString("Map"); }
ztval SetTag() { return MakeStringValueFromCString("Set"); }
ztval ReturnThis(This self) { return self.value; }

// Methods and classes are written with 0x66, accessors and tags with 0x22.
constexpr uint8_t kAttrClassMember = 0x66;
constexpr uint8_t kAttrFixedMember = 0x22;

// Puts a row on its holder with the attributes of a method. Accessors, tags and the iterators'
// next need other attributes and set them in their own rows.
template <auto Holder>
constexpr Builtin Method(Builtin row) {
  return row.On(Holder).WithAttributes(kAttrClassMember);
}

// A plain call of Map goes to MapCall, which throws, and "new" goes to MapConstruct. Iterating a
// Map directly gives entries, so "@@iterator" binds the same instance as "entries", and WithKey
// puts it under the symbol.
constexpr Builtin kMapBuiltins[] = {
    BindConstant<MapTag, "[Symbol.toStringTag]">().On(MapPrototype).WithKey(TagSymbol).WithAttributes(kAttrFixedMember),
    BindAccessor<GetSize<Collection::Map>, nullptr, "size", OwnNames<"v">>().On(MapPrototype).WithAttributes(kAttrFixedMember),
    Method<MapPrototype>(Bind<Delete<Collection::Map>, "delete", "key">()),
    Method<MapPrototype>(Bind<Has<Collection::Map>, "has", "key">()),
    Method<MapPrototype>(Bind<MapGet, "get", "key">()),
    Method<MapPrototype>(Bind<MapSet, "set", "key", "value">()),
    Method<MapPrototype>(Bind<Clear<Collection::Map>, "clear">()),
    Method<MapPrototype>(Bind<MapForEach, "forEach", "callbackfn", "thisArg">().WithLength(2)),
    Method<MapPrototype>(Bind<CreateIterator<Collection::Map, kEntries>, "entries">()),
    Method<MapPrototype>(Bind<CreateIterator<Collection::Map, kKeys>, "keys">()),
    Method<MapPrototype>(Bind<CreateIterator<Collection::Map, kValues>, "values">()),
    Method<MapPrototype>(Bind<CreateIterator<Collection::Map, kEntries>, "@@iterator">()
                             .WithKey(IteratorSymbol)
                             .WithFunctionName("[Symbol.iterator]")),
    Bind<MapCall, "Map", "[iterable]">().Constructs(MapConstruct, MapPrototype).WithAttributes(kAttrClassMember),
    BindAccessor<ReturnThis, nullptr, "[Symbol.species]", OwnNames<"v">>()
        .On(MapConstructor)
        .WithKey(SpeciesSymbol)
        .WithAttributes(kAttrFixedMember),
    Bind<MapIteratorNext, "next">().On(MapIteratorPrototype).WithAttributes(kAttrMethod),
};

// Here "keys", "values" and "@@iterator" all use kValues: key and value of a Set entry are the
// same element, so one kind serves the three. Only "entries" builds pairs.
constexpr Builtin kSetBuiltins[] = {
    BindConstant<SetTag, "[Symbol.toStringTag]">().On(SetPrototype).WithKey(TagSymbol).WithAttributes(kAttrFixedMember),
    BindAccessor<GetSize<Collection::Set>, nullptr, "size", OwnNames<"v">>().On(SetPrototype).WithAttributes(kAttrFixedMember),
    Method<SetPrototype>(Bind<Delete<Collection::Set>, "delete", "value">()),
    Method<SetPrototype>(Bind<Has<Collection::Set>, "has", "value">()),
    Method<SetPrototype>(Bind<SetAdd, "add", "value">()),
    Method<SetPrototype>(Bind<Clear<Collection::Set>, "clear">()),
    Method<SetPrototype>(Bind<SetForEach, "forEach", "callbackfn", "thisArg">().WithLength(2)),
    Method<SetPrototype>(Bind<CreateIterator<Collection::Set, kEntries>, "entries">()),
    Method<SetPrototype>(Bind<CreateIterator<Collection::Set, kValues>, "keys">()),
    Method<SetPrototype>(Bind<CreateIterator<Collection::Set, kValues>, "values">()),
    Method<SetPrototype>(Bind<CreateIterator<Collection::Set, kValues>, "@@iterator">()
                             .WithKey(IteratorSymbol)
                             .WithFunctionName("[Symbol.iterator]")),
    Bind<SetCall, "Set", "iterable">().Constructs(SetConstruct, SetPrototype).WithAttributes(kAttrClassMember),
    BindAccessor<ReturnThis, nullptr, "[Symbol.species]", OwnNames<"v">>()
        .On(SetConstructor)
        .WithKey(SpeciesSymbol)
        .WithAttributes(kAttrFixedMember),
    Bind<SetIteratorNext, "next">().On(SetIteratorPrototype).WithAttributes(kAttrMethod),
};

}  // namespace

// A const at namespace scope is private to its source file by default; extern makes the family
// visible to the code that registers it.
extern const BuiltinFamily kJSMapFamily = {"Map", FunctionLanguage::JavaScript, MakeMapObjects, kMapBuiltins};
extern const BuiltinFamily kJSSetFamily = {"Set", FunctionLanguage::JavaScript, MakeSetObjects, kSetBuiltins};

}  // namespace zt
