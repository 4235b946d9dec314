// The ui_layers kind: each resource's "data" (a node description, as wad_write_uilayers takes it) becomes a
// record of the "UILR" chunk through the chunk writer that builtin uses, read key by key from the one list
// of description keys.
#include "ztpack/ui_layer_kinds.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "uilayer/uilayer.h"

namespace zt {
namespace {

// Turns the JSON node tree of a UI layer into the flat word lists that WriteUILayers takes. The
// work has two stages that meet in the text of the "data" field: CheckUILayer replaces project
// names by indexes, stores the rewritten JSON and converts it once as a test, and WriteUILayerKind
// converts the stored text again for the archive. ConvertNode follows the tree, while ConvertKeys
// lays out a node's keys in the order of its class's key list. Errors travel as a runtime_error
// with a path such as data.children[0].index, which the check passes on to the project's JSON
// object.
constexpr FieldSpec kUILayerFields[] = {
    {"name", FieldType::Name, std::nullopt, "the UI layer's resource name"},
    {"data", FieldType::Json, std::nullopt,
     "the layer's node description: `class` \"ZTUILayer\", `name`, `draw_space` (0 screen, 1 view; no other), `visible`, "
     "`flexProperties` and `children`; each child a description of class \"ZTUIFlexPanel\", \"ZTInstance\", "
     "\"ZTSequenceGraphic\", \"ZTSpriteGraphic\", \"ZTTextItem\" or \"ZTUIEffectLayer\" with the keys "
     "tools/ztpack/README.md lists; every key is required"},
};

// Keys of element nodes that take a name of the project as well as an archive-local index.
struct NamedIndexKey {
  // class_name and key must match the node's texts exactly; section goes to the lookup and into
  // the error message.
  std::string_view class_name, key, section;
};
// The class has to be part of the match because "index" means another section for each class. A
// string under a pair not listed here stays a string, for ConvertKeys to accept or refuse.
constexpr NamedIndexKey kNamedIndexKeys[] = {
    {"ZTInstance", "index", "objects"},
    {"ZTInstance", "compiledIndex", "functions"},
    {"ZTInstance", "compiledPreCreateIndex", "functions"},
    {"ZTSpriteGraphic", "index", "sprites"},
    {"ZTSequenceGraphic", "index", "sequences"},
    {"ZTTextItem", "index", "fonts"},
};

// Being [[noreturn]], it lets the helpers below use a value right after the test that guards it,
// with no else branch.
[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw std::runtime_error(path + ": " + reason);
}

// object must already be known to be a JSON object, as FindMember may not be called on anything
// else. The key is passed with its length because a string_view need not end in a null character.
const rapidjson::Value& Member(const rapidjson::Value& object, std::string_view key, const std::string& path) {
  const auto found = object.FindMember(rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size())));
  if (found == object.MemberEnd()) Fail(path + "." + std::string(key), "missing");
  return found->value;
}

// IsInt holds for whole numbers in the range of int32_t, so 1.5, 1.0 and 3000000000 are refused
// rather than rounded or cut.
int32_t IntOf(const rapidjson::Value& v, const std::string& path) {
  if (!v.IsInt()) Fail(path, "expected an integer");
  return v.GetInt();
}
// Integers are accepted too. The value is narrowed to float, so digits beyond that precision are
// lost.
float NumberOf(const rapidjson::Value& v, const std::string& path) {
  if (!v.IsNumber()) Fail(path, "expected a number");
  return static_cast<float>(v.GetDouble());
}
// Returns its argument so that the test can be nested inside a call to Member or ConvertKeys.
const rapidjson::Value& ObjectOf(const rapidjson::Value& v, const std::string& path) {
  if (!v.IsObject()) Fail(path, "expected an object");
  return v;
}
// Built from the stored length, so a null character inside the string does not end it.
std::string StringOf(const rapidjson::Value& v, const std::string& path) {
  if (!v.IsString()) Fail(path, "expected a string");
  return std::string(v.GetString(), v.GetStringLength());
}

// In these three the kind tells which of the fields that follow is meant; the others are left zero
// or empty.
UILayerWord IntWord(int32_t v) { return {UILayerWord::Kind::Int, v, 0, {}}; }
UILayerWord FloatWord(float v) { return {UILayerWord::Kind::Float, 0, v, {}}; }
UILayerWord StringWord(std::string v) { return {UILayerWord::Kind::String, 0, 0, std::move(v)}; }

