// Skeleton drawing: every visible region and mesh of a posed skeleton, in draw order, as textured triangles
// in the default vertex format, clipped by clipping attachments, with the slots' blend modes or the
// premultiplied-alpha switch, and the skeleton's bounding polygons as outlines.
#include <cmath>
#include <numbers>

#include "draw/draw.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/texture_table.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using skeleton::AttachmentType;

constexpr int32_t kTriangleList = 4;
constexpr int32_t kLineList = 2;
// Indexes into the four corners of a region: two triangles that share the diagonal between corner
// 0 and corner 2.
constexpr uint16_t kRegionTriangles[6] = {0, 1, 2, 2, 3, 0};

// The channel limiting rule: truncated, at most 255 by a signed comparison, then the low 8 bits.
uint32_t Channel(float value) {
  // The cast comes before the limit, so fractions are dropped and not rounded: 0.5 * 255 is 127.5
  // and gives 127, while 300 gives 255.
  int32_t v = static_cast<int32_t>(value);
  if (v > 255) v = 255;
  return static_cast<uint32_t>(v) & 0xFF;
}

// Null when the region or its atlas is missing, which is also what clipping and bounding
// attachments lead to. The page index is used unchecked, so the region must belong to this very
// atlas.
const AtlasPageTexture* PageOf(const skeleton::AtlasRegion* region, const skeleton::Atlas* atlas) {
  if (!region || !atlas) return nullptr;
  return static_cast<const AtlasPageTexture*>(atlas->pages[static_cast<size_t>(region->page)].renderer_object);
}

bool PremultipliedOf(const skeleton::AtlasRegion* region, const skeleton::Atlas* atlas) {
  return region && atlas && atlas->pages[static_cast<size_t>(region->page)].premultiplied;
}

}  // namespace

