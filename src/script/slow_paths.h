// What the interpreter's property, array, argument, closure and call instructions do off their fast
// paths. Every error is raised before anything is stored.
#pragma once

#include <cstdint>

#include "core/property_shape.h"
#include "core/ztval.h"
#include "script/bytecode.h"

namespace zt {

class QXObjectBase;
class ZTLArray;
struct TrySlot;

ztval GetIndexedZTL(ztval owner, ztval container, ztval index);
void SetIndexedZTL(ztval value, ztval owner, ztval container, ztval index);
ztval GetArrayProperty(ztval object, KeyId name);
ztval GetArrayElement(ztval owner, ztval container, ztval index);
ztval RequireArrayValue(ztval v);

// Named properties through an instruction's cache.
ztval GetPropertyZTL(ztval object, KeyId name, PropertyCache* cache);
ztval GetVariableZTL(ztval object, KeyId name, PropertyCache* cache);
void SetPropertyZTL(ztval value, ztval object, KeyId name, PropertyCache* cache);
void SetVariableZTL(ztval value, ztval object, KeyId name, PropertyCache* cache);

// The generic call: "Invalid call target" unless the callee is callable.
ztval CallValue(ztval self, ztval callee, int32_t argc, const ztval* argv);
inline int32_t GetSwitchIndex(ztval selector) { return static_cast<int32_t>(static_cast<uint32_t>(selector.bits >> 8)); }

ztval GetArgumentZTL(const ztval* args, int32_t count, ztval index);
void SetArgumentZTL(ztval* args, int32_t count, ztval index, ztval value);

ztval NewClosure(ztval function, ztval environment);
ztval GetClosureEnvironment(ztval callee);

void TryEnterSave(TrySlot& slot);
void TryRestore(const TrySlot& slot);

// The ZTL array a value holds: a kind-13 native tagged exactly ZTLArray, or an object standing for one.
ZTLArray* ValueAsZTLArray(ztval v);

}  // namespace zt
