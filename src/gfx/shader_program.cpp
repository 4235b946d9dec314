// Shader programs: the uniform store and its layout, uniform and sampler lookup by name, the member-writing
// rule, the queued uniform writes and the built-in uniforms the commit writes.
#include "gfx/shader_program.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/core.h"
#include "gfx/render_state.h"
#include "gfx/render_world.h"
#include "gfx/vertex_buffers.h"

namespace zt {

// The order is that of BuiltinUniform: CacheBuiltinUniforms stores the lookup of name i in
// builtins[i], and WriteBuiltinUniforms reads it back by enum value. A name out of place would
// send one value into another uniform.
const std::array<const char*, static_cast<size_t>(BuiltinUniform::Count)> kBuiltinUniformNames = {
    "zt_Matrices",        "zt_LightingEnabled",  "zt_VS_FogEnabled", "zt_FogStart",       "zt_RcpFogRange",
    "zt_AmbientColour",   "zt_Lights_Direction", "zt_Lights_PosRange", "zt_Lights_Colour", "zt_AlphaTestEnabled",
    "zt_AlphaRefValue",   "zt_PS_FogEnabled",    "zt_FogColour",     "zt_MipBias",
};

namespace {

constexpr const char* kGlobalBlockName = "zt_Global";
// Resolved offsets are kept as int32_t, so a position beyond this counts as not found instead of
// wrapping to a negative number.
constexpr int64_t kMaxStoreOffset = INT32_MAX;

// Integer division drops the remainder: RoundUp(20, 16) is 35 / 16 × 16 = 32, and 0 stays 0. The
// alignment must not be zero.
uint64_t RoundUp(uint64_t size, uint64_t align) { return (size + align - 1) / align * align; }

// Adds up blocks with the same rounding as the walks in VertexGlobal and FragmentGlobal. The three
// must stay in step, or the store's size would no longer fit the offsets they hand out.
uint64_t BlocksSize(const ShaderReflection& reflection) {
  uint64_t total = 0;
  for (const UniformBlockInfo& block : reflection.blocks) total += RoundUp(block.size, kUniformSlotAlign);
  return total;
}

// Position of the first member of that name, -1 when none.
int32_t MemberIndex(const ShaderReflection& reflection, const std::string& name) {
  const auto& members = reflection.members;
  const auto found = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.name == name; });
  return found == members.end() ? -1 : static_cast<int32_t>(found - members.begin());
}

// The position counts within one stage only; Shader_GetSamplerIndex shifts it for the fragment
// stage.
int32_t SamplerIndex(const ShaderReflection& reflection, const std::string& name) {
  const auto& samplers = reflection.samplers;
  const auto found = std::find_if(samplers.begin(), samplers.end(), [&](const auto& s) { return s.name == name; });
  return found == samplers.end() ? -1 : static_cast<int32_t>(found - samplers.begin());
}

}  // namespace

// ---- The program

ShaderProgram::ShaderProgram(ShaderStage vertex_stage, ShaderStage fragment_stage)
    : vertex(std::move(vertex_stage)), fragment(std::move(fragment_stage)) {
  // The counter is raised before it is read, so the first program gets 1 rather than 0.
  serial = ++GetRenderWorld().next_program_serial;
  // One allocation holds the vertex stage's blocks first and the fragment stage's right after
  // them.
  uniformStoreSize = BlocksSize(vertex.reflection) + BlocksSize(fragment.reflection);
  uniformStore = AllocByteBlock(uniformStoreSize);
  for (const VertexInputInfo& input : vertex.reflection.inputs) {
    hasUsage15Input |= input.usage == 15;
    hasUsage16Input |= input.usage == 16;
  }
}

// This is also the store offset at which the fragment stage's blocks begin.
uint64_t ShaderProgram::VertexBlocksSize() const { return BlocksSize(vertex.reflection); }

// The first block of each stage named zt_Global is the one handles and built-ins resolve against.
ShaderProgram::GlobalBlock ShaderProgram::VertexGlobal() const {
  uint64_t offset = 0;
  for (const UniformBlockInfo& block : vertex.reflection.blocks) {
    // The end uses the block's real size, not the rounded one, so a write cannot spill into the
    // padding before the next block.
    if (block.name == kGlobalBlockName) return {static_cast<int64_t>(offset), static_cast<int64_t>(offset + block.size)};
    offset += RoundUp(block.size, kUniformSlotAlign);
  }
  return {};
}