// Draws a skeleton that has already been posed: Update must have run first, because only vertex
// positions are computed here and no animation is applied. The angle is not part of the pose; it
// is applied to the finished vertices, about (px, py), as they are written to the batch.
void SkeletonAnimation::Draw(skeleton::Skeleton& sk, uint32_t colour, float alpha, float angle, float px, float py) {
  SkeletonSpritesState& st = GetSkeletonSpritesState();
  GPUState& gpu = GetGPUState();
  const int32_t saved_src = gpu.blend_src, saved_dest = gpu.blend_dest;
  const int32_t saved_alpha_src = gpu.alpha_blend_src, saved_alpha_dest = gpu.alpha_blend_dest;
  bool restore = false;
  if (st.blend.blend_modes || st.blend.blend_override) {
    // With only the override on, the switch for premultiplied pages works just when the four
    // current factors are 4, 5, 4, 5. A blend state the caller chose for itself is therefore left
    // alone for the whole skeleton.
    restore = st.blend.blend_modes ||
              (saved_src == 4 && saved_dest == 5 && saved_alpha_src == 4 && saved_alpha_dest == 5);
  }
  // Starts as false to match the 4/5 state required above, so a skeleton without premultiplied
  // pages makes no blend call in override mode.
  bool last_pma = false;

  ShaderProgram* shader = GetUserShader();
  bool force_send = false;
  // The uniform handle belongs to one shader, so it is looked up again only when the shader
  // changes. A new shader has not received the dark tint yet, hence the forced send even if the
  // value equals the one last sent.
  if (shader != st.tintShader) {
    st.tintShader = shader;
    st.tintHandle = shader ? Shader_GetUniform(*shader, "zt_SpineTintBlackColour") : -1;
    force_send = true;
  }
  // The sign is flipped because y grows downwards. At 90 degrees c is 0 and s is -1, so the offset
  // (1, 0) becomes (0, -1), which is up on the screen.
  const double theta = -static_cast<double>(angle) * std::numbers::pi / 180.0;
  const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
  // Red sits in the low byte: 0x0000FF gives 1, 0, 0. The alpha comes from its own parameter, and
  // the top byte of the colour is ignored.
  const float tint[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                         static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
  const float depth = GetDrawDepth();

  for (skeleton::Slot* slot : sk.draw_order) {
    skeleton::Attachment* attachment = slot->attachment;
    if (!attachment) {
      // The slot at which a clip ends may be empty, so the clipper has to hear of slots without an
      // attachment too; otherwise the clip would run on over later slots.
      if (clipper) clipper->ClipEnd(*slot);
      continue;
    }
    // For types other than region and mesh these stay at their defaults. The region is then null,
    // and the slot counts as not premultiplied.
    skeleton::Colour att_colour;
    const skeleton::AtlasRegion* region = nullptr;
    const skeleton::Atlas* atlas_of = nullptr;
    if (attachment->type == AttachmentType::Region) {
      const auto& r = static_cast<const skeleton::RegionAttachment&>(*attachment);
      att_colour = r.colour, region = r.region, atlas_of = r.atlas;
    } else if (attachment->type == AttachmentType::Mesh) {
      const auto& m = static_cast<const skeleton::MeshAttachment&>(*attachment);
      att_colour = m.colour, region = m.region, atlas_of = m.atlas;
    }
    const bool pma = PremultipliedOf(region, atlas_of);

    if (st.blend.blend_modes) {
      // The pair 4/5 serves the slots whose blend mode has no case below. The factors are set anew
      // for each slot that has an attachment, so a mode does not leak into the next one.
      int32_t src = 4, dest = 5;
      switch (slot->data->blend) {
        case skeleton::BlendMode::Additive: src = 4, dest = 1; break;
        case skeleton::BlendMode::Multiply: src = 6, dest = 5; break;
        case skeleton::BlendMode::Screen: src = 1, dest = 3; break;
        default: break;
      }
      SetBlendSrc(src);
      SetBlendDest(dest);
    } else if (st.blend.blend_override && restore && pma != last_pma) {
      // Premultiplied pages have alpha already in their colours, so the source factor becomes 1 in
      // place of 4; the destination stays 5. This runs only when the kind of page changes from the
      // last slot's, not once per slot.
      SetBlendSrcSepAlpha(pma ? 1 : 4, pma ? 1 : 4);
      SetBlendDestSepAlpha(5, 5);
      last_pma = pma;
    }

    const skeleton::Colour& sc = slot->colour;
    const skeleton::Colour& kc = sk.colour;
    // Four colours are multiplied: attachment, slot, skeleton and the caller's tint. With a slot
    // red of 0.5 and the others at 1 the result is 127.
    const uint32_t r = Channel(att_colour.r * sc.r * kc.r * tint[0] * 255.0f);
    const uint32_t g = Channel(att_colour.g * sc.g * kc.g * tint[1] * 255.0f);
    const uint32_t b = Channel(att_colour.b * sc.b * kc.b * tint[2] * 255.0f);
    const uint32_t a = Channel(att_colour.a * sc.a * kc.a * tint[3] * 255.0f);
    // Alpha goes in the top byte and red in the lowest, so opaque red is 0xFF0000FF.
    const uint32_t word = a << 24 | b << 16 | g << 8 | r;

    if (st.tintShader && st.tintHandle != -1) {
      // A slot without a dark colour sends black, so that the dark colour of the slot before it
      // does not stay in the uniform. The tint scales the dark colour, but the slot's and the
      // skeleton's light colours do not.
      const skeleton::Colour dark = slot->has_dark ? slot->dark : skeleton::Colour{0, 0, 0, 0};
      const std::array<float, 4> v = {dark.r * tint[0], dark.g * tint[1], dark.b * tint[2], alpha};
      // The last value sent is kept in the shared state, across slots and across calls, so runs of
      // slots with equal dark colours send it once.
      if (force_send || v != st.tintSent) {
        st.tintSent = v;
        SetShaderUniformArray(st.tintHandle, 4, v.data());
      }
      force_send = false;
    }

    const float* uvs = nullptr;
    const uint16_t* triangles = nullptr;
    int32_t index_count = 0, float_count = 0;
    if (attachment->type == AttachmentType::Clipping) {
      if (!clipper) clipper = std::make_unique<skeleton::SkeletonClipping>();
      clipper->ClipStart(sk, *slot, static_cast<const skeleton::ClippingAttachment&>(*attachment));
      // A clipping attachment has no triangles of its own. Skipping the rest also skips the
      // ClipEnd at the bottom of the loop for the slot that has just started the clip.
      continue;
    } else if (attachment->type == AttachmentType::Mesh) {
      const auto& m = static_cast<const skeleton::MeshAttachment&>(*attachment);
      float_count = m.world_vertices_length;
      // The shared scratch buffer grows in powers of two and is not shrunk here: 50 floats ask for
      // 64. Its contents are overwritten by the next region or mesh, so they must be consumed
      // within this pass of the loop.
      size_t capacity = 4;
      while (capacity < static_cast<size_t>(float_count)) capacity *= 2;
      if (st.worldVertices.size() < capacity) st.worldVertices.resize(capacity);
      // The vertices are written from offset 0 with a stride of 2, as tight x, y pairs, which is
      // the layout that the clipper call and the vertex loop below read.
      skeleton::ComputeWorldVertices(m, *slot, sk, st.worldVertices.data(), 0, 2);
      uvs = m.uvs.data();
      triangles = m.triangles.data();
      index_count = static_cast<int32_t>(m.triangles.size());
    } else if (attachment->type == AttachmentType::Region) {
      const auto& reg = static_cast<const skeleton::RegionAttachment&>(*attachment);
      float_count = 8;
      if (st.worldVertices.size() < 8) st.worldVertices.resize(8);
      skeleton::ComputeRegionWorldVertices(reg, *slot->bone, st.worldVertices.data(), 0, 2);
      uvs = reg.uvs.data();
      triangles = kRegionTriangles;
      index_count = 6;
    } else {
      // Other attachment types draw nothing, yet a clip may end at their slot.
      if (clipper) clipper->ClipEnd(*slot);
      continue;
    }
    const AtlasPageTexture* page = PageOf(region, atlas_of);
    TextureSlot* texture = Texture_Acquire(page ? page->Id() : -1);
    // Pages textured while the archive loaded, before the device existed, still hold their CPU image: it goes
    // to the GPU at the first drawing (and is dropped then).
    if (texture && texture->texture && texture->texture->image && texture->substituted == 0)
      Texture_Upload(texture->texture->id, true);
    const float* vertices = st.worldVertices.data();
    if (clipper && clipper->IsClipping()) {
      // Clipping cuts triangles and makes new vertices, so positions, texture coordinates, indices
      // and both counts must be replaced together. The pointers lead into the clipper's own
      // vectors and hold only until it is used again. A slot clipped away entirely leaves the
      // counts at 0 and is skipped below.
      clipper->ClipTriangles(vertices, triangles, index_count, uvs);
      vertices = clipper->clipped_vertices.data();
      uvs = clipper->clipped_uvs.data();
      triangles = clipper->clipped_triangles.data();
      float_count = static_cast<int32_t>(clipper->clipped_vertices.size());
      index_count = static_cast<int32_t>(clipper->clipped_triangles.size());
    }
    if (texture && float_count > 0 && index_count > 0) {
      const int32_t batch_texture = texture->texture ? texture->texture->id : -1;
      // The batch takes plain triangle lists without indices, so one vertex is reserved per index:
      // a region turns its 4 corners into 6 vertices.
      auto* out = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kTriangleList, batch_texture, index_count));
      for (int32_t k = 0; k < index_count; ++k) {
        const size_t i = triangles[k];
        const float dx = vertices[2 * i] - px, dy = vertices[2 * i + 1] - py;
        out[k] = {c * dx - s * dy + px, s * dx + c * dy + py, depth, uvs[2 * i], uvs[2 * i + 1], word};
      }
    }
    if (clipper) clipper->ClipEnd(*slot);
  }
  // Closes a clip whose end slot did not come up in the draw order, so it cannot reach into the
  // next skeleton drawn with this clipper.
  if (clipper) clipper->ClipEnd();
  // In override mode, a false last_pma means the factors are already back at 4/5, which are the
  // saved ones, so nothing needs undoing. Slot blend modes may have left other factors, so there
  // the restore is unconditional.
  if (restore && (st.blend.blend_modes || last_pma)) {
    SetBlendSrcSepAlpha(saved_src, saved_alpha_src);
    SetBlendDestSepAlpha(saved_dest, saved_alpha_dest);
  }
}

