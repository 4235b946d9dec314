// Containers and elements in layout: a leaf panel measured from its elements in each measure mode, the root
// box of a layer with an offset, clipping passed down, the anchor points, the stretch and keepAspect fits, and
// the angle a stretched element is created with.
#include <pthread.h>

#include <cmath>

#include "rooms/room_system.h"
#include "sequences/sequence_element.h"
#include "rooms/text_element.h"
#include "uilayer/ui_layer_tree.h"
#include "uilayer_test_support.h"

namespace zt {
namespace {

using testing_support::UILayerTest;
using uilayer::Size;
using uilayer::UILayerContainer;

// An element of a fixed size that records the box and clip it was positioned in.
class FixedElement final : public uilayer::UILayerElement {
 public:
  explicit FixedElement(Size size) : size_(size) {}
  void create_element(CLayer*, bool) override {}
  Size measure(YGNodeConstRef, float, float) override { return size_; }
  QXObjectBase* to_struct() const override { return nullptr; }
  void position(const tagQXRECT& b, const tagQXRECT& c, bool on) override {
    box = b;
    clip = c;
    clip_on = on;
    ++positioned;
  }
  tagQXRECT box, clip;
  bool clip_on = false;
  int positioned = 0;

 private:
  Size size_;
};

class Box final : public UILayerContainer {
 public:
  explicit Box(UILayerContainer* parent) : UILayerContainer(parent) {}
  bool is_layer_root() const override { return false; }
  FixedElement* Add(Size size) {
    elements.push_back(std::make_unique<FixedElement>(size));
    return static_cast<FixedElement*>(elements.back().get());
  }
};

void ExpectRect(const tagQXRECT& r, float l, float t, float rr, float b) {
  EXPECT_FLOAT_EQ(r.left, l);
  EXPECT_FLOAT_EQ(r.top, t);
  EXPECT_FLOAT_EQ(r.right, rr);
  EXPECT_FLOAT_EQ(r.bottom, b);
}

class FlexLayoutTest : public UILayerTest {};

TEST_F(FlexLayoutTest, ALeafPanelMeasuresTheLargestOfItsElementsInEachMode) {
  // The leaf hangs in a column of the given width: aligned to the start its width is measured "at most"
  // that width, stretched "exactly" that width; alone it is measured without a limit.
  struct Case {
    const char* mode;
    float column_width;  // NAN: the leaf is laid out alone
    YGAlign align;
    float width, height;
  };
  const Case cases[] = {
      {"undefined", NAN, YGAlignFlexStart, 30, 40},
      {"at most 25", 25, YGAlignFlexStart, 25, 40},
      {"exactly 50", 50, YGAlignStretch, 50, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Box column(nullptr);
    Box* leaf = std::isnan(c.column_width) ? &column : new Box(&column);
    leaf->Add({10, 40});
    leaf->Add({30, 5});
    leaf->Add({20, 20});
    YGNodeStyleSetAlignItems(column.node, c.align);
    if (!std::isnan(c.column_width)) YGNodeStyleSetWidth(column.node, c.column_width);
    column.layout_prepare();
    YGNodeCalculateLayout(column.node, YGUndefined, YGUndefined, YGDirectionLTR);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(leaf->node), c.width);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetHeight(leaf->node), c.height);
  }
}

TEST_F(FlexLayoutTest, APanelWithChildrenIsSizedByThemAlone) {
  Box outer(nullptr);
  outer.Add({500, 500});
  Box inner(&outer);
  inner.Add({20, 10});
  YGNodeStyleSetAlignItems(outer.node, YGAlignFlexStart);
  outer.layout_prepare();
  YGNodeCalculateLayout(outer.node, YGUndefined, YGUndefined, YGDirectionLTR);
  EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(outer.node), 20);
  EXPECT_FLOAT_EQ(YGNodeLayoutGetHeight(outer.node), 10);
  EXPECT_FALSE(YGNodeHasMeasureFunc(outer.node));
}

TEST_F(FlexLayoutTest, ALayerOffsetMovesTheRootBox) {
  Fixture f = LoadFixture("unnamed");
  CUILayer* resource = LoadRecord(f, 0);
  uilayer::UILayer& layer = *resource->layer;
  auto* probe = new FixedElement({0, 0});
  layer.elements.emplace_back(probe);
  layer.offset_x = 5;
  layer.offset_y = -5;
  layer.position_layer({0, 0, 640, 480}, LayerUIKind::ScreenSpace);
  ExpectRect(probe->box, 5, -5, 645, 475);
  EXPECT_FALSE(probe->clip_on);
  EXPECT_TRUE(layer.positioned_once);
}

