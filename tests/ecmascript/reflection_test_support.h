// A realm with JSON, Proxy, Reflect, Map, Math, Date and the Web-API objects registered as the builtin registry
// registers them, and native functions whose bodies are C++ lambdas, to stand in for script handlers.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "core/proxy_object.h"
#include "realm_test_support.h"
#include "script/registry.h"

namespace zt::testing_support {

class ReflectionTest : public RealmTest {
 public:
  using Body = std::function<ztval(ztval self, std::span<const ztval> args)>;

 protected:
  void SetUp() override {
    RealmTest::SetUp();
    for (const BuiltinFamily* family : {&kJSDateFamily, &kJSJSONFamily, &kJSMapFamily, &kJSMathFamily, &kJSProxyFamily,
                                        &kJSReflectFamily, &kWebAPIFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }

  // A script function running the body; bodies live as long as the test.
  ztval Fn(Body body, int32_t length = 0) {
    bodies_.push_back(std::move(body));
    CScriptRef* f = CreateNativeFunctionObject(Run, length, false, "fn");
    f->SetOwnValue(InternName("[[TestBody]]"), MakeRawPointerValue(&bodies_.back()));
    return MakeObjectValue(f);
  }
  // A function answering the same value whatever it is given.
  ztval Returns(ztval result) {
    return Fn([result](ztval, std::span<const ztval>) { return result; });
  }

  static ztval Obj(std::initializer_list<std::pair<const char*, ztval>> members = {}) {
    QXObjectBase* o = JS_NewObject();
    for (const auto& [key, value] : members) o->SetOwnValue(InternName(key), value);
    return MakeObjectValue(o);
  }
  static ztval Arr(std::initializer_list<ztval> values) {
    return JS_CreateArrayFromList(std::span<const ztval>(values.begin(), values.size()));
  }
  static ztval I(int32_t i) { return MakeInt32Value(i); }
  static ztval New(const char* constructor, std::initializer_list<ztval> args = {}) {
    return JS_Construct(ValueAsObject(GlobalValue(constructor)), nullptr, static_cast<int32_t>(args.size()),
                        args.begin());
  }
  // Namespace.method(args...).
  static ztval Static(const char* holder, const char* method, std::initializer_list<ztval> args = {}) {
    const ztval h = GlobalValue(holder);
    return JS_Call(h, Prop(h, method), static_cast<int32_t>(args.size()), args.begin());
  }
  static ztval Stringify(std::initializer_list<ztval> args) { return Static("JSON", "stringify", args); }
  static ztval Parse(const char* text) { return Static("JSON", "parse", {Str(text)}); }
  static std::string Json(ztval v) { return Text(Stringify({v})); }
  // Object.defineProperty(o, key, {value, writable, enumerable, configurable}).
  static void DefineFixed(ztval o, const char* key, ztval value, uint8_t attributes) {
    ValueAsObject(o)->DefineOwnValue(InternName(key), value, attributes);
  }

 private:
  static ztval Run(ztval self, ztval function, int32_t argc, const ztval* argv) {
    auto* body = static_cast<Body*>(GetValuePointer(ValueAsObject(function)->GetOwnValue(InternName("[[TestBody]]"))));
    return (*body)(self, std::span<const ztval>(argv, static_cast<size_t>(argc)));
  }

  std::deque<Body> bodies_;
};

}  // namespace zt::testing_support
