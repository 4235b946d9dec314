// The opened controllers behind the gamepad builtins: names, GUIDs, mappings and rumble by slot index,
// and the async system events for controllers coming and going. Private to input/.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zt {

// The async subtype of system events.
inline constexpr int32_t kAsyncSystemEvent = 75;

// Each query asks a connected slot (index below the slot count); any other index gives "" or false.
std::string GetGamepadDescription(int32_t index);
std::string GetGamepadGUIDString(int32_t index);  // 32 lower-case hexadecimal digits
std::string GetGamepadMappingString(int32_t index);
// Hands the mapping to the controller database only when its first comma-separated field is the GUID's
// text (letters in either case); true when the database took it.
bool ApplyGamepadMapping(const std::array<uint8_t, 16>& guid, std::string_view mapping);
bool TestGamepadMapping(int32_t index, std::string_view mapping);
// Puts back the mapping the controller had when its slot was opened.
bool RestoreGamepadMapping(int32_t index);
// Intensities are clamped to 0..1 before they are scaled to 16 bits; the rumble lasts until changed.
bool SetGamepadVibration(int32_t index, double left, double right);

// Queues an async system event {"event_type": text, "pad_index": slot} for the next step.
void PostGamepadAsyncEvent(int32_t slot, std::string_view text);

}  // namespace zt
