// Fuzzes the sequence, curve and timeline readers over chunk bodies: the first byte picks "SEQN", "ACRV" or
// "TMLN" (its value modulo 3), the rest is the chunk's body, placed after a "STRG" chunk of fixed texts (class names, curve model
// name, a few names) so that string fields can find them. Counts, offsets, strings and nesting must be
// checked against the chunk before use, so damage ends in a failed load, never a crash. A loaded image then
// has every track's links walked and every curve evaluated.
//
//   scripts/fuzz-smoke.sh builds it in build/fuzz; the seeds come from seqn_builder.py corpus:
//   build/fuzz/tests/sequences/sequence_body_fuzz -max_total_time=600 -detect_leaks=0 /tmp/seqn_corpus
//         tests/sequences/fuzz/corpus
//
// The loader keeps every archive image for the whole run, so the per-input leak check would only find the
// kept images: it is switched off.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/fuzz_support.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/runtime.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/anim_curve.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/resources/timeline.h"
#include "sequences/sequences.h"

namespace {

// seqn_builder.py's FUZZ_STRINGS, in its order.
constexpr std::string_view kTexts[] = {
    "ZTGraphicTrack",  "ZTAudioTrack",       "ZTRealTrack",     "ZTColourTrack",   "ZTBoolTrack",
    "ZTStringTrack",   "ZTSequenceTrack",    "ZTClipMaskTrack", "ZTClipMask_Mask", "ZTClipMask_Subject",
    "ZTGroupTrack",    "ZTSpriteFramesTrack", "ZTInstanceTrack", "ZTTextTrack",     "ZTParticleTrack",
    "ZTAudioEffectTrack", "ZTAnimCurve",     "",                "a",               "b",
    "c",               "x",                  "y",               "seq",             "animcurve_exists",
};

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PatchWord(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// FORM header, the strings chunk, then the chunk holding the body.
std::vector<uint8_t> MakeImage(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'S', 'T', 'R', 'G', 0, 0, 0, 0};
  PutWord(image, static_cast<uint32_t>(std::size(kTexts)));
  for (std::string_view text : kTexts) {
    PutWord(image, static_cast<uint32_t>(text.size()));
    image.insert(image.end(), text.begin(), text.end());
    image.push_back(0);
  }
  while (image.size() % 4 != 0) image.push_back(0);
  PatchWord(image, 12, static_cast<uint32_t>(image.size() - 16));
  constexpr const char* kChunks[] = {"SEQN", "ACRV", "TMLN"};
  const char* id = kChunks[data[0] % 3];
  image.insert(image.end(), id, id + 4);
  PutWord(image, static_cast<uint32_t>(size - 1));
  image.insert(image.end(), data + 1, data + size);
  PatchWord(image, 4, static_cast<uint32_t>(image.size() - 8));
  return image;
}

void WalkTracks(zt::CSequenceBaseTrack* first, int depth) {
  for (zt::CSequenceBaseTrack* t = first; t != nullptr && depth < 128; t = t->nextSibling) {
    t->LinkedKeyCount();
    WalkTracks(t->subTracks, depth + 1);
  }
}

void UseLoaded() {
  const zt::ResourceHandleTable& sequences = zt::CSequence::Table();
  for (uint32_t i = 0; i < sequences.size(); ++i) {
    if (auto* sequence = static_cast<zt::CSequence*>(sequences.Get(i))) WalkTracks(sequence->tracks, 0);
  }
  for (uint32_t i = 0; i < sequences.size(); ++i) {
    const zt::CTimelineZT* timeline = zt::GetTimeline(static_cast<int32_t>(i));
    if (timeline == nullptr) continue;
    for (int32_t m = 0; m < timeline->GetMomentCount(); ++m) {
      timeline->GetMomentScript(timeline->FirstMomentAtOrAfter(timeline->GetMomentStep(m)));
    }
  }
  const zt::ResourceHandleTable& curves = zt::CAnimCurve::Table();
  for (uint32_t i = 0; i < curves.size(); ++i) {
    auto* curve = static_cast<zt::CAnimCurve*>(curves.Get(i));
    if (curve == nullptr) continue;
    for (zt::CAnimCurveChannel* channel : curve->channels()) {
      if (channel != nullptr) channel->Evaluate(0.5f);
    }
  }
}

}  // namespace

// Installed for the fuzzer's life, as the program's runtime is for its run, and made anew every
// kInputsPerRuntime inputs: the loader keeps every archive image for the runtime's life, which would grow
// past the fuzzer's memory limit over a long run.
zt::RuntimeScope* runtime = nullptr;
constexpr int kInputsPerRuntime = 4096;
int inputs = 0;

void StartRuntime() {
  runtime = new zt::RuntimeScope();
  zt::InitScriptVM(1, false, 1);  // no collector thread: nothing to wait for between inputs
  zt::RegisterArchiveBuiltins();
  zt::RegisterBuiltinFamily(zt::kSequenceBuiltinsFamily);
  zt::RegisterBuiltinFamily(zt::kSequenceLateBuiltinsFamily);
  zt::RegisterBuiltinFamily(zt::kSequencePrototypesFamily);
  zt::SetUpSequences();
  zt::log::GetDefaultLogger()->set_threshold(1);  // the loader's lines would drown the fuzzer's own
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartRuntime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  const std::vector<uint8_t> image = MakeImage(data, size);
  zt::testing::LoadArchiveImage("sequence_body_fuzz", image.data(), image.size(), UseLoaded);
  // The model's objects die only in collections, which the program runs between frames.
  zt::GCHeap::current()->CollectFull();
  if (++inputs % kInputsPerRuntime == 0) {
    zt::ShutdownScriptVM(true);
    delete runtime;
    StartRuntime();
  }
  return 0;
}
