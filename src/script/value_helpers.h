// The sort orders of script values and a struct's key names, shared by builtin families.
#pragma once

#include <cstdint>

#include "core/forward.h"
#include "core/ztval.h"

namespace zt {

// -1, 0 or 1 under the real-comparison epsilon, ascending or descending.
int32_t CompareValuesAscending(ztval x, ztval y);
int32_t CompareValuesDescending(ztval x, ztval y);
// A new array of the struct's own string keys, in enumeration order.
ZTLArray* GetStructKeyNames(QXObjectBase* object);

}  // namespace zt
