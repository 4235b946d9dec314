// The last-error text, decibels, the hook setters and their defaults, the AL-error report and AL buffers.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

#include "audio_engine/conventions.h"
#include "audio_engine/error_texts.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

// ReportError hands back the code it is given, so a caller can report and return in one statement.
// Of the 1500 characters formatted here, the 477 past the first 1023 must be dropped from the kept
// text.
TEST_F(AudioTest, LastErrorKeepsTheNewestFailureCutTo1023Characters) {
  const std::string long_text(1500, 'x');
  EXPECT_EQ(ReportError(kQXALOutOfRange, "%s", long_text.c_str()), kQXALOutOfRange);
  EXPECT_EQ(std::string(QXAL_GetLastError()), long_text.substr(0, 1023));
  ReportError(kQXALMissing, "second\n");
  double gain = 0;
  EXPECT_EQ(QXAL_DecibelsToGain(0, &gain), kQXALOk);  // success keeps the text
  EXPECT_STREQ(QXAL_GetLastError(), "second\n");
  // A refused null result pointer counts as a failure, so its text replaces "second\n", which the
  // successful call above had left alone.
  EXPECT_EQ(QXAL_DecibelsToGain(0, nullptr), kQXALNullArgument);
  EXPECT_STREQ(QXAL_GetLastError(), audio_texts::kNullParameter);
}

TEST_F(AudioTest, DecibelsToGain) {
  // The expected gain is 10^(decibels / 20): -6 gives about 0.501, 20 gives 10 and -40 gives 0.01.
  // The row for 0 has a tolerance of 0, so the result there must be exactly 1.
  const struct {
    double decibels, gain, tolerance;
  } cases[] = {{-6, 0.501, 0.001}, {0, 1.0, 0}, {20, 10.0, 1e-12}, {-40, 0.01, 1e-15}};
  for (const auto& c : cases) {
    // The starting value lies outside every row's tolerance, so a conversion that returned kQXALOk
    // without writing its result would fail the next check.
    double gain = -1;
    EXPECT_EQ(QXAL_DecibelsToGain(c.decibels, &gain), kQXALOk);
    EXPECT_NEAR(gain, c.gain, c.tolerance) << c.decibels;
  }
}

void* CountingAlloc(size_t size) { return std::calloc(size, 1); }
void* CountingRealloc(void* p, size_t size) { return std::realloc(p, size); }
// The count is shared by several tests, so each test that reads it sets it to 0 first, after its
// own setup. It is atomic so that frees made on different threads would still be counted
// correctly.
std::atomic<int> frees{0};
// Of the three hooks, only this one counts. It ends in std::free, so any memory that reaches it
// must come from CountingAlloc, CountingRealloc or the C heap directly.
void CountingFree(void* p) {
  ++frees;
  std::free(p);
}

// Each setter is given a table with one null entry and must refuse it as a whole. A partly applied
// table would leave the engine with a mix of old and new hooks, such as memory from one allocator
// being freed by another.
TEST_F(AudioTest, AnIncompleteHookTableInstallsNothing) {
  const QXALAllocatorHooks full{CountingAlloc, CountingRealloc, CountingFree};
  ASSERT_EQ(QXAL_SetAllocatorHooks(&full), kQXALOk);
  const QXALAllocatorHooks no_free{CountingAlloc, CountingRealloc, nullptr};
  EXPECT_EQ(QXAL_SetAllocatorHooks(&no_free), kQXALNullArgument);
  EXPECT_STREQ(QXAL_GetLastError(), audio_texts::kNoAllocator);
  EXPECT_EQ(GetAudioWorld().hooks.allocator.free, &CountingFree);  // the old table stays

  const QXALLogHooks no_log{nullptr};
  const QXALMutexHooks no_unlock{DefaultMutexHooks().create, DefaultMutexHooks().destroy, DefaultMutexHooks().lock,
                                 nullptr};
  const QXALThreadHooks no_sleep{DefaultThreadHooks().create, DefaultThreadHooks().destroy, nullptr,
                                 DefaultThreadHooks().should_stop};
  QXALFilesystemHooks no_tell = DefaultFilesystemHooks();
  no_tell.tell = nullptr;
  // The setters run while this array is being filled, and a braced list is evaluated from left to
  // right. The filesystem refusal therefore comes last, and it is the one whose text the
  // last-error check below expects; moving the rows means changing that check.
  const struct {
    int32_t result;
    const char* text;
  } refusals[] = {
      {QXAL_SetLogHook(&no_log), audio_texts::kNoLogging},
      {QXAL_SetMutexHooks(&no_unlock), audio_texts::kNoMutex},
      {QXAL_SetThreadHooks(&no_sleep), audio_texts::kNoThread},
      {QXAL_SetFilesystemHooks(&no_tell), audio_texts::kNoFilesystem},
  };
  for (const auto& r : refusals) EXPECT_EQ(r.result, kQXALNullArgument) << r.text;
  EXPECT_STREQ(QXAL_GetLastError(), audio_texts::kNoFilesystem);
  // The refused log table must leave the capturing hook in place, because other tests read their
  // messages from log_lines.
  EXPECT_EQ(GetAudioWorld().hooks.log.log, &CaptureLog);

  // A null table puts the defaults back; the allocator's realloc entry is left as it was.
  EXPECT_EQ(QXAL_SetAllocatorHooks(nullptr), kQXALOk);
  EXPECT_NE(GetAudioWorld().hooks.allocator.free, &CountingFree);
  EXPECT_EQ(GetAudioWorld().hooks.allocator.realloc, &CountingRealloc);
}

