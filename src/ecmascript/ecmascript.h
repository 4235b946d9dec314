// The ECMAScript library: the builtin objects of the JavaScript realm, the conversions and error throws
// their bodies share, and what the VM needs of them.
#pragma once

#include <cstdint>
#include <span>

#include "core/ztval.h"
#include "script/binding.h"

// Conversions: ToPrimitive, ToBoolean, ToNumber, ToString and the integer forms.
#include "core/js_conversions.h"

// Error objects, the throw routines and the value a JavaScript catch receives.
#include "ecmascript/js_errors.h"

// Arrays: JSArray, JS_ArrayCreate, CreateArrayFromValues.
#include "ecmascript/js_array.h"

// Object and function operations, descriptors, lists and the accessor makers of registration.
#include "ecmascript/js_operations.h"

// Iterator records, completion records and PromiseResolve.
#include "ecmascript/js_iterators.h"

// The library's realm record, well-known symbol keys and registration helpers.
#include "ecmascript/js_realm.h"

namespace zt {

class QXObjectBase;

// ---- The realm

// The realm's builtin families in registration order: Function, Object, Symbol, Function.prototype, the
// iterator prototypes, Array, Boolean, Error, Number, the generator and async-function objects, Promise,
// then the global object's members and the intrinsics of compiled code (each reads what an earlier one
// made). InitScriptVM registers them.
std::span<const BuiltinFamily> ECMAScriptFamilies();
// encodeURI, encodeURIComponent, decodeURI and decodeURIComponent, for the global object to define.
std::span<const Builtin> URIFunctionBuiltins();

// ---- Functions and wrappers

// Entry and construct hook of functions made by bind with bound arguments.
ztval BoundFunctionCall(ztval self, ztval function, int32_t argc, const ztval* argv);
ztval BoundFunctionConstruct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);
// Construct hooks of Number and Boolean, also the makers of their wrappers: Number(argument 0) and
// ToBoolean(argument 0).
ztval JS_NewNumberObject(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);
ztval JS_NewBooleanObject(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);

}  // namespace zt
