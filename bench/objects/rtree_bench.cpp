// The instance R-tree beside a linear scan of a plain list: building, rectangle and segment queries, and
// moving an entry, at 1k, 10k and 100k rectangles.
//
// Rectangles are instance-sized (16 to 64 units a side) at integer positions in a square world whose side
// grows with the square root of the count, so the density, and with it the number of hits per query, stays
// the same at every size: query cost shows how the search itself scales.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "objects/rtree.h"

namespace {

struct Thing {
  int id;
};

using Tree = zt::RTree<Thing*, float, float, 6, 2>;
using Rect = Tree::Rect;
using Segment = Tree::Segment;

struct Scene {
  std::vector<Thing> things;
  std::vector<Rect> rects;
  std::vector<Rect> queries;      // 32 × 32 boxes, as an instance asking what it touches
  std::vector<Segment> segments;  // up to 200 units long, any direction
  std::vector<Rect> moved;        // each rectangle shifted by up to 4 units, as one step of motion
  float world = 0;
};

Scene& GetScene(int n) {
  static std::unique_ptr<Scene> scenes[3];
  const int slot = n == 1000 ? 0 : n == 10000 ? 1 : 2;
  if (scenes[slot]) return *scenes[slot];
  auto scene = std::make_unique<Scene>();
  std::mt19937 rng(static_cast<uint32_t>(n));
  scene->world = std::floor(std::sqrt(float(n)) * 48);
  std::uniform_int_distribution<int> pos(0, static_cast<int>(scene->world));
  std::uniform_int_distribution<int> size(16, 64);
  std::uniform_int_distribution<int> step(-4, 4);
  std::uniform_real_distribution<float> angle(-1.5707f, 1.5707f);
  scene->things.resize(n);
  for (int i = 0; i < n; ++i) {
    scene->things[i].id = i;
    const float x = float(pos(rng));
    const float y = float(pos(rng));
    scene->rects.push_back({x, y, x + float(size(rng)), y + float(size(rng))});
    const float dx = float(step(rng));
    const float dy = float(step(rng));
    const Rect& r = scene->rects.back();
    scene->moved.push_back({r.min_x + dx, r.min_y + dy, r.max_x + dx, r.max_y + dy});
  }
  for (int i = 0; i < 4096; ++i) {
    const float x = float(pos(rng));
    const float y = float(pos(rng));
    scene->queries.push_back({x, y, x + 32, y + 32});
    const float a = angle(rng);
    const float length = 200.0f * float(i % 8 + 1) / 8;
    scene->segments.push_back({x, y, std::cos(a) * length, std::sin(a) * length});
  }
  scenes[slot] = std::move(scene);
  return *scenes[slot];
}

void Fill(Tree* tree, Scene& scene) {
  for (size_t i = 0; i < scene.rects.size(); ++i) tree->Insert(scene.rects[i], &scene.things[i]);
}

// The peer: every query reads every rectangle.
struct Scan {
  std::vector<Rect> rects;
  std::vector<Thing*> things;
};

void Fill(Scan* scan, Scene& scene) {
  for (size_t i = 0; i < scene.rects.size(); ++i) {
    scan->rects.push_back(scene.rects[i]);
    scan->things.push_back(&scene.things[i]);
  }
}

void BM_BuildTree(benchmark::State& state) {
  Scene& scene = GetScene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Tree tree;
    Fill(&tree, scene);
    benchmark::DoNotOptimize(tree.Root());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildScan(benchmark::State& state) {
  Scene& scene = GetScene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Scan scan;
    Fill(&scan, scene);
    benchmark::DoNotOptimize(scan.rects.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_QueryRectTree(benchmark::State& state) {
  Scene& scene = GetScene(static_cast<int>(state.range(0)));
  Tree tree;
  Fill(&tree, scene);
  size_t q = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    int counter = 0;
    int sum = 0;
    tree.Search(scene.queries[q++ & 4095], counter, [&](Thing* t) { return sum += t->id, true; });
    benchmark::DoNotOptimize(sum);
    hits += counter;
  }
  state.counters["hits/query"] = double(hits) / double(state.iterations());
}

void BM_QueryRectScan(benchmark::State& state) {
  Scene& scene = GetScene(static_cast<int>(state.range(0)));
  Scan scan;
  Fill(&scan, scene);
  size_t q = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Rect& query = scene.queries[q++ & 4095];
    int counter = 0;
    int sum = 0;
    for (size_t i = 0; i < scan.rects.size(); ++i) {
      if (Tree::Overlap(query, scan.rects[i])) ++counter, sum += scan.things[i]->id;
    }
    benchmark::DoNotOptimize(sum);
    hits += counter;
  }
  state.counters["hits/query"] = double(hits) / double(state.iterations());
}

// A place check: the first hit ends the search.
void BM_QueryFirstHitTree(benchmark::State& state) {
  Scene& scene = GetScene(static_cast<int>(state.range(0)));
  Tree tree;
  Fill(&tree, scene);
  size_t q = 0;
  for (auto _ : state) {
    int counter = 0;
    Thing* found = nullptr;
    tree.Search(scene.queries[q++ & 4095], counter, [&](Thing* t) { return found = t, false; });
    benchmark::DoNotOptimize(found);
  }
}

void BM_QuerySegmentTree(benchmark::State& state) {
  Scene& scene = GetScene(static_cast<int>(state.range(0)));
  Tree tree;
  Fill(&tree, scene);
  size_t q = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    int counter = 0;
    int sum = 0;
    tree.SearchSegment(scene.segments[q++ & 4095], counter, [&](Thing* t) { return sum += t->id, true; });
    benchmark::DoNotOptimize(sum);
    hits += counter;
  }
  state.counters["hits/query"] = double(hits) / double(state.iterations());
}

void BM_QuerySegmentScan(benchmark::State& state) {
  Scene& scene = GetScene(static_cast<int>(state.range(0)));
  Scan scan;
  Fill(&scan, scene);
  size_t q = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    Segment s = scene.segments[q++ & 4095];
    int counter = 0;
    int sum = 0;
    for (size_t i = 0; i < scan.rects.size(); ++i) {
      if (Tree::SegmentOverlaps(s, scan.rects[i])) ++counter, sum += scan.things[i]->id;
    }
    benchmark::DoNotOptimize(sum);
    hits += counter;
  }
  state.counters["hits/query"] = double(hits) / double(state.iterations());
}

