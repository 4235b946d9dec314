// The skeleton builtins: the calling instance's skeleton animation, slots, attachments and bounds, drawing
// switches, and the name lists of a skeleton sprite's data. They live with the instances, whose skeleton
// instance, image_index and pose they read, and call the sprites' skeleton code directly.
#include <cmath>
#include <optional>

#include "archive/resource.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "objects/instance.h"
#include "objects/instance_sprite.h"
#include "objects/objects.h"
#include "script/binding.h"
#include "skeleton/skeleton.h"
#include "sprites/skeletal_sprite_instance.h"
#include "sprites/sprites.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

// ds_list and ds_map handle arguments, converted as the data-structure builtins convert them.
struct ListArg {
  // Callers test this for null before they dereference it, because a script can pass a handle that
  // finds no list.
  CDS_List* list;
};
struct MapArg {
  // Follows the same rule: the bone builtins return false on a null map and touch nothing.
  CDS_Map* map;
};

}  // namespace

// A specialisation has to stand in the namespace of its primary template, so the unnamed namespace
// is closed above and opened again below. Binding a builtin that takes a ListArg or MapArg needs
// these two to be declared first, so they stay ahead of the table.
template <> struct ArgTo<ListArg> { static ListArg Convert(ztval v) { return {ValueToDSList(v)}; } };
template <> struct ArgTo<MapArg> { static MapArg Convert(ztval v) { return {ValueToDSMap(v)}; } };

namespace {

// The run-time instance a receiver or argument stands for, or null.
CInstance* InstanceOf(QXObjectBase* object) {
  // The pointer is wrapped as a script value so that ValueAsCInstance can decide whether the
  // object is an instance. Null is answered here, before anything is wrapped.
  return object != nullptr ? ValueAsCInstance(MakeObjectValue(object)) : nullptr;
}

// The receiver's skeleton instance, made on demand; a receiver that is no instance raises "type error".
CSkeletonInstance* Skeleton(Self self) {
  CInstance* instance = InstanceOf(self.object);
  // The next line dereferences the instance, so this raise must leave the function. Callers still
  // check the result, since an instance may have no skeleton.
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, "type error");
  return instance->GetSpriteComponent()->GetSkeleton();
}

// Brings the two records of the animation position back to the start together: the instance's
// image_index and frame 0 of track 0. The setters call it when the skeleton reports false for an
// animation change. Resetting just one would leave the two disagreeing.
void RestartTrackZero(Self self, CSkeletonInstance& s) {
  if (CInstance* instance = InstanceOf(self.object)) instance->GetSpriteComponent()->SetImageIndex(0);
  s.SetFrame(0, 0);
}

// The owner's image_speed for setting an animation; none without an owner.
std::optional<float> OwnerImageSpeed(const CSkeletonInstance& s) {
  // Nullopt tells the setter that there is no speed to apply, which differs from a speed of 0. The
  // cast below is unchecked, so an owner that is set must be a CInstance.
  if (s.owner == nullptr) return std::nullopt;
  return static_cast<CInstance*>(s.owner)->GetSpriteComponent()->GetImageSpeed();
}

// An instance's current sprite (null: none) and pose, image_index read without consuming its pending delta.
struct OwnerPose {
  // The defaults form a neutral pose: scale 1, angle and position 0, no sprite. PoseOf fills the
  // fields by position, so a new or moved field must be matched in its return statement.
  CSpriteZT* sprite = nullptr;
  CSkeletonInstance* skeleton = nullptr;
  float image_index = 0, x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
};
// Nullopt means only that the object is not an instance. A filled pose may still hold a null
// sprite or skeleton, so callers check those separately.
std::optional<OwnerPose> PoseOf(QXObjectBase* object) {
  CInstance* instance = InstanceOf(object);
  if (instance == nullptr) return std::nullopt;
  InstanceSpriteState* sprite = instance->GetSpriteComponent();
  return OwnerPose{sprite->GetSprite(), sprite->GetSkeleton(), sprite->PeekImageIndex(), instance->x(), instance->y(),
                   instance->image_xscale(), instance->image_yscale(), instance->image_angle()};
}

ztval String(const std::string& s) { return MakeStringValueFromView(s.data(), s.size()); }

// Selects an animation on the receiver; an omitted loop counts as true. The result says whether
// there was a skeleton to act on, not whether the animation was accepted: a refused name restarts
// track 0 and still returns true.
bool skeleton_animation_set(Self self, std::string_view name, std::optional<bool> loop) {
  CSkeletonInstance* s = Skeleton(self);
  if (!s) return false;
  // A string_view need not end in a zero byte, so the name is copied before c_str() is taken. The
  // same copy is made wherever the skeleton code takes a C string.
  const std::string n(name);
  if (!s->SelectAnimation(n.c_str(), loop.value_or(true), OwnerImageSpeed(*s))) RestartTrackZero(self, *s);
  return true;
}

