// The objects fixture with the real collision system installed over a table of fake sprites: each has a
// box, an origin, a collision kind and, for precise sprites, a bit grid whose pixel tests assume an
// unscaled, unrotated placement.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "object_test_support.h"
#include "objects/collision.h"
#include "objects/collision_services.h"
#include "objects/motion.h"
#include "objects/object_world.h"

namespace zt::testing_support {

struct FakeSprite {
  CollisionSprite info;
  std::vector<std::string> bits;  // rows of '#' (set) and '.', for precise sprites
};

class CollisionTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterBuiltinFamily(kMotionFamily);
    InstallCollisionComponentHooks();
    current_ = this;
    CollisionServices& services = GetCollisionServices();
    services.find_sprite = [](int32_t index, CollisionSprite* out) {
      const auto at = current_->sprites_.find(index);
      if (at == current_->sprites_.end()) return false;
      *out = at->second.info;
      return true;
    };
    services.precise_collide_point = [](const MaskPose& m, float px, float py) {
      return current_->PixelSet(m, px, py);
    };
    services.precise_collide_instances = [](const MaskPose& a, const MaskPose& b) {
      const float left = std::max(a.bbox.left, b.bbox.left), right = std::min(a.bbox.right, b.bbox.right);
      const float top = std::max(a.bbox.top, b.bbox.top), bottom = std::min(a.bbox.bottom, b.bbox.bottom);
      for (float y = std::floor(top); y < bottom; ++y) {
        for (float x = std::floor(left); x < right; ++x) {
          if (current_->PixelSet(a, x, y) && current_->PixelSet(b, x, y)) return true;
        }
      }
      return false;
    };
  }
  void TearDown() override {
    current_ = nullptr;
    ObjectsTest::TearDown();
  }

  // A rectangle sprite of kind `kind` covering w × h pixels from its origin at (ox, oy).
  int32_t Sprite(float w, float h, int32_t ox = 0, int32_t oy = 0, int32_t kind = kCollisionRectangle,
                 std::vector<std::string> bits = {}, int32_t frames = 1) {
    const auto index = static_cast<int32_t>(sprites_.size());
    sprites_[index] = {{static_cast<int32_t>(w), frames, 0, 0, w - 1, h - 1, ox, oy, kind}, std::move(bits)};
    return index;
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

 private:
  bool PixelSet(const MaskPose& m, float px, float py) const {
    const FakeSprite& s = sprites_.at(m.sprite);
    const auto col = static_cast<int64_t>(std::floor(px - m.x)) + s.info.origin_x;
    const auto row = static_cast<int64_t>(std::floor(py - m.y)) + s.info.origin_y;
    if (row < 0 || col < 0 || row >= static_cast<int64_t>(s.bits.size())) return false;
    const std::string& line = s.bits[static_cast<size_t>(row)];
    return col < static_cast<int64_t>(line.size()) && line[static_cast<size_t>(col)] == '#';
  }

  static inline CollisionTest* current_ = nullptr;
  std::map<int32_t, FakeSprite> sprites_;
};

}  // namespace zt::testing_support
