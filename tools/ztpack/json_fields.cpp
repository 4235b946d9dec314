// Checked access to project file fields, with the file and the field's path in every error.
#include "ztpack/json_fields.h"
#include "core/core.h"
#include "platform/os_files.h"
#include "ztpack/resource_kinds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include <rapidjson/error/en.h>

namespace zt {

namespace {

// Parses a project file and hands out its values through typed accessors that throw a ProjectError
// naming the file and the field's path. JsonObject and JsonArray are views that point into the
// JsonDocument, which must outlive them, and each child extends its parent's path, as in
// "included_files[1].path". Object lookups go through Find, which notes the key as read; Expect
// rejects undeclared fields up front, and RejectUnread, called after the reads, rejects those
// nobody asked for. In object fields an explicit null counts as absent.
constexpr unsigned kParseFlags =
    rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag | rapidjson::kParseFullPrecisionFlag;

std::string_view KindText(const rapidjson::Value& v) {
  switch (v.GetType()) {
    case rapidjson::kNullType: return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return "a boolean";
    case rapidjson::kObjectType: return "an object";
    case rapidjson::kArrayType: return "an array";
    case rapidjson::kStringType: return "a string";
    // IsInt holds only for values that fit in 32 signed bits, so 3000000000 is described as "a
    // number".
    case rapidjson::kNumberType: return v.IsInt() ? "an integer" : "a number";
  }
  return "a value";
}

std::string Expected(std::string_view what, const rapidjson::Value& v) {
  return "expected " + std::string(what) + ", found " + std::string(KindText(v));
}

// The view points at the document's own characters and uses the stored length, so a key containing
// a zero character stays whole.
std::string_view Key(const rapidjson::Value& name) { return {name.GetString(), name.GetStringLength()}; }

}  // namespace

JsonDocument::JsonDocument(std::string file) : file_(std::move(file)) {
  const platform::WholeFile whole = platform::ReadWholeFile(file_);
  if (whole.failure != platform::ReadFailure::None) {
    throw ProjectError(file_ + ": cannot read the project file: " + whole.reason);
  }
  text_.assign(reinterpret_cast<const char*>(whole.data.get()), whole.size);
  document_.Parse<kParseFlags>(text_.data(), text_.size());
  if (document_.HasParseError()) {
    // The clamp keeps the iterator below within the text.
    const size_t offset = std::min(document_.GetErrorOffset(), text_.size());
    const auto line = 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
    const size_t line_start = text_.rfind('\n', offset == 0 ? 0 : offset - 1);
    const size_t column = offset - (line_start == std::string::npos || offset == 0 ? 0 : line_start + 1) + 1;
    throw ProjectError(file_ + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                       rapidjson::GetParseError_En(document_.GetParseError()));
  }
}

JsonObject::JsonObject(const JsonDocument& document, const rapidjson::Value& value, std::string path)
    : document_(&document), value_(&value), path_(std::move(path)) {
  if (!value.IsObject()) {
    throw ProjectError(document.file() + ": " + (path_.empty() ? "the project" : path_) + ": " +
                       Expected("an object", value));
  }
  // RapidJSON keeps repeated members and FindMember returns the first, so a second value would be
  // silently ignored. Sorting puts equal keys side by side for the test.
  std::vector<std::string_view> keys;
  for (const auto& member : value.GetObject()) keys.push_back(Key(member.name));
  std::sort(keys.begin(), keys.end());
  if (auto twice = std::adjacent_find(keys.begin(), keys.end()); twice != keys.end()) {
    Fail(*twice, "appears twice");
  }
}

std::string JsonObject::FieldPath(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

// Both Fail overloads always throw, which is why accessors with a return value can end in a call
// to one.
void JsonObject::Fail(std::string_view reason) const {
  throw ProjectError(document_->file() + ": " + (path_.empty() ? "the project" : path_) + ": " +
                     std::string(reason));
}

void JsonObject::Fail(std::string_view key, std::string_view reason) const {
  throw ProjectError(document_->file() + ": " + FieldPath(key) + ": " + std::string(reason));
}

// Asking counts as reading: a field tested only here passes RejectUnread.
bool JsonObject::Has(std::string_view key) {
  const rapidjson::Value* v = Find(key);
  return v != nullptr && !v->IsNull();
}

// Keeps a pointer to `table` and the views in `extra`, so both must outlive this object. From here
// on, Find asserts that a requested key is declared. A hint adds its reason to the error for an
// unknown field.
void JsonObject::Expect(const FieldTable& table, std::vector<std::string_view> extra, std::span<const FieldHint> hints) {
  expected_ = &table;
  expected_extra_ = std::move(extra);
  for (const auto& member : value_->GetObject()) {
    const std::string_view key = Key(member.name);
    if (Declared(key)) continue;
    for (const FieldHint& hint : hints) {
      if (hint.name == key) Fail(key, "unknown field: " + std::string(hint.reason));
    }
    Fail(key, "unknown field");
  }
}

// Needs a prior Expect, as it dereferences expected_; Find tests for null first.
bool JsonObject::Declared(std::string_view key) const {
  return std::any_of(expected_->fields.begin(), expected_->fields.end(), [&](const FieldSpec& f) { return f.name == key; }) ||
         std::find(expected_extra_.begin(), expected_extra_.end(), key) != expected_extra_.end();
}

const rapidjson::Value* JsonObject::Find(std::string_view key) {
  ZT_ASSERT((expected_ == nullptr || Declared(key)) && "a project field the field reference does not list");
  // Noted even when the field is absent, which is harmless because RejectUnread walks the members
  // that exist.
  read_.emplace_back(key);
  const auto it = value_->FindMember(rapidjson::StringRef(key.data(), key.size()));
  return it == value_->MemberEnd() ? nullptr : &it->value;
}

std::string JsonObject::String(std::string_view key) {
  std::optional<std::string> s = OptionalString(key);
  if (!s) Fail(key, "missing field (a string)");
  return *s;
}

std::optional<std::string> JsonObject::OptionalString(std::string_view key) {
  const rapidjson::Value* v = Find(key);
  if (v == nullptr || v->IsNull()) return std::nullopt;
  if (!v->IsString()) Fail(key, Expected("a string", *v));
  return std::string(v->GetString(), v->GetStringLength());
}

int32_t JsonObject::Int(std::string_view key) {
  // Has rules out an absent or null field, so the fallback 0 below is never returned.
  if (!Has(key)) Fail(key, "missing field (an integer)");
  return Int(key, 0);
}

int32_t JsonObject::Int(std::string_view key, int32_t fallback) {
  const rapidjson::Value* v = Find(key);
  if (v == nullptr || v->IsNull()) return fallback;
  if (v->IsInt()) return v->GetInt();
  // Gives 2147483648 a range message; 1.0 is parsed as a double and falls through to the type
  // message.
  if (v->IsInt64() || v->IsUint64()) Fail(key, "the integer does not fit in 32 bits");
  Fail(key, Expected("an integer", *v));
}

uint32_t JsonObject::Colour(std::string_view key, uint32_t fallback) {
  const rapidjson::Value* v = Find(key);
  if (v == nullptr || v->IsNull()) return fallback;
  if (v->IsUint()) return v->GetUint();
  if (v->IsString()) {
    const std::string_view text(v->GetString(), v->GetStringLength());
    uint32_t value = 0;
    // from_chars accepts no "0x", so the prefix is skipped by hand, and the size test refuses a
    // bare "0x". The end test refuses trailing characters as in "0x12G", and a value over 32 bits
    // sets the error. "0xFF0000FF" gives 4278190335.
    if (text.size() > 2 && text.substr(0, 2) == "0x") {
      const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
      if (error == std::errc() && end == text.data() + text.size()) return value;
    }
    Fail(key, "expected a colour: an integer from 0 to 4294967295 or a hexadecimal string such as \"0xFF0000FF\"");
  }
  Fail(key, Expected("a colour (an integer from 0 to 4294967295, or \"0x\" and hexadecimal digits)", *v));
}

float JsonObject::Float(std::string_view key, float fallback) {
  const rapidjson::Value* v = Find(key);
  if (v == nullptr || v->IsNull()) return fallback;
  if (!v->IsNumber()) Fail(key, Expected("a number", *v));
  const double d = v->GetDouble();
  // Checked before the cast, since converting an out-of-range double is undefined; 1e39 fails
  // here. The negated form would also catch NaN.
  if (!(std::abs(d) <= std::numeric_limits<float>::max())) Fail(key, "the number is out of the float range");
  return static_cast<float>(d);
}

bool JsonObject::Bool(std::string_view key, bool fallback) {
  const rapidjson::Value* v = Find(key);
  if (v == nullptr || v->IsNull()) return fallback;
  if (!v->IsBool()) Fail(key, Expected("true or false", *v));
  return v->GetBool();
}

JsonObject JsonObject::Object(std::string_view key) {
  std::optional<JsonObject> o = OptionalObject(key);
  if (!o) Fail(key, "missing field (an object)");
  return std::move(*o);
}

std::optional<JsonObject> JsonObject::OptionalObject(std::string_view key) {
  const rapidjson::Value* v = Find(key);
  if (v == nullptr || v->IsNull()) return std::nullopt;
  // The constructor does the type check. The child keeps its own list of read keys, so it needs
  // its own RejectUnread call.
  return JsonObject(*document_, *v, FieldPath(key));
}

JsonArray JsonObject::Array(std::string_view key) {
  std::optional<JsonArray> a = OptionalArray(key);
  if (!a) Fail(key, "missing field (an array)");
  return std::move(*a);
}

std::optional<JsonArray> JsonObject::OptionalArray(std::string_view key) {
  const rapidjson::Value* v = Find(key);
  if (v == nullptr || v->IsNull()) return std::nullopt;
  return JsonArray(*document_, *v, FieldPath(key));
}

// Call it last: a field read afterwards would already have been refused. It works without Expect,
// and after Expect it still catches a declared field that the loader did not read.
void JsonObject::RejectUnread() const {
  for (const auto& member : value_->GetObject()) {
    const std::string_view key = Key(member.name);
    if (std::find(read_.begin(), read_.end(), key) == read_.end()) Fail(key, "unknown field");
  }
}

JsonArray::JsonArray(const JsonDocument& document, const rapidjson::Value& value, std::string path)
    : document_(&document), value_(&value), path_(std::move(path)) {
  if (!value.IsArray()) throw ProjectError(document.file() + ": " + path_ + ": " + Expected("an array", value));
}

std::string JsonArray::ElementPath(size_t i) const { return path_ + "[" + std::to_string(i) + "]"; }

void JsonArray::Fail(size_t i, std::string_view reason) const {
  throw ProjectError(document_->file() + ": " + ElementPath(i) + ": " + std::string(reason));
}

// Each call builds a new object with an empty read list, so keep the result while reading one
// element's fields.
JsonObject JsonArray::ObjectAt(size_t i) const { return JsonObject(*document_, at(i), ElementPath(i)); }

JsonArray JsonArray::ArrayAt(size_t i) const { return JsonArray(*document_, at(i), ElementPath(i)); }

// Takes the same two forms as Colour, but a malformed string such as "0x100000000", nine digits
// long, ends in the general message "found a string".
uint32_t JsonArray::WordAt(size_t i) const {
  const rapidjson::Value& v = at(i);
  if (v.IsUint()) return v.GetUint();
  if (v.IsString()) {
    const std::string_view text(v.GetString(), v.GetStringLength());
    uint32_t value = 0;
    if (text.size() > 2 && text.substr(0, 2) == "0x") {
      const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
      if (error == std::errc() && end == text.data() + text.size()) return value;
    }
  }
  Fail(i, Expected("a 32-bit word (an integer from 0 to 4294967295, or \"0x\" and up to 8 hexadecimal digits)", v));
}

// Unlike an object's optional fields, a null element is an error here, reported as "found null".
std::string JsonArray::StringAt(size_t i) const {
  const rapidjson::Value& v = at(i);
  if (!v.IsString()) Fail(i, Expected("a string", v));
  return std::string(v.GetString(), v.GetStringLength());
}

}  // namespace zt