// Reads track 0 only; skeleton_animation_get_ext is the form that takes a track.
ztval skeleton_animation_get(Self self) {
  CSkeletonInstance* s = Skeleton(self);
  return String(s ? s->GetAnimationName(0) : "");
}

// Without a skeleton the duration is 0, and so is the frame count below, so a script that divides
// by either has to test it first.
double skeleton_animation_get_duration(Self self, std::string_view name) {
  CSkeletonInstance* s = Skeleton(self);
  return s ? s->GetAnimationDuration(std::string(name)) : 0.0;
}

double skeleton_animation_get_frames(Self self, std::string_view name) {
  CSkeletonInstance* s = Skeleton(self);
  return s ? s->GetAnimationFrames(std::string(name)) : 0.0;
}

// The result is 0 whether or not a track was cleared, so it tells the script nothing.
double skeleton_animation_clear(Self self, int32_t index) {
  if (CSkeletonInstance* s = Skeleton(self)) s->ClearTrack(index);
  return 0;
}

// No skeleton gives −1 rather than 0, because 0 is a real frame, the one RestartTrackZero sets.
double skeleton_animation_get_frame(Self self, int32_t index) {
  CSkeletonInstance* s = Skeleton(self);
  return s ? s->GetFrame(index) : -1.0;
}

// The null test comes first in the && and guards the call, so a receiver without a skeleton
// answers false. The finished test below works the same way, which means false there does not
// prove that an animation is still running.
bool skeleton_animation_is_looping(Self self, int32_t index) {
  CSkeletonInstance* s = Skeleton(self);
  return s && s->IsLooping(index);
}

bool skeleton_animation_is_finished(Self self, int32_t index) {
  CSkeletonInstance* s = Skeleton(self);
  return s && s->IsFinished(index);
}

// The frame narrows from double to float and the track is passed on unchecked, so any range
// handling is up to SetFrame.
void skeleton_animation_set_frame(Self self, int32_t track, double index) {
  if (CSkeletonInstance* s = Skeleton(self)) s->SetFrame(track, static_cast<float>(index));
}

// Unlike skeleton_animation_get_frame, this answers 0 without a skeleton, which a script cannot
// tell from a track at its start. The position stays a double in both directions.
double skeleton_animation_get_position(Self self, int32_t track) {
  CSkeletonInstance* s = Skeleton(self);
  return s ? SkeletonTrackPosition(*s, track) : 0.0;
}

void skeleton_animation_set_position(Self self, int32_t track, double position) {
  if (CSkeletonInstance* s = Skeleton(self)) SetSkeletonTrackPosition(*s, track, position);
}

// Returns the frames at which the named event occurs in the named animation, as an array that is
// never empty. Frames 3 and 7 give [3, 7]; no match, or no skeleton, gives [−1]. A script must
// therefore test the first element, not the length.
ztval skeleton_animation_get_event_frames(Self self, std::string_view animation, std::string_view event) {
  CSkeletonInstance* s = Skeleton(self);
  std::vector<float> frames;
  if (s) frames = s->GetEventFrames(std::string(animation), std::string(event));
  std::vector<ztval> values;
  for (const float f : frames) values.push_back(MakeRealValue(f));
  if (values.empty()) values.push_back(MakeRealValue(-1));
  return NewZTLArrayFromVector(values)->ToValue();
}

// Always returns four numbers, in the order in which GetBoundsExtent takes its outputs. All four
// are 0 without a skeleton or without an extent.
ztval skeleton_get_minmax(Self self) {
  CSkeletonInstance* s = Skeleton(self);
  float box[4] = {0, 0, 0, 0};
  // The box is zeroed again on failure so that the result does not depend on what the call may
  // have written before it returned false.
  if (s && !s->GetBoundsExtent(&box[0], &box[1], &box[2], &box[3])) box[0] = box[1] = box[2] = box[3] = 0;
  std::vector<ztval> values;
  for (const float v : box) values.push_back(MakeRealValue(v));
  return NewZTLArrayFromVector(values)->ToValue();
}

// −1 means no skeleton, which keeps it apart from a count of 0.
int32_t skeleton_get_num_bounds(Self self) {
  CSkeletonInstance* s = Skeleton(self);
  return s ? s->GetBoundsCount() : -1;
}

