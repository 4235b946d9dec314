// Systems and assets read back as structs, and assets made from structs: particle_add, particle_delete,
// particle_exists, particle_get_info and the body of part_system_get_info.
#include "particles/particle_info.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "particles/error_texts.h"
#include "particles/particle_assets.h"
#include "particles/particle_handles.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "particles/particles_world.h"
#include "script/binding.h"
#include "script/vm.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

// ---- Structs out

void Put(QXObjectBase* object, const char* key, ztval value) { object->SetOwnValue(InternName(key), value); }
// The key's script kind is fixed by the helper chosen here; a plain overload would let C++ turn
// bool, int and float into one another unnoticed.
void PutReal(QXObjectBase* object, const char* key, double value) { Put(object, key, MakeRealValue(value)); }
void PutInt(QXObjectBase* object, const char* key, int32_t value) { Put(object, key, MakeInt32Value(value)); }
void PutBool(QXObjectBase* object, const char* key, bool value) { Put(object, key, MakeBoolValue(value)); }

// A type id as a death or step type: the type's script object, or the int32 -1 when it names none.
ztval TypeRefValue(int32_t id) {
  // An id the table does not know reads back as -1, the number TypeRef accepts for "none", so a
  // stale or empty reference still gives a struct particle_add can read.
  SParticleType* type = GetParticleTypeTable().Get(id);
  return type != nullptr ? MakeObjectValue(type->GetScriptObject()) : MakeInt32Value(-1);
}

// Uses the same key names as AssetBuilder::ReadType, so a type read out here can be passed back
// in. The keys "ind", "color_mode" and "color4" to "color6" are output alone: ReadType does not
// look at them.
ztval TypeInfo(SParticleType* type) {
  QXObjectBase* info = NewPlainObject();
  const ztval value = MakeObjectValue(info);
  // Until it is returned, the new struct is referred to by this function alone, while the calls
  // below create more script values. The root keeps it from being collected meanwhile.
  const ScopedValueRoot hold(value);
  Put(info, "ind", MakeObjectValue(type->GetScriptObject()));
  Put(info, "sprite", SpriteIndexToRef(type->sprite));
  PutInt(info, "frame", type->frame);
  PutBool(info, "animate", type->animate);
  PutBool(info, "stretch", type->stretch);
  PutBool(info, "random", type->random);
  PutInt(info, "shape", type->shape);
  // The float fields are widened to double without rounding back, so a stored 0.1f is seen by the
  // script as about 0.100000001.
  const std::pair<const char*, float> sizes[] = {
      {"size_xmin", type->size_xmin},       {"size_xmax", type->size_xmax},       {"size_ymin", type->size_ymin},
      {"size_ymax", type->size_ymax},       {"size_xincr", type->size_xincr},     {"size_yincr", type->size_yincr},
      {"size_xwiggle", type->size_xwiggle}, {"size_ywiggle", type->size_ywiggle}, {"xscale", type->xscale},
      {"yscale", type->yscale}};
  for (const auto& [key, v] : sizes) PutReal(info, key, v);
  PutInt(info, "life_min", type->life_min);
  PutInt(info, "life_max", type->life_max);
  Put(info, "death_type", TypeRefValue(type->death_type));
  PutInt(info, "death_number", type->death_number);
  Put(info, "step_type", TypeRefValue(type->step_type));
  PutInt(info, "step_number", type->step_number);
  const std::pair<const char*, float> motion[] = {
      {"speed_min", type->speed_min}, {"speed_max", type->speed_max},     {"speed_incr", type->speed_incr},
      {"speed_wiggle", type->speed_wiggle}, {"dir_min", type->dir_min},   {"dir_max", type->dir_max},
      {"dir_incr", type->dir_incr},   {"dir_wiggle", type->dir_wiggle},   {"grav_amount", type->grav_amount},
      {"grav_dir", type->grav_dir},   {"ang_min", type->ang_min},         {"ang_max", type->ang_max},
      {"ang_incr", type->ang_incr},   {"ang_wiggle", type->ang_wiggle}};
  for (const auto& [key, v] : motion) PutReal(info, key, v);
  PutBool(info, "ang_relative", type->ang_relative);
  PutInt(info, "color_mode", type->color_mode);
  // Held as int32 but handed out as reals through PutReal. A colour such as 16777215 fits a double
  // exactly, so nothing is lost.
  const std::pair<const char*, int32_t> colours[] = {{"color1", type->color1}, {"color2", type->color2},
                                                     {"color3", type->color3}, {"color4", type->color4},
                                                     {"color5", type->color5}, {"color6", type->color6}};
  for (const auto& [key, v] : colours) PutReal(info, key, v);
  PutReal(info, "alpha1", type->alpha1);
  PutReal(info, "alpha2", type->alpha2);
  PutReal(info, "alpha3", type->alpha3);
  PutBool(info, "additive", type->additive);
  return value;
}

