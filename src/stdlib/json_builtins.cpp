// RegisterJSONBuiltins: json_encode and json_stringify, which walk script values into JSON text, and the
// bindings of json_decode and json_parse, whose bodies read it back (json_reader.cpp).
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/type_tags.h"
#include "core/ztval.h"
#include "script/binding.h"
#include "script/resources.h"
#include "script/vm.h"
#include "stdlib/ds_builtins.h"
#include "stdlib/json.h"
#include "stdlib/stdlib_world.h"

namespace zt {
namespace {

// Writes a scalar; false when the value is not one.
bool WriteScalar(ExtendedPrettyWriter& writer, ztval v) {
  if (IsNumberValue(v)) {
    const double d = RealOf(v);
    // Double writes nothing for NaN and the infinities, so without these marker strings a key
    // already written would be left without a value.
    if (std::isnan(d)) {
      writer.String("@@nan$$");
    } else if (std::isinf(d)) {
      writer.String(d > 0 ? "@@infinity$$" : "@@-infinity$$");
    } else {
      writer.Double(d);
    }
    return true;
  }
  switch (Kind(v)) {
    case ValueKind::Int32:
      writer.Int(AsInt32(v));
      return true;
    case ValueKind::Int64: {
      const int64_t i = DecodeInt64(v);
      // The sign is taken off in unsigned arithmetic because negating the smallest int64 would
      // overflow. For example, -255 has magnitude 255 and becomes "@i64@-ff$i64$", and the
      // smallest int64 gives the digits 8000000000000000.
      const uint64_t magnitude = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
      writer.String(fmt::format("@i64@{}{:x}$i64$", i < 0 ? "-" : "", magnitude));
      return true;
    }
    case ValueKind::Pointer:
      if (const void* p = GetValuePointer(v)) {
        // Padded to sixteen upper-case digits, so 0x1A2B becomes "0000000000001A2B".
        writer.String(fmt::format("{:016X}", reinterpret_cast<uintptr_t>(p)));
      } else {
        writer.Null();
      }
      return true;
    case ValueKind::Undefined:
    case ValueKind::Null:
      writer.Null();
      return true;
    case ValueKind::Bool:
      writer.Bool(AsBool(v));
      return true;
    case ValueKind::String:
      writer.String(ValueAsString(v)->view());
      return true;
    default:
      // Nothing has been written at this point, so the caller can go on to try the value as a
      // structure, array or object.
      return false;
  }
}

const char* TagName(const TracedGCBase* native) { return GetTypeTagRecord(native->type_tag()).name; }

// The path from the root to the value being written: a container met again on it is written as null.
class VisitingStack {
 public:
  bool Contains(const void* container) const {
    return std::find(path_.begin(), path_.end(), container) != path_.end();
  }
  // False, pushing nothing, when the container is on the path or the nesting is too deep.
  bool TryPush(const void* container) {
    // The limit counts open containers: the 1000th is accepted and the 1001st refused. Since Pop
    // takes a finished container off again, one that appears twice side by side is written in full
    // both times; only one inside itself is cut.
    if (Contains(container) || path_.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
    path_.push_back(container);
    return true;
  }
  void Pop() {
    // Each TryPush that gave true needs exactly one Pop, and a refused one needs none.
    if (path_.empty()) throw std::logic_error("Cannot pop from an empty stack");
    path_.pop_back();
  }

 private:
  std::vector<const void*> path_;
};

// Walks an object's own enumerable string-keyed properties in enumeration order.
template <class Visit>
void ForEachMember(QXObjectBase* object, Visit&& visit) {
  std::vector<KeyId> keys;
  // The keys are collected before the first visit, because a visit can run a script filter that
  // changes the object. Each property is then looked up again, and one removed in the meantime
  // shows as absent and is skipped.
  object->OwnPropertyKeys(keys);
  for (const KeyId key : keys) {
    if (IsSymbolName(key)) continue;
    const PropertySlot slot = object->GetOwnProperty(key);
    if (slot.absent || !(slot.attributes & kAttrEnumerable) || (slot.attributes & kAttrHidden)) continue;
    const char* name = GetNameText(key);
    if (!name) continue;
    visit(key, std::string_view(name));
  }
}

// ---- json_encode: maps and lists expanded, other structures by name, callables left out

class EncodeWalker {
 public:
  explicit EncodeWalker(ExtendedPrettyWriter& writer) : writer_(writer) {}

