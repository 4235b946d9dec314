// The hook lists through which subsystems plug their own steps into start-up, the frame and shutdown.
//
// Plain lists hold function pointers: a subsystem appends at registration time, nothing is ever removed,
// and the program runs each list front to back at its fixed point. Ordered lists hold callables in nodes
// sorted by priority; a node links itself in when made and unlinks itself when destroyed. The lists are
// the runtime's: they start empty (but for the timing's, window's and system builtins' own nodes) in every
// runtime. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zt {

template <class... Args>
class HookList {
 public:
  using Function = void (*)(Args...);

  constexpr HookList() = default;
  HookList(const HookList&) = delete;
  HookList& operator=(const HookList&) = delete;

  void Append(Function function) { entries_.push_back(function); }

  // Every entry once, front to back. An entry appended while the list runs waits for the next run.
  void Run(Args... args) const {
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) entries_[i](args...);
  }

  size_t size() const { return entries_.size(); }
  bool Contains(Function function) const {
    for (Function entry : entries_) {
      if (entry == function) return true;
    }
    return false;
  }

 private:
  std::vector<Function> entries_;
};

template <class... Args>
class OrderedHookList {
 public:
  // One registration: a priority and a callable. Lower priorities run first; among equal priorities the
  // newest node runs first. The node unlinks itself when destroyed, so it must not move.
  class Node {
   public:
    Node(OrderedHookList& list, int32_t priority, std::function<void(Args...)> callable)
        : priority_(priority), callable_(std::move(callable)) {
      list.Insert(*this);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() {
      if (back_link_ == nullptr) return;
      *back_link_ = next_;
      if (next_ != nullptr) next_->back_link_ = back_link_;
    }

    int32_t priority() const { return priority_; }

   private:
    friend class OrderedHookList;
    int32_t priority_;
    std::function<void(Args...)> callable_;
    Node** back_link_ = nullptr;  // the link that points at this node
    Node* next_ = nullptr;
  };

  constexpr OrderedHookList() = default;
  OrderedHookList(const OrderedHookList&) = delete;
  OrderedHookList& operator=(const OrderedHookList&) = delete;
  // A node that outlives its list is left unlinked, so that destroying it later touches nothing.
  ~OrderedHookList() {
    for (Node* node = head_; node != nullptr;) {
      Node* next = node->next_;
      node->back_link_ = nullptr;
      node->next_ = nullptr;
      node = next;
    }
  }

  // Head to end. The next node is read before each call, so a callable may destroy its own node.
  void Run(Args... args) const {
    for (Node* node = head_; node != nullptr;) {
      Node* next = node->next_;
      node->callable_(args...);
      node = next;
    }
  }

  bool empty() const { return head_ == nullptr; }

 private:
  void Insert(Node& node) {
    Node** link = &head_;
    while (*link != nullptr && (*link)->priority_ < node.priority_) link = &(*link)->next_;
    node.next_ = *link;
    node.back_link_ = link;
    if (*link != nullptr) (*link)->back_link_ = &node.next_;
    *link = &node;
  }

  Node* head_ = nullptr;
};

using HookNode = OrderedHookList<>::Node;

// Lowest priority value: runs before every other node of its list.
inline constexpr int32_t kFirstHookPriority = INT32_MIN;

// The room a room hook runs for, by its resource index: the room system sits above the hooks, and a
// subsystem that needs more of the room asks it by that index.
struct HookRoom {
  int32_t index = -1;
};

// The runtime's hook lists.
struct HookLists {
  // Plain lists, in the order of the points where they run.
  HookList<> after_load;        // after the initial archives loaded
  HookList<> framework_start;   // after the framework start callback
  HookList<> before_loop;       // before the first frame
  HookList<> step;              // end of every step
  HookList<> after_loop;        // after the last frame
  HookList<> exit;              // last step of a normal shutdown
  HookList<> game_start;        // game start and restart, before the first room starts
  HookList<> game_end;          // game end and restart, before the room ends
  HookList<> game_over;         // game_end took effect, before the run ends: the framework's shutdown
  HookList<HookRoom> room_created;   // a room's run-time instance state was made
  HookList<HookRoom> room_starting;  // a room is entered, before its run-time state
  HookList<HookRoom> room_started;   // a room is entered, after its run-time state

  // Ordered lists.
  OrderedHookList<> start;           // after core start-up, before builtin registration
  OrderedHookList<> step_callbacks;  // every step, before the step list
  OrderedHookList<> shutdown;        // first step of a normal shutdown
};

HookLists& GetHookLists();

}  // namespace zt
