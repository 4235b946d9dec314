// The VM-facing builtins: functions as values, variables and structs by name, the collector's controls,
// the debug overlay settings, the game values and the retired platform builtins. One ordered table
// (vm_builtins.cpp) registers them together with the rows other subsystems own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/function.h"
#include "core/script_object.h"
#include "core/ztval.h"
#include "script/binding.h"
#include "script/script.h"
#include "script/script_world.h"

namespace zt {

// ---- Registration, and what other subsystems answer for these builtins: declared in script/script.h.

// ---- The runtime's settings the builtins write and other subsystems read (kept in script/script_world.h)

GameValues& GetGameValues();

// ---- Bodies: methods and scripts

ztval method(ztval context, CScriptRef* f);
ztval method_get_self(CScriptRef* m);
QXObjectBase* method_get_index(CScriptRef* m);
ztval method_call(Self self, CScriptRef* m, std::optional<QXArray*> args, std::optional<int32_t> offset,
                  std::optional<int32_t> arg_count);
bool script_exists(ztval v);
ztval script_execute(Self self, CScriptRef* m, Rest args);
ztval script_execute_ext(Self self, CScriptRef* m, QXArray* args, std::optional<int32_t> offset,
                         std::optional<int32_t> arg_count);
QXString* script_get_name(CScriptRef* m);
ztval static_get(ztval v);
void static_set(ztval target, ztval static_struct);
// Calls a function with self as its this value, or constructs it while self is the current other.
ztval CallFunctionWithSelf(QXObjectBase* self, CScriptRef* f, int32_t argc, const ztval* argv);

// ---- Bodies: variables and structs

bool variable_global_exists(std::string_view varname);
ztval variable_global_get(std::string_view varname);
void variable_global_set(std::string_view varname, ztval value);
bool variable_instance_exists(This self, ztval target, std::string_view name);
ztval variable_instance_get(This self, ztval target, std::string_view name);
void variable_instance_set(This self, ztval target, std::string_view name, ztval value);
ztval variable_instance_get_names(This self, ztval target);
double variable_instance_names_count(This self, ztval target);
bool variable_struct_exists(QXObjectBase* obj, std::string_view name);
ztval variable_struct_get(QXObjectBase* obj, std::string_view name);
void variable_struct_set(QXObjectBase* obj, std::string_view name, ztval value);
ztval variable_struct_get_names(QXObjectBase* obj);
double variable_struct_names_count(QXObjectBase* obj);
ztval variable_struct_remove(QXObjectBase* str, std::string_view name);
ztval struct_get_from_hash(QXObjectBase* obj, ztval hash);
void struct_set_from_hash(QXObjectBase* obj, ztval hash, ztval value);
bool struct_exists_from_hash(QXObjectBase* obj, ztval hash);
void struct_remove_from_hash(QXObjectBase* obj, ztval hash);
ztval variable_get_hash(std::string_view varname);
void struct_foreach(Self self, QXObjectBase* obj, CScriptRef* callback);
ztval variable_clone(ztval value, std::optional<int32_t> max_depth);

// ---- Bodies: runtime, debug and collector

void gc_enable(bool enable);
bool gc_is_enabled();
void gc_collect();
void gc_target_frame_time(int64_t us);
int64_t gc_get_target_frame_time();
QXObjectBase* gc_get_stats();
ztval debug_get_callstack(std::optional<int32_t> maxDepth);
void debug_event(std::string_view eventString);
void show_debug_overlay(bool show, std::optional<bool> minimised, std::optional<double> scale,
                        std::optional<double> alpha, std::optional<bool> gamepad_enable,
                        std::optional<int32_t> gamepad_input);
void show_debug_log(bool show);
bool is_debug_overlay_open();
bool code_is_compiled();
void exception_unhandled_handler(CScriptRef* handler);
void ztl_release_mode(bool flag);

}  // namespace zt
