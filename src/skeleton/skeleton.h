// The skeleton runtime: reads skeleton descriptions (JSON) and atlas texts, poses skeletons, plays animations
// on tracks with mixes, and answers bounds and clipping. It knows nothing of the rest of the runtime: the sprites
// layer textures the atlas pages it reads and draws what the pose gives. FORMAT.md lists the keys read.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skeleton/skeleton_types.h"

namespace zt::skeleton {

// ---- Loading ------------------------------------------------------------------------------------------------

// Null with *error set when the text does not parse. Regions' texture coordinates follow the page sizes the
// text gives; whoever textures the pages and settles other sizes calls FitRegionsToPages after.
std::unique_ptr<Atlas> ReadAtlas(std::string_view text, std::string* error);
void FitRegionsToPages(Atlas& atlas);
// Region and mesh attachments find their regions in the atlas; a missing region, a bad reference (bone, slot,
// skin, attachment, event, vertex or weight) or unparsable text gives null with *error set.
std::unique_ptr<SkeletonData> ReadSkeletonData(std::string_view json, const Atlas& atlas, std::string* error);

// ---- Posing -------------------------------------------------------------------------------------------------

struct Bone {
  const BoneData* data = nullptr;
  Bone* parent = nullptr;
  // Local transform (set up, then animated).
  float x = 0, y = 0, rotation = 0, scale_x = 1, scale_y = 1, shear_x = 0, shear_y = 0;
  float applied_rotation = 0;
  // World transform: world point = (a, b; c, d) * local point + (world_x, world_y).
  float a = 1, b = 0, c = 0, d = 1, world_x = 0, world_y = 0;

  float WorldRotationX() const;  // degrees
  float WorldRotationY() const;
  float WorldScaleX() const;
  float WorldScaleY() const;
  void WorldToLocal(float wx, float wy, float* lx, float* ly) const;
  void SetToSetupPose();
};

struct Slot {
  const SlotData* data = nullptr;
  Bone* bone = nullptr;
  Colour colour;
  bool has_dark = false;
  Colour dark;
  Attachment* attachment = nullptr;
  std::vector<float> deform;  // offsets added to the attachment's vertices; empty: none
  void SetAttachment(Attachment* a);  // clears the deform when the attachment changes
};

class Skeleton {
 public:
  explicit Skeleton(const SkeletonData& data);
  const SkeletonData& data() const { return *data_; }

  std::vector<Bone> bones;
  std::vector<Slot> slots;
  std::vector<Slot*> draw_order;
  const Skin* skin = nullptr;
  Colour colour;
  float x = 0, y = 0, scale_x = 1, scale_y = 1;
  bool y_down = false;  // y grows downwards in world space (screen coordinates)

  Bone* root() { return bones.empty() ? nullptr : &bones[0]; }
  Bone* FindBone(const std::string& name);
  Slot* FindSlot(const std::string& name);
  int FindSlotIndex(const std::string& name) const { return data_->FindSlot(name); }
  void UpdateWorldTransform();
  void SetToSetupPose() { SetBonesToSetupPose(); SetSlotsToSetupPose(); }
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  // Skins: the skeleton's skin first, then the data's default skin.
  Attachment* GetAttachment(int slot, const std::string& name) const;
  void SetSkin(const Skin* new_skin);
  bool SetSkinByName(const std::string& name);  // false when no skin has that name

