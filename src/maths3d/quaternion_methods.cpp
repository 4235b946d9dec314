// The Quaternion bodies and statics, and the quaternion routines the dual quaternion shares. Arguments enter
// the arithmetic rounded to float once; sums are taken left to right as the formulas are written.
#include "maths3d/quaternion_methods.h"

#include <cmath>

#include "core/arrays.h"
#include "core/gc_heap.h"
#include "maths3d/maths_model.h"
#include "maths3d/quaternion_math.h"

namespace zt {

// ---- Shared routines

Quat Hamilton(const Quat& p, const Quat& q) {
  const float px = p[0], py = p[1], pz = p[2], pw = p[3];
  const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
  // The result is a new value, so multiply and premultiply can assign it over one of their own
  // operands. The order matters: for p = (1, 0, 0, 0) and q = (0, 1, 0, 0) z is 1, and with the
  // two swapped it is -1.
  return {pw * qx + px * qw + py * qz - pz * qy, pw * qy + py * qw + pz * qx - px * qz,
          pw * qz + pz * qw + px * qy - py * qx, pw * qw - px * qx - py * qy - pz * qz};
}

Quat Conjugate(const Quat& q) { return {-q[0], -q[1], -q[2], q[3]}; }

float QuatDot(const Quat& a, const Quat& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
float QuatLengthSq(const Quat& q) { return QuatDot(q, q); }

Quat NormalizeQuat(const Quat& q) {
  const float length_sq = QuatLengthSq(q);
  const float length = std::sqrt(length_sq);
  // The test comes before the division because 1 / 0 would turn a zero quaternion into NaN
  // components.
  if (length_sq == 0.0f || NearZero(length)) return kIdentityQuat;
  // For (0, 0, 3, 4) the length is 5 and r is 0.2, which gives (0, 0, 0.6, 0.8).
  const float r = 1.0f / length;
  return {q[0] * r, q[1] * r, q[2] * r, q[3] * r};
}

Quat SlerpBlend(const Quat& a, Quat b, float t) {
  float d = QuatDot(a, b);
  // q and -q are the same rotation, so negating b when the dot is negative makes the blend take
  // the shorter way round. b is a by-value parameter, so the caller's quaternion keeps its sign.
  if (d < 0.0f) {
    for (float& v : b) v = -v;
    d = -d;
  }
  Quat out;
  // d is not negative here, so theta lies between 0 and a quarter turn. The bound keeps sin_theta
  // away from 0 and keeps a d rounded above 1 out of acos; a NaN d takes the linear branch.
  if (d <= kSlerpLinearCosine) {
    const float theta = std::acos(d);
    const float sin_theta = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta), wb = std::sin(t * theta);
    // The two weights are sin((1 - t) theta) and sin(t theta) over sin(theta). With d = 0.5 theta
    // is 60 degrees, and t = 0.5 gives both a weight of 0.5 / 0.866 = 0.577.
    for (size_t i = 0; i < 4; ++i) out[i] = (a[i] * wa + b[i] * wb) / sin_theta;
  } else {
    for (size_t i = 0; i < 4; ++i) out[i] = a[i] * (1.0f - t) + b[i] * t;
  }
  return out;
}

// The inputs are not normalised here. The dot is the cosine of an angle only for unit quaternions,
// so the bodies below normalise both before they call this.
Quat Slerp(const Quat& a, const Quat& b, float t) { return NormalizeQuat(SlerpBlend(a, b, t)); }

Vec3f RotateByQuat(const Vec3f& p, const Quat& q) {
  const float vx = q[0], vy = q[1], vz = q[2], w = q[3];
  // Two cross products do the work of a matrix. For a quarter turn about Z, q = (0, 0, 0.7071,
  // 0.7071), and p = (1, 0, 0), u is (0, 0.7071, 0) and the result is (0, 1, 0).
  const Vec3f u{vy * p[2] - vz * p[1], vz * p[0] - vx * p[2], vx * p[1] - vy * p[0]};
  return {p[0] + 2.0f * (w * u[0] + vy * u[2] - vz * u[1]), p[1] + 2.0f * (w * u[1] + vz * u[0] - vx * u[2]),
          p[2] + 2.0f * (w * u[2] + vx * u[1] - vy * u[0])};
}

Quat QuatExp(const Quat& q) {
  const float theta = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  const float e = std::exp(q[3]);
  // With no vector part there is no direction to divide by theta, and only the scalar factor e
  // remains. The negated comparison sends a NaN theta here as well.
  if (!(theta > kNearZero)) return {0.0f, 0.0f, 0.0f, e};
  const float s = std::sin(theta);
  return {e * (q[0] / theta) * s, e * (q[1] / theta) * s, e * (q[2] / theta) * s, e * std::cos(theta)};
}

Quat QuatLogOfUnit(Quat q) {
  const float length_sq = QuatLengthSq(q);
  // A zero quaternion skips the division and leaves through the near-zero test on theta below.
  if (length_sq != 0.0f) {
    const float r = 1.0f / std::sqrt(length_sq);
    for (float& v : q) v *= r;
  }
  // Rounding can leave w just outside [-1, 1], where acos gives NaN.
  const float w = q[3] < -1.0f ? -1.0f : (q[3] > 1.0f ? 1.0f : q[3]);
  const float theta = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  // Without a vector part there is no axis to scale, so the result is all zeros for w = -1 as well
  // as for w = 1.
  if (NearZero(theta)) return {0.0f, 0.0f, 0.0f, 0.0f};
  const float angle = std::acos(w);
  // The vector part ends up with the length of the half angle: a quarter turn about X, (0.7071, 0,
  // 0, 0.7071), gives (0.7854, 0, 0, 0).
  return {angle * q[0] / theta, angle * q[1] / theta, angle * q[2] / theta, 0.0f};
}

Quat QuatFromRotationColumns(const std::array<float, 16>& m) {
  const float r00 = m[0], r10 = m[1], r20 = m[2];
  const float r01 = m[4], r11 = m[5], r21 = m[6];
  const float r02 = m[8], r12 = m[9], r22 = m[10];
  // For a rotation matrix each entry is 4c² - 1, with c the component w, x, y or z in that order.
  // The four squares add up to 1, so the largest component is at least 0.5 in size, and choosing
  // it keeps the division by b away from 0.
  const float candidates[4] = {r00 + r11 + r22, r00 - r11 - r22, r11 - r00 - r22, r22 - r00 - r11};
  // Strict comparisons: on a tie the earlier of W, X, Y, Z stays.
  size_t biggest = 0;
  for (size_t i = 1; i < 4; ++i) {
    if (candidates[i] > candidates[biggest]) biggest = i;
  }
  // A quarter turn about Z has r10 = 1, r01 = -1 and r22 = 1, so the candidates are 1, -1, -1, 1
  // and the tie stays with W. Then b = 0.7071, k = 0.3536 and z = 2 * 0.3536 = 0.7071.
  const float b = std::sqrt(candidates[biggest] + 1.0f) * 0.5f;
  const float k = 0.25f / b;
  // Sums and differences of mirrored elements are four times a product of two components, for
  // example r21 - r12 = 4wx and r10 + r01 = 4xy. Multiplying by k = 1 / (4b) leaves the other
  // component.
  switch (biggest) {
    case 0: return {(r21 - r12) * k, (r02 - r20) * k, (r10 - r01) * k, b};
    case 1: return {b, (r10 + r01) * k, (r02 + r20) * k, (r21 - r12) * k};
    case 2: return {(r10 + r01) * k, b, (r21 + r12) * k, (r02 - r20) * k};
    default: return {(r02 + r20) * k, (r21 + r12) * k, b, (r10 - r01) * k};
  }
}

std::array<float, 16> RotationMatrixOfQuat(const Quat& q) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // Each line of the initialiser is one column, not a row. The diagonal formulas hold for unit
  // quaternions, which is why toMatrix normalises first.
  return {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f,
          2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f,
          2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f,
          0.0f, 0.0f, 0.0f, 1.0f};
}

