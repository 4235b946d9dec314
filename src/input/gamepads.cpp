// Slot queries over the controller back end, mapping checks, rumble, and the async events scripts get when
// a controller connects or is removed.
#include "input/gamepads.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "input/input_world.h"
#include "jobs/async_queue.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

platform::InputBackend& Backend() { return *GetInputWorld().backend; }
// Null for a negative, unused or disconnected index; the functions below rely on this one test
// before they use a controller.
GamepadSlot* Slot(int32_t index) { return GetInputWorld().gamepads.Connected(index); }

// The four-iterator equal compares the lengths as well, so a prefix does not match. Folding covers
// A to Z only, which is enough for the hexadecimal GUID text.
bool SameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

uint16_t Intensity(double value) {
  if (!(value > 0)) return 0;  // NaN too
  // The cap comes before the cast, since a larger product would not fit 16 bits; 0.5 gives 32767.5
  // and is cut to 32767.
  return static_cast<uint16_t>(std::min(value, 1.0) * 65535.0);
}

}  // namespace

std::string GetGamepadDescription(int32_t index) {
  const GamepadSlot* slot = Slot(index);
  return slot != nullptr ? Backend().ControllerName(slot->controller) : std::string();
}

std::string GetGamepadGUIDString(int32_t index) {
  const GamepadSlot* slot = Slot(index);
  return slot != nullptr ? Backend().GuidString(slot->guid) : std::string();
}

std::string GetGamepadMappingString(int32_t index) {
  const GamepadSlot* slot = Slot(index);
  return slot != nullptr ? Backend().ControllerMapping(slot->controller) : std::string();
}

bool ApplyGamepadMapping(const std::array<uint8_t, 16>& guid, std::string_view mapping) {
  const std::string guid_text = Backend().GuidString(guid);
  const std::string_view first_field = mapping.substr(0, mapping.find(','));
  // Without a comma the whole string is the first field. An empty GUID text is refused first,
  // because an empty mapping would otherwise match it.
  if (guid_text.empty() || !SameLetters(first_field, guid_text)) return false;
  return Backend().AddControllerMapping(std::string(mapping));
}

bool TestGamepadMapping(int32_t index, std::string_view mapping) {
  const GamepadSlot* slot = Slot(index);
  return slot != nullptr && ApplyGamepadMapping(slot->guid, mapping);
}

bool RestoreGamepadMapping(int32_t index) {
  const GamepadSlot* slot = Slot(index);
  // The slot's mapping was taken from the controller info when SendGamepadEvent opened it, and it
  // passes the same GUID check as a script's mapping.
  return slot != nullptr && ApplyGamepadMapping(slot->guid, slot->mapping);
}

bool SetGamepadVibration(int32_t index, double left, double right) {
  const GamepadSlot* slot = Slot(index);
  return slot != nullptr && Backend().Rumble(slot->controller, Intensity(left), Intensity(right), 0xFFFFFFFFu);
}

void PostGamepadAsyncEvent(int32_t slot, std::string_view text) {
  CDS_Map* map = NewDSMapSized(2);
  map->SetString("event_type", text);
  map->SetReal("pad_index", slot);
  AddAsyncHandler(std::make_unique<AsyncEvent>(kAsyncSystemEvent, map));
}

}  // namespace zt
