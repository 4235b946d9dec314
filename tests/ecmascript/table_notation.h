// The notation of the array tables (data/make_array_tables.js describes it): reading it into values,
// writing values in it, and the callbacks it names.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "realm_test_support.h"

namespace zt::testing_support {

// ---- The callbacks of the table, by name

inline ztval Arg(int32_t argc, const ztval* argv, int32_t i) { return i < argc ? argv[i] : kUndefinedValue; }
// A missing argument reads as undefined and so converts to NaN: "sum" called with the single
// argument 1 gives NaN, and "gt2" called with none gives false.
inline double Num(int32_t argc, const ztval* argv, int32_t i) { return JS_ToNumber(Arg(argc, argv, i)); }

// One entry for a name that may follow "fn:" in the notation; Reader finds it by walking
// kCallbacks in order.
struct Callback {
  const char* name;
  NativeRoutine routine;
};
inline const Callback kCallbacks[] = {
    {"double", [](ztval, ztval, int32_t c, const ztval* v) { return MakeRealValue(Num(c, v, 0) * 2); }},
    {"isEven", [](ztval, ztval, int32_t c, const ztval* v) { return MakeBoolValue(std::fmod(Num(c, v, 0), 2) == 0); }},
    {"gt2", [](ztval, ztval, int32_t c, const ztval* v) { return MakeBoolValue(Num(c, v, 0) > 2); }},
    {"isUndefined", [](ztval, ztval, int32_t c, const ztval* v) { return MakeBoolValue(Arg(c, v, 0) == kUndefinedValue); }},
    {"index", [](ztval, ztval, int32_t c, const ztval* v) { return Arg(c, v, 1); }},
    {"sum", [](ztval, ztval, int32_t c, const ztval* v) { return MakeRealValue(Num(c, v, 0) + Num(c, v, 1)); }},
    {"asc", [](ztval, ztval, int32_t c, const ztval* v) { return MakeRealValue(Num(c, v, 0) - Num(c, v, 1)); }},
    {"desc", [](ztval, ztval, int32_t c, const ztval* v) { return MakeRealValue(Num(c, v, 1) - Num(c, v, 0)); }},
    {"pair",
     [](ztval, ztval, int32_t c, const ztval* v) {
       const ztval both[] = {Arg(c, v, 0), Arg(c, v, 0)};
       return CreateArrayFromValues(both, 2)->ToValue();
     }},
    {"text",
     [](ztval, ztval, int32_t c, const ztval* v) {
       return MakeStringValueFromStdString(JS_ToString(Arg(c, v, 0))->text() + JS_ToString(Arg(c, v, 1))->text());
     }},
    {"argCount", [](ztval, ztval, int32_t c, const ztval*) { return MakeInt32Value(c); }},
    {"lastY",
     [](ztval, ztval, int32_t c, const ztval* v) {
       // Works on the last argument whatever the count. With no arguments, or a last one that is
       // not an object, the answer is the text of undefined.
       QXObjectBase* groups = c > 0 ? ValueAsObject(v[c - 1]) : nullptr;
       return MakeStringValue(JS_ToString(groups != nullptr ? groups->Get(InternName("y")) : kUndefinedValue));
     }},
};

// ---- Reading the notation

class Reader {
 public:
  // Keeps a reference, not a copy, so the text must outlive the Reader.
  explicit Reader(const std::string& text) : text_(text) {}