  // False when the member was left out (nothing written, key included).
  bool Write(std::string_view key, ztval v) {
    if (writer_.InObject()) {
      // This has to be decided before Key, since a written name cannot be taken back. In an array
      // the test is not made, so a callable still fills its position and later elements keep their
      // index.
      if (JS_IsCallable(v)) return false;
      writer_.Key(key);
    }
    WriteValue(v);
    return true;
  }

 private:
  void WriteValue(ztval v) {
    // Scalars are settled first, so a plain number is written as a number and never reaches the
    // structure lookups below.
    if (WriteScalar(writer_, v)) return;
    if (CDS_List* list = FindDS<CDS_List>(v)) {
      // Both refusals write null without pushing, so this exit must not Pop.
      if (list->destroyed() || !stack_.TryPush(list)) return writer_.Null();
      writer_.StartArray();
      for (int32_t i = 0; i < list->Size(); ++i) Write({}, list->FindValue(i));
      writer_.EndArray();
      return stack_.Pop();
    }
    if (CDS_Map* map = FindDS<CDS_Map>(v)) {
      if (map->destroyed() || !stack_.TryPush(map)) return writer_.Null();
      writer_.StartObject();
      map->ForEach([&](const DSMapEntry& e) {
        if (const QXString* s = ValueAsString(e.key)) {
          Write(s->view(), e.value);
        } else {
          // A key that is no string takes the text of the property key it converts to. Nothing
          // merges names here: two entries whose keys give the same text become two members.
          Write(GetNameText(ValueToPropertyKey(e.key)), e.value);
        }
      });
      writer_.EndObject();
      return stack_.Pop();
    }
    // Lists and maps have returned by now, so this general lookup only names the remaining kinds;
    // their contents are not written.
    if (CDS_Base* other = FindDS<CDS_Base>(v)) return writer_.String(fmt::format("@ref {}", TagName(other)));
    if (QXArray* array = ValueAsArray(v)) return WriteArray(array);
    QXObjectBase* object = ValueAsObject(v);
    if (!object || !stack_.TryPush(object)) return writer_.Null();
    writer_.StartObject();
    ForEachMember(object, [&](KeyId key, std::string_view name) { Write(name, object->Get(key)); });
    writer_.EndObject();
    stack_.Pop();
  }

  void WriteArray(QXArray* array) {
    if (!stack_.TryPush(array)) return writer_.Null();
    writer_.StartArray();
    // A missing element is still passed to Write, so the ones after it keep their positions.
    for (uint64_t i = 0; i < array->length(); ++i) Write({}, array->TryGetElement(i).value_or(kUnsetValue));
    writer_.EndArray();
    stack_.Pop();
  }

  ExtendedPrettyWriter& writer_;
  VisitingStack stack_;
};

// ---- json_stringify: structs and arrays expanded, every data structure by name, an optional filter

class StringifyWalker {
 public:
  StringifyWalker(ExtendedPrettyWriter& writer, ztval self, std::optional<ztval> filter)
      : writer_(writer), self_(self), filter_(filter) {}

