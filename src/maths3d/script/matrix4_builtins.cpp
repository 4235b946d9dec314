// The rows of ZT3D_Matrix4 (native ZT3D_Matrix): the `elements` accessor (row by row), the methods, the class
// (constructed through its static identity, reading no argument) and the statics: identity, the view matrix
// and the projections.
#include "maths3d/matrix4_methods.h"
#include "maths3d/script/maths_class_rows.h"

namespace zt {
namespace {

using M = Matrix4Methods;
using S = Matrix4Statics;
// The key of the instance rows. It has to stay equal to the prototype name in ClassRow and Family,
// since Family's hook is what finds or makes the object behind it.
constexpr auto P = GlobalNamed<"[[ZT3D_Matrix4]]">;
// The class object, which carries the factories called without an instance.
constexpr auto C = GlobalNamed<"ZT3D_Matrix4">;

// Two names stand on both objects with different bodies. identity and lookAt on P run the
// Matrix4Methods versions on a receiver, while those on C run the Matrix4Statics versions without
// one; the lookAt arguments are eye, target, up on the instance and from, to, up on the class. The
// projections are split in a similar way: makePerspective and makeOrthographic take the four
// edges, a coordinate system and a depth flag, whereas the statics take a field of view or a width
// and height. Sixteen numbers passed to the construction are dropped, so a matrix with given
// elements needs set, fromArray or the elements accessor.
constexpr Builtin kMatrix4Builtins[] = {
    BindAccessor<M::getElements, M::setElements, "elements">().On(P),
    Bind<M::addComponentwise, "addComponentwise", "rhs">().On(P),
    Bind<M::fromArray, "fromArray", "source", "offset">().On(P),
    Bind<M::toArray, "toArray", "target", "offset">().On(P),
    Bind<M::clone, "clone">().On(P),
    Bind<M::copy, "copy", "src">().On(P),
    Bind<M::copyPosition, "copyPosition", "matrix">().On(P),
    Bind<M::decompose, "decompose", "position", "quaternion", "scale">().On(P),
    Bind<M::determinant, "determinant">().On(P),
    Bind<M::equalsEpsilon, "equalsEpsilon", "rhs", "epsilon">().On(P),
    Bind<M::equals, "equals", "rhs">().On(P),
    Bind<M::extractBasis, "extractBasis", "xAxis", "yAxis", "zAxis">().On(P),
    Bind<M::extractRotation, "extractRotation", "matrix">().On(P),
    Bind<M::getRotation, "getRotation">().On(P),
    Bind<M::getScale, "getScale">().On(P),
    Bind<M::getTranslation, "getTranslation">().On(P),
    Bind<M::identity, "identity">().On(P),
    Bind<M::isIdentity, "isIdentity", "epsilon">().On(P),
    Bind<M::transformPoint, "transformPoint", "point">().On(P),
    Bind<M::transformVector, "transformVector", "vector">().On(P),
    Bind<M::transformDirection, "transformDirection", "direction">().On(P),
    Bind<M::multiply, "multiply", "rhs">().On(P),
    Bind<M::multiplyMatrices, "multiplyMatrices", "a", "b">().On(P),
    Bind<M::multiplyScalar, "multiplyScalar", "s">().On(P),
    Bind<M::premultiply, "premultiply", "lhs">().On(P),
    Bind<M::mulComponentwise, "mulComponentwise", "rhs">().On(P),
    Bind<M::rotateEuler, "rotateEuler", "eulerRadians">().On(P),
    Bind<M::rotateQuat, "rotateQuat", "rotation">().On(P),
    Bind<M::rotateX, "rotateX", "angleRadians">().On(P),
    Bind<M::rotateY, "rotateY", "angleRadians">().On(P),
    Bind<M::rotateZ, "rotateZ", "angleRadians">().On(P),
    Bind<M::scale, "scale", "s">().On(P),
    Bind<M::scaleComponentwise, "scaleComponentwise", "scale">().On(P),
    Bind<M::set, "set", "n11", "n12", "n13", "n14", "n21", "n22", "n23", "n24", "n31", "n32", "n33", "n34", "n41",
         "n42", "n43", "n44">()
        .On(P),
    Bind<M::setPosition, "setPosition", "position">().On(P),
    Bind<M::setFromMatrix3, "setFromMatrix3", "source">().On(P),
    Bind<M::getMaxScaleOnAxis, "getMaxScaleOnAxis">().On(P),
    Bind<M::subComponentwise, "subComponentwise", "rhs">().On(P),
    Bind<M::toEuler, "toEuler">().On(P),
    Bind<M::invert, "invert">().On(P),
    Bind<M::makeTranslation, "makeTranslation", "x", "y", "z">().On(P),
    Bind<M::makeRotationX, "makeRotationX", "angleRadians">().On(P),
    Bind<M::makeRotationY, "makeRotationY", "angleRadians">().On(P),
    Bind<M::makeRotationZ, "makeRotationZ", "angleRadians">().On(P),
    Bind<M::makeRotationAxis, "makeRotationAxis", "axis", "angleRadians">().On(P),
    Bind<M::makeRotationFromQuaternion, "makeRotationFromQuaternion", "quaternion">().On(P),
    Bind<M::makeRotationFromEuler, "makeRotationFromEuler", "euler">().On(P),
    // Columns 0 to 2 from the three axes, the rest from the identity.
    Bind<M::makeBasis, "makeBasis", "xAxis", "yAxis", "zAxis">().On(P),
    Bind<M::makeScale, "makeScale", "x", "y", "z">().On(P),
    Bind<M::makeShear, "makeShear", "xy", "xz", "yx", "yz", "zx", "zy">().On(P),
    Bind<M::makePerspective, "makePerspective", "left", "right", "top", "bottom", "nearPlane", "farPlane",
         "coordinateSystem", "reversedDepth">()
        .On(P),
    Bind<M::makeOrthographic, "makeOrthographic", "left", "right", "top", "bottom", "nearPlane", "farPlane",
         "coordinateSystem", "reversedDepth">()
        .On(P),
    Bind<M::lookAt, "lookAt", "eye", "target", "up">().On(P),
    Bind<M::compose, "compose", "translation", "rotation", "scale">().On(P),
    Bind<M::translate, "translate", "translation">().On(P),
    Bind<M::transpose, "transpose">().On(P),
    maths_rows::ClassRow<"ZT3D_Matrix4", "[[ZT3D_Matrix4]]", S::identity, "identity">(),
    Bind<S::identity, "identity">().On(C),
    Bind<S::lookAt, "lookAt", "from", "to", "up">().On(C),
    Bind<S::perspective, "perspective", "fovY", "aspect", "nearPlane", "farPlane">().On(C),
    Bind<S::perspectiveFov, "perspectiveFov", "fovY", "width", "height", "nearPlane", "farPlane">().On(C),
    Bind<S::orthographic, "orthographic", "width", "height", "nearPlane", "farPlane">().On(C),
};

}  // namespace

// The class is called ZT3D_Matrix4 here and in the enum, but the native record that the vector
// code asks for is ZT3D_Matrix. A search for users of this class has to cover both names. The rows
// are held as a span over the static table above, so the table has to outlive the family, which
// its namespace scope ensures.
extern const BuiltinFamily kZT3DMatrix4Family =
    maths_rows::Family<MathsClass::Matrix4, "[[ZT3D_Matrix4]]">("ZT3D_Matrix4", kMatrix4Builtins);

}  // namespace zt
