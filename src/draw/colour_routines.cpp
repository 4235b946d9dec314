// The packed-colour routines: building colours from channels and HSV, splitting them back, mixing and
// modulating. Fractions are single precision and truncate toward zero.
#include <cmath>
#include <cstdint>

#include "draw/draw.h"

namespace zt {

namespace {

// fmod(fmod(h, 360) + 360, 360): any hue folded into 0 <= h < 360 (NaN and the infinities stay NaN).
float FoldHue(float hue) { return std::fmod(std::fmod(hue, 360.0f) + 360.0f, 360.0f); }

// limit(trunc(x × channel / 255 × 255)), or limit(trunc(x × 255)) when the colour is white.
uint8_t Modulate(float factor, uint8_t channel, bool white) {
  // White skips the multiply and divide, so the factor reaches the truncation without their
  // rounding: 0.5 gives 127.5, stored as 127.
  const float scaled = white ? factor : factor * static_cast<float>(channel) / 255.0f;
  return ChannelFromFloat(scaled * 255.0f);
}

}  // namespace

// The bounds are tested first because casting an out-of-range float is undefined. The upper test
// uses 2^31, since INT32_MAX itself has no exact float form.
int32_t TruncToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

uint32_t MakeColourRGB(int32_t r, int32_t g, int32_t b) {
  return PackRGB({LimitChannel(r), LimitChannel(g), LimitChannel(b)});
}

// For example (85, 255, 255) has a hue of 120 degrees and gives pure green, 0x00FF00.
uint32_t MakeColourHSV(int32_t h, int32_t s, int32_t v) {
  const float hue = static_cast<float>(LimitChannel(h)) / 255.0f * 360.0f;
  const float saturation = static_cast<float>(LimitChannel(s)) / 255.0f;
  const float value = static_cast<float>(LimitChannel(v)) / 255.0f;
  return PackRGB(HSVToRGB(hue, saturation, value));
}

RGBBytes HSVToRGB(float hue, float saturation, float value) {
  const float h = FoldHue(hue);
  float r = value, g = value, b = value;
  // With no saturation the three channels stay equal to value and the hue is never used.
  if (saturation != 0.0f) {
    const float e = h / 60.0f;
    const int32_t sector = TruncToInt32(e);
    // f is the position inside the 60-degree sector. Hue 90 at full saturation and value gives e =
    // 1.5, sector 1, f = 0.5 and q = 0.5, so the bytes are (127, 255, 0).
    const float f = e - static_cast<float>(sector);
    const float p = (1.0f - saturation) * value;
    const float q = (1.0f - saturation * f) * value;
    const float t = (1.0f - saturation * (1.0f - f)) * value;
    switch (sector) {
      case 0: r = value, g = t, b = p; break;
      case 1: r = q, g = value, b = p; break;
      case 2: r = p, g = value, b = t; break;
      case 3: r = p, g = q, b = value; break;
      case 4: r = t, g = p, b = value; break;
      // Sector 5, hues from 300 up to 360.
      default: r = value, g = p, b = q; break;
    }
  }
  return {ChannelFromFloat(r * 255.0f), ChannelFromFloat(g * 255.0f), ChannelFromFloat(b * 255.0f)};
}

HSVFloats RGBToHSV(RGBBytes rgb) {
  const float r = static_cast<float>(rgb.r) / 255.0f;
  const float g = static_cast<float>(rgb.g) / 255.0f;
  const float b = static_cast<float>(rgb.b) / 255.0f;
  const float v = std::fmax(r, std::fmax(g, b));
  const float d = v - std::fmin(r, std::fmin(g, b));
  // Black has v = 0 and would divide by zero here. A grey has d = 0, hence s = 0, and the test
  // below keeps it from dividing by d; both keep hue 0.
  const float s = v == 0.0f ? 0.0f : d / v;
  float hue = 0.0f;
  if (v != 0.0f && s != 0.0f) {
    // Exact comparison works because v is a copy of one of the three channels.
    if (r == v) {
      hue = (g - b) * 60.0f / d;
    } else if (g == v) {
      hue = (b - r) * 60.0f / d + 120.0f;
    } else {
      hue = (r - g) * 60.0f / d + 240.0f;
    }
  }
  // A red maximum with more blue than green gives a negative hue, which folding brings into range:
  // (255, 0, 255) gives -60, then 300.
  return {FoldHue(hue), s, v};
}

uint32_t MixColoursARGB(uint32_t c1, uint8_t w1, uint32_t c2, uint8_t w2) {
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    // Adding 1 to the weight makes 255 multiply by 256, so the shift returns the channel
    // unchanged, while weight 0 gives 0. A channel of 200 at weight 127 contributes 100.
    const uint32_t mixed = ((c1 >> shift & 0xFF) * (w1 + 1u) >> 8) + ((c2 >> shift & 0xFF) * (w2 + 1u) >> 8);
    // The cap keeps a sum such as 200 + 100 from carrying into the next channel.
    out |= (mixed > 255 ? 255 : mixed) << shift;
  }
  return out;
}

RGBBytes ModulateRGBFloat(RGBBytes colour, float x, float y, float z) {
  // White is decided for the whole colour, so in (255, 255, 0) the full channels still take the
  // scaled path.
  const bool white = colour.r == 255 && colour.g == 255 && colour.b == 255;
  return {Modulate(x, colour.r, white), Modulate(y, colour.g, white), Modulate(z, colour.b, white)};
}

RGBBytes ModulateRGBBytes(RGBBytes colour, RGBBytes factor) {
  return ModulateRGBFloat(colour, static_cast<float>(factor.r) / 255.0f, static_cast<float>(factor.g) / 255.0f,
                          static_cast<float>(factor.b) / 255.0f);
}

uint32_t ModulateRGBAFloat(uint32_t colour, float x, float y, float z, float a) {
  const RGBBytes rgb = ModulateRGBFloat(ColourBytes(colour), x, y, z);
  const float alpha = static_cast<float>(colour >> 24) / 255.0f;
  // PackRGB leaves the top byte 0, so the alpha can be ORed in. Alpha is multiplied for white
  // colours too.
  return PackRGB(rgb) | static_cast<uint32_t>(ChannelFromFloat(a * alpha * 255.0f)) << 24;
}

}  // namespace zt
