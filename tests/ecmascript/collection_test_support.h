// A realm with the families the builtin registry adds later (Map, Set, Promise, WeakMap, WeakSet,
// WeakRef), and native callbacks that record their calls for the collection and promise tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/gc_heap.h"
#include "ecmascript/ecmascript.h"
#include "realm_test_support.h"
#include "script/registry.h"

namespace zt::testing_support {

class CollectionTest : public RealmTest {
 public:
  using RealmTest::Call;
  using RealmTest::CallMethod;
  using RealmTest::Caught;
  using RealmTest::ErrorText;
  using RealmTest::GlobalValue;
  using RealmTest::Prop;
  using RealmTest::Str;
  using RealmTest::Text;

 protected:
  void SetUp() override {
    RealmTest::SetUp();
    for (const BuiltinFamily* family : {&kJSMapFamily, &kJSPromiseFamily, &kJSSetFamily, &kJSWeakMapFamily,
                                        &kJSWeakRefFamily, &kJSWeakSetFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }

 public:
  static ztval New(const char* constructor, std::initializer_list<ztval> args = {}) {
    return JS_Construct(ValueAsObject(GlobalValue(constructor)), nullptr, static_cast<int32_t>(args.size()),
                        args.begin());
  }
  static QXObjectBase* ArrayOf(std::initializer_list<ztval> values) {
    return ValueAsObject(JS_CreateArrayFromList(std::span<const ztval>(values.begin(), values.size())));
  }
  // Object.keys joined with ",".
  static std::string KeysOf(ztval object) {
    const ztval keys = Call(Prop(GlobalValue("Object"), "keys"), GlobalValue("Object"), {object});
    return Text(CallMethod(keys, "join", {Str(",")}));
  }
  static std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : ",") + p;
    return text;
  }

  // A function that appends its label (with ":" and its first argument's text when `with_argument`) to the
  // log, then throws `throws` unless it is unset, else answers `result`.
  static ztval Recorder(std::vector<std::string>* log, const char* label, ztval result = kUndefinedValue,
                        ztval throws = kUnsetValue, bool with_argument = false) {
    CScriptRef* f = CreateNativeFunctionObject(RecorderEntry, 1, false, label);
    f->SetOwnValue(InternName("log"), MakeRawPointerValue(log));
    f->SetOwnValue(InternName("label"), Str(label));
    f->SetOwnValue(InternName("result"), result);
    f->SetOwnValue(InternName("throws"), throws);
    f->SetOwnValue(InternName("withArgument"), MakeBoolValue(with_argument));
    return MakeObjectValue(f);
  }

  // An iterable whose iterator yields [i, i] for i below `count`, logging "next" and "return".
  static ztval CountingIterable(std::vector<std::string>* log, int32_t count) {
    QXObjectBase* iterator = JS_NewObject();
    iterator->SetOwnValue(InternName("count"), MakeInt32Value(count));
    iterator->SetOwnValue(InternName("i"), MakeInt32Value(0));
    iterator->SetOwnValue(InternName("log"), MakeRawPointerValue(log));
    iterator->SetOwnValue(InternName("next"), MakeObjectValue(CreateNativeFunctionObject(CountingNext, 0, false, "next")));
    iterator->SetOwnValue(InternName("return"), Recorder(log, "return", MakeObjectValue(JS_NewObject())));
    QXObjectBase* iterable = JS_NewObject();
    iterable->SetOwnValue(InternName("iterator"), MakeObjectValue(iterator));
    iterable->DefineOwnValue(GetWellKnownSymbols().iterator,
                             MakeObjectValue(CreateNativeFunctionObject(IteratorOf, 0, false, "iterator")),
                             kAttrPlainData);
    return MakeObjectValue(iterable);
  }

 private:
  static std::vector<std::string>* LogOf(QXObjectBase* holder) {
    return static_cast<std::vector<std::string>*>(GetValuePointer(holder->GetOwnValue(InternName("log"))));
  }
  static ztval RecorderEntry(ztval, ztval function, int32_t argc, const ztval* argv) {
    QXObjectBase* f = ValueAsObject(function);
    std::string entry = Text(f->GetOwnValue(InternName("label")));
    if (AsBool(f->GetOwnValue(InternName("withArgument")))) {
      const ztval v = argc > 0 ? argv[0] : kUndefinedValue;
      entry += ":" + (ValueAsObject(v) ? std::string("[object]") : JS_ToString(v)->text());
    }
    LogOf(f)->push_back(entry);
    const ztval throws = f->GetOwnValue(InternName("throws"));
    if (throws != kUnsetValue) ThrowValue(throws);
    return f->GetOwnValue(InternName("result"));
  }
  static ztval IteratorOf(ztval self, ztval, int32_t, const ztval*) {
    return ValueAsObject(self)->GetOwnValue(InternName("iterator"));
  }
  static ztval CountingNext(ztval self, ztval, int32_t, const ztval*) {
    QXObjectBase* iterator = ValueAsObject(self);
    LogOf(iterator)->push_back("next");
    const int32_t i = AsInt32(iterator->GetOwnValue(InternName("i")));
    if (i >= AsInt32(iterator->GetOwnValue(InternName("count")))) return JS_CreateIterResultObject(kUndefinedValue, true);
    iterator->SetOwnValue(InternName("i"), MakeInt32Value(i + 1));
    return JS_CreateIterResultObject(MakeObjectValue(ArrayOf({MakeInt32Value(i), MakeInt32Value(i)})), false);
  }
};

}  // namespace zt::testing_support
