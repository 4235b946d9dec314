// The command encoder's passes, copies and bundles on the recording WebGPU table: what each call records,
// its defaults and its errors, and that a refused call leaves no reference.
#include "gpu_encoders_fixture.h"

namespace zt::testing {
namespace {

using namespace gpu_encoders;

// Begun passes are read from the fields of seen_, while finishes, debug groups and labels are read
// from seen_.calls. Beginning a pass adds nothing to that list, which is why it can be compared
// whole after the two finishes.
TEST_F(GpuEncoders, ComputePassesFinishAndLabels) {
  Call(encoder_, "beginComputePass");
  EXPECT_TRUE(seen_.pass_null);
  // The descriptor leaves out beginningOfPassWriteIndex, so the missing index must arrive as
  // 0xFFFFFFFF and not as 0, which would name a real query. The index 1 that is given is the last
  // one in the two-entry query set.
  Call(encoder_, "beginComputePass", {Object({{"label", Text("cp")}, {"timestampWrites",
                                                                     Object({{"querySet", QuerySet()},
                                                                             {"endOfPassWriteIndex", Int(1)}})}})});
  EXPECT_FALSE(seen_.pass_null);
  EXPECT_EQ(seen_.label, "cp");
  ASSERT_TRUE(seen_.has_timestamps);
  EXPECT_EQ(seen_.timestamps.beginningOfPassWriteIndex, 0xFFFFFFFFu);
  EXPECT_EQ(seen_.timestamps.endOfPassWriteIndex, 1u);
  // An explicit undefined is not the same as an omitted argument: the omitted descriptor above
  // became a null pointer, this one is refused.
  EXPECT_EQ(Thrown([&] { Call(encoder_, "beginComputePass", {kUndefinedValue}); }), "expected object");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "finish", {kUndefinedValue}); }), "expected object");

  // Finishing twice must give two distinct wrappers, so the binding neither caches the first
  // command buffer nor tracks that the encoder was finished.
  const ztval first = Call(encoder_, "finish");
  const ztval second = Call(encoder_, "finish", {Object({{"label", Text("cb")}})});
  EXPECT_NE(ValueAsObject(first), ValueAsObject(second));
  EXPECT_NE(TaggedCast<CommandBufferBox>(ValueAsObject(second)), nullptr);
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"Finish <none>", "Finish cb"}));
  Call(encoder_, "pushDebugGroup", {Text("g")});
  // The marker is given as a number and must reach WebGPU as the text "7".
  Call(encoder_, "insertDebugMarker", {Int(7)});
  Call(encoder_, "popDebugGroup");
  // Only the last three entries are compared, because the two finishes are still at the front of
  // the list.
  EXPECT_EQ(std::vector<std::string>(seen_.calls.end() - 3, seen_.calls.end()),
            (std::vector<std::string>{"Push g", "Marker 7", "Pop"}));
  // The command buffer's label is write-only.
  ValueAsObject(second)->Set(InternName("label"), Text("named"));
  EXPECT_EQ(seen_.calls.back(), "BufferLabel named");
  EXPECT_TRUE(Is(Get(second, "label"), ValueKind::Undefined));
  // A receiver of another type, after the named arguments were converted.
  const ztval buffer = NewBuffer(16);
  QXObjectBase* clear = ValueAsObject(Get(encoder_, "clearBuffer"));
  // One array serves both calls. With a count of 2 the undefined offset fails to convert and its
  // error wins over the wrong receiver; with a count of 1 the conversion succeeds, and only then
  // does the receiver error show.
  ztval args[] = {buffer, kUndefinedValue};
  const std::optional<std::string> thrown = Thrown([&] { JS_CallObject(ValueAsObject(buffer), clear, 2, args); });
  ASSERT_TRUE(thrown);
  EXPECT_NE(thrown->find("offset"), std::string::npos) << *thrown;
  EXPECT_EQ(Thrown([&] { JS_CallObject(ValueAsObject(buffer), clear, 1, args); }), "Not a GPUCommandEncoder!");
}

