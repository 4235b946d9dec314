// The WebGPU library of a runtime: opened on the first device creation, never before (a run without
// rendering never maps it).
#pragma once

#include <memory>
#include <string>

#include "gfx/webgpu_api.h"

namespace zt::wgpu {

// Where the library is looked for: ZT_WEBGPU_LIBRARY when set, else beside the running program, else, for a
// tool of the build tree (<build>/tools/<tool>/<tool>), beside the runtime in <build>.
std::string WebGpuLibraryPath();

class WebGpuLibrary {
 public:
  // Opens the library and resolves every entry point; false with the reason (which names --norendering)
  // when the file is missing, damaged or lacks an entry point. A failure is remembered.
  bool Open(std::string* error);
  const Api* api() const { return api_.get(); }
  // Tests put a recording table in place of the library's.
  void Replace(const Api& api) { api_ = std::make_unique<Api>(api); }

 private:
  std::unique_ptr<Api> api_;
  std::string error_;
};

}  // namespace zt::wgpu
