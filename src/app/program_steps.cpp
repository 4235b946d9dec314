// The program steps the runtime's subsystems carry out: the script VM, the archives and modules, the time
// sources and what the project record says of the game.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/launch_options.h"
#include "app/program.h"
#include "archive/wad_loader.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/zt_instance.h"
#include "core/ztval.h"
#include "ecmascript/ecmascript.h"
#include "files/files.h"
#include "objects/objects.h"
#include "rooms/rooms.h"
#include "script/script.h"
#include "script/vm.h"
#include "shell/shell.h"
#include "shell/time_sources.h"

namespace zt {

void InstallProgramSteps() {
  ProgramSteps& steps = GetProgramSteps();
  GetFileHooks().command_line = GetCommandLineArguments;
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
    std::vector<SkippedWad> skipped;
    WADLoader::LoadAll(paths, GetBundleFolder(), &skipped);
    std::vector<std::string> lines;
    for (const SkippedWad& wad : skipped) lines.push_back("'" + wad.path + "': " + wad.reason);
    return lines;
  };
  steps.load_ir_file = [](const std::string& path) { return LoadModuleFile(path); };
  steps.release_ir_module_loader = [] { RunModuleStartupFunctions(); };
  steps.advance_time_sources = AdvanceTimeSourceRoots;
  steps.time_source_step = TimeSourceStep;
}

}  // namespace zt
