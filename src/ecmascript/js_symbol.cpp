// Symbol, its registry, Symbol.prototype and the well-known symbols.
#include <string>

#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// The casts run only after the kind test has passed, so a non-null result can be used without a
// further check. A wrapper object gives null here, which is why ThisSymbolValue and SymbolKeyFor
// read its slot themselves.
QXSymbolBox* SymbolBoxOf(ztval v) {
  return Is(v, ValueKind::Symbol) ? static_cast<QXSymbolBox*>(static_cast<TracedGCBase*>(GetValuePointer(v)))
                                  : nullptr;
}

// The symbol itself, or the one in a wrapper's own "[[SymbolData]]".
ztval ThisSymbolValue(ztval self) {
  // A primitive passes through unchanged, while any object is replaced by what its slot holds. An
  // object without the slot, or with something other than a symbol in it, therefore fails the same
  // test as a number or a string does.
  ztval v = self;
  if (QXObjectBase* object = ValueAsObject(self)) v = object->GetOwnValue(InternName("[[SymbolData]]"));
  if (!SymbolBoxOf(v)) ThrowTypeError("SymbolData not found");
  return v;
}

// Each call interns a new symbol name as the key, so two calls with the same description give two
// different symbols. A missing argument and an explicit undefined both pass null instead of text,
// which keeps Symbol() apart from Symbol("").
ztval SymbolCall(std::optional<ztval> description) {
  if (!description || *description == kUndefinedValue) {
    return MakeNewSymbolValue(static_cast<int32_t>(InternNewSymbolName()), nullptr);
  }
  // The conversion can run script and throw. It comes before the new name is interned, so a failed
  // call creates no symbol.
  QXString* text = JS_ToString(*description);
  return MakeNewSymbolValue(static_cast<int32_t>(InternNewSymbolName()), text->c_str());
}

// A construct entry of its own lets a plain call of Symbol work while "new Symbol()" throws
// whatever its arguments are.
ztval SymbolConstruct(QXObjectBase*, QXObjectBase*, int32_t, const ztval*) {
  ThrowTypeError("cannot use Symbol as a constructor");
}

// The registry is an object held in an own slot of the Symbol constructor, so the receiver has to
// be that constructor. An object without the slot is refused by the second RequireObject.
QXObjectBase* RegistryOf(ztval self) {
  QXObjectBase* symbol = RequireObject(self);
  return RequireObject(symbol->GetOwnValue(InternName("[[SymbolInternalShared]]")));
}

// The registry maps the interned text to the symbol. The first Symbol.for("a") misses, makes a
// symbol and stores it under "a"; the second returns that stored value. The symbol's own key is a
// separate new name, so a property keyed by the symbol does not collide with the property "a".
ztval SymbolFor(This self, ArgOrUndefined key_text) {
  QXString* text = JS_ToString(key_text);
  const KeyId key = InternName(text->view());
  QXObjectBase* registry = RegistryOf(self.value);
  const ztval found = registry->GetOwnValue(key);
  if (found != kUnsetValue) return found;
  const ztval symbol = MakeNewSymbolValue(static_cast<int32_t>(InternNewSymbolName()), text->c_str());
  registry->SetOwnValue(key, symbol);
  return symbol;
}

// The registry key of a registered symbol, given itself or in its wrapper; undefined for any other
// symbol or object, the Error "expected object" for other primitives.
ztval SymbolKeyFor(This self, ArgOrUndefined argument) {
  // An object that is no symbol wrapper does not throw here: its slot value yields no box, and the
  // next test turns that into undefined.
  const ztval symbol = SymbolBoxOf(argument) ? argument.value
                                             : RequireObject(argument)->GetOwnValue(InternName("[[SymbolData]]"));
  QXSymbolBox* box = SymbolBoxOf(symbol);
  if (!box || box->no_description) return kUndefinedValue;
  // SymbolFor interns the text before it stores anything, so a description with no existing name
  // cannot have been registered.
  const auto key = FindName(box->description);
  // A matching description proves nothing by itself. After Symbol.for("a"), a separate Symbol("a")
  // finds the same registry entry, but the entry holds another symbol, so the result is undefined.
  if (!key || RegistryOf(self.value)->GetOwnValue(*key) != symbol) return kUndefinedValue;
  return MakeStringValueFromView(box->description.data(), box->description.size());
}

// The no_description flag is not consulted, so a symbol without a description still gives a string
// here, whereas SymbolDescription gives undefined for it.
ztval SymbolToString(This self) {
  QXSymbolBox* box = SymbolBoxOf(ThisSymbolValue(self.value));
  return MakeStringValueFromStdString("Symbol(" + box->description + ")");
}

// Serves both "valueOf" and the toPrimitive row. The hint is ignored, since a symbol has just one
// primitive form.
ztval SymbolValueOf(This self) { return ThisSymbolValue(self.value); }

ztval SymbolDescription(This self) {
  QXSymbolBox* box = SymbolBoxOf(ThisSymbolValue(self.value));
  if (box->no_description) return kUndefinedValue;
  return MakeStringValueFromView(box->description.data(), box->description.size());
}

