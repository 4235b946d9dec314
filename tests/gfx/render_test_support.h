// Shared by the render-state tests: a fresh runtime with a bare VM for each test (so that raised script
// errors can be read back), and a device side that records what the render state asks of it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "gfx/render_state.h"

namespace zt::test {

class RecordingGpu : public GpuBackend {
 public:
  void FlushBatch(bool force) override { calls.push_back(force ? "flush(force)" : "flush"); }
  void FlushPendingClear(bool force) override { calls.push_back("clear"); }
  void SetTargetSlots(const std::array<int32_t, 4>& colour, int32_t depth) override {
    calls.push_back("slots");
    slots = colour;
    depth_slot = depth;
  }
  int32_t GetTargetSlot(int32_t index) override { return slots[static_cast<size_t>(index)]; }
  RenderPassRecord* FindRenderPassRecord(int32_t id) override {
    const auto found = records.find(id);
    return found == records.end() ? nullptr : &found->second;
  }
  void CommitRenderState() override { calls.push_back("commit"); }
  void SetBatchTexture(int32_t id) override { calls.push_back("texture " + std::to_string(id)); }
  GpuHandle CreateVertexBuffer(const void* data, uint64_t size) override {
    created.emplace_back(size);
    if (data) std::copy_n(static_cast<const uint8_t*>(data), size, created.back().begin());
    return &created.back();
  }
  void WriteBuffer(GpuHandle buffer, uint64_t offset, const void* data, uint64_t size) override {
    calls.push_back("write " + std::to_string(offset) + " " + std::to_string(size));
  }
  void DestroyBuffer(GpuHandle buffer) override { ++destroyed; }
  void SetVertexBuffer(GpuHandle buffer, uint64_t offset, uint64_t size) override {
    calls.push_back("bind " + std::to_string(offset) + " " + std::to_string(size));
  }
  void Draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex, uint32_t first_instance) override {
    calls.push_back("draw " + std::to_string(vertex_count) + " " + std::to_string(instance_count) + " " +
                    std::to_string(first_vertex) + " " + std::to_string(first_instance));
  }

  std::vector<std::string> calls;
  std::array<int32_t, 4> slots = {-1, -1, -1, -1};
  int32_t depth_slot = -1;
  std::map<int32_t, RenderPassRecord> records;
  std::vector<std::vector<uint8_t>> created;  // reserved up front: handles point into it
  int32_t destroyed = 0;

  RecordingGpu() { created.reserve(16); }
};

// Each test gets a runtime of its own, so the render state starts as the program would find it.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GCHeap::Create(0);
    SetGpuBackend(&gpu_);
  }
  void TearDown() override {
    GCHeap::Destroy(true);
  }

  static std::string ThrownMessage() {
    QXException* exception = ValueAsQXException(GetVMErrorState().pending_thrown_value);
    return exception ? exception->message()->text() : "<not an error>";
  }

  RecordingGpu gpu_;  // outlives the runtime, whose buffers reach it as they go
  VMStateScope vm_state_;
};

}  // namespace zt::test
