// The builtin registry: native function objects, the walker that registers families of rows (functions,
// classes, variables) and the definition of one row, and named prototypes on the global object.
#pragma once

#include <cstdint>
#include <span>

#include "core/forward.h"
#include "core/ztval.h"
#include "script/forward.h"

namespace zt {

// A script-language native function object: flags 1, the Function prototype, "length" and "name" (0x72).
CScriptRef* make_native_function(NativeRoutine entry, int32_t minimum_args, const char* name);
// A native function object of either language (JavaScript's: flags 2, Function.prototype).
CScriptRef* MakeNativeFunction(FunctionLanguage language, NativeRoutine entry, int32_t length, const char* name);
// The one walker: makes a family's objects, defines its rows in order, then finishes it.
void RegisterBuiltinFamily(const BuiltinFamily& family);
// Registers each family in the order given.
void RegisterBuiltinFamilies(std::span<const BuiltinFamily> families);
// Defines one row on its holder (or on `target` when one is given) as a function of the language.
void DefineBuiltin(const Builtin& row, FunctionLanguage language, QXObjectBase* target = nullptr);
// The value of a row that DefineBuiltin left pending on its holder (VMState::make_pending_value).
ztval MakePendingBuiltin(ztval pending);
// The getter is named "get <name>" (length 0), the setter "set <name>" (length 1).
ztval make_accessor_property(NativeRoutine getter, NativeRoutine setter, const char* name, bool indexed,
                             FunctionLanguage language = FunctionLanguage::Script);
QXObjectBase* DefinePrototypeObject(const char* name, uint8_t attributes, const char* parent_name);
// The object the global of that name holds, else a new prototype object under the Object prototype bound
// there (attribute 0): registering a family again reuses its object.
QXObjectBase* EnsurePrototypeObject(const char* name);
// The body every class's row binds: a class can only be constructed.
[[noreturn]] ztval CallClassAsFunction();

QXObjectBase* GetGlobalObject();
QXObjectBase* GetObjectPrototype();
QXObjectBase* GetGlobalVarsObject();
}  // namespace zt
