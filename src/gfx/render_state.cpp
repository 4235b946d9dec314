// The GPUState record and its setters, the sampler slots, the render targets, their stacks, and the
// device's side behind them.
#include "gfx/render_state.h"

#include "core/script_errors.h"
#include "gfx/gfx_world.h"
#include "gfx/render_world.h"
#include "gfx/shader_program.h"

namespace zt {

// The render state lives inside the gfx world rather than in globals of its own, so each accessor
// and setter here works on that one shared record.
RenderWorld& GetRenderWorld() { return GetGfxWorld().render; }

namespace {

// Every plain setter ends here. The comparison comes first, so storing the value already in force
// raises no dirty bit and leaves the hash valid. Bits only accumulate: changing a field from 1 to
// 2 and back to 1 leaves its bit raised. T is deduced from both the field and the value, so a
// value of another type than the field does not compile.
template <class T>
void Store(GPUState& state, T GPUState::*field, T value, uint32_t bit) {
  if (state.*field == value) return;
  state.*field = value;
  state.dirty |= bit;
  state.hash_stale = true;
}

// The int32_t fields of the current state go through this shorthand; bool, uint32_t and pointer
// fields call Store directly, since a member pointer of another type does not match.
void StoreCurrent(int32_t GPUState::*field, int32_t value, uint32_t bit) {
  Store(GetRenderWorld().current, field, value, bit);
}

}  // namespace

// ---- The record

GPUState& GetGPUState() { return GetRenderWorld().current; }
GPUState& GetDefaultGPUState() { return GetRenderWorld().defaults; }

// Compares the values only: dirty and hash_stale are left out, so two records with different
// pending changes can still be equal. Shaders match by pointer, not by content.
bool operator==(const GPUState& a, const GPUState& b) {
  return a.shader == b.shader && a.vertex_format == b.vertex_format && a.primitive_type == b.primitive_type &&
         a.blend_equation == b.blend_equation && a.blend_src == b.blend_src && a.blend_dest == b.blend_dest &&
         a.alpha_blend_equation == b.alpha_blend_equation && a.alpha_blend_src == b.alpha_blend_src &&
         a.alpha_blend_dest == b.alpha_blend_dest && a.blend_enable == b.blend_enable &&
         a.stencil_ref == b.stencil_ref && a.stencil_enable == b.stencil_enable && a.stencil_func == b.stencil_func &&
         a.stencil_pass == b.stencil_pass && a.stencil_fail == b.stencil_fail &&
         a.stencil_depth_fail == b.stencil_depth_fail && a.stencil_read_mask == b.stencil_read_mask &&
         a.stencil_write_mask == b.stencil_write_mask && a.cull_mode == b.cull_mode &&
         a.colour_write_mask == b.colour_write_mask && a.z_write_enable == b.z_write_enable &&
         a.z_test_enable == b.z_test_enable && a.z_func == b.z_func && a.alpha_test_enable == b.alpha_test_enable &&
         a.alpha_test_ref == b.alpha_test_ref && a.alpha_test_func == b.alpha_test_func &&
         a.fog_enable == b.fog_enable && a.fog_colour == b.fog_colour && a.fog_start == b.fog_start &&
         a.fog_end == b.fog_end;
}

// Copies field by field instead of assigning the record, so target.dirty gains bits just for the
// fields that differ, on top of those already pending. The source's own dirty and hash_stale are
// never read. A field added to GPUState needs a line here as well as in operator==, or a push and
// pop will not restore it.
void ApplyGPUState(GPUState& target, const GPUState& source) {
  // The generic lambda takes a pointer to a member of whatever type, so one copy serves the int,
  // mask, bool and pointer fields alike.
  auto copy = [&](auto GPUState::*field, uint32_t bit) { Store(target, field, source.*field, bit); };
  using Bit = GPUStateBit;
  copy(&GPUState::shader, Bit::kShader);
  copy(&GPUState::vertex_format, Bit::kVertexFormat);
  copy(&GPUState::primitive_type, Bit::kPrimitiveType);
  copy(&GPUState::blend_equation, Bit::kBlendEquation);
  copy(&GPUState::blend_src, Bit::kBlendSrc);
  copy(&GPUState::blend_dest, Bit::kBlendDest);
  copy(&GPUState::alpha_blend_equation, Bit::kAlphaBlendEquation);
  copy(&GPUState::alpha_blend_src, Bit::kAlphaBlendSrc);
  copy(&GPUState::alpha_blend_dest, Bit::kAlphaBlendDest);
  copy(&GPUState::blend_enable, Bit::kBlendEnable);
  copy(&GPUState::stencil_ref, Bit::kStencilRef);
  copy(&GPUState::stencil_enable, Bit::kStencilEnable);
  copy(&GPUState::stencil_func, Bit::kStencilFunc);
  copy(&GPUState::stencil_pass, Bit::kStencilPass);
  copy(&GPUState::stencil_fail, Bit::kStencilFail);
  copy(&GPUState::stencil_depth_fail, Bit::kStencilDepthFail);
  copy(&GPUState::stencil_read_mask, Bit::kStencilReadMask);
  copy(&GPUState::stencil_write_mask, Bit::kStencilWriteMask);
  copy(&GPUState::cull_mode, Bit::kCullMode);
  copy(&GPUState::colour_write_mask, Bit::kColourWriteMask);
  copy(&GPUState::z_write_enable, Bit::kZWriteEnable);
  copy(&GPUState::z_test_enable, Bit::kZTestEnable);
  copy(&GPUState::z_func, Bit::kZFunc);
  copy(&GPUState::alpha_test_enable, Bit::kAlphaTestEnable);
  copy(&GPUState::alpha_test_ref, Bit::kAlphaTestRef);
  copy(&GPUState::alpha_test_func, Bit::kAlphaTestFunc);
  // The fog fields travel together.
  if (target.fog_enable != source.fog_enable || target.fog_colour != source.fog_colour ||
      target.fog_start != source.fog_start || target.fog_end != source.fog_end) {
    // One bit covers all four values, so they are written directly rather than through Store. If
    // only fog_end differs, the other three are rewritten with equal values and kFog is raised
    // once.
    target.fog_enable = source.fog_enable;
    target.fog_colour = source.fog_colour;
    target.fog_start = source.fog_start;
    target.fog_end = source.fog_end;
    target.dirty |= Bit::kFog;
    target.hash_stale = true;
  }
}

void SetGPUState(const GPUState& source) { ApplyGPUState(GetRenderWorld().current, source); }

bool PushGPUState() {
  RenderWorld& world = GetRenderWorld();
  // Saves a copy and leaves the current state as it is, so drawing goes on with the same settings
  // until a setter changes them. The dirty bits saved along with it play no part in the pop.
  world.state_stack.push_back(world.current);
  return true;
}

// The shader and the vertex format are never restored: they stay as the pop finds them.
bool PopGPUState() {
  RenderWorld& world = GetRenderWorld();
  // A pop without a push changes nothing and still reports success, unlike PopRenderTargets, which
  // returns false.
  if (world.state_stack.empty()) return true;
  // A copy, not a reference: the entry is destroyed by the pop_back that follows, and the copy is
  // edited before it is applied.
  GPUState saved = world.state_stack.back();
  world.state_stack.pop_back();
  // Writing the current shader and vertex format into the saved copy makes both compare equal in
  // ApplyGPUState, so neither is changed nor marked dirty.
  saved.shader = world.current.shader;
  saved.vertex_format = world.current.vertex_format;
  ApplyGPUState(world.current, saved);
  return true;
}

// The forms without a separate alpha give colour and alpha the same value, so they also overwrite
// an alpha setting made earlier through the SepAlpha or Alpha setters.
void SetBlendEquation(int32_t equation) { SetBlendEquationSepAlpha(equation, equation); }
void SetBlendSrc(int32_t factor) { SetBlendSrcSepAlpha(factor, factor); }
void SetBlendDest(int32_t factor) { SetBlendDestSepAlpha(factor, factor); }

void SetBlendEquationSepAlpha(int32_t colour, int32_t alpha) {
  StoreCurrent(&GPUState::blend_equation, colour, GPUStateBit::kBlendEquation);
  SetBlendEquationAlpha(alpha);
}
void SetBlendSrcSepAlpha(int32_t colour, int32_t alpha) {
  StoreCurrent(&GPUState::blend_src, colour, GPUStateBit::kBlendSrc);
  SetBlendSrcAlpha(alpha);
}
void SetBlendDestSepAlpha(int32_t colour, int32_t alpha) {
  StoreCurrent(&GPUState::blend_dest, colour, GPUStateBit::kBlendDest);
  SetBlendDestAlpha(alpha);
}
void SetBlendEquationAlpha(int32_t equation) {
  StoreCurrent(&GPUState::alpha_blend_equation, equation, GPUStateBit::kAlphaBlendEquation);
}
void SetBlendSrcAlpha(int32_t factor) {
  StoreCurrent(&GPUState::alpha_blend_src, factor, GPUStateBit::kAlphaBlendSrc);
}
void SetBlendDestAlpha(int32_t factor) {
  StoreCurrent(&GPUState::alpha_blend_dest, factor, GPUStateBit::kAlphaBlendDest);
}
void SetBlendEnable(bool enable) {
  Store(GetRenderWorld().current, &GPUState::blend_enable, enable, GPUStateBit::kBlendEnable);
}

// Null selects the default program, which is also the pointer GetUserShader checks for when it
// reports that no user shader is set.
void SetShader(ShaderProgram* shader) {
  RenderWorld& world = GetRenderWorld();
  Store(world.current, &GPUState::shader, shader ? shader : world.default_program.get(), GPUStateBit::kShader);
}

void SetStencilRef(int32_t ref) { StoreCurrent(&GPUState::stencil_ref, ref, GPUStateBit::kStencilRef); }
void SetStencilWriteMask(uint32_t mask) {
  Store(GetRenderWorld().current, &GPUState::stencil_write_mask, mask, GPUStateBit::kStencilWriteMask);
}
void SetStencilReadMask(uint32_t mask) {
  Store(GetRenderWorld().current, &GPUState::stencil_read_mask, mask, GPUStateBit::kStencilReadMask);
}
void SetStencilEnable(bool enable) {
  Store(GetRenderWorld().current, &GPUState::stencil_enable, enable, GPUStateBit::kStencilEnable);
}
void SetStencilFunc(int32_t compare) { StoreCurrent(&GPUState::stencil_func, compare, GPUStateBit::kStencilFunc); }
void SetStencilFail(int32_t action) { StoreCurrent(&GPUState::stencil_fail, action, GPUStateBit::kStencilFail); }
void SetStencilDepthFail(int32_t action) {
  StoreCurrent(&GPUState::stencil_depth_fail, action, GPUStateBit::kStencilDepthFail);
}
void SetStencilPass(int32_t action) { StoreCurrent(&GPUState::stencil_pass, action, GPUStateBit::kStencilPass); }
void SetColourWriteEnable(uint32_t mask) {
  Store(GetRenderWorld().current, &GPUState::colour_write_mask, mask, GPUStateBit::kColourWriteMask);
}
void SetCullMode(int32_t mode) { StoreCurrent(&GPUState::cull_mode, mode, GPUStateBit::kCullMode); }
void SetZWriteEnable(bool enable) {
  Store(GetRenderWorld().current, &GPUState::z_write_enable, enable, GPUStateBit::kZWriteEnable);
}
void SetZTestEnable(bool enable) {
  Store(GetRenderWorld().current, &GPUState::z_test_enable, enable, GPUStateBit::kZTestEnable);
}
void SetZFunc(int32_t compare) { StoreCurrent(&GPUState::z_func, compare, GPUStateBit::kZFunc); }
void SetAlphaTestRef(int32_t ref) { StoreCurrent(&GPUState::alpha_test_ref, ref, GPUStateBit::kAlphaTestRef); }
void SetAlphaTestFunc(int32_t compare) {
  StoreCurrent(&GPUState::alpha_test_func, compare, GPUStateBit::kAlphaTestFunc);
}
void SetAlphaTestEnable(bool enable) {
  Store(GetRenderWorld().current, &GPUState::alpha_test_enable, enable, GPUStateBit::kAlphaTestEnable);
}

void SetBlendMode(int32_t mode) {
  struct Blend {
    int32_t equation, src, dest;
  };
  static constexpr Blend kModes[] = {{0, 4, 5}, {0, 4, 1}, {0, 4, 3}, {0, 0, 3}, {3, 1, 1}, {1, 4, 1}};
  // A mode outside 1 to 5 falls back to entry 0. Mode 4 picks {3, 1, 1}: equation 3 with source
  // and destination factor 1. Mode 9 picks entry 0, {0, 4, 5}. Each value is set for colour and
  // alpha both, and blend_enable is left alone.
  const Blend& blend = kModes[mode >= 1 && mode <= 5 ? mode : 0];
  SetBlendEquation(blend.equation);
  SetBlendSrc(blend.src);
  SetBlendDest(blend.dest);
}

// ---- Sampler slots

namespace {

// The slot is unsigned, so a caller's -1 arrives as 4294967295 and is refused by the same test as
// one that is too high.
SamplerState& CheckedSlot(uint32_t slot) {
  if (slot >= kSamplerSlotCount) RaiseErrorFormat("Invalid sampler index");
  return GetRenderWorld().samplers[slot];
}

// The sampler counterpart of Store, with a dirty mask for each slot. Samplers are no part of
// GPUState, so its hash is not touched.
template <class T>
void StoreSampler(uint32_t slot, T SamplerState::*field, T value, uint32_t bit) {
  SamplerState& state = CheckedSlot(slot);
  if (state.*field == value) return;
  state.*field = value;
  state.dirty |= bit;
}

// Every setting a sampler pop restores: all but the slot number and the bound texture.
bool SameSettings(const SamplerState& a, const SamplerState& b) {
  return a.address_u == b.address_u && a.address_v == b.address_v && a.mag_filter == b.mag_filter &&
         a.min_filter == b.min_filter && a.max_aniso == b.max_aniso && a.mip_enable == b.mip_enable &&
         a.mip_filter == b.mip_filter && a.min_mip == b.min_mip && a.max_mip == b.max_mip &&
         a.mip_bias == b.mip_bias;
}

}  // namespace

// Hands out the live slot: a caller that writes through the reference has to raise the dirty bits
// itself, as only the setters do so.
SamplerState& GetSamplerSlot(uint32_t slot) { return CheckedSlot(slot); }

void SetSamplerAddressU(uint32_t slot, int32_t value) {
  StoreSampler(slot, &SamplerState::address_u, value, SamplerBit::kAddressU);
}
void SetSamplerAddressV(uint32_t slot, int32_t value) {
  StoreSampler(slot, &SamplerState::address_v, value, SamplerBit::kAddressV);
}
void SetSamplerMagFilter(uint32_t slot, int32_t value) {
  StoreSampler(slot, &SamplerState::mag_filter, value, SamplerBit::kMagFilter);
}
void SetSamplerMinFilter(uint32_t slot, int32_t value) {
  StoreSampler(slot, &SamplerState::min_filter, value, SamplerBit::kMinFilter);
}
void SetSamplerMaxAniso(uint32_t slot, int32_t value) {
  StoreSampler(slot, &SamplerState::max_aniso, value, SamplerBit::kMaxAniso);
}
void SetSamplerMipEnable(uint32_t slot, int32_t value) {
  StoreSampler(slot, &SamplerState::mip_enable, value, SamplerBit::kMipEnable);
}
void SetSamplerMipFilter(uint32_t slot, int32_t value) {
  StoreSampler(slot, &SamplerState::mip_filter, value, SamplerBit::kMipFilter);
}
void SetSamplerMinMip(uint32_t slot, float value) {
  StoreSampler(slot, &SamplerState::min_mip, value, SamplerBit::kMinMip);
}
void SetSamplerMaxMip(uint32_t slot, float value) {
  StoreSampler(slot, &SamplerState::max_mip, value, SamplerBit::kMaxMip);
}
void SetSamplerMipBias(uint32_t slot, float value) {
  StoreSampler(slot, &SamplerState::mip_bias, value, SamplerBit::kMipBias);
}
void SetSamplerTexture(uint32_t slot, int32_t texture_id) {
  StoreSampler(slot, &SamplerState::texture_id, texture_id, SamplerBit::kTexture);
}

void SetSamplerState(uint32_t slot, const SamplerState& record) {
  SamplerState& state = CheckedSlot(slot);
  state = record;
  // The record may have been filled for another slot, so its index is replaced by the one it now
  // occupies.
  state.index = static_cast<int32_t>(slot);
  // Assigned rather than or-ed: the whole record is new, so kReplaced stands in for whatever bits
  // the slot or the record carried.
  state.dirty = SamplerBit::kReplaced;
}

// The stack is flat: a push appends the slots in order as one block, and a pop takes the last
// kSamplerSlotCount entries as its block.
void PushSamplerStates() {
  RenderWorld& world = GetRenderWorld();
  world.sampler_stack.insert(world.sampler_stack.end(), world.samplers.begin(), world.samplers.end());
}

void PopSamplerStates() {
  RenderWorld& world = GetRenderWorld();
  // With less than a full block on the stack there is nothing to restore, and the subtraction
  // below would wrap around.
  if (world.sampler_stack.size() < kSamplerSlotCount) return;
  const size_t base = world.sampler_stack.size() - kSamplerSlotCount;
  // The unsigned counter is tested before it is decremented, so the body runs from
  // kSamplerSlotCount - 1 down to 0 and stops without wrapping.
  for (uint32_t slot = kSamplerSlotCount; slot-- > 0;) {
    const SamplerState& saved = world.sampler_stack[base + slot];
    SamplerState& state = world.samplers[slot];
    // A slot whose settings did not change keeps its record and its pending dirty bits, so nothing
    // is marked replaced needlessly.
    if (SameSettings(state, saved)) continue;
    // Taken before the assignment overwrites it: the texture bound now survives the pop, even if
    // another was bound at the push.
    const int32_t texture_id = state.texture_id;
    state = saved;
    state.index = static_cast<int32_t>(slot);
    state.texture_id = texture_id;
    state.dirty = SamplerBit::kReplaced;
  }
  // Dropped only after the loop, because saved refers into this block.
  world.sampler_stack.resize(base);
}

// A writable reference, so that whoever acts on the flags can also clear them; this code only ever
// adds bits.
uint32_t& RenderDirtyFlags() { return GetRenderWorld().render_dirty; }

// ---- Render targets

bool SetRenderTarget(int32_t index, int32_t colour_id, int32_t depth_id) {
  RenderWorld& world = GetRenderWorld();
  if (index < 0 || index >= 4) return false;
  if (world.colour_targets[index] != colour_id) {
    world.colour_targets[index] = colour_id;
    world.render_dirty |= RenderDirty::kColourTarget;
  }
  // Depth follows target 0 alone; for indices 1 to 3 depth_id is ignored.
  if (index == 0) {
    // A depth_id of -1 means that the colour target brings its own depth: colour 7 with depth -1
    // gives depth target 7.
    const int32_t depth = depth_id == -1 ? colour_id : depth_id;
    if (world.depth_target != depth) {
      world.depth_target = depth;
      world.render_dirty |= RenderDirty::kDepthTarget;
    }
  }
  // The device's slots still name the old targets, which is where a pending clear belongs.
  world.gpu->FlushPendingClear(true);
  // Sent on every accepted call, even when no id changed, so the device's slots match the world's
  // targets afterwards.
  world.gpu->SetTargetSlots(world.colour_targets, world.depth_target);
  return true;
}

// Returns -1 both for an index out of range and for a slot without a target.
int32_t GetRenderTarget(int32_t index) {
  return index >= 0 && index < 4 ? GetRenderWorld().colour_targets[index] : -1;
}
int32_t GetDepthTarget() { return GetRenderWorld().depth_target; }

bool PushRenderTargets() {
  RenderWorld& world = GetRenderWorld();
  const auto& c = world.colour_targets;
  // An entry holds the four colour ids and then the depth id, the order PopRenderTargets reads
  // them back in.
  world.target_stack.push_back({c[0], c[1], c[2], c[3], world.depth_target});
  // Cleared to "no target", so a later SetRenderTarget with a real id counts as a change and
  // raises its dirty flag, even for the target used before the push.
  world.colour_targets = {-1, -1, -1, -1};
  world.depth_target = -1;
  return true;
}

bool PopRenderTargets() {
  RenderWorld& world = GetRenderWorld();
  if (world.target_stack.empty()) return false;
  const std::array<int32_t, 5> saved = world.target_stack.back();
  // Restoring goes through SetRenderTarget, so dirty flags, the pending clear and the device's
  // slots are handled as for any other change. The saved depth is passed each time but takes
  // effect at index 0.
  for (int32_t i = 0; i < 4; ++i) SetRenderTarget(i, saved[i], saved[4]);
  world.target_stack.pop_back();
  return true;
}

// ---- The device's side

void SetGpuBackend(GpuBackend* backend) {
  RenderWorld& world = GetRenderWorld();
  // Null selects the built-in no_device, so gpu can be dereferenced without a check. The pointer
  // is only borrowed: the backend must outlive its use here.
  world.gpu = backend ? backend : &world.no_device;
}

GpuBackend& GetGpuBackend() { return *GetRenderWorld().gpu; }

// The flush goes first, so that drawing batched before the call is submitted under the state it
// was batched with, before fn can change anything. fn must not be null.
void FlushBatchAndCall(void (*fn)()) {
  GetGpuBackend().FlushBatch(true);
  fn();
}

namespace {

// With 2 samples or more, drawing goes to the multisample view and the ordinary view is given as
// the second one; with fewer, the ordinary view is drawn to directly and there is no second.
RenderPassAttachment AttachmentOf(const RenderPassRecord& record) {
  if (record.sample_count >= 2) return {record.multisample_view, record.view};
  return {record.view, nullptr};
}

}  // namespace

// The attachments stop at the first target without a record: the slots fill from 0 upwards.
LoadPassDescriptor* PrepareLoadPassDescriptor(int32_t colour_id, int32_t depth_id) {
  GpuBackend& gpu = GetGpuBackend();
  RenderPassRecord* target = gpu.FindRenderPassRecord(colour_id);
  if (!target) return nullptr;
  // The descriptor is kept inside the colour target's record. The returned pointer is therefore
  // not the caller's to free, and the next call for the same target overwrites it.
  LoadPassDescriptor& pass = target->load_pass;
  // Reset first, so that no attachment or depth view from an earlier preparation is left behind.
  pass = LoadPassDescriptor{};
  uint32_t in_use = 0;
  for (int32_t i = 0; i < 4; ++i) in_use += gpu.GetTargetSlot(i) != -1 ? 1 : 0;
  for (uint32_t i = 0; i < in_use; ++i) {
    // Attachment 0 comes from the colour_id passed in, not from device slot 0; the others are
    // looked up by the ids in their slots.
    const RenderPassRecord* record =
        i == 0 ? target : gpu.FindRenderPassRecord(gpu.GetTargetSlot(static_cast<int32_t>(i)));
    if (!record) break;
    pass.colour[i] = AttachmentOf(*record);
    // Counted as each one is filled in, so a stop at the third target leaves colour_count at 2.
    pass.colour_count = i + 1;
  }
  const RenderPassRecord* depth = gpu.FindRenderPassRecord(depth_id);
  // Depth is optional: without a record or a depth view the pass is still returned, with its depth
  // fields as the reset left them.
  if (depth && depth->depth_view) {
    pass.has_depth = true;
    pass.depth.view = depth->depth_view;
  }
  return &pass;
}

// ---- The shaders in force

ShaderProgram* GetDefaultShader() { return GetRenderWorld().default_program.get(); }
ShaderProgram* GetCurrentShader() { return GetRenderWorld().current.shader; }
// Returns null while the default program is in force, so a caller can tell a script's shader from
// the default; GetCurrentShader returns the pointer in either case.
ShaderProgram* GetUserShader() {
  const RenderWorld& world = GetRenderWorld();
  return world.current.shader == world.default_program.get() ? nullptr : world.current.shader;
}

}  // namespace zt
