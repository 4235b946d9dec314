// The 3D enum objects scripts name light kinds and camera settings with: objects of int32 members, with no
// globals of the members' own.
#include <cstdint>

#include "scene3d/scene3d.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

constexpr const char* kEnumObjects[] = {"ZT3D_ELightType", "ZT3D_ECameraTarget", "ZT3D_ECameraProjection",
                                        "ZT3D_ECameraRenderSizeMode"};

// Each object is the global of its name when one exists, else a new object bound there.
void MakeEnumObjects() {
  for (const char* name : kEnumObjects) EnsurePrototypeObject(name);
}

template <int32_t Value>
ztval Int() {
  return MakeInt32Value(Value);
}

constexpr auto LightType = GlobalNamed<"ZT3D_ELightType">;
constexpr auto CameraTarget = GlobalNamed<"ZT3D_ECameraTarget">;
constexpr auto CameraProjection = GlobalNamed<"ZT3D_ECameraProjection">;
constexpr auto CameraRenderSizeMode = GlobalNamed<"ZT3D_ECameraRenderSizeMode">;

constexpr Builtin kScene3DEnumRows[] = {
    BindConstant<Int<0>, "Directional">().On(LightType),
    BindConstant<Int<1>, "Point">().On(LightType),
    BindConstant<Int<2>, "Spot">().On(LightType),
    BindConstant<Int<0>, "Screen">().On(CameraTarget),
    BindConstant<Int<1>, "Texture">().On(CameraTarget),
    BindConstant<Int<0>, "Perspective">().On(CameraProjection),
    BindConstant<Int<1>, "Orthographic">().On(CameraProjection),
    BindConstant<Int<0>, "Auto">().On(CameraRenderSizeMode),
    BindConstant<Int<1>, "Fixed">().On(CameraRenderSizeMode),
};

}  // namespace

extern const BuiltinFamily kScene3DEnumsFamily = {"ZT3D_Enums", FunctionLanguage::Script, MakeEnumObjects,
                                                  kScene3DEnumRows};

}  // namespace zt
