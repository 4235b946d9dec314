// WeakMap, WeakSet and WeakRef over the core's weak-reference records (CWeakRef): a record points at its
// target without keeping it alive and sits in the target's weak list, so the target's finalisation clears
// it. A weak collection keeps its entries in a tree ordered by record address and finds a key by walking it
// for the record whose target is the key itself; an entry whose key died stays unmatched until the next
// trace drops it. A WeakMap value lives while its key does, and no longer: the storage marks values as
// ephemerons (a value is marked once its key is known to live, round after round until nothing changes).
#include <map>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

KeyId Key(const char* name) { return InternName(name); }
[[noreturn]] void RaiseTypeError() { RaiseScriptError(ErrorKind::TypeError, kTypeError); }

CWeakRef* NewRecord(QXObjectBase* target) {
  auto* record = new CWeakRef(&OrdinaryObjectMethods);
  record->SetTarget(target);
  target->AddWeakRef(record);
  return record;
}

// The entries of a WeakMap (a value per record) or a WeakSet (values unused).
class WeakEntries {
 public:
  using Tree = std::map<CWeakRef*, ztval>;

  Tree::iterator Find(QXObjectBase* key) {
    for (auto it = tree_.begin(); it != tree_.end(); ++it) {
      if (it->first->target() == key) return it;
    }
    return tree_.end();
  }
  bool Has(QXObjectBase* key) { return Find(key) != tree_.end(); }
  bool Delete(QXObjectBase* key) {
    const auto it = Find(key);
    if (it == tree_.end()) return false;
    tree_.erase(it);
    return true;
  }
  // Stores the value under the key's entry, making the entry when there is none.
  void Set(TracedGCBase* owner, QXObjectBase* key, ztval value) {
    const auto it = Find(key);
    WriteBarrierValue(owner, value);
    if (it != tree_.end()) {
      it->second = value;
      return;
    }
    CWeakRef* record = NewRecord(key);
    GCWriteBarrier(owner, record);
    tree_.emplace(record, value);
  }
  ztval Get(QXObjectBase* key) {
    const auto it = Find(key);
    return it == tree_.end() ? kUndefinedValue : it->second;
  }

  // Marks the records of live keys and drops the entries whose key died.
  void MarkRecords(GCHeap& heap) {
    for (auto it = tree_.begin(); it != tree_.end();) {
      if (!it->first->target()) {
        it = tree_.erase(it);
        continue;
      }
      heap.MarkObject(it->first);
      ++it;
    }
  }
  // Marks the value of every entry whose key is known to live; true while some keys are still unknown.
  bool MarkValuesOfLiveKeys(GCHeap& heap) {
    bool unknown = false;
    for (auto& [record, value] : tree_) {
      if (!record->target()) continue;
      if (heap.WillSurvive(record->target())) {
        heap.MarkValue(value);
      } else {
        unknown = true;
      }
    }
    return unknown;
  }

 private:
  Tree tree_;
};

class QXWeakMap : public TaggedInherit<QXWeakMap, TaggedGC>, public EphemeronTable {
 public:
  static constexpr const char* kTypeName = "WeakMap";
  void Trace(GCHeap& heap) override {
    entries.MarkRecords(heap);
    MarkLiveValues(heap);
  }
  void MarkLiveValues(GCHeap& heap) override {
    if (entries.MarkValuesOfLiveKeys(heap)) heap.DeferEphemerons(this);
  }
  WeakEntries entries;
};

class QXWeakSet : public TaggedInherit<QXWeakSet, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "WeakSet";
  void Trace(GCHeap& heap) override { entries.MarkRecords(heap); }
  WeakEntries entries;
};

// A WeakRef's one record, kept for the holder's life.
class QXWeakRef : public TaggedInherit<QXWeakRef, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "WeakRef";
  explicit QXWeakRef(QXObjectBase* target) : record(NewRecord(target)) { GCWriteBarrier(this, record); }
  void Trace(GCHeap& heap) override { heap.MarkObject(record); }
  CWeakRef* const record;
};

template <class Storage>
Storage* StorageOf(ztval self, const char* slot) {
  QXObjectBase* object = ValueAsObject(self);
  JS_RequireInternalSlot(object, Key(slot));
  Storage* storage = TaggedCast<Storage, NativeStep::ExactTag>(object);
  if (!storage) RaiseTypeError();
  return storage;
}

QXWeakMap* WeakMapOf(ztval self) { return StorageOf<QXWeakMap>(self, "[[WeakMapData]]"); }
QXWeakSet* WeakSetOf(ztval self) { return StorageOf<QXWeakSet>(self, "[[WeakSetData]]"); }

// ---- WeakMap

