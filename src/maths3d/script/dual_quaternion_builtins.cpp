// The rows of ZT3D_DualQuaternion: the prototype's accessors and methods, the class and its statics.
#include "maths3d/dual_quaternion_methods.h"
#include "maths3d/script/maths_class_rows.h"

namespace zt {
namespace {

constexpr Builtin kDualQuaternionBuiltins[] = {
    maths_rows::ClassRow<"ZT3D_DualQuaternion", "[[ZT3D_DualQuaternion]]", DualQuaternionStatics::identity, "identity">(),
};

}  // namespace

extern const BuiltinFamily kZT3DDualQuaternionFamily =
    maths_rows::Family<MathsClass::DualQuaternion, "[[ZT3D_DualQuaternion]]">("ZT3D_DualQuaternion", kDualQuaternionBuiltins);

}  // namespace zt
