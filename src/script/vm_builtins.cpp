// The VM-facing family in its registration order: one enum group, the built-in variables, then every
// builtin function. The family comes in runs: the program registers the rows the system builtins and the archive
// own (the frame-rate and window variables, the asset, tag and external-function builtins) between them.
// Also here: the retired platform builtins, which convert their arguments and only log that they are gone.
#include "core/log.h"
#include "script/constant_tables.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "script/vm_builtins.h"

namespace zt {
namespace {

// ---- Retired builtins

template <FixedString Name, class... Args>
void Deprecated(Args...) {
  log::GetDefaultLogger()->Log(log::Level::Warning, "{} : implementation stub - function deprecated\n", Name.text);
}

template <FixedString Name, class... Args>
void Unsupported(Args...) {
  log::GetDefaultLogger()->Log(log::Level::Error, "{} : MotionDesk is not supported on the current platform!\n",
                               Name.text);
}

QXObjectBase* wallpaper_config() {
  Unsupported<"wallpaper_config">();
  return NewPlainObject();
}

// ---- Game values

int32_t score() { return GetGameValues().score; }
void SetScore(int32_t v) { GetGameValues().score = v; }
int32_t lives() { return GetGameValues().lives; }
void SetLives(int32_t v) { GetGameValues().lives = v; }
double health() { return GetGameValues().health; }
void SetHealth(double v) { GetGameValues().health = v; }

// ---- The table

constexpr EnumMember kTriggerEffects[] = {
    {"ps5_gamepad_trigger_effect_state_off", 0},
    {"ps5_gamepad_trigger_effect_state_feedback_standby", 1},
    {"ps5_gamepad_trigger_effect_state_feedback_active", 2},
    {"ps5_gamepad_trigger_effect_state_weapon_standby", 3},
    {"ps5_gamepad_trigger_effect_state_weapon_pulling", 4},
    {"ps5_gamepad_trigger_effect_state_weapon_fired", 5},
    {"ps5_gamepad_trigger_effect_state_vibration_standby", 6},
    {"ps5_gamepad_trigger_effect_state_vibration_active", 7},
    {"ps5_gamepad_trigger_effect_state_intercepted", 8},
};
constexpr EnumGroup kTriggerEffectGroup{"ZT_PS5_Gamepad_Trigger_Effects", kTriggerEffects, true};

void DefineTriggerEffectGroup() { DefineEnumGroup(kTriggerEffectGroup); }

// After the system builtins' frame-rate and window variables.
constexpr Builtin kVMVariables[] = {
    BindAccessor<score, SetScore, "score">(),
    BindAccessor<lives, SetLives, "lives">(),
    BindAccessor<health, SetHealth, "health">(),
    BindAccessor<wallpaper_config, nullptr, "wallpaper_config">(),
};

constexpr Builtin kVMFunctions[] = {
    Bind<exception_unhandled_handler, "exception_unhandled_handler", "handler">(),
    Bind<debug_get_callstack, "debug_get_callstack", "maxDepth">(),
    Bind<ztl_release_mode, "ztl_release_mode", "flag">(),
    Bind<method, "method", "context", "f">(),
    Bind<method_get_self, "method_get_self", "method">(),
    Bind<method_get_index, "method_get_index", "method">(),
    Bind<method_call, "method_call", "method", "args", "offset", "arg_count">(),
    Bind<script_exists, "script_exists", "value">(),
    Bind<script_execute, "script_execute", "method", "...args">(),
    Bind<script_execute_ext, "script_execute_ext", "method", "args", "offset", "arg_count">(),
    Bind<script_get_name, "script_get_name", "method">(),
    Bind<game_end, "game_end", "errorCode">(),
    Bind<game_restart, "game_restart">(),
    Bind<debug_event, "debug_event", "eventString">(),
    Bind<code_is_compiled, "code_is_compiled">(),
    Bind<variable_clone, "variable_clone", "value", "max_depth">(),
    Bind<variable_get_hash, "variable_get_hash", "varname">(),
    Bind<variable_global_exists, "variable_global_exists", "varname">(),
    Bind<variable_global_get, "variable_global_get", "varname">(),
    Bind<variable_global_set, "variable_global_set", "varname", "value">(),
    Bind<variable_instance_exists, "variable_instance_exists", "target", "name">(),
    Bind<variable_instance_get, "variable_instance_get", "target", "name">(),
    Bind<variable_instance_set, "variable_instance_set", "target", "name", "value">(),
    Bind<variable_instance_get_names, "variable_instance_get_names", "target">(),
    Bind<variable_instance_names_count, "variable_instance_names_count", "target">(),
    Bind<variable_struct_exists, "variable_struct_exists", "obj", "name">(),
    Bind<variable_struct_get, "variable_struct_get", "obj", "name">(),
    Bind<variable_struct_set, "variable_struct_set", "obj", "name", "value">(),
    Bind<variable_struct_get_names, "variable_struct_get_names", "obj">(),
    Bind<variable_struct_names_count, "variable_struct_names_count", "obj">(),
    Bind<variable_struct_remove, "variable_struct_remove", "str", "name">(),
    Bind<variable_struct_exists, "struct_exists", "obj", "name">(),
    Bind<struct_foreach, "struct_foreach", "obj", "callback">(),
    Bind<variable_struct_get, "struct_get", "obj", "name">(),
    Bind<struct_get_from_hash, "struct_get_from_hash", "obj", "hash">(),
    Bind<variable_struct_get_names, "struct_get_names", "obj">(),
    Bind<variable_struct_names_count, "struct_names_count", "obj">(),
    Bind<variable_struct_remove, "struct_remove", "str", "name">(),
    Bind<variable_struct_set, "struct_set", "obj", "name", "value">(),
    Bind<struct_set_from_hash, "struct_set_from_hash", "obj", "hash", "value">(),
    Bind<struct_exists_from_hash, "struct_exists_from_hash", "obj", "hash">(),
    Bind<struct_remove_from_hash, "struct_remove_from_hash", "obj", "hash">(),
    Bind<show_debug_overlay, "show_debug_overlay", "show", "minimised", "scale", "alpha", "gamepad_enable",
         "gamepad_input">(),
    Bind<show_debug_log, "show_debug_log", "show">(),
};

// After the archive's asset and handle builtins.
constexpr Builtin kVMStatics[] = {
    Bind<static_get, "static_get", "value">(),
    Bind<static_set, "static_set", "struct", "static">(),
};

// After the extensions' external-function builtins and browser_input_capture and the archive's tag builtins;
// the GIF writer's builtins, listed between them, wait for surface read-back.
constexpr Builtin kVMCollectorAndRetired[] = {
    Bind<is_debug_overlay_open, "is_debug_overlay_open">(),
    Bind<gc_enable, "gc_enable", "enable">(),
    Bind<gc_is_enabled, "gc_is_enabled">(),
    Bind<gc_collect, "gc_collect">(),
    Bind<gc_target_frame_time, "gc_target_frame_time", "us">(),
    Bind<gc_get_target_frame_time, "gc_get_target_frame_time">(),
    Bind<gc_get_stats, "gc_get_stats">(),
    Bind<Deprecated<"zrc_file_sync", CScriptRef*>, "zrc_file_sync", "callback">(),
    Bind<Deprecated<"zrc_input_playback", std::string_view>, "zrc_input_playback", "filename">(),
    Bind<Deprecated<"zrc_record_input_playback", int32_t>, "zrc_record_input_playback", "devices">(),
    Bind<Deprecated<"zrc_save_input_playback", std::string_view>, "zrc_save_input_playback", "filename">(),
    Bind<Deprecated<"zrc_start_movie_recording", int32_t, int32_t, int32_t, bool>, "zrc_start_movie_recording",
         "width", "height", "fps", "record_audio">(),
    Bind<Deprecated<"zrc_stop_movie_recording", std::string_view>, "zrc_stop_movie_recording", "filename">(),
    Bind<Deprecated<"zrc_pause_movie_recording">, "zrc_pause_movie_recording">(),
    Bind<Deprecated<"zrc_resume_movie_recording">, "zrc_resume_movie_recording">(),
    Bind<Unsupported<"wallpaper_set_config", QXArray*>, "wallpaper_set_config", "config">(),
    Bind<Unsupported<"wallpaper_set_subscriptions", QXArray*>, "wallpaper_set_subscriptions", "subs">(),
};
}  // namespace

extern const BuiltinFamily kVMEnumFamily = {"VM enums", FunctionLanguage::Script, DefineTriggerEffectGroup, {}};
extern const BuiltinFamily kVMVariablesFamily = {"VM variables", FunctionLanguage::Script, nullptr, kVMVariables};
extern const BuiltinFamily kVMFunctionsFamily = {"VM functions", FunctionLanguage::Script, nullptr, kVMFunctions};
extern const BuiltinFamily kVMStaticsFamily = {"VM statics", FunctionLanguage::Script, nullptr, kVMStatics};
extern const BuiltinFamily kVMCollectorFamily = {"VM collector and retired builtins", FunctionLanguage::Script,
                                                 nullptr, kVMCollectorAndRetired};

}  // namespace zt
