// The surface builtins: thin bodies over the surface module that add argument checks, the deferred resize of
// the application surface, texel reads, PNG files, buffers and surface-to-surface copies; and the surfaces
// and buffers as the GIF writer reads them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/arrays.h"
#include "core/script_errors.h"
#include "files/buffer.h"
#include "files/files.h"
#include "gfx/gfx_world.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_copies.h"
#include "gfx/texture_table.h"
#include "images/image_codecs.h"
#include "script/binding.h"
#include "sandbox/file_sandbox.h"

namespace zt {
namespace {

// Script calls arrive here with plain integer ids. A body checks its arguments where it has a rule
// of its own, raising a script error or answering a failure value, and then hands over to the
// Surface_ and Render_ calls. Work on texels goes through a zero-filled block in main memory:
// Render_ReadPixels fills it, and the block is then widened and saved, written row by row into a
// buffer, or clipped and written to another surface. The state shared between calls is the surface
// target stack and the blend and depth-write switches, which a copy borrows and puts back. The
// table near the end gives the functions their script names, and kSurfaceFamily publishes it.
// InstallSurfaceGifReadback separately gives the GIF writers two adapters over the same surfaces
// and the buffer table.
constexpr const char* kNoSuchTarget = "Trying to set a surface target that does not exist.";

// Turns an id into a reference that callers use without a further check. The dereference relies on
// RaiseError not returning. The reads, saves and copies share one message, so a missing source is
// reported in the same words as a missing destination.
const Surface& ExistingSurface(int32_t id, const char* message) {
  const Surface* surface = Surface_Get(id);
  if (surface == nullptr) RaiseError(message);
  return *surface;
}

// A zero-filled block of width × height × bytes_per_texel bytes; null for an empty rectangle, a count past
// 32 bits or a failed allocation.
std::unique_ptr<uint8_t[]> ZeroBlock(int64_t width, int64_t height, int64_t bytes_per_texel) {
  if (width <= 0 || height <= 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                         static_cast<uint64_t>(bytes_per_texel);
  // A block of 32768 by 32768 texels at 4 bytes is 4294967296 bytes, one more than UINT32_MAX, so
  // it is refused.
  if (bytes > UINT32_MAX) return nullptr;
  // The empty parentheses after the array zero the memory, so bytes that nothing fills later read
  // as 0. With std::nothrow a failed allocation gives null instead of throwing, and callers test
  // for null alone.
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]());
}

// ---- 8-bit RGBA from the other formats, for PNG files

float HalfToFloat(uint16_t half) {
  // Splits the half into 1 sign, 5 exponent and 10 mantissa bits. For 0x3C00 the exponent is 15
  // and the mantissa 0, so the last branch gives 1024 * 2^-10 = 1.
  const uint32_t sign = (half >> 15) & 1, exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
  float value;
  if (exponent == 0) {
    // Subnormals have no implied leading bit: the mantissa counts steps of 2^-24, and a mantissa
    // of 0 gives zero.
    value = std::ldexp(static_cast<float>(mantissa), -24);
  } else if (exponent == 31) {
    value = mantissa == 0 ? INFINITY : 0.0f;  // NaN saves as 0
  } else {
    // 0x400 is the implied leading bit of a normal number. The bias of 15 and the 10 mantissa bits
    // together make the 25.
    value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
  }
  return sign != 0 ? -value : value;
}

// Maps 0..1 to 0..255, rounding to nearest: 0.5 becomes 127.5 and then 128. Both ends are clamped
// before the conversion, so lround never sees an infinity or a value outside the byte's range.
uint8_t UnitToByte(float value) {
  // Written as a negated comparison so that NaN, for which value > 0 is false, also lands on 0
  // along with negatives.
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return static_cast<uint8_t>(std::lround(value * 255.0f));
}

// The texel's channels as floats 0..1 (or beyond, for the float formats); absent channels are 0, alpha 1.
void TexelChannels(const uint8_t* texel, int32_t format, float out[4]) {
  // These defaults stay for channels the format lacks, so a one-channel texel comes out as red on
  // black, fully opaque. A format without a case below becomes opaque black.
  out[0] = out[1] = out[2] = 0;
  out[3] = 1;
  const auto half = [&](int i) {
    uint16_t h;
    // memcpy rather than a pointer cast, because the byte block gives the compiler no promise of a
    // uint16_t or a float at that address.
    std::memcpy(&h, texel + 2 * i, 2);
    return HalfToFloat(h);
  };
  const auto single = [&](int i) {
    float f;
    std::memcpy(&f, texel + 4 * i, 4);
    return f;
  };
  switch (format) {
    case 9: out[0] = half(0); break;
    case 10: out[0] = single(0); break;
    case 12: out[0] = texel[0] / 255.0f; break;
    case 13: out[0] = texel[0] / 255.0f, out[1] = texel[1] / 255.0f; break;
    case 14: for (int i = 0; i < 4; ++i) out[i] = half(i); break;
    case 15: for (int i = 0; i < 4; ++i) out[i] = single(i); break;
    default: break;
  }
}

// Rewrites a block of count texels of the format as 8-bit RGBA in place (the block holds at least 4 bytes a
// texel; the texels are read from the front, so walking backwards never overwrites one not yet read).
void WidenToRGBA8(uint8_t* block, size_t count, int32_t format) {
  const int32_t bytes = SurfaceBytesPerTexel(format);
  // Texels already in RGBA8 need no change, so the block is left as it was read.
  if (format == kTextureFormatRGBA8) return;
  if (bytes <= 4) {
    // Texels of up to 4 bytes grow or keep their size, so the last one goes first. With one-byte
    // texels, texel 3 is read from byte 3 and written to bytes 12 to 15, while texels 0 to 2 still
    // wait in bytes 0 to 2. The channels are copied out before the write, so a texel may overlap
    // its own result.
    for (size_t i = count; i-- > 0;) {
      float channels[4];
      TexelChannels(block + i * static_cast<size_t>(bytes), format, channels);
      for (int c = 0; c < 4; ++c) block[i * 4 + static_cast<size_t>(c)] = UnitToByte(channels[c]);
    }
  } else {
    // Wider texels shrink, so this walk must go forwards. With 8-byte texels, texel 1 is read from
    // bytes 8 to 15 and written to bytes 4 to 7, which belonged to texel 0 and are already used.
    // Backwards, it would destroy texels still to be read.
    for (size_t i = 0; i < count; ++i) {
      float channels[4];
      TexelChannels(block + i * static_cast<size_t>(bytes), format, channels);
      for (int c = 0; c < 4; ++c) block[i * 4 + static_cast<size_t>(c)] = UnitToByte(channels[c]);
    }
  }
}

// ---- Application surface

int32_t application_surface(This) { return GetApplicationSurface(); }
void application_surface_enable(bool enable) { ApplicationSurface_Enable(enable); }
bool application_surface_is_enabled() { return ApplicationSurface_IsEnabled(); }
void application_surface_draw_enable(bool enable) { ApplicationSurface_DrawEnable(enable); }
bool application_surface_is_draw_enabled() { return ApplicationSurface_IsDrawEnabled(); }

ztval application_get_position() {
  const std::array<int32_t, 4> rect = Application_GetPosition();
  // The four integers keep the order in which Application_GetPosition gives them.
  const ztval values[4] = {MakeInt32Value(rect[0]), MakeInt32Value(rect[1]), MakeInt32Value(rect[2]),
                           MakeInt32Value(rect[3])};
  return NewZTLArrayFromValues(values, 4)->ToValue();
}

// ---- Life and queries

bool surface_format_is_supported(int32_t format) { return SurfaceFormatSupported(format & 0xFF); }

// A bad size and a bad format fail differently: a width or height below 1 raises a script error,
// while an unsupported format quietly answers -1. Without a format the surface is RGBA8.
int32_t surface_create(int32_t w, int32_t h, std::optional<int32_t> format) {
  if (w <= 0 || h <= 0) {
    RaiseError("Can't create a surface with either a width or height with a value less than or equal to zero");
  }
  // Just the low byte of the format counts, as in surface_format_is_supported: 268 is taken as 12.
  const int32_t code = format.value_or(kTextureFormatRGBA8) & 0xFF;
  if (!SurfaceFormatSupported(code)) return -1;
  return Surface_Create(w, h, -1, code);
}

// Registered so that a script calling it gets this message; the arguments are ignored.
void surface_create_ext(int32_t, int32_t, int32_t) { RaiseError("surface_create_ext() not supported!"); }

void surface_resize(int32_t surface_id, int32_t w, int32_t h) {
  // The bounds hold for the application surface too, since they are tested before the two cases
  // part: 8192 is accepted, 8193 raises.
  if (w < 1 || w > 8192 || h < 1 || h > 8192) RaiseError("Invalid surface dimensions");
  if (surface_id == GetApplicationSurface()) {
    // The application surface is not resized here. The request is recorded and the call returns,
    // so the script should not count on the new size straight after it.
    ApplicationSurface_RequestResize(w, h);
    return;
  }
  if (!Surface_Exists(surface_id)) RaiseError("Surface does not exist");
  Surface_Resize(surface_id, w, h);
}

void surface_free(ztval surface_id) {
  // The argument is taken as a raw value so that undefined can be recognised before the conversion
  // to an integer. Undefined and negative ids are ignored without an error, so the -1 of a failed
  // surface_create can be passed in.
  if (Is(surface_id, ValueKind::Undefined)) return;
  const int32_t id = ValueToInt32(surface_id);
  if (id < 0) return;
  // A surface on the target stack must not disappear under the draws aimed at it, so this test
  // comes before the free.
  if (Surface_IsTarget(id)) {
    RaiseError("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
               "surface stack.");
  }
  Surface_Free(id, false);
}

bool surface_exists(ztval surface_id) {
  // The undefined test comes first and short-circuits, so an undefined variable answers false and
  // is never converted.
  return !Is(surface_id, ValueKind::Undefined) && Surface_Exists(ValueToInt32(surface_id));
}

// These getters pass the id straight on with no check here, so what a missing surface answers is
// decided by the surface module.
int32_t surface_get_width(int32_t surface_id) { return Surface_GetWidth(surface_id); }
int32_t surface_get_height(int32_t surface_id) { return Surface_GetHeight(surface_id); }
int32_t surface_get_format(int32_t surface_id) { return Surface_GetFormat(surface_id); }
int32_t surface_get_texture(int32_t surface_id) { return Surface_GetTexture(surface_id); }
int32_t surface_get_texture_depth(int32_t surface_id) { return Surface_GetDepthTexture(surface_id); }
bool surface_has_depth(int32_t surface_id) { return Surface_HasDepth(surface_id); }
// The script speaks of disabling and the module of enabling, so the flag is inverted here and
// again in surface_get_depth_disable.
void surface_depth_disable(bool disable) { Surface_SetDepthEnabled(!disable); }
bool surface_get_depth_disable() { return !Surface_DepthEnabled(); }

// ---- Targets

bool surface_set_target(int32_t surface_id, std::optional<int32_t> depth_id) {
  // When no depth_id is given, the surface's own id is passed as the depth id as well.
  return Surface_SetTarget(surface_id, depth_id.value_or(surface_id));
}
// The -1 stands in the place where surface_set_target passes a depth id, so no depth surface is
// named. CopyRegion sets its target in the same way.
bool surface_set_target_ext(int32_t stage, int32_t surface_id) { return Surface_SetTargetExt(stage, surface_id, -1); }
bool surface_reset_target() { return Surface_PopTarget(); }
int32_t surface_get_target() { return Surface_GetTarget(); }
int32_t surface_get_target_ext(int32_t stage) { return Surface_GetTargetExt(stage); }
int32_t surface_get_target_depth() { return Surface_GetTargetDepth(); }

// ---- Pixels, files, copies and buffers

template <bool Whole>
int64_t SurfaceGetPixel(int32_t surface_id, int32_t x, int32_t y) {
  const Surface& surface = ExistingSurface(surface_id, kNoSuchTarget);
  // The result is 64 bits wide so that a whole texel with its top bit set stays positive and
  // cannot be confused with -1. The 24-bit form answers 0xFFFFFF on failure, the same value as a
  // white texel.
  constexpr int64_t kFailure = Whole ? -1 : 0xFFFFFF;
  // Sixteen bytes hold the widest texel handled here, four 32-bit floats.
  uint8_t texel[16] = {};
  if (!Render_ReadPixels(surface.colour_texture, texel, x, y, 1, 1)) return kFailure;
  uint32_t word = 0;
  // The first byte ends up lowest: bytes 10 20 30 40 (hex) give 0x40302010 whole and 0x302010
  // without the top byte. For the float formats these are the raw first four bytes of the texel,
  // not a converted colour.
  for (int i = 3; i >= 0; --i) word = (word << 8) | texel[i];
  return Whole ? int64_t{word} : int64_t{word & 0xFFFFFF};
}

void SaveRegion(int32_t surface_id, std::string_view filename, int32_t x, int32_t y, int32_t w, int32_t h) {
  const Surface& surface = ExistingSurface(surface_id, kNoSuchTarget);
  const int32_t format = Surface_GetFormat(surface_id);
  // At least 4 bytes a texel, because WidenToRGBA8 expands in place: a 10 by 10 region of one-byte
  // texels is read as 100 bytes but needs 400 once widened.
  std::unique_ptr<uint8_t[]> block = ZeroBlock(w, h, std::max(4, SurfaceBytesPerTexel(format)));
  // An empty or oversized region ends here, before a save path is asked for, and leaves no file.
  if (block == nullptr) return;
  const std::string path = LoadSave::MakeSavePath(filename);
  if (path.empty()) return;  // refused by the sandbox, which says so
  Render_ReadPixels(surface.colour_texture, block.get(), x, y, w, h);
  WidenToRGBA8(block.get(), static_cast<size_t>(w) * static_cast<size_t>(h), format);
  // Must run before SavePNGFile, while the path still holds its old contents.
  ReadersOfFileLoadWhole(path);
  SavePNGFile(path, block.get(), w, h);
}

void surface_save(int32_t surface_id, std::string_view filename) {
  // SaveRegion makes the same check, but its width and height arguments are evaluated before it
  // runs, so a missing surface has to be caught here.
  ExistingSurface(surface_id, kNoSuchTarget);
  SaveRegion(surface_id, filename, 0, 0, Surface_GetWidth(surface_id), Surface_GetHeight(surface_id));
}

void surface_save_part(int32_t surface_id, std::string_view filename, int32_t x, int32_t y, int32_t w, int32_t h) {
  SaveRegion(surface_id, filename, x, y, w, h);
}

// Writes the block (width texels a row) at (x, y) of the destination, cut to the destination: the device
// takes only rectangles inside the texture.
void WriteClipped(const Surface& destination, const uint8_t* block, int64_t x, int64_t y, int64_t width,
                  int64_t height) {
  const int64_t bytes = SurfaceBytesPerTexel(Surface_GetFormat(destination.id));
  // The visible rectangle is worked out in 64 bits so that x + width cannot wrap for a position
  // near the 32-bit limit. With x = -3, width 10 and a destination 5 wide, left is 0, right is 5
  // and cut_width is 5.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(x + width, destination.width);
  const int64_t bottom = std::min<int64_t>(y + height, destination.height);
  // A rectangle wholly outside the destination writes nothing, and so does an empty one.
  if (left >= right || top >= bottom) return;
  const int64_t cut_width = right - left, cut_height = bottom - top;
  // Nothing was cut off, so the caller's block is already packed as the device wants it and is
  // passed without a copy.
  if (cut_width == width && cut_height == height) {
    Render_WriteTextureRegion(destination.colour_texture, block, static_cast<int32_t>(x), static_cast<int32_t>(y),
                              static_cast<int32_t>(width), static_cast<int32_t>(height));
    return;
  }
  std::unique_ptr<uint8_t[]> cut = ZeroBlock(cut_width, cut_height, bytes);
  if (cut == nullptr) return;
  for (int64_t row = 0; row < cut_height; ++row) {
    // Steps over the rows and columns that fell off the top and left. With x = -3, y = -2, width
    // 10 and 4-byte texels, row 0 starts at (2 * 10 + 3) * 4 = byte 92 of the block. The source
    // stride is the full width, while the cut block is packed to cut_width.
    const uint8_t* from = block + ((row + top - y) * width + (left - x)) * bytes;
    std::memcpy(cut.get() + row * cut_width * bytes, from, static_cast<size_t>(cut_width * bytes));
  }
  Render_WriteTextureRegion(destination.colour_texture, cut.get(), static_cast<int32_t>(left),
                            static_cast<int32_t>(top), static_cast<int32_t>(cut_width),
                            static_cast<int32_t>(cut_height));
}

// The copy does not draw, but it targets the destination like a draw would; the blend and depth-write
// switches it sets for that are put back afterwards.
void CopyRegion(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t xs, int32_t ys, int32_t ws,
                int32_t hs) {
  // Only a push that happened is popped: a refused one leaves the stack to its owner.
  const bool pushed = Surface_SetTargetExt(0, destination, -1);
  // Paired with PopSamplerStates below. No path returns between the two, which keeps the sampler
  // stack level.
  PushSamplerStates();
  GPUState& state = GetGPUState();
  const bool blend = state.blend_enable, z_write = state.z_write_enable;
  SetBlendEnable(destination != 0);
  SetZWriteEnable(false);
  // The block is filled in the source's texel size but walked by WriteClipped in the
  // destination's, so it is sized for the larger. A one-byte source and a 16-byte destination take
  // 16 bytes a texel.
  const int32_t bytes = std::max({4, SurfaceBytesPerTexel(Surface_GetFormat(source)),
                                  SurfaceBytesPerTexel(Surface_GetFormat(destination))});
  // An empty or oversized rectangle gives null. The copy is then skipped, but the states below are
  // still restored.
  if (std::unique_ptr<uint8_t[]> block = ZeroBlock(ws, hs, bytes)) {
    // The whole source rectangle is in memory before the destination is touched, so the two
    // rectangles may overlap within one surface.
    Render_ReadPixels(Surface_GetTexture(source), block.get(), xs, ys, ws, hs);
    // The lookup is dereferenced without a test because both callers have already checked the
    // destination.
    WriteClipped(*Surface_Get(destination), block.get(), x, y, ws, hs);
  }
  SetBlendEnable(blend);
  SetZWriteEnable(z_write);
  PopSamplerStates();
  if (pushed) Surface_PopTarget();
}

void surface_copy(int32_t destination, int32_t x, int32_t y, int32_t source) {
  ExistingSurface(destination, kNoSuchTarget);
  const Surface& from = ExistingSurface(source, kNoSuchTarget);
  // Takes the size from the source, so the whole of it is copied; what does not fit the
  // destination is clipped later.
  CopyRegion(destination, x, y, source, 0, 0, from.width, from.height);
}

void surface_copy_part(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t xs, int32_t ys, int32_t ws,
                       int32_t hs) {
  ExistingSurface(destination, kNoSuchTarget);
  ExistingSurface(source, kNoSuchTarget);
  CopyRegion(destination, x, y, source, xs, ys, ws, hs);
}

// Like ExistingSurface, but the message carries the id, and it too relies on the raise not
// returning.
IBuffer& ExistingBuffer(int32_t buffer_id) {
  IBuffer* buffer = GetBuffer(buffer_id);
  if (buffer == nullptr) RaiseErrorFormat("Illegal Buffer Index %d", buffer_id);
  return *buffer;
}

const Surface& BufferSurface(int32_t surface_id) {
  const Surface* surface = Surface_Get(surface_id);
  if (surface == nullptr) RaiseErrorFormat("surface does not exist %d", surface_id);
  return *surface;
}

// Appends the surface's texels at offset, row by row; a depth texel is one float.
template <bool Depth>
bool BufferGetSurface(int32_t buffer_id, int32_t surface_id, int32_t offset) {
  IBuffer& buffer = ExistingBuffer(buffer_id);
  const Surface& surface = BufferSurface(surface_id);
  // The buffer's position moves even when the read below fails, since the seek comes first.
  buffer.Seek(kBufferSeekStart, offset);
  const int32_t width = Surface_GetWidth(surface_id), height = Surface_GetHeight(surface_id);
  const int32_t colour_bytes = SurfaceBytesPerTexel(Surface_GetFormat(surface_id));
  const int32_t bytes = Depth ? std::max(4, colour_bytes) : colour_bytes;
  std::unique_ptr<uint8_t[]> block = ZeroBlock(width, height, bytes);
  if (block == nullptr) return false;
  const int32_t texture = Depth ? surface.depth_texture : surface.colour_texture;
  // A surface without the wanted texture has -1 there. On either failure false is returned before
  // a row is written, so the buffer's bytes stay as they were.
  if (texture == -1 || !Render_ReadPixels(texture, block.get(), 0, 0, width, height)) return false;
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(bytes);
  for (int32_t row = 0; row < height; ++row) {
    buffer.WriteBytes(kBufferU8, block.get() + static_cast<size_t>(row) * row_bytes, static_cast<int32_t>(row_bytes));
  }
  return true;
}

// Sends the buffer's bytes from offset on to the surface. The setter is told how many bytes are
// left, so with 100 bytes and an offset of 40 it gets 60. An offset equal to the size passes the
// test with 0 bytes left; -1 compares as 4294967295 and returns false.
template <bool Depth>
bool BufferSetSurface(int32_t buffer_id, int32_t surface_id, int32_t offset) {
  IBuffer& buffer = ExistingBuffer(buffer_id);
  // Called for its error alone; the reference is not needed because the setters take the id.
  BufferSurface(surface_id);
  // Compared unsigned, so any negative offset is past the end.
  if (static_cast<uint32_t>(offset) > buffer.size) return false;
  const uint8_t* from = buffer.data + offset;
  const uint64_t left = buffer.size - static_cast<uint32_t>(offset);
  return Depth ? Surface_SetDepthPixels(surface_id, from, left) : Surface_SetPixels(surface_id, from, left);
}

// The colour pair drops the success flag and gives the script no result, while the depth pair is
// bound directly to the templates and returns it.
void buffer_get_surface(int32_t bufferId, int32_t surfaceId, int32_t offset) {
  BufferGetSurface<false>(bufferId, surfaceId, offset);
}
void buffer_set_surface(int32_t bufferId, int32_t surfaceId, int32_t offset) {
  BufferSetSurface<false>(bufferId, surfaceId, offset);
}

// ---- Drawing

void DrawableSurface(int32_t id) {
  // The draw builtins call this first, so a freed or unknown surface raises an error instead of
  // being skipped.
  if (!Surface_Exists(id)) RaiseError("Trying to use non-existing surface.");
}

// Script numbers are doubles and the surface module draws in floats, so large or very fine values
// lose precision here.
float F(double value) { return static_cast<float>(value); }
uint32_t C(Colour colour) { return static_cast<uint32_t>(colour.value); }

void draw_surface(int32_t id, double x, double y) {
  DrawableSurface(id);
  Surface_Draw(id, F(x), F(y));
}

void draw_surface_ext(int32_t id, double x, double y, double xscale, double yscale, double rot, Colour col,
                      double alpha) {
  DrawableSurface(id);
  Surface_DrawExt(id, F(x), F(y), F(xscale), F(yscale), F(rot), C(col), F(alpha));
}

void draw_surface_stretched(int32_t id, double x, double y, double w, double h) {
  DrawableSurface(id);
  // The forms without a colour argument pass white, 0xFFFFFF, and the current draw alpha; the _ext
  // forms take both from the script.
  Surface_DrawStretched(id, F(x), F(y), F(w), F(h), 0xFFFFFF, GetDrawAlpha());
}

void draw_surface_stretched_ext(int32_t id, double x, double y, double w, double h, Colour col, double alpha) {
  DrawableSurface(id);
  Surface_DrawStretched(id, F(x), F(y), F(w), F(h), C(col), F(alpha));
}

void draw_surface_part(int32_t id, double left, double top, double w, double h, double x, double y) {
  DrawableSurface(id);
  Surface_DrawPart(id, F(left), F(top), F(w), F(h), F(x), F(y), 1, 1, 0xFFFFFF, GetDrawAlpha());
}

void draw_surface_part_ext(int32_t id, double left, double top, double w, double h, double x, double y, double xscale,
                           double yscale, Colour col, double alpha) {
  DrawableSurface(id);
  Surface_DrawPart(id, F(left), F(top), F(w), F(h), F(x), F(y), F(xscale), F(yscale), C(col), F(alpha));
}

void draw_surface_general(int32_t id, double left, double top, double w, double h, double x, double y, double xscale,
                          double yscale, double rot, Colour c1, Colour c2, Colour c3, Colour c4, double alpha) {
  DrawableSurface(id);
  Surface_DrawGeneral(id, F(left), F(top), F(w), F(h), F(x), F(y), F(xscale), F(yscale), F(rot), C(c1), C(c2), C(c3),
                      C(c4), F(alpha));
}

// Only while a room is current: without one nothing is drawn and nothing is checked.
void DrawTiled(int32_t id, double x, double y, double xscale, double yscale, uint32_t colour, float alpha) {
  const SurfaceHooks& hooks = GetSurfaceHooks();
  int32_t room_width = 0, room_height = 0;
  // A hook that was not installed counts the same as having no current room.
  if (hooks.current_room_size == nullptr || !hooks.current_room_size(&room_width, &room_height)) return;
  DrawableSurface(id);
  Surface_DrawTiled(id, F(x), F(y), F(xscale), F(yscale), true, true, 0, 0, static_cast<float>(room_width),
                    static_cast<float>(room_height), colour, alpha);
}

void draw_surface_tiled(int32_t id, double x, double y) { DrawTiled(id, x, y, 1, 1, 0xFFFFFF, GetDrawAlpha()); }

void draw_surface_tiled_ext(int32_t id, double x, double y, double xscale, double yscale, Colour col, double alpha) {
  DrawTiled(id, x, y, xscale, yscale, C(col), F(alpha));
}

// The two enable builtins' argument has no name of its own in conversion errors.
constexpr FixedString kUnnamed = "(argument name missing)";

// An entry ties a function to its script name and then its argument names, listed in the order of
// the parameters. The templates appear once for each form, under different script names.
constexpr Builtin kSurfaceBuiltins[] = {
    BindAccessor<application_surface, nullptr, "application_surface">(),
    Bind<application_surface_enable, "application_surface_enable", kUnnamed>(),
    Bind<application_surface_is_enabled, "application_surface_is_enabled">(),
    Bind<application_surface_draw_enable, "application_surface_draw_enable", kUnnamed>(),
    Bind<application_surface_is_draw_enabled, "application_surface_is_draw_enabled">(),
    Bind<application_get_position, "application_get_position">(),
    Bind<surface_format_is_supported, "surface_format_is_supported", "format">(),
    Bind<surface_create, "surface_create", "w", "h", "format">(),
    Bind<surface_create_ext, "surface_create_ext", "stage", "w", "h">(),
    Bind<surface_resize, "surface_resize", "surface_id", "w", "h">(),
    Bind<surface_free, "surface_free", "surface_id">(),
    Bind<surface_exists, "surface_exists", "surface_id">(),
    Bind<surface_get_width, "surface_get_width", "surface_id">(),
    Bind<surface_get_height, "surface_get_height", "surface_id">(),
    Bind<surface_get_format, "surface_get_format", "surface_id">(),
    Bind<surface_get_texture, "surface_get_texture", "surface_id">(),
    Bind<surface_get_texture_depth, "surface_get_texture_depth", "surface_id">(),
    Bind<surface_has_depth, "surface_has_depth", "surface_id">(),
    Bind<surface_depth_disable, "surface_depth_disable", "disable">(),
    Bind<surface_get_depth_disable, "surface_get_depth_disable">(),
    Bind<surface_set_target, "surface_set_target", "surface_id", "depth_id">(),
    Bind<surface_set_target_ext, "surface_set_target_ext", "stage", "surface_id">(),
    Bind<surface_reset_target, "surface_reset_target">(),
    Bind<surface_get_target, "surface_get_target">(),
    Bind<surface_get_target_ext, "surface_get_target_ext", "stage">(),
    Bind<surface_get_target_depth, "surface_get_target_depth">(),
    Bind<SurfaceGetPixel<false>, "surface_getpixel", "surface_id", "x", "y">(),
    Bind<SurfaceGetPixel<true>, "surface_getpixel_ext", "surface_id", "x", "y">(),
    Bind<surface_save, "surface_save", "surface_id", "filename">(),
    Bind<surface_save_part, "surface_save_part", "surface_id", "filename", "x", "y", "w", "h">(),
    Bind<surface_copy, "surface_copy", "destination", "x", "y", "source">(),
    Bind<surface_copy_part, "surface_copy_part", "destination", "x", "y", "source", "xs", "ys", "ws", "hs">(),
    Bind<buffer_get_surface, "buffer_get_surface", "bufferId", "surfaceId", "offset">(),
    Bind<buffer_set_surface, "buffer_set_surface", "bufferId", "surfaceId", "offset">(),
    Bind<BufferGetSurface<true>, "buffer_get_surface_depth", "bufferId", "surfaceId", "offset">(),
    Bind<BufferSetSurface<true>, "buffer_set_surface_depth", "bufferId", "surfaceId", "offset">(),
    Bind<draw_surface, "draw_surface", "id", "x", "y">(),
    Bind<draw_surface_ext, "draw_surface_ext", "id", "x", "y", "xscale", "yscale", "rot", "col", "alpha">(),
    Bind<draw_surface_stretched, "draw_surface_stretched", "id", "x", "y", "w", "h">(),
    Bind<draw_surface_stretched_ext, "draw_surface_stretched_ext", "id", "x", "y", "w", "h", "col", "alpha">(),
    Bind<draw_surface_part, "draw_surface_part", "id", "left", "top", "w", "h", "x", "y">(),
    Bind<draw_surface_part_ext, "draw_surface_part_ext", "id", "left", "top", "w", "h", "x", "y", "xscale", "yscale",
         "col", "alpha">(),
    Bind<draw_surface_general, "draw_surface_general", "id", "left", "top", "w", "h", "x", "y", "xscale", "yscale",
         "rot", "col1", "col2", "col3", "col4", "alpha">(),
    Bind<draw_surface_tiled, "draw_surface_tiled", "id", "x", "y">(),
    Bind<draw_surface_tiled_ext, "draw_surface_tiled_ext", "id", "x", "y", "xscale", "yscale", "col", "alpha">(),
};
// Catches an entry dropped or added by accident; a deliberate change to the table must change this
// number too.
static_assert(std::size(kSurfaceBuiltins) == 45, "44 functions and the application_surface variable");

// ---- The GIF writer's view of surfaces and buffers

class SurfaceGifReadback final : public SurfaceReadback {
 public:
  bool Exists(int32_t surface) const override { return Surface_Exists(surface); }
  int32_t TextureFormat(int32_t surface) const override { return Surface_GetFormat(surface); }
  std::string FormatName(int32_t format) const override { return SurfaceFormatName(format); }
  // Tests existence first so that the GIF writer gets -1 for a missing surface, whatever
  // Surface_GetWidth would answer.
  int32_t Width(int32_t surface) const override { return Surface_Exists(surface) ? Surface_GetWidth(surface) : -1; }
  int32_t Height(int32_t surface) const override {
    return Surface_Exists(surface) ? Surface_GetHeight(surface) : -1;
  }
  bool ReadPixels(int32_t surface, uint8_t* destination, int32_t x, int32_t y, int32_t width,
                  int32_t height) override {
    const int32_t texture = Surface_GetTexture(surface);
    // With no texture the read is not attempted and destination is left untouched. Otherwise
    // destination must have room for width * height texels in the surface's own format, as nothing
    // is converted here.
    return texture != -1 && Render_ReadPixels(texture, destination, x, y, width, height);
  }
};

// Reaches buffers by id on each call and keeps no pointer, so a buffer freed between two calls is
// noticed: WriteBytes then answers false and Save does nothing.
class BufferTableGifAccess final : public BufferTableAccess {
 public:
  int32_t Create(int32_t size, int32_t type, int32_t alignment) override {
    return BufferTable::Create(size, type, alignment);
  }
  bool WriteBytes(int32_t id, const uint8_t* bytes, size_t count) override {
    IBuffer* buffer = GetBuffer(id);
    if (buffer == nullptr) return false;
    for (size_t done = 0; done < count;) {
      // The buffer takes a signed 32-bit count, so longer data goes in parts: 3000000000 bytes are
      // written as 2147483647 and then 852516353. A count of 0 writes nothing and still answers
      // true.
      const int32_t part = static_cast<int32_t>(std::min<size_t>(count - done, INT32_MAX));
      buffer->WriteBytes(kBufferU8, bytes + done, part);
      done += static_cast<size_t>(part);
    }
    return true;
  }
  bool Exists(int32_t id) const override { return GetBuffer(id) != nullptr; }
  void Save(int32_t id, std::string_view file_name) override {
    // Saves from the start up to used_size, the part of the buffer in use, not its full size.
    if (IBuffer* buffer = GetBuffer(id)) buffer->Save(file_name, 0, static_cast<int32_t>(buffer->used_size));
  }
  void Delete(int32_t id) override { BufferTable::Free(id); }
};

}  // namespace

// The world owns both adapters and InitGifWriters receives references to them, so they must be
// stored first and stay there while the writers use them. A second call frees the old pair and
// hands over the new one.
void InstallSurfaceGifReadback() {
  GfxWorld& world = GetGfxWorld();
  world.gif_surfaces = std::make_unique<SurfaceGifReadback>();
  world.gif_buffers = std::make_unique<BufferTableGifAccess>();
  InitGifWriters(*world.gif_surfaces, *world.gif_buffers);
}

// A const at namespace scope is private to its source file unless declared extern, and this one
// sits outside the unnamed namespace so that code elsewhere can link to it.
extern const BuiltinFamily kSurfaceFamily = {"Surfaces", FunctionLanguage::Script, nullptr, kSurfaceBuiltins};

}  // namespace zt
