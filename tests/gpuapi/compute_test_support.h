// A VM with the compute classes registered and, for the device tests, the render device opened on lavapipe;
// helpers that construct, call methods and read what they threw as scripts see it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/ztval.h"
#include "gfx/lavapipe_device.h"
#include "gfx/webgpu_access.h"
#include "gfx_pixel_support.h"
#include "gpuapi/gpuapi.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "support/builtin_calls.h"

namespace zt::testing {

// The compute family on a fresh VM, without a device.
class ComputeVM {
 public:
  ComputeVM() {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kComputeFamily);
    MakeGpuApiWorld();
  }
  ~ComputeVM() { ShutdownScriptVM(true); }

  // Keeps a value for the test's life.
  static ztval Keep(ztval v) {
    AddValueRoot(v);
    return v;
  }
  static ztval Global(std::string_view name) { return GetGlobalObject()->Get(InternName(name)); }
  static ztval New(std::string_view cls, std::vector<ztval> args) {
    return Keep(JS_Construct(ValueAsObject(Global(cls)), nullptr, static_cast<int32_t>(args.size()), args.data()));
  }
  static ztval Get(ztval object, std::string_view key) { return ValueAsObject(object)->Get(InternName(key)); }
  static ztval Call(ztval object, std::string_view method, std::vector<ztval> args = {}) {
    QXObjectBase* self = ValueAsObject(object);
    QXObjectBase* function = ValueAsObject(self->Get(InternName(method)));
    EXPECT_NE(function, nullptr) << method;
    return Keep(JS_CallObject(self, function, static_cast<int32_t>(args.size()), args.data()));
  }
  // What the call threw (an error's message, else the thrown value's text); nothing when it returned.
  static std::optional<std::string> Thrown(const std::function<void()>& call) {
    try {
      call();
    } catch (const ZTScriptException&) {
      return ThrownMessage();
    }
    return std::nullopt;
  }
  static ztval Numbers(const std::vector<double>& values) { return Keep(NewZTLArrayFromDoubles(values)->ToValue()); }
  static std::vector<double> Reals(ztval array) {
    std::vector<double> out;
    QXArray* a = ValueAsArray(array);
    EXPECT_NE(a, nullptr);
    for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(ValueToReal(a->GetElement(i)));
    return out;
  }
  static ztval Real(double v) { return MakeRealValue(v); }
  static ztval Text(const char* text) { return Keep(MakeStringValueFromCString(text)); }

 private:
  RuntimeScope runtime_;
};

// The same with the render device opened on lavapipe; every test ends without an uncaptured device error.
class ComputeOnDevice : public test::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    vm_.emplace();
    test::OpenLavapipeDevice(16, 16);
  }
  void TearDown() override {
    if (IsSkipped() || !vm_) return;
    EXPECT_EQ(UncapturedErrorCount(), 0);
    vm_.reset();
  }
  static ztval Keep(ztval v) { return ComputeVM::Keep(v); }
  static ztval New(std::string_view cls, std::vector<ztval> args) { return ComputeVM::New(cls, std::move(args)); }
  static ztval Get(ztval object, std::string_view key) { return ComputeVM::Get(object, key); }
  static ztval Call(ztval object, std::string_view method, std::vector<ztval> args = {}) {
    return ComputeVM::Call(object, method, std::move(args));
  }
  static std::optional<std::string> Thrown(const std::function<void()>& call) { return ComputeVM::Thrown(call); }
  static ztval Numbers(const std::vector<double>& values) { return ComputeVM::Numbers(values); }
  static std::vector<double> Reals(ztval array) { return ComputeVM::Reals(array); }
  static ztval Real(double v) { return MakeRealValue(v); }
  static ztval Text(const char* text) { return ComputeVM::Text(text); }

 private:
  std::optional<ComputeVM> vm_;
};

}  // namespace zt::testing
