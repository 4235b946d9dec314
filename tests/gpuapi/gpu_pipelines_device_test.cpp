// Script-recorded GPU work on lavapipe whose bytes must come back: a compute pipeline with an overridden
// constant filling a storage buffer, copied, partly cleared and mapped; a triangle drawn into a cleared
// texture, copied out with a 256-byte row pitch and mapped.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/buffer.h"
#include "gfx/webgpu_access.h"
#include "gpu_test_support.h"

namespace zt::testing {
namespace gpu_pipelines_device_test {
namespace {

// Answered raises this, ReadBack polls it as its stop condition, and both SetUp and ReadBack put
// it back to zero. A leftover count would make the next readback skip its wait and ask for a range
// before the map was answered.
int g_answers = 0;
// Ignores the status it is handed, so a count of one means only that the request was answered. A
// failed map would show up in the calls that follow it.
ztval Answered(ztval, ztval, int32_t, const ztval*) {
  ++g_answers;
  return kUndefinedValue;
}

// Buffer and texture usages are numbered separately: 1 means map-read on a buffer but copy-source
// on a texture, so the two groups must not be mixed. Flags join by OR, as in kStorage | kCopySrc =
// 0x84.
constexpr int32_t kMapRead = 1, kCopySrc = 4, kCopyDst = 8, kStorage = 0x80;
constexpr int32_t kTextureCopySrc = 1, kRenderAttachment = 16;

// Each test builds its objects from device_ through these helpers, records on an encoder, hands
// the encoder to Submit, and then checks what ReadBack returns.
class GpuPipelinesOnDevice : public GpuApiOnDevice {
 protected:
  void SetUp() override {
    GpuApiOnDevice::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before a device is requested.
    if (IsSkipped() || HasFatalFailure()) return;
    g_answers = 0;
    // Both requests hand back their result directly, so the calls can be nested without waiting on
    // a promise.
    device_ = Keep(Call(Call(GPU(), "requestAdapter"), "requestDevice"));
    queue_ = Keep(Get(device_, "queue"));
    callback_ = Keep(MakeObjectValue(make_native_function(Answered, 2, "answered")));
  }
  static ztval Int(int32_t v) { return MakeInt32Value(v); }
  static ztval List(std::vector<ztval> values) {
    ZTLArray* array = NewZTLArray(0);
    const ztval v = Keep(array->ToValue());
    for (ztval e : values) array->Push(e);
    return v;
  }
  ztval Create(const char* method, ztval descriptor) { return Keep(Call(device_, method, {descriptor})); }
  ztval Buffer(int32_t size, int32_t usage) { return Create("createBuffer", Object({{"size", Int(size)}, {"usage", Int(usage)}})); }
  ztval Module(const char* code) { return Create("createShaderModule", Object({{"code", Text(code)}})); }
  // Finishing ends the encoder's recording, so every pass and copy has to be on it before this is
  // called.
  void Submit(ztval encoder) { Call(queue_, "submit", {List({Call(encoder, "finish")})}); }
  // Maps `buffer` for reading, waiting through frame ends, and copies its first `size` bytes out.
  std::vector<uint8_t> ReadBack(ztval buffer, int32_t size) {
    // The buffer needs map-read usage. It is still mapped when ReadBack returns, so a buffer can
    // be read back only once unless it is unmapped in between.
    Call(buffer, "mapAsync", {Int(kMapRead), callback_});
    const RenderPassInfo gpu = GetCurrentRenderPassInfo();
    // Each turn lets the library advance and deliver its events, then runs the completions, which
    // call the script's callback. With a sleep of at least 1 ms per turn, 5000 turns give the GPU
    // about five seconds or more before the wait gives up.
    for (int i = 0; i < 5000 && g_answers == 0; ++i) {
      gpu.api->DeviceTick(gpu.device);
      gpu.api->InstanceProcessEvents(gpu.instance);
      RunGpuCompletions();
      if (g_answers == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Catches both a timeout (0) and a double answer (2 or more). An ASSERT cannot be used here,
    // because it returns without a value and this function must return one.
    EXPECT_EQ(g_answers, 1);
    g_answers = 0;
    // The mapped range is copied into a temporary engine buffer, since toBuffer takes a buffer id
    // as its target.
    const int32_t id = BufferTable::Create(size, kBufferFixed, 1);
    Call(Call(buffer, "getMappedRange"), "toBuffer", {Int(id), Int(0), Int(size), Int(0)});
    // The vector takes its own copy of the bytes, so it has to be filled before the buffer is
    // deleted.
    std::vector<uint8_t> bytes(GetBuffer(id)->data, GetBuffer(id)->data + size);
    BufferTable::Delete(id);
    return bytes;
  }

  ztval device_ = kUndefinedValue;
  ztval queue_ = kUndefinedValue;
  ztval callback_ = kUndefinedValue;
};

TEST_F(GpuPipelinesOnDevice, AComputePipelineFillsABufferThatIsCopiedClearedAndRead) {
  const ztval module = Module(
      "override k: f32 = 1.0;\n"
      "@group(0) @binding(0) var<storage, read_write> data: array<f32>;\n"
      "@compute @workgroup_size(8) fn fill(@builtin(global_invocation_id) id: vec3u) {\n"
      "  data[id.x] = f32(id.x * id.x) + k;\n"
      "}\n");
  // The constant replaces the shader's default of 1.0, so element 3 must be 9.5. A result of 10
  // would mean the override was lost.
  const ztval pipeline = Create("createComputePipeline",
                                Object({{"compute", Object({{"module", module}, {"entryPoint", Text("fill")},
                                                            {"constants", Object({{"k", MakeRealValue(0.5)}})}})},
                                        {"layout", Text("auto")}}));
  // WebGPU lets map-read be combined only with copy-destination, so the shader writes one buffer
  // and a second one is mapped. 64 bytes hold 16 floats.
  const ztval storage = Buffer(64, kStorage | kCopySrc);
  const ztval readable = Buffer(64, kMapRead | kCopyDst);
  // A pipeline with an "auto" layout accepts only bind groups made from its own layout, hence the
  // getBindGroupLayout call.
  const ztval group = Create("createBindGroup",
                             Object({{"layout", Call(pipeline, "getBindGroupLayout", {Int(0)})},
                                     {"entries", List({Object({{"binding", Int(0)},
                                                               {"resource", Object({{"buffer", storage}})}})})}}));
  const ztval encoder = Call(device_, "createCommandEncoder");
  const ztval pass = Call(encoder, "beginComputePass");
  Call(pass, "setPipeline", {pipeline});
  Call(pass, "setBindGroup", {Int(0), group});
  // Two workgroups of 8 invocations give id.x the values 0 to 15, one for each float in the
  // buffer.
  Call(pass, "dispatchWorkgroups", {Int(2)});
  // The encoder takes no copy or clear while a pass is open, so the pass ends first.
  Call(pass, "end_");
  Call(encoder, "copyBufferToBuffer", {storage, Int(0), readable, Int(0), Int(64)});
  Call(encoder, "clearBuffer", {readable, Int(48)});  // the last four floats become zero
  Submit(encoder);
  const std::vector<uint8_t> bytes = ReadBack(readable, 64);
  float got[16];
  std::memcpy(got, bytes.data(), 64);
  // Exact comparison is fine because each square plus 0.5 is representable as a float. Element 11
  // is 121.5, while element 12 is 0 instead of 144.5 because of the clear.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], i < 12 ? static_cast<float>(i * i) + 0.5f : 0.0f) << i;
}

TEST_F(GpuPipelinesOnDevice, ATriangleIsDrawnOverTheClearColour) {
  const ztval module = Module(
      "@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {\n"
      "  var p = array<vec2f, 3>(vec2f(-0.5, -0.5), vec2f(0.5, -0.5), vec2f(0.0, 0.5));\n"
      "  return vec4f(p[i], 0.0, 1.0);\n"
      "}\n"
      "@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0, 0.5, 0.0, 1.0); }\n");
  // No entry points are named; WebGPU picks them itself because the module has exactly one for
  // each stage.
  const ztval pipeline = Create(
      "createRenderPipeline",
      Object({{"vertex", Object({{"module", module}})},
              {"fragment", Object({{"module", module},
                                   {"targets", List({Object({{"format", Text("rgba8unorm")}})})}})},
              {"layout", Text("auto")}}));
  const ztval texture = Create("createTexture", Object({{"size", List({Int(64), Int(64)})}, {"format", Text("rgba8unorm")},
                                                        {"usage", Int(kRenderAttachment | kTextureCopySrc)}}));
  // A row of 64 texels at 4 bytes each is exactly 256 bytes, the row alignment WebGPU demands for
  // such copies, so the rows have no padding.
  const ztval readable = Buffer(256 * 64, kMapRead | kCopyDst);
  const ztval encoder = Call(device_, "createCommandEncoder");
  const ztval pass = Call(
      encoder, "beginRenderPass",
      {Object({{"colorAttachments",
                List({Object({{"view", Call(texture, "createView")}, {"clearValue", Numbers({0, 0, 1, 1})},
                              {"loadOp", Text("clear")}, {"storeOp", Text("store")}})})}})});
  Call(pass, "setPipeline", {pipeline});
  Call(pass, "draw", {Int(3)});
  Call(pass, "end_");
  Call(encoder, "copyTextureToBuffer", {Object({{"texture", texture}}),
                                        Object({{"buffer", readable}, {"bytesPerRow", Int(256)}}),
                                        List({Int(64), Int(64)})});
  Submit(encoder);
  const std::vector<uint8_t> bytes = ReadBack(readable, 256 * 64);
  // Texel (32, 32) starts at byte 32 * 256 + 32 * 4 = 8320.
  const auto texel = [&](int x, int y) {
    const uint8_t* p = &bytes[static_cast<size_t>(y) * 256 + static_cast<size_t>(x) * 4];
    return std::vector<int>({p[0], p[1], p[2], p[3]});
  };
  EXPECT_EQ(texel(32, 32), std::vector<int>({255, 128, 0, 255}));  // 0.5 rounds to 128
  // The triangle spans only pixels 16 to 48 on each axis, so opposite corners must still hold the
  // blue clear value.
  EXPECT_EQ(texel(0, 0), std::vector<int>({0, 0, 255, 255}));
  EXPECT_EQ(texel(63, 63), std::vector<int>({0, 0, 255, 255}));
}

// A bundle recorded once draws in each pass that executes it: two textures cleared to different colours
// both get the triangle.
TEST_F(GpuPipelinesOnDevice, ABundleRecordedOnceDrawsInTwoPasses) {
  // The triangle is green, a channel that neither the red nor the blue clear uses, so the source
  // of each texel is unmistakable.
  const ztval module = Module(
      "@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {\n"
      "  var p = array<vec2f, 3>(vec2f(-0.5, -0.5), vec2f(0.5, -0.5), vec2f(0.0, 0.5));\n"
      "  return vec4f(p[i], 0.0, 1.0);\n"
      "}\n"
      "@fragment fn fs() -> @location(0) vec4f { return vec4f(0.0, 1.0, 0.0, 1.0); }\n");
  const ztval pipeline = Create(
      "createRenderPipeline",
      Object({{"vertex", Object({{"module", module}})},
              {"fragment", Object({{"module", module},
                                   {"targets", List({Object({{"format", Text("rgba8unorm")}})})}})},
              {"layout", Text("auto")}}));
  // The bundle's colour formats must match the attachments of each pass that executes it; both
  // textures below are rgba8unorm.
  const ztval bundle_encoder = Create("createRenderBundleEncoder", Object({{"colorFormats", List({Text("rgba8unorm")})}}));
  Call(bundle_encoder, "setPipeline", {pipeline});
  Call(bundle_encoder, "draw", {Int(3)});
  const ztval bundle = Keep(Call(bundle_encoder, "finish", {Object({{"label", Text("triangle")}})}));
  const ztval readable = Buffer(256 * 64 * 2, kMapRead | kCopyDst);
  const ztval encoder = Call(device_, "createCommandEncoder");
  const double clears[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
  for (int i = 0; i < 2; ++i) {
    const ztval texture = Create("createTexture", Object({{"size", List({Int(64), Int(64)})}, {"format", Text("rgba8unorm")},
                                                          {"usage", Int(kRenderAttachment | kTextureCopySrc)}}));
    const ztval pass = Call(
        encoder, "beginRenderPass",
        {Object({{"colorAttachments",
                  List({Object({{"view", Call(texture, "createView")},
                                {"clearValue", Numbers({clears[i][0], clears[i][1], clears[i][2], clears[i][3]})},
                                {"loadOp", Text("clear")}, {"storeOp", Text("store")}})})}})});
    // The pass sets no pipeline and issues no draw of its own, so a triangle can come only from
    // the bundle.
    Call(pass, "executeBundles", {List({bundle})});
    Call(pass, "end_");
    // The images lie one after the other in the readable buffer: image 0 at byte 0, image 1 at
    // byte 16384.
    Call(encoder, "copyTextureToBuffer", {Object({{"texture", texture}}),
                                          Object({{"buffer", readable}, {"offset", Int(i * 256 * 64)},
                                                  {"bytesPerRow", Int(256)}}),
                                          List({Int(64), Int(64)})});
  }
  // One submission carries both passes and both copies, so a single readback covers them.
  Submit(encoder);
  const std::vector<uint8_t> bytes = ReadBack(readable, 256 * 64 * 2);
  const auto texel = [&](int image, int x, int y) {
    const uint8_t* p = &bytes[static_cast<size_t>(image) * 256 * 64 + static_cast<size_t>(y) * 256 + static_cast<size_t>(x) * 4];
    return std::vector<int>({p[0], p[1], p[2], p[3]});
  };
  EXPECT_EQ(texel(0, 32, 32), std::vector<int>({0, 255, 0, 255}));
  EXPECT_EQ(texel(1, 32, 32), std::vector<int>({0, 255, 0, 255}));
  EXPECT_EQ(texel(0, 1, 1), std::vector<int>({255, 0, 0, 255}));
  EXPECT_EQ(texel(1, 1, 1), std::vector<int>({0, 0, 255, 255}));
}

}  // namespace
}  // namespace gpu_pipelines_device_test
}  // namespace zt::testing