TEST_F(GpuEncoders, ClearsCopiesAndQueryResolution) {
  const ztval buffer = NewBuffer(64);
  const ztval other = NewBuffer(64);
  Call(encoder_, "clearBuffer", {buffer});
  Call(encoder_, "clearBuffer", {buffer, Int(16)});
  Call(encoder_, "clearBuffer", {buffer, Int(16), Int(8)});
  Call(encoder_, "copyBufferToBuffer", {buffer, Int(4), other, Int(8), Int(16)});
  // The script's -1 is converted to an unsigned 32-bit index by wrapping, so it is recorded as
  // 4294967295 and not refused.
  Call(encoder_, "resolveQuerySet", {QuerySet(), Int(-1), Int(2), buffer, Int(256)});
  // The largest 64-bit value, 18446744073709551615, is what an omitted size becomes.
  const std::string all = std::to_string(~uint64_t{0});
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"Clear 0 " + all, "Clear 16 " + all, "Clear 16 8",
                                                   "CopyB2B 4 8 16", "Resolve 4294967295 2 256"}));
  const ztval texture = Create("createTexture", {Object({{"size", List({Int(4), Int(4)})}, {"format", Text("rgba8unorm")},
                                                          {"usage", Int(2)}})});
  // Counted after the texture exists, so that a difference at the end can only come from the
  // copies.
  const size_t textures = fake_.Live("texture").size();
  // The buffer side gives no layout and the extent only two numbers. The offset then defaults to
  // 0, both row fields to 4294967295 and the depth to 1, hence "4x2x1".
  Call(encoder_, "copyBufferToTexture", {Object({{"buffer", buffer}}), Object({{"texture", texture}, {"mipLevel", Int(1)}}),
                                         List({Int(4), Int(2)})});
  EXPECT_EQ(seen_.calls.back(), "CopyB2T 0 4294967295 4294967295 mip=1 4x2x1");

  // Leaving the offset out gives 0, but passing undefined in its place is a conversion error that
  // names the argument.
  const std::optional<std::string> offset = Thrown([&] { Call(encoder_, "clearBuffer", {buffer, kUndefinedValue}); });
  ASSERT_TRUE(offset);
  EXPECT_NE(offset->find("argument 'offset'"), std::string::npos) << *offset;
  EXPECT_EQ(Thrown([&] { Call(encoder_, "copyBufferToBuffer", {buffer, Int(0), other, Int(0)}); }),
            "at least 5 arguments required in call to 'copyBufferToBuffer', got 4");
  // The wrong object stands first in the source position and then, in the next check, in the
  // destination position, since each is tested on its own.
  EXPECT_EQ(Thrown([&] { Call(encoder_, "copyBufferToBuffer", {texture, Int(0), other, Int(0), Int(4)}); }),
            "Not a GPUBuffer!");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "copyBufferToBuffer", {buffer, Int(0), Int(3), Int(0), Int(4)}); }),
            "Not a GPUBuffer!");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "clearBuffer", {texture}); }), "Not a GPUBuffer!");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "resolveQuerySet", {buffer, Int(0), Int(1), buffer, Int(0)}); }),
            "Not a GPUQuerySet!");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "copyTextureToBuffer", {Object({{"texture", texture}}), Int(2), List({Int(1)})}); }),
            "expected object");
  // The texture references the copies took are all given back, refused or not.
  EXPECT_EQ(fake_.Live("texture").size(), textures);
  // The one remaining reference is the wrapper's own. A copy that took a reference and failed to
  // return it would leave 2 here.
  EXPECT_EQ(fake_.references.at(Key(TaggedCast<TextureBox>(ValueAsObject(texture))->handle)), 1);
  const size_t calls = seen_.calls.size();
  // The source is a valid texture and the destination is empty, so a reference taken for the
  // source has to be returned on the error path as well.
  EXPECT_TRUE(Thrown([&] { Call(encoder_, "copyTextureToTexture", {Object({{"texture", texture}}), Object({}),
                                                                   List({Int(1)})}); }));
  EXPECT_EQ(seen_.calls.size(), calls);
  EXPECT_EQ(fake_.references.at(Key(TaggedCast<TextureBox>(ValueAsObject(texture))->handle)), 1);
}

