// The 3D renderer's drawing of a camera pass's sorted lists: material binding, per-item draws (a frozen
// mesh's GPU buffer, else a copy of its CPU vertices in the batcher), instanced runs fed from the two
// instance streams, and the bone atlas that atlas-drawn skins read their joint matrices from.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "draw/draw.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_targets.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffers.h"
#include "scene3d/material.h"
#include "scene3d/mesh.h"
#include "scene3d/scene3d.h"
#include "scene3d/scene_renderer.h"

namespace zt {

namespace {

// Walks a sorted list, binds a material when its handle changes, and sends items one by one or as
// instanced runs. StartFrameStreams has to come first in a frame to rewind the streams, and
// BuildBoneAtlas before the lists are drawn, since DrawInstanced just looks up the rows it
// assigned. lastMaterial and lastShader carry the binding from item to item, and uniform handles
// are cached for the program last asked. Within a frame streams and atlas are appended to, and
// outgrown buffers and textures are retired rather than destroyed, because draws already recorded
// may read them.
constexpr int32_t kMatrixRecordBytes = 64;
// A 64-byte world matrix followed by the atlas row as one 4-byte float.
constexpr int32_t kAtlasRecordBytes = 68;
// A row of the atlas is 512 texels of four floats: 128 matrices.
constexpr int32_t kAtlasRowMatrices = 128;
// No stream grows past the device's smallest guaranteed buffer size.
constexpr uint64_t kMaxStreamBytes = uint64_t{256} << 20;
// The atlas stays inside the smallest texture height a device must support.
constexpr int32_t kMaxAtlasRows = 8192;

template <class... Args>
void Warn(std::string_view format, const Args&... args) {
  log::GetDefaultLogger()->Log(log::Level::Warning, format, args...);
}

// The floats of whole 4x4 matrices a uniform holds: its reflected array length (or one element) at a
// 16-byte-rounded stride, never past its block.
int32_t MatrixFloatsThatFit(const ShaderProgram& program, int32_t handle, int32_t floats) {
  const ResolvedUniform r = program.ResolveUniform(handle);
  if (r.offset < 0 || r.elementSize <= 0) return 0;
  // Rounds up to the next multiple of 16: an element of 12 bytes takes 16, one of 64 stays 64.
  const int64_t stride = (int64_t{r.elementSize} + 15) / 16 * 16;
  int64_t bytes = r.arrayMarker > 0 ? stride * r.arrayMarker : int64_t{r.elementSize};
  // The smaller of the two ends counts, less the offset. A uniform that starts past it gives a
  // negative size, which the clamp below turns into 0.
  bytes = std::min(bytes, std::min<int64_t>(r.block_end, static_cast<int64_t>(program.uniformStoreSize)) - r.offset);
  // Dividing first drops a partial matrix: 200 bytes hold 3 whole ones, so 48 floats and not 50.
  const int64_t fit = bytes / 64 * 16;
  return static_cast<int32_t>(std::clamp<int64_t>(fit, 0, floats));
}

// A material's program; a reset material has none and draws with the default one.
ShaderProgram* ProgramOf(const Material& material) {
  // Has to agree with BindMaterial, which sets the default program for the same null shader;
  // otherwise uniform handles would be looked up in a program that is not bound.
  return material.renderState.shader != nullptr ? material.renderState.shader : GetDefaultShader();
}

// A program with vertex inputs of usage 15: its items draw in instanced runs.
bool IsInstanced(const ShaderProgram* program) { return program != nullptr && program->hasUsage15Input; }

// The mesh's GPU buffer, made from its CPU vertices when it has none yet (the CPU copy then goes).
VertexBuffer* FrozenBuffer(const SceneRenderer::DrawItem& item) {
  Buffer_Vertex* buffer = item.vertex_data;
  if (buffer == nullptr) return nullptr;
  if (!buffer->frozen && buffer->gpuBuffer == nullptr && buffer->data.get() != nullptr) {
    // The bytes written, or the vertices counted when more (a buffer filled in place), within the block.
    const uint64_t counted = uint64_t{static_cast<uint32_t>(std::max(buffer->vertexCount, 0))} *
                             (item.vertex_format != nullptr ? item.vertex_format->stride : 0);
    // With a capacity of 4096, nothing written and 100 vertices of 32 bytes, 3200 bytes are
    // uploaded. With 200 vertices the count asks for 6400 and the capacity cuts it to 4096.
    const uint64_t bytes = std::min<uint64_t>(buffer->capacity, std::max<uint64_t>(buffer->writePos, counted));
    buffer->gpuBuffer = IVertexBuffer::Create(buffer->data.get(), static_cast<uint32_t>(bytes));
    // The upload has to come first, as it reads this block. From here on DrawItemVertices also
    // draws the mesh from its GPU buffer.
    buffer->data.reset();
    buffer->frozen = true;
  }
  return static_cast<VertexBuffer*>(buffer->gpuBuffer);
}

}  // namespace

// ---- Retired GPU objects

void SceneRenderer::StartFrameStreams() {
  const int32_t frame = GetFrameCounter();
  // A second camera in the same frame returns here, so its instances go after those of the first
  // and do not overwrite them.
  if (frame == streamFrame) return;
  // The frame that drew from these has been submitted: nothing recorded still reads them.
  streamFrame = frame;
  retiredBuffers.clear();
  // The retired buffers are destroyed as their owners are cleared, but textures are plain ids and
  // need a call for each.
  for (int32_t id : retiredTextures) Render_DestroyTexture(id);
  retiredTextures.clear();
  // Only the fill marks go back to zero; the buffers and the atlas texture stay at the size they
  // have grown to.
  matrixStream.used = 0;
  atlasStream.used = 0;
  boneAtlasCursor = 0;
}

// On true there is room for n records from stream.used on, but used may have gone back to 0, so
// callers must read it afterwards. On false the stream is unchanged.
bool SceneRenderer::GrowStream(InstanceStream& stream, int32_t n, int32_t record_bytes) {
  if (int64_t{stream.capacity} >= int64_t{stream.used} + n) return true;
  // Doubles until old and new records fit: at capacity 256 with 200 used, a run of 400 needs 600
  // and gets 1024.
  int64_t capacity = stream.capacity < 1 ? 256 : int64_t{stream.capacity} * 2;
  while (capacity < int64_t{stream.used} + n) capacity *= 2;
  if (static_cast<uint64_t>(capacity) * static_cast<uint64_t>(record_bytes) > kMaxStreamBytes) {
    // A fresh stream holding only this run may still fit.
    capacity = 256;
    while (capacity < n) capacity *= 2;
    // Capacities are 256 times a power of two, so 64-byte records stop at 4194304, exactly the
    // limit, and 68-byte records at 2097152.
    if (static_cast<uint64_t>(capacity) * static_cast<uint64_t>(record_bytes) > kMaxStreamBytes) return false;
  }
  if (stream.buffer != nullptr) retiredBuffers.push_back(std::move(stream.buffer));
  stream.buffer.reset(static_cast<VertexBuffer*>(
      IVertexBuffer::CreateEmpty(static_cast<uint32_t>(capacity * record_bytes))));
  stream.capacity = static_cast<int32_t>(capacity);
  // Earlier records are not copied over. The draws that use them name the retired buffer, and the
  // new one starts empty.
  stream.used = 0;
  return true;
}

// ---- Materials

void SceneRenderer::BindMaterial(Material& material, uint32_t handle, ShaderProgram* program, const PassFog& fog) {
  // Vertices still in the batcher belong to the material before this one and must be drawn before
  // the state changes under them.
  FlushBatch(false);
  ++drawCounts.material_binds;
  lastMaterial = handle;
  SetGPUState(material.renderState);
  if (material.renderState.shader == nullptr) SetShader(nullptr);  // the default program
  SetLighting(material.GetLighting());

  GPUState& state = GetGPUState();
  // Either the pass or the material can switch fog on, but colour and range come from the pass in
  // both cases. This has to follow SetGPUState, which brings in the material's own state.
  const bool fog_on = fog.enabled || material.renderState.fog_enable;
  if (state.fog_enable != fog_on || state.fog_colour != fog.colour || !(state.fog_start == fog.start) ||
      !(state.fog_end == fog.end)) {
    state.fog_enable = fog_on;
    state.fog_colour = fog.colour;
    state.fog_start = fog.start;
    state.fog_end = fog.end;
    // The fields are written directly, so the dirty bit and the stale hash must be set by hand for
    // the change to be noticed.
    state.dirty |= GPUStateBit::kFog;
    state.hash_stale = true;
  }

  material.ResolveTextures();
  for (uint32_t slot = 0; slot < kSamplerSlotCount; ++slot) {
    // Slots the previous material filled go back to white, so a program that samples a slot the
    // new material leaves empty does not read the old texture. A mask of 10, for example, clears
    // slots 1 and 3.
    if ((boundSamplerMask >> slot) & 1u) SetSamplerTexture(slot, WhiteTextureId());
  }
  // Kept because the draw calls that follow pass it along with their vertices.
  baseTexture = material.GetBaseTexture();
  uint16_t mask = 0;
  const TextureBindingSet& textures = material.textures;
  for (size_t i = 0; i < textures.size(); ++i) {
    const int32_t slot = textures.slots[i];
    if (slot < 0) continue;
    const int32_t id = textures.textureIds[i];
    // The sampler state comes from the texture and is left alone when there is none; the id is set
    // in either case.
    if (const TextureSlot* found = Texture_Acquire(id); found != nullptr && found->texture != nullptr) {
      SetSamplerState(static_cast<uint32_t>(slot), found->texture->sampler);
    }
    SetSamplerTexture(static_cast<uint32_t>(slot), id);  // a slot of 16 or more raises here
    if (slot < 16) mask = static_cast<uint16_t>(mask | (1u << slot));
  }
  boundSamplerMask = mask;

  material.ResolveUniforms();
  // Marked dirty only when WriteUniforms reports true, which spares an upload when it does not.
  if (program != nullptr && material.WriteUniforms(*program)) program->uniformsDirty = true;
}

void SceneRenderer::SetCameraPosition(ShaderProgram* program, const Vector3f& camera_position) {
  if (program == nullptr) return;
  // The handle belongs to one program and is looked up again when the program changes. A result of
  // -1 is cached too, so a program without the uniform is not searched for every item.
  if (program != cameraPositionShader) {
    cameraPositionShader = program;
    cameraPositionHandle = Shader_GetUniform(*program, "zt_CameraPosition");
  }
  if (cameraPositionHandle != -1) {
    SetShaderUniformF(cameraPositionHandle, 3, camera_position[0], camera_position[1], camera_position[2], 0.0f);
  }
}

void SceneRenderer::SetBoneMatrices(ShaderProgram* program, const DrawItem& item) {
  if (program == nullptr) return;
  if (program != boneMatricesShader) {
    boneMatricesShader = program;
    boneMatricesHandle = Shader_GetUniform(*program, "zt_BoneMatrices");
  }
  if (boneMatricesHandle == -1 || item.joint_data == nullptr || item.joint_float_count <= 0) return;
  // A skin larger than the uniform array is cut to the whole matrices that fit, so its later
  // joints are not sent.
  const int32_t floats = MatrixFloatsThatFit(*program, boneMatricesHandle, item.joint_float_count);
  if (floats > 0) SetShaderUniformArray(boneMatricesHandle, floats, item.joint_data);
}

// ---- The lists

void SceneRenderer::DrawList(const std::vector<DrawItem>& list, const PassFog& fog, const Vector3f& camera_position) {
  const size_t n = list.size();
  size_t i = 0;
  while (i < n) {
    const DrawItem& t = list[i];
    Material* material = GetMaterialPool().Resolve(t.material);
    // The material has left the pool: the item is skipped and lastMaterial stays, so the next item
    // can still use the current binding.
    if (material == nullptr) {
      ++i;
      continue;
    }
    const bool bind = t.material != lastMaterial;
    // With the same handle as before, the program is the one remembered from the last item, which
    // saves looking it up.
    ShaderProgram* program = bind ? ProgramOf(*material) : lastShader;
    lastShader = program;

    if (IsInstanced(program)) {
      size_t e = i + 1;
      // The keys may differ in their low 16 bits alone: 0x30001 and 0x3FFFE give 0xFFFF and stay
      // together, while 0x30001 and 0x40001 give 0x70000 and end the run. Mesh and material are
      // compared as well, since one draw call serves the whole run.
      while (e < n && (list[e].sort_key ^ t.sort_key) <= 0xFFFF && list[e].mesh == t.mesh &&
             list[e].material == t.material) {
        ++e;
      }
      DrawInstanced(list, i, e - i, fog, camera_position);
      i = e;
      continue;
    }
    if (bind) {
      BindMaterial(*material, t.material, program, fog);
      SetCameraPosition(program, camera_position);
    }
    // Joints and world matrix belong to the item, so they are set even when the material stays
    // bound.
    SetBoneMatrices(program, t);
    Matrix44 world;
    world.m = t.world;
    SetMatrix(kMatrixWorld, &world);
    DrawItemVertices(t);
    ++i;
  }
}

void SceneRenderer::DrawItemVertices(const DrawItem& t) {
  Buffer_Vertex* buffer = t.vertex_data;
  if (buffer == nullptr || t.vertex_format == nullptr || buffer->vertexCount <= 0) return;
  if (buffer->gpuBuffer != nullptr) {
    static_cast<VertexBuffer*>(buffer->gpuBuffer)
        ->Draw(0, buffer->vertexCount, *t.vertex_format, t.primitive_type, baseTexture);
    return;
  }
  const uint32_t stride = t.vertex_format->stride;
  // A zero stride would divide by zero just below.
  if (stride == 0 || buffer->data.get() == nullptr) return;
  // A vertex count past the buffer's bytes draws only the vertices it holds.
  const int64_t count = std::min<int64_t>(buffer->vertexCount, buffer->capacity / stride);
  if (count <= 0) return;
  // The batcher hands out room for exactly count vertices, so the copy must use the same clamped
  // count and not vertexCount.
  uint8_t* out = AllocVerts(t.primitive_type, t.vertex_format, baseTexture, static_cast<int32_t>(count));
  std::memcpy(out, buffer->data.get(), static_cast<size_t>(count) * stride);
}

void SceneRenderer::DrawInstanced(const std::vector<DrawItem>& list, size_t first, size_t count, const PassFog& fog,
                                  const Vector3f& camera_position) {
  const DrawItem& t = list[first];
  Material* material = GetMaterialPool().Resolve(t.material);
  if (material == nullptr || count == 0) return;
  ShaderProgram* program = ProgramOf(*material);
  // Binds for every run, even if the handle is already lastMaterial. The flush inside also puts
  // the batched items before this run ahead of it on screen.
  BindMaterial(*material, t.material, program, fog);
  SetCameraPosition(program, camera_position);

  VertexBuffer* vertices = FrozenBuffer(t);
  if (vertices == nullptr || t.vertex_format == nullptr || t.vertex_data->vertexCount <= 0) return;
  // The cap is 31580641 instances, the most whose 68-byte records still add up to a size that fits
  // in 31 bits.
  const int32_t n = static_cast<int32_t>(std::min<size_t>(count, 0x7FFFFFFF / kAtlasRecordBytes));
  const bool atlas = program->hasUsage16Input;
  InstanceStream& stream = atlas ? atlasStream : matrixStream;
  const int32_t record_bytes = atlas ? kAtlasRecordBytes : kMatrixRecordBytes;
  // Must come before the offset is worked out, because a new buffer starts again at 0. The warning
  // is given once, though later runs that do not fit are dropped too.
  if (!GrowStream(stream, n, record_bytes)) {
    if (!warnedStreamFull) Warn("ZT3D Renderer: {} instances exceed the instance stream\n", n);
    warnedStreamFull = true;
    return;
  }
  // Taken before the upload, which moves used on: with 10 records used, an atlas run starts at
  // byte 680.
  const uint64_t offset = uint64_t{static_cast<uint32_t>(stream.used)} * static_cast<uint32_t>(record_bytes);
  if (atlas) {
    atlasRows.resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
      const DrawItem& item = list[first + static_cast<size_t>(k)];
      const auto found = item.joint_data != nullptr ? atlasEntries.find(reinterpret_cast<uintptr_t>(item.joint_data))
                                                    : atlasEntries.end();
      // Row -1 marks an item without an atlas row: it has no joints, its skin is too large, or the
      // atlas could not be made large enough.
      atlasRows[static_cast<size_t>(k)] = found != atlasEntries.end() ? found->second.row : -1;
    }
    UploadAtlasInstances(list, first, n, atlasRows);
    if (program != atlasUniformShader) {
      atlasUniformShader = program;
      boneAtlasHandle = Shader_GetSamplerIndex(*program, "zt_BoneAtlas");
      boneAtlasHeightHandle = Shader_GetUniform(*program, "zt_BoneAtlasHeight");
    }
    if (boneAtlasHandle != -1 && boneAtlasTexture >= 0) {
      // Set after BindMaterial, whose own texture pass could otherwise write the same slot.
      SetSamplerTexture(static_cast<uint32_t>(boneAtlasHandle), boneAtlasTexture);
    }
    if (boneAtlasHeightHandle != -1) {
      // Sent with each run, as the atlas may have grown for a later camera since this program last
      // drew.
      SetShaderUniformF(boneAtlasHeightHandle, 1, static_cast<float>(boneAtlasHeight), 0.0f, 0.0f, 0.0f);
    }
  } else {
    SetBoneMatrices(program, t);  // every instance takes the first item's joints
    UploadMatrixInstances(list, first, n);
  }
  ++drawCounts.instanced_draws;
  vertices->DrawInstanced(*stream.buffer, 0, t.vertex_data->vertexCount, n, offset,
                          static_cast<uint32_t>(record_bytes), *t.vertex_format, t.primitive_type, baseTexture);
}

