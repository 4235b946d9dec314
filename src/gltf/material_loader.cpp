// The material phase: one pool material per glTF material with its PBR parameters ("zt_" names), its
// textures and their transforms, blending, culling, alpha test and lighting, and glTF's default material for
// primitives without one; and the textures themselves, made once per file and texture and kept in the
// importer's cache for the runtime's life.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/log.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gltf/gltf_importer.h"
#include "images/vexa_image.h"

namespace zt {
namespace {

// Logs at Warning level and returns nothing: a problem in the material phase is reported and then
// replaced by a default, so no path here ends the import.
template <class... Args>
void Warn(std::string_view format, const Args&... args) {
  log::GetDefaultLogger()->Log(log::Level::Warning, format, args...);
}

// Returns null both for an absent extension and for one that is not an object. NumberMember
// accepts null, so the two calls can be nested without a check between them.
const tinygltf::Value* FindObject(const tinygltf::ExtensionMap& extensions, const char* name) {
  const auto found = extensions.find(name);
  return found != extensions.end() && found->second.IsObject() ? &found->second : nullptr;
}
// A member that is a number (integer or real); false when absent or of another type.
bool NumberMember(const tinygltf::Value* object, const char* key, float& out) {
  if (object == nullptr || !object->IsObject() || !object->Has(key)) return false;
  const tinygltf::Value& v = object->Get(key);
  if (!v.IsNumber()) return false;
  // Written on success alone. Callers preload the default and can ignore the result: an "ior"
  // given as a string leaves 1.5 in place.
  out = static_cast<float>(v.GetNumberAsDouble());
  return true;
}
// Unlike NumberMember this has no default to keep: an array element that is not a number becomes
// 0.
float NumberOf(const tinygltf::Value& v) { return v.IsNumber() ? static_cast<float>(v.GetNumberAsDouble()) : 0.0f; }

// Takes the value as a parameter so that literals and conditional results have an address to hand
// to SetFloats.
void SetOne(Material& m, const std::string& name, float value) { m.SetFloats(name, 1, &value); }

// The four transform parameters of a texture parameter.
void WriteTransform(Material& m, const std::string& name, const float offset[2], const float scale[2], float rotation,
                    int32_t texcoord) {
  // The suffixes are joined to the full texture parameter name, so "zt_BaseTexture" gives
  // "zt_BaseTexture_Offset", "_Scale", "_Rotation" and "_TexCoord". Changing one here changes it
  // for every texture, since both public transform functions end in this helper.
  m.SetFloats(name + "_Offset", 2, offset);
  m.SetFloats(name + "_Scale", 2, scale);
  m.SetFloats(name + "_Rotation", 1, &rotation);
  m.SetInts(name + "_TexCoord", 1, &texcoord);
}

// Shared by NoteNegative and Load, which must pass the index, the material name and the texture
// count in this order.
constexpr std::string_view kTextureOutOfRange =
    "Texture index {} out of range for material {} (the file has {}), using the default texture\n";

// A texture loader bound to one material of one file.
class MaterialTextures {
 public:
  // Keeps references, not copies: the state, the name string and the cache must outlive this
  // object. A string literal passed as the name would make a temporary that is gone once the
  // constructor returns.
  MaterialTextures(ImportState& state, const std::string& material_name, GltfTextureCache& cache)
      : state_(state), model_(state.model), path_(state.path), material_(material_name), cache_(cache) {}

  // A written index below -1 counts as absent, as -1 does, and is named.
  void NoteNegative(int32_t index) const {
    if (index < -1) {
      Warn(kTextureOutOfRange, index,
           material_, uint64_t(model_.textures.size()));
    }
  }

