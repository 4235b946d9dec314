// Fuzzes the loader over archive images with the sprite and background readers registered ("SPRT" and "BGND"
// records, with the texture chunks they point into): every offset, count and size must be checked before it
// is followed, so a damaged image ends in a failed load, never a crash. Each loaded sprite then answers its
// frame lookups. Each input is read as it is and again with its length field made to match, so the walk gets
// past the header check.
//
//   scripts/fuzz-smoke.sh builds it in build/fuzz; the seed is a small packed game in tests/sprites/data:
//   build/fuzz/tests/sprites/sprite_archive_fuzz -max_total_time=600 -detect_leaks=0 /tmp/sprite_corpus
//         tests/sprites/data/archive_corpus
//
// The loader keeps every archive image for the whole run, so the per-input leak check would only find the
// kept images: it is switched off.
#include <cstdint>


#include "archive/archive.h"
#include "archive/fuzz_support.h"
#include "core/log.h"
#include "core/runtime.h"
#include "script/binding.h"
#include "script/vm.h"
#include "sprites/sprites.h"

namespace {

// Every frame's texture and box of every sprite the image registered.
void QueryLoadedSprites() {
  const zt::ResourceHandleTable& sprites = zt::CSpriteZT::Table();
  for (uint32_t i = 0; i < sprites.size(); ++i) {
    auto* sprite = static_cast<zt::CSpriteZT*>(sprites.Get(i));
    if (sprite == nullptr) continue;
    const int32_t frames = sprite->frameCount < 8 ? sprite->frameCount : 8;
    for (int32_t f = -1; f <= frames; ++f) sprite->GetFrameTexture(f);
  }
}

void LoadImage(const uint8_t* data, size_t size) { zt::testing::LoadArchiveImage("sprite_archive_fuzz", data, size, QueryLoadedSprites); }

}  // namespace

// Installed for the fuzzer's life, as the program's runtime is for its run.
zt::RuntimeScope* runtime = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  zt::InitScriptVM(1, false, 1);  // no collector thread: nothing to wait for between inputs
  zt::RegisterArchiveBuiltins();
  zt::RegisterTextureChunks();
  zt::kSpriteWriterFamily.finish();      // registers the SPRT reader
  zt::kBackgroundWriterFamily.finish();  // registers the BGND reader
  zt::log::GetDefaultLogger()->set_threshold(1);  // the loader's lines would drown the fuzzer's own
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadImage(data, size);
  if (const auto fixed = zt::testing::WithMatchingLength(data, size)) LoadImage(fixed->data(), fixed->size());
  return 0;
}
