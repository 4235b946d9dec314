// JSON reading: the one parser of the runtime's JSON readers, the special strings the writers use, and the
// bodies of json_decode (maps and lists) and json_parse (structs and arrays, with a filter).
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/type_tags.h"
#include "script/resources.h"
#include "script/vm.h"
#include "stdlib/ds_builtins.h"
#include "stdlib/json.h"
#include "stdlib/stdlib_world.h"

namespace zt {
namespace {

// The document's values live in a pool of 64 KiB chunks; the parser's own stack starts at 1 KiB.
constexpr size_t kPoolChunk = 64 * 1024;
// Serves two stacks: the document's, which holds values not yet attached to a parent, and the
// reader's, which holds its states and the text of strings being unescaped.
constexpr size_t kParseStackStart = 1024;
// Iterative, so that the machine stack does not bound the nesting a text can hold.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

// Forwards the reader's events to a document, except that "-0", which the reader reports as the int 0
// (a plain "0" comes as the unsigned 0), becomes the double -0.
struct MinusZeroAsDouble {
  rapidjson::Document& d;
  bool Null() { return d.Null(); }
  bool Bool(bool b) { return d.Bool(b); }
  // A nonzero int passes through unchanged, so "-5" stays an int. Only a double can carry the sign
  // of zero, and DecodeJsonScalar later reads it back through GetDouble.
  bool Int(int i) { return i == 0 ? d.Double(-0.0) : d.Int(i); }
  bool Uint(unsigned u) { return d.Uint(u); }
  bool Int64(int64_t i) { return d.Int64(i); }
  bool Uint64(uint64_t u) { return d.Uint64(u); }
  bool Double(double x) { return d.Double(x); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return d.RawNumber(s, n, copy); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return d.String(s, n, copy); }
  bool StartObject() { return d.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d.Key(s, n, copy); }
  bool EndObject(rapidjson::SizeType n) { return d.EndObject(n); }
  bool StartArray() { return d.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return d.EndArray(n); }
};

// Whether the document nests no deeper than kJsonMaxDepth, walked without recursion.
bool WithinDepth(const rapidjson::Value& root) {
  // The root counts as level 1 when it is a container and 0 when it is a scalar, so "[[7]]"
  // reaches depth 2.
  std::vector<std::pair<const rapidjson::Value*, int32_t>> pending{{&root, root.IsObject() || root.IsArray()}};
  while (!pending.empty()) {
    // Copied by value, since pop_back and the emplace_back calls below would invalidate a
    // reference into the vector.
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (depth > kJsonMaxDepth) return false;
    if (value->IsArray()) {
      for (const rapidjson::Value& child : value->GetArray()) {
        // Scalars are not queued, so they add no level of their own.
        if (child.IsArray() || child.IsObject()) pending.emplace_back(&child, depth + 1);
      }
    } else if (value->IsObject()) {
      for (const auto& member : value->GetObject()) {
        if (member.value.IsArray() || member.value.IsObject()) pending.emplace_back(&member.value, depth + 1);
      }
    }
  }
  return true;
}

// Fills document from text and reports through result, because Populate itself returns only the
// document. Depth is not checked here; ParseJsonText does that before any recursive conversion.
void ParseInto(rapidjson::Document& document, std::string_view text, rapidjson::ParseResult* result) {
  rapidjson::MemoryStream bytes(text.data(), text.size());
  // This stream skips a UTF-8 byte order mark at the start, and MemoryStream reports a NUL at the
  // end, so the text needs no terminator.
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
  rapidjson::Reader reader(nullptr, kParseStackStart);
  auto generate = [&](rapidjson::Document& target) {
    MinusZeroAsDouble handler{target};
    *result = reader.Parse<kParseFlags>(input, handler);
    // On false, Populate takes no root from the stack and the document stays null.
    return !result->IsError();
  };
  document.Populate(generate);
}

ztval StringOf(const rapidjson::Value& value) {
  return MakeStringValueFromView(value.GetString(), value.GetStringLength());
}

// Turns the writers' special strings back into values. Text that only resembles one of the forms
// comes back as original, so ordinary strings starting with "@" survive.
ztval DecodeSpecialString(std::string_view text, ztval original) {
  if (text.starts_with("@@")) {
    if (text == "@@nan$$") return MakeRealValue(std::numeric_limits<double>::quiet_NaN());
    if (text == "@@infinity$$") return MakeRealValue(std::numeric_limits<double>::infinity());
    if (text == "@@-infinity$$") return MakeRealValue(-std::numeric_limits<double>::infinity());
    return original;
  }
  // 11 is the 5-character prefix, the 5-character suffix and at least one digit between them.
  if (text.size() >= 11 && text.starts_with("@i64@") && text.ends_with("$i64$")) {
    // The copy gives sscanf a terminated string, and the "$" of the suffix ends the number:
    // "@i64@ff$i64$" leaves "ff$i64$", read as 255. Reading unsigned and then casting lets sixteen
    // f digits become -1.
    const std::string digits(text.substr(5));
    unsigned long long read = 0;
    if (std::sscanf(digits.c_str(), "%llx", &read) == 1) return MakeInt64Value(static_cast<int64_t>(read));
    return original;
  }
  if (text.starts_with("@ref ")) {
    // In "@ref abc(foo)", open is 8, so the family name is the 3 characters from 5 on and the
    // global's name is "foo".
    const size_t open = text.find('(', 5);
    if (open == std::string_view::npos) return original;
    const size_t close = text.find(')', open + 1);
    if (close == std::string_view::npos) return original;
    // The resource the named global holds, when its family's tag has the name given.
    ZTResource* resource = LookupResourceGlobal(text.substr(open + 1, close - open - 1));
    // A well-formed reference that finds no resource, or one of another family, gives -1, unlike a
    // malformed one, which stays a string.
    if (!resource || text.substr(5, open - 5) != GetTypeTagRecord(resource->type_tag()).name) return MakeInt32Value(-1);
    return MakeObjectValue(resource->GetScriptWrapper());
  }
  return original;
}

// A map entry's or list element's mark for a converted value.
uint16_t MarkOf(ztval v) {
  if (FindDS<CDS_List>(v)) return kDSMarkList;
  if (FindDS<CDS_Map>(v)) return kDSMarkMap;
  return kDSMarkPlain;
}

// ---- json_decode's converter

ztval DecodeValue(const rapidjson::Value& value) {
  // Converts depth first by recursion, which is bounded because ParseJsonText has already refused
  // texts nested too deep. The new map is rooted while its children are built, as nothing else
  // refers to it yet.
  if (value.IsObject()) {
    CDS_Map* map = NewDSMapSized(static_cast<int32_t>(value.MemberCount()));
    const ScopedValueRoot keep(HandleOf(map));
    for (const auto& member : value.GetObject()) {
      const ztval child = DecodeValue(member.value);
      // The child needs its own root because making the key string allocates before the map holds
      // the child.
      const ScopedValueRoot keep_child(child);
      const ztval key = StringOf(member.name);
      const ScopedValueRoot keep_key(key);
      map->Add(key, child, MarkOf(child));
    }
    return HandleOf(map);
  }
  if (value.IsArray()) {
    CDS_List* list = NewDSList();
    const ScopedValueRoot keep(HandleOf(list));
    for (const rapidjson::Value& element : value.GetArray()) {
      const ztval child = DecodeValue(element);
      list->Add(child, MarkOf(child));
    }
    return HandleOf(list);
  }
  return DecodeJsonScalar(value, kUndefinedValue, true);
}

ztval DecodeConverter(ztval, const rapidjson::Value& value, void*) { return DecodeValue(value); }

// ---- json_parse's converter

struct ParseContext {
  // The self value for each filter call, undefined when json_parse got no object.
  ztval self;
  std::optional<ztval> filter;
  bool convert_strings;
};

// Converts children before their parent, so a filter sees a container whose members it has already
// replaced. For {"a":[5]} it is called with "0" and 5, then "a" and the array, and last with the
// root. The caller keeps key rooted.
ztval ParseValue(ztval key, const rapidjson::Value& value, const ParseContext& context) {
  ztval result;
  // Declared outside the branches so that the result stays rooted until the filter has returned.
  std::optional<ScopedValueRoot> keep;
  if (value.IsObject()) {
    QXObjectBase* object = NewPlainObject();
    result = MakeObjectValue(object);
    keep.emplace(result);
    for (const auto& member : value.GetObject()) {
      const ztval name = StringOf(member.name);
      const ScopedValueRoot keep_name(name);
      const ztval child = ParseValue(name, member.value, context);
      const ScopedValueRoot keep_child(child);
      object->DefineOwnValue(InternName(ValueAsString(name)->view()), child, kAttrPlainData);
    }
  } else if (value.IsArray()) {
    QXArray* array = NewZTLArray(value.Size());
    result = array->ToValue();
    keep.emplace(result);
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
      // The filter receives an array index as a decimal string, in the same form as a member name.
      const ztval index = MakeStringValue(QXString::FromStdString(std::to_string(i)));
      const ScopedValueRoot keep_index(index);
      array->SetElement(i, ParseValue(index, value[i], context));
    }
  } else {
    result = DecodeJsonScalar(value, kUndefinedValue, context.convert_strings);
    keep.emplace(result);
  }
  // With a filter, its return value replaces the converted one, at the root too.
  if (!context.filter) return result;
  const ztval args[] = {key, result};
  return JS_Call(context.self, *context.filter, 2, args);
}

ztval ParseConverter(ztval key, const rapidjson::Value& value, void* context) {
  return ParseValue(key, value, *static_cast<const ParseContext*>(context));
}

}  // namespace

