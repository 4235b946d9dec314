// Primitives that scripts build vertex by vertex: a fixed store filled by the vertex calls and handed to
// the batch whole by the end call.
#include <cstdint>
#include <cstring>

#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "draw/draw_world.h"
#include "draw/texture_access.h"
#include "gfx/texture_table.h"
#include "gfx/render_state.h"

namespace zt {

namespace {

PrimitiveBuilder& Builder() { return GetDrawWorld().primitive; }

void Store(float x, float y, float u, float v, uint32_t colour) {
  PrimitiveBuilder& b = Builder();
  if (b.count >= kPrimitiveStoreSize) return;
  b.store[static_cast<size_t>(b.count++)] = DefaultVertex{x, y, GetDrawDepth(), u, v, colour};
}

float MappedU(float xtex) {
  const PrimitiveBuilder& b = Builder();
  return static_cast<float>(b.u_origin + b.u_scale * static_cast<double>(xtex));
}

float MappedV(float ytex) {
  const PrimitiveBuilder& b = Builder();
  return static_cast<float>(b.v_origin + b.v_scale * static_cast<double>(ytex));
}

// The vertices the kind needs at least, and how many make one whole primitive of it.
struct KindCounts {
  int32_t minimum;
  int32_t group;
};

KindCounts CountsOf(int32_t kind) {
  switch (kind) {
    case kPrimitivePointList: return {1, 1};
    case kPrimitiveLineList: return {2, 2};
    case kPrimitiveLineStrip: return {2, 1};
    case kPrimitiveTriangleList: return {3, 3};
    default: return {3, 1};
  }
}

}  // namespace

DrawPageEntry ReadDrawPageEntry(const uint8_t* at) {
  auto field = [at](int i) { return static_cast<int16_t>(at[2 * i] | at[2 * i + 1] << 8); };
  DrawPageEntry entry;
  entry.x = field(0);
  entry.y = field(1);
  entry.width = field(2);
  entry.height = field(3);
  entry.x_offset = field(4);
  entry.y_offset = field(5);
  entry.crop_width = field(6);
  entry.crop_height = field(7);
  entry.untrimmed_width = field(8);
  entry.untrimmed_height = field(9);
  entry.texture_id = static_cast<int32_t>(static_cast<uint32_t>(at[20]) | static_cast<uint32_t>(at[21]) << 8 |
                                          static_cast<uint32_t>(at[22]) << 16 | static_cast<uint32_t>(at[23]) << 24);
  return entry;
}

void PrimitiveBeginTexture(int32_t kind, ztval texture) {
  int32_t id = ValueToInt32(texture);
  // -1 always means the white texture, made or not yet made.
  const bool white = id == -1;
  if (white) id = WhiteTextureId();
  if (white || IsTextureUsable(id)) {
    PrimitiveBegin(id, kind, 0.0, 0.0, 1.0, 1.0);
    return;
  }
  // Otherwise a page entry: its region of the page is what xtex and ytex 0 … 1 span. The scripts' own
  // pointer_null and pointer_invalid name no entry.
  const void* pointer = Is(texture, ValueKind::Pointer) ? GetValuePointer(texture) : nullptr;
  if (reinterpret_cast<uintptr_t>(pointer) <= 1) RaiseError("expected pointer");
  const DrawPageEntry entry = ReadDrawPageEntry(static_cast<const uint8_t*>(pointer));
  PrimitiveBegin(entry.texture_id, kind, entry.x, entry.y, entry.crop_width, entry.crop_height);
}

void PrimitiveBegin(int32_t texture, int32_t kind, double u_origin, double v_origin, double u_scale,
                    double v_scale) {
  PrimitiveBuilder& b = Builder();
  b.count = 0;
  b.kind = kind;
  b.texture = AcquireDrawTexture(texture);
  b.u_origin = u_origin;
  b.v_origin = v_origin;
  b.u_scale = u_scale;
  b.v_scale = v_scale;
  if (b.texture) {
    b.u_origin *= b.texture->texel_width;
    b.u_scale *= b.texture->texel_width;
    b.v_origin *= b.texture->texel_height;
    b.v_scale *= b.texture->texel_height;
  }
}

void PrimitiveAddVertex(float x, float y) { Store(x, y, 0.0f, 0.0f, GetDrawColourAlpha()); }

void PrimitiveAddVertexColour(float x, float y, uint32_t colour, float alpha) {
  Store(x, y, 0.0f, 0.0f, MakeColourAlpha(colour, alpha));
}

void PrimitiveAddVertexTexture(float x, float y, float xtex, float ytex) {
  Store(x, y, MappedU(xtex), MappedV(ytex), GetDrawColourAlpha());
}

void PrimitiveAddVertexTextureColour(float x, float y, float xtex, float ytex, uint32_t colour, float alpha) {
  Store(x, y, MappedU(xtex), MappedV(ytex), MakeColourAlpha(colour, alpha));
}

void PrimitiveEnd() {
  const PrimitiveBuilder& b = Builder();
  if (b.kind < kPrimitivePointList || b.kind > kPrimitiveTriangleFan) return;
  const KindCounts counts = CountsOf(b.kind);
  // Whole lines and triangles only: a trailing part would pair with the next vertices joined to the batch.
  const int32_t count = b.count - b.count % counts.group;
  if (count < counts.minimum) return;
  uint8_t* at = AllocShapeVerts(b.kind, b.texture ? b.texture->batch_id : -1, count);
  if (at == nullptr) return;
  std::memcpy(at, b.store.data(), static_cast<size_t>(count) * sizeof(DefaultVertex));
}

}  // namespace zt
