// RegisterTypeBuiltins: conversions to a kind (real, bool, int64, ptr), the display text builtins string
// and string_ext, the kind tests and the type names. The tests read the value word's kind and never raise.
#include <math.h>
#include <stdlib.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/core.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/zt_instance.h"
#include "core/ztval.h"
#include "script/binding.h"
#include "stdlib/stdlib.h"
#include "stdlib/stdlib_world.h"
#include "stdlib/string_builtins.h"

namespace zt {

// Converts script values to numbers, booleans, pointers and text, and reports their kind as a test
// result or a name. The functions are ordinary C++ that Bind wraps into one table, which
// kTypeFamily exports under the script names. Most work from the value word alone, while
// instanceof also consults a hook kept in the shared stdlib world. That hook is stored here; while
// it is unset, instanceof skips the "instance" answer and names the object by its constructor or
// class.
void SetInstanceTest(bool (*is_instance)(QXObjectBase* object)) { GetStdlibWorld().is_instance = is_instance; }

namespace {

// The shared step of real, int64 and is_handle: a non-null result makes the value count as a
// handle, and the two conversions return its id.
ZTInstance* NativeHandle(ztval v) { return TaggedCast<ZTInstance>(ValueAsObject(v)); }

bool IsRealValue(ztval v) { return IsNumberValue(v); }

// Pointer words keep the low 48 bits of an address.
ztval PointerWord(uint64_t address) {
  // The upper 16 bits are dropped: 0xFFFF123456789ABC becomes 0x123456789ABC, and an address of -1
  // becomes 48 one bits.
  return MakeRawPointerValue(reinterpret_cast<const void*>(address & 0xFFFF'FFFF'FFFFull));
}

// ---- Conversions

double real(ztval value) {
  // Must come before the general conversion, so that a handle yields its id and not whatever
  // ValueToReal makes of an object.
  if (const ZTInstance* handle = NativeHandle(value)) return handle->id;
  return ValueToReal(value);
}

bool bool_(ztval value) {
  // A pointer is true unless it is null; the other kinds follow the general rule.
  if (Is(value, ValueKind::Pointer)) return GetValuePointer(value) != nullptr;
  return ValueToBool(value);
}

int64_t int64(ztval value) {
  if (const ZTInstance* handle = NativeHandle(value)) return handle->id;
  return ValueToInt64(value);
}

// Each accepted kind is turned into a 64-bit address first and then cut by PointerWord, except a
// value that is already a pointer, which is returned unchanged.
ztval ptr(ztval value) {
  switch (Kind(value)) {
    case ValueKind::Number: return PointerWord(static_cast<uint64_t>(RealToInt64(RealOf(value))));
    // Parsed as hexadecimal with or without a prefix: "1F" and "0x1F" both give 31. Text without
    // leading hexadecimal digits gives 0, a null pointer.
    case ValueKind::String: return PointerWord(static_cast<uint64_t>(strtoll(ValueAsString(value)->c_str(), nullptr, 16)));
    case ValueKind::Object: return PointerWord(reinterpret_cast<uintptr_t>(ValueToInstanceObject(value)));
    // Widened with its sign, so a negative Int32 gives the same word as the equal Int64.
    case ValueKind::Int32: return PointerWord(static_cast<uint64_t>(int64_t{AsInt32(value)}));
    case ValueKind::Int64: return PointerWord(static_cast<uint64_t>(DecodeInt64(value)));
    case ValueKind::Pointer: return value;
    case ValueKind::Bool: return PointerWord(AsBool(value) ? 1 : 0);
    // This case and the next have no break: they rely on RaiseError not returning.
    case ValueKind::Undefined: RaiseError("PTR argument is undefined");
    case ValueKind::Unset: RaiseError("PTR argument is unset");
    case ValueKind::TaggedNative:
      // Only arrays are accepted among the tagged natives; the others leave the switch and reach
      // the type error below.
      if (ValueAsArray(value)) return PointerWord(reinterpret_cast<uintptr_t>(GetValuePointer(value)));
      break;
    default: break;
  }
  RaiseError(std::string("PTR argument incorrect type ") + ValueKindName(value));
}

// ---- Display text

// The first value's text, filled with the others' texts when there are any.
QXString* FilledText(ztval format, std::span<const ztval> values) {
  QXString* text = ValueToString(format);
  // Without values the text is returned as it is, so braces in it are never read as placeholders.
  if (values.empty()) return text;
  std::string out;
  FormatValues(out, TextOf(text), values, ValueToString);
  return NewString(std::move(out));
}

QXString* string(ztval value, Rest rest) { return FilledText(value, std::span<const ztval>(rest.words, rest.count)); }

QXString* string_ext(ztval format, QXArray* args) {
  std::vector<ztval> values;
  const uint64_t n = args->length();
  // Unset elements become undefined before formatting, so a hole in the array still fills its
  // placeholder and later values keep their places.
  for (uint64_t i = 0; i < n; ++i) values.push_back(UnsetToUndefined(args->storage.GetElement(i)));
  return FilledText(format, values);
}

// ---- Kind tests

bool is_real(ztval v) { return IsRealValue(v); }
// Judges by kind alone: a bool counts as numeric, a string of digits does not.
bool is_numeric(ztval v) {
  const ValueKind k = Kind(v);
  return k == ValueKind::Number || k == ValueKind::Int32 || k == ValueKind::Int64 || k == ValueKind::Bool;
}
bool is_bool(ztval v) { return Is(v, ValueKind::Bool); }
bool is_string(ztval v) { return Is(v, ValueKind::String); }
bool is_undefined(ztval v) { return Is(v, ValueKind::Undefined); }
bool is_int32(ztval v) { return Is(v, ValueKind::Int32); }
bool is_int64(ztval v) { return Is(v, ValueKind::Int64); }
bool is_ptr(ztval v) { return Is(v, ValueKind::Pointer); }
// Also bound as is_callable, so a change here alters both builtins.
bool is_method(ztval v) { return ValueAsFunction(v) != nullptr; }
bool is_array(ztval v) { return ValueAsArray(v) != nullptr; }
// True for every value of Object kind, methods included. Code that needs the finer difference, as
// typeof_ does, has to test for methods and arrays first.
bool is_struct(ztval v) { return Is(v, ValueKind::Object); }

bool is_nan(ztval v) {
  // Objects, undefined and arrays count as not a number without any conversion being tried.
  if (Is(v, ValueKind::Object) || Is(v, ValueKind::Undefined)) return true;
  if (Is(v, ValueKind::TaggedNative) && ValueAsArray(v)) return true;
  if (IsRealValue(v)) return isnan(RealOf(v));
  // Text is judged by whether it converts at all, not by the value it converts to.
  if (Is(v, ValueKind::String)) return !ConvertToReal(v, true).has_value();
  const std::optional<double> d = ConvertToReal(v, true);
  // For the remaining kinds a failed conversion gives false, the opposite of the rule for strings.
  return d && isnan(*d);
}

bool is_infinity(ztval v) {
  const std::optional<double> d = ConvertToReal(v, true);
  // A value that does not convert is simply not infinite.
  return d && isinf(*d);
}

bool is_handle(ztval v) { return Is(v, ValueKind::ResourceRef) || NativeHandle(v); }

// ---- Type names

QXString* Named(const char* name) { return QXString::FromCString(name); }

// Undefined and Unset share one name, so a script cannot tell them apart here.
QXString* typeof_(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Number: return Named("number");
    case ValueKind::String: return Named("string");
    case ValueKind::Object:
      // The order matters: methods and arrays can both have Object kind, and "struct" is what
      // remains when neither test holds.
      if (is_method(v)) return Named("method");
      return Named(is_array(v) ? "array" : "struct");
    case ValueKind::Int32: return Named("int32");
    case ValueKind::Undefined:
    case ValueKind::Unset: return Named("undefined");
    case ValueKind::Pointer: return Named("ptr");
    case ValueKind::Int64: return Named("int64");
    case ValueKind::Null: return Named("null");
    case ValueKind::Bool: return Named("bool");
    case ValueKind::BigInt: return Named("bigint");
    case ValueKind::Symbol: return Named("symbol");
    case ValueKind::TaggedNative: return Named(is_array(v) ? "array" : "[[unknown]]");
    default: return Named("[[unknown]]");
  }
}

// A name beginning with "Object" stands for a plain struct.
ztval StructOr(std::string_view name) {
  // The match is on the prefix: "Object" and "ObjectFoo" both become "struct", while "Point" is
  // kept.
  return MakeStringValue(NewString(std::string(name.starts_with("Object") ? std::string_view("struct") : name)));
}

// Tries the most specific answer first: the instance hook, then callability, then the
// constructor's own name, and finally the object's class name.
ztval instanceof(ztval v) {
  if (QXObjectBase* object = ValueAsObject(v)) {
    const auto is_instance = GetStdlibWorld().is_instance;
    // The hook is optional, so it is tested before it is called.
    if (is_instance && is_instance(object)) return MakeStringValue(Named("instance"));
    if (is_method(v)) return MakeStringValue(Named("function"));
    const ztval constructor = object->Get(InternName("constructor"));
    if (QXObjectBase* c = ValueAsFunction(constructor)) {
      const ztval name = c->GetOwnValue(InternName("name"));
      if (QXString* text = ValueAsString(name)) {
        if (text->view().starts_with("Object")) return MakeStringValue(Named("struct"));
        // An empty name does not count as an answer; control falls through to the class name
        // below.
        if (!text->view().empty()) return MakeStringValue(text);
      }
    }
    return StructOr(object->GetClassName());
  }
  // Accessors are not objects to ValueAsObject, so they are recognised by comparing type tags.
  if (TracedGCBase* native = ValueAsTaggedNative(v)) {
    if (native->type_tag() == QXAccessor::GetTypeTag()) return MakeStringValue(Named("accessor"));
    if (native->type_tag() == QXIndexedAccessor::GetTypeTag()) return MakeStringValue(Named("indexed_accessor"));
  }
  // Values that are neither objects nor known accessors, such as numbers and strings, have no
  // class to name.
  return kUndefinedValue;
}

// Some prototype of the value (not the value itself) has the struct as its own "constructor".
bool is_instanceof(ztval value, QXObjectBase* constructor) {
  QXObjectBase* object = ValueAsObject(value);
  if (!object) return false;
  // Interned once before the loop, since the same key is looked up on each prototype.
  const KeyId key = InternName("constructor");
  // Stops at the first match or at the end of the chain. For a value two levels below the struct,
  // the first prototype fails the comparison and the second one matches.
  for (QXObjectBase* p = object->GetPrototype(); p; p = p->GetPrototype()) {
    if (ValueAsObject(p->GetOwnValue(key)) == constructor) return true;
  }
  return false;
}

// Each entry gives the function, its script name and its argument names. The script name is
// separate from the C++ one, which lets bool_ appear as "bool", a C++ keyword.
constexpr Builtin kTypeBuiltins[] = {
    Bind<real, "real", "value">(),
    Bind<bool_, "bool", "value">(),
    Bind<string, "string", "value", "...values">(),
    Bind<string_ext, "string_ext", "format", "args">(),
    Bind<int64, "int64", "value">(),
    Bind<ptr, "ptr", "value">(),
    Bind<is_real, "is_real", "value">(),
    Bind<is_numeric, "is_numeric", "value">(),
    Bind<is_bool, "is_bool", "value">(),
    Bind<is_string, "is_string", "value">(),
    Bind<is_undefined, "is_undefined", "value">(),
    Bind<is_int32, "is_int32", "value">(),
    Bind<is_int64, "is_int64", "value">(),
    Bind<is_ptr, "is_ptr", "value">(),
    Bind<is_method, "is_method", "value">(),
    Bind<is_array, "is_array", "value">(),
    Bind<is_struct, "is_struct", "value">(),
    Bind<is_method, "is_callable", "value">(),
    Bind<is_nan, "is_nan", "value">(),
    Bind<is_infinity, "is_infinity", "value">(),
    Bind<typeof_, "typeof", "value">(),
    Bind<instanceof, "instanceof", "value">(),
    Bind<is_instanceof, "is_instanceof", "value", "struct">(),
    Bind<is_handle, "is_handle", "value">(),
};

}  // namespace

// A const object at namespace scope has internal linkage by default; extern makes the family
// visible to other source files.
extern const BuiltinFamily kTypeFamily = {"Types", FunctionLanguage::Script, nullptr, kTypeBuiltins};

}  // namespace zt
