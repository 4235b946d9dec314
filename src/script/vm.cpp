// VM start-up, shutdown and the facade.
#include "script/core_prototypes.h"
#include "script/vm.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/core.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "core/zt_instance.h"
#include "script/function_objects.h"
#include "script/interpreter.h"
#include "script/stack_traces.h"
#include "script/module_loader.h"
#include "script/operators.h"
#include "script/registry.h"
#include "script/script_vm_state.h"
#include "script/script_world.h"

namespace zt {
namespace {

void ReleaseInterpreterFrames() { GetInterpreter().ResetFrames(); }

// The words a safe-point collection finds only in the interpreter: every live frame's registers, arguments,
// staged arguments, callee, constants and saved "other" words, and the call context.
void MarkInterpreterRoots(GCHeap& heap) {
  const Interpreter& in = GetInterpreter();
  for (uint32_t i = 0; i < in.GetFrameCount(); ++i) {
    const CallFrame* frame = in.FrameAt(i);
    heap.MarkValues(frame->registers, frame->function->register_count);
    heap.MarkValues(frame->function->constants.data(), frame->function->constants.size());
    if (frame->argv) heap.MarkValues(frame->argv, static_cast<size_t>(frame->argc));
    heap.MarkValues(frame->staged, frame->staged_count);
    heap.MarkValue(frame->callee);
    heap.MarkValue(frame->saved_context.saved_other);
    // A frame keeps the try slots of an earlier frame in its place; only its function's own are live.
    for (uint32_t t = 0; t < frame->function->try_slot_count; ++t) heap.MarkValue(frame->try_slots[t].saved_other);
  }
  const VMCallContext& context = GetVMCallContext();
  heap.MarkValue(context.current_other);
  if (context.current_function) heap.MarkObject(context.current_function);
}

// "NaN", "Infinity" and "undefined" on the global object.
void DefineGlobalConstants(QXObjectBase* global) {
  global->DefineOwnValue(InternName("NaN"), MakeRealValue(std::numeric_limits<double>::quiet_NaN()), kAttrPrototype);
  global->DefineOwnValue(InternName("Infinity"), MakeRealValue(std::numeric_limits<double>::infinity()),
                         kAttrPrototype);
  global->DefineOwnValue(InternName("undefined"), kUndefinedValue, kAttrPrototype);
}

void InitVMState(QXObjectBase* global, QXObjectBase* second) {
  VMRealm& realm = GetVMRealm();
  realm.global_object = global;
  GCHeap::current()->MakePermanent(global);
  GCHeap::current()->MakePermanent(second);
  VMCallContext& context = GetVMCallContext();
  context.current_other = MakeObjectValue(global);
  context.current_function = nullptr;
  SetRealEpsilon(0.00001);
}

}  // namespace

ScriptWorld& GetScriptWorld() { return GetWorld<ScriptWorld>(); }
void MakeScriptWorld() { GetScriptWorld(); }

Interpreter& GetInterpreter() { return GetScriptVMState().interpreter; }
IRModuleLoader& IRModuleLoader::Get() { return GetScriptVMState().module_loader; }
JSFunctionKindIntrinsics& GetJSFunctionKindIntrinsics() { return GetScriptVMState().function_kinds; }

void InitScriptVM(int32_t gc_mode, bool debugger, uint8_t option, std::span<const BuiltinFamily> realm) {
  InstallVMState(new ScriptVMState);
  InstallAllocationFailureHandlers();
  GCHeap* heap = GCHeap::Create(gc_mode);
  heap->set_frame_storage_release_hook(ReleaseInterpreterFrames);
  heap->set_safe_point_root_marker(MarkInterpreterRoots);
  QXObjectBase* first = NewNullPrototypeObject();
  QXObjectBase* second = NewNullPrototypeObject();
  InitVMState(second, first);
  GetVMState().make_pending_value = MakePendingBuiltin;
  // A throw outside native argument conversion stops a native debugger and records the script stack.
  GetVMErrorState().write_stack_text = [](std::string& out) {
    DebugBreakIfDebuggerPresent();
    WriteScriptStackText(out);
  };
  InternStandardNames();
  DefineGlobalConstants(GetGlobalObject());
  init_core_prototypes();
  RegisterBuiltinFamilies(realm);
  if (debugger) GetInterpreter().debug_state = std::make_unique<InterpreterDebugState>(GetInterpreter());
  GetScriptVMState().option = option;
  GetInterpreter().EnsureRegisterStack();
}

// The heap goes first (without a final collection nothing is finalised), then everything the state owns.
void ShutdownScriptVM(bool final_collection) {
  // The debugger state restores patched code and unroots its objects while records and heap still exist.
  GetInterpreter().debug_state.reset();
  GetInterpreter().ResetFrames();
  GCHeap::Destroy(final_collection);
  UninstallVMState(&GetScriptVMState());
  RemoveAllocationFailureHandlers();
}

bool IsScriptVMRunning() { return HasVMState(); }

QXObjectBase* NewNullPrototypeObject() { return NewQXObjectBase(&OrdinaryObjectMethods); }

QXObjectBase* NewObjectWithPrototype(QXObjectBase* prototype) {
  QXObjectBase* o = NewQXObjectBase(&OrdinaryObjectMethods);
  o->SetPrototype(prototype);
  return o;
}

QXObjectBase* NewPlainObject() { return NewObjectWithPrototype(GetObjectPrototype()); }

ztval RunStartupFunction(CScriptRef* function) {
  QXObjectBase* self = (function->flags() & kFunctionZTL) ? GetGlobalVarsObject() : GetGlobalObject();
  // The function is rooted by the loader and self is permanent; nothing else is held across the call.
  return CallWithSafePoints(MakeObjectValue(self), function);
}

ztval CallWithSafePoints(ztval self, CScriptRef* function) {
  // Only an entry that runs the code in the loop straight away may allow safe points: a native entry
  // (generators, async functions, natives) keeps words of its own in C++ locals.
  const EntryRoutine entry = function->entry();
  FunctionCode* const code = CompiledCodeOf(function);
  const bool runs_in_loop = code && (entry == InvokeFunctionObject || entry == InvokeJSFunctionObject);
  if (!runs_in_loop) return JS_Call(self, MakeObjectValue(function), 0, nullptr);
  SafePointScope safe_points;
  // The function is known and its entry is one of the loop's: the call goes straight to it, past the
  // generic call's look-up of the callee word.
  CheckNativeStack();
  if (entry == InvokeFunctionObject) return InvokeCompiledFunctionObject(self, function, code);
  return entry(self, MakeObjectValue(function), 0, nullptr);
}

void CopyStructMembers(QXObjectBase* target, QXObjectBase* source) {
  if (!source) return;
  std::vector<KeyId> keys;
  {
    PropertyEnumerator walk(source, false, PropertyEnumerator::Filter::Both, nullptr);
    while (const auto key = walk.Next()) keys.push_back(*key);
  }
  for (KeyId key : keys) {
    ztval v = source->Get(key);
    CScriptRef* f = ValueAsFunction(v);
    if (f && f->bound_self() == MakeObjectValue(source)) {
      v = MakeObjectValue(f->CloneWithSelf(MakeObjectValue(target)));
    }
    target->Set(key, v);
  }
}

std::optional<uint64_t> GetResourceRefIndex(ztval v) {
  if (Is(v, ValueKind::ResourceRef)) return ResourcePayload(v);
  if (QXObjectBase* o = ValueAsObject(v); o && Is(o->internal_value(), ValueKind::ResourceRef)) {
    return ResourcePayload(o->internal_value());
  }
  return std::nullopt;
}

ztval GetArgOrUndefined(int32_t argc, const ztval* argv, int32_t index) {
  return index < argc ? argv[index] : kUndefinedValue;
}

int32_t ValueToColour(ztval v) { return ValueToInt32(v); }

void RaiseFormattedError(const char* format, int32_t value) { RaiseError(log::Format(format, value)); }

namespace {

// Whether a tracer is attached, read from /proc/self/status. Every script throw asks, so the answer is
// kept for a quarter of a second: a debugger attached within that time stops at a later throw.
bool NativeDebuggerAttached() {
  using Clock = std::chrono::steady_clock;
  ScriptWorld& world = GetScriptWorld();
  const int64_t now = Clock::now().time_since_epoch().count();
  const int64_t quarter = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(250)).count();
  if (world.debugger_checked && now - world.debugger_checked_at < quarter) return world.debugger_attached;
  // Read into the stack, without allocating: this runs while an error is thrown, also one saying that memory
  // has run out, where a failed allocation would end the program instead.
  bool traced = false;
  char text[4096];
  if (const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); fd >= 0) {
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n > 0) {
      text[n] = '\0';
      if (const char* at = std::strstr(text, "\nTracerPid:")) traced = std::atoi(at + 11) != 0;
    }
  }
  world.debugger_attached = traced;
  world.debugger_checked_at = now;
  world.debugger_checked = true;
  return traced;
}

}  // namespace

