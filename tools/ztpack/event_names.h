// Event names as a project file writes them: the script constants of event types ("ev_step") and of
// subtypes ("ev_step_end", "ev_room_start"), each naming one (type, subtype) pair of the event numbering.
#pragma once

#include <cstdint>
#include <string_view>

namespace zt {

struct EventName {
  std::string_view name;
  int32_t type;
  int32_t subtype;  // kEventTypeOnly for the name of a type
};

constexpr int32_t kEventTypeOnly = -1;

// Event type numbers that the packer treats specially.
constexpr int32_t kEventAlarm = 2;
constexpr int32_t kEventCollision = 4;
constexpr int32_t kAlarmCount = 12;

// The entry of a type or subtype name, or null.
const EventName* FindEventName(std::string_view name);

}  // namespace zt
