// wad_write_uilayers: descriptions written into an archive and read back by the UILR reader, the colour
// word, and the refusals (a wrong kind, an unknown class before any byte).
#include <cmath>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/wad_image.h"
#include "archive/wad_writer.h"
#include "core/script_errors.h"
#include "script/registry.h"
#include "stdlib/json.h"
#include "support/builtin_calls.h"
#include "uilayer/ui_layer_tree.h"
#include "uilayer_test_support.h"

namespace zt {
namespace {

using testing_support::UILayerTest;

// A complete JSON object, used for the layer and for the panel alike. The top padding differs from
// the other sides in value and unit, so the round trip would notice sides written in the wrong
// order.
constexpr const char* kContainer =
    R"({"alignItems": 4, "flexDirection": 2, "flexWrap": 0, "alignContent": 1, "gapRow": 3, "gapColumn": 4,
        "paddingLeft": {"value": 5, "unit": 1}, "paddingRight": {"value": 0, "unit": 0},
        "paddingTop": {"value": 10, "unit": 2}, "paddingBottom": {"value": 0, "unit": 0},
        "justifyContent": 1, "layoutDirection": 1})";
// The stretch pair and the tile pair each hold one true and one false, so swapping the two flags
// of a pair shows up after reading.
constexpr const char* kFlex =
    R"({"visible": true, "anchor": 4, "stretchWidth": true, "stretchHeight": false, "tileH": false,
        "tileV": true, "keepAspect": true})";

// One length as the writer takes it. std::to_string prints a double with six decimals, so
// Pair(120, 1) gives a value of 120.000000 with unit 1.
std::string Pair(double value, int unit) {
  return R"({"value": )" + std::to_string(value) + R"(, "unit": )" + std::to_string(unit) + "}";
}

// Takes the children as JSON objects already joined by commas; an empty string gives an empty
// list.
std::string Panel(const std::string& children) {
  std::string s = R"({"class": "ZTUIFlexPanel", "name": "row", "children": [)" + children + "]";
  // Only width gets a real length, 120 with unit 1. The rest are zero with unit 0, so a width read
  // from a neighbour's place would come back as 0.
  for (const char* key : {"width", "height", "min_width", "min_height", "max_width", "max_height", "position_left",
                          "position_right", "position_top", "position_bottom", "margin_left", "margin_right",
                          "margin_top", "margin_bottom"}) {
    s += std::string(R"(, ")") + key + R"(": )" + (std::string(key) == "width" ? Pair(120, 1) : Pair(0, 0));
  }
  return s + R"(, "clip_content": true, "position_type": 1, "align_self": 0, "flex_grow": 1.5, "flex_shrink": 0,
               "flexProperties": )" + kContainer + "}";
}

// Serves both the sprite and the sequence, which share these keys. The alpha is passed as text and
// pasted in as a JSON number, so it must be a valid one.
std::string Graphic(const char* cls, const char* alpha) {
  return std::string(R"({"class": ")") + cls + R"(", "name": "g", "index": 3, "x": -4, "y": 9, "xScale": 2,
      "yScale": 0.5, "blend": 16777215, "alpha": )" + alpha + R"(, "animationFPS": 15, "animationSpeedType": 1,
      "headPosition": 2, "rotation": 45, "flexProperties": )" + kFlex + "}";
}

// Left open after the flexProperties key: the caller appends kFlex and a closing brace. kText ends
// the same way.
constexpr const char* kInstance =
    R"({"class": "ZTInstance", "name": "i", "x": 1, "y": 2, "index": 5, "id": 100007, "compiledIndex": 3,
        "scaleX": 1, "scaleY": 1, "imageSpeed": 1, "imageIndex": 2, "colour": -1, "rotation": 0,
        "compiledPreCreateIndex": 4, "flexProperties": )";
constexpr const char* kText =
    R"({"class": "ZTTextItem", "name": "t", "index": 0, "x": 0, "y": 0, "xScale": 1, "yScale": 1, "rotation": 30,
        "blend": 255, "alpha": 0.5, "xOrigin": 1, "yOrigin": 2, "origin": 4, "text": "Score", "alignment": 1,
        "charSpacing": 0, "lineSpacing": 0, "paragraphSpacing": 0, "frameW": 64, "frameH": 16, "wrap": false,
        "wrapMode": 0, "flexProperties": )";
// Complete as it stands, unlike the two above. The writer accepts this class, but the reader logs
// its node as type 7 and builds no element from it.
constexpr const char* kEffect =
    R"({"class": "ZTUIEffectLayer", "name": "fx", "enabled": true, "type": "blur",
        "properties": [{"type": 1, "name": "radius", "value": "4"}]})";

// The draw_space given here comes back from the reader one higher, as draw_kind: 0 reads as 1 and
// 1 as 2.
std::string LayerJson(const std::string& children, int draw_space = 0) {
  return R"({"class": "ZTUILayer", "name": "hud", "draw_space": )" + std::to_string(draw_space) +
         R"(, "visible": true, "children": [)" + children + R"(], "flexProperties": )" + kContainer + "}";
}

