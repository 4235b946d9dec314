// Sequence, text and particle elements on layers, with fake sequence, timeline, particle and font services:
// the phase-1 sequence update, their drawing transforms, room start and end, copies, their info keys, timeline
// moments, and the elements the room reader makes from layer component records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "archive/component_records.h"
#include "archive/component_test_wad.h"
#include "archive/registries.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "gfx/render_state.h"
#include "rooms/room_world.h"
#include "rooms/sequence_element.h"
#include "rooms/text_element.h"
#include "rooms_test_support.h"
#include "script/script.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

// The sequence system's side: a table of instance slots, one sequence, and a log of the calls.
struct FakeSequences {
  std::vector<std::unique_ptr<SequencePlayState>> slots;
  size_t capacity = 4;
  SequenceView view{.playback_speed = 1, .speed_type = 1, .origin_x = 0, .origin_y = 0, .resource = nullptr};
  std::vector<std::string> calls;
  Matrix44 last_transform;
  Matrix44 drawn_world;
  // What the start-up walk's create events do, when the test gives it.
  std::function<void()> on_build;
  // The timeline moments, when the test gives them.
  bool (*moment)(int32_t timeline, int32_t moment, ztval* script, double* time) = nullptr;
};
FakeSequences* fake = nullptr;

class FakeSequenceSystem : public RoomSequenceSystem {
 public:
  SequencePlayState* CreateSequenceInstance() override {
    for (size_t i = 0; i < fake->slots.size(); ++i) {
      if (fake->slots[i] == nullptr) {
        fake->slots[i] = std::make_unique<SequencePlayState>();
        fake->slots[i]->slot = static_cast<int32_t>(i);
        return fake->slots[i].get();
      }
    }
    if (fake->slots.size() >= fake->capacity) return nullptr;
    fake->slots.push_back(std::make_unique<SequencePlayState>());
    fake->slots.back()->slot = static_cast<int32_t>(fake->slots.size() - 1);
    return fake->slots.back().get();
  }
  SequencePlayState* GetSequenceInstance(int32_t slot) override {
    return slot >= 0 && static_cast<size_t>(slot) < fake->slots.size() ? fake->slots[slot].get() : nullptr;
  }
  void DestroySequenceInstance(int32_t slot) override {
    fake->calls.push_back("destroy " + std::to_string(slot));
    fake->slots.at(static_cast<size_t>(slot)).reset();
  }
  const SequenceView* FindSequence(int32_t index) override { return index == 0 ? &fake->view : nullptr; }
  void CallSequenceInstanceEvent(SequencePlayState* i, int32_t kind) override {
    fake->calls.push_back("event " + std::to_string(kind) + " slot " + std::to_string(i->slot));
  }
  void BuildSequenceEvaluationTree(SequencePlayState* i, const SequenceView*, int32_t) override {
    i->evaluation_tree = &fake->view;
    fake->calls.push_back("build");
    if (fake->on_build) fake->on_build();
  }
  void ApplySequenceTracks(const SequenceElementState&, const SequenceView*, SequencePlayState* i,
                           const Matrix44& t) override {
    fake->last_transform = t;
    char line[64];
    std::snprintf(line, sizeof line, "apply %g", static_cast<double>(i->head_position));
    fake->calls.push_back(line);
  }
  void DrawSequenceInstance(const DrawRect&, CLayer*, CLayerSequenceElement*, SequencePlayState*,
                            const SequenceView*) override {
    GetMatrix(kMatrixWorld, &fake->drawn_world);
  }
  bool TimelineMoment(int32_t timeline, int32_t moment, ztval* script, double* time) override {
    return fake->moment != nullptr && fake->moment(timeline, moment, script, time);
  }
};

class LayerElementsTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    // The renderer's matrices start zeroed until graphics start: the elements multiply into the world.
    const Matrix44 identity;
    SetMatrix(kMatrixWorld, &identity);
    fake = &sequences_;
    InstallRoomSystem(RoomSystemId::Sequences, std::make_unique<FakeSequenceSystem>());
    room_ = NewRoom();
    layer_ = Layer(room_, 1, 0);
  }
  void TearDown() override {
    GetPendingRoomChange() = PendingRoomChange{};
    RoomsTest::TearDown();
    fake = nullptr;
  }
  // A sequence element of sequence 0 on the layer, with its instance made.
  CLayerSequenceElement* SequenceElement() {
    auto element = NewCLayerSequenceElement();
    element->sequence_index = 0;
    CLayerSequenceElement* raw = element.get();
    CLayerManager::AddElement(room_, layer_, std::move(element), true);
    return raw;
  }
  SequencePlayState* InstanceOf(const CLayerSequenceElement* e) { return sequences_.slots.at(e->instance_slot).get(); }
  int Applied() const {
    int n = 0;
    for (const std::string& c : sequences_.calls) n += c.rfind("apply", 0) == 0 ? 1 : 0;
    return n;
  }
  CScriptRef* Function(std::function<void(ztval)> action) { return ScriptFunction(Script(std::move(action))); }

  FakeSequences sequences_;
  CRoomZT* room_ = nullptr;
  CLayerImpl* layer_ = nullptr;
};

TEST_F(LayerElementsTest, RuntimeInitMakesTheInstanceAndListsTheElement) {
  CLayerSequenceElement* e = SequenceElement();
  EXPECT_TRUE(e->initialised);
  ASSERT_EQ(e->instance_slot, 0);
  EXPECT_EQ(*static_cast<CRoomZTImpl*>(room_)->GetSequenceInstanceList(), (std::vector<int32_t>{e->id}));
  EXPECT_EQ(sequences_.calls, (std::vector<std::string>{"event 14 slot 0", "event 0 slot 0"}));
  EXPECT_EQ(InstanceOf(e)->sequence_index, 0);
}

TEST_F(LayerElementsTest, APausedInstanceIsUpdatedOnlyWhenForcedAndThenOnce) {
  CLayerSequenceElement* e = SequenceElement();
  UpdateSequenceLayers(room_);  // the first update starts the instance, paused or not
  EXPECT_EQ(Applied(), 1);
  EXPECT_TRUE(InstanceOf(e)->started);
  EXPECT_EQ(InstanceOf(e)->head_position, 1);  // one frame per step at speed type 1
  InstanceOf(e)->paused = true;
  UpdateSequenceLayers(room_);
  EXPECT_EQ(Applied(), 1);
  e->force_update = 1;
  UpdateSequenceLayers(room_);
  UpdateSequenceLayers(room_);
  EXPECT_EQ(Applied(), 2);
  EXPECT_EQ(e->force_update, 0);
  EXPECT_EQ(InstanceOf(e)->head_position, 1);  // forced, but paused: the head stays
}

TEST_F(LayerElementsTest, AForcedUpdateIsAnsweredAlsoWhenTheSequenceIsGone) {
  CLayerSequenceElement* e = SequenceElement();
  UpdateSequenceLayers(room_);
  InstanceOf(e)->sequence_index = 5;  // names no sequence
  e->force_update = 0x4000;
  UpdateSequenceLayers(room_);
  EXPECT_EQ(e->force_update, 0);
  EXPECT_EQ(Applied(), 1);
}

TEST_F(LayerElementsTest, AWalkThatDestroysItsElementEndsTheUpdateThere) {
  CLayerSequenceElement* e = SequenceElement();
  const int32_t id = e->id;
  sequences_.on_build = [&] { CLayerManager::RemoveElement(room_, id, true, false); };
  UpdateSequenceLayers(room_);  // the instance and element are gone: nothing more of them is touched
  EXPECT_EQ(Applied(), 0);
  EXPECT_EQ(CLayerManager::GetElementFromID(room_, id), nullptr);
  EXPECT_NE(std::find(sequences_.calls.begin(), sequences_.calls.end(), "destroy 0"), sequences_.calls.end());
}

TEST_F(LayerElementsTest, DrawingScalesAndMovesTheTracksWhateverTheLayersOffsets) {
  CLayerSequenceElement* e = SequenceElement();
  e->x = 100;
  e->y = 50;
  e->xscale = e->yscale = 2;
  layer_->x = 30;
  layer_->y = 40;
  UpdateSequenceLayers(room_);
  // The tracks' instances and particles are placed with the layer's offsets added.
  EXPECT_EQ(sequences_.last_transform.m[12], 130);
  EXPECT_EQ(sequences_.last_transform.m[13], 90);
  EXPECT_EQ(sequences_.last_transform.m[0], 2);
  const Matrix44 saved = TranslationMatrix(7, 0);
  SetMatrix(kMatrixWorld, &saved);
  e->Draw(DrawRect{0, 0, 640, 480}, layer_);
  // world := scale x translate x saved world.
  EXPECT_EQ(sequences_.drawn_world.m, (ScaleMatrix(2, 2) * TranslationMatrix(100, 50) * saved).m);
  EXPECT_EQ(sequences_.drawn_world.m[12], 107);
  Matrix44 after;
  GetMatrix(kMatrixWorld, &after);
  EXPECT_EQ(after.m, saved.m);
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
}

