// The project's sounds and audio groups: read from the "sounds" and "audio_groups" sections, written as the
// "SOND", "AGRP" and "AUDO" chunks and one audio-group file per group beside the archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "audio_script/audio_script.h"
#include "ztpack/resource_kinds.h"

namespace zt {

class WAD;

struct PackedAudio {
  std::vector<SoundRecordFields> sounds;
  std::vector<AudioGroupRecordFields> groups;
  // Per group, the bytes of its non-streamed sounds in index order.
  std::map<int32_t, std::vector<std::vector<uint8_t>>> group_data;
  // Streamed sounds' files: their bytes and their record path, for the bundle beside the archive.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> streamed_files;
  bool empty() const { return sounds.empty() && groups.size() <= 1; }
};

// The group every sound lands in when it names none; always group 0, whose data lies in the archive.
inline constexpr std::string_view kDefaultAudioGroup = "audiogroup_default";

using AudioNameClaim =
    std::function<void(const std::string& name, std::string what, JsonObject& where, std::string_view key)>;

const FieldTable& SoundFields();
const FieldTable& AudioGroupFields();

// Reads both sections (absent sections: none); fails through the JSON object that holds a bad field.
PackedAudio LoadAudio(JsonObject& root, const std::filesystem::path& folder, const AudioNameClaim& claim);
// The chunks into the archive, then the group files and streamed files beside it; throws a ProjectError
// when one of them cannot be written.
void WriteAudio(WAD& wad, const PackedAudio& audio, const std::string& archive_path);

// What ztpack reads of a sound file: its kind by signature, and its length in seconds.
struct SoundFileInfo {
  bool ogg = false;
  double seconds = -1.0;
};
// Empty reason on success.
SoundFileInfo ProbeSoundFile(const std::vector<uint8_t>& bytes, std::string* reason);

}  // namespace zt
