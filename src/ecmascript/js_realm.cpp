// The library's realm record and registration helpers.
#include "ecmascript/js_realm.h"

#include <cstdio>

#include "core/accessors.h"
#include "core/gc_heap.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"

namespace zt {

JSRealm& GetJSRealm() {
  static JSRealm realm;  // main thread only
  GCHeap* heap = GCHeap::current();
  const uint64_t serial = heap ? heap->serial() : 0;
  // Objects of an earlier heap died with it: their pointers and roots are simply forgotten.
  if (realm.heap_serial != serial) {
    realm = JSRealm{};
    realm.heap_serial = serial;
  }
  return realm;
}

void ReplaceRootedObject(QXObjectBase** slot, QXObjectBase* object) {
  // Slots never outlive their heap: VMRealm is reset by VM start-up and JSRealm by GetJSRealm.
  if (*slot) RemoveGCRoot(*slot);
  *slot = object;
  if (object) AddGCRoot(object);
}

void MakePermanentObject(TracedGCBase* object) {
  if (GCHeap* heap = GCHeap::current()) heap->MakePermanent(object);
}

CScriptRef* DefineESMethod(QXObjectBase* object, KeyId key, NativeRoutine entry, int32_t length, const char* name,
                           uint8_t attributes) {
  if (!object) object = GetVMRealm().global_object;
  CScriptRef* f = CreateNativeFunctionObject(entry, length, false, name);
  object->DefineOwnValue(key, MakeObjectValue(f), attributes);
  return f;
}

void DefineESAccessor(QXObjectBase* object, KeyId key, NativeRoutine getter, NativeRoutine setter,
                      const char* name, uint8_t attributes) {
  if (!object) object = GetVMRealm().global_object;
  char buffer[128];
  CScriptRef* get = nullptr;
  CScriptRef* set = nullptr;
  if (getter) {
    std::snprintf(buffer, sizeof buffer, "get %s", name);
    get = CreateNativeFunctionObject(getter, 0, false, buffer);
  }
  if (setter) {
    std::snprintf(buffer, sizeof buffer, "set %s", name);
    set = CreateNativeFunctionObject(setter, 1, false, buffer);
  }
  object->DefineOwnValue(key, MakeTaggedNativeValue(new QXAccessor(get, set)), attributes);
}

void InitECMAScriptRealm() {
  InitJSFunction();
  InitJSObject();
  InitJSSymbol();
  InitJSFunctionPrototype();
  InitJSArray();
  InitJSBoolean();
  InitErrorClasses();
  InitJSNumber();
}

}  // namespace zt