// The same walk as VertexGlobal, but counted from the end of the vertex blocks, so the result is
// an offset into the whole store and not into the stage's part.
ShaderProgram::GlobalBlock ShaderProgram::FragmentGlobal() const {
  uint64_t offset = VertexBlocksSize();
  for (const UniformBlockInfo& block : fragment.reflection.blocks) {
    if (block.name == kGlobalBlockName) return {static_cast<int64_t>(offset), static_cast<int64_t>(offset + block.size)};
    offset += RoundUp(block.size, kUniformSlotAlign);
  }
  return {};
}

// A handle is a member's position in its stage, with kFragmentUniformBase added for the fragment
// stage. The vertex stage is asked first, so a name present in both yields the vertex handle, and
// a write through it leaves the fragment copy as it was.
int32_t ShaderProgram::FindUniform(const std::string& name) const {
  if (VertexGlobal().start >= 0) {
    const int32_t i = MemberIndex(vertex.reflection, name);
    if (i >= 0) return i;
  }
  if (FragmentGlobal().start >= 0) {
    const int32_t j = MemberIndex(fragment.reflection, name);
    if (j >= 0) return kFragmentUniformBase + j;
  }
  return -1;
}

// Turns a handle into a store offset plus what WriteMember needs to know about the member. A block
// starting at 256 with a member at 32 resolves to 288. Handles carry no program identity: the same
// number may name another member in another program.
ResolvedUniform ShaderProgram::ResolveUniform(int32_t handle) const {
  if (handle < 0) return {};
  const bool in_fragment = handle >= kFragmentUniformBase;
  const GlobalBlock block = in_fragment ? FragmentGlobal() : VertexGlobal();
  const auto& members = in_fragment ? fragment.reflection.members : vertex.reflection.members;
  const size_t index = static_cast<size_t>(in_fragment ? handle - kFragmentUniformBase : handle);
  // Covers a stage without the global block and a handle taken from a program with more members.
  if (block.start < 0 || index >= members.size()) return {};
  const UniformMemberInfo& member = members[index];
  const int64_t offset = block.start + member.offset;
  if (offset > kMaxStoreOffset) return {};
  return {static_cast<int32_t>(offset), member.arrayMarker, static_cast<int32_t>(member.elementSize), block.end};
}

// Spreads tightly packed array elements to the 16-byte stride of uniform arrays; everything else
// is copied as it comes. Three 4-byte floats (size 12) have stride 16 and land at bytes 0, 16 and
// 32. Elements of 16 bytes already match their stride, so 64 bytes go over in one copy. In the
// spread case an incomplete last element is dropped.
void ShaderProgram::WriteMember(int64_t destination, int64_t block_end, int32_t array_marker, uint32_t element_size,
                                const void* data, uint32_t size) {
  // Null data is accepted only together with a size of 0.
  if (destination < 0 || (!data && size != 0)) return;
  const uint64_t stride = RoundUp(element_size, 16);
  const uint64_t count = element_size == 0 ? 0 : size / element_size;
  const bool plain = array_marker == -1 || element_size == 0 || size == count * stride;
  // The last element counts without its padding: three floats need 2 × 16 + 4 = 36 bytes, not 48,
  // so an array that ends right at the block's end still fits.
  const uint64_t extent = plain ? size : (count == 0 ? 0 : (count - 1) * stride + element_size);
  // Reflections come from archives: a member placed past its block, or more data than the block holds,
  // writes nothing rather than into a neighbour or past the store.
  const int64_t limit = std::min<int64_t>(block_end, static_cast<int64_t>(uniformStoreSize));
  // A negative limit is raised to 0 before the cast, since as an unsigned number it would be huge
  // and let the write through. The check covers the whole extent up front, so a write is done in
  // full or not at all.
  if (static_cast<uint64_t>(destination) + extent > static_cast<uint64_t>(std::max<int64_t>(limit, 0))) return;
  uint8_t* const out = uniformStore.get() + destination;
  const auto* in = static_cast<const uint8_t*>(data);
  if (plain) {
    if (size != 0) std::memcpy(out, in, size);
  } else {
    // The gaps between elements keep the bytes they had.
    for (uint64_t k = 0; k < count; ++k) std::memcpy(out + k * stride, in + k * element_size, element_size);
  }
  // Set for each write that passes the checks, even when the bytes are the same as before.
  uniformsDirty = true;
}

