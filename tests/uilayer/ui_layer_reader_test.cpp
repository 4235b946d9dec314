// The UILR reader over records laid out by make_uilr.py: numbering, skipped and refused children, element
// fields, units, replacement, absent strings, and damaged records refused with nothing left behind.
#include "core/script_errors.h"
#include "support/builtin_calls.h"
#include "uilayer/ui_layer_tree.h"
#include "uilayer_test_support.h"

namespace zt {
namespace {

using testing_support::UILayerTest;
using uilayer::UILayerContainer;

class UILayerReaderTest : public UILayerTest {};

// Lists only the container's direct elements, in stored order. Elements inside child panels are
// left out, so a test has to ask about each panel separately to see the whole numbering.
std::vector<int32_t> Orders(const UILayerContainer& container) {
  std::vector<int32_t> orders;
  for (const auto& e : container.elements) orders.push_back(e->creation_order);
  return orders;
}

// Every expected value here is stored in the two_panels fixture, so a change to that fixture must
// be matched in this test and in the others that load it.
TEST_F(UILayerReaderTest, ReadsTheTreeInRecordOrderAndNumbersElementsDepthFirst) {
  Fixture f = LoadFixture("two_panels");
  CUILayer* first = LoadRecord(f, 0);
  ASSERT_NE(first->layer, nullptr);
  const uilayer::UILayer& layer = *first->layer;
  EXPECT_EQ(layer.name, "hud");
  EXPECT_EQ(first->name(), "hud");
  EXPECT_EQ(layer.draw_kind, 1);
  EXPECT_TRUE(layer.visible);
  EXPECT_TRUE(layer.elements.empty());

  const std::vector<UILayerContainer*> panels = layer.ChildPanels();
  ASSERT_EQ(panels.size(), 2u);
  // Numbers go up in tens and the count runs on from one panel to the next: A's elements take 10
  // and 20, so B's start at 30. A counter restarted per container would give B 10 and 20 as well.
  EXPECT_EQ(Orders(*panels[0]), (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(Orders(*panels[1]), (std::vector<int32_t>{30, 40}));
  EXPECT_EQ(panels[0]->elements[0]->element_order, 10);
  // The reader only describes elements. This id, like created_instance_id below, stays -1 until a
  // room start makes the real thing.
  EXPECT_EQ(panels[0]->elements[0]->room_element_id, -1);
  EXPECT_NE(dynamic_cast<uilayer::UILayerSpriteGraphic*>(panels[0]->elements[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<uilayer::UILayerTextItem*>(panels[0]->elements[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<uilayer::UILayerSequenceGraphic*>(panels[1]->elements[1].get()), nullptr);

  auto* instance = dynamic_cast<uilayer::UILayerInstance*>(panels[1]->elements[0].get());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->node.x_offset, -3.0f);
  EXPECT_EQ(instance->node.y_offset, 7.0f);
  EXPECT_EQ(instance->image_index, 2.0f);
  EXPECT_EQ(instance->created_instance_id, -1);
  auto* text = dynamic_cast<uilayer::UILayerTextItem*>(panels[0]->elements[1].get());
  EXPECT_EQ(text->text, "hello");
  EXPECT_EQ(text->frame_width, 100.0f);

  // The zero offset is skipped silently; types 2 and 7 each log once and build nothing.
  EXPECT_EQ(log_lines_->Count("Unexpected node type 2 in UILR chunk\n"), 1);
  EXPECT_EQ(log_lines_->Count("Unexpected node type 7 in UILR chunk\n"), 1);
  // The total closes the gap the two counts leave: with one line each for types 2 and 7, a third
  // line could only come from something that should have stayed silent, such as the zero offset.
  EXPECT_EQ(log_lines_->lines.size(), 2u);

  // Panel A's width has unit 0 and sets nothing; panel B's is 80 points. Panels are named on their nodes.
  EXPECT_EQ(YGNodeStyleGetWidth(panels[0]->node).unit, YGUnitAuto);
  const YGValue b_width = YGNodeStyleGetWidth(panels[1]->node);
  EXPECT_EQ(b_width.unit, YGUnitPoint);
  EXPECT_EQ(b_width.value, 80.0f);
  EXPECT_EQ(static_cast<uilayer::FlexNodeContext*>(YGNodeGetContext(panels[0]->node))->name, "A");
  // The way back from a Yoga node to its container has to give the same object the tree holds, not
  // merely one with equal fields.
  EXPECT_EQ(uilayer::GetFlexNodeOwner(panels[1]->node), panels[1]);

  // The next record starts again at 10.
  CUILayer* second = LoadRecord(f, 1);
  ASSERT_NE(second->layer, nullptr);
  EXPECT_EQ(second->layer->draw_kind, 2);
  EXPECT_EQ(Orders(*second->layer), (std::vector<int32_t>{10}));
}

TEST_F(UILayerReaderTest, ARecordLoadedTwiceReplacesTheLayerAndFreesTheOldTree) {
  Fixture f = LoadFixture("two_panels");
  CUILayer* resource = LoadRecord(f, 0);
  // Kept for its address alone. The second load frees this tree, so the pointer may be compared
  // afterwards but not followed.
  const uilayer::UILayer* before = resource->layer.get();
  const size_t nodes = LiveFlexNodes();
  // The panels' four elements add nothing to this count, because only containers have a flex node
  // here.
  EXPECT_EQ(nodes, 3u);  // the layer and its two panels
  CUILayer::LoadFromArchive(*f.wad, f.Record(0), resource);
  EXPECT_NE(resource->layer.get(), before);
  // An old tree left alive would show as 6 nodes instead of 3.
  EXPECT_EQ(LiveFlexNodes(), nodes);
  EXPECT_EQ(Orders(*resource->layer->ChildPanels()[0]), (std::vector<int32_t>{10, 20}));
}

// A record may lack its strings altogether. Both the layer's name and the item's text must then
// come out as empty strings, and the text element must still be built.
TEST_F(UILayerReaderTest, AbsentNameAndTextReadAsEmpty) {
  Fixture f = LoadFixture("unnamed");
  CUILayer* resource = LoadRecord(f, 0);
  ASSERT_NE(resource->layer, nullptr);
  EXPECT_EQ(resource->layer->name, "");
  ASSERT_EQ(resource->layer->elements.size(), 1u);
  auto* text = dynamic_cast<uilayer::UILayerTextItem*>(resource->layer->elements[0].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "");
  EXPECT_FALSE(text->named);
}

TEST_F(UILayerReaderTest, ANonLayerRecordOrOffsetZeroBuildsNothing) {
  Fixture f = LoadFixture("two_panels");
  auto* resource = static_cast<CUILayer*>(CUILayer::Create());
  // The first panel's sprite is an element node, not a layer node.
  const int32_t panel = testing_support::Int32At(f.bytes, f.Record(0) + 12);
  // Two hops reach the sprite: the word 12 bytes into the record is the first panel's offset, and
  // the word 12 bytes into that panel is its first element's offset. The load still answers true,
  // so callers must look at the layer, not the result, to learn whether anything was built.
  EXPECT_TRUE(CUILayer::LoadFromArchive(*f.wad, testing_support::Int32At(f.bytes, panel + 12), resource));
  EXPECT_TRUE(CUILayer::LoadFromArchive(*f.wad, 0, resource));
  EXPECT_EQ(resource->layer, nullptr);
}

TEST_F(UILayerReaderTest, DamagedRecordsAreRefusedAndLeaveNoNodes) {
  struct Case {
    const char* fixture;
    const char* damage;
  };
  // An empty damage text is found in any message, so for those two fixtures the check that the
  // message is not empty is the one that counts.
  const Case cases[] = {
      {"cycle", "UI layer node inside its own ancestry"},
      {"outside", ""},
      {"bad_string", ""},
      {"deep", "UI layer nesting deeper than 1000 levels"},
      {"shared", "UI layer node shared by two parents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Fixture f = LoadFixture(c.fixture);
    auto* resource = static_cast<CUILayer*>(CUILayer::Create());
    // Stays empty if the load returns normally, which then fails the first expectation below.
    std::string message;
    try {
      CUILayer::LoadFromArchive(*f.wad, f.Record(0), resource);
    } catch (const ZTScriptException&) {
      message = testing::ThrownMessage();
    }
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message.find(c.damage), std::string::npos) << message;
    EXPECT_EQ(resource->layer, nullptr);
    // Nodes built before the damage was met must be gone too. Zero can be expected on every pass
    // because no earlier case leaves a layer behind.
    EXPECT_EQ(LiveFlexNodes(), 0u);
  }
}

}  // namespace
}  // namespace zt
