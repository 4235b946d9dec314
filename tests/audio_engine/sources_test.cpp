// Sources: the state machine, stops and fades, linked starts, properties; gain ramps, the ended-sound
// queue and buffer queues.
#include <cmath>
#include <cstring>
#include <thread>

#include "audio_engine/conventions.h"
#include "audio_engine/ended_sound_queue.h"
#include "audio_engine/gain_ramp.h"
#include "audio_engine/mixer.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

// Eight mono 16-bit frames. This length is what a sample offset of 100 is limited to in the
// property test below.
const int16_t kRamp16[8] = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};

// Gives each test one static buffer and helpers that look behind the AL calls: into the context's
// source records, its active list and the mixer. Tests can therefore check state that the property
// getters do not report.
class SourceTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    buffer_ = NewBuffer(AL_FORMAT_MONO16, kRamp16, sizeof kRamp16, 48000);
  }
  ALsource& Record(uint32_t name) { return *context().FindSource(name); }
  // Membership of the active list is separate from the state: a stopping source that gets paused
  // keeps its state but leaves this list.
  bool Active(uint32_t name) {
    for (const ALsource* s : context().active)
      if (s->name == name) return true;
    return false;
  }
  // A source brought into a state through the calls that lead there.
  uint32_t SourceIn(int32_t state) {
    const uint32_t s = NewSource();
    if (state == AL_INITIAL) return s;
    // A source meant to stay in AL_STARTING is left without a buffer. The other states need one,
    // because BufferNewData only moves a source on when it has data.
    if (state != AL_STARTING) qxalSourcei(s, AL_BUFFER, static_cast<int32_t>(buffer_));
    qxalSourcePlay(s);
    if (state == AL_STARTING) return s;
    // Play alone leads no further than AL_STARTING. This call completes the start without a mixer
    // pass, so pause and both kinds of stop below act on a source that is really playing.
    context().BufferNewData(Record(s));
    if (state == AL_PAUSED) qxalSourcePause(s);
    // A stop gives AL_STOPPING only while there is gain left to fade. That holds here because the
    // new source keeps its default gain.
    if (state == AL_STOPPING) {
      uint8_t now = 9;
      qxalSourceStop(s, &now);
    }
    if (state == AL_STOPPED) qxalSourceStopNow(s);
    return s;
  }
  // Runs one mixer pass and drops the sound. The block has room for 64 frames of two floats, so
  // callers must open a stereo float device.
  void Pass(ALCdevice_struct& device) {
    float out[2 * 64];
    MixDevicePass(*engine_, device, out, 64, true);
  }
  uint32_t buffer_ = 0;
};

enum Op { kPlay, kPause, kStop, kStopNow };

