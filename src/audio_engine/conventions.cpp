// The last-error text, the log, the AL-error report and the id lookups.
#include "audio_engine/conventions.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "audio_engine/audio_world.h"
#include "audio_engine/error_texts.h"
#include "audio_engine/source_layer.h"

namespace zt {

// Turns failures into codes and text. API calls format their message into one buffer in the audio
// world, which the next report overwrites and QXAL_GetLastError exposes by pointer. Source-layer
// failures instead leave a code in a per-thread word, which CheckALError takes and logs. The id
// lookups return null when nothing matches, and otherwise a pointer the engine still owns.
int32_t ReportError(int32_t code, const char* format, ...) {
  AudioWorld& world = GetAudioWorld();
  va_list args;
  va_start(args, format);
  std::vsnprintf(world.last_error, sizeof world.last_error, format, args);
  va_end(args);
  return code;
}

void LogMessage(const HostHooks& hooks, int32_t level, const char* format, ...) {
  if (!hooks.log.log) return;
  char text[1024] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  hooks.log.log(level, text);
}

// Per thread: group-loading threads make source-layer calls of their own, and each caller reads and clears
// the word right after its call.
int32_t& LastALError() {
  thread_local int32_t word = 0;
  return word;
}

void RaiseALError(ALCcontext_struct& context, int32_t code) {
  context.error = code;
  LastALError() = code;
}

const char* ALErrorName(int32_t code) {
  switch (code) {
    case AL_INVALID_NAME: return "Invalid name";
    case AL_INVALID_ENUM: return "Invalid enum";
    case AL_INVALID_VALUE: return "Invalid value";
    case AL_INVALID_OPERATION: return "Invalid operation";
    case AL_OUT_OF_MEMORY: return "Out of memory";
    default: return "Unknown error";
  }
}

int32_t CheckALError(const HostHooks& hooks, const char* step, const char* file, const char* function, int32_t line) {
  const int32_t code = LastALError();
  // Cleared on each check, so one failure is not reported again at a later step.
  LastALError() = 0;
  if (code != 0) LogMessage(hooks, 2, audio_texts::kALErrorReport, code, ALErrorName(code), step, file, function, line);
  return code;
}

const char* QXAL_GetLastError() { return GetAudioWorld().last_error; }

// Amplitude scale: 0 dB gives 1, -20 dB gives 0.1 and 20 dB gives 10.
int32_t QXAL_DecibelsToGain(double decibels, double* out_gain) {
  if (!out_gain) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  *out_gain = std::pow(10.0, decibels / 20.0);
  return kQXALOk;
}

AudioAssetRecord* GetAsset(AudioEngine& engine, int32_t id) {
  if (id < 0) return nullptr;
  // Id 250,000 gives table 2 and slot 50,000. A slot past the table's end yields null, as does an
  // empty one.
  const int32_t quotient = id / kAssetTableSpan;
  const auto& table = engine.asset_tables[quotient >= 1 && quotient <= 3 ? quotient : 0];
  const size_t slot = static_cast<size_t>(id % kAssetTableSpan);
  return slot < table.size() ? table[slot].get() : nullptr;
}

// An instance that has finished counts as absent even while its record is still in the list, and
// empty places in the list are skipped.
SoundInstanceRecord* FindInstance(AudioEngine& engine, int32_t id) {
  for (const auto& instance : engine.instances)
    if (instance && instance->active && !instance->finished && instance->id == id) return instance.get();
  return nullptr;
}

}  // namespace zt
