// Image decoding on the job manager's worker.
#include "images/image_codecs.h"
#include "jobs/job_manager.h"

namespace zt {
namespace {

// Queues a decode as a job holding the payload's address and size, not its bytes; DecodeOnWorker
// later runs DecodeImage and passes the result to the callback.
struct AsyncVexaImagePayload {
  const uint8_t* data;
  size_t size;
  DecodeImageCallback callback;
  void* user_data;
};

void DecodeOnWorker(AsyncVexaImagePayload* payload) {
  // No failure string is given, so the cause of a failed decode goes to the log.
  std::shared_ptr<VexaImage> image = DecodeImage(payload->data, payload->size);
  payload->callback(&image, payload->user_data);
}

}  // namespace

bool DecodeImageAsync(const uint8_t* data, size_t size, DecodeImageCallback callback, void* user_data,
                      int32_t job_group) {
  if (!callback || size < 4) return false;
  JobManager* jobs = JobManager::Get();
  if (!jobs) return false;
  auto task = std::make_unique<TaskFunction<AsyncVexaImagePayload>>(
      AsyncVexaImagePayload{data, size, callback, user_data}, DecodeOnWorker);
  return jobs->Submit(std::move(task), job_group) >= 0;
}

}  // namespace zt
