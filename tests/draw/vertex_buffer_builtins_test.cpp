// Vertex formats, vertex buffers and their copies, called as scripts call them, with submits read back
// from the draws the recording device received.
#include <cstring>
#include <string>
#include <vector>

#include "batch_recorder.h"
#include "core/arrays.h"
#include "core/gc_heap.h"
#include "files/buffer.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffers.h"

namespace zt::testing {
namespace {

ztval I(int32_t v) { return MakeInt32Value(v); }
ztval R(double v) { return MakeRealValue(v); }

class VertexBufferTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    RegisterBuiltinFamily(kVertexFormatFamily);
    RegisterBuiltinFamily(kVertexBufferFamily);
  }

  // Each adder is called without arguments, so vertex_format_add_custom, which takes a type and a
  // usage, cannot go through here.
  static int32_t Format(const std::vector<const char*>& adders) {
    CallWords("vertex_format_begin", {});
    for (const char* adder : adders) CallWords(adder, {});
    return ValueToInt32(CallWords("vertex_format_end", {}));
  }
  // The default layout (float3 position, float2 texcoord, colour), so recorded draws read back directly.
  static int32_t DrawFormat() {
    // The stride is 12 + 8 + 4 = 24 bytes, which the size sums in the tests below rely on.
    return Format({"vertex_format_add_position_3d", "vertex_format_add_texcoord", "vertex_format_add_colour"});
  }
  // A handle kept alive by a root for the test's length.
  ztval Keep(ztval v) {
    // A test holds its handle in a plain local, which does not by itself keep the object alive.
    // The unique_ptr lets the vector grow without moving a root.
    roots_.push_back(std::make_unique<ScopedValueRoot>(v));
    return v;
  }
  ztval NewBuffer(int32_t size) { return Keep(CallWords("vertex_create_buffer_ext", {I(size)})); }
  // `count` vertices of the draw format: vertex i at (i, 2i, 0), u = i, colour word i.
  ztval FilledBuffer(int32_t format, int32_t count, int32_t size = 32768) {
    // The default 32768 bytes hold 1365 vertices of 24 bytes; a larger count should pass its own
    // size if growth is not wanted.
    const ztval vb = NewBuffer(size);
    CallWords("vertex_begin", {vb, I(format)});
    for (int32_t i = 0; i < count; ++i) {
      // Three calls complete one vertex. Indices up to 69999 are exact in a float, so a recorded x
      // names its vertex without rounding.
      CallWords("vertex_position_3d", {vb, R(i), R(2 * i), R(0)});
      CallWords("vertex_texcoord", {vb, R(i), R(0)});
      CallWords("vertex_argb", {vb, I(i)});
    }
    CallWords("vertex_end", {vb});
    return vb;
  }
  static int32_t Number(ztval vb) { return ValueToInt32(CallWords("vertex_get_number", {vb})); }
  static int32_t Size(ztval vb) { return ValueToInt32(CallWords("vertex_get_buffer_size", {vb})); }
  // The lookup is dereferenced unchecked, so the handle must name a live buffer. Call it afresh
  // after a write that may grow the buffer rather than keep the data pointer.
  static Buffer_Vertex& Native(ztval vb) {
    return *FindVertexBuffer(ZTVertexBufferHandle::FromObject(ValueAsObject(vb))->vertex_buffer_id);
  }
  static int32_t ByteBuffer(int32_t used) {
    // With `used` at 0 the buffer is still created with a size of 1, but nothing is written, so it
    // serves as an empty source. Byte i holds i + 1, cut to eight bits: byte 59 is 60 and byte 255
    // is 0.
    const int32_t id = BufferTable::Create(used > 0 ? used : 1, kBufferGrow, 1);
    std::vector<uint8_t> bytes(static_cast<size_t>(used));
    for (int32_t i = 0; i < used; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    if (used > 0) BufferTable::WriteBytes(id, bytes.data(), used);
    return id;
  }

 private:
  // The roots go with the fixture object, after TearDown has run.
  std::vector<std::unique_ptr<ScopedValueRoot>> roots_;
};

TEST_F(VertexBufferTest, FormatLayoutAndInfo) {
  const int32_t id = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  const VertexFormat* format = FindVertexFormat(id);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->stride, 20u);
  EXPECT_EQ(format->flagMask, 7u);
  const ztval info = CallWords("vertex_format_get_info", {I(id)});
  QXObjectBase* object = ValueAsObject(info);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(ValueToInt32(object->GetOwnValue(InternName("stride"))), 20);
  EXPECT_EQ(ValueToInt32(object->GetOwnValue(InternName("num_elements"))), 3);
  QXArray* elements = ValueAsArray(object->GetOwnValue(InternName("elements")));
  ASSERT_NE(elements, nullptr);
  // Each offset is the sum of the sizes before it: 0, then 8, then 8 + 4 = 12; the last 8 bytes
  // bring the stride to 20.
  const int32_t want[3][4] = {{1, 2, 8, 0}, {2, 5, 4, 8}, {4, 2, 8, 12}};  // usage, type, size, offset
  for (uint64_t i = 0; i < 3; ++i) {
    QXObjectBase* e = ValueAsObject(elements->GetElement(i));
    ASSERT_NE(e, nullptr);
    const char* keys[4] = {"usage", "type", "size", "offset"};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ValueToInt32(e->GetOwnValue(InternName(keys[k]))), want[i][k]) << i << keys[k];
  }
  // An unknown id answers -1 in place of a struct and does not throw.
  EXPECT_EQ(ValueToInt32(CallWords("vertex_format_get_info", {I(9999)})), -1);
}

