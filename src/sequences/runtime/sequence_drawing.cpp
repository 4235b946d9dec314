// The sequence drawers: the walk that pairs tracks with their evaluation nodes, one drawer per track kind,
// the clip levels of the stencil buffer and the text drawing, all through the backend's calls.
#include "sequences/runtime/sequence_drawing.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "core/gc_heap.h"
#include "fonts/fonts.h"
#include "fonts/text.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "particles/particles.h"
#include "sequences/model/keyframes.h"
#include "sequences/model/track_keys.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_element_reads.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/runtime/track_appliers.h"
#include "sequences/sequence_world.h"
#include "sprites/sprites.h"

namespace zt {

// ---- The default backend: the systems themselves

Matrix44 SequenceDrawBackend::GetWorld() {
  Matrix44 world;
  GetMatrix(kMatrixWorld, &world);
  return world;
}
void SequenceDrawBackend::SetWorld(const Matrix44& world) { SetMatrix(kMatrixWorld, &world); }
int32_t SequenceDrawBackend::GetStencilRef() { return GetGPUState().stencil_ref; }
bool SequenceDrawBackend::GetStencilEnable() { return GetGPUState().stencil_enable; }
int32_t SequenceDrawBackend::GetStencilFunc() { return GetGPUState().stencil_func; }
int32_t SequenceDrawBackend::GetStencilPass() { return GetGPUState().stencil_pass; }
uint32_t SequenceDrawBackend::GetColourWriteMask() { return GetGPUState().colour_write_mask; }
bool SequenceDrawBackend::GetZWriteEnable() { return GetGPUState().z_write_enable; }
bool SequenceDrawBackend::GetAlphaTestEnable() { return GetGPUState().alpha_test_enable; }
int32_t SequenceDrawBackend::GetAlphaTestRef() { return GetGPUState().alpha_test_ref; }
int32_t SequenceDrawBackend::GetAlphaTestFunc() { return GetGPUState().alpha_test_func; }
void SequenceDrawBackend::SetStencilRef(int32_t ref) { zt::SetStencilRef(ref); }
void SequenceDrawBackend::SetStencilEnable(bool on) { zt::SetStencilEnable(on); }
void SequenceDrawBackend::SetStencilFunc(int32_t compare) { zt::SetStencilFunc(compare); }
void SequenceDrawBackend::SetStencilPass(int32_t op) { zt::SetStencilPass(op); }
void SequenceDrawBackend::SetColourWriteEnable(uint32_t mask) { zt::SetColourWriteEnable(mask); }
void SequenceDrawBackend::SetZWriteEnable(bool on) { zt::SetZWriteEnable(on); }
void SequenceDrawBackend::SetAlphaTestEnable(bool on) { zt::SetAlphaTestEnable(on); }
void SequenceDrawBackend::SetAlphaTestRef(int32_t ref) { zt::SetAlphaTestRef(ref); }
void SequenceDrawBackend::SetAlphaTestFunc(int32_t compare) { zt::SetAlphaTestFunc(compare); }
uint8_t* SequenceDrawBackend::AllocVertsDefault(int32_t primitive_type, int32_t texture, int32_t count) {
  return zt::AllocVertsDefault(primitive_type, texture, count);
}
float SequenceDrawBackend::GetDrawDepth() { return zt::GetDrawDepth(); }
// A bitmap sprite under the default shader is moved by the world matrix on the CPU while the world matrix
// itself stays the identity, so the sprites of every node, and of every sequence, join one batch; the world
// matrix is back as it was afterwards.
void SequenceDrawBackend::DrawSpriteExt(int32_t sprite, float frame, float x, float y, float xscale, float yscale,
                                        float angle, uint32_t colour, float alpha) {
  CSpriteZT* found = FindSprite(sprite);
  if (found == nullptr) return;
  Matrix44 world;
  GetMatrix(kMatrixWorld, &world);
  if (found->spriteType != 0 || GetUserShader() != nullptr || !IsAffineTransform(world) ||
      GetBatchVertexTransform() != nullptr) {
    found->DrawExt(frame, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
  SetBatchVertexTransform(&world);
  found->DrawExt(frame, x, y, xscale, yscale, angle, colour, alpha);
  SetBatchVertexTransform(nullptr);
  SetMatrix(kMatrixWorld, &world);
}
void SequenceDrawBackend::DrawSpriteSimple(int32_t sprite, float x, float y, float frame) {
  if (CSpriteZT* found = FindSprite(sprite)) found->DrawSimple(x, y, frame);
}
bool SequenceDrawBackend::HasDrawEvent(CInstance* instance) {
  return instance->object() != nullptr && instance->object()->HasEvent(kEventDraw, 0, true);
}
void SequenceDrawBackend::PerformDrawEvent(CInstance* instance) {
  struct CurrentSkeleton {
    CSkeletonInstance* previous;
    ~CurrentSkeleton() { SetCurrentSkeletonInstance(previous); }
  } current{SetCurrentSkeletonInstance(instance->GetSpriteComponent()->GetSkeleton())};
  instance->PerformEvent(kEventDraw, 0, nullptr);
}
int32_t SequenceDrawBackend::GetCurrentFont() { return zt::GetCurrentFont(); }
void SequenceDrawBackend::SetCurrentFont(int32_t font) {
  zt::SetCurrentFont(font);
  SelectDrawFont();
}
uint32_t SequenceDrawBackend::GetDrawColourAlpha() { return zt::GetDrawColourAlpha(); }
void SequenceDrawBackend::SetDrawColour(uint32_t colour) { zt::SetDrawColour(colour); }
float SequenceDrawBackend::GetDrawAlpha() { return zt::GetDrawAlpha(); }
void SequenceDrawBackend::SetDrawAlpha(float alpha) { zt::SetDrawAlpha(alpha); }
void SequenceDrawBackend::LayoutText(const char* text, TextLineList& lines, int32_t frame_width, int32_t frame_height,
                                     int32_t alignment, bool wrap, int32_t wrap_mode, float char_spacing,
                                     float line_spacing, float paragraph_spacing, float* width, float* height) {
  if (SelectDrawFont() == nullptr) {
    *width = *height = 0;
    return;
  }
  LayoutTextFrame(text, lines, frame_width, frame_height, alignment, wrap, wrap_mode, char_spacing, line_spacing,
                  paragraph_spacing, width, height);
}
void SequenceDrawBackend::DrawTextLines(const TextLineList& lines, float char_spacing,
                                        const FontEffectParams* effects) {
  zt::DrawTextLines(0, 0, &lines, char_spacing, effects, false);
}
bool SequenceDrawBackend::ParticleSystemExists(int32_t id) { return zt::ParticleSystemExists(id); }
void SequenceDrawBackend::DrawParticleSystem(int32_t id, uint32_t colour, float alpha) {
  DrawParticleSystemInColour(id, colour, alpha);
}

SequenceDrawBackend& GetSequenceDrawBackend() {
  SequenceWorld& world = GetSequenceWorld();
  if (world.draw_backend == nullptr) world.draw_backend = std::make_unique<SequenceDrawBackend>();
  return *world.draw_backend;
}

void SetSequenceDrawBackendForTest(std::unique_ptr<SequenceDrawBackend> backend) {
  GetSequenceWorld().draw_backend = std::move(backend);
}

// ---- Clip levels

ClipStencilState ClipStencilState::Capture(SequenceDrawBackend& b) {
  return ClipStencilState{b.GetStencilRef(),     b.GetStencilEnable(),   b.GetStencilFunc(),
                          b.GetStencilPass(),    b.GetColourWriteMask(), b.GetZWriteEnable(),
                          b.GetAlphaTestEnable(), b.GetAlphaTestRef(),    b.GetAlphaTestFunc()};
}

void ClipStencilState::Apply(SequenceDrawBackend& b) const {
  b.SetStencilRef(stencil_ref);
  b.SetStencilEnable(stencil_enable);
  b.SetStencilFunc(stencil_func);
  b.SetStencilPass(stencil_pass);
  b.SetColourWriteEnable(colour_write_mask);
  b.SetZWriteEnable(z_write_enable);
  b.SetAlphaTestEnable(alpha_test_enable);
  b.SetAlphaTestRef(alpha_test_ref);
  b.SetAlphaTestFunc(alpha_test_func);
}

// The mask pass writes the level's depth into the stencil wherever the mask has any alpha; a game that alpha
// tests already keeps its own test.
ClipStencilState ClipStencilQueue::MaskPass(int32_t depth) const {
  ClipStencilState record{.stencil_ref = depth,
                          .stencil_enable = true,
                          .stencil_func = kCmpFuncGreater,
                          .stencil_pass = kStencilOpReplace,
                          .colour_write_mask = 0,
                          .z_write_enable = false,
                          .alpha_test_enable = true,
                          .alpha_test_ref = 0,
                          .alpha_test_func = kCmpFuncGreater};
  if (saved_.alpha_test_enable) {
    record.alpha_test_ref = saved_.alpha_test_ref;
    record.alpha_test_func = saved_.alpha_test_func;
  }
  return record;
}

int32_t ClipStencilQueue::Open(SequenceDrawBackend& b, std::function<void()> draw_mask) {
  if (records_.empty()) saved_ = ClipStencilState::Capture(b);
  const int32_t d = depth() + 1;
  records_.push_back(MaskPass(d));
  masks_.push_back(std::move(draw_mask));
  ApplyNewest(b);
  return d;
}

// The outermost subject draws where the stencil reached its level; an inner one only counts its pixels, which
// stay inside the outer mask.
void ClipStencilQueue::SubjectPass(SequenceDrawBackend& b) {
  ClipStencilState& r = records_.back();
  const bool outermost = depth() < 2;
  r.stencil_pass = kStencilOpIncr;
  r.stencil_func = outermost ? kCmpFuncLessEqual : kCmpFuncEqual;
  r.colour_write_mask = outermost ? saved_.colour_write_mask : 0;
  r.z_write_enable = outermost && saved_.z_write_enable;
  if (!saved_.alpha_test_enable) {
    r.alpha_test_enable = false;
    r.alpha_test_ref = saved_.alpha_test_ref;
    r.alpha_test_func = saved_.alpha_test_func;
  }
  ApplyNewest(b);
}

void ClipStencilQueue::ClearPass(SequenceDrawBackend& b) {
  ClipStencilState& r = records_.back();
  if (!saved_.alpha_test_enable) {
    r.alpha_test_enable = true;
    r.alpha_test_ref = 0;
    r.alpha_test_func = kCmpFuncGreater;
  }
  // Every value this level left under its mask goes back to 0: the reference itself, and above it where the
  // subject pass counted up. Clearing the reference alone would leave the subject's footprint for a later
  // clip level at the same depth to take for its own mask.
  r.stencil_pass = kStencilOpZero;
  r.stencil_func = kCmpFuncLessEqual;
  r.colour_write_mask = 0;
  r.z_write_enable = false;
  ApplyNewest(b);
}

// The clear pass reset to 0 every value of the newest level's mask that reached its depth, and with them the
// enclosing level's marks under it. Drawing the enclosing mask once more in that level's mask pass puts its
// depth back where the stencil fell below it, and only there: the rest of its mask still holds its depth or more.
void ClipStencilQueue::RemarkEnclosing(SequenceDrawBackend& b) {
  if (depth() < 2) return;
  const size_t enclosing = records_.size() - 2;
  if (!masks_[enclosing]) return;
  MaskPass(depth() - 1).Apply(b);
  masks_[enclosing]();
  ApplyNewest(b);
}

void ClipStencilQueue::Close(SequenceDrawBackend& b) {
  if (records_.empty()) return;
  records_.pop_back();
  masks_.pop_back();
  if (records_.empty()) {
    saved_.Apply(b);
  } else {
    ApplyNewest(b);
  }
}

namespace {

// A clip level open for the scope's life: it closes also when a type error passes.
class ClipLevel {
 public:
  explicit ClipLevel(SequenceDrawBackend& b, std::function<void()> draw_mask = {})
      : backend_(b), depth_(Queue().Open(b, std::move(draw_mask))) {}
  ~ClipLevel() { Queue().Close(backend_); }
  ClipLevel(const ClipLevel&) = delete;
  ClipLevel& operator=(const ClipLevel&) = delete;
  void SubjectPass() { Queue().SubjectPass(backend_); }
  void ClearPass() { Queue().ClearPass(backend_); }
  void RemarkEnclosing() { Queue().RemarkEnclosing(backend_); }
  int32_t depth() const { return depth_; }

 private:
  static ClipStencilQueue& Queue() { return GetSequenceWorld().clip_queue; }
  SequenceDrawBackend& backend_;
  int32_t depth_;
};

// Puts the world matrix back when the scope ends.
class WorldRestore {
 public:
  explicit WorldRestore(SequenceDrawBackend& b) : backend_(b), saved_(b.GetWorld()) {}
  ~WorldRestore() { backend_.SetWorld(saved_); }
  WorldRestore(const WorldRestore&) = delete;
  WorldRestore& operator=(const WorldRestore&) = delete;
  const Matrix44& saved() const { return saved_; }

 private:
  SequenceDrawBackend& backend_;
  Matrix44 saved_;
};

// What one drawing of an instance reads of its element, copied at the start.
struct DrawPass {
  SequenceDrawBackend& backend;
  CSequenceInstance* instance;
  int32_t instance_slot;
  uint32_t blend;  // 24-bit BGR
  float alpha;
  float layer_x, layer_y;
};

bool IsParameterTrack(int32_t type) {
  return type == kTrackReal || type == kTrackColour || type == kTrackBool || type == kTrackString ||
         type == kTrackAudioEffect;
}

// Whether a track has an evaluation node: parameter tracks and disabled tracks have none.
bool HasNode(const CSequenceBaseTrack* track) { return !IsParameterTrack(track->type) && track->IsEnabled(); }

int32_t HeldByte(double value) {
  if (!(value > 0)) return 0;
  return value >= 255 ? 255 : static_cast<int32_t>(value);
}

// The element's tint with its alpha as bytes, each channel times (multiply + add) of the node, truncated and
// held to 0..255: BGR in the low 24 bits, alpha in the top byte.
uint32_t NodeColour(const DrawPass& pass, const TrackEvalNode* node) {
  const int32_t bytes[4] = {static_cast<int32_t>(pass.blend & 0xFF), static_cast<int32_t>((pass.blend >> 8) & 0xFF),
                            static_cast<int32_t>((pass.blend >> 16) & 0xFF),
                            HeldByte(std::trunc(static_cast<double>(pass.alpha) * 255))};
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const double factor = static_cast<double>(node->colormultiply[i]) + node->coloradd[i];
    out |= static_cast<uint32_t>(HeldByte(std::trunc(bytes[i] * factor))) << (8 * i);
  }
  return out;
}

float AlphaOf(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

bool IsFinite(const Matrix44& m) {
  return std::all_of(m.m.begin(), m.m.end(), [](float v) { return std::isfinite(v); });
}

// The keyframe under the head, or null.
KeyframeBase* KeyframeUnderHead(CSequenceBaseTrack* track, float head, const CSequence* sequence, int32_t* index) {
  IKeyframeStore* store = track->GetKeyframeStore();
  if (store == nullptr) return nullptr;
  *index = store->GetKeyframeIndexAt(head, sequence->length);
  return *index >= 0 ? CheckedKeyframe(store, *index) : nullptr;
}

// A frame index wrapped into [0, count); a value beyond the integers gives 0.
int32_t WrapFrame(float o, int32_t count) {
  if (!(std::fabs(o) < 9.0e18f)) return 0;
  const int64_t i = static_cast<int64_t>(o);
  const int64_t r = i % count;
  return static_cast<int32_t>(r < 0 ? r + count : r);
}

void DrawSequenceTracks(const DrawPass& pass, TrackEvalNode* first_node, CSequenceBaseTrack* first_track, float head,
                        float previous_head, float direction, CSequence* sequence);

// The frame of the sprite a graphic key shows at the head.
float GraphicFrame(const CSpriteZT* sprite, const TrackEvalNode* node, IKeyframeStore* store, int32_t index,
                   const KeyframeBase* keyframe, float head, float previous_head, const CSequence* sequence) {
  const int32_t count = sprite->frameCount;
  if (count < 2) return 0;
  if (node->frameValueFlags & 0x8) {
    if (!(node->imageindex > 0)) return 0;
    return std::min(std::trunc(node->imageindex), static_cast<float>(count - 1));
  }
  const float k = keyframe->frame;
  const float e = store->GetKeyframeExtent(index, sequence->length);
  float o = std::fmin(std::fmax(head, k), k + e) - k;
  const CSequence* own = ResolveSequenceRef(sprite->sequenceId);
  const float outer_speed = sequence->playbackSpeed;
  float r;
  if (own != nullptr) {
    r = own->playbackSpeed;
    if (own->playbackSpeedType != ImageSpeedType::PerSecond) r = static_cast<float>(r * SequenceTargetFps());
    if (outer_speed != 0) r /= outer_speed;
  } else {
    r = sprite->playbackSpeed != 0 ? sprite->playbackSpeed : 1.0f;
    if (sprite->playbackSpeedType == ImageSpeedType::PerSecond && outer_speed != 0) r /= outer_speed;
  }
  o *= r;
  if ((node->frameValueFlags & 0x4) && node->imageSpeedTime >= 0) o = r * node->imageSpeedTime;
  if (own == nullptr) return static_cast<float>(WrapFrame(o, count));
  float lookup_direction = previous_head > head ? -1.0f : 1.0f;
  bool finished = false, wrapped = false;
  ApplySequencePlaybackMode(own, &o, &lookup_direction, &finished, &wrapped);
  auto* frames = TaggedCast<CSequenceSpriteFramesTrack>(own->tracks);
  IKeyframeStore* frame_store = frames != nullptr ? frames->GetKeyframeStore() : nullptr;
  if (frame_store == nullptr) return 0;
  const int32_t at = frame_store->GetKeyframeIndexAt(o, own->length);
  if (at < 0) return -1;
  KeyframeBase* frame_key = CheckedKeyframe(frame_store, at);
  if (frame_key->channels.empty()) return -1;
  return static_cast<float>(CheckedPayload<CSpriteFramesTrackKey>(frame_key->channels.front())->imageIndex);
}

void DrawGraphicTrack(const DrawPass& pass, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                      float previous_head, const CSequence* sequence) {
  int32_t index = -1;
  KeyframeBase* keyframe = KeyframeUnderHead(track, head, sequence, &index);
  if (keyframe == nullptr || keyframe->channels.empty()) return;
  const auto* key = CheckedPayload<CGraphicTrackKey>(keyframe->channels.front());
  const CSpriteZT* sprite = FindSprite(key->spriteIndex);
  if (sprite == nullptr) return;
  const float frame =
      GraphicFrame(sprite, node, track->GetKeyframeStore(), index, keyframe, head, previous_head, sequence);
  const uint32_t colour = NodeColour(pass, node);
  float x = static_cast<float>(sprite->xOrig), y = static_cast<float>(sprite->yOrig);
  float xscale = 1, yscale = 1;
  std::optional<WorldRestore> restore;
  const CNineSliceData* slices = sprite->GetNineSlice();
  if (slices != nullptr && slices->enabled) {
    const float* m = node->matrix;
    const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]), sy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    const auto unit = [](float s) { return s >= 0.999f && s <= 1.001f; };
    // The slices keep their size: the scale leaves the matrix and goes to the sprite, which stretches only
    // the middle.
    if ((!unit(sx) || !unit(sy)) && sx > 0 && sy > 0) {
      restore.emplace(pass.backend);
      Matrix44 world = restore->saved();
      world.m[0] /= sx;
      world.m[1] /= sx;
      world.m[4] /= sy;
      world.m[5] /= sy;
      pass.backend.SetWorld(world);
      x *= sx;
      y *= sy;
      xscale = sx;
      yscale = sy;
    }
  }
  pass.backend.DrawSpriteExt(key->spriteIndex, frame, x + pass.layer_x, y + pass.layer_y, xscale, yscale, 0,
                             colour & 0xFFFFFF, AlphaOf(colour));
}

void DrawSequenceTrack(const DrawPass& pass, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                       float previous_head, const CSequence* sequence) {
  int32_t index = -1;
  KeyframeBase* keyframe = KeyframeUnderHead(track, head, sequence, &index);
  if (keyframe == nullptr || keyframe->channels.empty()) return;
  const auto* key = CheckedPayload<CSequenceTrackKey>(keyframe->channels.front());
  CSequence* nested = ResolveSequenceRef(key->sequence);
  // A sequence already being drawn further up is not entered again.
  if (nested == nullptr || IsOnEvalStack(nested)) return;
  EvalStackPush keyframe_on_stack(keyframe);
  EvalStackPush payload_on_stack(key);
  EvalStackPush sequence_on_stack(nested);
  IKeyframeStore* store = track->GetKeyframeStore();
  const float t = keyframe->frame;
  float d = keyframe->length;
  if (keyframe->stretch) {
    d = (index + 1 < store->GetKeyframeCount() ? store->KeyframeAt(index + 1)->frame : sequence->length) - t;
  }
  const float f = std::trunc(head);
  if (!(t <= f && f < t + d)) return;
  float q = 1;
  if (sequence->playbackSpeed != 0) {
    q = nested->playbackSpeed;
    if (sequence->playbackSpeedType == ImageSpeedType::PerSecond) q /= sequence->playbackSpeed;
  }
  if (node->frameValueFlags & 0x4) q *= node->imagespeed;
  const auto local = [&](float at) { return (std::fmin(std::fmax(at, t), t + d - 1) - t) * q; };
  float local_head = local(head);
  const float local_previous = local(previous_head);
  float local_direction = previous_head > head ? -1.0f : 1.0f;
  bool finished = false, wrapped = false;
  ApplySequencePlaybackMode(nested, &local_head, &local_direction, &finished, &wrapped);
  DrawSequenceTracks(pass, node->firstChild, nested->tracks, local_head, local_previous, local_direction, nested);
}

// The mask and the subject of a clip mask are its first sub-tracks of those kinds, each with the node it
// was evaluated into.
void DrawClipMaskTrack(const DrawPass& pass, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                       float previous_head, float direction, CSequence* sequence) {
  CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
  TrackEvalNode *mask_node = nullptr, *subject_node = nullptr;
  TrackEvalNode* child = node->firstChild;
  for (CSequenceBaseTrack* sub = track->subTracks; sub != nullptr && child != nullptr; sub = sub->nextSibling) {
    if (!HasNode(sub)) continue;
    if (sub->type == kTrackClipMaskMask && mask == nullptr) {
      mask = sub;
      mask_node = child;
    } else if (sub->type == kTrackClipMaskSubject && subject == nullptr) {
      subject = sub;
      subject_node = child;
    }
    if (mask != nullptr && subject != nullptr) break;
    child = child->next;
  }
  if (mask == nullptr || subject == nullptr) return;
  const auto draw = [&](CSequenceBaseTrack* part, TrackEvalNode* part_node) {
    EvalStackPush on_stack(part);
    DrawSequenceTracks(pass, part_node->firstChild, part->subTracks, head, previous_head, direction, sequence);
  };
  // A clip mask inside the subject marks this mask again under the transform it was drawn with.
  const Matrix44 world = pass.backend.GetWorld();
  ClipLevel level(pass.backend, [&] {
    const Matrix44 inner_world = pass.backend.GetWorld();
    pass.backend.SetWorld(world);
    draw(mask, mask_node);
    pass.backend.SetWorld(inner_world);
  });
  draw(mask, mask_node);
  level.SubjectPass();
  draw(subject, subject_node);
  level.ClearPass();
  draw(mask, mask_node);
  level.RemarkEnclosing();
}

void DrawSequencedInstance(SequenceDrawBackend& b, CInstance* instance) {
  if (instance == nullptr || (instance->flags() & kInstanceNotLive) != 0 || !instance->IsVisible() ||
      instance->object() == nullptr) {
    return;
  }
  if (b.HasDrawEvent(instance)) {
    b.PerformDrawEvent(instance);
    return;
  }
  InstanceSpriteState* sprite = instance->GetSpriteComponent();
  const int32_t index = sprite->GetSpriteIndex();
  if (FindSprite(index) == nullptr) return;
  const float frame = sprite->PeekImageIndex();
  const uint32_t blend = sprite->GetImageBlend() & 0xFFFFFF;
  const float alpha = sprite->GetImageAlpha();
  if (instance->image_xscale() == 1 && instance->image_yscale() == 1 && instance->image_angle() == 0 &&
      blend == 0xFFFFFF && alpha == 1) {
    b.DrawSpriteSimple(index, instance->x(), instance->y(), frame);
  } else {
    b.DrawSpriteExt(index, frame, instance->x(), instance->y(), instance->image_xscale(), instance->image_yscale(),
                    instance->image_angle(), blend, alpha);
  }
}

// The instances the track drives are already placed in room space: they draw under the identity.
void DrawInstanceTrack(const DrawPass& pass, CSequenceBaseTrack* track, float head, const CSequence* sequence) {
  int32_t index = -1;
  KeyframeBase* keyframe = KeyframeUnderHead(track, head, sequence, &index);
  if (keyframe == nullptr) return;
  EvalStackPush keyframe_on_stack(keyframe);
  if (pass.instance == nullptr) return;
  WorldRestore restore(pass.backend);
  pass.backend.SetWorld(Matrix44{});
  // Draw events run scripts, which may empty the keyframe or drop it from its track.
  const ScopedValueRoot keep(MakeObjectValue(keyframe));
  for (size_t c = 0; c < keyframe->channels.size(); ++c) {
    auto* key = CheckedPayload<CInstanceTrackKey>(keyframe->channels[c]);
    EvalStackPush payload_on_stack(key);
    const InstanceRecord* record = pass.instance->instanceRecords.Get(LookupEvalPath());
    if (record != nullptr) DrawSequencedInstance(pass.backend, CInstance::Find(record->instanceId));
  }
}

void DrawParticleTrack(const DrawPass& pass, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                       const CSequence* sequence) {
  int32_t index = -1;
  KeyframeBase* keyframe = KeyframeUnderHead(track, head, sequence, &index);
  if (keyframe != nullptr && !keyframe->channels.empty()) CheckedPayload<CParticleTrackKey>(keyframe->channels.front());
  if (pass.instance_slot == -1 || pass.instance == nullptr) return;
  // The path ends with the track twice, as the applier made the record under it.
  EvalStackPush track_again(track);
  const ParticleRecord* record = pass.instance->particleRecords.Get(LookupEvalPath());
  if (record == nullptr || record->system == -1) return;
  if (!pass.backend.ParticleSystemExists(record->system)) return;
  uint32_t colour = 0;
  for (int i = 0; i < 3; ++i) {
    const int32_t c = HeldByte(std::trunc((static_cast<double>(node->colormultiply[i]) + node->coloradd[i]) * 255));
    const int32_t tint = static_cast<int32_t>((pass.blend >> (8 * i)) & 0xFF);
    colour |= static_cast<uint32_t>(((c + 1) * tint) / 256) << (8 * i);
  }
  const double alpha = (static_cast<double>(node->colormultiply[3]) + node->coloradd[3]) * pass.alpha;
  pass.backend.DrawParticleSystem(record->system, colour, alpha > 0 ? static_cast<float>(std::min(alpha, 1.0)) : 0.0f);
}

void DrawTextTrack(const DrawPass& pass, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                   const CSequence* sequence) {
  int32_t index = -1;
  KeyframeBase* keyframe = KeyframeUnderHead(track, head, sequence, &index);
  if (keyframe == nullptr || keyframe->channels.empty()) return;
  const auto* key = CheckedPayload<CTextTrackKey>(keyframe->channels.front());
  if (!key->text) return;
  const uint32_t colour = NodeColour(pass, node);
  const auto has = [&](int32_t kind) { return ((node->setMask >> kind) & 1) != 0; };
  SequenceTextStyle style{.font = key->fontIndex,
                          .colour = colour & 0xFFFFFF,
                          .alpha = AlphaOf(colour),
                          .alignment = key->alignment,
                          .wrap = key->wrap,
                          .wrap_mode = key->wrapMode};
  if (has(kParamFrameSize)) {
    style.frame_width = std::trunc(std::bit_cast<float>(node->assetValue));
    style.frame_height = std::trunc(std::bit_cast<float>(node->assetValue2));
  }
  if (has(kParamCharacterSpacing)) style.char_spacing = node->characterSpacing;
  if (has(kParamLineSpacing)) style.line_spacing = node->lineSpacing;
  if (has(kParamParagraphSpacing)) style.paragraph_spacing = node->paragraphSpacing;
  const CFontZT* font = FindFont(key->fontIndex);
  style.effects = font != nullptr ? &font->effects : nullptr;
  // The key's text is copied: a script may replace it while the glyphs are being laid out.
  const std::string text = *key->text;
  DrawSequenceText(text.c_str(), style);
}

// The node the evaluation made for the track: the one at `node` or, past the nodes it made for other tracks
// (a nested sequence's tracks come first in a sequence track's child list, its sub-tracks after them), the
// next one made for this track; null when none was.
TrackEvalNode* NodeOfTrack(TrackEvalNode* node, const CSequenceBaseTrack* track) {
  for (; node != nullptr; node = node->next) {
    if (node->track == track) return node;
  }
  return nullptr;
}

void DrawSequenceTracks(const DrawPass& pass, TrackEvalNode* first_node, CSequenceBaseTrack* first_track, float head,
                        float previous_head, float direction, CSequence* sequence) {
  TrackEvalNode* node = first_node;
  for (CSequenceBaseTrack* track = first_track; track != nullptr; track = track->nextSibling) {
    if (!HasNode(track)) continue;
    TrackEvalNode* const own = NodeOfTrack(node, track);
    if (own != nullptr) node = own->next;
    if (!track->IsVisible()) continue;
    EvalStackPush track_on_stack(track);
    // Masks and subjects draw only through their clip mask.
    if (track->type == kTrackClipMaskMask || track->type == kTrackClipMaskSubject || own == nullptr) continue;
    WorldRestore restore(pass.backend);
    Matrix44 matrix;
    std::copy(own->matrix, own->matrix + 16, matrix.m.begin());
    const Matrix44 world = matrix * restore.saved();
    // A node a script gave a non-finite transform draws nothing, nor does anything under it.
    if (!IsFinite(world)) continue;
    pass.backend.SetWorld(world);
    switch (track->type) {
      case kTrackGraphic:
        DrawGraphicTrack(pass, own, track, head, previous_head, sequence);
        break;
      case kTrackSequence:
        DrawSequenceTrack(pass, own, track, head, previous_head, sequence);
        break;
      case kTrackClipMask:
        DrawClipMaskTrack(pass, own, track, head, previous_head, direction, sequence);
        break;
      case kTrackInstance:
        DrawInstanceTrack(pass, track, head, sequence);
        break;
      case kTrackText:
        DrawTextTrack(pass, own, track, head, sequence);
        break;
      case kTrackParticleSystem:
        DrawParticleTrack(pass, own, track, head, sequence);
        break;
      default:
        break;
    }
    if (track->subTracks != nullptr) {
      DrawSequenceTracks(pass, own->firstChild, track->subTracks, head, previous_head, direction, sequence);
    }
  }
}

// A frame side for the layout: its whole pixels, or unbounded when it is not a positive number.
int32_t FrameSide(float side) {
  return std::isfinite(side) && side >= 1 && side < 2147483647.0f ? static_cast<int32_t>(side) : INT_MAX;
}

// The white rectangle (0, 0) - (width, height) as a triangle strip at the draw depth.
void DrawClipRectangle(SequenceDrawBackend& b, float width, float height) {
  auto* v = reinterpret_cast<DefaultVertex*>(b.AllocVertsDefault(5, -1, 4));
  if (v == nullptr) return;
  const float z = b.GetDrawDepth();
  const float xs[4] = {0, width, 0, width}, ys[4] = {0, 0, height, height};
  for (int i = 0; i < 4; ++i) v[i] = DefaultVertex{xs[i], ys[i], z, 0, 0, 0xFFFFFFFF};
}

}  // namespace

void DrawSequenceText(const char* text, const SequenceTextStyle& style) {
  if (text == nullptr || *text == '\0') return;
  SequenceDrawBackend& b = GetSequenceDrawBackend();
  struct Restore {
    SequenceDrawBackend& b;
    int32_t font;
    uint32_t colour;
    float alpha;
    ~Restore() {
      b.SetCurrentFont(font);
      b.SetDrawColour(colour & 0xFFFFFF);
      b.SetDrawAlpha(alpha);
    }
  } restore{b, b.GetCurrentFont(), b.GetDrawColourAlpha(), b.GetDrawAlpha()};
  b.SetCurrentFont(style.font);
  b.SetDrawColour(style.colour);
  b.SetDrawAlpha(style.alpha);
  const int32_t frame_width = FrameSide(style.frame_width), frame_height = FrameSide(style.frame_height);
  TextLineList lines;
  float width = 0, height = 0;
  b.LayoutText(text, lines, frame_width, frame_height, style.alignment, style.wrap, style.wrap_mode,
               style.char_spacing, style.line_spacing, style.paragraph_spacing, &width, &height);
  const bool too_wide = frame_width != INT_MAX && width > static_cast<float>(frame_width) + 2;
  const bool too_tall = frame_height != INT_MAX && height > static_cast<float>(frame_height) + 2;
  if (!style.wrap || !(too_wide || too_tall)) {
    b.DrawTextLines(lines, style.char_spacing, style.effects);
    return;
  }
  const float clip_width = frame_width != INT_MAX ? static_cast<float>(frame_width) + 1 : std::ceil(width) + 1;
  const float clip_height = frame_height != INT_MAX ? static_cast<float>(frame_height) + 1 : std::ceil(height) + 1;
  ClipLevel level(b);
  DrawClipRectangle(b, clip_width, clip_height);
  level.SubjectPass();
  b.DrawTextLines(lines, style.char_spacing, style.effects);
  level.ClearPass();
  DrawClipRectangle(b, clip_width, clip_height);
  level.RemarkEnclosing();
}

void DrawSequenceInstance(CLayer* layer, CLayerSequenceElement* element, CSequenceInstance* instance,
                          CSequence* sequence) {
  if (sequence == nullptr || instance == nullptr) return;
  SequenceDrawBackend& b = GetSequenceDrawBackend();
  const SequenceElementLook look = GetSequenceElementLook(layer, element, instance->state.slot);
  const DrawPass pass{.backend = b,
                      .instance = instance,
                      .instance_slot = look.instance_slot,
                      .blend = look.blend,
                      .alpha = look.alpha,
                      .layer_x = look.layer_x,
                      .layer_y = look.layer_y};
  // Draw events may destroy the element and its instance: the instance and its node tree (which holds the
  // tracks) live until the drawing ends.
  const ScopedValueRoot keep(MakeObjectValue(instance));
  std::optional<WorldRestore> restore;
  if (sequence->xorigin != 0 || sequence->yorigin != 0) {
    restore.emplace(b);
    b.SetWorld(TranslationMatrix(-sequence->xorigin, -sequence->yorigin) * restore->saved());
  }
  DrawSequenceTracks(pass, instance->rootNode, sequence->tracks, instance->state.head_position,
                     instance->state.previous_head_position, instance->state.head_direction, sequence);
}

}  // namespace zt
