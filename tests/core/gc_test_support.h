// A heap for one test, and a small traced node type.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/gc_heap.h"
#include "core/vm_state.h"

namespace zt::testing_support {

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override { heap_ = GCHeap::Create(mode()); }
  // The final collection frees whatever the test left, so the leak checker sees a clean exit.
  void TearDown() override { GCHeap::Destroy(true); }
  virtual int mode() const { return 0; }
  GCHeap& heap() { return *heap_; }

  VMStateScope vm_state_;
  GCHeap* heap_ = nullptr;
};

// A tagged native holding value words; counts how many nodes are alive and remembers the order in which
// they died.
class Node : public TaggedInherit<Node, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "TestNode";
  static inline int alive = 0;
  static inline std::vector<int>* deaths = nullptr;

  explicit Node(int id = 0) : id(id) { ++alive; }
  ~Node() override {
    --alive;
    if (deaths) deaths->push_back(id);
  }

  void Add(ztval v) {
    children.push_back(v);
    WriteBarrierValue(this, v);
  }
  void Trace(GCHeap& heap) override { heap.MarkValues(children.data(), children.size()); }

  int id;
  std::vector<ztval> children;
};

inline ztval Word(Node* n) { return MakePointerWord(ValueKind::TaggedNative, static_cast<TracedGCBase*>(n)); }

}  // namespace zt::testing_support
