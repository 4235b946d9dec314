// The bodies of ZT3D_Euler: three angles in radians and the order their axis rotations combine in.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/forward.h"
#include "maths3d/maths_records.h"
#include "script/binding.h"

namespace zt {

// An order argument: any value's text. Undefined and null count as left out, so an optional order
// keeps its default for them.
struct OrderText {
  std::string_view text;
  OrderText(std::string_view t) : text(t) {}
  OrderText(const char* t) : text(t) {}
};
template <>
struct ArgTo<OrderText> {
  static OrderText Convert(ztval v) { return ArgTo<std::string_view>::Convert(v); }
  static bool LeftOut(ztval v) { return Is(v, ValueKind::Undefined) || Is(v, ValueKind::Null); }
};

struct EulerMethods {
  // Angles default to 0, the order to "XYZ"; a given order is normalised.
  static QXObjectBase* construct(std::optional<double> x, std::optional<double> y, std::optional<double> z,
                                 std::optional<OrderText> order);

  // The x, y, z and order properties read with get*, write with set*.
  static double getX(Self self);
  static double getY(Self self);
  static double getZ(Self self);
  static ztval getOrder(Self self);
  static void setX(Self self, double value);
  static void setY(Self self, double value);
  static void setZ(Self self, double value);
  static void setOrder(Self self, std::string_view order);

  // A left-out (or undefined, or null) order keeps the current one.
  static QXObjectBase* set(Self self, double x, double y, double z, std::optional<OrderText> order);
  static QXObjectBase* clone(Self self);
  static QXObjectBase* copy(Self self, QXObjectBase* src);
  // Angles equal as floats and the same order text.
  static bool equals(Self self, QXObjectBase* rhs);
};

}  // namespace zt
