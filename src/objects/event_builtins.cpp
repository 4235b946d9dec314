// The event builtins (event_inherited, event_perform, event_perform_object, event_user) and the event
// constants.
#include <span>

#include "core/conversions.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "objects/error_texts.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_builtins.h"
#include "objects/object_resource.h"
#include "objects/targets.h"

namespace zt {
namespace {

ztval CurrentOther() { return GetVMCallContext().current_other; }

// The dispatch restarts at the parent of the object the running dispatch started on, not of the
// ancestor that supplied the running handler.
void event_inherited(Self self) {
  const EventGlobals globals = GetEventGlobals();
  if (globals.object_tag != CObjectZT::GetTypeTag()) return;
  CObjectZT* object = GetObjectTable().Find(globals.object_index);
  CObjectZT* parent = object ? object->GetParent() : nullptr;
  if (!parent) return;
  parent->PerformEvent(globals.type, globals.number, MakeObjectValue(self.object), CurrentOther());
}

void event_perform(Self self, int32_t type, int32_t numb) {
  const ObjectOrInstanceRef ref = ValueToObjectOrInstanceRef(MakeObjectValue(self.object));
  CInstance* instance = ref.IsInstance() ? CInstance::Find(ref.value) : nullptr;
  if (!instance) return;
  const ztval other = CurrentOther();
  const bool none = other == kNullValue || other == kUndefinedValue;
  instance->PerformEvent(type, numb, none ? nullptr : RequireObject(other));
}

void event_perform_object(Self self, ztval obj, int32_t type, int32_t numb) {
  CObjectZT* object = ValueToObjectResource(obj);
  if (!object && (IsNumberValue(obj) || Is(obj, ValueKind::Int32) || Is(obj, ValueKind::Int64))) {
    object = GetObjectTable().Find(ValueToInt32(obj));
  }
  if (!object) RaiseError(kAssetNotFound);
  object->PerformEvent(type, numb, MakeObjectValue(self.object), CurrentOther());
}

void event_user(Self self, int32_t numb) { event_perform(self, kEventOther, numb + kEventUserBase); }

constexpr Builtin kEventBuiltins[] = {
    Bind<event_inherited, "event_inherited">(),
    Bind<event_perform, "event_perform", "type", "numb">(),
    Bind<event_perform_object, "event_perform_object", "obj", "type", "numb">(),
    Bind<event_user, "event_user", "numb">(),
};

}  // namespace

extern const BuiltinFamily kEventFamily = {"Events", FunctionLanguage::Script, nullptr, kEventBuiltins};

}  // namespace zt
