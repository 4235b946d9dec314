// 2D drawing: the colour routines other subsystems share (particles, text, vector sprites), the three-float
// vector routines, the light setters the 3D renderer also calls, the text drawer the highscore table draws
// through, and the drawing family of builtins. The draw colour and alpha, the light values and their
// publication to the shaders belong to the render state (gfx/render_state.h, gfx/shader_program.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace zt {

struct BuiltinFamily;

// Makes the subsystem's state (the highscore table, the text drawer) in the installed runtime.
void MakeDrawWorld();

// ---- Colour words: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31

// The channel limiting rule: limited to at most 255 by a signed comparison, then the low 8 bits (-1 gives
// 255, -10 gives 246).
inline uint8_t LimitChannel(int32_t value) { return static_cast<uint8_t>((value > 255 ? 255 : value) & 0xFF); }
// trunc(value) as an int32, saturating: NaN gives 0, values past the int32 range its bounds.
int32_t TruncToInt32(float value);
// Both at once: limit(trunc(value)).
inline uint8_t ChannelFromFloat(float value) { return LimitChannel(TruncToInt32(value)); }

struct RGBBytes {
  uint8_t r = 0, g = 0, b = 0;
};
struct HSVFloats {
  float h = 0, s = 0, v = 0;  // hue in degrees 0 <= h < 360, saturation and value 0..1
};

inline RGBBytes ColourBytes(uint32_t colour) {
  return {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16)};
}
inline uint32_t PackRGB(RGBBytes c) { return c.r | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b) << 16; }

uint32_t MakeColourRGB(int32_t r, int32_t g, int32_t b);
// Each byte limited, the hue byte scaled to degrees (255 is 360, the same red as 0); alpha 0.
uint32_t MakeColourHSV(int32_t h, int32_t s, int32_t v);
RGBBytes HSVToRGB(float hue, float saturation, float value);
// Ties go to red before green before blue.
HSVFloats RGBToHSV(RGBBytes rgb);
// Per channel, alpha included: min(255, (c1 × (w1 + 1) >> 8) + (c2 × (w2 + 1) >> 8)).
uint32_t MixColoursARGB(uint32_t c1, uint8_t w1, uint32_t c2, uint8_t w2);
// Channel × factor: limit(trunc(x × red / 255 × 255)) and so on; white leaves the factors as they are.
RGBBytes ModulateRGBFloat(RGBBytes colour, float x, float y, float z);
RGBBytes ModulateRGBBytes(RGBBytes colour, RGBBytes factor);
// As ModulateRGBFloat for red, green and blue; the alpha byte is limit(trunc(a × colour alpha / 255 × 255)).
uint32_t ModulateRGBAFloat(uint32_t colour, float x, float y, float z, float a);
// MixColoursRGB, MergeColour, MakeColourAlpha and EncodeQuadCornerIds live with the render state.

// ---- Three-float vectors (x, y, z); single precision, x and y summed before z

float Vec3Length(const float* v);
float Vec3Dot(const float* a, const float* b);
// A vector of length exactly 0 is left unchanged.
void NormaliseVec3(float* v);
void Vec3Cross(const float* a, const float* b, float* out);

// ---- Lights 0..7 over the render state's lighting values; a changed group raises the lighting bit

// Both raise "Light index must be in range 0..7 but %u was given!" above 7, before changing anything.
void DefineDirectionalLight(uint32_t index, const float* direction, uint32_t colour);
void DefinePointLight(uint32_t index, const float* position, float range, uint32_t colour);

// ---- Text for the highscore table: the fonts subsystem installs its drawer at start-up

class TextDrawer {
 public:
  virtual ~TextDrawer() = default;
  // With the current font, draw colour and alignment; -1 separation is the height of "M", -1 wrap none.
  virtual void DrawText(float x, float y, std::string_view text, float separation, float wrap_width) = 0;
  virtual float StringWidth(std::string_view text, float separation, float wrap_width) = 0;
};
// Not owned; null (the start) draws no text.
void SetTextDrawer(TextDrawer* drawer);

// ---- Builtins

extern const BuiltinFamily kDrawFamily;

}  // namespace zt
