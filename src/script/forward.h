// The script layer's types by name only, for headers that mention them without using them.
#pragma once

namespace zt {

// ---- Builtins and their binding
struct Builtin;
struct BuiltinFamily;
struct This;
struct Self;
struct Rest;
struct NativeCallFrame;

// ---- The VM and the interpreter
class ScriptVMState;
struct ScriptWorld;
class Interpreter;
class InterpreterDebugState;
class DebuggerInterface;
class FunctionCode;
struct CallFrame;
struct JSFunctionKindIntrinsics;
struct PendingRoomChange;

// ---- Modules
class IRModuleLoader;
struct ZtirModule;

}  // namespace zt
