// View and projection matrices: the statics and the instance builders against glm's right-handed builders
// (bit for bit), the depths the near and far planes land on in each depth mode, and the coordinateSystem check.
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include <functional>
#include <numbers>

#include "matrix_test_support.h"

namespace zt::testing::matrix_projections_test {
namespace {

using M = Matrix4Methods;
using S = Matrix4Statics;

// The numbers are copied without arithmetic, so signs of zero and last bits survive and the
// results can be compared bit for bit. Column c goes to the four slots from 4 * c.
M4 FromGlm(const glm::mat4& g) {
  M4 out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) out[4 * c + r] = g[c][r];
  }
  return out;
}

class MatrixProjectionsTest : public Maths3DTest {
 protected:
  static M4 Of(QXObjectBase* m) { return NativeOf<ZT3D_Matrix>(m).c; }
  QXObjectBase* Vec(float x, float y, float z) { return Make<ZT3D_Vec3>({x, y, z}); }
  // The depth (clip z / clip w) of the view-space point (0, 0, z).
  static double Depth(const M4& m, float z) { return (m[10] * z + m[14]) / (m[11] * z + m[15]); }
};

TEST_F(MatrixProjectionsTest, StaticsMatchGlmBitForBit) {
  const struct {
    // The inputs are floats on purpose: both sides start from identical values, so a difference in
    // the last bit comes from the order of operations and not from rounding an input. The rows
    // cover a square view, a wide one and a narrow one.
    float fov, aspect, width, height, n, f;
  } rows[] = {{1.5707964f, 1, 2, 2, 1, 10}, {0.8f, 1.7777778f, 1920, 1080, 0.1f, 1000}, {2.5f, 0.5f, 3, 7, 5, 6}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.fov);
    EXPECT_TRUE(SameBits(Of(Keep(S::perspective(r.fov, r.aspect, r.n, r.f))),
                         FromGlm(glm::perspectiveRH_ZO(r.fov, r.aspect, r.n, r.f))));
    EXPECT_TRUE(SameBits(Of(Keep(S::perspectiveFov(r.fov, r.width, r.height, r.n, r.f))),
                         FromGlm(glm::perspectiveFovRH_ZO(r.fov, r.width, r.height, r.n, r.f))));
    // The static builder takes a width and a height and centres them, while glm takes the edges,
    // hence ±width/2 and ±height/2.
    const float hw = r.width * 0.5f, hh = r.height * 0.5f;
    EXPECT_TRUE(SameBits(Of(Keep(S::orthographic(r.width, r.height, r.n, r.f))),
                         FromGlm(glm::orthoRH_ZO(-hw, hw, -hh, hh, r.n, r.f))));
    // The instance builders take (left, right, top, bottom); glm takes (left, right, bottom, top).
    QXObjectBase* m = Make<ZT3D_Matrix>({});
    // The window is off centre, from −0.3 to 0.7 of the width and from −0.6 to 0.4 of the height.
    // A centred one would make the off-centre terms zero, and a mix-up of left with right or top
    // with bottom could go unseen.
    const float l = -r.width * 0.3f, rt = r.width * 0.7f, t = r.height * 0.4f, b = -r.height * 0.6f;
    M::makePerspective(Self{m}, l, rt, t, b, r.n, r.f, std::nullopt, std::nullopt);
    EXPECT_TRUE(SameBits(Of(m), FromGlm(glm::frustumRH_NO(l, rt, b, t, r.n, r.f))));
    M::makePerspective(Self{m}, l, rt, t, b, r.n, r.f, 2001, false);
    EXPECT_TRUE(SameBits(Of(m), FromGlm(glm::frustumRH_ZO(l, rt, b, t, r.n, r.f))));
    // glm gets the far distance in the place of the near one and the other way round. The same
    // swap affects the x and y scales, because a frustum's edges are measured on the plane passed
    // as near.
    M::makePerspective(Self{m}, l, rt, t, b, r.n, r.f, 2001, true);
    EXPECT_TRUE(SameBits(Of(m), FromGlm(glm::frustumRH_ZO(l, rt, b, t, r.f, r.n)))) << "reversed: the planes swap";
    M::makeOrthographic(Self{m}, l, rt, t, b, r.n, r.f, 2000, std::nullopt);
    EXPECT_TRUE(SameBits(Of(m), FromGlm(glm::orthoRH_NO(l, rt, b, t, r.n, r.f))));
    M::makeOrthographic(Self{m}, l, rt, t, b, r.n, r.f, 2001, std::nullopt);
    EXPECT_TRUE(SameBits(Of(m), FromGlm(glm::orthoRH_ZO(l, rt, b, t, r.n, r.f))));
  }
  // The worked rows.
  EXPECT_TRUE(Near(Of(Keep(S::perspective(std::numbers::pi / 2, 1, 1, 10))),
                   FromRows<4>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.1111112f, -1.1111112f, 0, 0, -1, 0}), 1e-7));
  // The edges are ±1, so their sum is 0 and its negation −0; near is 0, which does the same for
  // m14. An ordinary comparison treats −0 and +0 as equal, so the check goes by bits.
  const M4 ortho = Of(Keep(S::orthographic(2, 2, 0, 1)));
  EXPECT_TRUE(SameBits(ortho, FromRows<4>({1, 0, 0, -0.0f, 0, 1, 0, -0.0f, 0, 0, -1, -0.0f, 0, 0, 0, 1})))
      << "m12, m13 and m14 are -0";
}