// Relies on GrowStream having made room. Records are appended at used, which then moves on: from
// 10, three instances fill bytes 640 to 831 and leave used at 13.
void SceneRenderer::UploadMatrixInstances(const std::vector<DrawItem>& list, size_t first, int32_t count) {
  matrixStaging.resize(static_cast<size_t>(count) * kMatrixRecordBytes);
  for (int32_t k = 0; k < count; ++k) {
    std::memcpy(matrixStaging.data() + static_cast<size_t>(k) * kMatrixRecordBytes,
                list[first + static_cast<size_t>(k)].world.data(), kMatrixRecordBytes);
  }
  matrixStream.buffer->Upload(static_cast<uint32_t>(matrixStream.used) * kMatrixRecordBytes, matrixStaging.data(),
                              static_cast<uint32_t>(matrixStaging.size()));
  matrixStream.used += count;
}

void SceneRenderer::UploadAtlasInstances(const std::vector<DrawItem>& list, size_t first, int32_t count,
                                         const std::vector<int32_t>& rows) {
  instanceStaging.resize(static_cast<size_t>(count) * kAtlasRecordBytes);
  for (int32_t k = 0; k < count; ++k) {
    uint8_t* record = instanceStaging.data() + static_cast<size_t>(k) * kAtlasRecordBytes;
    std::memcpy(record, list[first + static_cast<size_t>(k)].world.data(), 64);
    // The row travels as a float, which is exact for every row the atlas can have and for -1.
    const float row = static_cast<float>(rows[static_cast<size_t>(k)]);
    std::memcpy(record + 64, &row, 4);
  }
  atlasStream.buffer->Upload(static_cast<uint32_t>(atlasStream.used) * kAtlasRecordBytes, instanceStaging.data(),
                             static_cast<uint32_t>(instanceStaging.size()));
  atlasStream.used += count;
}

