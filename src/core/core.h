// The core runtime: what every other subsystem may use of it, in groups. The small services (assertions,
// native blocks, the stack limit, ...) are declared here; the larger ones stand in the public headers listed
// below. Everything else in core/ is private to it.
//
// The value word
//   ztval.h            the script value word: its kinds, makers, tests and accessors
//   forward.h          the core's types by name only, for headers that just mention them
//   type_tags.h        class ids of natives that travel inside values (TaggedInherit)
// Script objects
//   script_object.h    QXObjectBase: every script object, and its method table
//   property_shape.h   which own keys an object has, in which slots
//   name_table.h       property and variable names as key ids
//   accessors.h        accessor properties and the ordinary internal methods
//   boxes.h            strings, big numbers, symbols and BigInts
//   arrays.h           script arrays
//   indexed_elements.h the elements behind an integer-indexed object (a typed array)
//   function.h         CScriptRef: callable values
//   proxy_object.h     QXProxyObject: the proxy class and its slots
//   zt_instance.h      reference-counted natives that scripts can hold
// The collector
//   gc_heap.h          the collected heap, roots and tracing
//   gc_hooks.h         what the layers above may hang on the collector
//   slab_pool.h        equal slots carved from large blocks, for records made by the hundred thousand
// Conversions and errors
//   conversions.h      the lenient argument conversions of builtins
//   js_conversions.h   the ECMAScript type conversions
//   text_parsers.h     whole-text number parsers
//   script_errors.h    raising and catching script errors from native code
//   error_texts.h      the message texts raised at more than one site, in core and above it
// The runtime
//   runtime.h          the runtime object: VM state, heap and each subsystem's world
//   vm_state.h         the VM state and its owner's start and end
//   log.h              the process logger
// Tables and text
//   hash_map.h         CHashMap, the open-addressing map behind most runtime tables
//   hashing.h          checksums and hashes that stored data and lookups depend on
//   utf8.h             UTF-8 walking by code point, and the UTF-16 conversions at platform boundaries
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/ztval.h"

namespace zt {
class QXObjectBase;
class QXString;
struct BigIntValue;
struct CoreWorld;
struct ObjectMethodTable;
}  // namespace zt

// ---- Invariant checks: on in every build except Release; a failure names the condition and the place.
namespace zt {
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line);
}
#if defined(ZT_ENABLE_ASSERTS)
#define ZT_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::zt::AssertionFailed(#condition, __FILE__, __LINE__))
#else
#define ZT_ASSERT(condition) static_cast<void>(0)
#endif

// ---- Raw native blocks, labelled with the caller's file and line; they go back through Free only.
namespace zt::MemoryManager {
// Null for size 0; otherwise a new block, zero-filled when `clear` is set.
void* Alloc(uint64_t size, const char* file, int line, bool clear);
// A block of element_size × count1 × count2 bytes (pixel buffers: 4 × width × height); null when the
// product is 0 or does not fit in 64 bits.
void* AllocArray(uint64_t element_size, uint64_t count1, uint64_t count2, const char* file, int line,
                 bool clear);
// Releases a block; null is ignored.
void Free(void* block);
// New size 0 releases the block and returns null. Otherwise the block is resized (it may move) and, when it
// grows, bytes old_size .. new_size − 1 are zeroed.
void* Realloc(void* block, uint64_t old_size, uint64_t new_size, const char* file);
// Realloc on the pointer held at `block`, storing the result back there.
void ResizeBlock(void** block, uint64_t old_size, uint64_t new_size, const char* file);
}  // namespace zt::MemoryManager

namespace zt {

// ---- Running out of memory. Inside a running script a failed allocation becomes the catchable RangeError
// "Out of memory"; everywhere else the process ends with one fatal line and kOutOfMemoryExitCode. Failed
// operator new takes the first path where a script runs and throws std::bad_alloc elsewhere, which the
// program's outermost handlers turn into the fatal end. The memory manager's blocks hold low-level
// structures that survive no exception halfway through an update: their failures are fatal at once.
inline constexpr int kOutOfMemoryExitCode = 12;  // ENOMEM's number
inline constexpr std::string_view kOutOfMemoryMessage = "Out of memory";
// Writes "Fatal error: out of memory ..." naming the size (when known) and the place, and ends the process
// with kOutOfMemoryExitCode without running exit handlers, which could need memory themselves.
[[noreturn]] void FatalOutOfMemory(uint64_t size, const char* where);
// The catchable script error when a script runs on this thread and no out-of-memory error is being built
// already; otherwise throws std::bad_alloc.
[[noreturn]] void HandleAllocationFailure();
// For the life of the VM: failed operator new calls go through HandleAllocationFailure, and a std::bad_alloc
// that nothing catches ends as FatalOutOfMemory instead of an abort. Removing puts the previous handlers back.
void InstallAllocationFailureHandlers();
void RemoveAllocationFailureHandlers();
// Sets the memory that a script's failed allocation gives back aside again, if it was given and can be had.
void RestoreOutOfMemoryReserve();

// ---- The core's world in the installed runtime, made on first use: queued native deletions, the shape
// tree, the replaced allocation handlers.
CoreWorld& GetCoreWorld();
void MakeCoreWorld();

// ---- A named lock, re-entrant for the thread that holds it. The name only labels it for diagnostics.
class Mutex {
 public:
  static Mutex* Create(std::string_view name);
  static void Destroy(Mutex* mutex);

