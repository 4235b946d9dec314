// The Euler bodies. Every stored order has passed through NormalizeEulerOrder.
#include "maths3d/euler_methods.h"

#include "core/boxes.h"
#include "maths3d/maths_model.h"

namespace zt {

namespace {

// Each body here turns the script receiver into its native Euler through Rec, which raises a
// TypeError for an object of another class, then works on that native's floats and order text.
// Numbers arrive as doubles and are narrowed by F, so an angle set to 0.1 reads back as about
// 0.100000001. Mutating methods that return a value give back the receiver's own script object so
// calls can chain, while construct and clone hand out a new one.
ZT3D_Euler& Rec(Self self) { return MathsReceiver<ZT3D_Euler>(self.object); }
float F(double v) { return static_cast<float>(v); }

}  // namespace

QXObjectBase* EulerMethods::construct(std::optional<double> x, std::optional<double> y, std::optional<double> z,
                                      std::optional<OrderText> order) {
  return NewMathsObject<ZT3D_Euler>({x ? F(*x) : 0.0f, y ? F(*y) : 0.0f, z ? F(*z) : 0.0f},
                                    order ? order->text : "XYZ");
}

double EulerMethods::getX(Self self) { return Rec(self).c[0]; }
double EulerMethods::getY(Self self) { return Rec(self).c[1]; }
double EulerMethods::getZ(Self self) { return Rec(self).c[2]; }
ztval EulerMethods::getOrder(Self self) {
  const std::string& order = Rec(self).order;
  return MakeStringValueFromView(order.data(), order.size());
}
void EulerMethods::setX(Self self, double value) { Rec(self).c[0] = F(value); }
void EulerMethods::setY(Self self, double value) { Rec(self).c[1] = F(value); }
void EulerMethods::setZ(Self self, double value) { Rec(self).c[2] = F(value); }
void EulerMethods::setOrder(Self self, std::string_view order) { Rec(self).order = NormalizeEulerOrder(order); }

QXObjectBase* EulerMethods::set(Self self, double x, double y, double z, std::optional<OrderText> order) {
  ZT3D_Euler& e = Rec(self);
  // With no order given, the view points into e.order itself; the normalised text is a separate
  // string, so moving it in below is sound. An unrecognised order becomes "XYZ" rather than
  // keeping the current one.
  std::string normal = NormalizeEulerOrder(order ? order->text : std::string_view(e.order));
  e.c = {F(x), F(y), F(z)};
  e.order = std::move(normal);
  return self.object;
}

QXObjectBase* EulerMethods::clone(Self self) {
  const ZT3D_Euler& e = Rec(self);
  return NewMathsObject<ZT3D_Euler>(e.c, e.order);
}

QXObjectBase* EulerMethods::copy(Self self, QXObjectBase* src) {
  ZT3D_Euler& e = Rec(self);
  // Checked before the first write, so a src of the wrong class leaves the receiver unchanged.
  const ZT3D_Euler& from = MathsArgument<ZT3D_Euler>(src, "src");
  e.c = from.c;
  e.order = NormalizeEulerOrder(from.order);
  return self.object;
}

bool EulerMethods::equals(Self self, QXObjectBase* rhs) {
  const ZT3D_Euler& e = Rec(self);
  const ZT3D_Euler& r = MathsArgument<ZT3D_Euler>(rhs, "rhs");
  // Angles are neither wrapped nor given a tolerance: 0 and a full turn differ, and a NaN angle
  // makes a value unequal even to itself.
  return e.c[0] == r.c[0] && e.c[1] == r.c[1] && e.c[2] == r.c[2] && e.order == r.order;
}

}  // namespace zt