// ---- The bone atlas

int32_t SceneRenderer::CollectAtlasEntries(const std::vector<DrawItem>& list) {
  int32_t added = 0;
  for (const DrawItem& item : list) {
    if (item.joint_data == nullptr || item.joint_float_count <= 0) continue;
    const Material* material = GetMaterialPool().Resolve(item.material);
    // A material without a shader of its own is passed over; the default program is not asked
    // here.
    if (material == nullptr || material->renderState.shader == nullptr ||
        !material->renderState.shader->hasUsage16Input || material->renderState.shader->vertex.code == nullptr) {
      continue;
    }
    // The array's address is the key, so items sharing one joint array share one row. The array
    // must stay in place until BuildBoneAtlas has copied it.
    const uint64_t key = reinterpret_cast<uintptr_t>(item.joint_data);
    if (atlasEntries.contains(key)) continue;
    const int32_t matrices = item.joint_float_count / 16;
    if (matrices > kAtlasRowMatrices) {
      if (warnedSkinSizes.insert(matrices).second) Warn("ZT3D Renderer: skin of {} joints exceeds an atlas row\n", matrices);
      // The zero matrix count keeps BuildBoneAtlas from giving it a row, and it is not counted as
      // added.
      atlasEntries[key] = {-1, 0};  // drawn with row -1, entered once
      continue;
    }
    atlasEntries[key] = {-1, matrices};
    ++added;
  }
  return added;
}

