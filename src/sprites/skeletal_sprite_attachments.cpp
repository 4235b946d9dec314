// Skeleton instances beyond posing: script-made skins, custom attachments cut from bitmap sprites, clones for
// drawing another instance's pose, bone states through ds_maps, slot lists and the slots under a point.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "gfx/texture_table.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

// Covers the parts of skeleton instances that scripts reach beyond plain posing: skins merged from
// others, attachments built from sprite bitmaps, copies of another instance, bone state maps, slot
// lists and a hit test. A custom attachment is three heap objects, the attachment, its one-region
// atlas and its page record, linked by raw pointers and kept at the same index of three parallel
// vectors. CreateAttachmentFromSprite works out the numbers and AddCustomAttachment builds the
// objects; CloneFrom uses the same builder, so a clone owns its own set. Before a skin or
// attachment is let go, the skeleton stops pointing at it.
log::Logger& Log() { return *log::GetDefaultLogger(); }

ztval String(const std::string& s) { return MakeStringValueFromView(s.data(), s.size()); }

// Turns (x, y) about (px, py) by `degrees` (y down: positive turns clockwise on screen, as the bounds do).
void Turn(double degrees, float px, float py, float* x, float* y) {
  // Turning (1, 0) by 90 degrees about the origin gives (0, 1), one unit down the screen.
  const double theta = degrees * std::numbers::pi / 180.0;
  const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
  // Both differences are taken before *x is overwritten, because the new y still needs the old x.
  const float dx = *x - px, dy = *y - py;
  *x = c * dx - s * dy + px;
  *y = s * dx + c * dy + py;
}

// Allocates a new map that nothing here frees. ListSlotStates and ListSlotData each pass it
// straight to a list as a tagged value, which is then the only handle to it.
CDS_Map* SlotMap(const std::string& name, const std::string& bone, const std::string& attachment) {
  CDS_Map* map = NewDSMapSized(3);
  map->SetValue("name", String(name));
  map->SetValue("bone", String(bone));
  map->SetValue("attachment", String(attachment));
  return map;
}

}  // namespace

// ---- Script-made skins

CSkeletonSkin::CSkeletonSkin(std::unique_ptr<skeleton::Skin> s, bool made) : skin(std::move(s)), created(made) {
  set_class_name("[[CSkeletonSkin]]");
}

CSkeletonSkin::~CSkeletonSkin() = default;

// Changes nothing for a null skin or for the one already shown. The instance holds one reference
// to the script-made skin it uses, taken here and given back when another replaces it.
void CSkeletonInstance::SetSkin(CSkeletonSkin* new_skin) {
  if (!skeleton || !new_skin) return;
  if (skeleton->skin == new_skin->skin.get()) return;
  if (skin) {
    // The skeleton lets go first: the release may destroy the skin object along with the runtime
    // skin it owns, and the skeleton would be left with a dangling pointer.
    skeleton->SetSkin(nullptr);
    skin->Release();
    skin = nullptr;
  }
  new_skin->AddRef();
  skin = new_skin;
  skeleton->SetSkin(new_skin->skin.get());
  // The slots are reset only once the new skin is in place, so the reset works with that skin and
  // not the earlier one.
  skeleton->SetSlotsToSetupPose();
}

// Merges the named skins in list order into one new skin. A name that isn't found is logged and
// skipped, so the result can be empty but is not null. The skin isn't put on the instance; that
// takes a separate SetSkin call.
CSkeletonSkin* CSkeletonInstance::CreateSkin(const std::string& name, const std::vector<std::string>& skins) {
  auto made = std::make_unique<skeleton::Skin>();
  made->name = name;
  for (const std::string& wanted : skins) {
    const skeleton::Skin* found = skeletonData ? skeletonData->FindSkin(wanted) : nullptr;
    if (!found) {
      Log().Log(log::Level::Verbose, "Skin \"{}\" not found in skeleton\n", wanted);
      continue;
    }
    made->AddSkin(*found);
  }
  return new CSkeletonSkin(std::move(made), true);
}

// ---- Custom attachments

int CSkeletonInstance::FindCustom(const std::string& name) const {
  // The index found here is valid for customAttachments, customAtlases and customPages alike,
  // since they grow, shrink and get replaced together.
  for (size_t k = 0; k < customAttachments.size(); ++k)
    if (customAttachments[k]->name == name) return static_cast<int>(k);
  return -1;
}

