// ROOM and PRJT records written by ztpack's writers or by hand, read back through the archive loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "archive/wad_writer.h"
#include "rooms_test_support.h"
#include "ztpack/records.h"

namespace zt {
namespace {

class RoomRecordTest : public testing_support::RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    UseArchiveScripts();
    // The objects fixture has registered the archive's and the objects' own readers.
    testing_support::RegisterRoomReadersOnce();
    path_ = ::testing::TempDir() + "room_record_" + std::to_string(::getpid()) + ".wad";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    RoomsTest::TearDown();
  }
  void Write(const std::function<void(WAD&)>& write) {
    WAD wad(path_, false);
    write(wad);
    wad.WriteStringTable();
    EXPECT_TRUE(wad.Finish()) << wad.error();
  }
  bool LoadWritten() { return WADLoader::TryLoadAll(std::vector<std::string>{path_}, ::testing::TempDir()); }
  bool Load(const std::function<void(WAD&)>& write) {
    Write(write);
    return LoadWritten();
  }
  static CRoomZT* Room(int32_t index) { return GetRoom(index); }
  static std::vector<std::string> LayerNames(CRoomZT* room) {
    std::vector<std::string> names;
    for (CLayer* l = room->first_layer; l != nullptr; l = l->next) names.push_back(l->name);
    return names;
  }
  std::string path_;
};

TEST_F(RoomRecordTest, PackedRoomAndProjectReadBack) {
  ObjectRecord object;
  object.name = "obj";
  RoomRecord room;
  room.name = "rm";
  room.width = 300;
  room.height = 200;
  room.persistent = true;
  room.views.resize(2);
  room.views[1] = {true, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0};
  for (int32_t k = 0; k < 3; ++k) {
    RoomInstance i;
    i.name = k == 1 ? "b" : "a";  // two definitions named "a": the later one's id wins
    i.object = 0;
    i.id = 100001 + k;
    i.x = 10 * k;
    room.instances.push_back(i);
  }
  RoomLayer background;
  background.name = "Back";
  background.id = 7;
  background.type = LayerType::Background;
  background.depth = 100;
  RoomLayer instances;
  instances.name = "Inst";
  instances.id = 3;
  instances.depth = 0;
  instances.instance_ids = {100001, 100002, 100003};
  room.layers = {background, instances};
  ProjectRecord project;
  project.name = "proj";
  project.first_room = 0;
  project.width = 1024;
  project.height = 768;
  project.last_instance_id = 100010;
  project.room_order = {0, 5};
  ASSERT_TRUE(Load([&](WAD& wad) {
    WriteProjectChunk(wad, project);
    WriteObjectChunk(wad, std::vector<ObjectRecord>{object});
    WriteRoomChunk(wad, std::vector<RoomRecord>{room});
  }));
  CRoomZT* r = Room(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name(), "rm");
  EXPECT_EQ(r->width, 300);
  EXPECT_EQ(r->height, 200);
  EXPECT_TRUE(r->persistent);
  const RoomView& v = r->views[1];
  EXPECT_TRUE(v.visible);
  EXPECT_EQ(v.view_w, 3.0f);
  EXPECT_EQ(v.port_h, 8);
  EXPECT_EQ(v.vspeed, 12);
  EXPECT_EQ(v.follow.kind, 0);
  EXPECT_EQ(v.follow.value, 0);  // object 0
  EXPECT_EQ(r->views[2].camera_id, -1);
  ASSERT_EQ(r->instance_definitions.size(), 3u);
  EXPECT_EQ(r->instance_definitions[2].x, 20);
  EXPECT_EQ(r->instance_definitions[2].object_index, 0);
  EXPECT_EQ(ValueToReal(GetGlobalObject()->GetOwnValue(InternName("a"))), 100003.0);
  EXPECT_EQ(ValueToReal(GetGlobalObject()->GetOwnValue(InternName("b"))), 100002.0);
  EXPECT_EQ(LayerNames(r), (std::vector<std::string>{"Inst", "Back"}));
  CLayer* back = CLayerManager::GetLayerFromID(r, 7);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->first_element, nullptr);
  EXPECT_EQ(back->first_element->kind, LayerElementKind::Background);
  EXPECT_EQ(back->first_element->id, 0);  // the first element read gets id 0
  EXPECT_EQ(CLayerManager::GetLayerFromID(r, 3)->element_count, 3);
  EXPECT_EQ(CLayerManager::GetInstanceLayerID(r, 100002), 3);

  const ProjectInfo& p = GetProjectInfo();
  EXPECT_EQ(p.name, "proj");
  EXPECT_EQ(p.first_room, 0);
  EXPECT_EQ(p.game_width, 1024);
  EXPECT_EQ(r->AddInstanceDefinition(1, 2, 0), 100011);  // the counter starts at the record's last id
}

