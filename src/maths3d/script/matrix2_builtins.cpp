// The rows of ZT3D_Matrix2: the prototype's accessors and methods, the class and its statics.
#include "maths3d/matrix2_methods.h"
#include "maths3d/script/maths_class_rows.h"

namespace zt {
namespace {

constexpr Builtin kMatrix2Builtins[] = {
    maths_rows::ClassRow<"ZT3D_Matrix2", "[[ZT3D_Matrix2]]", Matrix2Methods::construct, "constructor", "n11", "n12", "n21", "n22">(),
};

}  // namespace

extern const BuiltinFamily kZT3DMatrix2Family =
    maths_rows::Family<MathsClass::Matrix2, "[[ZT3D_Matrix2]]">("ZT3D_Matrix2", kMatrix2Builtins);

}  // namespace zt
