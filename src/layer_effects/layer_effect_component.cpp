// The layer component "ZT.Resources.effect" (the effect a room layer asks for) with its reader and writer,
// the "FEDS" chunk writer, wad_write_filters_and_effects and the registration of the chunk and component.
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/registries.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "layer_effects/layer_effect_defs.h"
#include "layer_effects/layer_effects.h"
#include "rooms/layer.h"
#include "rooms/room_system.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

// Carries layer effects and effect definitions between script objects, the archive and a layer's
// effect slot. On loading, ReadLayerEffectComponent turns property records into a LayerEffectDesc
// and leaves it in slot->pending; it makes no effect itself. On writing, WriteLayerEffectComponent
// emits the same layout from a script struct, while wad_write_filters_and_effects gathers name and
// JSON pairs for WriteEffectDefinitionChunk. Both paths read their whole script input before they
// write anything, so a type error leaves no half-written record.
log::Logger& Log() { return *log::GetDefaultLogger(); }

// Property record types of the component.
constexpr int32_t kPropertyFloat = 0;
// Colour has no parameter kind of its own: the reader stores it as four floats of a kParamFloat
// parameter.
constexpr int32_t kPropertyColour = 1;
constexpr int32_t kPropertySampler = 2;
// Three 32-bit fields: the type at +0, the name reference at +4 and the value reference at +8. The
// reader's offsets and the writer's order both depend on this.
constexpr int32_t kPropertyRecordSize = 12;
// A layer of this record kind carries no elements: its effect applies to everything drawn below it.
constexpr int32_t kEffectOnlyLayerKind = 6;

// The extension may stand anywhere in the text but must be lower case: "a.png" and "a.png.bak"
// match, "A.PNG" does not.
bool IsImageFileName(std::string_view text) {
  return text.size() >= 4 && (text.find(".png") != std::string_view::npos || text.find(".jpg") != std::string_view::npos);
}

// The number a float property's text holds (blanks around it allowed); none when it holds anything else.
std::optional<float> ParseFloatText(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole trimmed text: " 1.5 " gives 1.5, while "1.5px" stops at the
  // "p" and gives none. from_chars also takes no leading plus sign and reports a number out of
  // range as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<float>(value);
}

// "#" then hexadecimal digits, read as an unsigned 32-bit word (saturating, as the C library reads them),
// as red, green, blue and alpha in 0..1 from the low byte up; four zeros without "#".
std::array<float, 4> ParseColourText(std::string_view text) {
  if (text.empty() || text.front() != '#') return {0, 0, 0, 0};
  uint64_t c = 0;
  for (const char ch : text.substr(1)) {
    int digit = -1;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    // The first character that is no hexadecimal digit ends the number, and the digits before it
    // count: "#12zz" is read as 0x12.
    if (digit < 0) break;
    // c stays within 32 bits after each step, so the next c * 16 + 15 cannot overflow 64 bits. A
    // ninth digit saturates: "#100000000" becomes 0xFFFFFFFF, which is four ones.
    c = std::min<uint64_t>(c * 16 + static_cast<uint64_t>(digit), 0xFFFFFFFFu);
  }
  // The last two digits are red and the first two of eight are alpha: "#FF0080FF" gives red 1,
  // green 128/255, blue 0 and alpha 1. With six digits the top byte is empty, so "#0000FF" is red
  // with alpha 0.
  return {static_cast<float>(c & 255) / 255.0f, static_cast<float>((c >> 8) & 255) / 255.0f,
          static_cast<float>((c >> 16) & 255) / 255.0f, static_cast<float>((c >> 24) & 255) / 255.0f};
}

