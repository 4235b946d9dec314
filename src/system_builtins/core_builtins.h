// Bodies of the core builtins and the state they keep in the shell's world; core_family.cpp binds and
// registers them. Private to the shell: other subsystems reach them only as script globals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ztval.h"

namespace zt {

class QXObjectBase;
class ZTLArray;
class QXString;
struct ArgOrUndefined;
struct Rest;
struct Self;
struct This;

// ---- With-iterator stack

// One with-loop's visit list. The list and the saved other are rooted while the record lives: the loop's
// body may destroy an instance, or the last reference to a struct, that is still to be visited.
struct WithIteratorRecord {
  ztval saved_other;
  ZTLArray* objects;
  size_t cursor;   // visits element cursor - 1 next; 0 is exhausted
  uint32_t depth;  // the interpreter frames running when the loop began
};
// Newest record last. A record whose loop was left without its delete (by an exception, or a module that
// never deletes) is dropped once its frame is gone, at the end of every step and when a room starts.
std::vector<WithIteratorRecord>& WithIteratorStack();
// Drops every record, unrooting what each held; the running other is left as it is.
void ClearWithIteratorStack();
// The most records open at once; one more is the stack-overflow RangeError.
inline constexpr size_t kMaxWithIteratorRecords = 65536;

// ---- Debug output and messages

void show_debug_message(ztval format, Rest values);
void show_debug_message_ext(ztval format, ztval args);
void show_message(ztval format, Rest values);
void show_message_ext(ztval format, ztval args);
// The text both families of debug output and messages build: the template's display text, filled from
// the values when there are any.
std::string BuildMessageText(ztval format, const ztval* values, uint32_t count);

// ---- Modal dialogs

bool show_question(std::string_view message);
[[noreturn]] void show_error(std::string_view message, std::optional<bool> is_fatal);
double get_integer(std::string_view message, std::string_view placeholder);
QXString* get_string(std::string_view message, std::string_view placeholder);

// ---- Weak references

// The prototype weak references get; null until the family registers it.
QXObjectBase*& WeakRefPrototype();
QXObjectBase* weak_ref_create(ztval target);
ztval weak_ref_alive(QXObjectBase* ref);
ztval weak_ref_any_alive(ztval ref_array, std::optional<double> index, std::optional<double> length);
// The getter of [[ZTLWeakRef]].ref.
ztval WeakRefTarget(This self);

// ---- Internal functions compiled code calls

QXObjectBase* ZTLGetUserGlobal();
void ZTLSetPrototypeOf(QXObjectBase* object, QXObjectBase* prototype);
bool ZTLHasOwnProperty(QXObjectBase* object, ztval key);
ztval ZTLSimpleSwapOther(ztval value);
ztval ZTLWithIterator(This self, ArgOrUndefined target);
ztval ZTLWithIteratorGetNext();
void ZTLWithIteratorDelete();
bool ZTLIsNullish(ArgOrUndefined v);

}  // namespace zt
