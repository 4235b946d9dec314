// The Vec2, Vec3 and Vec4 bodies against vector_oracle.py, a numpy float32 model of their arithmetic: 10,000
// random rows for each member, bit for bit (the model takes sines, cosines and arc cosines from the C library
// as the bodies do; rows it writes with a tolerance are compared within that many ulp of the largest
// component).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/zt_instance.h"
#include "maths3d_test_support.h"

namespace zt::testing {
namespace {

// Replays a text file of precomputed cases against the vector members and counts the differences.
// Each line names a class and a member; the name is looked up in a table of type-erased invokers,
// which turn the parsed arguments into the member's own parameter types and wrap its result in a
// tagged outcome. Receivers and argument objects are made once and overwritten for each line, so a
// line must fill everything it uses before the call. After the last line, totals per member check
// that enough members and rows were covered.
struct Arg {
  QXObjectBase* object = nullptr;
  double number = 0;
};

// The kind says which one of the other fields holds the result. None, the default, means that no
// call was made.
struct Outcome {
  enum Kind { Object, Number, Bool, None } kind = None;
  QXObjectBase* object = nullptr;
  double number = 0;
  bool flag = false;
};

// The parameter type of the body picks the field: objects come from one, all numeric types from
// the other.
template <class T>
T Convert(const Arg& a) {
  if constexpr (std::is_same_v<T, QXObjectBase*>) {
    return a.object;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    // The cast drops the fraction, and the number must fit in 32 bits.
    return static_cast<int32_t>(a.number);
  } else {
    // An optional parameter receives a value here even when it equals the default, so each row has
    // to spell out all its arguments.
    return T(a.number);  // double, std::optional<double>
  }
}

// The index pack pairs parameter i with args[i] without a bounds check; Invoke compares the counts
// before it calls this.
template <class R, class... P, size_t... I>
Outcome CallWith(R (*body)(Self, P...), QXObjectBase* self, const std::vector<Arg>& args, std::index_sequence<I...>) {
  Outcome out;
  const R result = body(Self{self}, Convert<P>(args[I])...);
  if constexpr (std::is_same_v<R, QXObjectBase*>) {
    out.kind = Outcome::Object;
    out.object = result;
  } else if constexpr (std::is_same_v<R, bool>) {
    // Bool needs its own branch: it would otherwise convert to 0 or 1 and be reported as a number,
    // which rows expecting a bool reject.
    out.kind = Outcome::Bool;
    out.flag = result;
  } else {
    out.kind = Outcome::Number;
    out.number = result;
  }
  return out;
}

using Invoker = Outcome (*)(QXObjectBase* self, const std::vector<Arg>& args, size_t* arity);

// The body is a template argument, so each instantiation is a plain function with the one Invoker
// signature, whatever the body's own parameters are. The lambda exists to deduce the result and
// parameter types from the body's pointer.
template <auto Body>
Outcome Invoke(QXObjectBase* self, const std::vector<Arg>& args, size_t* arity) {
  return [&]<class R, class... P>(R (*body)(Self, P...)) {
    *arity = sizeof...(P);
    // The arity is already written at this point, so the caller can tell a wrong argument count
    // from a wrong result.
    if (args.size() != sizeof...(P)) return Outcome{};
    return CallWith(body, self, args, std::index_sequence_for<P...>{});
  }(Body);
}

// Taking the address of each body makes this a compile-time check too: a class that lacks one of
// these 40 members does not build.
template <class M>
std::map<std::string, Invoker> CommonMembers() {
  return {
      {"add", &Invoke<M::add>}, {"addScalar", &Invoke<M::addScalar>}, {"addScaledVector", &Invoke<M::addScaledVector>},
      {"addVectors", &Invoke<M::addVectors>}, {"sub", &Invoke<M::sub>}, {"subScalar", &Invoke<M::subScalar>},
      {"subVectors", &Invoke<M::subVectors>}, {"multiply", &Invoke<M::multiply>},
      {"multiplyScalar", &Invoke<M::multiplyScalar>}, {"divide", &Invoke<M::divide>},
      {"divideScalar", &Invoke<M::divideScalar>}, {"floor", &Invoke<M::floor>}, {"ceil", &Invoke<M::ceil>},
      {"round", &Invoke<M::round>}, {"roundToZero", &Invoke<M::roundToZero>}, {"length", &Invoke<M::length>},
      {"lengthSq", &Invoke<M::lengthSq>}, {"manhattanLength", &Invoke<M::manhattanLength>},
      {"distanceTo", &Invoke<M::distanceTo>}, {"distanceToSquared", &Invoke<M::distanceToSquared>},
      {"normalize", &Invoke<M::normalize>}, {"normalizeSafe", &Invoke<M::normalizeSafe>},
      {"setLength", &Invoke<M::setLength>}, {"clampLength", &Invoke<M::clampLength>}, {"clamp", &Invoke<M::clamp>},
      {"clampScalar", &Invoke<M::clampScalar>}, {"max", &Invoke<M::max>}, {"min", &Invoke<M::min>},
      {"maxComponent", &Invoke<M::maxComponent>}, {"minComponent", &Invoke<M::minComponent>},
      {"dot", &Invoke<M::dot>}, {"lerp", &Invoke<M::lerp>}, {"lerpVectors", &Invoke<M::lerpVectors>},
      {"equals", &Invoke<M::equals>}, {"equalsEpsilon", &Invoke<M::equalsEpsilon>},
      {"isFinite", &Invoke<M::isFinite>}, {"setScalar", &Invoke<M::setScalar>}, {"negate", &Invoke<M::negate>},
      {"abs", &Invoke<M::abs>}, {"frac", &Invoke<M::frac>},
  };
}

// Any name other than Vec3 and Vec2 gets the Vec4 table, so callers must pass one of the three.
std::map<std::string, Invoker> Members(const std::string& cls) {
  if (cls == "Vec3") {
    using M = Vec3Methods;
    auto m = CommonMembers<M>();
    // insert keeps an entry that is already there, so a name repeated from the common table would
    // not replace the common body.
    m.insert({
        {"multiplyVectors", &Invoke<M::multiplyVectors>}, {"manhattanDistanceTo", &Invoke<M::manhattanDistanceTo>},
        {"cross", &Invoke<M::cross>}, {"crossVectors", &Invoke<M::crossVectors>}, {"angleTo", &Invoke<M::angleTo>},
        {"barycentric", &Invoke<M::barycentric>}, {"projectOnVector", &Invoke<M::projectOnVector>},
        {"projectOnPlane", &Invoke<M::projectOnPlane>}, {"reject", &Invoke<M::reject>},
        {"reflect", &Invoke<M::reflect>}, {"refract", &Invoke<M::refract>},
        {"orthonormalize", &Invoke<M::orthonormalize>}, {"setFromMatrixPosition", &Invoke<M::setFromMatrixPosition>},
        {"setFromMatrixScale", &Invoke<M::setFromMatrixScale>},
        {"setFromMatrixColumn", &Invoke<M::setFromMatrixColumn>},
        {"setFromMatrix3Column", &Invoke<M::setFromMatrix3Column>}, {"applyMatrix4", &Invoke<M::applyMatrix4>},
        {"project", &Invoke<M::project>}, {"unproject", &Invoke<M::unproject>},
        {"applyMatrix3", &Invoke<M::applyMatrix3>}, {"applyNormalMatrix", &Invoke<M::applyNormalMatrix>},
        {"transformDirection", &Invoke<M::transformDirection>}, {"applyQuaternion", &Invoke<M::applyQuaternion>},
        {"applyAxisAngle", &Invoke<M::applyAxisAngle>}, {"applyEuler", &Invoke<M::applyEuler>},
        {"setFromSphericalCoords", &Invoke<M::setFromSphericalCoords>},
        {"setFromCylindricalCoords", &Invoke<M::setFromCylindricalCoords>},
    });
    return m;
  }
  if (cls == "Vec2") {
    using M = Vec2Methods;
    auto m = CommonMembers<M>();
    m.insert({
        {"manhattanDistanceTo", &Invoke<M::manhattanDistanceTo>}, {"cross", &Invoke<M::cross>},
        {"angleTo", &Invoke<M::angleTo>}, {"angle", &Invoke<M::angle>},
        {"projectOnVector", &Invoke<M::projectOnVector>}, {"reflect", &Invoke<M::reflect>},
        {"refract", &Invoke<M::refract>}, {"rotateAround", &Invoke<M::rotateAround>},
        {"applyMatrix3", &Invoke<M::applyMatrix3>},
    });
    return m;
  }
  using M = Vec4Methods;
  auto m = CommonMembers<M>();
  m.insert({
      {"setFromMatrixPosition", &Invoke<M::setFromMatrixPosition>}, {"applyMatrix4", &Invoke<M::applyMatrix4>},
      {"setAxisAngleFromQuaternion", &Invoke<M::setAxisAngleFromQuaternion>},
      {"setAxisAngleFromRotationMatrix", &Invoke<M::setAxisAngleFromRotationMatrix>},
  });
  return m;
}

// Reads the bit pattern, not a number: 3f800000 gives 1.0f. Hex carries -0, infinities and NaN
// through the text file without rounding.
float FloatOf(const std::string& hex) {
  const auto bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
// The 64-bit counterpart: 3ff0000000000000 gives 1.0.
double DoubleOf(const std::string& hex) {
  const uint64_t bits = std::stoull(hex, nullptr, 16);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
// "3f800000,40000000" gives {1, 2}; an empty text gives an empty list.
std::vector<float> Floats(const std::string& list) {
  std::vector<float> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(FloatOf(item));
  return out;
}
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Writes the floats into whichever maths record the object stands for.
void Fill(QXObjectBase* object, const std::vector<float>& values) {
  // A fatal assertion leaves only the function it stands in, here the lambda, so on a size
  // mismatch the record keeps its old values and the caller runs on.
  auto fill = [&](auto* native) {
    ASSERT_EQ(native->c.size(), values.size());
    std::copy(values.begin(), values.end(), native->c.begin());
  };
  if (auto* v = TaggedCast<ZT3D_Vec2>(object)) return fill(v);
  if (auto* v = TaggedCast<ZT3D_Vec3>(object)) return fill(v);
  if (auto* v = TaggedCast<ZT3D_Vec4>(object)) return fill(v);
  if (auto* v = TaggedCast<ZT3D_Quaternion>(object)) return fill(v);
  if (auto* v = TaggedCast<ZT3D_Matrix3>(object)) return fill(v);
  if (auto* v = TaggedCast<ZT3D_Matrix>(object)) return fill(v);
  if (auto* v = TaggedCast<ZT3D_Euler>(object)) return fill(v);
  FAIL() << "not a maths object";
}
// Only vectors are read back; any other object gives an empty list, which then fails the size
// comparison with the expected components.
std::vector<float> Components(QXObjectBase* object) {
  if (auto* v = TaggedCast<ZT3D_Vec2>(object)) return {v->c.begin(), v->c.end()};
  if (auto* v = TaggedCast<ZT3D_Vec3>(object)) return {v->c.begin(), v->c.end()};
  if (auto* v = TaggedCast<ZT3D_Vec4>(object)) return {v->c.begin(), v->c.end()};
  return {};
}

// Equal bits (any NaN matches any NaN), or within `ulps` units in the last place of `scale`; the distance in
// those units goes to `worst`.
bool Matches(float ours, float expected, int ulps, float scale, float* worst) {
  // NaN is settled first because every later comparison with it would be false.
  if (std::isnan(ours) || std::isnan(expected)) return std::isnan(ours) && std::isnan(expected);
  // An infinite expectation needs equal bits even in rows with a tolerance, since infinity minus
  // infinity is NaN. Comparing bits also keeps -0 apart from 0.
  if (ulps == 0 || std::isinf(expected)) return Bits(ours) == Bits(expected);
  // The gap from scale to the next float above it: 2^-23 for a scale of 1, so 1 + 2^-22 lies 2
  // units from 1.
  const float unit = std::nextafter(scale, INFINITY) - scale;
  const float distance = std::fabs(ours - expected) / unit;
  *worst = std::max(*worst, distance);
  return distance <= static_cast<float>(ulps);
}

class VectorOracleTest : public Maths3DTest {};

// A line has four fields: class, member and ulps; the receiver's floats; the arguments, separated
// by spaces; and the expected result. For instance, "Vec3 addScalar 0", three floats and
// "d:3ff0000000000000" add 1.0 to each component and want equal bits.
TEST_F(VectorOracleTest, EveryArithmeticMemberMatchesTheFloat32Model) {
  std::ifstream in(ZT_VECTOR_CASES);
  ASSERT_TRUE(in) << ZT_VECTOR_CASES;
  // One receiver and one object of each argument class per vector class, refilled for every row.
  std::map<std::string, QXObjectBase*> receivers = {{"Vec2", Make<ZT3D_Vec2>({})},
                                                    {"Vec3", Make<ZT3D_Vec3>({})},
                                                    {"Vec4", Make<ZT3D_Vec4>({})}};
  // Separate objects keep the vector arguments of one row from overwriting each other. Three is
  // the limit: the index taken below is not checked against it.
  std::map<std::string, std::vector<QXObjectBase*>> vectors;
  vectors["Vec2"] = {Make<ZT3D_Vec2>({}), Make<ZT3D_Vec2>({}), Make<ZT3D_Vec2>({})};
  vectors["Vec3"] = {Make<ZT3D_Vec3>({}), Make<ZT3D_Vec3>({}), Make<ZT3D_Vec3>({})};
  vectors["Vec4"] = {Make<ZT3D_Vec4>({}), Make<ZT3D_Vec4>({}), Make<ZT3D_Vec4>({})};
  // There is one object of each of these kinds, so a row can pass at most one of each; a second
  // would overwrite the first.
  QXObjectBase* matrix4 = Make<ZT3D_Matrix>({});
  QXObjectBase* matrix3 = Make<ZT3D_Matrix3>({});
  QXObjectBase* quaternion = Make<ZT3D_Quaternion>({});
  QXObjectBase* euler = Keep(NewMathsObject<ZT3D_Euler>({}, "XYZ"));
  std::map<std::string, std::map<std::string, Invoker>> tables;
  for (const char* cls : {"Vec2", "Vec3", "Vec4"}) tables[cls] = Members(cls);

  std::map<std::string, size_t> rows_per_member, failures_per_member;
  std::map<std::string, float> worst_ulps;
  std::string line;
  size_t line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    std::vector<std::string> parts;
    size_t start = 0;
    // Each step skips the three characters of the separator; the text after the last one is added
    // below the loop.
    for (size_t bar; (bar = line.find(" | ", start)) != std::string::npos; start = bar + 3) {
      parts.push_back(line.substr(start, bar - start));
    }
    parts.push_back(line.substr(start));
    ASSERT_EQ(parts.size(), 4u) << line;
    std::stringstream head(parts[0]);
    std::string cls, method;
    // Zero demands equal bits.
    int ulps = 0;
    head >> cls >> method >> ulps;
    const std::string member = cls + "." + method;
    const auto table = tables.find(cls);
    ASSERT_NE(table, tables.end()) << line;
    const auto invoker = table->second.find(method);
    ASSERT_NE(invoker, table->second.end()) << "no body for " << member;

    QXObjectBase* self = receivers[cls];
    // Kept after the call to show that members returning another object left the receiver alone.
    const std::vector<float> before = Floats(parts[1]);
    Fill(self, before);
    std::vector<Arg> args;
    size_t next_vector = 0;
    std::stringstream tokens(parts[2]);
    std::string token;
    float scale = 0;
    // Judges errors by the size of the inputs: if 1000 cancels down to nearly 0, the unit is still
    // that of 1000, 2^-14. std::max ignores a NaN in its second argument, so NaN components do not
    // spoil the scale.
    for (float f : before) scale = std::max(scale, std::fabs(f));
    while (tokens >> token) {
      const size_t colon = token.find(':');
      const std::string kind = token.substr(0, colon), value = token.substr(colon + 1);
      Arg arg;
      if (kind == "d") {
        arg.number = DoubleOf(value);
      } else if (kind == "e") {
        // An Euler value has a second colon before its rotation order, so the split is made at the
        // last one.
        const size_t order_at = value.rfind(':');
        arg.object = euler;
        Fill(euler, Floats(value.substr(0, order_at)));
        TaggedCast<ZT3D_Euler>(euler)->order = value.substr(order_at + 1);
      } else {
        // Any kind not tested for counts as a quaternion. Vectors are handed out in the order in
        // which they appear.
        arg.object = kind == "v" ? vectors[cls][next_vector++] : kind == "m4" ? matrix4 : kind == "m3" ? matrix3 : quaternion;
        Fill(arg.object, Floats(value));
      }
      args.push_back(arg);
    }

    size_t arity = 0;
    const Outcome got = invoker->second(self, args, &arity);
    // Must come before the result is judged, because a wrong count yields an outcome without a
    // call.
    ASSERT_EQ(arity, args.size()) << line;
    const std::string expected = parts[3];
    // The first character is the kind of result, and the one after it is skipped.
    const std::string expected_value = expected.substr(2);
    bool ok = true;
    switch (expected[0]) {
      case 'r':
      case 'o': {
        const std::vector<float> want = Floats(expected_value);
        for (float f : want) scale = std::max(scale, std::fabs(f));
        const bool in_place = expected[0] == 'r';
        // 'r' wants the receiver itself back, 'o' any other object.
        ok = got.kind == Outcome::Object && (got.object == self) == in_place;
        const std::vector<float> have = ok ? Components(got.object) : std::vector<float>{};
        ok = ok && have.size() == want.size();
        // Stops at the first component that differs, so later components of a failed row do not
        // enter the worst distance.
        for (size_t i = 0; ok && i < want.size(); ++i) ok = Matches(have[i], want[i], ulps, scale, &worst_ulps[member]);
        if (!in_place) ok = ok && Components(self) == before;
        break;
      }
      case 'n': {
        const float want = FloatOf(expected_value);
        // The body returns double, yet the value must survive a round trip through float: a result
        // left at double precision fails even when it rounds to the expected float.
        ok = got.kind == Outcome::Number && static_cast<double>(static_cast<float>(got.number)) == got.number &&
             Matches(static_cast<float>(got.number), want, ulps, std::fabs(want), &worst_ulps[member]);
        // NaN never equals itself, so the round trip above rejects it; this line decides such rows
        // anew.
        if (std::isnan(want)) ok = got.kind == Outcome::Number && std::isnan(got.number);
        break;
      }
      // Results with full double precision, compared without a tolerance.
      case 'x': {
        const double want = DoubleOf(expected_value);
        ok = got.kind == Outcome::Number && (got.number == want || (std::isnan(want) && std::isnan(got.number)));
        break;
      }
      case 'b':
        ok = got.kind == Outcome::Bool && got.flag == (expected_value == "1");
        break;
      default:
        FAIL() << line;
    }
    ++rows_per_member[member];
    // Prints the first three failures of a member and only counts the rest. The count gets an
    // entry on failure alone, because && skips the increment for a good row.
    if (!ok && failures_per_member[member]++ < 3) {
      std::string have = got.kind == Outcome::Object ? "" : std::to_string(got.number);
      if (got.kind == Outcome::Object) {
        for (float f : Components(got.object)) have += std::to_string(Bits(f)) + "(" + std::to_string(f) + ") ";
      }
      ADD_FAILURE() << "line " << line_number << ": " << line << "\n  ours: " << have;
    }
    // The coverage checks below need at least 150 * 10,000 = 1.5 million rows, so this runs at
    // least 30 times in a full pass instead of leaving all the work to the end.
    if (line_number % 50000 == 0) ProcessDeferredInstanceDeletes();
  }
  for (const auto& [member, failures] : failures_per_member) {
    if (failures) ADD_FAILURE() << member << ": " << failures << " of " << rows_per_member[member] << " rows differ";
  }
  // For information only: these distances do not fail the test.
  for (const auto& [member, worst] : worst_ulps) {
    if (worst > 0) std::printf("%s: at most %.2f ulp from the model\n", member.c_str(), worst);
  }
  // The tables hold 67 members for Vec3, 49 for Vec2 and 44 for Vec4, 160 in all.
  EXPECT_GE(rows_per_member.size(), 150u) << "members covered";
  // A member without any row has no entry here, so only the count above can notice it.
  for (const auto& [member, rows] : rows_per_member) EXPECT_GE(rows, 10000u) << member;
}

}  // namespace
}  // namespace zt::testing
