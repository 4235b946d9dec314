// The program's composition: the subsystems it is made of, the order they register in and the start-up,
// frame and shutdown steps they fill in.
#include "app/app.h"

#include <iterator>
#include <vector>

#include "app/app_world.h"
#include "app/program.h"
#include "core/core.h"
#include "core/runtime.h"
#include "archive/archive.h"
#include "archive/wad_loader.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/zt_instance.h"
#include "core/ztval.h"
#include "ecmascript/ecmascript.h"
#include "objects/objects.h"
#include "rooms/rooms.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "shell/extensions.h"
#include "shell/runtime_framework.h"
#include "shell/shell.h"
#include "shell/time_sources.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

// The VM-facing family, with the asset, tag and handle rows the archive owns and the frame-rate and
// window-size variables of the shell in their listed places, then the external-function builtins;
// game_end and game_restart are applied by a frame loop when the launch flags run one.
void RegisterVMFamily() {
  RegisterVMBuiltins({AssetBuiltins(), RuntimeVariableBuiltins()});
  RegisterExternalBuiltins();
  SetFrameLoopActive(IsGameLoopActive());
}

// Objects and instances: their state, prototypes, builtins, OBJT records and the VM host hooks.
void RegisterObjects() {
  InitObjectSystem();
  RegisterObjectBuiltins();
  RegisterObjectArchiveReaders();
  InstallObjectHostHooks();
}

// Set up before the registration steps: the framework's start hooks and the archive's own readers.
constexpr RegistrationStep kModuleSetUp[] = {
    RegisterRuntimeFramework,
    RegisterArchiveBuiltins,
};

// The registration order, one step per family, each owned by its subsystem. A step whose subsystem is
// not built yet is kNotBuiltYet; every other step runs, in this order, once.
constexpr RegistrationStep kNotBuiltYet = nullptr;
struct RegistrationRow {
  const char* name;
  RegistrationStep step;
};
constexpr RegistrationRow kRegistrationOrder[] = {
    {"RegisterWadWriteAudioBuiltins", kNotBuiltYet},
    {"RegisterBackgroundResourceClass", RegisterBackgroundResourceClass},
    {"RegisterWadWriteExtensionBuiltins", RegisterWadWriteExtensionBuiltins},
    {"RegisterWadWriteEffectBuiltins", kNotBuiltYet},
    {"RegisterFontResourceClass", RegisterFontResourceClass},
    {"RegisterBenchmarkSuiteClass", RegisterBenchmarkSuiteClass},
    {"register_builtin_constants", register_builtin_constants},
    {"RegisterZT3DClasses", kNotBuiltYet},
    {"RegisterParticleSystemResourceClass", RegisterParticleSystemResourceClass},
    {"RegisterPathResourceClass", RegisterPathResourceClass},
    {"RegisterRoomResourceClass", RegisterRoomSystem},  // with the room module's readers and hooks
    {"RegisterWadWriteSequenceBuiltins", kNotBuiltYet},
    {"RegisterShaderResourceClass", RegisterShaderResourceClass},
    {"RegisterSpriteResourceClass", RegisterSpriteResourceClass},
    {"RegisterWadWriteTagBuiltins", RegisterWadWriteTagBuiltins},
    {"RegisterWadTextureBuiltins", RegisterWadTextureBuiltins},
    {"RegisterWadWriteUILayerBuiltins", kNotBuiltYet},
    {"InitCollisionModule", kNotBuiltYet},
    {"InitEffectsModule", kNotBuiltYet},
    {"InitJSArrayBuffer", kNotBuiltYet},
    {"InitJSAtomics", kNotBuiltYet},
    {"InitJSDataView", kNotBuiltYet},
    {"InitJSDate", kNotBuiltYet},
    {"InitJSJSON", kNotBuiltYet},
    {"InitJSMap", kNotBuiltYet},
    {"InitJSMath", kNotBuiltYet},
    {"InitJSPromise", kNotBuiltYet},
    {"InitJSProxy", kNotBuiltYet},
    {"InitJSReflect", kNotBuiltYet},
    {"InitJSSet", kNotBuiltYet},
    {"InitJSSharedArrayBuffer", kNotBuiltYet},
    {"InitJSTypedArray", kNotBuiltYet},
    {"InitJSWeakMap", kNotBuiltYet},
    {"InitJSWeakRef", kNotBuiltYet},
    {"InitJSWeakSet", kNotBuiltYet},
    {"InitFontModule", kNotBuiltYet},
    {"RegisterCoreEnumGroups", RegisterCoreEnumGroups},
    {"InitWebAPIObjects", kNotBuiltYet},
    {"RegisterPathEnumGroup", RegisterPathEnumGroup},
    {"RegisterParticleEnumGroups", RegisterParticleEnumGroups},
    {"RegisterPhysicsBuiltins", kNotBuiltYet},
    {"InitCameraModule", kNotBuiltYet},
    {"RegisterSequenceEnumGroups", RegisterSequenceEnumGroups},
    {"RegisterSpriteSpeedEnumGroup", RegisterSpriteSpeedEnumGroup},
    {"InitTextResourceModule", kNotBuiltYet},
    {"RegisterAlarmBuiltins", RegisterAlarmBuiltins},
    {"RegisterArrayBuiltins", kNotBuiltYet},
    {"RegisterAudioBuiltins", kNotBuiltYet},
    {"RegisterBufferBuiltins", kNotBuiltYet},
    {"RegisterMotionBuiltins", kNotBuiltYet},
    {"RegisterComputeClasses", kNotBuiltYet},
    {"RegisterOSBuiltins", RegisterCoreBuiltins},
    {"RegisterTypeBuiltins", kNotBuiltYet},
    {"RegisterDateBuiltins", RegisterDateBuiltins},
    {"InitIDEDebuggerLink", AttachDebuggerLink},
    {"RegisterDisplayBuiltins", kNotBuiltYet},
    {"RegisterDSBuiltins", kNotBuiltYet},
    {"RegisterFxBuiltins", kNotBuiltYet},
    {"RegisterHashBuiltins", kNotBuiltYet},
    {"RegisterExtensionBuiltins", RegisterExtensionBuiltins},
    {"RegisterFileBuiltins", RegisterDialogBuiltins},  // the file dialogs only, so far
    {"RegisterFlexPanelBuiltins", kNotBuiltYet},
    {"RegisterFontBuiltins", kNotBuiltYet},
    {"RegisterGameBuiltins", kNotBuiltYet},
    {"RegisterGPUStateBuiltins", kNotBuiltYet},
    {"RegisterDebugViewBuiltins", kNotBuiltYet},
    {"RegisterInstanceBuiltins", kNotBuiltYet},
    {"RegisterInputBuiltins", kNotBuiltYet},
    {"RegisterJSONBuiltins", kNotBuiltYet},
    {"RegisterMathBuiltins", RegisterMathBuiltins},
    {"RegisterMatrixBuiltins", RegisterMatrixBuiltins},
    {"RegisterVMBuiltins", RegisterVMFamily},
    {"RegisterNetworkBuiltins", kNotBuiltYet},
    {"RegisterObjectBuiltins", RegisterObjects},
    {"RegisterParticleBuiltins", kNotBuiltYet},
    {"RegisterPathBuiltins", kNotBuiltYet},
    {"RegisterRoomBuiltins", RegisterRoomBuiltins},
    {"RegisterSequenceBuiltins", kNotBuiltYet},
    {"RegisterSkeletonBuiltins", kNotBuiltYet},
    {"RegisterSpriteBuiltins", kNotBuiltYet},
    {"RegisterStringBuiltins", kNotBuiltYet},
    {"RegisterSurfaceBuiltins", kNotBuiltYet},
    {"RegisterTextBuiltins", kNotBuiltYet},
    {"RegisterVideoBuiltins", kNotBuiltYet},
    {"RegisterViewBuiltins", kNotBuiltYet},
    {"RegisterGPUClasses", kNotBuiltYet},
};
static_assert(std::size(kRegistrationOrder) == 86);

