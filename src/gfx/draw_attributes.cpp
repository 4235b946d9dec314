// What the 2D emitters read besides the state record: the pending clear, the draw colour, alpha and depth,
// the window colour, and the colours of a quad's corners.
#include <cmath>
#include <cstdint>

#include "gfx/render_state.h"
#include "gfx/render_world.h"

namespace zt {

namespace {

// trunc(alpha × 255) limited above to 255. Below 0 the value is kept (its low byte is what callers store);
// NaN and magnitudes past the int32 range, which truncation cannot represent, give 0 and INT32_MIN.
int32_t AlphaBelow256(float alpha) {
  // For example 0.5 gives 127.5 and so 127, while -0.5 gives -127, whose low byte is 0x81.
  const float scaled = alpha * 255.0f;
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(scaled)) return 0;
  if (scaled >= 255.0f) return 255;
  if (scaled <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

// Replaces the top byte and ignores what the colour had there. The alpha is masked, not limited,
// so 300 would be stored as 0x2C; limiting is left to the code that calls it.
uint32_t WithAlphaByte(uint32_t colour, int32_t alpha) {
  return static_cast<uint32_t>(alpha & 0xFF) << 24 | (colour & 0xFFFFFF);
}

// Opaque white corners, plain and tagged with corner ids.
constexpr std::array<uint32_t, 4> kWhiteQuad = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
constexpr std::array<uint32_t, 4> kWhiteCornerIdQuad = {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFF, 0xFFFFFFFE};

}  // namespace

// Requests add up: mask bit 1 takes the colour, 2 the depth and 4 the stencil. A colour request
// followed by a depth request leaves both pending, each with its own value, and a part not named
// keeps what it had.
void RequestClear(uint32_t colour, float depth, uint8_t stencil, uint32_t mask) {
  ClearRequest& clear = GetRenderWorld().clear;
  if (mask & 1) clear.colour = colour;
  if (mask & 2) clear.depth = depth;
  if (mask & 4) clear.stencil = stencil;
  clear.pending |= mask;
}

ClearRequest& GetClearRequest() { return GetRenderWorld().clear; }

// A NaN fails both comparisons and comes back unchanged.
float ClampDepth(float z) {
  if (z < -kMaxDrawDepth) return -kMaxDrawDepth;
  if (z > kMaxDrawDepth) return kMaxDrawDepth;
  return z;
}

void SetDrawDepth(float z) { GetRenderWorld().draw_depth = ClampDepth(z); }
float GetDrawDepth() { return GetRenderWorld().draw_depth; }

uint32_t MakeColourAlpha(uint32_t colour, float alpha) { return WithAlphaByte(colour, AlphaBelow256(alpha)); }

// Limited only from above: 300 becomes 255, while -1 keeps its low byte and becomes 0xFF.
uint32_t MakeColourAlphaByte(uint32_t colour, int32_t alpha) { return WithAlphaByte(colour, alpha > 255 ? 255 : alpha); }

// The top byte of the given colour is dropped; the alpha set by SetDrawAlpha stays in force.
void SetDrawColour(uint32_t colour) {
  RenderWorld& world = GetRenderWorld();
  world.draw_colour = WithAlphaByte(colour, world.draw_alpha);
}

uint32_t GetDrawColourAlpha() {
  const RenderWorld& world = GetRenderWorld();
  return WithAlphaByte(world.draw_colour, world.draw_alpha);
}

// Clamps to 0 to 1 first, and the form of the comparisons turns NaN into 0. The stored value is a
// whole byte: 0.5 becomes 127, and GetDrawAlpha then returns 127 / 255, about 0.498. The alpha
// byte inside draw_colour is refreshed here to match.
void SetDrawAlpha(float alpha) {
  RenderWorld& world = GetRenderWorld();
  const float clamped = alpha > 1.0f ? 1.0f : (alpha > 0.0f ? alpha : 0.0f);
  world.draw_alpha = static_cast<int32_t>(clamped * 255.0f);
  world.draw_colour = WithAlphaByte(world.draw_colour, world.draw_alpha);
}

float GetDrawAlpha() { return static_cast<float>(GetRenderWorld().draw_alpha) / 255.0f; }

uint32_t GetWindowColour() {
  const RenderWorld& world = GetRenderWorld();
  return WithAlphaByte(world.window_colour, world.window_alpha);
}

uint32_t GetWindowColourWord() { return GetRenderWorld().window_colour; }

// The colour word is stored whole, top byte included. GetWindowColourWord returns it as given,
// while GetWindowColour puts window_alpha in its top byte.
void SetWindowColour(uint32_t colour, float alpha) {
  RenderWorld& world = GetRenderWorld();
  world.window_colour = colour;
  world.window_alpha = AlphaBelow256(alpha) & 0xFF;
}

void SetCornerIdMode(bool enabled) { GetRenderWorld().corner_id_mode = enabled; }
bool GetCornerIdMode() { return GetRenderWorld().corner_id_mode; }
void SetSpriteCull(bool on) { GetRenderWorld().sprite_cull = on; }
bool GetSpriteCull() { return GetRenderWorld().sprite_cull; }

// Returns four colours in corner order. Apart from opaque white, which points at a constant, the
// pointer leads to one shared array that the next call overwrites, so it must be read before then.
const uint32_t* GetQuadColours(uint32_t colour, float alpha) {
  RenderWorld& world = GetRenderWorld();
  if ((colour & 0xFFFFFF) == 0xFFFFFF && alpha >= 1.0f)
    return world.corner_id_mode ? kWhiteCornerIdQuad.data() : kWhiteQuad.data();
  world.quad_colours.fill(MakeColourAlpha(colour, alpha));
  if (world.corner_id_mode) EncodeQuadCornerIds(world.quad_colours.data());
  return world.quad_colours.data();
}

// Corners 0 to 3 (top-left, top-right, bottom-left, bottom-right) carry (bit 0, bit 16) = (0, 0), (1, 0),
// (1, 1), (0, 1), as the constant white quad does.
void EncodeQuadCornerIds(uint32_t* colours) {
  // Only the lowest bits of two colour channels are given up, which shifts each by at most one
  // step. 0xFF808080 becomes 0xFF808081 in corner 1 and 0xFF818081 in corner 2.
  constexpr uint32_t kMarks[4] = {0, 1, 0x10001, 0x10000};
  for (uint32_t i = 0; i < 4; ++i) colours[i] = (colours[i] & ~0x10001u) | kMarks[i];
}

// The two weights are chosen so that both ends are exact: amount 0 gives a, and 255 gives b. In
// between, a 200 and b 100 at amount 127 give 100 + 50 = 150. Only three bytes are read and
// written.
void MixColoursRGB(uint8_t* out, const uint8_t* a, const uint8_t* b, uint8_t amount) {
  for (int channel = 0; channel < 3; ++channel) {
    const uint32_t mixed = ((256u - amount) * a[channel] >> 8) + ((amount + 1u) * b[channel] >> 8);
    out[channel] = static_cast<uint8_t>(mixed > 255 ? 255 : mixed);
  }
}

// A white first operand returns b whole, top byte included. Otherwise each channel is multiplied
// and divided by 255, rounding down, and the top byte is 0: 128 times 128 gives 64.
uint32_t MultiplyColours(uint32_t a, uint32_t b) {
  if (a == 0xFFFFFF) return b;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= ((a >> shift & 0xFF) * (b >> shift & 0xFF) / 255) << shift;
  }
  return out;
}

// The amount becomes a byte first: 0.5 is 127 and anything from 1 up is 255. A negative amount is
// not clamped but wraps to its low byte, so -0.5 mixes as 129. The result's top byte is 0.
uint32_t MergeColour(uint32_t a, uint32_t b, float amount) {
  const uint8_t a_bytes[3] = {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16)};
  const uint8_t b_bytes[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b >> 16)};
  uint8_t out[3];
  MixColoursRGB(out, a_bytes, b_bytes, static_cast<uint8_t>(AlphaBelow256(amount) & 0xFF));
  return out[0] | static_cast<uint32_t>(out[1]) << 8 | static_cast<uint32_t>(out[2]) << 16;
}

}  // namespace zt
