// The camera builtins: scripts make, configure, query, apply and destroy the cameras of the camera manager.
// A builtin given an id that names no camera does nothing (getters answer -1); only
// camera_copy_transforms raises for a missing camera.
#include <cstdint>
#include <optional>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/error_texts.h"
#include "core/script_errors.h"
#include "gfx/render_state.h"
#include "objects/targets.h"
#include "rooms/camera.h"
#include "rooms/rooms.h"
#include "script/binding.h"
#include "maths3d/matrix44.h"
#include "stdlib/stdlib.h"

namespace zt {

// A follow target: an instance, an object or a special id.
struct CameraTarget {
  ObjectOrInstanceRef ref;
};
// The wrapper struct gives follow targets a parameter type of their own, so a builtin that
// declares a CameraTarget gets this conversion without calling it in its body.
template <>
struct ArgTo<CameraTarget> {
  static CameraTarget Convert(ztval v) { return {ValueToObjectOrInstanceRef(v)}; }
};

namespace {

// Null when the id names no camera, so each builtin below tests the result before using it. The
// pointer is looked up afresh on each call and not kept, since camera_destroy may run between two
// calls.
CCamera* Find(int32_t id) { return GetCameraManager().GetCamera(id); }

ztval Float(float value) { return MakeRealValue(static_cast<double>(value)); }

// An array of exactly sixteen numbers, else "type error" (not an array) or the entry-count text; raised in
// the body, so they carry no argument name.
Matrix44 ArrayToMatrix(ztval value) {
  QXArray* array = ValueAsArray(value);
  if (array == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return ArrayToMatrix44(array, "must be 16 entries in array");
}

// A camera whose rectangle changed since its matrices were built is rebuilt first.
CCamera* Clean(int32_t id) {
  CCamera* camera = Find(id);
  // BuildFromView clears the dirty flag. The matrix setters depend on that: they leave the flag
  // alone, so on a camera still dirty the next Apply would rebuild from the rectangle and
  // overwrite the matrix just set.
  if (camera != nullptr && camera->IsDirty()) camera->BuildFromView();
  return camera;
}

int32_t camera_create_view(float x, float y, float w, float h, std::optional<float> angle,
                           std::optional<CameraTarget> target, std::optional<float> speed_x,
                           std::optional<float> speed_y, std::optional<float> border_x,
                           std::optional<float> border_y) {
  CCamera* camera = GetCameraManager().CreateCamera();
  camera->SetViewX(x);
  camera->SetViewY(y);
  camera->SetViewWidth(w);
  camera->SetViewHeight(h);
  camera->SetAngle(angle.value_or(0));
  camera->SetTarget(target ? target->ref : ObjectOrInstanceRef{ObjectOrInstanceRef::kSpecial, -15});
  // A negative speed switches off the per-call limit in Follow, so the view goes straight to where
  // the target puts it. A default of 0 would hold the view still instead.
  camera->SetSpeedX(speed_x.value_or(-1));
  camera->SetSpeedY(speed_y.value_or(-1));
  camera->SetBorderX(border_x.value_or(0));
  camera->SetBorderY(border_y.value_or(0));
  // The builders take the centre, not the corner: x 100, y 50, w 640, h 480 give (420, 290). The
  // setters above only store, so building here is what makes the matrices match the rectangle.
  const float cx = x + w / 2, cy = y + h / 2;
  if (camera->IsOrthographic()) {
    camera->BuildOrthographic(cx, cy);
  } else {
    camera->BuildPerspective(cx, cy);
  }
  return camera->GetID();
}

int32_t camera_create() { return GetCameraManager().CreateCamera()->GetID(); }

void camera_destroy(int32_t camera) {
  if (Find(camera) != nullptr) GetCameraManager().DestroyCamera(camera);
}

void camera_apply(int32_t id) {
  if (CCamera* camera = Find(id)) {
    // Apply rebuilds a dirty camera itself, so Find is enough here and Clean is not needed.
    camera->Apply();
    GetCameraManager().SetActiveCamera(id);
  }
}

void camera_copy_transforms(int32_t dest, int32_t src) {
  // The missing destination is reported first when both ids are wrong, and nothing is copied until
  // all three checks have passed. The destination keeps its own id, speeds, borders, target and
  // scripts.
  CCamera* to = Find(dest);
  if (to == nullptr) RaiseError("camera_copy_transforms() - camera to copy to doesn't exist");
  const CCamera* from = Find(src);
  if (from == nullptr) RaiseError("camera_copy_transforms() - camera to copy from doesn't exist");
  if (to == from) RaiseError("camera_copy_transforms() - source and destination cameras are the same");
  to->CopyFrom(*from);
}

void camera_set_view_mat(int32_t id, ztval matrix) {
  // The camera is looked up before the array is read, so an unknown id is ignored even when the
  // matrix argument is malformed. The matrix lasts until a change of position, size or angle marks
  // the camera dirty; the rebuild then replaces it.
  if (CCamera* camera = Clean(id)) camera->SetViewMatrix(ArrayToMatrix(matrix));
}

void camera_set_proj_mat(int32_t id, ztval matrix) {
  // Element 11 of the matrix also decides how later rebuilds work: nonzero makes IsOrthographic
  // false, and BuildFromView then builds a perspective projection instead of an orthographic one.
  if (CCamera* camera = Clean(id)) camera->SetProjectionMatrix(ArrayToMatrix(matrix));
}

void camera_set_update_script(int32_t id, ztval script) {
  // The value is checked inside the setter, so an invalid script raises only when the camera
  // exists. The name passed along becomes the start of the error text.
  if (CCamera* camera = Find(id)) camera->SetUpdateScript(script, "camera_set_update_script");
}
void camera_set_begin_script(int32_t id, ztval script) {
  if (CCamera* camera = Find(id)) camera->SetBeginScript(script, "camera_set_begin_script");
}
void camera_set_end_script(int32_t id, ztval script) {
  if (CCamera* camera = Find(id)) camera->SetEndScript(script, "camera_set_end_script");
}

void camera_set_view_pos(int32_t id, float x, float y) {
  if (CCamera* camera = Find(id)) {
    camera->SetViewX(x);
    camera->SetViewY(y);
    // Only the flag is set, so several changes in a row cost one rebuild, done by the next Apply,
    // Follow or Clean.
    camera->MarkDirty();
  }
}
void camera_set_view_size(int32_t id, float w, float h) {
  if (CCamera* camera = Find(id)) {
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->MarkDirty();
  }
}
void camera_set_view_speed(int32_t id, float x, float y) {
  if (CCamera* camera = Find(id)) {
    // Speeds do not enter the matrices, so the camera is not marked dirty. With speed 4 and the
    // view at 100, a target that calls for 130 moves it to 104 in one Follow.
    camera->SetSpeedX(x);
    camera->SetSpeedY(y);
  }
}
void camera_set_view_border(int32_t id, float x, float y) {
  if (CCamera* camera = Find(id)) {
    // Used by Follow alone. With a view from 0 to 640 and a border of 100, a target at 600 moves
    // the start to 600 + 100 - 640 = 60. A border of at least half the view size centres the
    // target.
    camera->SetBorderX(x);
    camera->SetBorderY(y);
  }
}
void camera_set_view_angle(int32_t id, float angle) {
  if (CCamera* camera = Find(id)) {
    camera->SetAngle(angle);
    camera->MarkDirty();
  }
}
void camera_set_view_target(int32_t id, CameraTarget target) {
  if (CCamera* camera = Find(id)) camera->SetTarget(target.ref);
}

// Unchecked: the room drawing falls back to its own camera when the id names none.
void camera_set_default(int32_t id) { GetCameraManager().default_camera_id = id; }
// May answer an id that names no camera, because the setter stores what it is given.
int32_t camera_get_default() { return GetCameraManager().default_camera_id; }

int32_t camera_get_active() {
  const CCamera* active = GetCameraManager().GetActiveCamera();
  return active != nullptr ? active->GetID() : -1;
}

ztval camera_get_view_mat(int32_t id) {
  const CCamera* camera = Clean(id);
  return camera != nullptr ? Matrix44ToArray(camera->GetViewMatrix()) : MakeInt32Value(-1);
}

// The projection as the renderer receives it: negated in y unless the renderer's flip already is.
ztval camera_get_proj_mat(int32_t id) {
  const CCamera* camera = Clean(id);
  if (camera == nullptr) return MakeInt32Value(-1);
  Matrix44 projection = camera->GetProjectionMatrix();
  if (GetProjectionFlip() != -1) {
    // These four elements produce clip y, so negating them equals the multiplication by a y flip
    // in CCamera::Apply. The change is made on a copy; the camera's own projection stays as
    // stored.
    for (const int i : {1, 5, 9, 13}) projection.m[i] = -projection.m[i];
  }
  return Matrix44ToArray(projection);
}

template <ztval (CCamera::*Script)() const>
ztval CameraScript(int32_t id) {
  // An empty slot also holds a number equal to -1, so the result alone does not tell a missing
  // camera from one without a script.
  const CCamera* camera = Find(id);
  return camera != nullptr ? (camera->*Script)() : MakeInt32Value(-1);
}

template <float (CCamera::*Field)() const>
ztval CameraFloat(int32_t id) {
  const CCamera* camera = Find(id);
  // -1 can also be a real field value, such as the default speed of camera_create_view.
  return camera != nullptr ? Float((camera->*Field)()) : MakeInt32Value(-1);
}

ztval camera_get_view_target(int32_t id) {
  const CCamera* camera = Find(id);
  return camera != nullptr ? camera->GetTarget().ToValue() : MakeInt32Value(-1);
}

// The strings after the script name label the arguments and follow the order of the function's
// parameters.
constexpr Builtin kCameraBuiltins[] = {
    Bind<camera_create_view, "camera_create_view", "x", "y", "w", "h", "angle", "target", "speedX", "speedY",
         "borderX", "borderY">(),
    Bind<camera_create, "camera_create">(),
    Bind<camera_destroy, "camera_destroy", "camera">(),
    Bind<camera_apply, "camera_apply", "camera">(),
    Bind<camera_copy_transforms, "camera_copy_transforms", "dest", "src">(),
    Bind<camera_set_view_mat, "camera_set_view_mat", "camera", "matrix">(),
    Bind<camera_set_proj_mat, "camera_set_proj_mat", "camera", "matrix">(),
    Bind<camera_set_update_script, "camera_set_update_script", "camera", "script">(),
    Bind<camera_set_begin_script, "camera_set_begin_script", "camera", "script">(),
    Bind<camera_set_end_script, "camera_set_end_script", "camera", "script">(),
    Bind<camera_set_view_pos, "camera_set_view_pos", "camera", "x", "y">(),
    Bind<camera_set_view_size, "camera_set_view_size", "camera", "w", "h">(),
    Bind<camera_set_view_speed, "camera_set_view_speed", "camera", "xspeed", "yspeed">(),
    Bind<camera_set_view_border, "camera_set_view_border", "camera", "x_border", "y_border">(),
    Bind<camera_set_view_angle, "camera_set_view_angle", "camera", "angle">(),
    Bind<camera_set_view_target, "camera_set_view_target", "camera", "target">(),
    Bind<camera_set_default, "camera_set_default", "camera">(),
    Bind<camera_get_view_mat, "camera_get_view_mat", "camera">(),
    Bind<camera_get_proj_mat, "camera_get_proj_mat", "camera">(),
    Bind<CameraScript<&CCamera::GetUpdateScript>, "camera_get_update_script", "camera">(),
    Bind<CameraScript<&CCamera::GetBeginScript>, "camera_get_begin_script", "camera">(),
    Bind<CameraScript<&CCamera::GetEndScript>, "camera_get_end_script", "camera">(),
    Bind<CameraFloat<&CCamera::GetViewX>, "camera_get_view_x", "camera">(),
    Bind<CameraFloat<&CCamera::GetViewY>, "camera_get_view_y", "camera">(),
    Bind<CameraFloat<&CCamera::GetViewWidth>, "camera_get_view_width", "camera">(),
    Bind<CameraFloat<&CCamera::GetViewHeight>, "camera_get_view_height", "camera">(),
    Bind<CameraFloat<&CCamera::GetSpeedX>, "camera_get_view_speed_x", "camera">(),
    Bind<CameraFloat<&CCamera::GetSpeedY>, "camera_get_view_speed_y", "camera">(),
    Bind<CameraFloat<&CCamera::GetBorderX>, "camera_get_view_border_x", "camera">(),
    Bind<CameraFloat<&CCamera::GetBorderY>, "camera_get_view_border_y", "camera">(),
    Bind<CameraFloat<&CCamera::GetViewAngle>, "camera_get_view_angle", "camera">(),
    Bind<camera_get_view_target, "camera_get_view_target", "camera">(),
    Bind<camera_get_default, "camera_get_default">(),
    Bind<camera_get_active, "camera_get_active">(),
};
// Adding or removing a builtin means changing this count too.
static_assert(std::size(kCameraBuiltins) == 34);

}  // namespace

// A const at namespace scope is private to its source file unless declared extern. The table
// itself stays private and is reached through this family.
extern const BuiltinFamily kCameraFamily = {"Cameras", FunctionLanguage::Script, nullptr, kCameraBuiltins};

}  // namespace zt