// Reads the block offsets that CacheBuiltinUniforms stored, so that call has to come first. The
// block's end is not cached and is found again on each write.
void ShaderProgram::WriteUniformByHandle(int32_t handle, const void* data, uint32_t size) {
  if (handle < 0) return;
  const bool in_fragment = handle >= kFragmentUniformBase;
  const int32_t offset = in_fragment ? fragmentGlobalOffset : vertexGlobalOffset;
  const auto& members = in_fragment ? fragment.reflection.members : vertex.reflection.members;
  const size_t index = static_cast<size_t>(in_fragment ? handle - kFragmentUniformBase : handle);
  if (offset < 0 || index >= members.size()) return;
  const UniformMemberInfo& member = members[index];
  const GlobalBlock block = in_fragment ? FragmentGlobal() : VertexGlobal();
  WriteMember(int64_t{offset} + member.offset, block.end, member.arrayMarker, member.elementSize, data, size);
}

// Unlike FindUniform, this looks in both stages, because a built-in may be declared in each and
// both copies need the value. The result points into the reflections' member lists, which must not
// change while it is kept.
BuiltinUniformRef ShaderProgram::FindBuiltinUniform(const std::string& name) const {
  BuiltinUniformRef ref;
  const GlobalBlock vertex_block = VertexGlobal();
  if (vertex_block.start >= 0 && vertex_block.start <= kMaxStoreOffset) {
    const int32_t i = MemberIndex(vertex.reflection, name);
    if (i >= 0) {
      ref.vertex_member = &vertex.reflection.members[static_cast<size_t>(i)];
      ref.vertex_block_offset = static_cast<int32_t>(vertex_block.start);
      ref.vertex_block_end = vertex_block.end;
    }
  }
  const GlobalBlock fragment_block = FragmentGlobal();
  if (fragment_block.start >= 0 && fragment_block.start <= kMaxStoreOffset) {
    const int32_t j = MemberIndex(fragment.reflection, name);
    if (j >= 0) {
      ref.fragment_member = &fragment.reflection.members[static_cast<size_t>(j)];
      ref.fragment_block_offset = static_cast<int32_t>(fragment_block.start);
      ref.fragment_block_end = fragment_block.end;
    }
  }
  return ref;
}

// The extra offset is in bytes from the member's start and reaches one element inside it, as the
// mip biases do. The block's end still bounds the write.
void ShaderProgram::WriteBuiltinUniform(const BuiltinUniformRef& ref, const void* data, uint32_t size,
                                        uint32_t extra_offset) {
  if (const UniformMemberInfo* m = ref.vertex_member) {
    WriteMember(int64_t{ref.vertex_block_offset} + m->offset + extra_offset, ref.vertex_block_end, m->arrayMarker,
                m->elementSize, data, size);
  }
  if (const UniformMemberInfo* m = ref.fragment_member) {
    WriteMember(int64_t{ref.fragment_block_offset} + m->offset + extra_offset, ref.fragment_block_end,
                m->arrayMarker, m->elementSize, data, size);
  }
}

// Does the name searches once, so that a commit only follows the stored references.
// WriteBuiltinUniforms calls it for a program whose builtinsCached is still false.
void ShaderProgram::CacheBuiltinUniforms() {
  for (size_t i = 0; i < builtins.size(); ++i) builtins[i] = FindBuiltinUniform(kBuiltinUniformNames[i]);
  baseTextureSampler = Shader_GetSamplerIndex(*this, "zt_BaseTexture");
  const GlobalBlock vertex_block = VertexGlobal();
  const GlobalBlock fragment_block = FragmentGlobal();
  // A missing block's negative start passes through unchanged, which WriteUniformByHandle reads as
  // no block.
  vertexGlobalOffset = vertex_block.start <= kMaxStoreOffset ? static_cast<int32_t>(vertex_block.start) : -1;
  fragmentGlobalOffset = fragment_block.start <= kMaxStoreOffset ? static_cast<int32_t>(fragment_block.start) : -1;
  samplerTotal = static_cast<int32_t>(vertex.reflection.samplerCount + fragment.reflection.samplerCount);
  builtinsCached = true;
}

