// The "UILR" chunk writer: the description keys of each node class (one list, read by wad_write_uilayers
// from script structs and by ztpack from project JSON), the conversion of script descriptions, and the
// writing of the records.
#include <cmath>

#include "archive/archive.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "uilayer/uilayer.h"

namespace zt {
namespace {

using K = UILayerKeyKind;

// Row order is the word order of the block, because ConvertKeys walks the array front to back and
// the written words carry no key names. Moving, adding or dropping a row shifts every later word.
// These twelve keys give 16 words: four length pairs of two words each and eight single words.
constexpr UILayerKey kContainerKeys[] = {
    {"alignItems", K::Int},         {"flexDirection", K::Int},       {"flexWrap", K::Int},
    {"alignContent", K::Int},       {"gapRow", K::Number},           {"gapColumn", K::Number},
    {"paddingLeft", K::LengthPair}, {"paddingRight", K::LengthPair}, {"paddingTop", K::LengthPair},
    {"paddingBottom", K::LengthPair}, {"justifyContent", K::Int},    {"layoutDirection", K::Int},
};
// Seven keys, seven int words, since Bool is written as 0 or 1. They are spliced into the
// element's block where its "flexProperties" key stands, with no count or marker around them.
constexpr UILayerKey kFlexKeys[] = {
    {"visible", K::Bool}, {"anchor", K::Int}, {"stretchWidth", K::Bool}, {"stretchHeight", K::Bool},
    {"tileH", K::Bool},   {"tileV", K::Bool}, {"keepAspect", K::Bool},
};
constexpr UILayerKey kLayerKeys[] = {
    {"name", K::String}, {"draw_space", K::IntPlusOne}, {"visible", K::Bool},
    {"flexProperties", K::ContainerProperties},
};
constexpr UILayerKey kPanelKeys[] = {
    {"name", K::String},
    {"width", K::LengthPair},          {"height", K::LengthPair},         {"min_width", K::LengthPair},
    {"min_height", K::LengthPair},     {"max_width", K::LengthPair},      {"max_height", K::LengthPair},
    {"position_left", K::LengthPair},  {"position_right", K::LengthPair}, {"position_top", K::LengthPair},
    {"position_bottom", K::LengthPair},
    {"clip_content", K::Bool},         {"position_type", K::Int},         {"align_self", K::Int},
    {"margin_left", K::LengthPair},    {"margin_right", K::LengthPair},   {"margin_top", K::LengthPair},
    {"margin_bottom", K::LengthPair},
    {"flex_grow", K::Number},          {"flex_shrink", K::Number},
    {"flexProperties", K::ContainerProperties},
};
// "colour" is a plain Int here, taken as it comes, unlike "blend" in the graphic and text lists,
// whose kind also reads "alpha" and packs the two together.
constexpr UILayerKey kInstanceKeys[] = {
    {"name", K::String},       {"x", K::Int},          {"y", K::Int},
    {"index", K::Int},         {"id", K::Int},         {"compiledIndex", K::Int},
    {"scaleX", K::Number},     {"scaleY", K::Number},  {"imageSpeed", K::Number},
    {"imageIndex", K::Int},    {"colour", K::Int},     {"rotation", K::Number},
    {"compiledPreCreateIndex", K::Int}, {"flexProperties", K::ElementFlex},
};
constexpr UILayerKey kGraphicKeys[] = {
    {"name", K::String},        {"index", K::Int},          {"x", K::Int},
    {"y", K::Int},              {"xScale", K::Number},      {"yScale", K::Number},
    {"blend", K::Colour},       {"animationFPS", K::Number}, {"animationSpeedType", K::Int},
    {"headPosition", K::Number}, {"rotation", K::Number},   {"flexProperties", K::ElementFlex},
};
constexpr UILayerKey kTextKeys[] = {
    {"name", K::String},         {"index", K::Int},           {"x", K::Int},
    {"y", K::Int},               {"xScale", K::Number},       {"yScale", K::Number},
    {"rotation", K::Number},     {"blend", K::Colour},        {"xOrigin", K::Number},
    {"yOrigin", K::Number},      {"origin", K::Int},          {"text", K::String},
    {"alignment", K::Int},       {"charSpacing", K::Number},  {"lineSpacing", K::Number},
    {"paragraphSpacing", K::Number}, {"frameW", K::Number},   {"frameH", K::Number},
    {"wrap", K::Bool},           {"wrapMode", K::Int},        {"flexProperties", K::ElementFlex},
};
// The one list whose block varies in number of words, because "properties" adds three words for
// each array element. It has no "name" key, although ConvertNode still demands a name of every
// child.
constexpr UILayerKey kEffectKeys[] = {
    {"enabled", K::Bool}, {"type", K::String}, {"properties", K::EffectProperties},
};

// The type number goes into the record as it stands. has_children steers CheckClasses and
// ConvertNode, while WriteNode tests for types 0 and 1 itself, so a new class with children needs
// both places changed.
constexpr UILayerClass kClasses[] = {
    {"ZTUILayer", 0, true, kLayerKeys},
    {"ZTUIFlexPanel", 1, true, kPanelKeys},
    {"ZTInstance", 3, false, kInstanceKeys},
    {"ZTSequenceGraphic", 4, false, kGraphicKeys},
    {"ZTSpriteGraphic", 5, false, kGraphicKeys},
    {"ZTTextItem", 6, false, kTextKeys},
    {"ZTUIEffectLayer", 7, false, kEffectKeys},
};

// ---- Script descriptions

ztval Own(QXObjectBase* object, std::string_view key) { return object->GetOwnValue(InternName(key)); }

QXArray* RequireArray(ztval v) {
  QXArray* array = ValueAsArray(v);
  if (array == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return array;
}

// The kind decides which single field WriteNode reads; the other fields stay zero or empty.
UILayerWord IntWord(int32_t v) { return {UILayerWord::Kind::Int, v, 0, {}}; }
UILayerWord FloatWord(float v) { return {UILayerWord::Kind::Float, 0, v, {}}; }
UILayerWord StringWord(std::string v) { return {UILayerWord::Kind::String, 0, 0, std::move(v)}; }

// Declared ahead because ConvertKey and ConvertKeys call each other for the nested property
// structs.
void ConvertKeys(QXObjectBase* object, std::span<const UILayerKey> keys, std::vector<UILayerWord>& out);

// Appends the words of one key to out, flattening nested structs into the same list. Since out is
// filled strictly in call order, the order of reads below is also the order of words in the
// archive.
void ConvertKey(QXObjectBase* object, const UILayerKey& key, std::vector<UILayerWord>& out) {
  switch (key.kind) {
    case K::Int: out.push_back(IntWord(ValueToInt32(Own(object, key.name)))); break;
    // The addition is done unsigned so that the largest int wraps round instead of overflowing,
    // which would be undefined for a signed int. A draw_space of -1 is written as 0, and 0 as 1.
    case K::IntPlusOne: out.push_back(IntWord(static_cast<int32_t>(
                            static_cast<uint32_t>(ValueToInt32(Own(object, key.name))) + 1u))); break;
    case K::Number: out.push_back(FloatWord(ValueToFloat(Own(object, key.name)))); break;
    case K::Bool: out.push_back(IntWord(RequireBool(Own(object, key.name)) ? 1 : 0)); break;
    case K::String: out.push_back(StringWord(std::string(RequireString(Own(object, key.name))->view()))); break;
    // Two words, value before unit: {value: 50, unit: 1} becomes the float 50 followed by the int
    // 1.
    case K::LengthPair: {
      QXObjectBase* pair = RequireObject(Own(object, key.name));
      out.push_back(FloatWord(ValueToFloat(Own(pair, "value"))));
      out.push_back(IntWord(ValueToInt32(Own(pair, "unit"))));
      break;
    }
    case K::ContainerProperties:
      ConvertKeys(RequireObject(Own(object, key.name)), kContainerKeys, out);
      break;
    case K::ElementFlex: ConvertKeys(RequireObject(Own(object, key.name)), kFlexKeys, out); break;
    // The key's table name is not used here: both properties are read by fixed names, and together
    // they make one word.
    case K::Colour: {
      const int32_t blend = ValueToInt32(Own(object, "blend"));
      out.push_back(IntWord(UILayerColour(blend, ValueToFloat(Own(object, "alpha")))));
      break;
    }
    case K::EffectProperties: {
      QXArray* properties = RequireArray(Own(object, key.name));
      // The count goes first, as nothing else in the block tells how many triples follow. Two
      // properties give seven words, an empty array just the 0.
      out.push_back(IntWord(static_cast<int32_t>(properties->length())));
      for (uint64_t i = 0; i < properties->length(); ++i) {
        // An element the array does not hold is passed on as undefined, so it meets the same check
        // as a value of the wrong type.
        QXObjectBase* p = RequireObject(properties->TryGetElement(i).value_or(kUndefinedValue));
        out.push_back(IntWord(ValueToInt32(Own(p, "type"))));
        out.push_back(StringWord(std::string(RequireString(Own(p, "name"))->view())));
        out.push_back(StringWord(std::string(RequireString(Own(p, "value"))->view())));
      }
      break;
    }
  }
}

void ConvertKeys(QXObjectBase* object, std::span<const UILayerKey> keys, std::vector<UILayerWord>& out) {
  for (const UILayerKey& key : keys) ConvertKey(object, key, out);
}

// Every "class" of the tree is known, before anything else is converted or written; parts that are not
// structs or arrays are left for the conversion to refuse.
void CheckClasses(ztval description) {
  QXObjectBase* object = ValueAsObject(description);
  if (object == nullptr) return;
  const ztval class_name = Own(object, "class");
  const QXString* text = ValueAsString(class_name);
  if (text == nullptr) return;
  const UILayerClass* node_class = FindUILayerClass(text->view());
  if (node_class == nullptr) RaiseError(kUnexpectedViewType);
  // A leaf class ends the walk here, so a "children" key on an instance or text item is never
  // looked at.
  if (!node_class->has_children) return;
  QXArray* children = ValueAsArray(Own(object, "children"));
  if (children == nullptr) return;
  for (uint64_t i = 0; i < children->length(); ++i) CheckClasses(children->TryGetElement(i).value_or(kUndefinedValue));
}

// In the order the records are written: the class, the children (each needs a string "name" first), then
// the block, so that errors come in that order too.
UILayerNodeDescription ConvertNode(QXObjectBase* object) {
  const UILayerClass* node_class = FindUILayerClass(RequireString(Own(object, "class"))->view());
  if (node_class == nullptr) RaiseError(kUnexpectedViewType);
  UILayerNodeDescription node;
  node.type = node_class->type;
  if (node_class->has_children) {
    QXArray* children = RequireArray(Own(object, "children"));
    for (uint64_t i = 0; i < children->length(); ++i) {
      QXObjectBase* child = RequireObject(children->TryGetElement(i).value_or(kUndefinedValue));
      // The result is dropped: this only makes a missing name fail before the child's class or
      // contents are converted. For an effect layer it is the only use of the name, which is not
      // in its block.
      RequireString(Own(child, "name"));
      node.children.push_back(ConvertNode(child));
    }
  }
  // Runs after the children are converted, so a fault in a child is reported ahead of one in this
  // node's own keys.
  ConvertKeys(object, node_class->keys, node.block);
  return node;
}

void wad_write_uilayers(QXObjectBase* wad, ztval ui_layers_list) {
  QXArray* list = RequireArray(ui_layers_list);
  WAD& writer = RequireLentWadWriter(wad, "wad_write_uilayers");
  // Three passes: check the classes of all entries, convert all entries, then write. The chunk is
  // begun only after the last conversion, so a description that raises an error adds nothing to
  // the archive.
  for (uint64_t i = 0; i < list->length(); ++i) {
    QXObjectBase* entry = ValueAsObject(list->TryGetElement(i).value_or(kUndefinedValue));
    if (entry != nullptr) CheckClasses(Own(entry, "data"));
  }
  std::vector<UILayerEntryDescription> layers;
  for (uint64_t i = 0; i < list->length(); ++i) {
    QXObjectBase* entry = RequireObject(list->TryGetElement(i).value_or(kUndefinedValue));
    // The reference holds only for this turn of the loop, as the next emplace_back may move the
    // elements.
    UILayerEntryDescription& layer = layers.emplace_back();
    // Required of each entry even though WriteUILayers does not write it.
    layer.name = std::string(RequireString(Own(entry, "name"))->view());
    layer.data = ConvertNode(RequireObject(Own(entry, "data")));
  }
  WriteUILayers(writer, layers);
}

// ---- Writing

void WriteNode(WAD& writer, const UILayerNodeDescription& node) {
  writer.WriteInt32(node.type);
  // The block comes after the children, so its offset is unknown yet. The place is remembered, a 0
  // holds it, and the slot is filled once the children are written.
  const int64_t block_slot = writer.position();
  writer.WriteInt32(0);
  if (node.type == 0 || node.type == 1) {
    const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(node.children.size()));
    if (slots.size() != node.children.size()) return;  // the writer has stopped
    for (size_t j = 0; j < node.children.size(); ++j) {
      // The slot must be filled right before the child is written, while the writer stands at the
      // start of that child's record.
      writer.FillOffsetSlot(slots[j]);
      WriteNode(writer, node.children[j]);
    }
  } else {
    // A leaf has one zero word where a layer or panel has its child table, so its block follows
    // directly after three words: type, block offset, 0.
    writer.WriteInt32(0);
  }
  writer.FillOffsetSlot(block_slot);
  // Only the values are written, not their kinds; a reader has to know the class's key order to
  // tell ints, floats and strings apart.
  for (const UILayerWord& word : node.block) {
    switch (word.kind) {
      case UILayerWord::Kind::Int: writer.WriteInt32(word.i); break;
      case UILayerWord::Kind::Float: writer.WriteFloat(word.f); break;
      case UILayerWord::Kind::String: writer.WriteStringRef(word.s); break;
    }
  }
}

constexpr Builtin kWadWriteUILayerBuiltins[] = {
    Bind<wad_write_uilayers, "wad_write_uilayers", "wad", "uiLayersList">(),
};

}  // namespace

extern const std::span<const UILayerClass> kUILayerClasses = kClasses;
extern const std::span<const UILayerKey> kContainerPropertyKeys = kContainerKeys;
extern const std::span<const UILayerKey> kElementFlexKeys = kFlexKeys;

// The match is exact, including case. The pointer leads into a constant table, so it stays valid
// and must not be freed.
const UILayerClass* FindUILayerClass(std::string_view name) {
  for (const UILayerClass& c : kClasses) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

int32_t UILayerColour(int32_t blend, float alpha) {
  const float product = alpha * 255.0f;
  int32_t top = 0;
  // The range is settled before the cast, because converting an out-of-range float to int is
  // undefined. A NaN alpha fails both tests and leaves 0.
  if (product >= 255.0f) {
    top = 255;
  } else if (product > 0) {
    top = static_cast<int32_t>(product);
  }
  // With blend 0xFF8040 and alpha 0.5 the product 127.5 is cut to 127, giving 0x7FFF8040. Bits of
  // blend above the low 24 are dropped, and the shift is unsigned because a top of 128 or more
  // reaches the sign bit.
  return static_cast<int32_t>((static_cast<uint32_t>(top) << 24) | (static_cast<uint32_t>(blend) & 0xFFFFFFu));
}

void WriteUILayers(WAD& writer, std::span<const UILayerEntryDescription> layers) {
  writer.BeginChunk("UILR");
  // One slot per layer, in list order, each filled as its root record begins. With no layers the
  // table is written for a count of 0 and the loop does nothing.
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(layers.size()));
  if (slots.size() != layers.size()) return;  // the writer has stopped
  for (size_t i = 0; i < layers.size(); ++i) {
    writer.FillOffsetSlot(slots[i]);
    WriteNode(writer, layers[i].data);
  }
}

extern const BuiltinFamily kWadWriteUILayerFamily = {"UI layer writer", FunctionLanguage::Script, nullptr,
                                                     kWadWriteUILayerBuiltins};

}  // namespace zt
