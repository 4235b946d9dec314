// Effect definitions: the table, the definition JSON, the "FEDS" record loader and the lookup and making of
// definitions by name.
#include "layer_effects/layer_effect_defs.h"

#include <optional>
#include <string>

#include "archive/registries.h"
#include "archive/wad_loader.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/text_parsers.h"
#include "script/registry.h"
#include "stdlib/json.h"

namespace zt {
namespace {

// Builds effect definitions from JSON and finds them by name or index. ParseDefinition fills one
// definition and passes each parameter object to ReadParameter, which works out how many values
// the parameter holds and converts its defaults and ranges to typed blocks of that size.
// ParameterValues does the lenient number and bool conversions and logs what it refuses. The JSON
// comes either from a "FEDS" record through LoadRecord or from a global info string through
// GetOrCreateEffectDef, which falls back to a definition derived from the name alone.
log::Logger& Log() { return *log::GetDefaultLogger(); }

ztval Member(QXObjectBase* object, std::string_view key) { return object->Get(InternName(key)); }
// A key counts as absent both when it was never set and when it holds undefined; a null value is
// present.
bool Present(ztval v) { return !Is(v, ValueKind::Undefined) && v != kUnsetValue; }
std::string Text(ztval v) { return ValueToString(v)->text(); }

// The numbers and bools of one parameter. A value that does not convert (a text that is no number, an object
// or array where one number belongs) counts as 0 (false), with one line naming the definition, the parameter
// and the key, so the definition still loads; what converts converts as the script's conversions do.
class ParameterValues {
 public:
  // Only references are kept, so the object must not outlive d and p. The log lines use p.name,
  // which ReadParameter fills before it converts anything.
  ParameterValues(const CEffectDefZT& d, const CEffectDefZT::Parameter& p) : d_(d), p_(p) {}

  double Real(ztval v, const char* key) const {
    if (const std::optional<double> real = ConvertToReal(v, true)) return *real;
    return Refuse(v, key, "a number");
  }
  int32_t Int(ztval v, const char* key) const {
    if (const std::optional<int32_t> whole = ConvertToInt32(v, true)) return *whole;
    return static_cast<int32_t>(Refuse(v, key, "a number"));
  }
  bool Bool(ztval v, const char* key) const {
    switch (Kind(v)) {
      // Strings go through TryParseBool, and a text it cannot parse is refused. The kinds listed
      // after it follow ValueToBool, and any other kind is refused too.
      case ValueKind::String:
        if (const std::optional<bool> b = TryParseBool(ValueToString(v)->text().c_str())) return *b;
        break;
      case ValueKind::Number:
      case ValueKind::Int32:
      case ValueKind::Int64:
      case ValueKind::Bool:
      case ValueKind::Object:
      case ValueKind::Undefined:
      case ValueKind::Null:
        return ValueToBool(v);
      default:
        break;
    }
    return Refuse(v, key, "a bool") != 0;
  }

 private:
  double Refuse(ztval v, const char* key, const char* wanted) const {
    Log().Log(log::Level::Error, "Parameter {} of filter/effect {}: {} \"{}\" is not {}, 0 is used\n", p_.name,
              d_.name, key, Text(v), wanted);
    return 0;
  }

