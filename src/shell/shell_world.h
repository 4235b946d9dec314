// The shell's state in the runtime: hook lists and event signals, the clocks and the job worker, the async
// queue, time sources, file sources and folders, the framework, native libraries, dialogs and the small
// settings the builtins keep. Private to the shell; other subsystems reach parts of it through the
// accessors of the public headers.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/runtime.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/library_loader.h"
#include "platform/platform_window.h"
#include "jobs/async_queue.h"
#include "system_builtins/core_builtins.h"
#include "timing/date_values.h"
#include "extensions/extensions.h"
#include "extensions/external_builtins.h"
#include "extensions/external_libraries.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "timing/profiler.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"
#include "timing/time_sources.h"

namespace zt {

// What the core builtins keep: the with-iterator stack, the weak reference prototype (which the global
// object keeps alive) and the with-iterator sources the game-object layer fills.
struct CoreState {
  std::vector<WithIteratorRecord> with_stack;
  QXObjectBase* weak_ref_prototype = nullptr;
  WithIteratorSources with_sources;
};

// What the operating-system builtins keep.
struct OsState {
  std::optional<double> system_version;  // read once
  int32_t timer_period = -1;
  int32_t saved_sleep_margin = -1;
  bool paused = false;
};

// The three time-source roots own their trees; the index map owns nothing. Made by the start hook, freed by
// the shutdown hook, or with the runtime when a run ends without one (an exit from inside a step).
struct TimeSourceRoots {
  TimeSourceRoots() = default;
  TimeSourceRoots(const TimeSourceRoots&) = delete;
  TimeSourceRoots& operator=(const TimeSourceRoots&) = delete;
  ~TimeSourceRoots() { Destroy(); }
  // The three roots with their trees, then the index map.
  void Destroy();

  CTimeSource* global = nullptr;
  CStatefulTimeSource* game = nullptr;
  CTimeSource* call_later = nullptr;
  std::unordered_map<uint32_t, CTimeSource*>* index_map = nullptr;
  uint32_t next_index = 0;
};

// The clocks: the global one started by InitTiming, and the game timer on a clock of its own.
struct TimingState {
  PlatformClock global_clock;
  bool started = false;
  std::unique_ptr<PlatformTimerClock> timer_clock;
  std::unique_ptr<GameTimer> timer;
  // Set from the main thread by display and scheduler settings; atomic so any thread may read it.
  std::atomic<int32_t> sleep_margin_ms{0};
};

// The async queue's event data.
struct AsyncQueueState {
  // The event-data map of the event being run, null when it carries none; its runner keeps it rooted.
  CDS_Map* event_data = nullptr;
};

// Whether the framework is registered, what its start decided and its window.
struct FrameworkState {
  bool registered = false;
  bool quit = false;
  bool headless = false;
  bool no_rendering = false;
  bool preferred_backend = false;  // --prefer-render-backend was given
  bool no_audio = false;
  uint32_t anti_alias_levels = 0;
  FrameworkDeviceChoice device;
  platform::WindowSize window_size;
  platform::WindowSize requested_size;
  std::unique_ptr<platform::PlatformWindow> window;
};

// The working directory and the save area: the roots of file sources 1 and 0.
struct FileFolders {
  // The working directory the program was started in, before SetWorkingDirectory first changed it.
  std::filesystem::path launch_directory;
  std::filesystem::path working_directory;
  std::filesystem::path save_area;
  std::string project_name;  // as the save area was set up with it
};

// The program's argument list. Growable on purpose: any number of arguments of any length.
struct KeptArguments {
  std::vector<std::string> words;
  std::vector<const char*> pointers;
};

// The file sandbox's lists and the assets folder relative names are read from; every resolution holds the
// lock, so the zip worker's resolutions and the main thread's never overlap.
struct SandboxState {
  std::mutex mutex;
  std::string assets_directory;  // with its trailing '/'
  PathAllowList read_allow_list;
  PathAllowList write_allow_list;
};

// Members are destroyed in the reverse of this order: the lists outlast every node that links into them,
// the open-dialog list outlasts the dialogs, the library loader outlasts the tables over it, and the job
// worker goes first, so that no job runs while the rest goes.
struct ShellWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Shell;
  ShellWorld();
  ~ShellWorld() override;

  HookLists hooks;
  PlatformEventSignals events;
  // The scope profiler of the runtime: every layer above may open scopes.
  Profiler profiler;
  // The shell's own nodes: the timer period and the time-source roots live from start-up to shutdown; a
  // close ends the frame loop; resizes are the renderer's business.
  HookNode timer_start_hook;
  HookNode timer_shutdown_hook;
  HookNode create_time_sources_hook;
  HookNode destroy_time_sources_hook;
  EventHandlerNode<WindowCloseEvent> quit_on_close;
  EventHandlerNode<WindowResizeEvent> ignore_resize;

  platform::OpenDialogList open_dialogs;
  std::unique_ptr<platform::DialogBackend> dialog_backend;
  AsyncQueueState async;
  AsyncHandlerList async_handlers;
  TimeSourceRoots time_sources;

  CoreState core;
  OsState os;
  OsSettings os_settings;
  TimeZoneMode time_zone_mode = TimeZoneMode::Local;
  FrameworkOptions framework_options;
  FrameworkState framework;
  FileFolders folders;
  KeptArguments arguments;
  FileSourceRegistry file_sources;
  SandboxState sandbox;
  std::vector<CExtension> extensions;
  std::vector<std::unique_ptr<ExternalFunctionRecord>> external_functions;
  platform::DynamicLibraryLoader library_loader;
  ExternalLibraryTables external_libraries{library_loader};

  TimingState timing;
  // The first job of a runtime gets id 0, and no id is issued twice in it.
  std::atomic<int64_t> next_job_id{0};
  std::unique_ptr<JobManager> jobs;
  bool jobs_stop_at_exit = false;  // whether the exit handler that stops the worker is registered
};

inline ShellWorld& GetShellWorld() { return GetWorld<ShellWorld>(); }

}  // namespace zt
