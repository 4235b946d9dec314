// The render batcher: drawing code writes its vertices straight into memory the batch hands out, and
// successive allocations with the same state, texture, primitive type and vertex format become one draw.
// Primitive types: 1 points, 2 lines, 3 line strip, 4 triangles, 5 triangle strip, 6 fan (drawn as an
// indexed triangle list).
#pragma once

#include <cstdint>

#include "gfx/render_state.h"
#include "gfx/vertex_buffers.h"

namespace zt {

// Room for `count` vertices in the vertex format's layout, valid until the next allocation or flush. The
// batch is drawn first when the request cannot join it.
uint8_t* AllocVerts(int32_t primitive_type, const VertexFormat* format, int32_t texture_id, int32_t count);
uint8_t* AllocVertsDefault(int32_t primitive_type, int32_t texture_id, int32_t count);
// Gives back the last `count` vertices of a batch that is not indexed.
void UnallocVerts(int32_t count);
// Draws the pending batch; with `submit` also ends the pass and submits the frame's commands.
void FlushBatch(bool submit);
bool CanAppendToBatch(int32_t primitive_type, const VertexFormat* format, int32_t texture_id, bool indexed);

// Moves the positions of default-format vertices written into the batch from now on by `transform` on the
// CPU (row vectors: x' = x m0 + y m4 + z m8 + m12, and so on for y and z), so that drawings under different
// transforms share one batch while the world matrix stays put; null ends it. The vertices are moved when the
// next allocation, flush or transform change finds them written. Only an affine transform (last column 0, 0,
// 0, 1) can be applied this way: see IsAffineTransform. Vertices of other formats are left as written.
void SetBatchVertexTransform(const Matrix44* transform);
// The transform set, else null.
const Matrix44* GetBatchVertexTransform();
bool IsAffineTransform(const Matrix44& m);

// Six default-format vertices (two triangles) at the current draw depth: c1 at (x1, y1), c2 at (x2, y1),
// c3 at (x1, y2), c4 at (x2, y2).
void EmitQuad(int32_t texture_id, float x1, float y1, float x2, float y2, float tu1, float tv1, float tu2, float tv2,
              uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
// The same with four free corners: top-left, top-right, bottom-right, bottom-left.
void EmitQuadCorners(int32_t texture_id, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                     float y4, float tu1, float tv1, float tu2, float tv2, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4);
// EmitQuad of the white texture in one colour (red in the low byte, alpha in the top one) with corners
// (x1, y1) and (x2, y2) at the draw depth. Where that quad would cover the whole target with the colour as it
// is, the target's next pass is cleared to the colour (and to the quad's depth) instead of drawing it.
void EmitColourQuad(uint32_t colour, float x1, float y1, float x2, float y2);

// The vertex layout of the default format.
struct DefaultVertex {
  float x, y, z;
  float u, v;
  uint32_t colour;
};
static_assert(sizeof(DefaultVertex) == 24);

}  // namespace zt
