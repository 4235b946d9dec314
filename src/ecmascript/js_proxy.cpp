// Proxy: the eleven internal methods of proxy objects, each forwarding to its handler's trap or, when the
// handler has none, to the target; the call and construct routines; the checks that keep a trap's answer
// consistent with what the target allows; Proxy and Proxy.revocable.
#include <string_view>
#include <vector>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/proxy_object.h"
#include "core/script_errors.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

// The error texts cite a section and step of the ECMAScript specification. TrapCall throws the one
// its caller hands over when the proxy no longer has both a handler and a target.
constexpr std::string_view kRevokedGetPrototype = "ES2020 - 9.5.1 - 2";
constexpr std::string_view kRevokedIsExtensible = "ES2020 - 9.5.3 - 2";
constexpr std::string_view kRevokedPreventExtensions = "ES2020 - 9.5.4 - 2";
constexpr std::string_view kRevokedGetOwnProperty = "ES2020 - 9.5.5 - 3";
constexpr std::string_view kRevoked = "ES2020 - 9.5.10 - 3";

// Reads the value bit alone, so a clear bit may mean "false" or "not given". Where that difference
// matters, as in a definition, pair it with HasConfigurableField, which tests the presence bit
// four places higher.
bool IsConfigurable(const PropertySlot& slot) { return (slot.attributes & kAttrConfigurable) != 0; }
bool IsWritable(const PropertySlot& slot) { return (slot.attributes & kAttrWritable) != 0; }
// The descriptor says something about configurable (its presence bit) / writable.
bool HasConfigurableField(const PropertySlot& slot) { return (slot.attributes & (kAttrConfigurable << 4)) != 0; }
bool HasWritableField(const PropertySlot& slot) { return (slot.attributes & (kAttrWritable << 4)) != 0; }

ztval KeyValue(KeyId key) { return GetNameStringValue(key); }

// The descriptor as an object holding only the fields it gives: a definition may leave any of them out.
ztval DescriptorObject(const PropertySlot& descriptor) {
  // A copy, because absent is cleared before PresenceOf reads the descriptor and the caller's one
  // is const.
  PropertySlot desc = descriptor;
  desc.absent = false;
  const uint8_t presence = PresenceOf(desc);
  QXObjectBase* object = JS_NewObject();
  const auto field = [object](const char* name, ztval value) {
    JS_CreateDataProperty(object, InternName(name), value);
  };
  if (presence & kPresenceValue) field("value", desc.value);
  // Presence and value are separate bits: with the presence bit set and the value bit clear the
  // trap sees writable: false, while with the presence bit clear it sees no writable field at all.
  if (desc.attributes & (kAttrWritable << 4)) field("writable", MakeBoolValue(desc.attributes & kAttrWritable));
  // Both halves of an accessor travel in one value. A half that is given but empty becomes an
  // explicit undefined, which a trap can tell apart from a missing get or set field.
  if (presence & (kPresenceGet | kPresenceSet)) {
    const QXAccessor* accessor = ValueAsAccessor(desc.value);
    const CScriptRef* getter = accessor ? accessor->getter() : nullptr;
    const CScriptRef* setter = accessor ? accessor->setter() : nullptr;
    if (presence & kPresenceGet) field("get", getter ? MakeObjectValue(const_cast<CScriptRef*>(getter)) : kUndefinedValue);
    if (presence & kPresenceSet) field("set", setter ? MakeObjectValue(const_cast<CScriptRef*>(setter)) : kUndefinedValue);
  }
  if (desc.attributes & (kAttrEnumerable << 4)) field("enumerable", MakeBoolValue(desc.attributes & kAttrEnumerable));
  if (desc.attributes & (kAttrConfigurable << 4)) {
    field("configurable", MakeBoolValue(desc.attributes & kAttrConfigurable));
  }
  return MakeObjectValue(object);
}