// The emitter's flags are split into the bools "relative" and "enabled". Whether it is alive is
// neither checked nor reported, so a caller that cares must filter beforehand. Serves both running
// emitters and asset templates.
ztval EmitterInfo(SEmitter* emitter) {
  QXObjectBase* info = NewPlainObject();
  const ztval value = MakeObjectValue(info);
  const ScopedValueRoot hold(value);
  Put(info, "ind", MakeObjectValue(emitter->GetScriptObject()));
  Put(info, "name", MakeStringValue(QXString::FromStdString(std::string(emitter->name))));
  PutInt(info, "mode", emitter->mode);
  PutInt(info, "number", emitter->number);
  PutBool(info, "relative", (emitter->flags & kEmitterRelative) != 0);
  PutReal(info, "delay_min", emitter->delay_min);
  PutReal(info, "delay_max", emitter->delay_max);
  PutInt(info, "delay_unit", emitter->delay_unit);
  PutReal(info, "interval_min", emitter->interval_min);
  PutReal(info, "interval_max", emitter->interval_max);
  PutInt(info, "interval_unit", emitter->interval_unit);
  PutReal(info, "xmin", emitter->xmin);
  PutReal(info, "xmax", emitter->xmax);
  PutReal(info, "ymin", emitter->ymin);
  PutReal(info, "ymax", emitter->ymax);
  PutInt(info, "distribution", emitter->distribution);
  PutInt(info, "shape", emitter->shape);
  PutBool(info, "enabled", emitter->enabled());
  // The whole type struct is nested, not just a reference. Two emitters sharing one type get two
  // separate structs whose "ind" is the same script object. An id without a type gives undefined.
  SParticleType* type = GetParticleTypeTable().Get(emitter->parttype);
  Put(info, "parttype", type != nullptr ? TypeInfo(type) : kUndefinedValue);
  return value;
}

// The struct's keys before "emitters", then the emitters' structs in the order given.
ztval SystemInfo(const std::string& name, double xorigin, double yorigin, double xdraw, double ydraw, bool old_to_new,
                 bool global_space, const std::vector<SEmitter*>& emitters) {
  QXObjectBase* info = NewPlainObject();
  const ztval value = MakeObjectValue(info);
  const ScopedValueRoot hold(value);
  Put(info, "name", MakeStringValue(QXString::FromStdString(std::string(name))));
  PutReal(info, "xorigin", xorigin);
  PutReal(info, "yorigin", yorigin);
  PutReal(info, "xdraw", xdraw);
  PutReal(info, "ydraw", ydraw);
  PutBool(info, "oldtonew", old_to_new);
  PutBool(info, "global_space", global_space);
  // The array is stored in the rooted struct before it is filled. That makes it reachable while
  // EmitterInfo allocates for each element; built first and attached afterwards, it could be
  // collected halfway.
  ZTLArray* array = NewZTLArray(static_cast<int64_t>(emitters.size()));
  Put(info, "emitters", array->ToValue());
  for (size_t i = 0; i < emitters.size(); ++i) array->SetElement(i, EmitterInfo(emitters[i]));
  return value;
}

}  // namespace

// A system whose asset_index names no asset gets an empty name. Emitters are listed by their place
// in the list, including those DestroyEmitter has marked dead, since the filter drops null entries
// and nothing else.
ztval GetParticleSystemInfo(RParticleSystem* system) {
  const CParticleSystem* asset = GetParticleSystemAsset(system->asset_index);
  std::vector<SEmitter*> emitters;
  for (SEmitter* emitter : system->emitters) {
    if (emitter != nullptr) emitters.push_back(emitter);
  }
  return SystemInfo(asset != nullptr ? asset->name() : std::string(), system->xorigin, system->yorigin, system->xdraw,
                    system->ydraw, (system->flags & kSystemOldToNew) != 0, (system->flags & kSystemGlobalSpace) != 0,
                    emitters);
}

