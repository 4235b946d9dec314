// Decoding tasks and the threads that advance them: the task state machine, messages, the host threads' 16 ms
// period and pause barrier, and the stepped threads that the engine pumps itself.
#include "audio_engine/decoding.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "audio_engine/buffer_queue.h"
#include "audio_engine/conventions.h"

namespace zt {

namespace {

// Takes each sound's stream through opening and streaming to finished or failed, one Step at a
// time, and hands the filled blocks to the sound's buffer queue. AddDecodingTask picks a thread;
// Offer passes messages on by sound id, and a task applies them only while it streams. Ended tasks
// wait in a finished list until TakeFinished turns them into results and destroys them. The host
// thread guards its lists with one lock but steps tasks outside it, while the stepped thread does
// the same work inside Pump.
bool Ended(const DecodingTask& task) { return task.state == kTaskFinished || task.state == kDecodingTaskFailed; }

// The file name is copied into a string because callers destroy the tasks, and their streams,
// right after this.
std::vector<DecodingTaskResult> ResultsOf(const std::vector<std::unique_ptr<DecodingTask>>& tasks) {
  std::vector<DecodingTaskResult> results;
  for (const auto& task : tasks)
    results.push_back({task->sound_id, task->state, task->stream->error_text, std::string(task->stream->File())});
  return results;
}

}  // namespace

DecodingPayload MakeDecodingPayload(uint32_t kind, double value) {
  DecodingPayload payload;
  std::memcpy(payload.bytes, &kind, 4);
  // The flag is stored as a single byte, 0 or 1, and the bytes after it stay 0; the other kinds
  // store all eight bytes of the value.
  if (kind == kDecodeLoopFlag)
    payload.bytes[8] = value != 0 ? 1 : 0;
  else
    std::memcpy(payload.bytes + 8, &value, 8);
  return payload;
}

DecodingTask::DecodingTask(std::unique_ptr<CompressedAudioStream> task_stream, BufferQueue* task_queue, int32_t id)
    : stream(std::move(task_stream)), queue(task_queue), sound_id(id) {}

DecodingTask::~DecodingTask() {
  if (stream && (stream->state == kStreamReady || stream->state == kStreamEnded)) stream->Close();
  ReleaseProducer();
}

// The queue goes back to its owner from whichever side lets go last: here, when the consumer's
// flag was already set. The member flag makes later calls, such as the destructor's, do nothing,
// so the queue is not touched after it may have been returned.
void DecodingTask::ReleaseProducer() {
  if (producer_released_ || !queue) return;
  producer_released_ = true;
  if (queue->SetFlags(kQueueProducerReleased) & kQueueConsumerReleased) queue->owner().Return(queue);
}

// Finished means no more blocks for now, not that the queue is let go: a seek or loop change can
// make the stream ready again, and Stream then clears the flag.
void DecodingTask::FinishProducer() {
  const uint32_t before = queue->SetFlags(kQueueProducerFinished);
  if ((before & kQueueProducerReleased) && (before & kQueueConsumerReleased)) queue->owner().Return(queue);
}

void DecodingTask::Step() {
  switch (state) {
    // Open is only started here; its outcome is read by a later step, so a stream that takes time
    // to open does not hold up the thread's other tasks.
    case kTaskNew:
      state = kTaskOpening;
      stream->Open();
      return;
    case kTaskOpening:
      if (stream->state == kStreamReady) state = kTaskStreaming;
      if (stream->state == kStreamFailed) {
        ReleaseProducer();
        state = kDecodingTaskFailed;
      }
      return;
    case kTaskStreaming:
      ApplyMessages();
      // Once the consumer has let go nobody will play further blocks, so the stream is closed
      // early. The Stream call below ends the task when it finds the stream closed.
      if ((stream->state == kStreamReady || stream->state == kStreamEnded) &&
          (queue->flags() & kQueueConsumerReleased))
        stream->Close();
      Stream();
      return;
    default:
      return;
  }
}

void DecodingTask::Stream() {
  switch (stream->state) {
    case kStreamClosed:
      ReleaseProducer();
      state = kTaskFinished;
      return;
    case kStreamReady:
      queue->ClearFlags(kQueueProducerFinished);
      // Fills blocks until none is free, so one step can decode several. The task then stays
      // streaming and goes on when the consumer has freed more.
      while (BufferQueueBlock* block = queue->TakeFreeBlock()) {
        stream->Read(*block);
        if (stream->state == kStreamReady) {
          queue->ClearFlags(kQueueProducerFinished);
          queue->HandIn(block);
          continue;
        }
        if (stream->state == kStreamFailed) {
          // The block must go back before ReleaseProducer, which may return the whole queue to its
          // owner.
          queue->ReturnUnfilled(block);
          ReleaseProducer();
          state = kDecodingTaskFailed;
          return;
        }
        // The last read may fill a block only partly; that part is still played, while an empty
        // block goes back unused. The finished flag is set after the hand-in, so the consumer does
        // not see it before the last block is queued.
        if (block->used > 0)
          queue->HandIn(block);
        else
          queue->ReturnUnfilled(block);
        FinishProducer();
        return;
      }
      return;
    case kStreamEnded:
      FinishProducer();
      return;
    case kStreamFailed:
      ReleaseProducer();
      state = kDecodingTaskFailed;
      return;
    default:
      return;
  }
}

void DecodingTask::ApplyMessages() {
  CompressedAudioStream& s = *stream;
  // Messages that arrive before the stream has opened stay queued, in order, until it is ready. A
  // close among them ends the loop once the stream is no longer ready or ended.
  while (!messages.empty() && (s.state == kStreamReady || s.state == kStreamEnded)) {
    const DecodingPayload payload = messages.front();
    messages.pop_front();
    uint32_t kind = 0;
    double seconds = 0;
    std::memcpy(&kind, payload.bytes, 4);
    std::memcpy(&seconds, payload.bytes + 8, 8);
    // Seconds become a stream position, truncated towards zero: 1.5 s at a rate of 48,000 gives
    // 72,000.
    const auto v = static_cast<int64_t>(seconds * s.rate);
    switch (kind) {
      case kDecodeLoopFlag:
        s.loop = payload.bytes[8];
        break;
      case kDecodeLoopStart:
        // Keeps the start inside the stream and before the loop end. With length 48,000 and loop
        // end 24,000, a start of 72,000 becomes 47,999 and one of 36,000 becomes 23,999.
        if (v >= s.length)
          s.loop_start = s.length < 2 ? 0 : s.length - 1;
        else if (v < 0)
          s.loop_start = 0;
        else if (v >= s.loop_end)
          s.loop_start = s.loop_end < 2 ? 0 : s.loop_end - 1;
        else
          s.loop_start = v;
        break;
      case kDecodeLoopEnd:
        // Zero stands for the whole stream. An end at or before the loop start is moved to one
        // past it: with start 10,000, an end of 5,000 becomes 10,001.
        if (v == 0 || v > s.length)
          s.loop_end = s.length;
        else if (v < 0)
          s.loop_end = 1;
        else if (v > s.loop_start)
          s.loop_end = v;
        else
          s.loop_end = std::min(s.loop_start + 1, s.length);
        break;
      case kDecodeSeek:
        s.Seek(seconds);
        // Seek and close skip the check below, which is there for loop changes.
        continue;
      case kDecodeClose:
        s.Close();
        continue;
      default:
        continue;
    }
    // A loop change can give an ended stream more to read: at position 30,000 of 48,000 it turns
    // ready again, and the Stream call of the same step goes on filling blocks.
    if (s.state == kStreamEnded &&
        (s.position < s.length || (s.loop && s.loop_start <= s.position && s.position < s.loop_end)))
      s.state = kStreamReady;
  }
}

// A thread type that does not override this destroys the task, whose destructor closes the stream
// and releases the queue.
void DecodingThread::Add(std::unique_ptr<DecodingTask>) {}

HostDecodingThread::HostDecodingThread(const HostHooks& hooks) : hooks_(hooks), lock_{&hooks, hooks.mutex.create()} {
  // Started in the constructor body because Loop may run at once and needs the lock, lists and
  // flags already set up.
  hooks_.thread.create(&thread_, Run, this);
}

HostDecodingThread::~HostDecodingThread() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The thread goes before the task lists, since Loop steps tasks without the lock, and the mutex
  // goes last because Loop uses it.
  hooks_.thread.destroy(thread_);
  active_.clear();
  pending_.clear();
  finished_.clear();
  hooks_.mutex.destroy(lock_.mutex);
}

