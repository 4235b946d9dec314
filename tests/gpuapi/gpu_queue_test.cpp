// The queue and the buffer's map bookkeeping on the recording WebGPU table: what submits and writes record,
// and the map statuses, pending unmaps and destroys, and range checks.
#include "gpu_resources_fixture.h"

namespace zt::testing {
namespace {

using namespace gpu_resources;

// ---- The queue

class GpuQueue : public GpuResources {
 protected:
  // Reads the bytes the recording table holds for the buffer, looked up by its handle as an
  // integer. The copy is not bounded, so count * 4 must not exceed the buffer's size.
  std::vector<float> Floats(ztval buffer, size_t count) {
    std::vector<float> out(count);
    std::memcpy(out.data(), fake_.Bytes(reinterpret_cast<uintptr_t>(BoxArgument<BufferBox>(buffer)->handle)).data(),
                count * 4);
    return out;
  }
};

TEST_F(GpuQueue, SubmitFlushesTheBatchAndChecksEveryElementFirst) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  EmitQuad(-1, 0, 0, 8, 8, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u);
  // Taken after EmitQuad, which only adds to the 2D batch. The quad's draw is therefore not in
  // this count, and a later rise proves a flush.
  const size_t draws = fake_.Count("Draw");
  // The recording table needs no real command buffer: a fresh handle in the right kind of box is
  // enough to pass submit's type check.
  const ztval cb = Keep(WrapNewHandle<CommandBufferBox>(
      &api_, reinterpret_cast<wgpu::CommandBuffer>(fake_.NewHandle("command buffer"))));
  const size_t submits = fake_.Count("Submit");
  // The valid element comes first, so a submit that handled elements one at a time would already
  // have flushed or submitted before it met the 5.
  EXPECT_EQ(Thrown([&] { Call(queue_, "submit", {List({cb, Int(5)})}); }), "Not a GPUCommandBuffer!");
  EXPECT_EQ(fake_.Count("Submit"), submits);
  EXPECT_EQ(fake_.Count("Draw"), draws);  // not flushed either
  // An empty list is valid. It still flushes the batch and still reaches the library, with a count
  // of 0.
  Call(queue_, "submit", {List({})});
  EXPECT_GT(fake_.Count("Draw"), draws);  // the 2D batch went first
  EXPECT_EQ(fake_.Calls("Submit").back(), "Submit 0");
  // The same command buffer given twice is passed on twice; submit itself does not remove
  // duplicates.
  Call(queue_, "submit", {List({cb, cb})});
  EXPECT_EQ(fake_.Calls("Submit").back(), "Submit 2");
  const std::optional<std::string> thrown = Thrown([&] { Call(queue_, "submit", {Object({})}); });
  // The message is dereferenced below, so the test must stop here if nothing was thrown.
  ASSERT_TRUE(thrown);
  EXPECT_NE(thrown->find("commandBuffers"), std::string::npos) << *thrown;
}

// A clear asked for with nothing drawn after it waits to become the load operation of the target's next pass;
// a script's submit records it first, or the script's pass over the target would be wiped by it.
TEST_F(GpuQueue, SubmitRecordsAWaitingClearBeforeTheScriptsWork) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  // The colour keeps red in its low byte and blue in the third, so 0xFFFF0000 is opaque blue and
  // is recorded as rgba=0,0,1,1.
  RequestClear(0xFFFF0000u, 1.0f, 0, 7);  // blue, as draw_clear(c_blue) asks
  const size_t before = fake_.calls.size();
  Call(queue_, "submit", {List({})});
  // Only calls recorded from the submit onwards are searched, so a clear from the start of the
  // frame cannot satisfy the test.
  const std::vector<std::string> calls(fake_.calls.begin() + static_cast<std::ptrdiff_t>(before), fake_.calls.end());
  const auto clear = std::find_if(calls.begin(), calls.end(), [](const std::string& line) {
    return line.starts_with("BeginRenderPass") && line.find("[clear") != std::string::npos &&
           line.find("rgba=0.000,0.000,1.000,1.000") != std::string::npos;
  });
  const auto submit = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& line) { return line.starts_with("Submit"); });
  // Both iterators must be real hits before their positions are compared; an end iterator would
  // make the order check meaningless.
  ASSERT_NE(clear, calls.end()) << ::testing::PrintToString(calls);
  ASSERT_NE(submit, calls.end());
  EXPECT_LT(clear - calls.begin(), submit - calls.begin());
}

