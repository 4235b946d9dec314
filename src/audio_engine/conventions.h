// What every engine call shares: the last-error text, the log, the thread's last-AL-error word and its
// report, and the id ranges of assets and sound instances.
#pragma once

#include <cstdint>

#include "audio_engine/host_hooks.h"

namespace zt {

struct ALCcontext_struct;

// Formats into the last-error text (at most 1,023 characters) and returns the code unchanged.
[[gnu::format(printf, 2, 3)]] int32_t ReportError(int32_t code, const char* format, ...);
// Formats (at most 1,023 characters) and hands the text to the log hook; dropped without one.
[[gnu::format(printf, 3, 4)]] void LogMessage(const HostHooks& hooks, int32_t level, const char* format, ...);

// The calling thread's last-AL-error word: every failing source-layer call leaves its code there.
int32_t& LastALError();
// Writes the code into the context's error word and the thread's word.
void RaiseALError(ALCcontext_struct& context, int32_t code);
// Reads and clears the thread's word; a non-zero code is logged at level 2 with the step, file, function and
// line. Returns the code read.
int32_t CheckALError(const HostHooks& hooks, const char* step, const char* file, const char* function, int32_t line);
// The name of an error code in the report.
const char* ALErrorName(int32_t code);

// Id ranges: assets below 400,000 (table id / 100,000, slot id mod 100,000), sound instances from there on.
inline constexpr int32_t kAssetTableSpan = 100000;
inline constexpr int32_t kFirstSoundInstanceId = 400000;

}  // namespace zt
