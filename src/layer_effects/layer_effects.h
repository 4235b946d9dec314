// Filter and layer effects: effect definitions (the "ZTEffectDef" resources of the "FEDS" chunk), the layer
// component "ZT.Resources.effect" that puts an effect on a room layer, effect instances with their fx and
// layer builtins, and the filter host that draws a layer, or everything below it, through a shader.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zt {

struct BuiltinFamily;
class QXObjectBase;
class WAD;

// ---- Start-up and registration

// Makes the subsystem's state (the effect-step counter and the temporary surfaces) in the installed runtime.
void MakeEffectsWorld();

// Registration step "RegisterWadWriteEffectBuiltins": wad_write_filters_and_effects, whose finish registers
// the "FEDS" chunk.
extern const BuiltinFamily kWadWriteEffectFamily;
// The set-up, registration step "InitEffectsModule": the layer effects in rooms' LayerEffects slot, the layer
// component "ZT.Resources.effect" that puts an effect on a room layer, and the build of the rooms' layer
// effects each time the archives have loaded (cleared again after the main loop).
void SetUpEffects();
// Registration step "RegisterFxBuiltins": the fourteen fx_ and layer fx builtins.
extern const BuiltinFamily kFxBuiltinsFamily;

// ---- Archive writing, shared by the builtins and ztpack

// One "FEDS" record: the definition's name and its JSON text.
struct EffectDefinitionRecord {
  std::string name;
  std::string definition_json;
};
void WriteEffectDefinitionChunk(WAD& writer, std::span<const EffectDefinitionRecord> definitions);

// The layer component from a struct {effectEnabled: bool, effectType: string, props: [{type, name, value}]};
// raises a script error for a bad description. Its size for that many properties.
bool WriteLayerEffectComponent(QXObjectBase* description, WAD& writer);
inline constexpr int32_t LayerEffectComponentSize(int32_t property_count) { return 12 + 12 * property_count; }

}  // namespace zt