TEST_F(GpuQueue, WriteBufferTakesFloatsFromArraysAndBytesFromBuffers) {
  const ztval buffer = NewBuffer(64);
  // Integers and reals are mixed on purpose: both kinds have to arrive as 32-bit floats.
  const ztval numbers = List({Int(1), Int(2), MakeRealValue(3.0)});
  Call(queue_, "writeBuffer", {buffer, Int(0), numbers});
  // The last word of the recorded line is the byte count: 3 elements * 4 bytes = 12.
  EXPECT_EQ(fake_.Calls("WriteBuffer").back().substr(fake_.Calls("WriteBuffer").back().rfind(' ')), " 12");
  EXPECT_EQ(Floats(buffer, 3), std::vector<float>({1.0f, 2.0f, 3.0f}));
  // For an array, the data offset counts elements while the buffer offset counts bytes. Skipping
  // one element leaves 2 and 3, which are 8 bytes at byte 16, or floats 4 and 5.
  Call(queue_, "writeBuffer", {buffer, Int(16), numbers, Int(1)});
  EXPECT_TRUE(fake_.Calls("WriteBuffer").back().ends_with(" 16 8")) << fake_.Calls("WriteBuffer").back();
  EXPECT_EQ(Floats(buffer, 6)[4], 2.0f);
  EXPECT_EQ(Floats(buffer, 6)[5], 3.0f);
  // The size counts elements as well, so 1 here means 4 bytes.
  Call(queue_, "writeBuffer", {buffer, Int(32), numbers, Int(0), Int(1)});
  EXPECT_TRUE(fake_.Calls("WriteBuffer").back().ends_with(" 32 4"));

  // A byte buffer: dataOffset and size count bytes.
  const int32_t id = BufferTable::Create(8, kBufferFixed, 1);
  IBuffer* bytes = GetBuffer(id);
  // Every byte is different, so the stored bytes show exactly where the copy began: offset 4 with
  // no size takes the remaining four, A4 to A7.
  for (uint8_t i = 0; i < 8; ++i) bytes->data[i] = static_cast<uint8_t>(0xA0 + i);
  Call(queue_, "writeBuffer", {buffer, Int(40), Int(id), Int(4)});
  EXPECT_TRUE(fake_.Calls("WriteBuffer").back().ends_with(" 40 4"));
  const std::vector<uint8_t>& stored = fake_.Bytes(reinterpret_cast<uintptr_t>(BoxArgument<BufferBox>(buffer)->handle));
  EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 40, stored.begin() + 44), std::vector<uint8_t>({0xA4, 0xA5, 0xA6, 0xA7}));

  const size_t writes = fake_.Count("WriteBuffer");
  // A size left out is the data's length minus the offset, and the messages show it: offset 4 of 3
  // gives size -1, and offset -1 gives size 4. The offset 4611686018427387904 is 2^62, whose low
  // 32 bits are zero, so cutting it to 32 bits would turn it into a valid offset 0. The message
  // must therefore show the full number.
  const struct {
    std::vector<ztval> args;
    const char* error;
  } rows[] = {
      {{buffer, Int(0), MakeRealValue(3.5)}, "expected int32"},
      {{buffer, Int(0), Int(id + 1000)}, "Invalid argument 'data'! Expected an array or an existing buffer."},
      {{queue_, Int(0), numbers}, "Not a GPUBuffer!"},
      {{buffer, Int(0), numbers, Int(4)}, "writeBuffer offset 4 and size -1 exceed the data's 3!"},
      {{buffer, Int(0), numbers, Int(1), Int(3)}, "writeBuffer offset 1 and size 3 exceed the data's 3!"},
      {{buffer, Int(0), numbers, Int(-1)}, "writeBuffer offset -1 and size 4 exceed the data's 3!"},
      {{buffer, Int(0), Int(id), Int(0), Int(9)}, "writeBuffer offset 0 and size 9 exceed the data's 8!"},
      {{buffer, Int(0), Int(id), Int(2), Int(-2)}, "writeBuffer offset 2 and size -2 exceed the data's 8!"},
      {{buffer, Int(0), Int(id), MakeRealValue(4611686018427387904.0), Int(4)},
       "writeBuffer offset 4611686018427387904 and size 4 exceed the data's 8!"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Thrown([&] { Call(queue_, "writeBuffer", row.args); }), row.error);
  }
  // No refused row may have reached the library, not even with part of its data.
  EXPECT_EQ(fake_.Count("WriteBuffer"), writes);
  BufferTable::Delete(id);
}

