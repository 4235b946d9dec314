// A system above rooms plugged in as a new subsystem plugs in: one set-up, run as the program runs a
// composition row, registers one layer element kind, read from the room record, and puts a RoomSystem in a
// slot (the layer effects' here: the element kind itself needs no slot, its class carries its behaviour). A
// room loaded from an archive makes, initialises, steps, draws and ends the kind's elements, and steps and
// draws through the system; the kinds' writers are found by their components.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/component_records.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "particles/particles.h"
#include "rooms/layer_element.h"
#include "rooms/room_drawing.h"
#include "rooms/room_system.h"
#include "rooms_test_support.h"
#include "script/binding.h"
#include "script/registry.h"
#include "sequences/sequences.h"

namespace zt {
namespace room_system_plugin_test {
namespace {

std::vector<std::string>* trace = nullptr;
void Note(const std::string& what) {
  if (trace != nullptr) trace->push_back(what);
}

// The kind's element: a marker with a number, noting what the room does with it.
class MarkerElement final : public CLayerElement {
 public:
  explicit MarkerElement(int32_t number) : CLayerElement(LayerElementKind::Undefined), number_(number) {}
  void RuntimeInit(CRoomZT*, CLayer*) override {
    initialised = true;
    Note("init " + std::to_string(number_));
  }
  void Update(float) override { Note("update " + std::to_string(number_)); }
  void Draw(const DrawRect&, CLayer* layer) override {
    Note("draw " + std::to_string(number_) + " on " + layer->name);
  }
  void RoomEnd(CRoomZT*) override { Note("end " + std::to_string(number_)); }
  // The room runs on a working copy of its layers.
  std::unique_ptr<CLayerElement> Clone() const override {
    auto copy = std::make_unique<MarkerElement>(number_);
    CopyCommonTo(*copy);
    return copy;
  }

