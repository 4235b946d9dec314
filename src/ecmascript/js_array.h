// ECMAScript arrays: a JSArray (the core's script array) paired with a script object that carries the
// array internal methods. The array traces its object and the object holds the array as its internal
// value, so either keeps the pair alive.
#pragma once

#include <cstdint>
#include <optional>

#include "core/arrays.h"

namespace zt {

struct Rest;

class JSArray : public TaggedInherit<JSArray, QXArray> {
 public:
  static constexpr const char* kTypeName = "Array";

  // Use NewJSArray: the object and the array are made together.
  explicit JSArray(uint64_t length) : TaggedInherit(length) {}
  void Trace(GCHeap& heap) override;

  // An accessor element with a setter is written through it; otherwise the storage stores (a sparse
  // entry only while it is writable).
  bool SetElement(uint64_t index, ztval value) override;
  ztval ToValue() override { return MakeObjectValue(object_); }
  // Undefined past the length and for holes; an accessor element reads through its getter.
  ztval GetElement(uint64_t index) override;
  std::optional<ztval> TryGetElement(uint64_t index) override;
  QXObjectBase* ToObject() override { return object_; }
  // The first write beyond the length turns dense storage sparse; the length grows to index + 1.
  bool SetElementGrow(uint64_t index, ztval value) override;

  QXObjectBase* object() const { return object_; }
  void LinkObject(QXObjectBase* object);

 private:
  QXObjectBase* object_ = nullptr;
};

// The internal methods of an array's script object: index keys and "length" reach the array, other keys
// are ordinary.
extern const ObjectMethodTable ArrayObjectMethods;

// A new array of the length, all holes, whose object inherits from Array.prototype; a negative length
// raises "Can't create array of negative size".
JSArray* JS_ArrayCreate(int64_t length);
// A new array of the length whose object inherits from the prototype given.
JSArray* NewJSArray(uint64_t length, QXObjectBase* prototype);
JSArray* CreateArrayFromValues(const ztval* values, int64_t count);

// "@@NewArray@@": an array of the arguments.
ztval NewArrayIntrinsic(Rest values);

// An Array Iterator over the object (%ArrayIteratorPrototype%, published on the global object as
// "[[ArrayIterator]]"), yielding keys, values or [key, value] pairs.
enum class ArrayIterationKind : int32_t { Key = 0, Value = 1, KeyValue = 2 };
QXObjectBase* CreateArrayIterator(QXObjectBase* object, ArrayIterationKind kind);

}  // namespace zt
