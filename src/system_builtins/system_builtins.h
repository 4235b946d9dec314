// The builtins of the system around the game: the core builtin family (enumerations, system variables,
// debug output, weak references, with-iterators, the internal functions compiled code calls), the
// operating-system builtins and their settings, the dialogs, the runtime variables and the program's
// command-line arguments. What other subsystems use is declared here; the builtins' bodies are private to
// system_builtins/.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ztval.h"

namespace zt {

class QXObjectBase;
struct BuiltinFamily;

// Makes the system builtins' world in the installed runtime; the program makes the worlds in layer order.
void MakeSystemBuiltinsWorld();

// ---- Builtin families, for the program's registration order

// The core builtin family: enumerations, system variables, debug output, dialogs, the internal functions
// compiled code calls and the operating-system builtins; then the weak-reference prototype and the
// finishing steps.
extern const BuiltinFamily kCoreFamily;
extern const BuiltinFamily kWeakRefFamily;
// The rows of the game family beside the instance rows: the variables delta_time, event_data and
// async_load, and the clock functions get_timer, game_get_speed and game_set_speed, which follow the
// instance rows.
extern const BuiltinFamily kGameVariableFamily;
extern const BuiltinFamily kGameClockFamily;
// Chooses the dialog backend when the framework starts and ends open dialogs after the loop.
extern const BuiltinFamily kDialogFamily;
// The platform's file choosers over the game window: the chosen path, or none when the player cancelled or
// no dialog could be shown. The open chooser takes existing files only; the save chooser asks before
// overwriting. The filter's '|' separates descriptions from patterns.
std::optional<std::string> ShowOpenFileDialog(std::string_view filter, std::string_view filename,
                                              std::string_view directory, std::string_view caption);
std::optional<std::string> ShowSaveFileDialog(std::string_view filter, std::string_view filename,
                                              std::string_view directory, std::string_view caption);
// The read-only variables fps, fps_real, browser_width and browser_height; browser_input_capture. The
// VM-facing family's runs go around them.
extern const BuiltinFamily kRuntimeVariablesFamily;
extern const BuiltinFamily kBrowserInputFamily;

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
