// The data-structure families on top of the standard library's test VM, and helpers that read back what
// the builtins return.
#pragma once

#include <cstdio>
#include <string>

#include "core/boxes.h"
#include "stdlib/ds_structures.h"
#include "stdlib_test_support.h"

namespace zt::testing {

class DSTest : public StdlibTest {
 protected:
  void SetUp() override {
    StdlibTest::SetUp();
    for (const BuiltinFamily* family : {&kDSFamily, &kDSListFamily, &kDSMapFamily, &kDSPriorityFamily, &kDSGridFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }
};

inline ztval S(const char* text) { return MakeStringValueFromCString(text); }
inline ztval R(double v) { return MakeRealValue(v); }
inline ztval I(int32_t v) { return MakeInt32Value(v); }
// A value as a short text: strings quoted, numbers as %g, undefined as "undefined".
inline std::string Show(ztval v) {
  if (const QXString* s = ValueAsString(v)) return "\"" + s->text() + "\"";
  if (Is(v, ValueKind::Undefined)) return "undefined";
  if (Is(v, ValueKind::Bool)) return AsBool(v) ? "true" : "false";
  char text[32];
  snprintf(text, sizeof text, "%g", ValueToReal(v));
  return text;
}
inline std::string Text(ztval v) { return ValueAsString(v)->text(); }

}  // namespace zt::testing