void HostDecodingThread::Run(void* self) { static_cast<HostDecodingThread*>(self)->Loop(); }

bool HostDecodingThread::Stopping() const { return stopping_ || hooks_.thread.should_stop(thread_); }

bool HostDecodingThread::Park() {
  std::unique_lock guard(lock_);
  if (pause_ && !stopping_) {
    parked_ = true;
    wake_.notify_all();
    wake_.wait(guard, [&] { return !pause_ || stopping_; });
  }
  return !stopping_;
}

void HostDecodingThread::Loop() {
  constexpr auto kPeriod = std::chrono::milliseconds(16);
  while (!Stopping()) {
    if (!Park()) return;
    const auto period_start = std::chrono::steady_clock::now();
    {
      std::lock_guard guard(lock_);
      // New tasks join before messages are handed out, so a message offered right after Add finds
      // its task. A message whose task has ended meanwhile is dropped.
      for (auto& task : pending_) active_.push_back(std::move(task));
      pending_.clear();
      for (const Message& message : messages_) {
        const auto it = std::find_if(active_.begin(), active_.end(),
                                     [&](const auto& task) { return task->sound_id == message.sound_id; });
        if (it != active_.end()) (*it)->messages.push_back(message.payload);
      }
      messages_.clear();
    }
    // The tasks are advanced without the thread's lock: a step takes buffer-queue locks.
    for (size_t i = 0; i < active_.size();) {
      // Checked before each task, so a pause waits for at most the step in progress rather than
      // the whole pass.
      if (!Park()) return;
      DecodingTask* task = active_[i].get();
      task->Step();
      if (Ended(*task)) {
        // Only this thread changes the active list, and it does so under the lock; that is why it
        // may read the list without it. Both moves share one lock, so Offer does not miss the task
        // between the lists. The index stays, as the next task slides into its place.
        std::lock_guard guard(lock_);
        finished_.push_back(std::move(active_[i]));
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    std::unique_lock guard(lock_);
    // The period counts from its start: 5 ms of work leaves 11 ms of waiting, and 20 ms leaves
    // none. A pause or stop ends the wait early, but Add and Offer do not, so their work waits for
    // the next pass.
    wake_.wait_until(guard, period_start + kPeriod, [&] { return pause_ || stopping_; });
  }
}

// Returns 1 when the message was queued for a live task, 2 when the task has ended but its result
// is not yet taken, and 0 for an unknown sound.
int32_t HostDecodingThread::Offer(int32_t sound_id, const uint8_t (&message)[16]) {
  std::lock_guard guard(lock_);
  const auto has = [&](const std::vector<std::unique_ptr<DecodingTask>>& tasks) {
    return std::any_of(tasks.begin(), tasks.end(), [&](const auto& task) { return task->sound_id == sound_id; });
  };
  if (has(active_) || has(pending_)) {
    Message entry{sound_id, {}};
    std::memcpy(entry.payload.bytes, message, 16);
    messages_.push_back(entry);
    return 1;
  }
  return has(finished_) ? 2 : 0;
}

// Blocks until the thread has parked between steps or is stopping; once parked, it steps no task
// until Resume.
void HostDecodingThread::Pause() {
  std::unique_lock guard(lock_);
  pause_ = true;
  parked_ = false;
  wake_.notify_all();
  wake_.wait(guard, [&] { return parked_ || stopping_; });
}

void HostDecodingThread::Resume() {
  {
    std::lock_guard guard(lock_);
    pause_ = false;
    parked_ = false;
  }
  wake_.notify_all();
}

std::vector<DecodingTaskResult> HostDecodingThread::TakeFinished() {
  std::vector<std::unique_ptr<DecodingTask>> taken;
  {
    std::lock_guard guard(lock_);
    // Swapped out under the lock, so building the results and destroying the tasks, which takes
    // queues and streams with it, does not hold up other callers.
    taken.swap(finished_);
  }
  return ResultsOf(taken);
}

int32_t HostDecodingThread::Load() {
  std::lock_guard guard(lock_);
  return static_cast<int32_t>(active_.size() + pending_.size());
}

void HostDecodingThread::Add(std::unique_ptr<DecodingTask> task) {
  std::lock_guard guard(lock_);
  pending_.push_back(std::move(task));
}

std::unique_ptr<DecodingThread> MakeHostDecodingThread(AudioEngine& engine) {
  return std::make_unique<HostDecodingThread>(engine.hooks);
}

int32_t SteppedDecodingThread::Offer(int32_t sound_id, const uint8_t (&message)[16]) {
  const auto of_sound = [&](const auto& task) { return task->sound_id == sound_id; };
  const auto it = std::find_if(active_.begin(), active_.end(), of_sound);
  if (it != active_.end()) {
    DecodingPayload payload;
    std::memcpy(payload.bytes, message, 16);
    (*it)->messages.push_back(payload);
    return 1;
  }
  return std::any_of(finished_.begin(), finished_.end(), of_sound) ? 2 : 0;
}

std::vector<DecodingTaskResult> SteppedDecodingThread::TakeFinished() {
  std::vector<std::unique_ptr<DecodingTask>> taken;
  taken.swap(finished_);
  return ResultsOf(taken);
}

void SteppedDecodingThread::Pump() {
  // Messages can still be offered during a pause; they wait in their tasks until the first pump
  // after it.
  if (paused_) return;
  for (size_t i = 0; i < active_.size();) {
    DecodingTask& task = *active_[i];
    // Each step moves a task one state on: stepping until the state holds takes a new task through its
    // opening, and a streaming task's step fills its free blocks. An open the host completes later leaves
    // the task opening until a later pump.
    for (int32_t before = -1; before != task.state && !Ended(task);) {
      before = task.state;
      task.Step();
    }
    if (Ended(task)) {
      finished_.push_back(std::move(active_[i]));
      active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

std::unique_ptr<DecodingThread> MakeSteppedDecodingThread(AudioEngine&) {
  return std::make_unique<SteppedDecodingThread>();
}

void AddDecodingTask(DecodingThreadPool& pool, std::unique_ptr<DecodingTask> task) {
  DecodingThread* least = nullptr;
  int32_t least_load = 0;
  for (auto& thread : pool.threads) {
    const int32_t load = thread->Load();
    if (!least || load < least_load) {
      least = thread.get();
      least_load = load;
    }
  }
  // With loads of 3, 1 and 1 the second thread gets the task. An empty pool leaves it unclaimed,
  // and it is destroyed when the call ends.
  if (least) least->Add(std::move(task));
}

}  // namespace zt
