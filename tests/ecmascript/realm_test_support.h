// A VM with the ECMAScript realm for one test, and helpers to reach its objects and call them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/vm.h"

namespace zt::testing_support {

struct LogLine {
  int32_t level;
  std::string text;
};

// Added once to the default logger (sinks cannot be removed); each test clears what it saw.
class RecordingSink : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.push_back({m.level, std::string(m.text, m.length)}); }
  void Flush() override {}
  std::vector<LogLine> lines;
};

inline RecordingSink& LogRecorder() {
  static std::shared_ptr<RecordingSink> sink = [] {
    auto s = std::make_shared<RecordingSink>();
    log::GetDefaultLogger()->AddSink(s);
    return s;
  }();
  return *sink;
}

class RealmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1, ECMAScriptFamilies());
    LogRecorder().lines.clear();
  }
  void TearDown() override { ShutdownScriptVM(true); }

  static QXObjectBase* Global() { return GetVMRealm().global_object; }
  static ztval Prop(ztval object, const char* key) { return ValueAsObject(object)->Get(InternName(key)); }
  static ztval GlobalValue(const char* key) { return Global()->Get(InternName(key)); }
  // A global constructor's "prototype".
  static QXObjectBase* PrototypeOf(const char* constructor) {
    return ValueAsObject(Prop(GlobalValue(constructor), "prototype"));
  }
  static ztval Str(const char* text) { return MakeStringValueFromCString(text); }
  static std::string Text(ztval v) {
    QXString* s = ValueAsString(v);
    return s ? s->text() : "<not a string>";
  }
  // this.method(args...) with the method read from the object (or its wrapper).
  static ztval CallMethod(ztval self, const char* method, std::initializer_list<ztval> args = {}) {
    const ztval f = JS_ToObject(self)->Get(InternName(method));
    return JS_Call(self, f, static_cast<int32_t>(args.size()), args.begin());
  }
  static ztval Call(ztval f, ztval self, std::initializer_list<ztval> args = {}) {
    return JS_Call(self, f, static_cast<int32_t>(args.size()), args.begin());
  }
  // Runs the action, which must throw a script value, and answers what a JavaScript catch would see.
  template <class F>
  static ztval Caught(F&& action) {
    try {
      action();
    } catch (const ZTScriptException&) {
      return GetThrownValue();
    }
    ADD_FAILURE() << "nothing was thrown";
    return kUndefinedValue;
  }
  // "Name: message" of a caught error object, through its prototype's name.
  static std::string ErrorText(ztval error) {
    QXObjectBase* o = ValueAsObject(error);
    if (!o) return "<not an object>: " + GetErrorText(error);
    return Text(o->Get(InternName("name"))) + ": " + Text(o->Get(InternName("message")));
  }
};

}  // namespace zt::testing_support