  // Returns a texture id, or the white texture's id on any failure, so callers detect a failed
  // load by comparing with WhiteTextureId(). Each successful return has gone through
  // Texture_Acquire once, whether the texture was cached or new. Failures are not cached, so the
  // next material that names the same texture tries again and logs again.
  int32_t Load(int32_t index) const {
    const int32_t white = WhiteTextureId();
    // Only an index the material writes comes here: one outside the list is named.
    if (index < 0 || size_t(index) >= model_.textures.size()) {
      Warn(kTextureOutOfRange, index,
           material_, uint64_t(model_.textures.size()));
      return white;
    }
    const tinygltf::Texture& texture = model_.textures[size_t(index)];
    // A source of -1 means the texture names no image and gets the second message alone; any other
    // bad source is first reported with its number.
    if (texture.source < 0 || size_t(texture.source) >= model_.images.size()) {
      if (texture.source != -1) {
        Warn("Texture {} source {} out of range (the file has {} images)\n", index, texture.source,
             uint64_t(model_.images.size()));
      }
      Warn("Texture {} has no source image for material {}\n", index, material_);
      return white;
    }
    const tinygltf::Image& image = model_.images[size_t(texture.source)];
    // The texture index is part of the key because two textures may share an image and differ in
    // sampler, and the sampler is stored on the texture made. An image without a uri still gets a
    // distinct key: texture 2 of "a.glb" becomes "a.glb::tex2".
    const std::string key = path_ + ":" + image.uri + ":tex" + std::to_string(index);
    // A hit leaves the decoded image and its user count untouched and does not apply the sampler
    // again; that happened when the texture was made.
    if (const auto cached = cache_.textures.find(key); cached != cache_.textures.end()) {
      Texture_Acquire(int32_t(cached->second));
      return int32_t(cached->second);
    }
    std::shared_ptr<VexaImage> decoded = TakeImage(texture.source);
    // Gives up only when both sources are missing: the decoder's image is preferred, and the bytes
    // inside the model serve as the second choice.
    if (decoded == nullptr && image.image.empty()) {
      Warn("Image data is empty for material {}\n", material_);
      return white;
    }
    const int32_t id = decoded != nullptr ? TextureFactory::CreateFromImage(NewRuntimeTextureId(), std::move(decoded), 0)
                                          : FromModelBytes(image);
    // FromModelBytes reports refusal by returning the white id. Leaving here keeps the shared
    // default texture out of the cache and keeps this file's sampler settings off it.
    if (id == white) return white;
    Texture_Upload(id, true);
    TextureSlot* slot = Texture_Acquire(id);
    // This is where a creation that failed shows up, since neither creation path checks its own
    // result. The cache entry is written after this test, so the cache holds no id without a
    // texture behind it.
    if (slot == nullptr || slot->own() == nullptr) {
      Warn("Failed to load texture for material {}\n", material_);
      return white;
    }
    cache_.textures[key] = uint32_t(id);
    ApplySampler(index, texture, *slot->own());
    return id;
  }

 private:
  // The decoder's image of a glTF image: the block itself for the last texture that wants it, else a copy
  // (a texture's image is its own: drawing into one must not change another).
  std::shared_ptr<VexaImage> TakeImage(int32_t source) const {
    // Null also covers an image whose block was already handed to its last user, because the move
    // below empties the slot. Load then turns to the bytes in the model.
    if (size_t(source) >= state_.images.size() || state_.images[size_t(source)] == nullptr) return nullptr;
    std::shared_ptr<VexaImage>& held = state_.images[size_t(source)];
    uint32_t& users = state_.imageUsers[size_t(source)];
    // With three users the count goes 2, 1, 0: the first two calls return copies and the third
    // takes the block itself, saving one copy and leaving nothing held. A count that is already 0
    // is not decremented, which would wrap it, and the block is moved out at once.
    if (users > 0) --users;
    if (users == 0) return std::move(held);
    return VexaImage::FromPixels(held->pixels(), held->width(), held->height());
  }

  // A model whose image bytes are filled (made by hand rather than by the loader): RGBA or RGB of 8 bits.
  int32_t FromModelBytes(const tinygltf::Image& image) const {
    // Negative sizes count as 0, and the product is taken in 64 bits: 65536 by 65536 gives
    // 4294967296, which would wrap to 0 in 32 bits and defeat the size checks below.
    const uint64_t texels = uint64_t(std::max(image.width, 0)) * uint64_t(std::max(image.height, 0));
    // Declared outside the branch because pixels may point into it until CreateFromPixels has run.
    std::vector<uint8_t> expanded;
    const uint8_t* pixels = image.image.data();
    if (image.component == 3 && image.image.size() == texels * 3) {
      // Each three-byte texel becomes four bytes with an opaque alpha. Texel 1 moves from bytes 3
      // to 5 to bytes 4 to 6, and byte 7 becomes 255.
      expanded.resize(size_t(texels) * 4);
      for (size_t i = 0; i < texels; ++i) {
        for (size_t c = 0; c < 3; ++c) expanded[4 * i + c] = image.image[3 * i + c];
        expanded[4 * i + 3] = 255;
      }
      pixels = expanded.data();
    } else if (image.component != 4 || image.image.size() != texels * 4) {
      // The decoder gives 8-bit RGBA; anything else (a model built by hand) is refused rather than misread.
      Warn("Unsupported image component count {} for material {}\n", image.component, material_);
      return WhiteTextureId();
    }
    const int32_t id = NewRuntimeTextureId();
    // The byte count passed is that of the four-channel data, which holds for both accepted
    // layouts. The result is not examined here; Load does that through Texture_Acquire.
    TextureFactory::CreateFromPixels(id, image.width, image.height, pixels, size_t(texels) * 4, 0, kTextureFormatRGBA8);
    return id;
  }

