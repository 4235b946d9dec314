// The core builtins: debug output and messages, modal dialogs, weak references, the resources' shared
// toString and the internal functions compiled code calls (with-iterators among them).
#include "jobs/async_queue.h"
#include "system_builtins/core_builtins.h"
#include "timing/date_values.h"
#include "stdlib/ds_structures.h"
#include "extensions/extensions.h"
#include "extensions/external_libraries.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "window/framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/core.h"
#include "core/vm_state.h"
#include "core/accessors.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "system_builtins/dialog_builtins.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

// Formats messages for the log and the dialogs, creates and queries weak references, and runs the
// iteration behind with-loops. The with stack, its target sources and the weak reference prototype
// live in one CoreState reached through this accessor. A with-loop calls ZTLWithIterator to push a
// record, ZTLWithIteratorGetNext until it yields undefined, and ZTLWithIteratorDelete to restore
// the previous other and pop the record. Records left behind by frames that ended early are
// dropped at the start of each of these three calls. Message builtins share BuildMessageText,
// whether their values arrive as rest arguments or as an array.
CoreState& Core() { return GetShellWorld().core; }

// The elements of an `args` or `refArray` value; anything that is not an array raises "type error".
void ReadArrayArgument(ztval array, ValueArgList& out) {
  if (!ValueAsArray(array)) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  out.FromArray(array);
}

// The argument error as the binding reports a failed conversion: the failure is the pending thrown value.
template <class Body>
auto WithArgumentName(const char* builtin, const char* argument, Body&& body) {
  try {
    return body();
  } catch (const ZTScriptException&) {
    // Only script exceptions are renamed to the argument; other C++ exceptions pass through.
    // RaiseArgumentError must not return, as no value follows it.
    RaiseArgumentError(builtin, argument);
  }
}

// Null means "not a weak reference" to the callers, whether the value is no object at all or an
// object of another type. The exact tag is compared first, and TaggedCast is tried only when that
// differs.
CWeakRef* AsWeakRef(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (!object) return nullptr;
  if (object->type_tag() == CWeakRef::GetTypeTag()) return static_cast<CWeakRef*>(object);
  return TaggedCast<CWeakRef, NativeStep::TagMatch>(object);
}

// Collects the objects a with-loop visits. The order of the tests decides the meaning: the
// object_instances source is asked before a value is taken as a plain object, and the
// instance_targets source only after that.
std::vector<QXObjectBase*> WithIteratorTargets(ztval target) {
  std::vector<QXObjectBase*> objects;
  if (Is(target, ValueKind::Pointer)) RaiseError("With iterator called on pointer");
  if (Is(target, ValueKind::Null)) RaiseError("With iterator called on null reference");
  // Undefined is a loop over nothing, while null and pointers are errors.
  if (Is(target, ValueKind::Undefined)) return objects;
  const WithIteratorSources& sources = Core().with_sources;
  // A true result ends the search even when the source added no objects.
  if (sources.object_instances != nullptr && sources.object_instances(target, objects)) return objects;
  if (QXObjectBase* object = ValueAsObject(target)) {
    objects.push_back(object);
    return objects;
  }
  if (sources.instance_targets != nullptr && sources.instance_targets(target, objects)) return objects;
  // A number that no source recognised gives an empty loop; only values that do not convert to a
  // number reach the error.
  if (ConvertToReal(target, true)) return objects;
  ThrowFormattedError("With iterator called on {}", ValueKindName(target));
}

}  // namespace

std::vector<WithIteratorRecord>& WithIteratorStack() { return Core().with_stack; }
WithIteratorSources& GetWithIteratorSources() { return Core().with_sources; }
QXObjectBase*& WeakRefPrototype() { return Core().weak_ref_prototype; }

// ---- Debug output and messages

std::string BuildMessageText(ztval format, const ztval* values, uint32_t count) {
  const std::string_view text = ValueToString(format)->view();
  // Without values the text is not parsed, so "{}" in it is shown as written.
  if (count == 0) return std::string(text);
  std::string out;
  FormatValues(out, text, std::span<const ztval>(values, count), ValueToString);
  return out;
}

void show_debug_message(ztval format, Rest values) {
  // The finished text is passed as an argument and not as the format, so braces in a script's
  // message are not expanded a second time.
  log::GetDefaultLogger()->Log(log::Level::Info, "{}\n",
                               BuildMessageText(format, values.words, static_cast<uint32_t>(values.count)));
}