// Each subsystem's world, made in layer order (the order of WorldSlot) when the runtime starts, so that
// they are destroyed in the reverse order when it ends. A subsystem with state adds its maker here.
using WorldMaker = void (*)();
constexpr WorldMaker kWorldMakers[] = {
    [] { GetSharedRandom(); },
    [] { GetAppWorld(); },
};

void MakeWorlds() {
  for (const WorldMaker make : kWorldMakers) make();
  const Runtime& runtime = GetRuntime();
  for (size_t i = 1; i < runtime.world_count(); ++i) ZT_ASSERT(runtime.made_world(i - 1) < runtime.made_world(i));
}

void InstallProgramSteps() {
  ProgramSteps& steps = GetProgramSteps();
  steps.init_script_vm = [](bool nogen, bool debugger) {
    InitScriptVM(nogen ? 1 : 0, debugger, 1, ECMAScriptFamilies());
  };
  steps.shutdown_script_vm = [](int32_t flag) { ShutdownScriptVM(flag != 0); };
  steps.process_deferred_instance_deletes = ProcessDeferredInstanceDeletes;
  steps.run_frame_gc = RunFrameGC;
  steps.run_cleanup_callbacks = RunCleanupCallbacks;
  steps.service_debugger = [] { ServiceDebugger(); };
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
  steps.load_ir_file = [](const std::string& path) { LoadModuleFile(path); };
  steps.release_ir_module_loader = [] { RunModuleStartupFunctions(); };
  steps.advance_time_sources = AdvanceTimeSourceRoots;
  steps.time_source_step = TimeSourceStep;
}

}  // namespace

int RunTessalune(int argc, char** argv, std::span<const RegistrationStep> extra_steps) {
  RuntimeScope runtime;
  MakeWorlds();
  InstallProgramSteps();
  GetProgramSteps().register_all_builtins = [extra_steps] {
    for (const RegistrationStep registration : kModuleSetUp) registration();
    for (const RegistrationRow& row : kRegistrationOrder) {
      if (row.step == kNotBuiltYet) continue;
      GetAppWorld().steps_run.push_back(row.name);
      row.step();
    }
    for (const RegistrationStep registration : extra_steps) registration();
  };
  return ProgramMain(argc, argv);
}

std::vector<RegistrationStepInfo> RegistrationOrder() {
  std::vector<RegistrationStepInfo> order;
  for (const RegistrationRow& row : kRegistrationOrder) order.push_back({row.name, row.step != kNotBuiltYet});
  return order;
}

std::span<const char* const> RegistrationStepsRun() { return GetAppWorld().steps_run; }

}  // namespace zt

