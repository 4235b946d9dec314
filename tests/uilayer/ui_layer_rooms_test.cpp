// UI layers in rooms: the room layers made or adopted at the first room start, their order over a table with
// an empty slot, the view rectangle, a hidden layer's single layout, the layer offset, and the after-loop
// hook.
#include "objects/instance.h"
#include "rooms/room_system.h"
#include "uilayer/ui_layer_tree.h"
#include "uilayer_test_support.h"

namespace zt {
namespace {

using testing_support::UILayerTest;

class UILayerRoomsTest : public UILayerTest {
 protected:
  // The instance element of "hud" names object 0.
  void SetUp() override {
    UILayerTest::SetUp();
    Object("o_ui");
  }
  // Both records of two_panels: "hud" (draw kind 1) and "second" (draw kind 2).
  void LoadBoth() {
    fixture_ = LoadFixture("two_panels");
    hud_ = LoadRecord(fixture_, 0)->layer.get();
    second_ = LoadRecord(fixture_, 1)->layer.get();
  }
  Fixture fixture_;
  uilayer::UILayer* hud_ = nullptr;
  uilayer::UILayer* second_ = nullptr;
};

TEST_F(UILayerRoomsTest, TheFirstRoomStartMakesTheRoomLayersInTableOrder) {
  LoadBoth();
  CRoomZT* room = NewRoom();
  EnterRoom(room, false);
  CRoomZT* live = GetCurrentRoom();
  struct Case {
    uilayer::UILayer* layer;
    const char* name;
    int32_t depth;
    LayerUIKind ui_kind;
  };
  for (const Case& c :
       {Case{hud_, "hud", 1, LayerUIKind::ScreenSpace}, Case{second_, "second", 2, LayerUIKind::ViewportSpace}}) {
    SCOPED_TRACE(c.name);
    CLayer* layer = CLayerManager::GetLayerFromName(live, c.name);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(c.layer->room_layer, layer);
    EXPECT_EQ(layer->depth, c.depth);
    EXPECT_EQ(layer->ui_kind, c.ui_kind);
    EXPECT_EQ(layer->flags, 3);
    EXPECT_EQ(layer->ui_owned, 1);
    EXPECT_TRUE(layer->visible);
    EXPECT_EQ(AsLayerImpl(layer)->GetUILayerSlot()->ui_layer, c.layer);
    EXPECT_EQ(FindUILayerForLayer(layer), c.layer);
    EXPECT_TRUE(c.layer->positioned_once);
  }
  // The sprite element of "second" is on its room layer, pointing back at the element's node.
  const uilayer::UILayerElement& sprite = *second_->elements[0];
  CLayer* on = nullptr;
  CLayerElement* element = sprite.FindRoomElement(&on);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(on, second_->room_layer);
  EXPECT_EQ(element->ui_node(), &sprite.node);
  EXPECT_EQ(FindUILayerByName("second"), second_);
  EXPECT_EQ(FindUILayerByName("Second"), nullptr);
  EXPECT_EQ(FindUILayerOwner(second_->room_layer), static_cast<UILayerOwner*>(second_));

  // The instance element made its instance on the screen-space room layer.
  auto* element_of_instance = dynamic_cast<uilayer::UILayerInstance*>(hud_->ChildPanels()[1]->elements[0].get());
  ASSERT_NE(element_of_instance, nullptr);
  CInstance* instance = CInstance::Find(element_of_instance->created_instance_id);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->layer_id, hud_->room_layer->id);
  EXPECT_TRUE(instance->IsOnScreenSpaceUILayer());
  EXPECT_NE(element_of_instance->room_element_id, -1);
}

TEST_F(UILayerRoomsTest, ARoomLayerOfTheSameNameInAnyCaseIsAdopted) {
  LoadBoth();
  CRoomZT* room = NewRoom();
  CLayerImpl* own = Layer(room, 40, 50);
  CLayerManager::SetLayerName(own, "HUD");
  EnterRoom(room, false);
  ASSERT_NE(hud_->room_layer, nullptr);
  EXPECT_EQ(hud_->room_layer->name, "HUD");
  EXPECT_EQ(hud_->room_layer->depth, 50);
  EXPECT_EQ(hud_->room_layer->ui_kind, LayerUIKind::ScreenSpace);
  EXPECT_EQ(second_->room_layer->depth, 2);
}

// A draw kind other than 1 and 2 gives a room layer of UI kind 0 with the UI layer's elements, which no space
// lays out: one line says so; draw kind 0, which no writer stores, gives none and one line. Either way the next
// layer keeps its place in the order.
class UILayerDrawKindTest : public UILayerRoomsTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(UILayerDrawKindTest, OtherDrawKindsGetAnOrdinaryRoomLayerAndKind0None) {
  const int32_t kind = GetParam();
  LoadBoth();
  hud_->draw_kind = kind;
  EnterRoom(NewRoom(), false);
  CLayer* layer = CLayerManager::GetLayerFromName(GetCurrentRoom(), "hud");
  const std::string refused = "UI layer \"hud\" has draw kind 0: it gets no room layer\n";
  if (kind == 0) {
    EXPECT_EQ(hud_->room_layer, nullptr);
    EXPECT_EQ(layer, nullptr);
    EXPECT_EQ(log_lines_->Count(refused), 1);
  } else {
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(hud_->room_layer, layer);
    EXPECT_EQ(layer->ui_kind, LayerUIKind::Ordinary);
    EXPECT_EQ(layer->depth, 1);
    EXPECT_EQ(layer->flags, 3);
    EXPECT_EQ(AsLayerImpl(layer)->GetUILayerSlot()->ui_layer, hud_);
    // Its instance element made its instance there.
    auto* made = dynamic_cast<uilayer::UILayerInstance*>(hud_->ChildPanels()[1]->elements[0].get());
    ASSERT_NE(made, nullptr);
    CInstance* instance = CInstance::Find(made->created_instance_id);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->layer_id, layer->id);
    EXPECT_EQ(log_lines_->Count("UI layer \"hud\" has draw kind " + std::to_string(kind) +
                                ": it gets no room layer\n"),
              0);
    EXPECT_EQ(log_lines_->Count("UI layer \"hud\" has draw kind " + std::to_string(kind) +
                                ": its room layer is never laid out\n"),
              1);
  }
  ASSERT_NE(second_->room_layer, nullptr);
  EXPECT_EQ(second_->room_layer->depth, 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UILayerDrawKindTest, ::testing::Values(3, -1, 0));

TEST_F(UILayerRoomsTest, AnEmptyTableSlotDoesNotCountInTheOrder) {
  Fixture f = LoadFixture("two_panels");
  LoadRecord(f, 0);
  auto* middle = static_cast<CUILayer*>(CUILayer::Create());
  uilayer::UILayer* last = LoadRecord(f, 1)->layer.get();
  CUILayer::Table().Delete(static_cast<uint32_t>(middle->index()));
  EnterRoom(NewRoom(), false);
  ASSERT_NE(last->room_layer, nullptr);
  EXPECT_EQ(last->room_layer->depth, 2);
}

TEST_F(UILayerRoomsTest, WithViewsOffTheViewRectangleIsTheRoom) {
  CRoomZT* room = NewRoom();
  room->width = 1024;
  room->height = 768;
  room->enable_views = false;
  EnterRoom(room, false);
  const tagQXRECT r = ComputeViewLayoutRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom, 768);
}

