// VM start-up and shutdown, and the small facade of VM services the rest of the runtime calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/ztval.h"

namespace zt {

class QXObjectBase;
class CScriptRef;
struct BuiltinFamily;

// Builds the VM state, the heap, the global object, the standard names, the global constants, the core
// prototypes and intrinsics, and the realm (the families of the library above, given here), in that order.
// Modes: 0 generational, 1 full collection every frame ("--nogen"), 2 collector off.
void InitScriptVM(int32_t gc_mode, bool debugger, uint8_t option, std::span<const BuiltinFamily> realm = {});
// Destroys the heap; with final_collection false nothing is finalised (the normal exit).
void ShutdownScriptVM(bool final_collection);
bool IsScriptVMRunning();

QXObjectBase* NewPlainObject();
QXObjectBase* NewObjectWithPrototype(QXObjectBase* prototype);
QXObjectBase* NewNullPrototypeObject();
// Calls with no arguments: this = the global-variables object for the script language, else the global
// object.
ztval RunStartupFunction(CScriptRef* function);
// Calls a script function with no arguments from host code that holds no string, box or script-language
// array outside roots across the call (an event handler, a start-up function). When this is the outermost
// script call and the function's entry runs its compiled code in the interpreter loop straight away, the
// collector may run at the loop's safe points meanwhile, so a long loop does not pile up its garbage.
ztval CallWithSafePoints(ztval self, CScriptRef* function);
// Copies a struct's own members onto the target; methods bound to the struct are rebound to the target.
void CopyStructMembers(QXObjectBase* target, QXObjectBase* source);
// A resource reference's payload (tag above bit 32, index below), directly or through an object.
std::optional<uint64_t> GetResourceRefIndex(ztval v);
ztval GetArgOrUndefined(int32_t argc, const ztval* argv, int32_t index);
// ValueToInt32 under the name every colour argument uses.
int32_t ValueToColour(ztval v);
[[noreturn]] void RaiseFormattedError(const char* format, int32_t value);
// When a native debugger traces the process, stops the calling thread with a breakpoint trap; answers
// whether one was attached.
bool DebugBreakIfDebuggerPresent();
// How many interpreter frames are running now (0 outside scripts).
uint32_t GetScriptFrameCount();

// An argument list for calls made from native code: ten words inline, a block beyond.
class ValueArgList {
 public:
  static constexpr uint32_t kInline = 10;
  ValueArgList() = default;
  ~ValueArgList();
  ValueArgList(const ValueArgList&) = delete;
  ValueArgList& operator=(const ValueArgList&) = delete;

  // Fills the list from an array value; holes read as undefined. False (list empty) for a length past
  // kMaxArgumentListLength.
  bool FromArray(ztval array);
  void Resize(uint32_t count);
  ztval* data() { return entries_; }
  uint32_t count() const { return count_; }
  ztval& operator[](uint32_t i) { return entries_[i]; }

 private:
  ztval* entries_ = inline_;
  uint32_t count_ = 0;
  ztval inline_[kInline] = {};
};

}  // namespace zt
