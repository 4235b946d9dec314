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

// A new ordinary object with the prototype of the error kind (RangeError 2, ReferenceError 3, TypeError
// 5, else Error) and "message" set to the message.
ztval MakeErrorValue(int32_t kind, QXString* message);
[[noreturn]] void RaiseTypeErrorObject(QXString* message);
[[noreturn]] void RaiseReferenceErrorObject(QXString* message);

// The QXException of a kind-13 word, else null.
QXException* ValueAsQXException(ztval v);

}  // namespace zt
