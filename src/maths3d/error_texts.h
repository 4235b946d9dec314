// The texts of the maths classes' failures that more than one body raises.
#pragma once

#include <string_view>

#include "maths3d/maths_records.h"

namespace zt {

// The short class name in texts, the receiver text, and the phrase an argument text ends with
// ("rhs" + " is not " + "a Vec3" + "!").
template <class T> struct MathsTexts;
template <> struct MathsTexts<ZT3D_Vec2> {
  static constexpr std::string_view kShort = "Vec2", kReceiver = "Not a Vec2!", kArticled = "a Vec2";
};
template <> struct MathsTexts<ZT3D_Vec3> {
  static constexpr std::string_view kShort = "Vec3", kReceiver = "Not a Vec3!", kArticled = "a Vec3";
};
template <> struct MathsTexts<ZT3D_Vec4> {
  static constexpr std::string_view kShort = "Vec4", kReceiver = "Not a Vec4!", kArticled = "a Vec4";
};
template <> struct MathsTexts<ZT3D_Euler> {
  static constexpr std::string_view kShort = "Euler", kReceiver = "Not an Euler!", kArticled = "an Euler";
};
template <> struct MathsTexts<ZT3D_Quaternion> {
  static constexpr std::string_view kShort = "Quaternion", kReceiver = "Not a Quaternion!", kArticled = "a Quaternion";
};
template <> struct MathsTexts<ZT3D_DualQuaternion> {
  static constexpr std::string_view kShort = "DualQuaternion", kReceiver = "Not a DualQuaternion!",
                                    kArticled = "a DualQuaternion";
};
template <> struct MathsTexts<ZT3D_Matrix2> {
  static constexpr std::string_view kShort = "Matrix2", kReceiver = "Not a Matrix2!", kArticled = "a Matrix2";
};
template <> struct MathsTexts<ZT3D_Matrix3> {
  static constexpr std::string_view kShort = "Matrix3", kReceiver = "Not a Matrix3!", kArticled = "a Matrix3";
};
template <> struct MathsTexts<ZT3D_Matrix> {
  static constexpr std::string_view kShort = "Matrix", kReceiver = "Not a Matrix!", kArticled = "a Matrix";
};

// Suffixes after a short class name ("Vec3" + kComponentIndexSuffix).
inline constexpr std::string_view kComponentIndexSuffix = " component index out of range";
inline constexpr std::string_view kIndexNegativeSuffix = " index must be non-negative";
inline constexpr std::string_view kStrideSuffix = " stride must be positive";
// The column readers' prefixes, before kComponentIndexSuffix.
inline constexpr std::string_view kMatrixColumn = "Matrix column";
inline constexpr std::string_view kMatrix3Column = "Matrix3 column";
inline constexpr std::string_view kSourceArrayNull = "Source array is null";
// The flat quaternion forms' failures: a null destination, and an offset name + kOffsetNegativeSuffix.
inline constexpr std::string_view kDstArrayNull = "dst array is null";
inline constexpr std::string_view kOffsetNegativeSuffix = " must be non-negative";

// The matrices' failures.
inline constexpr std::string_view kUnsupportedCoordinateSystem = "Unsupported coordinateSystem value";
inline constexpr std::string_view kMatrix2RawArrayNull = "Matrix2 raw array is null";
inline constexpr std::string_view kMatrix3RawArrayNull = "Matrix3 raw array is null";
inline constexpr std::string_view kTargetArrayNull = "Target array is null";

}  // namespace zt