TEST_F(VertexBufferTest, UsageIndicesAndCustomElements) {
  const int32_t id = Format({"vertex_format_add_texcoord", "vertex_format_add_texcoord"});
  CallWords("vertex_format_begin", {});
  CallWords("vertex_format_add_texcoord", {});
  CallWords("vertex_format_add_texcoord", {});
  CallWords("vertex_format_add_custom", {I(4), I(5)});  // float4 blend weight
  const VertexFormat* format = FindVertexFormat(ValueToInt32(CallWords("vertex_format_end", {})));
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->elements[2].usage, 4u);
  // The custom element was given usage 5 and is stored as 4. Its index 2 carries on from the 1 of
  // the second texcoord, although a different adder made it.
  EXPECT_EQ(format->elements[2].usageIndex, 2u);
  EXPECT_EQ(format->elements[1].usageIndex, 1u);
  EXPECT_NE(id, format->id);
}

TEST_F(VertexBufferTest, BuilderRefusals) {
  // These two need that no format is open, so they come before the first vertex_format_begin.
  EXPECT_EQ(Thrown("vertex_format_add_normal", {}), "vertex_format_add_normal(): haven't started a new format.");
  EXPECT_EQ(Thrown("vertex_format_end", {}), "vertex_format_end(): Can't end format, you haven't started one yet.");
  CallWords("vertex_format_begin", {});
  // The 32nd element is still taken and the next one refused, whichever adder brings it. The text
  // has the spelling "colour" even when the builtin was called as "color".
  for (int i = 0; i < 32; ++i) CallWords("vertex_format_add_color", {});
  EXPECT_EQ(Thrown("vertex_format_add_color", {}), "vertex_format_add_colour(): Too many elements");
  EXPECT_EQ(Thrown("vertex_format_add_custom", {I(1), I(1)}), "vertex_format_add_custom(): Too many elements");
  // Beginning again replaces the full format. Without this the calls below would stop at the
  // element count and never reach the type and usage checks.
  CallWords("vertex_format_begin", {});
  // The first two rows put only one argument out of range, type 7 and then usage 17, so each text
  // belongs to one check. In the last row the type's text wins.
  struct {
    int32_t type, usage;
    const char* text;
  } custom[] = {{7, 1, "vertex_format_add_custom(): illegal types"},
                {1, 17, "vertex_format_add_custom(): illegal usage"},
                {0, 0, "vertex_format_add_custom(): illegal types"}};
  for (const auto& c : custom) EXPECT_EQ(Thrown("vertex_format_add_custom", {I(c.type), I(c.usage)}), c.text);
  EXPECT_EQ(Thrown("vertex_format_exists", {MakeStringValueFromCString("abc")}).has_value(), true);
}