TEST_F(GpuQueue, WriteTextureReadsItsRecordsAndWritesWords) {
  const ztval texture = Create("createTexture", {Object({{"size", List({Int(64), Int(4)})}, {"format", Text("rgba8unorm")},
                                                          {"usage", Int(2)}})});
  // Each array element becomes a 32-bit word with its low byte first, so 255 is stored as FF 00 00
  // 00. The size list gives only a width; height and depth become 1.
  Call(queue_, "writeTexture", {Object({{"texture", texture}}), List({Int(255)}), Object({}), List({Int(64)})});
  EXPECT_EQ(seen_.texture_data, std::vector<uint8_t>({0xFF, 0, 0, 0}));
  EXPECT_EQ(seen_.texture_layout.offset, 0u);
  // Layout fields the script leaves out are passed as WebGPU's undefined marker, not as 0, which
  // would be a real row pitch.
  EXPECT_EQ(seen_.texture_layout.bytesPerRow, wgpu::kU32Undefined);
  EXPECT_EQ(seen_.texture_layout.rowsPerImage, wgpu::kU32Undefined);
  // This is a reference into seen_, so the check after the next write sees that write's extent
  // without being fetched again.
  const wgpu::Extent3D& e = seen_.texture_extent;
  EXPECT_EQ(std::vector<uint32_t>({e.width, e.height, e.depthOrArrayLayers}), std::vector<uint32_t>({64, 1, 1}));
  EXPECT_EQ(seen_.texture_target.texture, BoxArgument<TextureBox>(texture)->handle);
  EXPECT_EQ(seen_.texture_target.aspect, 1u);

  // The origin comes as a list and the size as a record this time; both forms are accepted for
  // either. The missing y of the origin becomes 0.
  Call(queue_, "writeTexture", {Object({{"texture", texture}, {"origin", List({Int(5)})}, {"mipLevel", Int(0)},
                                        {"aspect", Text("all")}}),
                                List({Int(1), Int(2)}), Object({{"offset", Int(4)}, {"bytesPerRow", Int(256)}}),
                                Object({{"width", Int(8)}, {"height", Int(4)}})});
  EXPECT_EQ(seen_.texture_target.origin.x, 5u);
  EXPECT_EQ(seen_.texture_target.origin.y, 0u);
  EXPECT_EQ(seen_.texture_layout.offset, 4u);
  EXPECT_EQ(seen_.texture_layout.bytesPerRow, 256u);
  EXPECT_EQ(std::vector<uint32_t>({e.width, e.height, e.depthOrArrayLayers}), std::vector<uint32_t>({8, 4, 1}));
  // An origin record may name only some axes; here x is absent and becomes 0.
  Call(queue_, "writeTexture", {Object({{"texture", texture}, {"origin", Object({{"y", Int(2)}})}}), List({Int(1)}),
                                Object({}), List({Int(1), Int(1), Int(1)})});
  EXPECT_EQ(seen_.texture_target.origin.x, 0u);
  EXPECT_EQ(seen_.texture_target.origin.y, 2u);
  // The texture's reference taken for the write was given back.
  EXPECT_EQ(fake_.references[reinterpret_cast<uintptr_t>(BoxArgument<TextureBox>(texture)->handle)], 1);

  const ztval dest = Object({{"texture", texture}});
  // The width is required in both forms of the size: an empty list fails on its index, and a
  // record without a width fails on the undefined value. The other rows break one argument each.
  const struct {
    std::vector<ztval> args;
    const char* error;
  } rows[] = {
      {{dest, List({Int(1)}), Object({}), List({})}, "index out of range"},
      {{dest, List({Int(1)}), Object({}), Object({{"height", Int(4)}})}, "incorrect type (undefined)"},
      {{Object({{"texture", texture}, {"aspect", Text("depth")}}), List({Int(1)}), Object({}), List({Int(1)})},
       "Invalid texture aspect!"},
      {{Object({}), List({Int(1)}), Object({}), List({Int(1)})}, "Not a GPUTexture!"},
      {{dest, List({Int(1)}), Int(0), List({Int(1)})}, "expected object"},
      {{dest, MakeRealValue(1.5), Object({}), List({Int(1)})}, "expected int32"},
      {{kUndefinedValue, List({Int(1)}), Object({}), List({Int(1)})}, "expected object"},
  };
  // Emptied first, so that words left from the writes above are not mistaken for a write made by a
  // refused row.
  seen_.texture_data.clear();
  for (const auto& row : rows) {
    const std::optional<std::string> thrown = Thrown([&] { Call(queue_, "writeTexture", row.args); });
    ASSERT_TRUE(thrown) << row.error;
    // Only part of the message is matched, so the text around it may differ.
    EXPECT_TRUE(thrown->find(row.error) != std::string::npos) << *thrown << " (expected " << row.error << ")";
  }
  EXPECT_TRUE(seen_.texture_data.empty());
  // Several rows fail after naming a valid texture, so a count of 1 shows that an error also gives
  // back any reference taken.
  EXPECT_EQ(fake_.references[reinterpret_cast<uintptr_t>(BoxArgument<TextureBox>(texture)->handle)], 1);
}

