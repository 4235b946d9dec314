// The rows of ZT3D_Matrix3: the prototype's accessors and methods, the class and its statics.
#include "maths3d/matrix3_methods.h"
#include "maths3d/script/maths_class_rows.h"

namespace zt {
namespace {

constexpr Builtin kMatrix3Builtins[] = {
    maths_rows::ClassRow<"ZT3D_Matrix3", "[[ZT3D_Matrix3]]", Matrix3Methods::construct, "constructor", "n11", "n12", "n13", "n21", "n22", "n23", "n31", "n32", "n33">(),
};

}  // namespace

extern const BuiltinFamily kZT3DMatrix3Family =
    maths_rows::Family<MathsClass::Matrix3, "[[ZT3D_Matrix3]]">("ZT3D_Matrix3", kMatrix3Builtins);

}  // namespace zt
