// Materials: construction and reset states, the parameter stores, the merge copy and the state hash.
#include "scene3d/material.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "gfx/render_state.h"
#include "gfx/texture_table.h"

namespace zt {
namespace {

// Setters write into a material's tables and raise marks in flags; ResolveUniforms,
// ResolveTextures and GetStateHash do the marked work later and clear the marks. A program change
// raises all three marks, because locations and texture slots belong to one program. GetStateHash
// resolves first, then caches its result until the hash is marked again. The float and int stores
// remove the name from the opposite table, so a parameter has one type at a time, and CopyTo keeps
// that rule while merging.
constexpr std::string_view kAlphaModeName = "zt_AlphaMode";

// Hashes the raw bytes of the value, so T must be a type without padding, in which equal values
// have equal bytes.
template <class T>
uint64_t HashOf(const T& value) {
  return HashBytes(&value, sizeof value);
}

// Folds a table's used entries into the seed: each location, then its words. Floats equal to zero hash as +0.
uint64_t CombineTable(uint64_t seed, const UniformValueSet& table, bool floats) {
  for (size_t i = 0; i < table.size(); ++i) {
    // A negative location means the program does not use the parameter, so materials that differ
    // only in such parameters get the same hash.
    if (table.locations[i] < 0) continue;
    seed = HashCombine(seed, HashOf(table.locations[i]));
    for (int32_t k = 0; k < table.counts[i]; ++k) {
      uint32_t word = table.values[static_cast<size_t>(table.offsets[i] + k)];
      // -0.0f is the word 0x80000000 yet compares equal to 0.0f, so it becomes 0 here. Int tables
      // pass false, since there the same word is the distinct value -2147483648.
      if (floats && std::bit_cast<float>(word) == 0.0f) word = 0;
      seed = HashCombine(seed, HashOf(word));
    }
  }
  return seed;
}

}  // namespace

Material::Material() {
  // Goes round SetShader, so requestedShader stays null, which CopyTo reads as the default
  // program.
  TakeProgram(GetDefaultShader());
  renderState.z_test_enable = true;
  renderState.cull_mode = 1;
  // Adds no entry: an absent name already reads as the white texture.
  SetTexture("zt_BaseTexture", WhiteTextureId());
}

void Material::TakeProgram(ShaderProgram* program) {
  if (program == renderState.shader) return;
  renderState.shader = program;
  renderState.dirty |= GPUStateBit::kShader;
  renderState.hash_stale = true;
  flags |= kResolveUniforms | kResolveTextures | kHashStale;
}

void Material::SetShader(ShaderProgram* program) {
  if (program == nullptr) program = GetDefaultShader();
  requestedShader = program;
  TakeProgram(program);
}

void Material::SetRenderState(const GPUState& state) {
  if (state == renderState) return;
  renderState = state;
  flags |= kHashStale;
}

// Values are kept as 32-bit words so that floats and ints share one table type; 1.0f is stored as
// 0x3F800000.
void Material::SetFloats(std::string_view name, int32_t count, const float* values) {
  intParams.Remove(name);
  std::vector<uint32_t> words(static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < words.size(); ++i) words[i] = std::bit_cast<uint32_t>(values[i]);
  floatParams.SetValues(name, count, words.data());
  flags |= kResolveUniforms | kHashStale;
}

void Material::SetInts(std::string_view name, int32_t count, const int32_t* values) {
  floatParams.Remove(name);
  std::vector<uint32_t> words(static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(values[i]);
  intParams.SetValues(name, count, words.data());
  flags |= kResolveUniforms | kHashStale;
  // The count test comes first because values[0] may be read only when there is a value.
  if (count > 0 && name == kAlphaModeName) alphaMode = values[0];
}

void Material::SetTexture(std::string_view name, int32_t texture_id) {
  if (texture_id == GetTexture(name)) return;
  textures.Store(name, texture_id);
  flags |= kResolveTextures | kHashStale;
}

void Material::SetLighting(bool on) {
  const uint8_t value = on ? 1 : 0;
  if (value == lighting) return;
  lighting = value;
  flags |= kHashStale;
}

float Material::GetFloat(std::string_view name) const { return std::bit_cast<float>(floatParams.FirstValue(name)); }

int32_t Material::GetInt(std::string_view name) const { return static_cast<int32_t>(intParams.FirstValue(name)); }

std::vector<float> Material::GetFloats(std::string_view name) const {
  int32_t count = 0;
  const uint32_t* words = floatParams.GetValues(name, &count);
  std::vector<float> values(static_cast<size_t>(count));
  for (size_t i = 0; i < values.size(); ++i) values[i] = std::bit_cast<float>(words[i]);
  return values;
}

std::vector<int32_t> Material::GetInts(std::string_view name) const {
  int32_t count = 0;
  const uint32_t* words = intParams.GetValues(name, &count);
  return std::vector<int32_t>(words, words + count);
}

void Material::ResolveUniforms() {
  if ((flags & kResolveUniforms) == 0) return;
  floatParams.Resolve(renderState.shader);
  intParams.Resolve(renderState.shader);
  flags &= static_cast<uint8_t>(~kResolveUniforms);
}

void Material::ResolveTextures() {
  if ((flags & kResolveTextures) == 0) return;
  textures.Resolve(renderState.shader);
  flags &= static_cast<uint8_t>(~kResolveTextures);
}

uint64_t Material::GetStateHash() {
  if ((flags & kHashStale) == 0) return stateHash;
  // The loops below skip entries by location and slot, and those are current only after both
  // tables are resolved.
  ResolveUniforms();
  ResolveTextures();
  uint64_t seed = HashCombine(0, HashOf(HashGPUState(renderState)));
  seed = CombineTable(seed, floatParams, true);
  seed = CombineTable(seed, intParams, false);
  // Slot and id are both folded in, so exchanging the textures of two slots changes the hash.
  for (size_t i = 0; i < textures.size(); ++i) {
    if (textures.slots[i] < 0) continue;
    seed = HashCombine(seed, HashOf(textures.slots[i]));
    seed = HashCombine(seed, HashOf(textures.textureIds[i]));
  }
  seed = HashCombine(seed, HashOf(lighting));
  stateHash = seed;
  flags &= static_cast<uint8_t>(~kHashStale);
  return seed;
}

// Parameters only this material has are added, and those only the destination has stay. With float
// a here, and int a and float b there, the destination ends with float a and float b.
void Material::CopyTo(Material& destination) const {
  ShaderProgram* program = requestedShader != nullptr ? requestedShader : GetDefaultShader();
  // The general path removes from and writes to the destination's tables while reading this
  // material's, so it cannot run when both are the same object.
  if (&destination == this) {
    // Onto itself only the program and the marks of a merge change.
    destination.requestedShader = program;
    destination.TakeProgram(program);
    if (floatParams.size() + intParams.size() != 0) destination.flags |= kResolveUniforms | kHashStale;
    return;
  }
  destination.name = name;
  destination.requestedShader = program;
  destination.TakeProgram(program);
  if (!(destination.renderState == renderState)) {
    destination.renderState = renderState;
    destination.flags |= kHashStale;
  }
  for (size_t i = 0; i < floatParams.size(); ++i) {
    destination.intParams.Remove(floatParams.names[i]);
    destination.floatParams.SetValues(floatParams.names[i], floatParams.counts[i],
                                      floatParams.values.data() + floatParams.offsets[i]);
    destination.flags |= kResolveUniforms | kHashStale;
  }
  for (size_t i = 0; i < intParams.size(); ++i) {
    destination.floatParams.Remove(intParams.names[i]);
    destination.intParams.SetValues(intParams.names[i], intParams.counts[i],
                                    intParams.values.data() + intParams.offsets[i]);
    destination.flags |= kResolveUniforms | kHashStale;
    if (intParams.counts[i] != 0 && intParams.names[i] == kAlphaModeName) {
      destination.alphaMode = static_cast<int32_t>(intParams.values[static_cast<size_t>(intParams.offsets[i])]);
    }
  }
  destination.textures.CopyFrom(textures);
  destination.lighting = lighting;
  destination.alphaMode = alphaMode;
}

void Material::Reset() {
  name.clear();
  requestedShader = nullptr;
  renderState = GPUState();
  floatParams.Clear();
  intParams.Clear();
  textures.Clear();
  lighting = 1;
  alphaMode = 0;
  stateHash = 0;
  // No resolve mark is needed while the tables are empty; the next store or program change raises
  // it.
  flags = kHashStale;
}

bool Material::WriteUniforms(ShaderProgram& program) const {
  // Both uploads run before the results are joined. Written as one || expression, a successful
  // float upload would skip the ints.
  const bool floats = WriteUniformValues(program, floatParams);
  const bool ints = WriteUniformValues(program, intParams);
  return floats || ints;
}

// Two cached hashes depend on the field: the render state's own and the material's stateHash,
// which folds it in. Each has its own stale mark.
void Material::MarkRenderStateChanged(uint32_t dirty_bit) {
  renderState.dirty |= dirty_bit;
  renderState.hash_stale = true;
  flags |= kHashStale;
}

}  // namespace zt
