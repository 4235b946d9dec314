/*
 * Runs the async handler list, both local ones and the process's own, through made-up handlers and
 * compares a log of what happened, in order, with the expected one. ScriptedHandler notes its
 * processing and destruction and RecordEvent notes an event with its payload, both into the
 * running fixture's log through g_log. RecordEvent takes the payload from the list in g_list, or
 * from async_load when that is null, so a test with its own list sets g_list before it polls with
 * RecordEvent. Poll pulls event subtypes from an AsyncPoll and hands each to a callback that plays
 * the scripts' part.
 */
#include "jobs/async_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/script_object.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

std::vector<std::string>* g_log = nullptr;
// Null means the process's list. Otherwise it points at a local of the test body, which is gone by
// TearDown, so it must not be read once the body has ended.
AsyncHandlerList* g_list = nullptr;
void Note(std::string what) {
  if (g_log) g_log->push_back(std::move(what));
}

// A handler that answers a fixed status and notes every call.
class ScriptedHandler : public AsyncHandler {
 public:
  ScriptedHandler(std::string name, int32_t status, int32_t subtype = 62)
      : name_(std::move(name)), status_(status), subtype_(subtype) {}
  // Logs the moment the handler is dropped, which shows whether that came before or after its
  // event.
  ~ScriptedHandler() override { Note(name_ + " destroyed"); }
  int32_t Process(uint32_t id) override {
    Note(name_ + " process " + std::to_string(id));
    return status_;
  }
  AsyncEventData GetPartialEvent(uint32_t) override { return {subtype_, nullptr, true}; }
  AsyncEventData GetEvent(uint32_t) override { return {subtype_, nullptr, true}; }

 private:
  std::string name_;
  int32_t status_;
  int32_t subtype_;
};

class AsyncQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GCHeap::Create(0);
    g_log = &log_;
  }
  // Notes every event with its async_load: a list of the test's own, or the process's list through the
  // async_load variable.
  static void RecordEvent(int32_t subtype) {
    const ztval load = g_list ? (g_list->current_payload() ? MakeTaggedNativeValue(g_list->current_payload())
                                                           : MakeRealValue(-1))
                              : async_load();
    const CDS_Map* map = static_cast<CDS_Map*>(ValueAsTaggedNative(load));
    std::string payload = "-1";
    // A real -1 means no payload. An id is cut to an int, so 41.0 is logged as 41; a map without
    // an id, or no map at all, gives a question mark.
    if (!(IsNumberValue(load) && RealOf(load) == -1)) {
      const std::optional<ztval> id = map ? map->FindValue("id") : std::nullopt;
      payload = id ? std::to_string(static_cast<int>(RealOf(*id))) : "?";
    }
    Note("event " + std::to_string(subtype) + " async_load " + payload);
    if (g_throw_in_event) throw std::runtime_error("event failed");
  }
  // One poll of the list; run gets every event to fire.
  template <typename Run = decltype(&RecordEvent)>
  static void Poll(AsyncHandlerList& list, Run run = &RecordEvent) {
    // The AsyncPoll lives as long as the loop, and is destroyed also when run throws, before the
    // exception reaches the caller.
    for (AsyncPoll poll(list); const std::optional<int32_t> subtype = poll.Next();) run(*subtype);
  }
  void TearDown() override {
    g_log = nullptr;
    g_list = nullptr;
    GCHeap::Destroy(true);
  }

  static CDS_Map* Payload(double id) { return NewDSMapSized(2)->SetReal("id", id); }

  // Static, so it outlives a fixture: a test that sets it must clear it again, or events recorded
  // in later tests throw too.
  static inline bool g_throw_in_event = false;
  std::vector<std::string> log_;
};

