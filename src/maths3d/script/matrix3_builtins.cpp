// The rows of ZT3D_Matrix3: the `elements` accessor (row by row), the methods and the class.
#include "maths3d/matrix3_methods.h"
#include "maths3d/script/maths_class_rows.h"

namespace zt {
namespace {

using M = Matrix3Methods;
// The same prototype name stands in ClassRow and Family below. Family's hook finds or makes that
// object, so the three spellings have to stay equal.
constexpr auto P = GlobalNamed<"[[ZT3D_Matrix3]]">;

// Argument names are given by position and so follow the parameter order of the body. For set and
// the constructor they run along the rows (n11, n12, n13, n21), which is not the storage order:
// the vector code reads x' as m[0] x + m[3] y + m[6] z, column after column. multiply and
// premultiply differ in the side the argument is named for, rhs and lhs, and multiplyMatrices
// names both sides.
constexpr Builtin kMatrix3Builtins[] = {
    BindAccessor<M::getElements, M::setElements, "elements">().On(P),
    Bind<M::set, "set", "n11", "n12", "n13", "n21", "n22", "n23", "n31", "n32", "n33">().On(P),
    Bind<M::identity, "identity">().On(P),
    Bind<M::clone, "clone">().On(P),
    Bind<M::copy, "copy", "src">().On(P),
    Bind<M::determinant, "determinant">().On(P),
    Bind<M::equals, "equals", "rhs">().On(P),
    Bind<M::equalsEpsilon, "equalsEpsilon", "rhs", "epsilon">().On(P),
    Bind<M::isIdentity, "isIdentity", "epsilon">().On(P),
    Bind<M::extractBasis, "extractBasis", "xAxis", "yAxis", "zAxis">().On(P),
    Bind<M::fromArray, "fromArray", "source", "offset">().On(P),
    Bind<M::getNormalMatrix, "getNormalMatrix", "matrix4">().On(P),
    Bind<M::invert, "invert">().On(P),
    Bind<M::makeRotation, "makeRotation", "thetaRadians">().On(P),
    Bind<M::makeScale, "makeScale", "x", "y">().On(P),
    Bind<M::makeTranslation, "makeTranslation", "x", "y">().On(P),
    Bind<M::multiply, "multiply", "rhs">().On(P),
    Bind<M::multiplyMatrices, "multiplyMatrices", "a", "b">().On(P),
    Bind<M::multiplyScalar, "multiplyScalar", "s">().On(P),
    Bind<M::addComponentwise, "addComponentwise", "rhs">().On(P),
    Bind<M::subComponentwise, "subComponentwise", "rhs">().On(P),
    Bind<M::mulComponentwise, "mulComponentwise", "rhs">().On(P),
    Bind<M::premultiply, "premultiply", "lhs">().On(P),
    Bind<M::rotate, "rotate", "thetaRadians">().On(P),
    Bind<M::scale, "scale", "sx", "sy">().On(P),
    Bind<M::setFromMatrix4, "setFromMatrix4", "matrix">().On(P),
    Bind<M::setFromMatrix3, "setFromMatrix3", "source">().On(P),
    Bind<M::getMaxScaleOnAxis, "getMaxScaleOnAxis">().On(P),
    Bind<M::setUvTransform, "setUvTransform", "tx", "ty", "sx", "sy", "rotationRadians", "cx", "cy">().On(P),
    Bind<M::toArray, "toArray", "target", "offset">().On(P),
    Bind<M::translate, "translate", "tx", "ty">().On(P),
    Bind<M::transpose, "transpose">().On(P),
    Bind<M::transposeIntoArray, "transposeIntoArray", "target">().On(P),
    maths_rows::ClassRow<"ZT3D_Matrix3", "[[ZT3D_Matrix3]]", M::construct, "constructor", "n11", "n12", "n13", "n21",
                         "n22", "n23", "n31", "n32", "n33">(),
};

}  // namespace

// Joins the slot of MathsClass::Matrix3 to the prototype name. The family refers to the row table
// through a span, which works because the table has static storage; a table local to a function
// would leave the span dangling.
extern const BuiltinFamily kZT3DMatrix3Family =
    maths_rows::Family<MathsClass::Matrix3, "[[ZT3D_Matrix3]]">("ZT3D_Matrix3", kMatrix3Builtins);

}  // namespace zt
