// Event dispatch: handler lookup up the parent chain, the call with its event globals, the instance forms,
// and the dispatch lists.
#include "objects/events.h"

#include "archive/script_resource.h"
#include "core/function.h"
#include "core/vm_state.h"
#include "objects/instance.h"
#include "objects/object_world.h"
#include "script/vm.h"

namespace zt {
namespace {

// Sets the current-other word and the event globals for one handler call; the destructor restores both,
// also when the handler throws.
class EventScope {
 public:
  EventScope(ztval other, const EventGlobals& globals)
      : saved_other_(GetVMCallContext().current_other), saved_globals_(GetObjectWorld().event_globals) {
    GetVMCallContext().current_other = other;
    GetObjectWorld().event_globals = globals;
  }
  ~EventScope() {
    GetVMCallContext().current_other = saved_other_;
    GetObjectWorld().event_globals = saved_globals_;
  }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  ztval saved_other_;
  EventGlobals saved_globals_;
};

constexpr EventDispatchList kNoDispatchList;

}  // namespace

EventGlobals& GetEventGlobals() { return GetObjectWorld().event_globals; }

void SetScriptTableLookup(ScriptTableLookup lookup) { GetObjectWorld().script_lookup = lookup; }

ScriptTableEntry LookupScript(int32_t script_index) {
  if (script_index < 0) return {};
  if (const ScriptTableLookup lookup = GetObjectWorld().script_lookup) return lookup(script_index);
  // The archive's script table.
  const auto* script = static_cast<const CScriptZT*>(CScriptZT::Table().Get(static_cast<uint32_t>(script_index)));
  return script ? ScriptTableEntry{true, script->function()} : ScriptTableEntry{};
}

CScriptRef* CObjectZT::FindEventHandler(int32_t type, int32_t subtype) {
  // The first record of the pair whose script exists ends the search, even when that script has no
  // compiled function.
  ScriptTableEntry found;
  ForEachInParentChain(this, [&](CObjectZT* o) {
    for (const ObjectEventRecord& r : o->own_events()) {
      if (r.type != type || r.subtype != subtype) continue;
      found = LookupScript(r.script_index);
      if (found.exists) return true;
    }
    return false;
  });
  return found.exists ? found.function : nullptr;
}

void CObjectZT::RunEventHandler(CScriptRef* handler, int32_t type, int32_t subtype, ztval self, ztval other) {
  EventScope scope(other, EventGlobals{GetTypeTag(), index(), type, subtype});
  // The scope holds instances and numbers only, so a handler run from the frame loop may collect.
  CallWithSafePoints(self, handler);
}

bool CObjectZT::PerformEvent(int32_t type, int32_t subtype, ztval self, ztval other) {
  CScriptRef* handler = FindEventHandler(type, subtype);
  if (handler == nullptr) return false;
  RunEventHandler(handler, type, subtype, self, other);
  return true;
}

bool CInstance::PerformEvent(int32_t type, int32_t subtype, QXObjectBase* other) {
  if (!object_) return false;
  const ztval self = GetScriptValue();
  return object_->PerformEvent(type, subtype, self, other ? MakeObjectValue(other) : self);
}

bool CInstance::HasEvent(int32_t type, int32_t subtype) const {
  return object_ && object_->HasEvent(type, subtype, true);
}

bool CInstance::PerformEventForObjectChain(int32_t type, CObjectZT* other_object, QXObjectBase* other) {
  bool ran = false;
  ForEachInParentChain(other_object, [&](CObjectZT* o) {
    ran = PerformEvent(type, o->index(), other);
    return ran;
  });
  return ran;
}

bool CInstance::HasEventForObjectChain(int32_t type, CObjectZT* other_object) const {
  bool has = false;
  ForEachInParentChain(other_object, [&](CObjectZT* o) {
    has = HasEvent(type, o->index());
    return has;
  });
  return has;
}

const EventDispatchList& GetEventDispatchList(int32_t type, int32_t subtype) {
  if (type < 0 || type >= kEventTypeCount || subtype < 0 || subtype >= kEventSubtypeCount) return kNoDispatchList;
  return GetObjectWorld().dispatch_lists[type][subtype];
}

void BuildEventDispatchList(int32_t type, int32_t highest_subtype) {
  EventDispatchList* lists = GetObjectWorld().dispatch_lists[type];
  for (int32_t s = 0; s < kEventSubtypeCount; ++s) lists[s].count = 0;
  // Each object joins the lists of its inclusive events (its own and its ancestors', each pair once), in index
  // order: one pass over what the objects hold, however deep their parent chains.
  for (int32_t index = 0; index < ObjectTable::size(); ++index) {
    CObjectZT* object = ObjectTable::Find(index);
    if (!object) continue;
    for (const ObjectEventRecord& r : object->inclusive_events()) {
      if (r.type != type || r.subtype < 0 || r.subtype > highest_subtype || r.subtype >= kEventSubtypeCount) continue;
      EventDispatchList& list = lists[r.subtype];
      if (static_cast<size_t>(list.count) == list.objects.size()) list.objects.resize(list.objects.size() + 5, -1);
      list.objects[static_cast<size_t>(list.count++)] = object->index();
    }
  }
}

void BuildEventDispatchLists() {
  // Types 11 and 12 get no lists; collision events are dispatched from the collision pair set instead.
  constexpr struct {
    int32_t type;
    int32_t highest;
  } kLists[] = {{kEventPreCreate, 0}, {kEventCreate, 0},    {kEventDestroy, 0},   {kEventAlarm, 12},
                {kEventStep, 16},     {kEventKeyboard, 128}, {kEventMouse, 128},   {kEventOther, 128},
                {kEventDraw, 77},     {kEventKeyPress, 128}, {kEventKeyRelease, 128}, {kEventGesture, 128},
                {kEventPreCreate, 0}};
  for (const auto& entry : kLists) BuildEventDispatchList(entry.type, entry.highest);
  for (EventDispatchList& list : GetObjectWorld().dispatch_lists[kEventCollision]) list.count = 0;
}

}  // namespace zt
