// Sound and audio-group resources: their classes and handle tables, the "SOND" and "AGRP" record readers,
// the archive's "AUDO" handler, and the registration step that teaches the loader all three and installs
// the bridge's hooks.
#include "audio_script/sound_resources.h"

#include <cstring>
#include <filesystem>

#include "archive/registries.h"
#include "archive/wad_loader.h"
#include "core/log.h"
#include "script/binding.h"
#include "sandbox/file_sources.h"
#include "hooks/hook_lists.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "audio_script/audio_bridge.h"
#include "audio_script/audio_script.h"
#include "audio_script/sound_world.h"

namespace zt {
namespace {

constexpr int32_t kSoundRecordSize = 40;
constexpr int32_t kGroupRecordSize = 8;
constexpr int32_t kStreamedFromFile = 100;

// The descriptor of a record slot that holds no record.
SoundAssetDesc UnusedSound() { return {"unused", nullptr, 102, 1.0f, -1, -1, -1.0f}; }

void RegisterSound(CAudioZT& sound, const SoundAssetDesc& desc) {
  sound.asset_id = AudioInterface::AddSoundAsset(desc);
  sound.registered = true;
}

// Sounds are registered in index order, so that engine asset ids equal resource indexes: slots before this
// one that the loader skipped (offset 0) are registered as "unused" first.
void RegisterSkippedSounds(int32_t up_to) {
  ResourceHandleTable& table = CAudioZT::Table();
  for (int32_t i = 0; i < up_to; ++i) {
    auto* sound = static_cast<CAudioZT*>(table.Get(static_cast<uint32_t>(i)));
    if (!sound || sound->registered) continue;
    sound->SetName("unused");
    RegisterSound(*sound, UnusedSound());
  }
}

void RegisterGroup(CAudioGroupZT& group, const char* path) {
  group.group_id = AudioInterface::CreateGroup(group.name().c_str(), path);
  group.registered = true;
}

void RegisterSkippedGroups(int32_t up_to) {
  ResourceHandleTable& table = CAudioGroupZT::Table();
  for (int32_t i = 0; i < up_to; ++i) {
    auto* group = static_cast<CAudioGroupZT*>(table.Get(static_cast<uint32_t>(i)));
    if (!group || group->registered) continue;
    group->SetName("unused");
    RegisterGroup(*group, "unused.dat");
  }
}

// The AUDO entry a group-0 sound of this archive takes, when the archive's chunk was read.
const uint8_t* ArchiveEntry(const WADFile& wad, int32_t index_in_group) {
  const auto& archives = GetSoundWorld().archive_audio;
  const auto found = archives.find(&wad);
  if (found == archives.end() || index_in_group < 0 || static_cast<size_t>(index_in_group) >= found->second.size())
    return nullptr;
  return found->second[static_cast<size_t>(index_in_group)];
}

// Group 0's entries belong to the sounds of the archive that holds the chunk: entry i to its sound whose
// index within group 0 is i.
void AttachArchiveEntries(const WADFile& wad) {
  const auto& entries = GetSoundWorld().archive_audio[&wad];
  const uint16_t tag = CAudioZT::GetTypeTag();
  for (int32_t k = 0;; ++k) {
    auto* sound = static_cast<CAudioZT*>(wad.GetResource(tag, k));
    if (!sound) break;
    if (!sound->registered || sound->asset_id < 0 || sound->group != 0) continue;
    if (sound->index_in_group < 0 || static_cast<size_t>(sound->index_in_group) >= entries.size()) continue;
    if (const uint8_t* entry = entries[static_cast<size_t>(sound->index_in_group)])
      AudioInterface::SetAssetData(sound->asset_id, entry);
  }
}

bool LoadAudioDataChunk(WADFile& wad, int32_t payload) {
  if (wad.length() == 0 || payload == 0) return true;
  const WadChunk& chunk = wad.chunk();
  const int64_t chunk_end = int64_t{payload} + chunk.size;
  const WadOffsetTable table = wad.ReadOffsetTable(payload);
  wad.CheckInChunk(payload, 4 + 4 * int64_t{table.count()}, "audio entry offsets");
  std::vector<const uint8_t*> entries(static_cast<size_t>(table.count()), nullptr);
  const uint8_t* base = wad.image().bytes().data();
  for (int32_t i = 0; i < table.count(); ++i) {
    const int32_t entry = table[i];
    if (entry == 0) continue;
    wad.CheckInChunk(entry, 4, "audio entry");
    const uint32_t length = wad.Read<uint32_t>(entry);
    if (int64_t{entry} + 4 + length > chunk_end) wad.Refuse("audio entry lies outside its chunk", entry);
    entries[static_cast<size_t>(i)] = base + entry;
  }
  GetSoundWorld().archive_audio[&wad] = std::move(entries);
  AttachArchiveEntries(wad);
  return true;
}

// Once the whole archive was read: an entry of its AUDO chunk that none of its group-0 sounds takes is
// reported as the engine reports data given for a group index without an asset. The entries are dropped
// then, with the archive they point into no longer being read.
void ReportUnclaimedArchiveEntries(WADFile& wad) {
  auto& archives = GetSoundWorld().archive_audio;
  const auto found = archives.find(&wad);
  if (found == archives.end()) return;
  std::vector<bool> claimed(found->second.size(), false);
  const uint16_t tag = CAudioZT::GetTypeTag();
  for (int32_t k = 0;; ++k) {
    const auto* sound = static_cast<const CAudioZT*>(wad.GetResource(tag, k));
    if (!sound) break;
    if (!sound->registered || sound->group != 0 || sound->index_in_group < 0) continue;
    const auto index = static_cast<size_t>(sound->index_in_group);
    if (index < claimed.size()) claimed[index] = true;
  }
  for (size_t i = 0; i < claimed.size(); ++i) {
    if (!claimed[i] && found->second[i] != nullptr) {
      AudioInterface::ReportError("An audio asset from the given audio group with the given index could not be found\n");
    }
  }
  archives.erase(found);
}

bool LoadSoundRecord(WADFile& wad, int32_t record, ZTResource* resource) {
  auto* sound = static_cast<CAudioZT*>(resource);
  RegisterSkippedSounds(sound->index());
  sound->Load(wad, record);
  if (sound->group == 0 && sound->asset_id >= 0) {
    if (const uint8_t* entry = ArchiveEntry(wad, sound->index_in_group))
      AudioInterface::SetAssetData(sound->asset_id, entry);
  }
  return true;
}

bool LoadAudioGroupRecord(WADFile& wad, int32_t record, ZTResource* resource) {
  auto* group = static_cast<CAudioGroupZT*>(resource);
  RegisterSkippedGroups(group->index());
  group->Load(wad, record);
  return true;
}

void SetUpWadWriteAudio() {
  static constexpr ArchiveRegistration kSoundArchive[] = {
      ResourceChunk<CAudioZT>("SOND", LoadSoundRecord),
      ResourceChunk<CAudioGroupZT>("AGRP", LoadAudioGroupRecord),
      ChunkReader("AUDO", LoadAudioDataChunk),
  };
  RegisterArchiveReaders(kSoundArchive);
  RegisterArchiveReadHandler(ReportUnclaimedArchiveEntries);

  SoundWorld& world = GetSoundWorld();
  world.no_audio = false;
  HookList<>& step = GetHookLists().step;
  if (!step.Contains(AudioInterface::Tick)) step.Append(AudioInterface::Tick);
  world.shutdown_node = std::make_unique<HookNode>(GetHookLists().shutdown, 0, [] { AudioInterface::Shutdown(); });
  PlatformEventSignals& events = GetPlatformEvents();
  world.pause_node = std::make_unique<EventHandlerNode<WindowPauseEvent>>(
      events.window_pause, 0, [](WindowPauseEvent&) { AudioInterface::OnWindowPause(); });
  world.resume_node = std::make_unique<EventHandlerNode<WindowResumeEvent>>(
      events.window_resume, 0, [](WindowResumeEvent&) { AudioInterface::OnWindowResume(); });
}

}  // namespace

void StartAudio() {
  GetSoundWorld().no_audio = IsAudioDisabled();
  AudioInterface::Init();
}

// ---- Sounds

CAudioZT::~CAudioZT() {
  if (asset_id >= 0) AudioInterface::FreeSoundAsset(asset_id);
}

QXObjectBase* CAudioZT::MakeScriptWrapper() {
  QXObjectBase* wrapper = ZTResource::MakeScriptWrapper();
  if (QXObjectBase* prototype = GetSoundWorld().sound_prototype) wrapper->SetPrototype(prototype);
  wrapper->set_extensible(false);
  return wrapper;
}

void CAudioZT::Load(WADFile& wad, int32_t record) {
  if (record == 0 || wad.length() == 0) {
    wad.RegisterResource("unused", this);
    RegisterSound(*this, UnusedSound());
    return;
  }
  wad.CheckInChunk(record, kSoundRecordSize, "sound record");
  wad.RegisterResource(wad.ReadStringRef(record).text, this);
  const int32_t kind = wad.Read<int32_t>(record + 4);
  char path[1024] = {};
  if (kind == kStreamedFromFile) {
    const WadString file = wad.ReadStringRef(record + 12);
    if (FileSources().ResolvePath(path, sizeof(path), file.text) != 0) path[0] = '\0';
  }
  group = wad.Read<int32_t>(record + 28);
  index_in_group = wad.Read<int32_t>(record + 32);
  const SoundAssetDesc desc = {name().c_str(), kind == kStreamedFromFile ? path : nullptr,
                               kind,           wad.Read<float>(record + 20),
                               group,          index_in_group,
                               wad.Read<float>(record + 36)};
  RegisterSound(*this, desc);
}

// ---- Audio groups

CAudioGroupZT::~CAudioGroupZT() {
  if (group_id < 0) return;
  AudioInterface::FreeGroup(group_id);
  // The engine gives back a group file it still held; nobody else will free it now.
  void* block = nullptr;
  while (AudioInterface::Api().GroupPopReleasedData(&block) == kQXALOk) delete[] static_cast<uint8_t*>(block);
}

QXObjectBase* CAudioGroupZT::MakeScriptWrapper() {
  QXObjectBase* wrapper = ZTResource::MakeScriptWrapper();
  if (QXObjectBase* prototype = GetSoundWorld().group_prototype) wrapper->SetPrototype(prototype);
  wrapper->set_extensible(false);
  return wrapper;
}

void CAudioGroupZT::Load(WADFile& wad, int32_t record) {
  if (record == 0 || wad.length() == 0) {
    wad.RegisterResource("unused", this);
    RegisterGroup(*this, "unused.dat");
    return;
  }
  wad.CheckInChunk(record, kGroupRecordSize, "audio group record");
  wad.RegisterResource(wad.ReadStringRef(record).text, this);
  const WadString file = wad.ReadStringRef(record + 4);
  // "\" in a record path reads as "/". A group file is looked for in the file sources, then beside this
  // archive.
  std::string path(file.text);
  for (char& c : path) c = c == '\\' ? '/' : c;
  RegisterGroup(*this, file.present() ? path.c_str() : nullptr);
  if (group_id >= 0) GetSoundWorld().group_folders[group_id] = std::filesystem::path(wad.path()).parent_path().string();
}

void RegisterSoundChunks() { SetUpWadWriteAudio(); }

}  // namespace zt
