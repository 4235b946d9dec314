// 1,000 rounds of a compute round trip through the script classes, as a script makes them: dispatchAsync of
// out = in × 2 + 1 over 1,024 floats, then toFloatArray of the result (a copy, a map and its wait); and 100
// queue writes of a 262,144-element script array through the GPU API's writeBuffer; and 10,000 setBindGroup and
// draw(3) pairs recorded in one render pass and submitted. Runs on the Vulkan driver the environment names
// (lavapipe under compare_node.sh) when ZT_BENCH_VULKAN is set.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <utility>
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
#include "gfx/webgpu_access.h"
#include "gpuapi/gpuapi.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {
namespace {

// Drives the GPU through script objects and calls from C++, timing compute round trips, large
// buffer writes and the recording of many small draws. Each benchmark opens a Session, which
// brings up the script VM and a headless render device, prepares its objects untimed, and then
// runs a single iteration that holds all the repeated work. Values that must outlive later script
// calls are registered as roots through Session::Keep. After the timed part each benchmark checks
// a computed value or the device's error state, so a run that did no proper work is reported as an
// error.
constexpr int kFloats = 1024;
constexpr int kRounds = 1000;

constexpr const char* kShader = R"(@group(0) @binding(0) var<storage, read> input: array<f32>;
@group(0) @binding(1) var<storage, read_write> output: array<f32>;
@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3u) {
  output[id.x] = input[id.x] * 2.0 + 1.0;
}
)";

// Owns the runtime, script VM and render device for one benchmark, and offers static helpers that
// call script classes by name. The helpers work on the global script state, so they need a live
// Session even though they take none.
struct Session {
  Session() {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kComputeFamily);
    MakeGpuApiWorld();
    RegisterBuiltinFamily(kGPUFamily);
    // Set before the device is created; the surface made below has a null window and is 16 x 16.
    GetRenderDevice().headless = true;
    CreateRenderDevice(6, 0);
    CreateRenderSurface(nullptr, {}, 16, 16, 16, 16);
  }
  // The body runs before the members are destroyed, so the VM shuts down while the runtime scope
  // still exists.
  ~Session() { ShutdownScriptVM(true); }

  // Roots the value and hands it back, so a call can be wrapped in place. Nothing here removes the
  // root again, so wrapping a value inside a long loop would make the root set grow with every
  // round.
  static ztval Keep(ztval v) {
    AddValueRoot(v);
    return v;
  }
  // Finds the constructor by name on the global object and roots the new instance. The arguments
  // come in by value because the call needs a mutable array, which the vector supplies.
  static ztval New(std::string_view cls, std::vector<ztval> args) {
    QXObjectBase* constructor = ValueAsObject(GetGlobalObject()->Get(InternName(cls)));
    return Keep(JS_Construct(constructor, nullptr, static_cast<int32_t>(args.size()), args.data()));
  }
  // Looks the method up by name on every call and passes the object as the receiver. The result is
  // not rooted: a caller that needs it past further script calls wraps it in Keep.
  static ztval Call(ztval object, std::string_view method, std::vector<ztval> args = {}) {
    QXObjectBase* self = ValueAsObject(object);
    return JS_CallObject(self, ValueAsObject(self->Get(InternName(method))), static_cast<int32_t>(args.size()),
                         args.data());
  }
  static ztval Descriptor(const char* name, int32_t binding) {
    QXObjectBase* d = NewPlainObject();
    // Rooted before the name string is created, since that allocation comes while only this
    // function refers to the object.
    const ztval v = Keep(MakeObjectValue(d));
    d->SetOwnValue(InternName("name"), Keep(MakeStringValueFromCString(name)));
    d->SetOwnValue(InternName("group"), MakeInt32Value(0));
    d->SetOwnValue(InternName("binding"), MakeInt32Value(binding));
    d->SetOwnValue(InternName("type"), MakeInt32Value(7));
    return v;
  }

  // As a member it is constructed before the constructor's body, so the runtime is already there
  // when InitScriptVM runs.
  RuntimeScope scope;
};

