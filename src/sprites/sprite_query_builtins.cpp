// The sprite argument conversion and the sprite query builtins that read a sprite's size, origin, frame
// count and bounding box.
#include <cmath>

#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "script/binding.h"
#include "sprites/error_texts.h"
#include "sprites/sprite_arg.h"
#include "draw/draw.h"
#include "sprites/sprites.h"

namespace zt {

int32_t ValueToSpriteIndex(ztval v) {
  if (Is(v, ValueKind::Object)) {
    const CSpriteZT* sprite = ValueToResourceOf<CSpriteZT>(v);
    return sprite != nullptr ? sprite->index() : -1;
  }
  double number = 0;
  if (Is(v, ValueKind::Int32)) {
    number = AsInt32(v);
  } else if (IsInlineDouble(v) || Is(v, ValueKind::BoxedDouble)) {
    number = std::trunc(ValueToReal(v));
  } else {
    RaiseError(kSpriteNotAnAssetRef);
  }
  if (number < -1) RaiseError(kSpriteNotAnAssetRef);
  if (number == -1) return -1;
  LogDeprecated(kNumericSpriteId);
  return RealToInt32(number);
}

ztval SpriteIndexToRef(int32_t index) {
  CSpriteZT* sprite = FindSprite(index);
  return sprite != nullptr ? MakeObjectValue(sprite->GetScriptWrapper()) : MakeInt32Value(-1);
}

void InstallSpriteDrawServices() {
  DrawServices& services = GetDrawServices();
  services.sprite_ref = SpriteIndexToRef;
  services.sprite_index = ValueToSpriteIndex;
}

namespace {

// Each query answers -1 for an index that names no sprite.
template <auto Read>
int32_t Query(SpriteArg sprite) {
  const CSpriteZT* found = FindSprite(sprite.index);
  return found != nullptr ? Read(*found) : -1;
}

constexpr int32_t Number(const CSpriteZT& s) { return s.frameCount; }
constexpr int32_t Width(const CSpriteZT& s) { return s.width; }
constexpr int32_t Height(const CSpriteZT& s) { return s.height; }
constexpr int32_t XOffset(const CSpriteZT& s) { return s.xOrig; }
constexpr int32_t YOffset(const CSpriteZT& s) { return s.yOrig; }
int32_t BoxBottom(const CSpriteZT& s) { return static_cast<int32_t>(s.bBoxBottom); }
int32_t BoxLeft(const CSpriteZT& s) { return static_cast<int32_t>(s.bBoxLeft); }
int32_t BoxRight(const CSpriteZT& s) { return static_cast<int32_t>(s.bBoxRight); }
int32_t BoxTop(const CSpriteZT& s) { return static_cast<int32_t>(s.bBoxTop); }

constexpr Builtin kSpriteQueryBuiltins[] = {
    Bind<Query<Number>, "sprite_get_number", "sprite">(),
    Bind<Query<Width>, "sprite_get_width", "sprite">(),
    Bind<Query<Height>, "sprite_get_height", "sprite">(),
    Bind<Query<XOffset>, "sprite_get_xoffset", "sprite">(),
    Bind<Query<YOffset>, "sprite_get_yoffset", "sprite">(),
    Bind<Query<BoxBottom>, "sprite_get_bbox_bottom", "sprite">(),
    Bind<Query<BoxLeft>, "sprite_get_bbox_left", "sprite">(),
    Bind<Query<BoxRight>, "sprite_get_bbox_right", "sprite">(),
    Bind<Query<BoxTop>, "sprite_get_bbox_top", "sprite">(),
};

}  // namespace

extern const BuiltinFamily kSpriteQueryFamily = {"Sprite queries", FunctionLanguage::Script, nullptr,
                                                 kSpriteQueryBuiltins};

}  // namespace zt
