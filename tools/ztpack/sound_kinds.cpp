// The "sounds" and "audio_groups" sections of a project and how they are written.
#include "ztpack/sound_kinds.h"

#include <cstring>
#include <string>
#include <fstream>
#include <iterator>

#include "archive/wad_writer.h"
#include "platform/os_files.h"
#include "ztpack/json_fields.h"
#include "ztpack/project_assets.h"

namespace zt {
namespace fs = std::filesystem;

namespace {

// Reads a project's sounds and audio groups into a PackedAudio, then writes that out as archive
// chunks, group files and streamed copies. LoadAudio comes first: it numbers the groups, probes
// each sound file for its format and length, and files the bytes either under a group or among the
// streamed files. WriteAudio relies on that numbering, since a group's position in the list and
// its key in the group data must agree. Bad input ends LoadAudio through the JSON object at fault,
// while WriteAudio throws a ProjectError for a path or file it cannot use.
constexpr FieldSpec kSoundSpecs[] = {
    {"name", FieldType::Name, std::nullopt, "the sound's resource name"},
    {"file", FieldType::String, std::nullopt,
     "a WAV (PCM) or Ogg Vorbis file, named relative to the project's folder; the kind is taken from the "
     "file's signature and its length is measured"},
    {"group", FieldType::String, "audiogroup_default",
     "the audio group the sound's data travels with: a group of \"audio_groups\", or \"audiogroup_default\" "
     "(group 0, stored in the archive)"},
    {"streamed", FieldType::Bool, "false",
     "play from the file while it plays: the file is copied into the game's bundle folder at the record's "
     "path: the archive's own folder when it is named \"assets\", else the \"assets\" folder beside the "
     "archive"},
    {"decode_on_load", FieldType::Bool, "false", "an Ogg Vorbis sound is decoded whole when its group loads"},
    {"volume", FieldType::Number, "1", "the sound's own gain"},
    {"pan", FieldType::Number, "0", "recorded with the sound"},
    {"export_dir", FieldType::String, "", "the folder part of the sound's recorded path (`<export_dir>/<name>.ogg`)"},
};
// LoadAudio does not consult this table: it names the same keys and defaults itself, so a changed
// default, such as the volume of 1, has to be changed in both places.
constexpr FieldTable kSoundTable = {
    "sounds", "Sounds: each becomes a sound resource; the data of group 0's sounds goes into the archive.",
    kSoundSpecs};

// The default group needs no entry: LoadAudio puts it into the list itself, and a project that
// declares it is refused for a name already taken.
constexpr FieldSpec kAudioGroupSpecs[] = {
    {"name", FieldType::Name, std::nullopt, "the group's resource name; sounds name their group by it"},
    {"export_dir", FieldType::String, "",
     "the folder, beside the archive, of the group file `<export_dir>/<name>.dat` that holds the data of the "
     "group's sounds"},
};
constexpr FieldTable kAudioGroupTable = {
    "audio_groups",
    "Audio groups: loaded and unloaded by the game with `audio_group_load`. A group named "
    "\"audiogroup_default\" (group 0) is always written first; it may not be declared.",
    kAudioGroupSpecs};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Copies with memcpy because a field may lie at an address not aligned for a uint32_t. There is no
// range check, so the caller must have made sure that four bytes exist from at on. The result
// takes the host's byte order, which fits the little-endian fields of WAV and Ogg on a
// little-endian machine.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The two-byte counterpart of Word, with the same precondition on the range.
uint16_t Half(const std::vector<uint8_t>& bytes, size_t at) {
  uint16_t value = 0;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}

// Checks a RIFF/WAVE file the way the runtime plays it (PCM, 1 or 2 channels of 8 or 16 bits, a consistent
// block align, a data chunk) and that every chunk up to the data holds the bytes its size declares, so a cut
// file or a lying size is refused here, naming the chunk and field, rather than failing in the game. The
// length in seconds, or the reason.
std::string ProbeWav(const std::vector<uint8_t>& bytes, double* seconds) {
  bool has_format = false;
  uint32_t rate = 0;
  uint16_t block_align = 0;
  // Byte 12 is the first after the RIFF tag, the size and the WAVE tag, which ProbeSoundFile has
  // matched. The loop has no condition of its own: it ends at the data chunk, at a fault or at the
  // end of the file.
  for (size_t at = 12;;) {
    if (at >= bytes.size()) {
      return has_format ? "a WAV file without a 'data' chunk" : "a WAV file without a 'fmt ' chunk";
    }
    // at is below the file size here, so the unsigned subtraction cannot wrap.
    if (bytes.size() - at < 8) return "a WAV file cut inside a chunk header at byte " + std::to_string(at);
    const std::string id(reinterpret_cast<const char*>(bytes.data() + at), 4);
    const uint32_t size = Word(bytes, at + 4);
    // What is left behind the eight header bytes. Once the declared size is known to fit in it,
    // reads within the chunk's body stay inside the buffer.
    const uint64_t present = bytes.size() - (at + 8);
    if (size > present) {
      return "its '" + id + "' chunk size says " + std::to_string(size) + " bytes, but only " +
             std::to_string(present) + " follow (a cut file or a wrong size)";
    }
    if (id == "fmt ") {
      // A longer chunk passes and its extra bytes are skipped. The reads below end at byte 24 of
      // the chunk, which is the header's 8 plus these 16.
      if (size < 16) return "its 'fmt ' chunk is " + std::to_string(size) + " bytes, shorter than the 16 it needs";
      const uint16_t format = Half(bytes, at + 8);
      const uint16_t channels = Half(bytes, at + 10);
      rate = Word(bytes, at + 12);
      block_align = Half(bytes, at + 20);
      const uint16_t bits = Half(bytes, at + 22);
      if (format != 1) return "its 'fmt ' format tag is " + std::to_string(format) + ", not 1 (PCM)";
      if (channels != 1 && channels != 2) return "its 'fmt ' channel count is " + std::to_string(channels) + ", not 1 or 2";
      if (bits != 8 && bits != 16) return "its 'fmt ' bits per sample are " + std::to_string(bits) + ", not 8 or 16";
      if (rate == 0) return "its 'fmt ' sample rate is 0";
      // 16-bit stereo must give 2 * 16 / 8 = 4, and 8-bit mono 1. Channels and bits are already
      // checked, so an accepted block align is at least 1 and can serve as a divisor later.
      if (block_align != channels * bits / 8) {
        return "its 'fmt ' block align is " + std::to_string(block_align) + ", not " + std::to_string(channels * bits / 8) +
               " (channels x bits / 8)";
      }
      has_format = true;
    } else if (id == "data") {
      // Without a format the rate and the block align are still 0, and the length below divides by
      // both. Its integer division counts whole sample frames and drops a partial one: 176400
      // bytes at a block align of 4 are 44100 frames, which last 1 second at 44100 Hz.
      if (!has_format) return "its 'data' chunk comes before any 'fmt ' chunk";
      *seconds = static_cast<double>(size / block_align) / rate;
      return "";
    }
    // Chunks are padded to an even length and the pad byte is not counted in the size, so a chunk
    // of 5 bytes moves the offset by 8 + 5 + 1 = 14. If the last pad byte is absent, the offset
    // passes the end of the file, which the >= test at the top catches.
    at += 8 + uint64_t{size} + (size & 1);
  }
}

// Gives the whole file as bytes or fails on the "file" field of where. The name is checked before
// it is joined to the folder, so a refused name is not opened; this relies on Fail not returning.
std::vector<uint8_t> ReadFile(JsonObject& where, const fs::path& folder, const std::string& name) {
  if (std::string reason = CheckProjectFileName(name); !reason.empty()) where.Fail("file", reason);
  const fs::path full = folder / fs::path(name).lexically_normal();
  const platform::WholeFile file = platform::ReadWholeFile(full);
  if (file.failure != platform::ReadFailure::None) {
    where.Fail("file", Quoted(name) + ": cannot read " + full.string() + ": " + file.reason);
  }
  return std::vector<uint8_t>(file.data.get(), file.data.get() + file.size);
}

}  // namespace

const FieldTable& SoundFields() { return kSoundTable; }
const FieldTable& AudioGroupFields() { return kAudioGroupTable; }

// Picks the format by the leading signature, not by the file's name. On failure seconds stays -1
// although ogg may already be true, so callers must look at reason first. A successful Ogg probe
// leaves reason untouched, so it has to be passed in empty.
SoundFileInfo ProbeSoundFile(const std::vector<uint8_t>& bytes, std::string* reason) {
  SoundFileInfo info;
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
    *reason = ProbeWav(bytes, &info.seconds);
    return info;
  }
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) {
    info.ogg = true;
    // The identification header of the first page gives the rate; the last page's granule the length.
    const uint8_t kVorbis[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    // The identification header is found by its type byte 1 and the word vorbis, 7 bytes in all.
    // The version (4 bytes) and the channel count (1 byte) follow, which puts the rate at offset
    // 12 and its last byte at 15, hence the 16 bytes asked for below.
    const auto id = std::search(bytes.begin(), bytes.end(), std::begin(kVorbis), std::end(kVorbis));
    if (id == bytes.end() || bytes.end() - id < 16) {
      *reason = "an Ogg file without a Vorbis stream";
      return info;
    }
    const uint32_t rate = Word(bytes, static_cast<size_t>(id - bytes.begin()) + 12);
    int64_t granule = -1;
    // Tests each offset for a page signature instead of following page sizes. The 14 bytes are
    // needed because the granule position fills bytes 6 to 13 of a page header. A page on which no
    // packet ends carries -1, so negative values are passed over and the last usable one stays.
    for (size_t at = 0; at + 14 <= bytes.size(); ++at) {
      if (std::memcmp(bytes.data() + at, "OggS", 4) != 0) continue;
      int64_t value = 0;
      std::memcpy(&value, bytes.data() + at + 6, 8);
      if (value >= 0) granule = value;
    }
    if (rate == 0 || granule < 0) {
      *reason = "an Ogg Vorbis file whose length cannot be read";
      return info;
    }
    // The granule position counts samples per channel: 96000 at a rate of 48000 gives 2 seconds.
    info.seconds = static_cast<double>(granule) / rate;
    return info;
  }
  *reason = "neither a WAV nor an Ogg Vorbis file";
  return info;
}