// Flattens one bounding polygon into an array: vertex count, name, then the coordinates. A polygon
// of four corners has 8 floats, so the array is 4, the name and 8 numbers, 10 elements in all;
// coordinate k is at index 2 + k.
ztval skeleton_get_bounds(Self self, int32_t index) {
  CSkeletonInstance* s = Skeleton(self);
  std::string name;
  std::vector<float> vertices;
  std::vector<ztval> values;
  if (s && s->GetBoundsPolygon(index, &name, &vertices)) {
    // The vector holds two floats per vertex, so half its size is the vertex count that scripts
    // loop over.
    values.push_back(MakeInt32Value(static_cast<int32_t>(vertices.size() / 2)));
    values.push_back(String(name));
    for (const float v : vertices) values.push_back(MakeRealValue(v));
  } else {
    // Failure keeps the two leading elements, so a script can read the count at index 0 without
    // first checking the length.
    values = {MakeInt32Value(0), String("")};
  }
  return NewZTLArrayFromVector(values)->ToValue();
}

void skeleton_animation_mix(Self self, std::string_view from, std::string_view to, double duration) {
  if (CSkeletonInstance* s = Skeleton(self)) s->SetMix(std::string(from), std::string(to), static_cast<float>(duration));
}

// The form of skeleton_animation_set that names a track. It returns nothing, so a script gets no
// sign that the receiver had no skeleton.
void skeleton_animation_set_ext(Self self, std::string_view name, int32_t track, std::optional<bool> loop) {
  CSkeletonInstance* s = Skeleton(self);
  if (!s) return;
  const std::string n(name);
  // SetAnimation is the left operand and so runs for every track; only the restart depends on
  // track 0. A refused animation on track 2, say, leaves image_index and track 0 as they were.
  if (!s->SetAnimation(n.c_str(), track, loop.value_or(true), OwnerImageSpeed(*s)) && track == 0) RestartTrackZero(self, *s);
}

ztval skeleton_animation_get_ext(Self self, int32_t index) {
  CSkeletonInstance* s = Skeleton(self);
  return String(s ? s->GetAnimationName(index) : "");
}

ztval skeleton_attachment_get(Self self, std::string_view slot) {
  CSkeletonInstance* s = Skeleton(self);
  return String(s ? s->GetAttachment(std::string(slot)) : "");
}

// The unnamed parameter is there to match the "skin" argument in the table and is not read.
ztval skeleton_skin_get(Self self, ztval) {
  CSkeletonInstance* s = Skeleton(self);
  return String(s ? s->GetSkinName() : "");
}

// Only stores the flag on this skeleton instance; nothing is drawn here.
void skeleton_collision_draw_set(Self self, bool draw) {
  if (CSkeletonInstance* s = Skeleton(self)) s->drawCollision = draw;
}

// The bone's setup values, which every instance of the sprite shares.
bool skeleton_bone_data_get(Self self, std::string_view bone_name, MapArg handle) {
  CDS_Map* map = handle.map;
  CSkeletonInstance* s = Skeleton(self);
  if (!s || !s->skeletonData || !map) return false;
  // FindBone reports a miss as a negative index, which must be caught before the cast to size_t
  // turns it into a huge one.
  const int index = s->skeletonData->FindBone(std::string(bone_name));
  if (index < 0) return false;
  const skeleton::BoneData& b = s->skeletonData->bones[static_cast<size_t>(index)];
  // Cleared only once the bone is known, so every false return leaves the script's map as it was.
  // On success, earlier keys are gone and exactly the seven below remain.
  map->Clear();
  map->SetValue("length", MakeRealValue(b.length));
  map->SetValue("x", MakeRealValue(b.x));
  map->SetValue("y", MakeRealValue(b.y));
  map->SetValue("angle", MakeRealValue(b.rotation));
  map->SetValue("xscale", MakeRealValue(b.scale_x));
  map->SetValue("yscale", MakeRealValue(b.scale_y));
  // The parent is an index into the same bones array, and a negative one marks a bone without a
  // parent. It must be tested before it is used as an index.
  map->SetValue("parent", String(b.parent < 0 ? "" : s->skeletonData->bones[static_cast<size_t>(b.parent)].name));
  return true;
}

// Writes the map's values into the shared setup data, so the change reaches every instance of the
// sprite, not just the receiver. True means that the bone was found, even if the map held none of
// the keys.
bool skeleton_bone_data_set(Self self, std::string_view bone_name, MapArg handle) {
  CDS_Map* map = handle.map;
  CSkeletonInstance* s = Skeleton(self);
  if (!s || !s->skeletonData || !map) return false;
  const int index = s->skeletonData->FindBone(std::string(bone_name));
  if (index < 0) return false;
  // The setup data belongs to the sprite's SkeletonAnimation, which owns it unconst; instances only read it.
  auto& b = const_cast<skeleton::BoneData&>(s->skeletonData->bones[static_cast<size_t>(index)]);
  // The keys are those that skeleton_bone_data_get writes, so a script can read a bone, edit the
  // map and pass it back. "parent" is left out: a bone's place in the hierarchy cannot be changed
  // this way, and that key is ignored.
  const std::pair<const char*, float*> keys[] = {{"length", &b.length}, {"x", &b.x},           {"y", &b.y},
                                                 {"angle", &b.rotation}, {"xscale", &b.scale_x}, {"yscale", &b.scale_y}};
  // A missing key leaves its field alone. A map holding only "length" = 40 sets the length to 40
  // and keeps the position, angle and scale.
  for (const auto& [key, field] : keys)
    if (const std::optional<ztval> v = map->FindValue(key)) *field = static_cast<float>(ValueToReal(*v));
  return true;
}