// Draws, bindings and dispatches are not replaced by RecordingApi, so they run in the fake's own
// table and are read from fake_.calls, not from seen_.calls.
TEST_F(GpuEncoders, PassMethodsPassDefaultsAndRefuseWrongObjects) {
  const ztval render = Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", List({})}})});
  const ztval compute = Call(encoder_, "beginComputePass");
  const ztval buffer = NewBuffer(1024);
  const ztval group = Create("createBindGroup", {Object({{"layout", Create("createBindGroupLayout",
                                                                             {Object({{"entries", List({})}})})},
                                                         {"entries", List({})}})});
  const ztval render_pipeline = Create("createRenderPipeline", {Render({{"layout", Auto()}})});
  const ztval compute_pipeline = Create("createComputePipeline", {Object({{"compute", Stage()}, {"layout", Auto()}})});
  const uintptr_t b = Key(TaggedCast<BufferBox>(ValueAsObject(buffer))->handle);
  const uintptr_t g = Key(TaggedCast<BindGroupBox>(ValueAsObject(group))->handle);
  const std::string all = std::to_string(~uint64_t{0});
  // Creating the objects above may have recorded calls too; the expected list is compared from
  // index 0, so it has to start empty.
  fake_.calls.clear();
  Call(render, "draw", {Int(3)});
  // The first vertex is unsigned, so -1 wraps to 4294967295. The base vertex of drawIndexed below
  // is signed, and its -4 stays -4.
  Call(render, "draw", {Int(3), Int(2), Int(-1), Int(5)});
  Call(render, "drawIndexed", {Int(6)});
  Call(render, "drawIndexed", {Int(6), Int(1), Int(0), Int(-4)});
  // With the group left out, the slot is given a null handle. The same holds for setVertexBuffer
  // with only a slot, whose offset is then 0 and whose size is the 64-bit maximum.
  Call(render, "setBindGroup", {Int(0)});
  Call(render, "setBindGroup", {Int(1), group, Numbers({256, 512})});
  Call(render, "setVertexBuffer", {Int(0)});
  Call(render, "setVertexBuffer", {Int(1), buffer, Int(256)});
  Call(render, "setIndexBuffer", {buffer, Text("uint32"), Int(8)});
  // All six numbers are required, though the recorded text shows only the first four.
  Call(render, "setViewport", {Real(0.5), Int(0), Int(64), Int(32), Int(0), Int(1)});
  Call(render, "setPipeline", {render_pipeline});
  Call(render, "end_");
  Call(render, "end_");
  Call(compute, "dispatchWorkgroups", {Int(4)});
  Call(compute, "dispatchWorkgroups", {Int(4), Int(2)});
  Call(compute, "setPipeline", {compute_pipeline});
  Call(compute, "end_");
  // Writes a handle the way the fake does. The "#" flag adds "0x" to non-zero values only, so the
  // null handles in the expected list are spelled "0x0" by hand.
  const auto hex = [](uintptr_t h) {
    char text[32];
    std::snprintf(text, sizeof text, "%#lx", static_cast<unsigned long>(h));
    return std::string(text);
  };
  const std::vector<std::string> expected = {
      "Draw 3 1 0 0",
      "Draw 3 2 4294967295 5",
      "DrawIndexed 6 1 0 0 0",
      "DrawIndexed 6 1 0 -4 0",
      "SetBindGroup 0 0x0",
      "SetBindGroup 1 " + hex(g) + " 256 512",
      "SetVertexBuffer 0 0x0 0 " + all,
      "SetVertexBuffer 1 " + hex(b) + " 256 " + all,
      "SetIndexBuffer " + hex(b) + " format=2 8 " + all,
      "SetViewport 0.5 0 64 32",
  };
  // The seven further calls are the two setPipeline calls, the two ends of the render pass, the
  // two dispatches and the end of the compute pass.
  ASSERT_GE(fake_.calls.size(), expected.size() + 7);
  EXPECT_EQ(std::vector<std::string>(fake_.calls.begin(), fake_.calls.begin() + 10), expected);
  EXPECT_TRUE(fake_.calls[10].starts_with("SetPipeline "));
  EXPECT_EQ(fake_.Count("EndPass"), 2u);  // no state: the second end goes to WebGPU too
  EXPECT_EQ(fake_.Calls("Dispatch"), (std::vector<std::string>{"Dispatch 4 1 1", "Dispatch 4 2 1"}));
  EXPECT_EQ(fake_.Count("EndComputePass"), 1u);

  // Emptied again so that the last check of the test can prove that none of the refused calls
  // below was recorded.
  fake_.calls.clear();
  const auto contains = [](const std::optional<std::string>& text, const char* part) {
    return text && text->find(part) != std::string::npos;
  };
  // An omitted group binds null, but an undefined one is refused as a wrong object.
  EXPECT_EQ(Thrown([&] { Call(render, "setBindGroup", {Int(0), kUndefinedValue}); }), "Not a GPUBindGroup!");
  const std::optional<std::string> offsets = Thrown([&] { Call(render, "setBindGroup", {Int(0), group, Object({})}); });
  EXPECT_TRUE(contains(offsets, "dynamicOffsets") && contains(offsets, "type error")) << offsets.value_or("");
  // Index format names are matched with their case: "uint32" was accepted above, "Uint16" is not.
  EXPECT_EQ(Thrown([&] { Call(render, "setIndexBuffer", {buffer, Text("Uint16")}); }), "Invalid index format!");
  EXPECT_EQ(Thrown([&] { Call(render, "setIndexBuffer", {Int(5), Text("uint16")}); }), "Not a GPUBuffer!");
  EXPECT_EQ(Thrown([&] { Call(render, "setVertexBuffer", {Int(0), kNullValue}); }), "Not a GPUBuffer!");
  // This message has no exclamation mark, unlike the one from a bundle encoder's setPipeline. The
  // texts are compared exactly, so the two cannot be merged without changing a test.
  EXPECT_EQ(Thrown([&] { Call(render, "setPipeline", {compute_pipeline}); }), "Not a GPURenderPipeline");
  EXPECT_EQ(Thrown([&] { Call(compute, "setPipeline", {render_pipeline}); }), "Not a GPUComputePipeline!");
  EXPECT_EQ(Thrown([&] { Call(compute, "dispatchWorkgroupsIndirect", {group, Int(0)}); }), "Not a GPUBuffer!");
  EXPECT_TRUE(contains(Thrown([&] { Call(render, "setViewport", {Int(0), Int(0), Int(1), Int(1), Int(0)}); }),
                       "at least 6 arguments"));
  // The method is taken from the render pass and called on the compute pass with a valid argument,
  // which leaves the receiver as the only thing to refuse.
  QXObjectBase* draw = ValueAsObject(Get(render, "draw"));
  ztval three = Int(3);
  EXPECT_EQ(Thrown([&] { JS_CallObject(ValueAsObject(compute), draw, 1, &three); }), "Not a GPURenderPassEncoder!");
  // The streamed front() is evaluated only when the check fails, when the list has at least one
  // entry.
  EXPECT_TRUE(fake_.calls.empty()) << fake_.calls.front();
}

