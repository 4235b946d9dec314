// The shared model of the maths classes: script objects, failures, the random components, array forms and
// the Euler rotation routines.
#include "maths3d/maths_model.h"

#include <cctype>
#include <cmath>
#include <iterator>
#include <string>

#include "core/core.h"
#include "maths3d/maths_world.h"
#include "script/vm.h"

namespace zt {

// Holds the state and helpers the maths bodies share. One per-runtime world keeps the prototype
// table, indexed by MathsClass, and the random generator's state; a new native's script object
// takes its prototype from that table, so registration has to fill a slot before objects of that
// class are made. The raise helpers build the error texts, the array helpers move components
// between natives and script arrays, and the Euler routines normalise an order text and turn three
// angles into a unit quaternion.
Maths3DWorld& GetMaths3DWorld() { return GetWorld<Maths3DWorld>(); }
void MakeMaths3DWorld() { GetMaths3DWorld(); }

void SetMathsPrototype(MathsClass maths_class, QXObjectBase* prototype) {
  GetMaths3DWorld().prototypes[static_cast<size_t>(maths_class)] = prototype;
}

QXObjectBase* NewMathsScriptObject(MathsClass maths_class) {
  return NewObjectWithPrototype(GetMaths3DWorld().prototypes[static_cast<size_t>(maths_class)]);
}

template <>
QXObjectBase* NewMathsObject<ZT3D_Euler>(const ZT3D_Euler::Components& components, std::string_view order) {
  auto* native = new ZT3D_Euler;
  native->c = components;
  native->order = NormalizeEulerOrder(order);
  return native->GetScriptObject();
}

void RaiseMathsTypeError(std::string_view text) { RaiseScriptError(ErrorKind::TypeError, text); }

void RaiseMathsArgumentError(std::string_view argument, std::string_view articled_class) {
  std::string text(argument);
  text += " is not ";
  text += articled_class;
  text += '!';
  RaiseScriptError(ErrorKind::TypeError, text);
}

void RaiseMathsRangeError(std::string_view prefix, std::string_view suffix) {
  std::string text(prefix);
  text += suffix;
  RaiseScriptError(ErrorKind::RangeError, text);
}

// Advances the shared state and returns bits 16 to 30 of it. From state 1 the next state is
// 1103527590, which gives 16838. The state is unsigned, so overflow simply wraps.
uint32_t MathsRandom15() {
  uint64_t& next = GetMaths3DWorld().random_next;
  next = next * 1103515245u + 12345u;
  return static_cast<uint32_t>((next / 65536) % 32768);
}

void ReadArrayFloats(QXArray* source, uint64_t first, float* out, size_t count) {
  if (!source) RaiseMathsRangeError(kSourceArrayNull);
  float read[16];
  ZT_ASSERT(count <= std::size(read));
  // The test comes before the decrement, so the index runs from count - 1 down to 0 and a zero
  // count reads nothing.
  for (size_t i = count; i-- > 0;) read[i] = ValueToFloat(source->GetElement(first + i));
  for (size_t i = 0; i < count; ++i) out[i] = read[i];
}

ztval FloatsToArray(const float* values, size_t count, std::optional<QXArray*> target, std::optional<int32_t> offset) {
  // A left-out target and a null one are treated alike: both get a new array, and the offset is
  // then ignored.
  if (!target || !*target) {
    double widened[16];
    ZT_ASSERT(count <= std::size(widened));
    for (size_t i = 0; i < count; ++i) widened[i] = values[i];
    return NewZTLArrayFromDoubles(std::span<const double>(widened, count))->ToValue();
  }
  QXArray* array = *target;
  const uint64_t first = ArrayOffset(offset);
  // With three components and offset 2, elements 2, 3 and 4 are written; the others keep their
  // values.
  for (size_t i = 0; i < count; ++i) array->SetElementGrow(first + i, MakeRealValue(values[i]));
  return array->ToValue();
}

// ---- Euler rotations

std::string NormalizeEulerOrder(std::string_view order) {
  static constexpr std::string_view kOrders[] = {"XYZ", "YXZ", "ZXY", "ZYX", "YZX", "XZY"};
  if (order.size() != 3) return "XYZ";
  std::string upper(order);
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (std::string_view valid : kOrders) {
    if (upper == valid) return upper;
  }
  return "XYZ";
}

namespace {

using Quat = std::array<float, 4>;  // x, y, z, w

// The Hamilton product p times q, with w last. It does not commute: as rotations, q acts first and
// then p.
Quat Hamilton(const Quat& p, const Quat& q) {
  return {p[3] * q[0] + p[0] * q[3] + p[1] * q[2] - p[2] * q[1],
          p[3] * q[1] - p[0] * q[2] + p[1] * q[3] + p[2] * q[0],
          p[3] * q[2] + p[0] * q[1] - p[1] * q[0] + p[2] * q[3],
          p[3] * q[3] - p[0] * q[0] - p[1] * q[1] - p[2] * q[2]};
}

}  // namespace

std::array<float, 4> EulerToQuaternion(float x, float y, float z, std::string_view order) {
  const float hx = x * 0.5f, hy = y * 0.5f, hz = z * 0.5f;
  const float sx = std::sin(hx), sy = std::sin(hy), sz = std::sin(hz);
  // The zeros are products with the sines, so a non-finite angle spreads NaN to every component.
  const Quat axes[3] = {{sx, sx * 0.0f, sx * 0.0f, std::cos(hx)},
                        {sy * 0.0f, sy, sy * 0.0f, std::cos(hy)},
                        {sz * 0.0f, sz * 0.0f, sz, std::cos(hz)}};
  const std::string normal = NormalizeEulerOrder(order);
  // Normalised text has only the letters X, Y and Z, so each index is 0 to 2; "ZXY" picks axes 2,
  // 0 and 1.
  const Quat& a = axes[normal[0] - 'X'];
  const Quat& b = axes[normal[1] - 'X'];
  const Quat& c = axes[normal[2] - 'X'];
  // The last letter's rotation therefore acts on a vector first.
  Quat q = Hamilton(Hamilton(a, b), c);
  const float s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  const float root = std::sqrt(s);
  // A length near zero gives the identity instead of dividing by it. NaN fails both tests and
  // carries on into the result.
  if (s == 0.0f || root <= kNearZero) return {0.0f, 0.0f, 0.0f, 1.0f};
  const float inverse = 1.0f / root;
  for (float& v : q) v *= inverse;
  return q;
}

}  // namespace zt
