// The fixture the component record tests share: a recording sequence family and recording layer and room
// sinks behind archives written for each test. Included by component_records_test.cpp and
// component_record_writers_test.cpp.
#pragma once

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

// A named namespace with inline definitions: both files' tests run on one fixture class, as one suite.
namespace zt::component_records {

using testing::TestComponent;
using testing::Words;

// A sequence family for index resolution: "SEQN" records are [name].
class TestSequence : public ZTResourceImpl<TestSequence> {
 public:
  static constexpr const char* kTypeName = "ZTComponentTestSequence";
};
inline bool LoadSequence(WADFile& wad, int32_t offset, ZTResource* resource) {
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
inline Received& Got() {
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
inline bool ReadLayerChunk(WADFile& wad, int32_t payload) {
  // The element kinds' readers, registered as the room system registers its kinds.
  ComponentRegistry<LayerRecordSink&> layer_components;
  layer_components.RegisterComponentHandler("ZT.Resources.sequence", ReadSequenceComponent);
  layer_components.RegisterComponentHandler("ZT.Resources.particles", ReadParticlesComponent);
  layer_components.RegisterComponentHandler("ZT.Resources.text", ReadTextComponent);
  RecordingLayer layer;
  wad.ReadComponents(layer_components, payload, layer);
  return true;
}
inline bool ReadRoomChunk(WADFile& wad, int32_t payload) {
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

inline Words SequenceRecord(std::string name, int32_t index, int32_t x, int32_t y, uint32_t colour) {
  return {std::move(name), index, x, y, 2.0f, 0.5f, static_cast<int32_t>(colour), 30.0f, 1, 4.5f, 90.0f};
}

}  // namespace zt::component_records
