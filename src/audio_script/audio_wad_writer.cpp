// Writing sounds and audio groups into archives: the "SOND" and "AGRP" records, "AUDO" chunks and the
// audio-group files that hold the data of every group but group 0.
#include <filesystem>

#include "archive/wad_writer.h"
#include "sandbox/filesystem.h"
#include "audio_script/audio_script.h"

namespace zt {

// Lays out sound and audio-group data through a WAD writer. The chunk writers share one order:
// begin the chunk, write a table of offset slots, then for each item fill its slot just before
// writing its bytes, so that the slot points at the item's start. Item i goes with slot i, so
// vector order becomes the index in the archive. WriteAudioGroupFile puts a lone AUDO chunk in a
// file of its own.
std::string JoinRecordPath(std::string_view directory, std::string_view name) {
  return platform::JoinPath(directory, name);
}

std::vector<int64_t> BeginSoundChunk(WAD& wad, int64_t count) {
  wad.BeginChunk("SOND", 1, WAD::kDefaultAlignment);
  return wad.WriteOffsetTable(count);
}

// Writes the first 32 of a record's 40 bytes. CAudioZT::Load reads by fixed offsets, such as
// volume at 20 and group at 28, so the field order and the zero at 8 must stay.
void WriteSoundRecordHead(WAD& wad, const SoundRecordFields& sound) {
  wad.WriteStringRef(sound.name);
  wad.WriteInt32(sound.kind);
  wad.WriteInt32(0);
  wad.WriteStringRef(sound.file_path);
  wad.WriteInt32(sound.effects);
  wad.WriteFloat(sound.volume);
  wad.WriteFloat(sound.pan);
  wad.WriteInt32(sound.group);
}

// Must follow the head directly: the loader reads the index at offset 32 and the length at 36.
void WriteSoundRecordTail(WAD& wad, const SoundRecordFields& sound) {
  wad.WriteInt32(sound.index_in_group);
  wad.WriteFloat(sound.length);
}

void WriteSoundChunk(WAD& wad, const std::vector<SoundRecordFields>& sounds) {
  const std::vector<int64_t> slots = BeginSoundChunk(wad, static_cast<int64_t>(sounds.size()));
  for (size_t i = 0; i < sounds.size(); ++i) {
    wad.FillOffsetSlot(slots[i]);
    WriteSoundRecordHead(wad, sounds[i]);
    WriteSoundRecordTail(wad, sounds[i]);
  }
}

std::vector<int64_t> BeginAudioGroupChunk(WAD& wad, int64_t count) {
  wad.BeginChunk("AGRP", 1, WAD::kDefaultAlignment);
  return wad.WriteOffsetTable(count);
}

void WriteAudioGroupRecord(WAD& wad, const AudioGroupRecordFields& group) {
  wad.WriteStringRef(group.name);
  wad.WriteStringRef(group.file_path);
}

void WriteAudioGroupChunk(WAD& wad, const std::vector<AudioGroupRecordFields>& groups) {
  const std::vector<int64_t> slots = BeginAudioGroupChunk(wad, static_cast<int64_t>(groups.size()));
  for (size_t i = 0; i < groups.size(); ++i) {
    wad.FillOffsetSlot(slots[i]);
    WriteAudioGroupRecord(wad, groups[i]);
  }
}

void WriteAudioDataChunk(WAD& wad, const std::vector<std::vector<uint8_t>>& entries) {
  wad.BeginChunk("AUDO", 4, 4);
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    wad.FillOffsetSlot(slots[i]);
    // An empty entry still gets its slot and a length of 0, so entry numbers stay in step with
    // index_in_group.
    wad.WriteInt32(static_cast<int32_t>(entries[i].size()));
    if (!entries[i].empty()) wad.WriteBytes(entries[i].data(), entries[i].size());  // an empty one has no data
  }
}

bool WriteAudioGroupFile(const std::string& path, const std::vector<std::vector<uint8_t>>& entries,
                         std::string* error) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent and needs no folder.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  WAD wad(path, false);
  WriteAudioDataChunk(wad, entries);
  const bool written = wad.Finish();
  if (!written && error) *error = wad.error();
  return written;
}

}  // namespace zt
