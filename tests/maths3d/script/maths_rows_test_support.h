// A VM with the nine maths classes registered as the program registers them, and calls that go through the
// function objects a script reaches: constructions, members found through the receiver's prototype chain,
// members of a named prototype applied to any receiver, accessors and statics.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "ecmascript/ecmascript.h"
#include "maths3d/maths3d.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "stdlib/json.h"
#include "support/builtin_calls.h"

namespace zt::testing {

inline const BuiltinFamily* const kMathsFamilies[] = {
    &kZT3DVec2Family,           &kZT3DVec3Family,    &kZT3DEulerFamily,   &kZT3DVec4Family,   &kZT3DQuaternionFamily,
    &kZT3DDualQuaternionFamily, &kZT3DMatrix2Family, &kZT3DMatrix3Family, &kZT3DMatrix4Family};

class MathsRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    BeforeRegistration();
    for (const BuiltinFamily* family : kMathsFamilies) RegisterBuiltinFamily(*family);
  }
  void TearDown() override {
    for (ztval v : kept_) RemoveValueRoot(v);
    ShutdownScriptVM(true);
  }
  // What a test does to the global object before the classes register.
  virtual void BeforeRegistration() {}

  static QXObjectBase* Global(std::string_view name) {
    return ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)));
  }
  ztval Keep(ztval v) {
    AddValueRoot(v);
    kept_.push_back(v);
    return v;
  }
  // A script-language array of `length` undefined elements, kept: made by the JSON reader's converter, the
  // one maker of such arrays outside the script library.
  QXArray* NewScriptArray(uint32_t length) {
    std::string text = "[";
    for (uint32_t i = 0; i < length; ++i) text += i == 0 ? "null" : ",null";
    text += "]";
    QXArray* array = ValueAsArray(Keep(ParseJsonText(QXString::FromCString(text.c_str()), JsonToValue, nullptr)));
    EXPECT_NE(array, nullptr);
    for (uint32_t i = 0; array != nullptr && i < length; ++i) array->SetElement(i, kUndefinedValue);
    return array;
  }

  // new ClassName(args...), kept.
  ztval New(std::string_view class_name, std::vector<ztval> args = {}) {
    return Keep(JS_Construct(Global(class_name), nullptr, static_cast<int32_t>(args.size()), args.data()));
  }
  // receiver.member(args...), the member found through the receiver's prototype.
  ztval Call(ztval receiver, std::string_view member, std::vector<ztval> args = {}) {
    const ztval f = ValueAsObject(receiver)->Get(InternName(member));
    EXPECT_TRUE(IsCallableValue(f)) << member;
    return Keep(JS_Call(receiver, f, static_cast<int32_t>(args.size()), args.data()));
  }
  // The prototype's (or the class object's) own member applied to any receiver.
  ztval CallOn(std::string_view holder, ztval receiver, std::string_view member, std::vector<ztval> args = {}) {
    const ztval f = Global(holder)->GetOwnValue(InternName(member));
    EXPECT_TRUE(IsCallableValue(f)) << holder << "." << member;
    return Keep(JS_Call(receiver, f, static_cast<int32_t>(args.size()), args.data()));
  }
  ztval Static(std::string_view class_name, std::string_view member, std::vector<ztval> args = {}) {
    return CallOn(class_name, MakeObjectValue(Global(class_name)), member, std::move(args));
  }
  static ztval Get(ztval object, std::string_view property) {
    return ValueAsObject(object)->Get(InternName(property));
  }
  static void Put(ztval object, std::string_view property, ztval value) {
    ValueAsObject(object)->Set(InternName(property), value);
  }
  // "TypeError: text" for a thrown error object, the text for a thrown string, "" when nothing was thrown.
  template <class F>
  static std::string Thrown(F&& call) {
    try {
      std::forward<F>(call)();
    } catch (const ZTScriptException&) {
      return ThrownKindAndMessage();
    }
    return "";
  }
  // The numbers of an array value.
  static std::vector<double> Numbers(ztval array) {
    std::vector<double> out;
    QXArray* a = ValueAsArray(array);
    EXPECT_NE(a, nullptr);
    if (!a) return out;
    for (uint64_t i = 0; i < a->length(); ++i) out.push_back(RealOf(a->GetElement(i)));
    return out;
  }
  // The named number properties of a maths value.
  static std::vector<double> Fields(ztval object, std::vector<std::string_view> names) {
    std::vector<double> out;
    for (std::string_view name : names) out.push_back(RealOf(Get(object, name)));
    return out;
  }
  ztval Array(std::vector<double> values) { return Keep(NewZTLArrayFromDoubles(values)->ToValue()); }
  static ztval N(double v) { return MakeRealValue(v); }
  static ztval S(const char* text) { return MakeStringValueFromCString(text); }

 private:
  RuntimeScope runtime_;
  std::vector<ztval> kept_;
};

}  // namespace zt::testing
