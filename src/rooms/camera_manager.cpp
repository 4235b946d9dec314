// CCameraManager: cameras by id with slot reuse, the nine-entry lookup, the cached 2D view setups, the
// default camera and the script instance; the room's draw area and the camera module's start-up.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/vm_state.h"
#include "gfx/gfx.h"
#include "gfx/render_state.h"
#include "objects/instance.h"
#include "rooms/camera.h"
#include "rooms/room.h"
#include "rooms/room_runtime.h"
#include "rooms/room_world.h"

namespace zt {
namespace {

constexpr float kDegreesToRadians = static_cast<float>(std::numbers::pi / 180);

// The comparison tolerance scripts set with math_set_epsilon.
double Tolerance() { return HasVMState() ? GetVMState().real_epsilon : 0.00001; }

// The comparison is inclusive and works on raw values: angles are not wrapped, so 0 and 360 count
// as different areas and the view is built again.
bool SameArea(const CCamera& snapshot, float x, float y, float w, float h, float angle) {
  const double tolerance = Tolerance();
  auto near = [tolerance](float a, float b) { return std::fabs(static_cast<double>(a) - b) <= tolerance; };
  return near(snapshot.GetViewHeight(), h) && near(snapshot.GetViewWidth(), w) && near(snapshot.GetViewX(), x) &&
         near(snapshot.GetViewY(), y) && near(snapshot.GetViewAngle(), angle);
}

}  // namespace

CCameraManager& GetCameraManager() { return GetRoomWorld().cameras; }

// Gives back the reference that EnsureScriptInstance took; after Reset the pointer is null and
// nothing is released twice.
CCameraManager::~CCameraManager() {
  if (script_instance_ != nullptr) script_instance_->Release();
}

// An installed frame_counter hook takes precedence over the global counter. The stamps only order
// snapshots by last use, with -1 reserved for an empty one.
int32_t CCameraManager::FrameStamp() const { return frame_counter ? frame_counter() : GetFrameCounter(); }

CCamera* CCameraManager::CreateCamera() {
  // The scan can start at first_free_ because no slot below it is empty. With slots 0 to 2 filled
  // and 1 destroyed, the next camera takes 1, and the one after passes 2 and appends slot 3.
  size_t slot = static_cast<size_t>(first_free_);
  while (slot < table_.size() && table_[slot] != nullptr) ++slot;
  if (slot == table_.size()) table_.emplace_back();
  table_[slot] = std::make_unique<CCamera>();
  CCamera* camera = table_[slot].get();
  camera->id_ = static_cast<int32_t>(slot);
  // Every slot below the one taken is in use.
  first_free_ = static_cast<int32_t>(slot) + 1;
  last_hit_ = camera->id_;
  return camera;
}

CCamera* CCameraManager::CreateFromView(const RoomView* view) {
  if (view == nullptr) return nullptr;
  CCamera* camera = CreateCamera();
  camera->view_x_ = view->view_x;
  camera->view_y_ = view->view_y;
  camera->view_w_ = view->view_w;
  camera->view_h_ = view->view_h;
  camera->speed_x_ = static_cast<float>(view->hspeed);
  camera->speed_y_ = static_cast<float>(view->vspeed);
  camera->border_x_ = static_cast<float>(view->hborder);
  camera->border_y_ = static_cast<float>(view->vborder);
  camera->target_ = ObjectOrInstanceRef{view->follow.kind, view->follow.value};
  camera->BuildOrthographic(view->view_x + view->view_w / 2, view->view_y + view->view_h / 2);
  // ReleaseViewCameras destroys only cameras with this mark, so cameras made in other ways outlive
  // the room's views.
  camera->made_for_view = true;
  return camera;
}

CCamera* CCameraManager::FindCamera(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= table_.size()) return nullptr;
  CCamera* camera = table_[static_cast<size_t>(id)].get();
  // Only a hit moves last_hit_; a failed search leaves the earlier shortcut in place.
  if (camera != nullptr) last_hit_ = id;
  return camera;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
  // Fast path: the last camera found, then the default and the room's view cameras.
  if (last_hit_ >= 0 && static_cast<size_t>(last_hit_) < table_.size()) {
    CCamera* hit = table_[static_cast<size_t>(last_hit_)].get();
    if (hit != nullptr && hit->id_ == id) return hit;
  }
  for (CCamera* camera : lookup_) {
    if (camera != nullptr && camera->id_ == id) return camera;
  }
  if (id == -1) return nullptr;
  return FindCamera(id);
}