bool DebugBreakIfDebuggerPresent() {
  if (!NativeDebuggerAttached()) return false;
  std::raise(SIGTRAP);
  return true;
}

uint32_t GetScriptFrameCount() { return GetInterpreter().GetFrameCount(); }

ValueArgList::~ValueArgList() {
  if (entries_ != inline_) MemoryManager::Free(entries_);
}

void ValueArgList::Resize(uint32_t count) {
  if (entries_ != inline_) MemoryManager::Free(entries_);
  entries_ = count <= kInline ? inline_
                              : static_cast<ztval*>(MemoryManager::AllocArray(sizeof(ztval), count, 1, __FILE__,
                                                                              __LINE__, true));
  count_ = count;
  for (uint32_t i = 0; i < count; ++i) entries_[i] = kUndefinedValue;
}

bool ValueArgList::FromArray(ztval array_word) {
  QXArray* array = ValueAsArray(array_word);
  if (!array) {
    Resize(0);
    return true;
  }
  // A sparse array can claim any length without storing it.
  if (array->length() > static_cast<uint64_t>(kMaxArgumentListLength)) {
    Resize(0);
    return false;
  }
  Resize(static_cast<uint32_t>(array->length()));
  const ArrayStorage& storage = array->storage;
  if (storage.kind == ArrayStorage::kSparse) {
    for (const auto& [index, entry] : storage.sparse) {
      if (index < count_) entries_[index] = entry.value;
    }
  } else {
    for (uint32_t i = 0; i < count_ && i < storage.dense.size(); ++i) {
      if (storage.dense[i] != kUnsetValue) entries_[i] = storage.dense[i];
    }
  }
  return true;
}

}  // namespace zt
