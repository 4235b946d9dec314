// The "UILR" reader: one record per UI layer, a tree of node records (layer, flex panels, elements), every
// offset checked against the archive; and the containers' construction and destruction.
#include <unordered_set>

#include "archive/wad_loader.h"
#include "core/log.h"
#include "rooms/layer_manager.h"
#include "uilayer/ui_layer_resource.h"
#include "uilayer/uilayer.h"
#include "uilayer/uilayer_world.h"

namespace zt::uilayer {

// ---- Checked reads

int32_t UILRReader::Int(int64_t pos) { return wad_.Read<int32_t>(pos); }
float UILRReader::Float(int64_t pos) { return wad_.Read<float>(pos); }

// An absent string and an empty one both come back as "", so a caller that must tell them apart
// reads the raw offset with Int as well.
std::string UILRReader::String(int64_t pos) {
  const WadString s = wad_.ReadStringRef(pos);
  return s.present() ? std::string(s.text) : std::string();
}

// Data blocks are fetched through here as well as child nodes, so a block named by two nodes is
// refused just like a shared child.
int32_t UILRReader::ChildOffset(int64_t pos) {
  const int32_t offset = wad_.ReadOffset(pos);
  // Zero returns before the set is touched, so any number of absent slots may occur in one record.
  if (offset == 0) return 0;
  for (int64_t ancestor : ancestry_) {
    if (ancestor == offset) wad_.Refuse("UI layer node inside its own ancestry", pos);
  }
  // A node reached twice in one record would let a small archive describe an exponential tree.
  if (!visited_.insert(offset).second) wad_.Refuse("UI layer node shared by two parents", pos);
  return offset;
}

void UILRReader::Enter(int64_t node_offset) {
  // Tested before the push: with the root as the first entry, the 1000th nested container still
  // enters and the 1001st is refused.
  if (ancestry_.size() >= static_cast<size_t>(kMaxFlexDepth)) {
    wad_.Refuse("UI layer nesting deeper than 1000 levels", node_offset);
  }
  ancestry_.push_back(node_offset);
  // This matters for the root, whose offset never passed through ChildOffset; for a nested panel
  // the offset is already in the set and nothing changes.
  visited_.insert(node_offset);
}

// Only the ancestry shrinks. visited_ keeps the node, so a later sibling branch naming it again is
// still refused.
void UILRReader::Leave() { ancestry_.pop_back(); }

namespace {

// Seven 32-bit words, 28 bytes in all, which close each element record; the start differs by kind
// (n + 64, n + 56 or n + 92).
void ReadFlex7(UILRReader& r, int64_t at, ElementFlex* flex) {
  flex->visible = r.Int(at) != 0;
  flex->anchor = r.Int(at + 4);
  flex->stretchWidth = r.Int(at + 8) != 0;
  flex->stretchHeight = r.Int(at + 12) != 0;
  flex->tileH = r.Int(at + 16) != 0;
  flex->tileV = r.Int(at + 20) != 0;
  flex->keepAspect = r.Int(at + 24) != 0;
}

ValuePair ReadPair(UILRReader& r, int64_t at) { return {r.Float(at), r.Int(at + 4)}; }

void ReadContainerProperties(UILRReader& r, int64_t at, ContainerFlexProperties* cp) {
  cp->alignItems = r.Int(at);
  cp->flexDirection = r.Int(at + 4);
  cp->flexWrap = r.Int(at + 8);
  cp->alignContent = r.Int(at + 12);
  cp->gapRow = r.Float(at + 16);
  cp->gapColumn = r.Float(at + 20);
  cp->paddingLeft = ReadPair(r, at + 24);
  cp->paddingRight = ReadPair(r, at + 32);
  cp->paddingTop = ReadPair(r, at + 40);
  cp->paddingBottom = ReadPair(r, at + 48);
  cp->justifyContent = r.Int(at + 56);
  cp->layoutDirection = r.Int(at + 60);
}

// Element nodes keep their fields right after the 12-byte header.
std::unique_ptr<UILayerElement> ReadInstance(UILRReader& r, int64_t n) {
  auto e = std::make_unique<UILayerInstance>();
  // Offsets are stored as whole numbers and converted, while the scales are stored as floats;
  // reading either with the other call would reinterpret the bits.
  e->node.x_offset = static_cast<float>(r.Int(n + 16));
  e->node.y_offset = static_cast<float>(r.Int(n + 20));
  e->object_index = r.Int(n + 24);
  e->instance_id = r.Int(n + 28);
  e->creation_code = r.Int(n + 32);
  e->node.xscale = r.Float(n + 36);
  e->node.yscale = r.Float(n + 40);
  e->image_speed = r.Float(n + 44);
  e->image_index = static_cast<float>(r.Int(n + 48));
  e->colour = r.Int(n + 52);
  e->angle = r.Float(n + 56);
  e->pre_create_code = r.Int(n + 60);
  ReadFlex7(r, n + 64, &e->flex);
  return e;
}

template <class Graphic>
std::unique_ptr<UILayerElement> ReadGraphic(UILRReader& r, int64_t n) {
  auto e = std::make_unique<Graphic>();
  // The same word is read twice: a non-zero offset marks the element as named even when the string
  // it leads to is empty.
  e->named = r.Int(n + 12) != 0;
  e->name = r.String(n + 12);
  e->resource_index = r.Int(n + 16);
  e->node.x_offset = static_cast<float>(r.Int(n + 20));
  e->node.y_offset = static_cast<float>(r.Int(n + 24));
  e->node.xscale = r.Float(n + 28);
  e->node.yscale = r.Float(n + 32);
  e->colour = r.Int(n + 36);
  e->image_speed = r.Float(n + 40);
  e->speed_type = static_cast<ImageSpeedType>(r.Int(n + 44));
  e->head_position = r.Float(n + 48);
  e->angle = r.Float(n + 52);
  ReadFlex7(r, n + 56, &e->flex);
  return e;
}

std::unique_ptr<UILayerElement> ReadTextItemRecord(UILRReader& r, int64_t n) {
  auto e = std::make_unique<UILayerTextItem>();
  e->named = r.Int(n + 12) != 0;
  e->name = r.String(n + 12);
  e->font_index = r.Int(n + 16);
  e->node.x_offset = static_cast<float>(r.Int(n + 20));
  e->node.y_offset = static_cast<float>(r.Int(n + 24));
  e->node.xscale = r.Float(n + 28);
  e->node.yscale = r.Float(n + 32);
  e->angle = r.Float(n + 36);
  e->colour = r.Int(n + 40);
  e->xorigin = r.Float(n + 44);
  e->yorigin = r.Float(n + 48);
  e->origin = r.Int(n + 52);
  e->text = r.String(n + 56);
  e->alignment = r.Int(n + 60);
  e->char_spacing = r.Float(n + 64);
  e->line_spacing = r.Float(n + 68);
  e->paragraph_spacing = r.Float(n + 72);
  e->frame_width = r.Float(n + 76);
  e->frame_height = r.Float(n + 80);
  e->wrap = r.Int(n + 84) != 0;
  e->wrap_mode = r.Int(n + 88) != 0;
  ReadFlex7(r, n + 92, &e->flex);
  return e;
}

}  // namespace

// An unknown type returns before the counter is touched, so it uses up no creation number.
std::unique_ptr<UILayerElement> ReadElement(UILRReader& reader, int32_t type, int64_t node_offset) {
  std::unique_ptr<UILayerElement> element;
  switch (type) {
    case 3: element = ReadInstance(reader, node_offset); break;
    case 4: element = ReadGraphic<UILayerSequenceGraphic>(reader, node_offset); break;
    case 5: element = ReadGraphic<UILayerSpriteGraphic>(reader, node_offset); break;
    case 6: element = ReadTextItemRecord(reader, node_offset); break;
    default: return nullptr;
  }
  int32_t& counter = GetUILayerWorld().creation_counter;
  element->creation_order = counter;
  element->element_order = counter;
  // Steps of 10: from a counter of 10, successive elements get 10, 20, 30. A nested panel's
  // elements are numbered while that panel is built, ahead of elements later in its parent's list.
  counter += 10;
  return element;
}

// ---- Containers

UILayerContainer::UILayerContainer(UILayerContainer* parent) {
  node = CreateFlexNode(this);
  if (parent != nullptr && parent->node != nullptr && node != nullptr) AppendFlexChild(parent->node, node);
}

// The delegated constructor has finished before this body runs, so an error thrown while reading
// children still runs ~UILayerContainer, which releases the elements, panels and node made so far.
UILayerContainer::UILayerContainer(UILayerContainer* parent, UILRReader& reader, int64_t node_offset)
    : UILayerContainer(parent) {
  const int32_t count = reader.Int(node_offset + 8);
  if (count < 0) reader.wad().Refuse("negative UI layer child count", node_offset + 8);
  reader.Enter(node_offset);
  for (int32_t i = 0; i < count; ++i) {
    // Child offsets follow the 12-byte header, so i = 2 is read at node_offset + 20. The 64-bit
    // product keeps a huge count from overflowing the position.
    const int32_t child = reader.ChildOffset(node_offset + 12 + 4 * int64_t{i});
    if (child == 0) continue;
    const int32_t type = reader.Int(child);
    if (type == 1) {
      // The panel hangs off this container's node; the node's context owns the way back to it.
      new UILayerFlexPanel(this, reader, child);
    } else if (std::unique_ptr<UILayerElement> element = ReadElement(reader, type, child)) {
      elements.push_back(std::move(element));
    } else {
      // An unexpected type costs only that child: it is logged and the remaining siblings are
      // still read.
      log::GetDefaultLogger()->Log(log::Level::Error, "Unexpected node type {} in UILR chunk\n", type);
    }
  }
  reader.Leave();
}

UILayerContainer::~UILayerContainer() {
  elements.clear();
  // ChildPanels returns its own vector, so the loop is unaffected as each deleted panel detaches
  // its node. The panels are found through this node, which is why it is freed last.
  for (UILayerContainer* panel : ChildPanels()) delete panel;
  FreeFlexNode(node);
  node = nullptr;
}

// The base constructor has already read the whole subtree when this body starts; the layer's own
// block comes afterwards.
UILayer::UILayer(UILRReader& reader, int64_t node_offset) : UILayerContainer(nullptr, reader, node_offset) {
  const int32_t block = reader.ChildOffset(node_offset + 4);
  if (block == 0) reader.wad().Refuse("UI layer without a data block", node_offset + 4);
  ReadContainerProperties(reader, block + 12, this);
  if (node != nullptr) apply_flex_properties_to_node(node);
  name = reader.String(block);
  draw_kind = reader.Int(block + 4);
  visible = reader.Int(block + 8) != 0;
  if (node != nullptr) SetFlexNodeName(node, name);
}

// Runs before the base destructor, so the room layer lets go of its pointer to this object while
// the elements and flex nodes still exist. Does nothing if no room layer was made.
UILayer::~UILayer() { destroy_room_layer(); }

UILayerFlexPanel::UILayerFlexPanel(UILayerContainer* parent, UILRReader& reader, int64_t node_offset)
    : UILayerContainer(parent, reader, node_offset) {
  const int32_t block = reader.ChildOffset(node_offset + 4);
  if (block == 0) reader.wad().Refuse("flex panel without a data block", node_offset + 4);
  // A local, unlike in UILayer: the panel keeps no copy of its container properties, which live on
  // only in the flex node.
  ContainerFlexProperties properties;
  ReadContainerProperties(reader, block + 136, &properties);
  if (node != nullptr) properties.apply_flex_properties_to_node(node);
  // The raw offset is tested first so that an unnamed panel's node is not given an empty name.
  if (reader.Int(block) != 0 && node != nullptr) SetFlexNodeName(node, reader.String(block));
  ValuePair* pairs[10] = {&width, &height, &minWidth, &minHeight, &maxWidth,
                          &maxHeight, &positionLeft, &positionRight, &positionTop, &positionBottom};
  // Ten 8-byte pairs fill block + 4 to block + 83, right up to clip at block + 84; the order of
  // the pointers is the order in the record.
  for (int i = 0; i < 10; ++i) *pairs[i] = ReadPair(reader, block + 4 + 8 * i);
  clip = reader.Int(block + 84) != 0;
  positionType = reader.Int(block + 88);
  alignSelf = reader.Int(block + 92);
  ValuePair* margins[4] = {&marginLeft, &marginRight, &marginTop, &marginBottom};
  for (int i = 0; i < 4; ++i) *margins[i] = ReadPair(reader, block + 96 + 8 * i);
  flexGrow = reader.Float(block + 128);
  flexShrink = reader.Float(block + 132);
  // Must stay last, since it styles the node from the fields read above.
  if (node != nullptr) ApplyStyle();
}

}  // namespace zt::uilayer

namespace zt {

// ---- The resource

bool CUILayer::LoadFromArchive(WADFile& wad, int32_t record_offset, ZTResource* resource) {
  auto* self = static_cast<CUILayer*>(resource);
  // Nothing to read counts as success and leaves any layer already held in place.
  if (record_offset == 0 || wad.length() == 0) return true;
  if (wad.Read<int32_t>(record_offset) != 0) return true;
  GetUILayerWorld().records_read = true;
  uilayer::UILRReader reader(wad);
  // Built in a local first: if reading throws, the resource keeps its previous name and layer.
  auto layer = std::make_unique<uilayer::UILayer>(reader, record_offset);
  self->SetName(layer->name);
  // Replacing a held layer destroys it, and its room layer with it. The name is copied beforehand
  // because the local is null after the move.
  self->layer = std::move(layer);
  // Numbering restarts for the next record, so creation orders are comparable within one layer,
  // not across layers.
  GetUILayerWorld().creation_counter = 10;
  return true;
}

}  // namespace zt