TEST_F(GpuEncoders, BundleEncodersAndExecuteBundlesTestEveryObjectFirst) {
  const ztval bundle_encoder = Create("createRenderBundleEncoder", {Object({{"colorFormats", List({Text("rgba8unorm")})}})});
  const ztval compute_pipeline = Create("createComputePipeline", {Object({{"compute", Stage()}, {"layout", Auto()}})});
  const ztval render = Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", List({})}})});
  EXPECT_EQ(Thrown([&] { Call(bundle_encoder, "setPipeline", {compute_pipeline}); }), "Not a GPURenderPipeline!");
  EXPECT_EQ(Thrown([&] { Call(bundle_encoder, "finish", {kUndefinedValue}); }), "expected object");
  // The buffer is valid, so the error can come only from the format text.
  EXPECT_EQ(Thrown([&] { Call(bundle_encoder, "setIndexBuffer", {NewBuffer(16), Text("Uint16")}); }),
            "Invalid index format!");
  EXPECT_EQ(Thrown([&] { Call(render, "executeBundles", {List({Int(5)})}); }), "Not a GPURenderBundle!");
  const std::optional<std::string> not_array = Thrown([&] { Call(render, "executeBundles", {Int(5)}); });
  ASSERT_TRUE(not_array);
  EXPECT_NE(not_array->find("bundles"), std::string::npos) << *not_array;
  EXPECT_NE(not_array->find("type error"), std::string::npos) << *not_array;
  // Calls a method of the render pass on another object. The arguments are taken by value, so the
  // array passed to the call lives until it returns.
  const auto receiver = [&](const char* method, ztval self, std::vector<ztval> args) {
    QXObjectBase* function = ValueAsObject(Get(render, method));
    return Thrown([&] { JS_CallObject(ValueAsObject(self), function, static_cast<int32_t>(args.size()), args.data()); });
  };
  EXPECT_EQ(receiver("executeBundles", bundle_encoder, {List({})}), "Not a GPURenderPassEncoder!");
  EXPECT_EQ(receiver("setBlendConstant", encoder_, {List({Int(0), Int(0), Int(0), Int(0)})}),
            "Not a GPURenderPassEncoder!");
  EXPECT_TRUE(seen_.calls.empty());  // nothing refused reached WebGPU
  const ztval bundle = Keep(Call(bundle_encoder, "finish"));
  // The first element is a valid bundle and the second is not. No "ExecuteBundles 1" may appear in
  // the final list: the whole array is tested before WebGPU is called.
  EXPECT_EQ(Thrown([&] { Call(render, "executeBundles", {List({bundle, Int(5)})}); }), "Not a GPURenderBundle!");
  Call(render, "executeBundles", {List({})});
  // An empty list is still passed on, with a count of 0, and the same bundle may appear twice and
  // is counted twice.
  Call(render, "executeBundles", {List({bundle, bundle})});
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"BundleFinish", "ExecuteBundles 0", "ExecuteBundles 2"}));
}

