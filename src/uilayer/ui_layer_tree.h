// The node classes of a UI layer: the layer, its flex panels (both containers: a list of elements and one
// Yoga node) and the four element kinds at the leaves, with the reader that builds them from a "UILR"
// record. Child panels hang off their parent's flex node; each node's context names the container built for
// it. Main thread only.
#pragma once

#include <yoga/Yoga.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/ztval.h"
#include "rooms/layer.h"
#include "uilayer/uilayer.h"

namespace zt {

class CLayer;
class QXObjectBase;
class CLayerElement;
class WADFile;

namespace uilayer {

// The anchor of an element in its box.
enum class Origin : int32_t {
  TopLeft = 0, TopCentre, TopRight, MiddleLeft, MiddleCentre, MiddleRight, BottomLeft, BottomCentre, BottomRight,
  Custom };

// A float and its unit: 0 undefined, 1 point, 2 percent, 3 auto.
struct ValuePair {
  float value = 0;
  int32_t unit = 0;
};

// The container flex properties, the 64 bytes of a record's CP block in order.
struct ContainerFlexProperties {
  int32_t alignItems = 0, flexDirection = 0, flexWrap = 0, alignContent = 0;
  float gapRow = 0, gapColumn = 0;
  ValuePair paddingLeft, paddingRight, paddingTop, paddingBottom;
  int32_t justifyContent = 0, layoutDirection = 0;

  void apply_flex_properties_to_node(YGNodeRef node) const;
};
static_assert(sizeof(ContainerFlexProperties) == 64);

struct Size {
  float width = 0, height = 0;
};

// The flex fields every element has last.
struct ElementFlex {
  bool visible = true;
  int32_t anchor = 0;  // an Origin value
  bool stretchWidth = false, stretchHeight = false, tileH = false, tileV = false, keepAspect = false;
};

class UILayerContainer;
class UILRReader;

// The record behind every Yoga node: set as the node's context, owned by the node table. The data struct is
// rooted while stored.
struct FlexNodeContext {
  std::string name;
  bool named = false;
  int32_t name_key = -1;
  int32_t index = -1;
  YGNodeRef node = nullptr;
  UILayerContainer* owner = nullptr;
  QXObjectBase* data = nullptr;
};

// Yoga packs a style value into its node by converting it to an int first, which is undefined beyond the
// int range: every float handed to a style setter is held to +-1e9 (NaN stays: Yoga's undefined).
float ForYoga(float v);

// A new node with the shared configuration, listed in the node table with its context; null if Yoga gives
// none. FreeFlexNode detaches the node from its parent and its children, drops its measure function and
// data, empties its table slot and frees it with its context; its owner container is left alone (the
// container's destructor is what calls it).
YGNodeRef CreateFlexNode(UILayerContainer* owner);
void FreeFlexNode(YGNodeRef node);
// The script's delete: with recursive, the subtree's nodes first (each current first child in turn);
// then the node as above, and its owner container with it.
void FreeFlexNodeAndOwner(FlexNodeContext* context, bool recursive);
FlexNodeContext* GetFlexNodeContext(YGNodeConstRef node);
UILayerContainer* GetFlexNodeOwner(YGNodeConstRef node);
void SetFlexNodeName(YGNodeRef node, std::string_view name);
// Stores the struct (null clears it), rooting the new one and unrooting the old.
void SetFlexNodeData(FlexNodeContext* context, QXObjectBase* data);
// The node's script measure function: undefined for none. Setting roots the new word and unroots the old;
// it does not touch the node's Yoga callback.
void SetFlexMeasureFunction(FlexNodeContext* context, ztval function);
ztval GetFlexMeasureFunction(const FlexNodeContext* context);
bool FlexNodeHasMeasureFunction(YGNodeConstRef node);
// Yoga's measure callback of a node with a script measure function: the function's "width" and "height"
// replace the offered size where it gives them.
YGSize CallFlexMeasureFunction(YGNodeConstRef node, float width, YGMeasureMode width_mode, float height,
                               YGMeasureMode height_mode);
// Inserts a parentless child last under a parent; a parent that measures itself stops measuring first
// (Yoga refuses children under a node with a measure function).
void AppendFlexChild(YGNodeRef parent, YGNodeRef child);

// The deepest a flex tree nests, in levels below its root: a UI layer's tree as read and a script's tree as
// built alike. Walks over a tree (Yoga's layout among them, which recurses once a level) go no deeper.
inline constexpr int32_t kMaxFlexDepth = 1000;
// The levels below the node along its deepest branch (0 for a leaf), counted without recursion.
int32_t FlexSubtreeHeight(YGNodeRef node);
// Whether a layout of a tree that deep fits on the stack this thread has left.
bool FlexLayoutFitsStack(int32_t levels);

class UILayerElement {
 public:
  virtual ~UILayerElement();
  // Makes the element's room object on the layer, or moves an existing one there.
  virtual void create_element(CLayer* layer, bool immediate) = 0;
  // The element's size for the flex measure of its panel.
  virtual Size measure(YGNodeConstRef node, float available_width, float available_height) = 0;
  // Places the room object in its box: stretch, anchor, clip.
  virtual void position(const tagQXRECT& box, const tagQXRECT& clip, bool clip_on) = 0;
  // A new struct of the element's data, as a description's "layerElements" holds it.
  virtual QXObjectBase* to_struct() const = 0;

