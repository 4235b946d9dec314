// The library's realm helpers and its table of families.
#include "ecmascript/js_realm.h"

#include <cstdio>

#include "core/accessors.h"
#include "core/gc_heap.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/ecmascript_world.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "script/binding.h"

namespace zt {

void ReplaceRootedObject(QXObjectBase** slot, QXObjectBase* object) {
  // Slots never outlive their heap: the realm record is made anew by VM start-up.
  if (*slot) RemoveGCRoot(*slot);
  *slot = object;
  if (object) AddGCRoot(object);
}

void MakePermanentObject(TracedGCBase* object) {
  if (GCHeap* heap = GCHeap::current()) heap->MakePermanent(object);
}

ECMAScriptWorld& GetECMAScriptWorld() { return GetWorld<ECMAScriptWorld>(); }
void MakeECMAScriptWorld() { GetECMAScriptWorld(); }

void PublishPrototype(const char* name, QXObjectBase* prototype) {
  GetVMRealm().global_object->DefineOwnValue(InternName(name), MakeObjectValue(prototype), kAttrHidden);
}

namespace {

// Copied from the families' own definitions when the program starts; read after main only.
const BuiltinFamily kFamilies[] = {
    kJSFunctionFamily, kJSObjectFamily, kJSSymbolFamily,    kJSFunctionPrototypeFamily, kJSIteratorPrototypesFamily,
    kJSArrayFamily,    kJSStringFamily,  kJSBooleanFamily,  kJSErrorFamily,             kJSNumberFamily, kJSBigIntFamily,
    kJSRegExpFamily,   kJSGeneratorFamily,
    kJSAsyncFromSyncIteratorFamily, kJSTestHostFamily, kJSGlobalFunctionsFamily, kJSURIFamily, kJSGlobalFamily};

}  // namespace

std::span<const BuiltinFamily> ECMAScriptFamilies() { return kFamilies; }

}  // namespace zt
