// The async handler queue, the ready-made AsyncEvent and the async_load variable.
#include "shell/async_queue.h"

#include <utility>

#include "core/script_object.h"
#include "stdlib/ds_structures.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

AsyncQueueState& QueueState() { return GetShellWorld().async; }

ztval PayloadWord(CDS_Map* payload) { return MakeTaggedNativeValue(payload); }

// Never throws: a destructor calls it. A refused or failed deletion is retried on later polls.
bool TryDeleteBuffer(const AsyncQueueState& queue, int32_t buffer_id) noexcept {
  const auto try_delete = queue.services.try_delete_buffer;
  if (!try_delete) return true;
  try {
    return try_delete(buffer_id);
  } catch (...) {
    return false;
  }
}

void RetryBufferDeletions() {
  AsyncQueueState& queue = QueueState();
  std::erase_if(queue.deferred_buffer_deletions,
                [&queue](int32_t buffer_id) { return TryDeleteBuffer(queue, buffer_id); });
}

}  // namespace

AsyncQueueServices& GetAsyncQueueServices() { return QueueState().services; }

AsyncEvent::AsyncEvent(int32_t subtype, CDS_Map* payload, int32_t owned_buffer_id)
    : subtype_(subtype), payload_(payload), owned_buffer_id_(owned_buffer_id), queue_(&QueueState()) {
  if (payload_) AddValueRoot(PayloadWord(payload_));
}

AsyncEvent::~AsyncEvent() {
  if (owned_buffer_id_ >= 0 && !TryDeleteBuffer(*queue_, owned_buffer_id_)) {
    queue_->deferred_buffer_deletions.push_back(owned_buffer_id_);
  }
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

void AsyncHandlerList::Fire(const AsyncEventData& event) {
  SetCurrentPayload(event.payload);
  // Cleared on the way out too, when a script error escapes the event.
  struct ClearCurrent {
    AsyncHandlerList* list;
    ~ClearCurrent() { list->SetCurrentPayload(nullptr); }
  } clear{this};
  const auto perform = QueueState().services.perform_async_event;
  if (IsFiredAsyncSubtype(event.subtype) && perform) perform(event.subtype);
}

void AsyncHandlerList::Process() {
  if (const auto reap = QueueState().services.reap_http_threads) reap();
  RetryBufferDeletions();
  // Ids grow along the list: entries past this id were added during this poll and wait for the next,
  // so a handler that posts an event from every event cannot hold the step.
  // Walked by position: a handler or an event's script may add handlers, which leaves the deque's
  // iterators invalid.
  const uint32_t last_polled_id = last_id_;
  size_t at = 0;
  while (at < entries_.size() && entries_[at].id <= last_polled_id) {
    const uint32_t id = entries_[at].id;
    const int32_t result = entries_[at].handler->Process(id);
    const auto entry = entries_.begin() + static_cast<std::ptrdiff_t>(at);
    switch (result) {
      case kAsyncFinishedSilent:
        entries_.erase(entry);
        break;
      case kAsyncFinished: {
        // Off the list before the event runs; destroyed after it, or while a script error unwinds.
        const std::unique_ptr<AsyncHandler> handler = std::move(entry->handler);
        entries_.erase(entry);
        SetCurrentPayload(nullptr);
        Fire(handler->GetEvent(id));
        at = 0;
        break;
      }
      case kAsyncPartialEvent: {
        const AsyncEventData event = entry->handler->GetPartialEvent(id);
        if (event.present) Fire(event);
        ++at;
        break;
      }
      default:
        ++at;
        break;
    }
  }
}

AsyncHandlerList& GetAsyncHandlerList() { return GetShellWorld().async_handlers; }

uint32_t AddAsyncHandler(std::unique_ptr<AsyncHandler> handler) { return GetAsyncHandlerList().Add(std::move(handler)); }

void ProcessAsyncHandlers() { GetAsyncHandlerList().Process(); }

CDS_Map* GetCurrentAsyncPayload() { return GetAsyncHandlerList().current_payload(); }

size_t PendingBufferDeletions() { return QueueState().deferred_buffer_deletions.size(); }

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