std::unique_ptr<ShaderProgram> CreateShaderProgram(const void* vertex_code, const char* vertex_label,
                                                   uint32_t vertex_code_size, uint32_t vertex_format,
                                                   const void* fragment_code, const char* fragment_label,
                                                   uint32_t fragment_code_size, uint32_t fragment_format,
                                                   const ShaderReflection& vertex_reflection,
                                                   const ShaderReflection& fragment_reflection) {
  // The stage takes label, format, code and size in that order, which is not the order of this
  // function's parameters.
  ShaderStage vertex{vertex_label, vertex_format, vertex_code, vertex_code_size, vertex_reflection};
  ShaderStage fragment{fragment_label, fragment_format, fragment_code, fragment_code_size, fragment_reflection};
  return std::make_unique<ShaderProgram>(std::move(vertex), std::move(fragment));
}

namespace {

struct TypeSize {
  uint32_t type;
  uint32_t size;
};
// Sorted by type for the lookup; a 3-row float matrix counts three 16-byte columns.
constexpr TypeSize kUniformTypeSizes[] = {
    {0x1404, 4},   {0x1405, 4},   {0x1406, 4},   {0x140A, 8},   {0x140E, 8},   {0x140F, 8},   {0x8B50, 8},
    {0x8B51, 12},  {0x8B52, 16},  {0x8B53, 8},   {0x8B54, 12},  {0x8B55, 16},  {0x8B56, 4},   {0x8B57, 8},
    {0x8B58, 12},  {0x8B59, 16},  {0x8B5A, 16},  {0x8B5B, 48},  {0x8B5C, 64},  {0x8B65, 24},  {0x8B66, 32},
    {0x8B67, 24},  {0x8B68, 48},  {0x8B69, 32},  {0x8B6A, 48},  {0x8DC6, 8},   {0x8DC7, 12},  {0x8DC8, 16},
    {0x8F46, 32},  {0x8F47, 96},  {0x8F48, 128}, {0x8F49, 48},  {0x8F4A, 64},  {0x8F4B, 48},  {0x8F4C, 96},
    {0x8F4D, 64},  {0x8F4E, 96},  {0x8FE4, 2},   {0x8FE5, 4},   {0x8FE6, 6},   {0x8FE7, 8},   {0x8FE9, 16},
    {0x8FEA, 24},  {0x8FEB, 32},  {0x8FF1, 16},  {0x8FF2, 24},  {0x8FF3, 32},  {0x8FF5, 16},  {0x8FF6, 24},
    {0x8FF7, 32},  {0x8FF8, 2},   {0x8FF9, 4},   {0x8FFA, 6},   {0x8FFB, 8},   {0x8FFC, 16},  {0x8FFD, 24},
    {0x8FFE, 32},  {0x91C5, 8},   {0x91C6, 24},  {0x91C7, 32},  {0x91C8, 12},  {0x91C9, 16},  {0x91CA, 12},
    {0x91CB, 24},  {0x91CC, 16},  {0x91CD, 24},
};
// The strict comparison also rejects a type listed twice. A row added out of order fails the build
// through the static_assert, where the binary search would otherwise miss types silently.
constexpr bool SortedByType() {
  for (size_t i = 1; i < std::size(kUniformTypeSizes); ++i) {
    if (kUniformTypeSizes[i - 1].type >= kUniformTypeSizes[i].type) return false;
  }
  return true;
}
static_assert(SortedByType());

}  // namespace

// The search stops at the first row not below the type, so equality has to be tested as well:
// 0x8B52 gives 16, while 0x1407 lands on the row for 0x140A and gives 0, the answer for an unknown
// type.
uint32_t UniformTypeSize(uint32_t type) {
  const auto* end = std::end(kUniformTypeSizes);
  const auto* found = std::lower_bound(std::begin(kUniformTypeSizes), end, type,
                                       [](const TypeSize& row, uint32_t t) { return row.type < t; });
  return found != end && found->type == type ? found->size : 0;
}

