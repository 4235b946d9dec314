// What the archive fuzz targets share: the loader reads files, so each input goes to a file of this process
// first; and each input is read twice, as it is and with its length field made to match, so the chunk walk
// gets past the header check.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/wad_loader.h"
#include "core/gc_heap.h"
#include "core/runtime.h"
#include "core/zt_instance.h"
#include "core/ztval.h"
#include "script/vm.h"

namespace zt::testing {

// The image with its length field (bytes 4..7, little-endian) set to the bytes after the header; nothing for
// an image too short to have the field or too long for it.
inline std::optional<std::vector<uint8_t>> WithMatchingLength(const uint8_t* data, size_t size) {
  if (size < 8 || size - 8 > UINT32_MAX) return std::nullopt;
  std::vector<uint8_t> fixed(data, data + size);
  const auto length = static_cast<uint32_t>(size - 8);
  for (int i = 0; i < 4; ++i) fixed[4 + size_t(i)] = static_cast<uint8_t>(length >> (8 * i));
  return fixed;
}

// Writes the image to /tmp/<stem>_<pid>.wad, runs the loader over it, calls loaded() when the load
// succeeded, then runs the cleanup callbacks as the end of a game does.
template <class Loaded>
void LoadArchiveImage(const char* stem, const uint8_t* data, size_t size, Loaded loaded) {
  const std::string path = "/tmp/" + std::string(stem) + "_" + std::to_string(::getpid()) + ".wad";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  const std::string paths[] = {path};
  if (WADLoader::TryLoadAll(paths, "/nonexistent")) loaded();
  RunCleanupCallbacks();
  std::remove(path.c_str());  // the input is in the fuzzer's hands; the copy is not left in /tmp
}

// The runtime a fuzz target loads its inputs into. A loaded archive's image stays mapped for the runtime's
// life (interned names point into it), as in a game that loads its archives once; a target that loads
// thousands of inputs would keep every one of them. So the runtime is made afresh, by `setup` (which starts
// the VM and registers what the target reads), after every kInputsPerRuntime inputs.
class FuzzRuntime {
 public:
  static constexpr uint32_t kInputsPerRuntime = 256;

  explicit FuzzRuntime(void (*setup)()) : setup_(setup) { Make(); }
  ~FuzzRuntime() { Destroy(); }

  // Counts an input; every kInputsPerRuntime-th one ends the runtime and makes the next.
  void InputDone() {
    if (++inputs_ % kInputsPerRuntime != 0) return;
    Destroy();
    Make();
  }

 private:
  void Make() {
    scope_ = std::make_unique<RuntimeScope>();
    setup_();
  }
  void Destroy() {
    if (!scope_) return;
    // Natives whose script objects are gone are freed by the deletion pass, which the VM's end does not run.
    GCHeap::current()->CollectFull();
    ProcessDeferredInstanceDeletes();
    ShutdownScriptVM(true);
    scope_.reset();
  }

  void (*setup_)();
  std::unique_ptr<RuntimeScope> scope_;
  uint32_t inputs_ = 0;
};

}  // namespace zt::testing
