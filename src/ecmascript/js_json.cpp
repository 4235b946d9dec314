// The JSON object: stringify writes through the runtime's JSON writer (toJSON, a replacer function or key
// list, the gap, unwrapping of Number, String, Boolean and BigInt objects, cycle detection); parse reads
// through the runtime's JSON reader and applies the reviver while it builds the values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/property_shape.h"
#include "core/script_object.h"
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

  // The value of the wrapper's one property, written; true when it wrote a value.
  bool WriteRoot(KeyId key, QXObjectBase* wrapper) {
    return WriteMember(PropertyName{key, -1}, MakeObjectValue(wrapper), wrapper->Get(key), nullptr);
  }

 private:
  // How the members of every plain object of one tree shape are written: the keys the enumerator would
  // give (own, enumerable, not symbols, not hidden, in slot order, filtered by the property list), each
  // with its slot and its quoted text. Tree shapes never change, so a plan holds for the whole call.
  struct Member {
    KeyId key;
    int32_t slot;
    std::string quoted;
  };
  struct Plan {
    std::vector<Member> members;
    // An own "toJSON" or a wrapper's internal slot, which the transform must look at.
    bool needs_transform = false;
  };

  // The plan of a plain object (ordinary internal methods, standing for nothing, a tree shape); null for
  // every other object, which takes the generic path.
  const Plan* PlanOf(QXObjectBase* object) {
    if (object->GetMethods() != &OrdinaryObjectMethods || object->internal_value() != kUndefinedValue) return nullptr;
    PropertyShape* shape = object->shape();
    if (!shape->IsCacheable()) return nullptr;
    if (shape == last_shape_) return last_plan_;
    auto [it, made] = plans_.try_emplace(shape);
    if (made) {
      Plan& plan = it->second;
      for (const KeyId key : shape->GetKeys()) {
        if (key == kNoKey) continue;
        const PropertyShape::Lookup found = shape->Find(key);
        if (key == keys_.to_json || key == keys_.number_data || key == keys_.string_data ||
            key == keys_.boolean_data || key == keys_.bigint_data) {
          plan.needs_transform = true;
        }
        const uint8_t a = found.attributes();
        if (a < 0x10 || (a & 0x09) != 0x01 || IsSymbolName(key)) continue;
        if (property_list_ && !property_list_->contains(key)) continue;
        plan.members.push_back(Member{key, found.slot(), ExtendedPrettyWriter::Quoted(GetNameText(key))});
      }
    }
    last_shape_ = shape;
    last_plan_ = &it->second;
    return last_plan_;
  }

  // Whether "toJSON" may be found on the object or its prototypes: false only when every object on the
  // chain has ordinary or array internal methods and none holds the key (a plain own-key test, so no
  // script runs).
  bool MayHaveToJSON(QXObjectBase* object, const Plan* plan) {
    QXObjectBase* o = object;
    if (plan) {
      if (plan->needs_transform) return true;
      o = object->GetPrototype();
    }
    for (; o; o = o->GetPrototype()) {
      const ObjectMethodTable* methods = o->GetMethods();
      if (methods != &OrdinaryObjectMethods && methods != &ArrayObjectMethods) return true;
      if (o->HasOwnKey(keys_.to_json)) return true;
    }
    return false;
  }

  // toJSON, the replacer, then the unwrapping of wrapper objects.
  ztval Transform(PropertyName name, ztval holder, ztval value) {
    if (QXObjectBase* o = ValueAsObject(value); o && MayHaveToJSON(o, PlanOf(o))) {
      const ScopedValueRoot keep(value);
      const ztval to_json = JS_ToObject(value)->Get(keys_.to_json);
      if (JS_IsCallable(to_json)) {
        const ztval key_text = name.Text();
        value = JS_Call(value, to_json, 1, &key_text);
      }
    }
    if (replacer_ != kUndefinedValue) {
      const ScopedValueRoot keep(value);
      const ztval args[2] = {name.Text(), value};
      value = JS_Call(holder, replacer_, 2, args);
    }
    if (QXObjectBase* o = ValueAsObject(value)) {
      if (const Plan* plan = PlanOf(o); plan && !plan->needs_transform) return value;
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

  // One member or element whose value was read from the holder: transformed, then written with its key
  // (the quoted text when the caller has it) when the holder is an object. True when it wrote a value.
  bool WriteMember(PropertyName name, ztval holder, ztval value, const std::string* quoted) {
    value = Transform(name, holder, value);
    if (writer_.InObject()) {
      if (!Writable(value)) return false;
      if (quoted) {
        writer_.QuotedKey(*quoted);
      } else if (name.key != kNoKey) {
        writer_.Key(GetNameText(name.key));
      } else {
        writer_.Key(std::to_string(name.index));
      }
    }
    return WriteValue(value);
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
    // Members' values are read from the object while it is written; scripts run by toJSON, replacers and
    // getters may drop every other reference to it.
    const ScopedValueRoot keep(value);
    stack_.push_back(object);
    if (QXArray* array = ValueAsArray(value)) {
      writer_.StartArray();
      const int64_t length = JS_LengthOfArrayLike(object);
      for (int64_t i = 0; i < length; ++i) {
        WriteMember(PropertyName{kNoKey, i}, value, array->GetElement(static_cast<uint64_t>(i)), nullptr);
      }
      writer_.EndArray();
    } else if (const Plan* plan = PlanOf(object)) {
      WritePlainObject(object, value, *plan);
    } else {
      writer_.StartObject();
      std::vector<KeyId> keys;
      {
        PropertyEnumerator walk(object, true, PropertyEnumerator::Filter::Strings, nullptr);
        while (const auto key = walk.Next()) keys.push_back(*key);
      }
      for (const KeyId key : keys) {
        if (property_list_ && !property_list_->contains(key)) continue;
        WriteMember(PropertyName{key, -1}, value, object->Get(key), nullptr);
      }
      writer_.EndObject();
    }
    stack_.pop_back();
  }

  // The keys are the plan's, fixed when the object is reached; each value is read when its turn comes,
  // straight from its slot while the object keeps the shape (a getter, or a shape changed by a script
  // that ran meanwhile, goes through [[Get]]).
  void WritePlainObject(QXObjectBase* object, ztval value, const Plan& plan) {
    PropertyShape* const shape = object->shape();
    writer_.StartObject();
    // The plan lives in plans_, whose nodes stay put while other plans are added.
    for (const Member& member : plan.members) {
      ztval member_value = kUndefinedValue;
      if (object->shape() == shape) {
        member_value = object->RawSlotValue(member.slot);
        const ValueKind kind = Kind(member_value);
        if ((kind == ValueKind::Object || kind == ValueKind::TaggedNative) && ValueAsAccessor(member_value)) {
          member_value = object->Get(member.key);
        }
      } else {
        member_value = object->Get(member.key);
      }
      WriteMember(PropertyName{member.key, -1}, value, member_value, &member.quoted);
    }
    writer_.EndObject();
  }

  ExtendedPrettyWriter& writer_;
  ztval replacer_;
  const std::unordered_set<KeyId>* property_list_;
  std::vector<QXObjectBase*> stack_;
  std::unordered_map<PropertyShape*, Plan> plans_;
  PropertyShape* last_shape_ = nullptr;
  const Plan* last_plan_ = nullptr;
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
  if (!serializer.WriteRoot(empty_key, wrapper)) return kUndefinedValue;
  CheckStringGrowth(0, writer.Text().size());
  return MakeStringValueFromStdString(writer.CopyText());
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

// Builds the script values straight from the reader's events, for a parse without a reviver: no document
// is made first. The values are those the converter gives (int32 for integers in its range, int64 up to
// 2^63, reals beyond; strings up to their first NUL byte; members defined in text order, a repeated name
// keeping the later value). Nothing runs script meanwhile, so nothing is collected while values wait in
// the builder's vectors. Short strings seen again are shared, as strings are immutable.
class ValueBuilder {
 public:
  ValueBuilder() { std::fill(std::begin(shared_), std::end(shared_), kUndefinedValue); }
  ztval result() const { return values_.front(); }

  bool Null() { return Put(kNullValue); }
  bool Bool(bool b) { return Put(MakeBoolValue(b)); }
  // The reader reports "-0" as the int 0 (a plain "0" comes as the unsigned 0).
  bool Int(int32_t i) { return Put(i == 0 ? MakeRealValue(-0.0) : MakeInt32Value(i)); }
  bool Uint(uint32_t u) { return Put(u <= INT32_MAX ? MakeInt32Value(static_cast<int32_t>(u)) : MakeInt64Value(u)); }
  bool Int64(int64_t i) {
    return Put(i >= INT32_MIN && i <= INT32_MAX ? MakeInt32Value(static_cast<int32_t>(i)) : MakeInt64Value(i));
  }
  bool Uint64(uint64_t u) {
    if (u <= INT32_MAX) return Put(MakeInt32Value(static_cast<int32_t>(u)));
    if (u <= INT64_MAX) return Put(MakeInt64Value(static_cast<int64_t>(u)));
    return Put(MakeRealValue(static_cast<double>(u)));
  }
  bool Double(double d) { return Put(MakeRealValue(d)); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return Put(StringOf(std::string_view(text, strnlen(text, length))));
  }
  bool StartObject() {
    if (open_.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
    open_.push_back(Open{JS_NewObject(), 0, kNoKey});
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    open_.back().key = InternName(std::string_view(text, length));
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    QXObjectBase* object = open_.back().object;
    open_.pop_back();
    return Put(MakeObjectValue(object));
  }
  bool StartArray() {
    if (open_.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
    open_.push_back(Open{nullptr, values_.size(), kNoKey});
    return true;
  }
  bool EndArray(rapidjson::SizeType count) {
    const size_t first = open_.back().first;
    open_.pop_back();
    JSArray* array = JS_ArrayCreate(count);
    for (rapidjson::SizeType i = 0; i < count; ++i) array->SetElement(i, values_[first + i]);
    values_.resize(first);
    return Put(array->ToValue());
  }

 private:
  // An object being filled (its next member's key), or an array whose elements wait in values_ from
  // `first` on.
  struct Open {
    QXObjectBase* object;
    size_t first;
    KeyId key;
  };

  bool Put(ztval value) {
    if (!open_.empty() && open_.back().object) {
      open_.back().object->DefineOwnValue(open_.back().key, value, kAttrPlainData);
    } else {
      values_.push_back(value);
    }
    return true;
  }

  static constexpr size_t kSharedLength = 16;
  static constexpr size_t kSharedSlots = 256;
  ztval StringOf(std::string_view text) {
    if (text.size() > kSharedLength) return MakeStringValueFromView(text.data(), text.size());
    uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    ztval& shared = shared_[hash % kSharedSlots];
    if (shared != kUndefinedValue && ValueAsString(shared)->view() == text) return shared;
    shared = MakeStringValueFromView(text.data(), text.size());
    return shared;
  }

  std::vector<ztval> values_;
  std::vector<Open> open_;
  ztval shared_[kSharedSlots];
};

// The value of a text without a reviver; false when the reader refused it or it nests too deep.
bool BuildDirectly(std::string_view text, ztval* result) {
  if (text.find('\0') != std::string_view::npos) return false;
  ValueBuilder builder;
  rapidjson::MemoryStream bytes(text.data(), text.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
  rapidjson::Reader reader;
  if (!reader.Parse<rapidjson::kParseIterativeFlag>(input, builder)) return false;
  *result = builder.result();
  return true;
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
  if (context.reviver == kUndefinedValue) {
    if (ztval result; BuildDirectly(source->view(), &result)) return result;
  }
  // With a reviver, or to report why the text was refused.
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
