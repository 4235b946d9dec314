// Pipelines and render pass descriptors on the recording WebGPU table: what each descriptor becomes in the
// WebGPU record, its defaults and its errors, and that a refused call makes nothing and leaves no reference.
#include "gpu_encoders_fixture.h"

namespace zt::testing {
namespace {

using namespace gpu_encoders;

// Two creations pass through one recorder: the first names little beyond the layout, so the record
// shows the start values; the second gives every optional block, some only in part, so it shows
// which start values survive beside the members that were named.
TEST_F(GpuEncoders, RenderPipelineStartValuesAndWhatReplacesThem) {
  Create("createRenderPipeline", {Render({{"layout", Auto()}})});
  // This reference aliases the recorder's own record, so the checks through it belong before the
  // second createRenderPipeline, which overwrites it: multisample.count reads 1 here and 4
  // afterwards.
  const wgpu::RenderPipelineDescriptor& r = seen_.render;
  EXPECT_EQ(r.primitive.topology, 4u);          // triangle list
  EXPECT_EQ(r.primitive.frontFace, 1u);         // CCW
  EXPECT_EQ(r.primitive.cullMode, 1u);          // none
  EXPECT_EQ(r.primitive.stripIndexFormat, 0u);  // undefined
  EXPECT_EQ(r.primitive.unclippedDepth, 0u);
  EXPECT_EQ(r.multisample.count, 1u);
  EXPECT_EQ(r.multisample.mask, 0xFFFFFFFFu);
  EXPECT_EQ(r.multisample.alphaToCoverageEnabled, 0u);
  EXPECT_FALSE(seen_.has_depth);
  EXPECT_FALSE(seen_.has_fragment);
  // The word auto reaches WebGPU as a null layout handle, which is how WebGPU is asked to derive
  // the layout from the shaders.
  EXPECT_EQ(seen_.layout, nullptr);
  EXPECT_EQ(seen_.vertex.entry, "<null>");
  EXPECT_EQ(Key(seen_.vertex.module), Handle(module_));
  EXPECT_TRUE(seen_.buffers.empty());
  EXPECT_EQ(seen_.label, "<null>");

  // An empty list of bind group layouts is enough for a real pipeline layout box, which gives the
  // second creation a non-null handle to pass on.
  const ztval layout = Create("createPipelineLayout", {Object({{"bindGroupLayouts", List({})}})});
  // The numbers fit together: float32x3 fills bytes 0 to 11, so the packed 4-byte attribute starts
  // at 12 and the element ends at 16, the arrayStride given for the first buffer.
  const ztval attributes = List({Object({{"format", Text("float32x3")}, {"offset", Int(0)}, {"shaderLocation", Int(0)}}),
                                 Object({{"format", Text("unorm10-10-10-2")}, {"offset", Int(12)},
                                         {"shaderLocation", Int(1)}})});
  // The two colour targets differ on purpose: the first gives a format alone and the second adds a
  // write mask and a blend, so defaults and given values are seen side by side in one record.
  Create("createRenderPipeline",
         {Object({{"vertex", Stage({{"entryPoint", Text("vs")},
                                    {"buffers", List({Object({{"arrayStride", Int(16)}, {"attributes", attributes}}),
                                                      Object({{"arrayStride", Int(4)}, {"stepMode", Text("instance")},
                                                              {"attributes", List({})}})})}})},
                  {"primitive", Object({{"frontFace", Text("cw")}, {"cullMode", Text("back")}})},
                  {"depthStencil", Object({{"format", Text("depth24plus")}})},
                  {"multisample", Object({{"count", Int(4)}})},
                  {"fragment", Stage({{"targets", List({Object({{"format", Text("rgba8unorm")}}),
                                                        Object({{"format", Text("bgra8unorm")}, {"writeMask", Int(3)},
                                                                {"blend", Object({{"color", Object({})},
                                                                                  {"alpha", Object({})}})}})})},
                                      {"constants", Object({{"a", Int(1)}, {"b", MakeRealValue(2.5)}})}})},
                  {"layout", layout},
                  {"label", Text("pipe")}})});
  EXPECT_EQ(seen_.vertex.entry, "vs");
  // The size is asserted because the lines below index both buffers; a shorter vector would be
  // read out of bounds.
  ASSERT_EQ(seen_.buffers.size(), 2u);
  EXPECT_EQ(seen_.buffers[0].arrayStride, 16u);
  EXPECT_EQ(seen_.buffers[0].stepMode, 0u);  // undefined: WebGPU steps per vertex
  EXPECT_EQ(seen_.buffers[1].stepMode, 2u);  // instance
  ASSERT_EQ(seen_.attributes[0].size(), 2u);
  EXPECT_EQ(seen_.attributes[0][0].format, 0x1Eu);  // float32x3
  EXPECT_EQ(seen_.attributes[0][1].format, 0x28u);  // unorm10-10-10-2
  EXPECT_EQ(seen_.attributes[0][1].offset, 12u);
  EXPECT_EQ(seen_.attributes[0][1].shaderLocation, 1u);
  // The primitive object was given without a topology, and it is still 4: a partial object
  // replaces only the members it names.
  EXPECT_EQ(seen_.render.primitive.topology, 4u);
  EXPECT_EQ(seen_.render.primitive.frontFace, 2u);
  EXPECT_EQ(seen_.render.primitive.cullMode, 3u);
  EXPECT_EQ(seen_.render.multisample.count, 4u);
  // Only count was given in multisample, so the mask keeps its start value with all 32 bits set
  // and no sample is masked off.
  EXPECT_EQ(seen_.render.multisample.mask, 0xFFFFFFFFu);
  ASSERT_TRUE(seen_.has_depth);
  const wgpu::DepthStencilState& ds = seen_.depth;
  // The field has three states in WebGPU, so leaving the member out is recorded as 2 and stays
  // distinct from a plain false, which would be 0.
  EXPECT_EQ(ds.depthWriteEnabled, 2u);  // optional boolean undefined
  EXPECT_EQ(ds.depthCompare, 0u);       // undefined
  // Both faces are compared as vectors in the order compare, failOp, depthFailOp, passOp, so that
  // a failure prints all four numbers at once.
  for (const wgpu::StencilFaceState& face : {ds.stencilFront, ds.stencilBack}) {
    EXPECT_EQ(std::vector<uint32_t>({face.compare, face.failOp, face.depthFailOp, face.passOp}),
              std::vector<uint32_t>({8, 1, 1, 1}));  // always, keep x3
  }
  EXPECT_EQ(ds.stencilReadMask, 0xFFFFFFFFu);
  EXPECT_EQ(ds.stencilWriteMask, 0xFFFFFFFFu);
  EXPECT_EQ(ds.depthBias, 0);
  EXPECT_EQ(ds.depthBiasSlopeScale, 0.0f);
  ASSERT_EQ(seen_.targets.size(), 2u);
  // 15 is 1 + 2 + 4 + 8, all four channels, and applies when writeMask is left out. The second
  // target's 3 is 1 + 2, red and green only.
  EXPECT_EQ(seen_.targets[0].writeMask, 15u);
  EXPECT_FALSE(seen_.blended[0]);
  EXPECT_EQ(seen_.targets[1].writeMask, 3u);
  // Presence alone decides whether a target blends: color and alpha are both empty objects, yet
  // the blend state is passed on. The first target has no blend member and gets none.
  EXPECT_TRUE(seen_.blended[1]);
  // Constants become name and double pairs in the order the object lists them, so the integer 1
  // arrives as 1.0.
  EXPECT_EQ(seen_.fragment.constants, (std::vector<std::pair<std::string, double>>{{"a", 1.0}, {"b", 2.5}}));
  EXPECT_NE(seen_.layout, nullptr);
  EXPECT_EQ(seen_.label, "pipe");
  // The layout's reference for the call was given back: only its box's remains.
  EXPECT_EQ(fake_.references[Key(seen_.layout)], 1);
}

// Each row spoils one part of a descriptor and names the error it must give. All rows run against
// one creation count, which must not move.
TEST_F(GpuEncoders, PipelineDescriptorErrorsMakeNothing) {
  // A valid box of the wrong type. It is used below as a pipeline layout and as a shader module,
  // to show that the box's type is checked and not merely that an object was given.
  const ztval group_layout = Create("createBindGroupLayout", {Object({{"entries", List({})}})});
  // Wraps one vertex buffer layout in a descriptor whose other parts are valid, so that an error
  // can only come from the buffer.
  const auto with_buffer = [&](ztval buffer) {
    return Object({{"vertex", Stage({{"buffers", List({buffer})}})}, {"layout", Auto()}});
  };
  // Builds on with_buffer and varies only the format word of a single attribute; offset and
  // shaderLocation stay valid.
  const auto format = [&](const char* word) {
    return with_buffer(Object({{"arrayStride", Int(4)},
                               {"attributes", List({Object({{"format", Text(word)}, {"offset", Int(0)},
                                                            {"shaderLocation", Int(0)}})})}}));
  };
  // Does the same for the fragment stage: one colour target varies and the vertex stage comes from
  // Render.
  const auto fragment = [&](ztval target) {
    return Render({{"fragment", Stage({{"targets", List({target})}})}, {"layout", Auto()}});
  };
  // The first rows tell the layout errors apart: a missing layout and a box of another type share
  // one message, while the string Auto has its own. Words match exactly, so Auto, Float32, Uint16
  // and CW all fail on their capitals. A blend with color but no alpha is refused, unlike the pair
  // of empty objects accepted in the previous test.
  const struct {
    const char* method;
    ztval descriptor;
    const char* error;
  } rows[] = {
      {"createRenderPipeline", Render({}), "Not a GPUPipelineLayout!"},
      {"createRenderPipeline", Render({{"layout", Text("Auto")}}), "Expected string \"auto\" or a GPUPipelineLayout!"},
      {"createRenderPipeline", Render({{"layout", group_layout}}), "Not a GPUPipelineLayout!"},
      {"createRenderPipeline", Object({{"layout", Auto()}}), "expected object"},
      {"createRenderPipeline", Object({{"vertex", Object({})}, {"layout", Auto()}}), "Not a GPUShaderModule!"},
      {"createRenderPipeline", format("uint16"), "Invalid vertex format!"},
      {"createRenderPipeline", format("unorm8x4-bgra"), "Invalid vertex format!"},
      {"createRenderPipeline", format("Float32"), "Invalid vertex format!"},
      {"createRenderPipeline", with_buffer(Object({{"arrayStride", Int(4)}})), "type error"},
      {"createRenderPipeline", with_buffer(Object({{"arrayStride", Int(4)}, {"stepMode", Text("index")},
                                                   {"attributes", List({})}})),
       "Invalid vertex step mode!"},
      {"createRenderPipeline", Render({{"primitive", Object({{"topology", Text("triangles")}})}, {"layout", Auto()}}),
       "Invalid primitive topology!"},
      {"createRenderPipeline", Render({{"primitive", Object({{"stripIndexFormat", Text("Uint16")}})}, {"layout", Auto()}}),
       "Invalid index format!"},
      {"createRenderPipeline", Render({{"primitive", Object({{"frontFace", Text("CW")}})}, {"layout", Auto()}}),
       "Invalid front face!"},
      {"createRenderPipeline", Render({{"primitive", Object({{"cullMode", Text("both")}})}, {"layout", Auto()}}),
       "Invalid cull mode!"},
      {"createRenderPipeline", Render({{"primitive", Int(1)}, {"layout", Auto()}}), "expected object"},
      {"createRenderPipeline", Render({{"depthStencil", Object({})}, {"layout", Auto()}}), "Invalid texture format!"},
      {"createRenderPipeline", Render({{"fragment", Stage()}, {"layout", Auto()}}), "type error"},
      {"createRenderPipeline", fragment(Object({{"format", Text("rgba8unorm")}, {"blend", Object({{"color", Object({})}})}})),
       "expected object"},
      {"createRenderPipeline", fragment(Int(3)), "expected object"},
      {"createRenderPipeline", Object({{"vertex", Stage({{"constants", Object({{"a", Text("x")}})}})}, {"layout", Auto()}}),
       ""},
      {"createComputePipeline", Object({{"layout", Auto()}}), "expected object"},
      {"createComputePipeline", Object({{"compute", Stage()}}), "Not a GPUPipelineLayout!"},
      {"createComputePipeline", Object({{"compute", Object({{"module", group_layout}})}, {"layout", Auto()}}),
       "Not a GPUShaderModule!"},
  };
  // Taken once the helper objects exist, so the comparison after the loop covers the refused calls
  // alone.
  const int before = seen_.creations;
  for (const auto& row : rows) {
    const std::optional<std::string> thrown = Thrown([&] { Call(device_, row.method, {row.descriptor}); });
    // An empty optional means that nothing was thrown. The test must stop there, because the next
    // line dereferences the message.
    ASSERT_TRUE(thrown) << row.method << " " << row.error;
    // The expected text is matched as a prefix, so a message may carry further detail after it.
    EXPECT_TRUE(thrown->starts_with(row.error)) << row.method << ": " << *thrown << " (expected " << row.error << ")";
  }
  EXPECT_EQ(seen_.creations, before);
}

// Follows a compute pipeline from creation to its bind group layouts, then sets it against a
// render pipeline, whose method has the same name but reaches a different WebGPU call.
TEST_F(GpuEncoders, ComputePipelinesAndBindGroupLayouts) {
  const ztval pipeline = Create("createComputePipeline",
                                {Object({{"compute", Stage({{"entryPoint", Text("main")}})}, {"layout", Auto()},
                                         {"label", Text("cp")}})});
  EXPECT_EQ(seen_.compute.entry, "main");
  EXPECT_EQ(seen_.label, "cp");
  EXPECT_EQ(seen_.layout, nullptr);
  // Both results are kept, because comparing two addresses proves something only while both
  // objects are alive.
  const ztval a = Keep(Call(pipeline, "getBindGroupLayout", {Int(0)}));
  const ztval b = Keep(Call(pipeline, "getBindGroupLayout", {Int(0)}));
  // The same index gives a new box on each call; nothing is cached on the pipeline.
  EXPECT_NE(ValueAsObject(a), ValueAsObject(b));
  EXPECT_NE(TaggedCast<BindGroupLayoutBox>(ValueAsObject(a)), nullptr);
  // No range check stands between the script and WebGPU: -1 is passed on as the unsigned 32-bit
  // value 4294967295, as the record below shows.
  Call(pipeline, "getBindGroupLayout", {Int(-1)});
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"ComputeLayout 0", "ComputeLayout 0", "ComputeLayout 4294967295"}));
  const ztval render = Create("createRenderPipeline", {Render({{"layout", Auto()}})});
  Call(render, "getBindGroupLayout", {Int(2)});
  EXPECT_EQ(seen_.calls.back(), "RenderLayout 2");
  // The index is required. Only the method's name is looked for in the message, so the rest of the
  // wording can change freely.
  EXPECT_EQ(Thrown([&] { Call(render, "getBindGroupLayout", {}); })->find("getBindGroupLayout") != std::string::npos,
            true);
  // Each type's method refuses the other's receiver.
  ztval index = Int(0);
  // The functions are fetched as plain values so that each can be called with the other pipeline
  // as its receiver, which an ordinary method call could not do.
  QXObjectBase* compute_method = ValueAsObject(Get(pipeline, "getBindGroupLayout"));
  QXObjectBase* render_method = ValueAsObject(Get(render, "getBindGroupLayout"));
  // The message names the type that the method wants, not the type it was handed.
  EXPECT_EQ(Thrown([&] { JS_CallObject(ValueAsObject(render), compute_method, 1, &index); }),
            "Not a GPUComputePipeline!");
  EXPECT_EQ(Thrown([&] { JS_CallObject(ValueAsObject(pipeline), render_method, 1, &index); }),
            "Not a GPURenderPipeline!");
}