void skeleton_slot_colour_set(Self self, std::string_view slot, Colour colour, double alpha) {
  CSkeletonInstance* s = Skeleton(self);
  if (!s) return;
  // Colour and alpha are set by separate calls on the same slot name, and a script cannot set one
  // without the other through this builtin. The two getters below read them back separately.
  s->SetSlotColour(std::string(slot), static_cast<uint32_t>(colour.value));
  s->SetSlotAlpha(std::string(slot), static_cast<float>(alpha));
}

int32_t skeleton_slot_colour_get(Self self, std::string_view slot) {
  CSkeletonInstance* s = Skeleton(self);
  return s ? s->GetSlotColour(std::string(slot)) : -1;
}

// −1 stands for no skeleton, as in the colour getter; 0 would read as a fully transparent slot.
double skeleton_slot_alpha_get(Self self, std::string_view slot) {
  CSkeletonInstance* s = Skeleton(self);
  return s ? s->GetSlotAlpha(std::string(slot)) : -1.0;
}


// ---- Skins

void skeleton_skin_set(Self self, ztval value) {
  // Accepts either a skin object, such as skeleton_skin_create returns, or a skin name.
  CSkeletonInstance* s = Skeleton(self);
  if (!s) return;
  // Any object ends here, even one that is not a skeleton skin, which is ignored. Without the
  // return such an object would go on to be treated as a name.
  if (QXObjectBase* object = ValueAsObject(value)) {
    if (CSkeletonSkin* skin = TaggedCast<CSkeletonSkin>(object)) s->SetSkin(skin);
    return;
  }
  const std::string name(RequireString(value)->view());
  s->SetSkinByName(name.c_str());
}

// The arguments are checked before the receiver's skeleton is fetched, so a bad list raises even
// where there is no skeleton. The result is the new skin's script object, or −1 without a
// skeleton; skeleton_skin_set takes that object.
ztval skeleton_skin_create(Self self, std::string_view name, ztval names) {
  QXArray* array = ValueAsArray(names);
  if (!array) {
    RaiseScriptError(ErrorKind::TypeError, std::string("skeleton_skin_create argument 2 incorrect type (") +
                                               ValueKindName(names) + ") expecting an Array");
  }
  std::vector<std::string> skins;
  // All names are gathered before CreateSkin runs, so a bad element in the middle of the array
  // raises without leaving a partly built skin.
  for (uint64_t i = 0; i < array->length(); ++i) {
    const ztval e = array->GetElement(i);
    // Checks the kind rather than converting: the number 5 raises here and does not become the
    // name "5".
    if (!Is(e, ValueKind::String))
      RaiseErrorFormat("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String",
                       static_cast<int>(i), ValueKindName(e));
    skins.emplace_back(ValueToString(e)->view());
  }
  CSkeletonInstance* s = Skeleton(self);
  if (!s) return MakeInt32Value(-1);
  return MakeObjectValue(s->CreateSkin(std::string(name), skins)->GetScriptObject());
}

// ---- Attachments

// The sprite an "spr" argument designates, or null.
CSpriteZT* SpriteArg(QXObjectBase* object) {
  return object ? ValueToResourceOf<CSpriteZT>(MakeObjectValue(object)) : nullptr;
}