  explicit Mutex(std::string_view name);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Waits for and takes the lock; always true.
  bool Lock();
  void Unlock();
  const std::string& name() const { return name_; }

  // BasicLockable, so std::scoped_lock works on it.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  struct Impl;
  Impl* const impl_;  // owned
  std::string name_;
};

// ---- The native stack guard: natives that re-enter the interpreter stop with a script error while the
// thread's stack still has room to unwind.
namespace native_stack_detail {
// The lowest frame address from which this thread may still re-enter; the maximum until measured.
inline thread_local uintptr_t limit = UINTPTR_MAX;
[[gnu::noinline]] void CheckNativeStackSlow(uintptr_t frame);
}  // namespace native_stack_detail
// Raises "Maximum call stack size exceeded" (RangeError) once the stack has grown past its bounds less
// the margin. Fast path: one compare of the frame address.
[[gnu::always_inline]] inline void CheckNativeStack() {
  const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (frame < native_stack_detail::limit) [[unlikely]] native_stack_detail::CheckNativeStackSlow(frame);
}
// The bytes of this thread's stack left above the guard's margin, for a native that recurses as deep as its
// data (a layout over a tree) to ask before it starts; SIZE_MAX when the bounds are unknown.
size_t NativeStackLeft();

// ---- Value text: the display style (where a string is expected) and the concatenation style.
// The display text of a value as a whole (a string raw, arrays and structs in a JSON-like layout).
void AppendDisplayText(std::string& out, ztval v);
// "{ key : value, ... }" over the object's own enumerable string keys, without prototypes.
QXString* StructToText(QXObjectBase* object);
// Appends the concatenation-style text. An object is asked for its "toString" only once per outermost
// call, which is how cycles through toString end.
void AppendValueText(std::string& out, ztval v);
using ValueToStringFn = QXString* (*)(ztval v);
// Converts every value with the converter, then expands "{N}" in the template with their texts ("{{" and
// "}}" are escaped braces; a placeholder without an argument, and any other brace, is copied unchanged).
void FormatValues(std::string& out, std::string_view format, std::span<const ztval> values,
                  ValueToStringFn converter);
// Base 10^9 digits written most significant first, the lower ones padded to nine digits.
std::string BigIntToDecimalString(const BigIntValue& value);

// ---- The ECMAScript comparisons: x < y (the bool word, or undefined when NaN is involved; `left_first`
// says which operand becomes a primitive first; a BigInt meets a Number through the Number's integer part),
// == and ===, and the default element order of the sort methods (-1, 0 or 1).
ztval JS_AbstractRelationalComparison(ztval x, ztval y, bool left_first);
bool JS_AbstractEqualityComparison(ztval x, ztval y);
// Pointer, unset, tagged-native and resource-reference words are never strictly equal, not even to
// themselves.
bool JS_StrictEqualityComparison(ztval x, ztval y);
int JS_DefaultSortCompare(ztval x, ztval y);

// ---- URI escaping over UTF-8 text, with the sets the four global URI functions pass. Both read the text
// up to its first zero byte and answer a new string. Encode writes every byte outside the unescaped set as
// "%XX" and never fails; Decode rebuilds bytes from escapes, keeps the escapes of reserved characters, and
// raises a URIError at the first faulty escape (overlong forms and encoded surrogates pass as they came).
inline constexpr const char kURIUnescapedSet[] =
    ";/?:@&=+$,#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!~*'()";
inline constexpr const char kURIComponentUnescapedSet[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!~*'()";
inline constexpr const char kURIReservedSet[] = ";/?:@&=+$,#";
inline constexpr const char kURIComponentReservedSet[] = "";
ztval JS_Encode(const char* text, const char* unescaped_set);
ztval JS_Decode(const char* text, const char* reserved_set);

// ---- The arguments objects of JavaScript functions. A mapped one ties its first elements to the named
// parameters through accessors on the function's locals object; an unmapped one is a plain object.
// Own properties: "length", "callee", @@iterator, "[[ParameterMap]]", then the arguments under "0", "1", ...
ztval CreateMappedArgumentsObject(ztval callee, ztval locals, int32_t parameter_count, const ztval* parameter_names,
                                  int32_t argc, const ztval* argv);
// "length", a "callee" whose reads and writes throw a TypeError, @@iterator, then the arguments.
ztval CreateUnmappedArgumentsObject(int32_t argc, const ztval* argv);
// Get, Set, GetOwnProperty, Delete and DefineOwnProperty of mapped arguments objects; the rest ordinary.
extern const ObjectMethodTable ArgumentsObjectMethods;

}  // namespace zt
