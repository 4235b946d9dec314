// ZT3D_CameraComponent: how a camera projects, where it draws (a rectangle of the screen or a texture of
// its own), at what size, in which order and how opaque. Changing the size or its mode drops the render
// target so the renderer makes one at the new size.
#include <array>
#include <cmath>
#include <cstdint>

#include "core/arrays.h"
#include "core/conversions.h"
#include "scene3d/component_rows.h"

namespace zt {
namespace {

using namespace component_rows;
using View = ZT3D_CameraComponent;
using Record = CameraComponent;

constexpr uint32_t kDepthTwinBits = 0x7F000000;

CameraComponent* CameraOf(Self self) { return ComponentRecord<View>(self.object); }

int32_t GetRenderTexture(Self self) {
  const Record* camera = CameraOf(self);
  return camera != nullptr ? camera->renderTargetId.id : -1;
}

int32_t GetDepthTexture(Self self) {
  const Record* camera = CameraOf(self);
  if (camera == nullptr || camera->renderTargetId.id < 0) return -1;
  return camera->renderTargetId.id | static_cast<int32_t>(kDepthTwinBits);
}

// The enum fields read as numbers.
template <uint8_t Record::*Field>
double GetEnumField(Self self) {
  const Record* camera = CameraOf(self);
  return camera != nullptr ? camera->*Field : 0.0;
}

// Only exactly 0 or 1 is stored; the mode also drops the render target when it changes.
template <uint8_t Record::*Field, FixedString Error>
void SetEnumField(Self self, double value) {
  Record* camera = CameraOf(self);
  if (camera == nullptr) return;
  if (!IsEnumValue<1>(value)) RaiseError(Error.text);
  const uint8_t n = value == 1 ? 1 : 0;
  if constexpr (Field == &Record::renderSizeMode) {
    if (n == camera->renderSizeMode) return;
    camera->renderTargetId.Drop();
  }
  camera->*Field = n;
}

template <int32_t Record::*Field>
int32_t GetSize(Self self) {
  const Record* camera = CameraOf(self);
  return camera != nullptr ? camera->*Field : 0;
}

// Below 1 is refused in fixed mode and stored as 0 in auto mode; a new size drops the render target.
template <int32_t Record::*Field, FixedString Error>
void SetSize(Self self, int32_t value) {
  Record* camera = CameraOf(self);
  if (camera == nullptr) return;
  if (value < 1 && camera->renderSizeMode == 1) RaiseError(Error.text);
  const int32_t size = value >= 1 ? value : 0;
  if (size == camera->*Field) return;
  camera->*Field = size;
  camera->renderTargetId.Drop();
}

ztval getScreenRect(Self self) {
  const Record* camera = CameraOf(self);
  if (camera == nullptr) return NewZTLArray(0)->ToValue();
  const auto& r = camera->screenRect;
  const std::array<double, 4> values = {r[0], r[1], r[2], r[3]};
  return NewZTLArrayFromDoubles(values)->ToValue();
}

// The length is checked before the receiver: a short array is refused whatever the receiver. The four
// elements are all converted before any is stored.
void setScreenRect(Self self, QXArray* rect) {
  if (rect->length() < 4) RaiseError("CameraComponent.screenRect expects an array with 4 values: [x, y, width, height]");
  Record* camera = CameraOf(self);
  if (camera == nullptr) return;
  const float height = ValueToFloat(rect->GetElement(3));
  const float width = ValueToFloat(rect->GetElement(2));
  const float y = ValueToFloat(rect->GetElement(1));
  const float x = ValueToFloat(rect->GetElement(0));
  camera->screenRect = {x, y, width, height};
}

double getOrder(Self self) {
  const Record* camera = CameraOf(self);
  return camera != nullptr ? camera->order : 0.0;
}

// The integer part of max(0, value) modulo 2^32; NaN and infinity give 0.
void setOrder(Self self, double value) {
  Record* camera = CameraOf(self);
  if (camera == nullptr) return;
  if (!std::isfinite(value) || !(value > 0)) {
    camera->order = 0;
    return;
  }
  camera->order = static_cast<uint32_t>(std::fmod(std::trunc(value), 4294967296.0));
}

// Clamped to 0..1; NaN gives 0.
void setAlpha(Self self, double value) {
  Record* camera = CameraOf(self);
  if (camera == nullptr) return;
  const double clamped = value > 0 ? (value < 1 ? value : 1.0) : 0.0;
  camera->alpha = static_cast<float>(clamped);
}

ztval MakeCameraComponent() { return MakeObjectValue(NewComponentObject<View>()); }

constexpr auto P = GlobalNamed<"[[ZT3D_CameraComponent]]">;

constexpr Builtin kCameraComponentBuiltins[] = {
    BindAccessor<GetRenderTexture, nullptr, "renderTexture">().On(P),
    BindAccessor<GetDepthTexture, nullptr, "depthTexture">().On(P),
    Bind<getEnabled<View>, "getEnabled">().On(P),
    Bind<setEnabled<View>, "setEnabled", "enabled">().On(P),
    Bind<GetEnumField<&Record::projection>, "getProjection">().On(P),
    Bind<SetEnumField<&Record::projection, "CameraComponent.projection must be in range [0, 1]">, "setProjection",
         "projection">()
        .On(P),
    Bind<GetFloat<View, &Record::fovY, Whole<0>>, "getFovY">().On(P),
    Bind<SetFloat<View, &Record::fovY>, "setFovY", "fovYRadians">().On(P),
    Bind<GetFloat<View, &Record::aspectRatio, Whole<0>>, "getAspectRatio">().On(P),
    Bind<SetFloat<View, &Record::aspectRatio>, "setAspectRatio", "aspectRatio">().On(P),
    Bind<GetFloat<View, &Record::near, Whole<0>>, "getNear">().On(P),
    Bind<SetFloat<View, &Record::near>, "setNear", "nearValue">().On(P),
    Bind<GetFloat<View, &Record::far, Whole<0>>, "getFar">().On(P),
    Bind<SetFloat<View, &Record::far>, "setFar", "farValue">().On(P),
    Bind<GetFloat<View, &Record::orthoWidth, Whole<0>>, "getOrthoWidth">().On(P),
    Bind<SetFloat<View, &Record::orthoWidth>, "setOrthoWidth", "width">().On(P),
    Bind<GetFloat<View, &Record::orthoHeight, Whole<0>>, "getOrthoHeight">().On(P),
    Bind<SetFloat<View, &Record::orthoHeight>, "setOrthoHeight", "height">().On(P),
    Bind<GetEnumField<&Record::target>, "getTarget">().On(P),
    Bind<SetEnumField<&Record::target, "CameraComponent.target must be in range [0, 1]">, "setTarget", "target">()
        .On(P),
    Bind<GetEnumField<&Record::renderSizeMode>, "getRenderSizeMode">().On(P),
    Bind<SetEnumField<&Record::renderSizeMode, "CameraComponent.renderSizeMode must be in range [0, 1]">,
         "setRenderSizeMode", "mode">()
        .On(P),
    Bind<GetSize<&Record::renderWidth>, "getRenderWidth">().On(P),
    Bind<SetSize<&Record::renderWidth, "CameraComponent.renderWidth must be >= 1 when renderSizeMode is Fixed">,
         "setRenderWidth", "width">()
        .On(P),
    Bind<GetSize<&Record::renderHeight>, "getRenderHeight">().On(P),
    Bind<SetSize<&Record::renderHeight, "CameraComponent.renderHeight must be >= 1 when renderSizeMode is Fixed">,
         "setRenderHeight", "height">()
        .On(P),
    Bind<getScreenRect, "getScreenRect">().On(P),
    Bind<setScreenRect, "setScreenRect", "rect">().On(P),
    Bind<getOrder, "getOrder">().On(P),
    Bind<setOrder, "setOrder", "order">().On(P),
    Bind<GetFloat<View, &Record::alpha, Whole<1>>, "getAlpha">().On(P),
    Bind<setAlpha, "setAlpha", "alpha">().On(P),
    ClassRow<"ZT3D_CameraComponent", "[[ZT3D_CameraComponent]]", MakeCameraComponent>(),
};
static_assert(std::size(kCameraComponentBuiltins) == 33, "2 accessors, 30 methods, then the class");

}  // namespace

extern const BuiltinFamily kCameraComponentFamily = Family<View>(kCameraComponentBuiltins);

}  // namespace zt
