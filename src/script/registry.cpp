// The builtin registry: native function objects, the walker over families of rows, and named prototypes
// on the global object.
#include "script/registry.h"

#include <cstdio>
#include <string>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/core.h"
#include "core/error_texts.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "script/binding.h"
#include "script/error_texts.h"
#include "script/interpreter.h"

namespace zt {

// Turns table rows that describe builtins into properties on script objects. A family's set_up
// hook runs first, then DefineBuiltin handles its rows in order, then its finish hook runs.
// DefineBuiltin either builds a row's value at once or leaves a pending word in the slot, which
// MakePendingBuiltin later turns into the value; both paths share MakeRowValue. The realm supplies
// the global object and the prototypes, so it must hold them before anything here is called.
QXObjectBase* GetGlobalObject() { return GetVMRealm().global_object; }
QXObjectBase* GetObjectPrototype() { return GetVMRealm().struct_prototype; }
QXObjectBase* GetGlobalVarsObject() { return GetVMRealm().global_vars_object; }

CScriptRef* make_native_function(NativeRoutine entry, int32_t minimum_args, const char* name) {
  CScriptRef* f = NewCScriptRef(&OrdinaryObjectMethods, CodeKind::Native, reinterpret_cast<void*>(entry),
                                InvokeFunctionObject);
  // One string serves as the function's name and its "name" property (strings are immutable): start-up
  // makes thousands of these.
  QXString* const text = QXString::FromCString(name);
  f->SetName(text);
  f->set_flags(kFunctionZTL);
  f->SetPrototype(GetVMRealm().ztl_function_prototype);
  f->DefineOwnValue(GetStandardNames().length, MakeInt32Value(minimum_args), kAttrLengthOrName);
  f->DefineOwnValue(GetStandardNames().name, MakeStringValue(text), kAttrLengthOrName);
  return f;
}

// Only FunctionLanguage::Script takes the script-language path; any other value makes its function
// through CreateNativeFunctionObject.
CScriptRef* MakeNativeFunction(FunctionLanguage language, NativeRoutine entry, int32_t length, const char* name) {
  return language == FunctionLanguage::Script ? make_native_function(entry, length, name)
                                              : CreateNativeFunctionObject(entry, length, false, name);
}

namespace {

// A native function's value, or a built-in variable's accessor value, for the row.
ztval MakeRowValue(const Builtin& row, FunctionLanguage language) {
  // Whatever is not a Function is built as an accessor here, so callers must pass only the
  // Function, Accessor and IndexedAccessor kinds.
  if (row.kind == BuiltinKind::Function) {
    return MakeObjectValue(MakeNativeFunction(language, row.entry, row.length, row.FunctionName()));
  }
  const ztval value = make_accessor_property(row.entry, row.setter, row.FunctionName(),
                                             row.kind == BuiltinKind::IndexedAccessor, language);
  if (row.checks_own_index) {
    if (QXIndexedAccessor* indexed = ValueAsIndexedAccessor(value)) indexed->set_checks_own_index();
  }
  return value;
}

}  // namespace

// The pending word carries the row's address and, as its tag, the language. The row itself is not
// copied, so it must stay in memory, unmoved, until the slot is first read.
ztval MakePendingBuiltin(ztval pending) {
  return MakeRowValue(*static_cast<const Builtin*>(PendingData(pending)),
                      static_cast<FunctionLanguage>(PendingTag(pending)));
}

void DefineBuiltin(const Builtin& row, FunctionLanguage language, QXObjectBase* target) {
  // An explicit target wins over the row's own holder callback, which is then not called; with
  // neither, the row lands on the global object.
  QXObjectBase* holder = target ? target : row.holder ? row.holder() : GetGlobalObject();
  const KeyId key = row.key ? row.key() : InternName(row.name);
  // Start-up defines thousands of functions and built-in variables on the global object: on an object of
  // many keys (a dictionary shape, which no property cache keeps) the value is made when the slot is first
  // read. The key, its attributes and its place in the key order are the same either way.
  const bool made_on_read = row.kind == BuiltinKind::Function || row.kind == BuiltinKind::Accessor ||
                            row.kind == BuiltinKind::IndexedAccessor;
  // Constructor and Constant rows are never left pending: a constructor also has to link itself to
  // its prototype object, and a constant is computed at registration.
  if (made_on_read && holder->shape()->IsDictionary()) {
    // Alignment of 8 keeps the three low bits of a row's address zero; the build stops if Builtin
    // ever loses that.
    static_assert(alignof(Builtin) >= 8);
    holder->DefineOwnValue(key, MakePendingWord(&row, static_cast<uint8_t>(language)), row.attributes);
    return;
  }
  ztval value = kUndefinedValue;
  switch (row.kind) {
    case BuiltinKind::Function:
      value = MakeRowValue(row, language);
      break;
    case BuiltinKind::Constructor: {
      CScriptRef* constructor = MakeNativeFunction(language, row.entry, row.length, row.FunctionName());
      constructor->set_construct_hook(row.construct);
      // Links the pair both ways, so that each is reachable from the other; a row without a
      // prototype callback gets neither property.
      if (row.prototype) {
        QXObjectBase* prototype = row.prototype();
        prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(constructor), kAttrMethod);
        constructor->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrPrototype);
      }
      value = MakeObjectValue(constructor);
      break;
    }
    case BuiltinKind::Accessor:
    case BuiltinKind::IndexedAccessor:
      value = MakeRowValue(row, language);
      break;
    case BuiltinKind::Constant:
      // The entry runs once, now, with undefined values, a zero and a null pointer, so a
      // constant's routine must not read arguments. Its result is stored as a plain value.
      value = row.entry(kUndefinedValue, kUndefinedValue, 0, nullptr);
      break;
  }
  holder->DefineOwnValue(key, value, row.attributes);
}

