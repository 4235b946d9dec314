// The ECMAScript library's own realm objects (those the core's VMRealm does not hold) and the
// registration helpers every family uses.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "core/js_conversions.h"
#include "core/property_shape.h"

namespace zt {

struct JSRealm {
  CScriptRef* function_constructor = nullptr;
  CScriptRef* object_constructor = nullptr;
  QXObjectBase* array_prototype = nullptr;
  uint64_t heap_serial = 0;  // the heap these objects live in
};

// The realm of the current heap; a new heap starts from an empty one.
JSRealm& GetJSRealm();

// Roots the object in the slot, unrooting what the slot held before (in the same heap).
void ReplaceRootedObject(QXObjectBase** slot, QXObjectBase* object);
void MakePermanentObject(TracedGCBase* object);

// A non-constructible native function under the key (null object: the global object).
CScriptRef* DefineESMethod(QXObjectBase* object, KeyId key, NativeRoutine entry, int32_t length, const char* name,
                           uint8_t attributes);
// An accessor whose getter is named "get <name>" (length 0) and setter "set <name>" (length 1).
void DefineESAccessor(QXObjectBase* object, KeyId key, NativeRoutine getter, NativeRoutine setter,
                      const char* name, uint8_t attributes);

inline ztval ArgOrUndefined(int32_t argc, const ztval* argv, int32_t index) {
  return index < argc ? argv[index] : kUndefinedValue;
}

}  // namespace zt
