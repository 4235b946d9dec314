// The JSON object: stringify writes through the runtime's JSON writer (toJSON, a replacer function or key
// list, the gap, unwrapping of Number, String, Boolean and BigInt objects, cycle detection); parse reads
// through the runtime's JSON reader and applies the reviver while it builds the values.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

constexpr std::string_view kCyclical = "JSON.stringify error - structure is cyclical";
constexpr size_t kMaxGap = 10;

[[noreturn]] void RaiseTypeError() { RaiseScriptError(ErrorKind::TypeError, kTypeError); }

// The text of a string value up to its first NUL byte.
std::string_view TextOf(ztval string) {
  const std::string_view view = ValueAsString(string)->view();
  return view.substr(0, std::min(view.size(), view.find('\0')));
}


// A property of a holder: an interned key, or an index of an array being written (named only when a
// toJSON or replacer call needs its text).
struct PropertyName {
  KeyId key = kNoKey;
  int64_t index = -1;
  ztval Text() const {
    if (key != kNoKey) return GetNameStringValue(key);
    return MakeStringValueFromCString(std::to_string(index).c_str());
  }
};

class Serializer {
 public:
  Serializer(ExtendedPrettyWriter& writer, ztval replacer_function, const std::unordered_set<KeyId>* property_list)
      : writer_(writer), replacer_(replacer_function), property_list_(property_list) {}

  // True when it wrote a value.
  bool WriteProperty(PropertyName name, ztval holder) {
    QXObjectBase* holder_object = ValueAsObject(holder);
    ztval value;
    if (name.key == kNoKey) {
      value = ValueAsArray(holder)->GetElement(static_cast<uint64_t>(name.index));
    } else if (QXArray* array = ValueAsArray(holder); array && NameToIndex(name.key)) {
      const int64_t index = *NameToIndex(name.key);
      value = index >= 0 ? array->GetElement(static_cast<uint64_t>(index)) : holder_object->Get(name.key);
    } else {
      value = holder_object->Get(name.key);
    }
    value = Transform(name, holder, value);
    const ScopedValueRoot keep(value);

    if (writer_.InObject()) {
      if (!Writable(value)) return false;
      if (name.key != kNoKey) {
        writer_.Key(GetNameText(name.key));
      } else {
        writer_.Key(std::to_string(name.index));
      }
    }
    return WriteValue(value);
  }

 private:
  // toJSON, the replacer, then the unwrapping of wrapper objects.
  ztval Transform(PropertyName name, ztval holder, ztval value) {
    if (IsObjectValue(value)) {
      const ztval to_json = JS_ToObject(value)->Get(keys_.to_json);
      if (JS_IsCallable(to_json)) {
        const ztval key_text = name.Text();
        value = JS_Call(value, to_json, 1, &key_text);
      }
    }
    if (replacer_ != kUndefinedValue) {
      const ztval args[2] = {name.Text(), value};
      value = JS_Call(holder, replacer_, 2, args);
    }
    if (QXObjectBase* o = ValueAsObject(value)) {
      if (o->HasOwnKey(keys_.number_data)) return MakeRealValue(JS_ToNumber(value));
      if (o->HasOwnKey(keys_.string_data)) return MakeStringValue(JS_ToString(value));
      if (o->HasOwnKey(keys_.boolean_data)) return o->GetOwnValue(keys_.boolean_data);
      if (o->HasOwnKey(keys_.bigint_data)) return o->GetOwnValue(keys_.bigint_data);
    }
    return value;
  }

  // The names every member asks for, interned once per call.
  struct Keys {
    KeyId to_json = InternName("toJSON");
    KeyId number_data = InternName("[[NumberData]]");
    KeyId string_data = InternName("[[StringData]]");
    KeyId boolean_data = InternName("[[BooleanData]]");
    KeyId bigint_data = InternName("[[BigIntData]]");
  };
  const Keys keys_;

  // Whether an object member with this value is written at all.
  static bool Writable(ztval value) {
    switch (Kind(value)) {
      case ValueKind::String:
      case ValueKind::Number:
      case ValueKind::Int32:
      case ValueKind::Int64:
      case ValueKind::Null:
      case ValueKind::Bool: return true;
      case ValueKind::Object: return !JS_IsCallable(value);
      default: return false;
    }
  }

