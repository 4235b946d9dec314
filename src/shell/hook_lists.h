// The hook lists through which subsystems plug their own steps into start-up, the frame and shutdown.
//
// Plain lists hold function pointers: a subsystem appends at registration time, nothing is ever removed,
// and the shell runs each list front to back at its fixed point. Ordered lists hold callables in nodes
// sorted by priority; a node is usually a static object that links itself in before main and unlinks
// itself when destroyed. Every list is constant-initialised, so static initialisers of any translation
// unit may use it. All of this is main-thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zt {

class CRoomZT;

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

// Plain lists, in the order of the points where they run.
extern constinit HookList<> AfterLoadHooks;        // after the initial archives loaded
extern constinit HookList<> FrameworkStartHooks;   // after the framework start callback
extern constinit HookList<> BeforeLoopHooks;       // before the first frame
extern constinit HookList<> StepHooks;             // end of every step
extern constinit HookList<> AfterLoopHooks;        // after the last frame
extern constinit HookList<> ExitHooks;             // last step of a normal shutdown
extern constinit HookList<> GameStartHooks;        // game start and restart, before the first room starts
extern constinit HookList<> GameEndHooks;          // game end and restart, before the room ends
extern constinit HookList<CRoomZT*> RoomCreatedHooks;   // a room's run-time instance state was made
extern constinit HookList<CRoomZT*> RoomStartingHooks;  // a room is entered, before its run-time state
extern constinit HookList<CRoomZT*> RoomStartedHooks;   // a room is entered, after its run-time state

// Ordered lists.
extern constinit OrderedHookList<> StartHooks;     // after core start-up, before builtin registration
extern constinit OrderedHookList<> StepCallbacks;  // every step, before StepHooks
extern constinit OrderedHookList<> ShutdownHooks;  // first step of a normal shutdown

}  // namespace zt
