// Effect definitions: what a filter or a script effect is called, what implements it (a shader resource
// for a filter, a global constructor for an effect) and its typed parameters with defaults and ranges.
// They come from the archive's "FEDS" records, from a global "<name>_info" JSON text, or from the name alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archive/resource.h"

namespace zt {

class WADFile;

inline constexpr int32_t kEffectKindNone = 0;
inline constexpr int32_t kEffectKindFilter = 1;
inline constexpr int32_t kEffectKindEffect = 2;

inline constexpr int32_t kParamNone = 0;
inline constexpr int32_t kParamFloat = 1;
inline constexpr int32_t kParamInt = 2;
inline constexpr int32_t kParamBool = 3;
inline constexpr int32_t kParamSampler = 4;

// A parameter's values in the width of its type: floats, ints, bools (one byte each) or sampler texts
// (sprite names).
using EffectValues =
    std::variant<std::vector<float>, std::vector<int32_t>, std::vector<uint8_t>, std::vector<std::string>>;
size_t EffectValueCount(const EffectValues& values);

// The most values one parameter keeps (max(arraySize, 1) x elements); a parameter declaring more keeps
// no value blocks.
inline constexpr int64_t kMaxEffectParameterValues = 65536;

class CEffectDefZT : public ZTResourceImpl<CEffectDefZT> {
 public:
  static constexpr const char* kTypeName = "ZTEffectDef";

  struct Parameter {
    std::string name, displayName;
    float convertValueToTimeModulated = 0;  // 0: off
    int32_t type = kParamNone;
    int32_t elements = 0;   // components per value
    int32_t arraySize = 0;  // 0: not an array
    // Absent when the definition gave none (or declared too many values).
    std::optional<EffectValues> defaults, min, max;
    uint8_t repeat = 0, filter = 0;  // sampler options
  };

  std::string name;
  std::string displayName;
  // A filter's shader resource name; an effect's global constructor name.
  std::string shaderName;
  int32_t kind = kEffectKindNone;
  std::vector<Parameter> parameters;

  int32_t parameterCount() const { return static_cast<int32_t>(parameters.size()); }
  // The first parameter of exactly that name, or null.
  const Parameter* FindParameter(std::string_view parameter_name) const;

  // Fills the definition from its JSON text; returns the number of parameters kept.
  static int32_t ParseDefinition(CEffectDefZT* definition, std::string_view json);
  // The "FEDS" record loader: names the definition, then parses the JSON its record points at (none: a
  // definition of kind 0).
  static bool LoadRecord(WADFile& wad, int32_t record_offset, ZTResource* resource);
};

// A new definition at the end of the table (kind 0, no parameters).
CEffectDefZT* NewEffectDef();
// The definition at a table index, or null.
CEffectDefZT* GetEffectDef(int32_t index);
// The first definition whose full name or display name is exactly `name`, or null.
CEffectDefZT* FindEffectDef(std::string_view name);
// FindEffectDef, else one parsed from the global "<name>_info" (Error "expected string" when it is no
// string), else one made from the name alone: an effect when the name begins "effect_" or "_effect_",
// otherwise a filter with the shader "<name>_shader". Never null.
CEffectDefZT* GetOrCreateEffectDef(std::string_view name);

// Registers the "FEDS" chunk.
void RegisterEffectDefChunk();
// The layer component "ZT.Resources.effect" with its reader and writer (part of SetUpEffects).
void RegisterLayerEffectComponent();

}  // namespace zt
