// The texture builtins: sizes and UVs of textures and page entries, sampler stages, the global texture
// scale, and readiness, prefetching and flushing of single textures or whole texture groups.
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "gfx/render_state.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "script/binding.h"

namespace zt {

namespace {

// The page entry a pointer word names, or null (the scripts' null pointers included).
const uint8_t* PageEntryOf(ztval value) {
  if (!Is(value, ValueKind::Pointer)) return nullptr;
  const void* pointer = GetValuePointer(value);
  // Addresses 0 and 1 both count as null, so neither is ever read as a page entry.
  return reinterpret_cast<uintptr_t>(pointer) <= 1 ? nullptr : static_cast<const uint8_t*>(pointer);
}

// The one set of flags behind the size, UV, readiness and flush queries. ValueToTextureId passes
// the same four to Texture_Request, so a change here probably belongs there too; PrefetchTexture
// uses a different set.
TextureSlot* AcquireForQuery(int32_t id) { return Texture_Acquire(id, false, false, false, true); }

// A texture that has its own texture object, resident on the GPU.
bool IsSlotReady(int32_t id) {
  const TextureSlot* slot = AcquireForQuery(id);
  // The order matters: the texture's flags are read only once the slot and its texture are known
  // to exist. A substituted slot counts as not ready, whatever the state of the texture standing
  // in.
  return slot != nullptr && slot->substituted == 0 && slot->texture != nullptr &&
         (slot->texture->flags & kTextureResident) != 0;
}

log::Logger& Log() { return *log::GetDefaultLogger(); }

// A texture argument that is a string names a group: the group's index, or none after the notice.
std::optional<int32_t> NamedGroup(ztval value, const char* builtin) {
  // The value must already be known to be a string, since the result is used without a test.
  // Callers check with ValueAsString first.
  const std::string_view name = ValueAsString(value)->view();
  int32_t index = -1;
  if (TextureGroup_FindByName(name, &index) == nullptr) {
    Log().Log(log::Level::Verbose, "{}(): Texture group {} not found\n", builtin, name);
    return std::nullopt;
  }
  return index;
}

// The field is a template argument, so one body serves both directions and each builtin still gets
// its own function. Without a slot the answer is 1.0.
template <float TextureSlot::*Field>
double TexelSize(ztval texture) {
  const TextureSlot* slot = AcquireForQuery(ValueToTextureId(texture));
  return slot != nullptr ? static_cast<double>(slot->*Field) : 1.0;
}

// Separate from TexelSize because these fields are uint16_t. A slot 256 wide gives 256.0, and a
// missing slot again gives 1.0.
template <uint16_t TextureSlot::*Field>
double TextureSide(ztval texture) {
  const TextureSlot* slot = AcquireForQuery(ValueToTextureId(texture));
  return slot != nullptr ? static_cast<double>(slot->*Field) : 1.0;
}

ztval texture_get_uvs(ztval texture) {
  // The answer for a whole, untrimmed texture. It stands when the value is no page entry, or when
  // the entry's texture has no slot or a side of 0, which would otherwise be a divisor below.
  std::array<double, 8> uvs = {0, 0, 1, 1, 0, 0, 1, 1};
  if (const uint8_t* at = PageEntryOf(texture)) {
    const DrawPageEntry e = ReadDrawPageEntry(at);
    const TextureSlot* slot = AcquireForQuery(e.texture_id);
    if (slot != nullptr && slot->width != 0 && slot->height != 0) {
      const float iw = 1.0f / static_cast<float>(slot->width);
      const float ih = 1.0f / static_cast<float>(slot->height);
      // The first four are the crop's edges as fractions of the texture: x 64 and crop width 32 on
      // a 256 wide texture give 0.25 and 0.375. Then come the offsets, unscaled, and the entry's
      // share of its untrimmed size, where 30 of 40 gives 0.75.
      uvs = {static_cast<float>(e.x) * iw,
             static_cast<float>(e.y) * ih,
             static_cast<float>(e.x + e.crop_width) * iw,
             static_cast<float>(e.y + e.crop_height) * ih,
             static_cast<double>(e.x_offset),
             static_cast<double>(e.y_offset),
             static_cast<double>(e.width) / static_cast<double>(e.untrimmed_width),
             static_cast<double>(e.height) / static_cast<double>(e.untrimmed_height)};
    }
  }
  return NewZTLArrayFromDoubles(uvs)->ToValue();
}

void texture_set_stage(int32_t stage, ztval texture) {
  // Stages 0 to 15 are accepted and others ignored without an error. The test comes first, so a
  // bad stage does not request the texture.
  if (stage < 0 || stage > 15) return;
  SetSamplerTexture(static_cast<uint32_t>(stage), ValueToTextureId(texture));
}

void texture_global_scale(int32_t scale) {
  // The sign is tested before the cast, because the lowest int32 has a single bit set once
  // unsigned and would pass. 4 is accepted, 6 has two bits and raises.
  if (scale <= 0 || !std::has_single_bit(static_cast<uint32_t>(scale))) {
    RaiseErrorFormat("texture_global_scale :: Scale must be a positive power of 2");
  }
  SetTextureGlobalScale(scale);
}

bool texture_is_ready(ztval x) {
  if (ValueAsString(x) == nullptr) return IsSlotReady(ValueToInt32(x));
  const std::optional<int32_t> index = NamedGroup(x, "texture_is_ready");
  if (!index) return false;
  // One texture that is not ready settles the answer, and a group without textures counts as
  // ready.
  for (int32_t id : TextureGroup_Get(*index)->texture_ids) {
    if (!IsSlotReady(id)) return false;
  }
  return true;
}

// Loads the texture alone, even while loading is explicit, and uploads it with its CPU copy freed.
void PrefetchTexture(int32_t id) {
  const TextureSlot* slot = Texture_Acquire(id, false, true, false, false);
  // With a substitute in the slot, the id has no texture of its own to upload.
  if (slot == nullptr || slot->substituted != 0) return;
  Texture_Upload(slot->texture != nullptr ? id : -1, true);
  // Comes after the upload so that the group's status can take it into account.
  TextureGroup_UpdateStatus(slot->group_index);
}

void texture_prefetch(ztval x) {
  if (ValueAsString(x) == nullptr) {
    PrefetchTexture(ValueToInt32(x));
    return;
  }
  const std::optional<int32_t> index = NamedGroup(x, "texture_prefetch");
  if (!index) return;
  for (int32_t id : TextureGroup_Get(*index)->texture_ids) PrefetchTexture(id);
  // PrefetchTexture returns early for missing or substituted slots without updating the status, so
  // the group is brought up to date once more at the end.
  TextureGroup_UpdateStatus(*index);
}

// Drops the GPU copy only: the CPU copy and the id stay, so a later use uploads again without a read.
void FlushTexture(int32_t id) {
  const TextureSlot* slot = AcquireForQuery(id);
  if (slot != nullptr && slot->substituted == 0 && slot->texture != nullptr) Texture_Flush(id);
}

void texture_flush(ztval x) {
  TextureLoadManager& manager = TextureLoadManager::Instance();
  if (ValueAsString(x) == nullptr) {
    const int32_t id = ValueToInt32(x);
    // Cancelled before the flush, as a request still pending could otherwise bring the texture
    // back afterwards. The group branch keeps the same order.
    manager.CancelTextureRequests(id, true);
    FlushTexture(id);
    return;
  }
  const std::optional<int32_t> index = NamedGroup(x, "texture_flush");
  if (!index) return;
  manager.CancelGroupRequests(*index, true);
  for (int32_t id : TextureGroup_Get(*index)->texture_ids) FlushTexture(id);
}

void texture_debug_messages(int32_t verbosity) { TextureLoadManager::Instance().debug_message_level = verbosity; }

// Each row gives the function, its script name and then the parameter names in the order of the
// signature.
constexpr Builtin kTextureBuiltins[] = {
    Bind<TexelSize<&TextureSlot::texel_width>, "texture_get_texel_width", "texture">(),
    Bind<TexelSize<&TextureSlot::texel_height>, "texture_get_texel_height", "texture">(),
    Bind<TextureSide<&TextureSlot::width>, "texture_get_width", "texture">(),
    Bind<TextureSide<&TextureSlot::height>, "texture_get_height", "texture">(),
    Bind<texture_get_uvs, "texture_get_uvs", "texture">(),
    Bind<texture_set_stage, "texture_set_stage", "stage", "texture">(),
    Bind<texture_global_scale, "texture_global_scale", "scale">(),
};

constexpr Builtin kTextureLoadingBuiltins[] = {
    Bind<texture_is_ready, "texture_is_ready", "tex_id">(),
    Bind<texture_prefetch, "texture_prefetch", "tex_id">(),
    Bind<texture_flush, "texture_flush", "tex_id">(),
};

constexpr Builtin kTextureDebugBuiltins[] = {
    Bind<texture_debug_messages, "texture_debug_messages", "verbosity">(),
};

}  // namespace

// Accepts a page entry pointer, whose texture id is read out, or a plain number. Both must then
// pass Texture_Request, so callers have a single value, -1, for anything that names no texture.
int32_t ValueToTextureId(ztval value) {
  int32_t id;
  if (Is(value, ValueKind::Pointer)) {
    const uint8_t* at = PageEntryOf(value);
    if (at == nullptr) return -1;
    id = ReadDrawPageEntry(at).texture_id;
  } else {
    id = ValueToInt32(value);
  }
  return Texture_Request(id, false, false, false, true) ? id : -1;
}

// A const object at namespace scope has internal linkage by default; extern lets other files refer
// to the family.
extern const BuiltinFamily kTextureFamily = {"Texture", FunctionLanguage::Script, nullptr, kTextureBuiltins};
extern const BuiltinFamily kTextureLoadingFamily = {"TextureLoading", FunctionLanguage::Script, nullptr,
                                                    kTextureLoadingBuiltins};
extern const BuiltinFamily kTextureDebugFamily = {"TextureDebug", FunctionLanguage::Script, nullptr,
                                                  kTextureDebugBuiltins};

}  // namespace zt
