// The skeleton instance: animation time from image_index, tracks and mixes, skins and slots, and the bounds
// and collision tests over its posed skeleton.
#include "sprites/skeletal_sprite_instance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/log.h"
#include "core/boxes.h"
#include "core/gc_heap.h"
#include "jobs/async_queue.h"
#include "timing/game_timer.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"
#include "sprites/sprites_world.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

log::Logger& Log() { return *log::GetDefaultLogger(); }

using skeleton::TrackEntry;

double TargetFps() {
  // Falls back to 60 as long as there is no game timer.
  const GameTimer* timer = GetGameTimer();
  return timer ? timer->GetTargetFPS() : 60.0;
}

float Fps(const CSpriteZT* sprite) {
  // The sprite's own speed counts as frames per second unless it is measured per game frame. In
  // that case, and without a sprite, one image frame lasts one game frame at the target rate.
  if (sprite && sprite->playbackSpeedType != ImageSpeedType::PerGameFrame) return sprite->playbackSpeed;
  return static_cast<float>(TargetFps());
}

// Turns (x, y) about (px, py) by -angle degrees.
void Rotate(float angle, float px, float py, float* x, float* y) {
  const double theta = -static_cast<double>(angle) * std::numbers::pi / 180.0;
  const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
  // Both offsets are taken before either result is written, because the output overwrites the
  // input.
  const float dx = *x - px, dy = *y - py;
  *x = c * dx - s * dy + px;
  *y = s * dx + c * dy + py;
}

// A scan bound: truncated, saturating, NaN as 0 (a damaged skeleton's bounds may be anything).
int32_t ScanBound(float v) {
  if (!(v == v)) return 0;
  // The clamp must come before the cast: converting a float outside the range of int32_t is
  // undefined.
  return static_cast<int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));  // the last float below 2^31
}

// The event's map becomes event_data while the owner's animation-event handler runs.
void DeliverEvent(const CSkeletonInstance& current, const skeleton::TrackEntry& entry, const skeleton::Event& event) {
  const SkeletonOwnerEventRunner run = GetSpritesWorld().owner_event_runner;
  // Checked before the map is made, so an event nobody can receive costs no allocation.
  if (!run || !current.owner) return;
  CDS_Map* map = NewDSMapSized(5);
  auto text = [](const std::string& s) { return MakeStringValueFromView(s.data(), s.size()); };
  map->SetValue("name", text(event.data->name));
  map->SetValue("track", MakeRealValue(entry.track_index));
  map->SetValue("integer", MakeRealValue(event.int_value));
  map->SetValue("float", MakeRealValue(event.float_value));
  // The string set on this key of the timeline wins; without one, the default from the event's
  // definition is used.
  map->SetValue("string", text(event.has_string ? event.string_value : event.data->string_value));
  // The map is reachable only from here while the handler runs, so it is rooted to keep a
  // collection during the handler from freeing it.
  AddGCRoot(map);
  CDS_Map* previous = SetCurrentEventData(map);
  // Done in a destructor so that it also happens if the handler leaves by an exception. Putting
  // the previous map back lets an event raised inside another handler return to the outer event's
  // data.
  struct Restore {
    CDS_Map* map;
    CDS_Map* previous;
    ~Restore() {
      map->Clear();
      SetCurrentEventData(previous);
      RemoveGCRoot(map);
    }
  } restore{map, previous};
  run(current.owner, SkeletonOwnerEvent::AnimationEvent);
}

}  // namespace

void SetSkeletonOwnerEventRunner(SkeletonOwnerEventRunner run) { GetSpritesWorld().owner_event_runner = run; }

// Returns the instance it replaces, so that a caller can put it back when its own drawing or
// testing ends.
CSkeletonInstance* SetCurrentSkeletonInstance(CSkeletonInstance* instance) {
  CSkeletonInstance*& current = GetSkeletonSpritesState().current;
  CSkeletonInstance* previous = current;
  current = instance;
  return previous;
}

CSkeletonInstance::CSkeletonInstance() = default;

CSkeletonInstance::CSkeletonInstance(ZTInstance* owner_instance, SkeletonAnimation* data, CSpriteZT* sprite)
    : owner(owner_instance), sprite_(sprite) {
  // Without data the skeleton stays null, and that null is what the public methods test before
  // they touch the pose.
  if (data && data->skeletonData) Init(*data->skeletonData);
}

