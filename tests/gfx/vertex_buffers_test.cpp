// Vertex formats, the vertex builder of script vertex buffers with its three errors, byte swapping, the
// vertex buffer list and its script handles, and GPU vertex buffers as the device sees them.
#include "gfx/vertex_buffers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "script/vm.h"
#include "core/zt_instance.h"
#include "files/buffer.h"
#include "files/files.h"
#include "gfx/gfx.h"
#include "script/binding.h"
#include "script/registry.h"
#include "support/builtin_calls.h"
#include "render_test_support.h"

namespace zt {
namespace {

using test::RenderTest;

// Type comes before usage here, as in AddElement; GetElementPtr takes the two the other way round.
struct ElementSpec {
  uint32_t type, usage, flag;
};

// The order of the list matters: an element's offset is the total size of those added before it.
// Each call also uses up a format id.
VertexFormat* MakeFormat(const std::vector<ElementSpec>& elements) {
  VertexFormat* format = CreateVertexFormat();
  for (const ElementSpec& e : elements) format->AddElement(e.type, e.usage, e.flag);
  return format;
}

// The flag mask is the OR of the elements' flags, and the usage mask has bit n set for usage n:
// usages 1, 4 and 2 give 0x2 | 0x10 | 0x4 = 0x16.
TEST_F(RenderTest, FormatsLayOutTheirElements) {
  struct Row {
    const char* name;
    std::vector<ElementSpec> elements;
    std::vector<uint32_t> offsets;
    // How many earlier elements have the same usage: the second texture coordinate of a format
    // gets 1.
    std::vector<uint32_t> usage_indices;
    uint32_t stride, flag_mask, usage_mask;
    std::array<int32_t, 4> counts;  // position, normal, colour, texcoord
  };
  // Types 3, 2 and 5 take 12, 8 and 4 bytes, so the first row has offsets 0, 12, 20 and stride 24.
  // In the last row type 7 takes no space, which is why two elements share offset 24, and usage 9
  // appears in none of the four counts.
  const Row rows[] = {
      {"2D", {{3, 1, 1}, {2, 4, 2}, {5, 2, 4}}, {0, 12, 20}, {0, 0, 0}, 24, 7, 0x16, {1, 0, 1, 1}},
      {"two texcoords", {{2, 1, 1}, {2, 4, 2}, {2, 4, 4}}, {0, 8, 16}, {0, 0, 1}, 24, 7, 0x12, {1, 0, 0, 2}},
      {"other usages and types",
       {{4, 3, 1}, {6, 9, 2}, {1, 9, 4}, {7, 2, 8}, {3, 3, 16}},
       {0, 16, 20, 24, 24},
       {0, 0, 0, 0, 1},
       36, 31, 0x208 | 0x4, {0, 2, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const VertexFormat* format = MakeFormat(row.elements);
    // Fatal on a mismatch, since the loop below indexes the elements by the expected count.
    ASSERT_EQ(format->elementCount, static_cast<int32_t>(row.offsets.size()));
    for (size_t i = 0; i < row.offsets.size(); ++i) {
      EXPECT_EQ(format->elements[i].offset, row.offsets[i]) << i;
      EXPECT_EQ(format->elements[i].usageIndex, row.usage_indices[i]) << i;
    }
    EXPECT_EQ(format->stride, row.stride);
    EXPECT_EQ(format->flagMask, row.flag_mask);
    EXPECT_EQ(format->usageMask, row.usage_mask);
    EXPECT_EQ((std::array<int32_t, 4>{format->positionCount, format->normalCount, format->colourCount,
                                      format->texcoordCount}),
              row.counts);
  }
}

// Counting from zero relies on each test starting with an empty format list; id 2 is the first one
// not handed out, and looking it up gives null.
TEST_F(RenderTest, FormatIdsCountFromZeroAndResolve) {
  VertexFormat* first = CreateVertexFormat();
  VertexFormat* second = CreateVertexFormat();
  EXPECT_EQ(first->id, 0);
  EXPECT_EQ(second->id, 1);
  EXPECT_EQ(FindVertexFormat(1), second);
  EXPECT_EQ(FindVertexFormat(2), nullptr);
}

TEST_F(RenderTest, FormatsAreEqualByElementsNotByUsageIndex) {
  const VertexFormat* a = MakeFormat({{3, 1, 1}, {5, 2, 2}});
  const VertexFormat* same = MakeFormat({{3, 1, 1}, {5, 2, 2}});
  const VertexFormat* other_flag = MakeFormat({{3, 1, 1}, {5, 2, 4}});
  const VertexFormat* longer = MakeFormat({{3, 1, 1}, {5, 2, 2}, {1, 9, 4}});
  EXPECT_TRUE(a->Equals(*same));
  EXPECT_FALSE(a->Equals(*other_flag));
  // The shorter format is a prefix of the longer one, so comparing only the shared elements would
  // call them equal. Both directions are tried because either side may be the short one.
  EXPECT_FALSE(a->Equals(*longer));
  EXPECT_FALSE(longer->Equals(*a));
}

// The format puts the position at 0, two texture coordinates at 12 and 20 and the colour at 28,
// with stride 32. The flags 1, 2, 4 and 8 are the bits that writtenMask collects.
class VertexBuilderTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    format_ = MakeFormat({{3, 1, 1}, {2, 4, 2}, {2, 4, 4}, {5, 2, 8}});
    buffer_ = FindVertexBuffer(CreateVertexBuffer(256));
    // The builder refers to its format by id and looks it up when writing, which is what lets a
    // test switch to an id that does not exist.
    buffer_->buildFormat = format_->id;
  }
  // Turns a returned write address into an offset from the start of the buffer, so that the layout
  // can be compared as numbers.
  size_t At(const uint8_t* p) const { return static_cast<size_t>(p - buffer_->data.get()); }

  VertexFormat* format_ = nullptr;
  Buffer_Vertex* buffer_ = nullptr;
};

TEST_F(VertexBuilderTest, ElementsFillInAnyOrderAndCompleteTheVertex) {
  EXPECT_EQ(At(buffer_->GetElementPtr(2, 5)), 28u);
  EXPECT_EQ(At(buffer_->GetElementPtr(4, 2)), 12u);  // the first texture coordinate, then the second
  // The same request as the line above moves on to the next texture coordinate, because the first
  // one's flag is already set.
  EXPECT_EQ(At(buffer_->GetElementPtr(4, 2)), 20u);
  EXPECT_EQ(buffer_->writePos, 0u);
  // Colour 8 and texture coordinates 2 and 4 are in; only the position's bit 1 is missing, so
  // writePos still points at the start of this vertex.
  EXPECT_EQ(buffer_->writtenMask, 0xEu);
  EXPECT_EQ(At(buffer_->GetElementPtr(1, 3)), 0u);
  // The position was the last missing element: the vertex is complete, writePos moves on by the
  // stride of 32 and the mask starts again from zero.
  EXPECT_EQ(buffer_->writePos, 32u);
  EXPECT_EQ(buffer_->vertexCount, 1);
  EXPECT_EQ(buffer_->writtenMask, 0u);
  // Lookup by type ignores the usage and takes the first unwritten element of that type, now
  // counted from the second vertex at byte 32.
  EXPECT_EQ(At(buffer_->GetElementPtrByType(5)), 32u + 28u);
  EXPECT_EQ(At(buffer_->GetElementPtrByType(2)), 32u + 12u);
}

TEST_F(VertexBuilderTest, WrongWritesRaiseTheBuilderErrorsAndChangeNothing) {
  // Leaves a vertex half written, with only the colour's bit 8 set, so that a failed write has
  // some state it could damage.
  buffer_->GetElementPtr(2, 5);
  VertexFormat* empty = CreateVertexFormat();
  struct Row {
    const char* name;
    int32_t format;
    uint32_t usage, type;
    const char* message;
  };
  const Row rows[] = {
      {"colour twice", format_->id, 2, 5, "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"},
      {"no normal", format_->id, 3, 3, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
      {"usage matches, type does not", format_->id, 1, 2, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
      {"format without elements", empty->id, 2, 5, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
      {"no format", -1, 2, 5, "VERTEX BUILDER: vertex format invalid\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    buffer_->buildFormat = row.format;
    EXPECT_THROW(buffer_->GetElementPtr(row.usage, row.type), ZTScriptException);
    EXPECT_EQ(ThrownMessage(), row.message);
    EXPECT_EQ(buffer_->writePos, 0u);
    // Still only the colour from before the loop: a refused write neither sets a bit nor clears
    // one, even when the format id was bad.
    EXPECT_EQ(buffer_->writtenMask, 8u);
  }
  // The last row left the id at -1, which would raise the invalid format error instead of the one
  // expected next.
  buffer_->buildFormat = format_->id;
  EXPECT_THROW(buffer_->GetElementPtrByType(5), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
}

// 4-byte words 0, 1, 2 ... hold bytes 4w .. 4w + 3; the expected result reverses the listed words.
std::vector<uint8_t> Pattern(size_t words) {
  std::vector<uint8_t> bytes(words * 4);
  // The nine words used below make 36 bytes, all different, so any byte out of place shows.
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

// Word 1 holds 4, 5, 6, 7 and becomes 7, 6, 5, 4. A word must be listed once only, as a second
// reversal would undo the first.
std::vector<uint8_t> Reversed(size_t words, const std::vector<size_t>& reversed) {
  std::vector<uint8_t> bytes = Pattern(words);
  for (size_t w : reversed) std::reverse(bytes.begin() + 4 * w, bytes.begin() + 4 * w + 4);
  return bytes;
}

TEST_F(RenderTest, SwapEndianReversesEachComponentOfTheVerticesInRange) {
  const VertexFormat* format = MakeFormat({{2, 1, 1}, {5, 2, 2}});  // stride 12: three words a vertex
  struct Row {
    const char* name;
    int32_t count, start, size;
    bool wrap;
    std::vector<size_t> words;
  };
  // Start and size are in bytes, the count in vertices. From byte 12 of 36 there is room for (36 -
  // 12) / 12 = 2 of the five vertices, words 3 to 8. With wrapping, two vertices from byte 24 are
  // the last one and then the first. A size of -1 means no limit without wrapping, but leaves
  // nothing to wrap around with it.
  const Row rows[] = {
      {"two vertices", 2, 0, 36, false, {0, 1, 2, 3, 4, 5}},
      {"limited to the buffer", 5, 12, 36, false, {3, 4, 5, 6, 7, 8}},
      {"no limit", 3, 0, -1, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"wrapping around", 2, 24, 36, true, {6, 7, 8, 0, 1, 2}},
      {"wrap limited to whole vertices", 9, 0, 36, true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"wrap with no size", 2, 0, -1, true, {}},
      {"start past the end", 2, 40, 36, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The swap works in place, so each row needs fresh bytes.
    std::vector<uint8_t> bytes = Pattern(9);
    format->SwapEndian(bytes.data(), row.count, row.start, row.size, row.wrap);
    EXPECT_EQ(bytes, Reversed(9, row.words));
  }
  const VertexFormat* empty = CreateVertexFormat();  // stride 0 swaps nothing
  std::vector<uint8_t> bytes = Pattern(9);
  empty->SwapEndian(bytes.data(), 3, 0, 36, true);
  EXPECT_EQ(bytes, Pattern(9));
}

TEST_F(RenderTest, VertexBuffersAreListedByIdUntilDeleted) {
  const int32_t a = CreateVertexBuffer(16);
  const int32_t b = CreateVertexBuffer(32);
  // A buffer of no bytes is still listed and takes an id like the others.
  const int32_t c = CreateVertexBuffer(0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(c, 2);
  Buffer_Vertex* second = FindVertexBuffer(b);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->capacity, 32u);
  EXPECT_EQ(second->buildFormat, -1);
  EXPECT_EQ(second->contentFormat, -1);
  // The last byte is read to show that the storage starts zeroed over its whole capacity.
  EXPECT_EQ(second->data[31], 0);
  // The vertex buffer takes over this raw pointer: deleting it below must also destroy the GPU
  // buffer, which the destroyed count checks. Being frozen does not stop the deletion.
  second->gpuBuffer = IVertexBuffer::Create(second->data.get(), 32);
  second->frozen = true;
  DeleteVertexBuffer(b);
  // An unknown id is ignored, and the neighbours must still be found afterwards.
  DeleteVertexBuffer(77);
  EXPECT_EQ(FindVertexBuffer(b), nullptr);
  EXPECT_NE(FindVertexBuffer(a), nullptr);
  EXPECT_NE(FindVertexBuffer(c), nullptr);
  EXPECT_EQ(gpu_.destroyed, 1);
}

TEST_F(RenderTest, ScriptHandlesLeaveTheirBufferBehind) {
  auto* handle = new ZTVertexBufferHandle(64);
  // The id is copied because the handle itself is gone once the deferred deletes have run.
  const int32_t id = handle->vertex_buffer_id;
  ASSERT_NE(FindVertexBuffer(id), nullptr);
  EXPECT_EQ(FindVertexBuffer(id)->capacity, 64u);
  EXPECT_STREQ(handle->class_name(), "[[VertexBufferHandle]]");
  ZTVertexBufferHandle* wrapper = ZTVertexBufferHandle::Wrap(id);
  EXPECT_EQ(wrapper->vertex_buffer_id, id);
  ProcessDeferredInstanceDeletes();  // neither is referenced: both go
  // The buffer belongs to the list, not to its handles, and stays until DeleteVertexBuffer is
  // called with its id.
  EXPECT_NE(FindVertexBuffer(id), nullptr);
}

TEST_F(RenderTest, GpuBuffersRoundTheirSizeUpToFourBytes) {
  std::unique_ptr<IVertexBuffer> empty(IVertexBuffer::CreateEmpty(10));
  ASSERT_EQ(gpu_.created.size(), 1u);
  EXPECT_EQ(gpu_.created[0].size(), 12u);
  EXPECT_EQ(*empty->GetBuffer(), &gpu_.created[0]);

  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::unique_ptr<IVertexBuffer> filled(IVertexBuffer::Create(bytes, 10));
  // The two bytes added to reach 12 are zeros, not whatever follows the caller's ten bytes.
  EXPECT_EQ(gpu_.created[1], (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}));

  auto* buffer = static_cast<VertexBuffer*>(filled.get());
  buffer->Upload(4, bytes, 8);
  // 8 + 8 = 16 is past the 12 bytes of the buffer, so the whole write is dropped rather than cut
  // short; the call list shows just the first one.
  buffer->Upload(8, bytes, 8);  // would pass the end
  EXPECT_EQ(gpu_.calls, (std::vector<std::string>{"write 4 8"}));
  filled.reset();
  // Exactly one, because the empty buffer is still held at this point.
  EXPECT_EQ(gpu_.destroyed, 1);
}

TEST_F(RenderTest, DrawBindsTheByteRangeOfItsVertices) {
  const VertexFormat* format = MakeFormat({{3, 1, 1}, {2, 4, 2}, {5, 2, 4}});
  std::unique_ptr<IVertexBuffer> gpu_buffer(IVertexBuffer::CreateEmpty(24 * 40));
  auto* buffer = static_cast<VertexBuffer*>(gpu_buffer.get());
  GPUState& state = GetGPUState();
  // Cleared so that the dirty bits checked below are those that Draw itself sets.
  state.dirty = 0;
  buffer->Draw(10, 30, *format, 5, 123);
  // Vertices 10 to 39 of 24 bytes are bytes 240 to 959, ending exactly at the end of the buffer.
  // The start goes into the binding, so the draw begins at vertex 0. The flush comes first, so
  // that batched work is drawn ahead of this buffer and with its own state.
  EXPECT_EQ(gpu_.calls, (std::vector<std::string>{"flush(force)", "texture 123", "commit", "bind 240 720", "draw 30 1 0 0"}));
  EXPECT_EQ(state.primitive_type, 5);
  EXPECT_EQ(state.vertex_format, format);
  EXPECT_EQ(state.dirty, 0x80u | 0x200u);

  gpu_.calls.clear();
  // 20 + 21 = 41 vertices is one more than the 40 that fit; the draw is refused before anything is
  // flushed or bound.
  buffer->Draw(20, 21, *format, 5, 123);  // past the end of the buffer
  buffer->Draw(-1, 2, *format, 5, 123);
  EXPECT_TRUE(gpu_.calls.empty());
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// The byte-buffer builtins over vertex buffers: 0 holds three vertices of a 4-byte format, 1 is frozen, 2 is
// empty, 3 names a format that is not registered, and the handle at 4 has lost its buffer.
TEST(BufferVertexCopies, CopyVerticesAndRefuseWhatTheyCannotRead) {
  RuntimeScope scope;
  InitScriptVM(0, false, 1);  // the handles' script objects need a realm
  for (const BuiltinFamily* family : {&kBufferFamily, &kBufferVertexCopyFamily, &kBufferTailFamily})
    RegisterBuiltinFamily(*family);
  VertexFormat* format = CreateVertexFormat();
  format->AddElement(kVertexTypeColour, kVertexUsageColour, 1);
  constexpr uint8_t kBytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<ZTVertexBufferHandle*> handles;
  std::vector<ztval> vb;
  for (int i = 0; i < 5; ++i) {
    // The 64 bytes are far more than the 12 in use, so a copy sized by capacity instead of by
    // vertex count would show.
    const int32_t id = CreateVertexBuffer(64);
    Buffer_Vertex* buffer = FindVertexBuffer(id);
    std::memcpy(buffer->data.get(), kBytes, sizeof kBytes);
    buffer->vertexCount = i == 2 ? 0 : 3;
    buffer->frozen = i == 1;
    // Only one format is registered, with id 0, so 7 resolves to nothing.
    buffer->contentFormat = i == 3 ? 7 : format->id;
    handles.push_back(ZTVertexBufferHandle::Wrap(id));
    // These references keep the handles alive while the script values point at their objects; they
    // are given back at the end.
    handles.back()->AddRef();
    vb.push_back(MakeObjectValue(handles.back()->GetScriptObject()));
  }
  DeleteVertexBuffer(handles[4]->vertex_buffer_id);
  auto I = [](double v) { return MakeRealValue(v); };
  auto Int = [](ztval v) { return ValueToInt32(v); };
  auto Bytes = [](int32_t id) {
    const IBuffer* buffer = GetBuffer(id);
    return std::vector<uint8_t>(buffer->data, buffer->data + buffer->size);
  };
  auto Call = [](const char* name, std::vector<ztval> args) { return testing::CallBuiltin(name, std::move(args)); };

  const int32_t whole = Int(Call("buffer_create_from_vertex_buffer", {vb[0], I(kBufferFixed), I(1)}));
  EXPECT_EQ(Bytes(whole), (std::vector<uint8_t>(kBytes, kBytes + 12)));
  EXPECT_EQ(Int(Call("buffer_get_used_size", {I(whole)})), 12);
  // Five vertices are asked for from vertex 2, but only one is left: the count is cut to it
  // instead of raising an error.
  const int32_t part = Int(Call("buffer_create_from_vertex_buffer_ext", {vb[0], I(kBufferGrow), I(1), I(2), I(5)}));
  EXPECT_EQ(Bytes(part), (std::vector<uint8_t>{9, 10, 11, 12}));
  const int32_t dest = Int(Call("buffer_create", {I(6), I(kBufferWrap), I(1)}));
  Call("buffer_copy_from_vertex_buffer", {vb[0], I(1), I(1), I(dest), I(4)});
  // Vertex 1 is bytes 5, 6, 7, 8. Written at offset 4 of a six-byte wrapping buffer, 5 and 6 fill
  // the end and 7 and 8 carry on at the start.
  EXPECT_EQ(Bytes(dest), (std::vector<uint8_t>{7, 8, 0, 0, 5, 6}));

  constexpr const char* kCreate = "buffer_create_from_vertex_buffer";
  constexpr const char* kCreateExt = "buffer_create_from_vertex_buffer_ext";
  constexpr const char* kCopy = "buffer_copy_from_vertex_buffer";
  const struct {
    const char* name;
    std::vector<ztval> args;
    std::string text;
  } rows[] = {
      {kCreate, {I(5), I(0), I(1)}, "type error"},
      {kCreate, {vb[4], I(0), I(1)}, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
      {kCreate, {vb[1], I(0), I(1)}, "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
      {kCreate, {vb[2], I(0), I(1)}, "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
      {kCreate, {vb[0], I(0), I(0)}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
      {kCreate, {vb[3], I(0), I(1)}, "buffer_create_from_vertex_buffer: vertex format is invalid."},
      {kCreateExt, {vb[0], I(0), I(1), I(0), I(0)}, "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
      {kCreateExt, {vb[0], I(0), I(1), I(3), I(1)}, "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
      {kCopy, {vb[4], I(0), I(1), I(dest), I(0)}, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
      {kCopy, {vb[0], I(0), I(1), I(99), I(0)}, "Illegal Buffer Index 99"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // The whole text is compared, since the wording and the function name in front differ between
    // builtins that fail for the same reason.
    EXPECT_EQ(testing::ThrownBy(row.name, row.args), row.text);
  }
  for (ZTVertexBufferHandle* handle : handles) handle->Release();
  for (int i = 0; i < 4; ++i) DeleteVertexBuffer(handles[static_cast<size_t>(i)]->vertex_buffer_id);
  // The VM was started by hand in this test, so it is shut down by hand while the runtime scope is
  // still alive.
  ShutdownScriptVM(true);
}

}  // namespace
}  // namespace zt
