#include "archive/component_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "archive/component_test_wad.h"
#include "archive/load_fixture.h"
#include "archive/registries.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/vm.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {
using testing::TestComponent;
using testing::Words;

// A sequence family for index resolution: "SEQN" records are [name].
class TestSequence : public ZTResourceImpl<TestSequence> {
 public:
  static constexpr const char* kTypeName = "ZTComponentTestSequence";
};
bool LoadSequence(WADFile& wad, int32_t offset, ZTResource* resource) {
  wad.RegisterResource(wad.ReadStringRef(offset).text, resource);
  return true;
}

struct Received {
  std::vector<SequenceElementRecord> sequences;
  std::vector<ParticleElementRecord> particles;
  std::vector<TextElementRecord> texts;
  std::vector<RoomPhysicsRecord> physics;
  std::vector<std::vector<float>> worlds;  // pixels to metres, gravity x, gravity y
};
Received& Got() {
  static Received received;
  return received;
}

// Sinks that keep what the readers hand over.
class RecordingLayer : public LayerRecordSink {
 public:
  void AddSequenceElement(const SequenceElementRecord& e) override { Got().sequences.push_back(e); }
  void AddParticleElement(const ParticleElementRecord& e) override { Got().particles.push_back(e); }
  void AddTextElement(const TextElementRecord& e) override { Got().texts.push_back(e); }
};
class RecordingRoom : public RoomRecordSink {
 public:
  void SetRoomPhysics(const RoomPhysicsRecord& p) override { Got().physics.push_back(p); }
  void MakeRoomPhysicsWorld(float ptm, float gx, float gy) override { Got().worlds.push_back({ptm, gx, gy}); }
};

// Test chunks whose payload is one component list of a layer ("TLAY") or of a room ("TROM").
bool ReadLayerChunk(WADFile& wad, int32_t payload) {
  // The element kinds' readers, registered as the room system registers its kinds.
  ComponentRegistry<LayerRecordSink&> layer_components;
  layer_components.RegisterComponentHandler("ZT.Resources.sequence", ReadSequenceComponent);
  layer_components.RegisterComponentHandler("ZT.Resources.particles", ReadParticlesComponent);
  layer_components.RegisterComponentHandler("ZT.Resources.text", ReadTextComponent);
  RecordingLayer layer;
  wad.ReadComponents(layer_components, payload, layer);
  return true;
}
bool ReadRoomChunk(WADFile& wad, int32_t payload) {
  RecordingRoom room;
  wad.ReadComponents(RoomComponents(), payload, room);
  return true;
}

constexpr ArchiveRegistration kTestReaders[] = {
    ResourceChunk<TestSequence>("SEQN", LoadSequence),
    ChunkReader("TLAY", ReadLayerChunk),
    ChunkReader("TROM", ReadRoomChunk),
};

class ComponentRecordsTest : public testing::LoadFixture {
 protected:
  static void SetUpTestSuite() {
    static const bool registered = (RegisterArchiveReaders(kTestReaders), true);
    (void)registered;
  }
  void SetUp() override {
    LoadFixture::SetUp();
    Got() = Received();
  }
  // An archive of two SEQN records ("seq_a", "seq_b") and one test chunk of components.
  std::string Write(const char* chunk, const std::vector<TestComponent>& components) {
    const std::string path = Path("components.wad");
    WAD wad(path, false);
    wad.BeginChunk("SEQN");
    const std::vector<int64_t> slots = wad.WriteOffsetTable(2);
    for (size_t i = 0; i < 2; ++i) {
      wad.FillOffsetSlot(slots[i]);
      wad.WriteStringRef(i == 0 ? "seq_a" : "seq_b");
    }
    wad.BeginChunk(chunk);
    testing::WriteComponentList(wad, components);
    EXPECT_TRUE(wad.Finish());
    return path;
  }
  int32_t GlobalIndex(const char* name) { return LookupResourceGlobal(name)->index(); }
};

Words SequenceRecord(std::string name, int32_t index, int32_t x, int32_t y, uint32_t colour) {
  return {std::move(name), index, x, y, 2.0f, 0.5f, static_cast<int32_t>(colour), 30.0f, 1, 4.5f, 90.0f};
}

