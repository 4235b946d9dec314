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
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "script/vm.h"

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

float Bits(uint32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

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
  const struct {
    const char* name;
    int32_t flag;
    float gx, gy;
    int32_t stored_x, stored_y;
  } rows[] = {
      {"world", 1, 9.8f, -0.5f, 9, 0},
      {"no world", 0, 9.8f, -0.5f, 9, 0},
      {"saturated", 1, 1e20f, -1e20f, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()},
      {"not a number", 1, Bits(0x7FC00000), -3.9f, 0, -3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Got() = Received();
    ASSERT_TRUE(TryLoad(Write("TROM", {{"ZT.Systems.physics", {row.flag, 0, 0, 0, 0, row.gx, row.gy, 0.1f}}})));
    ASSERT_EQ(Got().physics.size(), 1u);
    EXPECT_EQ(Got().physics[0].world, row.flag != 0);
    EXPECT_EQ(Got().physics[0].gravity_x, row.stored_x);
    EXPECT_EQ(Got().physics[0].gravity_y, row.stored_y);
    EXPECT_EQ(Got().physics[0].pixels_to_metres, 0.1f);
    if (row.flag) {
      EXPECT_THAT(Got().worlds, ::testing::ElementsAre(::testing::ElementsAre(
                                    0.1f, static_cast<float>(row.stored_x), static_cast<float>(row.stored_y))));
    } else {
      EXPECT_TRUE(Got().worlds.empty());
    }
    }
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
  EXPECT_EQ(Got().physics[0].gravity_x, 9);
  EXPECT_EQ(Got().physics[0].gravity_y, 0);
  EXPECT_EQ(Got().physics[0].pixels_to_metres, 0.1f);
  EXPECT_EQ(Got().worlds.size(), 1u);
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
