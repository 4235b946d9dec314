// Lights over the render state's lighting values. Every write compares first: only a group that differs is
// stored and raises the lighting bit, so redefining a light as it is leaves the uniforms clean. Colours,
// enable factors and the switch also mark the effective colours for recomputation.
#include <array>
#include <cstdint>
#include <cstring>

#include "core/script_errors.h"
#include "draw/draw.h"
#include "draw/draw_world.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"

namespace zt {

namespace {

using Group = std::array<float, 4>;

void RaiseLightingBit() { RenderDirtyFlags() |= RenderDirty::kLighting; }

// Exact float equality, element by element.
bool Store(Group& stored, const Group& value) {
  if (stored == value) return false;
  stored = value;
  RaiseLightingBit();
  return true;
}

void StoreColour(uint32_t index, uint32_t colour) {
  const RGBBytes c = ColourBytes(colour);
  const Group value = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f};
  if (Store(GetLightingValues().colour[index], value)) GetLightingValues().changed = true;
}

void CheckIndex(uint32_t index) {
  if (index > 7) RaiseErrorFormat("Light index must be in range 0..%d but %u was given!", 7, index);
}

bool StoreFlag(float& stored, bool on) {
  const float value = on ? 1.0f : 0.0f;
  if (stored == value) return false;
  stored = value;
  GetLightingValues().changed = true;
  RaiseLightingBit();
  return true;
}

}  // namespace

void DefineDirectionalLight(uint32_t index, const float* direction, uint32_t colour) {
  CheckIndex(index);
  float unit[3] = {direction[0], direction[1], direction[2]};
  NormaliseVec3(unit);
  LightingValues& lights = GetLightingValues();
  Store(lights.direction[index], {-unit[0], -unit[1], -unit[2], 1.0f});
  StoreColour(index, colour);
  Store(lights.pos_range[index], {0.0f, 0.0f, 0.0f, 0.0f});
}

void DefinePointLight(uint32_t index, const float* position, float range, uint32_t colour) {
  CheckIndex(index);
  LightingValues& lights = GetLightingValues();
  Store(lights.pos_range[index], {position[0], position[1], position[2], range});
  StoreColour(index, colour);
  Store(lights.direction[index], {0.0f, 0.0f, 0.0f, 0.0f});
}

void DefineAmbientLight(uint32_t colour) {
  const RGBBytes c = ColourBytes(colour);
  const Group value = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f};
  Group& ambient = GetLightingValues().ambient;
  if (std::memcmp(ambient.data(), value.data(), sizeof value) == 0) return;
  ambient = value;
  RaiseLightingBit();
}

void EnableLight(uint32_t index, bool enable) { StoreFlag(GetLightingValues().enable[index], enable); }

void SetLighting(bool enabled) { StoreFlag(GetLightingValues().enabled, enabled); }

}  // namespace zt