void CSkeletonInstance::CreateAttachmentFromSprite(const std::string& name, CSpriteZT& sprite, int32_t frame,
                                                   float xoffset, float yoffset, float xscale, float yscale,
                                                   float rotation, uint32_t colour, float alpha, bool replace) {
  if (sprite.frameCount <= 0 || sprite.frames.empty()) {
    Log().Log(log::Level::Info, "ERROR: Sprite '{}' is not valid for use as an attachment\n", sprite.name());
    return;
  }
  const int32_t n = sprite.frameCount;
  // Any frame number wraps into range, negative ones too. With 4 frames, -1 gives (-1 + 4) % 4 = 3
  // and 6 gives 2; the extra + n is needed because % keeps the sign of a negative frame.
  const uint8_t* record = sprite.GetTexturePageEntry(((frame % n) + n) % n);
  if (!record) {
    Log().Log(log::Level::Info, "ERROR: Sprite '{}' is not valid for use as an attachment\n", sprite.name());
    return;
  }
  const DrawPageEntry e = ReadDrawPageEntry(record);
  const TextureSlot* slot = Texture_Acquire(e.texture_id);
  // Without a texture slot the texel sizes are 0, so all four texture coordinates come out as 0
  // and the attachment is still made.
  const float tw = slot ? slot->texel_width : 0.0f, th = slot ? slot->texel_height : 0.0f;
  // Cropping only earns a warning. The attachment is then built with the cropped size, not the
  // untrimmed one.
  if (e.crop_width != e.untrimmed_width || e.crop_height != e.untrimmed_height)
    Log().Log(log::Level::Warning, "Sprite '{}' is cropped, sprites used by Spine must be uncropped\n", sprite.name());
  const float x = e.x, y = e.y, w = e.crop_width, h = e.crop_height;
  auto unit = [](float c) { return std::clamp(c, 0.0f, 1.0f); };
  // The lowest byte of the colour is the first component. 0x0080FF gives 1.0, about 0.5 and 0.0,
  // and alpha comes from its own parameter, clamped to 0..1.
  const skeleton::Colour c{unit(static_cast<float>(colour & 0xFF) / 255.0f),
                           unit(static_cast<float>((colour >> 8) & 0xFF) / 255.0f),
                           unit(static_cast<float>((colour >> 16) & 0xFF) / 255.0f), unit(alpha)};
  // Page pixels become texture coordinates through the texel size: with a texel width of 1/256, x
  // = 64 and w = 32 give u = 0.25 and u2 = 0.375. The entry's own offsets are subtracted from the
  // caller's.
  AddCustomAttachment(name, sprite.name(), e.texture_id, e.crop_width, e.crop_height, x * tw, y * th, (x + w) * tw,
                      (y + h) * th, xoffset - e.x_offset, yoffset - e.y_offset, xscale, yscale, rotation, c, replace);
}

void CSkeletonInstance::AddCustomAttachment(const std::string& name, const std::string& page_name, int32_t texture_id,
                                            int32_t width, int32_t height, float u, float v, float u2, float v2,
                                            float x, float y, float xscale, float yscale, float rotation,
                                            const skeleton::Colour& colour, bool replace) {
  const TextureSlot* slot = Texture_Acquire(texture_id);
  const int k = FindCustom(name);
  // A name that is taken raises a script error unless the caller asked to replace it. The check
  // comes before anything is built or stored.
  if (k >= 0 && !replace) RaiseErrorFormat("Custom attachment with name '%s' already exists", name.c_str());

  auto record = std::make_unique<AtlasPageTexture>();
  record->textureId = texture_id;
  record->borrowed = true;
  auto atlas = std::make_unique<skeleton::Atlas>();
  skeleton::AtlasPage page;
  page.name = page_name;
  page.width = slot ? static_cast<int16_t>(slot->width) : 0;
  page.height = slot ? static_cast<int16_t>(slot->height) : 0;
  // The page is copied into the atlas on the next line, but the pointer stays good because the
  // record lives on the heap and only its unique_ptr moves later.
  page.renderer_object = record.get();
  atlas->pages.push_back(page);
  skeleton::AtlasRegion region;
  region.name = name;
  region.width = region.original_width = width;
  region.height = region.original_height = height;
  region.u = u, region.v = v, region.u2 = u2, region.v2 = v2;
  atlas->regions.push_back(region);

  auto attachment = std::make_unique<skeleton::RegionAttachment>(name);
  attachment->path = name;
  // Points into the regions vector, so it must be taken after the push_back, and no region may be
  // added afterwards: growth could move the element. Moving the atlas's unique_ptr does not
  // disturb it.
  attachment->region = &atlas->regions[0];
  attachment->atlas = atlas.get();
  attachment->width = static_cast<float>(width);
  attachment->height = static_cast<float>(height);
  attachment->scale_x = xscale, attachment->scale_y = yscale;
  attachment->x = x, attachment->y = y;
  attachment->rotation = rotation;
  attachment->colour = colour;
  // Has to follow the size, scale, position and rotation above, because the corner offsets are
  // worked out from them.
  attachment->UpdateOffsets();

  // Replacing keeps the index. Slots of this skeleton that show the old attachment are switched to
  // the new one first, since the assignments below destroy the old atlas, record and attachment.
  if (k >= 0) {
    const size_t at = static_cast<size_t>(k);
    if (skeleton)
      for (skeleton::Slot& s : skeleton->slots)
        if (s.attachment == customAttachments[at].get()) s.SetAttachment(attachment.get());
    customAtlases[at] = std::move(atlas);
    customPages[at] = std::move(record);
    customAttachments[at] = std::move(attachment);
  } else {
    // All three vectors grow together; pushing to just one would pair later attachments with the
    // wrong atlas or page.
    customAtlases.push_back(std::move(atlas));
    customPages.push_back(std::move(record));
    customAttachments.push_back(std::move(attachment));
  }
}