// One step of motion for one instance: out under its old box, in under its new one. Entries move back and
// forth between the two boxes so that the tree keeps its size.
void BM_UpdateTree(benchmark::State& state) {
  Scene& scene = GetScene(static_cast<int>(state.range(0)));
  Tree tree;
  Fill(&tree, scene);
  std::vector<char> at_moved(scene.rects.size(), 0);
  size_t i = 0;
  for (auto _ : state) {
    Thing* thing = &scene.things[i];
    const Rect& from = at_moved[i] ? scene.moved[i] : scene.rects[i];
    const Rect& to = at_moved[i] ? scene.rects[i] : scene.moved[i];
    tree.Remove(from, thing);
    tree.Insert(to, thing);
    at_moved[i] ^= 1;
    if (++i == scene.rects.size()) i = 0;
  }
}

// The list's update is a store at a known index: the scan pays at query time instead.
void BM_UpdateScan(benchmark::State& state) {
  Scene& scene = GetScene(static_cast<int>(state.range(0)));
  Scan scan;
  Fill(&scan, scene);
  std::vector<char> at_moved(scene.rects.size(), 0);
  size_t i = 0;
  for (auto _ : state) {
    scan.rects[i] = at_moved[i] ? scene.rects[i] : scene.moved[i];
    at_moved[i] ^= 1;
    benchmark::DoNotOptimize(scan.rects[i]);
    if (++i == scene.rects.size()) i = 0;
  }
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(100000); }

BENCHMARK(BM_BuildTree)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildScan)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryRectTree)->Apply(Sizes);
BENCHMARK(BM_QueryRectScan)->Apply(Sizes);
BENCHMARK(BM_QueryFirstHitTree)->Apply(Sizes);
BENCHMARK(BM_QuerySegmentTree)->Apply(Sizes);
BENCHMARK(BM_QuerySegmentScan)->Apply(Sizes);
BENCHMARK(BM_UpdateTree)->Apply(Sizes);
BENCHMARK(BM_UpdateScan)->Apply(Sizes);

}  // namespace
