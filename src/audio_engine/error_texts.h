// Texts the engine writes to its last-error text or its log from more than one place.
#pragma once

namespace zt::audio_texts {

// The message ends with its own line break, as do the others here, so callers add none.
inline constexpr char kNullParameter[] = "A given parameter was nullptr\n";
inline constexpr char kNoAllocator[] = "Required allocator function was not supplied\n";
inline constexpr char kNoFilesystem[] = "Required filesystem function was not supplied\n";
inline constexpr char kNoLogging[] = "Required logging function was not supplied\n";
inline constexpr char kNoMutex[] = "Required mutex function was not supplied\n";
inline constexpr char kNoThread[] = "Required thread function was not supplied\n";
// Takes six arguments in this order: error number, its text, the operation, file, function and
// line. The types must match the placeholders, as a constant passed by name may escape the
// compiler's format checks.
inline constexpr char kALErrorReport[] =
    "OpenAL Error: %d (%s)\n    After: %s\n    In file: %s\n    In function: %s\n    On line: %d\n";
inline constexpr char kNoMixingFunction[] = "no mixing function for %d source channels %d source bytes\n";
inline constexpr char kUnsupportedDeviceQuery[] =
    "QXOpenAl qxalcGetIntegerv currently does not support parameter %d\n";

}  // namespace zt::audio_texts
