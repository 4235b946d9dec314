// The instance's sprite block: its hooks, accessors and the once-per-step animation.
#include "objects/instance_sprite.h"

#include <cmath>

#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "objects/object_world.h"
#include "timing/game_timer.h"
#include "sprites/sprites.h"

namespace zt {

void SkeletonInstanceDeleter::operator()(CSkeletonInstance* skeleton) const { delete skeleton; }

namespace {

// The target frame rate as the sprite speeds read it; 60 before the game timer runs.
double TargetFrameRate() {
  const GameTimer* timer = GetGameTimer();
  return timer != nullptr ? timer->GetTargetFPS() : 60.0;
}

}  // namespace

// ---- Hooks

void InstanceSpriteState::ApplyObjectSettings(CObjectZT* object) {
  if (object != nullptr) {
    const ObjectSpriteSettings& settings = *object->GetSpriteSettings();
    SetSpriteIndex(settings.sprite_index);
    mask_index = settings.mask_index;
  }
  if (CInstance* instance = owner()) instance->SetBBoxDirty(true);
}

void InstanceSpriteState::Init(CInstance* instance) {
  instance->LinkComponent(CInstance::kSpriteLinked);
  ApplyObjectSettings(instance->object());
}

void InstanceSpriteState::OnObjectChanged(CObjectZT* object) { ApplyObjectSettings(object); }

void InstanceSpriteState::CopyFrom(const InstanceSpriteState& source) {
  image_speed = source.image_speed;
  image_blend = source.image_blend;
  image_alpha = source.image_alpha;
}

void InstanceSpriteState::ApplyRoomPlacement(float speed, int32_t index, uint32_t colour) {
  image_index = static_cast<float>(index);
  pending_index_delta = 0;
  image_speed = speed;
  image_blend = colour & 0xFFFFFF;
  image_alpha = static_cast<float>(colour >> 24) / 255.0f;
}

// ---- Accessors

CSpriteZT* InstanceSpriteState::GetSprite() const { return FindSprite(sprite_index); }

SpriteExtras& InstanceSpriteState::EnsureExtras() {
  std::unique_ptr<SpriteExtras>& extras = extras_of_instance();
  if (!extras) {
    extras = std::make_unique<SpriteExtras>();
    CInstance::EmbeddingOf(this)->LinkComponent(CInstance::kSpriteExtrasMade);
  }
  return *extras;
}

void InstanceSpriteState::Teardown() {
  if (has_extras()) extras_of_instance()->skeleton.reset();
}

void InstanceSpriteState::MakeSkeleton(CSpriteZT& sprite) {
  std::unique_ptr<CSkeletonInstance, SkeletonInstanceDeleter> made(MakeSkeletonInstance(sprite, owner()));
  if (made != nullptr || has_extras()) EnsureExtras().skeleton = std::move(made);
}

void InstanceSpriteState::SetSpriteIndex(int32_t index) {
  if (index == sprite_index) return;
  Teardown();
  sprite_index = index;
  if (CSpriteZT* sprite = FindSprite(index)) {
    if (sprite->spriteType == 2) MakeSkeleton(*sprite);
    const float n = GetFrameCount();
    // No frames: the position stays as it is rather than dividing by zero.
    if (n != 0) image_index = std::fmod(std::fmod(image_index, n) + n, n);
    pending_index_delta = 0;
  }
  if (CInstance* instance = owner()) instance->SetBBoxDirty(true);
}

void InstanceSpriteState::SetMaskIndex(int32_t index) {
  mask_index = index;
  if (CInstance* instance = owner()) instance->SetBBoxDirty(true);
}

float InstanceSpriteState::GetFrameCount() const {
  if (CSkeletonInstance* skeleton_instance = skeleton()) return skeleton_instance->GetTrackFrames(0);
  const CSpriteZT* sprite = GetSprite();
  return sprite != nullptr ? static_cast<float>(sprite->frames.size()) : 0.0f;
}

float InstanceSpriteState::GetFrameCount(const CSpriteZT* sprite) const {
  if (CSkeletonInstance* skeleton_instance = skeleton()) return skeleton_instance->GetTrackFrames(0);
  return static_cast<float>(sprite->frames.size());
}

CSkeletonInstance* InstanceSpriteState::GetSkeleton() {
  if (skeleton() == nullptr) {
    CSpriteZT* sprite = GetSprite();
    if (sprite != nullptr && sprite->spriteType == 2) MakeSkeleton(*sprite);
  }
  return skeleton();
}

float InstanceSpriteState::GetScaledWidth() const {
  const CSpriteZT* sprite = GetSprite();
  if (sprite == nullptr) return 0.0f;
  const CInstance* instance = owner();
  return static_cast<float>(sprite->width) * (instance != nullptr ? instance->image_xscale() : 1.0f);
}

float InstanceSpriteState::GetScaledHeight() const {
  const CSpriteZT* sprite = GetSprite();
  if (sprite == nullptr) return 0.0f;
  const CInstance* instance = owner();
  return static_cast<float>(sprite->height) * (instance != nullptr ? instance->image_yscale() : 1.0f);
}

bool InstanceSpriteState::IsUntransformed() const {
  const CInstance* instance = owner();
  return instance != nullptr && instance->image_xscale() == 1 && instance->image_yscale() == 1 &&
         instance->image_angle() == 0 && image_blend == 0xFFFFFF && image_alpha == 1;
}

// ---- The animation step

// A sprite-less instance ends its animation every step: when no object's chain has a record of the event
// (the dispatch list is empty), the dispatch would find nothing, so it is not made, and what only decides
// whether to make it (the instance's component state, its skeleton) is not read.
bool InstanceSpriteState::Handled(int32_t subtype) { return GetEventDispatchList(kEventOther, subtype).count != 0; }

void InstanceSpriteState::RunEvent(int32_t subtype) {
  if (!Handled(subtype)) return;
  if (CInstance* instance = owner()) instance->PerformEvent(kEventOther, subtype, nullptr);
}

void InstanceSpriteState::Step() {
  CSpriteZT* sprite = GetSprite();
  // Only a sprite with a sequence (an id of 0 or more) can have a live one.
  const SpriteDrawHooks* sequences_of_sprite =
      sprite != nullptr && sprite->sequenceId >= 0 ? &GetSpriteDrawHooks() : nullptr;
  if (sequences_of_sprite != nullptr && sequences_of_sprite->sprite_frame_at != nullptr &&
      sequences_of_sprite->sequence_is_live != nullptr && sequences_of_sprite->sequence_is_live(sprite->sequenceId)) {
    const SpriteDrawHooks& sequences = *sequences_of_sprite;
    // The sequence moves the head; the image index follows the sprite-frames keyframe under it.
    const double rate = sprite->playbackSpeedType != ImageSpeedType::PerSecond ? 1.0 : TargetFrameRate();
    SpriteExtras& head = EnsureExtras();
    head.sequence_position = head.sequence_position +
                             sprite->playbackSpeed / static_cast<float>(rate) * head.sequence_direction * image_speed;
    bool wrapped = false;
    if (sequences.apply_playback_mode != nullptr) {
      wrapped = sequences.apply_playback_mode(sprite->sequenceId, &head.sequence_position, &head.sequence_direction);
    }
    int32_t k = -1;
    SpriteFramesKey key;
    if (sequences.sprite_frame_at(sprite->sequenceId, head.sequence_position, &k, &key)) {
      image_index =
          k == -1 ? -1.0f : static_cast<float>(key.image_index) + (head.sequence_position - key.time) / key.length;
    }
    if (wrapped) RunEvent(kEventAnimationEnd);
    if (Handled(kEventAnimationUpdate) && skeleton() != nullptr) RunEvent(kEventAnimationUpdate);
    return;
  }

  float increment = image_speed;
  if (sprite != nullptr) {
    increment = sprite->playbackSpeedType == ImageSpeedType::PerGameFrame
                    ? image_speed * sprite->playbackSpeed
                    : sprite->playbackSpeed / static_cast<float>(TargetFrameRate()) * image_speed;
  }
  const float a = image_index + increment;
  image_index = a;
  const float n = sprite != nullptr ? GetFrameCount(sprite) : 0.0f;
  if (sprite == nullptr || n == 0) {
    // Without a sprite or frames the index runs on unbounded and every step ends the animation.
    RunEvent(kEventAnimationEnd);
  } else if (a >= n || a < 0) {
    // Fast path: an index that ran past the end by less than a round wraps by one subtraction, which is
    // exact there (a and n are within a factor of two), so it equals the remainder.
    float c = a >= n && a < n + n ? a - n : std::fmod(a, n);
    if (c < 0) c += n;
    pending_index_delta += a - c;
    image_index = c;
    RunEvent(kEventAnimationEnd);
  }
  if (skeleton() != nullptr) {
    // The skeleton's pose, and so its collision box, moves with the frame: the box is computed again.
    if (increment != 0) owner()->SetBBoxDirty(true);
    if (Handled(kEventAnimationUpdate)) RunEvent(kEventAnimationUpdate);
  }
}

void InstallInstanceSpriteHooks() {
  AddInstanceComponentHooks({
      .init = [](CInstance* instance) { instance->GetSpriteComponent()->Init(instance); },
      .update =
          [](CInstance* instance, int32_t phase) {
            if (phase == 1) instance->GetSpriteComponent()->Step();
          },
      .update_phases = 1 << 1,
      .copy =
          [](CInstance* target, const CInstance* source) {
            target->GetSpriteComponent()->CopyFrom(*const_cast<CInstance*>(source)->GetSpriteComponent());
          },
      .teardown = [](CInstance* instance) { instance->GetSpriteComponent()->Teardown(); },
  });
}

}  // namespace zt