// Three accepted passes come first (the least that is needed, nearly everything, and no
// attachments), then the refusals, checked against a count of the passes begun.
TEST_F(GpuEncoders, RenderPassDescriptorsDefaultsAndErrors) {
  const ztval view = View();
  // This is the least a colour attachment may hold: the rows further down show that leaving out
  // either loadOp or storeOp is an error.
  const ztval colour = Object({{"view", view}, {"loadOp", Text("clear")}, {"storeOp", Text("store")}});
  const ztval pass = Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", List({colour})}})});
  EXPECT_NE(TaggedCast<RenderPassEncoderBox>(ValueAsObject(pass)), nullptr);
  ASSERT_EQ(seen_.colours.size(), 1u);
  const wgpu::RenderPassColorAttachment& c = seen_.colours[0];
  // All bits set is WebGPU's mark for no depth slice. Zero could not serve, because it names the
  // first slice of a 3D texture.
  EXPECT_EQ(c.depthSlice, 0xFFFFFFFFu);
  EXPECT_EQ(c.resolveTarget, nullptr);
  EXPECT_EQ(c.loadOp, wgpu::kClear);
  EXPECT_EQ(c.storeOp, wgpu::kStore);
  EXPECT_EQ(std::vector<double>({c.clearValue.r, c.clearValue.g, c.clearValue.b, c.clearValue.a}),
            std::vector<double>({0, 0, 0, 0}));
  EXPECT_FALSE(seen_.has_depth_attachment);
  EXPECT_FALSE(seen_.has_timestamps);
  EXPECT_EQ(seen_.label, "<null>");

  // Colours from arrays and objects; a depth attachment with only its view; timestamps with only the set.
  const ztval query_set = QuerySet();
  // This call refills the recorder's attachment list with two entries, so the reference c taken
  // above must not be read from here on.
  Call(encoder_, "beginRenderPass",
       {Object({{"colorAttachments",
                 List({Object({{"view", view}, {"clearValue", Numbers({0.25, 0.5, 0.75, 1})}, {"depthSlice", Int(2)},
                               {"loadOp", Text("load")}, {"storeOp", Text("discard")}}),
                       Object({{"view", view}, {"clearValue", Object({{"r", Int(1)}, {"g", Int(2)}, {"b", Int(3)},
                                                                      {"a", Int(4)}})},
                               {"loadOp", Text("clear")}, {"storeOp", Text("store")}})})},
                {"depthStencilAttachment", Object({{"view", view}})},
                {"timestampWrites", Object({{"querySet", query_set}})},
                {"label", Text("rp")}})});
  ASSERT_EQ(seen_.colours.size(), 2u);
  EXPECT_EQ(seen_.colours[0].clearValue.g, 0.5);
  EXPECT_EQ(seen_.colours[0].depthSlice, 2u);
  // The clear colour is recorded even though this attachment loads, so the two members are read
  // independently of each other.
  EXPECT_EQ(seen_.colours[0].loadOp, wgpu::kLoad);
  EXPECT_EQ(seen_.colours[0].storeOp, wgpu::kDiscard);
  EXPECT_EQ(seen_.colours[1].clearValue.a, 4.0);
  ASSERT_TRUE(seen_.has_depth_attachment);
  const wgpu::RenderPassDepthStencilAttachment& d = seen_.depth_attachment;
  // Depth and stencil operations may be left out and stay 0, undefined, whereas a colour
  // attachment without them is refused.
  EXPECT_EQ(std::vector<uint32_t>({d.depthLoadOp, d.depthStoreOp, d.stencilLoadOp, d.stencilStoreOp}),
            std::vector<uint32_t>({0, 0, 0, 0}));
  uint32_t bits = 0;
  // The default depth clear value is NaN, which is unequal even to itself, so EXPECT_EQ on the
  // float could not pass. Its bits are compared instead, and 0x7FC00000 is the quiet NaN.
  std::memcpy(&bits, &d.depthClearValue, 4);
  EXPECT_EQ(bits, 0x7FC00000u);
  EXPECT_EQ(d.stencilClearValue, 0u);
  EXPECT_EQ(d.depthReadOnly, 0u);
  EXPECT_EQ(d.stencilReadOnly, 0u);
  ASSERT_TRUE(seen_.has_timestamps);
  // All bits set marks a timestamp that is not written. An index of 0 would name the first query
  // of the set.
  EXPECT_EQ(seen_.timestamps.beginningOfPassWriteIndex, 0xFFFFFFFFu);
  EXPECT_EQ(seen_.timestamps.endOfPassWriteIndex, 0xFFFFFFFFu);
  EXPECT_EQ(seen_.label, "rp");

  // A pass without colour attachments is accepted, and the two recorded for the previous pass are
  // gone.
  Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", List({})}})});
  EXPECT_TRUE(seen_.colours.empty());

  // The list is taken by value so that the valid view can be put in front of it; a row then spells
  // out only the members that matter to its error.
  const auto with = [&](std::vector<std::pair<const char*, ztval>> attachment) {
    attachment.insert(attachment.begin(), {"view", view});
    return Object({{"colorAttachments", List({Object(attachment)})}});
  };
  const ztval buffer = NewBuffer(16);
  // A missing operation fails like a misspelt one, with loadOp and storeOp each reporting its own.
  // A colour array of three numbers runs out at the fourth component, hence index out of range. A
  // null element of colorAttachments is refused although an empty list is not, and a resolveTarget
  // of 0 does not count as absent.
  const struct {
    ztval descriptor;
    const char* error;
  } rows[] = {
      {Object({}), "type error"},
      {Object({{"colorAttachments", Object({})}}), "type error"},
      {Object({{"colorAttachments", List({kNullValue})}}), "expected object"},
      {with({{"storeOp", Text("store")}}), "Invalid load op!"},
      {with({{"loadOp", Text("Load")}, {"storeOp", Text("store")}}), "Invalid load op!"},
      {with({{"loadOp", Text("load")}}), "Invalid store op!"},
      {with({{"clearValue", Numbers({1, 2, 3})}, {"loadOp", Text("load")}, {"storeOp", Text("store")}}),
       "index out of range"},
      {with({{"clearValue", Int(5)}, {"loadOp", Text("load")}, {"storeOp", Text("store")}}), "expected object"},
      {Object({{"colorAttachments", List({Object({{"view", buffer}})})}}), "Not a GPUTextureView!"},
      {with({{"resolveTarget", Int(0)}, {"loadOp", Text("load")}, {"storeOp", Text("store")}}), "Not a GPUTextureView!"},
      {Object({{"colorAttachments", List({})}, {"depthStencilAttachment", Object({{"view", view},
                                                                                   {"depthLoadOp", Text("keep")}})}}),
       "Invalid load op!"},
      {Object({{"colorAttachments", List({})}, {"occlusionQuerySet", buffer}}), "Not a GPUQuerySet!"},
      {Object({{"colorAttachments", List({})}, {"timestampWrites", Object({})}}), "Not a GPUQuerySet!"},
  };
  const int before = seen_.passes;
  for (const auto& row : rows) {
    const std::optional<std::string> thrown = Thrown([&] { Call(encoder_, "beginRenderPass", {row.descriptor}); });
    ASSERT_TRUE(thrown) << row.error;
    EXPECT_TRUE(thrown->starts_with(row.error)) << *thrown << " (expected " << row.error << ")";
  }
  // A refused descriptor must not have reached WebGPU: the number of passes begun is the same as
  // before the rows.
  EXPECT_EQ(seen_.passes, before);
  EXPECT_EQ(Thrown([&] { Call(encoder_, "beginRenderPass", {}); })->find("beginRenderPass") != std::string::npos, true);
}

}  // namespace
}  // namespace zt::testing
