// The name table: interning new names, and finding names that are there and names that are not, in
// tables of 1,000 to 200,000 names ("inst_<n>", as a room's placed instances bring them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/name_table.h"

namespace {

using namespace zt;

std::vector<std::string> Texts(int64_t n, const char* prefix) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) texts.push_back(prefix + std::to_string(100000 + i));
  return texts;
}

void BM_NameTableInternNew(benchmark::State& state) {
  const std::vector<std::string> texts = Texts(state.range(0), "inst_");
  for (auto _ : state) {
    NameTable table;
    for (const std::string& t : texts) benchmark::DoNotOptimize(table.Intern(t));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NameTableInternNew)->Arg(1000)->Arg(100000)->Arg(200000);

// Finds every name of the table (or as many texts never interned), in a shuffled order.
void FindAll(benchmark::State& state, const char* probe_prefix) {
  NameTable table;
  for (const std::string& t : Texts(state.range(0), "inst_")) table.Intern(t);
  std::vector<std::string> probes = Texts(state.range(0), probe_prefix);
  std::shuffle(probes.begin(), probes.end(), std::mt19937(5));
  for (auto _ : state) {
    for (const std::string& t : probes) benchmark::DoNotOptimize(table.Find(t));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NameTableFindPresent(benchmark::State& state) { FindAll(state, "inst_"); }
BENCHMARK(BM_NameTableFindPresent)->Arg(1000)->Arg(100000)->Arg(200000);

void BM_NameTableFindAbsent(benchmark::State& state) { FindAll(state, "gone_"); }
BENCHMARK(BM_NameTableFindAbsent)->Arg(1000)->Arg(100000)->Arg(200000);

}  // namespace
