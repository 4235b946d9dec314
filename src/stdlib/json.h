// JSON and script values: the writer every JSON text of the runtime goes through, the one parser every
// JSON reader uses with a converter of its own, and the four JSON builtins' bodies. A resource is written as
// "@ref <type-tag name>(<resource name>)" and read back through the global of that name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ztval.h"

// The parser's document value type, declared bare so that this header pulls in no parser.
namespace rapidjson {
template <typename CharType>
struct UTF8;
class CrtAllocator;
template <typename BaseAllocator>
class MemoryPoolAllocator;
template <typename Encoding, typename Allocator>
class GenericValue;
}  // namespace rapidjson

namespace zt {

using JsonValue = rapidjson::GenericValue<rapidjson::UTF8<char>, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>>;

class QXObjectBase;
class QXString;
class CDS_Map;
struct BuiltinFamily;

// The deepest nesting of arrays and objects that JSON reading and writing follow; deeper values are not
// expanded, and a deeper text reads as one that does not parse.
inline constexpr int32_t kJsonMaxDepth = 1000;

// ---- Writing

// A JSON writer into a growable string: compact with an indent count of 0, else pretty with that many
// indent characters per level (": " after keys, the closing bracket of a non-empty container on its own
// line). Doubles are written with the shortest digits that read back to the same double, always with a
// fraction or an exponent ("1.0", "0.0", "-0.0", "1e21"); NaN and the infinities are refused.
class ExtendedPrettyWriter {
 public:
  ExtendedPrettyWriter(char indent_char, int32_t indent_count, int32_t max_decimal_places = 324);
  ~ExtendedPrettyWriter();
  ExtendedPrettyWriter(const ExtendedPrettyWriter&) = delete;
  ExtendedPrettyWriter& operator=(const ExtendedPrettyWriter&) = delete;

  void Null();
  void Bool(bool b);
  void Int(int32_t i);
  void Int64(int64_t i);
  // False, writing nothing, for NaN and the infinities.
  bool Double(double d);
  void String(std::string_view text);
  // An object member's name; its value follows.
  void Key(std::string_view name);
  // A member name already quoted and escaped (by Quoted), written as it is: callers that write the same
  // names many times escape them once.
  void QuotedKey(std::string_view quoted);
  // The text String and Key write for `text`: quotes around the escaped bytes.
  static std::string Quoted(std::string_view text);
  void StartObject();
  void EndObject();
  void StartArray();
  void EndArray();

  // Pretty output writes this text once per nesting level instead of indent-count indent characters.
  void SetIndentString(std::string_view indent);

  // Whether the innermost open container is an object (false at the root).
  bool InObject() const;
  // Whether any container is open.
  bool InContainer() const;
  // The text written so far.
  std::string_view Text() const;
  // The text as a string of its own size (the writer's block has spare room), for a value that keeps it.
  std::string CopyText() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digits of the shortest text that reads back to d, in the writer's layout; d is finite.
std::string FormatJsonDouble(double d, int32_t max_decimal_places = 324);

// ---- Reading

// A converter turns one document value, with its key (a string value; "" for the root), into a script
// value.
using JsonConverter = ztval (*)(ztval key, const JsonValue& value, void* context);

// Parses standard JSON (no comments, trailing commas or NaN literals; one root, blanks after it) and calls
// the converter once with the key "" and the root. A text that does not parse, or nests deeper than
// kJsonMaxDepth, gives the converter a null root; `parsed` (when given) says which.
ztval ParseJsonText(const QXString* text, JsonConverter converter, void* context, bool* parsed = nullptr);

// Reads a document number or string the way json_decode and json_parse do: integers within int32 as
// reals, within int64 as int64, above that range `fallback`; strings through the special forms (NaN,
// infinities, int64 and resource references) when `convert_strings`.
ztval DecodeJsonScalar(const JsonValue& value, ztval fallback, bool convert_strings);

// ---- The builtins' bodies

// The map as JSON text; the empty string when nothing could be written.
QXString* F_JsonEncode(CDS_Map* map, bool pretty);
// Maps and lists from JSON text; anything but a map at the root comes back under the key "default".
// Null when the value is no string.
ztval F_JsonDecode(ztval text);
// F_JsonDecode of a text, saying whether it parsed.
ztval JsonDecodeText(const QXString* text, bool* parsed);
// Undefined when nothing was written.
ztval F_JsonStringify(QXObjectBase* self, ztval value, bool pretty, std::optional<ztval> filter);
ztval F_JsonParse(QXObjectBase* self, QXString* text, std::optional<ztval> filter, bool inhibit_string_convert);

// json_encode, json_decode, json_stringify and json_parse.
extern const BuiltinFamily kJSONFamily;

}  // namespace zt