// Takes ownership of the program and returns a plain pointer that holds until the index is set
// again. A null program empties the entry; with a negative index the program passed in is
// destroyed and nothing is stored.
ShaderProgram* SetShaderResourceProgram(int32_t index, std::unique_ptr<ShaderProgram> program) {
  if (index < 0) return nullptr;
  RenderWorld& world = GetRenderWorld();
  auto& programs = world.resource_programs;
  // Growing leaves null entries in between: index 5 in an empty list makes six entries, the first
  // five null. Programs already stored keep their addresses, as only the owning pointers move.
  if (static_cast<size_t>(index) >= programs.size()) programs.resize(static_cast<size_t>(index) + 1);
  std::unique_ptr<ShaderProgram>& entry = programs[static_cast<size_t>(index)];
  // A program about to be freed must not stay the one draws go through.
  if (entry != nullptr && world.current.shader == entry.get()) SetShader(nullptr);
  // The old program is freed here, which is why the current shader is dropped before this line.
  entry = std::move(program);
  return entry.get();
}

// Null stands both for an index outside the list and for an entry that was never filled or was
// emptied.
ShaderProgram* ShaderProgramFromIndex(int32_t index) {
  const auto& programs = GetRenderWorld().resource_programs;
  return index >= 0 && static_cast<size_t>(index) < programs.size() ? programs[static_cast<size_t>(index)].get()
                                                                      : nullptr;
}

// This is one past the highest index ever set, empty entries included, so callers that loop over
// it must expect null programs.
int32_t ShaderResourceProgramCount() { return static_cast<int32_t>(GetRenderWorld().resource_programs.size()); }

int32_t Shader_GetUniform(const ShaderProgram& program, const std::string& name) { return program.FindUniform(name); }

// Numbers the samplers of both stages in one run, vertex first: with two vertex samplers, the
// fragment stage's second one gets 2 + 1 = 3. A name in both stages gives the vertex index.
int32_t Shader_GetSamplerIndex(const ShaderProgram& program, const std::string& name) {
  const int32_t i = SamplerIndex(program.vertex.reflection, name);
  if (i >= 0) return i;
  const int32_t j = SamplerIndex(program.fragment.reflection, name);
  return j >= 0 ? static_cast<int32_t>(program.vertex.reflection.samplerCount) + j : -1;
}

// ---- Queued writes

UniformUpdate::UniformUpdate(int32_t update_handle, const void* data, uint32_t size) : handle(update_handle), size_(size) {
  // The bytes are copied at once, so the caller's buffer may go away before the commit. Payloads
  // up to kInlineBytes stay inside the record and need no allocation.
  data_ = size <= kInlineBytes ? inline_ : static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
  // Passing null to memcpy is undefined even for zero bytes, so an empty payload skips the call.
  if (size != 0) std::memcpy(data_, data, size);
}

UniformUpdate::~UniformUpdate() { Release(); }

// A new record owns nothing yet, so there is nothing to release first, unlike in the assignment
// below.
UniformUpdate::UniformUpdate(UniformUpdate&& other) noexcept { TakeFrom(other); }

UniformUpdate& UniformUpdate::operator=(UniformUpdate&& other) noexcept {
  // On a self-move, Release would free the payload that TakeFrom is about to read.
  if (this != &other) {
    Release();
    TakeFrom(other);
  }
  return *this;
}

// A heap payload changes hands; inline bytes are copied, and data_ points at this record's own buffer.
void UniformUpdate::TakeFrom(UniformUpdate& other) {
  handle = other.handle;
  resolved = other.resolved;
  program = other.program;
  size_ = other.size_;
  if (other.is_inline()) {
    std::memcpy(inline_, other.inline_, size_);
    data_ = inline_;
  } else {
    data_ = other.data_;
  }
  // The source goes back to its own empty buffer, so its destructor does not free the payload a
  // second time.
  other.data_ = other.inline_;
  other.size_ = 0;
}

// Comparing with the inline buffer decides whether there is heap memory to free. Resetting the
// pointer afterwards makes a second call do nothing.
void UniformUpdate::Release() {
  if (data_ != inline_) MemoryManager::Free(data_);
  data_ = inline_;
  size_ = 0;
}

