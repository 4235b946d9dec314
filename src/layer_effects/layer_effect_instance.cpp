// Effect instances, their parameters on the host object, and the effects of room layers.
#include "layer_effects/layer_effect_instance.h"

#include <string>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "layer_effects/filter_host.h"
#include "fonts/text.h"
#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "rooms/rooms.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

// The first sprite whose full name or display name is exactly the text: its asset object, else -1.
ztval SpriteValueByName(std::string_view name) {
  // The table is scanned in index order, so of two sprites sharing a name the lower index wins. A
  // null slot is skipped.
  const ResourceHandleTable& table = CSpriteZT::Table();
  for (uint32_t i = 0; i < table.size(); ++i) {
    const ZTResource* sprite = table.Get(i);
    if (sprite != nullptr && (sprite->name() == name || sprite->display_name() == name)) {
      return SpriteIndexToRef(static_cast<int32_t>(i));
    }
  }
  return MakeInt32Value(-1);
}

// Raw value i of the block, as the host stores it.
ztval ValueAt(const EffectValues& values, size_t i) {
  // The block's type decides the script value: a byte of 2 becomes true, a sampler text becomes a
  // sprite reference or -1.
  if (const auto* f = std::get_if<std::vector<float>>(&values)) return MakeRealValue((*f)[i]);
  if (const auto* n = std::get_if<std::vector<int32_t>>(&values)) return MakeInt32Value((*n)[i]);
  if (const auto* b = std::get_if<std::vector<uint8_t>>(&values)) return MakeBoolValue((*b)[i] != 0);
  return SpriteValueByName(std::get<std::vector<std::string>>(values)[i]);
}

void AppendToEffectLayerList(CRoomZT* room, int32_t layer_id) {
  if (std::vector<int32_t>* list = RoomEffectLayerList(room)) list->push_back(layer_id);
}

bool IsNamedLayerEffect(const std::string& name) {
  // Room layers carry the name without a leading underscore; the callers add it, so a layer
  // "effect_glow" uses the definition "_effect_glow".
  return name.size() >= 7 && (name.starts_with("effect_") || name.starts_with("filter_"));
}

}  // namespace

// Constructor and destructor pair the root, so the host lives as long as the instance even if no
// script refers to it. The definition is kept as a table index, so users of Definition() test for
// null.
EffectInstance::EffectInstance(ztval host, int32_t def_index) : host_value(host), defIndex(def_index) {
  set_class_name("[[ZTEffectInstance]]");
  AddValueRoot(host_value);
}

EffectInstance::~EffectInstance() { RemoveValueRoot(host_value); }

EffectInstance* EffectInstance::FromValue(ztval v) { return TaggedCast<EffectInstance>(ValueAsObject(v)); }

QXObjectBase* EffectInstance::host() const { return ValueAsObject(host_value); }

CEffectDefZT* EffectInstance::Definition() const { return GetEffectDef(defIndex); }

// Writes without asking the definition whether the name is one of its parameters, unlike
// SetParameter; kSingleLayerKey depends on that. An empty block leaves the host's present value
// alone.
void EffectInstance::SetParameterRaw(std::string_view name, const EffectValues& values) {
  QXObjectBase* h = host();
  const size_t count = EffectValueCount(values);
  if (h == nullptr || count == 0) return;
  ztval value;
  // Three floats {1, 0, 0} become a script array of length 3, while a block of one float becomes a
  // plain number, not an array of length 1.
  if (count > 1) {
    ZTLArray* array = NewZTLArray(static_cast<int64_t>(count));
    value = array->ToValue();
    // Until it is stored on the host, the array is held only by this local, so without a root a
    // collection during the loop could free it.
    const ScopedValueRoot keep(value);
    for (size_t i = 0; i < count; ++i) array->SetElement(i, ValueAt(values, i));
  } else {
    value = ValueAt(values, 0);
  }
  // The array's root ended with its block and a single value had none, so this one covers
  // interning the name and the store.
  const ScopedValueRoot keep(value);
  h->SetOwnValue(InternName(name), value);
}

// Runs once the host exists, so a default replaces what a script constructor set under that name;
// a parameter without defaults keeps the constructor's value.
void EffectInstance::ApplyDefaults() {
  const CEffectDefZT* d = Definition();
  if (d == nullptr) return;
  for (const CEffectDefZT::Parameter& p : d->parameters) {
    if (p.defaults) SetParameterRaw(p.name, *p.defaults);
  }
}

ztval EffectInstance::GetParameter(std::string_view name) const {
  const CEffectDefZT* d = Definition();
  if (host() == nullptr || d == nullptr || d->FindParameter(name) == nullptr) return kNullValue;
  return host()->GetOwnValue(InternName(name));
}

QXObjectBase* EffectInstance::GetParameters() const {
  const CEffectDefZT* d = Definition();
  if (host() == nullptr || d == nullptr || d->parameters.empty()) return nullptr;
  QXObjectBase* out = NewPlainObject();
  const ScopedValueRoot keep(MakeObjectValue(out));
  for (const CEffectDefZT::Parameter& p : d->parameters) {
    const KeyId key = InternName(p.name);
    const ztval value = host()->GetOwnValue(key);
    if (value != kNullValue) out->SetOwnValue(key, value);
  }
  return out;
}

