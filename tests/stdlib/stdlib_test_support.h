// A VM in a runtime of its own for each test, with the maths, shape-test and matrix families on the global
// object (with the render state's matrix and visibility rows, whose view, projection and world matrices
// start as the identity, as start-up sets them), and helpers that call them as scripts do.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "core/ztval.h"
#include "gfx/gfx.h"
#include "gfx/render_state.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "stdlib/stdlib.h"
#include "support/builtin_calls.h"

namespace zt::testing {

class StdlibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    for (const BuiltinFamily* family :
         {&kMathFamily, &kViewFrustumFamily, &kShapeTestFamily, &kRenderMatrixFamily, &kMatrixFamily}) {
      RegisterBuiltinFamily(*family);
    }
    const Matrix44 identity;
    SetMatrices(&identity, &identity, &identity);
  }
  void TearDown() override { ShutdownScriptVM(true); }

  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltin(name, std::move(args));
  }
  static double Real(const char* name, std::vector<double> args = {}) { return ValueToReal(Call(name, Reals(args))); }
  static std::vector<ztval> Reals(const std::vector<double>& values) {
    std::vector<ztval> words;
    for (double v : values) words.push_back(MakeRealValue(v));
    return words;
  }
  // The thrown text: an error's message, else the thrown value's text; empty when nothing was thrown.
  static std::optional<std::string> Thrown(const char* name, std::vector<ztval> args) {
    return testing::ThrownBy(name, std::move(args));
  }

 private:
  RuntimeScope runtime_;
};

}  // namespace zt::testing