// The value takes one of three forms, tested in this order: an attachment name, the number −1 to
// empty the slot, or a sprite to show in it. Anything that yields no sprite changes nothing.
void skeleton_attachment_set(Self self, std::string_view slot_name, ztval value) {
  CSkeletonInstance* s = Skeleton(self);
  if (!s) return;
  const std::string slot(slot_name);
  if (Is(value, ValueKind::String)) {
    const std::string name(ValueToString(value)->view());
    s->SetAttachment(slot, name.c_str(), false);
    return;
  }
  // The kind is tested first so that ValueToInt32 sees only numbers. A number other than −1 falls
  // through to the sprite lookup below.
  const bool number = Is(value, ValueKind::Number) || Is(value, ValueKind::Int32) || Is(value, ValueKind::Int64);
  if (number && ValueToInt32(value) == -1) {
    // The null name is what empties the slot.
    s->SetAttachment(slot, nullptr, false);
    return;
  }
  CSpriteZT* sprite = ValueToResourceOf<CSpriteZT>(value);
  if (!sprite) return;
  const std::string name = sprite->name();
  // The sprite's name doubles as the attachment's name. The first use builds the attachment from
  // frame 0, with the sprite's origin as offset, scale 1 and no rotation; later uses find it by
  // that name and skip the work.
  if (!s->FindAttachment(slot, name, false))
    s->CreateAttachmentFromSprite(name, *sprite, 0, static_cast<float>(sprite->xOrig),
                                  static_cast<float>(sprite->yOrig), 1, 1, 0, 0xFFFFFFFF, 1.0f, false);
  // Needed on both paths: creating the attachment and putting it in the slot are separate steps.
  s->SetAttachment(slot, name.c_str(), false);
}

// Shared body of the six create and replace builtins, which differ only in the replace flag and in
// whether the script gives a colour and alpha.
void CreateAttachment(Self self, std::string_view name, QXObjectBase* spr, int32_t ind, double xo, double yo,
                      double xs, double ys, double rot, uint32_t colour, double alpha, bool replace) {
  CSpriteZT* sprite = SpriteArg(spr);
  // The skeleton is asked for only once the sprite is known. With no valid sprite the builtin
  // returns quietly, even for a receiver on which Skeleton would raise.
  CSkeletonInstance* s = sprite ? Skeleton(self) : nullptr;
  if (!s) return;
  // Only type 0, a bitmap, can become an attachment. Another type is logged as an error and
  // skipped, and the script runs on.
  if (sprite->spriteType != 0) {
    log::GetDefaultLogger()->Log(log::Level::Error,
                                 "Sprite '{}' is not valid for use as an attachment (must be a bitmap)\n",
                                 sprite->name());
    return;
  }
  s->CreateAttachmentFromSprite(std::string(name), *sprite, ind, static_cast<float>(xo), static_cast<float>(yo),
                                static_cast<float>(xs), static_cast<float>(ys), static_cast<float>(rot), colour,
                                static_cast<float>(alpha), replace);
}

// The flag is a template argument, so create and replace are distinct functions that can be bound
// under their own names, and scripts never see it.
template <bool Replace>
void skeleton_attachment_create(Self self, std::string_view name, QXObjectBase* spr, int32_t ind, double xo,
                                double yo, double xs, double ys, double rot) {
  CreateAttachment(self, name, spr, ind, xo, yo, xs, ys, rot, 0xFFFFFFFF, 1.0, Replace);
}

template <bool Replace>
void skeleton_attachment_create_colour(Self self, std::string_view name, QXObjectBase* spr, int32_t ind, double xo,
                                       double yo, double xs, double ys, double rot, Colour col, double alpha) {
  CreateAttachment(self, name, spr, ind, xo, yo, xs, ys, rot, static_cast<uint32_t>(col.value), alpha, Replace);
}

void skeleton_attachment_destroy(Self self, std::string_view name) {
  CSkeletonInstance* s = Skeleton(self);
  // The message appears only when a skeleton exists and does not know the name; it is a verbose
  // log line, not a script error. A receiver without a skeleton is passed over silently.
  if (s && !s->DestroyCustomAttachment(std::string(name)))
    log::GetDefaultLogger()->Log(log::Level::Verbose,
                                 "skeleton_attachment_destroy: Attempted to destroy non-existant attachment '{}'\n",
                                 name);
}

bool skeleton_attachment_exists(Self self, std::string_view name) {
  CSkeletonInstance* s = Skeleton(self);
  return s && s->FindAttachment("", std::string(name), true);
}

// ---- Bone states, slots and the slots under a point

template <bool Set>
bool skeleton_bone_state(Self self, std::string_view bone_name, MapArg handle) {
  // Reads or writes one bone's state for this instance, in contrast to the shared setup values of
  // skeleton_bone_data_get and skeleton_bone_data_set. The receiver is checked before the map, so
  // a non-instance raises even with a null map.
  CSkeletonInstance* s = Skeleton(self);
  if (!s || !handle.map) return false;
  // The instance's image_angle goes along with the map. The neutral pose is only a formal
  // fallback, since Skeleton has already raised for a receiver that is no instance.
  const float angle = PoseOf(self.object).value_or(OwnerPose{}).angle;
  if constexpr (Set) return s->SetBoneState(std::string(bone_name), *handle.map, angle);
  else return s->GetBoneState(std::string(bone_name), *handle.map, angle);
}

