// The core prototypes and the script language's intrinsics, made at VM start, and the error objects
// shaped like theirs.
#pragma once

#include <span>

#include "core/forward.h"
#include "core/ztval.h"
#include "script/forward.h"

namespace zt {

// The core prototypes and the script language's intrinsics, in their fixed order; InitScriptVM runs
// init_core_prototypes before the realm.
void init_core_prototypes();
std::span<const BuiltinFamily> CoreBuiltinFamilies();
// The toString every script-language error prototype shares.
extern const Builtin kScriptErrorToString;
// An error prototype's fields (0x76) in their fixed order; "stacktrace" is a new empty ZTL array unless
// another array word is given.
QXObjectBase* make_error_object(const char* name, QXObjectBase* prototype, CScriptRef* to_string,
                                ztval stacktrace = kUnsetValue);

// "call" of both function prototypes: self is the function, argument 0 its this, the rest its arguments.
ztval FunctionPrototypeCall(This self, Rest args);

}  // namespace zt
