// A VM in a runtime of its own for each test, with the material, mesh and animation classes registered,
// and helpers that construct classes and call methods the way a script does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "gfx/texture_table.h"
#include "scene3d/scene3d.h"
#include "scene3d/script_classes.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "support/builtin_calls.h"

namespace zt::testing {

// The default logger's lines, through one sink added to it the first time ClearedSceneLog is called.
class SceneLogLines : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.emplace_back(m.text, m.length); }
  void Flush() override {}
  std::vector<std::string> lines;
};

// The sink, emptied.
inline SceneLogLines& ClearedSceneLog() {
  static const std::shared_ptr<SceneLogLines> sink = [] {
    auto made = std::make_shared<SceneLogLines>();
    log::GetDefaultLogger()->AddSink(made);
    return made;
  }();
  sink->lines.clear();
  return *sink;
}

class Scene3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    MakeBuiltinTextures();  // the white texture every absent texture parameter reads as
    for (const BuiltinFamily* family : {&kMaterialClassFamily, &kMeshClassFamily, &kAnimationClassFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }
  void TearDown() override {
    for (ztval v : kept_) RemoveValueRoot(v);
    ShutdownScriptVM(true);
  }

  ztval Keep(ztval v) {
    AddValueRoot(v);
    kept_.push_back(v);
    return v;
  }
  static ztval Str(std::string_view text) { return MakeStringValueFromView(text.data(), text.size()); }
  ztval Numbers(std::vector<double> values) { return Keep(NewZTLArrayFromDoubles(values)->ToValue()); }

  // new ZT3D_Material(args...), kept.
  ztval NewMaterial(std::vector<ztval> args) {
    QXObjectBase* constructor = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("ZT3D_Material")));
    EXPECT_NE(constructor, nullptr);
    return Keep(JS_Construct(constructor, nullptr, static_cast<int32_t>(args.size()), args.data()));
  }
  ztval NewMaterial(std::string_view name) { return NewMaterial({Str(name)}); }

  // object.name(args...) as a script calls it: the property read through the prototype, called with the
  // object as self.
  static ztval Call(ztval object, std::string_view name, std::vector<ztval> args = {}) {
    QXObjectBase* o = ValueAsObject(object);
    const ztval f = o != nullptr ? o->Get(InternName(name)) : kUndefinedValue;
    if (!IsCallableValue(f)) ADD_FAILURE() << "no method " << name;
    return JS_Call(object, f, static_cast<int32_t>(args.size()), args.data());
  }
  // A property read (accessors run their getter).
  static ztval Read(ztval object, std::string_view name) { return ValueAsObject(object)->Get(InternName(name)); }
  // "TypeError: text" for a call that threw, "" for one that returned.
  template <class F>
  static std::string Thrown(F&& call) {
    try {
      std::forward<F>(call)();
    } catch (const ZTScriptException&) {
      return ThrownKindAndMessage();
    }
    return "";
  }
  static double Number(ztval v) { return ValueToReal(v); }
  static std::string Text(ztval v) {
    std::string out;
    AppendDisplayText(out, v);
    return out;
  }
  // The elements of an array value as numbers.
  static std::vector<double> Elements(ztval v) {
    std::vector<double> out;
    QXArray* array = ValueAsArray(v);
    EXPECT_NE(array, nullptr);
    for (uint64_t i = 0; array != nullptr && i < array->length(); ++i) out.push_back(ValueToReal(array->GetElement(i)));
    return out;
  }
  // The end of a frame: a full collection (whose finalisers queue the natives of dead script objects),
  // the natives nobody holds deleted, then the queued releases applied.
  static void EndFrame() {
    GCHeap::current()->Collect(4, 0);
    ProcessDeferredInstanceDeletes();
    ProcessResourceReleases();
  }

 private:
  RuntimeScope runtime_;
  std::vector<ztval> kept_;
};

}  // namespace zt::testing
