// The operating-system, locale and timer-resolution builtins, the configuration name and the keyboard
// shims, answered for Linux.
#include "system_builtins/os_builtins.h"

#include "jobs/async_queue.h"
#include "timing/date_values.h"
#include "extensions/extensions.h"
#include "extensions/external_libraries.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "window/framework.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "core/boxes.h"
#include "core/core.h"
#include "core/log.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "stdlib/ds_structures.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "shell/shell_world.h"
#include "platform/platform_window.h"

namespace zt {
namespace {

constexpr int32_t kMinimumTimerPeriod = 1;
constexpr int32_t kMaximumTimerPeriod = 1'000'000;

OsState& Os() { return GetShellWorld().os; }

QXString* NewString(std::string_view text) { return QXString::FromStringView(text.data(), text.size()); }

// The machine identifier systemd and D-Bus keep; none when neither file reads.
std::optional<std::string> ReadMachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream file(path);
    std::string id;
    if (file && std::getline(file, id) && !id.empty()) return id;
  }
  return std::nullopt;
}

}  // namespace

// ---- Variables

int32_t os_type() { return kOsLinux; }
int32_t os_device() { return kDeviceIosUnknown; }
int32_t os_browser() { return kBrowserNotABrowser; }
bool webgl_enabled() { return true; }
bool debug_mode() { return false; }

double KernelVersionFromRelease(std::string_view release) {
  auto read_number = [&](size_t& at) -> std::optional<int64_t> {
    const size_t start = at;
    int64_t value = 0;
    while (at < release.size() && release[at] >= '0' && release[at] <= '9' && value < 65536) {
      value = value * 10 + (release[at] - '0');
      ++at;
    }
    if (at == start || value >= 65536) return std::nullopt;
    return value;
  };
  size_t at = 0;
  const std::optional<int64_t> major = read_number(at);
  if (!major || at >= release.size() || release[at] != '.') return -1;
  ++at;
  const std::optional<int64_t> minor = read_number(at);
  if (!minor) return -1;
  return static_cast<double>(*major * 65536 + *minor);
}

double os_version() {
  if (!Os().system_version) {
    utsname names{};
    Os().system_version = uname(&names) == 0 ? KernelVersionFromRelease(names.release) : -1;
  }
  return *Os().system_version;
}

// ---- Locale

LocaleParts SplitLocaleName(std::string_view name) {
  // language[_territory][.codeset][@modifier]; "C" and "POSIX" name no language.
  const size_t end = std::min(name.find('.'), name.find('@'));
  name = name.substr(0, end);
  if (name == "C" || name == "POSIX") return {};
  const size_t underscore = name.find('_');
  LocaleParts parts{std::string(name.substr(0, underscore)), {}};
  if (underscore != std::string_view::npos) parts.region = std::string(name.substr(underscore + 1));
  // The same 15-byte bound the platform's locale buffer has.
  parts.language.resize(std::min<size_t>(parts.language.size(), 15));
  parts.region.resize(std::min<size_t>(parts.region.size(), 15));
  return parts;
}

std::string UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return {};
}

// ---- Builtins

QXString* os_get_config() {
  const std::optional<std::string>& name = GetOsSettings().configuration_name;
  return name ? NewString(*name) : QXString::FromCString(nullptr);
}

ztval os_get_info() {
  CDS_Map* map = NewDSMapSized(0);
  if (const std::optional<std::string> id = ReadMachineId()) {
    map->Add(MakeStringValueFromCString("udid"), MakeStringValue(NewString(*id)));
  }
  map->Add(MakeStringValueFromCString("is64bit"), MakeBoolValue(sizeof(void*) == 8));
  return MakeTaggedNativeValue(map);
}

QXString* os_get_language() { return NewString(SplitLocaleName(UserLocaleName()).language); }
QXString* os_get_region() { return NewString(SplitLocaleName(UserLocaleName()).region); }

void os_request_permission(Rest arguments) {
  std::string ignored;
  for (int32_t i = 0; i < arguments.count; ++i) AppendDisplayText(ignored, arguments[i]);
}

int32_t os_check_permission(std::string_view) { return kOsPermissionDenied; }
bool os_is_network_connected(std::optional<bool>) { return false; }
bool os_is_paused() { return Os().paused; }
void os_lock_orientation(bool) {}
void os_powersave_enable(bool) {}
void os_set_orientation_lock(bool, bool) {}

int32_t scheduler_resolution_get() { return GetTimerPeriod(); }

void scheduler_resolution_set(int32_t ms) {
  if (ms > 0) {
    Os().saved_sleep_margin = GetSleepMargin();
    SetTimerPeriod(ms);
    SetSleepMargin(std::min(GetTimerPeriod(), GetSleepMargin()));
  } else {
    SetSleepMargin(Os().saved_sleep_margin);
    SetTimerPeriod(ms);
    Os().saved_sleep_margin = -1;
  }
}

// ---- System-timer period

void TimerResolutionStart() { Os().timer_period = kMinimumTimerPeriod; }
void TimerResolutionShutdown() { Os().timer_period = -1; }

void SetTimerPeriod(int32_t ms) {
  Os().timer_period = -1;
  if (ms <= 0) return;
  Os().timer_period = std::clamp(ms, kMinimumTimerPeriod, kMaximumTimerPeriod);
}

int32_t GetTimerPeriod() { return Os().timer_period; }

}  // namespace zt