void SceneRenderer::BuildBoneAtlas() {
  // Both lists are counted before anything is made, so the atlas grows at most once for a pass.
  const int32_t added = CollectAtlasEntries(opaqueItems) + CollectAtlasEntries(blendedItems);
  if (added == 0) return;
  // Rows run on across the cameras of a frame, so an earlier camera's draws keep reading their own rows.
  if (boneAtlasHeight < boneAtlasCursor + added || boneAtlasTexture < 0) {
    // A new texture starts empty and has to hold just the added rows. At height 256 with the
    // cursor at 200, 100 more do not fit, so a texture of 512 rows is made and filled from row 0.
    int64_t height = boneAtlasHeight < 1 ? 256 : int64_t{boneAtlasHeight} * 2;
    while (height < added) height *= 2;
    if (height > kMaxAtlasRows) {
      if (!warnedAtlasFull) Warn("ZT3D Renderer: {} joint arrays exceed the bone atlas\n", added);
      warnedAtlasFull = true;
      // The entries keep row -1 and the old atlas stays; the instances are still drawn, with that
      // row.
      return;
    }
    const int32_t made = Render_CreateFloatTexture(static_cast<int32_t>(height));
    if (made < 0) return;
    // Draws of an earlier camera may still read the old texture, so it waits for StartFrameStreams
    // in a later frame.
    if (boneAtlasTexture >= 0) retiredTextures.push_back(boneAtlasTexture);
    boneAtlasTexture = made;
    boneAtlasHeight = static_cast<int32_t>(height);
    boneAtlasCursor = 0;
  }

  std::vector<std::pair<uint64_t, AtlasEntry*>> entries;
  entries.reserve(atlasEntries.size());
  for (auto& [key, entry] : atlasEntries) {
    // Picks the entries still waiting for a row; those that have one keep it. The pointers lead
    // into the map, so nothing may be erased from it while they are in use.
    if (entry.row == -1 && entry.matrix_count > 0) entries.emplace_back(key, &entry);
  }
  // Brings skins of equal size together so that one upload can serve them: sizes 20, 64, 20 become
  // 20, 20, 64 and take two uploads, of two rows and of one.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.second->matrix_count < b.second->matrix_count; });
  for (size_t start = 0; start < entries.size();) {
    const int32_t mc = entries[start].second->matrix_count;
    size_t end = start;
    while (end < entries.size() && entries[end].second->matrix_count == mc) ++end;
    const int32_t first_row = boneAtlasCursor;
    const size_t rows = end - start;
    atlasStaging.assign(rows * static_cast<size_t>(mc) * 16, 0.0f);
    for (size_t k = 0; k < rows; ++k) {
      // Rows are handed out one after another within the group, which the single upload below
      // depends on.
      entries[start + k].second->row = boneAtlasCursor++;
      std::memcpy(atlasStaging.data() + k * static_cast<size_t>(mc) * 16,
                  reinterpret_cast<const float*>(static_cast<uintptr_t>(entries[start + k].first)),
                  static_cast<size_t>(mc) * 64);
    }
    // Writes mc matrices across each row; texels to the right of a shorter skin are left as they
    // were.
    Render_WriteFloatTextureRows(boneAtlasTexture, first_row, static_cast<int32_t>(rows), atlasStaging.data(), mc);
    start = end;
  }
}

}  // namespace zt
