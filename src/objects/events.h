// Event numbering, the event globals scripts read while a handler runs, the per-event dispatch lists and
// the script lookup through which handlers find their compiled functions.
#pragma once

#include <cstdint>
#include <vector>

namespace zt {

class CScriptRef;

// Event types; the subtypes are listed with the script constants (event_builtins.cpp).
enum EventType : int32_t {
  kEventCreate = 0,
  kEventDestroy = 1,
  kEventAlarm = 2,
  kEventStep = 3,
  kEventCollision = 4,
  kEventKeyboard = 5,
  kEventMouse = 6,
  kEventOther = 7,
  kEventDraw = 8,
  kEventKeyPress = 9,
  kEventKeyRelease = 10,
  kEventTrigger = 11,
  kEventCleanup = 12,
  kEventGesture = 13,
  kEventPreCreate = 14,
};
inline constexpr int32_t kEventTypeCount = 15;
inline constexpr int32_t kEventSubtypeCount = 256;
inline constexpr int32_t kEventUserBase = 10;  // ev_user0 among the other subtypes

// The dispatch being run: the object it started on (type tag 0 before the first event), its type and
// subtype. Saved and restored around every handler call.
struct EventGlobals {
  uint16_t object_tag = 0;
  int32_t object_index = 0;
  int32_t type = 0;
  int32_t number = 0;
};
EventGlobals& GetEventGlobals();

// Puts the event globals back as they were when the scope ends, whether the code inside returned or threw.
class EventGlobalsRestore {
 public:
  EventGlobalsRestore() : saved_(GetEventGlobals()) {}
  ~EventGlobalsRestore() { GetEventGlobals() = saved_; }
  EventGlobalsRestore(const EventGlobalsRestore&) = delete;
  EventGlobalsRestore& operator=(const EventGlobalsRestore&) = delete;

 private:
  EventGlobals saved_;
};

// The objects whose own or inherited handlers include (type, subtype), in index order; built once after
// loading. Entries past `count` hold -1.
struct EventDispatchList {
  int32_t count = 0;
  std::vector<int32_t> objects;
};
// The list of (type, subtype); an empty list outside 0-14 x 0-255.
const EventDispatchList& GetEventDispatchList(int32_t type, int32_t subtype);
void BuildEventDispatchLists();
void BuildEventDispatchList(int32_t type, int32_t highest_subtype);

// The script table as event dispatch sees it: whether an index names a script, and that script's
// compiled function (null when it has none). The archive's script table unless a lookup is installed.
struct ScriptTableEntry {
  bool exists = false;
  CScriptRef* function = nullptr;
};
using ScriptTableLookup = ScriptTableEntry (*)(int32_t script_index);
void SetScriptTableLookup(ScriptTableLookup lookup);
ScriptTableEntry LookupScript(int32_t script_index);

}  // namespace zt
