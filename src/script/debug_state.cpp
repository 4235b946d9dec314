// The debugger state: breakpoints patched into function code, stepping requests, the pause loop and the
// object ids handed to the debugger link.
#include "script/debug_state.h"

#include "core/arrays.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "script/interpreter.h"
#include "script/module_loader.h"

namespace zt {

// Lets a debugger link hold the running script and look into it. InsertBreakpoint has a function's
// code patched and files the displaced words under a small id; SavedCopy finds them again by that
// id, and Restore undoes the patch. Break marks the state paused and enters Service, which waits
// and polls until Step or Resume clears paused_ or a stop is requested. Objects listed by
// RegisterObject stay rooted until a pause ends.
int32_t CHashKey<BreakpointId>::Hash(BreakpointId key) {
  // FNV-1a 64 over the id's two bytes, low byte first, folded to a positive 31-bit stored hash.
  uint64_t h = 0xcbf29ce484222325ull;
  for (const uint8_t byte : {static_cast<uint8_t>(key.value), static_cast<uint8_t>(key.value >> 8)}) {
    h ^= byte;
    h *= 0x100000001b3ull;
  }
  // Folds bits 32 to 62 of h onto bits 1 to 31. The mask clears bit 0 of the shifted part, so bit
  // 0 of t is bit 0 of h alone.
  uint32_t t = static_cast<uint32_t>(h) ^ (static_cast<uint32_t>(h >> 31) & 0xFFFFFFFEu);
  if (t == 0) t = 1;
  return static_cast<int32_t>(t & 0x7FFFFFFFu);
}

namespace {

void Verbose(std::string_view format, std::string_view file, int32_t line) {
  log::GetDefaultLogger()->Log(log::Level::Verbose, format, file, line);
}

}  // namespace

// Puts the displaced words back over the code. A loop may still be running the saved copy (a call made
// from it is live), so the copy goes to the interpreter, which frees it once no frame is live.
void InterpreterDebugState::Restore(Breakpoint& b) {
  // RestoreBreakpoint is given the whole patch, so it runs before the saved words are moved out of
  // it.
  b.function->RestoreBreakpoint(b.patch);
  interpreter_.RetireBreakpointCopy(std::move(b.patch.saved));
}

InterpreterDebugState::~InterpreterDebugState() {
  RemoveAllBreakpoints();
  interface_.reset();
  ReleaseObjects();
}

bool InterpreterDebugState::SetBreakpoint(std::string_view file, int32_t line, bool enable) {
  return enable ? InsertBreakpoint(file, line) : RemoveBreakpoint(file, line);
}

bool InterpreterDebugState::InsertBreakpoint(std::string_view file, int32_t line) {
  Verbose("Trying to insert breakpoint in '{}' at line {}\n", file, line);
  if (const std::optional<KeyId> file_id = FindName(file)) {
    for (const std::unique_ptr<FunctionCode>& owned : IRModuleLoader::Get().functions()) {
      FunctionCode* function = owned.get();
      // The id is used before it is taken: if the next id is 4, each function is tried with 4, and
      // only a success files the breakpoint under 4 and moves the counter to 5. The first function
      // that accepts the line gets the breakpoint; the rest are left alone.
      BreakpointPatch patch = function->InsertBreakpoint(next_breakpoint_id_, *file_id, line);
      if (!patch.inserted) continue;
      const BreakpointId id{next_breakpoint_id_++};
      breakpoints_.Insert(id, Breakpoint{static_cast<int32_t>(*file_id), line, function, std::move(patch)});
      Verbose("Inserted breakpoint in '{}' at line {}\n", file, line);
      return true;
    }
  }
  Verbose("Failed to insert breakpoint in '{}' at line {}\n", file, line);
  return false;
}

bool InterpreterDebugState::RemoveBreakpoint(std::string_view file, int32_t line) {
  const std::optional<KeyId> file_id = FindName(file);
  if (!file_id) return false;
  // The table is keyed by id, not by place, so finding a line takes a scan of the slots. One match
  // is removed per call.
  for (uint32_t s = 0; s < breakpoints_.capacity(); ++s) {
    if (!breakpoints_.IsOccupied(s)) continue;
    Breakpoint& b = breakpoints_.ValueAt(s);
    if (b.file_id != static_cast<int32_t>(*file_id) || b.line != line) continue;
    // b refers into the table slot, so the code is restored before Remove ends that entry.
    // Returning at once also avoids scanning on through a changed table.
    Restore(b);
    breakpoints_.Remove(breakpoints_.KeyAt(s));
    Verbose("Removed breakpoint in '{}' at line {}\n", file, line);
    return true;
  }
  return false;
}

void InterpreterDebugState::RemoveAllBreakpoints() {
  breakpoints_.ForEach([this](const BreakpointId&, Breakpoint& b) { Restore(b); });
  breakpoints_.Clear();
}

const uint32_t* InterpreterDebugState::SavedCopy(uint16_t id) const {
  const Breakpoint* b = breakpoints_.Get(BreakpointId{id});
  return b ? b->patch.saved.data() : nullptr;
}

void InterpreterDebugState::Step(StepKind kind) {
  Interpreter& in = interpreter_;
  switch (kind) {
    case StepKind::Over:
    case StepKind::Into:
    case StepKind::Out: {
      const uint32_t count = in.GetFrameCount();
      if (count == 0) {
        log::GetDefaultLogger()->Log(log::Level::Error, "ZTRT debugger: Can't step when the game isn't paused!\n");
        return;
      }
      // Frame indexes start at 0 with the outermost: with three live frames the request names
      // frame 2 and its current line as the place the step starts from.
      in.step_request = {count - 1, in.GetFrameInfo(count - 1).line, kind};
      hit_id_ = 0;
      hit_ = false;
      paused_ = false;
      return;
    }
    case StepKind::Pause:
      if (paused_) {
        log::GetDefaultLogger()->Log(log::Level::Error,
                                     "ZTRT debugger: Can't pause when the game is already paused!\n");
      } else {
        in.step_request.kind = StepKind::Pause;
      }
      return;
    case StepKind::None: return;
  }
}

// A step asked for before the resume is dropped with it: the game runs on until a breakpoint or a new request.
void InterpreterDebugState::Resume() {
  interpreter_.step_request = {};
  hit_id_ = 0;
  hit_ = false;
  paused_ = false;
}

std::pair<FrameVariables, bool> InterpreterDebugState::GetCurrentFrameVariables() const {
  const Interpreter& in = interpreter_;
  // Without this test the unsigned count - 1 would wrap to 4294967295.
  if (in.GetFrameCount() == 0) return {FrameVariables{}, false};
  return {in.GetFrameVariables(in.GetFrameCount() - 1), true};
}

std::vector<FrameVariables> InterpreterDebugState::GetAllFrameVariables() const {
  const Interpreter& in = interpreter_;
  std::vector<FrameVariables> frames;
  frames.reserve(in.GetFrameCount());
  for (uint32_t i = 0; i < in.GetFrameCount(); ++i) frames.push_back(in.GetFrameVariables(i));
  return frames;
}

TracedGCBase* InterpreterDebugState::RegisterObject(TracedGCBase* object) {
  // An object is rooted once however often it is registered, which matches the single RemoveGCRoot
  // in ReleaseObjects.
  if (object && !objects_.Contains(object)) {
    AddGCRoot(object);
    objects_.Insert(object, object);
  }
  return object;
}

QXObjectBase* InterpreterDebugState::FindObject(uint64_t id) const {
  // The id serves only as a lookup key until the table knows it, so an id that is not listed gives
  // null instead of being followed as a pointer.
  auto* const* found = objects_.Get(reinterpret_cast<TracedGCBase*>(static_cast<uintptr_t>(id)));
  if (!found || !TypeTagMatches((*found)->type_tag(), QXObjectBase::GetTypeTag())) return nullptr;
  return static_cast<QXObjectBase*>(*found);
}

TracedGCBase* InterpreterDebugState::FindArray(uint64_t id) const {
  auto* const* found = objects_.Get(reinterpret_cast<TracedGCBase*>(static_cast<uintptr_t>(id)));
  if (!found || !TypeTagMatches((*found)->type_tag(), QXArray::GetTypeTag())) return nullptr;
  return *found;
}

void InterpreterDebugState::ReleaseObjects() {
  objects_.ForEach([](TracedGCBase* const&, TracedGCBase* object) { RemoveGCRoot(object); });
  objects_.Clear();
}

void InterpreterDebugState::Break(uint32_t flags) {
  if (stop_) return;
  paused_ = true;
  // 0x10003 is a hit on breakpoint 3; without bit 16 the hit fields keep what they had.
  if (flags & 0x10000) {
    hit_ = true;
    hit_id_ = static_cast<uint16_t>(flags);
  }
  const Interpreter& in = interpreter_;
  if (in.GetFrameCount() > 0) {
    const FrameInfo info = in.GetFrameInfo(in.GetFrameCount() - 1);
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Debugger stopped in '{}' at line {}\n",
                                 GetNameText(info.function->file_id), info.line);
  }
  Service();
}

void InterpreterDebugState::Service() {
  if (stop_ || !interface_) return;
  interface_->Poll(*this);
  // The poll may itself have paused or resumed. When not paused, listed objects keep their roots
  // until a later pause ends.
  if (!paused_) return;
  while (!stop_ && paused_) {
    interface_->Wait(*this);
    interface_->Poll(*this);
  }
  // Reached on a stop as well as on a resume; ids handed out before this no longer resolve.
  ReleaseObjects();
}

bool SetDebuggerLink(std::unique_ptr<DebuggerInterface> link) {
  InterpreterDebugState* state = GetInterpreter().debug_state.get();
  // The parameter owns the link, so on this path the link is destroyed and not installed.
  if (!state) return false;
  state->SetInterface(std::move(link));
  return true;
}

void ServiceDebugger() { GetInterpreter().ServiceDebugger(); }

}  // namespace zt
