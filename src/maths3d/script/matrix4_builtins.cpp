// The rows of ZT3D_Matrix4: the prototype's accessors and methods, the class and its statics.
#include "maths3d/matrix4_methods.h"
#include "maths3d/script/maths_class_rows.h"

namespace zt {
namespace {

constexpr Builtin kMatrix4Builtins[] = {
    maths_rows::ClassRow<"ZT3D_Matrix4", "[[ZT3D_Matrix4]]", Matrix4Statics::identity, "identity">(),
};

}  // namespace

extern const BuiltinFamily kZT3DMatrix4Family =
    maths_rows::Family<MathsClass::Matrix4, "[[ZT3D_Matrix4]]">("ZT3D_Matrix4", kMatrix4Builtins);

}  // namespace zt
