// The program's composition: the subsystems it is made of, the order they register in and the start-up,
// frame and shutdown steps they fill in.
#include "app/composition.h"

#include "app/program.h"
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

namespace zt {
namespace {

// The game flow requests scripts make; whether a frame loop applies them follows the launch flags.
void RegisterGameFlow() {
  DefineBuiltins(GameFlowBuiltins());
  SetFrameLoopActive(IsGameLoopActive());
}

// Objects and instances: their state, prototypes, builtins, OBJT records and the VM host hooks.
void RegisterObjects() {
  InitObjectSystem();
  RegisterObjectBuiltins();
  RegisterObjectArchiveReaders();
  InstallObjectHostHooks();
}

// Every subsystem's registration, in the fixed order of start-up.
constexpr RegistrationStep kBuiltinRegistrations[] = {
    RegisterArchiveBuiltins,
    RegisterCoreBuiltins,
    RegisterRuntimeFramework,
    RegisterGameFlow,
    RegisterObjects,
    RegisterRoomSystem,
    RegisterRoomBuiltins,
    RegisterExtensionBuiltins,
    RegisterExternalBuiltins,
};

void InstallProgramSteps() {
  ProgramSteps& steps = GetProgramSteps();
  steps.init_script_vm = [](bool nogen, bool debugger) {
    InitScriptVM(nogen ? 1 : 0, debugger, 1, ECMAScriptFamilies());
  };
  steps.shutdown_script_vm = [](int32_t flag) { ShutdownScriptVM(flag != 0); };
  steps.process_deferred_instance_deletes = ProcessDeferredInstanceDeletes;
  steps.run_frame_gc = RunFrameGC;
  steps.run_cleanup_callbacks = RunCleanupCallbacks;
  steps.report_unhandled_script_exception = [](const ZTScriptException&) { ReportUnhandledException(); };
  // The game size from the project record; a size of 0, or no record, means 640 x 480.
  steps.initial_game_size = [](int32_t* width, int32_t* height) {
    const ProjectInfo& project = GetProjectInfo();
    const bool sized = project.game_width > 0 && project.game_height > 0;
    *width = sized ? project.game_width : 640;
    *height = sized ? project.game_height : 480;
  };
  // The save area's folder is named after the project.
  steps.project_name = [] { return GetProjectInfo().name; };
  steps.load_all_wads = [](std::span<const std::string> paths) {
    WADLoader::LoadAll(paths, GetBundleFolder());
  };
  steps.load_ir_file = [](const std::string& path) { IRModuleLoader::Get().LoadFile(path); };
  steps.release_ir_module_loader = [] { IRModuleLoader::Get().Release(); };
}

}  // namespace

int RunTessalune(int argc, char** argv, std::span<const RegistrationStep> extra_steps) {
  InstallProgramSteps();
  GetProgramSteps().register_all_builtins = [extra_steps] {
    for (const RegistrationStep registration : kBuiltinRegistrations) registration();
    for (const RegistrationStep registration : extra_steps) registration();
  };
  return ProgramMain(argc, argv);
}

}  // namespace zt