// Outlines the enclosing box and then the polygons. With a user shader set, the lines go out as
// default-format vertices on the white texture; without one, DrawLine does the work.
void SkeletonAnimation::DrawBounds(const skeleton::SkeletonBounds& b) const {
  const bool shader = GetUserShader() != nullptr;
  const int32_t white = WhiteTextureId();
  auto line = [&](float x1, float y1, float x2, float y2) {
    if (!shader) {
      DrawLine(white, x1, y1, x2, y2);
      return;
    }
    if (white == -1) return;
    auto* out = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kLineList, white, 2));
    const uint32_t colour = GetDrawColourAlpha();
    out[0] = {x1, y1, GetDrawDepth(), 0, 0, colour};
    out[1] = {x2, y2, GetDrawDepth(), 0, 0, colour};
  };
  line(b.min_x, b.min_y, b.min_x, b.max_y);
  line(b.min_x, b.max_y, b.max_x, b.max_y);
  line(b.max_x, b.max_y, b.max_x, b.min_y);
  line(b.max_x, b.min_y, b.min_x, b.min_y);
  for (const auto& poly : b.polygons) {
    const size_t n = poly.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      // The modulo closes the outline: with 3 points the lines are 0-1, 1-2 and 2-0.
      const size_t j = (i + 1) % n;
      line(poly[2 * i], poly[2 * i + 1], poly[2 * j], poly[2 * j + 1]);
    }
  }
}

