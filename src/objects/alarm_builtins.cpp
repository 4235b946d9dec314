// Alarms: the twelve counters of each instance (kept in the world's instance columns), the per-step alarm
// pass, alarm_get, alarm_set and the indexed instance variable "alarm".
#include <span>

#include "core/conversions.h"
#include "objects/error_texts.h"
#include "objects/object_builtins.h"
#include "core/script_errors.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/objects.h"
#include "objects/object_world.h"
#include "objects/targets.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

void AlarmStep() {
  ObjectWorld& world = GetObjectWorld();
  const int64_t stamp = world.step_counter++;
  for (int32_t alarm = 0; alarm < kAlarmCount; ++alarm) {
    const EventDispatchList& list = GetEventDispatchList(kEventAlarm, alarm);
    // Without a column no instance has set this alarm running, and no handler of it can run to set one.
    std::vector<int32_t>& counters = world.instance_columns.alarms[static_cast<size_t>(alarm)];
    // Handlers may add instances: every list is walked by index, its count read again each time.
    for (int32_t i = 0; i < list.count; ++i) {
      CObjectZT* object = ObjectTable::Find(list.objects[static_cast<size_t>(i)]);
      if (!object) RaiseError(kAssetNotFound);
      if (counters.empty()) continue;
      const std::vector<CInstance*>& instances = object->own_instances();
      const bool fetch = FetchesAhead(instances);
      for (size_t k = 0; k < instances.size(); ++k) {
        if (fetch) FetchAhead<&CInstance::stamp_line>(instances, k);
        CInstance* instance = instances[k];
        // The counter from the column, then liveness and age from the stamp word. A handler may grow the
        // column: it is indexed again for each instance.
        const uint32_t n = instance->slot_number();
        const int32_t count = counters[n];
        if (count < 0 || !instance->IsLiveAndMadeBy(stamp)) continue;
        counters[n] = count - 1;
        if (count == 1) instance->PerformEvent(kEventAlarm, alarm, nullptr);
      }
    }
  }
}

namespace {

CInstance* SelfInstance(Self self) { return ValueToCInstance(MakeObjectValue(self.object)); }

int32_t alarm_get(Self self, int32_t index) { return SelfInstance(self)->alarm(static_cast<uint32_t>(index)); }

void alarm_set(Self self, int32_t index, int32_t value) {
  SelfInstance(self)->set_alarm(static_cast<uint32_t>(index), value);
}

// The indexed variable: the getter answers a real.
double get_alarm(Self self, int32_t index) { return alarm_get(self, index); }

constexpr Builtin kAlarmBuiltins[] = {
    Bind<alarm_get, "alarm_get", "index">(),
    Bind<alarm_set, "alarm_set", "index", "value">(),
};

void MakeInstancePrototype() {
  GetObjectWorld().instance_prototype = EnsurePrototypeObject("[[ZTObjectInstance]]");
  AllowInstanceAccessorCache();
}

// The indexed instance variable; its setter's value is named "value" and both bindings carry its own name.
constexpr Builtin kAlarmVariable[] = {
    BindIndexedAccessor<get_alarm, alarm_set, "alarm", OwnNames<"value">>().On(InstancePrototype),
};

}  // namespace

QXObjectBase* InstancePrototype() { return GetObjectWorld().instance_prototype; }

extern const BuiltinFamily kAlarmFamily = {"Alarms", FunctionLanguage::Script, nullptr, kAlarmBuiltins};
extern const BuiltinFamily kInstancePrototypeFamily = {"[[ZTObjectInstance]]", FunctionLanguage::Script,
                                                       MakeInstancePrototype, kAlarmVariable};

}  // namespace zt
