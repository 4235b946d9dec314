// Setup data lookups, attachments' local geometry, and posing: bones' world transforms, skins, slots, and the
// world vertices of attachments.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "skeleton/skeleton.h"
#include "skeleton/skeleton_timelines.h"

namespace zt::skeleton {
namespace {

constexpr float kDegRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadDeg = 180.0f / std::numbers::pi_v<float>;

// Linear search; among equal names the first wins, and -1 means none.
template <class T>
int IndexByName(const std::vector<T>& items, const std::string& name) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

Animation::Animation() = default;
Animation::~Animation() = default;
Animation::Animation(Animation&&) noexcept = default;
Animation& Animation::operator=(Animation&&) noexcept = default;

int SkeletonData::FindBone(const std::string& name) const { return IndexByName(bones, name); }
int SkeletonData::FindSlot(const std::string& name) const { return IndexByName(slots, name); }
// Skins are held through pointers, which IndexByName's member access doesn't fit, so the search is
// written out here.
const Skin* SkeletonData::FindSkin(const std::string& name) const {
  for (const auto& s : skins)
    if (s->name == name) return s.get();
  return nullptr;
}
// The pointer leads into the animations vector and lasts only as long as that vector isn't
// resized.
const Animation* SkeletonData::FindAnimation(const std::string& name) const {
  const int i = IndexByName(animations, name);
  return i < 0 ? nullptr : &animations[static_cast<size_t>(i)];
}
const EventData* SkeletonData::FindEvent(const std::string& name) const {
  const int i = IndexByName(events, name);
  return i < 0 ? nullptr : &events[static_cast<size_t>(i)];
}

// Slot index and name together form the key, so one name can stand for different attachments in
// different slots. The skin keeps ownership; slots store the bare pointer, so the skin has to
// outlive its use there.
Attachment* Skin::Get(int slot, const std::string& name) const {
  const auto it = attachments.find({slot, name});
  return it == attachments.end() ? nullptr : it->second.get();
}
void Skin::Set(int slot, const std::string& name, std::shared_ptr<Attachment> attachment) {
  attachments[{slot, name}] = std::move(attachment);
}
// On an equal key the other skin's attachment replaces this one's. Constraint names are added once
// each.
void Skin::AddSkin(const Skin& other) {
  for (const auto& [key, attachment] : other.attachments) attachments[key] = attachment;
  for (const std::string& c : other.constraints)
    if (std::find(constraints.begin(), constraints.end(), c) == constraints.end()) constraints.push_back(c);
}

// Deforms hold an x, y offset per vertex, or per bone influence when weighted. Weighted vertices
// are x, y, weight triples: 12 floats are 4 influences and need 8 offsets.
int VertexAttachment::DeformLength() const {
  if (bones.empty()) return static_cast<int>(vertices.size());
  return static_cast<int>(vertices.size() / 3 * 2);
}

// Caches the four corners in bone space, with the attachment's own scale, rotation and position
// applied. It has to run again after any of those, the size or the region changes, as
// ComputeRegionWorldVertices reads only the cache.
void RegionAttachment::UpdateOffsets() {
  float ow = width, oh = height, rw = width, rh = height, ox = 0, oy = 0;
  if (region) {
    ow = static_cast<float>(region->original_width);
    oh = static_cast<float>(region->original_height);
    rw = static_cast<float>(region->width);
    rh = static_cast<float>(region->height);
    ox = static_cast<float>(region->offset_x);
    oy = static_cast<float>(region->offset_y);
  }
  // Units per pixel of the untrimmed image, so that trimmed borders still take up room. With width
  // 100, original width 200, packed width 160, offset 20 and scale 1, left is -50 + 10 = -40 and
  // right is -40 + 80 = 40.
  const float rsx = ow > 0 ? width / ow : 1.0f, rsy = oh > 0 ? height / oh : 1.0f;
  const float left = -width / 2 * scale_x + ox * rsx * scale_x;
  const float bottom = -height / 2 * scale_y + oy * rsy * scale_y;
  const float right = left + rw * rsx * scale_x;
  const float top = bottom + rh * rsy * scale_y;
  const float cs = std::cos(rotation * kDegRad), sn = std::sin(rotation * kDegRad);
  // Bottom left, top left, top right, bottom right; the uvs below follow the same order.
  const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
  for (int i = 0; i < 4; ++i) {
    const float lx = corners[2 * i], ly = corners[2 * i + 1];
    offsets[static_cast<size_t>(2 * i)] = lx * cs - ly * sn + x;
    offsets[static_cast<size_t>(2 * i + 1)] = lx * sn + ly * cs + y;
  }
  if (!region) return;
  const float u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
  // A rotated region lies a quarter turn round on the page: the image's bottom edge runs along u
  // and its top edge along u2.
  if (region->rotate) uvs = {u, v, u2, v, u2, v2, u, v2};
  else uvs = {u, v2, u, v, u2, v, u2, v2};
}

// region_uvs are fractions of the untrimmed image; this maps them to the packed part on the page.
// Without a region they are copied unchanged.
void MeshAttachment::UpdateUVs() {
  uvs.resize(region_uvs.size());
  if (!region) {
    uvs = region_uvs;
    return;
  }
  const float ow = static_cast<float>(region->original_width), oh = static_cast<float>(region->original_height);
  const float w = static_cast<float>(region->width), h = static_cast<float>(region->height);
  // offset_y is measured from the bottom but v from the top. With original height 100, packed
  // height 60 and offset_y 10, top_pad is 30, so 0.3 maps to t 0 and 0.9 to t 1.
  const float top_pad = oh - h - static_cast<float>(region->offset_y);
  const float du = region->u2 - region->u, dv = region->v2 - region->v;
  for (size_t i = 0; i + 1 < region_uvs.size(); i += 2) {
    const float s = w > 0 ? (region_uvs[i] * ow - static_cast<float>(region->offset_x)) / w : 0;
    const float t = h > 0 ? (region_uvs[i + 1] * oh - top_pad) / h : 0;
    if (region->rotate) {
      // In a rotated region the image's height runs along u, with its top at u2, and its width
      // along v.
      uvs[i] = region->u + (1 - t) * du;
      uvs[i + 1] = region->v + s * dv;
    } else {
      uvs[i] = region->u + s * du;
      uvs[i + 1] = region->v + t * dv;
    }
  }
}

// The column (a, c) is the bone's x axis in world space and (b, d) its y axis; the angles and
// lengths here come from those columns.
float Bone::WorldRotationX() const { return std::atan2(c, a) * kRadDeg; }
float Bone::WorldRotationY() const { return std::atan2(d, b) * kRadDeg; }
// A length is never negative, so a mirrored bone can't be told from its scales.
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }
// Applies the inverse of the bone's matrix. A bone flattened to a line or point, for example by a
// zero scale, has no inverse and gives (0, 0).
void Bone::WorldToLocal(float wx, float wy, float* lx, float* ly) const {
  const float det = a * d - b * c;
  const float x = wx - world_x, y = wy - world_y;
  if (det == 0) {
    *lx = *ly = 0;
    return;
  }
  *lx = (x * d - y * b) / det;
  *ly = (y * a - x * c) / det;
}
// Resets local values only; the world transform stays as it was until UpdateWorldTransform.
void Bone::SetToSetupPose() {
  x = data->x, y = data->y, rotation = data->rotation, scale_x = data->scale_x, scale_y = data->scale_y;
  shear_x = data->shear_x, shear_y = data->shear_y;
  applied_rotation = rotation;
}

void Slot::SetAttachment(Attachment* a) {
  // Setting the same attachment again keeps its deform. A different one clears it, since the
  // offsets fit only the vertices they were made for.
  if (a == attachment) return;
  attachment = a;
  deform.clear();
}

// Keeps pointers into data, which has to outlive the skeleton. The vectors get their full size
// before any addresses are taken; resizing them later would break the parent, bone and draw order
// pointers.
Skeleton::Skeleton(const SkeletonData& data) : data_(&data) {
  bones.resize(data.bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].data = &data.bones[i];
    if (data.bones[i].parent >= 0) bones[i].parent = &bones[static_cast<size_t>(data.bones[i].parent)];
  }
  slots.resize(data.slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].data = &data.slots[i];
    slots[i].bone = &bones[static_cast<size_t>(data.slots[i].bone)];
  }
  SetToSetupPose();
}