// Each row takes a fresh source into its first state, makes one call and checks the state, the
// pending state and the active list. A stop during a fade changes nothing, while an immediate stop
// cuts the fade short.
TEST_F(SourceTest, TheStateTable) {
  const struct {
    int32_t from;
    Op op;
    // The pending state is nonzero only while a source is starting. Pausing then changes where the
    // start will lead, so the state stays AL_STARTING and the pending state becomes AL_PAUSED.
    int32_t state, pending;
    bool active;
  } cases[] = {
      {AL_INITIAL, kPlay, AL_STARTING, AL_PLAYING, false},  {AL_INITIAL, kPause, AL_INITIAL, 0, false},
      {AL_INITIAL, kStop, AL_INITIAL, 0, false},            {AL_INITIAL, kStopNow, AL_INITIAL, 0, false},
      {AL_STOPPED, kPlay, AL_STARTING, AL_PLAYING, false},  {AL_STOPPED, kStop, AL_STOPPED, 0, false},
      {AL_STARTING, kPlay, AL_STARTING, AL_PLAYING, false}, {AL_STARTING, kPause, AL_STARTING, AL_PAUSED, false},
      {AL_STARTING, kStop, AL_STOPPED, 0, false},           {AL_STARTING, kStopNow, AL_STOPPED, 0, false},
      {AL_PLAYING, kPlay, AL_PLAYING, 0, true},             {AL_PLAYING, kPause, AL_PAUSED, 0, false},
      {AL_PLAYING, kStop, AL_STOPPING, 0, true},            {AL_PLAYING, kStopNow, AL_STOPPED, 0, false},
      {AL_PAUSED, kPlay, AL_PLAYING, 0, true},              {AL_PAUSED, kPause, AL_PAUSED, 0, false},
      {AL_PAUSED, kStop, AL_STOPPED, 0, false},             {AL_PAUSED, kStopNow, AL_STOPPED, 0, false},
      {AL_STOPPING, kPlay, AL_STOPPING, 0, true},           {AL_STOPPING, kPause, AL_STOPPING, 0, false},
      {AL_STOPPING, kStop, AL_STOPPING, 0, true},           {AL_STOPPING, kStopNow, AL_STOPPED, 0, false},
  };
  for (const auto& c : cases) {
    const uint32_t s = SourceIn(c.from);
    // Ends the test if the helper missed the state asked for, since the row's result would then
    // say nothing about the call.
    ASSERT_EQ(State(s), c.from);
    // A marker value: finding 7 afterwards proves that the stop call did not write the byte.
    uint8_t stopped_now = 7;
    switch (c.op) {
      case kPlay: qxalSourcePlay(s); break;
      case kPause: qxalSourcePause(s); break;
      case kStop: qxalSourceStop(s, &stopped_now); break;
      case kStopNow: qxalSourceStopNow(s); break;
    }
    SCOPED_TRACE(::testing::Message() << std::hex << c.from << " op " << c.op);
    // Starts at -1 so that a getter that writes nothing cannot pass in the rows that expect 0.
    int32_t pending = -1;
    qxalGetSourcei(s, AL_PENDING_STATE, &pending);
    EXPECT_EQ(State(s), c.state);
    EXPECT_EQ(pending, c.pending);
    EXPECT_EQ(Active(s), c.active);
    // The byte is 0 when a fade begins and 1 when the source stops at once. It is left alone,
    // still 7, when the source was initial, stopped or already stopping.
    const int expected_byte = c.from == AL_PLAYING ? 0 : c.from == AL_STARTING || c.from == AL_PAUSED ? 1 : 7;
    if (c.op == kStop) {
      EXPECT_EQ(stopped_now, expected_byte);
    }
  }
}

// Pausing before any data has come redirects the start, so the first buffer leads to AL_PAUSED and
// not AL_PLAYING. From there play takes effect at once, with no second wait for data.
TEST_F(SourceTest, AStartingSourceEntersItsPendingStateWhenDataArrives) {
  const uint32_t s = NewSource();
  qxalSourcePlay(s);
  context().BufferNewData(Record(s));
  EXPECT_EQ(State(s), AL_STARTING);  // no data yet
  qxalSourcePause(s);
  qxalSourceQueueBuffers(s, 1, &buffer_);
  context().BufferNewData(Record(s));
  EXPECT_EQ(State(s), AL_PAUSED);
  qxalSourcePlay(s);
  EXPECT_EQ(State(s), AL_PLAYING);
  EXPECT_TRUE(Active(s));
}

TEST_F(SourceTest, StopFadesUnlessTheGainIsAlreadyZero) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_STEREO_FLOAT32);
  for (const float gain : {0.0f, 0.5f}) {
    const uint32_t s = SourceIn(AL_PLAYING);
    qxalSourcef(s, AL_GAIN, gain);
    Pass(device);  // the gain reaches the target
    uint8_t stopped_now = 7;
    qxalSourceStop(s, &stopped_now);
    EXPECT_EQ(stopped_now, gain == 0.0f ? 1 : 0);
    EXPECT_EQ(State(s), gain == 0.0f ? AL_STOPPED : AL_STOPPING);
    // A silent source has nothing to ramp down and is already stopped, so the fade checks below do
    // not apply to it.
    if (gain == 0.0f) continue;
    qxalSourcef(s, AL_GAIN, 1.0f);  // ignored while stopping
    // The fade works by aiming the gain at 0. If the setter could change the target here, the
    // source would never become silent and so would not finish stopping.
    EXPECT_EQ(Record(s).target_gain, 0.0f);
    EXPECT_EQ(CheckALError(engine_->hooks, "gain", "t", "f", 1), 0);
    Pass(device);  // ramps down to 0 ...
    // The pass only brings the gain down. The change to AL_STOPPED is made by the advance, so the
    // two calls must come in this order.
    AdvanceSources(*engine_, device, 64);  // ... and the advance after it ends the source
    EXPECT_EQ(State(s), AL_STOPPED);
  }
}