ztval WeakMapGet(This self, ArgOrUndefined key) {
  QXWeakMap* map = WeakMapOf(self.value);
  QXObjectBase* object = ValueAsObject(key);
  return object ? map->entries.Get(object) : kUndefinedValue;
}

bool WeakMapHas(This self, ArgOrUndefined key) {
  QXWeakMap* map = WeakMapOf(self.value);
  QXObjectBase* object = ValueAsObject(key);
  return object && map->entries.Has(object);
}

bool WeakMapDelete(This self, ArgOrUndefined key) {
  QXWeakMap* map = WeakMapOf(self.value);
  QXObjectBase* object = ValueAsObject(key);
  return object && map->entries.Delete(object);
}

ztval WeakMapSet(This self, ArgOrUndefined key, ArgOrUndefined value) {
  JS_RequireInternalSlot(ValueAsObject(self.value), Key("[[WeakMapData]]"));
  QXObjectBase* object = ValueAsObject(key);
  if (!object) ThrowTypeError("ES2020 - 23.3.3.5 - 4");
  QXWeakMap* map = WeakMapOf(self.value);
  map->entries.Set(map, object, value);
  return self.value;
}

// ---- WeakSet

bool WeakSetHas(This self, ArgOrUndefined value) {
  QXWeakSet* set = WeakSetOf(self.value);
  QXObjectBase* object = ValueAsObject(value);
  return object && set->entries.Has(object);
}

bool WeakSetDelete(This self, ArgOrUndefined value) {
  QXWeakSet* set = WeakSetOf(self.value);
  QXObjectBase* object = ValueAsObject(value);
  return object && set->entries.Delete(object);
}

ztval WeakSetAdd(This self, ArgOrUndefined value) {
  JS_RequireInternalSlot(ValueAsObject(self.value), Key("[[WeakSetData]]"));
  QXObjectBase* object = ValueAsObject(value);
  if (!object) ThrowTypeError("ES2020 - 23.4.3.1 - 3");
  QXWeakSet* set = WeakSetOf(self.value);
  if (!set->entries.Has(object)) set->entries.Set(set, object, kUndefinedValue);
  return self.value;
}

// ---- WeakRef

ztval WeakRefDeref(This self) {
  const KeyId slot = Key("[[Target]]");
  QXObjectBase* object = ValueAsObject(self.value);
  JS_RequireInternalSlot(object, slot);
  JS_RequireInternalSlot(RequireObject(object->GetOwnValue(slot)), slot);
  QXWeakRef* holder = TaggedCast<QXWeakRef, NativeStep::ExactTag>(object);
  if (!holder) RaiseTypeError();
  QXObjectBase* target = holder->record->target();
  return target ? MakeObjectValue(target) : kUndefinedValue;
}

// ---- Constructors

QXObjectBase* Prototype(const char* name) {
  return ValueAsObject(GetGlobalObject()->GetOwnValue(Key(name)));
}

QXObjectBase* NewCollection(QXObjectBase* constructor, const char* prototype, TracedGCBase* storage,
                            const char* slot) {
  QXObjectBase* object = JS_OrdinaryCreateFromConstructor(constructor, Prototype(prototype));
  object->SetNativeObject(storage);
  object->SetOwnValue(Key(slot), MakeObjectValue(object));
  return object;
}

ztval WeakMapCall(ArgOrUndefined) { ThrowReferenceError("ES2020 - 23.3.1 - p4"); }

ztval WeakMapConstruct(QXObjectBase* constructor, QXObjectBase*, int32_t argc, const ztval* argv) {
  QXObjectBase* map = NewCollection(constructor, "[[WeakMap]]", new QXWeakMap(), "[[WeakMapData]]");
  const ztval iterable = GetArgOrUndefined(argc, argv, 0);
  if (iterable == kUndefinedValue || iterable == kNullValue) return MakeObjectValue(map);
  const ztval result = JS_AddEntriesFromIterable(map, iterable, JS_GetByName(map, "set"));
  if (IsAbruptCompletionValue(result)) ThrowValue(ValueAsObject(result)->GetOwnValue(Key("[[Value]]")));
  return MakeObjectValue(map);
}

ztval WeakSetCall(ArgOrUndefined iterable) {
  try {
    JS_ToObject(iterable);
  } catch (const ZTScriptException&) {
    RaiseArgumentError("invoke", "iterable");
  }
  ThrowReferenceError("ES2020 - 23.4.1 - p4");
}

