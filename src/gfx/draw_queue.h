// The pass's draws held back until the pass ends, so that a draw can join an earlier draw of the same pass
// state when nothing drawn in between touches its pixels. Each state change costs a software rasteriser a
// copy of its whole fragment state, so draws that alternate between a few states (clip levels: mask,
// subject, clear, plain drawing) become a few long runs. Every pixel still sees its draws in the order they
// were made: a draw moves only past draws whose pixel bounds it does not meet.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/hash_map.h"
#include "gfx/transient_buffers.h"
#include "gfx/webgpu_api.h"

namespace zt {

// What the pass holds when a draw runs. Pipeline and bind group are null until first set.
struct PassCommandState {
  wgpu::RenderPipeline pipeline = nullptr;
  wgpu::BindGroup group = nullptr;
  uint32_t stencil_ref = 0;
  std::array<float, 4> viewport{};     // x, y, width, height
  std::array<uint32_t, 4> scissor{};   // x, y, width, height
  bool operator==(const PassCommandState&) const = default;
};

// A draw's pixel bounds in the target, [x0, x1) × [y0, y1); `everywhere` when they are unknown.
struct DrawBounds {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool everywhere = true;
};

// A draw from buffers already uploaded (indexed draws), or from vertices kept in the batch's vertex store
// until the queue encodes them (`held_offset` into it), so that the list draws of a run go up together as
// one draw.
struct QueuedDraw {
  wgpu::Buffer vertex = nullptr;
  uint64_t vertex_offset = 0, vertex_size = 0;
  wgpu::Buffer index = nullptr;  // null: not indexed
  uint64_t index_offset = 0, index_size = 0;
  uint32_t count = 0;            // vertices, or indices when indexed
  int64_t held_offset = -1;      // the vertices' first byte among the store's kept bytes, or -1
  int32_t primitive_type = 4;
  int32_t next = -1;             // the next draw of its run
};

// How the draws of one state use the pass's depth: not at all; by writing it without testing it, as the
// depth-only pipeline can write it again later; or otherwise (testing it, or writing it where the stencil
// test, the alpha test or a game's program decides which fragments write).
enum class DepthUse : uint8_t { kNone, kWritesOnly, kOther };

// What draws that only write depth need when their pass leaves the writes out: their pipeline without
// depth writes, and the depth-only pipeline and group that write the same depth later. Null when the use
// is not kWritesOnly.
struct DepthWrites {
  DepthUse use = DepthUse::kNone;
  bool colourless = false;  // colour writes are off: without its depth the draw draws nothing
  wgpu::RenderPipeline without_writes = nullptr;
  wgpu::RenderPipeline depth_only = nullptr;
  wgpu::BindGroup depth_group = nullptr;
};

// Draws of one state in the order they are encoded; the runs are encoded in the order they were opened.
struct DrawRun {
  PassCommandState state;
  DepthWrites depth;
  int32_t head = -1, tail = -1;
};

// The depth a pass left unwritten, as draws to replay in order on a pass with only that depth attached: per
// run its depth-only pipeline, group, viewport and scissor (pipeline and group each hold one reference),
// and its draws from the transient buffers the pass drew from.
struct DepthReplayDraw {
  wgpu::Buffer vertex = nullptr;
  uint64_t vertex_offset = 0, vertex_size = 0;
  wgpu::Buffer index = nullptr;  // null: not indexed
  uint64_t index_offset = 0, index_size = 0;
  uint32_t count = 0, first = 0;  // vertices (or indices) and the first of them
};
struct DepthReplayRun {
  wgpu::RenderPipeline pipeline = nullptr;
  wgpu::BindGroup group = nullptr;
  std::array<float, 4> viewport{};
  std::array<uint32_t, 4> scissor{};
  size_t first_draw = 0, draw_count = 0;
};
struct DepthReplay {
  std::vector<DepthReplayRun> runs;
  std::vector<DepthReplayDraw> draws;
  // Records the draws on `pass` (a pass on the depth alone).
  void Encode(const wgpu::Api& api, wgpu::RenderPassEncoder pass) const;
  void Release(const wgpu::Api& api);
};

class DrawQueue {
 public:
  // Side of the square cells the pass's pixels are tracked in.
  static constexpr int32_t kCell = 4;
  // A pass holds at most this many draws back; more are encoded first.
  static constexpr size_t kMaxDraws = 16384;
  // A draw over more cells than this holds every later draw behind it, as one without bounds does.
  static constexpr int64_t kMaxCells = 4096;

  DrawQueue() = default;
  DrawQueue(const DrawQueue&) = delete;
  DrawQueue& operator=(const DrawQueue&) = delete;
  ~DrawQueue() {
    batch_ = nullptr;  // the batch may be gone already
    Release();
  }

  // The most vertices one draw of joined list draws carries on a CPU adapter. A software rasteriser goes
  // over a draw's vertices again each time its small output buffer fills, a cost that grows faster than the
  // draw's size, most where primitives are clipped; more draws cost it little. A GPU takes the stretch as
  // one draw.
  static constexpr uint32_t kMostVerticesADrawOnACpu = 768;
  // Held list draws go as draws of at most this many vertices (0: any number), a multiple of 6 so that
  // every list splits at whole points, lines and triangles.
  void SetMostVerticesADraw(uint32_t most) {
    ZT_ASSERT(most % 6 == 0);
    most_vertices_a_draw_ = most;
  }
  uint32_t most_vertices_a_draw() const { return most_vertices_a_draw_; }

