// Products, determinants and inverses of the three matrix classes against numpy's single-precision model of
// their formulas (bit for bit) and numpy's float64 inverses (within 1e-4 of the largest element), on the
// random well-conditioned cases of matrix_oracle.py; the normal matrix and setUvTransform likewise.
#include <fstream>
#include <sstream>

#include "matrix_test_support.h"

namespace zt::testing::matrix_algebra_test {
namespace {

struct OracleCase {
  std::string kind;
  std::vector<float> f;    // every number rounded to float
  std::vector<double> d;   // the same numbers as written
};

std::vector<OracleCase> LoadCases(const std::string& kind) {
  std::ifstream in(ZT_MATRIX_CASES);
  EXPECT_TRUE(in) << "no oracle file at " << ZT_MATRIX_CASES;
  std::vector<OracleCase> out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    OracleCase c;
    words >> c.kind;
    if (c.kind != kind) continue;
    for (double v; words >> v;) {
      c.d.push_back(v);
      c.f.push_back(static_cast<float>(v));
    }
    out.push_back(std::move(c));
  }
  return out;
}

template <size_t K>
std::array<float, K> Floats(const OracleCase& c, size_t first) {
  std::array<float, K> out;
  for (size_t i = 0; i < K; ++i) out[i] = c.f.at(first + i);
  return out;
}
// Within 1e-4 of the reference's largest magnitude.
template <size_t K>
::testing::AssertionResult NearDoubles(const std::array<float, K>& actual, const OracleCase& c, size_t first) {
  double largest = 0;
  for (size_t i = 0; i < K; ++i) largest = std::fmax(largest, std::fabs(c.d.at(first + i)));
  for (size_t i = 0; i < K; ++i) {
    if (!(std::fabs(actual[i] - c.d[first + i]) <= 1e-4 * largest)) {
      return ::testing::AssertionFailure() << "element " << i << ": " << actual[i] << " vs float64 " << c.d[first + i];
    }
  }
  return ::testing::AssertionSuccess();
}

class MatrixAlgebraTest : public Maths3DTest {
 protected:
  // Runs multiply, premultiply, multiplyMatrices, determinant and invert of class T over the oracle's rows
  // "<A> <B> <A*B> <det A> <inverse> <float64 inverse>".
  template <class T, class Methods>
  void CheckAgainstOracle(const std::string& kind) {
    constexpr size_t K = T::kCount;
    const std::vector<OracleCase> cases = LoadCases(kind);
    ASSERT_EQ(cases.size(), 1000u);
    QXObjectBase* a = Make<T>({});
    QXObjectBase* b = Make<T>({});
    QXObjectBase* out = Make<T>({});
    for (size_t n = 0; n < cases.size(); ++n) {
      SCOPED_TRACE(kind + " case " + std::to_string(n));
      const OracleCase& c = cases[n];
      const auto ma = Floats<K>(c, 0), mb = Floats<K>(c, K), product = Floats<K>(c, 2 * K);
      const float det = c.f.at(3 * K);
      const auto inverse = Floats<K>(c, 3 * K + 1);
      auto set = [](QXObjectBase* o, const std::array<float, K>& v) { NativeOf<T>(o).c = v; };

      set(a, ma);
      set(b, mb);
      set(out, ma);
      Methods::multiply(Self{out}, b);
      EXPECT_TRUE(SameBits(NativeOf<T>(out).c, product)) << "multiply";
      set(out, mb);
      Methods::premultiply(Self{out}, a);
      EXPECT_TRUE(SameBits(NativeOf<T>(out).c, product)) << "premultiply";
      Methods::multiplyMatrices(Self{out}, a, b);
      EXPECT_TRUE(SameBits(NativeOf<T>(out).c, product)) << "multiplyMatrices";
      const double ours = Methods::determinant(Self{a});
      EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(ours)), std::bit_cast<uint32_t>(det)) << ours << " vs " << det;
      EXPECT_EQ(ours, static_cast<double>(static_cast<float>(ours))) << "the float widened exactly";
      EXPECT_EQ(Methods::invert(Self{a}), a);
      EXPECT_TRUE(SameBits(NativeOf<T>(a).c, inverse)) << "invert";
      EXPECT_TRUE(NearDoubles(NativeOf<T>(a).c, c, 4 * K + 1)) << "invert against float64";
    }
  }
};

TEST_F(MatrixAlgebraTest, Matrix4AgainstTheFloatModel) { CheckAgainstOracle<ZT3D_Matrix, Matrix4Methods>("m4"); }
TEST_F(MatrixAlgebraTest, Matrix3AgainstTheFloatModel) { CheckAgainstOracle<ZT3D_Matrix3, Matrix3Methods>("m3"); }
TEST_F(MatrixAlgebraTest, Matrix2AgainstTheFloatModel) { CheckAgainstOracle<ZT3D_Matrix2, Matrix2Methods>("m2"); }

TEST_F(MatrixAlgebraTest, NormalMatricesAgainstTheFloatModel) {
  const std::vector<OracleCase> cases = LoadCases("normal");
  ASSERT_EQ(cases.size(), 100u);
  QXObjectBase* m4 = Make<ZT3D_Matrix>({});
  QXObjectBase* m3 = Make<ZT3D_Matrix3>({});
  for (size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE("normal case " + std::to_string(n));
    NativeOf<ZT3D_Matrix>(m4).c = Floats<16>(cases[n], 0);
    EXPECT_EQ(Matrix3Methods::getNormalMatrix(Self{m3}, m4), m3);
    EXPECT_TRUE(SameBits(NativeOf<ZT3D_Matrix3>(m3).c, Floats<9>(cases[n], 16)));
    EXPECT_TRUE(NearDoubles(NativeOf<ZT3D_Matrix3>(m3).c, cases[n], 25));
  }
}

// numpy takes the cosine and sine in float64 and rounds them; the C library's float ones may differ in the
// last place, so these compare within a few units of float rounding.
TEST_F(MatrixAlgebraTest, UvTransformsAgainstTheFloatModel) {
  const std::vector<OracleCase> cases = LoadCases("uv");
  ASSERT_EQ(cases.size(), 100u);
  QXObjectBase* m = Make<ZT3D_Matrix3>({});
  for (size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE("uv case " + std::to_string(n));
    const std::vector<double>& d = cases[n].d;
    Matrix3Methods::setUvTransform(Self{m}, d[0], d[1], d[2], d[3], d[4], d[5], d[6]);
    EXPECT_TRUE(Near(NativeOf<ZT3D_Matrix3>(m).c, Floats<9>(cases[n], 7), 4e-6));
  }
}

}  // namespace
}  // namespace zt::testing::matrix_algebra_test