class LineLog : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.push_back(std::to_string(m.level) + " " + std::string(m.text, m.length)); }
  void Flush() override {}
  std::vector<std::string> lines;
};
LineLog& Lines() {
  static const std::shared_ptr<LineLog> sink = [] {
    auto s = std::make_shared<LineLog>();
    log::GetDefaultLogger()->AddSink(s);
    return s;
  }();
  return *sink;
}

TEST_F(LayerElementsTest, AFullInstanceTableIsLoggedAndTheElementStaysWithoutInstance) {
  sequences_.capacity = 0;
  Lines().lines.clear();
  log::GetDefaultLogger()->set_threshold(5);
  CLayerSequenceElement* e = SequenceElement();
  log::GetDefaultLogger()->set_threshold(log::Logger::kDefaultThreshold);
  EXPECT_EQ(Lines().lines, (std::vector<std::string>{"5 Couldn't create new sequence instance for layer element\n"}));
  EXPECT_EQ(e->instance_slot, -1);
  EXPECT_FALSE(e->initialised);
  EXPECT_TRUE(static_cast<CRoomZTImpl*>(room_)->GetSequenceInstanceList()->empty());
  UpdateSequenceLayers(room_);
  e->Draw(DrawRect{0, 0, 640, 480}, layer_);
  EXPECT_EQ(Applied(), 0);
}

TEST_F(LayerElementsTest, RoomEndCleansUpOnceAndAClonedElementDestroysNothing) {
  CLayerSequenceElement* e = SequenceElement();
  std::unique_ptr<CLayerElement> clone = e->Clone();
  auto* copy = AsSequenceElement(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->instance_slot, -1);
  EXPECT_EQ(copy->id, e->id);
  sequences_.calls.clear();
  CLayerManager::RoomEnd(room_);
  CLayerManager::RoomEnd(room_);
  copy->RoomEnd(room_);
  e->RoomEnd(room_);
  EXPECT_EQ(sequences_.calls, (std::vector<std::string>{"event 12 slot 0", "destroy 0"}));
  EXPECT_TRUE(static_cast<CRoomZTImpl*>(room_)->GetSequenceInstanceList()->empty());
  // The next room start makes a new instance.
  CLayerManager::RoomStart(room_);
  EXPECT_EQ(e->instance_slot, 0);
  EXPECT_EQ(static_cast<CRoomZTImpl*>(room_)->GetSequenceInstanceList()->size(), 1u);
}

TEST_F(LayerElementsTest, SequenceInfoTruncatesTowardZero) {
  auto e = NewCLayerSequenceElement();
  e->alpha = 0.5f;
  e->x = 12.7f;
  e->y = -12.7f;
  e->head_position = 3.9f;
  e->image_speed = 1.5f;
  QXObjectBase* info = JS_NewObject();
  ScopedValueRoot root(MakeObjectValue(info));
  e->WriteInfo(info);
  auto get = [&](const char* key) { return ValueToReal(info->GetOwnValue(InternName(key))); };
  EXPECT_EQ(get("image_alpha"), 0);
  EXPECT_EQ(get("x"), 12);
  EXPECT_EQ(get("y"), -12);
  EXPECT_EQ(get("head_position"), 3);
  EXPECT_EQ(get("image_speed"), 1.5);
  EXPECT_EQ(get("image_blend"), 4294967295.0);
  EXPECT_EQ(get("seq_id"), -1);
}

