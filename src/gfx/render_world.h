// The render state's share of the graphics world: the records and stacks, the matrices, the programs and
// the queued uniform writes, the vertex formats and vertex buffers, and the device's side behind them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/hash_map.h"
#include "gfx/parameter_tables.h"
#include "gfx/render_commit.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/vertex_buffers.h"

namespace zt {

struct RenderWorld {
  RenderWorld();
  ~RenderWorld();
  RenderWorld(const RenderWorld&) = delete;
  RenderWorld& operator=(const RenderWorld&) = delete;

  GPUState current;
  GPUState defaults;
  std::array<SamplerState, kSamplerSlotCount> samplers = MakeSamplerSlots();
  std::array<SamplerState, kSamplerSlotCount> default_samplers = MakeSamplerSlots();
  uint32_t render_dirty = 0;

  // Declared before the programs and buffers, which reach the device's side as they go.
  GpuBackend no_device;
  GpuBackend* gpu = &no_device;

  std::array<int32_t, 4> colour_targets = {-1, -1, -1, -1};
  int32_t depth_target = -1;

  // Zero until start-up sets world, view and projection to the identity.
  TransformMatrices matrices = {{Matrix44{{}}, Matrix44{{}}, Matrix44{{}}, Matrix44{{}}, Matrix44{{}}}};
  // The matrices the last commit wrote into the shader's uniforms: a matrix changed and changed back before
  // the next batch leaves the batch open.
  TransformMatrices committed_matrices = {{Matrix44{{}}, Matrix44{{}}, Matrix44{{}}, Matrix44{{}}, Matrix44{{}}}};
  bool matrices_committed = false;
  bool view_projection_changed = false;
  // The view frustum's planes (a, b, c, d), rebuilt from view × projection at the first test after either
  // changed.
  std::array<std::array<float, 4>, 6> frustum_planes{};
  bool frustum_dirty = true;
  int32_t projection_flip = 1;
  ViewportRect viewport = {0, 0, 640, 480};
  ClearRequest clear;

  uint32_t draw_colour = 0xFFFFFFFF;
  int32_t draw_alpha = 255;
  float draw_depth = 0.0f;
  uint32_t window_colour = 0;
  int32_t window_alpha = 255;
  bool corner_id_mode = false;
  bool sprite_cull = true;
  std::array<uint32_t, 4> quad_colours{};

  std::vector<GPUState> state_stack;
  std::vector<SamplerState> sampler_stack;  // sixteen a push, slot 0 first
  std::vector<std::array<int32_t, 5>> target_stack;  // colour 0..3, then depth
  std::vector<ViewObserver> view_observers;

  std::unique_ptr<ShaderProgram> default_program;
  std::vector<std::unique_ptr<ShaderProgram>> resource_programs;  // by shader index
  uint64_t next_program_serial = 0;
  std::vector<UniformUpdate> pending_uniforms;
  LightingValues lighting;
  GlobalShaderValues global_values;

  std::vector<std::unique_ptr<VertexFormat>> owned_vertex_formats;  // formats are never removed
  CHashMap<int32_t, VertexFormat*> vertex_formats;
  int32_t next_vertex_format_id = 0;
  VertexFormat* default_vertex_format = nullptr;
  // By id: a model of many meshes finds each of its buffers at once.
  CHashMap<int32_t, std::unique_ptr<Buffer_Vertex>> vertex_buffers;
  int32_t next_vertex_buffer_id = 0;

 private:
  static std::array<SamplerState, kSamplerSlotCount> MakeSamplerSlots() {
    std::array<SamplerState, kSamplerSlotCount> slots;
    for (uint32_t i = 0; i < kSamplerSlotCount; ++i) slots[i].index = static_cast<int32_t>(i);
    return slots;
  }
};

RenderWorld& GetRenderWorld();
// Lowers the matrices bit when the matrices equal the committed ones: a world matrix set and set back
// between two batches does not end the first.
void DropUnchangedMatrices();

}  // namespace zt
