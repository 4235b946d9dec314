// The runtime's program backend: each step of start-up, the frame and shutdown calls the subsystem that
// carries it out (the script VM, the archives and modules, the time sources, the project record).
#include <cstdint>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "app/app_world.h"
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
#include "scene3d/scene3d.h"
#include "script/script.h"
#include "script/vm.h"
#include "timing/profiler.h"
#include "sandbox/sandbox.h"
#include "timing/time_sources.h"

namespace zt {

// The methods here hand each step to a free function or a subsystem singleton and keep no state of
// their own. Where the two share a name the call needs zt::, because lookup inside a member finds
// the member first: ShutdownScriptVM would otherwise call itself without end.
void RuntimeProgramBackend::InitScriptVM(bool nogen, bool debugger) {
  zt::InitScriptVM(nogen ? 1 : 0, debugger, 1, ECMAScriptFamilies());
}

void RuntimeProgramBackend::ShutdownScriptVM(bool final_collection) { zt::ShutdownScriptVM(final_collection); }

void RuntimeProgramBackend::ServiceDebugger() { zt::ServiceDebugger(); }

void RuntimeProgramBackend::ProcessDeferredInstanceDeletes() { zt::ProcessDeferredInstanceDeletes(); }

void RuntimeProgramBackend::ProcessResourceReleases() { zt::ProcessResourceReleases(); }

void RuntimeProgramBackend::RunFrameGC() { zt::RunFrameGC(); }

void RuntimeProgramBackend::RunCleanupCallbacks() { zt::RunCleanupCallbacks(); }

void RuntimeProgramBackend::ReportUnhandledScriptException(const ZTScriptException&) { ReportUnhandledException(); }

// The extra steps are read from the world at this call, so a host must have added its own before
// it.
void RuntimeProgramBackend::RegisterAllBuiltins() { zt::RegisterAllBuiltins(GetAppWorld().extra_steps); }

// The result always holds a value here: false means the module was not installed, not that there
// is no loader.
std::optional<bool> RuntimeProgramBackend::LoadModuleFile(const std::string& path) { return zt::LoadModuleFile(path); }

void RuntimeProgramBackend::RunModuleStartupFunctions() { zt::RunModuleStartupFunctions(); }

std::optional<std::vector<SkippedWad>> RuntimeProgramBackend::LoadAllWads(std::span<const std::string> paths,
                                                                         bool report_skipped) {
  std::vector<SkippedWad> skipped;
  // Without report_skipped the loader gets null and the result stays empty, so an empty list then
  // does not prove that every archive was read. With it, two paths both passed over give two
  // entries.
  WADLoader::LoadAll(paths, GetBundleFolder(), report_skipped ? &skipped : nullptr);
  return skipped;
}

void RuntimeProgramBackend::AdvanceTimeSources(int64_t delta_micros) { AdvanceTimeSourceRoots(delta_micros); }

void RuntimeProgramBackend::TimeSourceStep(int64_t budget_micros) { zt::TimeSourceStep(budget_micros); }

// Answers a reference, not a copy. Loading archives replaces the record, so a value needed across
// a load must be copied first.
const ProjectInfo& RuntimeProgramBackend::Project() { return GetProjectInfo(); }

void RuntimeProgramBackend::SetProfilingEnabled(bool enabled) { Profiler::Get().SetEnabled(enabled); }
void RuntimeProgramBackend::BeginProfilerScope(const char* name) { Profiler::Get().BeginScope(name); }
void RuntimeProgramBackend::EndProfilerScope() { Profiler::Get().EndScope(); }

// With profiling to the console, the step's scopes go to standard output before they are cleared.
void RuntimeProgramBackend::EndProfilerFrame(bool console) {
  Profiler& profiler = Profiler::Get();
  if (!profiler.IsEnabled()) return;
  if (console) {
    StreamProfilerWriter writer(std::cout);
    profiler.WriteScopes(writer);
    std::cout.flush();
  }
  // Runs with or without console output, so one frame's scopes do not pile up into the next.
  profiler.ResetFrame();
}

}  // namespace zt
