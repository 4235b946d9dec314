// Loads an archive of sequences (seqn_builder.py bench: 2,000 sequences of 10 tracks x 20 keyframes) through
// the archive loader and the sequence readers, as the program does at start-up; load_peer.py reads the same
// bytes with python's struct (compare_python_load.sh runs both). The archive's path comes from the
// environment variable SEQN_BENCH_ARCHIVE.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "archive/archive.h"
#include "archive/wad_loader.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/runtime.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/sequences.h"

namespace zt {
namespace {

void BM_LoadSequenceArchive(benchmark::State& state) {
  const char* path = std::getenv("SEQN_BENCH_ARCHIVE");
  if (path == nullptr) {
    state.SkipWithError("SEQN_BENCH_ARCHIVE names no archive");
    return;
  }
  RuntimeScope runtime;
  InitScriptVM(0, false, 1);
  log::GetDefaultLogger()->set_threshold(1);
  RegisterArchiveBuiltins();
  RegisterBuiltinFamily(kSequenceBuiltinsFamily);
  RegisterBuiltinFamily(kSequenceLateBuiltinsFamily);
  RegisterBuiltinFamily(kSequencePrototypesFamily);
  SetUpSequences();
  const std::string paths[] = {path};
  size_t sequences = 0;
  for (auto _ : state) {
    if (!WADLoader::TryLoadAll(paths, "/nonexistent")) {
      state.SkipWithError("the archive did not load");
      break;
    }
    state.PauseTiming();
    sequences = CSequence::Table().size();
    RunCleanupCallbacks();
    GCHeap::current()->CollectFull();
    state.ResumeTiming();
  }
  state.counters["sequences"] = static_cast<double>(sequences);
}
BENCHMARK(BM_LoadSequenceArchive)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace zt