// The rows share one playing source, so values that were accepted stay set for the checks after
// each loop.
TEST_F(SourceTest, PropertySettersCheckTheirRanges) {
  const uint32_t s = SourceIn(AL_PLAYING);
  const struct {
    int32_t property;
    float value;
    int32_t error;
  } floats[] = {
      {AL_PITCH, 2.0f, 0},           {AL_PITCH, -1.0f, AL_INVALID_VALUE}, {AL_PITCH, NAN, AL_INVALID_VALUE},
      {AL_CONE_INNER_ANGLE, 360.0f, 0}, {AL_CONE_OUTER_ANGLE, 361.0f, AL_INVALID_VALUE},
      {AL_MIN_GAIN, 1.0f, 0},        {AL_MAX_GAIN, 1.5f, AL_INVALID_VALUE}, {AL_DOPPLER_SCALE, 0.5f, 0},
      {AL_SAMPLE_OFFSET, 100.0f, 0}, {AL_SEC_OFFSET, -1.0f, AL_INVALID_VALUE}, {AL_BUFFER, 1.0f, AL_INVALID_ENUM},
  };
  for (const auto& c : floats) {
    qxalSourcef(s, c.property, c.value);
    // Reading the error also clears it. Without that, the row after a rejected value would see the
    // old error in place of its own 0.
    EXPECT_EQ(CheckALError(engine_->hooks, "set", "t", "f", 1), c.error) << std::hex << c.property;
  }
  // The rejected AL_SEC_OFFSET row ran after the accepted offset of 100, so this also shows that a
  // refused value leaves the position alone.
  int32_t offset = -1;
  qxalGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
  EXPECT_EQ(offset, 8);  // limited to the buffer's length
  const struct {
    int32_t property, value, error;
  } ints[] = {
      {AL_LOOPING, 1, 0}, {AL_LOOPING, 2, AL_INVALID_VALUE}, {AL_BUFFER, 0, AL_INVALID_VALUE},
      {AL_SOURCE_TYPE, AL_STATIC, 0}, {AL_SOURCE_TYPE, 5, AL_INVALID_VALUE}, {AL_LINKED_SOURCE, 999, AL_INVALID_VALUE},
      {AL_GAIN, 1, AL_INVALID_ENUM},
  };
  for (const auto& c : ints) {
    qxalSourcei(s, c.property, c.value);
    EXPECT_EQ(CheckALError(engine_->hooks, "set", "t", "f", 1), c.error) << std::hex << c.property;
  }
  int32_t has_buffer = -1;
  // The rejected AL_BUFFER row did not detach the buffer, so the flag still reads 1.
  qxalGetSourcei(s, AL_BUFFER, &has_buffer);
  EXPECT_EQ(has_buffer, 1);  // a flag, not the name
  qxalGetSourcei(999, AL_BUFFER, &has_buffer);
  EXPECT_EQ(CheckALError(engine_->hooks, "get", "t", "f", 1), AL_INVALID_NAME);
  qxalGetSourcef(s, AL_GAIN, nullptr);
  EXPECT_EQ(CheckALError(engine_->hooks, "get", "t", "f", 1), AL_INVALID_VALUE);
  // Stopping rewinds: the offset goes from 8 back to 0.
  qxalSourceStopNow(s);
  qxalGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
  EXPECT_EQ(offset, 0);
}

