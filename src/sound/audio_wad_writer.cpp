// Writing sounds and audio groups into archives: the "SOND" and "AGRP" records, "AUDO" chunks and the
// audio-group files that hold the data of every group but group 0.
#include <filesystem>

#include "archive/wad_writer.h"
#include "sound/sound.h"

namespace zt {

// Serialises lists of records into chunks of one layout: an offset table with a slot per entry
// comes first, then each slot is filled just before its record goes out. WriteAudioGroupFile puts
// WriteAudioDataChunk's output in a file of its own and finishes it, while the chunk writers
// append to the caller's WAD and leave finishing to the caller. JoinRecordPath is pure string work
// and never looks at the disk.
std::string JoinRecordPath(std::string_view directory, std::string_view name) {
  // A leading slash of either kind or a colon as second character makes the name absolute, so
  // D:a.ogg comes back unchanged and the directory is dropped.
  const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' ||
                                          (name.size() >= 2 && name[1] == ':'));
  if (directory.empty() || absolute) return std::string(name);
  const char last = directory.back();
  // A bare drive gets no separator, since that would turn a path relative to the drive into one
  // from its root: C: and a.ogg give C:a.ogg.
  const bool bare_drive = directory.size() == 2 && directory[1] == ':';
  if (last == '/' || last == '\\' || bare_drive) return std::string(directory) + std::string(name);
  return std::string(directory) + "\\" + std::string(name);
}

void WriteSoundChunk(WAD& wad, const std::vector<SoundRecordFields>& sounds) {
  wad.BeginChunk("SOND", 1, WAD::kDefaultAlignment);
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(sounds.size()));
  for (size_t i = 0; i < sounds.size(); ++i) {
    const SoundRecordFields& sound = sounds[i];
    wad.FillOffsetSlot(slots[i]);
    wad.WriteStringRef(sound.name);
    wad.WriteInt32(sound.kind);
    wad.WriteInt32(0);
    wad.WriteStringRef(sound.file_path);
    wad.WriteInt32(sound.effects);
    wad.WriteFloat(sound.volume);
    wad.WriteFloat(sound.pan);
    wad.WriteInt32(sound.group);
    wad.WriteInt32(sound.index_in_group);
    wad.WriteFloat(sound.length);
  }
}

void WriteAudioGroupChunk(WAD& wad, const std::vector<AudioGroupRecordFields>& groups) {
  wad.BeginChunk("AGRP", 1, WAD::kDefaultAlignment);
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(groups.size()));
  for (size_t i = 0; i < groups.size(); ++i) {
    wad.FillOffsetSlot(slots[i]);
    wad.WriteStringRef(groups[i].name);
    wad.WriteStringRef(groups[i].file_path);
  }
}

void WriteAudioDataChunk(WAD& wad, const std::vector<std::vector<uint8_t>>& entries) {
  wad.BeginChunk("AUDO", 4, 4);
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    wad.FillOffsetSlot(slots[i]);
    // The length prefix is a signed 32-bit count, so an entry must stay below 2 GiB. An empty
    // entry still gets its slot and a length of 0, which keeps later indices in step.
    wad.WriteInt32(static_cast<int32_t>(entries[i].size()));
    wad.WriteBytes(entries[i].data(), entries[i].size());
  }
}

bool WriteAudioGroupFile(const std::string& path, const std::vector<std::vector<uint8_t>>& entries,
                         std::string* error) {
  // With ec, create_directories reports a filesystem failure without throwing. The code is not
  // read; the result comes from Finish alone.
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  WAD wad(path, false);
  WriteAudioDataChunk(wad, entries);
  const bool written = wad.Finish();
  if (!written && error) *error = wad.error();
  return written;
}

}  // namespace zt