  // Maps the glTF sampler onto the texture's own sampler state. Without a valid sampler index the
  // state stays as the texture was created; -1 does so silently, other bad indices with a warning.
  void ApplySampler(int32_t index, const tinygltf::Texture& texture, Texture& made) const {
    if (texture.sampler != -1 && (texture.sampler < 0 || size_t(texture.sampler) >= model_.samplers.size())) {
      Warn("Texture {} sampler {} out of range (the file has {}), using repeat and linear filtering\n", index,
           texture.sampler, uint64_t(model_.samplers.size()));
    }
    if (texture.sampler >= 0 && size_t(texture.sampler) < model_.samplers.size()) {
      const tinygltf::Sampler& sampler = model_.samplers[size_t(texture.sampler)];
      SamplerState& s = made.sampler;
      // Sets a field and its dirty bit together, and only when the value differs, so a sampler
      // that matches the current state marks nothing as changed.
      auto store = [&](int32_t SamplerState::*field, uint32_t bit, int32_t value) {
        if (s.*field == value) return;
        s.*field = value;
        s.dirty |= bit;
      };
      // Three filter codes map to 0. Any other code, including that of a filter the file leaves
      // unset, maps to 1.
      auto point = [](int filter) { return filter == 9728 || filter == 9984 || filter == 9986; };
      // One wrap code is stored as 1 and every other code as 0. U and V are set separately, so a
      // texture may differ between its axes.
      store(&SamplerState::address_u, SamplerBit::kAddressU, sampler.wrapS == 33071 ? 1 : 0);
      store(&SamplerState::address_v, SamplerBit::kAddressV, sampler.wrapT == 33071 ? 1 : 0);
      store(&SamplerState::mag_filter, SamplerBit::kMagFilter, point(sampler.magFilter) ? 0 : 1);
      store(&SamplerState::min_filter, SamplerBit::kMinFilter, point(sampler.minFilter) ? 0 : 1);
    }
  }

