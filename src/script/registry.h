// The builtin registry: native function objects, builtin methods, variables (accessors), classes and
// named prototypes on the global object, and the core prototypes and intrinsics made at VM start.
#pragma once

#include <cstdint>
#include <span>

#include "core/function.h"
#include "core/property_shape.h"
#include "script/binding.h"

namespace zt {

class ZTLArray;

// A script-language native function object: flags 1, the Function prototype, "length" and "name" (0x72).
CScriptRef* make_native_function(NativeRoutine entry, int32_t minimum_args, const char* name);
// Null target: the global object. Registrations pass attribute byte 0.
CScriptRef* DefineBuiltinMethod(QXObjectBase* target, KeyId key, NativeRoutine entry, int32_t minimum_args,
                                const char* name, uint8_t attributes);
// Defines every row of a family's table as a global builtin.
void DefineBuiltins(std::span<const Builtin> builtins, QXObjectBase* target = nullptr);
ztval make_accessor_property(NativeRoutine getter, NativeRoutine setter, const char* name, bool indexed);
void DefineBuiltinAccessor(QXObjectBase* target, KeyId key, NativeRoutine getter, NativeRoutine setter,
                           const char* name, uint8_t attributes);
void DefineBuiltinIndexedAccessor(QXObjectBase* target, KeyId key, NativeRoutine getter, NativeRoutine setter,
                                  const char* name, uint8_t attributes);
CScriptRef* DefineBuiltinClass(const char* prototype_global, NativeRoutine call_entry, ConstructRoutine construct,
                               int32_t minimum_args, const char* class_name, uint8_t attributes);
QXObjectBase* DefinePrototypeObject(const char* name, uint8_t attributes, const char* parent_name);
// The entry every class registers: a class can only be constructed.
ztval ClassCalledAsFunction(ztval self, ztval function, int32_t argc, const ztval* argv);

void init_core_prototypes();
// An error prototype's fields (0x76) in their fixed order; "stacktrace" is a new empty ZTL array unless
// another array word is given.
QXObjectBase* make_error_object(const char* name, QXObjectBase* prototype, CScriptRef* to_string,
                                ztval stacktrace = kUnsetValue);

int32_t CompareValuesAscending(ztval x, ztval y);
int32_t CompareValuesDescending(ztval x, ztval y);
ZTLArray* GetStructKeyNames(QXObjectBase* object);
// ValueToInstanceObject that answers null instead of raising.
QXObjectBase* TryValueToInstanceObject(ztval v);

QXObjectBase* GetGlobalObject();
QXObjectBase* GetObjectPrototype();
QXObjectBase* GetGlobalVarsObject();

}  // namespace zt
