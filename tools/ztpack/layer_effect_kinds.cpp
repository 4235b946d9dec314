// The effects kind: each resource becomes a record of the "FEDS" chunk (its name and its definition as JSON
// text) through the chunk writer that wad_write_filters_and_effects uses.
#include "ztpack/layer_effect_kinds.h"

#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "layer_effects/layer_effects.h"

namespace zt {
namespace {

constexpr FieldSpec kEffectFields[] = {
    {"name", FieldType::Name, std::nullopt, "the definition's resource name; a layer's effect `type` names it"},
    {"definition", FieldType::Json, std::nullopt,
     "the definition: `type` (\"filter\": drawn by the shader resource `<name>_shader`; \"effect\": made by the "
     "global constructor `<name>`), `displayname`, and `parameters`, an array of `{name, type (\"float\", "
     "\"int\", \"bool\" or \"sampler\"), elements, arraysize, default or defaults, min, max, options "
     "(\"repeat|filter\", samplers), convertValueToTimeModulated}`; `name` is the resource's name when left "
     "out"},
};

// The definition with the resource's name as its "name" when it gives none.
std::string DefinitionWithName(const std::string& name, const std::string& json) {
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  if (!document.IsObject() || document.HasMember("name")) return json;
  document.AddMember("name", rapidjson::Value(name.c_str(), document.GetAllocator()), document.GetAllocator());
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  document.Accept(writer);
  return std::string(text.GetString(), text.GetSize());
}

void WriteEffectKind(WAD& wad, std::span<const KindResource> resources) {
  std::vector<EffectDefinitionRecord> records;
  for (const KindResource& resource : resources) {
    records.push_back({resource.name, DefinitionWithName(resource.name, resource.fields.String("definition"))});
  }
  WriteEffectDefinitionChunk(wad, records);
}

}  // namespace

extern const ResourceKind kEffectKind = {
    {"effects",
     "Filter and effect definitions: the layer filters and script effects rooms' layers name in their "
     "`effect`, and fx_create makes.",
     kEffectFields},
    nullptr, WriteEffectKind};

}  // namespace zt
