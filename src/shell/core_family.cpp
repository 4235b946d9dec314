// RegisterCoreBuiltins: the core family on the global object, in its fixed order (enumerations, the
// read-only system variables, the functions, the weak-reference prototype, then the finishing steps).
#include <limits>
#include <span>

#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/script.h"
#include "shell/async_queue.h"
#include "shell/core_builtins.h"
#include "shell/date_values.h"
#include "shell/dialog_builtins.h"
#include "shell/ds_map.h"
#include "shell/extensions.h"
#include "shell/external_libraries.h"
#include "shell/file_sources.h"
#include "shell/filesystem.h"
#include "shell/framework.h"
#include "shell/game_timer.h"
#include "shell/hook_lists.h"
#include "shell/job_manager.h"
#include "shell/os_builtins.h"
#include "shell/platform_events.h"
#include "shell/runtime_framework.h"
#include "shell/shell.h"
#include "shell/time_source_builtins.h"
#include "shell/time_sources.h"
#include "shell/timer_builtins.h"
#include "shell/window_queries.h"

namespace zt {
namespace {

// The time-source constants read their values from the enumerations the time sources themselves use.
template <class Enum>
constexpr int64_t Value(Enum value) {
  // Scoped enumerations do not convert to integers on their own, hence the cast; constexpr lets
  // the tables below be built at compile time.
  return static_cast<int64_t>(value);
}
// These two are indices rather than enumerators, so they go into the table without Value().
constexpr EnumMember kTimeSource[] = {{"time_source_global", kGlobalTimeSourceIndex},
                                        {"time_source_game", kGameTimeSourceIndex}};
// Each name is paired with its enumerator, so row order carries no meaning, and renumbering
// TimeSourceUnits changes what scripts see without an edit here.
constexpr EnumMember kTimeSourceUnits[] = {{"time_source_units_seconds", Value(TimeSourceUnits::Seconds)},
                                             {"time_source_units_frames", Value(TimeSourceUnits::Frames)}};
// time_source_create and time_source_reconfigure both bind a parameter named expiry_type; these
// are the script-side names for its enumeration.
constexpr EnumMember kTimeSourceExpiryType[] = {
    {"time_source_expire_nearest", Value(TimeSourceExpiryType::Nearest)},
    {"time_source_expire_after", Value(TimeSourceExpiryType::After)}};
// time_source_get_state is bound with an int32_t result. A state added to TimeSourceState needs a
// row here before scripts can refer to it by name.
constexpr EnumMember kTimeSourceState[] = {{"time_source_state_initial", Value(TimeSourceState::Initial)},
                                             {"time_source_state_active", Value(TimeSourceState::Active)},
                                             {"time_source_state_paused", Value(TimeSourceState::Paused)},
                                             {"time_source_state_stopped", Value(TimeSourceState::Stopped)}};
// Unlike the time-source tables, the values are literals 0 to 3, so code that interprets them has
// to be kept in step by hand.
constexpr EnumMember kColourSpace[] = {{"room", 0}, {"ui_view", 1}, {"ui_display", 2}, {"colspace_all", 3}};

// A member table has no effect until a row here refers to it, because DefineEnums walks just this
// array. The four time-source groups set the flag and colspace does not.
constexpr EnumGroup kCoreEnums[] = {
    {"ZTTimeSource", kTimeSource, true},
    {"ZTTimeSourceUnits", kTimeSourceUnits, true},
    {"ZTTimeSourceExpiryType", kTimeSourceExpiryType, true},
    {"ZTTimeSourceState", kTimeSourceState, true},
    {"colspace", kColourSpace, false},
};

// The entry of a body without arguments: variable getters and the builtins that take nothing.
template <auto Body>
ztval NoArgumentEntry(ztval, ztval, int32_t, const ztval*) {
  // Body is a template argument, so each row gets its own function with the common entry
  // signature. The incoming words are ignored, and Box turns the C++ result into a script word, so
  // a body has to return a value: one returning void would not compile here.
  return Box(Body());
}

// Read-only variables: getters, no setters.
constexpr Builtin kCoreVariables[] = {
    {"os_type", NoArgumentEntry<os_type>, 0},
    {"os_device", NoArgumentEntry<os_device>, 0},
    {"os_browser", NoArgumentEntry<os_browser>, 0},
    {"os_version", NoArgumentEntry<os_version>, 0},
    {"webgl_enabled", NoArgumentEntry<webgl_enabled>, 0},
    {"debug_mode", NoArgumentEntry<debug_mode>, 0},
};

// Rows whose native entry takes the words as they come carry their registered minimum themselves.
constexpr Builtin kCoreBuiltins[] = {
    {"@@ZTL_GetUserGlobal@@", ZTLGetUserGlobal, 0},
    Bind<ZTLSetPrototypeOf, "@@ZTL_SetPrototypeOf@@", "obj", "proto">(),
    Bind<ZTLHasOwnProperty, "@@ZTL_HasOwnProperty@@", "obj", "key">(),
    Bind<ZTLSimpleSwapOther, "@@ZTL_SimpleSwapOther@@", "value">(),
    {"@@ZTL_WithIterator@@", ZTLWithIterator, 1},
    {"@@ZTL_WithIteratorGetNext@@", ZTLWithIteratorGetNext, 0},
    {"@@ZTL_WithIteratorDelete@@", ZTLWithIteratorDelete, 0},
    {"@@ZTL_IsNullish@@", ZTLIsNullish, 1},
    {"show_debug_message", Binding<show_debug_message, "show_debug_message">::Entry, 1},
    Bind<show_debug_message_ext, "show_debug_message_ext", "format", "args">(),
    {"show_message", Binding<show_message, "show_message">::Entry, 1},
    Bind<show_message_ext, "show_message_ext", "format", "args">(),
    Bind<show_question, "show_question", "message">(),
    Bind<show_error, "show_error", "message", "isFatal">(),
    Bind<get_integer, "get_integer", "message", "placeholder">(),
    Bind<get_string, "get_string", "message", "placeholder">(),
    {"show_message_async", Binding<show_message_async, "show_message_async">::Entry, 1},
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
    {"os_request_permission", Binding<os_request_permission, "os_request_permission">::Entry, 0},
    Bind<os_check_permission, "os_check_permission", "permission">(),
    {"os_get_config", NoArgumentEntry<os_get_config>, 0},
    {"os_get_info", NoArgumentEntry<os_get_info>, 0},
    {"os_get_language", NoArgumentEntry<os_get_language>, 0},
    {"os_get_region", NoArgumentEntry<os_get_region>, 0},
    Bind<os_is_network_connected, "os_is_network_connected", "attempt_connection">(),
    {"os_is_paused", NoArgumentEntry<os_is_paused>, 0},
    Bind<os_lock_orientation, "os_lock_orientation", "enable">(),
    Bind<os_powersave_enable, "os_powersave_enable", "enable">(),
    Bind<os_set_orientation_lock, "os_set_orientation_lock", "landscape", "portrait">(),
    {"scheduler_resolution_get", NoArgumentEntry<scheduler_resolution_get>, 0},
    Bind<scheduler_resolution_set, "scheduler_resolution_set", "ms">(),
};

// The game clock and async event services of the shell, on the global object beside the core family.
constexpr Builtin kShellServiceVariables[] = {
    {"delta_time", NoArgumentEntry<delta_time>, 0},
    {"async_load", NoArgumentEntry<async_load>, 0},
};
// This table stays apart from kCoreBuiltins because it is registered later, after
// FinishCoreRegistration. get_timer takes nothing and uses the shared entry, while the speed pair
// goes through Bind, which receives the parameter names.
constexpr Builtin kShellServiceBuiltins[] = {
    {"get_timer", NoArgumentEntry<get_timer>, 0},
    Bind<game_set_speed, "game_set_speed", "value", "type">(),
    Bind<game_get_speed, "game_get_speed", "type">(),
};

// Defines the groups in array order. It is the first step of RegisterCoreBuiltins, ahead of the
// variables and functions.
void DefineEnums() {
  for (const EnumGroup& group : kCoreEnums) DefineEnumGroup(group);
}

// Reuses the Builtin row for a getter: the entry becomes the getter, the setter is null, which is
// what makes the variable read-only, and the row's own count is not read, a literal 0 being passed
// instead. The null owner goes with the global object; the weak-reference accessor in
// RegisterCoreBuiltins passes its prototype there.
void DefineVariables(std::span<const Builtin> variables) {
  for (const Builtin& v : variables) DefineBuiltinAccessor(nullptr, InternName(v.name), v.entry, nullptr, v.name, 0);
}

// Adds the two core names that are plain stored values rather than accessors or functions. It runs
// once the core tables and the weak-reference prototype are in place, and before the shell service
// tables.
void FinishCoreRegistration() {
  // The CRC-32 routine's table is a compile-time constant in the core: nothing to prepare here.
  QXObjectBase* global = GetGlobalObject();
  // The global object holds itself under this name, so global.global leads back to the same
  // object.
  global->SetOwnValue(InternName("global"), MakeObjectValue(global));
  // Positive infinity of the double type, stored once as a real. No getter runs when a script
  // reads it, unlike the rows of kCoreVariables.
  global->SetOwnValue(InternName("infinity"), MakeRealValue(std::numeric_limits<double>::infinity()));
}

}  // namespace

// Needs a live global object, because FinishCoreRegistration writes through the pointer it
// fetches. The sequence is fixed: a new enumeration, variable or function belongs in the matching
// table, so that it is defined at that table's place in the order and not by a separate call here.
void RegisterCoreBuiltins() {
  DefineEnums();
  DefineVariables(kCoreVariables);
  // Functions go through DefineBuiltins, not the accessor path: a script calls them, whereas
  // reading a variable from the table above runs its getter.
  DefineBuiltins(kCoreBuiltins);

  // The prototype is looked up under its bracketed name and kept in a local, because the next two
  // steps must work on the same object.
  QXObjectBase* weak_prototype = EnsurePrototypeObject("[[ZTLWeakRef]]");
  // WeakRefPrototype() returns a reference to a shared slot, so this assignment publishes the
  // prototype to whoever reads the slot later.
  WeakRefPrototype() = weak_prototype;
  // The accessor sits on the prototype, so objects inheriting from it share one "ref" getter.
  // WeakRefTarget runs at each read, and with a null setter scripts get no way to redirect the
  // reference through this accessor.
  DefineBuiltinAccessor(weak_prototype, InternName("ref"), WeakRefTarget, nullptr, "ref", 0);

  FinishCoreRegistration();

  // The shell's clock and event names come after the finished core family and use the same two
  // helpers, so delta_time and async_load are read-only in the same way as os_type.
  DefineVariables(kShellServiceVariables);
  DefineBuiltins(kShellServiceBuiltins);
}

}  // namespace zt