void RegisterBuiltinFamily(const BuiltinFamily& family) {
  // Running set_up before the rows lets it create the objects that their holder and prototype
  // callbacks return. By the time finish runs every key is defined, though slots on a
  // dictionary-shaped holder may still be pending.
  if (family.set_up) family.set_up();
  for (const Builtin& row : family.builtins) DefineBuiltin(row, family.language);
  if (family.finish) family.finish();
}

void RegisterBuiltinFamilies(std::span<const BuiltinFamily> families) {
  for (const BuiltinFamily& family : families) RegisterBuiltinFamily(family);
}

ztval make_accessor_property(NativeRoutine getter, NativeRoutine setter, const char* name, bool indexed,
                             FunctionLanguage language) {
  // Holds the prefix, the name and the terminator: "get " takes 4 bytes and the terminator 1, so
  // snprintf cuts a name after 123 characters. A null getter or setter leaves that half of the
  // accessor null.
  char buffer[128];
  CScriptRef* get = nullptr;
  CScriptRef* set = nullptr;
  if (getter) {
    std::snprintf(buffer, sizeof buffer, "get %s", name);
    get = MakeNativeFunction(language, getter, 0, buffer);
  }
  if (setter) {
    std::snprintf(buffer, sizeof buffer, "set %s", name);
    set = MakeNativeFunction(language, setter, 1, buffer);
  }
  TracedGCBase* accessor = indexed ? static_cast<TracedGCBase*>(new QXIndexedAccessor(get, set))
                                   : static_cast<TracedGCBase*>(new QXAccessor(get, set));
  return MakeTaggedNativeValue(accessor);
}

namespace {

// Looks only at the global object's own property, and raises a TypeError when it holds no object,
// so a parent must be defined before its children.
QXObjectBase* RequireGlobalObjectNamed(const char* name) {
  QXObjectBase* object = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)));
  if (!object) RaiseScriptError(ErrorKind::TypeError, kExpectedObject);
  return object;
}

}  // namespace

// Throws a plain string, not an error object, so that string is what a script's catch receives.
ztval CallClassAsFunction() { ThrowScriptValue(MakeStringValueFromCString("cannot call class as a function")); }

QXObjectBase* EnsurePrototypeObject(const char* name) {
  // Any object already bound to the name is returned as it is, without checking its parent.
  if (QXObjectBase* existing = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)))) return existing;
  return DefinePrototypeObject(name, 0, "Object");
}

QXObjectBase* DefinePrototypeObject(const char* name, uint8_t attributes, const char* parent_name) {
  // "Object" and null both select the realm's own object prototype without a lookup, so this works
  // even before a global named "Object" exists.
  if (parent_name && std::string_view(parent_name) == "Object") parent_name = nullptr;
  QXObjectBase* parent = parent_name ? RequireGlobalObjectNamed(parent_name) : GetObjectPrototype();
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  object->SetPrototype(parent);
  GetGlobalObject()->DefineOwnValue(InternName(name), MakeObjectValue(object), attributes);
  return object;
}

}  // namespace zt
