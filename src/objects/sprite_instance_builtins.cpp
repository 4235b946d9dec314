// The two sprite builtins that reach instances: sprite_get_uvs reads the calling instance's image_index for a
// negative frame, and sprite_replace marks the boxes of the instances whose collisions use the sprite.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/script_errors.h"
#include "core/ztval.h"
#include "objects/instance.h"
#include "objects/instance_sprite.h"
#include "objects/objects.h"
#include "script/binding.h"
#include "sprites/sprite_arg.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

ztval sprite_get_uvs(Self self, SpriteArg sprite, int32_t subimg) {
  const CSpriteZT* found = FindSprite(sprite.index);
  if (found == nullptr) RaiseError("sprite_get_uvs: trying to get texture from non-existent sprite");
  if (subimg < 0) {
    // The image_index of the instance the receiver stands for, without consuming its pending delta.
    CInstance* instance = self.object != nullptr ? ValueAsCInstance(MakeObjectValue(self.object)) : nullptr;
    if (instance == nullptr) RaiseTypeErrorObject("type error");
    const float index = instance->GetSpriteComponent()->PeekImageIndex();
    subimg = std::isfinite(index) ? static_cast<int32_t>(std::clamp(std::trunc(index), -2.0e9f, 2.0e9f)) : 0;
  }
  return SpriteFrameUVs(*found, subimg);
}

void sprite_replace(SpriteArg sprite, std::string_view fname, int32_t imgnumb, bool removeback, bool smooth,
                    int32_t xorig, int32_t yorig) {
  CSpriteZT* s = FindSprite(sprite.index);
  if (s == nullptr || !ReplaceSpriteFromFile(*s, fname, imgnumb, removeback, smooth, xorig, yorig)) return;
  // The boxes of instances whose mask (or, without one, sprite) it changed: active, deactivated and
  // persistent alike.
  const InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr) return;
  for (const std::vector<CInstance*>* list :
       {&room->ActiveInstances(), &room->DeactivatedInstances(), &room->PersistentInstances()}) {
    for (CInstance* instance : *list) {
      if (instance->GetSpriteComponent()->GetCollisionSpriteIndex() == sprite.index) instance->SetBBoxDirty(true);
    }
  }
}

constexpr Builtin kSpriteUVsBuiltins[] = {
    Bind<sprite_get_uvs, "sprite_get_uvs", "sprite", "subimg">(),
};
constexpr Builtin kSpriteReplaceBuiltins[] = {
    Bind<sprite_replace, "sprite_replace", "sprite", "fname", "imgnumb", "removeback", "smooth", "xorig", "yorig">(),
};

}  // namespace

extern const BuiltinFamily kSpriteUVsFamily = {"sprite_get_uvs", FunctionLanguage::Script, nullptr,
                                               kSpriteUVsBuiltins};
extern const BuiltinFamily kSpriteReplaceFamily = {"sprite_replace", FunctionLanguage::Script, nullptr,
                                                   kSpriteReplaceBuiltins};

}  // namespace zt