// The index comes from the psys_asset conversion, which yields -1 for an object that names no
// asset. A failed lookup raises before any struct is built.
ztval GetParticleSystemAssetInfo(int32_t index) {
  const CParticleSystem* asset = GetParticleSystemAsset(index);
  if (asset == nullptr) RaiseError(kAssetNotFound);
  std::vector<SEmitter*> emitters;
  // Reverse order: template slots 4, 7, 9 are reported as 9, 7, 4. As AddEmitter appends, an asset
  // made from emitters a, b, c reads back as c, b, a. Slots without a template are skipped.
  for (auto it = asset->templates.rbegin(); it != asset->templates.rend(); ++it) {
    if (SEmitter* t = GetEmitterTemplate(*it)) emitters.push_back(t);
  }
  // An asset has no position, so xdraw and ydraw are reported as 0. draw_order is inverted against
  // the script's flag: 0 means oldtonew true, matching what Build stores.
  return SystemInfo(asset->name(), asset->xorigin, asset->yorigin, 0, 0, asset->draw_order == 0, asset->global_space,
                    emitters);
}

// ---- particle_add

namespace {

// The two integer kinds are tested beside IsNumberValue, so 3 is accepted whether the script holds
// it as a real, an int32 or an int64.
bool IsNumber(ztval v) { return IsNumberValue(v) || Is(v, ValueKind::Int32) || Is(v, ValueKind::Int64); }
// An absent key is no error: the field keeps the default it got when the asset, template or type
// was created. Each reader below tests this before checking the value.
bool IsAbsent(ztval v) { return Is(v, ValueKind::Unset); }

// One particle_add call: the asset made first, and the template and type being built, all undone when a
// value is refused.
class AssetBuilder {
 public:
  // The asset exists from the first moment, so its owned lists can record templates and types as
  // they are made, and Undo has an index to delete by.
  AssetBuilder() : asset_(static_cast<CParticleSystem*>(CParticleSystem::Create())) {}

  // Values go straight into the asset as they are read, with no separate checking pass. A refusal
  // halfway therefore depends on Undo to remove what earlier keys and emitters left behind. The
  // info pointer must not be null.
  ztval Build(QXObjectBase* info) {
    if (ztval v = Key(info, "xorigin"); !IsAbsent(v)) asset_->xorigin = NumberInt(v, "xorigin");
    if (ztval v = Key(info, "yorigin"); !IsAbsent(v)) asset_->yorigin = NumberInt(v, "yorigin");
    // True is stored as 0 and false as 1. The two flags at this level must be real bools; flags
    // inside emitters and types also take numbers.
    if (ztval v = Key(info, "oldtonew"); !IsAbsent(v)) asset_->draw_order = RequireBool(v, "oldtonew") ? 0 : 1;
    if (ztval v = Key(info, "global_space"); !IsAbsent(v)) asset_->global_space = RequireBool(v, "global_space");
    if (ztval v = Key(info, "emitters"); !IsAbsent(v)) {
      // Anything that is not an array gives null here and is refused. An empty array is accepted
      // and leaves an asset without emitters.
      QXArray* emitters = ValueAsArray(v);
      if (emitters == nullptr) Fail("particle_add: emitters invalid type (%s) needs to be an Array", v);
      for (uint64_t i = 0; i < emitters->length(); ++i) AddEmitter(i, emitters->GetElement(i));
    }
    return ParticleSystemAssetToValue(asset_->index());
  }

 private:
  static ztval Key(QXObjectBase* object, const char* key) { return object->GetOwnValue(InternName(key)); }

