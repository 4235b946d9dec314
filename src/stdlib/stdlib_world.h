// Everything the standard library keeps between calls, owned by the runtime.
#pragma once

#include <locale.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/hash_map.h"
#include "core/runtime.h"
#include "maths3d/matrix44.h"
#include "stdlib/stdlib.h"
#include "stdlib/ds_structures.h"

namespace zt {

// Slot 0 is the base; depth 0 means empty, so at most kMatrixStackDepth pushes fit.
inline constexpr int32_t kMatrixStackDepth = 50;

// The C.UTF-8 locale behind the case mappings, made on first use, so that the process locale is never
// switched and no other thread sees a change.
struct CaseLocale {
  locale_t handle = locale_t{};
  CaseLocale() = default;
  CaseLocale(const CaseLocale&) = delete;
  CaseLocale& operator=(const CaseLocale&) = delete;
  ~CaseLocale() {
    if (handle) freelocale(handle);
  }
};

// A set of structure addresses, held in place. Heap blocks are 16-byte aligned, so the address is keyed
// without its four low bits, which would otherwise give every address the same low hash bits.
class LiveStructures {
 public:
  void Insert(const void* structure) { set_.Insert(Key(structure), {}); }
  void Remove(const void* structure) { set_.Remove(Key(structure)); }
  bool Contains(const void* structure) const { return set_.Contains(Key(structure)); }

 private:
  static uint64_t Key(const void* structure) { return reinterpret_cast<uintptr_t>(structure) >> 4; }
  CHashMap<uint64_t, NoValue> set_;
};

struct StdlibWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Stdlib;
  StdlibWorld();

  RandomState shared_random;
  RandomState network_random;
  std::array<MatrixFloats, kMatrixStackDepth + 1> matrix_stack = [] {
    std::array<MatrixFloats, kMatrixStackDepth + 1> slots;
    slots.fill(kIdentityMatrix);
    return slots;
  }();
  int32_t matrix_depth = 0;

  CaseLocale case_locale;
  // Whether an object is or wraps a run-time instance: installed by the objects layer (SetInstanceTest).
  bool (*is_instance)(QXObjectBase* object) = nullptr;

  // The data structures' comparison tolerance, the structures alive in the heap, and what dead lists and
  // maps owned, destroyed after the sweep that freed them unless freed by it too.
  double ds_epsilon = 1e-8;
  // By the address of their collected header, so that a word naming a freed object is looked up unread.
  LiveStructures live_structures;
  std::vector<DSElement> pending_nested;
};

StdlibWorld& GetStdlibWorld();

// What a list or map being freed owned, by its word alone (the structure may be freed in the same sweep):
// queued for the pass after the sweep. Only handles of structures are queued.
void QueueOwned(uint16_t mark, ztval value);

// randomize's seed: the monotonic clock folded by FoldSeed64.
uint32_t ClockSeed();

}  // namespace zt