TEST_F(VertexBufferTest, OnlyEndedFormatsBuildAndTheDefaultStays) {
  const ztval vb = NewBuffer(64);
  CallWords("vertex_format_begin", {});
  CallWords("vertex_format_add_position", {});
  // The open format is expected to take the id after the default's. If it does not, -5 stands in
  // and the next check fails.
  const int32_t open = FindVertexFormat(GetDefaultVertexFormat()->id + 1) ? GetDefaultVertexFormat()->id + 1 : -5;
  EXPECT_TRUE(ValueToBool(CallWords("vertex_format_exists", {I(open)})));
  // An open format already exists by id, yet vertex_begin refuses it with the same text as an id
  // that was never given out. It becomes usable once vertex_format_end has run.
  EXPECT_EQ(Thrown("vertex_begin", {vb, I(open)}), "vertex_begin: Illegal vertex format specified.");
  EXPECT_EQ(Thrown("vertex_begin", {vb, I(4242)}), "vertex_begin: Illegal vertex format specified.");
  const int32_t ended = ValueToInt32(CallWords("vertex_format_end", {}));
  EXPECT_EQ(Thrown("vertex_begin", {vb, I(ended)}), std::nullopt);
  CallWords("vertex_format_delete", {I(ended)});
  EXPECT_FALSE(ValueToBool(CallWords("vertex_format_exists", {I(ended)})));
  const int32_t fallback = GetDefaultVertexFormat()->id;
  // Deleting the default format raises no error and has no effect, so code that falls back on it
  // still finds it.
  CallWords("vertex_format_delete", {I(fallback)});
  EXPECT_TRUE(ValueToBool(CallWords("vertex_format_exists", {I(fallback)})));
}