TEST_F(LayerElementsTest, TimelineMomentsRunWithTheirEventGlobalsAndRestoreThemAlsoAfterAThrow) {
  std::vector<std::string> lines;
  static ztval script = kUndefinedValue;
  bool fail = false;
  script = MakeObjectValue(Function([&](ztval self) {
    const EventGlobals g = GetEventGlobals();
    lines.push_back(std::to_string(IdOf(self)) + " " + std::to_string(g.object_index) + " " + std::to_string(g.type) +
                    " " + std::to_string(g.number));
    if (fail) RaiseError("moment failed");
  }));
  sequences_.moment = [](int32_t timeline, int32_t moment, ztval* out, double* time) {
    if (timeline != 3 || moment != 1) return false;
    *out = script;
    *time = 25;
    return true;
  };
  CObjectZT* o = Object("o");
  RunObjectPostLoadSteps();
  CRoomZT* room = NewRoom();
  InstanceDefinition d;
  d.object_index = o->index();
  d.id = 100001;
  room->instance_definitions.push_back(d);
  EnterRoom(room, false);
  QXObjectBase* self = CInstance::Find(100001)->GetScriptObject();
  const EventGlobals before{.object_tag = 1, .object_index = 2, .type = 3, .number = 4};
  GetEventGlobals() = before;
  RunTimelineMoment(self, 3, 1);
  RunTimelineMoment(self, 3, 2);  // no such moment
  RunTimelineMoment(self, 4, 1);  // no such timeline
  fail = true;
  EXPECT_THROW(RunTimelineMoment(self, 3, 1), ZTScriptException);
  const EventGlobals after = GetEventGlobals();
  EXPECT_EQ(std::vector<int32_t>({static_cast<int32_t>(after.object_tag), after.object_index, after.type, after.number}),
            std::vector<int32_t>({1, 2, 3, 4}));
  GetPendingRoomChange() = {RoomChangeKind::Goto, room->index(), 0};
  RunTimelineMoment(self, 3, 1);  // a goto is pending
  EXPECT_EQ(lines, (std::vector<std::string>{"100001 3 100000 25", "100001 3 100000 25"}));
  script = kUndefinedValue;
}

// ---- Texts: a stub font measures every text 40 x 20.

struct TextDraw {
  std::string text;
  Matrix44 world;
};
std::vector<TextDraw>* text_draws = nullptr;

class TextDrawRecorder final : public FakeSequenceSystem {
 public:
  void DrawSequenceText(const char* text, const TextElementFrame&) override {
    Matrix44 world;
    GetMatrix(kMatrixWorld, &world);
    text_draws->push_back({text, world});
  }
};

