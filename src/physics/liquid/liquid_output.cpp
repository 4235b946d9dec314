// What scripts see of the particles: quads of a sprite frame written straight into the batch, and particle
// fields copied into a byte buffer.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "draw/draw.h"
#include "draw/texture_access.h"
#include "files/buffer.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "physics/physics_world.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

constexpr int32_t kTriangleList = 4;

// A particle's place in a draw: its flags share a bit with the mask (or are 0), and with a check its user
// data is the check.
bool Matches(uint32_t flags, int32_t user_data, uint32_t type_mask, int32_t user_data_check) {
  // Particles without flags pass whatever the mask is; otherwise one shared bit is enough. Flags 6
  // pass mask 4 (6 & 4 = 4) but fail mask 1 (6 & 1 = 0).
  if (flags != 0 && (flags & type_mask) == 0) return false;
  // A check of 0 switches the comparison off, so particles whose user data is 0 cannot be picked
  // out on their own.
  return user_data_check == 0 || user_data == user_data_check;
}

// Holds both parts by value, so the draw methods can keep using them for the whole draw without
// going back to the sprite's record.
struct Frame {
  DrawPageEntry entry;
  DrawTexture texture;
};

// The sprite frame to draw with, its crop at least 1 by 1; none when there is nothing to draw.
std::optional<Frame> FrameOf(const CSpriteZT* sprite, int32_t sub_image) {
  if (sprite == nullptr || sprite->frameCount <= 0) return std::nullopt;
  // The index wraps in both directions. The remainder keeps the sign of sub_image, so with 8
  // frames -1 gives -1 and the next line makes it 7, while 10 gives 2.
  int32_t frame = sub_image % sprite->frameCount;
  if (frame < 0) frame += sprite->frameCount;
  const uint8_t* record = sprite->GetTexturePageEntry(frame);
  if (record == nullptr) return std::nullopt;
  Frame f;
  f.entry = ReadDrawPageEntry(record);
  const std::optional<DrawTexture> texture = AcquireDrawTexture(f.entry.texture_id);
  if (!texture) return std::nullopt;
  f.texture = *texture;
  // A crop of 0 would collapse the quad to no area, so it is raised to 1. Only the crop size
  // changes; the texture coordinates in PutQuad come from the entry's width and height.
  if (f.entry.crop_width == 0) f.entry.crop_width = 1;
  if (f.entry.crop_height == 0) f.entry.crop_height = 1;
  return f;
}

// The most quads one batch allocation takes.
int32_t QuadsPerAllocation() { return GetMaxBatchVerts() / 6; }

// Corner positions in pixels, or offsets from a particle while DrawParticlesExt prepares them.
// They are named for the unturned sprite: after a turn or a negative scale, tl need not be the
// upper left on screen, yet it still takes the frame's top-left texel.
struct Corners {
  b2Vec2 tl, tr, br, bl;
};

// Writes one quad: top-left, top-right, bottom-right, bottom-right, bottom-left, top-left; colours in the
// quad-colour order top-left, top-right, bottom-left, bottom-right.
void PutQuad(DefaultVertex* v, const Corners& c, float z, const Frame& f, const uint32_t* quad_colours) {
  // Works on a copy, because EncodeQuadCornerIds changes the colours in place and DrawParticlesExt
  // passes the same array for each of its quads.
  uint32_t colours[4] = {quad_colours[0], quad_colours[1], quad_colours[2], quad_colours[3]};
  if (GetCornerIdMode()) EncodeQuadCornerIds(colours);
  // Page pixels times the size of one texel give coordinates from 0 to 1: x = 32 on a page 256
  // wide gives 32 / 256 = 0.125.
  const float u0 = static_cast<float>(f.entry.x) * f.texture.texel_width;
  const float v0 = static_cast<float>(f.entry.y) * f.texture.texel_height;
  const float u1 = static_cast<float>(f.entry.x + f.entry.width) * f.texture.texel_width;
  const float v1 = static_cast<float>(f.entry.y + f.entry.height) * f.texture.texel_height;
  v[0] = DefaultVertex{c.tl.x, c.tl.y, z, u0, v0, colours[0]};
  v[1] = DefaultVertex{c.tr.x, c.tr.y, z, u1, v0, colours[1]};
  // The colour order is by rows while the vertices run round the quad, so bottom-right takes index
  // 3 here and bottom-left takes index 2 below.
  v[2] = DefaultVertex{c.br.x, c.br.y, z, u1, v1, colours[3]};
  v[3] = v[2];
  v[4] = DefaultVertex{c.bl.x, c.bl.y, z, u0, v1, colours[2]};
  v[5] = v[0];
}