// Returns false for an unknown name. Otherwise the slots showing the attachment are emptied before
// it is destroyed, and the same index is erased from all three vectors, so later entries move down
// by one together.
bool CSkeletonInstance::DestroyCustomAttachment(const std::string& name) {
  const int k = FindCustom(name);
  if (k < 0) return false;
  const size_t at = static_cast<size_t>(k);
  if (skeleton)
    for (skeleton::Slot& s : skeleton->slots)
      if (s.attachment == customAttachments[at].get()) s.SetAttachment(nullptr);
  customAttachments.erase(customAttachments.begin() + k);
  customAtlases.erase(customAtlases.begin() + k);
  customPages.erase(customPages.begin() + k);
  return true;
}

// ---- Clones

void CSkeletonInstance::CloneFrom(CSkeletonInstance& source) {
  // A source without skeleton data leaves this instance untouched.
  if (!source.skeletonData) return;
  Init(*source.skeletonData);
  // Track 0 only: the clone draws one pose.
  const std::string animation = source.GetAnimationName(0);
  if (!animation.empty()) SetAnimation(animation.c_str(), 0, true);
  if (source.skeleton && source.skeleton->skin) {
    // A script-made skin in use is shared by reference through SetSkin, as it may not be found in
    // the skeleton data by name. Any other skin is looked up by name, with an empty name passed as
    // null.
    if (source.skin && source.skeleton->skin == source.skin->skin.get()) SetSkin(source.skin);
    else SetSkinByName(source.skeleton->skin->name.empty() ? nullptr : source.skeleton->skin->name.c_str());
  }
  // Custom attachments are rebuilt before the slots are filled below, because SetAttachment is
  // given names and the source may be showing custom ones. The texture id is shared while the
  // atlas, record and attachment are new, so destroying the source's copy leaves the clone's
  // alone.
  for (size_t k = 0; k < source.customAttachments.size(); ++k) {
    const skeleton::RegionAttachment& a = *source.customAttachments[k];
    const skeleton::AtlasRegion& r = *a.region;
    AddCustomAttachment(a.name, source.customAtlases[k]->pages[0].name, source.customPages[k]->textureId, r.width,
                        r.height, r.u, r.v, r.u2, r.v2, a.x, a.y, a.scale_x, a.scale_y, a.rotation, a.colour, false);
  }
  if (source.skeleton)
    for (size_t i = 0; i < skeleton->slots.size() && i < source.skeleton->slots.size(); ++i)
      if (const skeleton::Attachment* a = source.skeleton->slots[i].attachment)
        SetAttachment(skeleton->slots[i].data->name, a->name.c_str(), false);
  for (const auto& e : source.stateData->entries()) stateData->SetMix(e.from, e.to, e.duration);
  drawCollision = source.drawCollision;
  if (source.skeleton) {
    skeleton->x = -source.skeleton->x;
    const skeleton::Bone* root = source.skeleton->root();
    // Poses the clone at the source's last frame, position and root scale. Without a root bone the
    // scale falls back to 1 and the angle to 0.
    Update(source.lastFrame, source.skeleton->x, source.skeleton->y, root ? root->scale_x : 1.0f,
           root ? root->scale_y : 1.0f, root ? -root->rotation : 0.0f, nullptr, nullptr, false);
  }
  direction = 0;
  dirty = false;
  owner = source.owner;
}

