// The component record writers against the readers: room physics and every layer element kind written and
// read back, and element records outside their chunk refused unread.
#include "component_records_fixture.h"

namespace zt {
namespace {

using namespace component_records;

// The test writes the component list framing by hand because the writer under test emits nothing
// but the component's payload.
TEST_F(ComponentRecordsTest, TheRoomPhysicsWriterWritesWhatTheReaderReads) {
  const ComponentWriter writer = RoomComponents().FindWriter("ZT.Systems.physics");
  // Fatal, since the pointer is called further down.
  ASSERT_NE(writer, nullptr);
  QXObjectBase* description = NewPlainObject();
  ScopedValueRoot keep(MakeObjectValue(description));
  const std::pair<const char*, ztval> fields[] = {{"physicsWorld", MakeBoolValue(true)},
                                                  {"physicsWorldGravityX", MakeRealValue(9.8)},
                                                  {"physicsWorldGravityY", MakeRealValue(-0.5)},
                                                  {"physicsWorldPixToMetres", MakeRealValue(0.1)}};
  for (const auto& [key, value] : fields) description->SetOwnValue(InternName(key), value);
  const std::string path = Path("room_physics.wad");
  {
    WAD wad(path, false);
    wad.BeginChunk("TROM");
    const int64_t list = wad.position();
    // The size word does not count itself: 4 + 4 + 4 + 32 = 44 bytes follow it.
    wad.WriteInt32(4 + 4 + 4 + 32);  // count, one offset, the component's ID and its 32-byte payload
    wad.WriteInt32(1);
    // Offsets are absolute file positions. The size word sits at list, the count at list + 4 and
    // this offset at list + 8, so the component starts at list + 12.
    wad.WriteInt32(static_cast<int32_t>(list + 12));
    wad.WriteStringRef("ZT.Systems.physics");
    EXPECT_TRUE(writer(description, wad));
    // The ID reference takes 4 bytes and the writer must add exactly 32: a flag word, four more
    // words, two gravities and the scale. Any other length would contradict the size word written
    // above.
    EXPECT_EQ(wad.position(), list + 12 + 4 + 32);
    EXPECT_TRUE(wad.Finish());
  }
  ASSERT_TRUE(TryLoad(path));
  ASSERT_EQ(Got().physics.size(), 1u);
  EXPECT_TRUE(Got().physics[0].world);
  // The description holds doubles and the record holds floats, so the expected values need the f
  // suffix: 9.8f and 9.8 are not equal.
  EXPECT_EQ(Got().physics[0].gravity_x, 9.8f);
  EXPECT_EQ(Got().physics[0].gravity_y, -0.5f);
  EXPECT_EQ(Got().physics[0].pixels_to_metres, 0.1f);
  // The reader asks the room for a world because physicsWorld was true; recording the settings
  // alone would leave this list empty.
  EXPECT_EQ(Got().worlds.size(), 1u);
}

// The layer components' writers write from a layer description what their readers read back; the layer's
// array property must be an array.
TEST_F(ComponentRecordsTest, TheLayerElementWritersWriteWhatTheReadersRead) {
  auto element = [](std::initializer_list<std::pair<const char*, ztval>> fields) {
    QXObjectBase* e = NewPlainObject();
    for (const auto& [key, value] : fields) e->SetOwnValue(InternName(key), value);
    return MakeObjectValue(e);
  };
  auto text = [](const char* t) { return MakeStringValue(QXString::FromCString(t)); };
  QXObjectBase* layer = NewPlainObject();
  // One root is enough for the arrays set on the layer below, which stay reachable through it.
  ScopedValueRoot keep(MakeObjectValue(layer));
  // Values are picked to show conversions: index 1 must resolve to the second SEQN record, x has a
  // fraction to lose, and alpha 3 lies above the range a colour byte can hold.
  const std::vector<ztval> sequences = {element({{"name", text("first")}, {"index", MakeInt32Value(1)},
                                                 {"x", MakeRealValue(10.7)}, {"y", MakeInt32Value(-3)},
                                                 {"xScale", MakeRealValue(2)}, {"yScale", MakeRealValue(0.5)},
                                                 {"blend", MakeInt32Value(0xFF0000)}, {"alpha", MakeRealValue(3)},
                                                 {"animationFPS", MakeRealValue(30)},
                                                 {"animationSpeedType", MakeInt32Value(1)},
                                                 {"headPosition", MakeRealValue(4.5)},
                                                 {"rotation", MakeRealValue(90)}})};
  layer->SetOwnValue(InternName("sequences"), NewZTLArrayFromVector(sequences)->ToValue());
  // This kind uses its own property names, scaleX, scaleY and colour, where the other two use
  // xScale, yScale and blend. The cast keeps the bits of a colour that is too large for a positive
  // int32.
  const std::vector<ztval> particles = {element({{"name", text("sparks")}, {"index", MakeInt32Value(-1)},
                                                 {"x", MakeRealValue(1.5)}, {"y", MakeRealValue(-2.5)},
                                                 {"scaleX", MakeRealValue(3)}, {"scaleY", MakeRealValue(4)},
                                                 {"colour", MakeInt32Value(static_cast<int32_t>(0x80FF0000))},
                                                 {"alpha", MakeRealValue(0.25)}, {"rotation", MakeRealValue(180)}})};
  layer->SetOwnValue(InternName("particleSystems"), NewZTLArrayFromVector(particles)->ToValue());
  const std::vector<ztval> texts = {element(
      {{"name", text("label")}, {"index", MakeInt32Value(-1)}, {"x", MakeInt32Value(7)}, {"y", MakeInt32Value(8)},
       {"xScale", MakeRealValue(1.5)}, {"yScale", MakeRealValue(2.5)}, {"rotation", MakeRealValue(45)},
       {"blend", MakeInt32Value(0xFF0000)}, {"alpha", MakeRealValue(0.5)}, {"xOrigin", MakeRealValue(3)},
       {"yOrigin", MakeRealValue(4)}, {"origin", MakeInt32Value(2)}, {"text", text("Hello")},
       {"alignment", MakeInt32Value(1)}, {"charSpacing", MakeRealValue(0.5)}, {"lineSpacing", MakeRealValue(1.25)},
       {"paragraphSpacing", MakeRealValue(2)}, {"frameW", MakeRealValue(200)}, {"frameH", MakeRealValue(100)},
       {"wrap", MakeBoolValue(true)}, {"wrapMode", MakeInt32Value(3)}})};
  layer->SetOwnValue(InternName("texts"), NewZTLArrayFromVector(texts)->ToValue());

  const struct {
    const char* id;
    bool (*write)(QXObjectBase*, WAD&);
    // Bytes after the ID reference for a table of one element.
    int32_t size;
  } components[] = {{"ZT.Resources.sequence", WriteSequenceLayerComponent, SequenceComponentSize(1)},
                    {"ZT.Resources.particles", WriteParticlesLayerComponent, ParticlesComponentSize(1)},
                    {"ZT.Resources.text", WriteTextLayerComponent, TextComponentSize(1)}};
  const std::string path = Path("layer_writers.wad");
  {
    WAD wad(path, false);
    wad.BeginChunk("SEQN");
    // Two named records give the element's index something to resolve to. Each slot is filled just
    // before its record is written, so it points at that record.
    const std::vector<int64_t> slots = wad.WriteOffsetTable(2);
    for (size_t i = 0; i < 2; ++i) {
      wad.FillOffsetSlot(slots[i]);
      wad.WriteStringRef(i == 0 ? "seq_a" : "seq_b");
    }
    wad.BeginChunk("TLAY");
    // Count word plus three offsets, 16 bytes; the loop adds each component's 4-byte ID reference
    // and its payload. The size word itself is left out.
    int32_t list_size = 4 + 4 * 3;
    for (const auto& c : components) list_size += 4 + c.size;
    wad.WriteInt32(list_size);
    wad.WriteInt32(3);
    // The entry's address is the key that ties this forward pointer to its DefinePointerTarget
    // call below. Both loops must therefore iterate by reference; a copy would have another
    // address and the pointer would not match its target.
    for (const auto& c : components) wad.WritePointerTo(&c);
    for (const auto& c : components) {
      SCOPED_TRACE(c.id);
      wad.DefinePointerTarget(&c);
      wad.WriteStringRef(c.id);
      // Taken after the ID reference, so the difference covers the writer's own output alone.
      const int64_t start = wad.position();
      // Each writer gets the whole layer and picks its own array property from it.
      EXPECT_TRUE(c.write(layer, wad));
      EXPECT_EQ(wad.position() - start, c.size);
    }
    EXPECT_TRUE(wad.Finish());
  }
  ASSERT_TRUE(TryLoad(path));
  ASSERT_EQ(Got().sequences.size(), 1u);
  const SequenceElementRecord& s = Got().sequences[0];
  EXPECT_EQ(s.name, "first");
  // The record carries the global resource index, not the archive position 1 that was written, so
  // the expected value is looked up by name.
  EXPECT_EQ(s.sequence, GlobalIndex("seq_b"));
  EXPECT_EQ(s.x, 10.0f);  // stored as an int32
  EXPECT_EQ(s.y, -3.0f);
  EXPECT_EQ(s.x_scale, 2.0f);
  // The colour word also carries alpha in its top byte, 0xFFFF0000 here; the reader splits the two
  // apart again.
  EXPECT_EQ(s.blend, 0xFF0000u);
  EXPECT_EQ(s.alpha, 1.0f);  // alpha x 255 is held at 255
  EXPECT_EQ(s.playback_speed, 30.0f);
  EXPECT_EQ(s.speed_type, 1);
  EXPECT_EQ(s.head_position, 4.5f);
  EXPECT_EQ(s.angle, 90.0f);
  ASSERT_EQ(Got().particles.size(), 1u);
  const ParticleElementRecord& p = Got().particles[0];
  EXPECT_EQ(p.name, "sparks");
  EXPECT_EQ(p.x, 1.5f);
  EXPECT_EQ(p.y, -2.5f);
  EXPECT_EQ(p.x_scale, 3.0f);
  EXPECT_EQ(p.y_scale, 4.0f);
  EXPECT_EQ(p.blend, 0x80FF0000u);
  // Alpha has its own float in this kind, so 0.25 returns exactly. Packed into a byte it would
  // become 63 / 255.
  EXPECT_EQ(p.alpha, 0.25f);
  EXPECT_EQ(p.angle, 180.0f);
  ASSERT_EQ(Got().texts.size(), 1u);
  const TextElementRecord& t = Got().texts[0];
  EXPECT_EQ(t.name, "label");
  EXPECT_EQ(t.x, 7.0f);
  EXPECT_EQ(t.y, 8.0f);
  EXPECT_EQ(t.y_scale, 2.5f);
  EXPECT_EQ(t.angle, 45.0f);
  // 0.5 x 255 = 127.5 is cut to 127, so the value read back is slightly below 0.5.
  EXPECT_EQ(t.alpha, 127.0f / 255.0f);
  EXPECT_EQ(t.origin_x, 3.0f);
  EXPECT_EQ(t.origin_kind, 2);
  EXPECT_EQ(t.text, "Hello");
  EXPECT_EQ(t.alignment, 1);
  EXPECT_EQ(t.char_spacing, 0.5f);
  EXPECT_EQ(t.paragraph_spacing, 2.0f);
  EXPECT_EQ(t.frame_height, 100.0f);
  EXPECT_TRUE(t.wrap);
  EXPECT_EQ(t.wrap_mode, 3);

  // A list property that is not an array.
  layer->SetOwnValue(InternName("texts"), MakeInt32Value(3));
  // A separate writer that is neither finished nor loaded; the throw is all that matters here.
  WAD wad(Path("refused.wad"), false);
  wad.BeginChunk("TLAY");
  try {
    WriteTextLayerComponent(layer, wad);
    ADD_FAILURE() << "no error";
  } catch (const ZTScriptException&) {
    EXPECT_THAT(testing::ThrownKindAndMessage(), ::testing::StartsWith("TypeError: type error"));
  }
}

// Each row writes a valid archive, overwrites one word of it on disk and loads the result, so the
// refusal can come from that word alone.
TEST_F(ComponentRecordsTest, ElementRecordsOutsideTheChunkAreRefusedUnread) {
  // Layout of the TLAY payload: list size, count 1, the component's offset (payload + 12), then the
  // component: ID reference, the table's count (payload + 16) and its entries (payload + 20 ...).
  const struct {
    const char* name;
    int64_t at;            // from the payload
    int32_t value;         // absolute when `from_chunk_end` is false
    bool from_chunk_end;   // value counts from the chunk's end
    const char* line;
  } rows[] = {
      {"entry before the chunk", 20, -8, false, "sequence element record lies outside its chunk"},
      {"record running past the end", 24, -20, true, "sequence element record lies outside its chunk"},
      {"count past the chunk", 16, 64, false, "sequence element table lies outside its chunk"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The received records are static and the log lines accumulate, so both are cleared; otherwise
    // an earlier row could satisfy or spoil this row's checks.
    Got() = Received();
    sink_->lines.clear();
    const std::string path = Write("TLAY", {{"ZT.Resources.sequence", {},
                                             std::vector<Words>{SequenceRecord("a", 0, 0, 0, 0),
                                                                SequenceRecord("b", 0, 0, 0, 0)}}});
    std::vector<uint8_t> bytes = testing::ReadFile(path);
    const WadChunk chunk = testing::FindChunk(bytes, "TLAY");
    // Three bases. From the chunk's end, -20 leaves 20 bytes for a 44-byte record, which starts
    // inside and runs out. Another negative value counts from the payload, so -8 lands before it.
    // A value of 0 or more is stored as it is: a count of 64 needs entries up to payload + 276,
    // far past two entries and two records.
    const int32_t base = row.from_chunk_end ? chunk.payload + chunk.size : (row.value < 0 ? chunk.payload : 0);
    // The chunk's size stays untouched, so the chunk is still found and its handler runs.
    testing::PutInt32(bytes, chunk.payload + row.at, base + row.value);
    testing::WriteFile(path, bytes);
    EXPECT_FALSE(TryLoad(path));
    EXPECT_NE(LineWith(2, row.line), "");
    EXPECT_NE(LineWith(2, "Handler failed to parse chunk with ID: TLAY"), "");
    // In the second row the first entry is still good, yet its record must not arrive either: the
    // table is checked as a whole before elements are handed over.
    EXPECT_TRUE(Got().sequences.empty());
  }
}

}  // namespace
}  // namespace zt