// What every trap routine reads first: the handler and target (rooted for the routine, since a trap may
// revoke the proxy and drop them) and the trap, undefined when the handler has none.
class TrapCall {
 public:
  // The initializers run in the order the members are declared, so both values are read and rooted
  // before the body does anything that could run script. Keep the roots declared after the values
  // they hold.
  TrapCall(QXObjectBase* proxy, const char* trap_name, std::string_view revoked_text)
      : handler_value_(proxy->GetOwnValue(ProxyHandlerKey())),
        target_value_(proxy->GetOwnValue(ProxyTargetKey())),
        keep_handler_(handler_value_),
        keep_target_(target_value_) {
    // A proxy may have another proxy as its target or handler, so one operation can nest native
    // calls as deep as that chain; the stack is checked again at each level.
    CheckNativeStack();
    handler_ = ValueAsObject(handler_value_);
    target_ = ValueAsObject(target_value_);
    // Revoking stores null in both slots, which yields no object here. This must come before the
    // trap lookup, which needs a handler, and it makes a revoked proxy throw even for operations
    // that have no trap.
    if (!handler_ || !target_) ThrowTypeError(revoked_text);
    // Looked up afresh for each operation, so a trap added to or removed from the handler counts
    // from the next operation on. The lookup can itself run script, for instance a getter on the
    // handler.
    trap_ = JS_GetMethod(handler_value_, InternName(trap_name));
  }
  TrapCall(const TrapCall&) = delete;
  TrapCall& operator=(const TrapCall&) = delete;

  bool has_trap() const { return trap_ != kUndefinedValue; }
  QXObjectBase* target() const { return target_; }
  ztval target_value() const { return target_value_; }
  // Calls the trap with this = the handler; the target goes first.
  ztval Call(std::initializer_list<ztval> rest) const {
    // For a property read the list passed in is key and receiver, so the trap is called with
    // target, key, receiver: three arguments.
    std::vector<ztval> args;
    args.reserve(rest.size() + 1);
    args.push_back(target_value_);
    args.insert(args.end(), rest.begin(), rest.end());
    // The trap may delete itself from the handler while it runs, so the handler alone can't be
    // relied on to keep it alive.
    const ScopedValueRoot keep_trap(trap_);
    return JS_Call(handler_value_, trap_, static_cast<int32_t>(args.size()), args.data());
  }
  // Uses script truthiness: a trap that returns 1 says yes, and one that ends without a return
  // statement gives undefined and says no.
  bool CallForBool(std::initializer_list<ztval> rest) const { return JS_ToBoolean(Call(rest)); }

 private:
  ztval handler_value_;
  ztval target_value_;
  ScopedValueRoot keep_handler_;
  ScopedValueRoot keep_target_;
  QXObjectBase* handler_ = nullptr;
  QXObjectBase* target_ = nullptr;
  ztval trap_ = kUndefinedValue;
};

// ---- The internal methods

ztval ProxyGetPrototypeOf(QXObjectBase* proxy) {
  const TrapCall t(proxy, "getPrototypeOf", kRevokedGetPrototype);
  if (!t.has_trap()) return t.target()->GetPrototypeOf();
  const ztval result = t.Call({});
  // Null is a legal answer, meaning no prototype; other primitives, undefined included, are
  // refused.
  if (!IsObjectValue(result) && result != kNullValue) ThrowTypeError("ES2020 - 9.5.1 - 8");
  // While the target can still be extended its prototype may change, so the trap may report any
  // object or null. Once it can't, the answer must be the target's real prototype.
  if (t.target()->IsExtensible()) return result;
  if (!JS_SameValue(result, t.target()->GetPrototypeOf())) ThrowTypeError("ES2020 - 9.5.1 - 12");
  return result;
}

bool ProxySetPrototypeOf(QXObjectBase* proxy, ztval prototype) {
  const TrapCall t(proxy, "setPrototypeOf", kRevokedGetPrototype);
  if (!t.has_trap()) return t.target()->SetPrototypeOf(prototype);
  // A refusal is passed on without looking at the target; only a claim of success has to be proved
  // against it.
  if (!t.CallForBool({prototype})) return false;
  if (t.target()->IsExtensible()) return true;
  if (!JS_SameValue(prototype, t.target()->GetPrototypeOf())) ThrowTypeError("ES2020 - 9.5.2 - 13");
  return true;
}

bool ProxyIsExtensible(QXObjectBase* proxy) {
  const TrapCall t(proxy, "isExtensible", kRevokedIsExtensible);
  if (!t.has_trap()) return t.target()->IsExtensible();
  const bool result = t.CallForBool({});
  // The trap has no freedom here: its answer must match the target in both directions, and it's
  // compared with the target's state after the trap has run.
  if (result != t.target()->IsExtensible()) ThrowTypeError("ES2020 - 9.5.3 - 9");
  return result;
}