TEST_F(AsyncQueueTest, FinalEventRestartsTheWalkAndFiresOnce) {
  AsyncHandlerList list;
  g_list = &list;
  EXPECT_EQ(list.Add(std::make_unique<ScriptedHandler>("A", kAsyncPending)), 1u);
  EXPECT_EQ(list.Add(std::make_unique<ScriptedHandler>("B", kAsyncFinished)), 2u);
  EXPECT_EQ(list.Add(std::make_unique<ScriptedHandler>("C", kAsyncPending)), 3u);
  Poll(list);
  // B's final event sends the walk back to the start, so A is processed twice in one poll, while C
  // is reached only once.
  const std::vector<std::string> want = {
      "A process 1", "B process 2", "event 62 async_load -1", "B destroyed", "A process 1", "C process 3",
  };
  EXPECT_EQ(log_, want);
  EXPECT_EQ(list.size(), 2u);
  // Ids keep counting across removals.
  EXPECT_EQ(list.Add(std::make_unique<ScriptedHandler>("D", kAsyncPending)), 4u);
}

TEST_F(AsyncQueueTest, SilentFinishAndPartialEvents) {
  AsyncHandlerList list;
  g_list = &list;
  // S leaves without an event. P stays queued and fires once in each poll, so a partial event does
  // not restart the walk as a final one does.
  list.Add(std::make_unique<ScriptedHandler>("S", kAsyncFinishedSilent));
  list.Add(std::make_unique<ScriptedHandler>("P", kAsyncPartialEvent));
  for (int poll = 0; poll < 2; ++poll) Poll(list);
  const std::vector<std::string> want = {
      "S process 1", "S destroyed", "P process 2", "event 62 async_load -1", "P process 2", "event 62 async_load -1",
  };
  EXPECT_EQ(log_, want);
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(AsyncQueueTest, FiredSubtypes) {
  // The subtypes scripts have event constants for.
  const std::vector<int32_t> fired = {60, 61, 62, 63, 64, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 80};
  for (int32_t subtype = -1; subtype <= 100; ++subtype) {
    SCOPED_TRACE(subtype);
    const bool want = std::find(fired.begin(), fired.end(), subtype) != fired.end();
    EXPECT_EQ(IsFiredAsyncSubtype(subtype), want);
  }
}

TEST_F(AsyncQueueTest, EventsOfUnfiredSubtypesAreConsumedSilently) {
  AsyncHandlerList list;
  g_list = &list;
  // None of these four is a fired subtype; the poll drops them and still reaches the 72 behind
  // them in the same call.
  for (int32_t subtype : {65, 76, 59, 81}) list.Add(std::make_unique<AsyncEvent>(subtype, Payload(subtype)));
  list.Add(std::make_unique<AsyncEvent>(72, Payload(9)));
  Poll(list);
  EXPECT_EQ(log_, std::vector<std::string>{"event 72 async_load 9"});
  EXPECT_EQ(list.size(), 0u);
}

TEST_F(AsyncQueueTest, AsyncLoadShowsThePayloadOnlyWhileItsEventRuns) {
  EXPECT_EQ(RealOf(async_load()), -1.0);
  AddAsyncHandler(std::make_unique<AsyncEvent>(63, Payload(41)));
  AddAsyncHandler(std::make_unique<AsyncEvent>(63, nullptr));
  // The queued payloads are rooted: a full collection before the poll keeps them.
  GCHeap::current()->CollectFull();
  PollAsyncHandlers(RecordEvent);
  EXPECT_EQ(log_, (std::vector<std::string>{"event 63 async_load 41", "event 63 async_load -1"}));
  EXPECT_EQ(GetCurrentAsyncPayload(), nullptr);
  EXPECT_EQ(RealOf(async_load()), -1.0);
}

// An event handler that posts another event every time: each poll runs one, so a step always ends.
TEST_F(AsyncQueueTest, EventsPostedDuringAPollWaitForTheNext) {
  const auto post_next = [](int32_t subtype) {
    Note("event " + std::to_string(subtype));
    AddAsyncHandler(std::make_unique<AsyncEvent>(subtype + 1, nullptr));
  };
  AddAsyncHandler(std::make_unique<AsyncEvent>(60, nullptr));
  PollAsyncHandlers(post_next);
  EXPECT_EQ(log_, std::vector<std::string>{"event 60"});
  PollAsyncHandlers(post_next);
  EXPECT_EQ(log_, (std::vector<std::string>{"event 60", "event 61"}));
  EXPECT_EQ(GetAsyncHandlerList().size(), 1u);
  PollAsyncHandlers([](int32_t) {});  // drains the queue for the tests after this one
  EXPECT_EQ(GetAsyncHandlerList().size(), 0u);
}

// Partial events whose scripts post many handlers: the walk goes on over the handlers that were queued
// before the poll, and the new ones wait for the next.
TEST_F(AsyncQueueTest, HandlersPostedByPartialEventsWaitForTheNextPoll) {
  AsyncHandlerList list;
  g_list = &list;
  const auto post_many = [](int32_t subtype) {
    Note("event " + std::to_string(subtype));
    // Subtype 65 is not a fired one, so the next poll removes these without calling its callback
    // for them.
    for (int i = 0; i < 2000; ++i) g_list->Add(std::make_unique<AsyncEvent>(65, nullptr));
  };
  list.Add(std::make_unique<ScriptedHandler>("P", kAsyncPartialEvent, 62));
  list.Add(std::make_unique<ScriptedHandler>("Q", kAsyncPartialEvent, 63));
  list.Add(std::make_unique<ScriptedHandler>("F", kAsyncFinished, 64));
  Poll(list, post_many);
  // F's final event restarts the walk, so P and Q fire again: five events in all, each posting
  // 2000 handlers.
  const std::vector<std::string> want = {"P process 1", "event 62", "Q process 2", "event 63",
                                         "F process 3", "event 64", "F destroyed", "P process 1",
                                         "event 62", "Q process 2", "event 63"};
  EXPECT_EQ(log_, want);
  EXPECT_EQ(list.size(), 2u + 5 * 2000);
  Poll(list, [](int32_t) {});  // the posted events, consumed silently
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(AsyncQueueTest, ScriptErrorInAnEventDestroysItsHandlerAndPropagates) {
  AsyncHandlerList list;
  g_list = &list;
  list.Add(std::make_unique<ScriptedHandler>("E", kAsyncFinished, 70));
  list.Add(std::make_unique<AsyncEvent>(70, Payload(3)));
  g_throw_in_event = true;
  EXPECT_THROW(Poll(list), std::runtime_error);
  g_throw_in_event = false;
  EXPECT_EQ(log_, (std::vector<std::string>{"E process 1", "event 70 async_load -1", "E destroyed"}));
  // Only E is gone: the throw ended the poll before the second handler's turn, so its payload 3 is
  // not logged.
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.current_payload(), nullptr);
}

TEST_F(AsyncQueueTest, DSMapAddSetAndBuckets) {
  CDS_Map* map = NewDSMapSized(3);
  EXPECT_EQ(map->bucket_count(), 4);
  EXPECT_TRUE(map->Add(MakeStringValueFromCString("status"), MakeInt32Value(1)));
  // Add refuses a key that exists and returns false; SetReal below replaces the value, so status
  // ends as 200.
  EXPECT_FALSE(map->Add(MakeStringValueFromCString("status"), MakeInt32Value(2)));
  EXPECT_TRUE(map->Add(MakeInt32Value(7), MakeInt32Value(3)));
  EXPECT_FALSE(map->Add(MakeRealValue(7.0), MakeInt32Value(4)));  // 7 and 7.0 are one key
  map->SetReal("status", 200)->SetString("url", "http://localhost/");
  EXPECT_EQ(RealOf(*map->FindValue("status")), 200.0);
  EXPECT_EQ(ValueAsString(*map->FindValue("url"))->text(), "http://localhost/");
  EXPECT_EQ(map->Size(), 3);
  // Zero and negative hints give 256. The others round up to a power of two, from 2 to at most
  // 65536: 5 gives 8, and 100000 stops at 65536 instead of 131072.
  const std::pair<int32_t, int32_t> buckets[] = {{0, 256}, {-4, 256}, {1, 2}, {2, 2}, {5, 8}, {100000, 65536}};
  for (const auto& [hint, want] : buckets) EXPECT_EQ(NewDSMapSized(hint)->bucket_count(), want) << hint;
}

}  // namespace
}  // namespace zt