 private:
  const SkeletonData* data_;
};

// World vertices, 2 floats each, written at out[offset + stride * i].
void ComputeRegionWorldVertices(const RegionAttachment& region, const Bone& bone, float* out, int offset,
                                int stride);
void ComputeWorldVertices(const VertexAttachment& attachment, const Slot& slot, const Skeleton& skeleton,
                          float* out, int offset, int stride);

// ---- Animation ----------------------------------------------------------------------------------------------

// The events of an animation's first event timeline, in time order; null when it has none.
const std::vector<Event>* FindEventTimeline(const Animation& animation);

class AnimationStateData {
 public:
  explicit AnimationStateData(const SkeletonData& data) : data_(&data) {}
  float default_mix = 0;
  void SetMix(const Animation* from, const Animation* to, float duration);
  bool SetMix(const std::string& from, const std::string& to, float duration);  // false: a name is missing
  float GetMix(const Animation* from, const Animation* to) const;
  const SkeletonData& skeleton_data() const { return *data_; }
  struct Entry { const Animation* from; const Animation* to; float duration; };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  const SkeletonData* data_;
  std::vector<Entry> entries_;
};

struct TrackEntry {
  const Animation* animation = nullptr;
  int track_index = 0;
  bool loop = false;
  float track_time = 0, time_scale = 1;
  float mix_time = 0, mix_duration = 0;
  std::unique_ptr<TrackEntry> mixing_from;
  float last_track_time = -1;  // the track time of the last apply (-1: not yet applied)
  float AnimationTime() const;
  float MixRatio() const { return mix_duration > 0 ? std::min(1.0f, mix_time / mix_duration) : 1.0f; }
};

enum class StateEventType { Start, End, Complete, Event };

class AnimationState {
 public:
  explicit AnimationState(AnimationStateData& data);
  ~AnimationState();
  AnimationStateData& data() { return *data_; }

  using Listener = std::function<void(StateEventType, TrackEntry&, const Event*)>;
  Listener listener;

  TrackEntry* SetAnimation(int track, const Animation* animation, bool loop);
  TrackEntry* SetEmptyAnimation(int track, float mix_duration);
  TrackEntry* GetCurrent(int track);
  void ClearTrack(int track);
  void ClearTracks();
  size_t track_count() const { return tracks_.size(); }
  // Advances every entry (and the entries it mixes from) by seconds times its time scale.
  void Update(float seconds);
  // Poses the skeleton; fires the events met since the last apply through the listener.
  void Apply(Skeleton& skeleton);
  static const Animation& EmptyAnimation();

 private:
  AnimationStateData* data_;
  std::vector<std::unique_ptr<TrackEntry>> tracks_;
};

// ---- Bounds and clipping ------------------------------------------------------------------------------------

class SkeletonBounds {
 public:
  // Collects the world polygons of the visible bounding-box attachments; with update_box, their box too.
  void Update(const Skeleton& skeleton, bool update_box);
  std::vector<std::vector<float>> polygons;  // x, y pairs
  std::vector<const BoundingBoxAttachment*> boxes;
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;

  bool PolygonContains(const std::vector<float>& polygon, float x, float y) const;
  // The box whose polygon holds the point, else null.
  const BoundingBoxAttachment* ContainsPoint(float x, float y) const;
  const BoundingBoxAttachment* IntersectsSegment(float x1, float y1, float x2, float y2) const;
};

// Clips triangles against the polygon of a clipping attachment, split into convex parts (concave polygons are
// ear-clipped into triangles, then neighbouring triangles merged while they stay convex).
class SkeletonClipping {
 public:
  void ClipStart(const Skeleton& skeleton, const Slot& slot, const ClippingAttachment& clip);
  void ClipEnd(const Slot& slot);
  void ClipEnd();
  bool IsClipping() const { return clip_slot_ >= 0; }
  // vertices and uvs: 2 floats per vertex; triangles index them.
  void ClipTriangles(const float* vertices, const uint16_t* triangles, int triangle_count, const float* uvs);
  std::vector<float> clipped_vertices, clipped_uvs;
  std::vector<uint16_t> clipped_triangles;
  const std::vector<std::vector<float>>& convex_parts() const { return parts_; }

 private:
  int clip_slot_ = -1, end_slot_ = -1;
  std::vector<std::vector<float>> parts_;
};
// Splits a simple polygon (x, y pairs, either winding) into convex polygons, counter-clockwise.
std::vector<std::vector<float>> DecomposeConvex(const std::vector<float>& polygon);

}  // namespace zt::skeleton