TEST_F(VertexBufferTest, WritersGrowAndRefuse) {
  const int32_t format = Format({"vertex_format_add_position", "vertex_format_add_colour"});  // stride 12
  const ztval vb = NewBuffer(100);
  CallWords("vertex_begin", {vb, I(format)});
  CallWords("vertex_position", {vb, R(1), R(2)});
  // One vertex takes each element once. The three refusals here must leave the half-written vertex
  // as it was, since the colour call after them completes it and the count becomes 1.
  EXPECT_EQ(Thrown("vertex_position", {vb, R(1), R(2)}),
            "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  EXPECT_EQ(Thrown("vertex_normal", {vb, R(1), R(2), R(3)}),
            "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  EXPECT_EQ(Thrown("vertex_end", {vb}), "Must finish writing vertex before end.");
  CallWords("vertex_colour", {vb, I(0xFF), R(0.5)});
  EXPECT_EQ(Number(vb), 1);
  uint32_t word = 0;
  std::memcpy(&word, Native(vb).data.get() + 8, 4);
  // The alpha 0.5 gives 127.5, cut to 127 or 0x7F, in the top byte; the colour 0xFF stays in the
  // low one. The word sits at byte 8, behind the two position floats.
  EXPECT_EQ(word, 0x7F0000FFu);
  for (int i = 1; i < 9; ++i) {  // 9 vertices = 108 bytes: the ninth grows 100 to 100 + 50 + 12
    CallWords("vertex_position", {vb, R(i), R(i)});
    CallWords("vertex_argb", {vb, I(0x11223344)});
  }
  EXPECT_EQ(Size(vb), 162);
  // Vertex 8 starts at byte 96 and its colour at 104, beyond the first 100 bytes, so this reads
  // from the grown part.
  std::memcpy(&word, Native(vb).data.get() + 8 * 12 + 8, 4);
  EXPECT_EQ(word, 0x11223344u);
  CallWords("vertex_end", {vb});
  // A second vertex_end raises no error, but the submit after it is refused as unfinished. A
  // buffer to be drawn therefore gets one vertex_end for its vertex_begin.
  CallWords("vertex_end", {vb});
  EXPECT_EQ(Thrown("vertex_submit", {vb, I(4), I(-1)}), "Must finish vertex buffer with vertex_end() before submitting!");
}

TEST_F(VertexBufferTest, BadBufferValues) {
  const ztval vb = NewBuffer(16);
  // The deleted handle is still an object of the right kind, so the builtins below get as far as
  // the lookup and throw the builder's text. A number or a string fails earlier, as a type error;
  // vertex_buffer_exists answers false for both the handle and a number.
  CallWords("vertex_delete_buffer", {vb});
  EXPECT_FALSE(ValueToBool(CallWords("vertex_buffer_exists", {vb})));
  EXPECT_FALSE(ValueToBool(CallWords("vertex_buffer_exists", {I(5)})));
  const char* kDeleted = "VERTEX BUILDER: Illegal vertex buffer specified.";
  for (const char* name : {"vertex_get_number", "vertex_get_buffer_size", "vertex_end", "vertex_freeze"}) {
    EXPECT_EQ(Thrown(name, {vb}), kDeleted) << name;
  }
  // The default format is valid, so the buffer is the one thing left to refuse.
  EXPECT_EQ(Thrown("vertex_begin", {vb, I(GetDefaultVertexFormat()->id)}), kDeleted);
  EXPECT_EQ(Thrown("vertex_submit", {vb, I(4), I(-1)}), kDeleted);
  EXPECT_EQ(Thrown("vertex_position", {vb, R(0), R(0)}), kDeleted);
  EXPECT_EQ(Thrown("vertex_get_number", {I(5)}), "type error");
  EXPECT_EQ(Thrown("vertex_get_number", {MakeStringValueFromCString("vb")}), "type error");
  EXPECT_TRUE(Thrown("vertex_create_buffer_ext", {I(-1)}).has_value());
  EXPECT_EQ(Size(Keep(CallWords("vertex_create_buffer", {}))), 32768);
}

TEST_F(VertexBufferTest, SubmitRangesAndPrimitives) {
  const int32_t format = DrawFormat();
  const ztval vb = FilledBuffer(format, 9);
  // Joins the x values of all draws, so the result depends on which vertices were sent and not on
  // how many draws carried them.
  auto submitted = [&](int32_t offset, int32_t number) {
    std::vector<float> xs;
    for (const RecordedDraw& d : Record([&] { CallWords("vertex_submit_ext", {vb, I(4), I(-1), I(offset), I(number)}); })) {
      for (const DefaultVertex& v : d.vertices) xs.push_back(v.x);
    }
    return xs;
  };
  // A number of -1 means up to the end, and 100 is clipped to the six vertices left after offset
  // 3. An offset of 9, equal to the count, draws nothing without an error, while a negative offset
  // throws.
  EXPECT_EQ(submitted(3, -1), (std::vector<float>{3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(submitted(3, 100), (std::vector<float>{3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(submitted(9, -1).empty());
  EXPECT_EQ(Thrown("vertex_submit_ext", {vb, I(4), I(-1), I(-1), I(3)}), "Offset cannot be a negative number but -1 was given!");
  for (int32_t bad : {0, 7}) EXPECT_EQ(Thrown("vertex_submit", {vb, I(bad), I(-1)}), "Invalid primitive type!");
  const ztval building = FilledBuffer(format, 3);
  // Beginning again reopens a finished buffer, so it can be neither submitted nor, further down,
  // frozen.
  CallWords("vertex_begin", {building, I(format)});
  EXPECT_EQ(Thrown("vertex_submit", {building, I(4), I(-1)}),
            "Must finish vertex buffer with vertex_end() before submitting!");
  EXPECT_EQ(CallWords("vertex_freeze", {vb}).bits, I(0).bits);
  // Primitive 6 is refused on a frozen buffer. The freeze has to come first, and from then on `vb`
  // also rejects writes and a second freeze.
  EXPECT_EQ(Thrown("vertex_submit", {vb, I(6), I(-1)}), "Invalid primitive type!");
  EXPECT_EQ(Thrown("vertex_freeze", {vb}), "vertex_freeze: Illegal vertex buffer specified.");
  EXPECT_EQ(Thrown("vertex_position", {vb, R(0), R(0)}), "VERTEX BUILDER: Illegal vertex buffer specified.");
  EXPECT_EQ(Thrown("vertex_freeze", {building}), "vertex_freeze: Must end the vertex builder first.");
}

// A submit above one batch's worth reaches the batcher in whole primitives, none lost or cut.
TEST_F(VertexBufferTest, LongSubmitsSplitIntoWholePrimitives) {
  const int32_t format = DrawFormat();
  const ztval vb = FilledBuffer(format, 70000, 70000 * 24);
  // The count 70000 is above 65536 and one more than a multiple of three. The triangle list
  // therefore draws 23333 x 3 = 69999 vertices and leaves the last one out, while pairs and the
  // strip use all 70000.
  struct {
    int32_t primitive;
    int32_t drawn;  // vertices the draws together cover
  } cases[] = {{4, 69999}, {2, 70000}, {5, 70000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.primitive);
    const std::vector<RecordedDraw> draws = Record([&] { CallWords("vertex_submit", {vb, I(c.primitive), I(-1)}); });
    ASSERT_FALSE(draws.empty());
    // The x that the next draw has to start with. Since vertex i has x = i, a gap or a repeat
    // between draws shows as a mismatch.
    float expect_x = 0;
    int64_t covered = 0;
    for (const RecordedDraw& d : draws) {
      // Lists may join into one draw; strips cannot, so each of theirs is one allocation.
      if (c.primitive == 5) {
        EXPECT_LE(d.count, 65536u);
      }
      if (c.primitive == 4) {
        EXPECT_EQ(d.count % 3, 0u);
      }
      if (c.primitive == 2) {
        EXPECT_EQ(d.count % 2, 0u);
      }
      if (c.primitive == 5) {
        // Each strip after the first starts on an even vertex and repeats the two before it.
        const int32_t first = static_cast<int32_t>(d.vertices[0].x);
        EXPECT_EQ(first % 2, 0);
        // If the first strip held 65536 vertices it would end at 65535, and the next would start
        // at 65534. The two repeated vertices keep the triangles that span the cut, and an even
        // start keeps their winding.
        if (covered > 0) {
          EXPECT_EQ(first, expect_x - 2);
        }
      } else {
        EXPECT_EQ(d.vertices[0].x, expect_x);
      }
      // The last x plus one is both the next expected start and the number of vertices covered so
      // far. Only the ends of each draw are looked at, not the vertices between them.
      expect_x = d.vertices[d.count - 1].x + 1;
      covered = static_cast<int64_t>(expect_x);
    }
    EXPECT_EQ(covered, c.drawn);
  }
}

TEST_F(VertexBufferTest, FrozenDrawsTheSameRange) {
  const int32_t format = DrawFormat();
  const ztval vb = FilledBuffer(format, 9);
  // One buffer serves both recordings, so the unfrozen draw must be taken before vertex_freeze.
  // Vertices 3 to 5 are asked for, so a start at 0 would show up in the x values.
  const std::vector<RecordedDraw> unfrozen = Record([&] { CallWords("vertex_submit_ext", {vb, I(4), I(-1), I(3), I(3)}); });
  CallWords("vertex_freeze", {vb});
  const std::vector<RecordedDraw> frozen = Record([&] { CallWords("vertex_submit_ext", {vb, I(4), I(-1), I(3), I(3)}); });
  ASSERT_EQ(unfrozen.size(), 1u);
  ASSERT_EQ(frozen.size(), 1u);
  EXPECT_EQ(frozen[0].count, 3u);
  ASSERT_EQ(frozen[0].vertices.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frozen[0].vertices[i].x, unfrozen[0].vertices[i].x);
    EXPECT_EQ(frozen[0].vertices[i].colour, unfrozen[0].vertices[i].colour);
  }
  // Size and count still answer after the freeze, with the values from before it.
  EXPECT_EQ(Size(vb), 32768);
  EXPECT_EQ(Number(vb), 9);
}

TEST_F(VertexBufferTest, CreateFromByteBuffers) {
  const int32_t format = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  const ztval small = Keep(CallWords("vertex_create_buffer_from_buffer", {I(ByteBuffer(60)), I(format)}));
  // The stride is 20, so 60 bytes make three vertices in a buffer of at least 256 bytes. Above
  // that minimum the size follows the data: 600 bytes, 30 vertices.
  EXPECT_EQ(Size(small), 256);
  EXPECT_EQ(Number(small), 3);
  EXPECT_EQ(Native(small).data[59], 60);
  const ztval large = Keep(CallWords("vertex_create_buffer_from_buffer", {I(ByteBuffer(600)), I(format)}));
  EXPECT_EQ(Size(large), 600);
  EXPECT_EQ(Number(large), 30);
  const ztval ext = Keep(CallWords("vertex_create_buffer_from_buffer_ext", {I(ByteBuffer(30)), I(format), I(10), I(4)}));
  // The ext form sizes by the request, 4 x 20 = 80 bytes, with no minimum of 256. From offset 10
  // the source has only 20 bytes left, 11 to 30, so the other 60 are zero, yet all four vertices
  // count.
  EXPECT_EQ(Size(ext), 80);
  EXPECT_EQ(Number(ext), 4);
  const uint8_t* bytes = Native(ext).data.get();
  EXPECT_EQ(bytes[0], 11);
  EXPECT_EQ(bytes[19], 30);
  for (int i = 20; i < 80; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(Thrown("vertex_create_buffer_from_buffer", {I(777), I(format)}),
            "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
  EXPECT_EQ(Thrown("vertex_create_buffer_from_buffer", {I(ByteBuffer(4)), I(4242)}),
            "vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
  // Ending at once gives a format without elements. Its vertices would take no bytes, so no vertex
  // count can be worked out from a byte length, and both creators must refuse it.
  CallWords("vertex_format_begin", {});
  const int32_t empty = ValueToInt32(CallWords("vertex_format_end", {}));
  EXPECT_TRUE(Thrown("vertex_create_buffer_from_buffer", {I(ByteBuffer(4)), I(empty)}).has_value());
  EXPECT_TRUE(Thrown("vertex_create_buffer_from_buffer_ext", {I(ByteBuffer(4)), I(empty), I(0), I(1)}).has_value());
}

TEST_F(VertexBufferTest, UpdateFromByteBuffer) {
  const int32_t format = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  // One vertex of 20 bytes in a buffer of 256; the updates below start from this count and size.
  const ztval vb = Keep(CallWords("vertex_create_buffer_from_buffer", {I(ByteBuffer(20)), I(format)}));
  const int32_t source = ByteBuffer(40);
  EXPECT_EQ(Thrown("vertex_update_buffer_from_buffer", {vb, I(2), I(source)}),
            "vertex_update_buffer_from_buffer: destination offset must be aligned to a vertex element");
  EXPECT_EQ(Thrown("vertex_update_buffer_from_buffer", {vb, I(0), I(source), I(0), I(10)}),
            "vertex_update_buffer_from_buffer: destination size must be aligned to a vertex element");
  EXPECT_EQ(Thrown("vertex_update_buffer_from_buffer", {vb, I(-4), I(source)}),
            "vertex_update_buffer_from_buffer: destination offset must be a positive number");
  EXPECT_EQ(Thrown("vertex_update_buffer_from_buffer", {vb, I(0), I(source), I(-1)}),
            "vertex_update_buffer_from_buffer: source offset must be a positive number");
  // A source offset past the used bytes and an empty source copy nothing.
  CallWords("vertex_update_buffer_from_buffer", {vb, I(0), I(source), I(100)});
  CallWords("vertex_update_buffer_from_buffer", {vb, I(0), I(ByteBuffer(0))});
  EXPECT_EQ(Number(vb), 1);
  // The write ends at 260 + 40 = 300, past the 256 bytes, so the buffer grows to exactly 300 and
  // counts 300 / 20 = 15 vertices. The bytes skipped between the first vertex and 260 are included
  // in that count.
  CallWords("vertex_update_buffer_from_buffer", {vb, I(260), I(source)});
  EXPECT_EQ(Size(vb), 300);
  EXPECT_EQ(Number(vb), 15);
  EXPECT_EQ(Native(vb).data[260], 1);
  EXPECT_EQ(Native(vb).data[299], 40);
}

TEST_F(VertexBufferTest, UpdateFromVertexBuffer) {
  const int32_t format = DrawFormat();
  const ztval source = FilledBuffer(format, 3);
  EXPECT_EQ(Thrown("vertex_update_buffer_from_vertex", {source, I(0), source}),
            "vertex_update_buffer_from_vertex: source and destination cannot be the same vertex buffer");
  const ztval fresh = NewBuffer(24 * 3);
  // Offsets count vertices here, not bytes: two vertices from source vertex 1 go to vertex 10. The
  // fresh buffer takes over the source's format and grows from 72 to 12 x 24 = 288 bytes, with the
  // ten vertices before the copy zeroed.
  CallWords("vertex_update_buffer_from_vertex", {fresh, I(10), source, I(1), I(2)});
  EXPECT_EQ(Native(fresh).contentFormat, format);
  EXPECT_EQ(Number(fresh), 12);
  EXPECT_EQ(Size(fresh), 24 * 12);
  float x = 0;
  std::memcpy(&x, Native(fresh).data.get() + 24 * 10, 4);
  EXPECT_EQ(x, 1.0f);
  for (int i = 0; i < 24 * 10; ++i) ASSERT_EQ(Native(fresh).data[i], 0) << i;
  // This buffer already has a format from its creation, so a source with another layout is
  // refused, where the fresh buffer simply adopted it.
  const ztval other = Keep(CallWords("vertex_create_buffer_from_buffer",
                                     {I(ByteBuffer(8)), I(Format({"vertex_format_add_position"}))}));
  EXPECT_EQ(Thrown("vertex_update_buffer_from_vertex", {other, I(0), source}),
            "vertex_update_buffer_from_vertex: source and destination vertex buffers must use the same vertex format");
  EXPECT_TRUE(Thrown("vertex_update_buffer_from_vertex", {fresh, I(-1), source}).has_value());
  CallWords("vertex_update_buffer_from_vertex", {fresh, I(0), source, I(5)});  // past the source: nothing
  EXPECT_EQ(Number(fresh), 12);
}

}  // namespace
}  // namespace zt::testing
