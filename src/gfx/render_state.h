// The render state every draw goes through: the GPUState record with its dirty bits, sixteen sampler slots,
// the colour and depth target ids, the five transform matrices, the viewport, the pending clear, the draw
// attributes the 2D emitters read, and the push and pop stacks. Setters compare, store and raise a bit;
// nothing here talks to the device: the commit reads the bits when a batch starts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "maths3d/matrix44.h"

namespace zt {

class ShaderProgram;
struct VertexFormat;

// ---- The state record

// Dirty bits of GPUState, one per field (the four fog fields share one).
struct GPUStateBit {
  static constexpr uint32_t kBlendEquation = 0x1;
  static constexpr uint32_t kAlphaBlendEquation = 0x2;
  static constexpr uint32_t kBlendSrc = 0x4;
  static constexpr uint32_t kBlendDest = 0x8;
  static constexpr uint32_t kAlphaBlendSrc = 0x10;
  static constexpr uint32_t kAlphaBlendDest = 0x20;
  static constexpr uint32_t kBlendEnable = 0x40;
  static constexpr uint32_t kPrimitiveType = 0x80;
  static constexpr uint32_t kShader = 0x100;
  static constexpr uint32_t kVertexFormat = 0x200;
  static constexpr uint32_t kStencilRef = 0x400;
  static constexpr uint32_t kStencilWriteMask = 0x800;
  static constexpr uint32_t kStencilReadMask = 0x1000;
  static constexpr uint32_t kStencilEnable = 0x2000;
  static constexpr uint32_t kStencilFunc = 0x4000;
  static constexpr uint32_t kStencilFail = 0x8000;
  static constexpr uint32_t kStencilDepthFail = 0x10000;
  static constexpr uint32_t kStencilPass = 0x20000;
  static constexpr uint32_t kColourWriteMask = 0x40000;
  static constexpr uint32_t kCullMode = 0x80000;
  static constexpr uint32_t kZWriteEnable = 0x100000;
  static constexpr uint32_t kZTestEnable = 0x200000;
  static constexpr uint32_t kZFunc = 0x400000;
  static constexpr uint32_t kAlphaTestRef = 0x800000;
  static constexpr uint32_t kAlphaTestFunc = 0x1000000;
  static constexpr uint32_t kAlphaTestEnable = 0x2000000;
  static constexpr uint32_t kFog = 0x4000000;
};

// Blend factors: 0 zero, 1 one, 2 source colour, 3 one minus source colour, 4 source alpha, 5 one minus
// source alpha, 6 destination colour, 7 one minus destination colour, 8 destination alpha, 9 one minus
// destination alpha, 10 source alpha saturated, 11 blend constant, 12 one minus blend constant.
// Equations: 0 add, 1 source - destination, 2 destination - source, 3 minimum, 4 maximum.
// Compare codes: 1 never, 2 less, 3 equal, 4 less-equal, 5 greater, 6 not-equal, 7 greater-equal, 8 always.
// Stencil actions: 1 keep, 2 zero, 3 replace, 4 increment-wrap, 5 decrement-wrap, 6 invert, 7 increment,
// 8 decrement. Primitive types: 1 points, 2 lines, 3 line strip, 4 triangles, 5 triangle strip, 6 fan.
struct GPUState {
  ShaderProgram* shader = nullptr;
  const VertexFormat* vertex_format = nullptr;
  int32_t primitive_type = 4;
  int32_t blend_equation = 0;
  int32_t blend_src = 4;
  int32_t blend_dest = 5;
  int32_t alpha_blend_equation = 0;
  int32_t alpha_blend_src = 4;
  int32_t alpha_blend_dest = 5;
  bool blend_enable = true;
  int32_t stencil_ref = 0;
  bool stencil_enable = false;
  int32_t stencil_func = 8;
  int32_t stencil_pass = 1;
  int32_t stencil_fail = 1;
  int32_t stencil_depth_fail = 1;
  uint32_t stencil_read_mask = 0xFFFFFFFF;
  uint32_t stencil_write_mask = 0xFFFFFFFF;
  int32_t cull_mode = 0;               // 0 none, 1 clockwise, 2 counter-clockwise
  uint32_t colour_write_mask = 0xF;    // bit 0 red ... bit 3 alpha
  bool z_write_enable = true;
  bool z_test_enable = false;
  int32_t z_func = 4;
  bool alpha_test_enable = false;
  int32_t alpha_test_ref = 0;          // 0..255
  int32_t alpha_test_func = 5;
  bool fog_enable = false;
  uint32_t fog_colour = 0;             // red in the low byte
  float fog_start = 0.0f;
  float fog_end = 1.0f;
  uint32_t dirty = 0xFFFFFFFF;
  uint64_t hash = 0;
  bool hash_stale = true;
};

// Every field from the shader to fog end is equal; the fog distances compare as floats (NaN never equal,
// +0 equal to -0). The dirty bits and the cached hash take no part.
bool operator==(const GPUState& a, const GPUState& b);
// 64-bit FNV-1a of the bytes, from `seed`; and the step that folds one hash into another.
uint64_t HashBytes(const void* data, size_t size, uint64_t seed = 0xCBF29CE484222325ull);
uint64_t HashCombine(uint64_t h, uint64_t v);
// The record's hash (its shader counted by serial), recomputed only while it is stale.
uint64_t HashGPUState(GPUState& state);

// The current record; callers may write a field directly when they raise its bit and hash_stale.
GPUState& GetGPUState();
// What start-up and the 3D renderer reset to.
GPUState& GetDefaultGPUState();
// Copies every field of source that differs into target, raising its bit there.
void ApplyGPUState(GPUState& target, const GPUState& source);
void SetGPUState(const GPUState& source);
// The stack of whole records. A pop keeps the current shader and vertex format; popping an empty stack
// does nothing. Both answer true.
bool PushGPUState();
bool PopGPUState();

// Each stores a differing value and raises the field's bit; the plain blend setters set the colour and
// the alpha field together, the SepAlpha ones each from its own argument.
void SetBlendEquation(int32_t equation);
void SetBlendSrc(int32_t factor);
void SetBlendDest(int32_t factor);
void SetBlendEquationSepAlpha(int32_t colour, int32_t alpha);
void SetBlendSrcSepAlpha(int32_t colour, int32_t alpha);
void SetBlendDestSepAlpha(int32_t colour, int32_t alpha);
void SetBlendEquationAlpha(int32_t equation);
void SetBlendSrcAlpha(int32_t factor);
void SetBlendDestAlpha(int32_t factor);
void SetBlendEnable(bool enable);
// Null selects the default shader.
void SetShader(ShaderProgram* shader);
void SetStencilRef(int32_t ref);
void SetStencilWriteMask(uint32_t mask);
void SetStencilReadMask(uint32_t mask);
void SetStencilEnable(bool enable);
void SetStencilFunc(int32_t compare);
void SetStencilFail(int32_t action);
void SetStencilDepthFail(int32_t action);
void SetStencilPass(int32_t action);
void SetColourWriteEnable(uint32_t mask);
void SetCullMode(int32_t mode);
void SetZWriteEnable(bool enable);
void SetZTestEnable(bool enable);
void SetZFunc(int32_t compare);
void SetAlphaTestRef(int32_t ref);
void SetAlphaTestFunc(int32_t compare);
void SetAlphaTestEnable(bool enable);
// Blend modes 0 normal, 1 add, 2 max, 3 subtract, 4 min, 5 reverse subtract; any other acts as 0.
void SetBlendMode(int32_t mode);

// ---- Sampler slots

inline constexpr uint32_t kSamplerSlotCount = 16;

struct SamplerBit {
  static constexpr uint32_t kAddressU = 0x1;
  static constexpr uint32_t kAddressV = 0x2;
  static constexpr uint32_t kMagFilter = 0x4;
  static constexpr uint32_t kMinFilter = 0x8;
  static constexpr uint32_t kMaxAniso = 0x10;
  static constexpr uint32_t kMipEnable = 0x20;
  static constexpr uint32_t kMipFilter = 0x40;
  static constexpr uint32_t kMinMip = 0x80;
  static constexpr uint32_t kMaxMip = 0x100;
  static constexpr uint32_t kMipBias = 0x200;
  static constexpr uint32_t kTexture = 0x400;
  static constexpr uint32_t kReplaced = 0x800;  // the whole record was replaced
};

// Filters: 0 point, 1 linear, 2 anisotropic. Address: 0 wrap, anything else clamp. Mip enable: 0 off, 1 on,
// 2 only for textures marked for mipmaps.
struct SamplerState {
  int32_t index = 0;
  int32_t address_u = 0;
  int32_t address_v = 0;
  int32_t mag_filter = 1;
  int32_t min_filter = 1;
  int32_t max_aniso = 1;
  int32_t mip_enable = 2;
  int32_t mip_filter = 1;
  float min_mip = 0.0f;
  float max_mip = 16.0f;
  float mip_bias = 0.0f;
  int32_t texture_id = -1;
  uint32_t dirty = SamplerBit::kReplaced;
};

// Every sampler function raises "Invalid sampler index" for a slot above 15 and then changes nothing.
SamplerState& GetSamplerSlot(uint32_t slot);
void SetSamplerAddressU(uint32_t slot, int32_t value);
void SetSamplerAddressV(uint32_t slot, int32_t value);
void SetSamplerMagFilter(uint32_t slot, int32_t value);
void SetSamplerMinFilter(uint32_t slot, int32_t value);
void SetSamplerMaxAniso(uint32_t slot, int32_t value);
void SetSamplerMipEnable(uint32_t slot, int32_t value);
void SetSamplerMipFilter(uint32_t slot, int32_t value);
void SetSamplerMinMip(uint32_t slot, float value);
void SetSamplerMaxMip(uint32_t slot, float value);
void SetSamplerMipBias(uint32_t slot, float value);
void SetSamplerTexture(uint32_t slot, int32_t texture_id);
// Copies the record in whole; the slot keeps its own index and its dirty word becomes exactly 0x800.
void SetSamplerState(uint32_t slot, const SamplerState& record);
// Sixteen records a push. A pop restores every setting but the bound texture; a slot that changes takes
// dirty word 0x800, a slot that matches is left alone. Popping an empty stack does nothing.
void PushSamplerStates();
void PopSamplerStates();

// ---- The second dirty word, for state outside GPUState

struct RenderDirty {
  static constexpr uint32_t kMatrices = 0x4;
  static constexpr uint32_t kViewport = 0x8;
  static constexpr uint32_t kScissor = 0x10;
  static constexpr uint32_t kColourTarget = 0x20;
  static constexpr uint32_t kDepthTarget = 0x40;
  static constexpr uint32_t kLighting = 0x80;
  static constexpr uint32_t kUniforms = 0x100;  // queued uniform writes or global shader values wait
  static constexpr uint32_t kAll = 0xFFF;
};

// Any set bit keeps a new draw out of the pending batch and makes the commit do its work.
uint32_t& RenderDirtyFlags();

// ---- Render targets (-1 = none)

// Stores the colour id at index 0..3; index 0 also sets the depth target, to the colour id itself when
// depth_id is -1. The pending clear is flushed to the old targets first, then the device's target slots
// get all five ids. Answers true.
bool SetRenderTarget(int32_t index, int32_t colour_id, int32_t depth_id);
int32_t GetRenderTarget(int32_t index);
int32_t GetDepthTarget();
// Saves the five ids and sets them all to -1, with no dirty bit and nothing told to the device.
bool PushRenderTargets();
// Sets the saved targets again, index 0 first; false, changing nothing, on an empty stack.
bool PopRenderTargets();

// ---- Transforms: 0 view, 1 projection, 2 world, 3 world-view, 4 world-view-projection

inline constexpr int32_t kMatrixView = 0;
inline constexpr int32_t kMatrixProjection = 1;
inline constexpr int32_t kMatrixWorld = 2;
inline constexpr int32_t kMatrixWorldView = 3;
inline constexpr int32_t kMatrixWorldViewProjection = 4;

// The block uploaded whole as the shader uniform zt_Matrices.
struct TransformMatrices {
  std::array<Matrix44, 5> m;
};
static_assert(sizeof(TransformMatrices) == 320);
const TransformMatrices& GetTransformMatrices();

// Copies the 64 bytes of matrix 0..4; other indices leave destination alone.
void GetMatrix(int32_t index, Matrix44* destination);
// which: 0 view, 1 projection, 2 world. A null matrix, another index or a matrix equal byte for byte to
// the stored one changes nothing; otherwise the products are recomputed and the matrices bit raised.
void SetMatrix(int32_t which, const Matrix44* matrix);
// Any argument may be null (kept); the products are recomputed once.
void SetMatrices(const Matrix44* world, const Matrix44* view, const Matrix44* projection);
// Set whenever the view or the projection changes; the readers that rebuild what depends on them clear it.
bool ViewOrProjectionChanged();
void ClearViewOrProjectionChanged();
// 1 by default; SetOrthoView multiplies the projection height by it.
int32_t GetProjectionFlip();
void SetProjectionFlip(int32_t sign);
// The 2D camera for a view rectangle, depths -16000..16000 mapping to 0..1. Every view observer is called
// first with the same arguments.
void SetOrthoView(float x, float y, float width, float height, float angle_degrees);
// False when the sphere lies beyond one plane of the view frustum (of the view and projection matrices in
// force) by more than its radius.
bool SphereInViewFrustum(float x, float y, float z, float radius);
using ViewObserver = void (*)(float x, float y, float width, float height, float angle);
void AddViewObserver(ViewObserver observer);

// {x, y, width, height}; a change raises the viewport bit.
struct ViewportRect {
  float x, y, width, height;
};
ViewportRect GetViewport();
void SetViewport(float x, float y, float width, float height);
void SetViewportRect(const ViewportRect& rect);

// ---- The pending clear (mask bits: 1 colour, 2 depth, 4 stencil)

struct ClearRequest {
  uint32_t colour = 0;
  float depth = 1.0f;
  uint8_t stencil = 0;
  uint32_t pending = 0;
};
// Stores the values the mask names and ORs the mask into the pending mask; flushes nothing.
void RequestClear(uint32_t colour, float depth, uint8_t stencil, uint32_t mask);
ClearRequest& GetClearRequest();

// ---- Draw attributes the 2D emitters read. Colour words hold red in the low byte, alpha in the top one.

inline constexpr float kMaxDrawDepth = 16000.0f;
float ClampDepth(float z);
void SetDrawDepth(float z);
float GetDrawDepth();
// The alpha byte is trunc(alpha × 255) limited above to 255; below 0 its low 8 bits are kept.
uint32_t MakeColourAlpha(uint32_t colour, float alpha);
uint32_t MakeColourAlphaByte(uint32_t colour, int32_t alpha);
void SetDrawColour(uint32_t colour);
uint32_t GetDrawColourAlpha();
// Clamped to 0..1 and kept as a byte, also in the draw colour's top byte.
void SetDrawAlpha(float alpha);
float GetDrawAlpha();
// The clear colour: the colour's low 24 bits under the window alpha.
uint32_t GetWindowColour();
void SetWindowColour(uint32_t colour, float alpha);
// The colour word as it was given, top byte included.
uint32_t GetWindowColourWord();
// The corner-id mode, set by shader_enable_corner_id.
void SetCornerIdMode(bool enabled);
bool GetCornerIdMode();
// Sprite culling (on at start): sprite and tilemap drawing skip what lies outside the visible area.
void SetSpriteCull(bool on);
bool GetSpriteCull();
// The four vertex colours of a quad: a shared array the next call overwrites, or a constant one for
// opaque white.
const uint32_t* GetQuadColours(uint32_t colour, float alpha);
// Per channel MixColoursRGB with the amount as a byte; red, green, blue in bits 0-23, top byte 0.
uint32_t MergeColour(uint32_t a, uint32_t b, float amount);
// Tags four colours with their corner: (bit 0, bit 16) = (0, 0), (1, 0), (1, 1), (0, 1) for corners 0 to 3.
void EncodeQuadCornerIds(uint32_t* colours);
// Three channels: ((256 - amount) × a >> 8) + ((amount + 1) × b >> 8), limited to 255.
void MixColoursRGB(uint8_t* out, const uint8_t* a, const uint8_t* b, uint8_t amount);
// Each channel of b scaled by a's matching channel as a fraction of 255, truncated; b itself (top byte and
// all) when a is exactly 0xFFFFFF. The top byte of the product is 0.
uint32_t MultiplyColours(uint32_t a, uint32_t b);

// Whether draws under the current state write depth that the device leaves unwritten until something reads
// it (a CPU adapter; the default program writing depth without testing it, with no stencil or alpha test,
// onto a target with depth). Then a draw whose clear texels change no colour may draw its colour on less and
// its depth as a draw of its own with colour writes off, at little cost.
bool DepthWritesCanWait();

// The most vertices one batch allocation may ask for.
inline constexpr int32_t kMaxBatchVerts = 65536;
inline int32_t GetMaxBatchVerts() { return kMaxBatchVerts; }

// ---- What the render state needs of the device

// A device object the render state holds without knowing its kind (a buffer, a texture view).
using GpuHandle = void*;

// The views the texture store keeps for a render target, and the load-pass description that
// PrepareLoadPassDescriptor rebuilds inside it for each pass.
struct RenderPassAttachment {
  GpuHandle view = nullptr;
  GpuHandle resolve_target = nullptr;  // the single-sample view when drawing multisampled
};
struct LoadPassDescriptor {
  std::array<RenderPassAttachment, 4> colour{};
  uint32_t colour_count = 0;
  bool has_depth = false;
  RenderPassAttachment depth{};
  float depth_clear_value = 1.0f;
  uint32_t stencil_clear_value = 0;
};
struct RenderPassRecord {
  GpuHandle view = nullptr;              // single-sample colour view
  GpuHandle multisample_view = nullptr;  // drawn into when sample_count is 2 or more
  uint32_t sample_count = 1;
  GpuHandle depth_view = nullptr;        // the depth companion's view, if any
  LoadPassDescriptor load_pass;
};

// The device's side of the render state. Every default does nothing, so the state runs without a device
// (tests, rendering disabled); the graphics device installs its own.
class GpuBackend {
 public:
  virtual ~GpuBackend() = default;
  // Draws the pending batch; `force` draws it even when it could still grow.
  virtual void FlushBatch(bool force) {}
  // Sends a pending clear to the targets in force; `force` does so even outside a pass.
  virtual void FlushPendingClear(bool force) {}
  // The texture store's target slots: four colour ids and the depth id.
  virtual void SetTargetSlots(const std::array<int32_t, 4>& colour, int32_t depth) {}
  virtual int32_t GetTargetSlot(int32_t index) { return -1; }
  // The render-pass record of a texture id, or null.
  virtual RenderPassRecord* FindRenderPassRecord(int32_t texture_id) { return nullptr; }
  // Turns the dirty state into pipelines, bind groups and uniform writes.
  virtual void CommitRenderState() {}
  virtual void SetBatchTexture(int32_t texture_id) {}
  // A vertex buffer of `size` bytes (a multiple of 4) holding `data`, or zero-filled when data is null.
  virtual GpuHandle CreateVertexBuffer(const void* data, uint64_t size) { return nullptr; }
  virtual void WriteBuffer(GpuHandle buffer, uint64_t offset, const void* data, uint64_t size) {}
  virtual void DestroyBuffer(GpuHandle buffer) {}
  // On the current pass: vertex buffer slot 0 bound to the byte range, then one draw.
  virtual void SetVertexBuffer(GpuHandle buffer, uint64_t offset, uint64_t size) {}
  // On the current pass: vertex buffer slot 1, stepped per instance, bound to the byte range.
  virtual void SetInstanceBuffer(GpuHandle buffer, uint64_t offset, uint64_t size) {}
  virtual void Draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex, uint32_t first_instance) {}
};
// Installs the device's side; null puts the do-nothing default back. Not owned.
void SetGpuBackend(GpuBackend* backend);
GpuBackend& GetGpuBackend();

// Flushes the pending batch, then calls fn: for code that must touch the device outside the batcher.
void FlushBatchAndCall(void (*fn)());
// Fills the load-pass description inside the colour target's render-pass record: one colour attachment
// per target slot in use (0 from colour_id, i > 0 from slot i), load and store; depth only when depth_id
// has a depth view. Null when colour_id has no record.
LoadPassDescriptor* PrepareLoadPassDescriptor(int32_t colour_id, int32_t depth_id);

// ---- The default shader

ShaderProgram* GetDefaultShader();
ShaderProgram* GetCurrentShader();
// The current shader, or null when it is the default one.
ShaderProgram* GetUserShader();

}  // namespace zt