void BM_DispatchAsyncAndRead(benchmark::State& state) {
  // Checked before the Session is made, so an unset variable skips the benchmark without starting
  // the VM or a device.
  if (std::getenv("ZT_BENCH_VULKAN") == nullptr) {
    state.SkipWithError("set ZT_BENCH_VULKAN to run on the Vulkan driver");
    return;
  }
  Session session;
  const ztval shader = Session::New("ComputeShader", {Session::Keep(MakeStringValueFromCString(kShader))});
  // The size is in bytes: 1,024 floats of 4 bytes make 4,096.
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
  // The shader's workgroup size is 64, so 1,024 / 64 = 16 groups cover each element exactly once.
  // A kFloats that is not a multiple of 64 would leave the tail uncomputed, and the last element
  // is the one checked.
  const ztval groups = MakeRealValue(kFloats / 64);
  double last = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      Session::Call(shader, "dispatchAsync", {groups});
      // Left unrooted on purpose of the loop: the element is read at once, and rooting would keep
      // all 1,000 result arrays alive.
      const ztval result = Session::Call(output, "toFloatArray");
      last = ValueToReal(ValueAsArray(result)->GetElement(kFloats - 1));
    }
  }
  // Input element 1,023 holds 1,023, so the shader must give 2,047. The starting value 0 cannot
  // pass for it.
  if (last != (kFloats - 1) * 2.0 + 1.0) state.SkipWithError("wrong result");
}
// One iteration already holds 1,000 rounds, so the time of one round is the reported time divided
// by 1,000.
BENCHMARK(BM_DispatchAsyncAndRead)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kWriteElements = 262144;
constexpr int kWrites = 100;

// The script's writes, then a map of the buffer to check the last one landed.
void BM_WriteBufferArray(benchmark::State& state) {
  if (std::getenv("ZT_BENCH_VULKAN") == nullptr) {
    state.SkipWithError("set ZT_BENCH_VULKAN to run on the Vulkan driver");
    return;
  }
  Session session;
  const ztval gpu = Session::Keep(GetGlobalObject()->Get(InternName("GPU")));
  const ztval device = Session::Keep(Session::Call(Session::Keep(Session::Call(gpu, "requestAdapter")), "requestDevice"));
  const ztval queue = Session::Keep(ValueAsObject(device)->Get(InternName("queue")));
  QXObjectBase* descriptor = NewPlainObject();
  const ztval descriptor_value = Session::Keep(MakeObjectValue(descriptor));
  // Four bytes per element: 262,144 * 4 = 1,048,576, so each write fills the whole 1 MiB buffer.
  descriptor->SetOwnValue(InternName("size"), MakeInt32Value(kWriteElements * 4));
  descriptor->SetOwnValue(InternName("usage"), MakeInt32Value(1 | 8));  // MAP_READ | COPY_DST
  const ztval buffer = Session::Keep(Session::Call(device, "createBuffer", {descriptor_value}));
  std::vector<double> values(kWriteElements);
  // Multiples of one half up to 131,071.5 are exact in a 32-bit float, which lets the check below
  // compare with != after the trip through the buffer.
  for (int i = 0; i < kWriteElements; ++i) values[i] = i * 0.5;
  const ztval array = Session::Keep(NewZTLArrayFromDoubles(values)->ToValue());
  const ztval zero = MakeInt32Value(0);
  for (auto _ : state) {
    // Only the calls to writeBuffer are timed; the map that proves the data arrived comes after
    // the loop.
    for (int write = 0; write < kWrites; ++write) Session::Call(queue, "writeBuffer", {buffer, zero, array});
  }
  Session::Call(buffer, "mapAsync", {MakeInt32Value(1)});
  const RenderPassInfo info = GetCurrentRenderPassInfo();
  // The map completes asynchronously, so the device, the instance and the queued completions are
  // pumped until the script-visible state reads mapped. The cap of 10,000 rounds keeps a map that
  // never completes from hanging the run.
  for (int i = 0; i < 10000 && !ValueToString(ValueAsObject(buffer)->Get(InternName("mapState")))->view().starts_with("mapped"); ++i) {
    info.api->DeviceTick(info.device);
    info.api->InstanceProcessEvents(info.instance);
    RunGpuCompletions();
  }
  const ztval range = Session::Keep(Session::Call(buffer, "getMappedRange"));
  if (ValueToReal(Session::Call(range, "at", {MakeInt32Value(kWriteElements - 1)})) != (kWriteElements - 1) * 0.5) {
    state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_WriteBufferArray)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

constexpr int kPairs = 10000;

constexpr const char* kDrawShader = R"(@group(0) @binding(0) var<uniform> tint: vec4f;
@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
  var p = array<vec2f, 3>(vec2f(-0.5, -0.5), vec2f(0.5, -0.5), vec2f(0.0, 0.5));
  return vec4f(p[i], 0.0, 1.0);
}
@fragment fn fs() -> @location(0) vec4f { return tint; }
)";

// A plain script object of the members given, as a script's object literal makes it.
ztval Record(std::initializer_list<std::pair<const char*, ztval>> members) {
  QXObjectBase* object = NewPlainObject();
  // Rooted before the members are stored. Nested records are built before the outer one, as
  // arguments, so member values must already be rooted; Record, List and Text all return rooted
  // values.
  const ztval value = Session::Keep(MakeObjectValue(object));
  for (const auto& [name, member] : members) object->SetOwnValue(InternName(name), member);
  return value;
}

ztval List(std::initializer_list<ztval> values) {
  return Session::Keep(NewZTLArrayFromVector(std::vector<ztval>(values))->ToValue());
}

