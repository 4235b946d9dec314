// The instance's sprite variables on "[[ZTObjectInstance]]": image_speed, image_number, image_index,
// image_blend, image_alpha, sprite_index, mask_index, sprite_width, sprite_height, sprite_xoffset and
// sprite_yoffset. Thin wrappers over the instance's sprite block; sprite values go through the sprite
// argument conversion and come back as sprite assets.
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "core/ztval.h"
#include "objects/instance.h"
#include "objects/object_builtins.h"
#include "objects/object_world.h"
#include "objects/objects.h"
#include "script/binding.h"
#include "script/registry.h"
#include "sprites/sprite_arg.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

InstanceSpriteState& S(This self) { return *ReceiverInstance(self.value)->GetSpriteComponent(); }
float F(double v) { return static_cast<float>(v); }
// An index that names no sprite is stored as -1.
int32_t Existing(int32_t index) {
  const CSpriteZT* sprite = FindSprite(index);
  return sprite != nullptr ? sprite->index() : -1;
}

double get_image_speed(This self) { return S(self).GetImageSpeed(); }
void set_image_speed(This self, double v) { S(self).SetImageSpeed(F(v)); }
double get_image_number(This self) { return S(self).GetFrameCount(); }
double get_image_index(This self) { return S(self).PeekImageIndex(); }
void set_image_index(This self, double v) { S(self).SetImageIndex(F(v)); }
int32_t get_image_blend(This self) { return static_cast<int32_t>(S(self).GetImageBlend()); }
void set_image_blend(This self, int32_t v) { S(self).SetImageBlend(static_cast<uint32_t>(v)); }
double get_image_alpha(This self) { return S(self).GetImageAlpha(); }
void set_image_alpha(This self, double v) { S(self).SetImageAlpha(F(v)); }
ztval get_sprite_index(This self) { return SpriteIndexToRef(Existing(S(self).GetSpriteIndex())); }
void set_sprite_index(This self, SpriteArg v) {
  InstanceSpriteState& state = S(self);
  state.SetSpriteIndex(Existing(v.index));
}
ztval get_mask_index(This self) { return SpriteIndexToRef(Existing(S(self).GetMaskIndex())); }
void set_mask_index(This self, SpriteArg v) {
  InstanceSpriteState& state = S(self);
  state.SetMaskIndex(Existing(v.index));
}
double get_sprite_width(This self) { return S(self).GetScaledWidth(); }
double get_sprite_height(This self) { return S(self).GetScaledHeight(); }

double get_sprite_xoffset(This self) {
  CInstance* instance = ReceiverInstance(self.value);
  const CSpriteZT* sprite = instance->GetSpriteComponent()->GetSprite();
  return sprite != nullptr ? static_cast<float>(sprite->xOrig) * instance->image_xscale() : 0.0f;
}
double get_sprite_yoffset(This self) {
  CInstance* instance = ReceiverInstance(self.value);
  const CSpriteZT* sprite = instance->GetSpriteComponent()->GetSprite();
  return sprite != nullptr ? static_cast<float>(sprite->yOrig) * instance->image_yscale() : 0.0f;
}

template <auto Getter, auto Setter, FixedString Name>
constexpr Builtin Variable() {
  return BindAccessor<Getter, Setter, Name>().On(InstancePrototype);
}

constexpr Builtin kInstanceSpriteVariables[] = {
    Variable<get_image_speed, set_image_speed, "image_speed">(),
    Variable<get_image_number, nullptr, "image_number">(),
    Variable<get_image_index, set_image_index, "image_index">(),
    Variable<get_image_blend, set_image_blend, "image_blend">(),
    Variable<get_image_alpha, set_image_alpha, "image_alpha">(),
    Variable<get_sprite_index, set_sprite_index, "sprite_index">(),
    Variable<get_mask_index, set_mask_index, "mask_index">(),
    Variable<get_sprite_width, nullptr, "sprite_width">(),
    Variable<get_sprite_height, nullptr, "sprite_height">(),
    Variable<get_sprite_xoffset, nullptr, "sprite_xoffset">(),
    Variable<get_sprite_yoffset, nullptr, "sprite_yoffset">(),
};

// The prototype as it is found on the global object (made when absent), and the sprite block's instance
// hooks, which come after motion's so that the animation step follows the motion update.
void PrepareInstanceSpriteVariables() {
  QXObjectBase* prototype = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("[[ZTObjectInstance]]")));
  if (prototype == nullptr) prototype = DefinePrototypeObject("[[ZTObjectInstance]]", 102, "Object");
  GetObjectWorld().instance_prototype = prototype;
  InstallInstanceSpriteHooks();
}

}  // namespace

extern const BuiltinFamily kInstanceSpriteFamily = {"Instance sprite variables", FunctionLanguage::Script,
                                                   PrepareInstanceSpriteVariables, kInstanceSpriteVariables};

}  // namespace zt
