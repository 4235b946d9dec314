// Bytes that must come back from the device, on lavapipe: queue writes read through mapped ranges and a
// texture copy, the mapping cycle with its callbacks at the frame's end, work-done callbacks, and WebGPU's
// own refusals reported as device errors rather than script errors.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/buffer.h"
#include "gfx/webgpu_access.h"
#include "gpu_test_support.h"

namespace zt::testing {
namespace {

// One call of the script callback, reduced to what the tests compare.
struct Answer {
  // -1 when the callback was given no argument at all, so that case cannot pass for a real status.
  int32_t status;
  // True only if the second argument was a buffer box, which tells a map answer from a work-done
  // answer.
  bool buffer_given;
};
// Shared by all tests here, because a native function receives script values only and has no place
// for a pointer to the test. SetUp empties it.
std::vector<Answer> g_answers;
// Records the answer and does nothing else. It must not touch the buffer, so that the tests see
// the state the mapping itself left.
ztval Answered(ztval, ztval, int32_t argc, const ztval* argv) {
  // Each argument is read only after argc has shown that it exists; the work-done callback, for
  // one, passes no buffer.
  g_answers.push_back({argc > 0 ? ValueToInt32(argv[0]) : -1, argc > 1 && TaggedCast<BufferBox>(ValueAsObject(argv[1])) != nullptr});
  return kUndefinedValue;
}

// Runs against a real device and keeps the three script values that every test needs: the device,
// its queue and the recording callback.
class GpuMapping : public GpuApiOnDevice {
 protected:
  void SetUp() override {
    GpuApiOnDevice::SetUp();
    // Skipping or failing inside the base SetUp only returns from that function, so this one has
    // to notice it before asking for an adapter that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    // Answers left by an earlier test in the same process would otherwise count towards
    // EndFramesUntil.
    g_answers.clear();
    device_ = Keep(Call(Call(GPU(), "requestAdapter"), "requestDevice"));
    queue_ = Keep(Get(device_, "queue"));
    callback_ = Keep(MakeObjectValue(make_native_function(Answered, 2, "answered")));
  }
  static ztval Int(int32_t v) { return MakeInt32Value(v); }
  // The array is kept before its elements are pushed, so it is held while it grows.
  static ztval List(std::vector<ztval> values) {
    ZTLArray* array = NewZTLArray(0);
    const ztval v = Keep(array->ToValue());
    for (ztval e : values) array->Push(e);
    return v;
  }
  // Goes through the script's createBuffer, so the descriptor reading is exercised too. A mapped
  // buffer can be written at once, without mapAsync.
  ztval Buffer(int32_t size, int32_t usage, bool mapped = false) {
    return Call(device_, "createBuffer",
                {Object({{"size", Int(size)}, {"usage", Int(usage)}, {"mappedAtCreation", MakeBoolValue(mapped)}})});
  }
  // Ends frames (device tick, event processing, the completion queue) until `count` answers came.
  static void EndFramesUntil(size_t count) {
    const RenderPassInfo gpu = GetCurrentRenderPassInfo();
    // The count is the total since SetUp, not the number of further answers. The limit of 5000
    // rounds, each sleeping about a millisecond, turns a lost answer into a failed assertion after
    // some seconds instead of a hang.
    for (int i = 0; i < 5000 && g_answers.size() < count; ++i) {
      // The order matters: the tick and the event processing let WebGPU report what has finished,
      // and the completion queue then runs the script callbacks, so an answer can arrive in the
      // same round.
      gpu.api->DeviceTick(gpu.device);
      gpu.api->InstanceProcessEvents(gpu.instance);
      RunGpuCompletions();
      if (g_answers.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ztval device_ = kUndefinedValue;
  ztval queue_ = kUndefinedValue;
  ztval callback_ = kUndefinedValue;
};

// These are WebGPU's buffer usage bits. The first two have the same values as the map modes, so
// they are also passed to mapAsync.
constexpr int32_t kMapRead = 1, kMapWrite = 2, kCopySrc = 4, kCopyDst = 8;

// Walks through one whole read mapping: write, map, read, copy out to a byte buffer, unmap, and
// what the old ranges do afterwards.
TEST_F(GpuMapping, WrittenFloatsComeBackThroughAReadMapping) {
  const ztval buffer = Buffer(16, kMapRead | kCopyDst);
  // Integers and reals alike are written as 32-bit floats, so four elements fill the 16 bytes
  // exactly.
  Call(queue_, "writeBuffer", {buffer, Int(0), List({Int(1), MakeRealValue(2.5), Int(-3), MakeRealValue(0.1)})});
  EXPECT_EQ(String(Get(buffer, "mapState")), "unmapped");
  EXPECT_EQ(ValueToInt64(Get(buffer, "size")), 16);
  EXPECT_EQ(ValueToInt64(Get(buffer, "usage")), kMapRead | kCopyDst);
  // With the offset and size left out, the callback takes the second place and the whole buffer is
  // mapped.
  Call(buffer, "mapAsync", {Int(kMapRead), callback_});
  EXPECT_EQ(String(Get(buffer, "mapState")), "pending");
  // A pending mapping is not yet a mapping, so asking for the range is an error until the answer
  // has come.
  EXPECT_EQ(Thrown([&] { Call(buffer, "getMappedRange"); }), "Buffer not mapped!");
  EXPECT_TRUE(g_answers.empty());  // never inside the call
  EndFramesUntil(1);
  ASSERT_EQ(g_answers.size(), 1u);
  EXPECT_EQ(g_answers[0].status, 1);
  EXPECT_TRUE(g_answers[0].buffer_given);
  EXPECT_EQ(String(Get(buffer, "mapState")), "mapped");

  const ztval range = Call(buffer, "getMappedRange");
  // The expected values are floats widened to double on comparison. 0.1 is not exact, so comparing
  // with the double 0.1 would fail though the bytes are right.
  const float want[] = {1.0f, 2.5f, -3.0f, 0.1f};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ValueToReal(Call(range, "at", {Int(i)})), double{want[i]}) << i;
  EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1)})}); }), "Not mapped for writing!");
  EXPECT_EQ(Thrown([&] { Call(range, "fromBuffer", {Int(0), Int(0), Int(4), Int(0)}); }), "Not mapped for writing!");
  // The range has 16 / 4 = 4 elements, so 4 is the first bad index. The last one is 2 to the 62nd:
  // times 4 bytes it would wrap to 0 in 64 bits and look like a valid offset, so the bound must
  // not be tested on the product.
  for (const double index : {4.0, -1.0, 4611686018427387904.0}) {
    EXPECT_EQ(Thrown([&] { Call(range, "at", {MakeRealValue(index)}); }), "GPUMappedRange access out of range!")
        << index;
  }
  // A sub-range from offset 8: its element 0 is the buffer's third float.
  const ztval tail = Call(buffer, "getMappedRange", {Int(8)});
  EXPECT_EQ(ValueToReal(Call(tail, "at", {Int(0)})), -3.0);
  // From offset 8, 16 - 8 = 8 bytes remain, which is two floats, so index 2 is already outside.
  EXPECT_EQ(Thrown([&] { Call(tail, "at", {Int(2)}); }), "GPUMappedRange access out of range!");

  // Into an empty byte buffer of 64 at 8: the used size grows to 24.
  const int32_t id = BufferTable::Create(64, kBufferFixed, 1);
  IBuffer* bytes = GetBuffer(id);
  // The used size is set to zero so that its growth shows: offset 8 plus 16 bytes copied makes 24.
  bytes->used_size = 0;
  // The arguments are the byte buffer, the offset in it, the size in bytes, and the offset in the
  // mapped range.
  Call(range, "toBuffer", {Int(id), Int(8), Int(16), Int(0)});
  EXPECT_EQ(bytes->used_size, 24u);
  EXPECT_EQ(std::memcmp(bytes->data + 8, want, 16), 0);
  // Both ends of the copy are checked: 60 + 8 = 68 passes the 64 bytes of the target, and 12 + 8 =
  // 20 passes the 16 of the range. A negative size and a huge range offset are refused as well.
  const struct {
    std::vector<ztval> args;
    const char* error;
  } refused[] = {
      {{Int(id + 500), Int(0), Int(4), Int(0)}, "Invalid argument 'buffer', expected an existing buffer!"},
      {{Int(id), Int(60), Int(8), Int(0)}, "Buffer offset 60 and size 8 exceeds buffer's size 64!"},
      {{Int(id), Int(0), Int(8), Int(12)}, "GPUMappedRange access out of range!"},
      {{Int(id), Int(0), Int(-4), Int(0)}, "Buffer offset 0 and size -4 exceeds buffer's size 64!"},
      {{Int(id), Int(0), Int(4), MakeRealValue(4611686018427387904.0)}, "GPUMappedRange access out of range!"},
  };
  for (const auto& row : refused) EXPECT_EQ(Thrown([&] { Call(range, "toBuffer", row.args); }), row.error);
  // The refused copies must leave the target alone, so the used size is still that of the one good
  // copy.
  EXPECT_EQ(bytes->used_size, 24u);

  Call(buffer, "unmap");
  EXPECT_EQ(String(Get(buffer, "mapState")), "unmapped");
  // Unmapping ends every range taken from the mapping, the partial one included, and the ranges
  // notice it themselves instead of reading memory that is gone.
  for (const ztval r : {range, tail}) {
    EXPECT_EQ(Thrown([&] { Call(r, "at", {Int(0)}); }), "GPUMappedRange is no longer mapped!");
    EXPECT_EQ(Thrown([&] { Call(r, "toBuffer", {Int(id), Int(0), Int(4), Int(0)}); }),
              "GPUMappedRange is no longer mapped!");
  }
  // A second unmap is an error, not a repeat without effect.
  EXPECT_EQ(Thrown([&] { Call(buffer, "unmap"); }), "Buffer not mapped!");
  // The byte buffer sits in a table outside the script's objects, so the test removes it by hand.
  BufferTable::Delete(id);
}