TEST_F(SourceTest, DeletedSourcesComeBackMostRecentlyDeletedFirst) {
  uint32_t names[4] = {};
  qxalGenSources(4, names);
  qxalSourcef(names[2], AL_PITCH, 1.5f);
  const uint32_t gone[2] = {names[2], names[1]};
  qxalDeleteSources(2, gone);
  // The survivors close up and keep their order.
  ASSERT_EQ(context().sources.size(), 2u);
  EXPECT_EQ(context().sources[0]->name, names[0]);
  EXPECT_EQ(context().sources[1]->name, names[3]);
  uint32_t again[3] = {};
  qxalGenSources(3, again);
  EXPECT_EQ(again[0], names[2]);
  EXPECT_EQ(again[1], names[1]);
  // Both freed names are used up by now, so the third source gets a new name, one above the last
  // handed out.
  EXPECT_EQ(again[2], names[3] + 1);
  // A reused name brings its old properties along: the pitch set before deletion is still 1.5, not
  // the default. Code that generates sources must set every property it relies on.
  EXPECT_EQ(Record(again[0]).pitch, 1.5f);
}

// A source must not keep a pointer to a deleted buffer, so deletion stops it, clears
// current_buffer and adds its name to stopped_names, where the end of the sound can be picked up.
TEST_F(SourceTest, DeletingABufferStopsTheSourcesThatHoldIt) {
  const uint32_t s = SourceIn(AL_PLAYING);
  qxalDeleteBuffers(1, &buffer_);
  EXPECT_EQ(State(s), AL_STOPPED);
  EXPECT_EQ(Record(s).current_buffer, nullptr);
  ASSERT_FALSE(context().stopped_names.empty());
  EXPECT_EQ(context().stopped_names.back(), s);
}

// Fills the oldest free block of a streaming source's queue with two frames of silence.
void Produce(BufferQueue& queue) {
  BufferQueueBlock* block = queue.TakeFreeBlock();
  ASSERT_NE(block, nullptr);
  std::memset(block->data, 0, 4);
  // Counted in bytes: two mono frames of two bytes each.
  block->used = 4;
  block->rate = 48000;
  block->format = AL_FORMAT_MONO16;
  // Handing in comes last, because from then on the block counts as filled and its size, rate and
  // format must be set.
  queue.HandIn(block);
}

// Linked sources start together or not at all, so one that is ready waits for the other.
TEST_F(SourceTest, LinkedSourcesStartInOnePass) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_STEREO_FLOAT32);
  const uint32_t master = NewSource(), linked = NewSource();
  qxalSourcei(linked, AL_LINKED_SOURCE, static_cast<int32_t>(master));
  int32_t master_name = 0;
  qxalGetSourcei(linked, AL_LINKED_SOURCE, &master_name);
  EXPECT_EQ(master_name, static_cast<int32_t>(master));
  BufferQueue* queues[2] = {engine_->queue_pool->Take(), engine_->queue_pool->Take()};
  for (int i = 0; i < 2; ++i) {
    const uint32_t s = i == 0 ? master : linked;
    qxalSourcei(s, AL_SOURCE_TYPE, AL_STREAMING);
    // The queue is put straight into the record. It is still empty when play is called, which
    // leaves both sources starting.
    Record(s).buffer_queue = queues[i];
    qxalSourcePlay(s);
  }
  Produce(*queues[0]);
  Pass(device);
  EXPECT_EQ(State(master), AL_STARTING);  // the linked source has no data yet
  EXPECT_EQ(State(linked), AL_STARTING);
  Produce(*queues[1]);
  Pass(device);
  EXPECT_EQ(State(master), AL_PLAYING);
  EXPECT_EQ(State(linked), AL_PLAYING);
  qxalSourceStopNow(master);  // stopping the master unlinks the rest
  qxalGetSourcei(linked, AL_LINKED_SOURCE, &master_name);
  // -1 means that the source has no master.
  EXPECT_EQ(master_name, -1);
}