ztval Text(const char* text) { return Session::Keep(MakeStringValueFromCString(text)); }

// The script's recording, timed from the encoder's creation to the submit's return.
void BM_RecordBindGroupDraws(benchmark::State& state) {
  if (std::getenv("ZT_BENCH_VULKAN") == nullptr) {
    state.SkipWithError("set ZT_BENCH_VULKAN to run on the Vulkan driver");
    return;
  }
  Session session;
  const ztval gpu = Session::Keep(GetGlobalObject()->Get(InternName("GPU")));
  const ztval device = Session::Keep(Session::Call(Session::Keep(Session::Call(gpu, "requestAdapter")), "requestDevice"));
  const ztval queue = Session::Keep(ValueAsObject(device)->Get(InternName("queue")));
  const ztval module = Session::Keep(Session::Call(device, "createShaderModule", {Record({{"code", Text(kDrawShader)}})}));
  // With the automatic layout the bind group layout comes from the shader, so the pipeline must
  // exist before getBindGroupLayout can be asked for group 0.
  const ztval pipeline = Session::Keep(Session::Call(
      device, "createRenderPipeline",
      {Record({{"layout", Text("auto")},
               {"vertex", Record({{"module", module}})},
               {"fragment", Record({{"module", module},
                                    {"targets", List({Record({{"format", Text("rgba8unorm")}})})}})}})}));
  const ztval uniform = Session::Keep(Session::Call(
      device, "createBuffer", {Record({{"size", MakeInt32Value(16)}, {"usage", MakeInt32Value(64 | 8)}})}));
  // Four numbers fill the 16 bytes of the shader's vec4f tint.
  Session::Call(queue, "writeBuffer", {uniform, MakeInt32Value(0), List({MakeRealValue(1), MakeRealValue(0.5),
                                                                          MakeRealValue(0), MakeRealValue(1)})});
  const ztval group = Session::Keep(Session::Call(
      device, "createBindGroup",
      {Record({{"layout", Session::Keep(Session::Call(pipeline, "getBindGroupLayout", {MakeInt32Value(0)}))},
               {"entries", List({Record({{"binding", MakeInt32Value(0)},
                                         {"resource", Record({{"buffer", uniform}})}})})}})}));
  // The format must equal the pipeline's target format, or the pass and the pipeline are
  // incompatible.
  const ztval texture = Session::Keep(Session::Call(
      device, "createTexture",
      {Record({{"size", List({MakeInt32Value(64), MakeInt32Value(64)})}, {"format", Text("rgba8unorm")},
               {"usage", MakeInt32Value(16)}})}));
  const ztval pass_descriptor = Record(
      {{"colorAttachments",
        List({Record({{"view", Session::Keep(Session::Call(texture, "createView"))},
                      {"clearValue", List({MakeRealValue(0), MakeRealValue(0), MakeRealValue(1), MakeRealValue(1)})},
                      {"loadOp", Text("clear")},
                      {"storeOp", Text("store")}})})}});
  const ztval zero = MakeInt32Value(0);
  const ztval three = MakeInt32Value(3);
  for (auto _ : state) {
    const ztval encoder = Session::Keep(Session::Call(device, "createCommandEncoder"));
    const ztval pass = Session::Keep(Session::Call(encoder, "beginRenderPass", {pass_descriptor}));
    Session::Call(pass, "setPipeline", {pipeline});
    QXObjectBase* pass_object = ValueAsObject(pass);
    // Both methods are looked up once and called directly with stack arrays. Going through
    // Session::Call would add two name lookups and two vector allocations to each of the 10,000
    // pairs.
    QXObjectBase* set_bind_group = ValueAsObject(pass_object->Get(InternName("setBindGroup")));
    QXObjectBase* draw = ValueAsObject(pass_object->Get(InternName("draw")));
    for (int pair = 0; pair < kPairs; ++pair) {
      ztval bind_args[2] = {zero, group};
      JS_CallObject(pass_object, set_bind_group, 2, bind_args);
      ztval draw_args[1] = {three};
      JS_CallObject(pass_object, draw, 1, draw_args);
    }
    // The pass has to be ended before the encoder can finish, and finish yields the command buffer
    // that submit takes.
    Session::Call(pass, "end_");
    Session::Call(queue, "submit", {List({Session::Call(encoder, "finish")})});
  }
  // Validation errors of the recording or the submit arrive through the device's ticks.
  const RenderPassInfo info = GetCurrentRenderPassInfo();
  for (int i = 0; i < 10; ++i) {
    info.api->DeviceTick(info.device);
    info.api->InstanceProcessEvents(info.instance);
  }
  if (UncapturedErrorCount() != 0 || IsDeviceLost()) state.SkipWithError("device error");
}
// Process CPU time also counts work done on other threads, such as those of a software driver.
BENCHMARK(BM_RecordBindGroupDraws)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace
}  // namespace zt
