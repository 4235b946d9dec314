// The sprite block every instance embeds: the sprite it shows and the one its collisions use, its animation
// position and speed, its blend colour and alpha, the head of a sequence that drives its sprite, and, for a
// skeleton sprite, its own skeleton instance. Once per room step the block animates after the instance's
// motion: the image index advances by the speeds and wraps at the frame count with the animation-end event.
#pragma once

#include <cstdint>
#include <memory>

namespace zt {

class CInstance;
class CObjectZT;
class CSkeletonInstance;
class CSpriteZT;

// Destroys a skeleton instance where its type is complete.
struct SkeletonInstanceDeleter {
  void operator()(CSkeletonInstance* skeleton) const;
};

// Event subtypes of the "other" event that the animation step runs.
inline constexpr int32_t kEventAnimationEnd = 7;
inline constexpr int32_t kEventAnimationUpdate = 58;

// A skeleton and a sequence's head: few instances have them, so they live apart, made by the first
// skeleton or the first step under a sequence. The instance holds them for its sprite block, whose
// fields then pack with the rest of the record.
struct SpriteExtras {
  std::unique_ptr<CSkeletonInstance, SkeletonInstanceDeleter> skeleton;
  float sequence_direction = 1.0f;
  float sequence_position = 0.0f;
};

class InstanceSpriteState {
 public:
  InstanceSpriteState() = default;
  InstanceSpriteState(const InstanceSpriteState&) = delete;
  InstanceSpriteState& operator=(const InstanceSpriteState&) = delete;

  // ---- Hooks the instance runs
  // The owner's object gives the sprite and mask; the owner's box is marked.
  void Init(CInstance* owner);
  void OnObjectChanged(CObjectZT* object);
  // Speed, blend and alpha only.
  void CopyFrom(const InstanceSpriteState& source);
  // A room record's image settings: the colour's top byte is the alpha.
  void ApplyRoomPlacement(float speed, int32_t index, uint32_t colour);
  // The animation step, once per room step after the owner's motion.
  void Step();
  // Destroys the skeleton instance with the instance.
  void Teardown();

  // ---- Accessors
  // The embedding instance once Init linked it, else null (defined with CInstance).
  CInstance* owner() const;
  int32_t GetSpriteIndex() const { return sprite_index; }
  int32_t GetMaskIndex() const { return mask_index; }
  // The sprite whose mask collisions use: the mask when there is one, else the sprite; -1 for neither.
  int32_t GetCollisionSpriteIndex() const { return mask_index >= 0 ? mask_index : sprite_index; }
  CSpriteZT* GetSprite() const;
  // Keeps the animation position modulo the new frame count; unchanged index: nothing happens.
  void SetSpriteIndex(int32_t index);
  void SetMaskIndex(int32_t index);
  void SetImageIndex(float x) {
    image_index = x;
    pending_index_delta = 0;
  }
  float PeekImageIndex() const { return image_index; }
  // The consuming read: the index plus what wrapping removed since the last such read, which it clears.
  float GetImageIndex() {
    const float v = image_index + pending_index_delta;
    pending_index_delta = 0;
    return v;
  }
  float GetImageSpeed() const { return image_speed; }
  void SetImageSpeed(float x) { image_speed = x; }
  uint32_t GetImageBlend() const { return image_blend; }
  void SetImageBlend(uint32_t c) { image_blend = c; }
  float GetImageAlpha() const { return image_alpha; }
  void SetImageAlpha(float a) { image_alpha = a; }
  // The skeleton instance's track-0 length when there is one, else the sprite's frame entries; 0 without a
  // sprite.
  float GetFrameCount() const;
  // The same for the sprite already found for the state's index (not null).
  float GetFrameCount(const CSpriteZT* sprite) const;
  // Makes the skeleton instance on demand for a skeleton sprite.
  CSkeletonInstance* GetSkeleton();
  float GetScaledWidth() const;
  float GetScaledHeight() const;
  bool IsUntransformed() const;
  // The skeleton instance, null without one.
  CSkeletonInstance* skeleton() const { return has_extras() ? extras_of_instance()->skeleton.get() : nullptr; }
  // The head of the sequence that drives the sprite, and the way it moves.
  float sequence_position() const { return has_extras() ? extras_of_instance()->sequence_position : 0.0f; }
  float sequence_direction() const { return has_extras() ? extras_of_instance()->sequence_direction : 1.0f; }

  // What the animation step of a sprite without a sequence or skeleton does not read comes first, so
  // that what it reads sits at the end of the block, beside the motion component that the same walk reads.
  uint32_t image_blend = 0xFFFFFFFF;
  float image_alpha = 1.0f;
  int32_t mask_index = -1;
  float pending_index_delta = 0.0f;
  int32_t sprite_index = -1;
  float image_index = 0.0f;
  float image_speed = 1.0f;

 private:
  // The instance keeps the block's extras, and a bit beside its flags that says they were made (so that
  // the animation step reads no further line of the record to learn there are none). Defined with
  // CInstance.
  std::unique_ptr<SpriteExtras>& extras_of_instance() const;
  bool has_extras() const;
  SpriteExtras& EnsureExtras();
  void ApplyObjectSettings(CObjectZT* object);
  void MakeSkeleton(CSpriteZT& sprite);
  // Whether any object's chain has a record of that animation event.
  static bool Handled(int32_t subtype);
  void RunEvent(int32_t subtype);
};

// Appends the block's hooks to the instance's component hooks: init, copy, the phase-1 animation step
// (after motion, which registers earlier) and teardown.
void InstallInstanceSpriteHooks();

}  // namespace zt
