// Program entry of the runtime: plugs the subsystems into the start-up and shutdown sequence, then runs it.
#include "app/app.h"
#include "archive/archive.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "core/zt_instance.h"
#include "ecmascript/ecmascript.h"
#include "objects/objects.h"
#include "rooms/rooms.h"
#include "script/game_flow.h"
#include "script/registry.h"
#include "script/module_loader.h"
#include "script/vm.h"
#include "shell/shell.h"

namespace {

// The game flow requests scripts make; whether a frame loop applies them follows the launch flags.
void RegisterGameFlow() {
  zt::DefineBuiltins(zt::GameFlowBuiltins());
  zt::SetFrameLoopActive(zt::IsGameLoopActive());
}

// Objects and instances: their state, prototypes, builtins, OBJT records and the VM host hooks.
void RegisterObjects() {
  zt::InitObjectSystem();
  zt::RegisterObjectBuiltins();
  zt::RegisterObjectArchiveReaders();
  zt::InstallObjectHostHooks();
}

// Every subsystem's registration, in the fixed order of start-up.
constexpr void (*kBuiltinRegistrations[])() = {
    zt::RegisterArchiveBuiltins,
    zt::RegisterAssetBuiltins,
    zt::RegisterCoreBuiltins,
    zt::RegisterRuntimeFramework,
    RegisterGameFlow,
    RegisterObjects,
    zt::RegisterRoomSystem,
    zt::RegisterRoomBuiltins,
};

void RegisterAllBuiltins() {
  for (const auto registration : kBuiltinRegistrations) registration();
}

void InstallProgramSteps() {
  zt::ProgramSteps& steps = zt::GetProgramSteps();
  steps.init_script_vm = [](bool nogen, bool debugger) {
    zt::InitScriptVM(nogen ? 1 : 0, debugger, 1, zt::ECMAScriptFamilies());
  };
  steps.shutdown_script_vm = [](int32_t flag) { zt::ShutdownScriptVM(flag != 0); };
  steps.process_deferred_instance_deletes = zt::ProcessDeferredInstanceDeletes;
  steps.run_frame_gc = zt::RunFrameGC;
  steps.run_cleanup_callbacks = zt::RunCleanupCallbacks;
  steps.report_unhandled_script_exception = [](const zt::ZTScriptException&) { zt::ReportUnhandledException(); };
  steps.register_all_builtins = RegisterAllBuiltins;
  // The game size from the project record; a size of 0, or no record, means 640 x 480.
  steps.initial_game_size = [](int32_t* width, int32_t* height) {
    const zt::ProjectInfo& project = zt::GetProjectInfo();
    const bool sized = project.game_width > 0 && project.game_height > 0;
    *width = sized ? project.game_width : 640;
    *height = sized ? project.game_height : 480;
  };
  // The save area's folder is named after the project.
  steps.project_name = [] { return zt::GetProjectInfo().name; };
  steps.load_all_wads = [](std::span<const std::string> paths) {
    zt::WADLoader::LoadAll(paths, zt::GetBundleFolder());
  };
  steps.load_ir_file = [](const std::string& path) { zt::IRModuleLoader::Get().LoadFile(path); };
  steps.release_ir_module_loader = [] { zt::IRModuleLoader::Get().Release(); };
}

}  // namespace

// The runtime's normal exit leaves the script heap to the process's end without finalising anything, so
// leak reports on the program itself would only list the heap; the unit tests keep the leak checker on.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  InstallProgramSteps();
  return zt::ProgramMain(argc, argv);
}