bool ProxyPreventExtensions(QXObjectBase* proxy) {
  const TrapCall t(proxy, "preventExtensions", kRevokedPreventExtensions);
  if (!t.has_trap()) return t.target()->PreventExtensions();
  if (!t.CallForBool({})) return false;
  // Answering true is not enough: by the time the trap returns, the target itself must have become
  // non-extensible.
  if (t.target()->IsExtensible()) ThrowTypeError("ES2020 - 9.5.4 - 8.b");
  return true;
}

void ProxyGetOwnProperty(PropertySlot* out, QXObjectBase* proxy, KeyId key, PropertyLookupCache*) {
  const TrapCall t(proxy, "getOwnPropertyDescriptor", kRevokedGetOwnProperty);
  if (!t.has_trap()) {
    *out = t.target()->GetOwnProperty(key);
    return;
  }
  const ztval result = t.Call({KeyValue(key)});
  if (!IsObjectValue(result) && result != kUndefinedValue) ThrowTypeError("ES2020 - 9.5.5 - 9");
  const ScopedValueRoot keep(result);
  // Read after the trap, which may have changed the target; the checks below hold against the
  // state it left behind.
  const PropertySlot target_desc = t.target()->GetOwnProperty(key);
  if (result == kUndefinedValue) {
    // The trap may deny a property that exists on the target only if that property is configurable
    // and the target is extensible. Denying one that doesn't exist needs no check.
    if (!target_desc.absent) {
      if (!IsConfigurable(target_desc)) ThrowTypeError("ES2020 - 9.5.5 - 11.b");
      if (!t.target()->IsExtensible()) ThrowTypeError("ES2020 - 9.5.5 - 11.d");
    }
    *out = PropertySlot{};
    return;
  }
  PropertySlot result_desc;
  JS_ToPropertyDescriptor(result_desc, result);
  result_desc.absent = false;
  // A property may be reported as non-configurable only if the target has it and it is
  // non-configurable there too. Reporting configurable: false for a property the target could
  // still delete throws.
  if (!IsConfigurable(result_desc)) {
    if (target_desc.absent || IsConfigurable(target_desc)) ThrowTypeError("ES2020 - 9.5.5 - 17.a.i");
    // Likewise, a property reported as fixed and read-only must not still be writable on the
    // target.
    if (HasWritableField(result_desc) && !IsWritable(result_desc) && IsWritable(target_desc)) {
      ThrowTypeError("ES2020 - 9.5.5 - 17.b.i");
    }
  }
  *out = result_desc;
}

bool ProxyDefineOwnProperty(QXObjectBase* proxy, KeyId key, const PropertySlot& descriptor) {
  const TrapCall t(proxy, "defineProperty", kRevoked);
  if (!t.has_trap()) return t.target()->DefineOwnProperty(key, descriptor);
  const ztval desc_object = DescriptorObject(descriptor);
  const ScopedValueRoot keep(desc_object);
  if (!t.CallForBool({KeyValue(key), desc_object})) return false;
  // True only when the definition explicitly asks for configurable: false. A definition holding
  // just a value gives false here, although its configurable bit may be clear.
  const bool setting_config_false = HasConfigurableField(descriptor) && !IsConfigurable(descriptor);
  const PropertySlot target_desc = t.target()->GetOwnProperty(key);
  // The trap claimed success but the target has no such property. That is tolerated only if the
  // target could still gain it and the definition didn't promise a permanent property.
  if (target_desc.absent) {
    if (!t.target()->IsExtensible()) ThrowTypeError("ES2020 - 9.5.6 - 15.a");
    if (setting_config_false) ThrowTypeError("ES2020 - 9.5.6 - 15.b");
    return true;
  }
  if (setting_config_false && IsConfigurable(target_desc)) ThrowTypeError("ES2020 - 9.5.6 - 16.b");
  PropertySlot target_copy = target_desc;
  // Catches a trap that accepts writable: false for a non-configurable data property while leaving
  // the target's property writable.
  if (IsDataDescriptor(target_copy) && !IsConfigurable(target_desc) && IsWritable(target_desc) &&
      HasWritableField(descriptor) && !IsWritable(descriptor)) {
    ThrowTypeError("ES2020 - 9.5.6 - 16.c.i");
  }
  return true;
}

