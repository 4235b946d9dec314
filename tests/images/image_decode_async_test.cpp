/*
 * Runs DecodeImageAsync from the worker thread to the main thread and checks what arrives. The
 * worker calls TakeImage, which fills a DecodeResult and sets its flag; ImageHandBack, polled
 * through an AsyncHandlerList, sees the flag and moves the image to the waiting test. A failed
 * decode travels the same way with a null image, while a refused request returns false at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "images/image_codecs.h"
#include "images/image_test_support.h"
#include "jobs/async_queue.h"
#include "jobs/job_manager.h"

namespace zt {
namespace {

using test::Bytes;

// Shared by the decode job and the handler that hands its result to the main thread.
struct DecodeResult {
  // `image` and `decoded_on` are plain fields: the worker writes them before setting `done`, and
  // the main thread must not read them until it has seen `done` true.
  std::shared_ptr<VexaImage> image;
  std::thread::id decoded_on;
  std::atomic<bool> done{false};
};

void TakeImage(std::shared_ptr<VexaImage>* image, void* user_data) {
  auto& result = *static_cast<DecodeResult*>(user_data);
  result.image = std::move(*image);
  result.decoded_on = std::this_thread::get_id();
  // Must stay the last step: the release store publishes the two writes above to the thread that
  // loads the flag with acquire.
  result.done.store(true, std::memory_order_release);
}

// Polled on the main thread; finishes once the worker has handed the image over.
class ImageHandBack : public AsyncHandler {
 public:
  // Both references must outlive the handler, which owns neither object.
  ImageHandBack(DecodeResult& result, std::shared_ptr<VexaImage>& out) : result_(result), out_(out) {}
  int32_t Process(uint32_t) override {
    // Pairs with the release store in TakeImage. Without the acquire, the move below could race
    // with the worker's write.
    if (!result_.done.load(std::memory_order_acquire)) return kAsyncPending;
    out_ = std::move(result_.image);
    return kAsyncFinishedSilent;
  }
  AsyncEventData GetEvent(uint32_t) override { return {}; }

 private:
  DecodeResult& result_;
  std::shared_ptr<VexaImage>& out_;
};

// Every test gets a JobManager created before it and stopped after it. A test's DecodeResult is a
// local, gone before TearDown, so a test that starts a job has to wait for `done` first.
class DecodeImageAsyncTest : public ::testing::Test {
 protected:
  void SetUp() override { JobManager::Create(); }
  void TearDown() override { JobManager::Get()->Stop(); }

  // Decodes through the worker and the async queue; the image as the main thread receives it.
  std::shared_ptr<VexaImage> DecodeThroughTheQueue(const Bytes& payload, DecodeResult& result) {
    // Declared before the queue, so it is destroyed after the handler that refers to it.
    std::shared_ptr<VexaImage> received;
    AsyncHandlerList queue;
    queue.Add(std::make_unique<ImageHandBack>(result, received));
    EXPECT_TRUE(DecodeImageAsync(payload.data(), payload.size(), TakeImage, &result));
    // The handler leaves the list when it reports that it finished, so an empty list means the
    // image, or null, has been handed over.
    while (queue.size() != 0) {
      AsyncPoll(queue).Next();  // the hand-back finishes silently: there is no event to run
      std::this_thread::yield();
    }
    return received;
  }
};

TEST_F(DecodeImageAsyncTest, DecodesOnTheWorkerAndHandsTheImageToTheMainThread) {
  const Bytes rgba = test::PatternRgba(3, 2, 7);
  const std::string raw = test::ScratchPath("async.rgba");
  const std::string png = test::ScratchPath("async.png");
  test::WriteFileBytes(raw, rgba);
  test::RunTool("convert -size 3x2 -depth 8 rgba:" + raw + " " + png);
  const Bytes payload = test::ReadFileBytes(png);

  DecodeResult result;
  const std::shared_ptr<VexaImage> image = DecodeThroughTheQueue(payload, result);
  EXPECT_NE(result.decoded_on, std::this_thread::get_id());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 3);
  EXPECT_EQ(image->height(), 2);
  // PNG is lossless, so the pixels must match the source byte for byte.
  EXPECT_EQ(Bytes(image->pixels(), image->pixels() + rgba.size()), rgba);
}

TEST_F(DecodeImageAsyncTest, CorruptPayloadGivesNoImageThroughTheSamePath) {
  const Bytes rgba = test::PatternRgba(8, 8, 3);
  const std::string raw = test::ScratchPath("corrupt.rgba");
  const std::string png = test::ScratchPath("corrupt.png");
  test::WriteFileBytes(raw, rgba);
  test::RunTool("convert -size 8x8 -depth 8 rgba:" + raw + " " + png);
  Bytes payload = test::ReadFileBytes(png);
  payload.resize(payload.size() / 2);  // cut inside the image data

  DecodeResult result;
  EXPECT_EQ(DecodeThroughTheQueue(payload, result), nullptr);
  // Null alone could also mean that nothing was delivered; the flag shows that the callback ran.
  EXPECT_TRUE(result.done.load());
}

// Each call breaks one condition: the first has 4 bytes but no callback, the second a callback but
// 3 bytes.
TEST_F(DecodeImageAsyncTest, RefusesWithoutCallbackOrWithTooFewBytes) {
  const uint8_t bytes[] = {0x89, 'P', 'N', 'G'};
  DecodeResult result;
  EXPECT_FALSE(DecodeImageAsync(bytes, sizeof bytes, nullptr, &result));
  EXPECT_FALSE(DecodeImageAsync(bytes, 3, TakeImage, &result));
}

}  // namespace
}  // namespace zt
