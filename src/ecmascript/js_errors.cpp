// The ECMAScript error classes.
#include "ecmascript/js_errors.h"

#include <optional>
#include <string>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_realm.h"
#include "script/core_prototypes.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

// One body serves each class as both call entry and construct hook; this and the new target are ignored.
template <ErrorKind Kind>
ztval ErrorCall(std::optional<ztval> message) {
  // An absent message and an explicit undefined become the same value here, so both take one path
  // through JS_ToString. The cast makes the ErrorKind number the object's kind, the same number
  // that indexes js_error_prototypes.
  return CreateErrorObject(static_cast<int32_t>(Kind), JS_ToString(message.value_or(kUndefinedValue)));
}

template <ErrorKind Kind>
ztval ErrorConstruct(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return ErrorCall<Kind>(GetArgOrUndefined(argc, argv, 0));
}

// Works on any object, not just errors, and reads both properties through Get, so inherited values
// count. With "TypeError" and "bad index" the result is "TypeError: bad index". An empty name
// gives the message alone, an empty message gives the name alone, and two empty strings give an
// empty one.
ztval ErrorPrototypeToString(This self) {
  QXObjectBase* object = RequireObject(self.value);
  QXString* name = JS_ToString(object->Get(InternName("name")));
  QXString* message = JS_ToString(object->Get(InternName("message")));
  if (name->size() == 0) return MakeStringValue(message);
  if (message->size() == 0) return MakeStringValue(name);
  std::string text;
  text.reserve(name->size() + 2 + message->size());
  text.append(name->view()).append(": ").append(message->view());
  return MakeStringValueFromStdString(std::move(text));
}

template <ErrorKind Kind>
QXObjectBase* ErrorPrototype() {
  // Reads the realm slot on each call, so MakeErrorPrototypes must have filled it first.
  return GetVMRealm().js_error_prototypes[static_cast<int>(Kind)];
}

// The prototypes (the script language's error prototype layout, with an ECMAScript array for
// "stacktrace"), rooted; Error's inherits from Object.prototype, the others from Error's.
void MakeErrorPrototypes() {
  // One function object serves as toString for all seven prototypes.
  CScriptRef* to_string = MakeNativeFunction(FunctionLanguage::JavaScript, kJSErrorToString.entry,
                                             kJSErrorToString.length, kJSErrorToString.name);
  QXObjectBase** slots = GetVMRealm().js_error_prototypes;
  // Kind 0 has to come first: its finished prototype in slots[0] is the parent of kinds 1 to 6.
  // The bound must match the rows of kErrorBuiltins, and object_prototype must already be set.
  // Each pass makes a new empty array, so no two prototypes share a "stacktrace".
  for (int kind = 0; kind < 7; ++kind) {
    QXObjectBase* parent = kind == 0 ? GetVMRealm().object_prototype : slots[0];
    ReplaceRootedObject(&slots[kind], make_error_object(ErrorKindName(kind), parent, to_string,
                                                        CreateArrayFromValues(nullptr, 0)->ToValue()));
  }
}

template <ErrorKind Kind, FixedString Name>
constexpr Builtin ErrorClass() {
  return Bind<ErrorCall<Kind>, Name, "message">()
      .Constructs(ErrorConstruct<Kind>, ErrorPrototype<Kind>)
      .WithFunctionName("")
      .WithAttributes(kAttrPlainData);
}

constexpr Builtin kErrorBuiltins[] = {
    ErrorClass<ErrorKind::Error, "Error">(),
    ErrorClass<ErrorKind::EvalError, "EvalError">(),
    ErrorClass<ErrorKind::RangeError, "RangeError">(),
    ErrorClass<ErrorKind::ReferenceError, "ReferenceError">(),
    ErrorClass<ErrorKind::SyntaxError, "SyntaxError">(),
    ErrorClass<ErrorKind::TypeError, "TypeError">(),
    ErrorClass<ErrorKind::URIError, "URIError">(),
};

}  // namespace

// Not a row of kErrorBuiltins: MakeErrorPrototypes builds the function from this entry, length and
// name itself.
constexpr Builtin kJSErrorToString = Bind<ErrorPrototypeToString, "toString">();

extern const BuiltinFamily kJSErrorFamily = {"Error", FunctionLanguage::JavaScript, MakeErrorPrototypes,
                                             kErrorBuiltins};

// Returns the new error without throwing it; raising it is a separate step for the caller.
ztval TypeError(ArgOrUndefined message) { return ErrorCall<ErrorKind::TypeError>(message); }

ztval ReferenceError(ArgOrUndefined message) { return ErrorCall<ErrorKind::ReferenceError>(message); }

ztval ThrowFirstArgument(ArgOrUndefined value) { ThrowValue(value); }

}  // namespace zt