QXArray* EffectInstance::GetParameterNames() const {
  const CEffectDefZT* d = Definition();
  const size_t count = host() != nullptr && d != nullptr ? d->parameters.size() : 0;
  ZTLArray* names = NewZTLArray(static_cast<int64_t>(count));
  const ScopedValueRoot keep(names->ToValue());
  for (size_t i = 0; i < count; ++i) names->SetElement(i, MakeStringValueFromStdString(std::string(d->parameters[i].name)));
  return names;
}

// Null is refused, so a parameter cannot be cleared this way. The value's type is not compared
// with the parameter's declared type.
bool EffectInstance::SetParameter(std::string_view name, ztval value) {
  const CEffectDefZT* d = Definition();
  if (host() == nullptr || d == nullptr || value == kNullValue || d->FindParameter(name) == nullptr) return false;
  host()->SetOwnValue(InternName(name), value);
  return true;
}

// The loop follows the definition, not the object passed in, so extra keys in it are ignored and a
// null value leaves the host's property unchanged.
void EffectInstance::SetParameters(QXObjectBase* parameters) {
  const CEffectDefZT* d = Definition();
  if (host() == nullptr || d == nullptr || parameters == nullptr || d->parameters.empty()) return;
  for (const CEffectDefZT::Parameter& p : d->parameters) {
    const KeyId key = InternName(p.name);
    const ztval value = parameters->GetOwnValue(key);
    if (value != kNullValue) host()->SetOwnValue(key, value);
  }
}

EffectInstance* CreateEffectInstance(std::string_view name) {
  CEffectDefZT* d = GetOrCreateEffectDef(name);
  ztval host = kUndefinedValue;
  if (d->kind == kEffectKindFilter) {
    ShaderProgram* shader = FindShaderByName(d->shaderName);
    if (shader == nullptr) return nullptr;
    host = MakeObjectValue((new FilterHost(shader, d))->GetScriptObject());
  } else if (d->kind == kEffectKindEffect) {
    CScriptRef* constructor = ValueAsFunction(GetGlobalObject()->Get(InternName(d->shaderName)));
    if (!IsConstructorFunction(constructor)) return nullptr;
    host = JS_Construct(constructor, nullptr, 0, nullptr);
    if (ValueAsObject(host) == nullptr) RaiseError(kExpectedObject);
  } else {
    return nullptr;
  }
  auto* instance = new EffectInstance(host, d->index());
  // Its script object keeps it alive from here on; the host is rooted by the instance.
  const ScopedValueRoot keep(MakeObjectValue(instance->GetScriptObject()));
  instance->ApplyDefaults();
  // Comes after the defaults so that it overrides a default under the same key.
  instance->SetParameterRaw(kSingleLayerKey, std::vector<uint8_t>{0});
  return instance;
}

// ---- Layer effects of rooms

void InitLayerEffect(CRoomZT* room, CLayer* layer) {
  CLayerImpl* impl = AsLayerImpl(layer);
  LayerEffectSlot* slot = impl->GetEffectSlot();
  EffectInstance* instance = nullptr;
  // A pending description wins over the layer's name. The name is used only while the slot's
  // effect is undefined, so a named layer that already has an effect keeps it.
  if (slot->pending != nullptr) {
    instance = CreateEffectInstance(slot->pending->typeName);
  } else if (IsNamedLayerEffect(layer->name) && Is(slot->effect, ValueKind::Undefined)) {
    instance = CreateEffectInstance("_" + layer->name);
  }
  if (instance == nullptr) return;
  impl->SetEffect(MakeObjectValue(instance->GetScriptObject()));
  AppendToEffectLayerList(room, layer->id);
  bool single_layer = false;
  if (const LayerEffectDesc* pending = slot->pending.get()) {
    // These writes follow the defaults set in CreateEffectInstance and replace them; a parameter
    // with no values keeps its default. Kinds other than sampler take their numbers from p.floats.
    for (const LayerEffectDesc::Param& p : pending->params) {
      if (p.kind == kParamSampler) {
        instance->SetParameterRaw(p.name, p.texts);
      } else {
        instance->SetParameterRaw(p.name, p.floats);
      }
    }
    single_layer = pending->singleLayer != 0;
  }
  instance->SetParameterRaw(kSingleLayerKey, std::vector<uint8_t>{static_cast<uint8_t>(single_layer)});
}

void BuildAllLayerEffects() {
  for (CRoomZT* room : RoomTableRooms()) {
    for (CLayer* layer : RoomLayers(room)) {
      if (AsLayerImpl(layer)->GetEffectSlot()->pending != nullptr) {
        InitLayerEffect(room, layer);
      } else if (IsNamedLayerEffect(layer->name)) {
        GetOrCreateEffectDef("_" + layer->name);
        InitLayerEffect(room, layer);
      }
    }
  }
}

void ClearRoomEffects(CRoomZT* room) {
  if (room == nullptr) room = CurrentRoomForEffects();
  std::vector<int32_t>* list = RoomEffectLayerList(room);
  if (list == nullptr) return;
  // Setting the slot back to undefined is what lets InitLayerEffect build a name-based effect
  // again. Ids whose layer no longer exists are passed over, and the list is emptied last because
  // the loop reads it.
  for (const int32_t id : *list) {
    if (CLayer* layer = CLayerManager::GetLayerFromID(room, id)) AsLayerImpl(layer)->SetEffect(kUndefinedValue);
  }
  list->clear();
}

void ClearAllLayerEffects() {
  for (CRoomZT* room : RoomTableRooms()) ClearRoomEffects(room);
}

}  // namespace zt