class UILayerWriterTest : public UILayerTest {
 protected:
  void SetUp() override {
    UILayerTest::SetUp();
    RegisterBuiltinFamily(kWadWriteUILayerFamily);
    // The process id keeps test processes running at the same time from writing to each other's
    // archive.
    path_ = ::testing::TempDir() + "uilayer_writer_" + std::to_string(::getpid()) + ".wad";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    UILayerTest::TearDown();
  }
  static ztval Json(const std::string& text) {
    return F_JsonParse(nullptr, QXString::FromStdString(std::string(text)), std::nullopt, false);
  }
  // Writes the list (JSON) with wad_write_uilayers; answers what the call threw ("" when it returned) and
  // keeps the archive's bytes and the UILR chunk's payload position (-1 when there is none).
  std::string Write(const std::string& list) {
    std::string thrown;
    {
      // The inner scope ends the archive's life before the file is read back. The script object
      // made below holds a raw pointer to this local, so it must not be used after the scope.
      WAD wad(path_, false);
      const WadWriterLoan loan(wad);
      QXObjectBase* wad_object = NewPlainObject();
      wad_object->SetOwnValue(InternName("Ref"), MakeRawPointerValue(&wad));
      thrown = testing::ThrownBy("wad_write_uilayers", {MakeObjectValue(wad_object), Json(list)}).value_or("");
      // Runs after a refused list too, so that the archive is finished properly and the chunk walk
      // below can tell whether a UILR chunk was begun.
      wad.WriteStringTable();
      EXPECT_TRUE(wad.Finish()) << wad.error();
    }
    bytes_ = testing_support::ReadFileBytes(path_);
    // Cleared on each call, since one test may write several lists and an old position would hide
    // a missing chunk.
    payload_ = -1;
    WadChunkWalker walker(WadImage({bytes_.data(), bytes_.size()}));
    WadChunk chunk;
    while (walker.Next(&chunk)) {
      if (chunk.id == WadChunkId("UILR")) payload_ = chunk.payload;
    }
    return thrown;
  }
  // Reads record i of the written chunk into a new resource.
  uilayer::UILayer* Read(int32_t i) {
    // Held in a member so that the archive outlives this call, as bytes_ does. A further Read
    // replaces it, while layers read earlier stay with their resources.
    wad_ = std::make_unique<WADFile>(0, path_, std::span<const uint8_t>(bytes_.data(), bytes_.size()), nullptr);
    auto* resource = static_cast<CUILayer*>(CUILayer::Create());
    // The payload starts with the record count, then one offset per record: record 1's offset lies
    // at payload_ + 8. The stored offset goes to the reader unchanged, so it counts from the start
    // of the file, not of the chunk.
    CUILayer::LoadFromArchive(*wad_, testing_support::Int32At(bytes_, payload_ + 4 + 4 * int64_t{i}), resource);
    return resource->layer.get();
  }

  std::string path_;
  std::vector<uint8_t> bytes_;
  int64_t payload_ = -1;
  std::unique_ptr<WADFile> wad_;
};

TEST_F(UILayerWriterTest, AnEmptyListWritesAChunkOfNoRecords) {
  // No records is not the same as no chunk: the chunk must be there with a count of 0. A refused
  // list, by contrast, leaves payload_ at -1.
  EXPECT_EQ(Write("[]"), "");
  ASSERT_GE(payload_, 0);
  EXPECT_EQ(testing_support::Int32At(bytes_, payload_), 0);
}