// Large arrays, NaN numbers and wrong objects end in script errors or plain calls, with every reference the
// calls took given back.
TEST_F(GpuEncoders, HostileArgumentsLeaveNoReferences) {
  const ztval render = Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", List({})}})});
  const ztval group = Create("createBindGroup", {Object({{"layout", Create("createBindGroupLayout",
                                                                             {Object({{"entries", List({})}})})},
                                                         {"entries", List({})}})});
  ZTLArray* big = NewZTLArray(0);
  const ztval big_value = Keep(big->ToValue());
  // The values cycle through 0 to 255, so every element is a valid offset for setBindGroup and a
  // wrong object for the other two calls.
  for (int32_t i = 0; i < 1000000; ++i) big->Push(MakeInt32Value(i & 255));
  fake_.calls.clear();
  Call(render, "setBindGroup", {Int(0), group, big_value});
  ASSERT_EQ(fake_.calls.size(), 1u);
  // The failure message is cut to 40 characters because the recorded text may hold a million
  // offsets.
  EXPECT_TRUE(fake_.calls[0].starts_with("SetBindGroup 0 ")) << fake_.calls[0].substr(0, 40);
  EXPECT_EQ(Thrown([&] { Call(render, "executeBundles", {big_value}); }), "Not a GPURenderBundle!");
  // If nothing is thrown, value_or gives an empty text, which does not start with "expected
  // object", so the check fails.
  EXPECT_TRUE(Thrown([&] {
    Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", big_value}})});
  }).value_or("").starts_with("expected object"));
  const double nan = std::nan("");
  // NaN is a number, so it passes conversion and reaches WebGPU unchanged.
  Call(render, "setViewport", {Real(nan), Real(nan), Real(nan), Real(nan), Real(nan), Real(nan)});
  EXPECT_EQ(fake_.calls.back(), "SetViewport nan nan nan nan");
  const ztval texture = Create("createTexture", {Object({{"size", List({Int(4), Int(4)})}, {"format", Text("rgba8unorm")},
                                                          {"usage", Int(2)}})});
  const ztval buffer = NewBuffer(64);
  const std::vector<ztval> wrong = {Int(1), kNullValue, Text("x"), group, texture, buffer, encoder_, render};
  // Each value is tried as a copy's destination texture, as a source buffer and as a vertex
  // buffer. Every call must throw unless the value is the one object of the right type, which the
  // second half of each condition allows for.
  for (const ztval w : wrong) {
    EXPECT_TRUE(Thrown([&] { Call(encoder_, "copyTextureToTexture", {Object({{"texture", texture}}),
                                                                    Object({{"texture", w}}), List({Int(1)})}); }) ||
                w == texture);
    EXPECT_TRUE(Thrown([&] { Call(encoder_, "copyBufferToBuffer", {w, Int(0), buffer, Int(0), Int(4)}); }) || w == buffer);
    EXPECT_TRUE(Thrown([&] { Call(render, "setVertexBuffer", {Int(0), w}); }) || w == buffer);
  }
  // Each round named this texture as a valid source, mostly in a refused call, so one leaked
  // reference per round would show here as a count well above 1.
  EXPECT_EQ(fake_.references.at(Key(TaggedCast<TextureBox>(ValueAsObject(texture))->handle)), 1);
}

}  // namespace
}  // namespace zt::testing
