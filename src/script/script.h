// Script execution: what other subsystems and tools may use of it. The VM, the builtin bindings and the
// module format stand in the public headers beside this one; the entry points below are the rest.
// Everything else in script/ (the interpreter, bytecode, operators, the builtins' bodies) is private.
//
//   forward.h         the script layer's types by name only, for headers that just mention them
//   vm.h              starting and ending the VM, running script functions
//   binding.h         Bind<>: builtins as plain functions, their rows and families
//   registry.h        defining builtins, classes and variables on the global object
//   ztir_module.h     ZTIR modules: their decoded form, the reader that checks them, and the writer
//   ztir_ops.h        the IR opcode table: mnemonics and operand kinds
//   ztir_assembler.h  the ZTIR text assembler and disassembler
//   error_texts.h     the message texts raised at more than one site, in script and above it
//   resources.h       the resource object scripts reach by reference, and values to resources
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/function.h"
#include "core/ztval.h"

namespace zt {

class CScriptRef;
class FunctionCode;
class QXObjectBase;
class InterpreterDebugState;
struct Builtin;
struct BuiltinFamily;
struct ScriptWorld;

// ---- The script layer's world in the installed runtime, made on first use: the game flow and values, the
// hooks below, the benchmark clocks. The program makes it after the core's.
ScriptWorld& GetScriptWorld();
void MakeScriptWorld();

// ---- Installing ZTIR modules: each function becomes bytecode and a function object bound on the global
// object under its name; the start-up functions run when the program's start-up is done.
// Verifies and installs a module held in memory; a module that fails verification is refused whole with a
// log line naming `source` and the reason. Answers whether it was installed.
bool LoadModuleBuffer(std::span<const uint8_t> bytes, std::string_view source);
// Reads a module file (never more than 256 MiB) and installs it; "Could not open IR file '{}'." when it
// cannot be opened.
bool LoadModuleFile(const std::string& path);
// Calls the start-up functions of every installation in order (an exception leaves the rest uncalled and
// propagates), then forgets them.
void RunModuleStartupFunctions();

// ---- Calling script functions: the script language's (compiled and native) and JavaScript's compiled
// functions, chosen as the interpreter's inline call chooses.
ztval InvokeFunctionObject(ztval self, ztval function, int32_t argc, const ztval* argv);
ztval InvokeJSFunctionObject(ztval self, ztval function, int32_t argc, const ztval* argv);
// InvokeFunctionObject without arguments for a function object whose entry it is and whose code is compiled,
// on a native stack already checked: the call past the entry's look-up of the function from its word.
ztval InvokeCompiledFunctionObject(ztval self, CScriptRef* f, FunctionCode* code);

// What the generator and async families of the ECMAScript library give the functions compiled code makes.
// Null until those families are registered; making a generator or async function before then is an error.
struct JSFunctionKindIntrinsics {
  EntryRoutine generator_start = nullptr;
  EntryRoutine async_generator_start = nullptr;
  QXObjectBase* generator_function_prototype = nullptr;
  QXObjectBase* async_function_prototype = nullptr;
  QXObjectBase* async_generator_function_prototype = nullptr;
};
JSFunctionKindIntrinsics& GetJSFunctionKindIntrinsics();

// ---- The debugger: the interpreter's debugger state exists only when the VM starts with the debug flag.
// A debugger link as the debugger state holds it; deleted through this destructor.
class DebuggerInterface {
 public:
  virtual ~DebuggerInterface() = default;
  // Serves the link without blocking; may call any of the state's operations.
  virtual void Poll(InterpreterDebugState& /*state*/) {}
  // Keeps the application responsive while paused and returns after a short wait.
  virtual void Wait(InterpreterDebugState& /*state*/) {}
};
// Hands the debugger state a link, replacing any it held; false (and the link dropped) without a state.
bool SetDebuggerLink(std::unique_ptr<DebuggerInterface> link);
// Once a frame: lets the debugger link serve its requests; nothing without a debugger state.
void ServiceDebugger();

// ---- Property caches: objects with this method table read and write a property their own keys lack as the
// ordinary [[Get]] and [[Set]] do when a prototype holds it as an accessor (the getter or setter called with
// the object as this). Property instructions then call such an accessor of the object's prototype through
// their cache instead of looking the name up again. The ordinary table is always one.
void AllowPrototypeAccessorCache(const ObjectMethodTable* methods);
// A built-in variable whose bound halves (their entries `getter` and `setter`) a cached accessor entry may
// skip: `get` answers the value for the object, `set` stores it and answers true. Either answers that it
// cannot (kUnsetValue, false) when the object or the value needs the bound half, which then runs as before.
// They must do exactly what the halves do for the cases they take, and raise nothing.
struct DirectAccessor {
  NativeRoutine getter = nullptr;
  NativeRoutine setter = nullptr;
  ztval (*get)(QXObjectBase* object) = nullptr;
  bool (*set)(QXObjectBase* object, ztval value) = nullptr;
  // Optional, for a get that answers a float its receiver's native holds: the float's address for a receiver
  // whose internal word is a non-null pointer, at the same distance past that pointer in every receiver with
  // this receiver's methods; null when the receiver does not qualify. Property instructions then read the
  // float themselves.
  const float* (*field)(QXObjectBase* object) = nullptr;
};
void AllowDirectAccessors(std::span<const DirectAccessor> accessors);

// ---- Game flow requests that scripts make and the room flow applies after the step: go to a room, end the
// game with an exit code, restart it. The record is the runtime's; the rooms subsystem reads and resets it.
enum class RoomChangeKind : int16_t { Goto = 0, EndGame = 1, RestartGame = 2 };
// At rest {Goto, -1, 0}: a change is pending when the kind is not Goto or the target is not negative.
struct PendingRoomChange {
  RoomChangeKind kind = RoomChangeKind::Goto;
  int32_t target = -1;
  int32_t exit_code = 0;
  bool IsPending() const { return kind != RoomChangeKind::Goto || target >= 0; }
};
PendingRoomChange& GetPendingRoomChange();
// Whether a frame loop will apply the requests; without one (no archives, or a single frame) ending the
// game ends the process at once. The program sets it during start-up.
void SetFrameLoopActive(bool active);
bool IsFrameLoopActive();
// game_end([errorCode]) and game_restart(); the VM-facing family registers them.
void game_end(std::optional<int32_t> errorCode);
void game_restart();

// ---- Named constants: each a global and a member of an enum object named after its group.
struct EnumMember {
  const char* name;
  int64_t value;
};
struct EnumGroup {
  const char* name;
  std::span<const EnumMember> members;
  bool also_global;  // each member is first defined as a global
};
// Finds the group's enum object (a global of its name holding an object) or makes it, then defines every
// member in order, int64 with attribute byte 0.
QXObjectBase* DefineEnumGroup(const EnumGroup& group);

// ---- Registration steps of the script subsystem, for the program's registration order.
// The VM-facing family in its runs, in order: its enum group; variables (after the system builtins' frame-rate and
// window variables); functions up to show_debug_log; static_get and static_set (after the archive's asset
// and handle builtins); the collector, debug and retired builtins (after the external-function builtins,
// browser_input_capture and the tag builtins).
extern const BuiltinFamily kVMEnumFamily;
extern const BuiltinFamily kVMVariablesFamily;
extern const BuiltinFamily kVMFunctionsFamily;
extern const BuiltinFamily kVMStaticsFamily;
extern const BuiltinFamily kVMCollectorFamily;
void RegisterPathEnumGroup();
void RegisterSpriteSpeedEnumGroup();
void RegisterSequenceEnumGroups();
void RegisterParticleEnumGroups();
void RegisterCoreEnumGroups();
void register_builtin_constants();
// The "[[BenchmarkSuite]]" and "[[BenchmarkState]]" prototypes, their methods and the class.
extern const BuiltinFamily kBenchmarkSuiteFamily;
extern const BuiltinFamily kBenchmarkStateFamily;

// ---- What other subsystems answer for the VM-facing builtins.
// The game-object layer: the script objects of the instances a target denotes, in iteration order, walked
// with the caller's self as both self and other; false when the value names no instance, object or target.
using InstanceTargetSource = bool (*)(ztval target, ztval self, std::vector<QXObjectBase*>& out);
void SetInstanceTargetSource(InstanceTargetSource source);
// The archive, for static_get: the script wrapper of a resource-reference payload whose tag derives from
// the script resource tag and whose index names a script of the script table; null for any other payload.
using ScriptWrapperSource = QXObjectBase* (*)(uint64_t payload);
void SetScriptWrapperSource(ScriptWrapperSource source);
// The input layer: the device number of the gamepad in a slot, or -1 when the slot is not in use.
using GamepadSlotDeviceSource = int32_t (*)(int32_t slot);
void SetGamepadSlotDeviceSource(GamepadSlotDeviceSource source);

}  // namespace zt
