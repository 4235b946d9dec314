// A fixture for the sequence tests: a script VM with the sequence builtins and prototypes registered, and
// the log lines each test wrote (verbose lines included).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/wad_loader.h"
#include "core/boxes.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sequences/sequences.h"
#include "sprites/sprites.h"
#include "support/builtin_calls.h"

namespace zt::testing {

class LogLines : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.push_back(std::string(m.text, m.length)); }
  void Flush() override {}
  int Count(std::string_view text) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
};

class SequencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const std::shared_ptr<LogLines> sink = [] {
      auto made = std::make_shared<LogLines>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    log_ = sink.get();
    log_->lines.clear();
    threshold_ = log::GetDefaultLogger()->threshold();
    log::GetDefaultLogger()->set_threshold(5);
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kSequenceBuiltinsFamily);
    RegisterBuiltinFamily(kSequenceLateBuiltinsFamily);
    RegisterBuiltinFamily(kSequencePrototypesFamily);
  }
  void TearDown() override {
    RunCleanupCallbacks();
    ShutdownScriptVM(true);
    log::GetDefaultLogger()->set_threshold(threshold_);
  }

  static ztval S(const char* text) { return MakeStringValueFromCString(text); }
  static ztval N(double v) { return MakeRealValue(v); }
  static ztval I(int32_t v) { return MakeInt32Value(v); }
  static ztval Global(const char* name) { return GetGlobalObject()->GetOwnValue(InternName(name)); }
  // A property read and write as a script makes them (accessors run).
  static ztval Get(ztval object, const char* key) { return ValueAsObject(object)->Get(InternName(key)); }
  static void Set(ztval object, const char* key, ztval value) { ValueAsObject(object)->Set(InternName(key), value); }
  // The message a property write threw, or "" when it returned.
  static std::string SetThrows(ztval object, const char* key, ztval value) {
    try {
      Set(object, key, value);
    } catch (const ZTScriptException&) {
      return ThrownKindAndMessage();
    }
    return "";
  }
  static std::string GetThrows(ztval object, const char* key) {
    try {
      Get(object, key);
    } catch (const ZTScriptException&) {
      return ThrownKindAndMessage();
    }
    return "";
  }

  LogLines* log_ = nullptr;

 private:
  int32_t threshold_ = 4;
};

// Loads the archives seqn_builder.py lays out at build time, with the archive's, sprites' and sequences'
// readers registered.
class SequenceArchiveTest : public SequencesTest {
 protected:
  void SetUp() override {
    SequencesTest::SetUp();
    static const bool registered = (RegisterArchiveBuiltins(), kSpriteWriterFamily.finish(), true);
    (void)registered;
    SetUpSequences();
  }

  static std::string Fixture(const std::string& name) {
    return std::string(ZT_SEQN_FIXTURES) + "/" + name + ".wad";
  }
  static bool Load(const std::string& name) {
    const std::string paths[] = {Fixture(name)};
    return WADLoader::TryLoadAll(paths, "/nonexistent");
  }
};

}  // namespace zt::testing