void skeleton_slot_data_instance(Self self, ListArg handle) {
  CSkeletonInstance* s = Skeleton(self);
  if (s && handle.list) s->ListSlotStates(*handle.list);
}

// Passes the slots under a point to the script's list, using the receiver's current sprite, frame
// and pose. Without a skeleton, list or skeleton data it returns before the search and leaves the
// list alone.
void skeleton_find_slot(Self self, double x, double y, ListArg handle) {
  CSkeletonInstance* s = Skeleton(self);
  if (!s || !handle.list) return;
  const OwnerPose pose = *PoseOf(self.object);  // Skeleton raised unless the receiver is an instance
  CSpriteZT* sprite = pose.sprite;
  // A skeleton instance does not guarantee a sprite, and SkeletonDataOf takes a reference, so the
  // null test must come first.
  const skeleton::SkeletonData* data = sprite != nullptr ? SkeletonDataOf(*sprite) : nullptr;
  if (data == nullptr) return;
  const float length = s->GetTrackFrames(sprite, 0);
  // Wraps image_index into 0 to length, also when it is negative, since fmod keeps the sign of its
  // first operand. With length 10, −3 gives −3, then 7, then 7; 23 gives 3, then 13, then 3. A
  // length of 0 is taken out beforehand because fmod by 0 is NaN.
  const float frame = length != 0 ? std::fmod(std::fmod(pose.image_index, length) + length, length) : 0.0f;
  FindSlotsAtPoint(*data, s, nullptr, nullptr, frame, pose.x, pose.y, pose.xscale,
                   pose.yscale, pose.angle, static_cast<float>(x), static_cast<float>(y), *handle.list);
}

// ---- Drawing and lists

void draw_skeleton(Self self, QXObjectBase* spr, std::string_view animation, std::string_view skin, double frame,
                   double x, double y, double xs, double ys, double rot, Colour col, double alpha) {
  CSpriteZT* sprite = SpriteArg(spr);
  if (!sprite) return;
  // Uses InstanceOf rather than Skeleton because the receiver need not be an instance here:
  // drawing goes ahead with a null skeleton instance instead of raising.
  CInstance* owner = InstanceOf(self.object);
  CSkeletonInstance* instance = owner != nullptr ? owner->GetSpriteComponent()->GetSkeleton() : nullptr;
  const std::string a(animation), k(skin);
  DrawSkeleton(*sprite, a.c_str(), k.c_str(), static_cast<float>(frame), static_cast<float>(x), static_cast<float>(y),
               static_cast<float>(xs), static_cast<float>(ys), static_cast<float>(rot), static_cast<uint32_t>(col.value),
               static_cast<float>(alpha), instance);
}

// Takes no receiver, so no skeleton instance is involved. The time stays a double, while the
// placement narrows to float.
void draw_skeleton_time(QXObjectBase* spr, std::string_view animation, std::string_view skin, double time, double x,
                        double y, double xs, double ys, double rot, Colour col, double alpha) {
  CSpriteZT* sprite = SpriteArg(spr);
  if (!sprite) return;
  const std::string a(animation), k(skin);
  DrawSkeletonTime(*sprite, a.c_str(), k.c_str(), time, static_cast<float>(x), static_cast<float>(y),
                   static_cast<float>(xs), static_cast<float>(ys), static_cast<float>(rot),
                   static_cast<uint32_t>(col.value), static_cast<float>(alpha));
}

// Draws with the skeleton of the instance passed in, not the receiver's. An unsuitable instance is
// logged or skipped, never raised, so a draw event carries on.
void draw_skeleton_instance(QXObjectBase* isnt, std::string_view animation, std::string_view skin, double frame,
                            double x, double y, double xs, double ys, double rot, Colour col, double alpha) {
  log::Logger& log = *log::GetDefaultLogger();
  // Used only in the log messages, which name the kind of value given.
  const ztval given = isnt ? MakeObjectValue(isnt) : kUndefinedValue;
  const std::optional<OwnerPose> found = PoseOf(isnt);
  if (!found) {
    log.Log(log::Level::Verbose, "skeleton_draw_instance: could not find specified instance {}\n",
            ValueKindName(given));
    return;
  }
  const OwnerPose& pose = *found;
  if (!pose.skeleton) {
    log.Log(log::Level::Verbose, "skeleton_draw_instance: specified instance {} does not have skeleton data\n",
            ValueKindName(given));
    return;
  }
  CSpriteZT* sprite = pose.sprite;
  // The pose may lack a sprite even though it has a skeleton. That case, and a sprite type other
  // than 2, end without a log line, unlike the two above.
  if (!sprite || sprite->spriteType != 2) return;
  const std::string a(animation), k(skin);
  DrawSkeletonInstance(*sprite, *pose.skeleton, a.c_str(), k.c_str(), static_cast<float>(frame),
                       static_cast<float>(x), static_cast<float>(y), static_cast<float>(xs), static_cast<float>(ys),
                       static_cast<float>(rot), static_cast<uint32_t>(col.value), static_cast<float>(alpha));
}

