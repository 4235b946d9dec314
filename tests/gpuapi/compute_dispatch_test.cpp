// Dispatches on lavapipe: results read back, indirect counts, bind groups rebuilt only when dirty, unset
// bindings refused, and asynchronous callbacks run from the completion queue after the call returned.
#include <chrono>
#include <thread>

#include "core/log.h"
#include "gpuapi/compute_classes.h"
#include "gpuapi/compute_test_support.h"
#include "gpuapi/gpuapi_world.h"

namespace zt::testing {
namespace {

constexpr const char* kScale = R"(struct P { scale: f32, offset: f32 }
@group(0) @binding(0) var<uniform> p: P;
@group(0) @binding(1) var<storage, read> input: array<f32>;
@group(0) @binding(2) var<storage, read_write> output: array<f32>;
@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3u) {
  if (id.x < arrayLength(&input)) { output[id.x] = input[id.x] * p.scale + p.offset; }
}
)";

// One atomic add per workgroup: the count of workgroups that ran.
constexpr const char* kCountGroups = R"(@group(0) @binding(0) var<storage, read_write> count: atomic<u32>;
@compute @workgroup_size(4) fn main(@builtin(local_invocation_index) i: u32) {
  if (i == 0u) { atomicAdd(&count, 1u); }
}
)";

// Called by the completion queue: counts its calls, and throws on the call that `throw_at` names.
int g_calls = 0;
int g_throw_at = -1;
ztval CountCall(ztval, ztval, int32_t, const ztval*) {
  ++g_calls;
  if (g_calls == g_throw_at) RaiseError("callback failed");
  return kUndefinedValue;
}