CSkeletonInstance::~CSkeletonInstance() {
  SkeletonSpritesState& s = GetSkeletonSpritesState();
  // Event delivery and sprite drawing look the current instance up through this pointer, so it
  // must not outlive the instance.
  if (s.current == this) s.current = nullptr;
  // Slots point into the custom attachments and the skin: the skeleton goes first.
  state.reset();
  bounds.reset();
  skeleton.reset();
  // The skin is reference counted: this gives up the instance's share, and does so after the
  // skeleton that may point to it is gone.
  if (skin) skin->Release();
}

void CSkeletonInstance::Init(const skeleton::SkeletonData& data) {
  // Only a pointer is kept. The skeleton, the mix table and the tracks refer to the same data as
  // well, so it must outlive the instance.
  skeletonData = &data;
  skeleton = std::make_unique<skeleton::Skeleton>(data);
  // Room coordinates grow downwards: posing, drawing, the bounding polygons and the bone queries all read
  // the skeleton in that space, whether or not it has been drawn yet.
  skeleton->y_down = true;
  stateData = std::make_unique<skeleton::AnimationStateData>(data);
  state = std::make_unique<skeleton::AnimationState>(*stateData);
  // Animation events reach the owner of the skeleton instance being drawn or tested, and only then.
  state->listener = [](skeleton::StateEventType type, skeleton::TrackEntry& entry, const skeleton::Event* event) {
    // Start, end and similar notices from the tracks are dropped; only keyed events go on.
    if (type != skeleton::StateEventType::Event || !event || !event->data) return;
    if (const CSkeletonInstance* current = GetSkeletonSpritesState().current) DeliverEvent(*current, entry, *event);
  };
  // A null name on track 0 selects the first animation, so a new instance has a pose to show at
  // once.
  if (!data.animations.empty()) SetAnimation(nullptr, 0, true);
  if (data.default_skin && !data.default_skin->name.empty() &&
      (!skeleton->skin || skeleton->skin->name != data.default_skin->name)) {
    skeleton->SetSkin(data.default_skin);
    skeleton->SetSlotsToSetupPose();
  }
  bounds = std::make_unique<skeleton::SkeletonBounds>();
}

// Brings the collision polygons in line with the present pose. The skeleton itself does not know
// the angle, so its polygons are built unrotated, turned about its position here, and the
// enclosing box is then measured again. Needs a non-null skeleton. With no polygons the box has no
// meaning, which is why callers test for that first.
void CSkeletonInstance::UpdateBounds() {
  skeleton->UpdateWorldTransform();
  bounds->Update(*skeleton, true);
  bool first = true;
  for (auto& poly : bounds->polygons)
    for (size_t i = 0; i + 1 < poly.size(); i += 2) {
      // The turn is written into the polygons themselves, so it must follow a fresh
      // bounds->Update; turning the same points twice would double the angle.
      Rotate(angle, skeleton->x, skeleton->y, &poly[i], &poly[i + 1]);
      // The first point seeds the box and replaces the unrotated extent, which could otherwise be
      // larger than the turned one.
      if (first) {
        bounds->min_x = bounds->max_x = poly[i];
        bounds->min_y = bounds->max_y = poly[i + 1];
        first = false;
      }
      bounds->min_x = std::min(bounds->min_x, poly[i]), bounds->max_x = std::max(bounds->max_x, poly[i]);
      bounds->min_y = std::min(bounds->min_y, poly[i + 1]), bounds->max_y = std::max(bounds->max_y, poly[i + 1]);
    }
}

// Tells whether Update would have to pose again. Position, scale and angle are compared exactly,
// the frame with a tolerance of 0.00001, and the dirty flag forces a yes.
bool CSkeletonInstance::PoseDiffers(float frame, float x, float y, float xscale, float yscale, float angle_deg) const {
  if (!skeleton) return false;
  const bool frame_changed = std::fabs(static_cast<double>(lastFrame - frame)) > 1e-5;
  return frame_changed || dirty || skeleton->x != x || skeleton->y != y || skeleton->scale_x != xscale ||
         skeleton->scale_y != yscale || angle != angle_deg;
}

