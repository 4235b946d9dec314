// Cameras: a rectangle of the room turned into view and projection matrices, the manager that owns them by
// id and caches recently applied 2D view setups, the run-time view table of the current room's views, and
// the conversions between window and room positions through those views.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/ztval.h"
#include "objects/targets.h"
#include "maths3d/matrix44.h"

namespace zt {

class CInstance;
class CRoomZT;
struct RoomView;

class CCamera {
 public:
  CCamera() = default;
  CCamera(const CCamera&) = default;
  CCamera& operator=(const CCamera&) = default;

  int32_t GetID() const { return id_; }
  float GetViewX() const { return view_x_; }
  float GetViewY() const { return view_y_; }
  float GetViewWidth() const { return view_w_; }
  float GetViewHeight() const { return view_h_; }
  float GetViewAngle() const { return angle_; }
  float GetSpeedX() const { return speed_x_; }
  float GetSpeedY() const { return speed_y_; }
  float GetBorderX() const { return border_x_; }
  float GetBorderY() const { return border_y_; }
  ObjectOrInstanceRef GetTarget() const { return target_; }
  // Setters store only: whoever changes the rectangle marks the camera dirty.
  void SetViewX(float v) { view_x_ = v; }
  void SetViewY(float v) { view_y_ = v; }
  void SetViewWidth(float v) { view_w_ = v; }
  void SetViewHeight(float v) { view_h_ = v; }
  void SetAngle(float degrees) { angle_ = degrees; }
  void SetSpeedX(float v) { speed_x_ = v; }
  void SetSpeedY(float v) { speed_y_ = v; }
  void SetBorderX(float v) { border_x_ = v; }
  void SetBorderY(float v) { border_y_ = v; }
  void SetTarget(ObjectOrInstanceRef target) { target_ = target; }

  const Matrix44& GetProjectionMatrix() const { return projection_; }
  const Matrix44& GetViewMatrix() const { return view_; }
  const Matrix44& GetViewProjection() const { return view_projection_; }
  const Matrix44& GetInverseView() const { return inverse_view_; }
  // Maps the clip square onto the camera's view quadrilateral in the room: centre (i12, i13), half axes
  // (i0, i1) and (i4, i5).
  const Matrix44& GetInverseViewProjection() const { return inverse_view_projection_; }
  bool IsDirty() const { return dirty_; }
  void MarkDirty() { dirty_ = true; }
  // No perspective in the projection.
  bool IsOrthographic() const { return projection_.m[11] == 0; }
  // No perspective and no tilt out of the xy plane.
  bool IsFlat() const { return flat_; }

  // Each stores the matrix and its inverse and recomputes view × projection, its inverse and the flat flag.
  void SetProjectionMatrix(const Matrix44& matrix);
  void SetViewMatrix(const Matrix44& matrix);

  // Script slots: a function, or a number equal to -1 (none). Anything else raises
  // "<builtin> :: invalid script reference". The accepted value is rooted, the previous one released.
  ztval GetBeginScript() const { return begin_script_; }
  ztval GetEndScript() const { return end_script_; }
  ztval GetUpdateScript() const { return update_script_; }
  void SetBeginScript(ztval value, const char* builtin);
  void SetEndScript(ztval value, const char* builtin);
  void SetUpdateScript(ztval value, const char* builtin);
  void ReleaseScripts();

  // Perspective when the projection has perspective, else orthographic, around the rectangle's centre.
  void BuildFromView();
  void BuildOrthographic(float centre_x, float centre_y);
  void BuildPerspective(float centre_x, float centre_y);
  // Makes this the camera the renderer draws with: rebuilds when dirty, records the area it shows as the
  // manager's current view area and the room's draw area, and hands over view and projection (the latter
  // flipped in y unless drawing into a surface already flips).
  void Apply();
  // Moves the view so that the followed instance stays inside the borders, within the room, by at most
  // the speed per call.
  void Follow();
  // The six matrices, the view rectangle and the angle.
  void CopyFrom(const CCamera& source);

  // The manager's bookkeeping.
  int32_t snapshot_stamp = -1;
  bool made_for_view = false;

 private:
  friend class CCameraManager;
  void SetScript(ztval& slot, ztval value, const char* builtin);
  void StoreMatrices(const Matrix44& view, const Matrix44& projection);
  void RecomputeProducts();

  Matrix44 projection_, view_, view_projection_;
  Matrix44 inverse_projection_, inverse_view_, inverse_view_projection_;
  float view_x_ = 0, view_y_ = 0, view_w_ = 0, view_h_ = 0;
  float speed_x_ = 0, speed_y_ = 0;
  float border_x_ = 0, border_y_ = 0;
  float angle_ = 0;
  ObjectOrInstanceRef target_{ObjectOrInstanceRef::kSpecial, -15};
  int32_t id_ = -1;
  ztval begin_script_ = MakeRealValue(-1), end_script_ = MakeRealValue(-1), update_script_ = MakeRealValue(-1);
  bool flat_ = true;
  bool dirty_ = false;
};

// The room rectangle the applied camera shows.
struct ViewArea {
  float x = -1, y = -1, w = -1, h = -1, angle = -1;
};

class CCameraManager {
 public:
  static constexpr int32_t kSnapshotCount = 16;
  static constexpr int32_t kLookupCount = 9;

