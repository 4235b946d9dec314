// The interpreter's debugger state: it exists only when the VM starts with the debug flag. It places
// breakpoints by patching instructions (the displaced instruction runs from a saved copy), holds the
// game while paused, serves the debugger link through its interface and hands out object ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hash_map.h"
#include "core/ztval.h"
#include "script/bytecode.h"
#include "script/script.h"

namespace zt {

class Interpreter;
class InterpreterDebugState;
class QXObjectBase;
class TracedGCBase;

// DebuggerInterface, the link the state serves, is declared in script/script.h.

// A breakpoint id as the breakpoint table keys it; the table hashes it with its own FNV-1a mix.
struct BreakpointId {
  uint16_t value;
  bool operator==(const BreakpointId&) const = default;
};

template <>
struct CHashKey<BreakpointId> {
  static int32_t Hash(BreakpointId key);
  static bool Equal(BreakpointId a, BreakpointId b) { return a == b; }
};

struct Breakpoint {
  int32_t file_id;
  int32_t line;
  FunctionCode* function;
  BreakpointPatch patch;
};

// One frame as the debugger sees it: self, other and scope taken out of the named registers.
struct FrameVariables {
  struct Named {
    int32_t name_id;
    ztval value;
  };
  int32_t line = -1;
  int32_t frame_index = 0;
  FunctionCode* function = nullptr;
  ztval self = kUndefinedValue;
  ztval other = kUndefinedValue;
  ztval scope = kUndefinedValue;
  std::vector<Named> registers;
  const ztval* arguments = nullptr;
  int32_t argument_count = 0;
};

// Step kinds of a step request.
enum class StepKind : uint8_t { None = 0, Over = 1, Into = 2, Out = 3, Pause = 4 };

struct StepRequest {
  uint32_t frame_index = 0;
  int32_t line = 0;
  StepKind kind = StepKind::None;
};

class InterpreterDebugState {
 public:
  explicit InterpreterDebugState(Interpreter& interpreter) : interpreter_(interpreter) {}
  // Restores every patched instruction, then drops the interface and unroots the listed objects.
  ~InterpreterDebugState();
  InterpreterDebugState(const InterpreterDebugState&) = delete;
  InterpreterDebugState& operator=(const InterpreterDebugState&) = delete;

  // ---- What the debugger link calls
  // Takes ownership; the interface installed before, if any, is deleted.
  void SetInterface(std::unique_ptr<DebuggerInterface> link) { interface_ = std::move(link); }
  DebuggerInterface* debugger_interface() const { return interface_.get(); }
  bool SetBreakpoint(std::string_view file, int32_t line, bool enable);
  bool InsertBreakpoint(std::string_view file, int32_t line);
  bool RemoveBreakpoint(std::string_view file, int32_t line);
  void RemoveAllBreakpoints();
  void Step(StepKind kind);
  void Pause() { paused_ = true; }
  void Resume();
  void RequestStop() { stop_ = true; }
  // The innermost frame's variables; nullopt-like: valid is false when no frame is live.
  std::pair<FrameVariables, bool> GetCurrentFrameVariables() const;
  // Every live frame, outermost first.
  std::vector<FrameVariables> GetAllFrameVariables() const;
  // Lists the object (rooting it until the end of the next pause); its id is its address.
  TracedGCBase* RegisterObject(TracedGCBase* object);
  QXObjectBase* FindObject(uint64_t id) const;
  TracedGCBase* FindArray(uint64_t id) const;

  // ---- What the interpreter and the runtime call
  // Pauses at the current frame and serves the link until resumed or stopped. Bit 16 of `flags` marks a
  // breakpoint hit whose id is the low 16 bits.
  void Break(uint32_t flags);
  // Polls the link and, while paused, waits and polls; ends a pause by dropping the listed objects.
  void Service();
  // The saved copy of a breakpoint's displaced instruction, or null when the id is not in the table.
  const uint32_t* SavedCopy(uint16_t id) const;

  bool stop_requested() const { return stop_; }
  bool paused() const { return paused_; }
  bool hit() const { return hit_; }
  uint16_t hit_breakpoint_id() const { return hit_id_; }
  uint32_t breakpoint_count() const { return breakpoints_.count(); }

 private:
  void ReleaseObjects();
  void Restore(Breakpoint& b);

  Interpreter& interpreter_;
  uint16_t next_breakpoint_id_ = 0;
  CHashMap<BreakpointId, Breakpoint> breakpoints_;
  CHashMap<TracedGCBase*, TracedGCBase*> objects_;
  bool stop_ = false;
  bool paused_ = false;
  uint16_t hit_id_ = 0;
  bool hit_ = false;
  std::unique_ptr<DebuggerInterface> interface_;
};

}  // namespace zt
