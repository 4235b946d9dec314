// The audio interface: the bridge that alone calls the audio engine, the sound and audio-group resources
// with their archive chunks and group files, and the audio builtins. The rest of audio_script/ is private.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

struct BuiltinFamily;
class WAD;

// Makes the subsystem's state in the installed runtime; the program makes the worlds in layer order.
void MakeSoundWorld();

// ---- Registration steps
// wad_write_sounds, wad_write_audio_groups and wad_write_waveforms, then the archive readers of sounds and
// audio groups ("SOND", "AGRP", and the "AUDO" handler), and the bridge's start, step, shutdown and window
// pause and resume hooks.
extern const BuiltinFamily kWadWriteAudioFamily;
// The audio builtins of playback, sound properties, audio groups and the engine switches, then the
// "[[AudioResource]]" and "[[AudioGroupResource]]" prototypes.
extern const BuiltinFamily kAudioFamily;
// The "[[AudioBusStruct]]" and effect-struct prototypes with their property accessors.
extern const BuiltinFamily kAudioStructFamily;

struct QXALPlayRequest;

// The audio system's start among the framework-start hooks (the program appends it when it registers the
// framework): --noaudio as the start decided it, then the bridge's Init.
void StartAudio();

// ---- The bridge's life cycle (hooks; callable directly by tests and tools)
namespace AudioInterface {
void Init();
void Tick();
void Shutdown();

// ---- Play queues and sound instances, for the program's other subsystems (video playback). Each answers
// its default (-1, false, 0, nothing) while audio is not initialised.
int32_t CreatePlayQueue(int32_t format, int32_t rate, int32_t channels, int32_t notify);
int32_t QueueSound(int32_t queue, int32_t buffer_id, int32_t offset, int32_t length);
bool FreePlayQueue(int32_t queue);
int32_t GetQueueLength(int32_t queue);
int32_t PlaySound(const QXALPlayRequest& params);
void StopSound(int32_t id);
void PauseSound(int32_t id);
void ResumeSound(int32_t id);
bool IsPlaying(int32_t id);
// The instance's gain, reached over the milliseconds.
void SetGain(int32_t id, float gain, int32_t milliseconds);
}  // namespace AudioInterface

// ---- Debug read-outs for the overlay's audio view; each does nothing or answers empty while audio is not
// initialised.
namespace AudioInterface {
// While debugging is on the engine keeps the last block of the main mix (its mix statistics).
void SetDebugEnabled(bool on);
struct MixStats {
  const float* samples = nullptr;  // interleaved, frames x channels
  int32_t frames = 0;
  int32_t channels = 0;
};
// The last block of the main mix (empty while debugging is off); valid until ResetMixStats.
MixStats GetMixStats();
void ResetMixStats();
struct VoiceInfo {
  int32_t source = 0;
  int32_t buffer = -1;
  std::string buffer_name;  // "none" without a buffer
  int32_t sync_source = -1;
  int32_t queued = 0;
  int32_t gain = 0;  // x 65,535
  int32_t position = 0;
  float fraction = 0;
  int32_t state = 0;  // 0 initial, 1 starting, 2 playing, 3 paused, 4 stopping, 5 stopped
};
// One record per voice source of the output context.
std::vector<VoiceInfo> GetVoiceInfo();
}  // namespace AudioInterface

// ---- Archive writing of sounds and audio groups, shared by the archive-writing builtins and ztpack.

// One sound record. kind follows the sound kinds (0, 1, 100 streamed; 101 plain, 102 compressed, 103
// decoded on load); index_in_group is -1 for streamed sounds.
struct SoundRecordFields {
  std::string name;
  int32_t kind = 101;
  std::string file_path;  // the export directory joined with the name and ".ogg"
  int32_t effects = 0;
  float volume = 1.0f;
  float pan = 0.0f;
  int32_t group = 0;
  int32_t index_in_group = -1;
  float length = -1.0f;
};
struct AudioGroupRecordFields {
  std::string name;
  std::string file_path;  // the export directory joined with the name and ".dat"
};

// The "SOND" and "AGRP" chunks: an offset table, then one record per element.
void WriteSoundChunk(WAD& wad, const std::vector<SoundRecordFields>& sounds);
void WriteAudioGroupChunk(WAD& wad, const std::vector<AudioGroupRecordFields>& groups);
// The same a record at a time: the chunk with its offset table (the slots' positions), then per record its
// slot filled and its fields; a sound record's first eight fields, then its index and length.
std::vector<int64_t> BeginSoundChunk(WAD& wad, int64_t count);
void WriteSoundRecordHead(WAD& wad, const SoundRecordFields& sound);
void WriteSoundRecordTail(WAD& wad, const SoundRecordFields& sound);
std::vector<int64_t> BeginAudioGroupChunk(WAD& wad, int64_t count);
void WriteAudioGroupRecord(WAD& wad, const AudioGroupRecordFields& group);
// An "AUDO" chunk of the given entries, in order (an entry may be empty).
void WriteAudioDataChunk(WAD& wad, const std::vector<std::vector<uint8_t>>& entries);
// An audio-group file: "FORM", one "AUDO" chunk of the entries and an empty string table. False with the
// reason in error when the file cannot be written.
bool WriteAudioGroupFile(const std::string& path, const std::vector<std::vector<uint8_t>>& entries,
                         std::string* error);
// The path the writers record: the directory and the file name joined with "/" (none after an empty
// directory or one that ends in a separator); a name with a leading separator stands alone.
std::string JoinRecordPath(std::string_view directory, std::string_view name);

}  // namespace zt