// An empty queue has two meanings. Without the finished flag it is a gap, and the source returns
// to AL_STARTING to wait for more; with the flag it is the end of the sound.
TEST_F(SourceTest, AStreamingSourceWaitsForItsProducerOrStops) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_STEREO_FLOAT32);
  for (const bool finished : {false, true}) {
    const uint32_t s = NewSource();
    BufferQueue* queue = engine_->queue_pool->Take();
    qxalSourcei(s, AL_SOURCE_TYPE, AL_STREAMING);
    // With reporting on, the played block leaves one entry in the processed list kept under this
    // source's name.
    qxalSourcei(s, AL_REPORT_PROCESSED, 1);
    Record(s).buffer_queue = queue;
    qxalSourcePlay(s);
    Produce(*queue);
    if (finished) queue->SetFlags(kQueueProducerFinished);
    Pass(device);
    ASSERT_EQ(State(s), AL_PLAYING);
    AdvanceSources(*engine_, device, 64);  // two frames of data run out
    EXPECT_EQ(State(s), finished ? AL_STOPPED : AL_STARTING);
    EXPECT_EQ(context().processed_fifos[s].size(), 1u);
    EXPECT_EQ(queue->free_count(), 2u);  // the played block went back
  }
}

// Each marker pairs a frame in the block with a position in the stream. Frame 20 lies 10 past the
// marker {10, 1000}, giving 1010 frames, or 1.01 seconds at 1000 Hz.
TEST(SourceOffsets, SecondsComeFromTheBlockSegmentTable) {
  std::vector<StreamMarker> markers = {{10, 1000}, {30, 5000}};
  ALbuffer buffer;
  buffer.frequency = 1000;
  buffer.block_markers = &markers;
  ALsource source;
  source.current_buffer = &buffer;
  source.state = AL_PLAYING;
  source.source_type = AL_STREAMING;
  const struct {
    uint32_t frame;
    double seconds;
  } cases[] = {{5, 0.005}, {10, 1.0}, {20, 1.01}, {31, 5.001}};  // before the first entry: the frame itself
  for (const auto& c : cases) {
    source.position_frame = c.frame;
    EXPECT_DOUBLE_EQ(source.GetSecOffset(), c.seconds) << c.frame;
  }
  // A static source ignores the markers: frame 31, left from the last case, is simply 0.031
  // seconds.
  source.source_type = AL_STATIC;
  EXPECT_DOUBLE_EQ(source.GetSecOffset(), 0.031);
  source.state = AL_STOPPING;
  EXPECT_EQ(source.GetSecOffset(), 0.0);
}

TEST_F(AudioTest, TheLastALErrorWordIsPerThread) {
  std::thread other([this] {
    RaiseALError(context(), AL_INVALID_ENUM);
    EXPECT_EQ(LastALError(), AL_INVALID_ENUM);
  });
  // The join makes sure the other thread has raised its error before this thread finds its own
  // word still 0.
  other.join();
  EXPECT_EQ(CheckALError(engine_->hooks, "here", "t", "f", 1), 0);
}

TEST(GainRamps, ALinearFadeOverTicks) {
  ActiveGainRamps active;
  GainRamp ramp;
  ramp.Init(1.0f);
  fake_now = 0;
  // The same move is set twice to show that a ramp enters the active list only once.
  ramp.Set(0.0f, 1000, active, fake_now);
  ramp.Set(0.0f, 1000, active, fake_now);
  EXPECT_EQ(std::distance(active.begin(), active.end()), 1);
  // The fade lasts 1000 ms and a tick is 250 ms, so the first tick gives 1 - 250/1000 = 0.75. The
  // fifth falls after the end and must stay at 0.
  const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
  for (int tick = 1; tick <= 5; ++tick) {
    fake_now = tick * 250'000'000LL;
    AdvanceGainRamps(active, FakeClock);
    EXPECT_NEAR(ramp.Get(), expected[tick - 1], 1e-6f) << tick;
  }
  EXPECT_EQ(ramp.Get(), 0.0f);
  // A ramp leaves the list when it reaches its target.
  EXPECT_TRUE(active.empty());
  ramp.Set(1.0f, 500, active, fake_now);
  ramp.Set(0.25f, 0, active, fake_now);  // an immediate set ends the move
  EXPECT_EQ(ramp.Get(), 0.25f);
  EXPECT_TRUE(active.empty());
}