 private:
  int32_t number_;
};

// "Test.Marker": a count, then one int32 number per marker.
bool ReadMarkers(WADFile& wad, int32_t position, CRoomZT* room, CLayer* layer) {
  const int32_t count = wad.Read<int32_t>(position);
  if (count < 0) return false;
  wad.CheckInChunk(position + 4, int64_t{count} * 4, "markers");
  for (int32_t i = 0; i < count; ++i) {
    const int32_t number = wad.Read<int32_t>(position + 4 + int64_t{i} * 4);
    AddLayerElement(room, layer, std::make_unique<MarkerElement>(number), false);
  }
  return true;
}

bool WriteMarkers(QXObjectBase*, WAD&) { return true; }

// The system's room hooks; it stands in the effects slot and draws the room it is given.
class MarkerSystem final : public RoomSystem {
 public:
  void OnRoomStart(CRoomZT*) override { Note("system start"); }
  void Step(CRoomZT*) override { Note("system step"); }
  void OnRoomEnd(CRoomZT*) override { Note("system end"); }
};
class DrawingSystem final : public RoomSystem {
 public:
  void Step(CRoomZT* room) override { DrawRoom(room); }
};

// The subsystem's set-up, as its public header declares it: everything it hangs on the room.
void SetUpMarkers() {
  InstallRoomSystem(RoomSystemId::LayerEffects, std::make_unique<MarkerSystem>());
  RegisterLayerElementKind({"Test.Marker", ReadMarkers, WriteMarkers});
}
// Its composition row: a registration step with the set-up and no builtins.
constexpr BuiltinFamily kMarkersSetUp = {"SetUpMarkers", FunctionLanguage::Script, SetUpMarkers, {}};

class RoomSystemPluginTest : public testing_support::RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    testing_support::RegisterRoomReadersOnce();
    RegisterBuiltinFamily(kMarkersSetUp);
    InstallRoomSystem(RoomSystemId::Drawing, std::make_unique<DrawingSystem>());
    trace = &log_;
    path_ = ::testing::TempDir() + "room_system_plugin_" + std::to_string(::getpid()) + ".wad";
  }
  void TearDown() override {
    trace = nullptr;
    std::remove(path_.c_str());
    RoomsTest::TearDown();
  }
  // One room of 100 x 100 with one layer of no payload kind, whose component list holds a marker component
  // (and one of a system this build lacks, which is passed over).
  bool LoadRoomWithMarkers(const std::vector<int32_t>& numbers) {
    {
      WAD wad(path_, false);
      wad.BeginChunk("ROOM");
      const std::vector<int64_t> slots = wad.WriteOffsetTable(1);
      wad.AlignTo(4);
      wad.FillOffsetSlot(slots[0]);
      wad.WriteStringRef("rm_markers");
      for (int32_t v : {-1, 100, 100, 0, 0, 1, 0}) wad.WriteInt32(v);
      wad.WriteInt32(0);  // views
      wad.WriteInt32(0);  // instances
      wad.WriteInt32(1);  // layers
      wad.WriteInt32(0);  // the reader follows the running position
      wad.WriteStringRef("markers");
      for (int32_t v : {7, 0, 0, 0, 0, 0, 0, 0, 1}) wad.WriteInt32(v);  // id 7, no payload kind
      // The layer's components: size, count, the offsets, then each component's ID and data.
      const int32_t size = 4 + 2 * 4 + 4 + 4 + 4 * static_cast<int32_t>(numbers.size()) + 4 + 4;
      wad.WriteInt32(size);
      const std::vector<int64_t> components = wad.WriteOffsetTable(2);
      wad.FillOffsetSlot(components[0]);
      wad.WriteStringRef("Test.Marker");
      wad.WriteInt32(static_cast<int32_t>(numbers.size()));
      for (int32_t n : numbers) wad.WriteInt32(n);
      wad.FillOffsetSlot(components[1]);
      wad.WriteStringRef("Test.Absent");
      wad.WriteInt32(0);
      wad.WriteInt32(4);  // the room's component block
      wad.WriteInt32(0);
      wad.WriteStringTable();
      EXPECT_TRUE(wad.Finish()) << wad.error();
    }
    return WADLoader::TryLoadAll(std::vector<std::string>{path_}, ::testing::TempDir());
  }
  std::string path_;
};

TEST_F(RoomSystemPluginTest, ARoomMakesStepsDrawsAndEndsTheKindsElementsAndCallsTheSystem) {
  ASSERT_TRUE(LoadRoomWithMarkers({3, 5}));
  CRoomZT* room = GetRoom(0);
  ASSERT_NE(room, nullptr);
  CLayer* layer = CLayerManager::GetLayerFromID(room, 7);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->element_count, 2);
  EXPECT_TRUE(log_.empty());  // read, not yet initialised
  CRoomZT* next = NewRoom();

  // The systems hear of the room start as its instances are made, before the layers' elements start.
  EnterRoom(room, false);
  EXPECT_EQ(log_, (std::vector<std::string>{"system start", "init 3", "init 5"}));
  log_.clear();
  RoomStepHook();
  EXPECT_EQ(log_, (std::vector<std::string>{"system step", "update 3", "update 5", "draw 3 on markers",
                                             "draw 5 on markers"}));
  log_.clear();
  RoomGoto(next->index());
  RoomStepHook();
  // The system hears of the room end when the runtime's instances are cleared, the elements as the layers end,
  // the system again when the working copy is discarded; then the next room starts.
  EXPECT_EQ(log_, (std::vector<std::string>{"system end", "end 3", "end 5", "system end", "system start"}));
}

// A kind's writer is found by its component, beside the writers of the kinds of rooms and of the sequence
// and particle systems, which their own set-ups register.
TEST_F(RoomSystemPluginTest, AKindsWriterIsFoundByItsComponent) {
  SetUpSequences();
  SetUpParticles();
  EXPECT_EQ(FindLayerElementWriter("Test.Marker"), WriteMarkers);
  EXPECT_EQ(FindLayerElementWriter("Test.Absent"), nullptr);
  EXPECT_EQ(FindLayerElementWriter("ZT.Resources.sequence"), WriteSequenceLayerComponent);
  EXPECT_EQ(FindLayerElementWriter("ZT.Resources.particles"), WriteParticlesLayerComponent);
  EXPECT_EQ(FindLayerElementWriter("ZT.Resources.text"), WriteTextLayerComponent);
}

}  // namespace
}  // namespace room_system_plugin_test
}  // namespace zt
