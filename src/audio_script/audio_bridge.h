// The bridge operations: the one result policy, the engine's life cycle and the operations the audio
// builtins, the sound resources and the audio data chunk call. Each operation that reaches the engine first
// tests that audio is initialised and answers its default otherwise; asset and group registration are the
// exceptions (archives load before the engine starts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ztval.h"
#include "audio_script/qxal_api.h"

namespace zt {

class QXObjectBase;

namespace AudioInterface {

// Applies the result policy to an engine code and returns it unchanged.
int32_t CheckResult(int32_t code);
// Formats into a 1,024-byte buffer; raises an Error with the text when throw-on-error is on and a builtin is
// running, else logs "Error: {}" at level 2.
[[gnu::format(printf, 1, 2)]] void ReportError(const char* format, ...);

bool IsInitialised();
void OnWindowPause();
void OnWindowResume();

// Assets and groups (not gated by the state).
int32_t AddSoundAsset(const SoundAssetDesc& desc);
int32_t FreeSoundAsset(int32_t id);
int32_t SetGroupAssetData(int32_t group, int32_t index, const void* data);
int32_t SetAssetData(int32_t id, const void* data);
int32_t CreateGroup(const char* name, const char* path);
int32_t FreeGroup(int32_t group);

// Playback.
void InitPlayParams(SoundPlayParams& params);
void ReadPlayParams(QXObjectBase* options, SoundPlayParams& params);
int32_t PlaySound(const SoundPlayParams& params);
void StopSound(int32_t id);
void PauseSound(int32_t id);
void ResumeSound(int32_t id);
void SetGain(int32_t id, float gain, int32_t milliseconds);
bool IsPlaying(int32_t id);
bool IsPaused(int32_t id);
// Clamps of a given play value.
double ClampGain(double gain);
double ClampOffset(double offset);
double ClampPitch(double pitch);

// Audio groups.
bool LoadGroup(int32_t group);
// The checks a group file's bytes pass before the engine sees them; the reason goes to the log.
bool CheckGroupFile(const uint8_t* bytes, uint32_t size, const std::string& path);
void DrainGroupFiles();
std::vector<int32_t> GetGroupAssets(int32_t group);

// Sounds made at run time. A buffer sound or a queued region pins its script buffer until the engine
// gives it back (the freed buffer sound, the region's notice).
int32_t CreateBufferSound(int32_t buffer_id, int32_t format, int32_t rate, int32_t offset, int32_t length,
                          int32_t channels);
bool FreeBufferSound(int32_t id);
int32_t CreatePlayQueue(int32_t format, int32_t rate, int32_t channels, int32_t notify);
int32_t QueueSound(int32_t queue, int32_t buffer_id, int32_t offset, int32_t length);
// Frees the queue and posts its dropped regions before returning.
bool FreePlayQueue(int32_t queue);
int32_t GetQueueLength(int32_t queue);
// Posts one play-queue event per engine notice, unpinning each region's buffer.
void DrainQueueNotifications();
int32_t CreateStream(const char* name);
int32_t DestroyStream(int32_t id);

// Recording: every open handle's new samples become a fast buffer posted with the recording event.
int32_t StartRecording(int32_t device);
int32_t StopRecording(int32_t handle);
void PollRecordings();

// Buses: the main bus is made at initialisation and released, with every other bus, after the loop.
void CreateMainBus();
void ReleaseAllBuses();

// The engine table the bridge calls (tests install their own).
const QxalApi& Api();

}  // namespace AudioInterface
}  // namespace zt