// Covers the writing side: fill a buffer mapped at creation by set and fromBuffer, then copy it on
// the device and read the copy.
TEST_F(GpuMapping, MappedAtCreationWritesWhatACopyReadsBack) {
  const ztval source = Buffer(16, kMapWrite | kCopySrc, true);
  const ztval range = Call(source, "getMappedRange");
  Call(range, "set", {List({Int(1), Int(2)})});
  // The second argument of set counts floats, not bytes, so 7.5 goes to bytes 12 to 15.
  Call(range, "set", {List({MakeRealValue(7.5)}), Int(3)});
  Call(range, "set", {List({}), Int(100)});  // nothing to write, wherever
  // Two floats from index 3 would end at 5, past the four that fit.
  EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1), Int(2)}), Int(3)}); }), "GPUMappedRange access out of range!");
  EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1)}), Int(-1)}); }), "GPUMappedRange access out of range!");
  EXPECT_EQ(Thrown([&] { Call(range, "set", {Int(1)}); }).value_or("").find("type error") != std::string::npos, true);
  // A mapping for writing cannot be read through the range, the mirror of the refusal in the read
  // test.
  EXPECT_EQ(Thrown([&] { Call(range, "at", {Int(0)}); }), "Not mapped for reading!");
  const int32_t id = BufferTable::Create(4, kBufferFixed, 1);
  const float nine = 9.0f;
  std::memcpy(GetBuffer(id)->data, &nine, 4);
  // Offsets here are in bytes, unlike those of set: byte 8 is the third float, the one that set
  // left unwritten.
  Call(range, "fromBuffer", {Int(id), Int(0), Int(4), Int(8)});
  // WebGPU refuses to submit work that uses a mapped buffer, so this has to come before the submit
  // below.
  Call(source, "unmap");
  EXPECT_EQ(Thrown([&] { Call(source, "unmap"); }), "Buffer not mapped!");
  EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1)})}); }), "GPUMappedRange is no longer mapped!");

  // The bytes written are what a copy into a readable buffer gives back.
  const ztval readable = Buffer(16, kMapRead | kCopyDst);
  const RenderPassInfo gpu = GetCurrentRenderPassInfo();
  const wgpu::CommandEncoder encoder = gpu.api->DeviceCreateCommandEncoder(gpu.device, nullptr);
  gpu.api->CommandEncoderCopyBufferToBuffer(encoder, BoxArgument<BufferBox>(source)->handle, 0,
                                            BoxArgument<BufferBox>(readable)->handle, 0, 16);
  // The native command buffer is put in a box so that the script's submit can take it. The encoder
  // never gets a box, so it is released by hand.
  const ztval commands = Keep(WrapNewHandle<CommandBufferBox>(gpu.api, gpu.api->CommandEncoderFinish(encoder, nullptr)));
  gpu.api->CommandEncoderRelease(encoder);
  Call(queue_, "submit", {List({commands})});
  // The long form, with offset and size before the callback; the read test uses the short one.
  Call(readable, "mapAsync", {Int(kMapRead), Int(0), Int(16), callback_});
  EndFramesUntil(1);
  ASSERT_EQ(g_answers.size(), 1u);
  ASSERT_EQ(g_answers[0].status, 1);
  const ztval back = Call(readable, "getMappedRange");
  std::vector<double> values;
  for (int32_t i = 0; i < 4; ++i) values.push_back(ValueToReal(Call(back, "at", {Int(i)})));
  // Each writer is visible in the result: 1 and 2 from the first set, 9 from fromBuffer, 7.5 from
  // the set at index 3.
  EXPECT_EQ(values, std::vector<double>({1.0, 2.0, 9.0, 7.5}));
  BufferTable::Delete(id);
}