TEST_F(MatrixProjectionsTest, InstanceProjectionRows) {
  QXObjectBase* m = Make<ZT3D_Matrix>({});
  // Row 2 produces clip z. With columns stored one after another, its entries lie four apart, at
  // 2, 6, 10 and 14.
  const auto row2 = [&] { const M4 c = Of(m); return std::array<float, 4>{c[2], c[6], c[10], c[14]}; };
  // With near 1 and far 10, the entries are −(10 + 1) / (10 − 1) = −11/9 and −2·10·1 / 9 = −20/9,
  // which maps the two planes to −1 and 1.
  M::makePerspective(Self{m}, -1, 1, 1, -1, 1, 10, std::nullopt, std::nullopt);
  EXPECT_TRUE(SameBits(row2(), std::array<float, 4>{0, 0, -1.2222222f, -2.2222223f}));
  const M4 plain = Of(m);
  M::makePerspective(Self{m}, -1, 1, 1, -1, 1, 10, 2000, false);
  EXPECT_TRUE(SameBits(Of(m), plain)) << "2000 and a false reversedDepth are the defaults";
  // For depths from 0 to 1 the entries are −10/9 and −10·1/9, the same number twice because near
  // is 1.
  M::makePerspective(Self{m}, -1, 1, 1, -1, 1, 10, 2001, std::nullopt);
  EXPECT_TRUE(SameBits(row2(), std::array<float, 4>{0, 0, -1.1111112f, -1.1111112f}));
  // With the planes swapped, the x scale is 2·10 / (1 − (−1)) = 10 where the plain order gives 1.
  // Row 2 becomes 1 / (10 − 1) = 1/9 and 10/9, so near maps to 1 and far to 0.
  M::makePerspective(Self{m}, -1, 1, 1, -1, 1, 10, 2001, true);
  EXPECT_EQ(Of(m)[0], 10) << "the x and y scales use farPlane";
  EXPECT_EQ(Of(m)[5], 10);
  EXPECT_TRUE(SameBits(row2(), std::array<float, 4>{0, 0, 0.11111111f, 1.1111112f}));
}

