// The rows of ZT3D_Euler: the prototype's accessors and methods and the class (it has no statics).
#include "maths3d/euler_methods.h"
#include "maths3d/script/maths_class_rows.h"

namespace zt {
namespace {

using M = EulerMethods;
// Has to match the prototype name handed to ClassRow and Family, or the methods land on another
// global.
constexpr auto P = GlobalNamed<"[[ZT3D_Euler]]">;

// The bodies setX, setY, setZ and setOrder serve twice, as the write half of an accessor and as a
// method, so a change to one alters both e.x = 1 and e.setX(1).
constexpr Builtin kEulerBuiltins[] = {
    BindAccessor<M::getX, M::setX, "x">().On(P),
    BindAccessor<M::getY, M::setY, "y">().On(P),
    BindAccessor<M::getZ, M::setZ, "z">().On(P),
    BindAccessor<M::getOrder, M::setOrder, "order">().On(P),
    Bind<M::setX, "setX", "x">().On(P),
    Bind<M::setY, "setY", "y">().On(P),
    Bind<M::setZ, "setZ", "z">().On(P),
    Bind<M::setOrder, "setOrder", "order">().On(P),
    Bind<M::set, "set", "x", "y", "z", "order">().On(P),
    Bind<M::clone, "clone">().On(P),
    Bind<M::copy, "copy", "src">().On(P),
    Bind<M::equals, "equals", "rhs">().On(P),
    maths_rows::ClassRow<"ZT3D_Euler", "[[ZT3D_Euler]]", M::construct, "constructor", "x", "y", "z", "order">(),
};

}  // namespace

// The enum value picks the slot and the string the object stored there.
extern const BuiltinFamily kZT3DEulerFamily =
    maths_rows::Family<MathsClass::Euler, "[[ZT3D_Euler]]">("ZT3D_Euler", kEulerBuiltins);

}  // namespace zt