void SkeletonDrawForSprite(CSpriteZT& sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha) {
  CSkeletonInstance* current = GetSkeletonSpritesState().current;
  if (!current) {
    // No instance is current, so a temporary one with the first animation and the default skin is
    // used for this draw.
    DrawSkeleton(sprite, nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
    return;
  }
  if (!current->skeleton || !sprite.skeleton) return;
  // Passing the owner makes Update run the owner's animation-update handler even if the pose is
  // unchanged. The final false leaves the updated flag for a later caller to consume.
  current->Update(frame, x, y, xscale, yscale, angle, current->owner, nullptr, false);
  sprite.skeleton->Draw(*current->skeleton, colour, alpha, angle, current->skeleton->x, current->skeleton->y);
  if (current->drawCollision) sprite.skeleton->DrawBounds(*current->bounds);
}

namespace {

// The skin step of the drawing entries: a given name other than the current skin's (or, with none, the
// default skin's name) is set when the skeleton's skin is missing or named otherwise; slots go to setup.
void ApplyDrawSkin(CSkeletonInstance& inst, const char* skin) {
  const std::string current_skin = inst.GetSkinName();
  // The name already in use returns early, which keeps the slots as they are. A null name goes on
  // and selects the default skin.
  if (skin && current_skin == skin) return;
  std::string wanted;
  if (skin) wanted = skin;
  else if (inst.skeletonData->default_skin) wanted = inst.skeletonData->default_skin->name;
  if (!wanted.empty() && (!inst.skeleton->skin || inst.skeleton->skin->name != wanted)) {
    inst.skeleton->SetSkinByName(wanted);
    // Slots may still show attachments of the former skin. They are reset here, before the
    // callers' Update, which then applies the animation on top.
    inst.skeleton->SetSlotsToSetupPose();
  }
}

}  // namespace

void DrawSkeleton(CSpriteZT& sprite, const char* animation, const char* skin, float frame, float x, float y,
                  float xscale, float yscale, float angle, uint32_t colour, float alpha, CSkeletonInstance* given) {
  if (!sprite.skeleton || !sprite.skeleton->skeletonData) return;
  std::unique_ptr<CSkeletonInstance> temporary;
  CSkeletonInstance* inst = given;
  if (!inst) {
    // Lives until the function returns, so successive draws without a given instance share no
    // animation state.
    temporary = std::make_unique<CSkeletonInstance>(nullptr, sprite.skeleton.get(), &sprite);
    inst = temporary.get();
  }
  if (!inst->skeleton) return;
  const skeleton::Animation* previous = inst->currentAnimation;
  if (animation) {
    if (animation != inst->GetAnimationName(0)) inst->SetAnimation(animation, 0, true);
  } else if (!inst->skeletonData->animations.empty() &&
             inst->skeletonData->animations[0].name != inst->GetAnimationName(0)) {
    inst->SetAnimation(inst->skeletonData->animations[0].name.c_str(), 0, true);
  }
  ApplyDrawSkin(*inst, skin);
  // SetAnimation marks the instance dirty only when there is no mix. A changed animation has to be
  // posed in the mixing case too, even if frame and position are the same as before.
  if (inst->currentAnimation != previous) inst->dirty = true;
  inst->Update(frame, x, y, xscale, yscale, angle, nullptr, &sprite, false);
  sprite.skeleton->Draw(*inst->skeleton, colour, alpha, angle, inst->skeleton->x, inst->skeleton->y);
}

void DrawSkeletonTime(CSpriteZT& sprite, const char* animation, const char* skin, double time, float x, float y,
                      float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  if (!sprite.skeleton || !sprite.skeleton->skeletonData) return;
  CSkeletonInstance inst(nullptr, sprite.skeleton.get(), nullptr);
  if (!inst.skeleton) return;
  inst.SetAnimation(animation, 0, true);
  ApplyDrawSkin(inst, skin);
  // No sprite is passed here or to Update, so both convert between seconds and frames at the
  // target frame rate, and the two conversions must stay matched. For a 2 second animation at 60
  // frames per second the length is 120, and a time of 0.5 gives frame 30.
  const float length = inst.GetTrackFrames(nullptr, 0);
  float frame = 0;
  if (inst.currentAnimation && inst.currentAnimation->duration > 0)
    frame = std::floor(static_cast<float>(time) / inst.currentAnimation->duration * length + 0.5f);
  inst.Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr, false);
  sprite.skeleton->Draw(*inst.skeleton, colour, alpha, angle, inst.skeleton->x, inst.skeleton->y);
}

