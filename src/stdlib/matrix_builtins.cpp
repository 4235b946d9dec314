// RegisterMatrixBuiltins: 4x4 matrices as script arrays of 16 reals, computed in single precision, and the
// 51-slot matrix stack. The render state's own matrices are the graphics layer's (matrix_get, matrix_set).
#include <optional>
#include <span>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "script/binding.h"
#include "script/registry.h"
#include "stdlib/math_support.h"
#include "stdlib/stdlib.h"
#include "stdlib/stdlib_world.h"

namespace zt {
namespace {

// Lets scripts build, combine and apply 4x4 matrices held as plain arrays of 16 numbers. Input
// arrays are copied into a Matrix44 and results go out through new arrays, so a script's own array
// is not modified. Points are treated as row vectors, which puts translation in elements 12 to 14
// and makes the left operand of a product apply first. The stack lives in StdlibWorld, where the
// depth picks the current top; a push stores the finished product, so reading the top needs no
// multiplying.
Matrix44 ReadMatrix(QXArray* array) {
  Matrix44 matrix;
  for (uint64_t i = 0; i < 16; ++i) matrix.m[i] = ValueToFloat(array->GetElement(i));
  return matrix;
}

// The buffer holds 16 values, so the span must not be longer; the callers here pass 3, 4 or 16.
// Widening to double is exact, so scripts see the single precision rounding: 0.1 comes back as
// about 0.100000001.
ztval ArrayOf(std::span<const float> values) {
  double reals[16];
  for (size_t i = 0; i < values.size(); ++i) reals[i] = values[i];
  return NewZTLArrayFromDoubles(std::span<const double>(reals, values.size()))->ToValue();
}


float F(double v) { return static_cast<float>(v); }
// The arithmetic stays in double and is rounded to float once, at the end.
float Radians(double degrees) { return F(degrees * kPi / 180); }

ztval matrix_build_identity() {
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return NewZTLArrayFromDoubles(identity)->ToValue();
}

ztval matrix_build(double x, double y, double z, double xrot, double yrot, double zrot, double xscale,
                   double yscale, double zscale) {
  Matrix44 matrix;
  // The angles change sign before conversion, so a script angle of 90 reaches Build as about
  // -1.5708 radians.
  matrix.Build(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), Radians(-xrot), Radians(-yrot),
               Radians(-zrot), static_cast<float>(xscale), static_cast<float>(yscale), static_cast<float>(zscale));
  return Matrix44ToArray(matrix);
}

ztval matrix_build_lookat(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                          double z3) {
  Matrix44 matrix;
  matrix.LookAtLH({F(x1), F(y1), F(z1)}, {F(x2), F(y2), F(z2)}, {F(x3), F(y3), F(z3)});
  return Matrix44ToArray(matrix);
}

ztval matrix_build_projection_ortho(double w, double h, double zn, double zf) {
  Matrix44 matrix;
  matrix.SetOrthographic(F(w), F(h), F(zn), F(zf));
  return Matrix44ToArray(matrix);
}

ztval matrix_build_projection_perspective(double w, double h, double n, double f) {
  // The error is raised before SetPerspective can see a zero extent.
  if (w == 0 || h == 0) RaiseError("matrix_build_projection_perspective() - can't have width or height of zero");
  Matrix44 matrix;
  matrix.SetPerspective(F(w), F(h), F(n), F(f));
  return Matrix44ToArray(matrix);
}

ztval matrix_build_projection_perspective_fov(double fovY, double aspect, double n, double f) {
  if (fovY == 0 || aspect == 0) {
    RaiseError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
  }
  Matrix44 matrix;
  // Only the field of view is an angle in degrees; the aspect is passed on as a plain ratio.
  matrix.SetPerspectiveFov(Radians(fovY), F(aspect), F(n), F(f));
  return Matrix44ToArray(matrix);
}

ztval matrix_inverse(QXArray* matrix) {
  Matrix44 m = ArrayToMatrix44(matrix, "matrix_inverse: Illegal matrix expected array with 16 elements");
  // Invert works in place on the local copy and reports whether it succeeded. When it fails the
  // script gets undefined, not an array, so scripts must test the result.
  return m.Invert() ? Matrix44ToArray(m) : kUndefinedValue;
}

// A point (x, y, z, 1) without w, with no division by the fourth component; all four components with w.
ztval matrix_transform_vertex(QXArray* matrix, double x, double y, double z, std::optional<double> w) {
  const MatrixFloats m = ReadMatrix(matrix).m;
  const float fx = F(x), fy = F(y), fz = F(z), fw = F(w.value_or(1.0));
  float r[4];
  // Component i is the row vector times column i. With identity axes and m[12] = 5, the point (1,
  // 2, 3) gives (6, 2, 3). A w of 0 drops the translation, which suits directions.
  for (int i = 0; i < 4; ++i) r[i] = fx * m[i] + fy * m[4 + i] + fz * m[8 + i] + fw * m[12 + i];
  return ArrayOf(std::span<const float>(r, w ? 4 : 3));
}

constexpr const char* kMultiplyError =
    "illegal matrix: multiplying matrices requires both arguments to be arrays of length 16";

ztval matrix_multiply(QXArray* m1, QXArray* m2) {
  // Both lengths are checked before either array is read.
  if (m1->length() != 16 || m2->length() != 16) RaiseError(kMultiplyError);
  Matrix44 product = ReadMatrix(m1);
  // Multiplies in place in the order matrix_stack_push uses, so m1 applies first; swapping the
  // arguments generally gives a different matrix.
  product.Multiply(ReadMatrix(m2));
  return Matrix44ToArray(product);
}

// ---- The stack: slot[depth] is the top, slot 0 the base

void matrix_stack_push(ztval value) {
  StdlibWorld& world = GetStdlibWorld();
  // The depth runs from 0 to 50. At 50 the last of the 51 slots is in use, and one more push would
  // write past the array.
  if (world.matrix_depth >= kMatrixStackDepth) RaiseError("matrix_stack_push() - stack is full");
  const MatrixFloats& top = world.matrix_stack[static_cast<size_t>(world.matrix_depth)];
  // Starts as a copy of the top, so pushing undefined duplicates it, and a later pop returns to
  // the same matrix.
  Matrix44 pushed{top};
  if (!Is(value, ValueKind::Undefined)) {
    QXArray* array = ValueAsArray(value);
    if (!array || array->length() != 16) RaiseError("matrix_stack_push() - matrix not valid");
    // The pushed matrix applies first, then the levels below it.
    pushed = ReadMatrix(array);
    // The top already includes what earlier pushes combined, so one multiplication is enough here.
    pushed.Multiply(Matrix44{top});
  }
  // The depth moves only after the checks have passed, so a rejected push leaves the stack as it
  // was.
  world.matrix_stack[static_cast<size_t>(++world.matrix_depth)] = pushed.m;
}

// The slot left behind keeps its contents until a later push overwrites it.
void matrix_stack_pop() {
  StdlibWorld& world = GetStdlibWorld();
  // A pop at depth 0 does nothing, which keeps the index from going below the base slot.
  if (world.matrix_depth > 0) --world.matrix_depth;
}

void matrix_stack_set(QXArray* m) {
  StdlibWorld& world = GetStdlibWorld();
  const Matrix44 matrix = ArrayToMatrix44(m, "matrix_stack_set() - Illegal matrix");
  // The matrix replaces the top outright and is not combined with the levels below. At depth 0 it
  // replaces the base, which later pushes then multiply by.
  world.matrix_stack[static_cast<size_t>(world.matrix_depth)] = matrix.m;
}

// No slot is reset: a base replaced by matrix_stack_set stays replaced.
void matrix_stack_clear() { GetStdlibWorld().matrix_depth = 0; }

ztval matrix_stack_top() {
  const StdlibWorld& world = GetStdlibWorld();
  // At depth 0 this is the base slot: the identity, unless matrix_stack_set has replaced it.
  return ArrayOf(std::span<const float>(world.matrix_stack[static_cast<size_t>(world.matrix_depth)]));
}

// Empty means that no push is outstanding; slot 0 still holds a matrix that can be read.
bool matrix_stack_is_empty() { return GetStdlibWorld().matrix_depth == 0; }

constexpr Builtin kMatrixBuiltins[] = {
    Bind<matrix_build_identity, "matrix_build_identity">(),
    Bind<matrix_build, "matrix_build", "x", "y", "z", "xrot", "yrot", "zrot", "xscale", "yscale", "zscale">(),
    Bind<matrix_build_lookat, "matrix_build_lookat", "x1", "y1", "z1", "x2", "y2", "z2", "x3", "y3", "z3">(),
    Bind<matrix_build_projection_ortho, "matrix_build_projection_ortho", "w", "h", "zn", "zf">(),
    Bind<matrix_build_projection_perspective, "matrix_build_projection_perspective", "w", "h", "n", "f">(),
    Bind<matrix_build_projection_perspective_fov, "matrix_build_projection_perspective_fov", "fovY", "aspect", "n",
         "f">(),
    Bind<matrix_inverse, "matrix_inverse", "matrix">(),
    Bind<matrix_transform_vertex, "matrix_transform_vertex", "matrix", "x", "y", "z", "w">(),
    Bind<matrix_multiply, "matrix_multiply", "m1", "m2">(),
    Bind<matrix_stack_push, "matrix_stack_push", "val">(),
    Bind<matrix_stack_pop, "matrix_stack_pop">(),
    Bind<matrix_stack_set, "matrix_stack_set", "m">(),
    Bind<matrix_stack_clear, "matrix_stack_clear">(),
    Bind<matrix_stack_top, "matrix_stack_top">(),
    Bind<matrix_stack_is_empty, "matrix_stack_is_empty">(),
};
// Adding or removing a row fails to compile until this count is changed with it.
static_assert(std::size(kMatrixBuiltins) == 15);

}  // namespace

// Checks the length before reading, and takes the message from the caller so that each builtin
// reports its own error.
Matrix44 ArrayToMatrix44(QXArray* array, const char* length_error) {
  if (array->length() != 16) RaiseError(length_error);
  return ReadMatrix(array);
}

ztval Matrix44ToArray(const Matrix44& matrix) { return ArrayOf(std::span<const float>(matrix.m)); }

// The table has internal linkage, so this definition is how the rest of the program reaches its
// rows.
extern const BuiltinFamily kMatrixFamily = {"Matrices", FunctionLanguage::Script, nullptr, kMatrixBuiltins};

}  // namespace zt
