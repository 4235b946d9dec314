// Descriptor reading and the texel-copy readers.
#include "gpuapi/gpu_descriptors.h"

#include <string_view>

#include "core/error_texts.h"
#include "core/function.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_enums.h"

namespace zt {

// Turns script values into the plain records that WebGPU calls take. A DescriptorObject requires
// an object and roots it, then its accessors look properties up by interned name. The texel-copy
// readers build on it, reading and converting one property at a time, so script getters can
// observe the order. An omitted optional field keeps the value already in the record.
DescriptorObject::DescriptorObject(ztval value) : object_(RequireObject(value)), root_(value) {}

std::optional<ztval> DescriptorObject::Optional(const char* key) const {
  const KeyId id = InternName(key);
  if (!object_->HasProperty(id)) return std::nullopt;
  return object_->Get(id);
}

std::optional<ztval> DescriptorObject::Tried(const char* key) const {
  // One lookup does both jobs here: the unset marker stands for absence, so no separate presence
  // test is made.
  const ztval value = object_->TryGet(InternName(key));
  if (value == kUnsetValue) return std::nullopt;
  return value;
}

wgpu::StringView DescriptorObject::Label(DescriptorScratch& scratch) const {
  const std::optional<ztval> label = Optional("label");
  if (!label) return {};
  return scratch.Text(ValueToString(*label)->text());
}

QXArray* RequireScriptArray(ztval value) {
  QXArray* array = IsArrayValue(value) ? ValueAsArray(value) : nullptr;
  if (array == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return array;
}

// Words are tried in table order and the match is case-sensitive; a value that matches none raises
// the caller's message instead of falling back to a default.
uint32_t ParseEnumWord(ztval value, std::span<const EnumWord> words, const char* error) {
  const std::string_view text = ValueToString(value)->view();
  for (const EnumWord& w : words) {
    if (text == w.word) return w.value;
  }
  RaiseError(error);
}

// ---- Texel copies

TexelCopyTexture::~TexelCopyTexture() {
  if (info.texture != nullptr && api != nullptr) api->TextureRelease(info.texture);
}

void ReadTexelCopyTextureInfo(ztval value, TexelCopyTexture& out) {
  const DescriptorObject d(value);
  TextureBox* texture = BoxArgument<TextureBox>(d.Required("texture"));
  if (texture->handle != nullptr) {
    // The reference is taken before the handle is stored in out, so the destructor releases only
    // what was added. Later reads may raise, and the holder then gives the reference back.
    texture->api()->TextureAddRef(texture->handle);
    out.info.texture = texture->handle;
    out.api = texture->api();
  }
  if (const auto mip = d.Optional("mipLevel")) out.info.mipLevel = ValueToUint32(*mip);
  if (const auto origin = d.Optional("origin")) {
    const ScopedValueRoot root(*origin);
    if (IsArrayValue(*origin)) {
      QXArray* array = ValueAsArray(*origin);
      uint32_t* fields[] = {&out.info.origin.x, &out.info.origin.y, &out.info.origin.z};
      // The length is tested again on each pass because converting an element may run script. [4,
      // 5] sets x and y and leaves z as it was; elements past the third are ignored.
      for (uint64_t i = 0; i < 3 && i < array->length(); ++i) *fields[i] = ValueToUint32(array->GetElement(i));
    } else {
      const DescriptorObject o(*origin);
      if (const auto x = o.Optional("x")) out.info.origin.x = ValueToUint32(*x);
      if (const auto y = o.Optional("y")) out.info.origin.y = ValueToUint32(*y);
      if (const auto z = o.Optional("z")) out.info.origin.z = ValueToUint32(*z);
    }
  }
  if (const auto aspect = d.Optional("aspect")) {
    static constexpr EnumWord kAspects[] = {{"all", 1}, {"stencil-only", 2}, {"depth-only", 3}};
    out.info.aspect = static_cast<wgpu::TextureAspect>(ParseEnumWord(*aspect, kAspects, "Invalid texture aspect!"));
  }
}

wgpu::Extent3D ReadExtent3D(ztval value) {
  wgpu::Extent3D extent;
  // Set before any read, so [64] gives 64 x 1 x 1 and {width: 64, height: 32} gives 64 x 32 x 1.
  extent.height = 1;
  extent.depthOrArrayLayers = 1;
  const ScopedValueRoot root(value);
  if (IsArrayValue(value)) {
    QXArray* array = ValueAsArray(value);
    extent.width = ValueToUint32(array->GetElement(0));
    if (array->length() >= 2) extent.height = ValueToUint32(array->GetElement(1));
    if (array->length() >= 3) extent.depthOrArrayLayers = ValueToUint32(array->GetElement(2));
    return extent;
  }
  const DescriptorObject d(value);
  extent.width = ValueToUint32(d.Required("width"));
  if (const auto height = d.Optional("height")) extent.height = ValueToUint32(*height);
  if (const auto depth = d.Optional("depthOrArrayLayers")) extent.depthOrArrayLayers = ValueToUint32(*depth);
  return extent;
}

}  // namespace zt