  // Reads one value starting at at_ and leaves at_ just behind it, which is what lets arrays and
  // objects call it again for their parts. The first character picks the form; whatever is not an
  // array, object or string is a bare word.
  ztval Value() {
    if (Take('[')) {
      std::vector<ztval> elements;
      std::vector<bool> holes;
      while (!Take(']')) {
        if (Take('_')) {
          // The unset value only marks the hole here; the loop below skips it, so the index stays
          // absent instead of holding undefined.
          elements.push_back(kUnsetValue);
        } else {
          elements.push_back(Value());
        }
        Take(',');
      }
      // Created at full length so that holes at the end count too: [1,_] has length 2 with only
      // index 0 present.
      JSArray* array = JS_ArrayCreate(static_cast<int64_t>(elements.size()));
      for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i] != kUnsetValue) array->SetElementGrow(i, elements[i]);
      }
      return array->ToValue();
    }
    if (Take('{')) {
      QXObjectBase* object = JS_NewObject();
      while (!Take('}')) {
        // A key is the raw text up to the next colon, without quotes or escapes. at_ must be past
        // the colon before Value() runs.
        const size_t colon = text_.find(':', at_);
        const std::string key = text_.substr(at_, colon - at_);
        at_ = colon + 1;
        object->Set(InternName(key), Value());
        Take(',');
      }
      return MakeObjectValue(object);
    }
    if (text_[at_] == '"') {
      std::string s;
      for (++at_; text_[at_] != '"'; ++at_) {
        // A backslash just makes the next character literal, so an escaped quote does not end the
        // string; there are no escapes such as newline.
        if (text_[at_] == '\\') ++at_;
        s += text_[at_];
      }
      ++at_;
      return MakeStringValueFromStdString(std::move(s));
    }
    // A bare word runs up to the nearest delimiter. At the top level there may be none: substr
    // then takes the rest, and at_ goes to the end of the text.
    const size_t end = text_.find_first_of(",]}", at_);
    const std::string word = text_.substr(at_, end - at_);
    at_ = end == std::string::npos ? text_.size() : end;
    if (word == "undefined") return kUndefinedValue;
    if (word == "null") return kNullValue;
    if (word == "true" || word == "false") return MakeBoolValue(word == "true");
    if (word.rfind("fn:", 0) == 0) {
      for (const Callback& c : kCallbacks) {
        if (word.substr(3) == c.name) return MakeObjectValue(CreateNativeFunctionObject(c.routine, 0, false, c.name));
      }
      // Fails the test but lets the reading go on, with undefined in the callback's place.
      ADD_FAILURE() << "no callback " << word;
      return kUndefinedValue;
    }
    if (word == "NaN") return MakeRealValue(std::nan(""));
    if (word == "Infinity" || word == "-Infinity") return MakeRealValue(word[0] == '-' ? -INFINITY : INFINITY);
    // strtod keeps the sign of "-0", which Write shows again.
    return MakeRealValue(std::strtod(word.c_str(), nullptr));
  }

 private:
  // Moves past c only if it comes next; at the end of the text it answers false and stays put.
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  const std::string& text_;
  size_t at_ = 0;
};

// ---- Writing it

inline std::string Write(ztval v) {
  if (v == kUndefinedValue) return "undefined";
  if (v == kNullValue) return "null";
  if (Is(v, ValueKind::Bool)) return AsBool(v) ? "true" : "false";
  if (IsNumberKindValue(v)) {
    const double d = JS_ToNumber(v);
    // Negative zero compares equal to zero, so only the sign bit tells them apart.
    return d == 0 && std::signbit(d) ? "-0" : NumberToText(d);
  }
  if (QXString* s = ValueAsString(v)) {
    std::string out = "\"";
    for (char c : s->view()) {
      // Escapes the two characters that Reader needs escaped, so a written string reads back the
      // same.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  QXObjectBase* object = ValueAsObject(v);
  if (!object) return "<kind " + std::to_string(static_cast<int>(Kind(v))) + ">";
  if (QXArray* array = ValueAsArray(v)) {
    std::string out = "[";
    for (uint64_t i = 0; i < array->length(); ++i) {
      if (i > 0) out += ",";
      // An absent element comes back empty, which keeps [_] distinct from [undefined].
      const auto element = array->TryGetElement(i);
      out += element ? Write(*element) : "_";
    }
    return out + "]";
  }
  // Array iterators are recognised by their prototype and written as the values they yield, such
  // as iter:[1,2]. This runs the iterator to its end, so a second Write of it finds nothing left.
  if (object->GetPrototype() == ValueAsObject(GetVMRealm().global_object->GetOwnValue(InternName("[[ArrayIterator]]")))) {
    std::vector<ztval> yielded;
    for (;;) {
      const ztval result = JS_Invoke(v, InternName("next"), 0, nullptr);
      if (JS_ToBoolean(ValueAsObject(result)->Get(InternName("done")))) break;
      yielded.push_back(ValueAsObject(result)->Get(InternName("value")));
    }
    return "iter:" + Write(CreateArrayFromValues(yielded.data(), static_cast<int64_t>(yielded.size()))->ToValue());
  }
  std::string out = "{";
  PropertyEnumerator walk(object, true, PropertyEnumerator::Filter::Strings, nullptr);
  bool first = true;
  while (const auto key = walk.Next()) {
    if (!first) out += ",";
    first = false;
    out += std::string(GetNameText(*key)) + ":" + Write(object->Get(*key));
  }
  return out + "}";
}

// The outcome of a call: its result written out, or "throws:" and the thrown error's name, with ": " and
// its message when `with_message`.
template <class F>
std::string Outcome(F&& call, bool with_message) {
  try {
    // Writing happens inside the try as well, so an error thrown while an iterator is drained or a
    // property is read also becomes the outcome.
    return Write(call());
  } catch (const ZTScriptException&) {
    const ztval thrown = GetThrownValue();
    QXObjectBase* error = ValueAsObject(thrown);
    // Scripts can throw any value; one that is not an object has no name or message and is written
    // as it is.
    if (!error) return "throws:" + Write(thrown);
    std::string text = "throws:" + ValueToString(error->Get(InternName("name")))->text();
    if (with_message) text += ": " + ValueToString(error->Get(InternName("message")))->text();
    return text;
  }
}

// Reads the first value only; text behind it is ignored.
inline ztval Parse(const std::string& text) { return Reader(text).Value(); }

}  // namespace zt::testing_support
