// Installs and runs fuzzed modules in one VM. An input that assembles as ztasm text runs as the module it
// describes, so that mutations reach the interpreter instead of dying in the reader; any other input is
// read as module bytes. Each input's start-up functions run under a step budget, so endless loops and
// recursions end as script errors. A script error is the expected end of a hostile module; a signal, a
// sanitizer report or any other exception leaving the run is a crash.
//
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build/fuzz --target module_run_fuzz
//   mkdir -p /tmp/module_corpus && build/fuzz/tests/script/module_run_fuzz -fork=2 -max_total_time=600
//         -timeout=30 -dict=tests/script/fuzz/ztasm.dict /tmp/module_corpus tests/script/fuzz/corpus
//         tests/script/data/fuzz_corpus
//
// The VM starts once. After each input the global object and the global-variables object get back the
// properties they had at start, so the next input can install functions of the same names; prototypes a
// module changed stay changed. Every few thousand inputs the VM is made afresh, which bounds the function
// records an installation keeps for the life of the VM.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/program.h"
#include "archive/archive.h"
#include "archive/resource.h"
#include "archive/wad_loader.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "script/constant_tables.h"
#include "script/interpreter.h"
#include "script/module_loader.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "script/vm_builtins.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"
#include "system_builtins/system_builtins.h"
#include "timing/timing.h"

namespace {

// Script steps (backward jumps, calls, handler entries) one input may take before its run ends with the
// script error "Execution step budget exceeded". A step can be a throw and its catch, which costs far more
// than a jump under the sanitizers: this many keeps a throwing loop under a second.
constexpr uint64_t kStepBudget = 10'000;
constexpr uint32_t kInputsPerVM = 4096;

// The own properties and prototype an object had when the VM started, restored after each input. The
// values are rooted: a module may overwrite the only reference to a builtin.
class PropertySnapshot {
 public:
  explicit PropertySnapshot(zt::QXObjectBase* object) : object_(object), prototype_(object->GetPrototype()) {
    for (zt::KeyId key : object->GetShapeKeys()) {
      const zt::PropertySlot slot = object->GetOwnSlot(key);
      entries_.emplace(key, slot);
      zt::AddValueRoot(slot.value);
    }
  }

  void Restore() {
    object_->set_extensible(true);
    object_->SetPrototype(prototype_);
    std::vector<zt::KeyId> added;
    for (zt::KeyId key : object_->GetShapeKeys()) {
      if (!entries_.contains(key)) added.push_back(key);
    }
    for (zt::KeyId key : added) object_->RemoveOwnKey(key);
    for (const auto& [key, slot] : entries_) {
      const zt::PropertySlot now = object_->GetOwnSlot(key);
      if (!now.absent && now.value == slot.value && now.attributes == slot.attributes) continue;
      object_->RemoveOwnKey(key);
      object_->DefineOwnValue(key, slot.value, slot.attributes);
    }
  }

 private:
  zt::QXObjectBase* object_;
  zt::QXObjectBase* prototype_;
  std::unordered_map<zt::KeyId, zt::PropertySlot> entries_;
};

// The script-facing families of the program, without the ones that reach outside the process (native
// libraries, extensions) or that need archives loaded.
void StartVM() {
  zt::InitScriptVM(0, false, 1, zt::ECMAScriptFamilies());
  zt::register_builtin_constants();
  zt::RegisterCoreEnumGroups();
  for (const zt::BuiltinFamily* family :
       {&zt::kCoreFamily, &zt::kWeakRefFamily, &zt::kGameVariableFamily, &zt::kGameClockFamily, &zt::kDateFamily, &zt::kVMEnumFamily,
        &zt::kRuntimeVariablesFamily, &zt::kVMVariablesFamily, &zt::kVMFunctionsFamily, &zt::kAssetFamily,
        &zt::kVMStaticsFamily, &zt::kBrowserInputFamily, &zt::kAssetTagFamily, &zt::kVMCollectorFamily}) {
    zt::RegisterBuiltinFamily(*family);
  }
  // game_end records its request instead of ending the process.
  zt::SetFrameLoopActive(true);
}

struct Session {
  uint32_t inputs = 0;
  std::vector<PropertySnapshot> snapshots;

  void Start() {
    StartVM();
    snapshots.clear();
    snapshots.emplace_back(zt::GetGlobalObject());
    snapshots.emplace_back(zt::GetGlobalVarsObject());
  }
  void Restart() {
    zt::ShutdownScriptVM(true);
    Start();
  }
};

Session& GetSession() {
  static Session session;
  return session;
}

void RunModule(std::span<const uint8_t> bytes) {
  zt::IRModuleLoader& loader = zt::IRModuleLoader::Get();
  zt::SetExecutionStepBudget(kStepBudget);
  try {
    if (loader.LoadBuffer(bytes, "fuzz input")) loader.Release();
  } catch (const zt::ZTScriptException&) {
    // The program's report, which may call the script's unhandled-exception handler; what that handler
    // throws ends the report as it would end the program.
    try {
      (void)zt::HandleUnhandledException();
    } catch (const zt::ZTScriptException&) {
    }
  }
  zt::SetExecutionStepBudget(0);
}

}  // namespace

// Installed for the fuzzer's life, as the program's runtime is for its run.
zt::RuntimeScope* runtime = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  // Script output and refusals would flood the fuzzer's own report; ZT_FUZZ_LOG=1 keeps them.
  const char* keep_log = std::getenv("ZT_FUZZ_LOG");
  if (!keep_log || *keep_log == '0') zt::log::GetDefaultLogger()->set_threshold(0);
  // The working directory stays where it is: libFuzzer reads its corpus folders relative to it.
  zt::CoreInit(zt::kLaunchNoWad, std::filesystem::current_path());
  GetSession().Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Session& session = GetSession();
  if (++session.inputs % kInputsPerVM == 0) session.Restart();

  const zt::ZtirResult<zt::ZtirModule> assembled =
      zt::AssembleZtir(std::string_view(reinterpret_cast<const char*>(data), size));
  if (assembled.ok()) {
    const std::vector<uint8_t> bytes = zt::WriteZtirModule(assembled.value());
    RunModule(bytes);
  } else {
    RunModule({data, size});
  }

  for (PropertySnapshot& snapshot : session.snapshots) snapshot.Restore();
  zt::GetPendingRoomChange() = {};
  // An unhandled-exception handler one input installed is not the next input's.
  if (zt::QXObjectBase*& handler = zt::GetVMRealm().unhandled_exception_handler) {
    zt::RemoveGCRoot(handler);
    handler = nullptr;
  }
  zt::RunFrameGC();
  return 0;
}
