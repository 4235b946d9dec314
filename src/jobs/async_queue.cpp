// The async handler queue, the ready-made AsyncEvent and the async_load variable.
#include "jobs/async_queue.h"

#include <utility>

#include "core/script_object.h"
#include "stdlib/ds_structures.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

AsyncQueueState& QueueState() { return GetShellWorld().async; }

ztval PayloadWord(CDS_Map* payload) { return MakeTaggedNativeValue(payload); }

}  // namespace

AsyncEvent::AsyncEvent(int32_t subtype, CDS_Map* payload) : subtype_(subtype), payload_(payload) {
  if (payload_) AddValueRoot(PayloadWord(payload_));
}

AsyncEvent::~AsyncEvent() {
  if (payload_) RemoveValueRoot(PayloadWord(payload_));
}

uint32_t AsyncHandlerList::Add(std::unique_ptr<AsyncHandler> handler) {
  const uint32_t id = ++last_id_;
  entries_.push_back({id, std::move(handler)});
  return id;
}

void AsyncHandlerList::SetCurrentPayload(CDS_Map* payload) {
  if (payload) AddValueRoot(PayloadWord(payload));
  if (current_payload_) RemoveValueRoot(PayloadWord(current_payload_));
  current_payload_ = payload;
}

AsyncPoll::AsyncPoll(AsyncHandlerList& list) : list_(list), last_polled_id_(list.last_id_) {}

void AsyncPoll::EndEvent() {
  list_.SetCurrentPayload(nullptr);
  finished_.reset();
}

// Ids grow along the list: entries past the last polled id were added during this poll and wait for the
// next, so a handler that posts an event from every event cannot hold the step. Walked by position: a
// handler or an event's script may add handlers, which leaves the deque's iterators invalid.
std::optional<int32_t> AsyncPoll::Next() {
  EndEvent();
  std::deque<AsyncHandlerList::Entry>& entries = list_.entries_;
  while (at_ < entries.size() && entries[at_].id <= last_polled_id_) {
    const uint32_t id = entries[at_].id;
    const int32_t result = entries[at_].handler->Process(id);
    const auto entry = entries.begin() + static_cast<std::ptrdiff_t>(at_);
    switch (result) {
      case kAsyncFinishedSilent:
        entries.erase(entry);
        break;
      case kAsyncFinished: {
        // Off the list before the event runs; destroyed after it, or while a script error unwinds.
        finished_ = std::move(entry->handler);
        entries.erase(entry);
        at_ = 0;
        const AsyncEventData event = finished_->GetEvent(id);
        if (IsFiredAsyncSubtype(event.subtype)) {
          list_.SetCurrentPayload(event.payload);
          return event.subtype;
        }
        finished_.reset();
        break;
      }
      case kAsyncPartialEvent: {
        const AsyncEventData event = entry->handler->GetPartialEvent(id);
        ++at_;
        if (event.present && IsFiredAsyncSubtype(event.subtype)) {
          list_.SetCurrentPayload(event.payload);
          return event.subtype;
        }
        break;
      }
      default:
        ++at_;
        break;
    }
  }
  return std::nullopt;
}

AsyncHandlerList& GetAsyncHandlerList() { return GetShellWorld().async_handlers; }

uint32_t AddAsyncHandler(std::unique_ptr<AsyncHandler> handler) { return GetAsyncHandlerList().Add(std::move(handler)); }

CDS_Map* GetCurrentAsyncPayload() { return GetAsyncHandlerList().current_payload(); }

ztval async_load() {
  CDS_Map* payload = GetCurrentAsyncPayload();
  return payload ? PayloadWord(payload) : MakeRealValue(-1);
}

CDS_Map* SetCurrentEventData(CDS_Map* data) {
  CDS_Map* previous = QueueState().event_data;
  QueueState().event_data = data;
  return previous;
}

ztval event_data() {
  CDS_Map* data = QueueState().event_data;
  return data ? PayloadWord(data) : kUndefinedValue;
}

}  // namespace zt