// A point at z = -near and z = -far lands on the depths of each mode.
TEST_F(MatrixProjectionsTest, NearAndFarPlaneDepths) {
  const float n = 0.5f, f = 40;
  const struct {
    const char* what;
    // Stored as a function so that each matrix is built inside the loop, under the trace that
    // names its row.
    std::function<QXObjectBase*()> make;
    double near_depth, far_depth;
  } rows[] = {
      {"static perspective", [&] { return Keep(S::perspective(1, 1.5, n, f)); }, 0, 1},
      {"static perspectiveFov", [&] { return Keep(S::perspectiveFov(1, 640, 480, n, f)); }, 0, 1},
      {"static orthographic", [&] { return Keep(S::orthographic(4, 3, n, f)); }, 0, 1},
      {"perspective 2000", [&] { return M::makePerspective(Self{Make<ZT3D_Matrix>({})}, -1, 2, 1, -1, n, f, 2000, false); }, -1, 1},
      {"perspective 2000 reversed", [&] { return M::makePerspective(Self{Make<ZT3D_Matrix>({})}, -1, 2, 1, -1, n, f, 2000, true); }, 1, -1},
      {"perspective 2001", [&] { return M::makePerspective(Self{Make<ZT3D_Matrix>({})}, -1, 2, 1, -1, n, f, 2001, false); }, 0, 1},
      {"perspective 2001 reversed", [&] { return M::makePerspective(Self{Make<ZT3D_Matrix>({})}, -1, 2, 1, -1, n, f, 2001, true); }, 1, 0},
      {"orthographic 2000", [&] { return M::makeOrthographic(Self{Make<ZT3D_Matrix>({})}, -1, 2, 1, -1, n, f, std::nullopt, std::nullopt); }, -1, 1},
      {"orthographic 2000 reversed", [&] { return M::makeOrthographic(Self{Make<ZT3D_Matrix>({})}, -1, 2, 1, -1, n, f, 2000, true); }, 1, -1},
      {"orthographic 2001", [&] { return M::makeOrthographic(Self{Make<ZT3D_Matrix>({})}, -1, 2, 1, -1, n, f, 2001, false); }, 0, 1},
      {"orthographic 2001 reversed", [&] { return M::makeOrthographic(Self{Make<ZT3D_Matrix>({})}, -1, 2, 1, -1, n, f, 2001, true); }, 1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const M4 m = Of(r.make());
    // The view looks down −z, so the planes lie at −n and −f. For the static perspective, m10 is
    // −40/39.5 and m14 is −20/39.5: at z = −0.5 they cancel to 0, and at z = −40 both clip z and
    // clip w are 40, which gives 1.
    EXPECT_NEAR(Depth(m, -n), r.near_depth, 1e-6);
    EXPECT_NEAR(Depth(m, -f), r.far_depth, 1e-5);
  }
}

TEST_F(MatrixProjectionsTest, ViewMatrices) {
  QXObjectBase* eye = Vec(0, 0, 5);
  QXObjectBase* origin = Vec(0, 0, 0);
  QXObjectBase* up = Vec(0, 1, 0);
  QXObjectBase* m = Make<ZT3D_Matrix>({});
  EXPECT_EQ(M::lookAt(Self{m}, eye, origin, up), m);
  // The eye already looks down −z with y up, so the rotation part is the identity and the world's
  // origin moves to z = −5, five units in front of the eye.
  EXPECT_TRUE(Near(Of(m), FromRows<4>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1}), 0));
  EXPECT_TRUE(SameBits(Of(Keep(S::lookAt(eye, origin, up))), Of(m))) << "static and instance agree";

  const struct {
    // Neither up vector is perpendicular to its line of sight, and the second is not of unit
    // length either, so the builder has to derive its own up axis and cannot copy the one it was
    // given.
    V3 eye, target, up;
  } rows[] = {{{1, 2, 3}, {-4, 0.5f, 2}, {0, 1, 0}}, {{10, -3, 0.25f}, {0, 0, 0}, {0.3f, 2, -1}}};
  for (const auto& r : rows) {
    M::lookAt(Self{m}, Vec(r.eye[0], r.eye[1], r.eye[2]), Vec(r.target[0], r.target[1], r.target[2]),
              Vec(r.up[0], r.up[1], r.up[2]));
    const glm::mat4 g = glm::lookAtRH(glm::vec3(r.eye[0], r.eye[1], r.eye[2]),
                                      glm::vec3(r.target[0], r.target[1], r.target[2]),
                                      glm::vec3(r.up[0], r.up[1], r.up[2]));
    EXPECT_TRUE(SameBits(Of(m), FromGlm(g)));
  }
  // Degenerate views are unguarded: the eye on the target makes rows 0 to 2 NaN.
  M::lookAt(Self{m}, eye, eye, up);
  EXPECT_TRUE(std::isnan(Of(m)[0]) && std::isnan(Of(m)[2]) && std::isnan(Of(m)[14]));
  EXPECT_EQ(Of(m)[15], 1);
}

TEST_F(MatrixProjectionsTest, UnsupportedCoordinateSystemComesFirstAndChangesNothing) {
  const M4 start = FromRows<4>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  QXObjectBase* m = Make<ZT3D_Matrix>(start);
  QXObjectBase* not_a_matrix = Make<ZT3D_Vec3>({1, 2, 3});
  // 1999 and 2002 are the neighbours of the two accepted values, 2000 and 2001, so a range test
  // that is off by one fails here; 0 and −1 cover a zero and a negative number.
  for (int32_t system : {1999, 2002, 0, -1}) {
    SCOPED_TRACE(system);
    EXPECT_EQ(Thrown([&] { M::makePerspective(Self{m}, -1, 1, 1, -1, 1, 10, system, false); }),
              "Error: Unsupported coordinateSystem value");
    EXPECT_EQ(Thrown([&] { M::makeOrthographic(Self{m}, -1, 1, 1, -1, 1, 10, system, true); }),
              "Error: Unsupported coordinateSystem value");
    // Both the receiver and the system are wrong, and the error names the system, so that check
    // comes before the receiver is looked at.
    EXPECT_EQ(Thrown([&] { M::makePerspective(Self{not_a_matrix}, -1, 1, 1, -1, 1, 10, system, false); }),
              "Error: Unsupported coordinateSystem value");
    EXPECT_EQ(Of(m), start);
  }
  // With an accepted system the same wrong receiver gets the class error, which confirms the order
  // seen in the loop. The vector must keep its numbers after these refused calls.
  EXPECT_EQ(Thrown([&] { M::makeOrthographic(Self{not_a_matrix}, -1, 1, 1, -1, 1, 10, 2001, false); }),
            "TypeError: Not a Matrix!");
  EXPECT_EQ(NativeOf<ZT3D_Vec3>(not_a_matrix).c, (V3{1, 2, 3}));
}

}  // namespace
}  // namespace zt::testing::matrix_projections_test