class TextElementsTest : public LayerElementsTest {
 protected:
  void SetUp() override {
    LayerElementsTest::SetUp();
    text_draws = &draws_;
    SetTextElementMeasurerForTest([](const CLayerTextElement&, float* w, float* h) {
      *w = 40;
      *h = 20;
    });
    InstallRoomSystem(RoomSystemId::Sequences, std::make_unique<TextDrawRecorder>());
  }
  void TearDown() override {
    text_draws = nullptr;
    LayerElementsTest::TearDown();
  }
  // Where a point of the text's own space lands under the world matrix of the last draw.
  std::pair<float, float> Lands(float x, float y) const {
    const auto& m = draws_.back().world.m;
    return {x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
  }
  std::vector<TextDraw> draws_;
};

TEST_F(TextElementsTest, OriginsMoveThePivotOfScaleAndRotation) {
  struct Case {
    int32_t origin;
    uint8_t wrap;
    float pivot_x, pivot_y;  // the point of the text that lands on (x, y)
  };
  const Case cases[] = {
      {0, 0, 3, 4},      // the origin offset alone
      {4, 0, 23, 14},    // middle centre of the measured 40 x 20
      {8, 0, 43, 24},    // bottom right
      {4, 1, 28, 19},    // wrapping: the frame 50.9 x 30.2, truncated
      {9, 0, 3, 4},      // custom: the offset alone
      {-1, 0, 3, 4},     // outside 0 to 8: the offset alone
  };
  for (const Case& c : cases) {
    auto e = NewCLayerTextElement();
    e->text = "hello";
    e->x = 200;
    e->y = 100;
    e->xscale = 2;
    e->yscale = 2;
    e->angle = 30;
    e->xorigin = 3;
    e->yorigin = 4;
    e->origin = c.origin;
    e->wrap = c.wrap;
    e->frame_width = 50.9f;
    e->frame_height = 30.2f;
    layer_->x = 1000;  // never enters
    e->Draw(DrawRect{0, 0, 640, 480}, layer_);
    ASSERT_FALSE(draws_.empty());
    const auto [px, py] = Lands(c.pivot_x, c.pivot_y);
    EXPECT_NEAR(px, 200, 1e-3) << c.origin;
    EXPECT_NEAR(py, 100, 1e-3) << c.origin;
    // A point 10 to the right of the pivot is scaled by 2 and turned 30 degrees, counter-clockwise on screen.
    const auto [rx, ry] = Lands(c.pivot_x + 10, c.pivot_y);
    EXPECT_NEAR(rx, 200 + 20 * std::cos(std::numbers::pi / 6), 1e-3) << c.origin;
    EXPECT_NEAR(ry, 100 - 20 * std::sin(std::numbers::pi / 6), 1e-3) << c.origin;
  }
  Matrix44 after;
  GetMatrix(kMatrixWorld, &after);
  EXPECT_EQ(after.m, kIdentityMatrix);
}

TEST_F(TextElementsTest, WithoutATransformTheWorldIsUntouchedAndAnEmptyTextDrawsNothing) {
  auto e = NewCLayerTextElement();
  e->xorigin = e->yorigin = 0;
  const Matrix44 world = TranslationMatrix(5, 6);
  SetMatrix(kMatrixWorld, &world);
  e->Draw(DrawRect{}, layer_);
  EXPECT_TRUE(draws_.empty());
  e->text = "x";
  e->Draw(DrawRect{}, layer_);
  ASSERT_EQ(draws_.size(), 1u);
  EXPECT_EQ(draws_[0].world.m, world.m);
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
}

TEST_F(TextElementsTest, ATextStaysThroughRoomEndsAndAClonesTextIsItsOwn) {
  auto owned = NewCLayerTextElement();
  owned->text = "kept";
  CLayerTextElement* e = owned.get();
  CLayerManager::AddElement(room_, layer_, std::move(owned), true);
  CLayerManager::RoomEnd(room_);
  CLayerManager::RoomStart(room_);
  EXPECT_EQ(e->text, "kept");
  std::unique_ptr<CLayerElement> clone = e->Clone();
  e->text = "changed";
  EXPECT_EQ(AsTextElement(clone.get())->text, "kept");
  EXPECT_EQ(clone->type_id, e->type_id);
  EXPECT_NE(e->type_id, NewCLayerSequenceElement()->type_id);
}

// ---- Particle elements

TEST_F(LayerElementsTest, AParticleElementWithASystemGetsNoNewOneAtRoomStart) {
  static std::vector<int32_t>* made = nullptr;
  std::vector<int32_t> assets;
  made = &assets;
  class Particles final : public RoomSystem {
   public:
    bool ParticleAssetExists(int32_t asset) override { return asset == 5; }
    int32_t InstantiateParticleAsset(int32_t asset, CLayer*, CLayerParticleElement*) override {
      made->push_back(asset);
      return 70;
    }
    const char* ParticleSystemName(int32_t id) override { return id == 70 ? "ps_seventy" : nullptr; }
    ztval ParticleSystemValue(int32_t) override { return MakeRealValue(70); }
  };
  InstallRoomSystem(RoomSystemId::Effects, std::make_unique<Particles>());
  auto with_system = NewCLayerParticleElement();
  with_system->asset = 5;
  with_system->system = 12;
  auto without = NewCLayerParticleElement();
  without->asset = 5;
  CLayerParticleElement* kept = with_system.get();
  CLayerParticleElement* given = without.get();
  CLayerManager::AddElement(room_, layer_, std::move(with_system), false);
  CLayerManager::AddElement(room_, layer_, std::move(without), false);
  CLayerManager::RoomStart(room_);
  EXPECT_EQ(assets, (std::vector<int32_t>{5}));
  EXPECT_EQ(kept->system, 12);
  EXPECT_TRUE(kept->initialised);
  EXPECT_EQ(given->system, 70);
  EXPECT_STREQ(given->name, "ps_seventy");
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("ps_seventy")), MakeRealValue(70));
  made = nullptr;
}

// ---- Archive: a layer's component records become its elements.

CRoomZT* reading_room = nullptr;
CLayer* reading_layer = nullptr;
bool ReadTestLayerChunk(WADFile& wad, int32_t payload) {
  ReadLayerComponents(wad, payload, reading_layer, reading_room);
  return true;
}
constexpr ArchiveRegistration kTestLayerChunk[] = {ChunkReader("TLAY", ReadTestLayerChunk)};