void show_debug_message_ext(ztval format, ztval args) {
  ValueArgList values;
  // Only the reading of the array is wrapped; an error raised while formatting keeps its own
  // report and is not blamed on "args".
  WithArgumentName("show_debug_message_ext", "args", [&] { ReadArrayArgument(args, values); });
  log::GetDefaultLogger()->Log(log::Level::Info, "{}\n", BuildMessageText(format, values.data(), values.count()));
}

namespace {
void ShowMessageText(ztval format, const ztval* values, uint32_t count) {
  const std::string text = BuildMessageText(format, values, count);
  // The echo to standard output happens only when values were given; a plain message goes to the
  // dialog alone.
  if (count > 0) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed before the modal call, so the line is not held in the buffer while the dialog is
    // open.
    std::fflush(stdout);
  }
  ShowMessageModal(DialogCaption(), text);
}
}  // namespace

void show_message(ztval format, Rest values) {
  ShowMessageText(format, values.words, static_cast<uint32_t>(values.count));
}

void show_message_ext(ztval format, ztval args) {
  ValueArgList values;
  WithArgumentName("show_message_ext", "args", [&] { ReadArrayArgument(args, values); });
  ShowMessageText(format, values.data(), values.count());
}

// ---- Modal dialogs

bool show_question(std::string_view message) { return ShowQuestionModal(DialogCaption(), message); }

void show_error(std::string_view message, std::optional<bool>) {
  // The text is data, never a format; the cut keeps the limit of the error raiser's buffer.
  constexpr size_t kMaxErrorBytes = 1023;
  // Shorter messages pass whole; a 2000-byte message loses its last 977 bytes.
  RaiseError(message.substr(0, kMaxErrorBytes));
}

double get_integer(std::string_view message, std::string_view placeholder) {
  return ReadLeadingNumber(ShowInputModal(DialogCaption(), message, placeholder));
}

QXString* get_string(std::string_view message, std::string_view placeholder) {
  const std::string typed = ShowInputModal(DialogCaption(), message, placeholder);
  return QXString::FromStringView(typed.data(), typed.size());
}

// ---- Weak references

QXObjectBase* weak_ref_create(ztval target) {
  // A missing argument arrives as undefined, hence the wording of the error.
  if (Is(target, ValueKind::Undefined)) RaiseError("incorrect number of arguments to weak_ref_create");
  QXObjectBase* object = ValueToInstanceObject(target);
  auto* ref = new CWeakRef(&OrdinaryObjectMethods);
  ref->SetTarget(object);
  // The link runs both ways: the reference holds its target, and the target records the reference.
  object->AddWeakRef(ref);
  // The prototype has to be stored through WeakRefPrototype before the first weak reference is
  // created.
  if (!Core().weak_ref_prototype) RaiseError("weak ref prototype not initialised correctly");
  ref->SetPrototype(Core().weak_ref_prototype);
  return ref;
}

ztval weak_ref_alive(QXObjectBase* ref) {
  const CWeakRef* weak = AsWeakRef(MakeObjectValue(ref));
  // Three answers: true or false for a weak reference, undefined for any other object.
  return weak ? MakeBoolValue(weak->target() != nullptr) : kUndefinedValue;
}

// Looks for one live target in a range of the array. It returns true or undefined and never false,
// so a caller cannot tell "all dead" from an empty range or a bad element.
ztval weak_ref_any_alive(ztval ref_array, std::optional<double> index, std::optional<double> length) {
  QXArray* array = WithArgumentName("weak_ref_any_alive", "refArray", [&] {
    QXArray* found = ValueAsArray(ref_array);
    if (!found) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    return found;
  });
  const int64_t n = static_cast<int64_t>(array->length());
  const int64_t start = index ? RealToInt32(*index) : 0;
  int64_t count = length ? RealToInt32(*length) : static_cast<int32_t>(n);
  const int64_t first = std::max<int64_t>(start, 0);
  if (first >= n) return kUndefinedValue;
  // A negative start uses up part of the length: start -2 with length 5 covers the first 3
  // elements.
  if (start < 0) count += start;
  // Clips the range to the array: with 10 elements, first 8 and count 5, two entries remain. A
  // negative count leaves the loop without a single step.
  const int64_t entries = first + count < n ? count : n - first;
  for (int64_t i = first; i < first + entries; ++i) {
    const std::optional<ztval> element = array->TryGetElement(static_cast<uint64_t>(i));
    const CWeakRef* weak = element ? AsWeakRef(*element) : nullptr;
    // An element that is not a weak reference ends the search at once, even if a live one follows
    // it.
    if (!weak) return kUndefinedValue;
    if (weak->target()) return MakeBoolValue(true);
  }
  return kUndefinedValue;
}

