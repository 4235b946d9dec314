// Skeleton sprites per instance: the posable, animated copy of a skeleton sprite's data that one run-time
// instance owns (or that a drawing or query makes for a moment), and the tests the collision code asks of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/zt_instance.h"
#include "skeleton/skeleton.h"

namespace zt {

class CDS_List;
class CDS_Map;
class CSpriteZT;
class SkeletonAnimation;
struct AtlasPageTexture;

// A skin that scripts hold: skeleton_skin_create makes one, skeleton_skin_set gives it to an instance.
class CSkeletonSkin : public TaggedInherit<CSkeletonSkin, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "ZTInstance";
  CSkeletonSkin(std::unique_ptr<skeleton::Skin> skin, bool created);
  ~CSkeletonSkin() override;
  std::unique_ptr<skeleton::Skin> skin;
  uint8_t created = 0;  // 1 for skins made by skeleton_skin_create
  int32_t reserved = 0;
};

class CSkeletonInstance {
 public:
  // An instance over no data: no skeleton, every query answers its default.
  CSkeletonInstance();
  CSkeletonInstance(ZTInstance* owner, SkeletonAnimation* data, CSpriteZT* sprite);
  virtual ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  void Init(const skeleton::SkeletonData& data);

  // Brings animation time and pose to the arguments; true when the pose was recomputed (or an earlier
  // recompute is still unconsumed).
  bool Update(float frame, float x, float y, float xscale, float yscale, float angle, ZTInstance* owner,
              CSpriteZT* sprite, bool consume);

  // ---- Animations and tracks
  // owner_image_speed: the owning instance's image_speed when the call is made for an owner (the skeleton
  // builtins). With an owner whose image_speed is 0, a track emptied for a change without a mix has its
  // state advanced by 0.001 s before the new animation is set.
  bool SetAnimation(const char* name, int32_t track, bool loop, std::optional<float> owner_image_speed = std::nullopt);
  bool SelectAnimation(const char* name, bool loop = true, std::optional<float> owner_image_speed = std::nullopt) {
    return SetAnimation(name, 0, loop, owner_image_speed);
  }
  std::string GetAnimationName(int32_t track) const;
  void ClearTrack(int32_t track);
  bool IsLooping(int32_t track) const;
  bool IsFinished(int32_t track) const;
  float GetTrackFrames(const CSpriteZT* sprite, int32_t track) const;
  // The track's length in frames of the instance's own sprite.
  virtual float GetTrackFrames(int32_t track) const { return GetTrackFrames(sprite_, track); }
  float GetFrame(int32_t track) const;
  void SetFrame(int32_t track, float frame);
  void SetMix(const std::string& from, const std::string& to, float duration);
  double GetAnimationDuration(const std::string& name) const;
  int32_t GetAnimationFrames(const std::string& name) const;
  // Empty (after a warning) when the animation or event is missing.
  std::vector<float> GetEventFrames(const std::string& animation, const std::string& event) const;

  // ---- Skins, slots and attachments
  void SetSkinByName(const char* name);
  std::string GetSkinName() const;
  void SetSkin(CSkeletonSkin* new_skin);
  // A new skin holding every listed skin of the data (a missing name is logged and skipped).
  CSkeletonSkin* CreateSkin(const std::string& name, const std::vector<std::string>& skins);
  // Makes this instance a copy of another: track 0's animation, skin, custom attachments, slot attachments,
  // mixes and the switch to draw the bounds.
  void CloneFrom(CSkeletonInstance& source);
  void SetSlotColour(const std::string& slot, uint32_t colour);
  void SetSlotAlpha(const std::string& slot, float alpha);
  int32_t GetSlotColour(const std::string& slot) const;
  float GetSlotAlpha(const std::string& slot) const;
  std::string GetAttachment(const std::string& slot) const;
  // A null name empties the slot; skins are searched (current first) unless custom_only.
  void SetAttachment(const std::string& slot, const char* name, bool custom_only);
  bool FindAttachment(const std::string& slot, const std::string& name, bool custom_only) const;
  // Custom attachments: a region cut from a bitmap sprite's frame, backed by a one-page atlas of its own over
  // the frame's (borrowed) texture. Adding a name that exists raises unless replace is set.
  void CreateAttachmentFromSprite(const std::string& name, CSpriteZT& sprite, int32_t frame, float xoffset,
                                  float yoffset, float xscale, float yscale, float rotation, uint32_t colour,
                                  float alpha, bool replace);
  void AddCustomAttachment(const std::string& name, const std::string& page_name, int32_t texture_id, int32_t width,
                           int32_t height, float u, float v, float u2, float v2, float x, float y, float xscale,
                           float yscale, float rotation, const skeleton::Colour& colour, bool replace);
  bool DestroyCustomAttachment(const std::string& name);
  int32_t customCount() const { return static_cast<int32_t>(customAttachments.size()); }
  // For each slot: a map of "name", "bone" and "attachment" (the current one, or "(none)").
  void ListSlotStates(CDS_List& list) const;
  // Bone transforms through a ds_map; the state pair works in the room turned by the instance's angle.
  bool GetBoneState(const std::string& bone, CDS_Map& map, float instance_angle);
  bool SetBoneState(const std::string& bone, CDS_Map& map, float instance_angle);

