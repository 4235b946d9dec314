// The five transform matrices with their products, the 2D camera of SetOrthoView and the viewport.
#include <algorithm>
#include <cstring>
#include <numbers>

#include "gfx/render_state.h"
#include "gfx/render_world.h"

namespace zt {

namespace {

// The 2D camera looks along +z from this depth, so draw depths -16000..16000 lie in front of it.
constexpr float kOrthoEyeZ = -16000.0f;
constexpr float kOrthoNear = 0.0f;
// The eye sits at -16000 and the range runs from 0 to 32000 beyond it, so draw depth 0 lands at
// 16000, the middle.
constexpr float kOrthoFar = 32000.0f;

// Compares bits, not float values: 0.0 and -0.0 count as different, which costs a recomputation
// but never misses a change.
bool SameMatrix(const Matrix44& a, const Matrix44& b) { return std::memcmp(&a, &b, sizeof(Matrix44)) == 0; }

// Stores a differing matrix; true when it did.
bool StoreMatrix(Matrix44& slot, const Matrix44* matrix) {
  // A null matrix leaves the slot alone, which is how SetMatrices accepts only some of its three
  // inputs.
  if (!matrix || SameMatrix(slot, *matrix)) return false;
  slot = *matrix;
  return true;
}

// Multiply changes its own object, so it runs on a copy and both stored operands stay intact.
Matrix44 Product(const Matrix44& a, const Matrix44& b) {
  Matrix44 result = a;
  result.Multiply(b);
  return result;
}

void ViewOrProjectionDidChange(RenderWorld& world) {
  world.view_projection_changed = true;
  world.frustum_dirty = true;
}

// World-view goes first because the second product reads it. It depends on world and view alone,
// so after a projection change the stored one is reused.
void RecomputeProducts(RenderWorld& world, bool world_view_too) {
  auto& m = world.matrices.m;
  if (world_view_too) m[kMatrixWorldView] = Product(m[kMatrixWorld], m[kMatrixView]);
  m[kMatrixWorldViewProjection] = Product(m[kMatrixWorldView], m[kMatrixProjection]);
  world.render_dirty |= RenderDirty::kMatrices;
}

}  // namespace

RenderWorld::RenderWorld() = default;

RenderWorld::~RenderWorld() = default;

void DropUnchangedMatrices() {
  RenderWorld& world = GetRenderWorld();
  // Setting matrix B and then A again raises the dirty bit although the set equals the committed
  // one; this comparison takes it back. Until matrices_committed is set there is nothing to
  // compare with, so the bit stays.
  if ((world.render_dirty & RenderDirty::kMatrices) != 0 && world.matrices_committed &&
      std::memcmp(&world.matrices, &world.committed_matrices, sizeof(TransformMatrices)) == 0) {
    world.render_dirty &= ~RenderDirty::kMatrices;
  }
}

const TransformMatrices& GetTransformMatrices() { return GetRenderWorld().matrices; }

void GetMatrix(int32_t index, Matrix44* destination) {
  if (index < 0 || index > kMatrixWorldViewProjection || !destination) return;
  *destination = GetRenderWorld().matrices.m[index];
}

void SetMatrix(int32_t which, const Matrix44* matrix) {
  // Only the three inputs can be set. The two products are derived from them, and a direct write
  // would put them out of step.
  if (which < kMatrixView || which > kMatrixWorld) return;
  RenderWorld& world = GetRenderWorld();
  if (!StoreMatrix(world.matrices.m[which], matrix)) return;
  if (which != kMatrixWorld) ViewOrProjectionDidChange(world);
  RecomputeProducts(world, which != kMatrixProjection);
}

void SetMatrices(const Matrix44* world_matrix, const Matrix44* view, const Matrix44* projection) {
  RenderWorld& world = GetRenderWorld();
  auto& m = world.matrices.m;
  // Three separate statements, because joining the calls with || would skip the later stores once
  // one matrix had changed.
  const bool world_changed = StoreMatrix(m[kMatrixWorld], world_matrix);
  const bool view_changed = StoreMatrix(m[kMatrixView], view);
  const bool projection_changed = StoreMatrix(m[kMatrixProjection], projection);
  if (view_changed || projection_changed) ViewOrProjectionDidChange(world);
  if (world_changed || view_changed || projection_changed) RecomputeProducts(world, world_changed || view_changed);
}

bool ViewOrProjectionChanged() { return GetRenderWorld().view_projection_changed; }
void ClearViewOrProjectionChanged() { GetRenderWorld().view_projection_changed = false; }

int32_t GetProjectionFlip() { return GetRenderWorld().projection_flip; }
// Only stores the sign; the projection takes it up at the next SetOrthoView.
void SetProjectionFlip(int32_t sign) { GetRenderWorld().projection_flip = sign; }

void AddViewObserver(ViewObserver observer) { GetRenderWorld().view_observers.push_back(observer); }

void SetOrthoView(float x, float y, float width, float height, float angle_degrees) {
  RenderWorld& world = GetRenderWorld();
  // Observers hear of each call, before the comparison below, even when the matrices turn out
  // unchanged.
  for (const ViewObserver observer : world.view_observers) observer(x, y, width, height, angle_degrees);
  Matrix44 view;
  // The camera aims at the middle of the view: x 100 with width 640 gives 420. The angle becomes
  // negated radians, so 90 degrees is passed as about -1.571.
  view.LookAtZ(x + width / 2, y + height / 2, kOrthoEyeZ,
                     angle_degrees * static_cast<float>(-std::numbers::pi / 180));
  Matrix44 projection;
  // The flip picks the sign of the height: 768 is passed as -768 with a flip of 1 and as 768 with
  // -1.
  projection.SetOrthographic(width, -height * static_cast<float>(world.projection_flip), kOrthoNear, kOrthoFar);
  auto& m = world.matrices.m;
  const bool view_changed = StoreMatrix(m[kMatrixView], &view);
  const bool projection_changed = StoreMatrix(m[kMatrixProjection], &projection);
  if (!view_changed && !projection_changed) return;
  ViewOrProjectionDidChange(world);
  RecomputeProducts(world, view_changed);
}

ViewportRect GetViewport() { return GetRenderWorld().viewport; }

void SetViewport(float x, float y, float width, float height) { SetViewportRect({x, y, width, height}); }

void SetViewportRect(const ViewportRect& rect) {
  RenderWorld& world = GetRenderWorld();
  ViewportRect& viewport = world.viewport;
  // An identical rectangle returns early and so leaves the viewport's dirty bit as it was.
  if (viewport.x == rect.x && viewport.y == rect.y && viewport.width == rect.width && viewport.height == rect.height)
    return;
  viewport = rect;
  world.render_dirty |= RenderDirty::kViewport;
}

}  // namespace zt
