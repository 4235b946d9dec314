// The core's types by name only, for headers that mention them without using them, plus the few small
// aliases and enumerations that declarations need whole.
#pragma once

#include <cstdint>

namespace zt {

struct ztval;

// ---- Heap, objects and values
class TracedGCBase;
class GCHeap;
class PropertyShape;
class QXObjectBase;
class QXString;
class QXArray;
class ZTLArray;
class QXException;
class CScriptRef;
class ZTInstance;
struct BigIntValue;
struct ObjectMethodTable;
struct PropertySlot;

// ---- Property and variable names
using KeyId = uint32_t;
inline constexpr KeyId kNoKey = 0xFFFFFFFFu;
struct NameTable;

// ---- Functions: the language of their code and the native entry shapes
enum class FunctionLanguage : uint8_t { Script = 0, JavaScript = 1 };
// (self, function word, argument count, arguments) → result.
using NativeRoutine = ztval (*)(ztval self, ztval function, int32_t argc, const ztval* argv);
// (constructor, new target, argument count, arguments) → result.
using ConstructRoutine = ztval (*)(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc,
                                   const ztval* argv);

// ---- The runtime, the VM state and its parts
class Runtime;
class World;
class VMState;
struct VMErrorState;
struct VMCallContext;
struct VMRealm;
struct VMHostHooks;
struct WellKnownSymbols;
struct AgentRecord;
struct CoreWorld;

}  // namespace zt
