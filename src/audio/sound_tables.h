// The engine's sound assets and audio groups. They outlive engine starts: the host registers assets and
// groups while its archives load, before the engine runs.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "audio/gain_ramp.h"

namespace zt {

struct SoundAsset {
  std::string name;
  std::string path;  // streamed assets: the file
  GainRamp gain;
  float pitch = 1.0f;
  double loop_start = 0.0;
  double loop_end = 0.0;
  const uint8_t* data = nullptr;  // u32 byte count, then the file image; owned by the archive or group file
  int32_t index_in_group = 0;
  uint32_t al_buffer = 0;  // 0: none
  bool streamed = false;
  bool compressed = false;
  bool decode_on_load = false;
  bool fourth_flag = false;
  double duration = -1.0;
  float start_position = 0.0f;
  int32_t group = 0;
  std::vector<uint8_t> file_image;  // streamed assets: the file, read on the first play
};

inline constexpr uint32_t kGroupUnloaded = 0;
inline constexpr uint32_t kGroupLoading = 1;
inline constexpr uint32_t kGroupLoaded = 2;
inline constexpr uint32_t kGroupUnloading = 3;

struct SoundGroup {
  std::string name;
  std::string path;
  uint32_t state = kGroupUnloaded;
  void* block = nullptr;  // the group file while the engine holds it
  GainRamp gain;
};

struct SoundTables {
  std::vector<std::unique_ptr<SoundAsset>> assets;  // slot = asset id; null when empty
  std::vector<std::string> names;                   // parallel to assets
  std::vector<std::unique_ptr<SoundGroup>> groups;  // slot = group id; null after freeing
  std::deque<int32_t> loaded_groups;
  std::deque<void*> freed_blocks;
  int32_t last_sound_id = 400000;
};

}  // namespace zt
