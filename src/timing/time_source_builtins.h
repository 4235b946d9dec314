// Bodies of the time-source, call-later and tempo builtins; core_family.cpp binds and registers them.
// Private to the shell.
#pragma once

#include <cstdint>
#include <optional>

#include "core/ztval.h"
#include "script/binding.h"
#include "timing/time_sources.h"

namespace zt {

class CScriptRef;

// A callback's argument list: the elements of an array, in order, each rooted; any other value (undefined
// and a left-out argument included) gives an empty list.
TimeSourceArguments ArgumentsFromArray(ztval value);

int32_t time_source_create(int32_t parent, double period, int32_t units, CScriptRef* callback,
                           std::optional<ztval> arguments, std::optional<int64_t> repetitions,
                           std::optional<int32_t> expiry_type);
void time_source_reconfigure(int32_t id, double period, int32_t units, CScriptRef* callback,
                             std::optional<ztval> arguments, std::optional<int64_t> repetitions,
                             std::optional<int32_t> expiry_type);
void time_source_destroy(int32_t id, std::optional<bool> destroy_tree);
bool time_source_exists(int32_t id);
// The children's indices as a new array; int32 -1 when the index names no source.
ztval time_source_get_children(int32_t id);

// Start, pause, resume, stop and reset differ only by the manager operation they forward to.
template <void (*Operation)(uint32_t)>
void ForwardToTimeSource(int32_t id) {
  Operation(static_cast<uint32_t>(id));
}

// The getters: the manager's not-applicable answer -1 reads as undefined, anything else as a Word.
template <auto Getter, class Word>
ztval TimeSourceQuery(int32_t id) {
  const auto value = Getter(static_cast<uint32_t>(id));
  return value == -1 ? kUndefinedValue : Box(static_cast<Word>(value));
}

int32_t call_later(double period, int32_t units, CScriptRef* callback, std::optional<bool> repeat);
void call_cancel(int32_t id);

// time_bpm_to_seconds and time_seconds_to_bpm: each is 60 divided by the other; a value that is not
// above 0 (NaN included) gives positive infinity.
double InvertTempo(double value);

}  // namespace zt
