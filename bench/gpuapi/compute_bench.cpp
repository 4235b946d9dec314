// 1,000 rounds of a compute round trip through the script classes, as a script makes them: dispatchAsync of
// out = in × 2 + 1 over 1,024 floats, then toFloatArray of the result (a copy, a map and its wait). Runs on the
// Vulkan driver the environment names (lavapipe under compare_node.sh) when ZT_BENCH_VULKAN is set.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "gfx/render_device.h"
#include "gpuapi/gpuapi.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {
namespace {

constexpr int kFloats = 1024;
constexpr int kRounds = 1000;

constexpr const char* kShader = R"(@group(0) @binding(0) var<storage, read> input: array<f32>;
@group(0) @binding(1) var<storage, read_write> output: array<f32>;
@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3u) {
  output[id.x] = input[id.x] * 2.0 + 1.0;
}
)";

struct Session {
  Session() {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kComputeFamily);
    MakeGpuApiWorld();
    GetRenderDevice().headless = true;
    CreateRenderDevice(6, 0);
    CreateRenderSurface(nullptr, {}, 16, 16, 16, 16);
  }
  ~Session() { ShutdownScriptVM(true); }

  static ztval Keep(ztval v) {
    AddValueRoot(v);
    return v;
  }
  static ztval New(std::string_view cls, std::vector<ztval> args) {
    QXObjectBase* constructor = ValueAsObject(GetGlobalObject()->Get(InternName(cls)));
    return Keep(JS_Construct(constructor, nullptr, static_cast<int32_t>(args.size()), args.data()));
  }
  static ztval Call(ztval object, std::string_view method, std::vector<ztval> args = {}) {
    QXObjectBase* self = ValueAsObject(object);
    return JS_CallObject(self, ValueAsObject(self->Get(InternName(method))), static_cast<int32_t>(args.size()),
                         args.data());
  }
  static ztval Descriptor(const char* name, int32_t binding) {
    QXObjectBase* d = NewPlainObject();
    const ztval v = Keep(MakeObjectValue(d));
    d->SetOwnValue(InternName("name"), Keep(MakeStringValueFromCString(name)));
    d->SetOwnValue(InternName("group"), MakeInt32Value(0));
    d->SetOwnValue(InternName("binding"), MakeInt32Value(binding));
    d->SetOwnValue(InternName("type"), MakeInt32Value(7));
    return v;
  }

  RuntimeScope scope;
};

void BM_DispatchAsyncAndRead(benchmark::State& state) {
  if (std::getenv("ZT_BENCH_VULKAN") == nullptr) {
    state.SkipWithError("set ZT_BENCH_VULKAN to run on the Vulkan driver");
    return;
  }
  Session session;
  const ztval shader = Session::New("ComputeShader", {Session::Keep(MakeStringValueFromCString(kShader))});
  const ztval input = Session::New("ComputeBuffer", {MakeRealValue(kFloats * 4)});
  const ztval output = Session::New("ComputeBuffer", {MakeRealValue(kFloats * 4), MakeBoolValue(true)});
  std::vector<double> values(kFloats);
  for (int i = 0; i < kFloats; ++i) values[i] = i;
  Session::Call(input, "fromFloatArray", {Session::Keep(NewZTLArrayFromDoubles(values)->ToValue())});
  Session::Call(shader, "__addUniform", {Session::Descriptor("input", 0)});
  Session::Call(shader, "__addUniform", {Session::Descriptor("output", 1)});
  const ztval in_uniform = Session::Keep(Session::Call(shader, "getUniform", {MakeStringValueFromCString("input")}));
  const ztval out_uniform = Session::Keep(Session::Call(shader, "getUniform", {MakeStringValueFromCString("output")}));
  Session::Call(shader, "setBuffer", {in_uniform, input});
  Session::Call(shader, "setBuffer", {out_uniform, output});
  const ztval groups = MakeRealValue(kFloats / 64);
  double last = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      Session::Call(shader, "dispatchAsync", {groups});
      const ztval result = Session::Call(output, "toFloatArray");
      last = ValueToReal(ValueAsArray(result)->GetElement(kFloats - 1));
    }
  }
  if (last != (kFloats - 1) * 2.0 + 1.0) state.SkipWithError("wrong result");
}
BENCHMARK(BM_DispatchAsyncAndRead)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zt