// Shows that writeTexture turns each list element into a 32-bit word, not into a byte or a float.
TEST_F(GpuMapping, WrittenTexelsAreWholeWords) {
  // Texture usage bits differ from the buffer ones: here 1 is copy source and 2 is copy
  // destination.
  const ztval texture = Call(device_, "createTexture", {Object({{"size", List({Int(2), Int(1)})},
                                                                {"format", Text("rgba8unorm")}, {"usage", Int(1 | 2)}})});
  const ztval destination = Object({{"texture", texture}, {"origin", List({Int(1)})}});
  // The single number 255 supplies a whole rgba8unorm texel. The size list gives only a width, so
  // the height is taken as 1.
  Call(queue_, "writeTexture", {destination, List({Int(255)}), Object({}), List({Int(1)})});
  // Read back natively: texel (1, 0) into a readable buffer.
  const ztval readable = Buffer(256, kMapRead | kCopyDst);
  const RenderPassInfo gpu = GetCurrentRenderPassInfo();
  const wgpu::CommandEncoder encoder = gpu.api->DeviceCreateCommandEncoder(gpu.device, nullptr);
  wgpu::TexelCopyTextureInfo from;
  from.texture = BoxArgument<TextureBox>(texture)->handle;
  from.origin.x = 1;
  wgpu::TexelCopyBufferInfo to;
  to.buffer = BoxArgument<BufferBox>(readable)->handle;
  // WebGPU wants rows in a buffer copy aligned to 256 bytes, which is why the buffer is that large
  // though only 4 bytes are read.
  to.layout.bytesPerRow = 256;
  const wgpu::Extent3D one{1, 1, 1};
  gpu.api->CommandEncoderCopyTextureToBuffer(encoder, &from, &to, &one);
  const wgpu::CommandBuffer commands = gpu.api->CommandEncoderFinish(encoder, nullptr);
  gpu.api->QueueSubmit(gpu.queue, 1, &commands);
  // These handles were never boxed, so the test gives back its own references; submitted work does
  // not depend on them.
  gpu.api->CommandBufferRelease(commands);
  gpu.api->CommandEncoderRelease(encoder);
  Call(readable, "mapAsync", {Int(kMapRead), callback_});
  EndFramesUntil(1);
  ASSERT_EQ(g_answers.size(), 1u);
  const int32_t id = BufferTable::Create(4, kBufferFixed, 1);
  Call(Call(readable, "getMappedRange"), "toBuffer", {Int(id), Int(0), Int(4), Int(0)});
  const uint8_t* texel = GetBuffer(id)->data;
  // The word 0x000000FF lies in memory as FF 00 00 00, lowest byte first: red is full, and green,
  // blue and alpha are zero.
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), std::vector<uint8_t>({0xFF, 0x00, 0x00, 0x00}));
  BufferTable::Delete(id);
}

