// Reading script descriptors into WebGPU records: properties read as required (no presence test), optional
// (only when the object has them) or tried (absent means the default); arrays of records; enumeration words;
// labels. Everything handed to WebGPU by pointer lives in the call's scratch list, which frees it however
// the call ends. Handles a descriptor names are borrowed: no reference outlives the call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/ztval.h"
#include "gfx/webgpu_api.h"

namespace zt {

// The blocks one call hands to WebGPU. Lists grow as their elements are read, so a huge array length costs
// nothing until its elements are really there.
class DescriptorScratch {
 public:
  template <class T>
  std::vector<T>& NewList(uint64_t expected) {
    auto block = std::make_unique<Typed<std::vector<T>>>();
    block->value.reserve(static_cast<size_t>(std::min<uint64_t>(expected, kReserveCap)));
    std::vector<T>& list = block->value;
    blocks_.push_back(std::move(block));
    return list;
  }
  // A text as WebGPU takes it: UTF-8 bytes read up to the first NUL.
  wgpu::StringView Text(std::string text) {
    auto block = std::make_unique<Typed<std::string>>();
    block->value = std::move(text);
    const char* data = block->value.c_str();
    blocks_.push_back(std::move(block));
    return {data, wgpu::kStrlen};
  }
  // One zero-filled record (a nested record handed by pointer).
  template <class T>
  T* NewRecord() {
    return &NewList<T>(1).emplace_back();
  }
  size_t block_count() const { return blocks_.size(); }

 private:
  static constexpr uint64_t kReserveCap = 4096;
  struct Block {
    virtual ~Block() = default;
  };
  template <class V>
  struct Typed final : Block {
    V value;
  };
  std::vector<std::unique_ptr<Block>> blocks_;
};

// A descriptor object, kept alive while it is read (a getter may drop the last other reference to it).
class DescriptorObject {
 public:
  // RequireObject: Error "expected object" for anything else.
  explicit DescriptorObject(ztval value);
  QXObjectBase* object() const { return object_; }
  // Get, no presence test (an absent property reads undefined).
  ztval Required(const char* key) const { return object_->Get(InternName(key)); }
  // Read only when the object has the property (own or inherited; present with undefined counts).
  std::optional<ztval> Optional(const char* key) const;
  // TryGet: absent (or unset) means none.
  std::optional<ztval> Tried(const char* key) const;
  // "label", optional; the null text when absent.
  wgpu::StringView Label(DescriptorScratch& scratch) const;

 private:
  QXObjectBase* object_;
  ScopedValueRoot root_;
};

// The script array a value designates, else TypeError "type error".
QXArray* RequireScriptArray(ztval value);

// An array property's elements, each read completely by `read` (element, record to fill) before the next;
// the list lives in the scratch list. An element read past a shrunken script-language array raises its
// "index out of range".
template <class T, class Read>
std::span<T> ReadArray(ztval value, DescriptorScratch& scratch, Read read) {
  const ScopedValueRoot root(value);
  QXArray* array = RequireScriptArray(value);
  const uint64_t length = array->length();
  std::vector<T>& list = scratch.NewList<T>(length);
  for (uint64_t i = 0; i < length; ++i) {
    const ztval element = array->GetElement(i);
    T record{};
    read(element, record);
    list.push_back(record);
  }
  return {list.data(), list.size()};
}

// An enumeration word: the text of the value (ValueToString) matched byte for byte, else Error `error`.
struct EnumWord {
  const char* word;
  uint32_t value;
};
uint32_t ParseEnumWord(ztval value, std::span<const EnumWord> words, const char* error);

// ---- Texel copies

// "texture" (a GPUTexture, held with a reference the caller gives back), "mipLevel", "origin", "aspect".
// The reference is given back by the holder's destructor, so every exit of the call releases it.
struct TexelCopyTexture {
  wgpu::TexelCopyTextureInfo info;
  const wgpu::Api* api = nullptr;
  TexelCopyTexture() = default;
  TexelCopyTexture(const TexelCopyTexture&) = delete;
  TexelCopyTexture& operator=(const TexelCopyTexture&) = delete;
  ~TexelCopyTexture();
};
void ReadTexelCopyTextureInfo(ztval value, TexelCopyTexture& out);
// An array [width, height, depth] or an object {width, height, depthOrArrayLayers}; height and depth
// default to 1, width has no default.
wgpu::Extent3D ReadExtent3D(ztval value);
// "buffer" (borrowed), "offset" (0), "bytesPerRow" and "rowsPerImage" (all ones: undefined).
wgpu::TexelCopyBufferInfo ReadTexelCopyBufferInfo(ztval value);

// A colour: an array's elements 0 to 3 (no length test), else an object's "r", "g", "b", "a".
wgpu::Color ReadGPUColor(ztval value);

}  // namespace zt
