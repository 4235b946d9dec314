// A VM in a runtime of its own for each test, and helpers that make maths values and read what a body threw.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "maths3d/euler_methods.h"
#include "maths3d/maths3d.h"
#include "maths3d/vector_methods.h"
#include "script/vm.h"
#include "support/builtin_calls.h"

namespace zt::testing {

class Maths3DTest : public ::testing::Test {
 protected:
  void SetUp() override { InitScriptVM(0, false, 1); }
  void TearDown() override {
    for (ztval v : kept_) RemoveValueRoot(v);
    ShutdownScriptVM(true);
  }

  // Roots an object or array for the rest of the test, so that later allocations cannot collect it.
  QXObjectBase* Keep(QXObjectBase* object) {
    Keep(MakeObjectValue(object));
    return object;
  }
  ztval Keep(ztval v) {
    AddValueRoot(v);
    kept_.push_back(v);
    return v;
  }
  template <class T>
  QXObjectBase* Make(const typename T::Components& c) {
    return Keep(NewMathsObject<T>(c));
  }
  // A ZTL array of the numbers, kept.
  QXArray* Array(std::vector<double> values) {
    ZTLArray* array = NewZTLArrayFromDoubles(values);
    Keep(array->ToValue());
    return array;
  }
  template <class T>
  static typename T::Components Read(QXObjectBase* object) {
    T* native = TaggedCast<T>(object);
    EXPECT_NE(native, nullptr);
    return native ? native->c : typename T::Components{};
  }
  // "TypeError: Not a Vec3!" for a call that threw, "" for one that returned.
  template <class F>
  static std::string Thrown(F&& call) {
    try {
      std::forward<F>(call)();
    } catch (const ZTScriptException&) {
      return ThrownKindAndMessage();
    }
    return "";
  }

 private:
  RuntimeScope runtime_;
  std::vector<ztval> kept_;
};

}  // namespace zt::testing
