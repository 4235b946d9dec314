// Function objects: every callable script value is a CScriptRef, a script object that also carries
// what to run (a native routine or compiled code) and how (its call entry and construct hook).
#pragma once

#include <cstdint>

#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/forward.h"
#include "core/script_object.h"

namespace zt {

class CScriptRef;

// Function flags.
enum FunctionFlags : uint32_t {
  kFunctionZTL = 0x01,
  kFunctionJS = 0x02,
  kFunctionArrow = 0x04,
  kFunctionGenerator = 0x08,
  kFunctionAsync = 0x10,
  kFunctionConstructor = 0x20,
  // A native method that takes a string this as it is instead of its wrapper object (String.prototype's
  // methods, which read their text from either).
  kFunctionStringThis = 0x10000,
};

// FunctionLanguage (which picks a function's call entry and interpreter loop), NativeRoutine and
// ConstructRoutine are declared in core/forward.h.

// What a function object runs.
enum class CodeKind : int32_t { Native = 0, Compiled = 1 };

using EntryRoutine = NativeRoutine;

class CScriptRef : public TaggedInherit<CScriptRef, QXObjectBase> {
 public:
  static constexpr const char* kTypeName = "Function";

  CScriptRef(const ObjectMethodTable* methods, CodeKind code_kind, void* code, EntryRoutine entry);
  void Trace(GCHeap& heap) override;

  // A copy with the same code, entries, words, name, flags and prototype, and every own property copied
  // with SetOwnValue (so each carries 0x77 in the copy).
  CScriptRef* Clone();
  CScriptRef* CloneWithSelf(ztval self);

  CodeKind code_kind() const { return code_kind_; }
  NativeRoutine native_routine() const { return reinterpret_cast<NativeRoutine>(code_); }
  // What a compiled function runs; the script layer that compiled it reads it.
  void* code() const { return code_; }
  void SetCode(CodeKind kind, void* code) {
    code_kind_ = kind;
    code_ = code;
  }
  EntryRoutine entry() const { return entry_; }
  void set_entry(EntryRoutine entry) { entry_ = entry; }
  ConstructRoutine construct_hook() const { return construct_hook_; }
  void set_construct_hook(ConstructRoutine hook) { construct_hook_ = hook; }
  ztval bound_self() const { return bound_self_; }
  void SetBoundSelf(ztval self) {
    WriteBarrierValue(this, self);
    bound_self_ = self;
  }
  QXString* name() const { return name_; }
  void SetName(QXString* name);
  uint32_t flags() const { return flags_; }
  void set_flags(uint32_t flags) { flags_ = flags; }
  int32_t module_tag() const { return module_tag_; }
  void set_module_tag(int32_t tag) { module_tag_ = tag; }

 private:
  CodeKind code_kind_;
  void* code_;
  EntryRoutine entry_;
  ConstructRoutine construct_hook_ = nullptr;
  ztval reserved_ = kUndefinedValue;
  ztval bound_self_ = kUndefinedValue;
  QXString* name_ = nullptr;
  uint32_t flags_ = 0;
  int32_t module_tag_ = 0;
  ztval inline_slots_[kInlineSlots] = {};
};

CScriptRef* NewCScriptRef(const ObjectMethodTable* methods, CodeKind code_kind, void* code, EntryRoutine entry);
// A native function: flags 0x02, the ECMAScript Function.prototype, "length" and "name" (0x72); a
// constructible one gets the placeholder construct hook that makes an empty object.
CScriptRef* CreateNativeFunctionObject(NativeRoutine routine, int32_t length, bool constructible, const char* name);

// Whether the object, of the function objects' tag (`function_tag`, CScriptRef's), is the function object
// itself: its internal word wraps no object and points at no native (compiled handlers carry an unset
// word there, others undefined), so the cast would only reach its own tag.
inline bool IsBareFunctionObject(const QXObjectBase* object, uint16_t function_tag) {
  const ztval inner = object->internal_value();
  return object->type_tag() == function_tag && !Is(inner, ValueKind::Object) && !Is(inner, ValueKind::Pointer);
}
// The function object a word is or stands for, else null.
CScriptRef* ValueAsFunction(ztval v);
// A proxy made over a target that could not be called has no call entry and is not callable.
bool IsProxyWithoutCallEntry(const CScriptRef* f);
inline bool IsCallableValue(ztval v) {
  const CScriptRef* f = ValueAsFunction(v);
  return f && (f->entry() || !IsProxyWithoutCallEntry(f));
}
inline bool JS_IsCallable(ztval v) { return IsCallableValue(v); }
bool JS_IsConstructor(ztval v);
// Raises `message` (TypeError) unless the word is or stands for a function object.
CScriptRef* RequireFunction(ztval v, const char* message = "expected function");
// Raises `message` (Error) unless the word is an object; a kind-3 word without an object gives null.
QXObjectBase* RequireObject(ztval v, const char* message = kExpectedObject.data());

// The most arguments a list made from an array or array-like may hold (apply, argument arrays of
// builtins): the length is the script's to choose, and each element read from a plain object interns
// its index as a name.
inline constexpr int64_t kMaxArgumentListLength = 65536;

// Calls through the function's entry; "Invalid call target" (TypeError) when there is none.
ztval JS_Call(ztval self, ztval function, int32_t argc, const ztval* argv);
ztval JS_CallObject(QXObjectBase* self, QXObjectBase* function, int32_t argc, const ztval* argv);
// "type error" (TypeError) unless the constructor stands for a function with a construct hook.
ztval JS_Construct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);
// True when the function object has a construct hook.
inline bool IsConstructorFunction(const CScriptRef* f) { return f && f->construct_hook(); }
// JS_Construct with no new target while the VM's current-other word is `self`, restored afterwards (also
// when the construction throws); script_execute constructs through it.
ztval ConstructWithSelf(ztval self, CScriptRef* function, int32_t argc, const ztval* argv);
// The sign of the comparator's answer truncated to 32 bits.
int32_t CallComparator(ztval self, ztval comparator, ztval a, ztval b);

// OrdinaryHasInstance without its step for bound functions: a bound function is not unwrapped.
bool JS_OrdinaryHasInstance(ztval constructor, ztval value);

// ECMAScript's this for a call of f: its bound self when it has one, else the given self; undefined and
// null become the global object, other primitives their wrapper objects (a string stays a string for a
// native function flagged kFunctionStringThis).
ztval ResolveJSThis(const CScriptRef* f, ztval self);

// Entry routines. The ECMAScript library's native functions: this as ResolveJSThis gives it, the current
// function set for the call.
ztval NativeFunctionTrampoline(ztval self, ztval function, int32_t argc, const ztval* argv);
ztval NewEmptyObjectNative(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);
// The construct hook of plain ECMAScript functions: a new object from the constructor's "prototype"
// (Object.prototype when that is not an object), unless the function carries a hook of its own.
ztval JS_FunctionConstruct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);

// Wrapper objects and the ECMAScript ToObject. A wrapper is an ordinary object with the realm's prototype
// for its kind and the value in its data slot ("[[NumberData]]" ...).
QXObjectBase* JS_NewObject();
QXObjectBase* JS_ToObject(ztval v);
QXObjectBase* NewNumberWrapper(ztval number);
QXObjectBase* NewBooleanWrapper(ztval boolean);
QXObjectBase* NewStringWrapper(ztval string);
QXObjectBase* JS_NewBigIntObject(ztval bigint);
QXObjectBase* JS_NewSymbolObject(ztval symbol);

}  // namespace zt