// Calls converter exactly once, whether or not the text parsed. A failure looks like the text
// "null" to the converter, so a caller that must tell them apart passes parsed. The text must not
// be null.
ztval ParseJsonText(const QXString* text, JsonConverter converter, void* context, bool* parsed) {
  // Declared before document so that it is destroyed after it, since the document's values live in
  // the pool.
  rapidjson::MemoryPoolAllocator<> pool(kPoolChunk);
  rapidjson::Document document(&pool, kParseStackStart);
  const std::string_view view = text->view();
  bool ok = false;
  rapidjson::ParseResult error;
  // A NUL byte is never part of a JSON text; the parser would take it for the end.
  if (view.find('\0') != std::string_view::npos) {
    log::GetDefaultLogger()->Log(log::Level::Warning, "JSON parse error: NUL byte (offset {})\n", view.find('\0'));
  } else if (ParseInto(document, view, &error); error.IsError()) {
    log::GetDefaultLogger()->Log(log::Level::Warning, "JSON parse error: {} (offset {})\n",
                                 rapidjson::GetParseError_En(error.Code()), error.Offset());
  } else if (!WithinDepth(document)) {
    log::GetDefaultLogger()->Log(log::Level::Warning, "JSON parse error: nested deeper than {} levels\n",
                                 kJsonMaxDepth);
  } else {
    ok = true;
  }
  if (parsed) *parsed = ok;
  const ztval key = MakeStringValueFromCString("");
  const ScopedValueRoot keep(key);
  if (!ok) {
    // A default-constructed value is null, which DecodeJsonScalar turns into kNullValue.
    const rapidjson::Value null_root;
    return converter(key, null_root, context);
  }
  return converter(key, document, context);
}

