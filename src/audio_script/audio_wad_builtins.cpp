// wad_write_sounds, wad_write_audio_groups and wad_write_waveforms: a build script's sound and audio-group
// descriptions written through the same record writers ztpack uses. The three calls on one writer share an
// AudioWadHelper attached to it: the sounds queue their cached audio files by group, the groups record
// their files, and the waveforms call writes group 0's data into the archive and every other group's into
// its own file beside it.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "platform/os_files.h"
#include "script/binding.h"
#include "sandbox/filesystem.h"
#include "audio_script/audio_script.h"
#include "audio_script/sound_resources.h"
#include "audio_script/sound_world.h"

namespace zt {
namespace {

// Collects a build script's sound and group descriptions over three calls on one writer and then
// writes the audio data they refer to. wad_write_sounds writes the sound records and queues each
// non-streamed sound's cache file under its group, while wad_write_audio_groups writes the group
// records and remembers their file paths. wad_write_waveforms loads the queued files and needs
// both earlier results, so it has to come last. A sound's recorded index is its place in its
// group's queue, so queue order and written order must stay the same.
struct AudioCacheEntry {
  std::string cache_name;
  bool compressed = false;
  std::vector<uint8_t> data;

  // The whole cached file; a missing one is logged and leaves the data empty.
  void LoadFile() {
    const platform::WholeFile file = platform::ReadWholeFile(cache_name);
    if (file.failure != platform::ReadFailure::None) {
      log::GetDefaultLogger()->Log(log::Level::Error, "Failed to load audio file: {}\n", cache_name);
      return;
    }
    // Replaces earlier contents, so loading an entry twice does not double its data.
    data.assign(file.data.get(), file.data.get() + file.size);
  }
};

// The state that outlives a single builtin call. The writer holds it as an attachment, so each
// writer has its own queue and file list.
struct AudioWadHelper {
  std::map<int32_t, std::vector<AudioCacheEntry>> group_sounds;  // ascending group index
  std::vector<std::string> group_files;                          // one per group record, in record order
};

int32_t HelperTag() {
  int32_t& tag = GetSoundWorld().wad_helper_tag;
  // Zero means no tag has been taken yet. The first call takes one and keeps it in the sound
  // world, so later calls look up the same attachment.
  if (tag == 0) tag = NextWadHelperTag();
  return tag;
}

AudioWadHelper& GetOrCreateAudioHelper(WAD& writer) {
  const int32_t tag = HelperTag();
  if (void* found = writer.GetAttached(tag)) return *static_cast<AudioWadHelper*>(found);
  // The writer stores the helper as a plain void pointer, so the slot carries its own deleter that
  // restores the type. Ownership passes to the writer with the move, which is why the pointer is
  // fetched again below.
  WadAttachment slot{new AudioWadHelper, [](void* helper) { delete static_cast<AudioWadHelper*>(helper); }, tag};
  writer.Attach(std::move(slot));
  return *static_cast<AudioWadHelper*>(writer.GetAttached(tag));
}

// Own properties only: an inherited or absent one is unset and fails its conversion.
ztval Own(QXObjectBase* object, const char* key) { return object->GetOwnValue(InternName(key)); }
bool OwnBool(QXObjectBase* object, const char* key) { return RequireBool(Own(object, key)); }
std::string OwnString(QXObjectBase* object, const char* key) {
  return std::string(RequireString(Own(object, key))->view());
}

// A missing element becomes undefined, which then fails the object conversion like any other value
// that is not an object.
QXObjectBase* ElementObject(QXArray* array, uint64_t i) {
  return RequireObject(array->TryGetElement(i).value_or(kUndefinedValue));
}

// Writes one record in two halves, because the index in the group is known only once the sound has
// been queued.
void WriteSound(WAD& writer, AudioWadHelper& helper, const std::string& name, QXObjectBase* data) {
  SoundRecordFields sound;
  sound.name = name;
  const bool streamed = OwnBool(data, "streamed");
  const bool new_audio = OwnBool(data, "newAudio");
  if (streamed) {
    // Streaming is decided first, so a streamed sound's compression flags have no effect on its
    // kind.
    sound.kind = new_audio ? 100 : 1;
  } else if (new_audio) {
    // unCompressOnLoad wins over compressed: a sound with both set gets 103, one with only
    // compressed gets 102, and one with neither gets 101.
    if (OwnBool(data, "unCompressOnLoad")) {
      sound.kind = 103;
    } else {
      sound.kind = OwnBool(data, "compressed") ? 102 : 101;
    }
  } else {
    sound.kind = 0;
  }
  // An export directory "audio" and a sound named "boom" give "audio/boom.ogg".
  sound.file_path = JoinRecordPath(OwnString(data, "exportDir"), name + ".ogg");
  sound.effects = ValueToInt32(Own(data, "effects"));
  sound.volume = static_cast<float>(ValueToReal(Own(data, "volume")));
  sound.pan = static_cast<float>(ValueToReal(Own(data, "pan")));
  sound.group = ValueToInt32(Own(data, "groupIndex"));
  // The group becomes a map key here and a list index in wad_write_waveforms, where a negative
  // value would turn into a huge one. It is refused before any of the record is written.
  if (sound.group < 0) RaiseErrorFormat("wad_write_sounds: sound '%s' has groupIndex %d", name.c_str(), sound.group);
  WriteSoundRecordHead(writer, sound);

  const bool streamed_again = OwnBool(data, "streamed");
  const bool compressed = OwnBool(data, "compressed");
  if (streamed_again) {
    sound.index_in_group = -1;
  } else {
    AudioCacheEntry entry;
    entry.cache_name = OwnString(data, compressed ? "oggCacheName" : "wavCacheName");
    entry.compressed = compressed;
    std::vector<AudioCacheEntry>& list = helper.group_sounds[sound.group];
    // The size is taken before the entry is added, so a group's first sound gets 0 and its third
    // gets 2. TakeGroupData returns the data in this same order.
    sound.index_in_group = static_cast<int32_t>(list.size());
    list.push_back(std::move(entry));
  }
  sound.length = static_cast<float>(ValueToReal(Own(data, "audioLength")));
  WriteSoundRecordTail(writer, sound);
}

void wad_write_sounds(QXObjectBase* wad, QXArray* sounds) {
  WAD& writer = RequireLentWadWriter(wad, "wad_write_sounds");
  AudioWadHelper& helper = GetOrCreateAudioHelper(writer);
  const std::vector<int64_t> slots = BeginSoundChunk(writer, static_cast<int64_t>(sounds->length()));
  for (uint64_t i = 0; i < sounds->length(); ++i) {
    QXObjectBase* element = ElementObject(sounds, i);
    // The slot must be filled just before the record's fields are written, so that the offset
    // points at the start of the record.
    writer.FillOffsetSlot(slots[i]);
    const std::string name = OwnString(element, "name");
    QXObjectBase* data = RequireObject(Own(element, "data"));
    WriteSound(writer, helper, name, data);
  }
}

void wad_write_audio_groups(QXObjectBase* wad, QXArray* groups) {
  WAD& writer = RequireLentWadWriter(wad, "wad_write_audio_groups");
  AudioWadHelper& helper = GetOrCreateAudioHelper(writer);
  const std::vector<int64_t> slots = BeginAudioGroupChunk(writer, static_cast<int64_t>(groups->length()));
  for (uint64_t i = 0; i < groups->length(); ++i) {
    QXObjectBase* element = ElementObject(groups, i);
    writer.FillOffsetSlot(slots[i]);
    AudioGroupRecordFields group;
    group.name = OwnString(element, "name");
    QXObjectBase* data = RequireObject(Own(element, "data"));
    group.file_path = JoinRecordPath(OwnString(data, "exportDir"), group.name + ".dat");
    WriteAudioGroupRecord(writer, group);
    // Files are appended in record order, so the position in this list is the group index:
    // groupIndex 2 refers to the third group written.
    helper.group_files.push_back(group.file_path);
  }
}

// A group's cached files, loaded, with its list emptied (the group stays known).
std::vector<std::vector<uint8_t>> TakeGroupData(std::vector<AudioCacheEntry>& list) {
  std::vector<std::vector<uint8_t>> entries;
  entries.reserve(list.size());
  for (AudioCacheEntry& entry : list) {
    entry.LoadFile();
    // A file that failed to load still adds an empty entry. Dropping it would shift the later
    // ones, and a sound recorded with index 2 would find its data at 1.
    entries.push_back(std::move(entry.data));
  }
  list.clear();
  return entries;
}

void wad_write_waveforms(QXObjectBase* wad) {
  WAD& writer = RequireLentWadWriter(wad, "wad_write_waveforms");
  AudioWadHelper& helper = GetOrCreateAudioHelper(writer);
  // Indexing creates group 0 when no sound used it, so the archive gets its data chunk even if
  // that is empty.
  WriteAudioDataChunk(writer, TakeGroupData(helper.group_sounds[0]));
  for (auto& [group, list] : helper.group_sounds) {
    if (group == 0) continue;
    // Only groups with queued sounds are checked. With three group records, indexes 1 and 2 pass
    // and 3 raises an error, as does any nonzero group when wad_write_audio_groups has not run.
    if (static_cast<size_t>(group) >= helper.group_files.size()) {
      RaiseErrorFormat("wad_write_waveforms: no audio group record for groupIndex %d", group);
    }
    std::string record = helper.group_files[static_cast<size_t>(group)];
    // Works on a copy, so the path already written into the group's record keeps its backslashes.
    for (char& c : record) c = c == '\\' ? '/' : c;
    // The group's file lies in the archive's folder or below it; script data never aims a write elsewhere.
    const std::optional<std::filesystem::path> path = AudioGroupWadPath(writer.path(), record);
    if (!path) RaiseErrorFormat("wad_write_waveforms: audio group file '%s' leaves the archive's folder", record.c_str());
    std::string error;
    // Groups are written in ascending order and an error ends the call, so files of lower groups
    // may already be on disk when a later one fails.
    if (!WriteAudioGroupFile(path->string(), TakeGroupData(list), &error)) {
      RaiseErrorFormat("wad_write_waveforms: cannot write audio group file '%s': %s", path->string().c_str(),
                       error.c_str());
    }
  }
}

constexpr Builtin kWadWriteAudioRows[] = {
    Bind<wad_write_sounds, "wad_write_sounds", "wad", "sounds">(),
    Bind<wad_write_audio_groups, "wad_write_audio_groups", "wad", "audiogroups">(),
    Bind<wad_write_waveforms, "wad_write_waveforms", "wad">(),
};

}  // namespace

extern const BuiltinFamily kWadWriteAudioFamily = {"RegisterWadWriteAudioBuiltins", FunctionLanguage::Script, nullptr,
                                                   kWadWriteAudioRows, RegisterSoundChunks};

}  // namespace zt
