// The pass's held draws: runs by state, the cell grid that says which run last drew where, and the encoding.
#include "gfx/draw_queue.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "gfx/render_state.h"

namespace zt {

namespace {

// The fields lie end to end from the pipeline to the scissor's last value: one hash over those bytes.
constexpr size_t kStateBytes = offsetof(PassCommandState, scissor) + sizeof(PassCommandState::scissor);
// The hash reads the raw bytes, and padding bytes have no defined value: two equal states could
// then hash differently. This stops the build if a gap appears between the fields.
static_assert(kStateBytes == sizeof(wgpu::RenderPipeline) + sizeof(wgpu::BindGroup) + sizeof(uint32_t) +
                                 4 * sizeof(float) + 4 * sizeof(uint32_t),
              "PassCommandState has padding between its fields");

uint64_t HashState(const PassCommandState& s) { return HashBytes(&s, kStateBytes); }

}  // namespace

// The order matters: Clear and ReleaseCurrent give back references through the old api_, so they
// run before it is replaced, and before current_ is overwritten, which would lose what it holds.
void DrawQueue::BeginPass(const wgpu::Api* api, wgpu::RenderPassEncoder pass, float width, float height) {
  Clear();
  ReleaseCurrent();
  api_ = api;
  pass_ = pass;
  depth_use_ = DepthUse::kNone;
  current_ = PassCommandState{};
  current_.viewport = {0, 0, width, height};
  current_.scissor = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  // A WebGPU pass starts with its viewport and scissor covering the whole target. Recording that
  // as already emitted saves sending it again.
  emitted_ = current_;
  // Makes the first EmitState send the stencil reference even if it equals the recorded one.
  emitted_ref_ = false;
  // Rounded up so that a partly covered cell at the right or bottom edge still counts, with at
  // least one cell for an empty target. In the grid, -1 means that no run has drawn there.
  grid_width_ = std::max(1, static_cast<int32_t>(std::ceil(width / kCell)));
  grid_height_ = std::max(1, static_cast<int32_t>(std::ceil(height / kCell)));
  cell_run_.assign(static_cast<size_t>(grid_width_) * static_cast<size_t>(grid_height_), -1);
}

// Turns a pixel box with exclusive right and bottom edges into a cell range of the same kind. If
// cells were 64 wide, x from 60 to 130 would give cells 0 up to, but not including, 3. A box
// outside the target is clamped to the edge cells, so the range holds at least one cell.
void DrawQueue::Cells(const DrawBounds& b, int32_t* cx0, int32_t* cy0, int32_t* cx1, int32_t* cy1) const {
  // Rounds towards minus infinity, where plain integer division would round -1 to cell 0.
  auto cell = [](int32_t v) { return v >= 0 ? v / kCell : -((-v + kCell - 1) / kCell); };
  *cx0 = std::clamp(cell(b.x0), 0, grid_width_ - 1);
  *cy0 = std::clamp(cell(b.y0), 0, grid_height_ - 1);
  *cx1 = std::clamp(cell(b.x1 - 1), *cx0, grid_width_ - 1) + 1;
  *cy1 = std::clamp(cell(b.y1 - 1), *cy0, grid_height_ - 1) + 1;
}

// When the box is already everywhere the four outputs are left untouched, and Mark does not read
// them in that case.
void DrawQueue::CellsOrEverywhere(DrawBounds* b, int32_t* cx0, int32_t* cy0, int32_t* cx1, int32_t* cy1) const {
  if (b->everywhere) return;
  Cells(*b, cx0, cy0, cx1, cy1);
  // A draw over many cells is held like one without bounds: marking and testing its cells would cost more
  // than its place in a run saves.
  b->everywhere = static_cast<int64_t>(*cx1 - *cx0) * (*cy1 - *cy0) > kMaxCells;
}

// Works the box out from the vertices kept in the batch's store. An empty draw returns first,
// since the count is the divisor for the stride; the default bounds it returns mean everywhere.
DrawBounds DrawQueue::HeldBounds(const QueuedDraw& draw, const float* matrix,
                                 const std::array<float, 4>& viewport) const {
  if (batch_ == nullptr || draw.count == 0) return DrawBounds{};
  return BoundsOfVertices(batch_->vertex_store.kept() + draw.held_offset, draw.count,
                          static_cast<uint32_t>(draw.vertex_size / draw.count), matrix, viewport);
}

// Records that a run drew in these cells. barrier_ is the latest run holding a draw without
// bounds. Both take the maximum, so adding to an older run cannot hide a later one.
void DrawQueue::Mark(int32_t run, const DrawBounds& bounds, int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
  if (bounds.everywhere) {
    barrier_ = std::max(barrier_, run);
    return;
  }
  for (int32_t y = cy0; y < cy1; ++y) {
    int32_t* row = cell_run_.data() + static_cast<size_t>(y) * static_cast<size_t>(grid_width_);
    for (int32_t x = cx0; x < cx1; ++x) row[x] = std::max(row[x], run);
  }
}

// Catches up on the boxes that Place put off. Each uses the viewport of its own run, because
// current_ may have changed since the draw was added.
void DrawQueue::MarkPending() {
  for (const PendingBounds& p : pending_) {
    DrawBounds bounds = HeldBounds(draws_[static_cast<size_t>(p.draw)], p.has_matrix ? p.matrix.data() : nullptr,
                                   runs_[static_cast<size_t>(p.run)].state.viewport);
    int32_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    CellsOrEverywhere(&bounds, &cx0, &cy0, &cx1, &cy1);
    Mark(p.run, bounds, cx0, cy0, cx1, cy1);
  }
  pending_.clear();
}

void DrawQueue::Add(const QueuedDraw& draw, const DrawBounds& bounds) {
  if (pass_ == nullptr) return;
  if (draws_.size() >= kMaxDraws) EncodeBeforeTheEnd();
  Place(draw, bounds, nullptr);
}

// Takes the vertices just written to the batch's store instead of buffers of its own. Its bounds
// start as everywhere and are worked out only if Place or MarkPending needs them.
void DrawQueue::AddHeld(uint32_t count, uint32_t stride, int32_t primitive_type, const float* matrix) {
  if (pass_ == nullptr || batch_ == nullptr) return;
  if (draws_.size() >= kMaxDraws) EncodeBeforeTheEnd();
  QueuedDraw draw;
  draw.count = count;
  draw.vertex_size = static_cast<uint64_t>(count) * stride;
  draw.primitive_type = primitive_type;
  // Keep has to follow the early encode above, which ends by dropping what the store has kept.
  draw.held_offset = batch_->vertex_store.Keep();
  // Copied, because the bounds may be worked out much later, when the caller's matrix no longer
  // has these values.
  std::array<float, 16> m{};
  if (matrix != nullptr) std::memcpy(m.data(), matrix, sizeof m);
  Place(draw, DrawBounds{}, matrix != nullptr ? &m : nullptr);
}

// The draw joins the last run of its state when no later run drew in its cells; otherwise it opens a run at
// the end. A draw without bounds always opens (or extends the last) run and holds every later draw behind it.
// Only the join test needs the bounds of the draws before it, so a held draw's are put off until one comes.
void DrawQueue::Place(const QueuedDraw& draw, const DrawBounds& given, const std::array<float, 16>* matrix) {
  const bool held = draw.held_offset >= 0;
  DrawBounds bounds = given;
  bool known = !held;
  int32_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  if (known) CellsOrEverywhere(&bounds, &cx0, &cy0, &cx1, &cy1);
  const uint64_t hash = HashState(current_);
  int32_t run = -1;
  // The hash only finds a candidate. Two states may share a hash, so the full comparison decides,
  // and a mismatch simply opens a new run.
  if (const int32_t* last = last_run_.Get(hash); last != nullptr && runs_[static_cast<size_t>(*last)].state == current_) {
    run = *last;
  }
  const int32_t newest = static_cast<int32_t>(runs_.size()) - 1;
  // Joining the newest run cannot change the drawing order, so neither the cells nor the bounds
  // are needed. Only a jump back over later runs has to be tested.
  if (run >= 0 && run != newest) {
    // The cells must include the draws whose marking was put off; otherwise a later run covering
    // this place would go unseen.
    MarkPending();
    if (!known) {
      bounds = HeldBounds(draw, matrix != nullptr ? matrix->data() : nullptr, current_.viewport);
      CellsOrEverywhere(&bounds, &cx0, &cy0, &cx1, &cy1);
      known = true;
    }
    // A later run with a draw that may be anywhere blocks the join, and so does a draw that may
    // itself be anywhere. Say run 0 has state A and run 1 has state B: another A draw joins run 0
    // if its cells hold at most 0, but a single cell holding 1 sends it to a new run 2.
    bool clear = !bounds.everywhere && barrier_ <= run;
    if (clear) {
      for (int32_t y = cy0; y < cy1 && clear; ++y) {
        const int32_t* row = cell_run_.data() + static_cast<size_t>(y) * static_cast<size_t>(grid_width_);
        for (int32_t x = cx0; x < cx1; ++x) {
          if (row[x] > run) {
            clear = false;
            break;
          }
        }
      }
    }
    if (!clear) run = -1;
  }
  // Keeps the greatest use seen so far, so the order of DepthUse's values decides which one stands
  // for the pass.
  depth_use_ = std::max(depth_use_, current_depth_.use);
  if (run < 0) {
    DrawRun opened;
    opened.state = current_;
    opened.depth = current_depth_;
    // The run takes references of its own, since the setters may release the current pipeline or
    // group long before the run is encoded. Clear gives them back.
    if (opened.state.pipeline != nullptr) api_->RenderPipelineAddRef(opened.state.pipeline);
    if (opened.state.group != nullptr) api_->BindGroupAddRef(opened.state.group);
    HoldDepthWrites(opened.depth);
    runs_.push_back(opened);
    run = static_cast<int32_t>(runs_.size()) - 1;
    // Later draws of this state now look at this run first; an older run with the same state is no
    // longer a candidate.
    last_run_.Insert(hash, run);
  }
  const auto index = static_cast<int32_t>(draws_.size());
  draws_.push_back(draw);
  // A run's draws form a list through next, as indices into draws_. They need not be neighbours
  // there, and indices stay valid when the vector grows. Appending at the tail keeps the order in
  // which they were added.
  draws_.back().next = -1;
  DrawRun& r = runs_[static_cast<size_t>(run)];
  if (r.tail >= 0) {
    draws_[static_cast<size_t>(r.tail)].next = index;
  } else {
    r.head = index;
  }
  r.tail = index;
  if (!known) {
    PendingBounds p;
    p.draw = index;
    p.run = run;
    p.has_matrix = matrix != nullptr;
    if (matrix != nullptr) p.matrix = *matrix;
    pending_.push_back(p);
    return;
  }
  Mark(run, bounds, cx0, cy0, cx1, cy1);
}

// Sends only what differs from the last state sent to this pass, then records the new one. It
// relies on emitted_ matching the pass, so state set on the pass directly would go unnoticed.
void DrawQueue::EmitState(const PassCommandState& s) {
  if (!emitted_ref_ || s.stencil_ref != emitted_.stencil_ref) {
    api_->RenderPassEncoderSetStencilReference(pass_, s.stencil_ref);
    emitted_ref_ = true;
  }
  if (s.pipeline != nullptr && s.pipeline != emitted_.pipeline) api_->RenderPassEncoderSetPipeline(pass_, s.pipeline);
  if (s.group != nullptr && s.group != emitted_.group) api_->RenderPassEncoderSetBindGroup(pass_, 0, s.group, 0, nullptr);
  if (s.viewport != emitted_.viewport) {
    api_->RenderPassEncoderSetViewport(pass_, s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3], 0.0f, 1.0f);
  }
  if (s.scissor != emitted_.scissor) {
    api_->RenderPassEncoderSetScissorRect(pass_, s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
  }
  const PassCommandState before = emitted_;
  emitted_ = s;
  // A null pipeline or group sets nothing: the pass keeps what it had.
  if (s.pipeline == nullptr) emitted_.pipeline = before.pipeline;
  if (s.group == nullptr) emitted_.group = before.group;
}

namespace {

// Whether two list draws of one pipeline may become one draw: whole primitives of a list topology, so the
// second's first vertex starts a primitive, with vertices of one size.
bool Joins(const QueuedDraw& a, const QueuedDraw& b) {
  if (a.held_offset < 0 || b.held_offset < 0 || a.primitive_type != b.primitive_type) return false;
  // Compares the two strides by cross-multiplying, without dividing: 72 bytes for 3 vertices and
  // 144 for 6 give 432 on both sides.
  if (a.vertex_size * b.count != b.vertex_size * a.count) return false;
  // Only the first draw's count matters: with 7 vertices in triples, the one left over would shift
  // each triangle that follows.
  switch (a.primitive_type) {
    case 1: return true;
    case 2: return a.count % 2 == 0;
    case 4: return a.count % 3 == 0;
    default: return false;
  }
}

}  // namespace

// Uploads the draws from first up to end, following next, as one block and draws them together;
// end is -1 when the stretch reaches the end of the run. With draw false the upload still happens,
// because the replay entries refer to the same buffer.
void DrawQueue::EncodeHeld(int32_t first, int32_t end, DepthReplay* replay, bool draw) {
  uint64_t bytes = 0;
  uint32_t count = 0;
  for (int32_t i = first; i != end; i = draws_[static_cast<size_t>(i)].next) {
    bytes += draws_[static_cast<size_t>(i)].vertex_size;
    count += draws_[static_cast<size_t>(i)].count;
  }
  if (batch_ == nullptr || bytes == 0) return;
  TransientBuffer* buffer = batch_->vertex_pool.Acquire(bytes);
  const uint64_t offset = buffer->used;
  // The stretch's vertices go from the store straight into one staging range and up as one copy.
  StagingBuffer* staging = batch_->vertex_staging.Acquire(bytes);
  // Taken before the loop moves write_offset on: it is where the copy to the vertex buffer starts.
  const uint64_t source = staging->write_offset;
  const uint8_t* kept = batch_->vertex_store.kept();
  for (int32_t i = first; i != end; i = draws_[static_cast<size_t>(i)].next) {
    const QueuedDraw& d = draws_[static_cast<size_t>(i)];
    std::memcpy(staging->cpu + staging->write_offset, kept + d.held_offset, d.vertex_size);
    staging->write_offset += d.vertex_size;
  }
  staging->free -= bytes;
  RecordStagingCopy(staging, buffer, source, offset, bytes);
  buffer->used += bytes;
  if (draw) api_->RenderPassEncoderSetVertexBuffer(pass_, 0, buffer->buffer, offset, bytes);
  // Only lists split: a strip or a fan is one draw.
  const int32_t type = draws_[static_cast<size_t>(first)].primitive_type;
  const bool list = type == 1 || type == 2 || type == 4;
  // A limit of 0 means none, and the loop then runs once. With a limit of 6000, 15000 vertices
  // become draws of 6000, 6000 and 3000 starting at 0, 6000 and 12000. The limit has to be a whole
  // number of primitives, or a split would cut one in two.
  const uint32_t most = most_vertices_a_draw_ != 0 && list ? most_vertices_a_draw_ : count;
  for (uint32_t at = 0; at < count; at += most) {
    const uint32_t n = std::min(most, count - at);
    if (draw) api_->RenderPassEncoderDraw(pass_, n, 1, at, 0);
    if (replay != nullptr) replay->draws.push_back({buffer->buffer, offset, bytes, nullptr, 0, 0, n, at});
  }
}

// Writes the runs to the pass in the order they were opened and then empties the queue. The
// current and emitted states survive, so drawing can go on in the same pass. Given a replay, runs
// that only write depth are also recorded there.
void DrawQueue::Encode(DepthReplay* replay) {
  if (pass_ == nullptr) return;
  for (const DrawRun& run : runs_) {
    if (run.head < 0) continue;
    // A run that only writes depth draws without writing it; its draws are kept to write that depth later.
    DepthReplay* run_replay = replay != nullptr && run.depth.use == DepthUse::kWritesOnly ? replay : nullptr;
    // Without its depth a run with colour writes off draws nothing: it is drawn only when replayed.
    const bool drawn = run_replay == nullptr || !run.depth.colourless;
    if (run_replay != nullptr) {
      PassCommandState without = run.state;
      without.pipeline = run.depth.without_writes;
      if (!run.depth.colourless) EmitState(without);
      DepthReplayRun kept;
      kept.pipeline = run.depth.depth_only;
      kept.group = run.depth.depth_group;
      // The replay outlives the run, whose own references go with the Clear at the end.
      // DepthReplay::Release returns these.
      api_->RenderPipelineAddRef(kept.pipeline);
      api_->BindGroupAddRef(kept.group);
      kept.viewport = run.state.viewport;
      kept.scissor = run.state.scissor;
      // Marks where this run's draws start in the shared list. How many there will be is known
      // only after the loop, since held draws may merge or split, so draw_count is filled in then.
      kept.first_draw = replay->draws.size();
      replay->runs.push_back(kept);
    } else {
      EmitState(run.state);
    }
    for (int32_t i = run.head; i >= 0;) {
      const QueuedDraw& d = draws_[static_cast<size_t>(i)];
      if (d.held_offset >= 0) {
        int32_t end = d.next;
        int32_t last = i;
        // Each draw is tested against the one just before it, so the merged stretch consists of
        // whole primitives up to its last member.
        while (end >= 0 && Joins(draws_[static_cast<size_t>(last)], draws_[static_cast<size_t>(end)])) {
          last = end;
          end = draws_[static_cast<size_t>(end)].next;
        }
        EncodeHeld(i, end, run_replay, drawn);
        i = end;
        continue;
      }
      if (drawn) {
        api_->RenderPassEncoderSetVertexBuffer(pass_, 0, d.vertex, d.vertex_offset, d.vertex_size);
        if (d.index != nullptr) {
          api_->RenderPassEncoderSetIndexBuffer(pass_, d.index, wgpu::kIndexFormatUint16, d.index_offset,
                                                d.index_size);
          api_->RenderPassEncoderDrawIndexed(pass_, d.count, 1, 0, 0, 0);
        } else {
          api_->RenderPassEncoderDraw(pass_, d.count, 1, 0, 0);
        }
      }
      if (run_replay != nullptr) {
        // Draws with buffers of their own start at vertex or index 0 of their range, hence the
        // final 0.
        run_replay->draws.push_back(
            {d.vertex, d.vertex_offset, d.vertex_size, d.index, d.index_offset, d.index_size, d.count, 0});
      }
      i = d.next;
    }
    if (run_replay != nullptr) replay->runs.back().draw_count = replay->draws.size() - replay->runs.back().first_draw;
  }
  Clear();
}

void DrawQueue::EncodeBeforeTheEnd() {
  // What follows is not held with what is encoded now: the pass's use of depth is no longer followed.
  depth_use_ = DepthUse::kOther;
  Encode();
}

// Encoding leaves the pass in the state of its last run, or as it was if there was none. The extra
// EmitState puts the current state on the pass itself, for commands recorded there directly.
void DrawQueue::EncodeAndSync() {
  EncodeBeforeTheEnd();
  if (pass_ != nullptr) EmitState(current_);
}

// Gives back the references Place took for each run and forgets the held draws. The current state
// is left alone, so draws added afterwards open new runs with it.
void DrawQueue::Clear() {
  for (DrawRun& run : runs_) {
    if (run.state.pipeline != nullptr) api_->RenderPipelineRelease(run.state.pipeline);
    if (run.state.group != nullptr) api_->BindGroupRelease(run.state.group);
    DropDepthWrites(&run.depth);
  }
  runs_.clear();
  draws_.clear();
  pending_.clear();
  if (batch_ != nullptr) batch_->vertex_store.DropKept();
  // The run indices in this table and in the cells point into the list just emptied, so both are
  // reset with it.
  last_run_.Clear();
  std::fill(cell_run_.begin(), cell_run_.end(), -1);
  barrier_ = -1;
}

// Clear is skipped without an api_, as no pass has begun and no run can be held. With pass_ null,
// later Add calls do nothing.
void DrawQueue::Release() {
  if (api_ != nullptr) Clear();
  ReleaseCurrent();
  pass_ = nullptr;
}

// Holds one reference to the current pipeline and trades it for the new one. Null is accepted and
// just drops the old one, which is how ReleaseCurrent uses it.
void DrawQueue::SetPipeline(wgpu::RenderPipeline pipeline) {
  if (pipeline == current_.pipeline) return;
  if (pipeline != nullptr) api_->RenderPipelineAddRef(pipeline);
  if (current_.pipeline != nullptr) api_->RenderPipelineRelease(current_.pipeline);
  current_.pipeline = pipeline;
}

void DrawQueue::SetGroup(wgpu::BindGroup group) {
  if (group == current_.group) return;
  if (group != nullptr) api_->BindGroupAddRef(group);
  if (current_.group != nullptr) api_->BindGroupRelease(current_.group);
  current_.group = group;
}

void DrawQueue::HoldDepthWrites(const DepthWrites& depth) {
  if (depth.without_writes != nullptr) api_->RenderPipelineAddRef(depth.without_writes);
  if (depth.depth_only != nullptr) api_->RenderPipelineAddRef(depth.depth_only);
  if (depth.depth_group != nullptr) api_->BindGroupAddRef(depth.depth_group);
}

// Resets the record after releasing, so dropping it a second time releases nothing.
void DrawQueue::DropDepthWrites(DepthWrites* depth) {
  if (depth->without_writes != nullptr) api_->RenderPipelineRelease(depth->without_writes);
  if (depth->depth_only != nullptr) api_->RenderPipelineRelease(depth->depth_only);
  if (depth->depth_group != nullptr) api_->BindGroupRelease(depth->depth_group);
  *depth = DepthWrites{};
}

void DrawQueue::SetDepthWrites(const DepthWrites& depth) {
  if (depth.use == current_depth_.use && depth.colourless == current_depth_.colourless &&
      depth.without_writes == current_depth_.without_writes &&
      depth.depth_only == current_depth_.depth_only && depth.depth_group == current_depth_.depth_group) {
    return;
  }
  // New references are taken before the old ones go. The two records may share a pipeline or
  // group, and dropping first could free an object that is still wanted.
  HoldDepthWrites(depth);
  DropDepthWrites(&current_depth_);
  current_depth_ = depth;
}

void DrawQueue::ReleaseCurrent() {
  if (api_ == nullptr) return;
  SetPipeline(nullptr);
  SetGroup(nullptr);
  DropDepthWrites(&current_depth_);
}

// Sets the full state for each run without comparing it to the one before. It changes nothing in
// the replay and releases nothing; the references stay until Release.
void DepthReplay::Encode(const wgpu::Api& api, wgpu::RenderPassEncoder pass) const {
  for (const DepthReplayRun& run : runs) {
    api.RenderPassEncoderSetPipeline(pass, run.pipeline);
    api.RenderPassEncoderSetBindGroup(pass, 0, run.group, 0, nullptr);
    api.RenderPassEncoderSetViewport(pass, run.viewport[0], run.viewport[1], run.viewport[2], run.viewport[3], 0.0f,
                                     1.0f);
    api.RenderPassEncoderSetScissorRect(pass, run.scissor[0], run.scissor[1], run.scissor[2], run.scissor[3]);
    for (size_t i = run.first_draw; i < run.first_draw + run.draw_count; ++i) {
      const DepthReplayDraw& d = draws[i];
      api.RenderPassEncoderSetVertexBuffer(pass, 0, d.vertex, d.vertex_offset, d.vertex_size);
      if (d.index != nullptr) {
        api.RenderPassEncoderSetIndexBuffer(pass, d.index, wgpu::kIndexFormatUint16, d.index_offset, d.index_size);
        // For an indexed draw, first counts indices; in the branch below it counts vertices.
        api.RenderPassEncoderDrawIndexed(pass, d.count, 1, d.first, 0, 0);
      } else {
        api.RenderPassEncoderDraw(pass, d.count, 1, d.first, 0);
      }
    }
  }
}

void DepthReplay::Release(const wgpu::Api& api) {
  for (const DepthReplayRun& run : runs) {
    api.RenderPipelineRelease(run.pipeline);
    api.BindGroupRelease(run.group);
  }
  runs.clear();
  draws.clear();
}

// Gives the pixel box of the transformed vertices, or the default box, which counts as everywhere,
// when none can be trusted: no matrix, no vertices, a value that is not finite or a w too close to
// 0. Points are row vectors, so the translation sits in m[12] to m[14]. Each vertex must begin
// with its position as three floats.
DrawBounds BoundsOfVertices(const uint8_t* vertices, int64_t count, uint32_t stride, const float* m,
                            const std::array<float, 4>& viewport) {
  DrawBounds b;
  if (m == nullptr || count <= 0) return b;
  float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  const auto place = [&](const float* p) {
    const float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
    // Clipping against the near plane could move coverage anywhere: such a draw has no bounds.
    if (!(w > 1e-6f)) return false;
    const float cx = (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]) / w;
    const float cy = (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]) / w;
    // Normalised device coordinates to the target: y points up before and down after.
    const float x = viewport[0] + (cx + 1.0f) * 0.5f * viewport[2];
    // With a viewport 480 high starting at 0, cy 1 gives y 0 and cy -1 gives y 480.
    const float y = viewport[1] + (1.0f - cy) * 0.5f * viewport[3];
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
    return true;
  };
  if (m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1) {
    // An affine matrix: the box of the vertices, moved corner by corner, holds every moved vertex. Its w is
    // one, so the corners need no divide; a flat box (one z, as 2D draws are) has four corners, not eight.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool nan = false;
    for (int64_t i = 0; i < count; ++i) {
      float p[3];
      // Copied out because the vertices are raw bytes with no promise of float alignment.
      std::memcpy(p, vertices + static_cast<size_t>(i) * stride, sizeof p);
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
        // NaN is the one value that differs from itself.
        nan |= p[k] != p[k];
      }
    }
    // min and max pass over a NaN, so it is looked for on its own; an infinite value has no place either.
    if (nan) return b;
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(lo[k]) || !std::isfinite(hi[k])) return b;
    }
    const int corners = lo[2] == hi[2] ? 4 : 8;
    // The bits of corner choose low or high for x, y and z. With four corners the z bit stays 0,
    // which is right when both z values are equal.
    for (int corner = 0; corner < corners; ++corner) {
      const float px = (corner & 1) ? hi[0] : lo[0], py = (corner & 2) ? hi[1] : lo[1];
      const float pz = (corner & 4) ? hi[2] : lo[2];
      const float cx = px * m[0] + py * m[4] + pz * m[8] + m[12];
      const float cy = px * m[1] + py * m[5] + pz * m[9] + m[13];
      const float x = viewport[0] + (cx + 1.0f) * 0.5f * viewport[2];
      const float y = viewport[1] + (1.0f - cy) * 0.5f * viewport[3];
      if (!std::isfinite(x) || !std::isfinite(y)) return b;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  } else {
    for (int64_t i = 0; i < count; ++i) {
      float p[3];
      std::memcpy(p, vertices + static_cast<size_t>(i) * stride, sizeof p);
      if (!place(p)) return b;
    }
  }
  constexpr float kLimit = 1.0e8f;
  // Checked before the casts below, because converting a float outside the int32 range is
  // undefined. The limit also leaves room for the extra pixel on each side.
  if (!(min_x > -kLimit && max_x < kLimit && min_y > -kLimit && max_y < kLimit)) return b;
  // Rounded outwards with one more pixel of margin: 10.2 to 20.7 becomes 9 to 22. The right and
  // bottom edges are exclusive.
  b.x0 = static_cast<int32_t>(std::floor(min_x)) - 1;
  b.y0 = static_cast<int32_t>(std::floor(min_y)) - 1;
  b.x1 = static_cast<int32_t>(std::ceil(max_x)) + 1;
  b.y1 = static_cast<int32_t>(std::ceil(max_y)) + 1;
  // Cleared only here, so each earlier return leaves the draw unbounded, which costs some joins
  // but keeps the drawing order right.
  b.everywhere = false;
  return b;
}

}  // namespace zt