bool ProxyHasProperty(QXObjectBase* proxy, KeyId key) {
  const TrapCall t(proxy, "has", kRevokedGetPrototype);
  if (!t.has_trap()) return t.target()->HasProperty(key);
  // Claiming that a property exists is not checked; only a denial is. The checks look at the
  // target's own property, so an inherited one can be hidden freely.
  if (t.CallForBool({KeyValue(key)})) return true;
  const PropertySlot target_desc = t.target()->GetOwnProperty(key);
  if (target_desc.absent) return false;
  if (!IsConfigurable(target_desc)) ThrowTypeError("ES2020 - 9.5.7 - 9.b.i");
  if (t.target()->IsExtensible()) return false;
  ThrowTypeError("ES2020 - 9.5.7 - 9.b.iii");
}

// A non-configurable data property that is not writable fixes the value; a non-configurable accessor
// without a getter fixes undefined.
ztval ProxyGet(QXObjectBase* proxy, KeyId key, QXObjectBase* receiver, PropertyLookupCache*) {
  const TrapCall t(proxy, "get", kRevoked);
  if (!t.has_trap()) return t.target()->GetWithReceiver(key, receiver);
  const ztval result = t.Call({KeyValue(key), MakeObjectValue(receiver)});
  const ScopedValueRoot keep(result);
  PropertySlot target_desc = t.target()->GetOwnProperty(key);
  if (target_desc.absent || IsConfigurable(target_desc)) return result;
  // SameValue rather than script equality: a fixed NaN may be reported as NaN, but a fixed +0 may
  // not be reported as -0.
  if (IsDataDescriptor(target_desc) && !IsWritable(target_desc) && !JS_SameValue(result, target_desc.value)) {
    ThrowTypeError("ES2020 - 9.5.9 - 11 - a.i");
  }
  if (IsAccessorDescriptor(target_desc)) {
    const QXAccessor* accessor = ValueAsAccessor(target_desc.value);
    if ((!accessor || !accessor->getter()) && result != kUndefinedValue) ThrowTypeError("ES2020 - 9.5.9 - 11 - b.i");
  }
  return result;
}

bool ProxySet(QXObjectBase* proxy, ztval value, KeyId key, QXObjectBase* receiver, PropertyLookupCache*) {
  const TrapCall t(proxy, "set", kRevoked);
  if (!t.has_trap()) return t.target()->SetWithReceiver(key, value, receiver);
  if (!t.CallForBool({KeyValue(key), value, MakeObjectValue(receiver)})) return false;
  PropertySlot target_desc = t.target()->GetOwnProperty(key);
  if (target_desc.absent || IsConfigurable(target_desc)) return true;
  // If the target's property is fixed at 5, the trap may claim to have stored 5 but not 6. A false
  // answer has already returned above without this check.
  if (IsDataDescriptor(target_desc) && !IsWritable(target_desc) && !JS_SameValue(value, target_desc.value)) {
    ThrowTypeError("ES2020 - 9.5.9 - 11 - a.i");
  }
  if (IsAccessorDescriptor(target_desc)) {
    const QXAccessor* accessor = ValueAsAccessor(target_desc.value);
    if (!accessor || !accessor->setter()) ThrowTypeError("ES2020 - 9.5.9 - 11 - b.i");
  }
  return true;
}

ztval ProxyDelete(QXObjectBase* proxy, KeyId key) {
  const TrapCall t(proxy, "deleteProperty", kRevoked);
  if (!t.has_trap()) return t.target()->Delete(key);
  if (!t.CallForBool({KeyValue(key)})) return MakeBoolValue(false);
  const PropertySlot target_desc = t.target()->GetOwnProperty(key);
  // The usual good case: the trap really removed the property, or it never existed. The checks
  // below concern a property that is still there although the trap says it was deleted.
  if (target_desc.absent) return MakeBoolValue(true);
  if (!IsConfigurable(target_desc)) ThrowTypeError("ES2020 - 9.5.10 - 12");
  if (!t.target()->IsExtensible()) ThrowTypeError("ES2020 - 9.5.10 - 14");
  return MakeBoolValue(true);
}

// Takes one key with the text of `key` out of the list; false when there is none.
bool RemoveOne(std::vector<KeyId>& keys, KeyId key) {
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    // Removes the first match only, so a key the trap listed twice stays in the list once and can
    // be seen as a leftover.
    if (*it == key) {
      keys.erase(it);
      return true;
    }
  }
  return false;
}