TEST_F(LayerElementsTest, ComponentRecordsBecomeElementsInRecordOrder) {
  // The room module registers the element kinds' readers with its archive readers.
  testing_support::RegisterRoomReadersOnce();
  static const bool registered = (RegisterArchiveReaders(kTestLayerChunk), true);
  (void)registered;
  using testing::Words;
  const Words text = {"label", -1, 7, 8, 1.5f, 2.5f, 45.0f, static_cast<int32_t>(0x80FF0000), 3.0f, 4.0f, 4,
                      "Hello", 0x0102, 0.5f, 1.25f, 2.0f, 200.0f, 100.0f, 1, 3};
  const Words sequence = {"seq", -1, 10, -3, 2.0f, 0.5f, static_cast<int32_t>(0xFF00FF00), 30.0f, 1, 4.5f, 90.0f};
  const Words particles = {"sparks", -1, 1.5f, -2.5f, 3.0f, 4.0f, static_cast<int32_t>(0x80FF0000), 0.25f, 180.0f};
  const std::string path = ::testing::TempDir() + "layer_elements_" + std::to_string(::getpid()) + ".wad";
  {
    WAD wad(path, false);
    wad.BeginChunk("TLAY");
    testing::WriteComponentList(wad, {{"ZT.Resources.text", {}, std::vector<Words>{text, text}},
                                      {"ZT.Resources.sequence", {}, std::vector<Words>{sequence}},
                                      {"ZT.Resources.particles", {}, std::vector<Words>{particles}}});
    wad.WriteStringTable();
    ASSERT_TRUE(wad.Finish()) << wad.error();
  }
  reading_room = room_;
  reading_layer = layer_;
  const bool loaded = WADLoader::TryLoadAll(std::vector<std::string>{path}, ::testing::TempDir());
  std::remove(path.c_str());
  ASSERT_TRUE(loaded);
  // By id: the records' order.
  std::map<int32_t, CLayerElement*> by_id;
  for (CLayerElement* e = layer_->first_element; e != nullptr; e = e->next) {
    by_id[e->id] = e;
    EXPECT_FALSE(e->initialised);
  }
  std::vector<LayerElementKind> kinds;
  std::vector<int32_t> ids;
  std::vector<CLayerElement*> elements;
  for (const auto& [id, e] : by_id) {
    ids.push_back(id);
    kinds.push_back(e->kind);
    elements.push_back(e);
  }
  ASSERT_EQ(kinds, (std::vector<LayerElementKind>{LayerElementKind::Text, LayerElementKind::Text,
                                                  LayerElementKind::Sequence, LayerElementKind::ParticleSystem}));
  EXPECT_EQ(ids, (std::vector<int32_t>{ids[0], ids[0] + 1, ids[0] + 2, ids[0] + 3}));
  const CLayerTextElement* t = AsTextElement(elements[0]);
  EXPECT_STREQ(t->name, "label");
  EXPECT_EQ(t->text, "Hello");
  EXPECT_EQ(t->x, 7);
  EXPECT_EQ(t->origin, 4);
  EXPECT_EQ(t->halign, 2);
  EXPECT_EQ(t->valign, 1);
  EXPECT_EQ(t->blend_colour, 0xFF0000);
  EXPECT_EQ(t->wrap, 1);
  EXPECT_EQ(t->frame_width, 200);
  const CLayerSequenceElement* s = AsSequenceElement(elements[2]);
  EXPECT_STREQ(s->name, "seq");
  EXPECT_EQ(s->sequence_index, -1);
  EXPECT_EQ(s->y, -3);
  EXPECT_EQ(s->image_speed, 30);
  EXPECT_EQ(s->head_position, 4.5f);
  EXPECT_EQ(s->blend, 0x00FF00u);
  EXPECT_EQ(s->alpha, 1);
  const CLayerParticleElement* p = AsParticleElement(elements[3]);
  EXPECT_EQ(p->system, -1);
  EXPECT_EQ(p->blend, 0x80FF0000u);
  EXPECT_EQ(p->alpha, 0.25f);
  EXPECT_EQ(p->angle, 180);
  EXPECT_EQ(CLayerManager::GetElementFromID(room_, ids[2]), elements[2]);
}

}  // namespace
}  // namespace zt
