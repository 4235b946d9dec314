// Drawing tests on the recording WebGPU table: a VM with the drawing family, a headless fake device, and
// the draws one frame sent to the device, read back from the recorded calls (pipeline topology, bound
// vertex range, draw counts) and the bytes the recorded copies left in the buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "draw/draw.h"
#include "gfx/fake_webgpu.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "script/registry.h"
#include "script/vm.h"
#include "support/builtin_calls.h"

namespace zt::testing {

struct RecordedDraw {
  int32_t kind = 0;  // the primitive type; an indexed draw is a fan
  std::vector<DefaultVertex> vertices;
  uint32_t count = 0;  // vertices drawn, or indices of an indexed draw
};

class BatchTest : public ::testing::Test {
 protected:
  BatchTest() { testing_gfx::StartFakeHeadlessDevice(fake_); }
  void SetUp() override {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kDrawFamily);
    RegisterBuiltinFamily(kDrawShapesFamily);
  }
  void TearDown() override { ShutdownScriptVM(true); }

  static ztval CallWords(const char* name, std::vector<ztval> args) {
    return testing::CallBuiltin(name, std::move(args));
  }
  static ztval Call(const char* name, const std::vector<double>& reals = {}) {
    std::vector<ztval> words;
    for (double v : reals) words.push_back(MakeRealValue(v));
    return CallWords(name, words);
  }
  static std::optional<std::string> Thrown(const char* name, std::vector<ztval> args) {
    return testing::ThrownBy(name, std::move(args));
  }

  // Runs `draw` inside one frame and gives back every draw that reached the device, in order.
  std::vector<RecordedDraw> Record(const std::function<void()>& draw) {
    Render_EndFrame();
    Render_BeginNextFrame(false);
    const size_t first = fake_.calls.size();
    draw();
    SkipNextBackBufferPresent();
    Render_RenderDrawData(false);
    Render_DeviceTick();
    return Parse(first);
  }

  // Draw calls, each as its kind and vertex count, e.g. "3:25".
  std::vector<std::string> Shapes(const std::function<void()>& draw) {
    std::vector<std::string> out;
    for (const RecordedDraw& d : Record(draw)) out.push_back(std::to_string(d.kind) + ":" + std::to_string(d.vertices.size()));
    return out;
  }

  testing_gfx::FakeWebGpu fake_;

 private:
  std::vector<RecordedDraw> Parse(size_t first) {
    std::map<unsigned long long, int32_t> topology;
    unsigned long long pipeline = 0, vertex_handle = 0, vertex_offset = 0, vertex_size = 0;
    std::vector<RecordedDraw> out;
    for (size_t i = 0; i < fake_.calls.size(); ++i) {
      const std::string& c = fake_.calls[i];
      unsigned long long handle = 0, offset = 0, size = 0;
      unsigned slot = 0, count = 0, kind = 0;
      if (std::sscanf(c.c_str(), "CreateRenderPipeline %llx topology=%u", &handle, &kind) == 2) {
        topology[handle] = static_cast<int32_t>(kind);
      } else if (std::sscanf(c.c_str(), "SetPipeline %llx", &handle) == 1) {
        pipeline = handle;
      } else if (std::sscanf(c.c_str(), "SetVertexBuffer %u %llx %llu %llu", &slot, &handle, &offset, &size) == 4) {
        if (slot == 0) vertex_handle = handle, vertex_offset = offset, vertex_size = size;
      } else if (i >= first && (std::sscanf(c.c_str(), "Draw %u", &count) == 1 ||
                                std::sscanf(c.c_str(), "DrawIndexed %u", &count) == 1)) {
        RecordedDraw d;
        d.kind = c.rfind("DrawIndexed", 0) == 0 ? kPrimitiveTriangleFan : topology[pipeline];
        d.count = count;
        d.vertices.resize(vertex_size / sizeof(DefaultVertex));
        std::memcpy(d.vertices.data(), fake_.Bytes(vertex_handle).data() + vertex_offset, vertex_size);
        out.push_back(std::move(d));
      }
    }
    return out;
  }

  RuntimeScope scope_;
};

}  // namespace zt::testing
