// Script errors raised from native code. A thrown script value travels as ZTScriptException, which
// carries nothing itself: the value waits in the VM error state. Native code raises QXException natives
// (an error kind and a message), which become error objects only when a script catches them.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/ztval.h"

namespace zt {

enum class ErrorKind : int32_t {
  Error = 0,
  EvalError = 1,
  RangeError = 2,
  ReferenceError = 3,
  SyntaxError = 4,
  TypeError = 5,
  URIError = 6,
};

// "Error", "EvalError", ... for kinds 0-6; other values count as Error.
const char* ErrorKindName(int32_t kind);

class ZTScriptException : public std::exception {
 public:
  const char* what() const noexcept override { return "script exception"; }
};

class QXException : public TaggedInherit<QXException, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "QXException";
  QXException(int32_t kind, QXString* message);
  void Trace(GCHeap& heap) override { heap.MarkObject(message_); }

  int32_t kind() const { return kind_; }
  QXString* message() const { return message_; }

 private:
  int32_t kind_;
  QXString* message_;
};

// Stores the value as the pending thrown value (capturing the script stack text when no native call is
// in progress) and throws ZTScriptException.
[[noreturn]] void ThrowScriptValue(ztval v);
[[noreturn]] void RaiseQXException(ErrorKind kind, QXString* message);
[[noreturn]] void RaiseScriptError(ErrorKind kind, std::string_view message);
[[noreturn]] void RaiseError(std::string_view message);

// The RangeErrors of runaway scripts: too deep a recursion (of calls or of nested values being written),
// and a string past kMaxStringLength bytes.
inline constexpr std::string_view kStackOverflowMessage = "Maximum call stack size exceeded";
// How many containers a native walk over a value (display text, copy) may enter inside one another before it
// ends with the stack-overflow RangeError.
inline constexpr size_t kMaxValueNesting = 1000;
inline constexpr std::string_view kInvalidStringLengthMessage = "Invalid string length";
inline constexpr size_t kMaxStringLength = size_t{1} << 28;
[[noreturn]] void RaiseStackOverflow();
[[noreturn]] void RaiseInvalidStringLength();
// Raises RaiseInvalidStringLength unless a string of `current` bytes may grow by `extra` more.
inline void CheckStringGrowth(size_t current, size_t extra) {
  if (extra > kMaxStringLength || current > kMaxStringLength - extra) RaiseInvalidStringLength();
}

// A new ordinary object with the prototype of the error kind (RangeError 2, ReferenceError 3, TypeError
// 5, else Error) and "message" set to the message.
ztval MakeErrorValue(int32_t kind, QXString* message);
[[noreturn]] void RaiseTypeErrorObject(QXString* message);
[[noreturn]] void RaiseReferenceErrorObject(QXString* message);
// The same with a new message string, rooted while the error object is made.
[[noreturn]] void RaiseTypeErrorObject(std::string_view message);
[[noreturn]] void RaiseReferenceErrorObject(std::string_view message);

// The QXException of a kind-13 word, else null.
QXException* ValueAsQXException(ztval v);

// printf-style; the text is cut to 1,023 bytes.
[[noreturn]] void RaiseErrorFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- What a catch sees

using ErrorValueMaker = ztval (*)(int32_t kind, QXString* message);
// A QXException (directly, or as the internal value of an object) becomes `make` of its kind and
// message; any other value is answered as it is.
ztval ConvertThrownValue(ztval v, ErrorValueMaker make);
// The pending thrown value, a native error made into an error object with MakeErrorValue.
ztval GetThrownScriptValue();

// ---- ECMAScript error objects, made from the library's error prototypes

// A new error object of the kind (0 Error ... 6 URIError; other kinds count as Error) whose only own
// property is "message"; an empty message is the shared "NoMessage". Not thrown.
ztval CreateErrorObject(int32_t kind, QXString* message);
ztval CreateErrorObject(int32_t kind, std::string_view message);
[[noreturn]] void ThrowError(std::string_view message);
[[noreturn]] void ThrowRangeError(std::string_view message);
[[noreturn]] void ThrowReferenceError(std::string_view message);
[[noreturn]] void ThrowSyntaxError(std::string_view message);
[[noreturn]] void ThrowTypeError(std::string_view message);
[[noreturn]] void ThrowURIError(std::string_view message);
// Throws the value itself (strings, objects, anything).
[[noreturn]] void ThrowValue(ztval v);
// What a JavaScript catch receives: the pending thrown value, a native error made into an error object
// with CreateErrorObject.
ztval GetThrownValue();

// ---- Texts and reports

// The text of a thrown value: a string's own text, "Name: message\n" for error objects and native
// errors, "%f" for numbers, and a fixed text for each other kind.
std::string GetErrorText(ztval v);
std::string GetThrownValueText();

// Logs the stack text of the throw, then either calls the script's unhandled-exception handler with
// the thrown value (the exit code is its numeric result, else 1) or reports the error text (exit code
// 1). Answers the exit code; ReportUnhandledException ends the process with it.
int32_t HandleUnhandledException();
[[noreturn]] void ReportUnhandledException();

// Level 1 on the default logger.
void LogText(std::string_view format, std::string_view text);
void LogDeprecated(std::string_view text);

}  // namespace zt