// A room's layers and elements in list order, each element with the kind, id and instance id it has and
// whether the room's maps find it.
std::string LayersAndElements(const CRoomZT* room) {
  std::string text;
  for (const CLayer* l = room->first_layer; l != nullptr; l = l->next) {
    text += l->name + "#" + std::to_string(l->id) + "(" + std::to_string(l->element_count) + "):";
    for (const CLayerElement* e = l->first_element; e != nullptr; e = e->next) {
      text += " k" + std::to_string(static_cast<int>(e->kind)) + "#" + std::to_string(e->id);
      if (e->kind == LayerElementKind::Instance) {
        const int32_t inst_id = static_cast<const CLayerInstanceElement*>(e)->inst_id;
        const CLayerElement* const* listed = room->instance_element_map.Get(inst_id);
        text += "/" + std::to_string(inst_id) + (listed != nullptr && *listed == e ? "" : "(not listed)");
      }
      const CLayerElement* const* found = room->element_map.Get(e->id);
      if (found == nullptr || *found != e) text += "(not in the element map)";
    }
    text += "\n";
  }
  return text + "elements " + std::to_string(room->element_map.count()) + ", instance elements " +
         std::to_string(room->instance_element_map.count());
}

// The room as loaded hands its instance elements to its working copy and shares its definitions with it;
// read again, it shows what it showed before, and the copy equals what copying gives.
TEST_F(RoomRecordTest, TheRoomAsLoadedHandsItsInstanceElementsToItsCopyAndReadsThemAgain) {
  ObjectRecord object;
  object.name = "obj";
  RoomRecord room;
  room.name = "rm";
  for (int32_t k = 0; k < 5; ++k) {
    RoomInstance i;
    i.name = "inst" + std::to_string(k);
    i.object = 0;
    i.id = 100001 + k;
    room.instances.push_back(i);
  }
  RoomLayer background;
  background.name = "Back";
  background.id = 1;
  background.type = LayerType::Background;
  background.depth = 100;
  RoomLayer first;
  first.name = "First";
  first.id = 2;
  first.instance_ids = {100001, 100002, 100003};
  RoomLayer assets;
  assets.name = "Assets";
  assets.id = 3;
  assets.type = LayerType::Assets;
  assets.depth = -5;
  assets.tiles.resize(2);
  assets.texts.resize(1);
  assets.texts[0].text = "hello";
  RoomLayer second;
  second.name = "Second";
  second.id = 4;
  second.depth = 0;
  second.instance_ids = {100004, 100005};
  room.layers = {background, first, assets, second};
  ASSERT_TRUE(Load([&](WAD& wad) {
    WriteObjectChunk(wad, std::vector<ObjectRecord>{object});
    WriteRoomChunk(wad, std::vector<RoomRecord>{room});
  }));
  CRoomZT* r = Room(0);
  ASSERT_NE(r, nullptr);
  const std::string as_loaded = LayersAndElements(r);
  const std::vector<InstanceDefinition> definitions = r->instance_definitions;
  ASSERT_EQ(definitions.size(), 5u);

  r->EnsureWorkingCopy();
  CRoomZT* copy = r->working_copy.get();
  // The room as loaded keeps no instance element and no map entry for one; the copy shares its definitions.
  EXPECT_EQ(CLayerManager::GetLayerFromID(r, 2)->element_count, 0);
  EXPECT_EQ(CLayerManager::GetLayerFromID(r, 4)->element_count, 0);
  EXPECT_EQ(r->instance_element_map.count(), 0u);
  EXPECT_EQ(r->element_map.count(), 4u);  // the background, two tiles and the text
  EXPECT_EQ(&static_cast<const std::vector<InstanceDefinition>&>(copy->instance_definitions),
            &static_cast<const std::vector<InstanceDefinition>&>(r->instance_definitions));

  // Copying from the room as loaded reads its elements again: the room shows what it showed at load, and
  // the working copy equals the copy made by copying.
  CRoomZTImpl copied;
  CRoomZT::CopyContent(&copied, r);
  EXPECT_EQ(LayersAndElements(r), as_loaded);
  EXPECT_EQ(LayersAndElements(copy), LayersAndElements(&copied));
  EXPECT_NE(LayersAndElements(copy), as_loaded);  // the copy lists instance elements in record order

  // A change of the copy's definitions is the copy's own; the room as loaded keeps the record's.
  copy->AddInstanceDefinition(1, 2, 0);
  ASSERT_EQ(copy->instance_definitions.size(), 6u);
  ASSERT_EQ(r->instance_definitions.size(), 5u);
  for (size_t i = 0; i < definitions.size(); ++i) {
    EXPECT_EQ(r->instance_definitions[i].id, definitions[i].id);
    EXPECT_EQ(copy->instance_definitions[i].id, definitions[i].id);
    EXPECT_EQ(r->instance_definitions[i].name_key, definitions[i].name_key);
  }

  // Discarded and made again (the room left and entered afresh), the copy is the same as the first one.
  const std::string first_copy = LayersAndElements(copy);
  r->working_copy.reset();
  r->EnsureWorkingCopy();
  EXPECT_EQ(LayersAndElements(r->working_copy.get()), first_copy);
  EXPECT_EQ(r->working_copy->instance_definitions.size(), 5u);
  EXPECT_EQ(CLayerManager::GetLayerFromID(r, 2)->element_count, 0);
  // A room cleared by a script keeps no definitions, whether its copy was made or not.
  r->ClearInstanceDefinitions();
  r->working_copy.reset();
  r->EnsureWorkingCopy();
  EXPECT_TRUE(r->working_copy->instance_definitions.empty());
  EXPECT_EQ(LayersAndElements(r->working_copy.get()), first_copy);
}

