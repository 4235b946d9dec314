// The DualQuaternion bodies over three rules: the dual normalisation (unit real part, dual part made
// perpendicular to it), the translation a dual quaternion carries, and the builder from a translation and a
// rotation. All arithmetic is single precision.
#include "maths3d/dual_quaternion_methods.h"

#include <cmath>

#include "maths3d/maths_model.h"
#include "maths3d/quaternion_math.h"

namespace zt {

namespace {

// r is the real part (the rotation), d the dual part (half the translation times the rotation).
// Components run x, y, z, w; a record's c holds r in 0 to 3 and d in 4 to 7.
struct Dual {
  Quat r, d;
};

constexpr Dual kIdentityDual{kIdentityQuat, {0.0f, 0.0f, 0.0f, 0.0f}};

float F(double v) { return static_cast<float>(v); }

Dual Load(const ZT3D_DualQuaternion& q) {
  return {{q.c[0], q.c[1], q.c[2], q.c[3]}, {q.c[4], q.c[5], q.c[6], q.c[7]}};
}
ZT3D_DualQuaternion::Components Flatten(const Dual& q) {
  return {q.r[0], q.r[1], q.r[2], q.r[3], q.d[0], q.d[1], q.d[2], q.d[3]};
}
ZT3D_DualQuaternion& Rec(Self self) { return MathsReceiver<ZT3D_DualQuaternion>(self.object); }
const ZT3D_DualQuaternion& ArgDual(QXObjectBase* object, std::string_view name) {
  return MathsArgument<ZT3D_DualQuaternion>(object, name);
}
QXObjectBase* Store(Self self, const Dual& q) {
  Rec(self).c = Flatten(q);
  return self.object;
}

float Length4(const Quat& q) { return std::sqrt(QuatLengthSq(q)); }

// Real part of unit length, dual part perpendicular to it; the identity when |r| is at most the threshold.
Dual Normalized(const Dual& q, float threshold) {
  const float length = Length4(q.r);
  if (length <= threshold) return kIdentityDual;
  Dual out;
  for (size_t i = 0; i < 4; ++i) {
    out.r[i] = q.r[i] / length;
    out.d[i] = q.d[i] / length;
  }
  // Removes from d its component along r. With r = (0, 0, 0, 2) and d = (1, 0, 0, 4), the division
  // gives (0, 0, 0, 1) and (0.5, 0, 0, 2); k is 2 and d ends as (0.5, 0, 0, 0), a translation of 1
  // along x.
  const float k = QuatDot(out.r, out.d);
  for (size_t i = 0; i < 4; ++i) out.d[i] = out.d[i] - k * out.r[i];
  return out;
}
Dual Normalized(const Dual& q) { return Normalized(q, kNearZero); }

// The translation: 2 (d ⊗ conj(r)) after dividing both parts by |r|; zero when |r| is near zero.
Vec3f TranslationOf(const Dual& q) {
  const float length = Length4(q.r);
  if (NearZero(length)) return {0.0f, 0.0f, 0.0f};
  Quat r, d;
  for (size_t i = 0; i < 4; ++i) {
    r[i] = q.r[i] / length;
    d[i] = q.d[i] / length;
  }
  // A component of d along r only changes t[3], which is dropped, so d need not be perpendicular
  // to r here.
  const Quat t = Hamilton(d, Conjugate(r));
  return {2.0f * t[0], 2.0f * t[1], 2.0f * t[2]};
}

// The unit dual quaternion that rotates by q (normalised) and then translates by t.
Dual FromTranslationRotation(const Vec3f& t, const Quat& q) {
  Dual out;
  out.r = NormalizeQuat(q);
  // t = (2, 0, 0) without rotation gives half = (2, 0, 0, 0) and d = (1, 0, 0, 0), which
  // TranslationOf doubles back to 2. The product is already perpendicular to r but for rounding,
  // which the final Normalized reduces.
  const Quat half = Hamilton({t[0], t[1], t[2], 0.0f}, out.r);
  for (size_t i = 0; i < 4; ++i) out.d[i] = half[i] * 0.5f;
  return Normalized(out);
}

// q / |q|, or the identity when |q|² is exactly 0 (no near-zero test).
Quat UnitOrIdentity(Quat q) {
  const float length_sq = QuatLengthSq(q);
  if (length_sq == 0.0f) return kIdentityQuat;
  const float r = 1.0f / std::sqrt(length_sq);
  for (float& v : q) v *= r;
  return q;
}

// Negating both parts leaves the transform unchanged, because the signs cancel where d is
// multiplied by the conjugate of r.
Dual Negated(const Dual& q) {
  Dual out;
  for (size_t i = 0; i < 4; ++i) {
    out.r[i] = -q.r[i];
    out.d[i] = -q.d[i];
  }
  return out;
}

}  // namespace

QXObjectBase* DualQuaternionMethods::construct() { return DualQuaternionStatics::identity(); }

QXObjectBase* DualQuaternionMethods::getReal(Self self) {
  return NewMathsObject<ZT3D_Quaternion>(Load(Rec(self)).r);
}
QXObjectBase* DualQuaternionMethods::getDual(Self self) {
  return NewMathsObject<ZT3D_Quaternion>(Load(Rec(self)).d);
}
void DualQuaternionMethods::WriteReal(Self self, QXObjectBase* real) { setReal(self, real); }
void DualQuaternionMethods::WriteDual(Self self, QXObjectBase* dual) { setDual(self, dual); }
// Replaces four floats without normalising, so the two parts may no longer form a unit dual
// quaternion; normalize restores that.
QXObjectBase* DualQuaternionMethods::setReal(Self self, QXObjectBase* real) {
  ZT3D_DualQuaternion& q = Rec(self);
  const Quat& part = MathsArgument<ZT3D_Quaternion>(real, "real").c;
  for (size_t i = 0; i < 4; ++i) q.c[i] = part[i];
  return self.object;
}
QXObjectBase* DualQuaternionMethods::setDual(Self self, QXObjectBase* dual) {
  ZT3D_DualQuaternion& q = Rec(self);
  const Quat& part = MathsArgument<ZT3D_Quaternion>(dual, "dual").c;
  for (size_t i = 0; i < 4; ++i) q.c[4 + i] = part[i];
  return self.object;
}

QXObjectBase* DualQuaternionMethods::add(Self self, QXObjectBase* rhs) {
  ZT3D_DualQuaternion& q = Rec(self);
  const auto r = ArgDual(rhs, "rhs").c;
  for (size_t i = 0; i < 8; ++i) q.c[i] = q.c[i] + r[i];
  return self.object;
}
QXObjectBase* DualQuaternionMethods::clone(Self self) { return NewMathsObject<ZT3D_DualQuaternion>(Rec(self).c); }
// For a unit dual quaternion this is the inverse; invert also handles a real part of another
// length.
QXObjectBase* DualQuaternionMethods::conjugate(Self self) {
  const Dual q = Load(Rec(self));
  return Store(self, {Conjugate(q.r), Conjugate(q.d)});
}
QXObjectBase* DualQuaternionMethods::copy(Self self, QXObjectBase* src) {
  const auto from = ArgDual(src, "src").c;
  Rec(self).c = from;
  return self.object;
}
double DualQuaternionMethods::dot(Self self, QXObjectBase* rhs) {
  const Dual a = Load(Rec(self));
  const Dual b = Load(ArgDual(rhs, "rhs"));
  return QuatDot(a.r, b.r) + QuatDot(a.d, b.d);
}
bool DualQuaternionMethods::equals(Self self, QXObjectBase* rhs) {
  const auto& a = Rec(self).c;
  const auto& b = ArgDual(rhs, "rhs").c;
  for (size_t i = 0; i < 8; ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}
bool DualQuaternionMethods::equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon) {
  const auto& a = Rec(self).c;
  const auto& b = ArgDual(rhs, "rhs").c;
  const float e = epsilon ? F(*epsilon) : 1e-6f;
  for (size_t i = 0; i < 8; ++i) {
    // The bound is inclusive: 1 and 1.5 match with epsilon 0.5. The negated comparison makes a NaN
    // difference count as unequal.
    if (!(e >= std::fabs(a[i] - b[i]))) return false;
  }
  return true;
}
// Undoes log: the dual part is read as half a translation, so (1, 0, 0) becomes a translation of 2
// along x, and d[3] is ignored. Rotation and translation are handled apart, not as one screw
// motion.
QXObjectBase* DualQuaternionMethods::exp(Self self) {
  const Dual q = Load(Rec(self));
  const Quat rotation = QuatExp(q.r);
  return Store(self, FromTranslationRotation({2.0f * q.d[0], 2.0f * q.d[1], 2.0f * q.d[2]}, rotation));
}
QXObjectBase* DualQuaternionMethods::getRotation(Self self) {
  const Quat r = Load(Rec(self)).r;
  const float length = Length4(r);
  if (!(length > kNearZero)) return NewMathsObject<ZT3D_Quaternion>(kIdentityQuat);
  return NewMathsObject<ZT3D_Quaternion>({r[0] / length, r[1] / length, r[2] / length, r[3] / length});
}
QXObjectBase* DualQuaternionMethods::getTranslation(Self self) {
  return NewMathsObject<ZT3D_Vec3>(TranslationOf(Load(Rec(self))));
}
QXObjectBase* DualQuaternionMethods::invert(Self self) {
  const Dual q = Load(Rec(self));
  const float length_sq = QuatLengthSq(q.r);
  if (NearZero(std::sqrt(length_sq))) return Store(self, kIdentityDual);
  Dual out;
  out.r = Conjugate(q.r);
  for (float& v : out.r) v = v / length_sq;
  // The inverse's dual part is -(inv(r) d inv(r)), which holds without normalising first. With r =
  // (0, 0, 0, 2) and d = (1, 0, 0, 0), a translation of 1 along x, out.r is (0, 0, 0, 0.5) and
  // out.d is (-0.25, 0, 0, 0), a translation of -1.
  const Quat d = Hamilton(Hamilton(out.r, q.d), out.r);
  for (size_t i = 0; i < 4; ++i) out.d[i] = -d[i];
  return Store(self, out);
}
double DualQuaternionMethods::length(Self self) { return std::sqrt(F(lengthSq(self))); }
// Sums all eight components, so a unit dual quaternion can exceed 1: a translation of (2, 0, 0)
// without rotation has d = (1, 0, 0, 0) and gives 2.
double DualQuaternionMethods::lengthSq(Self self) {
  const auto& c = Rec(self).c;
  float sum = c[0] * c[0];
  for (size_t i = 1; i < 8; ++i) sum = sum + c[i] * c[i];
  return sum;
}
QXObjectBase* DualQuaternionMethods::log(Self self) {
  const Dual unit = Normalized(Load(Rec(self)));
  const Vec3f t = TranslationOf(unit);
  return Store(self, {QuatLogOfUnit(unit.r), {0.5f * t[0], 0.5f * t[1], 0.5f * t[2], 0.0f}});
}
QXObjectBase* DualQuaternionMethods::multiply(Self self, QXObjectBase* rhs) {
  const Dual a = Load(Rec(self));
  const Dual b = Load(ArgDual(rhs, "rhs"));
  Dual out;
  out.r = Hamilton(a.r, b.r);
  // The product of the two dual parts vanishes because the dual unit squares to zero. The result
  // applies rhs first and then the receiver, and is not renormalised, so rounding builds up over
  // long chains.
  const Quat left = Hamilton(a.d, b.r), right = Hamilton(a.r, b.d);
  for (size_t i = 0; i < 4; ++i) out.d[i] = left[i] + right[i];
  return Store(self, out);
}
QXObjectBase* DualQuaternionMethods::normalize(Self self) { return Store(self, Normalized(Load(Rec(self)))); }
QXObjectBase* DualQuaternionMethods::normalizeSafe(Self self, std::optional<double> epsilon) {
  const Dual q = Load(Rec(self));
  return Store(self, Normalized(q, epsilon ? F(*epsilon) : kNearZero));
}
// Scales the rotation's logarithm and the translation separately: a 90 degree turn with
// translation (4, 0, 0) raised to 0.5 gives 45 degrees and (2, 0, 0).
QXObjectBase* DualQuaternionMethods::pow(Self self, double power) {
  const Dual unit = Normalized(Load(Rec(self)));
  const float k = F(power);
  const Quat l = QuatLogOfUnit(unit.r);
  const Quat rotation = QuatExp({k * l[0], k * l[1], k * l[2], 0.0f * k});
  const Vec3f t = TranslationOf(unit);
  return Store(self, FromTranslationRotation({k * t[0], k * t[1], k * t[2]}, rotation));
}
QXObjectBase* DualQuaternionMethods::multiplyScalar(Self self, double s) {
  ZT3D_DualQuaternion& q = Rec(self);
  const float k = F(s);
  for (float& v : q.c) v *= k;
  return self.object;
}
QXObjectBase* DualQuaternionMethods::sclerp(Self self, QXObjectBase* rhs, double t) {
  const Dual a = Normalized(Load(Rec(self)));
  Dual b = Normalized(Load(ArgDual(rhs, "rhs")));
  // q and -q are the same rotation; a negative dot means the blend would go the long way round, so
  // b is negated.
  if (QuatDot(a.r, b.r) < 0.0f) b = Negated(b);
  const float s = F(t);
  const Quat rotation = UnitOrIdentity(SlerpBlend(a.r, b.r, s));
  const Vec3f ta = TranslationOf(a), tb = TranslationOf(b);
  Vec3f blended;
  // The translation is blended linearly and s is not clamped: from 0 to 4, s = 0.25 gives 1 and s
  // = 1.5 gives 6.
  for (size_t i = 0; i < 3; ++i) blended[i] = ta[i] * (1.0f - s) + tb[i] * s;
  return Store(self, FromTranslationRotation(blended, rotation));
}
QXObjectBase* DualQuaternionMethods::toMatrix(Self self) {
  const Dual unit = Normalized(Load(Rec(self)));
  const Vec3f t = TranslationOf(unit);
  std::array<float, 16> m = RotationMatrixOfQuat(unit.r);
  // Elements 12 to 14 are the translation slots, the same ones fromMatrix reads.
  m[12] = t[0], m[13] = t[1], m[14] = t[2];
  return NewMathsObject<ZT3D_Matrix>(m);
}
QXObjectBase* DualQuaternionMethods::decompose(Self self, QXObjectBase* translation, QXObjectBase* rotation) {
  const Dual unit = Normalized(Load(Rec(self)));
  MathsReceiver<ZT3D_Vec3>(translation).c = TranslationOf(unit);
  MathsReceiver<ZT3D_Quaternion>(rotation).c = unit.r;
  return self.object;
}
// Rotation comes first: a quarter turn about z with translation (2, 0, 0) takes (1, 0, 0) to (0,
// 1, 0) and then to (2, 1, 0).
QXObjectBase* DualQuaternionMethods::transformPoint(Self self, QXObjectBase* point) {
  const Dual unit = Normalized(Load(Rec(self)));
  const Vec3f p = MathsArgument<ZT3D_Vec3>(point, "point").c;
  const Vec3f rotated = RotateByQuat(p, unit.r);
  const Vec3f t = TranslationOf(unit);
  return NewMathsObject<ZT3D_Vec3>({rotated[0] + t[0], rotated[1] + t[1], rotated[2] + t[2]});
}
QXObjectBase* DualQuaternionMethods::transformVector(Self self, QXObjectBase* vector) {
  const Dual unit = Normalized(Load(Rec(self)));
  const Vec3f v = MathsArgument<ZT3D_Vec3>(vector, "vector").c;
  return NewMathsObject<ZT3D_Vec3>(RotateByQuat(v, unit.r));
}

QXObjectBase* DualQuaternionStatics::identity() {
  return NewMathsObject<ZT3D_DualQuaternion>(Flatten(kIdentityDual));
}
// The parts are normalised, so getReal and getDual may return other numbers than were passed; a
// near-zero real part discards the dual part and gives the identity.
QXObjectBase* DualQuaternionStatics::fromRealDual(QXObjectBase* real, QXObjectBase* dual) {
  const Quat r = MathsArgument<ZT3D_Quaternion>(real, "real").c;
  const Quat d = MathsArgument<ZT3D_Quaternion>(dual, "dual").c;
  return NewMathsObject<ZT3D_DualQuaternion>(Flatten(Normalized({r, d})));
}
QXObjectBase* DualQuaternionStatics::fromTranslationRotation(QXObjectBase* translation, QXObjectBase* rotation) {
  const Vec3f t = MathsArgument<ZT3D_Vec3>(translation, "translation").c;
  const Quat q = MathsArgument<ZT3D_Quaternion>(rotation, "rotation").c;
  return NewMathsObject<ZT3D_DualQuaternion>(Flatten(FromTranslationRotation(t, q)));
}
QXObjectBase* DualQuaternionStatics::fromMatrix(QXObjectBase* matrix) {
  const auto& m = MathsArgument<ZT3D_Matrix>(matrix, "matrix").c;
  const Quat q = UnitOrIdentity(QuatFromRotationColumns(m));
  return NewMathsObject<ZT3D_DualQuaternion>(Flatten(FromTranslationRotation({m[12], m[13], m[14]}, q)));
}

}  // namespace zt