// "col" is converted and not used: the outlines take the draw colour.
void draw_skeleton_collision(QXObjectBase* spr, std::string_view animation, double frame, double x, double y,
                             double xs, double ys, double rot, Colour) {
  CSpriteZT* sprite = SpriteArg(spr);
  if (!sprite) return;
  const std::string a(animation);
  DrawSkeletonCollision(*sprite, a.c_str(), static_cast<float>(frame), static_cast<float>(x), static_cast<float>(y),
                        static_cast<float>(xs), static_cast<float>(ys), static_cast<float>(rot));
}

// The four switch builtins take no receiver: they read and write the one object behind
// GetSkeletonBlendSwitches, so a setting applies beyond the calling instance and lasts until it is
// changed.
void draw_enable_skeleton_blendmodes(bool enable) { GetSkeletonBlendSwitches().blend_modes = enable; }
bool draw_get_enable_skeleton_blendmodes() { return GetSkeletonBlendSwitches().blend_modes; }
void draw_enable_skeleton_blend_override(bool enable) { GetSkeletonBlendSwitches().blend_override = enable; }
bool draw_get_enable_skeleton_blend_override() { return GetSkeletonBlendSwitches().blend_override; }

// The list builtins: spr must be a skeleton sprite with skeleton data, else the builtin's error.
template <SkeletonNames Which, FixedString Error>
void ListNames(QXObjectBase* spr, ListArg handle) {
  // One body serves the five list builtins; the template arguments choose the kind of name and the
  // message. The message goes through "%s" so that it is never itself read as a format.
  CSpriteZT* sprite = SpriteArg(spr);
  if (!sprite || !ListSkeletonNames(*sprite, Which, handle.list)) RaiseErrorFormat("%s", Error.text);
}