// Visits the matching particles in index order, handing each a quad's six vertices from allocations of at
// most the batch limit.
template <typename Fill>
void EmitMatching(const ParticleSystem& particles, uint32_t type_mask, int32_t user_data_check, int32_t texture_id,
                  Fill&& fill) {
  const std::vector<uint32_t>& flags = particles.flags();
  const std::vector<int32_t>& user_data = particles.user_data();
  const int32_t n = particles.count();
  int32_t matching = 0;
  // Counts first so that each allocation has exactly the size it will fill. This test and the one
  // in the fill loop must stay identical, or the fill loop would run past the last particle or
  // leave matches undrawn.
  for (int32_t i = 0; i < n; ++i) matching += Matches(flags[static_cast<size_t>(i)], user_data[static_cast<size_t>(i)], type_mask, user_data_check);
  int32_t i = 0;
  while (matching > 0) {
    // With 2500 matches and a limit of 1000 quads, the rounds take 1000, 1000 and 500.
    const int32_t quads = std::min(matching, QuadsPerAllocation());
    auto* v = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kTriangleList, texture_id, quads * 6));
    // When an allocation fails, the rest of the particles go undrawn; quads written in earlier
    // rounds stay in the batch.
    if (v == nullptr) return;
    // i advances on each pass, matching or not, and carries over to the next allocation, while
    // written advances only on a match. No bound on i is needed, as the count above guarantees
    // that enough matches lie ahead.
    for (int32_t written = 0; written < quads; ++i) {
      if (!Matches(flags[static_cast<size_t>(i)], user_data[static_cast<size_t>(i)], type_mask, user_data_check)) continue;
      fill(i, v + 6 * written);
      ++written;
    }
    matching -= quads;
  }
}

}  // namespace

void RoomPhysicsWorld::DrawParticles(uint32_t type_mask, int32_t user_data_check, CSpriteZT* sprite,
                                     int32_t sub_image) {
  const std::optional<Frame> frame = FrameOf(sprite, sub_image);
  if (!frame) return;
  // Positions are kept in physics units. With a scale of 0.1, a particle at 5 is drawn at pixel
  // 50.
  const float to_pixels = 1.0f / scale_;
  // Places the crop so that the sprite's origin falls on the particle: an x offset of 2 with an
  // origin of 16 starts the quad 14 pixels to the left.
  const b2Vec2 offset(static_cast<float>(frame->entry.x_offset - sprite->xOrig),
                      static_cast<float>(frame->entry.y_offset - sprite->yOrig));
  const b2Vec2 size(frame->entry.crop_width, frame->entry.crop_height);
  const float z = GetDrawDepth();
  const std::vector<b2Vec2>& positions = particles_.positions();
  const std::vector<ParticleColour>& colours = particles_.colours();
  EmitMatching(particles_, type_mask, user_data_check, frame->texture.batch_id, [&](int32_t i, DefaultVertex* v) {
    const b2Vec2 tl = to_pixels * positions[static_cast<size_t>(i)] + offset;
    const b2Vec2 br = tl + size;
    const ParticleColour& c = colours[static_cast<size_t>(i)];
    // Red goes in the lowest byte, then green, then blue: 255, 128, 0 packs to 0x0080FF. Alpha is
    // passed separately as a fraction.
    const uint32_t rgb = c.r | (uint32_t{c.g} << 8) | (uint32_t{c.b} << 16);
    PutQuad(v, Corners{tl, b2Vec2(br.x, tl.y), br, b2Vec2(tl.x, br.y)}, z, *frame,
            GetQuadColours(rgb, static_cast<float>(c.a) / 255.0f));
  });
}

