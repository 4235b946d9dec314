// The audio interface's state: the bridge's globals, the pending group files, the hook registrations and
// the resource prototypes. Main thread only.
#pragma once

#include <cstdint>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/runtime.h"
#include "hooks/hook_lists.h"
#include "hooks/platform_events.h"
#include "audio_script/qxal_api.h"

namespace zt {

class QXObjectBase;
class WADFile;
class AudioBusStruct;

inline constexpr int32_t kAudioNotInitialised = 0;
inline constexpr int32_t kAudioInitialised = 1;
inline constexpr int32_t kAudioShutDown = 2;

// Asset ids hash with 64-bit FNV-1a over their four little-endian bytes.
struct AssetIdHash {
  size_t operator()(int32_t id) const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 4; ++i) h = (h ^ ((static_cast<uint32_t>(id) >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    return static_cast<size_t>(h);
  }
};

// One group file read for a load, waiting to be handed to the engine.
struct PendingGroupFile {
  std::unique_ptr<PendingGroupFile> next;
  std::string path;
  int32_t state = 0;  // 2: read and ready
  uint8_t* block = nullptr;
  uint32_t size = 0;
  int32_t group = -1;
};
inline constexpr int32_t kGroupFileReady = 2;

struct SoundWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Sound;
  ~SoundWorld() override;

  const QxalApi* api = &EngineQxalApi();
  int32_t state = kAudioNotInitialised;
  bool no_audio = false;
  bool throw_on_error = false;
  int32_t builtin_depth = 0;  // inside an audio builtin, the policy may raise
  std::unordered_set<int32_t, AssetIdHash> streamed_sounds;
  // Play queues whose finished regions unpin their buffers but post no script event (a video's sound).
  std::set<int32_t> silent_queues;
  std::unique_ptr<PendingGroupFile> pending_files;  // newest first
  QXObjectBase* sound_prototype = nullptr;
  QXObjectBase* group_prototype = nullptr;
  // Per archive, the entries of its AUDO chunk (null for an empty slot), for its sounds of group 0.
  std::unordered_map<const WADFile*, std::vector<const uint8_t*>> archive_audio;
  // The folder of the archive that holds each group's record, where its file lies when no file source has it.
  std::unordered_map<int32_t, std::string> group_folders;
  std::unique_ptr<HookNode> shutdown_node;
  std::unique_ptr<EventHandlerNode<WindowPauseEvent>> pause_node;
  std::unique_ptr<EventHandlerNode<WindowResumeEvent>> resume_node;
  // Open capture handles, ascending: the per-step poll walks them.
  std::set<uint32_t> recordings;
  // The main bus (counted) from initialisation until the after-loop release, and every bus made since,
  // counted by engine handle.
  AudioBusStruct* main_bus = nullptr;
  std::unordered_map<uint32_t, AudioBusStruct*> buses;
  QXObjectBase* bus_prototype = nullptr;
  std::array<QXObjectBase*, 12> effect_prototypes{};
  int32_t wad_helper_tag = 0;
  int64_t effect_structs = 0;  // effect structs alive, bands included  // the writers' attachment tag of the archive-writing builtins, taken once
};

SoundWorld& GetSoundWorld();

// Marks a builtin call for its whole body: only there may the result policy raise a script error.
class AudioBuiltinScope {
 public:
  AudioBuiltinScope() { ++GetSoundWorld().builtin_depth; }
  ~AudioBuiltinScope() { --GetSoundWorld().builtin_depth; }
  AudioBuiltinScope(const AudioBuiltinScope&) = delete;
  AudioBuiltinScope& operator=(const AudioBuiltinScope&) = delete;
};

}  // namespace zt