// The order of the number tests matters, as every int also passes IsInt64: 5 becomes a real,
// 3000000000 an int64. IsUint64 is then left with integers from 2^63 up to 2^64 - 1, which give
// fallback; larger ones were parsed as doubles and become reals.
ztval DecodeJsonScalar(const rapidjson::Value& value, ztval fallback, bool convert_strings) {
  if (value.IsNull()) return kNullValue;
  if (value.IsBool()) return MakeBoolValue(value.GetBool());
  if (value.IsInt()) return MakeRealValue(value.GetInt());
  if (value.IsInt64()) return MakeInt64Value(value.GetInt64());
  if (value.IsUint64()) return fallback;
  if (value.IsNumber()) return MakeRealValue(value.GetDouble());
  if (!value.IsString()) return fallback;
  const ztval original = StringOf(value);
  // The shortest special prefix has two characters, so shorter strings skip the decoding.
  if (!convert_strings || value.GetStringLength() < 2) return original;
  const ScopedValueRoot keep(original);
  return DecodeSpecialString(std::string_view(value.GetString(), value.GetStringLength()), original);
}

ztval F_JsonDecode(ztval text) {
  const QXString* string = ValueAsString(text);
  // A value that is not a string gives a bare null, whereas text that fails to parse gives a map.
  return string ? JsonDecodeText(string, nullptr) : kNullValue;
}

// The result is a map in every case: a root that is not an object goes under the key "default".
// "[1,2]" gives a map holding a list, and failed text one holding null.
ztval JsonDecodeText(const QXString* text, bool* parsed) {
  const ztval result = ParseJsonText(text, DecodeConverter, nullptr, parsed);
  if (FindDS<CDS_Map>(result)) return result;
  const ScopedValueRoot keep(result);
  CDS_Map* wrapper = NewDSMapSized(1);
  const ScopedValueRoot keep_wrapper(HandleOf(wrapper));
  wrapper->Add(MakeStringValueFromCString("default"), result, FindDS<CDS_List>(result) ? kDSMarkList : kDSMarkPlain);
  return HandleOf(wrapper);
}

ztval F_JsonParse(QXObjectBase* self, QXString* text, std::optional<ztval> filter, bool inhibit_string_convert) {
  // The context can live on this stack frame because the converter finishes before ParseJsonText
  // returns.
  ParseContext context{self ? MakeObjectValue(self) : kUndefinedValue, std::nullopt, !inhibit_string_convert};
  // A filter that is not callable is ignored rather than reported.
  if (filter && JS_IsCallable(*filter)) context.filter = filter;
  return ParseJsonText(text, ParseConverter, &context);
}

}  // namespace zt