// ---- Slots and bones

void CSkeletonInstance::ListSlotStates(CDS_List& list) const {
  // Reports what each slot shows now, while ListSlotData reports the setup attachments. Both
  // append without clearing the list and write "(none)" for a slot with no attachment.
  if (!skeleton) return;
  for (const skeleton::Slot& s : skeleton->slots) {
    if (!s.data) continue;
    const std::string& bone = skeletonData->bones[static_cast<size_t>(s.data->bone)].name;
    CDS_Map* map = SlotMap(s.data->name, bone, s.attachment ? s.attachment->name : "(none)");
    list.Add(MakeTaggedNativeValue(map), kDSMarkPlain);
  }
}

void SkeletonAnimation::ListSlotData(CDS_List& list) const {
  if (!skeletonData) return;
  for (const skeleton::SlotData& s : skeletonData->slots) {
    const std::string& bone = skeletonData->bones[static_cast<size_t>(s.bone)].name;
    CDS_Map* map = SlotMap(s.name, bone, s.attachment_name.empty() ? "(none)" : s.attachment_name);
    list.Add(MakeTaggedNativeValue(map), kDSMarkPlain);
  }
}

// Fills the map with the bone's local values and with world values as they would be if the
// instance were not rotated. An unknown bone returns false before the map is cleared, so its old
// contents survive.
bool CSkeletonInstance::GetBoneState(const std::string& name, CDS_Map& map, float instance_angle) {
  skeleton::Bone* bone = skeleton ? skeleton->FindBone(name) : nullptr;
  if (!bone) return false;
  float wx = bone->world_x, wy = bone->world_y;
  // Undoes the instance's rotation about the skeleton's position. With the skeleton at (100, 100)
  // and an angle of 90, a bone at (100, 110) is reported at (110, 100).
  Turn(-instance_angle, skeleton->x, skeleton->y, &wx, &wy);
  map.Clear();
  map.SetValue("x", MakeRealValue(bone->x));
  map.SetValue("y", MakeRealValue(bone->y));
  map.SetValue("angle", MakeRealValue(bone->rotation));
  map.SetValue("xscale", MakeRealValue(bone->scale_x));
  map.SetValue("yscale", MakeRealValue(bone->scale_y));
  map.SetValue("worldX", MakeRealValue(wx));
  map.SetValue("worldY", MakeRealValue(wy));
  map.SetValue("worldAngleX", MakeRealValue(bone->WorldRotationX() - instance_angle));
  map.SetValue("worldAngleY", MakeRealValue(bone->WorldRotationY() - instance_angle));
  map.SetValue("worldScaleX", MakeRealValue(bone->WorldScaleX()));
  map.SetValue("worldScaleY", MakeRealValue(bone->WorldScaleY()));
  map.SetValue("appliedAngle", MakeRealValue(bone->applied_rotation));
  // A bone without a parent gets no "parent" key at all.
  if (bone->parent) map.SetValue("parent", String(bone->parent->data->name));
  return true;
}

// Takes a map with the keys GetBoneState writes. Only local fields of the bone are set; its world
// values stay as they are until something recomputes them.
bool CSkeletonInstance::SetBoneState(const std::string& name, CDS_Map& map, float instance_angle) {
  skeleton::Bone* bone = skeleton ? skeleton->FindBone(name) : nullptr;
  if (!bone) return false;
  // A missing key leaves the field as it was, so a map may carry just the values to change.
  auto read = [&map](const char* key, float* field) {
    if (const std::optional<ztval> v = map.FindValue(key)) {
      *field = static_cast<float>(ValueToReal(*v));
      return true;
    }
    return false;
  };
  read("angle", &bone->rotation);
  read("xscale", &bone->scale_x);
  read("yscale", &bone->scale_y);
  // Starts from the current world position in the unrotated frame that GetBoneState reports, lets
  // the map override it, then turns it back to compare with the bone.
  float wx = bone->world_x, wy = bone->world_y;
  Turn(-instance_angle, skeleton->x, skeleton->y, &wx, &wy);
  read("worldX", &wx);
  read("worldY", &wy);
  Turn(instance_angle, skeleton->x, skeleton->y, &wx, &wy);
  // The tolerance absorbs float rounding from the two turns. If the world position hasn't really
  // moved, the local x and y apply; if worldX changes from 50 to 60, the world position wins and
  // the map's x and y are ignored.
  if (std::fabs(wx - bone->world_x) <= 0.01f && std::fabs(wy - bone->world_y) <= 0.01f) {
    read("x", &bone->x);
    read("y", &bone->y);
  } else {
    const skeleton::Bone& space = bone->parent ? *bone->parent : *bone;
    space.WorldToLocal(wx, wy, &bone->x, &bone->y);
  }
  return true;
}

