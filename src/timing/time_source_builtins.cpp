// The time-source, call-later and tempo builtins: argument lists from arrays, the defaults of the optional
// arguments, and the mapping of the manager's answers to script values.
#include "timing/time_source_builtins.h"

#include <limits>

#include "core/arrays.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/script_errors.h"

namespace zt {
namespace {

// Turns script arguments into calls on the time-source manager and its answers back into script
// values. Left-out arguments get their defaults here, and signed script integers are cast to the
// manager's unsigned ones. Range checks on units, repetitions and expiry type are left to the
// manager, which raises the script error.
constexpr int64_t kDefaultRepetitions = 1;
constexpr int32_t kDefaultExpiryType = static_cast<int32_t>(TimeSourceExpiryType::After);

}  // namespace

TimeSourceArguments ArgumentsFromArray(ztval value) {
  TimeSourceArguments arguments;
  QXArray* array = ValueAsArray(value);
  if (!array) return arguments;
  const uint64_t length = array->length();
  // A sparse array can claim any length without storing it: the list has the one cap of every argument list.
  if (length > static_cast<uint64_t>(kMaxArgumentListLength)) RaiseScriptError(ErrorKind::RangeError, kTooManyArguments);
  for (uint64_t i = 0; i < length; ++i) arguments.Append(array->GetElement(i));
  return arguments;
}

int32_t time_source_create(int32_t parent, double period, int32_t units, CScriptRef* callback,
                           std::optional<ztval> arguments, std::optional<int64_t> repetitions,
                           std::optional<int32_t> expiry_type) {
  // The list is built before the parent is looked up, so an overlong array raises even when the
  // parent does not exist.
  TimeSourceArguments list = ArgumentsFromArray(arguments.value_or(kUndefinedValue));
  return static_cast<int32_t>(TimeSourceCreate(static_cast<uint32_t>(parent), period, static_cast<uint32_t>(units),
                                               callback, std::move(list), repetitions.value_or(kDefaultRepetitions),
                                               static_cast<uint32_t>(expiry_type.value_or(kDefaultExpiryType))));
}

// Left-out arguments go back to the defaults instead of keeping the source's settings: a source
// with 5 repetitions reconfigured without a count gets 1. The source and its subtree return to the
// initial state and must be started again.
void time_source_reconfigure(int32_t id, double period, int32_t units, CScriptRef* callback,
                             std::optional<ztval> arguments, std::optional<int64_t> repetitions,
                             std::optional<int32_t> expiry_type) {
  TimeSourceArguments list = ArgumentsFromArray(arguments.value_or(kUndefinedValue));
  TimeSourceReconfigure(static_cast<uint32_t>(id), period, static_cast<uint32_t>(units), callback, std::move(list),
                        repetitions.value_or(kDefaultRepetitions),
                        static_cast<uint32_t>(expiry_type.value_or(kDefaultExpiryType)));
}

void time_source_destroy(int32_t id, std::optional<bool> destroy_tree) {
  // The plain form refuses a source that still has children; the tree form takes the whole
  // subtree.
  if (destroy_tree.value_or(false)) {
    TimeSourceDestroyTree(static_cast<uint32_t>(id));
  } else {
    TimeSourceDestroy(static_cast<uint32_t>(id));
  }
}

// Unlike the other lookups, a missing index logs nothing here.
bool time_source_exists(int32_t id) { return TimeSourceExists(static_cast<uint32_t>(id)); }

ztval time_source_get_children(int32_t id) {
  const std::optional<std::vector<uint32_t>> children = TimeSourceGetChildren(static_cast<uint32_t>(id));
  // A source without children gives an empty array, so -1 is kept for an unknown index.
  if (!children) return MakeInt32Value(-1);
  std::vector<ztval> words;
  words.reserve(children->size());
  for (uint32_t index : *children) words.push_back(MakeInt32Value(static_cast<int32_t>(index)));
  return MakeTaggedNativeValue(NewZTLArrayFromVector(words));
}

// The source starts active at once. Its index is not entered in the index map, so call_cancel
// finds it but the time_source functions do not.
int32_t call_later(double period, int32_t units, CScriptRef* callback, std::optional<bool> repeat) {
  return static_cast<int32_t>(CallLaterCreate(period, static_cast<uint32_t>(units), callback, repeat.value_or(false)));
}

void call_cancel(int32_t id) { CallLaterCancel(static_cast<uint32_t>(id)); }

// 120 gives 0.5 and 0.5 gives 120, so one function serves both directions.
double InvertTempo(double value) { return value > 0 ? 60.0 / value : std::numeric_limits<double>::infinity(); }

}  // namespace zt