TEST_F(ComponentRecordsTest, SequenceElementsResolveTheirSequences) {
  const std::vector<Words> records = {
      SequenceRecord("first", 1, 10, -3, 0x80FF0000),
      SequenceRecord("none", -1, 0, 0, 0xFFFFFFFF),
      SequenceRecord("past the list", 2, 0, 0, 0),
  };
  ASSERT_TRUE(TryLoad(Write("TLAY", {{"ZT.Resources.sequence", {}, records}})));
  ASSERT_EQ(Got().sequences.size(), 3u);
  const SequenceElementRecord& e = Got().sequences[0];
  EXPECT_EQ(e.name, "first");
  EXPECT_EQ(e.sequence, GlobalIndex("seq_b"));
  EXPECT_EQ(e.x, 10.0f);
  EXPECT_EQ(e.y, -3.0f);
  EXPECT_EQ(e.x_scale, 2.0f);
  EXPECT_EQ(e.y_scale, 0.5f);
  EXPECT_EQ(e.blend, 0xFF0000u);
  EXPECT_EQ(e.alpha, 128.0f / 255.0f);
  EXPECT_EQ(e.playback_speed, 30.0f);
  EXPECT_EQ(e.speed_type, 1);
  EXPECT_EQ(e.head_position, 4.5f);
  EXPECT_EQ(e.angle, 90.0f);
  EXPECT_EQ(Got().sequences[1].sequence, -1);
  EXPECT_EQ(Got().sequences[1].alpha, 1.0f);
  EXPECT_EQ(Got().sequences[2].sequence, -1);
}

TEST_F(ComponentRecordsTest, TextAndParticleElements) {
  const Words text = {"label", 0, 7, 8, 1.5f, 2.5f, 45.0f, static_cast<int32_t>(0x80FF0000), 3.0f, 4.0f, 2,
                      "Hello", 1, 0.5f, 1.25f, 2.0f, 200.0f, 100.0f, 1, 3};
  const Words particles = {"sparks", 0, 1.5f, -2.5f, 3.0f, 4.0f, static_cast<int32_t>(0x80FF0000), 0.25f, 180.0f};
  ASSERT_TRUE(TryLoad(Write("TLAY", {{"ZT.Resources.text", {}, std::vector<Words>{text}},
                                     {"ZT.Resources.particles", {}, std::vector<Words>{particles}}})));
  ASSERT_EQ(Got().texts.size(), 1u);
  const TextElementRecord& t = Got().texts[0];
  EXPECT_EQ(t.name, "label");
  EXPECT_EQ(t.font, -1);  // no font family is registered for FONT
  EXPECT_EQ(t.x, 7.0f);
  EXPECT_EQ(t.y, 8.0f);
  EXPECT_EQ(t.angle, 45.0f);
  EXPECT_EQ(t.blend, 0xFF0000u);
  EXPECT_EQ(t.alpha, 128.0f / 255.0f);
  EXPECT_EQ(t.origin_kind, 2);
  EXPECT_EQ(t.text, "Hello");
  EXPECT_EQ(t.alignment, 1);
  EXPECT_EQ(t.line_spacing, 1.25f);
  EXPECT_EQ(t.frame_width, 200.0f);
  EXPECT_EQ(t.frame_height, 100.0f);
  EXPECT_TRUE(t.wrap);
  EXPECT_EQ(t.wrap_mode, 3);
  ASSERT_EQ(Got().particles.size(), 1u);
  const ParticleElementRecord& p = Got().particles[0];
  EXPECT_EQ(p.name, "sparks");
  EXPECT_EQ(p.particle_system, -1);
  EXPECT_EQ(p.x, 1.5f);
  EXPECT_EQ(p.y, -2.5f);
  EXPECT_EQ(p.blend, 0x80FF0000u);  // the whole word
  EXPECT_EQ(p.alpha, 0.25f);
  EXPECT_EQ(p.angle, 180.0f);
}