  // The room object by its id in the current room, with its layer; null when it has gone.
  CLayerElement* FindRoomElement(CLayer** layer = nullptr) const;

  int32_t creation_order = 0;
  int32_t room_element_id = -1;
  int32_t element_order = 0;
  // The offsets and scales; the room object's UI slot points here so that room builtins move the offsets.
  UILayerNode node;
  ElementFlex flex;

 protected:
  // Adds a new room element to the layer with run-time initialisation; records its id and the UI slot.
  void AddRoomElement(CLayer* layer, std::unique_ptr<CLayerElement> element);
  // The existing room object moved to the layer; false when the element has none yet.
  bool MoveExistingRoomElement(CLayer* layer);
};

class UILayerInstance final : public UILayerElement {
 public:
  ~UILayerInstance() override;
  void create_element(CLayer* layer, bool immediate) override;
  Size measure(YGNodeConstRef node, float available_width, float available_height) override;
  void position(const tagQXRECT& box, const tagQXRECT& clip, bool clip_on) override;
  QXObjectBase* to_struct() const override;

  int32_t object_index = -1;
  int32_t instance_id = -1;
  // Copied into the instance at creation; rooted while held.
  QXObjectBase* variables = nullptr;
  int32_t pre_create_code = -1, creation_code = -1;
  float image_speed = 1, image_index = 0;
  int32_t colour = -1;
  float angle = 0;
  int32_t created_instance_id = -1;
};

// A sequence graphic and a sprite graphic share their fields.
class UILayerGraphic : public UILayerElement {
 public:
  std::string name;
  bool named = false;
  int32_t resource_index = -1;
  int32_t colour = -1;
  float image_speed = 1;
  ImageSpeedType speed_type = ImageSpeedType::PerSecond;
  float head_position = 0;
  float angle = 0;
};

class UILayerSequenceGraphic final : public UILayerGraphic {
 public:
  void create_element(CLayer* layer, bool immediate) override;
  Size measure(YGNodeConstRef node, float available_width, float available_height) override;
  void position(const tagQXRECT& box, const tagQXRECT& clip, bool clip_on) override;
  QXObjectBase* to_struct() const override;
};

class UILayerSpriteGraphic final : public UILayerGraphic {
 public:
  void create_element(CLayer* layer, bool immediate) override;
  Size measure(YGNodeConstRef node, float available_width, float available_height) override;
  void position(const tagQXRECT& box, const tagQXRECT& clip, bool clip_on) override;
  QXObjectBase* to_struct() const override;
};

class UILayerTextItem final : public UILayerElement {
 public:
  void create_element(CLayer* layer, bool immediate) override;
  Size measure(YGNodeConstRef node, float available_width, float available_height) override;
  void position(const tagQXRECT& box, const tagQXRECT& clip, bool clip_on) override;
  QXObjectBase* to_struct() const override;
  // The text's size as its room text element draws it.
  Size text_size(float available_width) const;

  std::string name;
  bool named = false;
  int32_t font_index = -1;
  float angle = 0;
  int32_t colour = -1;
  float xorigin = 0, yorigin = 0;
  int32_t origin = 0;
  std::string text;
  int32_t alignment = 0;
  float char_spacing = 0, line_spacing = 0, paragraph_spacing = 0;
  float frame_width = 0, frame_height = 0;
  bool wrap = false, wrap_mode = false;
};

class UILayerBase {};

class UILayerRoot : public UILayerBase {
 public:
  virtual ~UILayerRoot() = default;
  virtual void create_room_layer(int32_t order) = 0;
  virtual void destroy_room_layer() = 0;
  virtual void position_layer(const tagQXRECT& rect, LayerUIKind space_kind) = 0;
};

class UILayerChild : public UILayerBase {
 public:
  virtual ~UILayerChild() = default;
};

class UILayerContainer : public UILayerBase {
 public:
  // Makes the flex node (appended under the parent's when there is a parent), then the children of the
  // record at `node_offset`: panels attach their own nodes, elements join the list.
  UILayerContainer(UILayerContainer* parent, UILRReader& reader, int64_t node_offset);
  // A container without children, for a node made elsewhere (tests, benches).
  explicit UILayerContainer(UILayerContainer* parent);
  // The container of an existing node (a script's), holding the elements read from its description.
  UILayerContainer(YGNodeRef adopted, std::vector<std::unique_ptr<UILayerElement>> own_elements);
  // Deletes the elements, then the child panels, then frees the node.
  virtual ~UILayerContainer();
  UILayerContainer(const UILayerContainer&) = delete;
  UILayerContainer& operator=(const UILayerContainer&) = delete;
  virtual bool is_layer_root() const = 0;