// The hooks go in before the engine starts, because the pool's blocks are allocated during the
// start. Memory allocated earlier would not have come from the counting table.
TEST_F(AudioTest, TheEngineUsesTheAllocatorInstalledBeforeItStarted) {
  const QXALAllocatorHooks counting{CountingAlloc, CountingRealloc, CountingFree};
  ASSERT_EQ(QXAL_SetAllocatorHooks(&counting), kQXALOk);
  frees = 0;
  StartAudioEngine(FakeClock);  // the buffer-queue pool allocates its blocks
  StopAudioEngine();
  // This is a lower bound, since anything else released through the hook also adds to the count;
  // the pool alone must account for at least one free per initial queue.
  EXPECT_GE(frees.load(), BufferQueuePool::kInitialQueues);
  // The engine started above has been stopped, so the fixture's pointer is set to a running one
  // again before the test ends.
  engine_ = &StartAudioEngine(FakeClock);
}

// Locking twice on one thread would hang or be undefined with a plain mutex, so coming through
// both calls shows that the default is recursive. Each lock needs its own unlock before the mutex
// is destroyed.
TEST(AudioHookDefaults, TheDefaultMutexIsReentrantAndTheDefaultThreadStopsOnDestroy) {
  const QXALMutexHooks mutex = DefaultMutexHooks();
  void* m = mutex.create();
  mutex.lock(m);
  mutex.lock(m);
  mutex.unlock(m);
  mutex.unlock(m);
  mutex.destroy(m);

  const QXALThreadHooks thread = DefaultThreadHooks();
  // The thread body takes no captures, so all it needs travels through this struct. It lives on
  // the test's stack, which means the thread must have ended before the test returns.
  struct Shared {
    const QXALThreadHooks* hooks;
    void* handle = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
  } shared{&thread};
  thread.create(&shared.handle, [](void* argument) {
    auto* s = static_cast<Shared*>(argument);
    s->started = true;
    while (!s->hooks->should_stop(s->handle)) s->hooks->sleep(1);
    s->returned = true;
  }, &shared);
  while (!shared.started) thread.sleep(1);
  // The thread loops until should_stop answers true, so destroy has to request the stop and then
  // wait for the body to return. The next line reads returned without any wait, and would fail if
  // destroy only signalled.
  thread.destroy(shared.handle);
  EXPECT_TRUE(shared.returned);
}

// Each raised error must produce exactly one log line and then be gone. The last row, 0xA006, has
// no name of its own and must still be reported, with its number in decimal (40966) and the text
// "Unknown error".
TEST_F(AudioTest, AnALErrorIsReportedOnceWithItsNameAndPlace) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {{AL_INVALID_NAME, "Invalid name"}, {AL_INVALID_ENUM, "Invalid enum"},
               {AL_INVALID_VALUE, "Invalid value"}, {AL_INVALID_OPERATION, "Invalid operation"},
               {AL_OUT_OF_MEMORY, "Out of memory"}, {0xA006, "Unknown error"}};
  for (const auto& c : cases) {
    log_lines.clear();
    RaiseALError(context(), c.code);
    EXPECT_EQ(CheckALError(engine_->hooks, "Setting source gain", "Audio_Main", "QXAL_Tick", 77), c.code);
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_EQ(log_lines[0], "2 OpenAL Error: " + std::to_string(c.code) + " (" + c.name +
                                ")\n    After: Setting source gain\n    In file: Audio_Main\n"
                                "    In function: QXAL_Tick\n    On line: 77\n");
    EXPECT_EQ(CheckALError(engine_->hooks, "again", "f", "g", 1), 0);  // read and cleared
  }
  // The second CheckALError in each round finds no error and must log nothing, so the one line
  // from the last row is still the only one.
  EXPECT_EQ(log_lines.size(), 1u);
}

