// CCamera: its matrices and their inverses, the orthographic and perspective builders, applying it to the
// renderer, following an instance, and its script slots.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/conversions.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "gfx/render_state.h"
#include "objects/instance.h"
#include "rooms/camera.h"
#include "rooms/room.h"

namespace zt {
namespace {

// The 2D camera looks along +z from in front of every draw depth (-16000..16000).
constexpr float kEyeZ = -16000.0f;
constexpr float kNear = 0.0f;
constexpr float kFar = 32000.0f;
constexpr float kPerspectiveNear = 1.0f;
constexpr float kDegreesToRadians = static_cast<float>(std::numbers::pi / 180);

Matrix44 Inverse(const Matrix44& m) {
  Matrix44 inverse = m;
  inverse.Invert();  // a singular matrix stays as it is
  return inverse;
}

struct Vec2 {
  float x, y;
};

// The room point that clip point (cx, cy) at depth 0 comes from.
Vec2 Unproject(const Matrix44& inverse, float cx, float cy) {
  const auto& i = inverse.m;
  const float w = cx * i[3] + cy * i[7] + i[15];
  const float scale = w != 0 ? 1 / w : 1;
  return {(cx * i[0] + cy * i[4] + i[12]) * scale, (cx * i[1] + cy * i[5] + i[13]) * scale};
}

// One axis of following: the view's new start so that target t stays within border of its edges.
float FollowAxis(float t, float start, float size, float border) {
  if (2 * border >= size) return t - size / 2;
  if (t - border < start) return t - border;
  if (t + border > start + size) return t + border - size;
  return start;
}

bool IsAcceptedScript(ztval value) {
  if (IsCallableValue(value)) return true;
  const bool number = Is(value, ValueKind::Int32) || Is(value, ValueKind::Int64) || IsNumberValue(value);
  return number && ValueToReal(value) == -1;
}

}  // namespace

void CCamera::RecomputeProducts() {
  view_projection_ = view_;
  view_projection_.Multiply(projection_);
  inverse_view_projection_ = Inverse(view_projection_);
  const auto& p = projection_.m;
  const auto& v = view_.m;
  flat_ = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 && v[2] == 0 &&
          v[6] == 0;
}

void CCamera::SetProjectionMatrix(const Matrix44& matrix) {
  projection_ = matrix;
  inverse_projection_ = Inverse(matrix);
  RecomputeProducts();
}

void CCamera::SetViewMatrix(const Matrix44& matrix) {
  view_ = matrix;
  inverse_view_ = Inverse(matrix);
  RecomputeProducts();
}

void CCamera::StoreMatrices(const Matrix44& view, const Matrix44& projection) {
  SetViewMatrix(view);
  SetProjectionMatrix(projection);
  dirty_ = false;
}

void CCamera::SetScript(ztval& slot, ztval value, const char* builtin) {
  if (!IsAcceptedScript(value)) RaiseErrorFormat("%s :: invalid script reference", builtin);
  AddValueRoot(value);
  RemoveValueRoot(slot);
  slot = value;
}

void CCamera::SetBeginScript(ztval value, const char* builtin) { SetScript(begin_script_, value, builtin); }
void CCamera::SetEndScript(ztval value, const char* builtin) { SetScript(end_script_, value, builtin); }
void CCamera::SetUpdateScript(ztval value, const char* builtin) { SetScript(update_script_, value, builtin); }

void CCamera::ReleaseScripts() {
  for (ztval* slot : {&begin_script_, &end_script_, &update_script_}) {
    RemoveValueRoot(*slot);
    *slot = MakeRealValue(-1);
  }
}

void CCamera::BuildFromView() {
  const float cx = view_x_ + view_w_ / 2;
  const float cy = view_y_ + view_h_ / 2;
  if (IsOrthographic()) {
    BuildOrthographic(cx, cy);
  } else {
    BuildPerspective(cx, cy);
  }
}

void CCamera::BuildOrthographic(float centre_x, float centre_y) {
  Matrix44 view;
  view.LookAtZ(centre_x, centre_y, kEyeZ, -angle_ * kDegreesToRadians);
  Matrix44 projection;
  projection.SetOrthographic(view_w_, view_h_, kNear, kFar);
  StoreMatrices(view, projection);
}

// The eye stands one view width away, so that the plane z = 0 shows exactly the view rectangle.
void CCamera::BuildPerspective(float centre_x, float centre_y) {
  Matrix44 view;
  view.LookAtZ(centre_x, centre_y, -view_w_, -angle_ * kDegreesToRadians);
  Matrix44 projection;
  projection.SetPerspective(1, view_w_ != 0 ? -view_h_ / view_w_ : 0, kPerspectiveNear, kFar);
  StoreMatrices(view, projection);
}

void CCamera::Apply() {
  if (dirty_) BuildFromView();
  ViewArea area;
  if (!IsOrthographic()) {
    area = {0, 0, 1, 1, 0};
    if (const CRoomZT* room = GetCurrentRoom()) {
      area.w = static_cast<float>(room->width);
      area.h = static_cast<float>(room->height);
    }
  } else {
    const Vec2 right = Unproject(inverse_view_projection_, 1, 0);
    const Vec2 left = Unproject(inverse_view_projection_, -1, 0);
    const Vec2 top = Unproject(inverse_view_projection_, 0, 1);
    const Vec2 bottom = Unproject(inverse_view_projection_, 0, -1);
    area.w = std::hypot(right.x - left.x, right.y - left.y);
    area.h = std::hypot(top.x - bottom.x, top.y - bottom.y);
    area.x = inverse_view_.m[12] - area.w / 2;
    area.y = inverse_view_.m[13] - area.h / 2;
    // The direction of the view's vertical axis in the room gives its rotation.
    const float vx = top.x - bottom.x;
    const float vy = top.y - bottom.y;
    const float length = std::hypot(vx, vy);
    float angle = length != 0 ? std::acos(std::clamp(vy / length, -1.0f, 1.0f)) : 0;
    if (vx < 0) angle = 2 * std::numbers::pi_v<float> - angle;
    area.angle = angle / kDegreesToRadians;
  }
  GetCameraManager().current_view_area = area;
  UpdateRoomDrawArea(area.x, area.y, area.w, area.h, area.angle);

  // Rendering to the window needs y flipped; drawing into a surface flips already.
  Matrix44 projection = projection_;
  if (GetProjectionFlip() != -1) {
    Matrix44 y_flip;
    y_flip.m[5] = -1;
    projection.Multiply(y_flip);
  }
  SetMatrices(nullptr, &view_, &projection);
}

void CCamera::Follow() {
  if (const CInstance* instance = target_.FirstLiveInstance()) {
    const float tx = std::floor(instance->x());
    const float ty = std::floor(instance->y());
    float x = FollowAxis(tx, view_x_, view_w_, border_x_);
    float y = FollowAxis(ty, view_y_, view_h_, border_y_);
    x = std::max(x, 0.0f);
    y = std::max(y, 0.0f);
    // After the clamp at 0, so a view larger than the room ends at a negative position.
    if (const CRoomZT* room = GetCurrentRoom()) {
      x = std::min(x, static_cast<float>(room->width) - view_w_);
      y = std::min(y, static_cast<float>(room->height) - view_h_);
    }
    if (speed_x_ >= 0) x = std::clamp(x, view_x_ - speed_x_, view_x_ + speed_x_);
    if (speed_y_ >= 0) y = std::clamp(y, view_y_ - speed_y_, view_y_ + speed_y_);
    view_x_ = x;
    view_y_ = y;
    if (IsOrthographic()) {
      BuildOrthographic(x + view_w_ / 2, y + view_h_ / 2);
    } else {
      BuildPerspective(x + view_w_ / 2, y + view_h_ / 2);
    }
  }
  if (dirty_) BuildFromView();
}

void CCamera::CopyFrom(const CCamera& source) {
  projection_ = source.projection_;
  view_ = source.view_;
  view_projection_ = source.view_projection_;
  inverse_projection_ = source.inverse_projection_;
  inverse_view_ = source.inverse_view_;
  inverse_view_projection_ = source.inverse_view_projection_;
  flat_ = source.flat_;
  view_x_ = source.view_x_;
  view_y_ = source.view_y_;
  view_w_ = source.view_w_;
  view_h_ = source.view_h_;
  angle_ = source.angle_;
}

}  // namespace zt