// The table owns the camera, so the raw pointers to it are cleared before its slot is emptied.
// Unknown ids and -1 are ignored.
void CCameraManager::DestroyCamera(int32_t id) {
  if (id == -1) return;
  CCamera* camera = FindCamera(id);
  if (camera == nullptr) return;
  if (active_ == camera) active_ = nullptr;
  if (own_default_ == camera) own_default_ = nullptr;
  camera->ReleaseScripts();
  table_[static_cast<size_t>(id)].reset();
  // Lowering the mark keeps the rule CreateCamera relies on, that no empty slot lies below
  // first_free_.
  first_free_ = std::min(first_free_, id);
  if (last_hit_ == id) last_hit_ = -1;
  // Must follow the emptying of the slot: the lookup holds raw pointers, and searching again turns
  // any entry for this id into null.
  RefreshLookup();
}

void CCameraManager::RefreshLookup() {
  // Entry 0 is the default camera and entry view + 1 belongs to that view of the current room.
  // Each successful search here also moves last_hit_.
  lookup_[0] = default_camera_id != -1 ? FindCamera(default_camera_id) : nullptr;
  const CRoomZT* room = GetCurrentRoom();
  for (int32_t view = 0; view < kRoomViewCount; ++view) {
    const int32_t id = room != nullptr ? room->views[static_cast<size_t>(view)].camera_id : -1;
    lookup_[static_cast<size_t>(view) + 1] = id != -1 ? FindCamera(id) : nullptr;
  }
}

void CCameraManager::EnsureScriptInstance() {
  if (script_instance_ == nullptr) {
    script_instance_ = NewCInstanceImpl();
    script_instance_->AddRef();
    script_instance_->set_class_name("CameraScriptInstance");
  }
  RefreshLookup();
}

void CCameraManager::ReleaseViewCameras(CRoomZT* room) {
  if (room == nullptr) return;
  for (RoomView& view : room->views) {
    if (view.camera_id == -1) continue;
    const CCamera* camera = FindCamera(view.camera_id);
    if (camera == nullptr || !camera->made_for_view) continue;
    // The refresh inside this call still sees the view's old id, but the slot is already empty, so
    // the entry becomes null.
    DestroyCamera(view.camera_id);
    view.camera_id = -1;
  }
}

CCamera* CCameraManager::GetDefaultCamera() {
  // Made on first use, and again after DestroyCamera or Reset has cleared the pointer. The table
  // owns the camera; own_default_ only refers to it.
  if (own_default_ == nullptr) own_default_ = CreateCamera();
  return own_default_;
}

void CCameraManager::ApplyViewArea(float x, float y, float w, float h, float angle, CCamera* camera) {
  if (camera == nullptr) return;
  if (!camera->IsFlat()) {
    Matrix44 view;
    // A camera that is not flat looks at the centre of the area from a depth equal to its width. A
    // 640 by 480 area gives a depth of -640 and a ratio of -0.75; a zero width passes 0 instead of
    // dividing.
    view.LookAtZ(x + w / 2, y + h / 2, -w, -angle * kDegreesToRadians);
    Matrix44 projection;
    projection.SetPerspective(1, w != 0 ? -h / w : 0, 1, 32000);
    camera->StoreMatrices(view, projection);
    camera->Apply();
    current_view_area = {x, y, w, h, angle};
    UpdateRoomDrawArea(x, y, w, h, angle);
    return;
  }
  for (CCamera& snapshot : snapshots_) {
    if (snapshot.snapshot_stamp == -1 || !SameArea(snapshot, x, y, w, h, angle)) continue;
    // Renewing the stamp on a match keeps a view in regular use from being the one overwritten.
    snapshot.snapshot_stamp = FrameStamp();
    camera->CopyFrom(snapshot);
    camera->Apply();
    return;
  }
  camera->view_x_ = x;
  camera->view_y_ = y;
  camera->view_w_ = w;
  camera->view_h_ = h;
  camera->angle_ = angle;
  camera->BuildOrthographic(x + w / 2, y + h / 2);
  camera->Apply();
  // Into the first empty slot, else over the one used longest ago (the lowest of equals).
  CCamera* slot = &snapshots_[0];
  for (CCamera& snapshot : snapshots_) {
    if (snapshot.snapshot_stamp == -1) {
      slot = &snapshot;
      break;
    }
    // Stamps 7, 5, 5 choose the second snapshot, since an equal stamp does not replace the choice.
    if (snapshot.snapshot_stamp < slot->snapshot_stamp) slot = &snapshot;
  }
  slot->CopyFrom(*camera);
  slot->snapshot_stamp = FrameStamp();
}

