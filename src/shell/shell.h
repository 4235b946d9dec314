// The application shell's services that the other subsystems use. The larger services stand in the public
// headers beside this one; the small ones and the shell's registration steps are declared here. The rest
// of shell/ (the builtins' bodies, platform events, window queries, dates, the file
// sandbox, native libraries) is private to it.
//
//   hook_lists.h         the points where subsystems plug into start-up, the frame and shutdown
//   framework.h          the framework slot (start, loop and shutdown callbacks) and the platform settings
//   runtime_framework.h  the runtime framework: its start, the window, its part of each frame, the quit flag
//   game_timer.h         the game timer, the frame limiter's sleep, the sleep margin and the process clocks
//   job_manager.h        the worker thread, inline jobs within a budget, groups and dependencies
//   async_queue.h        the async handler queue, AsyncEvent and the async_load variable
//   time_sources.h       time sources: the three roots, their advance and expiry passes, the operations
//   file_sources.h       the save area (0) and the bundle (1), their resolvers, allow-lists and reads
//   file_sandbox.h       the resolvers of the file builtins and the file sources, and their allow-lists
//   filesystem.h         the logged file-system calls and the path operations on path texts
//   extensions.h         extension records read from archives, their option values, the extension builtins
//   platform_events.h    the typed platform events, their handler lists and the window events' dispatch
//   window_queries.h     whether the window shows, the message box, the size of the window's display
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ztval.h"

namespace zt {

class QXObjectBase;
struct BuiltinFamily;

// ---- The shell's state

// Makes the shell's world in the installed runtime; the program makes the worlds in layer order.
void MakeShellWorld();

// ---- Builtin families, for the program's registration order

// The core builtin family: enumerations, system variables, debug output, dialogs, the internal functions
// compiled code calls and the operating-system builtins; then the weak-reference prototype and the
// finishing steps.
extern const BuiltinFamily kCoreFamily;
extern const BuiltinFamily kWeakRefFamily;
// The shell's rows of the game family: the variables delta_time, event_data and async_load, and the clock
// functions get_timer, game_get_speed and game_set_speed, which follow the instance rows.
extern const BuiltinFamily kShellVariableFamily;
extern const BuiltinFamily kShellClockFamily;
// The date_* builtins and the read-only current_* variables.
extern const BuiltinFamily kDateFamily;
// Chooses the dialog backend when the framework starts and ends open dialogs after the loop.
extern const BuiltinFamily kDialogFamily;
// The platform's file choosers over the game window: the chosen path, or none when the player cancelled or
// no dialog could be shown. The open chooser takes existing files only; the save chooser asks before
// overwriting. The filter's '|' separates descriptions from patterns.
std::optional<std::string> ShowOpenFileDialog(std::string_view filter, std::string_view filename,
                                              std::string_view directory, std::string_view caption);
std::optional<std::string> ShowSaveFileDialog(std::string_view filter, std::string_view filename,
                                              std::string_view directory, std::string_view caption);
// external_define, external_call and external_free.
extern const BuiltinFamily kExternalFamily;
// The read-only variables fps, fps_real, browser_width and browser_height; browser_input_capture. The
// VM-facing family's runs go around them.
extern const BuiltinFamily kRuntimeVariablesFamily;
extern const BuiltinFamily kBrowserInputFamily;

// ---- The working directory, the bundle folder beneath it and the save area: the roots of file sources 1
// and 0.

// An empty path means the program's own folder. Makes the folder absolute and the process current
// directory (a failure is logged and start-up goes on), keeps it, and registers the bundle file source on
// its "assets" subfolder.
void SetWorkingDirectory(const std::filesystem::path& path);
// The working directory the program was started in: relative paths given on its command line or in its
// environment are read from there.
const std::filesystem::path& GetLaunchDirectory();
const std::filesystem::path& GetWorkingDirectory();
std::filesystem::path GetBundleFolder();  // the working directory's "assets" subfolder

// Chooses the save area before start-up picks one.
void SetSaveLocation(const std::filesystem::path& folder);
// Without a chosen save area, a known project name gives the user's data folder joined with that name (a
// name that is not a single folder name is refused with a level-2 line). Registers the save-area file
// source on the save area, when there is one.
void SetupSaveArea(std::string_view project_name);
const std::filesystem::path& GetSaveArea();  // empty until there is one
const std::string& GetProjectName();         // the name the save area was set up with

// ---- The program's argument list as the option parser left it (parameter_count, parameter_string): entry 0
// and every word the parser did not consume, in command-line order. The strings live until the next
// KeepCommandLineArguments in this runtime, or its end.

void KeepCommandLineArguments(std::vector<std::string> words);
std::span<const char* const> GetCommandLineArguments();
int32_t GetCommandLineArgumentCount();
const char* GetCommandLineArgument(int32_t i);  // 0 <= i < count

// ---- Values the archive's options set and the operating-system builtins and the file layer
// read: the build configuration name and the two sandbox switches. Main thread only.

struct OsSettings {
  // The active configuration name; absent until an archive names one ("os_get_config" then answers "").
  std::optional<std::string> configuration_name;
  // Set when the archive lifts the file sandbox: one switch for the save and bundle path resolvers, one for
  // buffer saves and the file sources.
  bool path_sandbox_lifted = false;
  bool source_sandbox_lifted = false;
};

OsSettings& GetOsSettings();

// ---- What the game-object layer answers for with-iterators; it fills these when it registers. Without them
// a with-iterator visits plain objects only.

struct WithIteratorSources {
  // The instances visited for an object resource (its inclusive list, then the step's pending activation
  // changes of it or its descendants); false when the value names no object resource.
  bool (*object_instances)(ztval target, std::vector<QXObjectBase*>& out) = nullptr;
  // The instances an instance id or `all` denotes; false when the value is neither.
  bool (*instance_targets)(ztval target, std::vector<QXObjectBase*>& out) = nullptr;
};
WithIteratorSources& GetWithIteratorSources();

}  // namespace zt