// With no function there is nobody to tell, so the library is not asked at all. A value that is
// not a function is an error, raised before any request is made.
TEST_F(GpuQueue, WorkDoneWithoutAFunctionAsksNothing) {
  EXPECT_TRUE(Is(Call(queue_, "onSubmittedWorkDone"), ValueKind::Undefined));
  EXPECT_EQ(seen_.work_done_requests, 0);
  EXPECT_TRUE(Thrown([&] { Call(queue_, "onSubmittedWorkDone", {Int(5)}); }).has_value());
  EXPECT_EQ(seen_.work_done_requests, 0);
}

// ---- Map bookkeeping: statuses, pending unmaps and destroys, range validity

TEST(GpuMapStatus, TheLibrarysStatusesBecomeTheScriptsOnes) {
  // Only statuses 1 and 4 change when the request was ended early: to 6 if the buffer was
  // destroyed, otherwise to 7. Statuses 2 and 3 pass through even then. The destroyed flag counts
  // only together with ended, so (1, false, true) stays 1, and an unknown status such as 9 becomes
  // 4.
  const struct {
    uint32_t status;
    bool ended, destroyed;
    int32_t script;
  } rows[] = {
      {1, false, false, 1}, {2, false, false, 2}, {3, false, false, 3}, {4, false, false, 4},
      {4, true, false, 7},  {4, true, true, 6},   {1, true, false, 7},  {1, true, true, 6},
      {3, true, false, 3},  {2, true, true, 2},   {9, false, false, 4}, {1, false, true, 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MapStatusForScript(row.status, row.ended, row.destroyed), row.script)
        << row.status << " " << row.ended << " " << row.destroyed;
  }
}

// Statuses are collected in the order the callbacks run. The list outlives a test, so its user
// clears it first.
std::vector<int32_t> g_statuses;
// A call without arguments is recorded as -1, so it cannot pass for a real status.
ztval OnMapped(ztval, ztval, int32_t argc, const ztval* argv) {
  g_statuses.push_back(argc > 0 ? ValueToInt32(argv[0]) : -1);
  return kUndefinedValue;
}