  CCameraManager() = default;
  // Releases the script instance only: script values are the heap's by then.
  ~CCameraManager();
  CCameraManager(const CCameraManager&) = delete;
  CCameraManager& operator=(const CCameraManager&) = delete;

  CCamera* CreateCamera();
  // A camera with the view's rectangle, speeds, borders and follow target (angle 0), built orthographic;
  // null for no view.
  CCamera* CreateFromView(const RoomView* view);
  void DestroyCamera(int32_t id);
  CCamera* GetCamera(int32_t id);
  // Lookup entry 0: the camera camera_set_default chose; entries 1-8: the current room's views' cameras.
  void RefreshLookup();
  void EnsureScriptInstance();
  // Destroys the cameras an earlier room start made for the room's views that still sit in them, and
  // leaves those views without a camera.
  void ReleaseViewCameras(CRoomZT* room);

  // Gives the camera a view of the area and applies it; flat cameras reuse a cached setup of the same area.
  void ApplyViewArea(float x, float y, float w, float h, float angle, CCamera* camera);
  // ApplyViewArea on the camera camera_set_default chose, else on the manager's own camera, which then
  // becomes the active camera.
  void ApplyDefaultCamera(float x, float y, float w, float h, float angle);

  CCamera* GetActiveCamera() const { return active_; }
  void SetActiveCamera(int32_t id) { active_ = GetCamera(id); }
  // The manager's own camera, made on first use.
  CCamera* GetDefaultCamera();
  int32_t default_camera_id = -1;  // set by camera_set_default
  ViewArea current_view_area;
  CInstance* script_instance() const { return script_instance_; }
  const CCamera& snapshot(int32_t slot) const { return snapshots_[static_cast<size_t>(slot)]; }
  // The frame counter the snapshots are stamped with; the renderer's unless replaced.
  int32_t (*frame_counter)() = nullptr;

  // Destroys every camera (releasing its script values) and the script instance: the state of a new run.
  void Reset();

 private:
  CCamera* FindCamera(int32_t id);
  int32_t FrameStamp() const;

  std::array<CCamera, kSnapshotCount> snapshots_;
  CCamera* active_ = nullptr;
  CCamera* own_default_ = nullptr;
  CInstance* script_instance_ = nullptr;
  std::vector<std::unique_ptr<CCamera>> table_;
  std::array<CCamera*, kLookupCount> lookup_{};
  int32_t first_free_ = 0;
  int32_t last_hit_ = -1;
};

CCameraManager& GetCameraManager();
// Sets the current room's draw area {left, top, right, bottom} to the whole-pixel bounds of the area,
// rotated by angle degrees about its centre; nothing without a current room.
void UpdateRoomDrawArea(float x, float y, float w, float h, float angle);

// ---- The run-time view table: slots 0-7 mirror the current room's views each frame, 8-31 stay off.

struct RuntimeViewSlot {
  bool enabled = false;
  float view_x = 0, view_y = 0, view_w = 0, view_h = 0;
  float port_x = 0, port_y = 0, port_w = 0, port_h = 0;
  float angle = 0;
  int32_t surface_id = -1;
  int32_t camera_id = -1;
};

struct RuntimeViewTable {
  static constexpr int32_t kSlotCount = 32;
  std::array<RuntimeViewSlot, kSlotCount> slots;
  int32_t active_count = 0;
  // The game size over the size of the union of the enabled ports; 1 when views are off or either is empty.
  float port_scale_x = 1, port_scale_y = 1;

  // Slots 0-7 from the room's visible views (all off when its views are off) and the port scale.
  void Refill(const CRoomZT* room, int32_t game_width, int32_t game_height);
};
RuntimeViewTable& GetRuntimeViewTable();

// ---- Window and room positions (whole numbers)

// What the mappings need of the display: window and game size, and whether the application surface is
// letterboxed (aspect kept and the surface enabled).
struct DisplayGeometry {
  int32_t window_width = 0, window_height = 0;
  int32_t game_width = 0, game_height = 0;
  bool letterboxed = false;
};
// The running program's: the back buffer, the project's game size, the framework's aspect setting.
DisplayGeometry CurrentDisplayGeometry();

struct IntPoint {
  int32_t x = 0, y = 0;
  friend bool operator==(const IntPoint&, const IntPoint&) = default;
};
struct IntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const IntRect&, const IntRect&) = default;
};

IntRect GetDisplayLetterboxRect(const DisplayGeometry& display);
// Empty when the slot is off or has no port area.
std::optional<IntPoint> WindowToViewRoomCoords(const DisplayGeometry& display, int32_t slot, int32_t wx, int32_t wy);
IntPoint RoomToWindowCoords(int32_t slot, int32_t rx, int32_t ry);
IntPoint WindowToRoomCoords(const DisplayGeometry& display, int32_t wx, int32_t wy);
int32_t FindViewAtWindowPoint(const DisplayGeometry& display, int32_t wx, int32_t wy);

}  // namespace zt