  void AddEmitter(uint64_t i, ztval element) {
    // Set before the first check, so a refusal anywhere in this element, its type included, names
    // the right emitter.
    index_ = i;
    // A value of another kind and a null object word both end up as null, so one test refuses
    // both.
    QXObjectBase* object = Is(element, ValueKind::Object) ? ValueAsObject(element) : nullptr;
    if (object == nullptr) Fail("particle_add: emitters[%llu] invalid type (%s) needs to be an Object", element);
    // The builder holds this reference through building_ until the template is in the world's
    // table. If a key is refused before that, Undo releases it.
    building_ = new SEmitter();
    building_->AddRef();
    SEmitter* t = building_;
    t->Reset();
    if (ztval v = Key(object, "name"); !IsAbsent(v)) {
      if (!Is(v, ValueKind::String)) Fail("particle_add: emitters[%llu].name invalid type (%s) needs to be a string", v);
      t->name = std::string(RequireString(v)->view());
    }
    if (ztval v = Key(object, "mode"); !IsAbsent(v)) {
      if (!IsNumber(v)) Fail("particle_add: emitters[%llu].mode invalid type (%s) needs to be a number", v);
      // The field is written first and its range checked after, here and for distribution and both
      // shapes. That is enough because a refusal discards the whole template or type.
      t->mode = ValueToInt32(v);
      if (t->mode < -1 || t->mode > 1) {
        FailValue("particle_add: emitters[%llu].mode invalid value (%d) needs to be a valid particle emitter mode "
                  "constant ",
                  t->mode);
      }
    }
    if (ztval v = Key(object, "number"); !IsAbsent(v)) t->number = EmitterInt(v, "number");
    if (ztval v = Key(object, "relative"); !IsAbsent(v)) t->SetRelative(EmitterBool(v, "relative"));
    // Timer fields are assigned directly instead of through SetDelay and SetInterval, which would
    // also draw a random countdown. A template just records the range.
    if (ztval v = Key(object, "delay_min"); !IsAbsent(v)) t->delay_min = EmitterReal(v, "delay_min");
    if (ztval v = Key(object, "delay_max"); !IsAbsent(v)) t->delay_max = EmitterReal(v, "delay_max");
    if (ztval v = Key(object, "delay_unit"); !IsAbsent(v)) t->delay_unit = Unit(v, "delay_unit");
    if (ztval v = Key(object, "interval_min"); !IsAbsent(v)) t->interval_min = EmitterReal(v, "interval_min");
    if (ztval v = Key(object, "interval_max"); !IsAbsent(v)) t->interval_max = EmitterReal(v, "interval_max");
    if (ztval v = Key(object, "interval_unit"); !IsAbsent(v)) t->interval_unit = Unit(v, "interval_unit");
    if (ztval v = Key(object, "xmin"); !IsAbsent(v)) t->xmin = EmitterFloat(v, "xmin");
    if (ztval v = Key(object, "xmax"); !IsAbsent(v)) t->xmax = EmitterFloat(v, "xmax");
    if (ztval v = Key(object, "ymin"); !IsAbsent(v)) t->ymin = EmitterFloat(v, "ymin");
    if (ztval v = Key(object, "ymax"); !IsAbsent(v)) t->ymax = EmitterFloat(v, "ymax");
    if (ztval v = Key(object, "distribution"); !IsAbsent(v)) {
      t->distribution = EmitterInt(v, "distribution");
      if (t->distribution < 0 || t->distribution > 2) {
        FailValue("particle_add: emitters[%llu].distribution invalid value (%d) needs to be a valid particle emitter "
                  "distribution constant",
                  t->distribution);
      }
    }
    if (ztval v = Key(object, "shape"); !IsAbsent(v)) {
      t->shape = EmitterInt(v, "shape");
      if (t->shape < 0 || t->shape > 3) {
        FailValue("particle_add: emitters[%llu].shape invalid value (%d) needs to be a valid particle emitter shape "
                  "constant",
                  t->shape);
      }
    }
    if (ztval v = Key(object, "enabled"); !IsAbsent(v)) t->SetEnabled(EmitterBool(v, "enabled"));
    if (ztval v = Key(object, "parttype"); !IsAbsent(v)) {
      QXObjectBase* given = Is(v, ValueKind::Object) ? ValueAsObject(v) : nullptr;
      if (given == nullptr) {
        Fail("particle_add: emitters[%llu].parttype invalid type (%s) needs to be a particle type or an Object", v);
      }
      // A script object that wraps an existing type is shared: the template stores its id, and the
      // asset does not list it as owned. Any other object is read as a description of a new type,
      // which the asset does own.
      SParticleType* existing = UnwrapParticleType(given);
      if (existing != nullptr) {
        t->parttype = existing->id;
      } else {
        // type_ is set while the keys are read, so Undo can destroy a half-read type. Once the id
        // is in owned_types the asset is responsible for it, and clearing type_ keeps Undo from
        // destroying it twice.
        type_ = NewParticleType();
        ReadType(given, type_);
        t->parttype = type_->id;
        asset_->owned_types.push_back(type_->id);
        type_ = nullptr;
      }
    }
    // Template slots are global and the first free one is reused: with slots A, null, C the new
    // template takes slot 1; with A, B the table grows and it takes slot 2.
    std::vector<SEmitter*>& templates = GetParticlesWorld().templates;
    size_t slot = 0;
    while (slot < templates.size() && templates[slot] != nullptr) ++slot;
    if (slot == templates.size()) templates.push_back(nullptr);
    // Moves the builder's reference into the table and clears building_ in one step. From here a
    // later emitter's refusal removes this template through the asset, not through building_.
    templates[slot] = std::exchange(building_, nullptr);
    // The first list says which emitters the asset has, the second which templates it made itself.
    // A template built here belongs in both.
    asset_->templates.push_back(static_cast<int32_t>(slot));
    asset_->owned_templates.push_back(static_cast<int32_t>(slot));
  }

