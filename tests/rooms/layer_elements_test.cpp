// Text elements on layers with a stub font: their drawing transforms, room ends and copies; and the elements
// the room reader makes from layer component records of the text, sequence and particle kinds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "archive/component_records.h"
#include "archive/component_test_wad.h"
#include "archive/registries.h"
#include "gfx/render_state.h"
#include "particles/particle_element.h"
#include "particles/particles.h"
#include "rooms/room_world.h"
#include "rooms/text_element.h"
#include "rooms_test_support.h"
#include "sequences/sequence_element.h"
#include "sequences/sequences.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

class LayerElementsTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    // The renderer's matrices start zeroed until graphics start: the elements multiply into the world.
    const Matrix44 identity;
    SetMatrix(kMatrixWorld, &identity);
    room_ = NewRoom();
    layer_ = Layer(room_, 1, 0);
  }

  CRoomZT* room_ = nullptr;
  CLayerImpl* layer_ = nullptr;
};

// ---- Texts: a stub font measures every text 40 x 20.

struct TextDraw {
  std::string text;
  Matrix44 world;
};
std::vector<TextDraw>* text_draws = nullptr;

class TextDrawRecorder final : public RoomSystem {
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

// ---- Archive: a layer's component records become its elements.

CRoomZT* reading_room = nullptr;
CLayer* reading_layer = nullptr;
bool ReadTestLayerChunk(WADFile& wad, int32_t payload) {
  ReadLayerComponents(wad, payload, reading_layer, reading_room);
  return true;
}
constexpr ArchiveRegistration kTestLayerChunk[] = {ChunkReader("TLAY", ReadTestLayerChunk)};

TEST_F(LayerElementsTest, ComponentRecordsBecomeElementsInRecordOrder) {
  // Rooms register the text kind's reader with their archive readers; the sequence and particle systems
  // register their own kinds.
  testing_support::RegisterRoomReadersOnce();
  RegisterSequenceChunks();
  RegisterBuiltinFamily(kParticleSystemBuiltinsFamily);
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
