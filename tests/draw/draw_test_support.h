// A VM in a runtime of its own for each test, with the drawing family on the global object, and helpers
// that call its builtins as scripts do.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "support/builtin_calls.h"

namespace zt::testing {

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kDrawFamily);
    RegisterBuiltinFamily(kDrawShapesFamily);
  }
  void TearDown() override { ShutdownScriptVM(true); }

  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltin(name, std::move(args));
  }
  static std::vector<ztval> Reals(const std::vector<double>& values) {
    std::vector<ztval> words;
    for (double v : values) words.push_back(MakeRealValue(v));
    return words;
  }
  static double Real(const char* name, std::vector<double> args = {}) { return ValueToReal(Call(name, Reals(args))); }
  static int64_t Int(const char* name, std::vector<double> args = {}) {
    return static_cast<int64_t>(ValueToReal(Call(name, Reals(args))));
  }
  // The elements of an array result, as reals (booleans as 0 and 1).
  static std::vector<double> RealArray(ztval array) {
    std::vector<double> out;
    QXArray* a = ValueAsArray(array);
    if (!a) return out;
    for (uint64_t i = 0; i < a->length(); ++i) out.push_back(ValueToReal(a->GetElement(i)));
    return out;
  }
  // The thrown text: an error's message, else the thrown value's text; empty when nothing was thrown.
  static std::optional<std::string> Thrown(const char* name, std::vector<ztval> args) {
    return testing::ThrownBy(name, std::move(args));
  }

 private:
  RuntimeScope runtime_;
};

}  // namespace zt::testing
