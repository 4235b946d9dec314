// Raising script errors from native code.
#include "core/script_errors.h"

#include "core/accessors.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/vm_state.h"

namespace zt {

VMErrorState& GetVMErrorState() {
  static VMErrorState state;  // main thread only
  return state;
}

const char* ErrorKindName(int32_t kind) {
  static constexpr const char* kNames[] = {"Error",          "EvalError",   "RangeError", "ReferenceError",
                                           "SyntaxError",    "TypeError",   "URIError"};
  return kind >= 0 && kind <= 6 ? kNames[kind] : "Error";
}

QXException::QXException(int32_t kind, QXString* message) : kind_(kind), message_(message) {
  GCWriteBarrier(this, message);
}

void ThrowScriptValue(ztval v) {
  VMErrorState& state = GetVMErrorState();
  GCHeap* heap = GCHeap::current();
  // A value left from an earlier heap died with it; only a root in this heap may be released.
  if (heap && heap->serial() == state.pending_value_heap) RemoveValueRoot(state.pending_thrown_value);
  state.pending_thrown_value = v;
  state.pending_value_heap = heap ? heap->serial() : 0;
  AddValueRoot(v);
  state.last_stack_text.clear();
  if ((state.native_call_depth < 1 || state.stack_capture) && state.write_stack_text) {
    state.write_stack_text(state.last_stack_text);
  }
  throw ZTScriptException();
}

void RaiseQXException(ErrorKind kind, QXString* message) {
  auto* exception = new QXException(static_cast<int32_t>(kind), message);
  ThrowScriptValue(MakeTaggedNativeValue(exception));
}

void RaiseScriptError(ErrorKind kind, std::string_view message) {
  QXString* text = QXString::FromStringView(message.data(), message.size());
  ScopedValueRoot keep(MakeStringValue(text));  // alive while the exception object is made
  RaiseQXException(kind, text);
}

void RaiseError(std::string_view message) { RaiseScriptError(ErrorKind::Error, message); }

ztval MakeErrorValue(int32_t kind, QXString* message) {
  const VMRealm& realm = GetVMRealm();
  QXObjectBase* prototype;
  switch (kind) {
    case 2: prototype = realm.error_prototypes[2]; break;
    case 3: prototype = realm.error_prototypes[3]; break;
    case 5: prototype = realm.error_prototypes[5]; break;
    default: prototype = realm.error_prototypes[0]; break;
  }
  QXObjectBase* error = NewQXObjectBase(&OrdinaryObjectMethods);
  error->SetPrototype(prototype);
  error->Set(InternName("message"), MakeStringValue(message));
  return MakeObjectValue(error);
}

void RaiseTypeErrorObject(QXString* message) { ThrowScriptValue(MakeErrorValue(5, message)); }
void RaiseReferenceErrorObject(QXString* message) { ThrowScriptValue(MakeErrorValue(3, message)); }

QXException* ValueAsQXException(ztval v) {
  TracedGCBase* native = ValueAsTaggedNative(v);
  return native && native->type_tag() == QXException::GetTypeTag() ? static_cast<QXException*>(native) : nullptr;
}

}  // namespace zt