ztval WeakSetConstruct(QXObjectBase* constructor, QXObjectBase*, int32_t argc, const ztval* argv) {
  QXObjectBase* set = NewCollection(constructor, "[[WeakSet]]", new QXWeakSet(), "[[WeakSetData]]");
  const ztval self = MakeObjectValue(set);
  const ztval iterable = GetArgOrUndefined(argc, argv, 0);
  if (iterable == kUndefinedValue || iterable == kNullValue) return self;
  const ztval adder = JS_GetByName(set, "add");
  if (!JS_IsCallable(adder)) ThrowReferenceError("ES2020 - 23.4.1.1 - 6");
  QXObjectBase* record = JS_GetIterator(MakeObjectValue(RequireObject(iterable)), IteratorHint::Sync);
  for (ztval next; (next = JS_IteratorStep(record)) != MakeBoolValue(false);) {
    const ztval value = JS_IteratorValue(next);
    try {
      JS_Call(self, adder, 1, &value);
    } catch (const ZTScriptException&) {
      const ztval error = GetThrownValue();
      const ScopedValueRoot keep(error);
      JS_IteratorClose(record, JS_ThrowCompletion(error));
      ThrowValue(error);
    }
  }
  return self;
}

ztval WeakRefCall(ArgOrUndefined) { ThrowReferenceError("ES2020 - 26.1.1 - p4"); }

ztval WeakRefConstruct(QXObjectBase*, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  if (argc != 1) ThrowTypeError("Wrong number of arguments for WeakRef constructor");
  QXObjectBase* target = ValueAsObject(argv[0]);
  if (!target) ThrowTypeError("Target for WeakRef cannot be udnefined");
  QXObjectBase* object = NewCollection(new_target, "[[WeakRef]]", new QXWeakRef(target), "[[Target]]");
  return MakeObjectValue(object);
}

// ---- The families

template <FixedString Name>
void MakePrototype() {
  if (ValueAsObject(GetGlobalObject()->GetOwnValue(Key(Name.text)))) return;
  QXObjectBase* prototype = JS_NewObject();
  MakePermanentObject(prototype);
  PublishPrototype(Name.text, prototype);
}

KeyId TagSymbol() { return GetWellKnownSymbols().to_string_tag; }
template <FixedString Text>
ztval Tag() {
  return MakeStringValueFromCString(Text.text);
}

template <FixedString Prototype, FixedString Text>
constexpr Builtin TagRow() {
  return BindConstant<Tag<Text>, "[Symbol.toStringTag]">()
      .On(GlobalNamed<Prototype>)
      .WithKey(TagSymbol)
      .WithAttributes(0x22);
}

template <FixedString Prototype>
constexpr Builtin Method(Builtin row) {
  return row.On(GlobalNamed<Prototype>).WithAttributes(0x66);
}

constexpr Builtin kWeakMapBuiltins[] = {
    TagRow<"[[WeakMap]]", "WeakMap">(),
    Method<"[[WeakMap]]">(Bind<WeakMapDelete, "delete", "key">()),
    Method<"[[WeakMap]]">(Bind<WeakMapHas, "has", "key">()),
    Method<"[[WeakMap]]">(Bind<WeakMapGet, "get", "key">()),
    Method<"[[WeakMap]]">(Bind<WeakMapSet, "set", "key", "value">()),
    Bind<WeakMapCall, "WeakMap", "iterable">()
        .Constructs(WeakMapConstruct, GlobalNamed<"[[WeakMap]]">)
        .WithAttributes(0x66),
};

constexpr Builtin kWeakSetBuiltins[] = {
    TagRow<"[[WeakSet]]", "WeakSet">(),
    Method<"[[WeakSet]]">(Bind<WeakSetDelete, "delete", "value">()),
    Method<"[[WeakSet]]">(Bind<WeakSetHas, "has", "value">()),
    Method<"[[WeakSet]]">(Bind<WeakSetAdd, "add", "value">()),
    Bind<WeakSetCall, "WeakSet", "iterable">()
        .Constructs(WeakSetConstruct, GlobalNamed<"[[WeakSet]]">)
        .WithAttributes(0x66),
};

constexpr Builtin kWeakRefBuiltins[] = {
    TagRow<"[[WeakRef]]", "WeakRef">(),
    Method<"[[WeakRef]]">(Bind<WeakRefDeref, "deref">()),
    Bind<WeakRefCall, "WeakRef", "target">().Constructs(WeakRefConstruct, GlobalNamed<"[[WeakRef]]">).WithAttributes(0x66),
};

}  // namespace

extern const BuiltinFamily kJSWeakMapFamily = {"WeakMap", FunctionLanguage::JavaScript, MakePrototype<"[[WeakMap]]">,
                                               kWeakMapBuiltins};
extern const BuiltinFamily kJSWeakSetFamily = {"WeakSet", FunctionLanguage::JavaScript, MakePrototype<"[[WeakSet]]">,
                                               kWeakSetBuiltins};
extern const BuiltinFamily kJSWeakRefFamily = {"WeakRef", FunctionLanguage::JavaScript, MakePrototype<"[[WeakRef]]">,
                                               kWeakRefBuiltins};

}  // namespace zt