TEST_F(GpuResources, MapRequestsAnswerWithWhatTheBufferSaw) {
  g_statuses.clear();
  const ztval callback = Keep(MakeObjectValue(make_native_function(OnMapped, 2, "on_mapped")));
  // Answers are held until DeliverHeldMaps, which leaves time to unmap or destroy the buffer while
  // a request is pending.
  fake_.hold_maps = true;
  const ztval buffer = NewBuffer(16);
  BufferBox* box = BoxArgument<BufferBox>(buffer);
  EXPECT_EQ(Thrown([&] { Call(buffer, "unmap"); }), "Buffer not mapped!");
  // Unmapped, then destroyed, while pending: the library aborts both the same way.
  Call(buffer, "mapAsync", {Int(1), callback});
  // A pending request does not count as mapped, so no range can be had yet.
  EXPECT_EQ(Thrown([&] { Call(buffer, "getMappedRange"); }), "Buffer not mapped!");
  // Unmapping is allowed while a request is pending, though the same call was refused above when
  // there was none.
  Call(buffer, "unmap");
  fake_.map_status = wgpu::kMapAborted;
  // Delivery only queues the answer; the script's callback runs in RunGpuCompletions, so both
  // calls are needed, in this order.
  fake_.DeliverHeldMaps();
  RunGpuCompletions();
  // The longer form takes an offset and a size before the callback.
  Call(buffer, "mapAsync", {Int(1), Int(0), Int(16), callback});
  Call(buffer, "destroy");
  fake_.DeliverHeldMaps();
  RunGpuCompletions();
  fake_.map_status = wgpu::kMapError;
  // This request was made after the destroy and nothing ended it, so the library's error status
  // reaches the script unchanged as 3.
  Call(buffer, "mapAsync", {Int(1), callback});
  fake_.DeliverHeldMaps();
  RunGpuCompletions();
  EXPECT_EQ(g_statuses, std::vector<int32_t>({7, 6, 3}));
  // None of the three failures may leave the buffer looking mapped or a request still counted as
  // pending.
  EXPECT_EQ(box->mapMode, 0);
  EXPECT_EQ(box->pending_maps, 0u);

  // A request made after an unmap whose aborted request is still unanswered is answered for itself.
  const ztval again = NewBuffer(16);
  Call(again, "mapAsync", {Int(1), callback});
  // The unmap must end only the request before it. If the ended mark belonged to the buffer
  // instead of the request, the second answer would be 7 as well, not 4.
  Call(again, "unmap");
  Call(again, "mapAsync", {Int(1), callback});
  fake_.map_status = wgpu::kMapAborted;
  fake_.DeliverHeldMaps();  // answers both requests; the second with what the library says next
  RunGpuCompletions();
  EXPECT_EQ(std::vector<int32_t>(g_statuses.end() - 2, g_statuses.end()), std::vector<int32_t>({7, 4}));

  // A success maps for the mode asked; a range then lives as long as its mapping.
  fake_.map_status = wgpu::kMapSuccess;
  const ztval other = NewBuffer(16);
  Call(other, "mapAsync", {Int(2), callback});
  fake_.DeliverHeldMaps();
  RunGpuCompletions();
  EXPECT_EQ(g_statuses.back(), 1);
  const ztval range = Call(other, "getMappedRange");
  // Four floats fill all 16 bytes.
  Call(range, "set", {List({Int(1), Int(2), Int(3), Int(4)})});
  // The offset counts elements, so 4 means byte 16, just past the end.
  EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1)}), Int(4)}); }), "GPUMappedRange access out of range!");
  // The buffer was mapped with mode 2, for writing, so reading through the range is refused.
  EXPECT_EQ(Thrown([&] { Call(range, "at", {Int(0)}); }), "Not mapped for reading!");
  Call(other, "unmap");
  // The script can still hold the range object after the unmap, so each access has to check that
  // the mapping it came from is still there.
  EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1)})}); }), "GPUMappedRange is no longer mapped!");
  EXPECT_EQ(Thrown([&] { Call(other, "unmap"); }), "Buffer not mapped!");
  fake_.hold_maps = false;
}

// ---- Hostile descriptors: script errors or WebGPU's own judgement only, every scratch block freed (the
// leak checker watches the run), the sanitizers silent.

ztval HostileGetter(ztval, ztval, int32_t, const ztval*) { RaiseError("getter threw"); }

