// Symbol, its registry, Symbol.prototype and the well-known symbols.
#include <string>

#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_realm.h"

namespace zt {

namespace {

QXSymbolBox* SymbolBoxOf(ztval v) {
  return Is(v, ValueKind::Symbol) ? static_cast<QXSymbolBox*>(static_cast<TracedGCBase*>(GetValuePointer(v)))
                                  : nullptr;
}

// The symbol itself, or the one in a wrapper's own "[[SymbolData]]".
ztval ThisSymbolValue(ztval self) {
  ztval v = self;
  if (QXObjectBase* object = ValueAsObject(self)) v = object->GetOwnValue(InternName("[[SymbolData]]"));
  if (!SymbolBoxOf(v)) ThrowTypeError("SymbolData not found");
  return v;
}

ztval SymbolCall(ztval, ztval, int32_t argc, const ztval* argv) {
  const ztval description = ArgOrUndefined(argc, argv, 0);
  if (description == kUndefinedValue) return MakeNewSymbolValue(static_cast<int32_t>(InternNewSymbolName()), nullptr);
  QXString* text = JS_ToString(description);
  return MakeNewSymbolValue(static_cast<int32_t>(InternNewSymbolName()), text->c_str());
}

ztval SymbolConstruct(QXObjectBase*, QXObjectBase*, int32_t, const ztval*) {
  ThrowTypeError("cannot use Symbol as a constructor");
}

QXObjectBase* RegistryOf(ztval self) {
  QXObjectBase* symbol = RequireObject(self);
  return RequireObject(symbol->GetOwnValue(InternName("[[SymbolInternalShared]]")));
}

ztval SymbolFor(ztval self, ztval, int32_t argc, const ztval* argv) {
  QXString* text = JS_ToString(ArgOrUndefined(argc, argv, 0));
  const KeyId key = InternName(text->view());
  QXObjectBase* registry = RegistryOf(self);
  const ztval found = registry->GetOwnValue(key);
  if (found != kUnsetValue) return found;
  const ztval symbol = MakeNewSymbolValue(static_cast<int32_t>(InternNewSymbolName()), text->c_str());
  registry->SetOwnValue(key, symbol);
  return symbol;
}

// The registry key of a registered symbol given in its wrapper; undefined for any other object.
ztval SymbolKeyFor(ztval self, ztval, int32_t argc, const ztval* argv) {
  QXObjectBase* object = RequireObject(ArgOrUndefined(argc, argv, 0));
  const ztval symbol = object->GetOwnValue(InternName("[[SymbolData]]"));
  QXSymbolBox* box = SymbolBoxOf(symbol);
  if (!box || box->no_description) return kUndefinedValue;
  const auto key = FindName(box->description);
  if (!key || RegistryOf(self)->GetOwnValue(*key) != symbol) return kUndefinedValue;
  return MakeStringValueFromView(box->description.data(), box->description.size());
}

ztval SymbolToString(ztval self, ztval, int32_t, const ztval*) {
  QXSymbolBox* box = SymbolBoxOf(ThisSymbolValue(self));
  return MakeStringValueFromStdString("Symbol(" + box->description + ")");
}

ztval SymbolValueOf(ztval self, ztval, int32_t, const ztval*) { return ThisSymbolValue(self); }

ztval SymbolDescription(ztval self, ztval, int32_t, const ztval*) {
  QXSymbolBox* box = SymbolBoxOf(ThisSymbolValue(self));
  if (box->no_description) return kUndefinedValue;
  return MakeStringValueFromView(box->description.data(), box->description.size());
}

}  // namespace

void InitJSSymbol() {
  VMRealm& realm = GetVMRealm();
  QXObjectBase* prototype = JS_NewObject();
  MakePermanentObject(prototype);
  realm.symbol_prototype = prototype;

  CScriptRef* symbol = CreateNativeFunctionObject(SymbolCall, 0, true, "Symbol");
  symbol->set_construct_hook(SymbolConstruct);
  prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(symbol), kAttrMethod);
  symbol->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrPrototype);
  DefineESMethod(symbol, InternName("for"), SymbolFor, 1, "for", kAttrMethod);
  DefineESMethod(symbol, InternName("keyFor"), SymbolKeyFor, 1, "keyFor", kAttrMethod);
  symbol->DefineOwnValue(InternName("[[SymbolInternalShared]]"), MakeObjectValue(JS_NewObject()), kAttrPrototype);

  WellKnownSymbols& keys = GetWellKnownSymbolKeys();
  const struct {
    const char* name;
    KeyId* key;
  } well_known[] = {
      {"iterator", &keys.iterator},   {"asyncIterator", &keys.async_iterator},
      {"hasInstance", &keys.has_instance}, {"isConcatSpreadable", &keys.is_concat_spreadable},
      {"match", &keys.match},         {"matchAll", &keys.match_all},
      {"replace", &keys.replace},     {"search", &keys.search},
      {"species", &keys.species},     {"split", &keys.split},
      {"toPrimitive", &keys.to_primitive}, {"toStringTag", &keys.to_string_tag},
      {"unscopables", &keys.unscopables},
  };
  for (const auto& w : well_known) {
    *w.key = InternNewSymbolName();
    const std::string description = std::string("Symbol.") + w.name;
    symbol->DefineOwnValue(InternName(w.name), MakeNewSymbolValue(static_cast<int32_t>(*w.key), description.c_str()),
                           0);
  }

  DefineESMethod(prototype, InternName("toString"), SymbolToString, 0, "toString", kAttrMethod);
  DefineESMethod(prototype, InternName("valueOf"), SymbolValueOf, 0, "valueOf", kAttrMethod);
  DefineESAccessor(prototype, InternName("description"), SymbolDescription, nullptr, "description",
                   kAttrLengthOrName);
  prototype->DefineOwnValue(keys.to_string_tag, MakeStringValueFromCString("Symbol"), kAttrLengthOrName);
  DefineESMethod(prototype, keys.to_primitive, SymbolValueOf, 1, "[Symbol.toPrimitive]", kAttrLengthOrName);
  realm.global_object->DefineOwnValue(InternName("Symbol"), MakeObjectValue(symbol), kAttrMethod);
}

}  // namespace zt