void ProxyOwnPropertyKeys(QXObjectBase* proxy, std::vector<KeyId>& keys) {
  const TrapCall t(proxy, "ownKeys", kRevoked);
  if (!t.has_trap()) {
    t.target()->OwnPropertyKeys(keys);
    return;
  }
  const ztval result = t.Call({});
  const ScopedValueRoot keep(result);
  std::vector<ztval> values;
  JS_CreateListFromArrayLike(values, result);
  std::vector<KeyId> trap_keys;
  trap_keys.reserve(values.size());
  // Keys are interned names: equal texts are equal ids.
  for (const ztval v : values) trap_keys.push_back(ValueToPropertyKey(v));

  const bool extensible = t.target()->IsExtensible();
  std::vector<KeyId> target_keys;
  t.target()->OwnPropertyKeys(target_keys);
  std::vector<KeyId> fixed;
  std::vector<KeyId> configurable;
  for (const KeyId k : target_keys) {
    // A key that has no own property when it is looked up goes with the configurable ones, not the
    // fixed ones.
    const PropertySlot desc = t.target()->GetOwnProperty(k);
    (!desc.absent && !IsConfigurable(desc) ? fixed : configurable).push_back(k);
  }
  // An extensible target without fixed keys puts no limit on the list, so the comparison is
  // skipped.
  if (!(extensible && fixed.empty())) {
    // Keys are crossed off a copy. With a fixed, b configurable and a non-extensible target, [b,
    // a] passes, [a] throws for the missing b, and [a, b, c] throws for the leftover c. With an
    // extensible target only a is required, so [a, c] passes.
    std::vector<KeyId> unchecked = trap_keys;
    for (const KeyId k : fixed) {
      if (!RemoveOne(unchecked, k)) ThrowTypeError("ES2020 - 9.5.11 - 19.a");
    }
    if (!extensible) {
      for (const KeyId k : configurable) {
        if (!RemoveOne(unchecked, k)) ThrowTypeError("ES2020 - 9.5.11 - 21.a");
      }
      if (!unchecked.empty()) ThrowTypeError("ES2020 - 9.5.11 - 22");
    }
  }
  // Appended only after the checks, in the trap's order rather than the target's; what the caller
  // already had in keys stays in front.
  keys.insert(keys.end(), trap_keys.begin(), trap_keys.end());
}

// Entries are matched by position. ProxyIsExtensible and ProxyPreventExtensions share a signature,
// so swapping them would still compile.
constexpr ObjectMethodTable kProxyObjectMethods = {
    ProxyGet,          ProxySet,          ProxyGetOwnProperty,  ProxyDelete,
    ProxyDefineOwnProperty, ProxySetPrototypeOf, ProxyGetPrototypeOf, ProxyOwnPropertyKeys,
    ProxyHasProperty,  ProxyIsExtensible, ProxyPreventExtensions,
};

// ---- Calls

ztval ProxyCallEntry(ztval self, ztval function, int32_t argc, const ztval* argv) {
  QXProxyObject* proxy = ValueAsProxy(function);
  if (!proxy) RaiseScriptError(ErrorKind::TypeError, kInvalidCallTarget);
  const TrapCall t(proxy, "apply", kRevoked);
  if (!t.has_trap()) return JS_Call(self, t.target_value(), argc, argv);
  // The trap gets the arguments as one array: calling the proxy with 1 and 2 calls apply with the
  // target, the this value and [1, 2].
  const ztval args = JS_CreateArrayFromList(std::span<const ztval>(argv, static_cast<size_t>(argc)));
  const ScopedValueRoot keep(args);
  return t.Call({self, args});
}

ztval ProxyConstructHook(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  QXProxyObject* proxy = ValueAsProxy(MakeObjectValue(constructor));
  if (!proxy) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  const TrapCall t(proxy, "construct", kRevoked);
  // Without an explicit new target the proxy itself stands in, not its target, so both the trap
  // and the forwarded construction see the proxy.
  if (!new_target) new_target = proxy;
  if (!t.has_trap()) return JS_Construct(t.target(), new_target, argc, argv);
  const ztval args = JS_CreateArrayFromList(std::span<const ztval>(argv, static_cast<size_t>(argc)));
  const ScopedValueRoot keep(args);
  return t.Call({args, MakeObjectValue(new_target)});
}

bool IsRevokedProxy(ztval v) {
  QXProxyObject* proxy = ValueAsProxy(v);
  // Testing the handler is enough, since JS_ProxyCreate demands an object there and RevokeProxy
  // nulls both slots together. Values that aren't proxies give false.
  return proxy && !ValueAsObject(proxy->GetOwnValue(ProxyHandlerKey()));
}

