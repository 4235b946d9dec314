// The builtins that reach into the running VM: the collector's script controls and statistics, the debug
// overlay's settings, the unhandled-exception handler, and the game values score, lives and health.
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/vm_state.h"
#include "script/script_world.h"
#include "script/stack_traces.h"
#include "script/vm.h"
#include "script/vm_builtins.h"

namespace zt {

DebugOverlaySettings& GetDebugOverlaySettings() { return GetScriptWorld().overlay; }
GameValues& GetGameValues() { return GetScriptWorld().game; }

void gc_enable(bool enable) {
  if (GCHeap* heap = GCHeap::current()) heap->set_script_enabled(enable);
}

bool gc_is_enabled() {
  const GCHeap* heap = GCHeap::current();
  return heap && heap->script_enabled();
}

void gc_collect() {
  if (GCHeap* heap = GCHeap::current()) heap->RequestCollection();
}

void gc_target_frame_time(int64_t us) {
  if (GCHeap* heap = GCHeap::current()) heap->set_target_frame_time(us);
}

int64_t gc_get_target_frame_time() {
  const GCHeap* heap = GCHeap::current();
  return heap ? heap->target_frame_time() : 0;
}

// Members in this order, so that they enumerate in it.
QXObjectBase* gc_get_stats() {
  const GCStats stats = GCHeap::current() ? GCHeap::current()->Stats() : GCStats{};
  QXObjectBase* result = NewPlainObject();
  const auto put = [result](const char* name, ztval v) { result->SetOwnValue(InternName(name), v); };
  put("objects_touched", MakeInt32Value(static_cast<int32_t>(stats.objects_touched)));
  put("objects_collected", MakeInt32Value(static_cast<int32_t>(stats.objects_collected)));
  put("traversal_time", MakeInt64Value(stats.traversal_time));
  put("collection_time", MakeInt32Value(static_cast<int32_t>(stats.collection_time)));
  put("gc_frame", MakeInt32Value(stats.gc_frame));
  put("generation_collected", MakeInt32Value(stats.generation_collected));
  put("num_generations", MakeInt32Value(5));
  ZTLArray* counts = NewZTLArray(5);
  for (uint64_t g = 0; g < 5; ++g) counts->SetElement(g, MakeInt32Value(stats.num_objects_in_generation[g]));
  put("num_objects_in_generation", counts->ToValue());
  return result;
}

// The script call stack, innermost first, one "file (line): function" text per frame whose source is a
// script-language or JavaScript file; at most max_depth texts when it is given.
ztval debug_get_callstack(std::optional<int32_t> max_depth) {
  std::string text;
  WriteScriptStackText(text);
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    if (max_depth && static_cast<int64_t>(lines.size()) >= *max_depth) break;
    const size_t end = text.find('\n', start) + 1;  // every line ends with a line feed
    const std::string_view line(text.data() + start, end - start);
    start = end;
    if ((line.size() >= 4 && line.find(".ztl") != std::string_view::npos) ||
        (line.size() >= 3 && line.find(".js") != std::string_view::npos)) {
      lines.push_back(line);
    }
  }
  ZTLArray* result = NewZTLArray(lines.size());
  ScopedValueRoot keep(result->ToValue());
  for (size_t i = 0; i < lines.size(); ++i) {
    result->SetElement(i, MakeStringValueFromView(lines[i].data(), lines[i].size()));
  }
  return result->ToValue();
}

void debug_event(std::string_view) {}

// A gamepad input that names a slot in use becomes that slot's device number; any other value is kept.
void show_debug_overlay(bool show, std::optional<bool> minimised, std::optional<double> scale,
                        std::optional<double> alpha, std::optional<bool> gamepad_enable,
                        std::optional<int32_t> gamepad_input) {
  DebugOverlaySettings& overlay = GetDebugOverlaySettings();
  overlay.visible = show ? 1 : 0;
  overlay.show_performance_view = true;
  if (minimised) overlay.minimised = *minimised ? 1 : 0;
  if (scale) overlay.scale = static_cast<float>(*scale);
  if (alpha) overlay.alpha = static_cast<float>(*alpha);
  overlay.gamepad_enable = gamepad_enable.value_or(true) ? 1 : 0;
  overlay.gamepad_device = gamepad_input.value_or(-1);
  const GamepadSlotDeviceSource device_of = GetScriptWorld().gamepad_slot_device;
  if (gamepad_input && *gamepad_input >= 0 && device_of != nullptr) {
    if (const int32_t device = device_of(*gamepad_input); device != -1) overlay.gamepad_device = device;
  }
}

void SetGamepadSlotDeviceSource(GamepadSlotDeviceSource source) { GetScriptWorld().gamepad_slot_device = source; }

void show_debug_log(bool show) {
  DebugOverlaySettings& overlay = GetDebugOverlaySettings();
  overlay.visible = show ? 1 : 0;
  overlay.show_log_view = true;
}

bool is_debug_overlay_open() { return false; }
bool code_is_compiled() { return true; }

// The installed handler stays rooted while it is installed; the one it replaces is released.
void exception_unhandled_handler(CScriptRef* handler) {
  QXObjectBase*& slot = GetVMRealm().unhandled_exception_handler;
  if (slot == handler) return;
  AddGCRoot(handler);
  if (slot) RemoveGCRoot(slot);
  slot = handler;
}

void ztl_release_mode(bool) {}

}  // namespace zt