// Moves the tracks from the last frame to the given one, applies them, and refreshes the bounds.
// The result says whether the pose changed now or in an earlier call that nobody consumed; with
// consume set, that pending mark is cleared after being read.
bool CSkeletonInstance::Update(float frame, float x, float y, float xscale, float yscale, float angle_deg,
                               ZTInstance* owner_instance, CSpriteZT* sprite, bool consume) {
  if (!skeleton) return false;
  const bool frame_changed = std::fabs(static_cast<double>(lastFrame - frame)) > 1e-5;
  bool changed = false;
  const bool same = !PoseDiffers(frame, x, y, xscale, yscale, angle_deg);
  // With an unchanged pose and no owner there is nothing to do. An owner still needs its handler
  // run, and the handler may move bones, so that case goes on to the bounds.
  if (same && !owner_instance) {
    const bool was = updated;
    if (consume) updated = false;
    return was;
  }
  if (!same) {
    if (!sprite && owner_instance) sprite = sprite_;
    const float length = GetTrackFrames(sprite, 0);
    if (length == 0 && dirty) {
      // A track of length 0 has no frames to step through, so time is pushed on by one second
      // instead of by a frame difference.
      state->Update(1.0f);
    } else if (frame_changed && frame != lastFrame) {
      int32_t dir = 0;
      // A step shorter than half the animation shows the direction of play. A longer one is more
      // likely a wrap past the end or a jump, and leaves the direction at 0, so the step after it
      // is taken as a plain difference.
      if (0.5f * length > std::fabs(frame - lastFrame)) dir = frame > lastFrame ? 1 : -1;
      float delta;
      // Undoes the wrap of a looping image index. With a length of 30, playing forwards from 28 to
      // 2 is a step of 2 + 30 - 28 = 4; playing backwards from 2 to 28 is 28 - 32 = -4.
      if (direction > 0 && lastFrame > frame) delta = frame + length - lastFrame;
      else if (direction < 0 && frame > lastFrame) delta = frame - (lastFrame + length);
      else delta = frame - lastFrame;
      const float seconds = delta * (1.0f / Fps(sprite));
      if (seconds >= 0) {
        state->Update(seconds);
      } else {
        // Playing backwards is done by hand: the track times are moved here, and the state is then
        // updated by 0 only to take them in.
        for (size_t t = 0; t < state->track_count(); ++t) {
          TrackEntry* e = state->GetCurrent(static_cast<int32_t>(t));
          if (!e) continue;
          e->track_time += seconds;
          std::vector<TrackEntry*> chain;
          // Collects the entries still being mixed out, newest first, so that the loop below can
          // start from the oldest.
          for (TrackEntry* f = e; f->mixing_from; f = f->mixing_from.get()) chain.push_back(f);
          for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            TrackEntry& from = *(*it)->mixing_from;
            // A fading entry stops at time 0, but its mix time grows by the size of the step, so a
            // crossfade completes when playing backwards as well.
            from.track_time = std::max(0.0f, from.time_scale * seconds + from.track_time);
            (*it)->mix_time += std::fabs(seconds);
          }
          if (e->track_time < 0) {
            const float d = e->animation ? e->animation->duration : 0.0f;
            // A loop re-enters from its end: with a duration of 2, a time of -0.5 becomes 1.5. An
            // animation that does not loop stops at 0.
            e->track_time = e->loop && d > 0 ? d - std::fmod(-e->track_time, d) : 0.0f;
            e->last_track_time = -1;
          }
        }
        state->Update(0);
      }
      // Folded into the length to match the wrap test above: frame 32 of 30 is stored as 2. A
      // length of 0 stores 0, which also keeps fmod from dividing by zero.
      lastFrame = length > 0 ? std::fmod(frame, length) : 0.0f;
      direction = dir;
    }
    state->Apply(*skeleton);
    // Set before the bounds are refreshed, since both the world transforms and the centre of
    // rotation depend on them.
    skeleton->x = x, skeleton->y = y, skeleton->scale_x = xscale, skeleton->scale_y = yscale;
    angle = angle_deg;
    dirty = false;
    changed = true;
  }
  if (owner_instance)
    if (const SkeletonOwnerEventRunner run = GetSpritesWorld().owner_event_runner) {
      // The handler runs after the animation has been applied and before the bounds are computed,
      // so bone changes it makes override the animation and still count for drawing and collision.
      run(owner_instance, SkeletonOwnerEvent::AnimationUpdate);
    }
  UpdateBounds();
  const bool was = updated;
  if (changed) updated = true;
  const bool result = changed || was;
  if (consume) updated = false;
  return result;
}

