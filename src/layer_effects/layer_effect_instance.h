// Effect instances: one live use of an effect definition, owning its host object (a filter host's script
// object, or the object a script effect's constructor made) whose properties are the effect's parameters;
// and the effects of room layers: built from the room records after loading, cleared, copied with rooms.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/zt_instance.h"
#include "core/ztval.h"
#include "layer_effects/layer_effect_defs.h"

namespace zt {

class CLayer;
class CRoomZT;
class QXArray;
class QXObjectBase;

class EffectInstance : public TaggedInherit<EffectInstance, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "EffectInstance";

  // Roots the host while the instance holds it.
  EffectInstance(ztval host, int32_t def_index);
  ~EffectInstance() override;

  // The instance a value designates (its script object, or an object wrapping one), or null.
  static EffectInstance* FromValue(ztval v);

  QXObjectBase* host() const;
  // The definition at defIndex, or null.
  CEffectDefZT* Definition() const;

  // Stores a parameter on the host: one value, or an array for more than one (none for a count of 0).
  // Samplers become the named sprite's asset object, or -1.
  void SetParameterRaw(std::string_view name, const EffectValues& values);
  // Every definition parameter's defaults.
  void ApplyDefaults();
  // The fx builtins' bodies.
  ztval GetParameter(std::string_view name) const;
  // Null when there is no host, definition or parameter.
  QXObjectBase* GetParameters() const;
  QXArray* GetParameterNames() const;
  bool SetParameter(std::string_view name, ztval value);
  void SetParameters(QXObjectBase* parameters);

  ztval host_value = kUndefinedValue;
  int32_t defIndex = -1;
  int32_t lastStep = -1;  // the effect step at which the host last stepped
};

// A new instance of the named effect (its definition made when none exists); null for a definition of
// kind 0, a filter whose shader does not exist or an effect whose global is no constructor.
EffectInstance* CreateEffectInstance(std::string_view name);
// The name of the property that says whether a filter draws only its own layer.
inline constexpr std::string_view kSingleLayerKey = "ztAffectsSingleLayerOnly";

// ---- Layer effects of rooms
void BuildAllLayerEffects();
void InitLayerEffect(CRoomZT* room, CLayer* layer);
// The current room when null; nothing without one.
void ClearRoomEffects(CRoomZT* room);
void ClearAllLayerEffects();

}  // namespace zt