// Appends to out in the order of keys, not in the order of the JSON text, so the key list fixes
// the layout of the block. Keys that are not in the list are ignored, and a missing one fails. On
// a failure out is left partly filled.
void ConvertKeys(const rapidjson::Value& object, std::span<const UILayerKey> keys, const std::string& path,
                 std::vector<UILayerWord>& out) {
  for (const UILayerKey& key : keys) {
    const std::string at = path + "." + std::string(key.name);
    switch (key.kind) {
      case UILayerKeyKind::Int: out.push_back(IntWord(IntOf(Member(object, key.name, path), at))); break;
      // Stores the value one higher, so -1 becomes 0 and 5 becomes 6. The sum is made unsigned
      // because adding 1 to the largest int32_t would be undefined; there it wraps to the
      // smallest.
      case UILayerKeyKind::IntPlusOne: {
        const int32_t v = IntOf(Member(object, key.name, path), at);
        out.push_back(IntWord(static_cast<int32_t>(static_cast<uint32_t>(v) + 1u)));
        break;
      }
      case UILayerKeyKind::Number: out.push_back(FloatWord(NumberOf(Member(object, key.name, path), at))); break;
      // Becomes an integer word of 0 or 1. The JSON numbers 0 and 1 are refused.
      case UILayerKeyKind::Bool: {
        const rapidjson::Value& v = Member(object, key.name, path);
        if (!v.IsBool()) Fail(at, "expected a bool");
        out.push_back(IntWord(v.GetBool() ? 1 : 0));
        break;
      }
      case UILayerKeyKind::String: out.push_back(StringWord(StringOf(Member(object, key.name, path), at))); break;
      // One key gives two words, the value before the unit: a value of 50 with unit 2 becomes the
      // float 50 and then the integer 2.
      case UILayerKeyKind::LengthPair: {
        const rapidjson::Value& pair = ObjectOf(Member(object, key.name, path), at);
        out.push_back(FloatWord(NumberOf(Member(pair, "value", at), at + ".value")));
        out.push_back(IntWord(IntOf(Member(pair, "unit", at), at + ".unit")));
        break;
      }
      // The nested object's words go straight into the same list, with no count or marker around
      // them; at becomes the path, so errors name the inner key.
      case UILayerKeyKind::ContainerProperties:
        ConvertKeys(ObjectOf(Member(object, key.name, path), at), kContainerPropertyKeys, at, out);
        break;
      case UILayerKeyKind::ElementFlex:
        ConvertKeys(ObjectOf(Member(object, key.name, path), at), kElementFlexKeys, at, out);
        break;
      // Reads two keys of the node itself, "blend" and "alpha", and merges them into one word. The
      // name in the key list is not looked up here, so errors are given the paths of those two
      // keys.
      case UILayerKeyKind::Colour: {
        const int32_t blend = IntOf(Member(object, "blend", path), path + ".blend");
        out.push_back(IntWord(UILayerColour(blend, NumberOf(Member(object, "alpha", path), path + ".alpha"))));
        break;
      }
      // The count comes first, then three words for each item, so two properties give 1 + 2 * 3 =
      // 7 words and an empty array the single word 0.
      case UILayerKeyKind::EffectProperties: {
        const rapidjson::Value& list = Member(object, key.name, path);
        if (!list.IsArray()) Fail(at, "expected an array");
        out.push_back(IntWord(static_cast<int32_t>(list.Size())));
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
          const std::string item = at + "[" + std::to_string(i) + "]";
          const rapidjson::Value& p = ObjectOf(list[i], item);
          out.push_back(IntWord(IntOf(Member(p, "type", item), item + ".type")));
          out.push_back(StringWord(StringOf(Member(p, "name", item), item + ".name")));
          out.push_back(StringWord(StringOf(Member(p, "value", item), item + ".value")));
        }
        break;
      }
    }
  }
}

// Children and the node's own words go into separate members, so converting the children first
// affects just which error is reported first. For a class without children, a "children" key is
// not read here.
UILayerNodeDescription ConvertNode(const rapidjson::Value& object, const std::string& path) {
  ObjectOf(object, path);
  const std::string class_name = StringOf(Member(object, "class", path), path + ".class");
  const UILayerClass* node_class = FindUILayerClass(class_name);
  if (node_class == nullptr) Fail(path + ".class", "unknown class \"" + class_name + "\"");
  UILayerNodeDescription node;
  node.type = node_class->type;
  if (node_class->has_children) {
    const rapidjson::Value& children = Member(object, "children", path);
    if (!children.IsArray()) Fail(path + ".children", "expected an array");
    for (rapidjson::SizeType i = 0; i < children.Size(); ++i) {
      const std::string at = path + ".children[" + std::to_string(i) + "]";
      // Checks that the child is an object with a string for its name; the result is dropped.
      StringOf(Member(ObjectOf(children[i], at), "name", at), at + ".name");
      node.children.push_back(ConvertNode(children[i], at));
    }
  }
  ConvertKeys(object, node_class->keys, path, node.block);
  return node;
}

