// Functions as values: binding a function to a self, taking a binding apart, calling with an argument
// list built at run time, and the static struct of a constructor or struct.
#include <cstdint>

#include "core/arrays.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/error_texts.h"
#include "core/script_errors.h"
#include "script/script_world.h"
#include "script/vm.h"
#include "script/vm_builtins.h"

namespace zt {
namespace {

// The elements of an argument slice: k words from `offset`, forwards or backwards.
struct ArgumentSlice {
  int64_t offset = 0;
  int64_t count = 0;
  bool backwards = false;
};

ArgumentSlice SliceOf(int64_t length, std::optional<int32_t> offset, std::optional<int32_t> arg_count) {
  const int64_t n = arg_count ? *arg_count : length;
  int64_t o = offset ? *offset : 0;
  if (o < 0) o += length;
  if (o > length) o = length;
  if (o < 1) o = 0;
  if (n >= 0) return {o, o + n > length ? length - o : n, false};
  if (o + n >= 0) return {o, -n, true};
  return {o, o + 1, true};
}

ztval CallWithArgumentSlice(QXObjectBase* self, CScriptRef* f, QXArray* array, std::optional<int32_t> offset,
                            std::optional<int32_t> arg_count) {
  const ArgumentSlice slice = SliceOf(array ? static_cast<int64_t>(array->length()) : 0, offset, arg_count);
  // A sparse array can claim any length without storing it: the list has the one cap of every argument list.
  if (slice.count > kMaxArgumentListLength) RaiseScriptError(ErrorKind::RangeError, kTooManyArguments);
  // The list is released on the way out, also when the called function throws.
  ValueArgList args;
  args.Resize(static_cast<uint32_t>(slice.count));
  for (int64_t i = 0; i < slice.count; ++i) {
    const int64_t index = slice.backwards ? slice.offset - i : slice.offset + i;
    args[static_cast<uint32_t>(i)] = array->GetElement(static_cast<uint64_t>(index));
  }
  return CallFunctionWithSelf(self, f, static_cast<int32_t>(args.count()), args.data());
}

}  // namespace

ztval CallFunctionWithSelf(QXObjectBase* self, CScriptRef* f, int32_t argc, const ztval* argv) {
  if (f->construct_hook()) return ConstructWithSelf(MakeObjectValue(self), f, argc, argv);
  return JS_CallObject(self, f, argc, argv);
}

ztval method(ztval context, CScriptRef* f) { return MakeObjectValue(f->CloneWithSelf(context)); }

ztval method_get_self(CScriptRef* m) { return m->bound_self(); }

QXObjectBase* method_get_index(CScriptRef* m) { return m->CloneWithSelf(kUndefinedValue); }

ztval method_call(Self self, CScriptRef* m, std::optional<QXArray*> args, std::optional<int32_t> offset,
                  std::optional<int32_t> arg_count) {
  return CallWithArgumentSlice(self.object, m, args.value_or(nullptr), offset, arg_count);
}

bool script_exists(ztval v) { return Is(v, ValueKind::Object) && IsCallableValue(v); }

ztval script_execute(Self self, CScriptRef* m, Rest args) {
  return CallFunctionWithSelf(self.object, m, args.count, args.words);
}

ztval script_execute_ext(Self self, CScriptRef* m, QXArray* args, std::optional<int32_t> offset,
                         std::optional<int32_t> arg_count) {
  return CallWithArgumentSlice(self.object, m, args, offset, arg_count);
}

QXString* script_get_name(CScriptRef* m) { return ValueToString(m->Get(InternName("name"))); }

void SetScriptWrapperSource(ScriptWrapperSource source) { GetScriptWorld().script_wrappers = source; }

// A function's static struct is its own "prototype" when that holds something other than itself; a
// function without one (unset) falls through to its prototype as an undefined one does. A script's
// resource reference stands for the script's wrapper.
ztval static_get(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (object && ValueAsFunction(v) == object) {
    const ztval own = object->GetOwnValue(InternName("prototype"));
    if (own != kUndefinedValue && own != kUnsetValue && own != v) return own;
  }
  if (!object) {
    const std::optional<uint64_t> payload = GetResourceRefIndex(v);
    const ScriptWrapperSource wrappers = GetScriptWorld().script_wrappers;
    object = payload && wrappers ? wrappers(*payload) : nullptr;
    if (!object) return kUndefinedValue;
  }
  QXObjectBase* prototype = object->GetPrototype();
  return prototype ? MakeObjectValue(prototype) : kUndefinedValue;
}

void static_set(ztval target, ztval static_struct) {
  QXObjectBase* object = ValueAsObject(target);
  if (!object) return;
  const KeyId key = InternName("prototype");
  if (object->GetOwnProperty(key).absent) {
    object->SetPrototypeOf(static_struct);
  } else {
    object->SetOwnValue(key, static_struct);
  }
}

}  // namespace zt