// The result is true only when a mix into the new animation has begun on track 0. False covers
// both an immediate start and a failure, and is what other tracks return in any case.
bool CSkeletonInstance::SetAnimation(const char* name, int32_t track, bool loop,
                                     std::optional<float> owner_image_speed) {
  if (!skeletonData) return false;
  const skeleton::Animation* animation = nullptr;
  // Only track 0 accepts a null name, as the first animation; on other tracks a null name finds
  // nothing and returns false.
  if (!name && track == 0) {
    if (skeletonData->animations.empty()) return false;
    animation = &skeletonData->animations[0];
  } else if (name) {
    animation = skeletonData->FindAnimation(name);
  }
  if (!animation || track < 0) return false;
  // With no mix defined between the two, the track is emptied first, so the new animation starts
  // from an empty entry and not from the old one.
  if (TrackEntry* current = state->GetCurrent(track);
      current && current->animation && stateData->GetMix(current->animation, animation) == 0) {
    state->SetEmptyAnimation(track, 0);
    // At image speed 0 no frame step would follow to carry out the change, so time is moved on by
    // a tiny amount here. An optional without a value does not compare equal to 0 and skips this.
    if (owner_image_speed == 0.0f) state->Update(0.001f);
  }
  TrackEntry* entry = state->SetAnimation(track, animation, loop);
  if (track != 0) return false;
  // An immediate start counts frames from 0 again. During a mix the last frame is kept, so the
  // next Update steps on from where the old animation was.
  if (entry->mix_duration == 0) {
    lastFrame = 0;
    dirty = true;
  }
  currentAnimation = animation;
  return entry->mix_duration != 0;
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
  if (!state) return "";
  const TrackEntry* e = state->GetCurrent(track);
  return e && e->animation ? e->animation->name : "";
}

void CSkeletonInstance::ClearTrack(int32_t track) {
  if (state) state->ClearTrack(track);
}

bool CSkeletonInstance::IsLooping(int32_t track) const {
  const TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
  return e && e->loop;
}

bool CSkeletonInstance::IsFinished(int32_t track) const {
  const TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
  // A looping track is never finished; one that does not loop is finished as soon as its time
  // reaches the duration exactly.
  return e && !e->loop && e->animation && e->track_time >= e->animation->duration;
}

// The length of the track's animation in image frames, with the fraction kept: 2 seconds at 30
// frames per second give 60. The sprite passed decides the rate, so it must be the same one that
// Update works with.
float CSkeletonInstance::GetTrackFrames(const CSpriteZT* sprite, int32_t track) const {
  const TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
  if (!e || !e->animation) return 0;
  return e->animation->duration / (1.0f / Fps(sprite));
}

float CSkeletonInstance::GetFrame(int32_t track) const {
  // Uses the whole-number target rate and not the sprite's speed, as SetFrame does, so the two
  // convert back and forth alike.
  const int32_t fps = static_cast<int32_t>(std::trunc(TargetFps()));
  const TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
  if (fps <= 0 || !e || !e->animation) return 0;
  const float length = static_cast<float>(fps) * e->animation->duration;
  if (length == 0) return 0;  // a zero-length animation stays at frame 0
  // The inner fmod leaves a value between -length and length, and adding the length before the
  // outer one makes negatives positive: with a length of 60, -5 becomes 55 and 150 becomes 30.
  return std::fmod(std::fmod(e->track_time * static_cast<float>(fps), length) + length, length);
}

void CSkeletonInstance::SetFrame(int32_t track, float frame) {
  const int32_t fps = static_cast<int32_t>(std::trunc(TargetFps()));
  TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
  if (fps <= 0 || !e || !e->animation) return;
  const float length = static_cast<float>(fps) * e->animation->duration;
  // The reverse of GetFrame: the frame is wrapped into the animation and then divided by the rate.
  // Frame 90 of a 60-frame animation at 60 frames per second sets the time to 0.5.
  e->track_time = length == 0 ? 0.0f : std::fmod(std::fmod(frame, length) + length, length) / static_cast<float>(fps);
  // The track time changed behind Update's back; without the flag, a call with the same frame and
  // position would return early and keep the old pose.
  dirty = true;
}

void CSkeletonInstance::SetMix(const std::string& from, const std::string& to, float duration) {
  if (stateData) stateData->SetMix(from, to, duration);
}

double CSkeletonInstance::GetAnimationDuration(const std::string& name) const {
  const skeleton::Animation* a = skeletonData ? skeletonData->FindAnimation(name) : nullptr;
  if (!a) {
    Log().Log(log::Level::Warning, "Could not find animation \"{}\"\n", name);
    return 0;
  }
  return a->duration;
}

int32_t CSkeletonInstance::GetAnimationFrames(const std::string& name) const {
  const skeleton::Animation* a = skeletonData ? skeletonData->FindAnimation(name) : nullptr;
  if (!a) {
    Log().Log(log::Level::Warning, "Could not find animation \"{}\"\n", name);
    return 0;
  }
  // Adding 0.5 before the truncation rounds to the nearest frame: 0.51 seconds at 60 is 30.6 and
  // gives 31.
  return static_cast<int32_t>(std::trunc(static_cast<float>(std::trunc(TargetFps())) * a->duration + 0.5f));
}

