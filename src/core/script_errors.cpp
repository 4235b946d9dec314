// Raising script errors from native code.
#include "core/script_errors.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/accessors.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/type_tags.h"
#include "core/value_text.h"
#include "core/vm_state.h"

namespace zt {

// Turns native failures into thrown script values, and thrown values back into error objects, text
// and exit codes. Each raiser builds its value and ends in ThrowScriptValue, which parks it in the
// VM error state and unwinds with an exception that carries nothing. The readers, from
// GetThrownValue to HandleUnhandledException, look at that same state, so they see the latest
// throw; whatever must outlive a further script call has to be copied first. The Require functions
// at the end check a value's kind and raise before decoding it.
const char* ErrorKindName(int32_t kind) {
  static constexpr const char* kNames[] = {"Error",          "EvalError",   "RangeError", "ReferenceError",
                                           "SyntaxError",    "TypeError",   "URIError"};
  return kind >= 0 && kind <= 6 ? kNames[kind] : "Error";
}

QXException::QXException(int32_t kind, QXString* message) : kind_(kind), message_(message) {
  // The message is a collected string that Trace marks, so storing it is reported to the
  // collector.
  GCWriteBarrier(this, message);
}

void ThrowScriptValue(ztval v) {
  VMErrorState& state = GetVMErrorState();
  // A value left from an earlier heap died with it (its end cleared the flag); only a root in this heap
  // may be released.
  if (state.pending_value_rooted) RemoveValueRoot(state.pending_thrown_value);
  state.pending_thrown_value = v;
  // Remembers whether a heap existed at this throw. The next throw reads the flag to decide if it
  // may release this root.
  state.pending_value_rooted = GCHeap::current() != nullptr;
  AddValueRoot(v);
  state.last_stack_text.clear();
  // A detail belongs to the throw it was added to: every new throw drops it.
  state.report_detail.clear();
  // Inside a native call the text stays empty unless stack_capture is set; at depth 0 it is
  // written either way, provided a writer is installed.
  if ((state.native_call_depth < 1 || state.stack_capture) && state.write_stack_text) {
    state.write_stack_text(state.last_stack_text);
  }
  throw ZTScriptException();
}

void RaiseQXException(ErrorKind kind, QXString* message) {
  // Making the exception may collect, so the message must already be kept alive by the caller, as
  // RaiseScriptError does with its root.
  auto* exception = new QXException(static_cast<int32_t>(kind), message);
  ThrowScriptValue(MakeTaggedNativeValue(exception));
}

void RaiseScriptError(ErrorKind kind, std::string_view message) {
  QXString* text = QXString::FromStringView(message.data(), message.size());
  ScopedValueRoot keep(MakeStringValue(text));  // alive while the exception object is made
  RaiseQXException(kind, text);
}

void RaiseError(std::string_view message) { RaiseScriptError(ErrorKind::Error, message); }

void RaiseStackOverflow() { RaiseScriptError(ErrorKind::RangeError, kStackOverflowMessage); }

void RaiseInvalidStringLength() { RaiseScriptError(ErrorKind::RangeError, kInvalidStringLengthMessage); }

ztval MakeErrorValue(int32_t kind, QXString* message) {
  const VMRealm& realm = GetVMRealm();
  QXObjectBase* prototype;
  // Kinds without a case of their own share the plain Error prototype: a SyntaxError (4) gets
  // error_prototypes[0]. CreateErrorObject differs, as it has a prototype for each kind from 0 to
  // 6.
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

// The overloads that take a QXString leave rooting it to the caller; those that take a view go
// through RaiseErrorObject, which roots the new string itself.
void RaiseTypeErrorObject(QXString* message) { ThrowScriptValue(MakeErrorValue(5, message)); }
void RaiseReferenceErrorObject(QXString* message) { ThrowScriptValue(MakeErrorValue(3, message)); }

namespace {

[[noreturn]] void RaiseErrorObject(int32_t kind, std::string_view message) {
  QXString* text = QXString::FromStringView(message.data(), message.size());
  ScopedValueRoot keep(MakeStringValue(text));  // alive while the error object is made
  ThrowScriptValue(MakeErrorValue(kind, text));
}

}  // namespace

void RaiseTypeErrorObject(std::string_view message) { RaiseErrorObject(5, message); }
void RaiseReferenceErrorObject(std::string_view message) { RaiseErrorObject(3, message); }

QXException* ValueAsQXException(ztval v) {
  TracedGCBase* native = ValueAsTaggedNative(v);
  // The tag is compared for equality, so a native of another class, even a derived one, is
  // answered with null.
  return native && native->type_tag() == QXException::GetTypeTag() ? static_cast<QXException*>(native) : nullptr;
}

void RaiseErrorFormat(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // The finished text is passed on as data, so a percent sign that came in through an argument is
  // not formatted again.
  RaiseError(buffer);
}

ztval ConvertThrownValue(ztval v, ErrorValueMaker make) {
  QXException* exception = ValueAsQXException(v);
  if (!exception) exception = TaggedCast<QXException, NativeStep::ExactTag>(ValueAsObject(v));
  // Nothing is written back to the error state, so reading the same pending native exception twice
  // makes two distinct error objects. A script's own value keeps its identity.
  return exception ? make(exception->kind(), exception->message()) : v;
}

namespace {

// The shared "NoMessage", made on first use and rooted for the heap's life.
QXString* NoMessage() {
  // A reference to the VM state's field, so the assignment below fills the field itself and later
  // calls find it set.
  QXString*& text = GetVMState().no_message;
  if (!text) {
    text = QXString::FromCString("NoMessage");
    AddGCRoot(text);
  }
  return text;
}

// Keeps the index into js_error_prototypes within 0 to 6: both -1 and 7 become 0.
int32_t NormalizeKind(int32_t kind) { return kind >= 1 && kind <= 6 ? kind : 0; }

}  // namespace

ztval CreateErrorObject(int32_t kind, QXString* message) {
  if (!message || message->size() == 0) message = NoMessage();
  QXObjectBase* error = NewQXObjectBase(&OrdinaryObjectMethods);
  error->SetPrototype(GetVMRealm().js_error_prototypes[NormalizeKind(kind)]);
  error->Set(InternName("message"), MakeStringValue(message));
  return MakeObjectValue(error);
}

ztval CreateErrorObject(int32_t kind, std::string_view message) {
  return CreateErrorObject(kind, QXString::FromStringView(message.data(), message.size()));
}

void ThrowError(std::string_view message) { ThrowScriptValue(CreateErrorObject(0, message)); }
void ThrowRangeError(std::string_view message) { ThrowScriptValue(CreateErrorObject(2, message)); }
void ThrowReferenceError(std::string_view message) { ThrowScriptValue(CreateErrorObject(3, message)); }
void ThrowSyntaxError(std::string_view message) { ThrowScriptValue(CreateErrorObject(4, message)); }
void ThrowTypeError(std::string_view message) { ThrowScriptValue(CreateErrorObject(5, message)); }
void ThrowURIError(std::string_view message) { ThrowScriptValue(CreateErrorObject(6, message)); }
void ThrowValue(ztval v) { ThrowScriptValue(v); }

ztval GetThrownValue() {
  return ConvertThrownValue(GetVMErrorState().pending_thrown_value,
                            [](int32_t kind, QXString* message) { return CreateErrorObject(kind, message); });
}

ztval GetThrownScriptValue() { return ConvertThrownValue(GetVMErrorState().pending_thrown_value, MakeErrorValue); }

namespace {

std::string RealText(double d) {
  // The first call only measures, since %f of a large double can run to over 300 characters. For
  // 1.5 it answers 8, and the second call writes "1.500000" with its terminator landing on the
  // string's own.
  const int n = std::snprintf(nullptr, 0, "%f", d);
  std::string text(static_cast<size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, "%f", d);
  return text;
}

// An error's name and message may themselves be error objects. The text writes each object once, at
// most kMaxErrorTextObjects of them: an object met again (an error whose name is itself) or past the
// limit is written as "[object]", so cycles and shared objects keep the text small.
constexpr size_t kMaxErrorTextObjects = 8;

// Declared ahead because ErrorText and ErrorObjectText call each other. Both pass on the same
// list, so the object limit holds for the whole text and not for each level.
std::string ErrorText(ztval v, std::vector<const QXObjectBase*>& written);

std::string ErrorObjectText(QXObjectBase* object, std::vector<const QXObjectBase*>& written) {
  const KeyId message = InternName("message");
  if (!object->HasProperty(message)) return std::string(kUnwritableObjectText);
  if (written.size() >= kMaxErrorTextObjects || std::ranges::find(written, object) != written.end()) {
    return std::string(kUnwritableObjectText);
  }
  // Added before the name and message are written, so a cycle back to this object finds it. It is
  // never taken off again: an object used as both name and message is written out the first time
  // only.
  written.push_back(object);
  const KeyId name = InternName("name");
  // The name is written in a statement of its own, before the message, so objects inside the name
  // use up the limit first.
  const std::string name_text = object->HasProperty(name) ? ErrorText(object->Get(name), written) : "ZTLError";
  return log::Format(kErrorTextFormat, name_text, ErrorText(object->Get(message), written));
}

std::string ErrorText(ztval v, std::vector<const QXObjectBase*>& written) {
  switch (Kind(v)) {
    case ValueKind::None: return std::string(kInvalidKindText);
    case ValueKind::Number: return RealText(RealOf(v));
    case ValueKind::String: {
      QXString* s = ValueAsString(v);
      return s ? s->text() : std::string();
    }
    case ValueKind::Object: {
      QXObjectBase* object = ValueAsObject(v);
      return object ? ErrorObjectText(object, written) : std::string(kUnwritableObjectText);
    }
    case ValueKind::Int32: return std::to_string(AsInt32(v));
    case ValueKind::Undefined: return "undefined";
    case ValueKind::Pointer: return std::to_string(reinterpret_cast<uintptr_t>(GetValuePointer(v)));
    case ValueKind::Int64: return std::to_string(DecodeInt64(v));
    case ValueKind::Null: return "null";
    case ValueKind::Bool: return AsBool(v) ? "1" : "0";
    case ValueKind::Unset: return "unset";
    case ValueKind::BigInt: return BigIntToDecimalString(GetBigIntPayload(v));
    case ValueKind::Symbol: {
      const char* name = GetNameText(GetSymbolId(v));
      return log::Format("symbol::{}", name ? name : "");
    }
    case ValueKind::TaggedNative: {
      // Tested before the general case below, which would give only the name of the native's type
      // and lose the message.
      if (QXException* exception = ValueAsQXException(v)) {
        return log::Format(kErrorTextFormat, ErrorKindName(exception->kind()), exception->message()->view());
      }
      TracedGCBase* native = ValueAsTaggedNative(v);
      const char* name = native ? GetTypeTagRecord(native->type_tag()).name : nullptr;
      return name ? name : "";
    }
    case ValueKind::ResourceRef: {
      std::string text;
      AppendResourceRefText(text, v);
      return text;
    }
    default: return std::string(kInvalidKindText);
  }
}

}  // namespace

std::string GetErrorText(ztval v) {
  // A new list for each text, so one report does not use up the limit of the next.
  std::vector<const QXObjectBase*> written;
  return ErrorText(v, written);
}

std::string GetThrownValueText() { return GetErrorText(GetVMErrorState().pending_thrown_value); }

void LogText(std::string_view format, std::string_view text) {
  log::GetDefaultLogger()->Log(log::Level::Notice, format, text);
}

void LogDeprecated(std::string_view text) { log::GetDefaultLogger()->Log(log::Level::Notice, "Deprecated: {}", text); }

namespace {

// The handler's result as an exit code: numbers truncate, any other kind is 1.
int32_t ExitCodeOf(ztval result) {
  switch (Kind(result)) {
    case ValueKind::Number: return RealToInt32(RealOf(result));
    case ValueKind::Int32: return AsInt32(result);
    // Keeps the low 32 bits: 4294967297 becomes 1.
    case ValueKind::Int64: return static_cast<int32_t>(static_cast<uint32_t>(DecodeInt64(result)));
    default: return 1;
  }
}

}  // namespace

int32_t HandleUnhandledException() {
  // A reference, so it shows whatever a later throw writes. The stack text and the thrown value
  // are therefore copied before the handler runs.
  const VMErrorState& state = GetVMErrorState();
  const std::string stack = state.last_stack_text;  // the handler may throw and overwrite it
  auto logger = log::GetDefaultLogger();
  const VMRealm& realm = GetVMRealm();
  if (QXObjectBase* handler = realm.unhandled_exception_handler) {
    // The game's handler decides what the player sees; the log keeps the script stack.
    if (!stack.empty()) {
      logger->Log(log::Level::Notice, kBeginStackTrace);
      // Script text goes in as an argument, not as the format, so braces in it are printed as they
      // stand.
      logger->Log(log::Level::Notice, "{}", stack);
      logger->Log(log::Level::Notice, kEndStackTrace);
    }
    const ztval thrown = state.pending_thrown_value;
    const ScopedValueRoot keep_thrown(thrown);  // the handler's own error replaces the pending value
    const ztval self = realm.global_object ? MakeObjectValue(realm.global_object) : kUndefinedValue;
    try {
      return ExitCodeOf(JS_Call(self, MakeObjectValue(handler), 1, &thrown));
    } catch (const ZTScriptException&) {
      // A handler that throws ends the run like no handler, reporting the original error and then its own.
      std::string text = "Unhandled exception: " + GetErrorText(thrown);
      // The text of an error object already ends with a newline, while that of a thrown string may
      // not.
      if (!text.ends_with('\n')) text += '\n';
      // The pending value is now the handler's own error; the original is still in the local copy.
      text += "Unhandled exception in the exception handler: " + GetThrownValueText();
      LogText("{}", text);
      return 1;
    }
  }
  // Without a handler the report is written once: the error's text, then the script stack.
  std::string text = "Unhandled exception: " + GetErrorText(state.pending_thrown_value);
  // The detail is printed only if it was recorded for the very value being reported.
  if (!state.report_detail.empty() && state.report_detail_value == state.pending_thrown_value) {
    if (!text.ends_with('\n')) text += '\n';
    text += state.report_detail + "\n";
  }
  if (!stack.empty()) text += "\nStack trace:\n" + stack;
  LogText("{}", text);
  return 1;
}

// std::exit does not unwind the stack, so the destructors of locals in the callers do not run.
void ReportUnhandledException() { std::exit(HandleUnhandledException()); }

}  // namespace zt

namespace zt {

// RaiseError does not return, so in each of these functions the decoding line is reached only by a
// value of the right kind.
double RequireReal(ztval v, const char* message) {
  if (!IsNumberValue(v)) RaiseError(message);
  return RealOf(v);
}

int32_t RequireInt32(ztval v, const char* message) {
  // The kind must match exactly and nothing is converted: a Number holding 3.0 raises here.
  if (!Is(v, ValueKind::Int32)) RaiseError(message);
  return AsInt32(v);
}

bool RequireBool(ztval v, const char* message) {
  if (!Is(v, ValueKind::Bool)) RaiseError(message);
  return AsBool(v);
}

QXString* RequireString(ztval v, const char* message) {
  if (!Is(v, ValueKind::String)) RaiseError(message);
  return ValueAsString(v);
}

void* RequirePointer(ztval v, const char* message) {
  if (!Is(v, ValueKind::Pointer)) RaiseError(message);
  return GetValuePointer(v);
}

}  // namespace zt
