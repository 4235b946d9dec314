// Fuzzes the loader over archive images with the sound readers registered ("SOND" and "AGRP" records, the
// "AUDO" data chunk): offsets, counts and lengths must be checked before any is followed, so a damaged image
// ends in a failed load, never a crash. Every sound an image registers is then played once on the engine's
// null device, so the data an "AUDO" entry hands the engine goes through its readers too. Each input is
// read as it is and again with its length field made to match, so the walk gets past the header check.
//
//   scripts/fuzz-smoke.sh builds it in build/fuzz; seeds are small packed games in tests/audio_script/data:
//   build/fuzz/tests/audio_script/sound_archive_fuzz -max_total_time=600 -detect_leaks=0 /tmp/sound_corpus
//         tests/audio_script/data/fuzz_corpus
//
// The loader keeps every archive image for the whole run, so the per-input leak check would only find the
// kept images: it is switched off.
#include <cstdint>
#include <vector>


#include "archive/archive.h"
#include "archive/fuzz_support.h"
#include "core/log.h"
#include "core/runtime.h"
#include "script/vm.h"
#include "audio_script/audio_bridge.h"
#include "audio_script/audio_script.h"
#include "audio_script/sound_resources.h"
#include "audio_script/sound_world.h"

namespace {

// Plays every sound the image registered, lets the engine tick over the plays, then stops them all.
void PlayLoadedSounds() {
  const zt::ResourceHandleTable& sounds = zt::CAudioZT::Table();
  std::vector<int32_t> playing;
  for (uint32_t i = 0; i < sounds.size() && playing.size() < 16; ++i) {
    const auto* sound = static_cast<const zt::CAudioZT*>(sounds.Get(i));
    if (!sound || sound->asset_id < 0) continue;
    zt::SoundPlayParams params;
    zt::AudioInterface::InitPlayParams(params);
    params.sound = sound->asset_id;
    const int32_t id = zt::AudioInterface::PlaySound(params);
    if (id >= 0) playing.push_back(id);
  }
  zt::AudioInterface::Tick();
  for (const int32_t id : playing) zt::AudioInterface::StopSound(id);
  zt::AudioInterface::Tick();
}

void LoadImage(const uint8_t* data, size_t size) { zt::testing::LoadArchiveImage("sound_archive_fuzz", data, size, PlayLoadedSounds); }

}  // namespace

// Installed for the fuzzer's life, as the program's runtime is for its run.
zt::RuntimeScope* runtime = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  zt::InitScriptVM(1, false, 1);  // no collector thread: nothing to wait for between inputs
  zt::RegisterArchiveBuiltins();
  zt::RegisterSoundChunks();
  zt::log::GetDefaultLogger()->set_threshold(1);  // the loader's and engine's lines would drown the fuzzer's
  zt::GetSoundWorld().no_audio = true;            // the engine's null device: no SDL, mixing on its own thread
  zt::AudioInterface::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadImage(data, size);
  if (const auto fixed = zt::testing::WithMatchingLength(data, size)) LoadImage(fixed->data(), fixed->size());
  return 0;
}
