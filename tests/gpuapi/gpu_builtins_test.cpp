// The entry points, adapter, device queue, textures and compilation info: requestAnimationFrame's ordering
// on the recording table, the rest on lavapipe.
#include <algorithm>
#include <set>
#include <span>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "draw/draw.h"
#include "gfx/render_batch.h"
#include "gfx/surfaces.h"
#include "gpu_test_support.h"
#include "hooks/hook_lists.h"

namespace zt::testing {
namespace {

// ---- requestAnimationFrame on the recording table

struct FrameCalls {
  // Filled from inside the callback, so each entry shows the state at the moment of the call and
  // not after the request returned.
  std::vector<size_t> submissions_seen;  // fake submissions when each call began
  std::vector<int32_t> argument_counts;
  bool nest = false;                     // the callback asks for itself again
};
// A native callback has no user data, so OnFrame reaches the current test through these globals.
// The fixture's constructor sets them anew for each test.
FrameCalls* g_frames = nullptr;
testing_gfx::FakeWebGpu* g_fake = nullptr;
ztval g_self_callback = kUndefinedValue;

ztval OnFrame(ztval, ztval, int32_t argc, const ztval*) {
  g_frames->submissions_seen.push_back(g_fake->Count("Submit"));
  g_frames->argument_counts.push_back(argc);
  // The request is made while the callback is still running. Were it served at once, as a first
  // request in a frame is, this would recurse without end.
  if (g_frames->nest) GpuCalls::Call(GpuCalls::GPU(), "requestAnimationFrame", {g_self_callback});
  return kUndefinedValue;
}

// Gives each test an empty FrameCalls and a rooted callback, and splits a frame's step in two so
// that a test can make its request between the halves, where scripts run.
class AnimationFrame : public GpuApiOnFake {
 protected:
  AnimationFrame() {
    g_frames = &frames_;
    g_fake = &fake_;
    g_self_callback = Keep(MakeObjectValue(make_native_function(OnFrame, 0, "on_frame")));
  }
  // A frame's step as the loop runs it: the step callbacks as it begins, the events (where scripts call),
  // then the step list (the room's step with its draw events, then ours).
  static void BeginStep() { GetHookLists().step_callbacks.Run(); }
  static void EndStep() { GetHookLists().step.Run(); }
  static void Step() {
    BeginStep();
    EndStep();
  }
  FrameCalls frames_;
};

TEST_F(AnimationFrame, FlushesTheBatchThenCallsBackAtOnce) {
  // Starts a fresh frame, so the quad below is the only thing waiting in the batch.
  Render_EndFrame();
  Render_BeginNextFrame(false);
  EmitQuad(-1, 0, 0, 8, 8, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u);
  // Counted after the quad is emitted but before the request, so a rise can come only from the
  // flush that the request makes.
  const size_t submitted = fake_.Count("Submit");
  const size_t draws = fake_.Count("Draw");
  EXPECT_TRUE(Is(Call(GPU(), "requestAnimationFrame", {g_self_callback}), ValueKind::Undefined));
  // An assertion that stops the test, because the lines below index element 0.
  ASSERT_EQ(frames_.submissions_seen.size(), 1u);
  // The quad was drawn and the frame's commands submitted before the callback ran, with no arguments.
  EXPECT_GT(fake_.Count("Draw"), draws);
  // The count was taken inside the callback, so a higher number proves the submit came first. A
  // count read after the call could not tell the order.
  EXPECT_GT(frames_.submissions_seen[0], submitted);
  EXPECT_EQ(frames_.argument_counts[0], 0);
}

TEST_F(AnimationFrame, ANestedRequestRunsOnceInTheNextFrame) {
  frames_.nest = true;
  // The step has begun but not ended, so the request falls where a script's event code would make
  // it.
  BeginStep();
  Call(GPU(), "requestAnimationFrame", {g_self_callback});
  EXPECT_EQ(frames_.argument_counts.size(), 1u);  // no recursion
  EndStep();  // the frame it was asked in ends: not yet
  EXPECT_EQ(frames_.argument_counts.size(), 1u);
  // The request nested in the first call runs in this step and, with nest still set, asks once
  // more.
  Step();
  EXPECT_EQ(frames_.argument_counts.size(), 2u);
  // One request is already waiting from the second call. It makes the third call in the next step
  // and asks for nothing, so the count stays at 3 however many steps follow.
  frames_.nest = false;
  Step();
  Step();
  EXPECT_EQ(frames_.argument_counts.size(), 3u);
  Step();
  EXPECT_EQ(frames_.argument_counts.size(), 3u);
}

TEST_F(AnimationFrame, ANonFunctionIsRefusedBeforeAnyFlush) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  EmitQuad(-1, 0, 0, 8, 8, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u);
  const size_t submitted = fake_.Count("Submit");
  // The argument has to be checked before the batch is flushed: the unchanged submit count at the
  // end shows that a refused call leaves the frame alone.
  const std::optional<std::string> thrown =
      Thrown([&] { Call(GPU(), "requestAnimationFrame", {MakeInt32Value(5)}); });
  ASSERT_TRUE(thrown);
  // Only the parts that matter are searched for, so the test does not depend on the rest of the
  // message.
  EXPECT_NE(thrown->find("argument 'callback' was invalid in call to 'requestAnimationFrame'"), std::string::npos)
      << *thrown;
  EXPECT_NE(thrown->find("expected function"), std::string::npos) << *thrown;
  EXPECT_EQ(fake_.Count("Submit"), submitted);
}

// ---- On lavapipe

using GpuEntry = GpuApiOnDevice;

// A value that is not an array gives an empty list, so the caller's comparison fails instead of a
// null pointer being read.
std::vector<std::string> Strings(ztval array) {
  std::vector<std::string> out;
  QXArray* a = ValueAsArray(array);
  for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(GpuCalls::String(a->GetElement(i)));
  return out;
}

TEST_F(GpuEntry, AdapterDeviceAndQueueWrapTheRuntimesHandles) {
  const ztval gpu = GPU();
  const ztval first = Call(gpu, "requestAdapter");
  const ztval second = Call(gpu, "requestAdapter", {Object({{"powerPreference", Text("low-power")}})});
  // Every request makes a new script object, even with other options, but all of them wrap the one
  // adapter the runtime already uses.
  EXPECT_NE(first.bits, second.bits);
  EXPECT_EQ(BoxArgument<AdapterBox>(first)->handle, BoxArgument<AdapterBox>(second)->handle);
  EXPECT_EQ(BoxArgument<AdapterBox>(first)->handle, GetCurrentRenderPassInfo().adapter);
  EXPECT_FALSE(ValueToBool(Get(first, "isFallbackAdapter")));
  EXPECT_EQ(String(Call(gpu, "getPreferredCanvasFormat")), "bgra8unorm");

  const ztval info = Keep(Get(first, "info"));
  // The whole key list is compared, so adding, removing or reordering a key fails here.
  EXPECT_EQ(ForInKeys(info), (std::vector<std::string>{"architecture", "description", "device", "vendor"}));
  // These answers belong to the software driver; on other hardware this test would fail.
  EXPECT_EQ(String(Get(info, "vendor")), "mesa");
  EXPECT_EQ(String(Get(info, "architecture")), "software");

  const ztval limits = Keep(Get(first, "limits"));
  const std::vector<std::string> keys = ForInKeys(limits);
  EXPECT_EQ(keys.size(), 31u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(ValueToInt64(Get(limits, "maxComputeWorkgroupStorageSize")), 16384);
  // 4294967295 is 2^32 - 1, too large for a signed 32-bit read, hence the 64-bit conversion.
  EXPECT_EQ(ValueToInt64(Get(limits, "maxBufferSize")), 4294967295);

  std::vector<std::string> features = Strings(Keep(Get(first, "features")));
  // Sorted first, so the test fixes which features are offered but not their order.
  std::sort(features.begin(), features.end());
  EXPECT_EQ(features, (std::vector<std::string>{"bgra8unorm-storage", "float32-filterable", "timestamp-query"}));

  const ztval device = Call(first, "requestDevice");
  const ztval q1 = Get(device, "queue");
  const ztval q2 = Get(device, "queue");
  // Reading the property twice gives two objects over one handle, so scripts cannot compare queues
  // by identity.
  EXPECT_NE(q1.bits, q2.bits);
  EXPECT_EQ(BoxArgument<QueueBox>(q1)->handle, BoxArgument<QueueBox>(q2)->handle);
  EXPECT_EQ(BoxArgument<DeviceBox>(device)->handle, GetCurrentRenderPassInfo().device);
}

TEST_F(GpuEntry, RequestDeviceRefusesWhatTheDeviceLacks) {
  const ztval adapter = Call(GPU(), "requestAdapter");
  ZTLArray* names = NewZTLArray(0);
  const ztval features = Keep(names->ToValue());
  // The options refer to this same array, so the push further down adds the missing feature beside
  // the present one. The second call then shows that one missing name is enough to refuse the
  // request.
  names->Push(Text("timestamp-query"));
  EXPECT_EQ(Thrown([&] { Call(adapter, "requestDevice", {Object({{"requiredFeatures", features}})}); }),
            std::nullopt);
  names->Push(Text("shader-f16"));
  EXPECT_EQ(Thrown([&] { Call(adapter, "requestDevice", {Object({{"requiredFeatures", features}})}); }),
            "Required feature 'shader-f16' is not available!");
  // Maximum limits are refused when the request is higher, alignments when it is lower: 256 is
  // granted, but 64 promises finer offsets than the device allows. An unknown name gets the same
  // text as a limit that is too high.
  const struct {
    const char* limit;
    double value;
    bool refused;
  } rows[] = {
      {"maxBufferSize", 4294967295.0, false},       {"maxBufferSize", 4294967296.0, true},
      {"maxComputeWorkgroupStorageSize", 16384, false}, {"maxComputeWorkgroupStorageSize", 32768, true},
      {"minUniformBufferOffsetAlignment", 256, false}, {"minUniformBufferOffsetAlignment", 64, true},
      {"maxNothing", 1, true},
  };
  for (const auto& row : rows) {
    // Passed as a real number, since 4294967296 does not fit in an int32 value.
    const ztval limits = Object({{row.limit, MakeRealValue(row.value)}});
    const std::optional<std::string> thrown =
        Thrown([&] { Call(adapter, "requestDevice", {Object({{"requiredLimits", limits}})}); });
    if (row.refused) {
      EXPECT_EQ(thrown, "Required limit '" + std::string(row.limit) + "' exceeds the device's!");
    } else {
      EXPECT_EQ(thrown, std::nullopt) << row.limit;
    }
  }
  // Anything but an object is not read.
  EXPECT_EQ(Thrown([&] { Call(adapter, "requestDevice", {MakeInt32Value(5)}); }), std::nullopt);
  // The adapter's members check their receiver; the device's queue does not.
  const ztval not_adapter = Object({});
  // With the adapter's prototype the members are found by lookup, but the object has no adapter
  // behind it, so it is each member's own receiver check that has to raise the error.
  ValueAsObject(not_adapter)->SetPrototype(ValueAsObject(Global("[[GPUAdapter]]")));
  for (const char* member : {"features", "info", "isFallbackAdapter", "limits"}) {
    EXPECT_EQ(Thrown([&] { Get(not_adapter, member); }), "Not a GPUAdapter!") << member;
  }
  EXPECT_EQ(Thrown([&] { Call(not_adapter, "requestDevice"); }), "Not a GPUAdapter!");
}

TEST_F(GpuEntry, ASurfacesTextureAnswersItsFacts) {
  const int32_t surface = Surface_Create(64, 32, -1, 6);
  ASSERT_GE(surface, 0);
  // Asks for the texture by the surface's texture id, so the facts below are those of the
  // runtime's own texture, not of one made by a script.
  const ztval texture = Call(GPU(), "getResourceTexture", {MakeInt32Value(Surface_GetTexture(surface))});
  const struct {
    const char* member;
    int64_t value;
  } sizes[] = {{"width", 64}, {"height", 32}, {"depthOrArrayLayers", 1}, {"mipLevelCount", 1}, {"sampleCount", 1}};
  for (const auto& s : sizes) EXPECT_EQ(ValueToInt64(Get(texture, s.member)), s.value) << s.member;
  EXPECT_EQ(String(Get(texture, "dimension")), "2d");
  // Surfaces of the 8-bit format are made in the device's blue-first order.
  EXPECT_EQ(String(Get(texture, "format")), "bgra8unorm");
  EXPECT_NE(ValueToInt64(Get(texture, "usage")) & 0x10, 0);  // drawn into
  // Views: the whole texture without a descriptor or with an empty one.
  for (const std::vector<ztval>& args : {std::vector<ztval>{}, std::vector<ztval>{Object({})},
                                         std::vector<ztval>{Object({{"label", Text("whole")}, {"mipLevelCount", MakeInt32Value(1)}})}}) {
    const ztval view = Call(texture, "createView", args);
    EXPECT_NE(BoxArgument<TextureViewBox>(view)->handle, nullptr);
  }
  // An explicit undefined is refused although leaving the argument out is allowed: the member goes
  // by the argument count.
  EXPECT_EQ(Thrown([&] { Call(texture, "createView", {kUndefinedValue}); }), "expected object");
  EXPECT_EQ(Thrown([&] { Call(texture, "createView", {Object({{"aspect", Text("depth")}})}); }),
            "Invalid texture aspect!");
  // Enumeration words are matched by case: "RGBA8UNORM" and, below, "2D" are refused.
  EXPECT_EQ(Thrown([&] { Call(texture, "createView", {Object({{"format", Text("RGBA8UNORM")}})}); }),
            "Invalid texture format!");
  EXPECT_EQ(Thrown([&] { Call(texture, "createView", {Object({{"dimension", Text("2D")}})}); }),
            "Invalid texture view dimension!");
  const ztval view = Call(GPU(), "getResourceTextureView", {MakeInt32Value(Surface_GetTexture(surface))});
  // The box holds the view the runtime itself samples through, not a new one made for the script.
  EXPECT_EQ(BoxArgument<TextureViewBox>(view)->handle, FindTextureSampleView(Surface_GetTexture(surface)));
  Set(view, "label", MakeInt32Value(5));
  EXPECT_NE(BoxArgument<TextureViewBox>(Call(GPU(), "getCurrentTextureView"))->handle, nullptr);
}

// ---- Compilation info

int g_infos = 0;
ztval g_last_info = kUndefinedValue;
// The info object is rooted because the tests read it after the callback has returned, when the
// runtime may no longer hold it.
ztval OnInfo(ztval, ztval, int32_t argc, const ztval* argv) {
  ++g_infos;
  g_last_info = argc > 0 ? argv[0] : kUndefinedValue;
  if (argc > 0) GpuCalls::Keep(g_last_info);
  return kUndefinedValue;
}
// Counts before raising, so the test can tell that the callback ran even though it never finished.
ztval ThrowingInfo(ztval, ztval, int32_t, const ztval*) {
  ++g_infos;
  RaiseError("callback failed");
}

class CompilationInfo : public GpuApiOnDevice {
 protected:
  // The globals outlive a test, so a count left by the one before would satisfy EndFramesUntil too
  // early.
  void SetUp() override {
    GpuApiOnDevice::SetUp();
    g_infos = 0;
    g_last_info = kUndefinedValue;
  }
  // A module made natively from WGSL, in its box.
  static ztval Module(const char* code) {
    const RenderPassInfo gpu = GetCurrentRenderPassInfo();
    wgpu::ShaderSourceWGSL source;
    source.code = {code, wgpu::kStrlen};
    wgpu::ShaderModuleDescriptor d;
    d.nextInChain = &source.chain;
    // The scope has to open before the module is made and close after it, or the error from bad
    // WGSL would fall outside it.
    gpu.api->DevicePushErrorScope(gpu.device, wgpu::kErrorFilterValidation);
    const wgpu::ShaderModule module = gpu.api->DeviceCreateShaderModule(gpu.device, &d);
    // The refused module's error is taken by the scope, not reported as uncaptured.
    const wgpu::PopErrorScopeCallback ignore = [](uint32_t, uint32_t, wgpu::StringView, void*, void*) {};
    // The callback is allowed only while events are processed, so its answer arrives in a later
    // InstanceProcessEvents call, not here.
    gpu.api->DevicePopErrorScope(gpu.device, {nullptr, wgpu::kAllowProcessEvents, ignore, nullptr, nullptr});
    // Creation already gave this reference to the caller, so the box takes it over and no AddRef
    // function is passed, unlike for the runtime's own handles.
    return Keep(WrapNewHandle<ShaderModuleBox>(gpu.api, module));
  }
  // Ends frames (the device tick, event processing and the completion queue) until `count` calls came.
  static void EndFramesUntil(int count) {
    const RenderPassInfo gpu = GetCurrentRenderPassInfo();
    for (int i = 0; i < 5000 && g_infos < count; ++i) {
      gpu.api->DeviceTick(gpu.device);
      gpu.api->InstanceProcessEvents(gpu.instance);
      RunGpuCompletions();
      if (g_infos < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(CompilationInfo, ASyntaxErrorArrivesAtTheFramesEnd) {
  // The second line is "  let x = ;". Counting from 1, the two spaces are columns 1 and 2, "let"
  // takes 3 to 5, "x" is 7, "=" is 9 and the stray ";" is 11, which gives the lineNum 2 and
  // linePos 11 expected below.
  const ztval module = Module("fn f() {\n  let x = ;\n}\n");
  const ztval callback = Keep(MakeObjectValue(make_native_function(OnInfo, 1, "on_info")));
  Call(module, "getCompilationInfo", {callback});
  EXPECT_EQ(g_infos, 0);  // never inside the call
  EndFramesUntil(1);
  ASSERT_EQ(g_infos, 1);
  const ztval messages = Get(g_last_info, "messages");
  QXArray* list = ValueAsArray(messages);
  ASSERT_NE(list, nullptr);
  // Guards the read of element 0. Only a minimum is required, as the compiler may report more than
  // one message.
  ASSERT_GE(list->length(), 1u);
  const ztval first = list->GetElement(0);
  // This order is not alphabetical, so the test also fixes the order in which the message's
  // members are made.
  EXPECT_EQ(ForInKeys(first), (std::vector<std::string>{"message", "type", "lineNum", "linePos", "offset", "length"}));
  EXPECT_EQ(ValueToInt32(Get(first, "type")), 1);
  EXPECT_EQ(ValueToInt64(Get(first, "lineNum")), 2);
  EXPECT_EQ(ValueToInt64(Get(first, "linePos")), 11);
  EXPECT_FALSE(String(Get(first, "message")).empty());
  // An answered request must leave the pending count at zero, or a caller waiting for the queue to
  // empty would wait on.
  EXPECT_EQ(PendingGpuCompletions(), 0u);
}

TEST_F(CompilationInfo, NoCallbackAsksNothingAndAThrowIsContained) {
  const ztval module = Module("@compute @workgroup_size(1) fn main() {}\n");
  EXPECT_TRUE(Is(Call(module, "getCompilationInfo"), ValueKind::Undefined));
  // Nothing is expected to come, so this goes through all 5000 rounds and takes five seconds or
  // more.
  EndFramesUntil(1);
  EXPECT_EQ(g_infos, 0);
  EXPECT_EQ(PendingGpuCompletions(), 0u);
  const ztval throwing = Keep(MakeObjectValue(make_native_function(ThrowingInfo, 1, "throwing")));
  const ztval counting = Keep(MakeObjectValue(make_native_function(OnInfo, 1, "on_info")));
  // Both requests are made before any frame ends, so the two answers can be waiting together when
  // the first callback throws.
  Call(module, "getCompilationInfo", {throwing});
  Call(module, "getCompilationInfo", {counting});
  EndFramesUntil(2);
  EXPECT_EQ(g_infos, 2);  // the second still ran after the first threw
  // Only OnInfo stores its argument, so this is the second callback's info. Valid code gives an
  // empty messages array, not a missing one.
  EXPECT_EQ(ValueAsArray(Get(g_last_info, "messages"))->length(), 0u);
  EXPECT_EQ(PendingGpuCompletions(), 0u);
  const std::optional<std::string> thrown = Thrown([&] { Call(module, "getCompilationInfo", {MakeInt32Value(1)}); });
  ASSERT_TRUE(thrown);
  EXPECT_NE(thrown->find("argument 'callback'"), std::string::npos) << *thrown;
}


// ---- Hostile callers: every member of "GPU" and of each prototype, called with receivers and arguments of
// every wrong kind, answers with its own texts (the sanitizers watch for anything worse).

ztval ThrowingGetter(ztval, ztval, int32_t, const ztval*) { RaiseError("getter threw"); }
ztval Nothing(ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }

using GpuHostile = GpuApiOnDevice;

// Takes every function and accessor found on the holders and calls each with every pairing of
// receiver and argument list. A call may succeed; if it throws, the text must start with one of
// the allowed prefixes, so a new error text in a member has to be added there.
TEST_F(GpuHostile, WrongReceiversAndArgumentsGetTheMembersTexts) {
  const ztval gpu = GPU();
  const int32_t texture_id = Surface_GetTexture(Surface_Create(16, 16, -1, 6));
  const ztval adapter = Call(gpu, "requestAdapter");
  const ztval texture = Call(gpu, "getResourceTexture", {MakeInt32Value(texture_id)});
  const ztval view = Call(texture, "createView");
  const ztval queue = Get(Call(adapter, "requestDevice"), "queue");
  // An object whose every member the bodies read throws.
  const ztval trap = Object({});
  // One accessor serves all the keys below, so whichever member a body reads first, the error
  // comes out of the middle of its descriptor reading.
  const ztval getter = Keep(make_accessor_property(ThrowingGetter, nullptr, "trap", false));
  for (const char* key : {"format", "dimension", "aspect", "baseMipLevel", "mipLevelCount", "baseArrayLayer",
                          "arrayLayerCount", "label", "requiredFeatures", "requiredLimits"}) {
    ValueAsObject(trap)->DefineOwnValue(InternName(key), getter, 0x77);
  }
  const ztval function = Keep(MakeObjectValue(make_native_function(Nothing, 0, "nothing")));
  // The right receivers are in the list too, so each member is also run past its receiver check
  // with bad arguments.
  const std::vector<ztval> receivers = {kUndefinedValue, MakeInt32Value(5), Text("x"), Object({}), adapter,
                                        texture, view, queue, gpu};
  const std::vector<std::vector<ztval>> argument_lists = {
      {}, {MakeInt32Value(5)}, {Text("x")}, {kUndefinedValue}, {trap}, {texture}, {function}, {trap, trap, trap}};
  const std::vector<std::string> allowed = {
      "Not a GPU", "argument '", "at least ", "expected object", "expected function", "Invalid texture",
      "Texture ", "Cannot destroy a runtime texture!", "Required ", "TypeError: unable to access property",
      "getter threw", "type error",
      // A texture argument's own conversion, unnamed.
      "I32 argument is ", "unable to convert string"};
  size_t calls = 0;
  std::set<std::string> texts;
  const auto attempt = [&](ztval self, ztval fn, const std::vector<ztval>& args) {
    ++calls;
    // JS_Call gets a pointer to writable arguments, so each call has its own copy and cannot
    // change the shared lists.
    std::vector<ztval> copy = args;
    const std::optional<std::string> thrown =
        Thrown([&] { JS_Call(self, fn, static_cast<int32_t>(copy.size()), copy.data()); });
    if (!thrown) return;
    texts.insert(*thrown);
    const bool known = std::any_of(allowed.begin(), allowed.end(),
                                   [&](const std::string& prefix) { return thrown->starts_with(prefix); });
    EXPECT_TRUE(known) << *thrown;
  };
  std::vector<ztval> holders = {gpu};
  for (const char* name : {"[[GPUAdapter]]", "[[GPUDevice]]", "[[GPUTexture]]", "[[GPUTextureView]]",
                           "[[GPUShaderModule]]", "[[GPUQueue]]", "[[GPUBuffer]]", "[[GPUSampler]]",
                           "[[GPURenderPassEncoder]]"}) {
    holders.push_back(Global(name));
  }
  for (ztval holder : holders) {
    const std::span<const KeyId> shape = ValueAsObject(holder)->GetShapeKeys();
    // The keys are copied because the calls below may change the holder, and the span refers to
    // storage the holder owns.
    const std::vector<KeyId> keys(shape.begin(), shape.end());
    for (KeyId key : keys) {
      SCOPED_TRACE(GetNameText(key));
      // Reads the slot itself without running a getter, so the accessor's functions can be taken
      // out and called with receivers of the test's choice.
      const PropertySlot slot = ValueAsObject(holder)->GetOwnProperty(key);
      std::vector<ztval> functions;
      TracedGCBase* native = ValueAsTaggedNative(slot.value);
      if (native != nullptr && native->type_tag() == QXAccessor::GetTypeTag()) {
        auto* accessor = static_cast<QXAccessor*>(native);
        // Either half of an accessor may be absent; a read-only member adds just its getter.
        if (accessor->getter()) functions.push_back(MakeObjectValue(accessor->getter()));
        if (accessor->setter()) functions.push_back(MakeObjectValue(accessor->setter()));
      } else if (IsCallableValue(slot.value)) {
        functions.push_back(slot.value);
      }
      for (ztval fn : functions) {
        for (ztval self : receivers) {
          for (const std::vector<ztval>& args : argument_lists) attempt(self, fn, args);
        }
      }
    }
  }
  // Guards against a loop that finds nothing and passes. Nine receivers by eight argument lists
  // make 72 calls for each function, so more than 1000 needs at least 14 functions (14 x 72 =
  // 1008).
  EXPECT_GT(calls, 1000u);
  // These two texts prove that the calls got as far as a receiver check and a trapped descriptor
  // read, and did not all fail earlier.
  EXPECT_TRUE(texts.count("Not a GPUTexture!"));
  EXPECT_TRUE(texts.count("getter threw"));
  // Compilation requests and animation frames asked for above are answered and let go.
  const RenderPassInfo info = GetCurrentRenderPassInfo();
  // Stops when nothing is pending or after 50 rounds, so a lost completion shows up in the check
  // below and not as a hang.
  for (int i = 0; i < 50 && PendingGpuCompletions() > 0; ++i) {
    info.api->DeviceTick(info.device);
    info.api->InstanceProcessEvents(info.instance);
    RunGpuCompletions();
  }
  EXPECT_EQ(PendingGpuCompletions(), 0u);
}

}  // namespace
}  // namespace zt::testing