  // ---- Bounds and collision (poses first: frame, x, y, xscale, yscale, angle)
  bool GetBoundsExtent(float* min_x, float* min_y, float* max_x, float* max_y);
  int32_t GetBoundsCount();
  bool GetBoundsPolygon(int32_t index, std::string* name, std::vector<float>* vertices);
  bool GetCollisionBox(float frame, float x, float y, float xscale, float yscale, float angle, int32_t* left,
                       int32_t* top, int32_t* right, int32_t* bottom);
  // Whether an update with this pose would recompute the skeleton (false without one).
  bool PoseDiffers(float frame, float x, float y, float xscale, float yscale, float angle) const;
  bool CollidePoint(const float pose[6], float px, float py);
  bool CollideLine(const float pose[6], float x1, float y1, float x2, float y2);
  bool CollideRectangle(const float pose[6], float x1, float y1, float x2, float y2);
  bool CollideSkeleton(const float pose[6], CSkeletonInstance& other, const float other_pose[6]);
  // Points of the ellipse inscribed in the box, and set pixels of another sprite's placed mask, inside a
  // bounding polygon.
  bool CollideEllipse(const float pose[6], float x1, float y1, float x2, float y2);
  bool CollideSpriteMask(const float pose[6], const CSpriteZT* other, const float other_box[4], float other_frame,
                         float other_x, float other_y, float other_xscale, float other_yscale, float other_angle);

  // ---- State (public for the drawing and builtin code of this subsystem)
  float lastFrame = 0;
  int32_t direction = 0;
  bool updated = false;
  bool drawCollision = false;
  bool dirty = false;
  float angle = 0;
  std::unique_ptr<skeleton::Skeleton> skeleton;
  std::unique_ptr<skeleton::SkeletonBounds> bounds;
  const skeleton::Animation* currentAnimation = nullptr;
  std::unique_ptr<skeleton::AnimationStateData> stateData;
  std::unique_ptr<skeleton::AnimationState> state;
  const skeleton::SkeletonData* skeletonData = nullptr;
  ZTInstance* owner = nullptr;
  CSkeletonSkin* skin = nullptr;  // counted
  std::vector<std::unique_ptr<skeleton::RegionAttachment>> customAttachments;
  std::vector<std::unique_ptr<skeleton::Atlas>> customAtlases;  // same index
  std::vector<std::unique_ptr<AtlasPageTexture>> customPages;   // the renderer record of each atlas's page

 private:
  int FindCustom(const std::string& name) const;
  // World transform, bounds with their box, polygons turned by -angle about the skeleton's position.
  void UpdateBounds();
  void Pose(const float pose[6]) { Update(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5], nullptr, nullptr, false); }
  CSpriteZT* sprite_ = nullptr;
};

// Slot names whose attachment holds the point, topmost first (the list is cleared first). With no instance a
// temporary one over the data is posed with the named animation and skin.
void FindSlotsAtPoint(const skeleton::SkeletonData& data, CSkeletonInstance* instance, const char* animation,
                      const char* skin, float frame, float x, float y, float xscale, float yscale, float angle, float px,
                      float py, CDS_List& list);

// A new skeleton instance over the sprite's skeleton data for the owner (a run-time instance).
CSkeletonInstance* MakeSkeletonInstance(CSpriteZT& sprite, ZTInstance* owner);

// skeleton_animation_get_position and _set_position over a track's length in frames at the game's rate.
double SkeletonTrackPosition(const CSkeletonInstance& s, int32_t track);
void SetSkeletonTrackPosition(CSkeletonInstance& s, int32_t track, double position);

// ---- Drawing skeleton sprites (the skeleton builtins)

// With an instance given, its own pose is updated and drawn; without one, a temporary instance's.
void DrawSkeleton(CSpriteZT& sprite, const char* animation, const char* skin, float frame, float x, float y,
                  float xscale, float yscale, float angle, uint32_t colour, float alpha, CSkeletonInstance* instance);
// At a time in seconds, on a temporary instance.
void DrawSkeletonTime(CSpriteZT& sprite, const char* animation, const char* skin, double time, float x, float y,
                      float xscale, float yscale, float angle, uint32_t colour, float alpha);
// A copy of another instance's pose, which stays unchanged.
void DrawSkeletonInstance(CSpriteZT& sprite, CSkeletonInstance& source, const char* animation, const char* skin,
                          float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                          float alpha);
// The outlines of the bounding polygons and their box, in the draw colour.
void DrawSkeletonCollision(CSpriteZT& sprite, const char* animation, float frame, float x, float y, float xscale,
                           float yscale, float angle);
// The switches of draw_enable_skeleton_blendmodes and draw_enable_skeleton_blend_override.
struct SkeletonBlendSwitches {
  bool blend_modes = false;
  bool blend_override = true;
};
SkeletonBlendSwitches& GetSkeletonBlendSwitches();

// The skeleton data of a skeleton sprite that has it, else null.
const skeleton::SkeletonData* SkeletonDataOf(const CSpriteZT& sprite);
// Fills the list (when given) with one of the name lists of a skeleton sprite's data; false, filling
// nothing, when the sprite is no skeleton sprite with data.
enum class SkeletonNames { Animations, Skins, Bones, Slots, SlotData };
bool ListSkeletonNames(const CSpriteZT& sprite, SkeletonNames which, CDS_List* list);

}  // namespace zt