// A room's instance records are read once into its definitions, and the whole memory pages they fill are
// given back when the load ends. What was read from them stays: definitions, names and their globals, and the
// instance layer read again from the archive, including a name whose text lies among those records.
TEST_F(RoomRecordTest, InstanceRecordsGivenBackLeaveDefinitionsNamesAndLayersWhole) {
  constexpr int32_t kCount = 600;       // 33,600 bytes of records: several whole pages
  constexpr int32_t kMarkX = 0x5EED0000;  // instance k has x = kMarkX + k, found in the file below
  ObjectRecord object;
  object.name = "obj";
  RoomRecord room;
  room.name = "rm";
  RoomLayer layer;
  layer.name = "Inst";
  layer.id = 2;
  for (int32_t k = 0; k < kCount; ++k) {
    RoomInstance i;
    i.name = "placed_" + std::to_string(k);
    i.object = 0;
    i.id = 100001 + k;
    i.x = kMarkX + k;
    i.y = 3 * k;
    room.instances.push_back(i);
    layer.instance_ids.push_back(i.id);
  }
  room.layers = {layer};
  Write([&](WAD& wad) {
    WriteObjectChunk(wad, std::vector<ObjectRecord>{object});
    WriteRoomChunk(wad, std::vector<RoomRecord>{room});
  });
  std::vector<uint8_t> file;
  {
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int c; (c = std::fgetc(f)) != EOF;) file.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  const auto record_of = [&](int32_t k) -> int32_t {
    const int32_t x = kMarkX + k;
    for (size_t at = 0; at + 4 <= file.size(); ++at) {
      if (std::memcmp(file.data() + at, &x, 4) == 0) return static_cast<int32_t>(at) - 4;  // x follows the name
    }
    ADD_FAILURE() << "no record " << k;
    return 0;
  };
  // Instance 0's name becomes the string record "inner", written over the tail of instance 300's record
  // (creation code onwards), in the middle of the records.
  const int32_t inner = record_of(300) + 24;
  const int32_t inner_length = 5;
  std::memcpy(file.data() + inner, &inner_length, 4);
  std::memcpy(file.data() + inner + 4, "inner", 6);
  std::memcpy(file.data() + record_of(0), &inner, 4);
  {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
  }
  ASSERT_TRUE(LoadWritten());
  CRoomZT* r = Room(0);
  ASSERT_NE(r, nullptr);

  // The pages were given back: a record in the middle reads as zeros now.
  const std::span<const uint8_t> image = r->record_image.bytes();
  ASSERT_EQ(image.size(), file.size());
  const int32_t middle = record_of(200);
  EXPECT_TRUE(std::all_of(image.begin() + middle, image.begin() + middle + 52, [](uint8_t b) { return b == 0; }));

  ASSERT_EQ(r->instance_definitions.size(), static_cast<size_t>(kCount));
  for (int32_t k = 0; k < kCount; ++k) {
    SCOPED_TRACE(k);
    const InstanceDefinition& d = r->instance_definitions[static_cast<size_t>(k)];
    EXPECT_EQ(d.x, kMarkX + k);
    EXPECT_EQ(d.y, 3 * k);
    EXPECT_EQ(d.id, 100001 + k);
    EXPECT_EQ(d.object_index, 0);
    const std::string name = k == 0 ? "inner" : "placed_" + std::to_string(k);
    EXPECT_EQ(std::string(GetNameText(static_cast<KeyId>(d.name_key))), name);
    EXPECT_EQ(FindName(name), std::optional<KeyId>(static_cast<KeyId>(d.name_key)));
    EXPECT_EQ(ValueToReal(GetGlobalObject()->GetOwnValue(static_cast<KeyId>(d.name_key))), 100001.0 + k);
  }
  // Names elsewhere in the archive are kept where the archive holds them.
  const auto* text = reinterpret_cast<const uint8_t*>(GetNameText(static_cast<KeyId>(r->instance_definitions[1].name_key)));
  EXPECT_TRUE(text > image.data() && text < image.data() + image.size());

  // The instance layer: its ids in the archive still agree with its elements, so they go to the working
  // copy, and are read again from the archive.
  const std::string as_loaded = LayersAndElements(r);
  r->EnsureWorkingCopy();
  EXPECT_EQ(CLayerManager::GetLayerFromID(r, 2)->element_count, 0);
  CRoomZTImpl copied;
  CRoomZT::CopyContent(&copied, r);
  EXPECT_EQ(LayersAndElements(r), as_loaded);
  EXPECT_EQ(LayersAndElements(r->working_copy.get()), LayersAndElements(&copied));
  EXPECT_EQ(CLayerManager::GetLayerFromID(r, 2)->element_count, kCount);
  EXPECT_EQ(CLayerManager::GetInstanceLayerID(r, 100001 + kCount - 1), 2);
}

