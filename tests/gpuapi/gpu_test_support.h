// The GPU API's family registered on a fresh VM: without a device, on the recording WebGPU table, or on
// lavapipe; helpers that read members, call methods and read what they threw as scripts see it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compute_test_support.h"
#include "core/accessors.h"
#include "core/zt_instance.h"
#include "gfx/fake_webgpu.h"
#include "gfx/surfaces.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpuapi.h"

namespace zt::testing {

inline void RegisterGPUFamily() {
  MakeGpuApiWorld();
  RegisterBuiltinFamily(kGPUFamily);
}

// Reading and calling as scripts do.
struct GpuCalls {
  static ztval Keep(ztval v) { return ComputeVM::Keep(v); }
  static ztval Global(std::string_view name) { return ComputeVM::Global(name); }
  static ztval Get(ztval object, std::string_view key) { return ComputeVM::Get(object, key); }
  static void Set(ztval object, std::string_view key, ztval value) {
    ValueAsObject(object)->Set(InternName(key), value);
  }
  static ztval Call(ztval object, std::string_view method, std::vector<ztval> args = {}) {
    return ComputeVM::Call(object, method, std::move(args));
  }
  static std::optional<std::string> Thrown(const std::function<void()>& call) { return ComputeVM::Thrown(call); }
  static ztval Text(const char* text) { return ComputeVM::Text(text); }
  static std::string String(ztval v) { return ValueToString(v)->text(); }
  static ztval GPU() { return Global("GPU"); }
  static ztval Object(std::vector<std::pair<const char*, ztval>> members) {
    QXObjectBase* o = NewPlainObject();
    const ztval v = Keep(MakeObjectValue(o));
    for (const auto& [key, value] : members) o->SetOwnValue(InternName(key), value);
    return v;
  }
  // The keys a for-in loop finds on the object itself, in order.
  static std::vector<std::string> ForInKeys(ztval object) {
    std::vector<std::string> keys;
    PropertyEnumerator walk(ValueAsObject(object), true, PropertyEnumerator::Filter::Strings, nullptr);
    while (std::optional<KeyId> key = walk.Next()) keys.push_back(GetNameText(*key));
    return keys;
  }
  // Collects everything unreachable and runs the deferred deletions, as the frame's end does.
  static void CollectAndDelete() {
    static int32_t step = 1 << 20;
    GCHeap::current()->Collect(4, ++step);
    ProcessDeferredInstanceDeletes();
  }
};

// Without a device.
class GpuApiVM : public ::testing::Test, public GpuCalls {
 protected:
  GpuApiVM() {
    InitScriptVM(0, false, 1);
    RegisterGPUFamily();
  }
  ~GpuApiVM() override { ShutdownScriptVM(true); }

 private:
  RuntimeScope runtime_;
};

// On the recording WebGPU table, with a headless 64 x 64 device.
class GpuApiOnFake : public ::testing::Test, public GpuCalls {
 protected:
  GpuApiOnFake() {
    testing_gfx::StartFakeHeadlessDevice(fake_);
    InitScriptVM(0, false, 1);
    RegisterGPUFamily();
  }
  ~GpuApiOnFake() override { ShutdownScriptVM(true); }

  testing_gfx::FakeWebGpu fake_;

 private:
  RuntimeScope runtime_;
};

// On lavapipe (skipped without it); every test ends without an uncaptured device error.
class GpuApiOnDevice : public ComputeOnDevice, public GpuCalls {
 protected:
  void SetUp() override {
    ComputeOnDevice::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RegisterBuiltinFamily(kGPUFamily);
  }
  using GpuCalls::Call;
  using GpuCalls::Get;
  using GpuCalls::Keep;
  using GpuCalls::Text;
  using GpuCalls::Thrown;
};

}  // namespace zt::testing
