// The fx builtins (effect instances and their parameters) and the layer fx builtins (effects on layers of
// the layer target room).
#include <algorithm>
#include <string>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "layer_effects/layer_effect_instance.h"
#include "layer_effects/layer_effects.h"
#include "objects/error_texts.h"
#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "rooms/rooms.h"
#include "script/binding.h"

namespace zt {
namespace {

// Checks script arguments and hands the work to an EffectInstance or to a layer's effect slot. The
// fx functions that take an effect resolve it through RequireEffect, which raises a TypeError with
// the caller's own message when the object is no effect. The layer functions look their layer up
// through TargetLayer and, when it is missing, do nothing or answer a default. layer_set_fx and
// layer_clear_fx also add to and remove from the room's list of layer ids, besides changing the
// slot.
EffectInstance* RequireEffect(QXObjectBase* effect, const char* message) {
  EffectInstance* instance = EffectInstance::FromValue(MakeObjectValue(effect));
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, message);
  return instance;
}

// Null when the value designates no layer in the target room, so callers test it before touching
// the effect slot. The room is asked for on each call, so the result follows the current target.
CLayerImpl* TargetLayer(ztval layer) {
  CLayer* found = CLayerManager::GetLayerFromValue(GetLayerTargetRoom(), layer);
  return found != nullptr ? AsLayerImpl(found) : nullptr;
}

ztval fx_create(std::string_view effectName) {
  EffectInstance* instance = CreateEffectInstance(effectName);
  // Failure gives the number -1, not undefined; fx_get_parameters and layer_get_fx answer the same
  // way when they have nothing to return.
  return instance != nullptr ? MakeObjectValue(instance->GetScriptObject()) : MakeInt32Value(-1);
}

ztval fx_get_name(QXObjectBase* effect) {
  const CEffectDefZT* d = RequireEffect(effect, "fx_get_name() - parameter should be an FX object")->Definition();
  if (d == nullptr) RaiseError(kAssetNotFound);
  return MakeStringValueFromStdString(std::string(d->name));
}

ztval fx_get_parameter(QXObjectBase* effect, std::string_view parameter_name) {
  return RequireEffect(effect, "fx_get_parameter() - first parameter should be an FX object")
      ->GetParameter(parameter_name);
}

ztval fx_get_parameters(QXObjectBase* effect) {
  QXObjectBase* parameters =
      RequireEffect(effect, "fx_get_parameters() - parameter should be an FX object")->GetParameters();
  return parameters != nullptr ? MakeObjectValue(parameters) : MakeInt32Value(-1);
}

ztval fx_get_parameter_names(QXObjectBase* effect) {
  return RequireEffect(effect, "fx_get_parameter_names() - parameter should be an FX object")
      ->GetParameterNames()
      ->ToValue();
}

bool fx_get_single_layer(QXObjectBase* effect) {
  EffectInstance* instance = RequireEffect(effect, "fx_get_single_layer() - parameter should be an FX object");
  if (instance->host() == nullptr) return false;
  // Only the host's own value counts. Both forms of "no value", undefined and kUnsetValue, are
  // sorted out before RequireBool, which is left to judge a value that is present.
  const ztval single = instance->host()->GetOwnValue(InternName(kSingleLayerKey));
  if (Is(single, ValueKind::Undefined) || single == kUnsetValue) return false;
  return RequireBool(single);
}

// One value after the name is stored as it is; none, or two and more, as an array of them.
void fx_set_parameter(QXObjectBase* effect, std::string_view parameter_name, Rest values) {
  EffectInstance* instance = RequireEffect(effect, "fx_set_parameter() - first parameter should be an FX object");
  // A single array argument is handed over as the caller's own array: passing [1, 2] stores that
  // array, while passing 1, 2 stores a new array with the same two elements.
  if (values.count == 1) {
    instance->SetParameter(parameter_name, values[0]);
    return;
  }
  ZTLArray* array = NewZTLArray(values.count);
  const ztval value = array->ToValue();
  // Until SetParameter takes it, the new array is held only by this function, so it stays rooted
  // while the elements are set and during the call itself.
  const ScopedValueRoot keep(value);
  for (int32_t i = 0; i < values.count; ++i) array->SetElement(static_cast<uint64_t>(i), values[i]);
  instance->SetParameter(parameter_name, value);
}

void fx_set_parameters(QXObjectBase* effect, QXObjectBase* parameter_struct) {
  RequireEffect(effect, "fx_set_parameters() - first parameter should be an FX object")->SetParameters(parameter_struct);
}

void fx_set_single_layer(QXObjectBase* effect, bool enable) {
  // The flag travels as a one-element byte vector, the same form in which a definition's bool
  // values are kept.
  RequireEffect(effect, "fx_set_single_layer() - first parameter should be an FX object")
      ->SetParameterRaw(kSingleLayerKey, std::vector<uint8_t>{static_cast<uint8_t>(enable)});
}

void layer_set_fx(ztval layer, QXObjectBase* effect) {
  // The effect is checked before the layer is looked up, so a wrong effect raises the TypeError
  // even when the layer does not exist.
  EffectInstance* instance = RequireEffect(effect, "layer_set_fx() - second parameter should be an FX object");
  CLayerImpl* target = TargetLayer(layer);
  if (target == nullptr) return;
  target->SetEffect(MakeObjectValue(instance->GetScriptObject()));
  // The list pointer can be null; the slot has been set by then and keeps the effect either way.
  if (std::vector<int32_t>* list = RoomEffectLayerList(GetLayerTargetRoom())) list->push_back(target->id);
}

ztval layer_get_fx(ztval layer) {
  CLayerImpl* target = TargetLayer(layer);
  EffectInstance* instance = target != nullptr ? EffectInstance::FromValue(target->GetEffectSlot()->effect) : nullptr;
  return instance != nullptr ? MakeObjectValue(instance->GetScriptObject()) : MakeInt32Value(-1);
}

void layer_clear_fx(ztval layer) {
  CLayerImpl* target = TargetLayer(layer);
  if (target == nullptr) return;
  target->SetEffect(kUndefinedValue);
  if (std::vector<int32_t>* list = RoomEffectLayerList(GetLayerTargetRoom())) {
    const auto first = std::find(list->begin(), list->end(), target->id);
    // Erasing end() is undefined, so an id that is not in the list is left alone. At most one
    // entry goes per call.
    if (first != list->end()) list->erase(first);
  }
}

void layer_enable_fx(ztval layer, bool enable) {
  // Only the flag changes; the effect stays in the slot, so enabling it again needs no new
  // layer_set_fx.
  if (CLayerImpl* target = TargetLayer(layer)) target->GetEffectSlot()->enabled = enable ? 1 : 0;
}

bool layer_fx_is_enabled(ztval layer) {
  const CLayerImpl* target = TargetLayer(layer);
  // A layer that is not found counts as enabled. For a found layer the flag alone decides, whether
  // or not the slot holds an effect.
  return target == nullptr || target->GetEffectSlot()->enabled != 0;
}

constexpr Builtin kFxBuiltins[] = {
    Bind<fx_create, "fx_create", "effectName">(),
    Bind<fx_get_name, "fx_get_name", "effect">(),
    Bind<fx_get_parameter, "fx_get_parameter", "effect", "parameter_name">(),
    Bind<fx_get_parameters, "fx_get_parameters", "effect">(),
    Bind<fx_get_parameter_names, "fx_get_parameter_names", "effect">(),
    Bind<fx_get_single_layer, "fx_get_single_layer", "effect">(),
    Bind<fx_set_parameter, "fx_set_parameter", "effect", "parameter_name", "...values">(),
    Bind<fx_set_parameters, "fx_set_parameters", "effect", "parameter_struct">(),
    Bind<fx_set_single_layer, "fx_set_single_layer", "effect", "enable">(),
    Bind<layer_set_fx, "layer_set_fx", "layer", "effect">(),
    Bind<layer_get_fx, "layer_get_fx", "layer">(),
    Bind<layer_clear_fx, "layer_clear_fx", "layer">(),
    Bind<layer_enable_fx, "layer_enable_fx", "layer", "enable">(),
    Bind<layer_fx_is_enabled, "layer_fx_is_enabled", "layer">(),
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern makes the family visible to
// other translation units.
extern const BuiltinFamily kFxBuiltinsFamily = {"Fx", FunctionLanguage::Script, nullptr, kFxBuiltins};

}  // namespace zt
