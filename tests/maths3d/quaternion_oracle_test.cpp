// The Quaternion and DualQuaternion bodies and statics against quaternion_oracle.py's numpy float32 model:
// bit for bit where only +, -, *, / and sqrt enter, within 2 ulp (at unit scale, or at the translations' for
// dual quaternions) where a sine, cosine, arc function or exp does.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/gc_heap.h"
#include "maths3d/dual_quaternion_methods.h"
#include "maths3d/maths_world.h"
#include "maths3d/quaternion_methods.h"
#include "maths3d_test_support.h"

namespace zt::testing {
namespace {

using Floats = std::vector<float>;

// One line of the case file, split on whitespace: the operation, its tolerance, the input floats,
// a lone = and the expected output floats. How many inputs and outputs there are depends on the
// operation.
struct Case {
  std::string op;
  bool exact = true;
  float scale = 1.0f;  // the magnitude the 2 ulp of an inexact case are taken at
  Floats inputs, outputs;
  std::string line;
};

// A file that cannot be opened reads as no lines and gives an empty list; the size check in the
// test turns that into a failure.
std::vector<Case> ReadCases() {
  std::ifstream in(ZT_QUATERNION_CASES);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Case c;
    std::string tolerance, word;
    words >> c.op >> tolerance;
    c.exact = tolerance == "exact";
    // The scale is the number after the colon. Without a colon, find returns npos, adding 1 wraps
    // to 0, and the whole word is parsed.
    if (!c.exact) c.scale = std::strtof(tolerance.c_str() + tolerance.find(':') + 1, nullptr);
    Floats* into = &c.inputs;
    while (words >> word) {
      if (word == "=") {
        into = &c.outputs;
        continue;
      }
      // strtof also takes nan and inf, which stream extraction into a float does not reliably
      // accept. A word that is no number becomes 0 without an error.
      into->push_back(std::strtof(word.c_str(), nullptr));
    }
    c.line = line;
    cases.push_back(std::move(c));
  }
  return cases;
}

// The order of the checks matters: NaN first because it equals nothing, then bits for exact cases,
// then the tolerance.
bool Matches(float got, float expected, const Case& c) {
  // Any NaN will do, even in an exact case; its sign and payload are not compared.
  if (std::isnan(expected)) return std::isnan(got);
  // Comparing bits tells -0 from +0, which == would not.
  if (c.exact) return std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(expected);
  // Settles equal infinities, whose difference below would be NaN and fail.
  if (got == expected) return true;
  const float scale = std::fmax(std::fabs(expected), c.scale);
  // The step from scale to the next float up. With scale 1, an expected 0.001 is still measured at
  // 1: the ulp is 2^-23 and the allowance about 2.4e-7. An expected 5 is measured at 5, with ulp
  // 2^-21 and allowance about 9.5e-7.
  const float ulp = std::nextafter(scale, INFINITY) - scale;
  // A NaN result for a numeric expectation fails here, since comparisons with NaN are false.
  return std::fabs(got - expected) <= 2.0f * ulp;
}

class QuaternionOracleTest : public Maths3DTest {
 protected:
  // Objects made for one case stay rooted until the case is done.
  template <class T>
  QXObjectBase* Make(const float* values) {
    // The component type sets how many floats are read, so values must point at that many at
    // least.
    typename T::Components c;
    std::copy(values, values + c.size(), c.begin());
    return Root(NewMathsObject<T>(c));
  }
  // Rooting at once matters when a call needs several objects: an earlier one must survive a
  // collection set off by allocating a later one.
  QXObjectBase* Root(QXObjectBase* object) {
    roots_.push_back(std::make_unique<ScopedValueRoot>(MakeObjectValue(object)));
    return object;
  }
  // Widening float to double is exact, so the array holds the case's inputs unchanged. A count of
  // 0 gives an empty array.
  QXArray* FlatArray(const float* values, size_t count) {
    std::vector<double> widened(values, values + count);
    ZTLArray* array = NewZTLArrayFromDoubles(widened);
    roots_.push_back(std::make_unique<ScopedValueRoot>(array->ToValue()));
    return array;
  }
  template <class T>
  static Floats Components(QXObjectBase* object) {
    const auto c = Read<T>(object);
    return Floats(c.begin(), c.end());
  }
  // A value that is no array gives an empty list, because the loop condition tests the pointer
  // first.
  static Floats Elements(ztval array) {
    QXArray* a = ValueAsArray(array);
    Floats out;
    for (uint64_t i = 0; a && i < a->length(); ++i) out.push_back(static_cast<float>(ValueToReal(a->GetElement(i))));
    return out;
  }

  Floats Run(const Case& c);