  // Child panels first (flex child order), then the own elements.
  void create_elements(CLayer* layer, bool immediate);
  void set_visibility(bool visible);
  void offset_creation_order(int32_t delta);
  int32_t max_creation_order() const;
  // A new script array of to_struct of each own element, in list order.
  ztval elements_to_array() const;
  // Leaf panels measure themselves from their elements (and are marked dirty); others by their children.
  void layout_prepare();
  void position(const tagQXRECT& parent_box, tagQXRECT clip, bool clip_on);

  // The container of each child node that has one, in flex child order.
  std::vector<UILayerContainer*> ChildPanels() const;

  std::vector<std::unique_ptr<UILayerElement>> elements;
  YGNodeRef node = nullptr;
  bool clip = false;
};

class UILayer final : public UILayerRoot, public UILayerContainer, public ContainerFlexProperties, public UILayerOwner {
 public:
  // Builds the whole tree of the layer node at `node_offset`.
  UILayer(UILRReader& reader, int64_t node_offset);
  ~UILayer() override;
  bool is_layer_root() const override { return true; }
  void create_room_layer(int32_t order) override;
  void destroy_room_layer() override;
  void position_layer(const tagQXRECT& rect, LayerUIKind space_kind) override;
  // position_layer with the stored rectangle and space kind.
  void Reposition() override;

  std::string name;
  int32_t draw_kind = 0;
  bool visible = false;
  bool positioned_once = false;
  bool layout_refused = false;  // the last layout was too deep for the stack, and said so
  CLayer* room_layer = nullptr;
  tagQXRECT last_rect;
  LayerUIKind last_space = LayerUIKind::Ordinary;
};

class UILayerFlexPanel final : public UILayerChild, public UILayerContainer {
 public:
  UILayerFlexPanel(UILayerContainer* parent, UILRReader& reader, int64_t node_offset);
  // The panel of a script's node: its style stays as the node has it.
  UILayerFlexPanel(YGNodeRef adopted, std::vector<std::unique_ptr<UILayerElement>> own_elements, bool clip_content);
  bool is_layer_root() const override { return false; }
  // The panel's own style, after the container properties.
  void ApplyStyle();

  ValuePair width, height, minWidth, minHeight, maxWidth, maxHeight;
  ValuePair positionLeft, positionRight, positionTop, positionBottom;
  int32_t positionType = 0, alignSelf = 0;
  ValuePair marginLeft, marginRight, marginTop, marginBottom;
  float flexGrow = 0, flexShrink = 0;
};

// The reading of one UILR record: every offset is checked against the archive, and a child offset back
// into its own ancestry or nesting deeper than kMaxFlexDepth is damage (which ends the load).
class UILRReader {
 public:
  explicit UILRReader(WADFile& wad) : wad_(wad) {}
  WADFile& wad() { return wad_; }
  int32_t Int(int64_t pos);
  float Float(int64_t pos);
  // The characters of the string record the offset at pos names; "" for offset 0.
  std::string String(int64_t pos);
  // A child offset read at pos: 0 (absent), or a node position checked for room and ancestry.
  int32_t ChildOffset(int64_t pos);
  // Around the children of a node: its offset joins the ancestry, and the depth grows.
  void Enter(int64_t node_offset);
  void Leave();

 private:
  WADFile& wad_;
  std::vector<int64_t> ancestry_;
  std::unordered_set<int64_t> visited_;
};

// The element a node record of type 3 to 6 describes, numbered with the next creation order; null for any
// other type.
std::unique_ptr<UILayerElement> ReadElement(UILRReader& reader, int32_t type, int64_t node_offset);

// The anchor point of an origin in a box; the centre rule adds 1 to the width or height before halving.
void AnchorPoint(const tagQXRECT& box, int32_t anchor, float* ax, float* ay);
// The axis-aligned bounds of a rectangle turned by angle degrees about a pivot (the rectangle itself when
// the angle is within 0.00001 of 0).
tagQXRECT RotatedBounds(const tagQXRECT& r, float pivot_x, float pivot_y, float angle);
// keepAspect's fit of a natural size (w, h) to the available size, per the style's auto width and height.
Size KeepAspectMeasure(Size natural, float available_width, float available_height, bool width_auto,
                       bool height_auto);
// The target size of a stretched graphic of natural size (w, h) in a box.
Size StretchTarget(Size natural, float bw, float bh, const ElementFlex& flex);

}  // namespace uilayer
}  // namespace zt