  // Overwrites fields of a freshly made type, so keys left out keep the defaults of
  // NewParticleType. Fail does not return, which is why no call below checks for an error.
  void ReadType(QXObjectBase* object, SParticleType* type) {
    if (ztval v = Key(object, "sprite"); !IsAbsent(v)) {
      // The number -1 stands for no sprite and is the one number accepted: 5 is refused even if a
      // sprite has that index. Everything else must be an object that resolves to a sprite.
      if (IsNumber(v) && ValueToReal(v) == -1) {
        type->sprite = -1;
      } else if (CSpriteZT* sprite = Is(v, ValueKind::Object) ? ValueToResourceOf<CSpriteZT>(v) : nullptr) {
        type->sprite = sprite->index();
      } else {
        Fail("particle_add: emitters[%llu].parttype.sprite invalid type (%s) needs to be a spriteref", v);
      }
    }
    if (ztval v = Key(object, "frame"); !IsAbsent(v)) type->frame = TypeInt(v, "frame");
    if (ztval v = Key(object, "animate"); !IsAbsent(v)) type->animate = TypeBool(v, "animate");
    if (ztval v = Key(object, "stretch"); !IsAbsent(v)) type->stretch = TypeBool(v, "stretch");
    if (ztval v = Key(object, "random"); !IsAbsent(v)) type->random = TypeBool(v, "random");
    if (ztval v = Key(object, "shape"); !IsAbsent(v)) {
      type->shape = TypeInt(v, "shape");
      if (type->shape < 0 || type->shape >= kParticleShapeCount) {
        FailValue("particle_add: emitters[%llu].parttype.shape invalid value (%d) needs to be a valid particle shape "
                  "constant",
                  type->shape);
      }
    }
    // These pointers and size_keys are matched by position: entry k of one is filled from key k of
    // the other. A new field must go into both arrays at the same place. The motion arrays further
    // down work the same way.
    float* const sizes[] = {&type->size_xmin,  &type->size_xmax,  &type->size_ymin,    &type->size_ymax,
                            &type->size_xincr, &type->size_yincr, &type->size_xwiggle, &type->size_ywiggle,
                            &type->xscale,     &type->yscale};
    const char* const size_keys[] = {"size_xmin",  "size_xmax",  "size_ymin",    "size_ymax",    "size_xincr",
                                     "size_yincr", "size_xwiggle", "size_ywiggle", "xscale", "yscale"};
    for (size_t k = 0; k < std::size(sizes); ++k) {
      if (ztval v = Key(object, size_keys[k]); !IsAbsent(v)) *sizes[k] = TypeFloat(v, size_keys[k]);
    }
    if (ztval v = Key(object, "life_min"); !IsAbsent(v)) type->life_min = TypeInt(v, "life_min");
    if (ztval v = Key(object, "life_max"); !IsAbsent(v)) type->life_max = TypeInt(v, "life_max");
    // Death and step types must already exist as particle types. A nested plain struct is refused
    // here, unlike at "parttype".
    if (ztval v = Key(object, "death_type"); !IsAbsent(v)) type->death_type = TypeRef(v, "death_type");
    if (ztval v = Key(object, "death_number"); !IsAbsent(v)) type->death_number = TypeInt(v, "death_number");
    if (ztval v = Key(object, "step_type"); !IsAbsent(v)) type->step_type = TypeRef(v, "step_type");
    if (ztval v = Key(object, "step_number"); !IsAbsent(v)) type->step_number = TypeInt(v, "step_number");
    float* const motion[] = {&type->speed_min,   &type->speed_max, &type->speed_incr, &type->speed_wiggle,
                             &type->dir_min,     &type->dir_max,   &type->dir_incr,   &type->dir_wiggle,
                             &type->grav_amount, &type->grav_dir,  &type->ang_min,    &type->ang_max,
                             &type->ang_incr,    &type->ang_wiggle};
    const char* const motion_keys[] = {"speed_min", "speed_max", "speed_incr",  "speed_wiggle", "dir_min",
                                       "dir_max",   "dir_incr",  "dir_wiggle",  "grav_amount",  "grav_dir",
                                       "ang_min",   "ang_max",   "ang_incr",    "ang_wiggle"};
    for (size_t k = 0; k < std::size(motion); ++k) {
      if (ztval v = Key(object, motion_keys[k]); !IsAbsent(v)) *motion[k] = TypeFloat(v, motion_keys[k]);
    }
    if (ztval v = Key(object, "ang_relative"); !IsAbsent(v)) type->ang_relative = TypeBool(v, "ang_relative");
    // Set whether or not any colour is given, since the struct form takes three colours and three
    // alphas. A "color_mode" key in the input is not read.
    type->color_mode = kColourThree;
    if (ztval v = Key(object, "color1"); !IsAbsent(v)) type->color1 = TypeInt(v, "color1");
    if (ztval v = Key(object, "color2"); !IsAbsent(v)) type->color2 = TypeInt(v, "color2");
    if (ztval v = Key(object, "color3"); !IsAbsent(v)) type->color3 = TypeInt(v, "color3");
    if (ztval v = Key(object, "alpha1"); !IsAbsent(v)) type->alpha1 = TypeFloat(v, "alpha1");
    if (ztval v = Key(object, "alpha2"); !IsAbsent(v)) type->alpha2 = TypeFloat(v, "alpha2");
    if (ztval v = Key(object, "alpha3"); !IsAbsent(v)) type->alpha3 = TypeFloat(v, "alpha3");
    if (ztval v = Key(object, "additive"); !IsAbsent(v)) type->additive = TypeBool(v, "additive");
  }