TEST_F(AudioTest, BufferNamesAndBufferData) {
  uint32_t names[3] = {};
  // This context is separate from the engine's and starts with no names handed out, so its buffers
  // can be expected to be exactly 1, 2 and 3. Its first source is 1 as well, which shows that
  // sources and buffers are numbered independently.
  ALCcontext_struct fresh(engine_->hooks);
  fresh.GenBuffers(3, names);
  EXPECT_EQ(names[0], 1u);
  EXPECT_EQ(names[1], 2u);
  EXPECT_EQ(names[2], 3u);
  uint32_t source = 0;
  fresh.GenSources(1, &source);
  EXPECT_EQ(source, 1u);
  qxalGenBuffers(3, names);  // the engine's buffer queues hold buffers of their own
  EXPECT_EQ(names[1], names[0] + 1);
  static const int16_t samples[4] = {};
  // The size must be a positive whole number of frames. A stereo 16-bit frame takes 4 bytes, so 6
  // is refused and 8 gives a length of 2. A stereo double frame takes 16 bytes, so 8 is refused.
  // The quad row fails on its format although 8 bytes would be one whole frame. The rows run in
  // order: the last one expects the length of 2 set by the row before it.
  const struct {
    uint32_t name, format;
    int32_t size, error;
    uint32_t length;
  } cases[] = {
      {names[0], AL_FORMAT_STEREO16, 6, AL_INVALID_VALUE, 0},
      {names[0], AL_FORMAT_STEREO16, 8, 0, 2},
      {names[1], AL_FORMAT_QUAD16, 8, AL_INVALID_ENUM, 0},
      {names[1], AL_FORMAT_MONO8, 0, AL_INVALID_VALUE, 0},
      {0, AL_FORMAT_MONO8, 4, AL_INVALID_VALUE, 0},
      {names[2] + 1, AL_FORMAT_MONO8, 4, AL_INVALID_VALUE, 0},
      {names[2], AL_FORMAT_MONO_FLOAT32, 8, 0, 2},
      {names[2], AL_FORMAT_STEREO_DOUBLE_EXT, 8, AL_INVALID_VALUE, 2},  // a failure leaves the buffer as it was
  };
  for (const auto& c : cases) {
    log_lines.clear();
    qxalBufferData(c.name, c.format, samples, c.size, 44100);
    EXPECT_EQ(CheckALError(engine_->hooks, "Buffering data", "t", "f", 1), c.error) << c.size;
    if (c.error == AL_INVALID_VALUE) {
      EXPECT_EQ(log_lines.at(0).rfind("2 OpenAL Error: 40963 (Invalid value)\n", 0), 0u) << log_lines.at(0);
    }
    // Rows naming buffer 0 or a name that was not generated find no buffer, so for them only the
    // error is checked.
    if (ALbuffer* buffer = context().FindBuffer(c.name)) {
      EXPECT_EQ(buffer->length, c.length);
    }
  }
  // Nothing here sets loop points, so the loop end must have followed the data to its length of 2
  // frames.
  EXPECT_EQ(context().FindBuffer(names[0])->loop_end, 2u);
  EXPECT_TRUE(qxalIsBuffer(names[1]));
  EXPECT_FALSE(qxalIsBuffer(0));
  qxalDeleteBuffers(1, &names[1]);
  uint32_t unknown = 42;
  qxalDeleteBuffers(1, &unknown);
  EXPECT_EQ(CheckALError(engine_->hooks, "Deleting", "t", "f", 1), 0);
  EXPECT_FALSE(qxalIsBuffer(names[1]));
}

TEST_F(AudioTest, DistanceModelsAndListenerGain) {
  EXPECT_EQ(context().distance_model, AL_INVERSE_DISTANCE);
  // Each row starts from the model the previous row left, and stored is what must be in force
  // afterwards. A refused value changes nothing: 0xD009 is an error, and 0xD008 from the row
  // before stays.
  const struct {
    uint32_t model;
    int32_t error, stored;
  } models[] = {{0, 0, AL_NONE},
                {0xD000, AL_INVALID_VALUE, AL_NONE},
                {0xD008, 0, 0xD008},
                {0xD009, AL_INVALID_VALUE, 0xD008},
                {0xD004, 0, 0xD004}};
  for (const auto& m : models) {
    qxalDistanceModel(m.model);
    EXPECT_EQ(CheckALError(engine_->hooks, "model", "t", "f", 1), m.error) << std::hex << m.model;
    EXPECT_EQ(context().distance_model, m.stored) << std::hex << m.model;
  }
  context().SetListenerGain(0.5f);
  // A negative gain follows the same rule: it raises an error and leaves 0.5 in place.
  context().SetListenerGain(-1.0f);
  EXPECT_EQ(CheckALError(engine_->hooks, "gain", "t", "f", 1), AL_INVALID_VALUE);
  EXPECT_EQ(context().listener_gain, 0.5f);
}

