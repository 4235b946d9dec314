// The rows of ZT3D_Vec4: the prototype's accessors and methods, the class and its statics.
#include "maths3d/script/maths_class_rows.h"
#include "maths3d/vector_methods.h"

namespace zt {
namespace {

using M = Vec4Methods;
// The object that vectors inherit their methods from. The name is repeated in ClassRow and Family,
// and the three have to match.
constexpr auto P = GlobalNamed<"[[ZT3D_Vec4]]">;
// The class object, used here for the two factories zero and one.
constexpr auto C = GlobalNamed<"ZT3D_Vec4">;

// The factories come from M as well, since VectorMethods holds them as functions without a
// receiver; the place, P or C, decides how script calls them. M is one template shared with Vec2
// and Vec3, and some of its members are constrained away for four components: angleTo, reflect,
// refract, projectOnVector and manhattanDistanceTo cannot be named in this table. In the other
// direction toVec3 and the two axis-angle setters exist for Vec4 alone. The accessor setters
// double as the methods setX to setW and return nothing, so they cannot be chained, whereas
// setScalar, add and the other in-place operations return the receiver.
constexpr Builtin kVec4Builtins[] = {
    BindAccessor<M::getX, M::setX, "x">().On(P),
    BindAccessor<M::getY, M::setY, "y">().On(P),
    BindAccessor<M::getZ, M::setZ, "z">().On(P),
    BindAccessor<M::getW, M::setW, "w">().On(P),
    Bind<M::setX, "setX", "x">().On(P),
    Bind<M::setY, "setY", "y">().On(P),
    Bind<M::setZ, "setZ", "z">().On(P),
    Bind<M::setW, "setW", "w">().On(P),
    Bind<M::set, "set", "x", "y", "z", "w">().On(P),
    Bind<M::setScalar, "setScalar", "s">().On(P),
    Bind<M::setComponent, "setComponent", "index", "value">().On(P),
    Bind<M::getComponent, "getComponent", "index">().On(P),
    Bind<M::setLength, "setLength", "length">().On(P),
    Bind<M::setFromMatrixPosition, "setFromMatrixPosition", "matrix">().On(P),
    Bind<M::setAxisAngleFromQuaternion, "setAxisAngleFromQuaternion", "quaternion">().On(P),
    Bind<M::setAxisAngleFromRotationMatrix, "setAxisAngleFromRotationMatrix", "matrix">().On(P),
    Bind<M::abs, "abs">().On(P),
    Bind<M::add, "add", "rhs">().On(P),
    Bind<M::addScalar, "addScalar", "s">().On(P),
    Bind<M::addScaledVector, "addScaledVector", "rhs", "s">().On(P),
    Bind<M::addVectors, "addVectors", "a", "b">().On(P),
    Bind<M::applyMatrix4, "applyMatrix4", "matrix">().On(P),
    Bind<M::clamp, "clamp", "minV", "maxV">().On(P),
    Bind<M::clampScalar, "clampScalar", "minVal", "maxVal">().On(P),
    Bind<M::clampLength, "clampLength", "minLen", "maxLen">().On(P),
    Bind<M::ceil, "ceil">().On(P),
    Bind<M::clone, "clone">().On(P),
    Bind<M::copy, "copy", "src">().On(P),
    Bind<M::distanceTo, "distanceTo", "rhs">().On(P),
    Bind<M::distanceToSquared, "distanceToSquared", "rhs">().On(P),
    Bind<M::divide, "divide", "rhs">().On(P),
    Bind<M::divideScalar, "divideScalar", "s">().On(P),
    Bind<M::dot, "dot", "rhs">().On(P),
    Bind<M::equals, "equals", "rhs">().On(P),
    Bind<M::equalsEpsilon, "equalsEpsilon", "rhs", "epsilon">().On(P),
    Bind<M::floor, "floor">().On(P),
    Bind<M::fromArray, "fromArray", "source", "offset">().On(P),
    Bind<M::fromBufferAttribute, "fromBufferAttribute", "source", "index", "stride">().On(P),
    Bind<M::frac, "frac">().On(P),
    Bind<M::isFinite, "isFinite">().On(P),
    Bind<M::length, "length">().On(P),
    Bind<M::lengthSq, "lengthSq">().On(P),
    Bind<M::lerp, "lerp", "rhs", "t">().On(P),
    Bind<M::lerpVectors, "lerpVectors", "a", "b", "t">().On(P),
    Bind<M::maxComponent, "maxComponent">().On(P),
    Bind<M::max, "max", "rhs">().On(P),
    Bind<M::manhattanLength, "manhattanLength">().On(P),
    Bind<M::minComponent, "minComponent">().On(P),
    Bind<M::min, "min", "rhs">().On(P),
    Bind<M::multiply, "multiply", "rhs">().On(P),
    Bind<M::multiplyScalar, "multiplyScalar", "s">().On(P),
    Bind<M::negate, "negate">().On(P),
    Bind<M::normalize, "normalize">().On(P),
    Bind<M::normalizeSafe, "normalizeSafe", "epsilon">().On(P),
    Bind<M::round, "round">().On(P),
    Bind<M::random, "random">().On(P),
    Bind<M::roundToZero, "roundToZero">().On(P),
    Bind<M::sub, "sub", "rhs">().On(P),
    Bind<M::subScalar, "subScalar", "s">().On(P),
    Bind<M::subVectors, "subVectors", "a", "b">().On(P),
    Bind<M::toArray, "toArray", "target", "offset">().On(P),
    Bind<M::toVec3, "toVec3">().On(P),
    maths_rows::ClassRow<"ZT3D_Vec4", "[[ZT3D_Vec4]]", M::constructor, "constructor", "x", "y", "z", "w">(),
    Bind<M::zero, "zero">().On(C),
    Bind<M::one, "one">().On(C),
};

}  // namespace

// Ties MathsClass::Vec4 to the prototype name. Both have to denote this class, because the hook
// made from them stores the named object in that slot. The extern gives the constant external
// linkage, which a const at namespace scope lacks by default, while the row table stays private to
// its unnamed namespace.
extern const BuiltinFamily kZT3DVec4Family =
    maths_rows::Family<MathsClass::Vec4, "[[ZT3D_Vec4]]">("ZT3D_Vec4", kVec4Builtins);

}  // namespace zt
