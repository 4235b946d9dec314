// The ECMAScript library: the builtin objects of the JavaScript realm, and what the VM and the program need
// of them. Everything else in ecmascript/ (the conversions and error throws the bodies share, arrays,
// object operations, iterators, the realm record) is private to it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/ztval.h"
#include "stdlib/json.h"

namespace zt {

class QXObjectBase;
class QXProxyObject;
struct Builtin;
struct BuiltinFamily;

// ---- The realm

// The realm's builtin families in registration order: Function, Object, Symbol, Function.prototype, the
// iterator prototypes, Array, String, Boolean, Error, Number, BigInt, RegExp, the generator and async-function objects,
// %AsyncFromSyncIteratorPrototype%, the test host's "$262", then the global object's members and the intrinsics
// of compiled code (each reads what an earlier one made). InitScriptVM registers them.
std::span<const BuiltinFamily> ECMAScriptFamilies();
// Makes the library's world (the runtime's start makes every world in layer order).
void MakeECMAScriptWorld();
// The toString row every ECMAScript error prototype shares.
extern const Builtin kJSErrorToString;
// encodeURI, encodeURIComponent, decodeURI and decodeURIComponent (their family defines them globally).
std::span<const Builtin> URIFunctionBuiltins();

// ---- Families the builtin registry adds after the realm, each at its step of the registration order

extern const BuiltinFamily kJSArrayBufferFamily;
extern const BuiltinFamily kJSAtomicsFamily;
extern const BuiltinFamily kJSDataViewFamily;
extern const BuiltinFamily kJSDateFamily;
extern const BuiltinFamily kJSJSONFamily;
extern const BuiltinFamily kJSMapFamily;
extern const BuiltinFamily kJSMathFamily;
extern const BuiltinFamily kJSPromiseFamily;
extern const BuiltinFamily kJSProxyFamily;
extern const BuiltinFamily kJSReflectFamily;
extern const BuiltinFamily kJSSetFamily;
extern const BuiltinFamily kJSSharedArrayBufferFamily;
// The typed-array prototype's methods, then the constructors on it.
extern const BuiltinFamily kJSTypedArrayPrototypeFamily;
extern const BuiltinFamily kJSTypedArrayFamily;
extern const BuiltinFamily kJSWeakMapFamily;
extern const BuiltinFamily kJSWeakRefFamily;
extern const BuiltinFamily kJSWeakSetFamily;
// alert, console.log and window.alert; registered after every other ECMAScript family.
extern const BuiltinFamily kWebAPIFamily;
// Where alert and window.alert show their message; the program passes the window's message box.
void SetAlertMessageBox(void (*show)(const std::string& text));

// ---- Proxies

// A new proxy of the target with the handler; TypeError when either is not an object or is a revoked
// proxy. It can be called (constructed) when the target could be at this moment.
QXProxyObject* JS_ProxyCreate(ztval target, ztval handler);

// ---- JSON

// The JSON text writer of JSON.stringify is the runtime's one writer, ExtendedPrettyWriter (stdlib/json.h):
// an empty gap writes compact text, any other gap is written once per nesting level (SetIndentString).

// The converter of the runtime's JSON readers outside the script library (ParseJsonText): objects become
// ordinary objects and arrays JavaScript arrays; integers within int32 are int32, within int64 int64,
// above that undefined; strings stay as they are. The key is not used.
ztval JsonToValue(ztval key, const JsonValue& value, void* context);

// ---- Functions and wrappers

// Entry and construct hook of functions made by bind with bound arguments.
ztval BoundFunctionCall(ztval self, ztval function, int32_t argc, const ztval* argv);
ztval BoundFunctionConstruct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);
// Construct hooks of Number and Boolean, also the makers of their wrappers: Number(argument 0) and
// ToBoolean(argument 0).
ztval JS_NewNumberObject(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);
ztval JS_NewBooleanObject(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);

}  // namespace zt