// Replaces the names that kNamedIndexKeys allows with the indexes they stand for, in the node and its children.
void ResolveNames(rapidjson::Value& node, const std::string& path, const ResourceLookup& lookup) {
  // Wrong shapes are passed over in silence here and further down, because ConvertNode examines
  // the tree afterwards and reports them with a path.
  if (!node.IsObject()) return;
  const auto class_name = node.FindMember("class");
  if (class_name != node.MemberEnd() && class_name->value.IsString()) {
    // A view into the document. It stays valid while the loop runs because the keys replaced there
    // do not include "class".
    const std::string_view cls(class_name->value.GetString(), class_name->value.GetStringLength());
    for (const NamedIndexKey& named : kNamedIndexKeys) {
      if (named.class_name != cls) continue;
      const auto value = node.FindMember(rapidjson::StringRef(named.key.data(), named.key.size()));
      // An index given as a number is kept as it is, and an absent key is left for the conversion
      // to report.
      if (value == node.MemberEnd() || !value->value.IsString()) continue;
      const std::string name(value->value.GetString(), value->value.GetStringLength());
      const std::optional<int32_t> index = lookup(named.section, name);
      if (!index) Fail(path + "." + std::string(named.key), "no entry of the project's " + std::string(named.section) +
                                                          " is named '" + name + "'");
      // Changes the document in place, so the JSON that CheckUILayer writes out afterwards holds
      // the number.
      value->value.SetInt(*index);
    }
  }
  const auto children = node.FindMember("children");
  if (children == node.MemberEnd() || !children->value.IsArray()) return;
  for (rapidjson::SizeType i = 0; i < children->value.Size(); ++i) {
    ResolveNames(children->value[i], path + ".children[" + std::to_string(i) + "]", lookup);
  }
}

UILayerNodeDescription ConvertData(const std::string& json) {
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  if (document.HasParseError()) Fail("data", "not JSON");
  UILayerNodeDescription node = ConvertNode(document, "data");
  // Type 0 is the layer class, which is valid as the root alone; another known class converts
  // without error and is refused here.
  if (node.type != 0) Fail("data.class", "a UI layer's data is of class \"ZTUILayer\"");
  // The runtime lays a layer out in screen space or in view space only.
  const int32_t space = document["draw_space"].GetInt();
  if (space != 0 && space != 1) {
    Fail("data.draw_space", "0 (screen space) or 1 (view space), not " + std::to_string(space));
  }
  return node;
}

// Names are resolved before the conversion, which would otherwise meet strings where it expects
// integers. The handler turns an error's path and reason into a failure of the "data" field.
void CheckUILayer(FieldValues& values, JsonObject& where, const KindCheckContext& context) {
  try {
    rapidjson::Document document;
    document.Parse(values.String("data").c_str(), values.String("data").size());
    if (document.HasParseError()) Fail("data", "not JSON");
    ResolveNames(document, "data", context.lookup);
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    document.Accept(writer);
    // The writer reads the description with the names made indexes.
    values.Set("data", std::string(text.GetString(), text.GetSize()));
    // The result is dropped: this run is there so that a bad description fails while where is at
    // hand to report it.
    ConvertData(values.String("data"));
  } catch (const std::runtime_error& e) {
    where.Fail("data", e.what());
  }
}

// Converts the text that CheckUILayer stored, so it needs no lookup, and it has no handler for a
// runtime_error. The entry takes the resource's name, not the "name" inside the data.
void WriteUILayerKind(WAD& wad, std::span<const KindResource> resources) {
  std::vector<UILayerEntryDescription> layers;
  for (const KindResource& resource : resources) {
    layers.push_back({resource.name, ConvertData(resource.fields.String("data"))});
  }
  WriteUILayers(wad, layers);
}

}  // namespace

// The check has to run before the writer here, as it also rewrites the field that the writer
// reads.
extern const ResourceKind kUILayerKind = {
    {"ui_layers",
     "UI layers: trees of flex panels laid out over the game (screen space) or in each view (view space), "
     "holding instances, sprites, sequences and text; each gets a room layer of its name at the first room.",
     kUILayerFields},
    CheckUILayer, WriteUILayerKind};

}  // namespace zt