// Failures give an empty list and a warning that names the step that failed: no such animation, no
// timelines, no event timeline, or no event of that name.
std::vector<float> CSkeletonInstance::GetEventFrames(const std::string& animation, const std::string& event) const {
  const skeleton::Animation* a = skeletonData ? skeletonData->FindAnimation(animation) : nullptr;
  if (!a) {
    Log().Log(log::Level::Warning, "Could not find animation \"{}\"\n", animation);
    return {};
  }
  if (a->timelines.empty()) {
    Log().Log(log::Level::Warning, "Animation \"{}\" has no timelines\n", animation);
    return {};
  }
  const std::vector<skeleton::Event>* events = skeleton::FindEventTimeline(*a);
  if (!events) {
    Log().Log(log::Level::Warning, "Could not find any events in animation \"{}\"\n", animation);
    return {};
  }
  std::vector<float> frames;
  const float rate = static_cast<float>(TargetFps());
  // An event keyed several times gives one entry per key, in timeline order; at a rate of 60 a key
  // at 0.5 seconds becomes frame 30.
  for (const skeleton::Event& e : *events)
    if (e.data->name == event) frames.push_back(e.time * rate);
  if (frames.empty())
    Log().Log(log::Level::Warning, "Could not find event with name \"{}\" in animation \"{}\"\n", event, animation);
  return frames;
}

