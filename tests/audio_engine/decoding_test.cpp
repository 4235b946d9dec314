// Decoding tasks stepped by hand and on their host threads: messages, the least-loaded choice, finished and
// failed tasks, and pausing.
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/buffer_queue.h"
#include "audio_engine/decoding.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace decoding_test {
namespace {

// A missing file is recorded with EXPECT rather than ASSERT, because ASSERT cannot be used in a
// function that returns a value. The caller then gets an empty vector and goes on.
std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(ZT_SOUND_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CountingThread : public DecodingThread {
 public:
  explicit CountingThread(int32_t load) : load_(load) {}
  int32_t Offer(int32_t, const uint8_t (&)[16]) override { return 0; }
  void Pause() override {}
  void Resume() override {}
  std::vector<DecodingTaskResult> TakeFinished() override { return {}; }
  int32_t Load() override { return load_; }
  void Add(std::unique_ptr<DecodingTask> task) override {
    ++load_;
    tasks.push_back(std::move(task));
  }
  std::vector<std::unique_ptr<DecodingTask>> tasks;

 private:
  int32_t load_;
};

class DecodingTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ogg_ = ReadFixture("mono44.ogg");
  }
  // The stream gets a pointer into bytes, not a copy made here, so callers keep the vector alive
  // for as long as the task may run.
  std::unique_ptr<DecodingTask> OggTask(int32_t sound_id, const std::vector<uint8_t>& bytes) {
    auto stream = std::make_unique<VorbisMemoryStream>(engine_->hooks, bytes.data(), static_cast<int64_t>(bytes.size()));
    return std::make_unique<DecodingTask>(std::move(stream), engine_->queue_pool->Take(), sound_id);
  }
  // Polls (the threads wake every 16 ms) until the condition holds or ten seconds have passed.
  template <typename F>
  static bool Eventually(F condition) {
    for (int i = 0; i < 2000; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
  }
  std::vector<uint8_t> ogg_;
};

TEST_F(DecodingTest, AddPicksTheLeastLoadedThreadAndTheEarlierOnATie) {
  DecodingThreadPool pool;
  std::vector<CountingThread*> threads;
  for (int32_t load : {3, 1, 1, 2}) {
    auto thread = std::make_unique<CountingThread>(load);
    // The pool takes ownership on the next line, so the plain pointer is kept to look inside the
    // thread afterwards.
    threads.push_back(thread.get());
    pool.threads.push_back(std::move(thread));
  }
  // Threads 1 and 2 tie at a load of 1 and the earlier one wins. Its Add raises its load to 2,
  // which leaves thread 2 as the only lowest for the next task.
  AddDecodingTask(pool, OggTask(400001, ogg_));
  EXPECT_EQ(threads[1]->tasks.size(), 1u);
  AddDecodingTask(pool, OggTask(400002, ogg_));  // loads 3, 2, 1, 2
  EXPECT_EQ(threads[2]->tasks.size(), 1u);
}

// The task is stepped by hand on the test's own thread, so messages can be pushed straight into it
// without locking and take effect at a known step.
TEST_F(DecodingTest, MessagesClampLoopPointsAndReArmAnEndedStream) {
  auto task = OggTask(400001, ogg_);
  task->Step();
  task->Step();
  ASSERT_EQ(task->state, kTaskStreaming);
  const int64_t length = task->stream->length;
  // The fixture is 1.5 seconds at 44,100 Hz. The frame numbers in the table below depend on both
  // figures.
  ASSERT_EQ(length, 66150);
  // The rows build on each other, since each message is clamped against the loop points left by
  // the one before. 0.5 s is frame 22050 and becomes the end; 0.6 s would be frame 26460, so the
  // start is held at 22049; 0.25 s is frame 11025, before that start, so the end becomes 22050.
  const struct {
    uint32_t kind;
    double seconds;
    int64_t loop_start, loop_end;
  } cases[] = {
      {kDecodeLoopEnd, 0.0, 0, length},           // 0 means the end
      {kDecodeLoopStart, 10.0, length - 1, length},  // past the end: the last frame
      {kDecodeLoopStart, -1.0, 0, length},
      {kDecodeLoopEnd, 0.5, 0, 22050},
      {kDecodeLoopStart, 0.6, 22049, 22050},  // at or past the loop end: just before it
      {kDecodeLoopEnd, 0.25, 22049, 22050},  // not after the loop start: one past it
      {kDecodeLoopEnd, -1.0, 22049, 1},
      {kDecodeLoopEnd, 99.0, 22049, length},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.seconds);
    task->messages.push_back(MakeDecodingPayload(c.kind, c.seconds));
    task->Step();
    EXPECT_EQ(task->stream->loop_start, c.loop_start);
    EXPECT_EQ(task->stream->loop_end, c.loop_end);
  }
  // Drain to the end: the task stays streaming with its producer finished, and a loop re-arms it.
  BufferQueue& queue = *task->queue;
  // The filled blocks are given back before each step so that the decoder has room to write;
  // without that it would stall and never reach the end. The limit of 100 rounds turns such a
  // stall into a failed assertion instead of a hang.
  for (int i = 0; i < 100 && task->stream->state != kStreamEnded; ++i) {
    while (BufferQueueBlock* block = queue.TakeFilled()) queue.ReleaseByName(block->al_buffer);
    task->Step();
  }
  ASSERT_EQ(task->stream->state, kStreamEnded);
  task->Step();
  EXPECT_EQ(task->state, kTaskStreaming);
  EXPECT_TRUE(queue.flags() & kQueueProducerFinished);
  // All three messages are handled within one step. The start goes back to 0 from the 22049 left
  // by the table, looping is switched on, and the seek moves to 0.1 s. The producer must then no
  // longer count as finished, or the queue's consumer would take the sound as over.
  task->messages.push_back(MakeDecodingPayload(kDecodeLoopStart, 0.0));
  task->messages.push_back(MakeDecodingPayload(kDecodeLoopFlag, 1));
  task->messages.push_back(MakeDecodingPayload(kDecodeSeek, 0.1));
  task->Step();
  EXPECT_EQ(task->stream->state, kStreamReady);
  EXPECT_FALSE(queue.flags() & kQueueProducerFinished);
  task->messages.push_back(MakeDecodingPayload(kDecodeClose, 0));
  task->Step();
  EXPECT_EQ(task->state, kTaskFinished);
  EXPECT_TRUE(queue.flags() & kQueueProducerReleased);
}