  // A pass began on a target of the size with this viewport and scissor set on it.
  void BeginPass(const wgpu::Api* api, wgpu::RenderPassEncoder pass, float width, float height);
  // Encodes what is held; the pass is about to end (or be used directly). Held vertices go up through the
  // batch's vertex pool. With `replay`, runs whose draws only write depth draw without writing it, and
  // their draws are appended to `replay` to write that depth later.
  void Encode(DepthReplay* replay = nullptr);
  // Encodes what is held, then sets the current state on the pass: for a draw made outside the queue.
  void EncodeAndSync();
  // Drops what is held without encoding it and lets go of the pass.
  void Release();

  // The state the next draw runs under. Its pipeline and group are set only through SetPipeline and
  // SetGroup.
  PassCommandState& current() { return current_; }
  // The queue holds a reference to the current pipeline and group: the caches may let go of theirs while
  // vertices committed under them still wait in the batch, to be placed in a run at its next flush.
  void SetPipeline(wgpu::RenderPipeline pipeline);
  void SetGroup(wgpu::BindGroup group);
  // How the current state's draws use depth; the queue holds a reference to each handle.
  void SetDepthWrites(const DepthWrites& depth);
  // The strongest use of depth among the pass's draws so far; kOther once any draw went to the pass
  // without the queue, or held draws were encoded before the pass's end.
  DepthUse depth_use() const { return depth_use_; }
  // Holds a draw of the current state with its pixel bounds.
  void Add(const QueuedDraw& draw, const DrawBounds& bounds);
  // Holds a list draw of the batch's open vertices (`count` of `stride` bytes), keeping them in its vertex
  // store. Their pixel bounds follow from `matrix` (see BoundsOfVertices; null: unknown) and are only worked
  // out once a later draw would move past this one.
  void AddHeld(uint32_t count, uint32_t stride, int32_t primitive_type, const float* matrix);
  void SetBatch(BatchState* batch) { batch_ = batch; }

  size_t held() const { return draws_.size(); }
  size_t runs() const { return runs_.size(); }

 private:
  void EmitState(const PassCommandState& s);
  // Encodes what is held before the pass ends: for a draw outside the queue, or a queue that is full.
  void EncodeBeforeTheEnd();
  // Lets go of the current pipeline and group.
  void ReleaseCurrent();
  // The cells the bounds cover, clamped to the grid: [cx0, cx1) × [cy0, cy1).
  void Cells(const DrawBounds& b, int32_t* cx0, int32_t* cy0, int32_t* cx1, int32_t* cy1) const;
  void Clear();
  // Places a draw in its run; `matrix`, for a held draw, stands in for bounds not yet worked out.
  void Place(const QueuedDraw& draw, const DrawBounds& given, const std::array<float, 16>* matrix);
  // Bounds to cells, an oversized draw becoming one without bounds.
  void CellsOrEverywhere(DrawBounds* b, int32_t* cx0, int32_t* cy0, int32_t* cx1, int32_t* cy1) const;
  DrawBounds HeldBounds(const QueuedDraw& draw, const float* matrix, const std::array<float, 4>& viewport) const;
  void Mark(int32_t run, const DrawBounds& bounds, int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1);
  // Marks the cells of the held draws whose bounds were put off.
  void MarkPending();

  // Draws one stretch of held list draws of a run, [first, end), from one vertex buffer binding (on the pass
  // when `draw`, on `replay` when it is given).
  void EncodeHeld(int32_t first, int32_t end, DepthReplay* replay, bool draw);
  void HoldDepthWrites(const DepthWrites& depth);
  void DropDepthWrites(DepthWrites* depth);

  const wgpu::Api* api_ = nullptr;
  BatchState* batch_ = nullptr;
  wgpu::RenderPassEncoder pass_ = nullptr;
  PassCommandState current_, emitted_;
  DepthWrites current_depth_;
  DepthUse depth_use_ = DepthUse::kNone;
  bool emitted_ref_ = false;  // a stencil reference was set on the pass
  uint32_t most_vertices_a_draw_ = 0;
  std::vector<QueuedDraw> draws_;
  std::vector<DrawRun> runs_;
  // The last run opened for each state, by the state's hash (a hash met by another state is a miss).
  CHashMap<uint64_t, int32_t> last_run_{256};
  // Per cell, the latest run with a draw there (-1: none); draws without bounds count in `barrier_`.
  std::vector<int32_t> cell_run_;
  int32_t grid_width_ = 0, grid_height_ = 0;
  int32_t barrier_ = -1;
  // Held draws whose cells are not marked yet: nothing has needed them. Marking is order-free (the latest
  // run wins per cell), so it can wait for the first draw that would join an earlier run.
  struct PendingBounds {
    int32_t draw, run;
    std::array<float, 16> matrix;
    bool has_matrix;
  };
  std::vector<PendingBounds> pending_;
};

// Pixel bounds of default-format vertices (x, y, z at the start of each stride) under a world-view-projection
// matrix (row vectors) and a viewport: null matrix, a vertex at or behind the eye, or a value that is not
// finite give bounds that cover everything. The bounds reach one pixel beyond every covered centre.
DrawBounds BoundsOfVertices(const uint8_t* vertices, int64_t count, uint32_t stride, const float* matrix,
                            const std::array<float, 4>& viewport);

}  // namespace zt