Bone* Skeleton::FindBone(const std::string& name) {
  const int i = data_->FindBone(name);
  return i < 0 ? nullptr : &bones[static_cast<size_t>(i)];
}
Slot* Skeleton::FindSlot(const std::string& name) {
  const int i = data_->FindSlot(name);
  return i < 0 ? nullptr : &slots[static_cast<size_t>(i)];
}

void Skeleton::SetBonesToSetupPose() {
  for (Bone& b : bones) b.SetToSetupPose();
}

// Also puts the draw order back to slot order. Attachments are looked up through the current skin,
// so a skin set beforehand decides what appears; a name found nowhere leaves the slot empty.
void Skeleton::SetSlotsToSetupPose() {
  draw_order.clear();
  for (Slot& s : slots) {
    draw_order.push_back(&s);
    s.colour = s.data->colour;
    s.has_dark = s.data->has_dark;
    s.dark = s.data->dark;
    s.attachment = nullptr;
    s.deform.clear();
    if (!s.data->attachment_name.empty()) s.attachment = GetAttachment(s.data->index, s.data->attachment_name);
  }
}

Attachment* Skeleton::GetAttachment(int slot, const std::string& name) const {
  if (skin)
    if (Attachment* a = skin->Get(slot, name)) return a;
  return data_->default_skin ? data_->default_skin->Get(slot, name) : nullptr;
}