PackedAudio LoadAudio(JsonObject& root, const fs::path& folder, const AudioNameClaim& claim) {
  PackedAudio out;
  out.groups.push_back({std::string(kDefaultAudioGroup), JoinRecordPath("", std::string(kDefaultAudioGroup) + ".dat")});
  std::map<std::string, int32_t, std::less<>> group_ids = {{std::string(kDefaultAudioGroup), 0}};
  // Groups are read before sounds, whichever the project lists first, because a sound's group name
  // is looked up in group_ids.
  if (auto groups = root.OptionalArray("audio_groups")) {
    for (size_t i = 0; i < groups->size(); ++i) {
      JsonObject entry = groups->ObjectAt(i);
      const std::string name = entry.String("name");
      if (name.empty()) entry.Fail("name", "a name may not be empty");
      if (group_ids.contains(name)) entry.Fail("name", Quoted(name) + " is already the name of an audio group");
      claim(name, "audio group " + Quoted(name), entry, "name");
      const std::string dir = entry.OptionalString("export_dir").value_or("");
      entry.RejectUnread();
      // The id is the list's size before the push, so it equals the group's index: the first
      // declared group gets 1, behind the default group. Swapping this line with the next would
      // shift the ids by one.
      group_ids.emplace(name, static_cast<int32_t>(out.groups.size()));
      out.groups.push_back({name, JoinRecordPath(dir, name + ".dat")});
    }
  }
  if (auto sounds = root.OptionalArray("sounds")) {
    for (size_t i = 0; i < sounds->size(); ++i) {
      JsonObject entry = sounds->ObjectAt(i);
      SoundRecordFields sound;
      sound.name = entry.String("name");
      if (sound.name.empty()) entry.Fail("name", "a name may not be empty");
      claim(sound.name, "sound " + Quoted(sound.name), entry, "name");
      const std::string file = entry.String("file");
      std::vector<uint8_t> bytes = ReadFile(entry, folder, file);
      std::string reason;
      const SoundFileInfo info = ProbeSoundFile(bytes, &reason);
      if (!reason.empty()) entry.Fail("file", Quoted(file) + ": " + reason);
      const std::string group = entry.OptionalString("group").value_or(std::string(kDefaultAudioGroup));
      const auto found = group_ids.find(group);
      // found is dereferenced further down, which is valid because Fail does not return.
      if (found == group_ids.end()) entry.Fail("group", "no audio group is named " + Quoted(group));
      const bool streamed = entry.Bool("streamed", false);
      const bool decode_on_load = entry.Bool("decode_on_load", false);
      sound.volume = entry.Float("volume", 1.0f);
      sound.pan = entry.Float("pan", 0.0f);
      // The recorded path ends in .ogg for a WAV file too; the format is told by kind instead.
      sound.file_path = JoinRecordPath(entry.OptionalString("export_dir").value_or(""), sound.name + ".ogg");
      entry.RejectUnread();
      sound.group = found->second;
      sound.length = static_cast<float>(info.seconds);
      // A streamed sound keeps its group number but adds nothing to the group's data, hence the
      // index -1. decode_on_load has no effect on it.
      if (streamed) {
        sound.kind = 100;
        sound.index_in_group = -1;
        out.streamed_files.emplace_back(sound.file_path, std::move(bytes));
      } else {
        // 101 is a WAV, 102 an Ogg Vorbis sound and 103 one that is decoded when its group loads.
        // For a WAV decode_on_load changes nothing.
        sound.kind = info.ogg ? (decode_on_load ? 103 : 102) : 101;
        auto& list = out.group_data[sound.group];
        // Taken before the push, so a group's first stored sound gets 0 and the next 1. WriteAudio
        // hands the list on in this order, which keeps the index valid.
        sound.index_in_group = static_cast<int32_t>(list.size());
        list.push_back(std::move(bytes));
      }
      out.sounds.push_back(std::move(sound));
    }
  }
  return out;
}