bool ReadLayerEffectComponent(WADFile& wad, int32_t position, CRoomZT*, CLayer* layer) {
  LayerEffectSlot* slot = AsLayerImpl(layer)->GetEffectSlot();
  // The fixed head is 12 bytes: the enabled flag at +0, the effect type's name at +4 and the
  // property count at +8. The property records follow at +12.
  wad.CheckInChunk(position, 12, "layer effect component");
  const bool enabled = wad.Read<int32_t>(position) != 0;
  slot->active = slot->enabled = enabled ? 1 : 0;
  // A zero offset means that no effect type is named. The flags above are still set, but no
  // descriptor is made and the count is not read.
  if (wad.ReadOffset(position + 4) != 0) {
    auto desc = std::make_unique<LayerEffectDesc>();
    desc->typeName = std::string(wad.ReadStringRef(position + 4).text);
    const int32_t n = wad.Read<int32_t>(position + 8);
    if (n < 0) wad.Refuse("layer effect component negative property count", position + 8);
    // The size is computed in 64 bits: 400,000,000 records would need 4,800,000,000 bytes, which
    // wraps in 32 bits and could pass the check.
    wad.CheckInChunk(position + 12, int64_t{n} * kPropertyRecordSize, "layer effect properties");
    int32_t previous_name = -1;
    for (int64_t i = 0; i < n; ++i) {
      const int64_t at = position + 12 + i * kPropertyRecordSize;
      const int32_t type = wad.Read<int32_t>(at);
      const int32_t name_offset = wad.ReadOffset(at + 4);
      const std::string_view name = wad.ReadStringRef(at + 4).text;
      const std::string_view value = wad.ReadStringRef(at + 8).text;
      // This comes before the type test, so a value that looks like an image file is dropped
      // without a log line, whatever type its record has.
      if (IsImageFileName(value)) continue;
      if (type != kPropertyFloat && type != kPropertyColour && type != kPropertySampler) {
        Log().Log(log::Level::Warning, "Effect property {} of layer {} has unknown type {}: skipped\n", name,
                  layer->name, type);
        continue;
      }
      std::optional<float> number;
      // The assignment inside the condition fills number for float records only, which is why the
      // dereference below stands in the float branch.
      if (type == kPropertyFloat && !(number = ParseFloatText(value))) {
        Log().Log(log::Level::Error, "Effect property {} of layer {} is not a number: \"{}\"\n", name, layer->name,
                  value);
        continue;
      }
      const int32_t kind = type == kPropertySampler ? kParamSampler : kParamFloat;
      // The archive shares equal texts, so records of one array parameter share their name's offset.
      if (desc->params.empty() || name_offset != previous_name || desc->params.back().kind != kind) {
        LayerEffectDesc::Param& param = desc->params.emplace_back();
        param.name = std::string(name);
        param.kind = kind;
      }
      // Skipped records do not get here, so they do not break a run. Three float records with one
      // name offset make a single parameter with count 3; a bad text in the middle one leaves
      // count 2. A colour adds 4 to the count.
      previous_name = name_offset;
      LayerEffectDesc::Param& param = desc->params.back();
      if (type == kPropertyFloat) {
        param.floats.push_back(*number);
        param.count += 1;
      } else if (type == kPropertyColour) {
        const std::array<float, 4> rgba = ParseColourText(value);
        param.floats.insert(param.floats.end(), rgba.begin(), rgba.end());
        param.count += 4;
      } else {
        param.texts.emplace_back(value);
        param.count += 1;
      }
    }
    desc->singleLayer = 1;
    slot->pending = std::move(desc);
  }
  // This has to follow the block above, since it overrides the 1 set there. pending can be null
  // when the component names no effect type.
  if (layer->record_type == kEffectOnlyLayerKind && slot->pending != nullptr) slot->pending->singleLayer = 0;
  return true;
}

ztval Member(QXObjectBase* object, const char* key) { return object->Get(InternName(key)); }

// A missing array element reaches this as undefined and raises like any other value that is no
// object.
QXObjectBase* ObjectOrRaise(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (object == nullptr) RaiseError(kExpectedObject);
  return object;
}

