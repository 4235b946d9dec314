// The runtime object: one per running game. It owns the VM state, the heap and one world per subsystem
// (everything that subsystem keeps between calls), so that a game's state lives and dies with its runtime
// and two runtimes can run one after the other in one process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zt {

class GCHeap;
class VMState;

// The subsystems that keep state, in layer order. The program makes every world in this order; a runtime
// destroys its worlds in the reverse of the order they were made in.
enum class WorldSlot : uint8_t {
  Core, Audio, Script, Stdlib, ECMAScript, Shell, Files, Gfx, Draw, Archive, Sound, Fonts, Sprites, Objects, Rooms, Sequences, Input, App, Count
};
inline constexpr size_t kWorldSlotCount = static_cast<size_t>(WorldSlot::Count);

// A subsystem's world derives from World and names its slot: `static constexpr WorldSlot kSlot = ...;`.
// It is default-constructible, so that code run without the program (tests, tools) gets one on first use.
class World {
 public:
  virtual ~World() = default;
};

class Runtime {
 public:
  Runtime();
  // The heap and the VM state, if the VM's shutdown left them; then the worlds, newest first.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The subsystem's world, made on first use.
  template <class W>
  W& Get() {
    World* const world = worlds_[static_cast<size_t>(W::kSlot)];
    if (!world) [[unlikely]]
      return static_cast<W&>(Adopt(W::kSlot, new W));
    return static_cast<W&>(*world);
  }
  // The subsystem's world if it was made, else null.
  template <class W>
  W* Find() const {
    return static_cast<W*>(worlds_[static_cast<size_t>(W::kSlot)]);
  }
  // How many worlds were made, and the slot of the i-th (in the order they were made).
  size_t world_count() const { return made_count_; }
  WorldSlot made_world(size_t i) const { return made_order_[i]; }

  // Owned; made by the VM's start-up (InstallVMState, GCHeap::Create) and released by its shutdown.
  VMState* vm_state = nullptr;
  GCHeap* heap = nullptr;
  // How the game's end ends the run (see EndRun); null: the process exits.
  void (*end_run)(int code) = nullptr;

 private:
  // Takes ownership of a new world.
  World& Adopt(WorldSlot slot, World* world);

  // Owned (this header stays free of <memory>): destroyed by ~Runtime, newest first.
  World* worlds_[kWorldSlotCount] = {};
  WorldSlot made_order_[kWorldSlotCount] = {};
  size_t made_count_ = 0;
};

namespace runtime_detail {
// The installed runtime: the only mutable global of the state it reaches.
inline Runtime* current = nullptr;
}  // namespace runtime_detail

// The installed runtime; there must be one.
inline Runtime& GetRuntime() { return *runtime_detail::current; }
inline bool HasRuntime() { return runtime_detail::current != nullptr; }
// A subsystem's world in the installed runtime, made on first use.
template <class W>
W& GetWorld() {
  return runtime_detail::current->Get<W>();
}

// Ends the game's run with its exit code: the process exits with it, unless the host that made the runtime
// set Runtime::end_run (a host that runs one runtime after another); then that is called and this returns,
// and the caller lets the frame end.
void EndRun(int code);

// A runtime of its own for its lifetime, installed in place of the one before it, which comes back when
// it ends. The program runs in one; tests and tools that run subsystems without the program make one.
class RuntimeScope {
 public:
  RuntimeScope();
  ~RuntimeScope();
  RuntimeScope(const RuntimeScope&) = delete;
  RuntimeScope& operator=(const RuntimeScope&) = delete;
  Runtime& runtime() { return *runtime_; }

 private:
  Runtime* runtime_;  // owned
  Runtime* previous_;
};

}  // namespace zt