// Resolves the handle now, against the current shader, and keeps the result with that program; the
// bytes reach a store only in ApplyQueuedUniformUpdates. With no shader set, or a handle that does
// not resolve, the record carries the handle alone.
void QueueUniformUpdate(int32_t handle, const void* data, uint32_t size) {
  // FindUniform returns -1 for an unknown name, so setting a uniform the shader lacks costs
  // nothing.
  if (handle == -1) return;
  RenderWorld& world = GetRenderWorld();
  UniformUpdate update(handle, data, size);
  if (const ShaderProgram* program = world.current.shader) {
    const ResolvedUniform resolved = program->ResolveUniform(handle);
    if (resolved.offset >= 0) {
      update.resolved = resolved;
      update.program = program;
    }
  }
  world.pending_uniforms.push_back(std::move(update));
  world.render_dirty |= RenderDirty::kUniforms;
}

namespace {

// The components are 4 bytes wide for both float and int32_t, hence the × 4: a count of 3 queues
// 12 bytes, and a count of 6 is cut to four components, 16 bytes.
template <class T>
void QueueComponents(int32_t handle, int32_t count, T x, T y, T z, T w) {
  if (count < 1) return;
  const T values[4] = {x, y, z, w};
  QueueUniformUpdate(handle, values, static_cast<uint32_t>(std::min(count, 4)) * 4);
}

}  // namespace

void SetShaderUniformF(int32_t handle, int32_t count, float x, float y, float z, float w) {
  QueueComponents(handle, count, x, y, z, w);
}

void SetShaderUniformI(int32_t handle, int32_t count, int32_t x, int32_t y, int32_t z, int32_t w) {
  QueueComponents(handle, count, x, y, z, w);
}

void SetShaderUniformArray(int32_t handle, int32_t count, const void* data) {
  // The count is in 4-byte values; the upper limit keeps the byte size within the int32_t range.
  if (count < 1 || count > INT32_MAX / 4) return;
  QueueUniformUpdate(handle, data, static_cast<uint32_t>(count) * 4);
}

const std::vector<UniformUpdate>& PendingUniformUpdates() { return GetRenderWorld().pending_uniforms; }

// A write queued under another program lands here by handle, or nowhere when the handle means nothing here.
void ApplyQueuedUniformUpdates(ShaderProgram& committed) {
  std::vector<UniformUpdate>& queue = GetRenderWorld().pending_uniforms;
  // Writes are applied in the order they were queued, so the last one to a member wins.
  for (const UniformUpdate& update : queue) {
    const ResolvedUniform& r = update.resolved;
    // The offset resolved at queue time is valid only for the program it was resolved against; for
    // another program the handle is looked up anew.
    if (update.program == &committed && r.offset >= 0) {
      committed.WriteMember(r.offset, r.block_end, r.arrayMarker, static_cast<uint32_t>(r.elementSize), update.data(),
                            update.size());
    } else {
      committed.WriteUniformByHandle(update.handle, update.data(), update.size());
    }
  }
  queue.clear();
}

LightingValues& GetLightingValues() { return GetRenderWorld().lighting; }

// ---- The built-in uniforms

