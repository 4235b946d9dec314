// The VM state: one object that owns everything the running VM keeps between calls (the error state,
// the call context, the realm's objects, the name table, the host hooks and the core's caches). It is
// made by InitScriptVM and destroyed by ShutdownScriptVM, and owned meanwhile by the runtime; code that
// uses the core without the script VM (the core's own tests and benchmarks) makes one with a VMStateScope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/conversions.h"
#include "core/hash_map.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/ztval.h"

namespace zt {

class QXObjectBase;
class QXString;
class CScriptRef;

struct VMErrorState {
  // Rooted while it is held, so it survives collections during unwinding.
  ztval pending_thrown_value = kUnsetValue;
  bool pending_value_rooted = false;  // in the current heap; the heap's end clears it
  std::string last_stack_text;
  // A line the unhandled report adds after the error's text when the error still pending is this value
  // (the global a failed call named); the error's own message stays as scripts read it.
  std::string report_detail;
  ztval report_detail_value = kUnsetValue;
  int32_t native_call_depth = 0;
  bool stack_capture = false;
  // Writes the current script call stack; set by the interpreter.
  void (*write_stack_text)(std::string& out) = nullptr;
};

// What is running: the function object and the script language's "other" word.
struct VMCallContext {
  CScriptRef* current_function = nullptr;
  ztval current_other = kUndefinedValue;
};

// The realm's objects, made permanent by VM start-up; null until then.
struct VMRealm {
  QXObjectBase* global_object = nullptr;
  QXObjectBase* object_prototype = nullptr;    // ECMAScript Object.prototype
  QXObjectBase* function_prototype = nullptr;  // ECMAScript Function.prototype
  QXObjectBase* struct_prototype = nullptr;    // the script language's default struct prototype
  QXObjectBase* ztl_function_prototype = nullptr;
  QXObjectBase* number_prototype = nullptr;
  QXObjectBase* string_prototype = nullptr;
  QXObjectBase* boolean_prototype = nullptr;
  QXObjectBase* bigint_prototype = nullptr;
  QXObjectBase* symbol_prototype = nullptr;
  QXObjectBase* array_prototype = nullptr;  // ECMAScript Array.prototype
  QXObjectBase* promise_prototype = nullptr;
  QXObjectBase* promise_constructor = nullptr;  // rooted; null until the library registers Promise
  QXObjectBase* array_buffer_prototype = nullptr;  // null until the library registers ArrayBuffer
  QXObjectBase* async_from_sync_iterator_prototype = nullptr;
  QXObjectBase* iterator_prototype = nullptr;        // %IteratorPrototype%
  QXObjectBase* async_iterator_prototype = nullptr;  // %AsyncIteratorPrototype%
  QXObjectBase* generator_prototype = nullptr;       // %GeneratorPrototype%
  QXObjectBase* async_generator_prototype = nullptr;  // %AsyncGeneratorPrototype%
  // The script language's core error prototypes (Error 0, RangeError 2, ReferenceError 3, TypeError 5),
  // which MakeErrorValue gives to caught native errors.
  QXObjectBase* error_prototypes[7] = {};
  // The ECMAScript library's error prototypes, by error kind 0-6.
  QXObjectBase* js_error_prototypes[7] = {};
  // The object that holds the script language's global variables.
  QXObjectBase* global_vars_object = nullptr;
  // The function that handles exceptions nothing caught, or null.
  QXObjectBase* unhandled_exception_handler = nullptr;
  // Completes a new String wrapper (its length, index properties and internal methods); set by the
  // library's String family, null before it.
  void (*complete_string_wrapper)(QXObjectBase* wrapper) = nullptr;
  // A wrapper of s's own property under key, read without making the wrapper: true with *value set to the
  // length or the unit at an index, true with *value unset when the wrapper has no such own property,
  // false when only the wrapper can answer (its internal slots). Set by the String family, null before it.
  bool (*string_own_value)(QXString* s, KeyId key, ztval* value) = nullptr;
};

// The value text writers' guards against cycles, kept across nested writes: the containers being
// written, and the objects marked by the outermost concatenation.
struct ConcatenationGuard {
  uint32_t depth = 0;
  std::vector<QXObjectBase*> marked;
};
struct ValueTextState {
  std::vector<const void*> visited;
  ConcatenationGuard concatenation;
};

// The agent that Atomics operates as: set once at start, never changed by the runtime.
struct WaiterRecord;
// The agents waiting at one place of a shared buffer. Every script runs on the main thread, which may not
// wait, so no list is ever added.
struct WaiterList {
  const void* buffer = nullptr;
  int64_t byte_index = 0;
  std::vector<int32_t> waiting_signifiers;
};
struct AgentRecord {
  bool little_endian = true;
  bool can_suspend = false;
  int32_t signifier = -1;
  // Whether atomic operations on elements of 1, 2 and 8 bytes are lock-free (4 bytes always are).
  bool is_lock_free_1 = false;
  bool is_lock_free_2 = false;
  bool is_lock_free_8 = false;
  // Waiter records by key; a key looked up for the first time gets an empty entry.
  CHashMap<int64_t, WaiterRecord*> waiters;
  std::vector<WaiterList> waiter_lists;
};

// A key for the calling thread: the same on every call from one thread, different for threads alive together.
uint64_t CurrentThreadKey();

class VMState {
 public:
  VMState() = default;
  virtual ~VMState() = default;
  VMState(const VMState&) = delete;
  VMState& operator=(const VMState&) = delete;

  VMCallContext call_context;
  VMRealm realm;
  VMErrorState errors;
  NameTable names;
  VMHostHooks hooks;
  WellKnownSymbols well_known_symbols;
  ValueTextState value_text;
  AgentRecord agent;
  // Generators whose body is running: resuming one of them again would re-enter its body.
  std::vector<const QXObjectBase*> running_generators;
  double real_epsilon = 0.00001;
  // Makes the value a pending word in a slot stands for (ztval.h); the builtin registry's, set with the VM.
  ztval (*make_pending_value)(ztval pending) = nullptr;
  // The thread that made the VM, the only one that runs scripts.
  const uint64_t thread_key = CurrentThreadKey();
  // Shared strings made on first use and rooted for the heap's life.
  QXString* empty_string = nullptr;
  QXString* no_message = nullptr;
};

// The installed runtime's VM state; there must be one.
inline VMState& GetVMState() { return *runtime_detail::current->vm_state; }
inline bool HasVMState() { return runtime_detail::current != nullptr && runtime_detail::current->vm_state != nullptr; }
// Gives the state to the installed runtime, which owns it from then on; UninstallVMState destroys it.
void InstallVMState(VMState* state);
void UninstallVMState(VMState* state);

inline VMErrorState& GetVMErrorState() { return GetVMState().errors; }
inline VMCallContext& GetVMCallContext() { return GetVMState().call_context; }
inline VMRealm& GetVMRealm() { return GetVMState().realm; }

// A runtime of its own with a bare VM state for its lifetime, for code that uses the core without the
// script VM; the runtime it replaced comes back when it ends.
class VMStateScope {
 public:
  VMStateScope() { scope_.runtime().vm_state = new VMState; }
  VMStateScope(const VMStateScope&) = delete;
  VMStateScope& operator=(const VMStateScope&) = delete;

 private:
  RuntimeScope scope_;
};

}  // namespace zt