// Each registered sound must give exactly one record, whether it runs out, is stopped or is cut
// off by a reset. Starts and stops name the voice by index, but the mixer reports ends by source
// name.
TEST_F(AudioTest, EndedSoundsPairStartsWithEnds) {
  engine_->MakeVoices(2);
  EndedSoundQueue& q = *engine_->ended_sounds;
  const uint32_t v0 = engine_->voices[0], v1 = engine_->voices[1];
  auto ended = [&](uint32_t name) {
    std::vector<uint32_t> names{name};
    q.SourcesEnded(names);
  };
  auto drained = [&] {
    q.Drain();
    std::vector<std::pair<uint32_t, int>> out;
    while (auto r = q.Pop()) out.emplace_back(r->sound_id, r->was_stopped);
    return out;
  };
  using Records = std::vector<std::pair<uint32_t, int>>;
  q.Register(0, 1, 10);
  q.MarkStopped(0);
  ended(v0);  // the mixer's later report adds nothing
  EXPECT_EQ(drained(), (Records{{1, 1}}));
  q.Register(0, 2, 10);
  ended(v0);
  EXPECT_EQ(drained(), (Records{{2, 0}}));
  q.Register(0, 3, 10);  // A ends, B starts on the same voice, B is stopped
  ended(v0);
  q.Register(0, 4, 10);
  q.MarkStopped(0);
  EXPECT_EQ(drained(), (Records{{3, 0}, {4, 1}}));
  q.MarkStopped(1);  // no record on that voice
  EXPECT_EQ(drained(), Records{});
  q.Register(1, 6, 10);
  q.Register(0, 5, 10);
  q.Reset();
  // Reset closes open sounds as stopped, in order of source name and not of registration. If v0 is
  // the lower name, 5 comes before 6 although 6 was registered first.
  EXPECT_EQ(drained(), (Records{{v0 < v1 ? 5u : 6u, 1}, {v0 < v1 ? 6u : 5u, 1}}));
}

TEST_F(AudioTest, BufferQueuesAndThePool) {
  BufferQueuePool& pool = *engine_->queue_pool;
  BufferQueue* queue = pool.Take();
  BufferQueueBlock* first = queue->TakeFreeBlock();
  BufferQueueBlock* second = queue->TakeFreeBlock();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // A queue's two blocks lie next to each other in memory.
  EXPECT_EQ(second->data, first->data + kQueueBlockBytes);
  EXPECT_EQ(queue->TakeFreeBlock(), nullptr);
  // A name that matches no block releases nothing.
  queue->ReleaseByName(0xFFFF);
  EXPECT_EQ(queue->free_count(), 0u);
  queue->HandIn(first);
  EXPECT_EQ(queue->filled_count(), 1u);
  queue->SetFlags(kQueueProducerReleased);
  queue->HandIn(second);  // after the producer let go: back to the free list
  EXPECT_EQ(queue->free_count(), 1u);
  pool.Return(queue);
  EXPECT_EQ(queue->flags(), 0u);
  // Returning a queue clears its flags and also takes back the block that was still filled, so the
  // free count goes from 1 to 2.
  EXPECT_EQ(queue->free_count(), 2u);

  while (pool.free_count() > 0) pool.Take();
  // Queues that are handed out still count as owned. Taking from an empty pool adds one more
  // instead of failing.
  EXPECT_EQ(pool.owned_count(), 64u);
  pool.Take();
  EXPECT_EQ(pool.owned_count(), 65u);
  EXPECT_EQ(pool.free_count(), 0u);
  // Resizing does not wait for queues that are out: all 32 are free afterwards, so pointers taken
  // earlier must not be used again.
  pool.Resize(32);
  EXPECT_EQ(pool.owned_count(), 32u);
  EXPECT_EQ(pool.free_count(), 32u);
  // The results fit half the voices, but at least 32 unless there are fewer voices than that: 63
  // gives 32, and 31 gives 31.
  const struct {
    int32_t voices, queues;
  } sizes[] = {{128, 64}, {64, 32}, {63, 32}, {32, 32}, {31, 31}, {0, 0}};
  for (const auto& c : sizes) EXPECT_EQ(BufferQueuePool::SizeForVoices(c.voices), c.queues) << c.voices;
}

}  // namespace
}  // namespace zt::testing
