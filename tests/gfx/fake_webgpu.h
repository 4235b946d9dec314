// A WebGPU entry-point table that records what the renderer asks of the device instead of drawing: every
// call of interest becomes one line of text, handles are counted references, and adapters, surfaces and
// read-backs answer from canned values the test sets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gfx/webgpu_api.h"

namespace zt::testing_gfx {

struct CannedAdapter {
  uint32_t backend = 6;
  wgpu::AdapterInfo info;
  std::string vendor, architecture, device, description;
  uint32_t power = 2;
  bool limits_readable = true;
  std::vector<uint32_t> features;
};

struct FakeWebGpu {
  // What the device answers.
  std::vector<CannedAdapter> adapters;       // the native listing, in order
  std::vector<uint32_t> working_backends;    // backends an adapter request succeeds on (0: any)
  std::vector<uint32_t> present_modes{1, 3, 4};
  std::vector<uint32_t> surface_formats{23};
  wgpu::Flags surface_usages = 0x10 | 0x02;
  std::vector<uint32_t> acquire_statuses;    // statuses of the next acquisitions (then success)
  uint32_t map_status = wgpu::kMapSuccess;   // what buffer map requests answer
  // While set, map requests are answered only by DeliverHeldMaps (the queue has not run the work yet), but
  // for the next maps_answered_before_holding of them, which are answered at once.
  bool hold_maps = false;
  size_t maps_answered_before_holding = 0;
  // While set, map requests are answered by the next poll of the device (DeviceTick, InstanceProcessEvents):
  // the queue has run the work, and the answer waits to be asked for.
  bool answer_maps_on_poll = false;
  // While set, the queue runs behind the renderer: submitted work is done only once the renderer waits for a
  // work-done answer with a timeout, which runs the work submitted up to that answer and answers the map
  // requests made up to then.
  bool slow_queue = false;

  // What the renderer asked.
  std::vector<std::string> calls;
  std::map<uintptr_t, int> references;  // handle -> live references (a handle's last release removes it)
  std::map<uintptr_t, std::string> kinds;
  std::map<uintptr_t, std::vector<uint8_t>> buffer_bytes;  // per live buffer, as writes and copies left it

  const wgpu::Api& api() const { return api_; }
  // Lines of `calls` that start with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix) const;
  size_t Count(const std::string& prefix) const { return Calls(prefix).size(); }
  // Handles of one kind still referenced.
  std::vector<std::string> Live(const std::string& kind) const;
  // The bytes of a buffer as the recorded writes and copies left them.
  std::vector<uint8_t>& Bytes(uintptr_t buffer);

  FakeWebGpu();
  ~FakeWebGpu();

  uintptr_t NewHandle(const std::string& kind);
  // Answers the map requests held so far, in order.
  void DeliverHeldMaps();
  std::vector<wgpu::CallbackInfo<wgpu::BufferMapCallback>> held_maps;
  // Submissions so far, and per held map the count when it was asked for.
  uint64_t submissions = 0;
  std::vector<uint64_t> held_map_submissions;
  // Answers the held map requests made after at most `submissions` submissions, in order.
  void DeliverMapsUpTo(uint64_t submissions);
  // The work-done answers by future id: the submissions they wait for, and whether the work has run.
  struct WorkDone {
    uint64_t submissions = 0;
    bool done = false;
  };
  std::map<uint64_t, WorkDone> work_done;

 private:
  wgpu::Api api_{};
};

// The table in use by the fake's entry points (one at a time).
FakeWebGpu& CurrentFake();

// One llvmpipe adapter on Vulkan (of the adapter type given, 0 unknown, 3 a CPU), the fake installed as the
// device's library, and a headless 64 x 64 device made on it.
void StartFakeHeadlessDevice(FakeWebGpu& fake, uint32_t adapter_type = 0);

}  // namespace zt::testing_gfx
