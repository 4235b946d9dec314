// The rows of ZT3D_DualQuaternion: the prototype's accessors and methods, the class (constructed through its
// static identity, reading no argument) and its statics.
#include "maths3d/dual_quaternion_methods.h"
#include "maths3d/script/maths_class_rows.h"

namespace zt {
namespace {

using M = DualQuaternionMethods;
using S = DualQuaternionStatics;
// The key of the prototype rows. The same text goes to ClassRow and to Family below, and the three
// have to agree: Family finds or makes the object under that name for the class's slot, and a key
// spelled differently would put the methods on another global.
constexpr auto P = GlobalNamed<"[[ZT3D_DualQuaternion]]">;
// The key of the statics, equal to the name that ClassRow gives the class itself.
constexpr auto C = GlobalNamed<"ZT3D_DualQuaternion">;

// real and dual can be set in two ways: assignment runs WriteReal or WriteDual, a call of setReal
// or setDual runs a separate body, so a change to one has to be weighed against the other.
// Arguments passed to the construction are dropped; fromRealDual is the row that builds from two
// parts.
constexpr Builtin kDualQuaternionBuiltins[] = {
    BindAccessor<M::getReal, M::WriteReal, "real">().On(P),
    BindAccessor<M::getDual, M::WriteDual, "dual">().On(P),
    Bind<M::setReal, "setReal", "real">().On(P),
    Bind<M::setDual, "setDual", "dual">().On(P),
    Bind<M::add, "add", "rhs">().On(P),
    Bind<M::clone, "clone">().On(P),
    Bind<M::conjugate, "conjugate">().On(P),
    Bind<M::copy, "copy", "src">().On(P),
    Bind<M::dot, "dot", "rhs">().On(P),
    Bind<M::equals, "equals", "rhs">().On(P),
    Bind<M::equalsEpsilon, "equalsEpsilon", "rhs", "epsilon">().On(P),
    Bind<M::exp, "exp">().On(P),
    Bind<M::getRotation, "getRotation">().On(P),
    Bind<M::getTranslation, "getTranslation">().On(P),
    Bind<M::invert, "invert">().On(P),
    Bind<M::length, "length">().On(P),
    Bind<M::lengthSq, "lengthSq">().On(P),
    Bind<M::log, "log">().On(P),
    Bind<M::multiply, "multiply", "rhs">().On(P),
    Bind<M::normalize, "normalize">().On(P),
    Bind<M::normalizeSafe, "normalizeSafe", "epsilon">().On(P),
    Bind<M::pow, "pow", "power">().On(P),
    Bind<M::multiplyScalar, "multiplyScalar", "s">().On(P),
    Bind<M::sclerp, "sclerp", "rhs", "t">().On(P),
    Bind<M::toMatrix, "toMatrix">().On(P),
    Bind<M::decompose, "decompose", "translation", "rotation">().On(P),
    Bind<M::transformPoint, "transformPoint", "point">().On(P),
    Bind<M::transformVector, "transformVector", "vector">().On(P),
    maths_rows::ClassRow<"ZT3D_DualQuaternion", "[[ZT3D_DualQuaternion]]", S::identity, "identity">(),
    Bind<S::identity, "identity">().On(C),
    Bind<S::fromRealDual, "fromRealDual", "real", "dual">().On(C),
    Bind<S::fromTranslationRotation, "fromTranslationRotation", "translation", "rotation">().On(C),
    Bind<S::fromMatrix, "fromMatrix", "matrix">().On(C),
};

}  // namespace

// The extern is needed because a namespace-scope const otherwise has internal linkage.
extern const BuiltinFamily kZT3DDualQuaternionFamily = maths_rows::Family<MathsClass::DualQuaternion,
                                                                          "[[ZT3D_DualQuaternion]]">(
    "ZT3D_DualQuaternion", kDualQuaternionBuiltins);

}  // namespace zt