TEST_F(GpuResources, HostileDescriptorsEndInScriptErrors) {
  const ztval layout = Layout();
  ZTLArray* numbers = NewZTLArray(0);
  const ztval numbers_value = Keep(numbers->ToValue());
  ZTLArray* layouts = NewZTLArray(0);
  const ztval layouts_value = Keep(layouts->ToValue());
  for (int i = 0; i < 1000000; ++i) {
    numbers->Push(Int(5));
    layouts->Push(layout);
  }
  // The numbers are refused because a layout entry has to be a record; as a list of pipeline
  // layouts, the same array fails on the type of object instead.
  EXPECT_EQ(Refused("createBindGroupLayout", {Object({{"entries", numbers_value}})}), "expected object");
  EXPECT_EQ(Refused("createPipelineLayout", {Object({{"bindGroupLayouts", numbers_value}})}), "Not a GPUBindGroupLayout!");
  Create("createPipelineLayout", {Object({{"bindGroupLayouts", layouts_value}})});
  // The binding passes on a list of any length; whether a million layouts are too many is left to
  // WebGPU.
  EXPECT_EQ(seen_.pipeline_layouts.size(), 1000000u);
  // A bad element at the end, after a million were read into the scratch list.
  layouts->Push(Int(5));
  EXPECT_EQ(Refused("createPipelineLayout", {Object({{"bindGroupLayouts", layouts_value}})}), "Not a GPUBindGroupLayout!");

  // A throwing getter wherever a property is read, the label (read last) included.
  const ztval getter = Keep(make_accessor_property(HostileGetter, nullptr, "trap", false));
  // Plants the throwing getter on an object and returns that object, so traps can be nested inside
  // a descriptor written in one expression.
  const auto trapped = [&](ztval object, const char* key) {
    ValueAsObject(object)->DefineOwnValue(InternName(key), getter, 0x77);
    return object;
  };
  // Builds a new record on each call, so a trap set on one entry does not appear on another.
  const auto entry = [&] { return Object({{"binding", Int(0)}, {"visibility", Int(1)}, {"buffer", Object({})}}); };
  // The sound entry stands first, so the error is raised when one entry has already been read.
  const auto entries = [&](ztval e) { return Object({{"entries", List({entry(), e})}}); };
  // The traps sit at different depths: on the descriptor, on an entry, on a record within an
  // entry, and on the size. Some fire only after lists have been read.
  const struct {
    const char* method;
    ztval descriptor;
  } traps[] = {
      {"createBindGroupLayout", trapped(Object({}), "entries")},
      {"createBindGroupLayout", trapped(Object({{"entries", List({entry()})}}), "label")},
      {"createBindGroupLayout", entries(trapped(entry(), "visibility"))},
      {"createBindGroupLayout", entries(Object({{"binding", Int(0)}, {"visibility", Int(1)},
                                                {"texture", trapped(Object({}), "multisampled")}}))},
      {"createBindGroup", Object({{"layout", layout},
                                  {"entries", List({trapped(Object({{"binding", Int(0)}}), "resource")})}})},
      {"createBindGroup", Object({{"layout", layout},
                                  {"entries", List({Object({{"binding", Int(0)},
                                                            {"resource", trapped(Object({}), "buffer")}})})}})},
      {"createTexture", Object({{"size", trapped(Object({}), "width")}})},
      {"createTexture", trapped(Object({{"size", List({Int(4)})}, {"format", Text("rgba8unorm")}, {"usage", Int(4)},
                                        {"viewFormats", List({Text("rgba8unorm")})}}),
                                "label")},
      {"createSampler", trapped(Object({{"addressModeU", Text("repeat")}}), "lodMinClamp")},
      {"createShaderModule", trapped(Object({}), "code")},
      {"createRenderBundleEncoder", trapped(Object({{"colorFormats", List({Text("r8unorm")})}}), "sampleCount")},
  };
  const int before = seen_.creations;
  for (const auto& t : traps) EXPECT_EQ(Refused(t.method, {t.descriptor}), "getter threw") << t.method;
  // Each error has to come before the library is asked to create anything, so the count of
  // creations stays where it was.
  EXPECT_EQ(seen_.creations, before);

  // NaN and negative numbers convert or refuse; WebGPU judges what they become.
  for (const double bad : {std::nan(""), -1.0, -4611686018427387904.0, 1e300}) {
    // An empty result means that creation went through without a script error. The values are not
    // a number, negative, or far beyond 32 bits.
    const std::optional<std::string> thrown = Refused(
        "createTexture", {Object({{"size", List({MakeRealValue(bad)})}, {"format", Text("rgba8unorm")}, {"usage", Int(4)},
                                  {"mipLevelCount", MakeRealValue(bad)}})});
    EXPECT_EQ(thrown, std::nullopt) << bad;
    const std::optional<std::string> group = Refused(
        "createBindGroup", {Object({{"layout", layout}, {"entries", List({Object({{"binding", MakeRealValue(bad)},
            {"resource", Object({{"buffer", NewBuffer(16)}, {"offset", MakeRealValue(bad)}, {"size", MakeRealValue(bad)}})}})})}})});
    EXPECT_EQ(group, std::nullopt) << bad;
  }

  // Cycles: a label that holds itself, a binding record that is its own entry.
  const ztval cyclic = Object({});
  // The object becomes its own property, so a conversion to text that followed it without a limit
  // would not end.
  ValueAsObject(cyclic)->SetOwnValue(InternName("self"), cyclic);
  Create("createSampler", {Object({{"label", cyclic}})});
  // The exact text does not matter, only that the conversion ended and gave something.
  EXPECT_FALSE(seen_.label.empty());
  const ztval own = Object({{"binding", Int(0)}, {"visibility", Int(1)}});
  // The entry serves as its own buffer record. Reading the buffer record takes only that record's
  // own fields, so the loop is not followed.
  ValueAsObject(own)->SetOwnValue(InternName("buffer"), own);
  Create("createBindGroupLayout", {Object({{"entries", List({own})}})});
  ASSERT_EQ(seen_.layout_entries.size(), 1u);
  // The record has no type, so the default is recorded.
  EXPECT_EQ(seen_.layout_entries[0].buffer.type, 2u);
}

