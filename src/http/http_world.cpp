// The HTTP world.
#include "http/http_world.h"

#include "http/request_handlers.h"

namespace zt {

HttpWorld& GetHttpWorld() { return GetWorld<HttpWorld>(); }

void MakeHttpWorld() { GetHttpWorld(); }

HttpWorld::~HttpWorld() {
  for (HttpBufferPin* pin : buffer_pins) pin->Unlist();
  buffer_pins.clear();
}

}  // namespace zt