class ComputeDispatchTest : public ComputeOnDevice {
 protected:
  void SetUp() override {
    ComputeOnDevice::SetUp();
    g_calls = 0;
    g_throw_at = -1;
  }
  static ztval Shader(const char* code) { return New("ComputeShader", {Text(code)}); }
  static void File(ztval shader, const char* name, int group, int binding, int64_t offset, int64_t size, int type) {
    QXObjectBase* d = NewPlainObject();
    const ztval v = Keep(MakeObjectValue(d));
    d->SetOwnValue(InternName("name"), Text(name));
    d->SetOwnValue(InternName("group"), MakeInt32Value(group));
    d->SetOwnValue(InternName("binding"), MakeInt32Value(binding));
    d->SetOwnValue(InternName("offset"), MakeInt64Value(offset));
    d->SetOwnValue(InternName("size"), MakeInt64Value(size));
    d->SetOwnValue(InternName("type"), MakeInt32Value(type));
    Call(shader, "__addUniform", {v});
  }
  static ztval Uniform(ztval shader, const char* name) { return Call(shader, "getUniform", {Text(name)}); }
  static ztval Buffer(int64_t bytes) {
    return New("ComputeBuffer", {MakeRealValue(static_cast<double>(bytes)), MakeBoolValue(true), MakeBoolValue(true)});
  }
  static ztval Callback() { return Keep(MakeObjectValue(make_native_function(CountCall, 0, "count_call"))); }
  // Ends frames until the queue has run `calls` callbacks (at most about five seconds).
  static void EndFramesUntil(int calls) {
    for (int i = 0; i < 5000 && g_calls < calls; ++i) {
      RunGpuCompletions();
      if (g_calls < calls) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The scale shader with its uniforms filed and its buffers bound.
  struct Scale {
    ztval shader, input, output;
  };
  static Scale MakeScale(const std::vector<double>& values, double scale, double offset) {
    Scale s{Shader(kScale), Buffer(static_cast<int64_t>(values.size()) * 4),
            Buffer(static_cast<int64_t>(values.size()) * 4)};
    File(s.shader, "scale", 0, 0, 0, 4, kUniformFloat32);
    File(s.shader, "offset", 0, 0, 4, 4, kUniformFloat32);
    File(s.shader, "input", 0, 1, 0, 0, kUniformBuffer);
    File(s.shader, "output", 0, 2, 0, 0, kUniformBuffer);
    Call(s.input, "fromFloatArray", {Numbers(values)});
    Call(s.shader, "setFloat", {Uniform(s.shader, "scale"), MakeRealValue(scale)});
    Call(s.shader, "setFloat", {Uniform(s.shader, "offset"), MakeRealValue(offset)});
    Call(s.shader, "setBuffer", {Uniform(s.shader, "input"), s.input});
    Call(s.shader, "setBuffer", {Uniform(s.shader, "output"), s.output});
    return s;
  }
};

TEST_F(ComputeDispatchTest, ScalesTenThousandFloats) {
  // Quarter steps scaled by 2 and moved by a half: every result is exact in float32, however it is rounded.
  std::vector<double> values(10000), expected(10000);
  for (int i = 0; i < 10000; ++i) {
    values[i] = (i - 5000) * 0.25;
    expected[i] = values[i] * 2.0 + 0.5;
  }
  const Scale s = MakeScale(values, 2.0, 0.5);
  Call(s.shader, "dispatch", {MakeRealValue(157)});  // 157 × 64 ≥ 10,000
  EXPECT_EQ(Reals(Call(s.output, "toFloatArray")), expected);
}

TEST_F(ComputeDispatchTest, UploadsOnlyWhatChanged) {
  const Scale s = MakeScale({1, 2, 3, 4}, 3.0, 0.0);
  GpuApiWorld& world = GetGpuApiWorld();
  const uint64_t before = world.uniform_uploads;
  Call(s.shader, "dispatch", {MakeRealValue(1)});
  EXPECT_EQ(world.uniform_uploads, before + 1);
  Call(s.shader, "dispatch", {MakeRealValue(1)});
  EXPECT_EQ(world.uniform_uploads, before + 1);
  Call(s.shader, "setFloat", {Uniform(s.shader, "offset"), MakeRealValue(1.0)});
  Call(s.shader, "dispatch", {MakeRealValue(1)});
  EXPECT_EQ(world.uniform_uploads, before + 2);
  EXPECT_EQ(Reals(Call(s.output, "toFloatArray")), (std::vector<double>{4, 7, 10, 13}));
}

TEST_F(ComputeDispatchTest, IndirectCountsComeFromTheBuffer) {
  const ztval shader = Shader(kCountGroups);
  File(shader, "count", 0, 0, 0, 0, kUniformBuffer);
  const ztval count = Buffer(4);
  Call(shader, "setBuffer", {Uniform(shader, "count"), count});
  const ztval counts = Buffer(16);
  Call(counts, "fromIntArray", {Numbers({4, 1, 1, 0})});
  Call(shader, "dispatchIndirect", {counts, MakeRealValue(0)});
  EXPECT_EQ(Reals(Call(count, "toIntArray")), (std::vector<double>{4}));
  // x only: x × 1 × 1 workgroups.
  Call(shader, "dispatch", {MakeRealValue(3)});
  EXPECT_EQ(Reals(Call(count, "toIntArray")), (std::vector<double>{7}));
  Call(shader, "dispatch", {MakeRealValue(2), MakeRealValue(2), MakeRealValue(2)});
  EXPECT_EQ(Reals(Call(count, "toIntArray")), (std::vector<double>{15}));
  // What WebGPU refuses (counts read past the buffer, an offset off 4-byte steps) raises its own text and runs
  // nothing.
  for (double offset : {8.0, 2.0}) {
    SCOPED_TRACE(offset);
    const std::optional<std::string> refused = Thrown([&] { Call(shader, "dispatchIndirect", {counts, MakeRealValue(offset)}); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->rfind("WebGPU: ", 0), 0u) << *refused;
  }
  EXPECT_EQ(Reals(Call(count, "toIntArray")), (std::vector<double>{15}));
}

TEST_F(ComputeDispatchTest, UnsetBindingsAreNamedAndNothingRuns) {
  const ztval shader = Shader(kCountGroups);
  // A uniform with bytes at binding 2 of group 0 alone: bindings 0 and 1 have nothing, and the highest unset
  // one is reported.
  File(shader, "late", 0, 2, 0, 4, kUniformFloat32);
  EXPECT_EQ(Thrown([&] { Call(shader, "dispatch", {MakeRealValue(1)}); }),
            "Compute shader binding 1, group 0 is not set!");
  EXPECT_EQ(Thrown([&] { Call(shader, "dispatch", {MakeRealValue(1)}); }),
            "Compute shader binding 1, group 0 is not set!");
}

TEST_F(ComputeDispatchTest, GroupsWithoutUniformsBindEmptyGroups) {
  const ztval shader = Shader(R"(@group(2) @binding(0) var<storage, read_write> out: array<u32>;
@compute @workgroup_size(1) fn main() { out[0] = 42u; }
)");
  File(shader, "out", 2, 0, 0, 0, kUniformBuffer);
  const ztval out = Buffer(4);
  Call(shader, "setBuffer", {Uniform(shader, "out"), out});
  Call(shader, "dispatch", {MakeRealValue(1)});
  EXPECT_EQ(Reals(Call(out, "toIntArray")), (std::vector<double>{42}));
}

TEST_F(ComputeDispatchTest, AsyncCallbacksRunAfterTheCallInOrder) {
  const ztval shader = Shader(kCountGroups);
  File(shader, "count", 0, 0, 0, 0, kUniformBuffer);
  const ztval count = Buffer(4);
  Call(shader, "setBuffer", {Uniform(shader, "count"), count});
  // The callback is the fourth argument: a function as the third fails as z.
  const std::optional<std::string> as_z =
      Thrown([&] { Call(shader, "dispatchAsync", {MakeRealValue(1), MakeRealValue(1), Callback()}); });
  ASSERT_TRUE(as_z.has_value());
  EXPECT_EQ(as_z->rfind("argument 'z' was invalid in call to 'dispatchAsync'", 0), 0u) << *as_z;
  EXPECT_EQ(Thrown([&] { Call(shader, "dispatchAsync", {MakeRealValue(1), MakeRealValue(1), MakeRealValue(1),
                                                       MakeRealValue(5)}); })
                ->rfind("argument 'callback' was invalid", 0),
            0u);

  Call(shader, "dispatchAsync", {MakeRealValue(1), MakeRealValue(1), MakeRealValue(1), Callback()});
  EXPECT_EQ(g_calls, 0);  // never inside the call
  const ztval counts = Buffer(12);
  Call(counts, "fromIntArray", {Numbers({1, 1, 1})});
  Call(shader, "dispatchIndirectAsync", {counts, MakeRealValue(0)});  // no callback: nothing queued
  // The second callback throws: it is logged, and the third still runs.
  g_throw_at = 2;
  Call(shader, "dispatchAsync", {MakeRealValue(1), MakeRealValue(1), MakeRealValue(1), Callback()});
  Call(shader, "dispatchAsync", {MakeRealValue(1), MakeRealValue(1), MakeRealValue(1), Callback()});
  EXPECT_EQ(g_calls, 0);
  // Collected before completion: the queue keeps the function alive.
  GCHeap::current()->CollectFull();
  EndFramesUntil(3);
  EXPECT_EQ(g_calls, 3);
  EXPECT_EQ(PendingGpuCompletions(), 0u);
  // A later synchronous read sees every submitted dispatch.
  EXPECT_EQ(Reals(Call(count, "toIntArray")), (std::vector<double>{4}));
}

}  // namespace
}  // namespace zt::testing