// Every mapAsync gets its answer, even if the buffer is unmapped or destroyed before the mapping
// is done.
TEST_F(GpuMapping, UnmapOrDestroyBeforeTheAnswerAndWorkDone) {
  const ztval unmapped = Buffer(16, kMapRead);
  Call(unmapped, "mapAsync", {Int(kMapRead), callback_});  // the callback in the offset's place
  Call(unmapped, "unmap");
  const ztval destroyed = Buffer(16, kMapRead);
  Call(destroyed, "mapAsync", {Int(kMapRead), Int(0), Int(16), callback_});
  Call(destroyed, "destroy");
  Call(queue_, "onSubmittedWorkDone", {callback_});
  EndFramesUntil(3);
  ASSERT_EQ(g_answers.size(), 3u);
  // The answers come in the order they were asked for: 7 for the buffer unmapped early, 6 for the
  // destroyed one, 1 for the work that was done.
  std::vector<int32_t> statuses;
  for (const Answer& a : g_answers) statuses.push_back(a.status);
  // The map answers carry the buffer; the work-done answer is the status alone.
  EXPECT_EQ(statuses, std::vector<int32_t>({7, 6, 1}));
  EXPECT_TRUE(g_answers[0].buffer_given);
  EXPECT_FALSE(g_answers[2].buffer_given);
  // A cancelled mapping must leave no mode behind, or the buffer would later look mapped.
  EXPECT_EQ(BoxArgument<BufferBox>(unmapped)->mapMode, 0);
  EXPECT_EQ(PendingGpuCompletions(), 0u);
  // What stands in the callback's place must be a function, and that is reported as a script error
  // even on a destroyed buffer.
  EXPECT_EQ(Thrown([&] { Call(destroyed, "mapAsync", {Int(kMapRead), Int(0), Int(16), Int(5)}); }), "expected function");
}