// ---- The slots under a point

void FindSlotsAtPoint(const skeleton::SkeletonData& data, CSkeletonInstance* instance, const char* animation,
                      const char* skin, float frame, float x, float y, float xscale, float yscale, float angle, float px,
                      float py, CDS_List& list) {
  // Cleared before anything can fail, so an early return leaves an empty list and not old results.
  list.Clear();
  std::unique_ptr<CSkeletonInstance> temporary;
  CSkeletonInstance* inst = instance;
  // Without an instance, a temporary one is posed and dropped on return, playing the first
  // animation if none is named. A passed instance is used directly, so the animation and the
  // Update below change the caller's own pose.
  if (!inst) {
    temporary = std::make_unique<CSkeletonInstance>();
    temporary->Init(data);
    inst = temporary.get();
    const char* wanted = animation ? animation : (data.animations.empty() ? nullptr : data.animations[0].name.c_str());
    if (wanted) inst->SetAnimation(wanted, 0, true);
    if (skin) inst->SetSkinByName(skin);
  } else if (animation) {
    inst->SetAnimation(animation, 0, true);
  }
  if (!inst->skeleton) return;
  inst->Update(frame, x, y, xscale, yscale, angle, temporary ? nullptr : inst->owner, nullptr, false);
  const skeleton::Skeleton& sk = *inst->skeleton;
  // The sign tells which side of edge a-b the point is on. For a = (0, 0), b = (10, 0) and point
  // (5, 5) it is 0 * 5 - 10 * 5 = -50. A point exactly on the edge gives 0, which the strict tests
  // below count as a miss.
  auto cross = [px, py](const float* a, const float* b) {
    return (b[1] - a[1]) * (px - a[0]) - (b[0] - a[0]) * (py - a[1]);
  };
  std::vector<std::string> hits;
  std::vector<float> w;
  for (const skeleton::Slot* slot : sk.draw_order) {
    const skeleton::Attachment* a = slot->attachment;
    if (!a) continue;
    bool inside = false;
    if (a->type == skeleton::AttachmentType::Region) {
      w.assign(8, 0);
      skeleton::ComputeRegionWorldVertices(static_cast<const skeleton::RegionAttachment&>(*a), *slot->bone, w.data(),
                                           0, 2);
      inside = cross(&w[0], &w[2]) < 0 && cross(&w[4], &w[6]) < 0 && cross(&w[2], &w[4]) < 0 &&
               cross(&w[6], &w[0]) < 0;
    } else if (a->type == skeleton::AttachmentType::Mesh || a->type == skeleton::AttachmentType::BoundingBox) {
      const auto& v = static_cast<const skeleton::VertexAttachment&>(*a);
      w.assign(static_cast<size_t>(v.world_vertices_length), 0);
      // The edge tests index into the buffer, so an attachment with no vertices is skipped here.
      if (w.empty()) continue;
      skeleton::ComputeWorldVertices(v, *slot, sk, w.data(), 0, 2);
      if (a->type == skeleton::AttachmentType::Mesh) {
        const auto& tri = static_cast<const skeleton::MeshAttachment&>(*a).triangles;
        // Each three indices form a triangle, and one hit is enough. An index counts x, y pairs,
        // so vertex 5 starts at w[10].
        for (size_t t = 0; t + 2 < tri.size() && !inside; t += 3) {
          const float* p0 = &w[2 * size_t{tri[t]}];
          const float* p1 = &w[2 * size_t{tri[t + 1]}];
          const float* p2 = &w[2 * size_t{tri[t + 2]}];
          inside = cross(p0, p1) < 0 && cross(p1, p2) < 0 && cross(p2, p0) < 0;
        }
      } else {
        const size_t m = w.size() / 2;
        inside = m > 0;
        // Outlines need the opposite sign to regions and meshes. The modulo joins the last vertex
        // back to the first.
        for (size_t k = 0; k < m && inside; ++k) inside = cross(&w[2 * k], &w[2 * ((k + 1) % m)]) > 0;
      }
    }
    if (inside) hits.push_back(slot->data->name);
  }
  // Hits were gathered in draw order, so reading them backwards puts the topmost slot first: body
  // drawn before arm gives arm, body.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) list.Add(String(*it), kDSMarkPlain);
}

}  // namespace zt