  bool WriteValue(ztval value) {
    switch (Kind(value)) {
      case ValueKind::String: writer_.String(TextOf(value)); return true;
      case ValueKind::Number:
        if (!writer_.Double(RealOf(value))) writer_.Null();
        return true;
      case ValueKind::Int32: writer_.Int(AsInt32(value)); return true;
      case ValueKind::Int64: writer_.Int64(DecodeInt64(value)); return true;
      case ValueKind::Undefined:
        if (!writer_.InContainer()) return false;
        writer_.Null();
        return true;
      case ValueKind::Null: writer_.Null(); return true;
      case ValueKind::Bool: writer_.Bool(AsBool(value)); return true;
      case ValueKind::Object: WriteObject(value); return true;
      default: return false;
    }
  }

  void WriteObject(ztval value) {
    QXObjectBase* object = ValueAsObject(value);
    for (const QXObjectBase* open : stack_) {
      if (open == object) RaiseScriptError(ErrorKind::TypeError, kCyclical);
    }
    if (stack_.size() >= kMaxValueNesting) RaiseStackOverflow();
    CheckNativeStack();
    stack_.push_back(object);
    if (ValueAsArray(value)) {
      writer_.StartArray();
      const int64_t length = JS_LengthOfArrayLike(object);
      for (int64_t i = 0; i < length; ++i) WriteProperty(PropertyName{kNoKey, i}, value);
      writer_.EndArray();
    } else {
      writer_.StartObject();
      std::vector<KeyId> keys;
      {
        PropertyEnumerator walk(object, true, PropertyEnumerator::Filter::Strings, nullptr);
        while (const auto key = walk.Next()) keys.push_back(*key);
      }
      for (const KeyId key : keys) {
        if (property_list_ && !property_list_->contains(key)) continue;
        WriteProperty(PropertyName{key, -1}, value);
      }
      writer_.EndObject();
    }
    stack_.pop_back();
  }

  ExtendedPrettyWriter& writer_;
  ztval replacer_;
  const std::unordered_set<KeyId>* property_list_;
  std::vector<QXObjectBase*> stack_;
};

// The gap: up to ten blanks for a number, the first ten bytes of a string, else none.
std::string GapOf(ztval space) {
  if (QXObjectBase* o = ValueAsObject(space)) {
    if (o->HasOwnKey(InternName("[[NumberData]]"))) {
      space = MakeRealValue(JS_ToNumber(space));
    } else if (o->HasOwnKey(InternName("[[StringData]]"))) {
      space = MakeStringValue(JS_ToString(space));
    }
  }
  if (IsNumberKindValue(space)) {
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(kMaxGap), JS_ToInteger(space));
    return n < 1 ? std::string() : std::string(static_cast<size_t>(n), ' ');
  }
  if (Is(space, ValueKind::String)) {
    const std::string_view text = ValueAsString(space)->view();
    return std::string(text.substr(0, std::min(text.size(), kMaxGap)));
  }
  return {};
}

ztval Stringify(ArgOrUndefined value, ArgOrUndefined replacer, ArgOrUndefined space) {
  ztval replacer_function = kUndefinedValue;
  std::unordered_set<KeyId> property_list;
  bool has_property_list = false;
  if (replacer.value != kUndefinedValue) {
    if (JS_IsCallable(replacer)) {
      replacer_function = replacer;
    } else if (QXArray* array = ValueAsArray(replacer)) {
      has_property_list = true;
      for (int64_t i = static_cast<int64_t>(array->length()) - 1; i >= 0; --i) {
        property_list.insert(ValueToPropertyKey(array->GetElement(static_cast<uint64_t>(i))));
      }
    } else {
      RaiseTypeError();
    }
  }
  const std::string gap = GapOf(space);
  ExtendedPrettyWriter writer(' ', static_cast<int32_t>(gap.size()));
  if (!gap.empty()) writer.SetIndentString(gap);

  QXObjectBase* wrapper = JS_NewObject();
  const ztval wrapper_value = MakeObjectValue(wrapper);
  const ScopedValueRoot keep(wrapper_value);
  const KeyId empty_key = InternName("");
  wrapper->DefineOwnProperty(empty_key, PropertySlot{value, 0x77, 0, false});
  Serializer serializer(writer, replacer_function, has_property_list ? &property_list : nullptr);
  if (!serializer.WriteProperty(PropertyName{empty_key, -1}, wrapper_value)) return kUndefinedValue;
  const std::string_view text = writer.Text();
  CheckStringGrowth(0, text.size());
  return MakeStringValueFromView(text.data(), text.size());
}

// ---- parse

struct ParseContext {
  ztval receiver = kUndefinedValue;
  ztval reviver = kUndefinedValue;
  bool parsed = false;
};

ztval Revive(const ParseContext& context, ztval key, ztval value) {
  if (context.reviver == kUndefinedValue) return value;
  const ScopedValueRoot keep(value);
  const ztval args[2] = {key, value};
  return JS_Call(context.receiver, context.reviver, 2, args);
}