TEST_F(ComponentRecordsTest, RoomPhysicsMakesAWorldOnlyWhenAsked) {
  // Gravity stays as stored: 9.8 is not truncated to 9.
  const struct {
    const char* name;
    int32_t flag;
    float gx, gy;
  } rows[] = {
      {"world", 1, 9.8f, -0.5f},
      {"no world", 0, 9.8f, -0.5f},
      {"large", 1, 1e20f, -1e20f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Got() = Received();
    ASSERT_TRUE(TryLoad(Write("TROM", {{"ZT.Systems.physics", {row.flag, 0, 0, 0, 0, row.gx, row.gy, 0.1f}}})));
    ASSERT_EQ(Got().physics.size(), 1u);
    EXPECT_EQ(Got().physics[0].world, row.flag != 0);
    EXPECT_EQ(Got().physics[0].gravity_x, row.gx);
    EXPECT_EQ(Got().physics[0].gravity_y, row.gy);
    EXPECT_EQ(Got().physics[0].pixels_to_metres, 0.1f);
    if (row.flag) {
      EXPECT_THAT(Got().worlds, ::testing::ElementsAre(::testing::ElementsAre(0.1f, row.gx, row.gy)));
    } else {
      EXPECT_TRUE(Got().worlds.empty());
    }
  }
}

// A world whose scale is 0 or no number would put every body at infinity: the archive is refused with a line
// naming the scale. Without a world the scale is only recorded.
TEST_F(ComponentRecordsTest, RoomPhysicsWorldWithoutAPositiveScaleIsRefused) {
  const struct {
    const char* name;
    int32_t flag;
    float scale;
    const char* shown;
  } rows[] = {
      {"zero", 1, 0.0f, "of 0 "},
      {"negative", 1, -0.1f, "of -0.1 "},
      {"no number", 1, std::numeric_limits<float>::quiet_NaN(), "of nan "},
      {"infinite", 1, std::numeric_limits<float>::infinity(), "of inf "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Got() = Received();
    sink_->lines.clear();
    EXPECT_FALSE(TryLoad(Write("TROM", {{"ZT.Systems.physics", {row.flag, 0, 0, 0, 0, 0.0f, 10.0f, row.scale}}})));
    EXPECT_NE(LineWith(2, std::string("room physics world with a pixel to metre scale ") + row.shown), "");
    EXPECT_TRUE(Got().worlds.empty());
  }
  Got() = Received();
  ASSERT_TRUE(TryLoad(Write("TROM", {{"ZT.Systems.physics", {0, 0, 0, 0, 0, 0.0f, 10.0f, 0.0f}}})));
  ASSERT_EQ(Got().physics.size(), 1u);
  EXPECT_EQ(Got().physics[0].pixels_to_metres, 0.0f);
  EXPECT_TRUE(Got().worlds.empty());
}

// The room's physics writer, registered beside the reader, writes from a description what the reader reads.
TEST_F(ComponentRecordsTest, TheRoomPhysicsWriterWritesWhatTheReaderReads) {
  const ComponentWriter writer = RoomComponents().FindWriter("ZT.Systems.physics");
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
    wad.WriteInt32(4 + 4 + 4 + 32);  // count, one offset, the component's ID and its 32-byte payload
    wad.WriteInt32(1);
    wad.WriteInt32(static_cast<int32_t>(list + 12));
    wad.WriteStringRef("ZT.Systems.physics");
    EXPECT_TRUE(writer(description, wad));
    EXPECT_EQ(wad.position(), list + 12 + 4 + 32);
    EXPECT_TRUE(wad.Finish());
  }
  ASSERT_TRUE(TryLoad(path));
  ASSERT_EQ(Got().physics.size(), 1u);
  EXPECT_TRUE(Got().physics[0].world);
  EXPECT_EQ(Got().physics[0].gravity_x, 9.8f);
  EXPECT_EQ(Got().physics[0].gravity_y, -0.5f);
  EXPECT_EQ(Got().physics[0].pixels_to_metres, 0.1f);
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
  ScopedValueRoot keep(MakeObjectValue(layer));
  const std::vector<ztval> sequences = {element({{"name", text("first")}, {"index", MakeInt32Value(1)},
                                                 {"x", MakeRealValue(10.7)}, {"y", MakeInt32Value(-3)},
                                                 {"xScale", MakeRealValue(2)}, {"yScale", MakeRealValue(0.5)},
                                                 {"blend", MakeInt32Value(0xFF0000)}, {"alpha", MakeRealValue(3)},
                                                 {"animationFPS", MakeRealValue(30)},
                                                 {"animationSpeedType", MakeInt32Value(1)},
                                                 {"headPosition", MakeRealValue(4.5)},
                                                 {"rotation", MakeRealValue(90)}})};
  layer->SetOwnValue(InternName("sequences"), NewZTLArrayFromVector(sequences)->ToValue());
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
    int32_t size;
  } components[] = {{"ZT.Resources.sequence", WriteSequenceLayerComponent, SequenceComponentSize(1)},
                    {"ZT.Resources.particles", WriteParticlesLayerComponent, ParticlesComponentSize(1)},
                    {"ZT.Resources.text", WriteTextLayerComponent, TextComponentSize(1)}};
  const std::string path = Path("layer_writers.wad");
  {
    WAD wad(path, false);
    wad.BeginChunk("SEQN");
    const std::vector<int64_t> slots = wad.WriteOffsetTable(2);
    for (size_t i = 0; i < 2; ++i) {
      wad.FillOffsetSlot(slots[i]);
      wad.WriteStringRef(i == 0 ? "seq_a" : "seq_b");
    }
    wad.BeginChunk("TLAY");
    int32_t list_size = 4 + 4 * 3;
    for (const auto& c : components) list_size += 4 + c.size;
    wad.WriteInt32(list_size);
    wad.WriteInt32(3);
    for (const auto& c : components) wad.WritePointerTo(&c);
    for (const auto& c : components) {
      SCOPED_TRACE(c.id);
      wad.DefinePointerTarget(&c);
      wad.WriteStringRef(c.id);
      const int64_t start = wad.position();
      EXPECT_TRUE(c.write(layer, wad));
      EXPECT_EQ(wad.position() - start, c.size);
    }
    EXPECT_TRUE(wad.Finish());
  }
  ASSERT_TRUE(TryLoad(path));
  ASSERT_EQ(Got().sequences.size(), 1u);
  const SequenceElementRecord& s = Got().sequences[0];
  EXPECT_EQ(s.name, "first");
  EXPECT_EQ(s.sequence, GlobalIndex("seq_b"));
  EXPECT_EQ(s.x, 10.0f);  // stored as an int32
  EXPECT_EQ(s.y, -3.0f);
  EXPECT_EQ(s.x_scale, 2.0f);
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
  EXPECT_EQ(p.alpha, 0.25f);
  EXPECT_EQ(p.angle, 180.0f);
  ASSERT_EQ(Got().texts.size(), 1u);
  const TextElementRecord& t = Got().texts[0];
  EXPECT_EQ(t.name, "label");
  EXPECT_EQ(t.x, 7.0f);
  EXPECT_EQ(t.y, 8.0f);
  EXPECT_EQ(t.y_scale, 2.5f);
  EXPECT_EQ(t.angle, 45.0f);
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
  WAD wad(Path("refused.wad"), false);
  wad.BeginChunk("TLAY");
  try {
    WriteTextLayerComponent(layer, wad);
    ADD_FAILURE() << "no error";
  } catch (const ZTScriptException&) {
    EXPECT_THAT(testing::ThrownKindAndMessage(), ::testing::StartsWith("TypeError: type error"));
  }
}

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
    Got() = Received();
    sink_->lines.clear();
    const std::string path = Write("TLAY", {{"ZT.Resources.sequence", {},
                                             std::vector<Words>{SequenceRecord("a", 0, 0, 0, 0),
                                                                SequenceRecord("b", 0, 0, 0, 0)}}});
    std::vector<uint8_t> bytes = testing::ReadFile(path);
    const WadChunk chunk = testing::FindChunk(bytes, "TLAY");
    const int32_t base = row.from_chunk_end ? chunk.payload + chunk.size : (row.value < 0 ? chunk.payload : 0);
    testing::PutInt32(bytes, chunk.payload + row.at, base + row.value);
    testing::WriteFile(path, bytes);
    EXPECT_FALSE(TryLoad(path));
    EXPECT_NE(LineWith(2, row.line), "");
    EXPECT_NE(LineWith(2, "Handler failed to parse chunk with ID: TLAY"), "");
    EXPECT_TRUE(Got().sequences.empty());
  }
}

}  // namespace
}  // namespace zt
