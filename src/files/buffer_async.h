// Asynchronous buffer saves and loads: single calls, or named groups of calls, each becoming one handler on
// the jobs' async list whose event (subtype 72) reports the outcome in a map {"id", "status", "error"}.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/ztval.h"

namespace zt {

inline constexpr int32_t kSaveLoadAsyncSubtype = 72;  // ev_async_save_load

// The bytes are copied now: a region past the end is cut to the buffer, a negative size means to the end.
// -1 inside a group, else the handler's id.
int32_t QueueBufferSave(int32_t id, std::string_view file_name, int32_t offset, int32_t size);
// Pins the buffer until the event; offset is where the bytes go, size how many to take (-1: all).
int32_t QueueBufferLoad(int32_t id, std::string_view file_name, int32_t offset, int32_t size);
void BeginBufferGroup(std::string_view name);
int32_t EndBufferGroup();
int32_t SetBufferGroupOption(std::string_view option, ztval value);

}  // namespace zt