  // ---- Conversions with their refusals

  // The checks of one value, named in the refusal by its path ("particle_add: emitters[%llu].x"): a number,
  // or a flag given as a number or a bool.
  void NeedNumber(ztval v, const std::string& path) {
    if (!IsNumber(v)) Fail(path + " invalid type (%s) needs to be a number", v);
  }
  // Numbers are accepted for flags and turned into a bool by ValueToBool, though the refusal text
  // mentions just a bool.
  bool NumberOrBool(ztval v, const std::string& path) {
    if (!IsNumber(v) && !Is(v, ValueKind::Bool)) Fail(path + " invalid type (%s) needs to be a bool", v);
    return ValueToBool(v);
  }
  static std::string Top(const char* key) { return "particle_add: " + std::string(key); }
  // The %llu stays in the path as text and is filled in by Raise, so the helpers need not be given
  // the emitter's index.
  static std::string EmitterPath(const char* key) { return "particle_add: emitters[%llu]." + std::string(key); }
  static std::string TypePath(const char* key) { return "particle_add: emitters[%llu].parttype." + std::string(key); }

  int32_t NumberInt(ztval v, const char* key) {
    NeedNumber(v, Top(key));
    return ValueToInt32(v);
  }
  bool RequireBool(ztval v, const char* key) {
    if (!Is(v, ValueKind::Bool)) Fail(Top(key) + " invalid type (%s) needs to be a bool", v);
    return AsBool(v);
  }
  int32_t EmitterInt(ztval v, const char* key) {
    NeedNumber(v, EmitterPath(key));
    return ValueToInt32(v);
  }
  double EmitterReal(ztval v, const char* key) {
    NeedNumber(v, EmitterPath(key));
    return ValueToReal(v);
  }
  float EmitterFloat(ztval v, const char* key) {
    NeedNumber(v, EmitterPath(key));
    return ValueToFloat(v);
  }
  bool EmitterBool(ztval v, const char* key) { return NumberOrBool(v, EmitterPath(key)); }
  int32_t Unit(ztval v, const char* key) {
    // EmitterInt has already refused non-numbers, so what remains is the range: 0 and 1 pass, 2 is
    // refused with the number in the message.
    const int32_t unit = EmitterInt(v, key);
    if (unit != 0 && unit != 1) {
      FailValue(EmitterPath(key) + " invalid value (%d) needs to be a valid time source unit constant", unit);
    }
    return unit;
  }
  int32_t TypeInt(ztval v, const char* key) {
    NeedNumber(v, TypePath(key));
    return ValueToInt32(v);
  }
  float TypeFloat(ztval v, const char* key) {
    NeedNumber(v, TypePath(key));
    return ValueToFloat(v);
  }
  bool TypeBool(ztval v, const char* key) { return NumberOrBool(v, TypePath(key)); }
  // -1 for none, or a particle type's script object.
  int32_t TypeRef(ztval v, const char* key) {
    if (IsNumber(v) && ValueToReal(v) == -1) return -1;
    SParticleType* type = Is(v, ValueKind::Object) ? UnwrapParticleType(ValueAsObject(v)) : nullptr;
    // A script object can outlive its type. An id of -1 marks such a type, and storing it would
    // silently turn a bad reference into "none".
    if (type == nullptr || type->id == -1) {
      Fail(TypePath(key) + " invalid type (%s) needs to be a particle type ref", v);
    }
    return type->id;
  }