// The well-known symbols: the property of Symbol and the key each one fills.
struct WellKnownSymbol {
  const char* name;
  // A member pointer lets the one table drive both the writing of the keys in MakeSymbolPrototype
  // and their reading in FinishSymbol.
  KeyId WellKnownSymbols::*key;
};
// The name is used twice: the row "iterator" makes the property Symbol.iterator and the
// description "Symbol.iterator". A new row needs its own KeyId field, because two rows on one
// field would overwrite each other's key.
constexpr WellKnownSymbol kWellKnownSymbols[] = {
    {"iterator", &WellKnownSymbols::iterator},
    {"asyncIterator", &WellKnownSymbols::async_iterator},
    {"hasInstance", &WellKnownSymbols::has_instance},
    {"isConcatSpreadable", &WellKnownSymbols::is_concat_spreadable},
    {"match", &WellKnownSymbols::match},
    {"matchAll", &WellKnownSymbols::match_all},
    {"replace", &WellKnownSymbols::replace},
    {"search", &WellKnownSymbols::search},
    {"species", &WellKnownSymbols::species},
    {"split", &WellKnownSymbols::split},
    {"toPrimitive", &WellKnownSymbols::to_primitive},
    {"toStringTag", &WellKnownSymbols::to_string_tag},
    {"unscopables", &WellKnownSymbols::unscopables},
};

// These are callables, not pointers, so the constexpr table below can name objects that come into
// being at startup.
constexpr auto SymbolPrototype = RealmObject<&VMRealm::symbol_prototype>;
constexpr auto SymbolConstructor = GlobalNamed<"Symbol">;

// The prototype and the well-known symbols' keys, which the prototype's rows use.
void MakeSymbolPrototype() {
  QXObjectBase* prototype = JS_NewObject();
  MakePermanentObject(prototype);
  GetVMRealm().symbol_prototype = prototype;
  WellKnownSymbols& keys = GetWellKnownSymbolKeys();
  // The keys have to exist before the rows are installed, because ToPrimitiveKey reads one of
  // them. The symbol values wait for FinishSymbol, which needs the constructor to put them on.
  for (const WellKnownSymbol& w : kWellKnownSymbols) keys.*w.key = InternNewSymbolName();
}

// The registry of Symbol.for, the well-known symbols on Symbol and the prototype's tag.
void FinishSymbol() {
  QXObjectBase* symbol = SymbolConstructor();
  // Symbol.for and Symbol.keyFor both go through this slot and fail until it is set.
  symbol->DefineOwnValue(InternName("[[SymbolInternalShared]]"), MakeObjectValue(JS_NewObject()), kAttrPrototype);
  const WellKnownSymbols& keys = GetWellKnownSymbols();
  // The values wrap the keys made earlier instead of interning new ones. With a fresh key,
  // script's Symbol.toPrimitive would not find the method installed under ToPrimitiveKey.
  for (const WellKnownSymbol& w : kWellKnownSymbols) {
    const std::string description = std::string("Symbol.") + w.name;
    symbol->DefineOwnValue(InternName(w.name),
                           MakeNewSymbolValue(static_cast<int32_t>(keys.*w.key), description.c_str()), 0);
  }
  SymbolPrototype()->DefineOwnValue(keys.to_string_tag, MakeStringValueFromCString("Symbol"), kAttrLengthOrName);
}

// The key is made at run time, so the constexpr table holds this function in place of the key
// itself.
KeyId ToPrimitiveKey() { return GetWellKnownSymbols().to_primitive; }

// In the toPrimitive row the bracketed text is a name, and the property key comes from WithKey.
// The length is given explicitly because SymbolValueOf takes no argument from which a length of 1
// could follow.
constexpr Builtin kSymbolBuiltins[] = {
    Bind<SymbolCall, "Symbol", "description">().Constructs(SymbolConstruct, SymbolPrototype).WithAttributes(kAttrMethod),
    Bind<SymbolFor, "for", "key">().On(SymbolConstructor).WithAttributes(kAttrMethod),
    Bind<SymbolKeyFor, "keyFor", "sym">().On(SymbolConstructor).WithAttributes(kAttrMethod),
    Bind<SymbolToString, "toString">().On(SymbolPrototype).WithAttributes(kAttrMethod),
    Bind<SymbolValueOf, "valueOf">().On(SymbolPrototype).WithAttributes(kAttrMethod),
    BindAccessor<SymbolDescription, nullptr, "description">().On(SymbolPrototype).WithAttributes(kAttrLengthOrName),
    Bind<SymbolValueOf, "[Symbol.toPrimitive]", "hint">()
        .On(SymbolPrototype)
        .WithKey(ToPrimitiveKey)
        .WithLength(1)
        .WithAttributes(kAttrLengthOrName),
};

}  // namespace

// The order is prototype and keys, then the rows, then the finishing step that uses the
// constructor the first row made.
extern const BuiltinFamily kJSSymbolFamily = {"Symbol", FunctionLanguage::JavaScript, MakeSymbolPrototype,
                                              kSymbolBuiltins, FinishSymbol};

}  // namespace zt
