// The rows of ZT3D_Quaternion: the prototype's accessors and methods, the class and its statics.
#include "maths3d/quaternion_methods.h"
#include "maths3d/script/maths_class_rows.h"

namespace zt {
namespace {

constexpr Builtin kQuaternionBuiltins[] = {
    maths_rows::ClassRow<"ZT3D_Quaternion", "[[ZT3D_Quaternion]]", QuaternionMethods::construct, "constructor", "x", "y", "z", "w">(),
};

}  // namespace

extern const BuiltinFamily kZT3DQuaternionFamily =
    maths_rows::Family<MathsClass::Quaternion, "[[ZT3D_Quaternion]]">("ZT3D_Quaternion", kQuaternionBuiltins);

}  // namespace zt
