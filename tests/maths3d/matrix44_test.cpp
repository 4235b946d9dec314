// Matrix44's builders against glm's: glm stores column vectors column by column, which is the same sixteen
// floats as a row-major matrix for row vectors, so the arrays compare element for element.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <numbers>
#include <string>

#include "maths3d/matrix44.h"

namespace zt {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Within 1e-6 of glm, relative for elements larger than 1.
void ExpectNear(const Matrix44& ours, const glm::mat4& theirs) {
  const float* expected = glm::value_ptr(theirs);
  for (int i = 0; i < 16; ++i) {
    const float tolerance = 1e-6f * std::max(1.0f, std::fabs(expected[i]));
    EXPECT_NEAR(ours.m[static_cast<size_t>(i)], expected[i], tolerance) << "element " << i;
  }
}

glm::mat4 Glm(const Matrix44& m) { return glm::make_mat4(m.m.data()); }

struct BuilderCase {
  const char* name;
  std::function<void(Matrix44&)> build;
  glm::mat4 expected;
};

TEST(Matrix44Test, BuildersMatchGlm) {
  const float a = 0.3f, b = -0.7f, c = 1.1f;
  const glm::mat4 identity(1.0f);
  const BuilderCase cases[] = {
      {"look-at", [](Matrix44& m) { m.LookAtLH({3, -4, 5}, {-1, 2, 0.5f}, {0.2f, 1, 0.1f}); },
       glm::lookAtLH(glm::vec3(3, -4, 5), glm::vec3(-1, 2, 0.5f), glm::vec3(0.2f, 1, 0.1f))},
      {"2D look-at, 30 degrees", [](Matrix44& m) { m.LookAtZ(160, 120, -16000, kPi / 6); },
       glm::lookAtLH(glm::vec3(160, 120, -16000), glm::vec3(160, 120, 0),
                     glm::vec3(std::sin(kPi / 6), std::cos(kPi / 6), 0))},
      {"2D look-at, -135 degrees", [](Matrix44& m) { m.LookAtZ(-50, 75.5f, -320, -3 * kPi / 4); },
       glm::lookAtLH(glm::vec3(-50, 75.5f, -320), glm::vec3(-50, 75.5f, 0),
                     glm::vec3(std::sin(-3 * kPi / 4), std::cos(-3 * kPi / 4), 0))},
      {"orthographic", [](Matrix44& m) { m.SetOrthographic(320, 240, 0, 32000); },
       glm::orthoLH_ZO(-160.0f, 160.0f, -120.0f, 120.0f, 0.0f, 32000.0f)},
      {"orthographic, negative height", [](Matrix44& m) { m.SetOrthographic(640, -480, 0, 32000); },
       glm::orthoLH_ZO(-320.0f, 320.0f, 240.0f, -240.0f, 0.0f, 32000.0f)},
      {"perspective", [](Matrix44& m) { m.SetPerspective(1, -0.75f, 1, 32000); },
       glm::frustumLH_ZO(-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 32000.0f)},
      {"perspective by field of view", [](Matrix44& m) { m.SetPerspectiveFov(kPi / 3, 16.0f / 9, 0.5f, 1000); },
       glm::perspectiveLH_ZO(kPi / 3, 16.0f / 9, 0.5f, 1000.0f)},
      // Clockwise for row vectors: glm's counter-clockwise rotation by the opposite angle.
      {"rotation about z", [](Matrix44& m) { m.SetRotationZ(0.6f); },
       glm::rotate(identity, -0.6f, glm::vec3(0, 0, 1))},
      {"translation, rotations, scale",
       [=](Matrix44& m) { m.Build(7, 8, 9, a, b, c, 2, 3, 5); },
       glm::translate(identity, glm::vec3(7, 8, 9)) * glm::scale(identity, glm::vec3(2, 3, 5)) *
           glm::rotate(identity, c, glm::vec3(0, 0, 1)) * glm::rotate(identity, a, glm::vec3(1, 0, 0)) *
           glm::rotate(identity, b, glm::vec3(0, 1, 0))},
      {"degenerate orthographic", [](Matrix44& m) { m.SetOrthographic(0, 240, 0, 32000); }, identity},
      {"degenerate perspective", [](Matrix44& m) { m.SetPerspective(1, 1, 5, 5); }, identity},
      {"degenerate field of view", [](Matrix44& m) { m.SetPerspectiveFov(0, 1, 1, 100); }, identity},
  };
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix44 m;
    m.m.fill(42);  // every builder writes all sixteen elements
    c.build(m);
    ExpectNear(m, c.expected);
  }
}

TEST(Matrix44Test, MultiplyAndInvertMatchGlm) {
  Matrix44 view;
  view.LookAtZ(100, 50, -16000, 0.4f);
  Matrix44 projection;
  projection.SetOrthographic(200, 100, 0, 32000);
  // Row vectors: view × projection applies the view first, glm's projection * view.
  Matrix44 product = view;
  product.Multiply(projection);
  ExpectNear(product, Glm(projection) * Glm(view));

  Matrix44 inverse = product;
  ASSERT_TRUE(inverse.Invert());
  const glm::mat4 expected = glm::inverse(Glm(product));
  const float* e = glm::value_ptr(expected);
  for (int i = 0; i < 16; ++i) {
    // Cofactors of elements from 0.01 to 16000 lose a few more bits than one builder.
    EXPECT_NEAR(inverse.m[static_cast<size_t>(i)], e[i], 1e-5f * std::max(1.0f, std::fabs(e[i]))) << "element " << i;
  }
}

TEST(Matrix44Test, SingularInvertReportsFalseAndLeavesTheMatrix) {
  Matrix44 m;
  m.Build(1, 2, 3, 0.1f, 0.2f, 0.3f, 1, 0, 1);  // a zero scale flattens one axis
  const Matrix44 before = m;
  EXPECT_FALSE(m.Invert());
  EXPECT_EQ(std::memcmp(&m, &before, sizeof(Matrix44)), 0);
}

}  // namespace
}  // namespace zt
