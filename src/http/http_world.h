// The HTTP subsystem's state in the runtime: the client's lists and the buffers pinned by requests.
#pragma once

#include <vector>

#include "core/runtime.h"
#include "http/http_client.h"

namespace zt {

class HttpBufferPin;

struct HttpWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Http;

  // Pins still held by queued handlers: released while the buffer table still exists, before the async
  // list (a lower layer's state) destroys the handlers.
  std::vector<HttpBufferPin*> buffer_pins;
  http::HttpClientState client;
  ~HttpWorld() override;
};

HttpWorld& GetHttpWorld();

}  // namespace zt