TEST_F(GpuResources, RangesRefuseFarAccesses) {
  // The second argument has the buffer mapped from the start, so a range can be taken without a
  // map request.
  const ztval buffer = NewBuffer(16, true);
  const ztval range = Call(buffer, "getMappedRange");
  const int32_t id = BufferTable::Create(16, kBufferFixed, 1);
  const ztval far = MakeRealValue(4611686018427387904.0);  // 2^62
  const ztval near = MakeRealValue(-4611686018427387904.0);
  // Multiplied by 4 bytes per element, 2^62 is 2^64 and -2^62 is -2^64. Both wrap to 0 in 64 bits,
  // so a check made after the multiplication would let them through. The arguments of fromBuffer
  // are the buffer id, its offset, the size and the range's offset, all in bytes: 12 bytes at
  // range offset 8 would end at 20, past 16.
  const struct {
    const char* method;
    std::vector<ztval> args;
    const char* error;
  } rows[] = {
      {"set", {List({Int(1)}), far}, "GPUMappedRange access out of range!"},
      {"set", {List({Int(1)}), near}, "GPUMappedRange access out of range!"},
      {"fromBuffer", {Int(id), Int(0), Int(4), far}, "GPUMappedRange access out of range!"},
      {"fromBuffer", {Int(id), Int(0), Int(4), near}, "GPUMappedRange access out of range!"},
      {"fromBuffer", {Int(id), far, Int(4), Int(0)}, "Buffer offset 4611686018427387904 and size 4 exceeds buffer's size 16!"},
      {"fromBuffer", {Int(id), Int(4), far, Int(0)}, "Buffer offset 4 and size 4611686018427387904 exceeds buffer's size 16!"},
      {"fromBuffer", {Int(id), Int(0), Int(12), Int(8)}, "GPUMappedRange access out of range!"},
      {"at", {Int(0)}, "Not mapped for reading!"},
  };
  // This is a copy, not a reference, so the comparison after the loop is against the contents as
  // they were before the refused calls.
  const std::vector<uint8_t> before = fake_.Bytes(reinterpret_cast<uintptr_t>(BoxArgument<BufferBox>(buffer)->handle));
  for (const auto& row : rows) EXPECT_EQ(Thrown([&] { Call(range, row.method, row.args); }), row.error) << row.method;
  EXPECT_EQ(fake_.Bytes(reinterpret_cast<uintptr_t>(BoxArgument<BufferBox>(buffer)->handle)), before);
  // The last element fits; one past does not.
  Call(range, "set", {List({Int(1)}), Int(3)});
  // The offset alone is valid here; the two floats together would end at byte 20.
  EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1), Int(2)}), Int(3)}); }), "GPUMappedRange access out of range!");
  // 12 + 4 = 16 on both sides, so source and range are each used up to their last byte.
  Call(range, "fromBuffer", {Int(id), Int(12), Int(4), Int(12)});
  // A negative size gives an empty range, whatever pointer came back.
  const ztval empty = Call(buffer, "getMappedRange", {Int(-8), Int(-4)});
  // Even a single float at offset 0 does not fit in an empty range.
  EXPECT_EQ(Thrown([&] { Call(empty, "set", {List({Int(1)})}); }), "GPUMappedRange access out of range!");
  BufferTable::Delete(id);
}

}  // namespace
}  // namespace zt::testing