  const CEffectDefZT& d_;
  const CEffectDefZT::Parameter& p_;
};

// The values of `count` elements of the array (the rest zero) converted by parameter type; ranges convert
// only floats and ints.
EffectValues ConvertArray(QXArray* array, int32_t type, size_t count, bool ranges, const ParameterValues& values,
                          const char* key) {
  // Elements beyond count are ignored and missing ones stay zero or empty: with count 4, [1, 2]
  // gives 1, 2, 0, 0 and a list of six loses its last two.
  const size_t given = std::min<uint64_t>(array->length(), count);
  auto element = [&](size_t i) { return array->TryGetElement(i).value_or(kUndefinedValue); };
  switch (type) {
    case kParamFloat: {
      std::vector<float> out(count, 0.0f);
      for (size_t i = 0; i < given; ++i) out[i] = static_cast<float>(values.Real(element(i), key));
      return out;
    }
    case kParamInt: {
      std::vector<int32_t> out(count, 0);
      for (size_t i = 0; i < given; ++i) out[i] = values.Int(element(i), key);
      return out;
    }
    case kParamBool: {
      std::vector<uint8_t> out(count, 0);
      // When ranges is true nothing is converted, but the block still gets its full size.
      // ReadParameter passes true only for "min" and "max" of bools and samplers.
      for (size_t i = 0; i < given && !ranges; ++i) out[i] = values.Bool(element(i), key) ? 1 : 0;
      return out;
    }
    default: {
      std::vector<std::string> out(count);
      for (size_t i = 0; i < given && !ranges; ++i) out[i] = Text(element(i));
      return out;
    }
  }
}

EffectValues ConvertOne(ztval v, int32_t type, bool ranges, const ParameterValues& values, const char* key) {
  switch (type) {
    case kParamFloat: return std::vector<float>{static_cast<float>(values.Real(v, key))};
    case kParamInt: return std::vector<int32_t>{values.Int(v, key)};
    case kParamBool: return std::vector<uint8_t>{static_cast<uint8_t>(!ranges && values.Bool(v, key) ? 1 : 0)};
    default: return std::vector<std::string>{ranges ? std::string() : Text(v)};
  }
}

void ReadOptions(QXObjectBase* o, CEffectDefZT::Parameter& p) {
  const ztval options = Member(o, "options");
  if (!Present(options) || p.type != kParamSampler) return;
  const std::string text = Text(options);
  size_t start = 0;
  while (start <= text.size()) {
    // Without a further "|" find gives npos, which min turns into the text's length. For
    // "repeat|filter" the pieces are 0 to 6 and 7 to 13; start then becomes 14, past the length of
    // 13, and the loop ends. An empty text gives one empty piece, which matches nothing.
    const size_t end = std::min(text.find('|', start), text.size());
    const std::string_view piece = std::string_view(text).substr(start, end - start);
    if (piece == "repeat") p.repeat = 1;
    if (piece == "filter") p.filter = 1;
    start = end + 1;
  }
}

void ReadParameter(QXObjectBase* o, const CEffectDefZT& d, CEffectDefZT::Parameter& p) {
  p.name = Text(Member(o, "name"));
  p.displayName = Text(Member(o, "displayname"));
  const ParameterValues values(d, p);
  const ztval modulated = Member(o, "convertValueToTimeModulated");
  p.convertValueToTimeModulated =
      Present(modulated) ? static_cast<float>(values.Real(modulated, "convertValueToTimeModulated")) : 0.0f;
  const std::string type = Text(Member(o, "type"));
  // A type text outside these four gives kParamNone, and such a parameter keeps its name and sizes
  // but gets no values.
  p.type = type == "float" ? kParamFloat : type == "int" ? kParamInt : type == "bool" ? kParamBool
         : type == "sampler" ? kParamSampler : kParamNone;
  const ztval elements = Member(o, "elements");
  const ztval array_size = Member(o, "arraysize");
  p.elements = Present(elements) ? values.Int(elements, "elements") : 0;
  p.arraySize = Present(array_size) ? values.Int(array_size, "arraysize") : 0;
  ReadOptions(o, p);
  if (p.type == kParamNone) return;  // width 0: no value blocks

  // Counted in 64 bits: a hostile element or array count must not wrap into a small allocation.
  const int64_t n = std::max<int64_t>(p.arraySize, 1) * int64_t{p.elements};
  // An array size of 0 or less counts as 1, so 4 elements with array size 3 give 12 values and
  // with none give 4. A missing "elements" gives 0 values, and a negative one is caught here.
  if (n < 0 || n > kMaxEffectParameterValues) {
    Log().Log(log::Level::Error, "Parameter {} of filter/effect {} declares {} values: none are kept\n", p.name,
              d.name, n);
    return;
  }
  const size_t count = static_cast<size_t>(n);
  // A bare value is accepted only for one element without an array size. With "arraysize" 1 the
  // value has to come in an array, or it is ignored.
  const bool scalar = p.elements == 1 && p.arraySize == 0;

  const ztval defaults = Member(o, "defaults");
  const ztval single_default = Member(o, "default");
  // Arrays win over bare values and "defaults" over "default" among arrays, but among bare values
  // "default" is asked first. So "defaults": [5] with "default": 2 gives 5, while "defaults": 5
  // with "default": 2 gives 2.
  if (QXArray* array = ValueAsArray(defaults)) {
    p.defaults = ConvertArray(array, p.type, count, false, values, "defaults");
  } else if (QXArray* other = ValueAsArray(single_default)) {
    p.defaults = ConvertArray(other, p.type, count, false, values, "default");
  } else if (scalar && Present(single_default)) {
    p.defaults = ConvertOne(single_default, p.type, false, values, "default");
  } else if (scalar && Present(defaults)) {
    p.defaults = ConvertOne(defaults, p.type, false, values, "defaults");
  }

  for (auto [key, block] : {std::pair{"min", &p.min}, std::pair{"max", &p.max}}) {
    const ztval range = Member(o, key);
    // Only floats and ints have real ranges. The flag is passed on negated, so other types get
    // blocks of zeros or empty strings.
    const bool ranged = p.type == kParamFloat || p.type == kParamInt;
    if (QXArray* array = ValueAsArray(range)) {
      *block = ConvertArray(array, p.type, count, !ranged, values, key);
    } else if (scalar && Present(range)) {
      *block = ConvertOne(range, p.type, !ranged, values, key);
    }
  }
}

}  // namespace

size_t EffectValueCount(const EffectValues& values) {
  return std::visit([](const auto& v) { return v.size(); }, values);
}

// Returns the first parameter of that name. The pointer leads into the parameters vector, so it is
// good only until that vector changes, as when ParseDefinition runs again.
const CEffectDefZT::Parameter* CEffectDefZT::FindParameter(std::string_view parameter_name) const {
  for (const Parameter& p : parameters) {
    if (p.name == parameter_name) return &p;
  }
  return nullptr;
}

int32_t CEffectDefZT::ParseDefinition(CEffectDefZT* d, std::string_view json) {
  QXString* text = QXString::FromStringView(json.data(), json.size());
  // The text and then the parsed tree are rooted, because the calls that follow can allocate
  // script objects and would otherwise leave both open to collection. Objects reached through the
  // tree live as long as root does.
  const ScopedValueRoot keep_text(MakeStringValue(text));
  const ztval root = F_JsonParse(nullptr, text, std::nullopt, true);
  const ScopedValueRoot keep(root);
  QXObjectBase* object = ValueAsObject(root);
  // An array is an object too, so it has to be ruled out separately. The definition is left
  // untouched in this case.
  if (object == nullptr || ValueAsArray(root) != nullptr) return 0;

  d->name = Text(Member(object, "name"));
  d->SetName(d->name);
  d->displayName = Text(Member(object, "displayname"));
  const std::string type = Text(Member(object, "type"));
  if (type == "filter") d->kind = kEffectKindFilter;
  if (type == "effect") d->kind = kEffectKindEffect;
  // Any other type text leaves kind as it was. A definition that is not an effect uses "_shader"
  // after its name: "blur" looks for "blur_shader", while an effect's shader has the effect's own
  // name.
  d->shaderName = d->kind == kEffectKindEffect ? d->name : d->name + "_shader";

  QXArray* parameters = ValueAsArray(Member(object, "parameters"));
  d->parameters.clear();
  if (parameters == nullptr) return 0;
  for (uint64_t i = 0; i < parameters->length(); ++i) {
    QXObjectBase* element = ValueAsObject(parameters->TryGetElement(i).value_or(kUndefinedValue));
    if (element == nullptr || ValueAsArray(MakeObjectValue(element)) != nullptr) {
      Log().Log(log::Level::Verbose, "Malformed parameter in filter/effect {}\n", d->name);
      // Skipped elements take no place in the vector, so a parameter's index can be lower than its
      // position in the JSON array.
      continue;
    }
    // The reference from emplace_back holds because ReadParameter is done with it before the next
    // element can make the vector grow.
    ReadParameter(element, *d, d->parameters.emplace_back());
  }
  return d->parameterCount();
}

bool CEffectDefZT::LoadRecord(WADFile& wad, int32_t record_offset, ZTResource* resource) {
  auto* d = static_cast<CEffectDefZT*>(resource);
  wad.CheckInChunk(record_offset, 8, "effect definition record");
  const std::string_view name = wad.ReadStringRef(record_offset).text;
  wad.RegisterResource(name, d);
  // The record's name serves until the JSON replaces it, and it remains when the JSON is no
  // object.
  d->name = d->displayName = std::string(name);
  if (wad.ReadOffset(record_offset + 4) == 0) return true;  // no JSON: a definition of kind 0
  ParseDefinition(d, wad.ReadStringRef(record_offset + 4).text);
  return true;
}

CEffectDefZT* NewEffectDef() { return static_cast<CEffectDefZT*>(CEffectDefZT::Create()); }

CEffectDefZT* GetEffectDef(int32_t index) {
  if (index < 0) return nullptr;
  return static_cast<CEffectDefZT*>(CEffectDefZT::Table().Get(static_cast<uint32_t>(index)));
}

CEffectDefZT* FindEffectDef(std::string_view name) {
  const ResourceHandleTable& table = CEffectDefZT::Table();
  for (uint32_t i = 0; i < table.size(); ++i) {
    ZTResource* d = table.Get(i);
    // Slots can be empty, hence the null test. A display name matches as well as a name, and the
    // lowest index wins, so a display name can hide a later definition's name.
    if (d != nullptr && (d->name() == name || d->display_name() == name)) return static_cast<CEffectDefZT*>(d);
  }
  return nullptr;
}

CEffectDefZT* GetOrCreateEffectDef(std::string_view name) {
  // The sources are tried in a fixed order: an existing definition, then the global string, then
  // the name itself. A name already in the table therefore never reaches the global string.
  if (CEffectDefZT* found = FindEffectDef(name)) return found;
  const std::string info_name = std::string(name) + "_info";
  const ztval info = GetGlobalObject()->GetOwnValue(InternName(info_name));
  if (info != kUnsetValue) {
    // A global of that name which is no string raises here, before a new definition is made.
    const std::string text = RequireString(info)->text();
    Log().Log(log::Level::Verbose, "Info string found for filter/effect \"{}\":\n{}\n", name, text);
    CEffectDefZT* d = NewEffectDef();
    CEffectDefZT::ParseDefinition(d, text);
    return d;
  }
  CEffectDefZT* d = NewEffectDef();
  d->SetName(name);
  d->name = d->displayName = std::string(name);
  // "effect_blur" and "_effect_blur" become effects whose shader has the same name; "blur" becomes
  // a filter with the shader "blur_shader". Such a definition gets no parameters here.
  const bool effect = name.starts_with("effect_") || name.starts_with("_effect_");
  d->kind = effect ? kEffectKindEffect : kEffectKindFilter;
  d->shaderName = effect ? d->name : d->name + "_shader";
  return d;
}

}  // namespace zt
