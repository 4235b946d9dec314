// The material pool's record: a shader program, the GPU render state it is drawn with, named float, int
// and texture parameters, and the lighting switch and alpha mode the renderer reads. Work is lazy: stores
// mark what must be resolved against the program or hashed again, and the renderer's calls do it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/parameter_tables.h"
#include "gfx/render_state.h"

namespace zt {

class ShaderProgram;

class Material {
 public:
  // flags bits: parameter tables to resolve, texture table to resolve, stateHash stale.
  static constexpr uint8_t kResolveUniforms = 1;
  static constexpr uint8_t kResolveTextures = 2;
  static constexpr uint8_t kHashStale = 4;

  // A new material: the record defaults with the default program, depth test on and clockwise culling.
  Material();

  // Null selects the default program.
  void SetShader(ShaderProgram* program);
  void SetRenderState(const GPUState& state);
  // Each removes the name from the other table; an int store of "zt_AlphaMode" with values sets alphaMode.
  void SetFloats(std::string_view name, int32_t count, const float* values);
  void SetInts(std::string_view name, int32_t count, const int32_t* values);
  // Marks nothing when the name already has that id (absent names have the white texture).
  void SetTexture(std::string_view name, int32_t texture_id);
  void SetLighting(bool on);
  bool GetLighting() const { return lighting != 0; }
  float GetFloat(std::string_view name) const;
  int32_t GetInt(std::string_view name) const;
  // The parameter's values; empty when absent.
  std::vector<float> GetFloats(std::string_view name) const;
  std::vector<int32_t> GetInts(std::string_view name) const;
  int32_t GetTexture(std::string_view name) const { return textures.TextureOf(name); }
  int32_t GetBaseTexture() const { return GetTexture("zt_BaseTexture"); }
  void ResolveUniforms();
  void ResolveTextures();
  // The hash the renderer orders draws by: the render state's hash, then the parameters the program uses
  // (by location and value, +0 and -0 alike), the textures it samples and the lighting switch. Cached.
  uint64_t GetStateHash();
  // Merges this material into the destination: name, program, render state, parameters (each name moved
  // to the table it has here), textures, lighting and alpha mode; the destination resolves and hashes anew.
  void CopyTo(Material& destination) const;
  // Back to the record defaults: no name, no parameters, no program, depth test off, no culling.
  void Reset();
  // Uploads the resolved parameters into the program's uniform store; true when any was written.
  bool WriteUniforms(ShaderProgram& program) const;
  void FreeResources() { Reset(); }

  // A render-state field changed in place (by a script setter): the field's dirty bit and both hashes.
  void MarkRenderStateChanged(uint32_t dirty_bit);

  std::string name;
  TextureBindingSet textures;
  ShaderProgram* requestedShader = nullptr;
  GPUState renderState;
  UniformValueSet floatParams;
  UniformValueSet intParams;
  uint8_t lighting = 1;
  int32_t alphaMode = 0;  // 0 opaque; anything else drawn with the blended items
  uint64_t stateHash = 0;
  uint8_t flags = kHashStale;

 private:
  // Stores the program in the render state when it differs, marking everything.
  void TakeProgram(ShaderProgram* program);
};

}  // namespace zt