  std::vector<std::unique_ptr<ScopedValueRoot>> roots_;
};

// Picks the call by operation name and slices the flat inputs by offset: the receiver's components
// come first, then further operands, then scalars. For slerp that is 0 to 3 the receiver, 4 to 7
// the target and 8 the parameter. Results come back as plain floats, so they outlive the roots.
Floats QuaternionOracleTest::Run(const Case& c) {
  using Q = ZT3D_Quaternion;
  using D = ZT3D_DualQuaternion;
  using V = ZT3D_Vec3;
  using M = ZT3D_Matrix;
  using QM = QuaternionMethods;
  using DM = DualQuaternionMethods;
  const float* in = c.inputs.data();
  const auto q = [&](size_t at) { return Self{Make<Q>(in + at)}; };
  const auto d = [&](size_t at) { return Self{Make<D>(in + at)}; };
  // A method that changes its receiver: the receiver's components afterwards.
  const auto changed_q = [&](Self self, QXObjectBase* returned) {
    // The components are read from the receiver inside this body, after the method has run, so the
    // order in which the caller's arguments are evaluated does not matter.
    EXPECT_EQ(returned, self.object) << "returns the receiver";
    return Components<Q>(self.object);
  };
  const auto changed_d = [&](Self self, QXObjectBase* returned) {
    EXPECT_EQ(returned, self.object) << "returns the receiver";
    return Components<D>(self.object);
  };
  const std::string& op = c.op;
  // Quaternion members
  if (op == "normalize") { Self s = q(0); return changed_q(s, QM::normalize(s)); }
  if (op == "invert") { Self s = q(0); return changed_q(s, QM::invert(s)); }
  if (op == "exp") { Self s = q(0); return changed_q(s, QM::exp(s)); }
  if (op == "log") { Self s = q(0); return changed_q(s, QM::log(s)); }
  if (op == "getAngle") return {static_cast<float>(QM::getAngle(q(0)))};
  if (op == "getAxis") return Components<V>(Root(QM::getAxis(q(0))));
  if (op == "toEuler") return Components<V>(Root(QM::toEuler(q(0))));
  if (op == "toMatrix") return Components<M>(Root(QM::toMatrix(q(0))));
  if (op == "normalizeSafe") { Self s = q(0); return changed_q(s, QM::normalizeSafe(s, in[4])); }
  if (op == "rotate") return Components<V>(Root(QM::rotate(q(0), Make<V>(in + 4))));
  if (op == "multiply") { Self s = q(0); return changed_q(s, QM::multiply(s, Make<Q>(in + 4))); }
  if (op == "premultiply") { Self s = q(0); return changed_q(s, QM::premultiply(s, Make<Q>(in + 4))); }
  if (op == "angleTo") return {static_cast<float>(QM::angleTo(q(0), Make<Q>(in + 4)))};
  if (op == "slerp") { Self s = q(0); return changed_q(s, QM::slerp(s, Make<Q>(in + 4), in[8])); }
  if (op == "lerp") { Self s = q(0); return changed_q(s, QM::lerp(s, Make<Q>(in + 4), in[8])); }
  if (op == "nlerp") { Self s = q(0); return changed_q(s, QM::nlerp(s, Make<Q>(in + 4), in[8])); }
  if (op == "rotateTowards") { Self s = q(0); return changed_q(s, QM::rotateTowards(s, Make<Q>(in + 4), in[8])); }
  if (op == "setFromAxisAngle") {
    // The receiver starts as four 9s so that a component the method fails to write shows up as a
    // mismatch.
    Self s{Make<Q>(std::array<float, 4>{9, 9, 9, 9}.data())};
    return changed_q(s, QM::setFromAxisAngle(s, Make<V>(in), in[3]));
  }
  if (op == "setFromUnitVectors") {
    Self s{Make<Q>(std::array<float, 4>{9, 9, 9, 9}.data())};
    const Floats set = changed_q(s, QM::setFromUnitVectors(s, Make<V>(in), Make<V>(in + 3)));
    // Fresh vectors are made for the static, so it does not depend on what the method did to its
    // arguments. The lists compare with ==, so a NaN in either would fail.
    EXPECT_EQ(Components<Q>(Root(QuaternionStatics::fromToRotation(Make<V>(in), Make<V>(in + 3)))), set)
        << "fromToRotation makes the value setFromUnitVectors stores";
    return set;
  }
  if (op == "setFromRotationMatrix") {
    Self s{Make<Q>(std::array<float, 4>{9, 9, 9, 9}.data())};
    const Floats set = changed_q(s, QM::setFromRotationMatrix(s, Make<M>(in)));
    EXPECT_EQ(Components<Q>(Root(QuaternionStatics::fromMatrix(Make<M>(in)))), set)
        << "fromMatrix makes the value setFromRotationMatrix stores";
    return set;
  }
  // Quaternion statics
  if (op == "fromLookRotation") return Components<Q>(Root(QuaternionStatics::fromLookRotation(Make<V>(in), Make<V>(in + 3))));
  if (op == "fromEuler") return Components<Q>(Root(QuaternionStatics::fromEuler(in[0], in[1], in[2])));
  if (op == "random") {
    // The generator's state is shared by the whole world, so resetting it keeps this case
    // independent of those run before.
    GetMaths3DWorld().random_next = 1;  // the generator as a fresh runtime starts it
    Floats out;
    Self s{Make<Q>(std::array<float, 4>{9, 9, 9, 9}.data())};
    // The draws continue one sequence on the same receiver; an input of 3 yields 12 floats.
    for (int i = 0; i < static_cast<int>(in[0]); ++i) {
      for (float v : changed_q(s, QM::random(s))) out.push_back(v);
    }
    return out;
  }
  if (op == "slerpFlat" || op == "multiplyQuaternionsFlat") {
    // The two sources at different offsets of one array, the result after a gap in a fresh one.
    QXArray* src = FlatArray(in, 8);
    // Starts empty, so writing four components at offset 1 must grow it to length 5, with index 0
    // as the gap.
    QXArray* dst = FlatArray(in, 0);
    const ztval result = op == "slerpFlat" ? QuaternionStatics::slerpFlat(dst, 1, src, 0, src, 4, in[8])
                                           : QuaternionStatics::multiplyQuaternionsFlat(dst, 1, src, 0, src, 4);
    EXPECT_EQ(ValueAsArray(result), dst) << "returns dst";
    const Floats written = Elements(result);
    EXPECT_EQ(written.size(), 5u);
    EXPECT_EQ(written[0], 0.0f) << "the gap is filled with 0";
    // Drops the gap, leaving the four components the oracle lists.
    return Floats(written.begin() + 1, written.end());
  }
  // DualQuaternion members
  if (op == "dnormalize") { Self s = d(0); return changed_d(s, DM::normalize(s)); }
  // A dual quaternion takes eight floats, so the next operand starts at 8, and a scalar after two
  // of them at 16.
  if (op == "dnormalizeSafe") { Self s = d(0); return changed_d(s, DM::normalizeSafe(s, in[8])); }
  if (op == "dinvert") { Self s = d(0); return changed_d(s, DM::invert(s)); }
  if (op == "dexp") { Self s = d(0); return changed_d(s, DM::exp(s)); }
  if (op == "dlog") { Self s = d(0); return changed_d(s, DM::log(s)); }
  if (op == "dpow") { Self s = d(0); return changed_d(s, DM::pow(s, in[8])); }
  if (op == "dmultiply") { Self s = d(0); return changed_d(s, DM::multiply(s, Make<D>(in + 8))); }
  if (op == "dsclerp") { Self s = d(0); return changed_d(s, DM::sclerp(s, Make<D>(in + 8), in[16])); }
  if (op == "dtoMatrix") return Components<M>(Root(DM::toMatrix(d(0))));
  if (op == "dgetTranslation") return Components<V>(Root(DM::getTranslation(d(0))));
  if (op == "dgetRotation") return Components<Q>(Root(DM::getRotation(d(0))));
  if (op == "dtransformPoint") return Components<V>(Root(DM::transformPoint(d(0), Make<V>(in + 8))));
  if (op == "dtransformVector") return Components<V>(Root(DM::transformVector(d(0), Make<V>(in + 8))));
  // DualQuaternion statics
  if (op == "dfromMatrix") return Components<D>(Root(DualQuaternionStatics::fromMatrix(Make<M>(in))));
  if (op == "dfromTranslationRotation") {
    return Components<D>(Root(DualQuaternionStatics::fromTranslationRotation(Make<V>(in), Make<Q>(in + 3))));
  }
  if (op == "dfromRealDual") return Components<D>(Root(DualQuaternionStatics::fromRealDual(Make<Q>(in), Make<Q>(in + 4))));
  // An operation in the case file without a branch above fails the test instead of being skipped.
  ADD_FAILURE() << "no call for the case " << op;
  return {};
}

TEST_F(QuaternionOracleTest, EveryCaseMatchesTheFloat32Model) {
  const std::vector<Case> cases = ReadCases();
  // Without this, a missing or cut-off file would pass with few or no comparisons.
  ASSERT_GT(cases.size(), 4000u) << "the oracle's case file " << ZT_QUATERNION_CASES;
  std::map<std::string, int> failures;
  for (const Case& c : cases) {
    const Floats got = Run(c);
    // The results are already copied out, so the case's objects can be released before the next
    // one allocates.
    roots_.clear();
    // The lengths are compared first, which keeps the indexing below within both lists.
    bool ok = got.size() == c.outputs.size();
    for (size_t i = 0; ok && i < got.size(); ++i) ok = Matches(got[i], c.outputs[i], c);
    if (ok) continue;
    // Report the first few mismatches of each operation in full.
    if (++failures[c.op] <= 3) {
      std::ostringstream text;
      // Nine significant digits are enough to identify any float exactly.
      text.precision(9);
      for (float v : got) text << ' ' << v;
      ADD_FAILURE() << c.line << "\n  got:" << text.str();
    }
  }
  // One summary per failing operation: ten mismatches give three full reports and a count of 10.
  for (const auto& [op, count] : failures) ADD_FAILURE() << op << ": " << count << " cases differ";
}

}  // namespace
}  // namespace zt::testing