void CCameraManager::ApplyDefaultCamera(float x, float y, float w, float h, float angle) {
  CCamera* camera = default_camera_id != -1 ? GetCamera(default_camera_id) : nullptr;
  // A default id that no longer names a camera falls back to the manager's own.
  if (camera == nullptr) camera = GetDefaultCamera();
  ApplyViewArea(x, y, w, h, angle, camera);
  active_ = camera;
}

void CCameraManager::Reset() {
  for (std::unique_ptr<CCamera>& camera : table_) {
    // Scripts are released while their cameras still exist; clearing the table then destroys the
    // cameras, so every raw pointer to them is dropped below.
    if (camera != nullptr) camera->ReleaseScripts();
  }
  table_.clear();
  snapshots_ = {};
  lookup_ = {};
  active_ = own_default_ = nullptr;
  first_free_ = 0;
  last_hit_ = -1;
  default_camera_id = -1;
  current_view_area = ViewArea{};
  if (script_instance_ != nullptr) script_instance_->Release();
  script_instance_ = nullptr;
}

void UpdateRoomDrawArea(float x, float y, float w, float h, float angle) {
  CRoomRuntime* runtime = GetCurrentRoomRuntime();
  if (runtime == nullptr) return;
  float left, top, right, bottom;
  // Angles are in degrees; below a thousandth the area counts as unrotated.
  if (std::fabs(angle) < 0.001f) {
    // Truncation goes toward zero, so the 0.999 margin widens positive edges to whole units: x =
    // 10.5 gives 9. A negative left edge of -10 stays -10.
    left = std::trunc(x - 0.999f);
    top = std::trunc(y - 0.999f);
    right = std::trunc(x + w + 0.999f);
    bottom = std::trunc(y + h + 0.999f);
  } else {
    const float radians = angle * kDegreesToRadians;
    const float c = std::fabs(std::cos(radians));
    const float s = std::fabs(std::sin(radians));
    // Size of the upright box around the rotated area, which shares its centre. A 200 by 100 area
    // at the origin turned by 90 degrees becomes about 100 by 200, running from about (50, -50) to
    // (150, 150) before truncation.
    const float ew = w * c + h * s;
    const float eh = w * s + h * c;
    left = std::trunc(x + (w - ew) / 2);
    top = std::trunc(y + (h - eh) / 2);
    right = std::trunc(x + (w + ew) / 2);
    bottom = std::trunc(y + (h + eh) / 2);
  }
  runtime->draw_area[0] = left;
  runtime->draw_area[1] = top;
  runtime->draw_area[2] = right;
  runtime->draw_area[3] = bottom;
}

void InitCameraModule() {
  // A 2D view set straight on the renderer is what the room now shows, as if a camera had applied it.
  AddViewObserver([](float x, float y, float w, float h, float angle) {
    // The manager is looked up on each call, not captured, so the change reaches the room world
    // current at that moment.
    GetCameraManager().current_view_area = {x, y, w, h, angle};
    UpdateRoomDrawArea(x, y, w, h, angle);
  });
}

}  // namespace zt