// Each entry ties a function to its script name and then names its script arguments in order; Self
// is supplied by the call and gets no name. A changed signature needs its names changed here too.
// The color and colour spellings bind the same function, so they cannot drift apart.
constexpr Builtin kSkeletonBuiltins[] = {
    Bind<skeleton_animation_set, "skeleton_animation_set", "anim_name", "loop">(),
    Bind<skeleton_animation_get, "skeleton_animation_get">(),
    Bind<skeleton_animation_get_duration, "skeleton_animation_get_duration", "name">(),
    Bind<skeleton_animation_get_frames, "skeleton_animation_get_frames", "name">(),
    Bind<skeleton_animation_clear, "skeleton_animation_clear", "index">(),
    Bind<skeleton_animation_get_frame, "skeleton_animation_get_frame", "index">(),
    Bind<skeleton_animation_is_looping, "skeleton_animation_is_looping", "index">(),
    Bind<skeleton_animation_is_finished, "skeleton_animation_is_finished", "index">(),
    Bind<skeleton_animation_set_frame, "skeleton_animation_set_frame", "track", "index">(),
    Bind<skeleton_animation_get_position, "skeleton_animation_get_position", "track">(),
    Bind<skeleton_animation_set_position, "skeleton_animation_set_position", "track", "fractional_position">(),
    Bind<skeleton_animation_get_event_frames, "skeleton_animation_get_event_frames", "animaName", "eventName">(),
    Bind<skeleton_get_minmax, "skeleton_get_minmax">(),
    Bind<skeleton_get_num_bounds, "skeleton_get_num_bounds">(),
    Bind<skeleton_get_bounds, "skeleton_get_bounds", "index">(),
    Bind<skeleton_find_slot, "skeleton_find_slot", "x", "y", "list">(),
    Bind<skeleton_animation_mix, "skeleton_animation_mix", "from", "to", "duration">(),
    Bind<skeleton_animation_set_ext, "skeleton_animation_set_ext", "anim_name", "track", "loop">(),
    Bind<skeleton_animation_get_ext, "skeleton_animation_get_ext", "index">(),
    Bind<skeleton_attachment_set, "skeleton_attachment_set", "pSlotName", "value">(),
    Bind<skeleton_attachment_get, "skeleton_attachment_get", "slotName">(),
    Bind<skeleton_attachment_create<false>, "skeleton_attachment_create", "name", "spr", "ind", "xo", "yo", "xs",
         "ys", "rot">(),
    Bind<skeleton_attachment_create_colour<false>, "skeleton_attachment_create_color", "name", "spr", "ind", "xo",
         "yo", "xs", "ys", "rot", "col", "alpha">(),
    Bind<skeleton_attachment_create_colour<false>, "skeleton_attachment_create_colour", "name", "spr", "ind", "xo",
         "yo", "xs", "ys", "rot", "col", "alpha">(),
    Bind<skeleton_attachment_create<true>, "skeleton_attachment_replace", "name", "spr", "ind", "xo", "yo", "xs",
         "ys", "rot">(),
    Bind<skeleton_attachment_create_colour<true>, "skeleton_attachment_replace_color", "name", "spr", "ind", "xo",
         "yo", "xs", "ys", "rot", "col", "alpha">(),
    Bind<skeleton_attachment_create_colour<true>, "skeleton_attachment_replace_colour", "name", "spr", "ind", "xo",
         "yo", "xs", "ys", "rot", "col", "alpha">(),
    Bind<skeleton_attachment_destroy, "skeleton_attachment_destroy", "attachmentName">(),
    Bind<skeleton_attachment_exists, "skeleton_attachment_exists", "attachmentName">(),
    Bind<skeleton_skin_set, "skeleton_skin_set", "skin">(),
    Bind<skeleton_skin_get, "skeleton_skin_get", "skin">(),
    Bind<skeleton_skin_create, "skeleton_skin_create", "name", "skins">(),
    Bind<skeleton_collision_draw_set, "skeleton_collision_draw_set", "drawCollision">(),
    Bind<skeleton_bone_data_get, "skeleton_bone_data_get", "boneName", "handle">(),
    Bind<skeleton_bone_data_set, "skeleton_bone_data_set", "boneName", "handle">(),
    Bind<skeleton_bone_state<false>, "skeleton_bone_state_get", "boneName", "handle">(),
    Bind<skeleton_bone_state<true>, "skeleton_bone_state_set", "boneName", "handle">(),
    Bind<draw_skeleton, "draw_skeleton", "spr", "animation", "skin", "frame", "x", "y", "xs", "ys", "rot", "col",
         "alpha">(),
    Bind<draw_skeleton_time, "draw_skeleton_time", "spr", "animation", "skin", "time", "x", "y", "xs", "ys", "rot",
         "col", "alpha">(),
    Bind<draw_skeleton_instance, "draw_skeleton_instance", "isnt", "animation", "skin", "frame", "x", "y", "xs", "ys",
         "rot", "col", "alpha">(),
    Bind<draw_skeleton_collision, "draw_skeleton_collision", "spr", "animation", "frame", "x", "y", "xs", "ys", "rot",
         "col">(),
    Bind<draw_enable_skeleton_blendmodes, "draw_enable_skeleton_blendmodes", "enable">(),
    Bind<draw_get_enable_skeleton_blendmodes, "draw_get_enable_skeleton_blendmodes">(),
    Bind<draw_enable_skeleton_blend_override, "draw_enable_skeleton_blend_override", "enable">(),
    Bind<draw_get_enable_skeleton_blend_override, "draw_get_enable_skeleton_blend_override">(),
    Bind<ListNames<SkeletonNames::Animations, "skeleton_animation_list: Sprite is not a Skeleton">,
         "skeleton_animation_list", "spr", "list">(),
    Bind<ListNames<SkeletonNames::Skins, "skeleton_skin_list: Sprite is not a Skeleton">,
         "skeleton_skin_list", "spr", "list">(),
    Bind<ListNames<SkeletonNames::Bones, "skeleton_bone_list: Sprite is not a Skeleton">,
         "skeleton_bone_list", "spr", "list">(),
    Bind<ListNames<SkeletonNames::Slots, "skeleton_slot_list: Sprite is not a Skeleton">,
         "skeleton_slot_list", "spr", "list">(),
    Bind<ListNames<SkeletonNames::SlotData, "skeleton_slot_map: Sprite is not a Skeleton">,
         "skeleton_slot_data", "spr", "list">(),
    Bind<skeleton_slot_data_instance, "skeleton_slot_data_instance", "list">(),
    Bind<skeleton_slot_colour_set, "skeleton_slot_color_set", "slot", "col", "alpha">(),
    Bind<skeleton_slot_colour_set, "skeleton_slot_colour_set", "slot", "col", "alpha">(),
    Bind<skeleton_slot_colour_get, "skeleton_slot_color_get", "slot">(),
    Bind<skeleton_slot_colour_get, "skeleton_slot_colour_get", "slot">(),
    Bind<skeleton_slot_alpha_get, "skeleton_slot_alpha_get", "slot">(),
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern lets other source files refer
// to the family. It also stands outside the unnamed namespace for that reason, while the table it
// points to stays private.
extern const BuiltinFamily kSkeletonFamily = {"Skeletons", FunctionLanguage::Script, nullptr, kSkeletonBuiltins};

}  // namespace zt
