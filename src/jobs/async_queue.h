// The async handler queue: operations that finish after the builtin that started them report back to the
// game through it, one poll per room step, as events of type 7 (ev_other) with an async subtype.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "core/ztval.h"

namespace zt {

class CDS_Map;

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
// the event is destroyed.
class AsyncEvent : public AsyncHandler {
 public:
  AsyncEvent(int32_t subtype, CDS_Map* payload);
  ~AsyncEvent() override;
  int32_t Process(uint32_t) override { return kAsyncFinished; }
  AsyncEventData GetEvent(uint32_t) override { return {subtype_, payload_, true}; }

 private:
  int32_t subtype_;
  CDS_Map* payload_;
};

// Subtypes 60-80 whose bit in 0x10FFDF is set run as events; the rest are consumed silently.
constexpr bool IsFiredAsyncSubtype(int32_t subtype) {
  return subtype >= 60 && subtype <= 80 && ((0x10FFDF >> (subtype - 60)) & 1) != 0;
}

class AsyncHandlerList {
 public:
  AsyncHandlerList() = default;
  AsyncHandlerList(const AsyncHandlerList&) = delete;
  AsyncHandlerList& operator=(const AsyncHandlerList&) = delete;

  // Takes the handler; ids count from 1 and are never reused.
  uint32_t Add(std::unique_ptr<AsyncHandler> handler);
  // The payload of the event being fired, else null.
  CDS_Map* current_payload() const { return current_payload_; }
  size_t size() const { return entries_.size(); }

 private:
  friend class AsyncPoll;
  struct Entry {
    uint32_t id;
    std::unique_ptr<AsyncHandler> handler;
  };
  void SetCurrentPayload(CDS_Map* payload);

  // Handlers join at the back and mostly leave at the front; a deque holds them without a node each.
  std::deque<Entry> entries_;
  uint32_t last_id_ = 0;
  CDS_Map* current_payload_ = nullptr;  // rooted while current
};

// The runtime's queue. Handlers still queued when the runtime ends go with it, without their events.
AsyncHandlerList& GetAsyncHandlerList();
uint32_t AddAsyncHandler(std::unique_ptr<AsyncHandler> handler);
CDS_Map* GetCurrentAsyncPayload();

// One poll of a list, drained by the layer that runs the events (the room step, after the begin-step
// events): every handler queued before the poll is polled once, again after each final event, and Next
// answers the subtype of each event to run, in order. Handlers added while the poll runs wait for the
// next one, so a poll always ends. Until the next call (or the poll's end, also when a script error
// leaves the caller's loop) the event's payload is async_load and a finished handler stays alive, so
// whatever it owns goes after its event ran.
class AsyncPoll {
 public:
  explicit AsyncPoll(AsyncHandlerList& list);
  ~AsyncPoll() { EndEvent(); }
  AsyncPoll(const AsyncPoll&) = delete;
  AsyncPoll& operator=(const AsyncPoll&) = delete;
  std::optional<int32_t> Next();

 private:
  void EndEvent();

  AsyncHandlerList& list_;
  uint32_t last_polled_id_;
  size_t at_ = 0;
  std::unique_ptr<AsyncHandler> finished_;  // the handler whose final event is being run
};

// One poll of the runtime's queue; run gets the subtype of every event to fire.
template <typename Run>
void PollAsyncHandlers(Run&& run) {
  for (AsyncPoll poll(GetAsyncHandlerList()); const std::optional<int32_t> subtype = poll.Next();) run(*subtype);
}

// The read-only variable: the payload map of the async event being run, the real -1 outside one.
ztval async_load();

// The event-data map of the event being run; an event that carries one sets it around its handlers and
// puts the previous one back (null: none).
CDS_Map* SetCurrentEventData(CDS_Map* data);
// The read-only variable: that map, undefined outside such an event.
ztval event_data();

}  // namespace zt
