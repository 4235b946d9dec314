// The operating-system, locale and timer-resolution builtins and the small platform layer under them.
// Private to the shell; core_family.cpp binds and registers the builtins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ztval.h"

namespace zt {

class QXString;
struct Rest;

// Values of the platform constants the variables answer with.
inline constexpr int32_t kOsLinux = 6;              // os_linux
inline constexpr int32_t kDeviceIosUnknown = -1;    // device_ios_unknown
inline constexpr int32_t kBrowserNotABrowser = -1;  // browser_not_a_browser
inline constexpr int32_t kOsPermissionDenied = 0;   // os_permission_denied

// ---- Read-only variables
int32_t os_type();
int32_t os_device();
int32_t os_browser();
double os_version();
bool webgl_enabled();
bool debug_mode();

// The kernel release ("6.1.0-13-amd64") as major * 65536 + minor; -1 when it does not read.
double KernelVersionFromRelease(std::string_view release);
// The language and region of a locale name ("en_US.UTF-8" gives en and US); empty when absent.
struct LocaleParts {
  std::string language;
  std::string region;
};
LocaleParts SplitLocaleName(std::string_view name);
// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
std::string UserLocaleName();

// ---- Builtins
QXString* os_get_config();
ztval os_get_info();
QXString* os_get_language();
QXString* os_get_region();
void os_request_permission(Rest arguments);
int32_t os_check_permission(std::string_view permission);
bool os_is_network_connected(std::optional<bool> attempt_connection);
bool os_is_paused();
void os_lock_orientation(bool enable);
void os_powersave_enable(bool enable);
void os_set_orientation_lock(bool landscape, bool portrait);
int32_t scheduler_resolution_get();
void scheduler_resolution_set(int32_t ms);

// ---- System-timer period: a layer that remembers the requested period; periods range 1..1,000,000 ms.
void TimerResolutionStart();
void TimerResolutionShutdown();
void SetTimerPeriod(int32_t ms);
int32_t GetTimerPeriod();

}  // namespace zt