namespace {

float Length3(const Vec3f& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
Vec3f Cross(const Vec3f& a, const Vec3f& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// v / |v| when |v| is above the near-zero threshold, else zero.
Vec3f GuardedDirection(const Vec3f& v) {
  const float length = Length3(v);
  // Written as a negated comparison so that a NaN length also gives the zero vector.
  if (!(length > kNearZero)) return {0.0f, 0.0f, 0.0f};
  return {v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace

Quat QuatFromAxisAngle(const Vec3f& axis, float angle) {
  const float length = Length3(axis);
  if (NearZero(length)) return kIdentityQuat;
  const float h = angle * 0.5f;
  const float s = std::sin(h);
  // The axis need not be unit length, since it is divided by its length here. Axis (0, 0, 2) with
  // a half turn gives (0, 0, 1) and a w of about 0.
  return {axis[0] / length * s, axis[1] / length * s, axis[2] / length * s, std::cos(h)};
}

Quat QuatFromTo(const Vec3f& from, const Vec3f& to) {
  const Vec3f a = GuardedDirection(from), b = GuardedDirection(to);
  // GuardedDirection has turned a direction that is too short into zero, so this catches it and
  // answers with no rotation.
  if (NearZero(Length3(a)) || NearZero(Length3(b))) return kIdentityQuat;
  float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  // Rounding can push the dot of two unit vectors past -1, and 1 + d would then be negative under
  // the square root below.
  d = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
  const float one_plus_d = 1.0f + d;
  const Vec3f c = Cross(a, b);
  // Opposite directions (1 + d rounding to 0, or a × b vanishing while d is negative, as it does for b = -a
  // when the dot product rounds to just above -1): the formula below would give NaN or the identity. Every
  // axis perpendicular to a works; take a × +X, or a × +Y when a lies on X.
  if (one_plus_d == 0.0f || (d < 0.0f && NearZero(Length3(c)))) {
    Vec3f axis = GuardedDirection(Cross(a, {1.0f, 0.0f, 0.0f}));
    if (NearZero(Length3(axis))) axis = GuardedDirection(Cross(a, {0.0f, 1.0f, 0.0f}));
    // A w of 0 is the cosine of a quarter turn, the half angle of a half turn about the axis.
    return NormalizeQuat({axis[0], axis[1], axis[2], 0.0f});
  }
  // s is twice the cosine of the half angle, so c / s has the sine of the half angle as its length
  // and s / 2 is w. From +X to +Y d is 0, s is 1.4142 and c is (0, 0, 1), giving (0, 0, 0.7071,
  // 0.7071).
  const float s = std::sqrt(2.0f * one_plus_d);
  const float r = 1.0f / s;
  return NormalizeQuat({c[0] * r, c[1] * r, c[2] * r, s * 0.5f});
}

// ---- Bodies

namespace {

float F(double v) { return static_cast<float>(v); }

// The reference is to the components in the receiver's own record, so writing through it changes
// the script object. Some bodies call this and drop the result, which places the receiver's lookup
// ahead of the calculation.
ZT3D_Quaternion& Rec(Self self) { return MathsReceiver<ZT3D_Quaternion>(self.object); }
const Quat& ArgQuat(QXObjectBase* object, std::string_view name) {
  return MathsArgument<ZT3D_Quaternion>(object, name).c;
}
const Vec3f& ArgVec3(QXObjectBase* object, std::string_view name) { return MathsArgument<ZT3D_Vec3>(object, name).c; }

// The new value is complete before this runs, so a body that fails while reading its arguments
// leaves the receiver as it was.
QXObjectBase* Store(Self self, const Quat& q) {
  Rec(self).c = q;
  return self.object;
}

// Four elements from `first` on, read z, y, x, w (so a short array fails on the first read).
Quat ReadQuat(QXArray* source, uint64_t first) {
  if (!source) RaiseMathsRangeError(kSourceArrayNull);
  Quat q;
  // The index is added in 64 bits, so an offset near the int32 maximum cannot wrap. With first = 4
  // the elements read are 6, 5, 4 and 7.
  for (uint64_t i : {2u, 1u, 0u, 3u}) q[i] = ValueToFloat(source->GetElement(first + i));
  return q;
}

// NaN fails both comparisons and passes through unchanged.
float Clamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

// The rotation axis of the unit quaternion q: (1, 0, 0) when its angle is near 0.
Vec3f AxisOf(const Quat& q) {
  // For a unit quaternion 1 - w² is the squared sine of the half angle, which is the length of the
  // vector part. Rounding of w can make it slightly negative, hence the floor at 0 before the
  // square root.
  float one_minus = 1.0f - q[3] * q[3];
  if (one_minus <= 0.0f) one_minus = 0.0f;
  const float s = std::sqrt(one_minus);
  // A NaN also ends up with the +X axis, because the comparison is negated.
  if (!(s > kNearZero)) return {1.0f, 0.0f, 0.0f};
  return {q[0] / s, q[1] / s, q[2] / s};
}
// The sign of w counts here, so the range is 0 to a full turn: w = 0.7071 gives 1.5708, while w =
// -0.7071 gives 4.7124. AngleBetween drops the sign and stays within a half turn.
float AngleOf(const Quat& q) { return 2.0f * std::acos(Clamp1(q[3])); }
// 2 acos(min(|d|, 1)) for the dot product d of two unit quaternions; a NaN dot stays NaN.
float AngleBetween(float d) {
  const float magnitude = std::fabs(d);
  return 2.0f * std::acos(magnitude > 1.0f ? 1.0f : magnitude);
}

}  // namespace

QXObjectBase* QuaternionMethods::construct(std::optional<double> x, std::optional<double> y, std::optional<double> z,
                                           std::optional<double> w) {
  return NewMathsObject<ZT3D_Quaternion>(
      {x ? F(*x) : 0.0f, y ? F(*y) : 0.0f, z ? F(*z) : 0.0f, w ? F(*w) : 1.0f});
}

double QuaternionMethods::getX(Self self) { return Rec(self).c[0]; }
double QuaternionMethods::getY(Self self) { return Rec(self).c[1]; }
double QuaternionMethods::getZ(Self self) { return Rec(self).c[2]; }
double QuaternionMethods::getW(Self self) { return Rec(self).c[3]; }
void QuaternionMethods::setX(Self self, double value) { Rec(self).c[0] = F(value); }
void QuaternionMethods::setY(Self self, double value) { Rec(self).c[1] = F(value); }
void QuaternionMethods::setZ(Self self, double value) { Rec(self).c[2] = F(value); }
void QuaternionMethods::setW(Self self, double value) { Rec(self).c[3] = F(value); }
QXObjectBase* QuaternionMethods::set(Self self, double x, double y, double z, double w) {
  return Store(self, {F(x), F(y), F(z), F(w)});
}

QXObjectBase* QuaternionMethods::fromArray(Self self, QXArray* source, std::optional<int32_t> offset) {
  const Quat read = ReadQuat(source, ArrayOffset(offset));
  return Store(self, NormalizeQuat(read));
}
QXObjectBase* QuaternionMethods::fromBufferAttribute(Self self, QXArray* source, int32_t index,
                                                     std::optional<int32_t> stride) {
  // The first index is worked out as an argument of ReadQuat, so BufferAttributeFirst sees the
  // source before ReadQuat's null check does.
  const Quat read = ReadQuat(source, BufferAttributeFirst<ZT3D_Quaternion>(source, index, stride));
  return Store(self, read);
}
ztval QuaternionMethods::toArray(Self self, std::optional<QXArray*> target, std::optional<int32_t> offset) {
  // A copy, so the pointer handed to FloatsToArray does not point into the script object while the
  // array is being written.
  const Quat q = Rec(self).c;
  return FloatsToArray(q.data(), 4, target, offset);
}
ztval QuaternionMethods::toJSON(Self self) {
  const Quat q = Rec(self).c;
  return FloatsToArray(q.data(), 4, std::nullopt, std::nullopt);
}

QXObjectBase* QuaternionMethods::identity(Self self) { return Store(self, kIdentityQuat); }
QXObjectBase* QuaternionMethods::setFromEuler(Self self, QXObjectBase* euler) {
  const ZT3D_Euler& e = MathsArgument<ZT3D_Euler>(euler, "euler");
  // The order stored in the Euler record decides how the three angles combine, unlike the static
  // fromEuler, whose order is fixed.
  const Quat q = EulerToQuaternion(e.c[0], e.c[1], e.c[2], e.order);
  return Store(self, q);
}
QXObjectBase* QuaternionMethods::setFromAxisAngle(Self self, QXObjectBase* axis, double angleRadians) {
  const Vec3f a = ArgVec3(axis, "axis");
  // The axis is looked up first and the receiver second, so with both wrong the axis is the one
  // that fails. setFromUnitVectors, multiplyQuaternions and slerpQuaternions keep the same order.
  Rec(self);
  return Store(self, QuatFromAxisAngle(a, F(angleRadians)));
}
QXObjectBase* QuaternionMethods::setFromRotationMatrix(Self self, QXObjectBase* matrix) {
  const auto& m = MathsArgument<ZT3D_Matrix>(matrix, "matrix").c;
  // A matrix that carries scale gives a quaternion that is not unit. A uniform scale of 2 without
  // rotation gives w = sqrt(7) / 2 = 1.3229, which normalising brings back to 1.
  const Quat q = NormalizeQuat(QuatFromRotationColumns(m));
  return Store(self, q);
}
QXObjectBase* QuaternionMethods::setFromUnitVectors(Self self, QXObjectBase* fromDir, QXObjectBase* toDir) {
  const Vec3f from = ArgVec3(fromDir, "fromDir");
  const Vec3f to = ArgVec3(toDir, "toDir");
  Rec(self);
  return Store(self, QuatFromTo(from, to));
}
QXObjectBase* QuaternionMethods::clone(Self self) { return NewMathsObject<ZT3D_Quaternion>(Rec(self).c); }
QXObjectBase* QuaternionMethods::copy(Self self, QXObjectBase* src) {
  const Quat q = ArgQuat(src, "src");
  return Store(self, q);
}

QXObjectBase* QuaternionMethods::add(Self self, QXObjectBase* rhs) {
  Quat& q = Rec(self).c;
  const Quat r = ArgQuat(rhs, "rhs");
  // The sum is not normalised: adding a unit quaternion to itself leaves a length of 2.
  for (size_t i = 0; i < 4; ++i) q[i] = q[i] + r[i];
  return self.object;
}
QXObjectBase* QuaternionMethods::conjugate(Self self) {
  Quat& q = Rec(self).c;
  q = Conjugate(q);
  return self.object;
}
QXObjectBase* QuaternionMethods::invert(Self self) { return conjugate(self); }
QXObjectBase* QuaternionMethods::normalize(Self self) {
  Quat& q = Rec(self).c;
  q = NormalizeQuat(q);
  return self.object;
}
QXObjectBase* QuaternionMethods::normalizeSafe(Self self, std::optional<double> epsilon) {
  Quat& q = Rec(self).c;
  const float threshold = epsilon ? F(*epsilon) : kNearZero;
  const float length_sq = QuatLengthSq(q);
  const float length = std::sqrt(length_sq);
  // The second test matters when epsilon is negative: a zero length would pass the first one and
  // then be divided by. A NaN length fails the first test and gives the identity.
  if (length > threshold && length_sq != 0.0f) {
    const float r = 1.0f / length;
    for (float& v : q) v *= r;
  } else {
    q = kIdentityQuat;
  }
  return self.object;
}
QXObjectBase* QuaternionMethods::multiply(Self self, QXObjectBase* rhs) {
  Quat& q = Rec(self).c;
  // A wrong argument gets the receiver's text.
  const Quat r = MathsReceiver<ZT3D_Quaternion>(rhs).c;
  // The receiver is the left factor, so the result turns by r first and by the old receiver after
  // it; premultiply puts the argument on the left instead.
  q = Hamilton(q, r);
  return self.object;
}
QXObjectBase* QuaternionMethods::premultiply(Self self, QXObjectBase* lhs) {
  Quat& q = Rec(self).c;
  const Quat l = ArgQuat(lhs, "lhs");
  q = Hamilton(l, q);
  return self.object;
}
QXObjectBase* QuaternionMethods::multiplyQuaternions(Self self, QXObjectBase* a, QXObjectBase* b) {
  const Quat qa = ArgQuat(a, "a");
  const Quat qb = ArgQuat(b, "b");
  Rec(self);
  return Store(self, Hamilton(qa, qb));
}
QXObjectBase* QuaternionMethods::multiplyScalar(Self self, double s) {
  Quat& q = Rec(self).c;
  const float k = F(s);
  for (float& v : q) v *= k;
  return self.object;
}
QXObjectBase* QuaternionMethods::exp(Self self) {
  Quat& q = Rec(self).c;
  q = QuatExp(q);
  return self.object;
}
QXObjectBase* QuaternionMethods::log(Self self) {
  Quat& q = Rec(self).c;
  // Normalising first discards the length, so exp applied to the result gives back the unit
  // quaternion, not the original scale. A zero quaternion becomes the identity, whose logarithm is
  // all zeros.
  q = QuatLogOfUnit(NormalizeQuat(q));
  return self.object;
}

double QuaternionMethods::angleTo(Self self, QXObjectBase* rhs) {
  const Quat a = NormalizeQuat(Rec(self).c);
  const Quat b = NormalizeQuat(ArgQuat(rhs, "rhs"));
  // Both sides are unit by now, so the angle lies between 0 and a half turn, and q and -q are 0
  // apart.
  return AngleBetween(QuatDot(a, b));
}
double QuaternionMethods::dot(Self self, QXObjectBase* rhs) {
  const Quat& a = Rec(self).c;
  return QuatDot(a, ArgQuat(rhs, "rhs"));
}
bool QuaternionMethods::equals(Self self, QXObjectBase* rhs) {
  const Quat& a = Rec(self).c;
  const Quat& b = ArgQuat(rhs, "rhs");
  // An exact comparison of components: q and -q are unequal although they rotate alike, and a NaN
  // component makes a quaternion unequal to itself.
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}
bool QuaternionMethods::equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon) {
  const Quat& a = Rec(self).c;
  const Quat& b = ArgQuat(rhs, "rhs");
  const float e = epsilon ? F(*epsilon) : 1e-6f;
  for (size_t i = 0; i < 4; ++i) {
    // The negated form rejects a NaN difference. Two equal infinities also fail here, since their
    // difference is NaN, while equals accepts them.
    if (!(e >= std::fabs(a[i] - b[i]))) return false;
  }
  return true;
}
double QuaternionMethods::getAngle(Self self) { return AngleOf(NormalizeQuat(Rec(self).c)); }
QXObjectBase* QuaternionMethods::getAxis(Self self) {
  return NewMathsObject<ZT3D_Vec3>(AxisOf(NormalizeQuat(Rec(self).c)));
}
double QuaternionMethods::length(Self self) { return std::sqrt(QuatLengthSq(Rec(self).c)); }
double QuaternionMethods::lengthSq(Self self) { return QuatLengthSq(Rec(self).c); }

namespace {

Quat Lerp(const Quat& a, const Quat& rhs, float t) {
  Quat b = rhs;
  // The sign flip works on the copy b and takes the shorter way round, as in SlerpBlend.
  if (QuatDot(a, rhs) < 0.0f) {
    for (float& v : b) v = -v;
  }
  Quat out;
  // The result is shorter than unit length between two different rotations. From the identity to
  // (0, 0, 1, 0) at t = 0.5 it is (0, 0, 0.5, 0.5), with length 0.7071; lerp stores that as it is
  // and nlerp scales it back to 1.
  for (size_t i = 0; i < 4; ++i) out[i] = b[i] * t + (1.0f - t) * a[i];
  return out;
}

}  // namespace

QXObjectBase* QuaternionMethods::lerp(Self self, QXObjectBase* rhs, double t) {
  Quat& q = Rec(self).c;
  q = Lerp(q, ArgQuat(rhs, "rhs"), F(t));
  return self.object;
}
QXObjectBase* QuaternionMethods::nlerp(Self self, QXObjectBase* rhs, double t) {
  Quat& q = Rec(self).c;
  q = NormalizeQuat(Lerp(q, ArgQuat(rhs, "rhs"), F(t)));
  return self.object;
}
QXObjectBase* QuaternionMethods::slerp(Self self, QXObjectBase* rhs, double t) {
  Quat& q = Rec(self).c;
  // t is not clamped, so values outside 0 to 1 carry on past either end. At t = 0 the receiver
  // still changes if it was not unit, because its normalised form is stored.
  q = Slerp(NormalizeQuat(q), NormalizeQuat(ArgQuat(rhs, "rhs")), F(t));
  return self.object;
}
QXObjectBase* QuaternionMethods::slerpQuaternions(Self self, QXObjectBase* a, QXObjectBase* b, double t) {
  const Quat qa = NormalizeQuat(ArgQuat(a, "a"));
  const Quat qb = NormalizeQuat(ArgQuat(b, "b"));
  Rec(self);
  return Store(self, Slerp(qa, qb, F(t)));
}
QXObjectBase* QuaternionMethods::rotateTowards(Self self, QXObjectBase* rhs, double maxRadiansDelta) {
  Quat& q = Rec(self).c;
  const Quat a = NormalizeQuat(q);
  Quat b = NormalizeQuat(ArgQuat(rhs, "rhs"));
  float d = QuatDot(a, b);
  // With b on the near side, the stored result has the sign nearest to the receiver even when the
  // step reaches b and Slerp is not called.
  if (d < 0.0f) {
    for (float& v : b) v = -v;
    d = -d;
  }
  const float angle = AngleBetween(d);
  // A negative or NaN limit becomes 0, which leaves the normalised receiver unless the two are
  // already nearly equal.
  const float step = maxRadiansDelta > 0.0 ? F(maxRadiansDelta) : 0.0f;
  // The step is turned into a fraction of the angle: 0.5236 of 1.5708 gives t = 1/3. A step that
  // covers the whole angle stores b itself, so it cannot overshoot, and the near-zero test keeps
  // the division away from 0.
  q = step < angle && angle > kNearZero ? Slerp(a, b, step / angle) : b;
  return self.object;
}
QXObjectBase* QuaternionMethods::rotate(Self self, QXObjectBase* vector) {
  const Quat q = NormalizeQuat(Rec(self).c);
  return NewMathsObject<ZT3D_Vec3>(RotateByQuat(ArgVec3(vector, "vector"), q));
}
QXObjectBase* QuaternionMethods::random(Self self) {
  // Each draw has its own statement, which fixes the order in which the random numbers are used.
  const float u = MathsRandomUnit();
  const float alpha = MathsRandomUnit() * 6.2831855f;
  const float beta = MathsRandomUnit() * 6.2831855f;
  const float one_minus_u = 1.0f - u;
  // p² + q² = (1 - u) + u = 1, so the result is unit length without normalising: u = 0.36 gives p
  // = 0.8 and q = 0.6. The floors at 0 keep a value outside the range from reaching the square
  // roots as a negative.
  const float p = std::sqrt(one_minus_u > 0.0f ? one_minus_u : 0.0f);
  const float q = std::sqrt(u > 0.0f ? u : 0.0f);
  Rec(self);
  return Store(self, {p * std::cos(alpha), q * std::sin(beta), q * std::cos(beta), p * std::sin(alpha)});
}

ztval QuaternionMethods::toAxisAngle(Self self) {
  const Quat q = NormalizeQuat(Rec(self).c);
  const float angle = AngleOf(q);
  ZTLArray* pair = NewZTLArray(2);
  const ztval result = pair->ToValue();
  // Creating the axis vector allocates, and the pair has to stay rooted until then so that a
  // collection cannot free it.
  ScopedValueRoot keep(result);
  pair->SetElement(0, MakeObjectValue(NewMathsObject<ZT3D_Vec3>(AxisOf(q))));
  pair->SetElement(1, MakeRealValue(angle));
  return result;
}
QXObjectBase* QuaternionMethods::toEuler(Self self) {
  const auto [x, y, z, w] = NormalizeQuat(Rec(self).c);
  constexpr float kDelta = 1.1920929e-7f;
  // The angles are those of a turn about X, then Y, then Z, read from elements of the rotation
  // matrix.
  const float pitch_a = w * w - x * x - y * y + z * z, pitch_b = 2.0f * (y * z + x * w);
  // At a yaw of a quarter turn both arguments shrink to rounding residue and atan2 would return an
  // arbitrary angle. X and Z then turn about the same line, so pitch takes the whole turn and roll
  // is set to 0.
  const float pitch = std::fabs(pitch_a) <= kDelta && std::fabs(pitch_b) <= kDelta ? 2.0f * std::atan2(x, w)
                                                                                     : std::atan2(pitch_b, pitch_a);
  // Rounding can carry the sine just past 1 at that same yaw, and asin would give NaN without the
  // clamp.
  const float yaw = std::asin(Clamp1(-2.0f * (x * z - w * y)));
  const float roll_a = w * w + x * x - y * y - z * z, roll_b = 2.0f * (x * y + z * w);
  const float roll = std::fabs(roll_a) <= kDelta && std::fabs(roll_b) <= kDelta ? 0.0f : std::atan2(roll_b, roll_a);
  return NewMathsObject<ZT3D_Vec3>({pitch, yaw, roll});
}
QXObjectBase* QuaternionMethods::toMatrix(Self self) {
  return NewMathsObject<ZT3D_Matrix>(RotationMatrixOfQuat(NormalizeQuat(Rec(self).c)));
}

// ---- Statics

QXObjectBase* QuaternionStatics::identity() { return NewMathsObject<ZT3D_Quaternion>(kIdentityQuat); }

QXObjectBase* QuaternionStatics::fromEuler(double x, double y, double z) {
  const float hx = F(x) * 0.5f, hy = F(y) * 0.5f, hz = F(z) * 0.5f;
  const float sx = std::sin(hx), sy = std::sin(hy), sz = std::sin(hz);
  // The sine is multiplied by each axis component, zeros included, so a NaN angle reaches all of
  // them.
  const Quat qx{sx * 1.0f, sx * 0.0f, sx * 0.0f, std::cos(hx)};
  const Quat qy{sy * 0.0f, sy * 1.0f, sy * 0.0f, std::cos(hy)};
  const Quat qz{sz * 0.0f, sz * 0.0f, sz * 1.0f, std::cos(hz)};
  // The rightmost factor acts first: Z, then X, then Y. With only z = 1.5708 set, the result is
  // (0, 0, 0.7071, 0.7071).
  return NewMathsObject<ZT3D_Quaternion>(NormalizeQuat(Hamilton(Hamilton(qy, qx), qz)));
}

QXObjectBase* QuaternionStatics::fromAxisAngle(QXObjectBase* axis, double angle) {
  return NewMathsObject<ZT3D_Quaternion>(QuatFromAxisAngle(ArgVec3(axis, "axis"), F(angle)));
}

QXObjectBase* QuaternionStatics::fromLookRotation(QXObjectBase* forward, QXObjectBase* up) {
  const Vec3f fwd = ArgVec3(forward, "forward");
  const Vec3f upward = ArgVec3(up, "up");
  const float forward_length = Length3(fwd);
  if (NearZero(forward_length)) return identity();
  const Vec3f f{fwd[0] / forward_length, fwd[1] / forward_length, fwd[2] / forward_length};
  const float d = upward[0] * f[0] + upward[1] * f[1] + upward[2] * f[2];
  // Removes the part of up that lies along forward. If up is parallel to forward nothing is left,
  // and the length test below returns the identity.
  const Vec3f perpendicular{upward[0] - d * f[0], upward[1] - d * f[1], upward[2] - d * f[2]};
  const float up_length = Length3(perpendicular);
  if (NearZero(up_length)) return identity();
  const Vec3f u{perpendicular[0] / up_length, perpendicular[1] / up_length, perpendicular[2] / up_length};
  const auto unit = [](const Vec3f& v) {
    const float r = 1.0f / Length3(v);
    return Vec3f{v[0] * r, v[1] * r, v[2] * r};
  };
  const Vec3f right = unit(Cross(u, f));
  // Up is rebuilt from the other two axes, so the three columns are perpendicular to each other
  // even when the input up was tilted.
  const Vec3f up2 = unit(Cross(f, right));
  std::array<float, 16> m{};
  m[0] = right[0], m[1] = right[1], m[2] = right[2];
  m[4] = up2[0], m[5] = up2[1], m[6] = up2[2];
  // Forward is the +Z column, so the rotation turns +Z onto it. Forward +X with up +Y gives right
  // = (0, 0, -1) and the quaternion (0, 0.7071, 0, 0.7071), a quarter turn about Y.
  m[8] = f[0], m[9] = f[1], m[10] = f[2];
  Quat q = QuatFromRotationColumns(m);
  const float length_sq = QuatLengthSq(q);
  if (length_sq == 0.0f) return identity();
  const float r = 1.0f / std::sqrt(length_sq);
  for (float& v : q) v *= r;
  return NewMathsObject<ZT3D_Quaternion>(q);
}

QXObjectBase* QuaternionStatics::fromMatrix(QXObjectBase* matrix) {
  const auto& m = MathsArgument<ZT3D_Matrix>(matrix, "matrix").c;
  return NewMathsObject<ZT3D_Quaternion>(NormalizeQuat(QuatFromRotationColumns(m)));
}

QXObjectBase* QuaternionStatics::fromToRotation(QXObjectBase* fromDir, QXObjectBase* toDir) {
  const Vec3f from = ArgVec3(fromDir, "fromDir");
  const Vec3f to = ArgVec3(toDir, "toDir");
  return NewMathsObject<ZT3D_Quaternion>(QuatFromTo(from, to));
}

namespace {

struct FlatSources {
  Quat a, b;
};

// The flat forms' checks and reads, all before anything is written.
FlatSources ReadFlatSources(QXArray* dst, int32_t dst_offset, QXArray* src0, int32_t src_offset0, QXArray* src1,
                            int32_t src_offset1) {
  // The target and the three offsets are checked before any element is read. A null source is
  // found later, inside ReadQuat, so a null src1 is reported only after src0 has been read.
  if (!dst) RaiseMathsRangeError(kDstArrayNull);
  if (dst_offset < 0) RaiseMathsRangeError("dstOffset", kOffsetNegativeSuffix);
  if (src_offset0 < 0) RaiseMathsRangeError("srcOffset0", kOffsetNegativeSuffix);
  if (src_offset1 < 0) RaiseMathsRangeError("srcOffset1", kOffsetNegativeSuffix);
  FlatSources sources;
  // The cast relies on the checks above: a negative offset would become a huge unsigned index.
  sources.a = ReadQuat(src0, static_cast<uint64_t>(src_offset0));
  sources.b = ReadQuat(src1, static_cast<uint64_t>(src_offset1));
  return sources;
}

ztval WriteFlat(QXArray* dst, int32_t dst_offset, const Quat& q) {
  return FloatsToArray(q.data(), 4, dst, dst_offset);
}

}  // namespace

ztval QuaternionStatics::slerpFlat(QXArray* dst, int32_t dstOffset, QXArray* src0, int32_t srcOffset0, QXArray* src1,
                                   int32_t srcOffset1, double t) {
  const FlatSources s = ReadFlatSources(dst, dstOffset, src0, srcOffset0, src1, srcOffset1);
  return WriteFlat(dst, dstOffset, Slerp(NormalizeQuat(s.a), NormalizeQuat(s.b), F(t)));
}

ztval QuaternionStatics::multiplyQuaternionsFlat(QXArray* dst, int32_t dstOffset, QXArray* src0, int32_t srcOffset0,
                                                 QXArray* src1, int32_t srcOffset1) {
  const FlatSources s = ReadFlatSources(dst, dstOffset, src0, srcOffset0, src1, srcOffset1);
  // Unlike slerpFlat, the inputs are multiplied as read, so the length of the result is the
  // product of their lengths.
  return WriteFlat(dst, dstOffset, Hamilton(s.a, s.b));
}

}  // namespace zt