void DrawSkeletonInstance(CSpriteZT& sprite, CSkeletonInstance& source, const char* animation, const char* skin,
                          float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                          float alpha) {
  if (!sprite.skeleton || !sprite.skeleton->skeletonData || !source.skeleton) return;
  CSkeletonInstance clone;
  // Working on a clone leaves the source's tracks, frame and pose untouched by this draw.
  clone.CloneFrom(source);
  if (!clone.skeleton) return;
  clone.SetAnimation(animation, 0, true);
  ApplyDrawSkin(clone, skin);
  clone.Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr, false);
  // Runs after Update, since applying the animation may set attachments itself. The lookup is
  // limited to custom attachments, so names that come only from skins leave the animated
  // attachment in place.
  for (const skeleton::Slot& slot : source.skeleton->slots)
    if (slot.attachment) clone.SetAttachment(slot.data->name, slot.attachment->name.c_str(), true);
  sprite.skeleton->Draw(*clone.skeleton, colour, alpha, angle, clone.skeleton->x, clone.skeleton->y);
}

void DrawSkeletonCollision(CSpriteZT& sprite, const char* animation, float frame, float x, float y, float xscale,
                           float yscale, float angle) {
  if (!sprite.skeleton || !sprite.skeleton->skeletonData) return;
  CSkeletonInstance inst(nullptr, sprite.skeleton.get(), nullptr);
  if (!inst.skeleton) return;
  inst.SetAnimation(animation, 0, true);
  // Called for its side effect on the bounds; the triangles are not drawn. The fresh instance is
  // dirty when it has an animation, so the pose is applied even at frame 0.
  inst.Update(frame, x, y, xscale, yscale, angle, nullptr, &sprite, false);
  sprite.skeleton->DrawBounds(*inst.bounds);
}

// The caller owns the returned instance and must delete it. It keeps pointers to the sprite and to
// its skeleton data, so both have to outlive it. A sprite without skeleton data yields an instance
// whose skeleton is null.
CSkeletonInstance* MakeSkeletonInstance(CSpriteZT& sprite, ZTInstance* owner) {
  return new CSkeletonInstance(owner, sprite.skeleton.get(), &sprite);
}

}  // namespace zt