TEST_F(FlexLayoutTest, ScreenSpaceLayersAreLaidOutOncePerPassRectangle) {
  Fixture f = LoadFixture("unnamed");
  uilayer::UILayer& layer = *LoadRecord(f, 0)->layer;
  auto* probe = new FixedElement({0, 0});
  layer.elements.emplace_back(probe);
  RoomSystem& ui = GetRoomSystem(RoomSystemId::UILayers);
  const DrawRect gui{0, 0, 320, 240}, view{0, 0, 640, 480};
  for (int layer_drawn = 0; layer_drawn < 3; ++layer_drawn) ui.OnLayerBegin(gui, nullptr, nullptr, 8, 64);
  EXPECT_EQ(probe->positioned, 1);
  ExpectRect(probe->box, 0, 0, 320, 240);
  ui.OnLayerBegin(view, nullptr, nullptr, 8, 0);
  ui.OnLayerBegin(view, nullptr, nullptr, 8, 0);
  EXPECT_EQ(probe->positioned, 2);
  ExpectRect(probe->box, 0, 0, 640, 480);
}

// Yoga's layout recurses once a level: on a thread whose stack cannot hold the layer's tree, the layer keeps
// its last layout and says so once; once the tree is shallow again it is laid out.
TEST_F(FlexLayoutTest, ALayerTooDeepForTheStackLeftIsNotLaidOut) {
  Fixture f = LoadFixture("unnamed");
  uilayer::UILayer& layer = *LoadRecord(f, 0)->layer;
  auto* probe = new FixedElement({0, 0});
  layer.elements.emplace_back(probe);
  YGNodeRef parent = layer.node;
  for (int32_t i = 0; i < uilayer::kMaxFlexDepth; ++i) {
    YGNodeRef child = uilayer::CreateFlexNode(nullptr);
    uilayer::AppendFlexChild(parent, child);
    parent = child;
  }
  struct Run {
    uilayer::UILayer* layer;
    bool fits_small;
  } run{&layer, false};
  // 512 KiB of stack: the guard keeps a quarter, and a thousand levels need megabytes.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, size_t{512} << 10), 0);
  pthread_t thread;
  const auto body = [](void* argument) -> void* {
    Run& r = *static_cast<Run*>(argument);
    for (int pass = 0; pass < 2; ++pass) r.layer->position_layer({0, 0, 640, 480}, LayerUIKind::ScreenSpace);
    r.fits_small = uilayer::FlexLayoutFitsStack(3);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(probe->positioned, 0);
  EXPECT_TRUE(layer.layout_refused);
  EXPECT_EQ(log_lines_->Count("UI layer '' nests 1000 levels below its root: too deep to lay out on the stack left\n"), 1);
  EXPECT_TRUE(run.fits_small);

  uilayer::FreeFlexNodeAndOwner(uilayer::GetFlexNodeContext(YGNodeGetChild(layer.node, 0)), true);
  layer.position_layer({0, 0, 640, 480}, LayerUIKind::ScreenSpace);
  EXPECT_EQ(probe->positioned, 1);
  EXPECT_FALSE(layer.layout_refused);
}

TEST_F(FlexLayoutTest, ClippingPassesTheIntersectionDown) {
  Box outer(nullptr);
  outer.clip = true;
  YGNodeStyleSetWidth(outer.node, 100);
  YGNodeStyleSetHeight(outer.node, 100);
  YGNodeStyleSetAlignItems(outer.node, YGAlignFlexStart);
  Box inner(&outer);
  YGNodeStyleSetWidth(inner.node, 200);
  YGNodeStyleSetHeight(inner.node, 50);
  YGNodeStyleSetFlexShrink(inner.node, 0);
  FixedElement* probe = inner.Add({0, 0});
  outer.layout_prepare();
  YGNodeCalculateLayout(outer.node, YGUndefined, YGUndefined, YGDirectionLTR);
  outer.position({10, 10, 500, 500}, {0, 0, 60, 60}, false);
  ExpectRect(probe->box, 10, 10, 210, 60);
  ExpectRect(probe->clip, 10, 10, 60, 60);
  EXPECT_TRUE(probe->clip_on);
}

TEST_F(FlexLayoutTest, AnchorsPlaceThePointInTheBox) {
  struct Case {
    uilayer::Origin anchor;
    float x, y;
  };
  const Case cases[] = {
      {uilayer::Origin::TopLeft, 0, 0},        {uilayer::Origin::TopCentre, 50.5f, 0},
      {uilayer::Origin::MiddleCentre, 50.5f, 25.5f}, {uilayer::Origin::BottomRight, 100, 50},
      {uilayer::Origin::Custom, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.anchor));
    float x = -1, y = -1;
    uilayer::AnchorPoint({0, 0, 100, 50}, static_cast<int32_t>(c.anchor), &x, &y);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
}

TEST_F(FlexLayoutTest, StretchAndKeepAspectFits) {
  uilayer::ElementFlex both;
  both.stretchWidth = both.stretchHeight = both.keepAspect = true;
  // A 32 x 16 sprite in a 100 x 100 box: scales 100/32 and 50/16.
  const Size fitted = uilayer::StretchTarget({32, 16}, 100, 100, both);
  EXPECT_FLOAT_EQ(fitted.width / 32, 100.0f / 32);
  EXPECT_FLOAT_EQ(fitted.height / 16, 50.0f / 16);
  uilayer::ElementFlex tall = both;
  tall.stretchWidth = false;
  const Size by_height = uilayer::StretchTarget({32, 16}, 100, 100, tall);
  EXPECT_FLOAT_EQ(by_height.width, 200);
  EXPECT_FLOAT_EQ(by_height.height, 100);
  // keepAspect with a zero natural side leaves the size alone (no NaN scale follows).
  const Size zero = uilayer::StretchTarget({0, 16}, 100, 100, both);
  EXPECT_FLOAT_EQ(zero.width, 100);
  EXPECT_FLOAT_EQ(zero.height, 100);
  const Size measured = uilayer::KeepAspectMeasure({0, 0}, 50, 50, true, true);
  EXPECT_EQ(measured.width, 0);
  EXPECT_EQ(measured.height, 0);
  // Measured with both style sides auto: the width limit decides.
  const Size limited = uilayer::KeepAspectMeasure({40, 20}, 30, 100, true, true);
  EXPECT_FLOAT_EQ(limited.width, 40);
  EXPECT_FLOAT_EQ(limited.height, 15);
}

TEST_F(FlexLayoutTest, RotatedBoundsTurnAboutThePivot) {
  const tagQXRECT same = uilayer::RotatedBounds({0, 0, 32, 16}, 16, 8, 0.000001f);
  ExpectRect(same, 0, 0, 32, 16);
  const tagQXRECT turned = uilayer::RotatedBounds({0, 0, 32, 16}, 16, 8, 90);
  EXPECT_NEAR(turned.left, 8, 1e-4);
  EXPECT_NEAR(turned.top, -8, 1e-4);
  EXPECT_NEAR(turned.right, 24, 1e-4);
  EXPECT_NEAR(turned.bottom, 24, 1e-4);
}

TEST_F(FlexLayoutTest, StretchedGraphicsAreCreatedUnturnedAndTextKeepsItsAngle) {
  EnterRoom(NewRoom(), false);
  CRoomZT* room = GetCurrentRoom();
  CLayer* layer = CLayerManager::CreateLayer(room, 10, "ui");
  auto sprite = std::make_unique<uilayer::UILayerSpriteGraphic>();
  auto sequence = std::make_unique<uilayer::UILayerSequenceGraphic>();
  auto text = std::make_unique<uilayer::UILayerTextItem>();
  for (uilayer::UILayerElement* e : std::initializer_list<uilayer::UILayerElement*>{sprite.get(), sequence.get(),
                                                                                  text.get()}) {
    e->flex.stretchWidth = true;
  }
  sprite->angle = sequence->angle = text->angle = 30;
  sprite->create_element(layer, false);
  sequence->create_element(layer, false);
  text->create_element(layer, false);
  auto* s = dynamic_cast<CLayerSpriteElement*>(sprite->FindRoomElement());
  auto* q = dynamic_cast<CLayerSequenceElement*>(sequence->FindRoomElement());
  CLayerTextElement* t = AsTextElement(text->FindRoomElement());
  ASSERT_NE(s, nullptr);
  ASSERT_NE(q, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(s->image_angle, 0);
  EXPECT_EQ(q->angle, 0);
  EXPECT_EQ(t->angle, 30);
  // Each room element points back at its UI element's node, which the room builtins move.
  EXPECT_EQ(s->ui_node(), &sprite->node);
  // Destroying the UI element removes its room element.
  const int32_t id = sprite->room_element_id;
  sprite.reset();
  EXPECT_EQ(CLayerManager::GetElementFromID(room, id), nullptr);
}

}  // namespace
}  // namespace zt