ztval ConvertDocument(ztval key, const JsonValue& value, void* raw_context) {
  auto& context = *static_cast<ParseContext*>(raw_context);
  // A rejected text reaches here as a null root; the caller reports why instead.
  if (!context.parsed) return kNullValue;
  ztval result;
  if (value.IsNull()) {
    result = kNullValue;
  } else if (value.IsBool()) {
    result = MakeBoolValue(value.GetBool());
  } else if (value.IsInt()) {
    result = MakeInt32Value(value.GetInt());
  } else if (value.IsInt64()) {
    result = MakeInt64Value(value.GetInt64());
  } else if (value.IsNumber()) {
    result = MakeRealValue(value.GetDouble());
  } else if (value.IsString()) {
    result = MakeStringValueFromView(value.GetString(), strnlen(value.GetString(), value.GetStringLength()));
  } else if (value.IsArray()) {
    JSArray* array = JS_ArrayCreate(value.Size());
    result = array->ToValue();
    const ScopedValueRoot keep(result);
    const bool reviving = context.reviver != kUndefinedValue;
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
      const ztval index_key = reviving ? MakeStringValueFromCString(std::to_string(i).c_str()) : kUndefinedValue;
      array->SetElement(i, ConvertDocument(index_key, value[i], raw_context));
    }
  } else {
    QXObjectBase* object = JS_NewObject();
    result = MakeObjectValue(object);
    const ScopedValueRoot keep(result);
    for (const auto& member : value.GetObject()) {
      const std::string_view name(member.name.GetString(), member.name.GetStringLength());
      const ztval member_key =
          context.reviver != kUndefinedValue ? MakeStringValueFromView(name.data(), name.size()) : kUndefinedValue;
      const ztval child = ConvertDocument(member_key, member.value, raw_context);
      object->DefineOwnValue(InternName(name), child, kAttrPlainData);
    }
  }
  return Revive(context, key, result);
}

// Why the reader refused the text: a SyntaxError with the parser's message and offset, or the RangeError
// of nesting past the depth limit.
[[noreturn]] void RaiseParseFailure(std::string_view text) {
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    ThrowSyntaxError("JSON.parse error - unexpected NUL byte at offset " + std::to_string(nul));
  }
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (document.HasParseError()) {
    ThrowSyntaxError(std::string("JSON.parse error - ") + rapidjson::GetParseError_En(document.GetParseError()) +
                     " at offset " + std::to_string(document.GetErrorOffset()));
  }
  ThrowRangeError("JSON.parse error - nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
}

ztval Parse(This self, ArgOrUndefined text, ArgOrUndefined reviver) {
  ParseContext context;
  try {
    context.receiver = MakeObjectValue(JS_ToObject(self.value));
  } catch (const ZTScriptException&) {
    RaiseArgumentError("parse", "self");
  }
  QXString* source = nullptr;
  try {
    source = JS_ToString(text);
  } catch (const ZTScriptException&) {
    RaiseArgumentError("parse", "text");
  }
  const ScopedValueRoot keep_source(MakeStringValue(source));
  if (reviver.value != kUndefinedValue) {
    if (!JS_IsCallable(reviver)) RaiseTypeError();
    context.reviver = reviver;
  }
  const ztval result = ParseJsonText(source, ConvertDocument, &context, &context.parsed);
  if (!context.parsed) RaiseParseFailure(source->view());
  return result;
}

QXObjectBase* JSONObject() { return GlobalNamed<"JSON">(); }

void MakeJSONObject() {
  if (JSONObject()) return;
  GetGlobalObject()->DefineOwnValue(InternName("JSON"), MakeObjectValue(JS_NewObject()), 0x66);
}

KeyId ToStringTagSymbol() { return GetWellKnownSymbols().to_string_tag; }
ztval JSONTag() { return MakeStringValueFromCString("JSON"); }

constexpr Builtin kJSONBuiltins[] = {
    BindConstant<JSONTag, "[Symbol.toStringTag]">().On(JSONObject).WithKey(ToStringTagSymbol).WithAttributes(0x22),
    Bind<Parse, "parse", "text", "reviver">().On(JSONObject).WithAttributes(0x66),
    Bind<Stringify, "stringify", "value", "replacer", "space">().On(JSONObject).WithAttributes(0x66),
};

}  // namespace

extern const BuiltinFamily kJSJSONFamily = {"JSON", FunctionLanguage::JavaScript, MakeJSONObject, kJSONBuiltins};

}  // namespace zt