// The first error a validation scope caught: its type once the scope is popped and answered.
struct ScopeAnswer {
  // Kept apart from the type, so the wait ends on any answer, including one that reports no error.
  bool answered = false;
  uint32_t type = 0;
};
// Runs act inside a validation error scope and returns the type of the error caught there. The
// scope has to be open before act runs, or the error would go to the device's own handler.
uint32_t CaughtErrorType(const std::function<void()>& act) {
  const RenderPassInfo gpu = GetCurrentRenderPassInfo();
  gpu.api->DevicePushErrorScope(gpu.device, wgpu::kErrorFilterValidation);
  act();
  ScopeAnswer answer;
  // The lambda captures nothing, so it converts to the C function pointer WebGPU expects; the
  // answer is reached through the user pointer instead.
  const wgpu::PopErrorScopeCallback record = [](uint32_t, uint32_t type, wgpu::StringView, void* user, void*) {
    auto* a = static_cast<ScopeAnswer*>(user);
    a->answered = true;
    a->type = type;
  };
  // The callback may run while events are processed, so it does not fire by itself. It writes to a
  // local of this function, which the loop below pumps for.
  gpu.api->DevicePopErrorScope(gpu.device, {nullptr, wgpu::kAllowProcessEvents, record, &answer, nullptr});
  for (int i = 0; i < 5000 && !answer.answered; ++i) {
    gpu.api->DeviceTick(gpu.device);
    gpu.api->InstanceProcessEvents(gpu.instance);
  }
  // Still 0 if no answer came within the tries, and 0 is not the validation type the callers
  // compare with.
  return answer.type;
}