// ---- Proxy and Proxy.revocable

ztval ProxyCall(ArgOrUndefined, ArgOrUndefined) { ThrowReferenceError("ES2020 - 25.6.3 - p4"); }

ztval ProxyConstruct(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  // Missing arguments arrive as undefined, which JS_ProxyCreate rejects with a TypeError.
  return MakeObjectValue(JS_ProxyCreate(GetArgOrUndefined(argc, argv, 0), GetArgOrUndefined(argc, argv, 1)));
}

// Slot on a revoke function that holds the proxy it revokes, or null once it has been used.
KeyId RevocableKey() { return InternName("[[RevocableProxy]]"); }

ztval RevokeProxy(ztval, ztval function, int32_t, const ztval*) {
  QXObjectBase* f = ValueAsObject(function);
  QXObjectBase* proxy = f ? ValueAsObject(f->GetOwnValue(RevocableKey())) : nullptr;
  // A second call finds null in the slot and does nothing, so revoking twice is harmless.
  if (!proxy) return kUndefinedValue;
  proxy->SetOwnValue(ProxyTargetKey(), kNullValue);
  proxy->SetOwnValue(ProxyHandlerKey(), kNullValue);
  // Drops the function's own reference, so that a revoke function kept around doesn't hold on to
  // the dead proxy.
  f->SetOwnValue(RevocableKey(), kNullValue);
  return kUndefinedValue;
}

QXObjectBase* ProxyRevocable(ArgOrUndefined target, ArgOrUndefined handler) {
  const ztval proxy = MakeObjectValue(JS_ProxyCreate(target, handler));
  const ScopedValueRoot keep_proxy(proxy);
  // All revoke functions share the one native routine; what ties each to its proxy is the slot set
  // on the function object.
  CScriptRef* revoke = CreateNativeFunctionObject(RevokeProxy, 0, false, "");
  revoke->SetOwnValue(RevocableKey(), proxy);
  const ScopedValueRoot keep_revoke(MakeObjectValue(revoke));
  QXObjectBase* result = JS_NewObject();
  const ScopedValueRoot keep_result(MakeObjectValue(result));
  JS_CreateDataProperty(result, InternName("proxy"), proxy);
  JS_CreateDataProperty(result, InternName("revoke"), MakeObjectValue(revoke));
  return result;
}

QXObjectBase* ProxyConstructor() { return GlobalNamed<"Proxy">(); }

constexpr Builtin kProxyBuiltins[] = {
    // No "prototype": the constructor row names none.
    Bind<ProxyCall, "Proxy", "target", "handler">().Constructs(ProxyConstruct, nullptr).WithAttributes(0x66),
    Bind<ProxyRevocable, "revocable", "target", "handler">().On(ProxyConstructor).WithAttributes(0x66),
};

}  // namespace

QXProxyObject* JS_ProxyCreate(ztval target, ztval handler) {
  QXObjectBase* target_object = ValueAsObject(target);
  if (!target_object) ThrowTypeError("ES2020 - 9.5.14 - 1");
  // A revoked proxy is still an object and passes the check before, so it needs a test of its own;
  // the same goes for the handler below.
  if (IsRevokedProxy(target)) ThrowTypeError("ES2020 - 9.5.14 - 2");
  if (!ValueAsObject(handler)) ThrowTypeError("ES2020 - 9.5.14 - 3");
  if (IsRevokedProxy(handler)) ThrowTypeError("ES2020 - 9.5.14 - 4");
  QXProxyObject* proxy = NewQXProxyObject(&kProxyObjectMethods);
  // Whether a proxy can be called or constructed is settled here from the target, once. Revoking
  // leaves the entry and the hook in place; a later call then fails in TrapCall instead.
  if (JS_IsCallable(target)) {
    proxy->set_entry(ProxyCallEntry);
    proxy->set_flags(kFunctionJS);
    if (JS_IsConstructor(target)) {
      proxy->set_construct_hook(ProxyConstructHook);
      proxy->SetOwnValue(InternName("constructor"), MakeObjectValue(proxy));
    }
  }
  proxy->SetOwnValue(ProxyTargetKey(), target);
  proxy->SetOwnValue(ProxyHandlerKey(), handler);
  return proxy;
}

extern const BuiltinFamily kJSProxyFamily = {"Proxy", FunctionLanguage::JavaScript, nullptr, kProxyBuiltins};

}  // namespace zt
