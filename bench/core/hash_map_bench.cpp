// CHashMap against std::unordered_map: insertion and lookup with integer and text keys.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/hash_map.h"

namespace {

// The same two templates, one for insertion and one for lookup, run over both map types, so the
// timed loops differ only in the map's own calls. Fill and BM_Lookup pick those calls at compile
// time by asking which members the map has. Both maps get the same key vectors, built once during
// static initialization.
std::vector<uint32_t> IntKeys(size_t n) {
  std::mt19937 rng(7);
  std::vector<uint32_t> keys(n);
  for (auto& k : keys) k = rng();
  return keys;
}

std::vector<std::string> TextKeys(size_t n) {
  std::vector<std::string> keys;
  keys.reserve(n);
  // The numbers differ for each i, so there are no duplicates, and all keys share a ten-character
  // prefix; key 2 is obj_enemy_15838.
  for (size_t i = 0; i < n; ++i) keys.push_back("obj_enemy_" + std::to_string(i * 7919));
  return keys;
}

template <class Map, class Keys>
void Fill(Map& map, const Keys& keys) {
  uint32_t v = 0;
  for (const auto& k : keys) {
    // The branch not taken is discarded for each Map, so a map without Insert still compiles.
    if constexpr (requires { map.Insert(k, v); }) {
      map.Insert(k, v++);
    } else {
      map[k] = v++;
    }
  }
}

template <class Map, class Keys>
void BM_Insert(benchmark::State& state, const Keys& keys) {
  for (auto _ : state) {
    // The map starts empty in each iteration, so growing and destroying it are timed too.
    Map map;
    Fill(map, keys);
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

template <class Map, class Keys>
void BM_Lookup(benchmark::State& state, const Keys& keys) {
  Map map;
  Fill(map, keys);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const auto& k : keys) {
      if constexpr (requires { map.Get(k); }) {
        // The result is dereferenced without a check because Fill has inserted every key looked up
        // here.
        sum += *map.Get(k);
      } else {
        // Unlike operator[], find cannot insert.
        sum += map.find(k)->second;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

// These must stay above kRegistered: globals in one source file are initialized in order, and its
// initializer reads both vectors.
const auto kInts = IntKeys(10000);
const auto kTexts = TextKeys(10000);

using IntCHash = zt::CHashMap<uint32_t, uint32_t>;
using IntStd = std::unordered_map<uint32_t, uint32_t>;
using TextCHash = zt::CHashMap<std::string, uint32_t>;
using TextStd = std::unordered_map<std::string, uint32_t>;

// Registered by hand: the capture macro does not take template arguments.
const bool kRegistered = [] {
  benchmark::RegisterBenchmark("Insert/int/CHashMap", BM_Insert<IntCHash, decltype(kInts)>, kInts);
  benchmark::RegisterBenchmark("Insert/int/unordered_map", BM_Insert<IntStd, decltype(kInts)>, kInts);
  benchmark::RegisterBenchmark("Lookup/int/CHashMap", BM_Lookup<IntCHash, decltype(kInts)>, kInts);
  benchmark::RegisterBenchmark("Lookup/int/unordered_map", BM_Lookup<IntStd, decltype(kInts)>, kInts);
  benchmark::RegisterBenchmark("Insert/text/CHashMap", BM_Insert<TextCHash, decltype(kTexts)>, kTexts);
  benchmark::RegisterBenchmark("Insert/text/unordered_map", BM_Insert<TextStd, decltype(kTexts)>, kTexts);
  benchmark::RegisterBenchmark("Lookup/text/CHashMap", BM_Lookup<TextCHash, decltype(kTexts)>, kTexts);
  benchmark::RegisterBenchmark("Lookup/text/unordered_map", BM_Lookup<TextStd, decltype(kTexts)>, kTexts);
  return true;
}();

}  // namespace