// Hand-written ROOM records for the layer kinds ztpack does not write, and the refusals.
struct LayerSpec {
  int32_t type;
  std::vector<int32_t> payload;
};
void WriteHandRoom(WAD& wad, int32_t views, bool named_instance, const std::vector<LayerSpec>& layers) {
  wad.BeginChunk("ROOM");
  const std::vector<int64_t> slots = wad.WriteOffsetTable(1);
  wad.AlignTo(4);
  wad.FillOffsetSlot(slots[0]);
  wad.WriteStringRef("hand");
  for (int32_t v : {-1, 100, 100, 0, 0, 1, 0, views}) wad.WriteInt32(v);
  const int64_t view_table = wad.position();
  for (int32_t i = 0; i < views; ++i) wad.WriteInt32(static_cast<int32_t>(view_table + 4 * views + 56 * i));
  for (int32_t i = 0; i < views * 14; ++i) wad.WriteInt32(0);
  const int32_t ni = named_instance ? 0 : 1;
  wad.WriteInt32(ni);
  const int64_t instance_table = wad.position();
  for (int32_t i = 0; i < ni; ++i) wad.WriteInt32(static_cast<int32_t>(instance_table + 4 * ni));
  for (int32_t i = 0; i < ni; ++i) {
    wad.WriteStringRef(std::nullopt);  // an instance without a name
    for (int32_t k = 0; k < 12; ++k) wad.WriteInt32(0);
  }
  wad.WriteInt32(static_cast<int32_t>(layers.size()));
  for (size_t i = 0; i < layers.size(); ++i) wad.WriteInt32(0);  // the reader follows the running position
  int32_t id = 1;
  for (const LayerSpec& l : layers) {
    wad.WriteStringRef("layer" + std::to_string(id));
    for (int32_t v : {id++, l.type, 0, 0, 0, 0, 0, 0, 1}) wad.WriteInt32(v);
    for (int32_t v : l.payload) wad.WriteInt32(v);
    wad.WriteInt32(4);  // component block: size, then no components
    wad.WriteInt32(0);
  }
  wad.WriteInt32(4);  // the room's component block
  wad.WriteInt32(0);
}