void RoomPhysicsWorld::DrawParticlesExt(uint32_t type_mask, int32_t user_data_check, CSpriteZT* sprite,
                                        int32_t sub_image, float xscale, float yscale, float angle, uint32_t colour,
                                        float alpha) {
  const std::optional<Frame> frame = FrameOf(sprite, sub_image);
  if (!frame) return;
  const float to_pixels = 1.0f / scale_;
  // The offset is scaled along with the size, so the sprite grows about its origin. A negative
  // scale swaps the sides and so mirrors the image.
  const b2Vec2 t(static_cast<float>(frame->entry.x_offset - sprite->xOrig) * xscale,
                 static_cast<float>(frame->entry.y_offset - sprite->yOrig) * yscale);
  const b2Vec2 b = t + b2Vec2(static_cast<float>(frame->entry.crop_width) * xscale,
                              static_cast<float>(frame->entry.crop_height) * yscale);
  // Offsets of the corners from the particle, turned once for all particles (positive angles turn
  // counter-clockwise on screen, where y grows downwards).
  Corners offsets{t, b2Vec2(b.x, t.y), b, b2Vec2(t.x, b.y)};
  // The angle is in radians. A quarter turn (cos 0, sin 1) takes the offset (1, 0) to (0, -1),
  // which is up on screen. Angles under a thousandth are left out as invisible.
  if (std::fabs(angle) >= 0.001f) {
    const float c = std::cos(angle), sn = std::sin(angle);
    for (b2Vec2* o : {&offsets.tl, &offsets.tr, &offsets.br, &offsets.bl}) {
      *o = b2Vec2(o->x * c + o->y * sn, -o->x * sn + o->y * c);
    }
  }
  const float z = GetDrawDepth();
  const uint32_t* shared = GetQuadColours(colour, alpha);
  // One colour serves the whole draw, so it is fetched once and copied out, leaving the quads
  // independent of the storage behind the returned pointer.
  const uint32_t quad_colours[4] = {shared[0], shared[1], shared[2], shared[3]};
  const std::vector<b2Vec2>& positions = particles_.positions();
  EmitMatching(particles_, type_mask, user_data_check, frame->texture.batch_id, [&](int32_t i, DefaultVertex* v) {
    const b2Vec2 p = to_pixels * positions[static_cast<size_t>(i)];
    PutQuad(v, Corners{p + offsets.tl, p + offsets.tr, p + offsets.br, p + offsets.bl}, z, *frame, quad_colours);
  });
}

void RoomPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t data_flags, int32_t first, int32_t end) {
  const int32_t count = particles_.count();
  // The range is half open: first 3 and end 5 write particles 3 and 4. A range that does not fit
  // is refused whole rather than trimmed, and first must name an existing particle even when the
  // range is empty.
  if (end > count || end < first || first < 0 || first >= count) return;
  const float to_pixels = 1.0f / scale_;
  const uint32_t saved = buffer->cursor;
  auto put = [buffer](int32_t type, uint32_t bits) { buffer->Write(BufferValue{type, 0, bits, nullptr}); };
  // Stores the float's bit pattern unchanged; a plain conversion to uint32_t would cut off the
  // fraction.
  auto put_float = [&](float value) { put(kBufferF32, std::bit_cast<uint32_t>(value)); };
  // Fields are written particle by particle in the fixed order flags, position, velocity, colour,
  // user data. A reader has to follow the same order: data_flags 10 (2 + 8) gives x, y, colour for
  // each particle.
  for (int32_t k = first; k < end; ++k) {
    const size_t i = static_cast<size_t>(k);
    if ((data_flags & 1) != 0) put(kBufferU32, particles_.flags()[i]);
    if ((data_flags & 2) != 0) {
      put_float(particles_.positions()[i].x * to_pixels);
      put_float(particles_.positions()[i].y * to_pixels);
    }
    if ((data_flags & 4) != 0) {
      put_float(particles_.velocities()[i].x * to_pixels);
      put_float(particles_.velocities()[i].y * to_pixels);
    }
    if ((data_flags & 8) != 0) {
      const ParticleColour& c = particles_.colours()[i];
      // The same byte order as in DrawParticles, with alpha added in the top byte, so opaque red
      // is 0xFF0000FF.
      put(kBufferU32, c.r | (uint32_t{c.g} << 8) | (uint32_t{c.b} << 16) | (uint32_t{c.a} << 24));
    }
    // The cast keeps the bits, and the signed type tells the buffer how to take them: -1 travels
    // as 0xFFFFFFFF.
    if ((data_flags & 16) != 0) put(kBufferS32, static_cast<uint32_t>(particles_.user_data()[i]));
  }
  // Puts the cursor back where it stood, so a script can read the data at once without seeking.
  buffer->Seek(kBufferSeekStart, static_cast<int32_t>(saved));
}

}  // namespace zt
