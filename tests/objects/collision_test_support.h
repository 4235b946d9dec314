// The objects fixture with the real collision system installed over real sprites of the sprite table: each
// has a box, an origin, a collision kind and, for precise sprites, a mask built from rows of '#' and '.'.
#pragma once

#include <string>
#include <vector>

#include "object_test_support.h"
#include "objects/collision.h"
#include "objects/tilemap_targets.h"
#include "objects/motion.h"
#include "objects/object_world.h"
#include "sprites/sprites.h"

namespace zt::testing_support {

class CollisionTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterBuiltinFamily(kMotionFamily);
    InstallCollisionComponentHooks();
  }
  void TearDown() override {
    CSpriteZT::Table().DestroyAll();
    ObjectsTest::TearDown();
  }

  // A sprite of kind `kind` covering w × h pixels from its origin at (ox, oy); a precise one's mask is the
  // rows of '#' (set) and '.', the rest of the frame unset.
  static int32_t Sprite(int32_t w, int32_t h, int32_t ox = 0, int32_t oy = 0, int32_t kind = kCollisionRectangle,
                        const std::vector<std::string>& bits = {}, int32_t frames = 1) {
    auto* s = static_cast<CSpriteZT*>(CSpriteZT::Create());
    s->width = w;
    s->height = h;
    s->frameCount = frames;
    s->frames.assign(static_cast<size_t>(frames), nullptr);
    s->colCheck = kind;
    s->xOrig = ox;
    s->yOrig = oy;
    s->bBoxRight = static_cast<float>(w - 1);
    s->bBoxBottom = static_cast<float>(h - 1);
    if (kind == kCollisionPrecise) {
      std::vector<uint8_t> mask(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
      for (size_t row = 0; row < bits.size() && row < static_cast<size_t>(h); ++row) {
        for (size_t col = 0; col < bits[row].size() && col < static_cast<size_t>(w); ++col) {
          mask[row * static_cast<size_t>(w) + col] = bits[row][col] == '#' ? 1 : 0;
        }
      }
      s->runtimeMasks.push_back(std::move(mask));
      s->masksBuilt = true;
    }
    return s->index();
  }
  CObjectZT* ObjectWithSprite(const std::string& name, int32_t sprite, int32_t parent = -1) {
    CObjectZT* o = Object(name, parent);
    o->GetSpriteSettings()->sprite_index = sprite;
    return o;
  }
  CInstance* At(CObjectZT* object, float x, float y) {
    CInstance* i = room_.Create(object);
    i->SetImageXScale(1);  // as a room's instance definition gives it
    i->SetImageYScale(1);
    i->SetPosition(x, y);
    i->SavePreviousPosition();
    return i;
  }
  // After the objects are made: event lists, then the collision marks and pairs, then a room start.
  void Loaded() {
    RunObjectPostLoadSteps();
    Collision_OnGameLoaded();
  }
  static CollisionState& State() { return GetCollisionState(); }
};

}  // namespace zt::testing_support
