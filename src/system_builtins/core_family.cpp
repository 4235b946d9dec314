// The core family on the global object, in its fixed order (enumerations, the read-only system
// variables, the functions, the weak-reference prototype, then the finishing steps).
#include <limits>
#include <span>

#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/script.h"
#include "jobs/async_queue.h"
#include "system_builtins/core_builtins.h"
#include "timing/date_values.h"
#include "system_builtins/dialog_builtins.h"
#include "stdlib/ds_structures.h"
#include "window/framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "system_builtins/os_builtins.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "system_builtins/system_builtins.h"
#include "timing/time_source_builtins.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"

namespace zt {
namespace {

// The time-source constants read their values from the enumerations the time sources themselves use.
template <class Enum>
constexpr int64_t Value(Enum value) {
  return static_cast<int64_t>(value);
}
constexpr EnumMember kTimeSource[] = {{"time_source_global", kGlobalTimeSourceIndex},
                                        {"time_source_game", kGameTimeSourceIndex}};
constexpr EnumMember kTimeSourceUnits[] = {{"time_source_units_seconds", Value(TimeSourceUnits::Seconds)},
                                             {"time_source_units_frames", Value(TimeSourceUnits::Frames)}};
constexpr EnumMember kTimeSourceExpiryType[] = {
    {"time_source_expire_nearest", Value(TimeSourceExpiryType::Nearest)},
    {"time_source_expire_after", Value(TimeSourceExpiryType::After)}};
constexpr EnumMember kTimeSourceState[] = {{"time_source_state_initial", Value(TimeSourceState::Initial)},
                                             {"time_source_state_active", Value(TimeSourceState::Active)},
                                             {"time_source_state_paused", Value(TimeSourceState::Paused)},
                                             {"time_source_state_stopped", Value(TimeSourceState::Stopped)}};
constexpr EnumMember kColourSpace[] = {{"room", 0}, {"ui_view", 1}, {"ui_display", 2}, {"colspace_all", 3}};

constexpr EnumGroup kCoreEnums[] = {
    {"ZTTimeSource", kTimeSource, true},
    {"ZTTimeSourceUnits", kTimeSourceUnits, true},
    {"ZTTimeSourceExpiryType", kTimeSourceExpiryType, true},
    {"ZTTimeSourceState", kTimeSourceState, true},
    {"colspace", kColourSpace, false},
};

void DefineEnums() {
  for (const EnumGroup& group : kCoreEnums) DefineEnumGroup(group);
}

// Read-only variables, then the functions.
constexpr Builtin kCoreBuiltins[] = {
    BindAccessor<os_type, nullptr, "os_type">(),
    BindAccessor<os_device, nullptr, "os_device">(),
    BindAccessor<os_browser, nullptr, "os_browser">(),
    BindAccessor<os_version, nullptr, "os_version">(),
    BindAccessor<webgl_enabled, nullptr, "webgl_enabled">(),
    BindAccessor<debug_mode, nullptr, "debug_mode">(),
    Bind<ZTLGetUserGlobal, "@@ZTL_GetUserGlobal@@">(),
    Bind<ZTLSetPrototypeOf, "@@ZTL_SetPrototypeOf@@", "obj", "proto">(),
    Bind<ZTLHasOwnProperty, "@@ZTL_HasOwnProperty@@", "obj", "key">(),
    Bind<ZTLSimpleSwapOther, "@@ZTL_SimpleSwapOther@@", "value">(),
    Bind<ZTLWithIterator, "@@ZTL_WithIterator@@", "target">(),
    Bind<ZTLWithIteratorGetNext, "@@ZTL_WithIteratorGetNext@@">(),
    Bind<ZTLWithIteratorDelete, "@@ZTL_WithIteratorDelete@@">(),
    Bind<ZTLIsNullish, "@@ZTL_IsNullish@@", "v">(),
    Bind<show_debug_message, "show_debug_message", "format", "...values">(),
    Bind<show_debug_message_ext, "show_debug_message_ext", "format", "args">(),
    Bind<show_message, "show_message", "format", "...values">(),
    Bind<show_message_ext, "show_message_ext", "format", "args">(),
    Bind<show_question, "show_question", "message">(),
    Bind<show_error, "show_error", "message", "isFatal">(),
    Bind<get_integer, "get_integer", "message", "placeholder">(),
    Bind<get_string, "get_string", "message", "placeholder">(),
    Bind<show_message_async, "show_message_async", "format", "...values">(),
    Bind<show_question_async, "show_question_async", "message">(),
    Bind<get_integer_async, "get_integer_async", "message", "placeholder">(),
    Bind<get_string_async, "get_string_async", "message", "placeholder">(),
    Bind<get_login_async, "get_login_async", "username", "password">(),
    Bind<call_later, "call_later", "period", "units", "callback", "repeat">(),
    Bind<call_cancel, "call_cancel", "id">(),
    Bind<weak_ref_create, "weak_ref_create", "target">(),
    Bind<weak_ref_alive, "weak_ref_alive", "ref">(),
    Bind<weak_ref_any_alive, "weak_ref_any_alive", "refArray", "index", "length">(),
    Bind<InvertTempo, "time_bpm_to_seconds", "bpm">(),
    Bind<InvertTempo, "time_seconds_to_bpm", "seconds">(),
    Bind<time_source_create, "time_source_create", "parent", "period", "units", "callback", "arguments",
         "repetitions", "expiry_type">(),
    Bind<time_source_destroy, "time_source_destroy", "id", "destroy_tree">(),
    Bind<time_source_exists, "time_source_exists", "id">(),
    Bind<time_source_get_children, "time_source_get_children", "id">(),
    Bind<TimeSourceQuery<TimeSourceGetParent, double>, "time_source_get_parent", "id">(),
    Bind<TimeSourceQuery<TimeSourceGetPeriod, double>, "time_source_get_period", "id">(),
    Bind<TimeSourceQuery<TimeSourceGetRepsCompleted, int64_t>, "time_source_get_reps_completed", "id">(),
    Bind<TimeSourceQuery<TimeSourceGetRepsRemaining, int64_t>, "time_source_get_reps_remaining", "id">(),
    Bind<TimeSourceQuery<TimeSourceGetState, int32_t>, "time_source_get_state", "id">(),
    Bind<TimeSourceQuery<TimeSourceGetTimeRemaining, double>, "time_source_get_time_remaining", "id">(),
    Bind<TimeSourceQuery<TimeSourceGetUnits, int32_t>, "time_source_get_units", "id">(),
    Bind<ForwardToTimeSource<TimeSourcePause>, "time_source_pause", "id">(),
    Bind<time_source_reconfigure, "time_source_reconfigure", "id", "period", "units", "callback", "arguments",
         "repetitions", "expiry_type">(),
    Bind<ForwardToTimeSource<TimeSourceReset>, "time_source_reset", "id">(),
    Bind<ForwardToTimeSource<TimeSourceResume>, "time_source_resume", "id">(),
    Bind<ForwardToTimeSource<TimeSourceStart>, "time_source_start", "id">(),
    Bind<ForwardToTimeSource<TimeSourceStop>, "time_source_stop", "id">(),
    Bind<os_request_permission, "os_request_permission", "...permissions">(),
    Bind<os_check_permission, "os_check_permission", "permission">(),
    Bind<os_get_config, "os_get_config">(),
    Bind<os_get_info, "os_get_info">(),
    Bind<os_get_language, "os_get_language">(),
    Bind<os_get_region, "os_get_region">(),
    Bind<os_is_network_connected, "os_is_network_connected", "attempt_connection">(),
    Bind<os_is_paused, "os_is_paused">(),
    Bind<os_lock_orientation, "os_lock_orientation", "enable">(),
    Bind<os_powersave_enable, "os_powersave_enable", "enable">(),
    Bind<os_set_orientation_lock, "os_set_orientation_lock", "landscape", "portrait">(),
    Bind<scheduler_resolution_get, "scheduler_resolution_get">(),
    Bind<scheduler_resolution_set, "scheduler_resolution_set", "ms">(),
};

// The weak-reference prototype's variable.
constexpr Builtin kWeakRefBuiltins[] = {
    BindAccessor<WeakRefTarget, nullptr, "ref">().On(GlobalNamed<"[[ZTLWeakRef]]">),
};

// The system builtins' rows of the game family: the clock and event variables lead it, the clock functions follow
// the calling instance's motion rows.
constexpr Builtin kGameVariableBuiltins[] = {
    BindAccessor<delta_time, nullptr, "delta_time">(),
    BindAccessor<event_data, nullptr, "event_data">(),
    BindAccessor<async_load, nullptr, "async_load">(),
};
constexpr Builtin kGameClockBuiltins[] = {
    Bind<get_timer, "get_timer">(),
    Bind<game_get_speed, "game_get_speed", "type">(),
    Bind<game_set_speed, "game_set_speed", "speed", "type">(),
};

void MakeWeakRefPrototype() { WeakRefPrototype() = EnsurePrototypeObject("[[ZTLWeakRef]]"); }

// No loop runs between steps or while a room starts: records still open then were left without their delete.
void DropOpenWithRecords() { ClearWithIteratorStack(); }
void DropOpenWithRecordsAtRoomStart(HookRoom) { ClearWithIteratorStack(); }

void FinishCoreRegistration() {
  // The CRC-32 routine's table is a compile-time constant in the core: nothing to prepare here.
  QXObjectBase* global = GetGlobalObject();
  global->SetOwnValue(InternName("global"), MakeObjectValue(global));
  global->SetOwnValue(InternName("infinity"), MakeRealValue(std::numeric_limits<double>::infinity()));
  HookLists& hooks = GetHookLists();
  if (!hooks.step.Contains(DropOpenWithRecords)) hooks.step.Append(DropOpenWithRecords);
  if (!hooks.room_starting.Contains(DropOpenWithRecordsAtRoomStart)) {
    hooks.room_starting.Append(DropOpenWithRecordsAtRoomStart);
  }
}

}  // namespace

// The enumerations, variables and functions; the weak-reference prototype with its variable, then the
// finishing steps. The clock and async services register with the game family.
extern const BuiltinFamily kCoreFamily = {"Core", FunctionLanguage::Script, DefineEnums, kCoreBuiltins};
extern const BuiltinFamily kWeakRefFamily = {"WeakRef", FunctionLanguage::Script, MakeWeakRefPrototype,
                                             kWeakRefBuiltins, FinishCoreRegistration};
extern const BuiltinFamily kGameVariableFamily = {"Game: variables", FunctionLanguage::Script, nullptr,
                                                  kGameVariableBuiltins};
extern const BuiltinFamily kGameClockFamily = {"Game: clock", FunctionLanguage::Script, nullptr, kGameClockBuiltins};

}  // namespace zt