// From one skin to another, slots swap to the attachment of the same name. With no skin before,
// the setup names are used instead. Slots whose name the new skin lacks keep what they show, and
// passing null changes no slot at all.
void Skeleton::SetSkin(const Skin* new_skin) {
  if (new_skin == skin) return;
  if (new_skin) {
    for (Slot& s : slots) {
      const std::string* name = nullptr;
      if (skin && s.attachment) name = &s.attachment->name;
      else if (!skin && !s.data->attachment_name.empty()) name = &s.data->attachment_name;
      if (!name) continue;
      if (Attachment* a = new_skin->Get(s.data->index, *name)) s.SetAttachment(a);
    }
  }
  skin = new_skin;
}

bool Skeleton::SetSkinByName(const std::string& name) {
  const Skin* s = data_->FindSkin(name);
  if (!s) return false;
  SetSkin(s);
  return true;
}

// Bones are worked out in model space (y up, the skeleton's own scale and position left out) so that the
// transform modes see their parents' own transforms; world = skeleton scale (y flipped when y grows
// downwards) times model, plus the skeleton's position.
void Skeleton::UpdateWorldTransform() {
  struct M { float a, b, c, d, x, y; };
  std::vector<M> model(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    Bone& bone = bones[i];
    bone.applied_rotation = bone.rotation;
    const float rx = (bone.rotation + bone.shear_x) * kDegRad;
    // The y axis has its own angle, 90 degrees ahead of the x axis unless sheared. At rotation 90
    // with scale 1 the axes are (0, 1) and (-1, 0).
    const float ry = (bone.rotation + 90 + bone.shear_y) * kDegRad;
    const float la = std::cos(rx) * bone.scale_x, lb = std::cos(ry) * bone.scale_y;
    const float lc = std::sin(rx) * bone.scale_x, ld = std::sin(ry) * bone.scale_y;
    M& m = model[i];
    if (!bone.parent) {
      m = {la, lb, lc, ld, bone.x, bone.y};
      continue;
    }
    const M& p = model[static_cast<size_t>(bone.data->parent)];
    // The position always goes through the parent's full transform. The modes below change only
    // what the axes inherit.
    m.x = p.a * bone.x + p.b * bone.y + p.x;
    m.y = p.c * bone.x + p.d * bone.y + p.y;
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    switch (bone.data->transform_mode) {
      case TransformMode::Normal:
        break;
      case TransformMode::OnlyTranslation:
        pa = 1, pb = 0, pc = 0, pd = 1;
        break;
      case TransformMode::NoRotationOrReflection: {
        // Keep the parent's scale along its axes, drop its rotation and any reflection.
        const float sx = std::sqrt(p.a * p.a + p.c * p.c);
        // The parent's area divided by its x length is its height square to the x axis; fabs drops
        // the mirroring. A parent turned 90 degrees with scales 2 and 3 has determinant 6, so sx
        // is 2 and sy 3. With no x length, the y column's length is used.
        const float sy = sx > 0 ? std::fabs(p.a * p.d - p.b * p.c) / sx : std::sqrt(p.b * p.b + p.d * p.d);
        pa = sx, pb = 0, pc = 0, pd = sy;
        break;
      }
      case TransformMode::NoScale:
      case TransformMode::NoScaleOrReflection: {
        // Keep the parent's rotation (and, for NoScale, its reflection), drop its scale.
        const float phi = std::atan2(p.c, p.a);
        const float det = p.a * p.d - p.b * p.c;
        const float sign = bone.data->transform_mode == TransformMode::NoScale && det < 0 ? -1.0f : 1.0f;
        // The y axis is rebuilt square to the x axis, so the parent's shear goes too. For parent
        // scales 2 and -3 the determinant is -6: NoScale gives pd -1, NoScaleOrReflection gives 1.
        pa = std::cos(phi), pc = std::sin(phi), pb = -pc * sign, pd = pa * sign;
        break;
      }
    }
    m.a = pa * la + pb * lc;
    m.b = pa * lb + pb * ld;
    m.c = pc * la + pd * lc;
    m.d = pc * lb + pd * ld;
  }
  const float sx = scale_x, sy = y_down ? -scale_y : scale_y;
  for (size_t i = 0; i < bones.size(); ++i) {
    const M& m = model[i];
    Bone& bone = bones[i];
    // sx scales the world x row (a, b) and sy the world y row (c, d), so the scale acts along
    // world axes, not the bone's. With model y 10, scale_y 2, y 300 and y_down, world_y is 280.
    bone.a = m.a * sx, bone.b = m.b * sx, bone.c = m.c * sy, bone.d = m.d * sy;
    bone.world_x = m.x * sx + x;
    bone.world_y = m.y * sy + y;
  }
}

