// What the ECMAScript library's families share: rooting the realm's objects, and the families themselves.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "core/js_conversions.h"
#include "core/property_shape.h"
#include "script/binding.h"

namespace zt {

// Roots the object in the slot, unrooting what the slot held before (in the same heap).
void ReplaceRootedObject(QXObjectBase** slot, QXObjectBase* object);
void MakePermanentObject(TracedGCBase* object);
// Binds a class prototype on the global object under its double-bracket name ("[[ArrayIterator]]"), where
// later families find it; the binding is hidden from every key list.
void PublishPrototype(const char* name, QXObjectBase* prototype);

// The families of the realm, each defined beside its builtins.
extern const BuiltinFamily kJSFunctionFamily;
extern const BuiltinFamily kJSObjectFamily;
extern const BuiltinFamily kJSSymbolFamily;
extern const BuiltinFamily kJSFunctionPrototypeFamily;
// %IteratorPrototype% and %AsyncIteratorPrototype%.
extern const BuiltinFamily kJSIteratorPrototypesFamily;
extern const BuiltinFamily kJSArrayFamily;
extern const BuiltinFamily kJSStringFamily;
extern const BuiltinFamily kJSBooleanFamily;
extern const BuiltinFamily kJSErrorFamily;
extern const BuiltinFamily kJSNumberFamily;
extern const BuiltinFamily kJSBigIntFamily;
extern const BuiltinFamily kJSRegExpFamily;
// %AsyncFromSyncIteratorPrototype% (Promise itself is registered later by the builtin registry).
extern const BuiltinFamily kJSAsyncFromSyncIteratorFamily;
// Generators, async generators and async functions: their prototypes, constructors and start routines.
extern const BuiltinFamily kJSGeneratorFamily;
// The test host's object "$262".
extern const BuiltinFamily kJSTestHostFamily;
// The global object's members (globalThis, the Number functions, isNaN and isFinite; the URI functions)
// and the compiled code's intrinsics: the realm's last steps.
extern const BuiltinFamily kJSGlobalFunctionsFamily;
extern const BuiltinFamily kJSURIFamily;
extern const BuiltinFamily kJSGlobalFamily;

}  // namespace zt