TEST_F(UILayerWriterTest, EveryClassRoundTripsThroughTheReader) {
  // One panel with all five child classes. The instance and the text get their kFlex and closing
  // brace here, while the effect needs neither.
  const std::string row = Panel(Graphic("ZTSpriteGraphic", "1") + "," + Graphic("ZTSequenceGraphic", "0.5") + "," +
                                kInstance + kFlex + "}," + kText + kFlex + "}," + kEffect);
  const std::string list = R"([{"name": "hud", "data": )" + LayerJson(row) + R"(}, {"name": "empty", "data": )" +
                           LayerJson("", 1) + "}]";
  ASSERT_EQ(Write(list), "");
  ASSERT_GE(payload_, 0);
  EXPECT_EQ(testing_support::Int32At(bytes_, payload_), 2);

  uilayer::UILayer* layer = Read(0);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->name, "hud");
  EXPECT_EQ(layer->draw_kind, 1);  // draw_space 0
  EXPECT_TRUE(layer->visible);
  EXPECT_EQ(layer->flexDirection, 2);
  EXPECT_EQ(layer->gapColumn, 4);
  EXPECT_EQ(layer->paddingTop.value, 10);
  EXPECT_EQ(layer->paddingTop.unit, 2);
  EXPECT_EQ(layer->layoutDirection, 1);
  // This line in the log shows that the effect did reach the archive and was passed over by the
  // reader, not dropped by the writer.
  EXPECT_EQ(log_lines_->Count("Unexpected node type 7 in UILR chunk\n"), 1);

  const std::vector<uilayer::UILayerContainer*> panels = layer->ChildPanels();
  ASSERT_EQ(panels.size(), 1u);
  auto* panel = dynamic_cast<uilayer::UILayerFlexPanel*>(panels[0]);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->width.value, 120);
  EXPECT_EQ(panel->width.unit, 1);
  EXPECT_TRUE(panel->clip);
  EXPECT_EQ(panel->positionType, 1);
  EXPECT_EQ(panel->flexGrow, 1.5f);
  // Five children were written; the effect is the one missing, and being last it does not shift
  // the indices used below.
  ASSERT_EQ(panel->elements.size(), 4u);

  auto* sprite = dynamic_cast<uilayer::UILayerSpriteGraphic*>(panel->elements[0].get());
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->name, "g");
  EXPECT_EQ(sprite->resource_index, 3);
  EXPECT_EQ(sprite->node.x_offset, -4);
  EXPECT_EQ(sprite->node.yscale, 0.5f);
  EXPECT_EQ(static_cast<uint32_t>(sprite->colour), 0xFFFFFFFFu);  // alpha 1, blend 0xFFFFFF
  EXPECT_EQ(sprite->speed_type, ImageSpeedType::PerGameFrame);
  EXPECT_EQ(sprite->angle, 45);
  EXPECT_EQ(sprite->flex.anchor, 4);
  EXPECT_TRUE(sprite->flex.stretchWidth);
  EXPECT_FALSE(sprite->flex.stretchHeight);
  EXPECT_TRUE(sprite->flex.tileV);
  EXPECT_TRUE(sprite->flex.keepAspect);
  auto* sequence = dynamic_cast<uilayer::UILayerSequenceGraphic*>(panel->elements[1].get());
  ASSERT_NE(sequence, nullptr);
  // Half of 255 is 127.5, and the fraction is cut off, not rounded up to 128.
  EXPECT_EQ(static_cast<uint32_t>(sequence->colour) >> 24, 127u);  // alpha 0.5
  auto* instance = dynamic_cast<uilayer::UILayerInstance*>(panel->elements[2].get());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->object_index, 5);
  EXPECT_EQ(instance->instance_id, 100007);
  EXPECT_EQ(instance->creation_code, 3);
  EXPECT_EQ(instance->pre_create_code, 4);
  EXPECT_EQ(instance->image_index, 2);
  auto* text = dynamic_cast<uilayer::UILayerTextItem*>(panel->elements[3].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->origin, 4);
  EXPECT_EQ(text->text, "Score");
  EXPECT_EQ(text->angle, 30);
  EXPECT_EQ(text->frame_width, 64);
  // Blend 255 fills only the lowest byte, and alpha 0.5 puts 0x7F in the highest.
  EXPECT_EQ(static_cast<uint32_t>(text->colour), 0x7F0000FFu);

  uilayer::UILayer* empty = Read(1);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->draw_kind, 2);
  EXPECT_TRUE(empty->ChildPanels().empty());
  EXPECT_TRUE(empty->elements.empty());
}

TEST_F(UILayerWriterTest, TheColourWord) {
  struct Case {
    int32_t blend;
    float alpha;
    uint32_t word;
  };
  // The low 24 bits come from the blend and the top byte from the alpha. 0x7FABCDEF loses its own
  // top byte, so nothing of it leaks into the alpha; 2.0 is held to 0xFF, and both -0.5 and NaN
  // give 0.
  const Case cases[] = {
      {0xFFFFFF, 1.0f, 0xFFFFFFFFu}, {0x123456, 0.5f, 0x7F123456u}, {0x7FABCDEF, 2.0f, 0xFFABCDEFu},
      {0x10, -0.5f, 0x00000010u},    {0x10, NAN, 0x00000010u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    EXPECT_EQ(static_cast<uint32_t>(UILayerColour(c.blend, c.alpha)), c.word);
  }
}

TEST_F(UILayerWriterTest, RefusalsNameTheirFault) {
  struct Case {
    const char* what;
    std::string list;
    const char* error;
  };
  std::string bad_visible = LayerJson("");
  // The 15 is the length of the text being replaced, quotes, colon and space included. It has to
  // change if LayerJson spells the key differently.
  bad_visible.replace(bad_visible.find(R"("visible": true)"), 15, R"("visible": 1)");
  // The child has a name, so its class is the only thing left to refuse.
  std::string unknown = LayerJson(R"({"class": "ZTNothing", "name": "x"})");
  const Case cases[] = {
      {"a number for a bool", R"([{"name": "hud", "data": )" + bad_visible + "}]", "expected bool"},
      {"an unknown class", R"([{"name": "hud", "data": )" + unknown + "}]", "Unexpected view type in WriteUILayers"},
      {"a list that is no array", R"({"name": "hud"})", "type error"},
      {"a child without a name", R"([{"name": "hud", "data": )" + LayerJson(R"({"class": "ZTUILayer"})") + "}]",
       "expected string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compared whole, not searched for, so a changed wording fails here. It also fails if the call
    // returns normally, since Write then answers an empty string.
    EXPECT_EQ(Write(c.list), c.error);
    // Every description is converted before the chunk begins: a refused list writes no chunk at all.
    EXPECT_EQ(payload_, -1);
  }
}

}  // namespace
}  // namespace zt