TEST_F(DecodingTest, PendingTaskTakesAMessageOnItsFirstStreamingStep) {
  HostDecodingThread thread(engine_->hooks);
  auto task = OggTask(400001, ogg_);
  // The reference is taken before the task is moved into the thread, because the test has no other
  // way to reach the queue afterwards.
  BufferQueue& queue = *task->queue;
  thread.Add(std::move(task));
  const auto post = [&](uint32_t kind, double value) {
    return thread.Offer(400001, MakeDecodingPayload(kind, value).bytes);
  };
  // Offer answers 1 when a task takes the message, 0 when no task has that id, and 2 when the task
  // has finished and waits to be collected. The messages follow Add directly, so they must be
  // accepted even before the task has begun to stream.
  EXPECT_EQ(post(kDecodeLoopFlag, 1), 1);
  EXPECT_EQ(post(kDecodeLoopStart, 1000.0 / 44100), 1);
  EXPECT_EQ(post(kDecodeLoopEnd, 2000.0 / 44100), 1);
  BufferQueueBlock* block = nullptr;
  ASSERT_TRUE(Eventually([&] { return (block = queue.TakeFilled()) != nullptr; }));
  // 8,192 frames per block: 0..1,999, then 1,000..1,999 over and over.
  ASSERT_GE(block->markers.size(), 3u);
  // The first pass fills block frames 0 to 1,999, so the jump back to stream frame 1,000 falls at
  // block frame 2,000. Each further pass is 1,000 frames long, which puts the next jump at 3,000.
  EXPECT_EQ(block->markers[1].block_frame, 2000u);
  EXPECT_EQ(block->markers[1].stream_frame, 1000u);
  EXPECT_EQ(block->markers[2].block_frame, 3000u);
  EXPECT_EQ(thread.Offer(999, MakeDecodingPayload(kDecodeClose, 0).bytes), 0);
}

TEST_F(DecodingTest, FailedTaskIsReportedAndMessagesToItAreRejected) {
  const std::vector<uint8_t> junk(3000, 0x33);
  engine_->decoding = std::make_unique<DecodingThreadPool>();
  for (size_t i = 0; i < DecodingThreadPool::kThreadCount; ++i)
    engine_->decoding->threads.push_back(MakeHostDecodingThread(*engine_));
  // All the threads are idle, so the tie goes to the first one. This is why the checks below look
  // only at threads[0].
  AddDecodingTask(*engine_->decoding, OggTask(400007, junk));
  std::vector<DecodingTaskResult> finished;
  // The failed task waits in its thread's finished list; a message to it is rejected with a warning.
  ASSERT_TRUE(Eventually([&] {
    return engine_->decoding->threads[0]->Offer(400007, MakeDecodingPayload(kDecodeClose, 0).bytes) == 2;
  }));
  // Whatever was logged while the task failed is dropped, so the two lines expected below come
  // from the two messages alone.
  log_lines.clear();
  engine_->SendDecodingMessage(400007, MakeDecodingPayload(kDecodeSeek, 1).bytes);
  engine_->SendDecodingMessage(400008, MakeDecodingPayload(kDecodeSeek, 1).bytes);
  ASSERT_EQ(log_lines.size(), 2u);
  EXPECT_EQ(log_lines[0],
            "3 Warning: Message for sound with id 400007 was rejected as it has finished and is waiting to "
            "deinitialise\n");
  EXPECT_EQ(log_lines[1], "2 Error: Could not find decoding task for sound with id 400008\n");
  finished = engine_->decoding->threads[0]->TakeFinished();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].sound_id, 400007);
  EXPECT_EQ(finished[0].state, kDecodingTaskFailed);
  EXPECT_EQ(finished[0].error, "Bitstream/page/packet is not Vorbis data.\n");
  // The pool belongs to the engine, which outlives this function, while junk does not. Stopping
  // the threads here keeps them from outliving the bytes they were given.
  engine_->decoding.reset();
}

TEST_F(DecodingTest, PausedThreadsHoldTheirTasksAndStillStop) {
  auto thread = std::make_unique<HostDecodingThread>(engine_->hooks);
  // Pausing before the task is added leaves no moment in which the thread could decode a block and
  // upset the check for zero.
  thread->Pause();
  auto task = OggTask(400001, ogg_);
  BufferQueue& queue = *task->queue;
  thread->Add(std::move(task));
  // The count is read under the queue's lock, as its consumer reads it.
  const auto filled = [&queue] {
    queue.Lock();
    const size_t n = queue.filled_count();
    queue.Unlock();
    return n;
  };
  // 60 ms covers at least three of the thread's 16 ms wake-ups, so a thread that ignored the pause
  // would have had time to fill a block.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(filled(), 0u);
  thread->Resume();
  EXPECT_TRUE(Eventually([&] { return filled() > 0; }));
  thread->Pause();
  thread.reset();  // returns although the thread is parked
}

}  // namespace
}  // namespace decoding_test
}  // namespace zt::testing