// In every case the script call returns normally, and the refusal shows up in the error scope, in
// the callback's status or as an empty range.
TEST_F(GpuMapping, WebGPUsOwnRefusalsAreDeviceErrorsNotScriptErrors) {
  // No map usage: the answer is a validation error and the map mode stays 0.
  const ztval plain = Buffer(16, kCopyDst);
  EXPECT_EQ(CaughtErrorType([&] { Call(plain, "mapAsync", {Int(kMapRead), callback_}); }), wgpu::kErrorValidation);
  // The refused mapping still answers its callback, and as with a granted one this happens at the
  // frame's end, with status 3 for the validation error.
  EndFramesUntil(1);
  ASSERT_EQ(g_answers.size(), 1u);
  EXPECT_EQ(g_answers[0].status, 3);
  EXPECT_EQ(BoxArgument<BufferBox>(plain)->mapMode, 0);
  // A module from the text "undefined": a box all the same, and a validation error from WebGPU.
  ztval module = kUndefinedValue;
  EXPECT_EQ(CaughtErrorType([&] { module = Call(device_, "createShaderModule", {Object({})}); }),
            wgpu::kErrorValidation);
  EXPECT_NE(BoxArgument<ShaderModuleBox>(module)->handle, nullptr);
  // Negative and NaN sizes reach WebGPU as what they convert to, which it refuses; the box is made anyway.
  for (const double size : {-1.0, -4611686018427387904.0}) {
    ztval huge = kUndefinedValue;
    EXPECT_EQ(CaughtErrorType([&] {
                huge = Call(device_, "createBuffer", {Object({{"size", MakeRealValue(size)}, {"usage", Int(kMapRead)}})});
              }),
              wgpu::kErrorValidation)
        << size;
    // The box reports a normal unmapped state although WebGPU refused the buffer, so a script
    // cannot tell from mapState that its creation failed.
    EXPECT_EQ(String(Get(huge, "mapState")), "unmapped");
  }
  // A mapped range asked for outside the mapping: WebGPU gives no bytes, so the range is empty.
  const ztval mapped = Buffer(16, kMapWrite, true);
  // The three requests fail in different ways: both numbers negative, 8 + 16 = 24 beyond the 16
  // bytes, and an offset far past any buffer.
  for (const std::vector<ztval>& args : {std::vector<ztval>{Int(-8), Int(-4)}, std::vector<ztval>{Int(8), Int(16)},
                                         std::vector<ztval>{MakeRealValue(4611686018427387904.0)}}) {
    // Asking for the range does not throw; only the first access does, because an empty range has
    // no valid index.
    const ztval range = Call(mapped, "getMappedRange", args);
    EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1)})}); }), "GPUMappedRange access out of range!");
  }
  Call(mapped, "unmap");
  // A bind group over a buffer without the uniform usage: WebGPU's refusal, not a script error.
  const ztval layout = Call(device_, "createBindGroupLayout",
                            {Object({{"entries", List({Object({{"binding", Int(0)}, {"visibility", Int(4)},
                                                               {"buffer", Object({})}})})}})});
  // The layout's empty buffer entry means a uniform binding, the WebGPU default, whereas plain was
  // created for copying into only.
  EXPECT_EQ(CaughtErrorType([&] {
              Call(device_, "createBindGroup",
                   {Object({{"layout", layout},
                            {"entries", List({Object({{"binding", Int(0)}, {"resource", Object({{"buffer", plain}})}})})}})});
            }),
            wgpu::kErrorValidation);
}

}  // namespace
}  // namespace zt::testing
