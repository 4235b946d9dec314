// The async handler queue: operations that finish after the builtin that started them report back to the
// game through it, one poll per room step, as events of type 7 (ev_other) with an async subtype.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/ztval.h"

namespace zt {

class CDS_Map;
struct AsyncQueueState;

// What AsyncHandler::Process answers.
enum AsyncStatus : int32_t {
  kAsyncPending = 0,
  kAsyncPartialEvent = 1,     // a partial event is ready; the handler stays queued
  kAsyncFinished = 2,         // finished with an event
  kAsyncFinishedSilent = 3,   // finished without an event
};

struct AsyncEventData {
  int32_t subtype = 0;
  CDS_Map* payload = nullptr;  // becomes async_load; may be null
  bool present = false;        // partial events only: whether one is to be fired
};

// Every asynchronous operation derives from it. All calls come on the main thread, with the handler's
// list id; work on other threads is synchronised inside Process.
class AsyncHandler {
 public:
  virtual ~AsyncHandler() = default;
  virtual int32_t Process(uint32_t id) = 0;
  virtual AsyncEventData GetPartialEvent(uint32_t id) { return {}; }
  // Called once, after Process answered kAsyncFinished.
  virtual AsyncEventData GetEvent(uint32_t id) = 0;
};

// A handler that already carries its one event: it fires on the next poll. The payload stays rooted until
// the event is destroyed; an owned buffer (id 0 or more) is deleted with it, through the queue of the
// runtime the event was made in.
class AsyncEvent : public AsyncHandler {
 public:
  AsyncEvent(int32_t subtype, CDS_Map* payload, int32_t owned_buffer_id = -1);
  ~AsyncEvent() override;
  int32_t Process(uint32_t) override { return kAsyncFinished; }
  AsyncEventData GetEvent(uint32_t) override { return {subtype_, payload_, true}; }

 private:
  int32_t subtype_;
  CDS_Map* payload_;
  int32_t owned_buffer_id_;
  AsyncQueueState* queue_;
};

// Subtypes 60-80 whose bit in 0x10FFDF is set run as events; the rest are consumed silently.
constexpr bool IsFiredAsyncSubtype(int32_t subtype) {
  return subtype >= 60 && subtype <= 80 && ((0x10FFDF >> (subtype - 60)) & 1) != 0;
}

// What the queue needs of other subsystems, set by them at registration; an unset service is skipped.
struct AsyncQueueServices {
  // Runs the event of type 7 with the subtype on the current room's instances.
  void (*perform_async_event)(int32_t subtype) = nullptr;
  // Lets the HTTP client reap its finished request threads; first thing of every poll.
  void (*reap_http_threads)() = nullptr;
  // Deletes a buffer of the buffer table; false (never a throw) while the buffer is in use.
  bool (*try_delete_buffer)(int32_t buffer_id) = nullptr;
};
AsyncQueueServices& GetAsyncQueueServices();

class AsyncHandlerList {
 public:
  AsyncHandlerList() = default;
  AsyncHandlerList(const AsyncHandlerList&) = delete;
  AsyncHandlerList& operator=(const AsyncHandlerList&) = delete;

  // Takes the handler; ids count from 1 and are never reused.
  uint32_t Add(std::unique_ptr<AsyncHandler> handler);
  // Polls every handler queued before the call once (again after each final event). Handlers added
  // while the poll runs wait for the next one, so a poll always ends.
  void Process();
  // The payload of the event being fired, else null.
  CDS_Map* current_payload() const { return current_payload_; }
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint32_t id;
    std::unique_ptr<AsyncHandler> handler;
  };
  void Fire(const AsyncEventData& event);
  void SetCurrentPayload(CDS_Map* payload);

  // Handlers join at the back and mostly leave at the front; a deque holds them without a node each.
  std::deque<Entry> entries_;
  uint32_t last_id_ = 0;
  CDS_Map* current_payload_ = nullptr;  // rooted while current
};

// The runtime's queue. Handlers still queued when the runtime ends go with it, without their events.
AsyncHandlerList& GetAsyncHandlerList();
uint32_t AddAsyncHandler(std::unique_ptr<AsyncHandler> handler);
// Called by the room step after the begin-step events.
void ProcessAsyncHandlers();
CDS_Map* GetCurrentAsyncPayload();
// Buffers whose deletion waits because they were in use when their event ended; retried every poll.
size_t PendingBufferDeletions();

// The read-only variable: the payload map of the async event being run, the real -1 outside one.
ztval async_load();

// The event-data map of the event being run; an event that carries one sets it around its handlers and
// puts the previous one back (null: none).
CDS_Map* SetCurrentEventData(CDS_Map* data);
// The read-only variable: that map, undefined outside such an event.
ztval event_data();

}  // namespace zt