void WriteBuiltinUniforms(ShaderProgram& program, bool all) {
  // Has to come first: the writes below go through the cached references, and the mip-bias loop
  // needs samplerTotal.
  if (!program.builtinsCached) program.CacheBuiltinUniforms();
  RenderWorld& world = GetRenderWorld();
  const GPUState& state = world.current;
  const uint32_t render_dirty = world.render_dirty;
  auto write = [&](BuiltinUniform which, const void* data, uint32_t size, uint32_t extra_offset = 0) {
    program.WriteBuiltinUniform(program.builtins[static_cast<size_t>(which)], data, size, extra_offset);
  };
  // The flags decide what is written unless all is set, which writes every group regardless. They
  // are only read here, not cleared.
  if (all || (render_dirty & RenderDirty::kMatrices)) write(BuiltinUniform::Matrices, &world.matrices, sizeof world.matrices);
  if (all || (state.dirty & (GPUStateBit::kAlphaTestEnable | GPUStateBit::kAlphaTestRef))) {
    const float enabled = state.alpha_test_enable ? 1.0f : 0.0f;
    // Maps the 0 to 255 reference to the shader's 0 to 1 scale: 128 becomes about 0.502.
    const float reference = static_cast<float>(state.alpha_test_ref) / 255.0f;
    write(BuiltinUniform::AlphaTestEnabled, &enabled, 4);
    write(BuiltinUniform::AlphaRefValue, &reference, 4);
  }
  if (all || (state.dirty & GPUStateBit::kFog)) {
    const float enabled = state.fog_enable ? 1.0f : 0.0f;
    const float range = state.fog_end - state.fog_start;
    // Lets the shader multiply instead of divide: a fog from 100 to 300 gives 1 / 200 = 0.005.
    // Equal start and end give 1, which avoids a division by zero.
    const float reciprocal = range == 0.0f ? 1.0f : 1.0f / range;
    // The lowest byte becomes the first component: 0x00FF8000 gives 0, about 0.502, 1. The top
    // byte is ignored and the fourth component is fixed at 1.
    const float colour[4] = {static_cast<float>(state.fog_colour & 0xFF) / 255.0f,
                             static_cast<float>(state.fog_colour >> 8 & 0xFF) / 255.0f,
                             static_cast<float>(state.fog_colour >> 16 & 0xFF) / 255.0f, 1.0f};
    write(BuiltinUniform::VSFogEnabled, &enabled, 4);
    write(BuiltinUniform::PSFogEnabled, &enabled, 4);
    write(BuiltinUniform::FogStart, &state.fog_start, 4);
    write(BuiltinUniform::RcpFogRange, &reciprocal, 4);
    write(BuiltinUniform::FogColour, colour, sizeof colour);
  }
  // The vertex format matters here because lighting is switched off for vertices without normals;
  // a change of format alone can therefore change the enabled flag.
  if (all || (render_dirty & RenderDirty::kLighting) || (state.dirty & GPUStateBit::kVertexFormat)) {
    const LightingValues& lights = world.lighting;
    const bool has_normals = state.vertex_format && state.vertex_format->normalCount > 0;
    const float enabled = has_normals && lights.enabled != 0.0f ? 1.0f : 0.0f;
    write(BuiltinUniform::LightingEnabled, &enabled, 4);
    write(BuiltinUniform::AmbientColour, lights.ambient.data(), sizeof lights.ambient);
    write(BuiltinUniform::LightsDirection, lights.direction.data(), sizeof lights.direction);
    write(BuiltinUniform::LightsPosRange, lights.pos_range.data(), sizeof lights.pos_range);
    // Goes through GetLightColours so that the colours are rebuilt first if a light has changed.
    write(BuiltinUniform::LightsColour, GetLightColours().data(), sizeof lights.colour);
  }
  // Slot k's bias is the k-th float of the 4x4 matrix. A replaced record may carry a new bias too.
  const uint32_t slots = static_cast<uint32_t>(std::clamp<int32_t>(program.samplerTotal, 0, kSamplerSlotCount));
  // The clamp keeps k inside the sampler array even when a program declares more samplers than
  // there are slots. Slot 5 writes its bias at byte 4 × 5 = 20 of the member.
  for (uint32_t k = 0; k < slots; ++k) {
    const SamplerState& sampler = world.samplers[k];
    if (all || (sampler.dirty & (SamplerBit::kMipBias | SamplerBit::kReplaced)))
      write(BuiltinUniform::MipBias, &sampler.mip_bias, 4, 4 * k);
  }
}

// Rebuilds the effective colours only when changed is set, so code that alters a colour, an enable
// value or the main switch must set it, or the old colours stay in use. With lighting off all
// eight are zero; otherwise each component is multiplied by its light's enable value. The
// reference points into the shared lighting state.
const std::array<std::array<float, 4>, 8>& GetLightColours() {
  LightingValues& lights = GetRenderWorld().lighting;
  if (lights.changed) {
    for (size_t i = 0; i < 8; ++i) {
      for (size_t c = 0; c < 4; ++c) {
        lights.effective_colour[i][c] = lights.enabled != 0.0f ? lights.colour[i][c] * lights.enable[i] : 0.0f;
      }
    }
    lights.changed = false;
  }
  return lights.effective_colour;
}

}  // namespace zt