// The engine is started again after the hooks are set, so that it works with the counting table.
// The samples come from CountingAlloc because the buffer takes them over and releases them through
// the free hook; a static array must never be handed over this way.
TEST_F(AudioTest, AnOwnedBufferIsFreedOnceThroughTheHost) {
  const QXALAllocatorHooks counting{CountingAlloc, CountingRealloc, CountingFree};
  ASSERT_EQ(QXAL_SetAllocatorHooks(&counting), kQXALOk);
  engine_ = &StartAudioEngine(FakeClock);
  const uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, CountingAlloc(8), 8, 48000);
  qxalBufferOwnData(buffer);
  // Resetting here, after the restart and the upload, leaves the deletion as the only thing
  // counted.
  frees = 0;
  qxalDeleteBuffers(1, &buffer);
  EXPECT_EQ(frees.load(), 1);
}

TEST(AudioFormats, TheFormatTableBothWays) {
  const struct {
    uint32_t format;
    int32_t channels, bytes;
  } cases[] = {{AL_FORMAT_MONO8, 1, 1},           {AL_FORMAT_STEREO16, 2, 2},   {AL_FORMAT_MONO_FLOAT32, 1, 4},
               {AL_FORMAT_STEREO_DOUBLE_EXT, 2, 8}, {AL_FORMAT_QUAD16, 4, 2},   {AL_FORMAT_51CHN32, 6, 4},
               {AL_FORMAT_61CHN8, 7, 1},          {AL_FORMAT_71CHN16, 8, 2},    {0x10004, 4, 1},
               {0x10005, 4, 2},                   {0x1207, 0, 0},               {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormatChannels(c.format), c.channels) << std::hex << c.format;
    EXPECT_EQ(FormatBytesPerSample(c.format), c.bytes) << std::hex << c.format;
    // The reverse lookup can give only one format for a given layout. 0x10005 has four channels of
    // two bytes, just like AL_FORMAT_QUAD16, so formats from 0x10004 up are checked in the forward
    // direction only, and unknown formats with 0 channels are left out too.
    if (c.channels && c.format < 0x10000 + 4) {
      EXPECT_EQ(FormatFor(c.channels, c.bytes), c.format);
    }
  }
  // A layout with no format of its own, such as three channels or six channels of 8-byte samples,
  // answers 0.
  EXPECT_EQ(FormatFor(3, 2), 0u);
  EXPECT_EQ(FormatFor(6, 8), 0u);
}

TEST_F(AudioTest, IdRangesSelectTableAndSlot) {
  for (auto& table : engine_->asset_tables) table.resize(3);
  engine_->asset_tables[0][2] = std::make_unique<AudioAssetRecord>(AudioAssetRecord{2});
  engine_->asset_tables[2][1] = std::make_unique<AudioAssetRecord>(AudioAssetRecord{200001});
  // The hundred-thousands choose the table and the rest is the slot: 200001 is slot 1 of table 2.
  // Id 1 meets an empty slot, while 3 and 99999 lie past the table's three slots. 400002, from the
  // range used for instances, is expected to reach slot 2 of table 0.
  const struct {
    int32_t id;
    int32_t found;  // -1: none
  } cases[] = {{-1, -1}, {2, 2}, {1, -1}, {3, -1}, {200001, 200001}, {100001, -1}, {400002, 2}, {99999, -1}};
  for (const auto& c : cases) {
    const AudioAssetRecord* record = GetAsset(*engine_, c.id);
    EXPECT_EQ(record ? record->id : -1, c.found) << c.id;
  }
  // Both records carry id 400001 and differ only in their last field. The search must pass over
  // the first, where that field is true, and answer the second.
  engine_->instances.push_back(std::make_unique<SoundInstanceRecord>(SoundInstanceRecord{400001, true, true}));
  engine_->instances.push_back(std::make_unique<SoundInstanceRecord>(SoundInstanceRecord{400001, true, false}));
  EXPECT_EQ(FindInstance(*engine_, 400001), engine_->instances[1].get());
  EXPECT_EQ(FindInstance(*engine_, 400002), nullptr);
}

}  // namespace
}  // namespace zt::testing