void CSkeletonInstance::SetSkinByName(const char* name) {
  if (!skeleton) return;
  std::string wanted;
  if (name) wanted = name;
  else if (skeletonData->default_skin) wanted = skeletonData->default_skin->name;
  else return;
  // Choosing the skin already in use leaves the slots alone, so attachments set by hand survive.
  if (skeleton->skin && skeleton->skin->name == wanted) return;
  // The slots are reset only after the skin was found; an unknown name changes nothing.
  if (skeleton->SetSkinByName(wanted)) skeleton->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const {
  return skeleton && skeleton->skin ? skeleton->skin->name : "";
}

// Sets the three colour channels, with red in the low byte, and leaves the slot's alpha to
// SetSlotAlpha.
void CSkeletonInstance::SetSlotColour(const std::string& slot_name, uint32_t colour) {
  skeleton::Slot* slot = skeleton ? skeleton->FindSlot(slot_name) : nullptr;
  if (!slot) return;
  slot->colour.r = static_cast<float>(colour & 0xFF) / 255.0f;
  slot->colour.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  slot->colour.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

void CSkeletonInstance::SetSlotAlpha(const std::string& slot_name, float alpha) {
  if (skeleton::Slot* slot = skeleton ? skeleton->FindSlot(slot_name) : nullptr)
    slot->colour.a = std::clamp(alpha, 0.0f, 1.0f);
}

// The top byte is fixed at 0xFF and does not carry the slot's alpha, so a pure red slot gives
// 0xFF0000FF as a signed number.
int32_t CSkeletonInstance::GetSlotColour(const std::string& slot_name) const {
  const skeleton::Slot* slot = skeleton ? skeleton->FindSlot(slot_name) : nullptr;
  if (!slot) return -1;
  auto byte = [](float c) {
    // Clamped before the cast, because slot colours can lie outside 0 to 1; 0.5 gives 127.
    return std::min<uint32_t>(255, static_cast<uint32_t>(std::trunc(std::clamp(c, 0.0f, 1.0f) * 255.0f)));
  };
  return static_cast<int32_t>(0xFF000000u | byte(slot->colour.b) << 16 | byte(slot->colour.g) << 8 |
                              byte(slot->colour.r));
}

float CSkeletonInstance::GetSlotAlpha(const std::string& slot_name) const {
  const skeleton::Slot* slot = skeleton ? skeleton->FindSlot(slot_name) : nullptr;
  return slot ? slot->colour.a : 1.0f;
}

std::string CSkeletonInstance::GetAttachment(const std::string& slot_name) const {
  const skeleton::Slot* slot = skeleton ? skeleton->FindSlot(slot_name) : nullptr;
  return slot && slot->attachment ? slot->attachment->name : "";
}

void CSkeletonInstance::SetAttachment(const std::string& slot_name, const char* name, bool custom_only) {
  // A null name means "clear the slot", and a std::string must not be built from null, so the
  // messages and lookups use this copy.
  const std::string shown = name ? name : "";
  if (!skeleton) {
    Log().Log(log::Level::Verbose, "Skeleton instance invalid - attempting to set attachment \"{}\" on slot \"{}\"\n",
              shown, slot_name);
    return;
  }
  if (!skeleton->skin) {
    Log().Log(log::Level::Verbose,
              "Skeleton instance has no skin set so cannot set attachment \"{}\" on slot \"{}\"\n", shown, slot_name);
    return;
  }
  skeleton::Slot* slot = skeleton->FindSlot(slot_name);
  if (!slot) return;
  if (!name) {
    slot->SetAttachment(nullptr);
    return;
  }
  const int index = slot->data->index;
  // The search goes from the skeleton's own skin to the other skins in data order and last to the
  // custom attachments; the first match wins. With custom_only the skins are passed over, so a
  // custom attachment is found even if a skin has one of the same name.
  if (!custom_only) {
    if (skeleton::Attachment* a = skeleton->skin->Get(index, shown)) {
      slot->SetAttachment(a);
      return;
    }
    for (const auto& other : skeletonData->skins)
      if (skeleton::Attachment* a = other->Get(index, shown)) {
        slot->SetAttachment(a);
        return;
      }
  }
  // Custom attachments are matched by name alone, not by slot. The slot receives a bare pointer
  // while the instance keeps ownership. If nothing matches, the slot stays as it was.
  if (const int k = FindCustom(shown); k >= 0) slot->SetAttachment(customAttachments[static_cast<size_t>(k)].get());
}

bool CSkeletonInstance::FindAttachment(const std::string& slot_name, const std::string& name, bool custom_only) const {
  if (!custom_only && skeletonData) {
    const int index = skeletonData->FindSlot(slot_name);
    for (const auto& s : skeletonData->skins)
      if (s->Get(index, name)) return true;
  }
  return FindCustom(name) >= 0;
}

bool CSkeletonInstance::GetBoundsExtent(float* min_x, float* min_y, float* max_x, float* max_y) {
  if (!skeleton) return false;
  // Refreshed first, because bones or attachments may have changed since the last Update. The
  // outputs are written only when there is at least one polygon.
  UpdateBounds();
  if (bounds->polygons.empty()) return false;
  *min_x = bounds->min_x, *min_y = bounds->min_y, *max_x = bounds->max_x, *max_y = bounds->max_y;
  return true;
}

int32_t CSkeletonInstance::GetBoundsCount() {
  if (!skeleton) return 0;
  UpdateBounds();
  return static_cast<int32_t>(bounds->polygons.size());
}

bool CSkeletonInstance::GetBoundsPolygon(int32_t index, std::string* name, std::vector<float>* vertices) {
  if (!skeleton) return false;
  UpdateBounds();
  // The index refers to the polygons of the present pose, so it is checked after the refresh,
  // which can change their number.
  if (index < 0 || static_cast<size_t>(index) >= bounds->polygons.size()) return false;
  *name = bounds->boxes[static_cast<size_t>(index)]->name;
  *vertices = bounds->polygons[static_cast<size_t>(index)];
  return true;
}

bool CSkeletonInstance::GetCollisionBox(float frame, float x, float y, float xscale, float yscale, float angle_deg,
                                        int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  if (!skeleton) return false;
  // The pose asked for stays on the instance afterwards. No owner is passed, so no
  // animation-update handler runs, and the updated flag is left for others.
  Update(frame, x, y, xscale, yscale, angle_deg, nullptr, sprite_, false);
  // Past this point the extent is valid, and half a unit is added before truncation: 10.4 becomes
  // 10 and 10.5 becomes 11.
  if (bounds->polygons.empty()) return false;
  *left = ScanBound(bounds->min_x + 0.5f);
  *top = ScanBound(bounds->min_y + 0.5f);
  *right = ScanBound(bounds->max_x + 0.5f);
  *bottom = ScanBound(bounds->max_y + 0.5f);
  return true;
}

bool CSkeletonInstance::CollidePoint(const float pose[6], float px, float py) {
  if (!skeleton) return false;
  // Posing refreshes the polygons that the test reads, so it has to come first, as it does in the
  // other collision tests.
  Pose(pose);
  return bounds->ContainsPoint(px, py) != nullptr;
}

bool CSkeletonInstance::CollideLine(const float pose[6], float x1, float y1, float x2, float y2) {
  if (!skeleton) return false;
  Pose(pose);
  return bounds->IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollideRectangle(const float pose[6], float x1, float y1, float x2, float y2) {
  if (!skeleton) return false;
  Pose(pose);
  // The diagonal comes first, then the four sides. A polygon edge that passes through the
  // rectangle crosses at least one side, and the diagonal often settles a hit sooner.
  const float segments[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
  for (const auto& s : segments)
    if (bounds->IntersectsSegment(s[0], s[1], s[2], s[3])) return true;
  // A rectangle wholly inside a bounding polygon crosses no edge but still collides, and so does a polygon
  // wholly inside the rectangle.
  if (bounds->ContainsPoint(x1, y1)) return true;
  // The corners may arrive in either order, so they are sorted. With no edge crossing left, a
  // polygon is wholly inside or wholly outside, and testing its first point is enough.
  const float lx = std::min(x1, x2), hx = std::max(x1, x2), ly = std::min(y1, y2), hy = std::max(y1, y2);
  for (const auto& poly : bounds->polygons)
    if (poly.size() >= 2 && poly[0] >= lx && poly[0] <= hx && poly[1] >= ly && poly[1] <= hy) return true;
  return false;
}

bool CSkeletonInstance::CollideSkeleton(const float pose[6], CSkeletonInstance& other, const float other_pose[6]) {
  if (!skeleton || !other.skeleton) return false;
  Pose(pose);
  other.Pose(other_pose);
  for (const auto& poly : other.bounds->polygons) {
    // Fewer than two points make no edge.
    if (poly.size() < 4) continue;
    const size_t n = poly.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      if (bounds->IntersectsSegment(poly[2 * i], poly[2 * i + 1], poly[2 * j], poly[2 * j + 1])) return true;
    }
  }
  // One polygon wholly inside the other crosses no edge but collides.
  for (const auto& poly : other.bounds->polygons)
    if (poly.size() >= 2 && bounds->ContainsPoint(poly[0], poly[1])) return true;
  // Containment is tested both ways round, since either skeleton can be the inner one; one point
  // per polygon suffices once no edges cross.
  for (const auto& poly : bounds->polygons)
    if (poly.size() >= 2 && other.bounds->ContainsPoint(poly[0], poly[1])) return true;
  return false;
}

// Walks the whole-number points in the overlap of the two boxes and reports a hit at the first one
// that lies in the ellipse and in a bounding polygon. The cost grows with the overlap's area.
bool CSkeletonInstance::CollideEllipse(const float pose[6], float x1, float y1, float x2, float y2) {
  if (!skeleton) return false;
  Pose(pose);
  if (bounds->polygons.empty()) return false;
  const float min_x = bounds->min_x, min_y = bounds->min_y, max_x = bounds->max_x, max_y = bounds->max_y;
  // Held in 64 bits because the difference of two saturated bounds, as in i - bx below, does not
  // fit in 32.
  const int64_t i0 = ScanBound(std::max(min_x, x1)), i1 = ScanBound(std::min(max_x, x2));
  const int64_t j0 = ScanBound(std::max(min_y, y1)), j1 = ScanBound(std::min(max_y, y2));
  // The centre and the half axes. For a box from (0, 0) to (10, 6) they are (5, 3), 5 and 3, so
  // the point (10, 3) scores exactly 1 and still counts as inside.
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, a = (x2 - x1) / 2, b = (y2 - y1) / 2;
  const float x = pose[1], y = pose[2], xs = pose[3], ys = pose[4], ang = pose[5];
  const float w = max_x - min_x, h = max_y - min_y;
  const bool plain = xs == 1 && ys == 1 && std::fabs(ang) < 0.0001f;
  const double theta = -static_cast<double>(ang) * std::numbers::pi / 180.0;
  const float s = static_cast<float>(std::sin(theta)), c = static_cast<float>(std::cos(theta));
  // The top left corner of the bounds in whole units: with the skeleton at x this is min_x - 0.5
  // truncated, so a min_x of 10 gives 9.
  const int64_t bx = ScanBound(x - (skeleton->x - min_x) - 0.5f);
  const int64_t by = ScanBound(y - (skeleton->y - min_y) - 0.5f);
  for (int64_t i = i0; i <= i1; ++i)
    for (int64_t j = j0; j <= j1; ++j) {
      const float ex = (static_cast<float>(i) - cx) / a, ey = (static_cast<float>(j) - cy) / b;
      if (ex * ex + ey * ey > 1) continue;
      if (plain) {
        const auto u = static_cast<float>(i - bx), v = static_cast<float>(j - by);
        if (u < 0 || u >= w || v < 0 || v >= h) continue;
      } else {
        const float dx = static_cast<float>(i) - x, dy = static_cast<float>(j) - y;
        // Turns the point back by the angle and divides by the scale, then measures it from the
        // corner of the bounds, so that the same width and height test applies as in the plain
        // case.
        const auto u = static_cast<float>(std::floor((s * dy + c * dx) / xs + (skeleton->x - min_x)));
        const auto v = static_cast<float>(std::floor((c * dy - s * dx) / ys + (skeleton->y - min_y)));
        if (u < 0 || u >= w || v < 0 || v >= h) continue;
      }
      if (bounds->ContainsPoint(static_cast<float>(i), static_cast<float>(j))) return true;
    }
  return false;
}

// Tests whole-number points in the overlap of the skeleton's bounds and the other sprite's box.
// Each is carried back into the other sprite's image and looked up in its mask, and only points
// solid there go on to the polygon test.
bool CSkeletonInstance::CollideSpriteMask(const float pose[6], const CSpriteZT* other, const float box[4],
                                          float other_frame, float ox, float oy, float oxs, float oys, float oang) {
  if (!skeleton) return false;
  Pose(pose);
  if (!other || other->frameCount <= 0) return false;
  const int64_t i0 = ScanBound(std::max(bounds->min_x, box[0])), i1 = ScanBound(std::min(bounds->max_x, box[2]));
  const int64_t j0 = ScanBound(std::max(bounds->min_y, box[1])), j1 = ScanBound(std::min(bounds->max_y, box[3]));
  const double theta = -static_cast<double>(oang) * std::numbers::pi / 180.0;
  const float s = static_cast<float>(std::sin(theta)), c = static_cast<float>(std::cos(theta));
  const MaskView mask = other->GetMaskData(static_cast<int32_t>(other_frame));
  for (int64_t i = i0; i <= i1; ++i)
    for (int64_t j = j0; j <= j1; ++j) {
      const float dx = static_cast<float>(i) - ox, dy = static_cast<float>(j) - oy;
      // Offset, inverse turn, inverse scale, then the origin: unrotated at scale 2, with ox 100
      // and an origin of 16, the point 110 falls on column 10 / 2 + 16 = 21.
      const float fx = (s * dy + c * dx) / oxs + static_cast<float>(other->xOrig);
      const float fy = (c * dy - s * dx) / oys + static_cast<float>(other->yOrig);
      // Written as a negated range so that NaN, which a scale of 0 can produce, is rejected as
      // well. It must precede the casts below, which are undefined for values too large for an
      // integer.
      if (!(fx > -1 && fx < static_cast<float>(other->width)) || !(fy > -1 && fy < static_cast<float>(other->height)))
        continue;
      const auto mx = static_cast<int32_t>(fx), my = static_cast<int32_t>(fy);
      if (mx < 0 || my < 0 || mx >= other->width || my >= other->height) continue;
      // Without mask data the whole image rectangle counts as solid.
      if (mask.data && !CSpriteZT::TestMaskBit(mx, my, mask)) continue;
      if (bounds->ContainsPoint(static_cast<float>(i), static_cast<float>(j))) return true;
    }
  return false;
}

// The position as a share of the track in whole frames, from 0 to 1: at frame 30.7 of 120 the
// result is 0.25. A track without an animation, or shorter than one frame, gives 0.
double SkeletonTrackPosition(const CSkeletonInstance& s, int32_t track) {
  const int32_t n = static_cast<int32_t>(std::trunc(s.GetTrackFrames(nullptr, track)));
  if (n == 0) return 0;
  const double p = std::trunc(static_cast<double>(s.GetFrame(track))) / n;
  return std::clamp(p, 0.0, 1.0);
}

void SetSkeletonTrackPosition(CSkeletonInstance& s, int32_t track, double position) {
  const int32_t n = static_cast<int32_t>(std::trunc(s.GetTrackFrames(nullptr, track)));
  if (n == 0) return;
  // Only the fraction counts, so positions wrap: 1.25 is read as 0.25, -0.25 as 0.75, and 1.0 goes
  // back to the start.
  double f = position - std::trunc(position);
  if (f < 0) f += 1;
  const double scaled = static_cast<double>(n) * f;
  // NaN and infinite positions arrive here as NaN, whose conversion to an integer is undefined, so
  // they select frame 0.
  int32_t k = std::isnan(scaled) ? 0 : static_cast<int32_t>(std::trunc(scaled));
  // A tiny negative position can round up to a fraction of 1, which would give frame n; the limit
  // keeps it on the last frame.
  k = std::clamp(k, 0, n - 1);
  s.SetFrame(track, static_cast<float>(k));
}

}  // namespace zt