  ImportState& state_;
  const tinygltf::Model& model_;
  const std::string& path_;
  const std::string& material_;
  GltfTextureCache& cache_;
};

// A core texture reference: its texture (or the default) and its transform.
void SetCoreTexture(Material& m, const MaterialTextures& textures, const char* name, int index,
                    const tinygltf::ExtensionMap& extensions, int32_t fallback) {
  // An index that fails to load still takes its transform from the file and gets white from Load,
  // not the fallback argument. The callers here pass white as the fallback, so both cases end with
  // the same texture.
  if (index >= 0) {
    m.SetTexture(name, textures.Load(index));
    GLTFImporter::ApplyTextureTransform(m, extensions, name);
  } else {
    textures.NoteNegative(index);
    m.SetTexture(name, fallback);
    GLTFImporter::SetTextureTransformDefaults(m, name);
  }
}

// A clearcoat texture entry: an object with an integer "index", else the default; its numeric "scale", when
// present, becomes the clearcoat normal scale.
void LoadClearcoatTexture(Material& m, const MaterialTextures& textures, const tinygltf::Value& clearcoat,
                          const char* key, const char* name, int32_t fallback, float& normal_scale) {
  // The object tests come before any member lookup, so an extension of the wrong JSON type ends in
  // the fallback.
  if (!clearcoat.IsObject() || !clearcoat.Has(key) || !clearcoat.Get(key).IsObject()) {
    m.SetTexture(name, fallback);
    return;
  }
  const tinygltf::Value& entry = clearcoat.Get(key);
  // An index written as a real number, such as 1.0, does not pass IsInt and counts as missing.
  if (!entry.Has("index") || !entry.Get("index").IsInt()) {
    m.SetTexture(name, fallback);
    return;
  }
  // A clearcoat normal map that does not load falls back to the flat normal, as a missing one does.
  const int32_t id = textures.Load(entry.Get("index").GetNumberAsInt());
  m.SetTexture(name, id == WhiteTextureId() ? fallback : id);
  NumberMember(&entry, "scale", normal_scale);
}

// Writes each shader parameter whether or not the file supplies it, using glTF's default where it
// is absent. Render state works differently: it is compared with what the record already holds and
// touched only where it must change.
void FillMaterial(Material& m, const tinygltf::Material& source, const MaterialTextures& textures) {
  const int32_t white = WhiteTextureId();
  const int32_t flat = FlatNormalTextureId();
  const tinygltf::PbrMetallicRoughness& pbr = source.pbrMetallicRoughness;
  SetCoreTexture(m, textures, "zt_BaseTexture", pbr.baseColorTexture.index, pbr.baseColorTexture.extensions, white);
  float base[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Reads at most four factors and leaves missing ones at 1: {0.5, 0.2} gives (0.5, 0.2, 1, 1).
  for (size_t i = 0; i < std::min<size_t>(4, pbr.baseColorFactor.size()); ++i) base[i] = float(pbr.baseColorFactor[i]);
  m.SetFloats("zt_BaseColorFactor", 4, base);
  SetCoreTexture(m, textures, "zt_MetallicRoughnessTexture", pbr.metallicRoughnessTexture.index,
                 pbr.metallicRoughnessTexture.extensions, white);
  // The comparison is written so that NaN fails it as well: negative and NaN factors become 1,
  // while values above 1 pass unchanged.
  SetOne(m, "zt_MetallicFactor", pbr.metallicFactor >= 0.0 ? float(pbr.metallicFactor) : 1.0f);
  SetOne(m, "zt_RoughnessFactor", pbr.roughnessFactor >= 0.0 ? float(pbr.roughnessFactor) : 1.0f);

  const tinygltf::NormalTextureInfo& normal = source.normalTexture;
  // Not routed through SetCoreTexture, because a failed load must end in the flat normal and not
  // in white, and because the scale belongs to the map.
  if (normal.index >= 0) {
    // A normal map that does not load falls back to the flat normal, which draws as no map at all.
    const int32_t id = textures.Load(normal.index);
    m.SetTexture("zt_NormalTexture", id == white ? flat : id);
    SetOne(m, "zt_NormalScale", normal.scale == 0.0 ? 1.0f : float(normal.scale));
    GLTFImporter::ApplyTextureTransform(m, normal.extensions, "zt_NormalTexture");
  } else {
    textures.NoteNegative(normal.index);
    m.SetTexture("zt_NormalTexture", flat);
    SetOne(m, "zt_NormalScale", 1.0f);
    GLTFImporter::SetTextureTransformDefaults(m, "zt_NormalTexture");
  }
  const tinygltf::OcclusionTextureInfo& occlusion = source.occlusionTexture;
  if (occlusion.index >= 0) {
    m.SetTexture("zt_OcclusionTexture", textures.Load(occlusion.index));
    SetOne(m, "zt_OcclusionStrength", float(occlusion.strength));
    GLTFImporter::ApplyTextureTransform(m, occlusion.extensions, "zt_OcclusionTexture");
  } else {
    textures.NoteNegative(occlusion.index);
    m.SetTexture("zt_OcclusionTexture", white);
    SetOne(m, "zt_OcclusionStrength", 1.0f);
    GLTFImporter::SetTextureTransformDefaults(m, "zt_OcclusionTexture");
  }
  SetCoreTexture(m, textures, "zt_EmissiveTexture", source.emissiveTexture.index, source.emissiveTexture.extensions,
                 white);
  float emissive[3] = {0.0f, 0.0f, 0.0f};
  // All three components are needed. A shorter list leaves the emission black, unlike the base
  // colour, which accepts a partial list.
  if (source.emissiveFactor.size() >= 3) {
    for (size_t i = 0; i < 3; ++i) emissive[i] = float(source.emissiveFactor[i]);
  }
  m.SetFloats("zt_EmissiveFactor", 3, emissive);
  float strength = 1.0f;
  NumberMember(FindObject(source.extensions, "KHR_materials_emissive_strength"), "emissiveStrength", strength);
  SetOne(m, "zt_EmissiveStrength", strength);
  float ior = 1.5f;
  NumberMember(FindObject(source.extensions, "KHR_materials_ior"), "ior", ior);
  SetOne(m, "zt_IOR", ior);

  // Preset to the values that mean no clearcoat, and written once after the branches, so both
  // paths share the same final writes.
  float clearcoat_normal_scale = 1.0f, clearcoat_factor = 0.0f, clearcoat_roughness = 0.0f;
  // Looks for the key alone, not for an object. A value of another type enters the else branch,
  // where each helper rejects it and the same defaults result.
  const auto clearcoat = source.extensions.find("KHR_materials_clearcoat");
  if (clearcoat == source.extensions.end()) {
    m.SetTexture("zt_ClearcoatTexture", white);
    m.SetTexture("zt_ClearcoatRoughnessTexture", white);
    m.SetTexture("zt_ClearcoatNormalTexture", flat);
  } else {
    const tinygltf::Value& value = clearcoat->second;
    NumberMember(&value, "clearcoatFactor", clearcoat_factor);
    NumberMember(&value, "clearcoatRoughnessFactor", clearcoat_roughness);
    LoadClearcoatTexture(m, textures, value, "clearcoatTexture", "zt_ClearcoatTexture", white, clearcoat_normal_scale);
    LoadClearcoatTexture(m, textures, value, "clearcoatRoughnessTexture", "zt_ClearcoatRoughnessTexture", white,
                         clearcoat_normal_scale);
    LoadClearcoatTexture(m, textures, value, "clearcoatNormalTexture", "zt_ClearcoatNormalTexture", flat,
                         clearcoat_normal_scale);
  }
  // Runs after both branches, so the three clearcoat textures have the identity transform whether
  // or not the extension is present.
  for (const char* name : {"zt_ClearcoatTexture", "zt_ClearcoatRoughnessTexture", "zt_ClearcoatNormalTexture"}) {
    GLTFImporter::SetTextureTransformDefaults(m, name);
  }
  SetOne(m, "zt_ClearcoatFactor", clearcoat_factor);
  SetOne(m, "zt_ClearcoatRoughnessFactor", clearcoat_roughness);
  SetOne(m, "zt_ClearcoatNormalScale", clearcoat_normal_scale);

  GPUState& state = m.renderState;
  // A single-sided material leaves the cull mode as the record came with it. Each change below is
  // paired with its own bit in MarkRenderStateChanged, and an unchanged value marks nothing.
  if (source.doubleSided && state.cull_mode != 0) {
    state.cull_mode = 0;
    m.MarkRenderStateChanged(GPUStateBit::kCullMode);
  }
  // glTF's default cutoff of 0.5 gives 127.5, truncated to 127. The range test must precede the
  // cast, since converting an out-of-range double to int32_t is undefined.
  const double cutoff = std::trunc(source.alphaCutoff * 255.0);
  // Only a reference a 32-bit integer holds is stored (NaN and huge cutoffs keep the current one).
  if (cutoff >= -2147483648.0 && cutoff <= 2147483647.0 && int32_t(cutoff) != state.alpha_test_ref) {
    state.alpha_test_ref = int32_t(cutoff);
    m.MarkRenderStateChanged(GPUStateBit::kAlphaTestRef);
  }
  // "OPAQUE" and any unknown mode stay 0.
  int32_t alpha_mode = 0;
  if (source.alphaMode == "MASK") alpha_mode = 1;
  if (source.alphaMode == "BLEND") alpha_mode = 2;
  const bool blend = alpha_mode == 2;
  if (state.blend_enable != blend) {
    state.blend_enable = blend;
    m.MarkRenderStateChanged(GPUStateBit::kBlendEnable);
  }
  // A mask is an alpha test against the cutoff.
  if (alpha_mode == 1 && !state.alpha_test_enable) {
    state.alpha_test_enable = true;
    m.MarkRenderStateChanged(GPUStateBit::kAlphaTestEnable);
  }
  m.SetInts("zt_AlphaMode", 1, &alpha_mode);
  // The presence of the extension is enough; its contents are not read.
  if (source.extensions.count("KHR_materials_unlit") != 0) m.SetLighting(false);
}

}  // namespace

// Writes all four parameters on each call, with the identity for whatever the extension leaves
// out, so a partly written transform is still complete.
void GLTFImporter::ApplyTextureTransform(Material& material, const tinygltf::ExtensionMap& extensions,
                                         const std::string& name) {
  float offset[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f}, rotation = 0.0f;
  int32_t texcoord = 0;
  const auto found = extensions.find("KHR_texture_transform");
  if (found != extensions.end() && found->second.IsObject()) {
    const tinygltf::Value& e = found->second;
    // Takes both components or neither: a value that is not an array, or has fewer than two
    // elements, keeps the preset pair.
    auto pair = [&](const char* key, float out[2]) {
      if (!e.Has(key)) return;
      const tinygltf::Value& v = e.Get(key);
      if (!v.IsArray() || v.ArrayLen() < 2) return;
      out[0] = NumberOf(v.Get(0));
      out[1] = NumberOf(v.Get(1));
    };
    pair("offset", offset);
    pair("scale", scale);
    NumberMember(&e, "rotation", rotation);
    if (e.Has("texCoord") && e.Get("texCoord").IsInt()) texcoord = e.Get("texCoord").GetNumberAsInt();
  }
  WriteTransform(material, name, offset, scale, rotation, texcoord);
}

void GLTFImporter::SetTextureTransformDefaults(Material& material, const std::string& name) {
  const float offset[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f};
  WriteTransform(material, name, offset, scale, 0.0f, 0);
}

void GLTFImporter::LoadMaterials(ImportState& state) {
  ResourcePool<Material>& pool = GetMaterialPool();
  GltfTextureCache& cache = GetGltfTextureCache();
  // One pool material is added per glTF material, in file order and skipping none, because
  // primitives refer to materials by position.
  for (const tinygltf::Material& source : state.model.materials) {
    const uint32_t value = pool.Acquire();
    Material& material = pool.RecordByIndex(value);
    material.name = source.name;
    const MaterialTextures textures(state, source.name, cache);
    FillMaterial(material, source, textures);
    state.sceneGraph->AddMaterial(value);
    // Unnamed materials get no entry, as they would all share the key that ends in "::". A
    // material "Paint" in "car.glb" is recorded as "car.glb::Paint".
    if (!source.name.empty()) pool.RecordName(state.path + "::" + source.name, value);
  }
}

void GLTFImporter::AddDefaultMaterial(ImportState& state) {
  // The negative test comes first because the cast would turn -1 into a huge unsigned value.
  // Indices past the file's list match too, so the primitives LoadMeshes warned about count as
  // having no material.
  const auto names_none = [&state](const ImportedPrimitive& p) {
    return p.materialIndex < 0 || uint32_t(p.materialIndex) >= state.gltfMaterialCount;
  };
  const auto any_names_none = [&](const std::vector<ImportedPrimitive>& primitives) {
    return std::any_of(primitives.begin(), primitives.end(), names_none);
  };
  // Needs the primitive lists that LoadMeshes fills, so it has to run after it. When every
  // primitive names a valid material, no pool slot is taken.
  if (std::none_of(state.meshPrimitives.begin(), state.meshPrimitives.end(), any_names_none)) return;
  tinygltf::Material none;  // glTF's default material: white, metallic, rough, opaque, single-sided
  none.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
  none.pbrMetallicRoughness.metallicFactor = 1.0;
  none.pbrMetallicRoughness.roughnessFactor = 1.0;
  none.alphaMode = "OPAQUE";
  none.doubleSided = false;
  ResourcePool<Material>& pool = GetMaterialPool();
  const uint32_t value = pool.Acquire();
  Material& material = pool.RecordByIndex(value);
  // The name is set before MaterialTextures is built, because that object keeps a reference to
  // this very string.
  material.name = kDefaultMaterialName;
  // The material names no textures, so no texture is loaded; the loader is there to satisfy
  // FillMaterial's interface. As a temporary it lives until the call returns.
  FillMaterial(material, none, MaterialTextures(state, material.name, GetGltfTextureCache()));
  state.sceneGraph->AddMaterial(value);
  // Both entries refer to the same pool material.
  state.defaultVariants = {MaterialHandle(value), MaterialHandle(value)};
}

}  // namespace zt