TEST_F(UILayerRoomsTest, AHiddenLayerIsLaidOutOnceAndTheOffsetTakesEffectAtTheNextPositioning) {
  LoadBoth();
  EnterRoom(NewRoom(), false);
  ASSERT_NE(second_->room_layer, nullptr);
  // Kind 2 passes leave a view-space layer alone.
  const tagQXRECT laid = second_->last_rect;
  second_->position_layer({0, 0, 10, 10}, LayerUIKind::ScreenSpace);
  EXPECT_EQ(second_->last_rect.right, laid.right);

  // The offset, set as layer_x does, moves the sprite at the next positioning.
  auto* sprite = dynamic_cast<CLayerSpriteElement*>(second_->elements[0]->FindRoomElement());
  ASSERT_NE(sprite, nullptr);
  const float x = sprite->x;
  UILayerOwner* owner = FindUILayerOwner(second_->room_layer);
  ASSERT_NE(owner, nullptr);
  owner->offset_x = 7;
  EXPECT_EQ(sprite->x, x);
  owner->Reposition();
  EXPECT_EQ(sprite->x, x + 7);

  // Once hidden it is not laid out again.
  second_->room_layer->visible = false;
  second_->position_layer({0, 0, 10, 10}, LayerUIKind::ViewportSpace);
  EXPECT_EQ(second_->last_rect.right, laid.right);
  second_->room_layer->visible = true;
  second_->position_layer({0, 0, 10, 10}, LayerUIKind::ViewportSpace);
  EXPECT_EQ(second_->last_rect.right, 10);
}

TEST_F(UILayerRoomsTest, AHiddenLayerIsLaidOutTheFirstTime) {
  Fixture f = LoadFixture("two_panels");
  uilayer::UILayer* hud = LoadRecord(f, 0)->layer.get();
  hud->visible = false;
  EnterRoom(NewRoom(), false);
  ASSERT_NE(hud->room_layer, nullptr);
  EXPECT_FALSE(hud->room_layer->visible);
  EXPECT_TRUE(hud->positioned_once);
}

TEST_F(UILayerRoomsTest, TheAfterLoopHookRemovesEverythingAndTheNextStartMakesThemAgain) {
  LoadBoth();
  EnterRoom(NewRoom(), false);
  EXPECT_TRUE(GetUILayerWorld().room_layers_created);
  UILayerShutdownHook();
  EXPECT_EQ(CLayerManager::GetLayerFromName(GetCurrentRoom(), "hud"), nullptr);
  EXPECT_EQ(CUILayer::Table().size(), 0u);
  EXPECT_FALSE(GetUILayerWorld().room_layers_created);
  EXPECT_EQ(LiveFlexNodes(), 0u);
}

}  // namespace
}  // namespace zt