  // Undoes the call, then raises the message: the emitter's index fills its %llu, the value's kind name its
  // %s and the refused number its %d.
  [[noreturn]] void Fail(const std::string& format, ztval offending) { Raise(format, ValueKindName(offending), 0); }
  [[noreturn]] void FailValue(const std::string& format, int32_t value) { Raise(format, "", value); }
  // For index_ 2 and a delay_unit of 5, "emitters[%llu].delay_unit invalid value (%d)" becomes
  // "emitters[2].delay_unit invalid value (5)". Undo has to run before RaiseError, because control
  // does not come back from it.
  [[noreturn]] void Raise(std::string message, std::string_view kind, int32_t value) {
    Replace(message, "%llu", std::to_string(index_));
    Replace(message, "%s", kind);
    Replace(message, "%d", std::to_string(value));
    Undo();
    RaiseError(message);
  }
  static void Replace(std::string& text, std::string_view mark, std::string_view with) {
    // Replaces the first occurrence and leaves the text alone if the mark is missing, so one Raise
    // serves formats with any subset of the three marks.
    if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), with);
  }
  // The asset goes first, with the templates and types it already owns; then the template and type
  // not yet handed over. asset_ must not be used after this, which holds because Raise leaves the
  // call right away.
  void Undo() {
    DeleteParticleSystemAsset(asset_->index());
    if (SEmitter* t = std::exchange(building_, nullptr)) t->Release();
    if (SParticleType* type = std::exchange(type_, nullptr)) DestroyParticleType(type);
  }

  // The builder has no destructor that deletes it: on success the asset stays in place behind the
  // returned reference, on refusal Undo deletes it by index.
  CParticleSystem* asset_;
  // Non-null just from the start of AddEmitter until the template is stored in its slot.
  SEmitter* building_ = nullptr;
  // Non-null just while ReadType fills a new type.
  SParticleType* type_ = nullptr;
  uint64_t index_ = 0;
};

}  // namespace

ztval ParticleAddFromStruct(QXObjectBase* info) { return AssetBuilder().Build(info); }

namespace {

ztval particle_add(QXObjectBase* info) { return ParticleAddFromStruct(info); }
void particle_delete(PsysAssetArg psys_asset) { DeleteParticleSystemAsset(psys_asset.index); }
// The argument is converted before the call, so a string or a number below -1 raises an error
// instead of giving false.
bool particle_exists(PsysAssetArg psys_asset) { return ParticleSystemAssetExists(psys_asset.index); }
ztval particle_get_info(PsysAssetArg psys_asset) { return GetParticleSystemAssetInfo(psys_asset.index); }

constexpr Builtin kParticleAssetBuiltins[] = {
    Bind<particle_add, "particle_add", "info">(),
    Bind<particle_delete, "particle_delete", "psys_asset">(),
    Bind<particle_exists, "particle_exists", "psys_asset">(),
    Bind<particle_get_info, "particle_get_info", "psys_asset">(),
};

}  // namespace

// A const at namespace scope is local to its source file by default; extern lets the registration
// code elsewhere link to it.
extern const BuiltinFamily kParticleAssetBuiltinsFamily = {"particle assets", FunctionLanguage::Script, nullptr,
                                                           kParticleAssetBuiltins};

}  // namespace zt
