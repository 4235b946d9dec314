// The event keys' references: messages and the moment's function.
#include "sequences/model/track_keys.h"

#include "archive/script_resource.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"

namespace zt {

void CMessageEventKey::AddEvent(QXString* message) {
  StoreReference(this, message);
  events.push_back(message);
}

void CMessageEventKey::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  // An entry is null where the archive held no string for a message, so each one goes through
  // MarkIfSet.
  for (QXString* message : events) MarkIfSet(heap, message);
}

void CMomentEventKey::SetFunction(CScriptRef* function) {
  // Cleared ahead of the early return: after SetScriptIndex(5), SetFunction(nullptr) finds event
  // already null and returns, yet the 5 must still be forgotten.
  scriptIndex = -1;
  if (event == function) return;
  event = function;
  StoreReference(this, function);
}

void CMomentEventKey::SetScriptIndex(int32_t index) {
  event = nullptr;
  scriptIndex = index;
}

CScriptRef* CMomentEventKey::GetFunction() const {
  if (event != nullptr) return event;
  if (scriptIndex < 0) return nullptr;
  // Looked up on each call and not kept in event, so the answer follows what the table holds at
  // that moment.
  const auto* script = static_cast<const CScriptZT*>(CScriptZT::Table().Get(static_cast<uint32_t>(scriptIndex)));
  return script != nullptr ? script->function() : nullptr;
}

void CMomentEventKey::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  MarkIfSet(heap, event);
}

}  // namespace zt