  // False when nothing was written.
  bool Write(ztval key, ztval v) {
    // Declared outside the branch so that the filter's result stays rooted until this call
    // returns, through the whole walk of its contents.
    std::optional<ScopedValueRoot> keep;
    if (filter_) {
      const ztval args[] = {key, v};
      // The filter runs before the value is expanded, and what it returns is walked and filtered
      // in turn. For {"a": 1} it is called first with "" and the struct, then with "a" and 1.
      v = JS_Call(self_, *filter_, 2, args);
      keep.emplace(v);
    }
    // The name is written whatever the filter returned, so returning undefined gives the member
    // the value null and does not remove it.
    if (writer_.InObject()) writer_.Key(ValueAsString(key)->view());
    if (WriteScalar(writer_, v)) return true;
    if (const ZTResource* resource = ValueToResource(v)) {
      writer_.String(fmt::format("@ref {}({})", GetTypeTagRecord(resource->type_tag()).name, resource->name()));
      return true;
    }
    if (CDS_Base* ds = FindDS<CDS_Base>(v)) {
      writer_.String(fmt::format("@ref {}", TagName(ds)));
      return true;
    }
    if (QXArray* array = ValueAsArray(v)) {
      if (!stack_.TryPush(array)) {
        writer_.Null();
        return true;
      }
      // Every step makes a new index string and may run the filter, so the array is kept rooted
      // for the length of the walk.
      const ScopedValueRoot keep_array(array->ToValue());
      writer_.StartArray();
      // The length is read again on each pass, so the loop follows a filter that resizes the
      // array. The index string serves as the filter's key and does not appear in the text.
      for (uint64_t i = 0; i < array->length(); ++i) {
        const ztval index = MakeStringValue(QXString::FromStdString(std::to_string(i)));
        const ScopedValueRoot keep_index(index);
        Write(index, array->TryGetElement(i).value_or(kUnsetValue));
      }
      writer_.EndArray();
      stack_.Pop();
      return true;
    }
    QXObjectBase* object = ValueAsObject(v);
    if (!object) {
      // A value with no JSON form: null in a container, nothing at the root.
      if (!writer_.InContainer()) return false;
      writer_.Null();
      return true;
    }
    if (!stack_.TryPush(object)) {
      writer_.Null();
      return true;
    }
    const ScopedValueRoot keep_object(MakeObjectValue(object));
    writer_.StartObject();
    ForEachMember(object, [&](KeyId key, std::string_view) {
      const ztval name = GetNameStringValue(key);
      const ScopedValueRoot keep_name(name);
      Write(name, object->Get(key));
    });
    writer_.EndObject();
    stack_.Pop();
    return true;
  }

 private:
  ExtendedPrettyWriter& writer_;
  ztval self_;
  std::optional<ztval> filter_;
  VisitingStack stack_;
};

int32_t IndentOf(bool pretty) { return pretty ? 2 : 0; }

}  // namespace

QXString* F_JsonEncode(CDS_Map* map, bool pretty) {
  ExtendedPrettyWriter writer(' ', IndentOf(pretty));
  EncodeWalker walker(writer);
  // The root map takes the same path as nested ones, so it is on the visiting stack too: a map
  // holding itself under "me" gives {"me":null}.
  if (!walker.Write({}, HandleOf(map))) return QXString::FromCString("");
  return QXString::FromStringView(writer.Text().data(), writer.Text().size());
}

ztval F_JsonStringify(QXObjectBase* self, ztval value, bool pretty, std::optional<ztval> filter) {
  // A filter that cannot be called is dropped without an error, and the value is written
  // unfiltered.
  if (filter && !JS_IsCallable(*filter)) filter.reset();
  ExtendedPrettyWriter writer(' ', IndentOf(pretty));
  StringifyWalker walker(writer, self ? MakeObjectValue(self) : kUndefinedValue, filter);
  const ztval root_key = MakeStringValueFromCString("");
  const ScopedValueRoot keep(root_key);
  // An undefined value still gives the text "null"; undefined comes back only for a root that has
  // no JSON form.
  if (!walker.Write(root_key, value)) return kUndefinedValue;
  return MakeStringValueFromView(writer.Text().data(), writer.Text().size());
}


namespace {

QXString* json_encode(CDS_Map* val, std::optional<bool> pretty) { return F_JsonEncode(val, pretty.value_or(false)); }

ztval json_decode(ztval str) { return F_JsonDecode(str); }

// With pretty left out the text is compact, and with no filter no script call is made per value.
ztval json_stringify(Self self, ztval value, std::optional<bool> pretty, std::optional<ztval> filter) {
  return F_JsonStringify(self.object, value, pretty.value_or(false), filter);
}

ztval json_parse(Self self, QXString* str, std::optional<ztval> filter, std::optional<bool> inhibit_string_convert) {
  return F_JsonParse(self.object, str, filter, inhibit_string_convert.value_or(false));
}

// The names after each builtin's own follow its parameters in order; Self is left out of them.
constexpr Builtin kJSONBuiltins[] = {
    Bind<json_encode, "json_encode", "val", "pretty">(),
    Bind<json_decode, "json_decode", "str">(),
    Bind<json_stringify, "json_stringify", "val", "pretty", "filter">(),
    Bind<json_parse, "json_parse", "str", "filter", "inhibit_string_convert">(),
};

}  // namespace

extern const BuiltinFamily kJSONFamily = {"JSON", FunctionLanguage::Script, nullptr, kJSONBuiltins};

}  // namespace zt
