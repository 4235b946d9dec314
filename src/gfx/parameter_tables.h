// Named shader parameters: a table of 32-bit values by name (floats in one, ints in another) and a table of
// texture ids by name, each in insertion order, with where every name lands in one shader program cached
// beside them; the rule that copies a resolved value table into a program's uniform store; and the three
// global tables whose values every program that declares their names receives at the commit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

class ShaderProgram;

// Names are matched byte for byte by a linear scan (the tables hold a few dozen names); each name is stored
// once. A name's words lie at values[offsets[i] .. offsets[i] + counts[i]), in name order without gaps.
struct UniformValueSet {
  std::vector<std::string> names;
  std::vector<int32_t> locations;  // uniform handle in the resolved program, -1 when absent
  std::vector<uint32_t> values;    // float bit patterns or int32 words, back to back
  std::vector<int32_t> offsets;
  std::vector<int32_t> counts;
  uint8_t changed = 0;             // set by every store; the consumer that uploads clears it
  const ShaderProgram* resolvedShader = nullptr;
  // The program's serial at resolution: a program made where a freed one lived resolves afresh.
  uint64_t resolvedSerial = 0;
  std::vector<int32_t> byteOffsets;   // in the program's uniform store, -1 when absent
  std::vector<int32_t> arrayLengths;  // -1 for a uniform that is no array (or absent)
  std::vector<int32_t> elementSizes;  // bytes of one element, 0 when absent
  std::vector<int64_t> blockEnds;     // where the uniform's block ends in the store: no upload passes it

  int32_t Find(std::string_view name) const;
  // Appending a name forgets the resolution, so the next Resolve resolves every name again.
  int32_t FindOrAdd(std::string_view name);
  // Stores the words under the name, growing or shrinking its range in place; its layout stays resolved.
  void SetValues(std::string_view name, int32_t count, const uint32_t* words);
  bool Remove(std::string_view name);
  // The name's words and their count; (null, 0) when absent.
  const uint32_t* GetValues(std::string_view name, int32_t* count) const;
  // The name's first word; 0 when absent or empty.
  uint32_t FirstValue(std::string_view name) const;
  void Clear();
  // Fills the layout arrays for the program; nothing when they already belong to it.
  void Resolve(const ShaderProgram* program);
  size_t size() const { return names.size(); }
};

struct TextureBindingSet {
  std::vector<std::string> names;
  std::vector<int32_t> slots;       // sampler slot in the resolved program, -1 when absent
  std::vector<int32_t> textureIds;  // a new entry starts with the white texture's id
  uint8_t changed = 0;
  const ShaderProgram* resolvedShader = nullptr;
  uint64_t resolvedSerial = 0;

  int32_t Find(std::string_view name) const;
  int32_t FindOrAdd(std::string_view name);
  // The name's texture id, or the white texture's id when absent.
  int32_t TextureOf(std::string_view name) const;
  void Store(std::string_view name, int32_t texture_id);
  void CopyFrom(const TextureBindingSet& other);
  void Clear();
  void Resolve(const ShaderProgram* program);
  size_t size() const { return names.size(); }
};

// Copies every resolved entry of the table into the program's uniform store: a plain uniform's words as
// they stand, an array's elements one by one at a 16-byte-rounded stride unless the words already have that
// layout. Each write is clipped to the uniform's reflected size (array length × stride, the element size
// for a plain uniform) and to its block's end. True when any entry was written.
bool WriteUniformValues(ShaderProgram& program, const UniformValueSet& table);

// ---- Global shader values: named floats, ints and textures every shader that declares them receives

// One table each, names kept in insertion order and values stored in place. A name may be in both the float
// and the int table: both are written.
struct GlobalShaderValues {
  UniformValueSet floats;
  UniformValueSet ints;
  TextureBindingSet textures;
};
GlobalShaderValues& GetGlobalShaderValues();

// Set a named value (count 32-bit words) or texture for every shader: each stores in place, marks its
// table changed and raises the uniforms bit, so the next draw starts a batch whose commit writes it.
void SetGlobalShaderFloats(std::string_view name, const float* values, uint32_t count);
void SetGlobalShaderInts(std::string_view name, const int32_t* values, uint32_t count);
void SetGlobalShaderTexture(std::string_view name, int32_t texture_id);

}  // namespace zt
