// The makers of compiled function objects (script language and JavaScript) that the module installer
// calls, and the construct hook of script-language constructors.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "script/bytecode.h"
#include "script/script.h"

namespace zt {

// JSFunctionKindIntrinsics, what the ECMAScript library gives the functions made here, is declared in
// script/script.h.

// Flag bit 0 makes a script-language function, else bit 1 a JavaScript one; neither raises
// "No language set in function flags: {}". A null display name means the name.
CScriptRef* CreateFunctionObject(const char* name, const char* display_name, int32_t parameter_count,
                                 FunctionCode* code, uint32_t flags, int32_t module_tag);
// "prototype" and "constructor" are the function itself; flag 0x20 makes it a constructor.
CScriptRef* CreateZTLFunctionObject(const char* name, const char* display_name, int32_t parameter_count,
                                    FunctionCode* code, uint32_t flags, int32_t module_tag);
// Plain functions get a fresh "prototype" object and JS_FunctionConstruct; arrows and async functions get
// neither; generators get a prototype object but no construct hook.
CScriptRef* CreateJSFunctionObject(const char* name, const char* display_name, int32_t parameter_count,
                                   FunctionCode* code, uint32_t flags, int32_t module_tag);

[[noreturn]] void ThrowFunctionSetupError(uint32_t flags, bool is_ztl, bool is_js, bool is_arrow, bool is_async,
                                          bool is_generator);
[[noreturn]] void ThrowJSFunctionSetupError(uint32_t flags, bool is_ztl, bool is_js);

// The construct hook of script-language constructors: a new object whose prototype is the constructor's
// "prototype" (the default struct prototype when that is the function itself or not an object), then
// the function runs with it as self; an object result replaces it.
ztval native_construct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);

}  // namespace zt
