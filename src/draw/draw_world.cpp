// The subsystem's world and its hooks.
#include "draw/draw_world.h"

#include <cstring>

#include "gfx/render_state.h"
#include "gfx/vertex_buffers.h"
#include "window/runtime_framework.h"

namespace zt {

DrawWorld& GetDrawWorld() { return GetWorld<DrawWorld>(); }

void MakeDrawWorld() { GetDrawWorld(); }

bool CanDrawShapes() { return !IsRenderingDisabled() && GetDefaultVertexFormat() != nullptr; }

uint8_t* AllocShapeVerts(int32_t primitive_type, int32_t texture, int32_t count) {
  // Null means there is nothing to draw into, so callers must test the result before building a
  // VertexWriter on it.
  if (count <= 0 || !CanDrawShapes()) return nullptr;
  return AllocVertsDefault(primitive_type, texture, count);
}

// The draw alpha replaces the colour's own top byte: with an alpha byte of 0x80, 0xFF123456
// becomes 0x80123456.
uint32_t WithDrawAlpha(uint32_t colour) { return (colour & 0xFFFFFF) | (GetDrawColourAlpha() & 0xFF000000); }

// The depth is read once, so all vertices of one writer lie at the same depth even if the draw
// depth changes meanwhile.
VertexWriter::VertexWriter(uint8_t* at) : at_(at), z_(GetDrawDepth()) {}

void VertexWriter::Put(float x, float y, uint32_t colour, float u, float v) {
  const DefaultVertex vertex{x, y, z_, u, v, colour};
  // Copied bytewise because the target is a plain byte pointer. No end is checked: the caller must
  // not put more vertices than it allocated.
  std::memcpy(at_, &vertex, sizeof(vertex));
  at_ += sizeof(vertex);
}

void SetTextDrawer(TextDrawer* drawer) { GetDrawWorld().text_drawer = drawer; }

DrawServices& GetDrawServices() { return GetDrawWorld().services; }
bool IsDrawEventEnabled() { return GetDrawWorld().draw_event_enabled; }
void SetDrawEventEnabled(bool enabled) { GetDrawWorld().draw_event_enabled = enabled; }
bool IsSwfAntiAliasEnabled() { return GetDrawWorld().swf_aa_enabled; }
void SetSwfAntiAliasEnabled(bool enabled) { GetDrawWorld().swf_aa_enabled = enabled; }
float GetSwfAntiAliasLevel() { return GetDrawWorld().swf_aa_level; }
void SetSwfAntiAliasLevel(float level) { GetDrawWorld().swf_aa_level = level; }
int32_t GetCursorSprite() { return GetDrawWorld().cursor_sprite; }
void SetCursorSprite(int32_t sprite) { GetDrawWorld().cursor_sprite = sprite; }

}  // namespace zt