// wad_write_filters_and_effects: each element {name, data: {defJson}}.
void WriteEffectsToWAD(QXObjectBase* wad, QXArray* filters_and_effects) {
  WAD& writer = RequireLentWadWriter(wad, "wad_write_filters_and_effects");
  // All elements are converted first, so one bad element raises before the chunk is begun.
  std::vector<EffectDefinitionRecord> records;
  for (uint64_t i = 0; i < filters_and_effects->length(); ++i) {
    QXObjectBase* element = ObjectOrRaise(filters_and_effects->TryGetElement(i).value_or(kUndefinedValue));
    EffectDefinitionRecord& record = records.emplace_back();
    record.name = RequireString(Member(element, "name"))->text();
    QXObjectBase* data = ObjectOrRaise(Member(element, "data"));
    record.definition_json = RequireString(Member(data, "defJson"))->text();
  }
  WriteEffectDefinitionChunk(writer, records);
}

// Both arguments must be objects: anything else is the TypeError "type error".
void wad_write_filters_and_effects(ztval wad, ztval filtersandeffects) {
  QXObjectBase* writer = ValueAsObject(wad);
  QXArray* list = ValueAsArray(filtersandeffects);
  if (writer == nullptr || list == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  WriteEffectsToWAD(writer, list);
}

constexpr Builtin kWadWriteEffectBuiltins[] = {
    Bind<wad_write_filters_and_effects, "wad_write_filters_and_effects", "wad", "filtersandeffects">(),
};

}  // namespace

void WriteEffectDefinitionChunk(WAD& writer, std::span<const EffectDefinitionRecord> definitions) {
  writer.BeginChunk("FEDS");
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(definitions.size()));
  if (slots.size() != definitions.size()) return;  // the writer has stopped
  for (size_t i = 0; i < definitions.size(); ++i) {
    // Slot i is filled just before record i is written, so it refers to that record's start. The
    // two string references after it are what CEffectDefZT::LoadRecord reads at +0 and +4.
    writer.FillOffsetSlot(slots[i]);
    writer.WriteStringRef(definitions[i].name);
    writer.WriteStringRef(definitions[i].definition_json);
  }
}

bool WriteLayerEffectComponent(QXObjectBase* s, WAD& writer) {
  const bool enabled = RequireBool(Member(s, "effectEnabled"));
  const ztval type = Member(s, "effectType");
  QXArray* props = ValueAsArray(Member(s, "props"));
  // An effect without properties still needs an empty array here; a missing "props" raises.
  if (props == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  struct Property {
    int32_t type;
    std::string name, value;
  };
  std::vector<Property> properties;
  for (uint64_t i = 0; i < props->length(); ++i) {
    QXObjectBase* p = ObjectOrRaise(props->TryGetElement(i).value_or(kUndefinedValue));
    properties.push_back({ValueToInt32(Member(p, "type")), RequireString(Member(p, "name"))->text(),
                          RequireString(Member(p, "value"))->text()});
  }
  writer.WriteInt32(enabled ? 1 : 0);
  const QXString* type_text = ValueAsString(type);
  // A type that is no string is written as an absent reference, but the count and the properties
  // still follow, so the layout stays the same.
  writer.WriteStringRef(type_text != nullptr ? std::optional<std::string_view>(type_text->view()) : std::nullopt);
  writer.WriteInt32(static_cast<int32_t>(properties.size()));
  for (const Property& p : properties) {
    // The type goes out as given. The reader is the one that skips types it does not know, with a
    // warning.
    writer.WriteInt32(p.type);
    writer.WriteStringRef(p.name);
    writer.WriteStringRef(p.value);
  }
  return true;
}

void RegisterEffectDefChunk() {
  // The rows are static, so they outlive this call and the registry may keep referring to them.
  static constexpr ArchiveRegistration kRows[] = {ResourceChunk<CEffectDefZT>("FEDS", CEffectDefZT::LoadRecord)};
  RegisterArchiveReaders(kRows);
}

void RegisterLayerEffectComponent() {
  RegisterLayerElementKind({"ZT.Resources.effect", ReadLayerEffectComponent, WriteLayerEffectComponent});
}

// The family carries RegisterEffectDefChunk as its last member, while RegisterLayerEffectComponent
// is not part of it and needs a call of its own.
extern const BuiltinFamily kWadWriteEffectFamily = {"Effect writer", FunctionLanguage::Script, nullptr,
                                                    kWadWriteEffectBuiltins, RegisterEffectDefChunk};

}  // namespace zt