void WriteAudio(WAD& wad, const PackedAudio& audio, const std::string& archive_path) {
  // The default group alone does not count, so a project with neither sounds nor declared groups
  // gets none of the chunks. One that declares a group but no sounds still gets all three.
  if (audio.sounds.empty() && audio.groups.size() <= 1) return;
  WriteSoundChunk(wad, audio.sounds);
  WriteAudioGroupChunk(wad, audio.groups);
  // Gives a copy of a group's list, or an empty list for a group without stored sounds, so that
  // such a group still gets its file below.
  const auto data = [&audio](int32_t group) {
    const auto found = audio.group_data.find(group);
    return found == audio.group_data.end() ? std::vector<std::vector<uint8_t>>{} : found->second;
  };
  WriteAudioDataChunk(wad, data(0));
  // Starts at 1 because group 0 has just gone into the archive.
  for (size_t g = 1; g < audio.groups.size(); ++g) {
    std::string record = audio.groups[g].file_path;
    // Backslashes are not separators on every platform. The change is made on a copy, so the path
    // recorded in the chunk keeps its form.
    for (char& c : record) c = c == '\\' ? '/' : c;
    const std::optional<fs::path> path = AudioGroupWadPath(archive_path, record);
    if (!path) throw ProjectError("audio group " + Quoted(audio.groups[g].name) + ": its file leaves the archive's folder");
    std::string error;
    if (!WriteAudioGroupFile(path->string(), data(static_cast<int32_t>(g)), &error))
      throw ProjectError(path->string() + ": " + error);
  }
  for (const auto& [record, bytes] : audio.streamed_files) {
    std::string relative = record;
    for (char& c : relative) c = c == '\\' ? '/' : c;
    // Into the bundle the game will play with. An archive in a folder named "assets" is the usual layout (the
    // game's folder holds it, and is the working directory when the game runs without --wd): that folder is
    // the bundle. Any other archive's bundle is the "assets" folder beside it (its folder the working one).
    const fs::path archive_folder = fs::path(archive_path).parent_path();
    // Both out/assets/game.wad and out/game.wad give out/assets, and a bare game.wad gives assets.
    const fs::path folder = archive_folder.filename() == "assets" ? archive_folder : archive_folder / "assets";
    // The helper expects the path of a file and works from its folder, so a file name is appended
    // to the bundle folder; no file called x is created.
    const std::optional<fs::path> path = AudioGroupWadPath((folder / "x").string(), relative);
    if (!path) throw ProjectError(Quoted(record) + ": a streamed sound's path leaves the bundle folder");
    std::error_code ec;
    // An error here is not reported by itself: the stream below then fails to open, and the test
    // after the write throws.
    fs::create_directories(path->parent_path(), ec);
    std::ofstream out(*path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw ProjectError(path->string() + ": cannot write the streamed sound");
  }
}

}  // namespace zt