// The corners keep the order of offsets. Only two floats per vertex are written, so a larger
// stride leaves room for other data: stride 4 at offset 0 fills 0, 1, 4, 5, 8, 9, 12 and 13.
void ComputeRegionWorldVertices(const RegionAttachment& region, const Bone& bone, float* out, int offset,
                                int stride) {
  for (int i = 0; i < 4; ++i) {
    const float lx = region.offsets[static_cast<size_t>(2 * i)], ly = region.offsets[static_cast<size_t>(2 * i + 1)];
    out[offset + stride * i] = bone.a * lx + bone.b * ly + bone.world_x;
    out[offset + stride * i + 1] = bone.c * lx + bone.d * ly + bone.world_y;
  }
}

void ComputeWorldVertices(const VertexAttachment& attachment, const Slot& slot, const Skeleton& skeleton,
                          float* out, int offset, int stride) {
  // A deform of any other length, including an empty one, is ignored as a whole.
  const bool deformed = static_cast<int>(slot.deform.size()) == attachment.DeformLength();
  const int count = attachment.world_vertices_length / 2;
  if (attachment.bones.empty()) {
    const Bone& bone = *slot.bone;
    for (int i = 0; i < count; ++i) {
      float lx = attachment.vertices[static_cast<size_t>(2 * i)];
      float ly = attachment.vertices[static_cast<size_t>(2 * i + 1)];
      if (deformed) lx += slot.deform[static_cast<size_t>(2 * i)], ly += slot.deform[static_cast<size_t>(2 * i + 1)];
      out[offset + stride * i] = bone.a * lx + bone.b * ly + bone.world_x;
      out[offset + stride * i + 1] = bone.c * lx + bone.d * ly + bone.world_y;
    }
    return;
  }
  // bones holds, for each vertex, a count followed by that many bone indices: {2, 0, 3, 1, 3} ties
  // the first vertex to bones 0 and 3, the second to bone 3. Each influence moves vi by 3 and di
  // by 2, so these three use 9 vertex floats and 6 offsets.
  size_t bi = 0, vi = 0, di = 0;
  for (int i = 0; i < count; ++i) {
    const int n = attachment.bones[bi++];
    float wx = 0, wy = 0;
    for (int k = 0; k < n; ++k, ++bi, vi += 3, di += 2) {
      const Bone& bone = skeleton.bones[static_cast<size_t>(attachment.bones[bi])];
      float lx = attachment.vertices[vi], ly = attachment.vertices[vi + 1];
      const float w = attachment.vertices[vi + 2];
      if (deformed) lx += slot.deform[di], ly += slot.deform[di + 1];
      // Each influence has its own local position in its bone's space. The sum isn't divided by
      // the total weight, so a vertex's weights have to add up to 1 to keep it in place.
      wx += (bone.a * lx + bone.b * ly + bone.world_x) * w;
      wy += (bone.c * lx + bone.d * ly + bone.world_y) * w;
    }
    out[offset + stride * i] = wx;
    out[offset + stride * i + 1] = wy;
  }
}

}  // namespace zt::skeleton