TEST_F(RoomRecordTest, LayerPayloadsAreSizedAsTheFormatSays) {
  // A tilemap with a negative tileset (no element, but its cells count), an assets layer with no sprite list
  // and one tile, then an instances layer that must still be found.
  std::vector<int32_t> tile(12, 0);
  tile[0] = 5;  // x
  const std::vector<int32_t> assets_payload = [&] {
    std::vector<int32_t> p = {1, 0, 0, 1, 0};  // tile list offset (non-zero), no sprite list, third; count 1, slot
    p.insert(p.end(), tile.begin(), tile.end());
    return p;
  }();
  ASSERT_TRUE(Load([&](WAD& wad) {
    WriteHandRoom(wad, 0, true, {{4, {-1, 2, 2, 9, 9, 9, 9}}, {3, assets_payload}, {2, {1, 100123}}});
  }));
  CRoomZT* r = Room(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->layer_count, 3);
  EXPECT_EQ(CLayerManager::GetLayerFromID(r, 1)->element_count, 0);
  CLayer* assets = CLayerManager::GetLayerFromID(r, 2);
  ASSERT_EQ(assets->element_count, 1);
  EXPECT_EQ(assets->first_element->kind, LayerElementKind::Tile);
  EXPECT_EQ(static_cast<CLayerTileElement*>(assets->first_element)->x, 5.0f);
  EXPECT_EQ(CLayerManager::GetInstanceLayerID(r, 100123), 3);
}

TEST_F(RoomRecordTest, MoreThanEightViewsOrANamelessInstanceAreRefused) {
  EXPECT_FALSE(Load([](WAD& wad) { WriteHandRoom(wad, 9, true, {}); }));
  EXPECT_FALSE(Load([](WAD& wad) { WriteHandRoom(wad, 0, false, {}); }));
}

TEST_F(RoomRecordTest, TheLastProjectRecordWinsAndOrderEntriesNamingNoRoomAreMinusOne) {
  RoomRecord room;
  room.name = "only";
  ASSERT_TRUE(Load([&](WAD& wad) {
    WriteRoomChunk(wad, std::vector<RoomRecord>{room});
    wad.BeginChunk("PRJT");
    const std::vector<int64_t> slots = wad.WriteOffsetTable(3);
    for (const auto& [slot, name, last_id] : {std::tuple{slots[0], "first", 100}, std::tuple{slots[2], "second", 200}}) {
      wad.AlignTo(4);
      wad.FillOffsetSlot(slot);
      wad.WriteStringRef(name);
      for (int32_t v : {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, last_id, 2, 0, 7}) wad.WriteInt32(v);
    }  // the middle slot stays 0: skipped
  }));
  EXPECT_EQ(GetProjectInfo().name, "second");
  EXPECT_EQ(GetRoom(0)->AddInstanceDefinition(0, 0, -1), 201);
  RegisterBuiltinFamily(kRoomFamily);
  EXPECT_EQ(ValueToResourceOf<CRoomZT>(GetGlobalObject()->Get(InternName("room_first"))), GetRoom(0));
  EXPECT_EQ(ValueToReal(GetGlobalObject()->Get(InternName("room_last"))), -1.0);  // room 7 does not exist
}

}  // namespace
}  // namespace zt