ztval WeakRefTarget(This self) {
  const CWeakRef* weak = AsWeakRef(self.value);
  // A dead reference and a value that is no weak reference both give undefined.
  return weak && weak->target() ? MakeObjectValue(weak->target()) : kUndefinedValue;
}

// ---- Internal functions

QXObjectBase* ZTLGetUserGlobal() { return GetGlobalVarsObject(); }

void ZTLSetPrototypeOf(QXObjectBase* object, QXObjectBase* prototype) {
  object->SetPrototypeOf(MakeObjectValue(prototype));
}

bool ZTLHasOwnProperty(QXObjectBase* object, ztval key) {
  return object->GetOwnProperty(ValueToPropertyKey(key)).absent == false;
}

// Returns the old other, so the caller can put it back with a second call.
ztval ZTLSimpleSwapOther(ztval value) {
  ztval& other = GetVMCallContext().current_other;
  const ztval previous = other;
  other = value;
  return previous;
}

namespace {

// Needs a non-empty stack. The record is a reference into the vector, so both roots must be
// removed before pop_back ends its life.
void PopWithRecord() {
  auto& stack = Core().with_stack;
  const WithIteratorRecord& record = stack.back();
  RemoveGCRoot(record.objects);
  RemoveValueRoot(record.saved_other);
  stack.pop_back();
}

// The interpreter frames running now: a record made deeper belongs to a frame that has returned or thrown.
uint32_t RunningFrames() { return GetScriptFrameCount(); }

void DropRecordsOfEndedFrames() {
  // A record made at depth 3 is dropped once only 2 frames run, while one made at depth 2 stays.
  // Only roots and records go; current_other is not restored here.
  const uint32_t depth = RunningFrames();
  auto& stack = Core().with_stack;
  while (!stack.empty() && stack.back().depth > depth) PopWithRecord();
}

}  // namespace

void ClearWithIteratorStack() {
  while (!Core().with_stack.empty()) PopWithRecord();
}

ztval ZTLWithIterator(This self, ArgOrUndefined target) {
  // Stale records go first, so they do not count towards the limit tested next.
  DropRecordsOfEndedFrames();
  if (Core().with_stack.size() >= kMaxWithIteratorRecords) RaiseStackOverflow();
  // Resolved before any root or record is added: if it raises, there is nothing to undo.
  const std::vector<QXObjectBase*> objects = WithIteratorTargets(target);
  ZTLArray* list = NewZTLArray(static_cast<int64_t>(objects.size()));
  for (size_t i = 0; i < objects.size(); ++i) list->SetElement(i, MakeObjectValue(objects[i]));
  ztval& other = GetVMCallContext().current_other;
  // The list and the old other are rooted for as long as the record exists; PopWithRecord removes
  // exactly these two.
  AddGCRoot(list);
  AddValueRoot(other);
  // Saves the old other before the next line overwrites it. The cursor starts at the number of
  // objects because GetNext counts down.
  Core().with_stack.push_back(WithIteratorRecord{other, list, objects.size(), RunningFrames()});
  // An empty loop leaves other alone, but its record is still pushed, so ZTLWithIteratorDelete has
  // to run in that case too.
  if (!objects.empty()) other = self.value;
  return target;
}

ztval ZTLWithIteratorGetNext() {
  DropRecordsOfEndedFrames();
  if (Core().with_stack.empty()) return kUndefinedValue;
  WithIteratorRecord& record = Core().with_stack.back();
  if (record.cursor == 0) return kUndefinedValue;
  // Objects come out last to first: with three, indexes 2, 1 and 0, then undefined. Only the top
  // record moves, so an inner loop does not disturb the outer one.
  return record.objects->GetElement(--record.cursor);
}

void ZTLWithIteratorDelete() {
  DropRecordsOfEndedFrames();
  if (Core().with_stack.empty()) return;
  // Must precede the pop, which destroys the record holding the saved value.
  GetVMCallContext().current_other = Core().with_stack.back().saved_other;
  PopWithRecord();
}

bool ZTLIsNullish(ArgOrUndefined v) {
  // A null pointer value counts as nullish, just like undefined and null.
  return Is(v, ValueKind::Undefined) || Is(v, ValueKind::Null) ||
         (Is(v, ValueKind::Pointer) && GetValuePointer(v) == nullptr);
}

}  // namespace zt
