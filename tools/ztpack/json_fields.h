// Checked access to the fields of a project file. Every value is read through a JsonObject or JsonArray that
// knows its path in the document ("rooms[0].layers[1].depth"), so that an error names the file, the field
// and the reason. Fields an object does not read are errors too: a misspelt field never goes unnoticed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

namespace zt {

// One error in a project: the message is complete ("project.json: rooms[0].width: expected an integer").
class ProjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A parsed project file. Comments and trailing commas are accepted.
class JsonDocument {
 public:
  // Reads and parses the file; a read or syntax error throws with the line and column.
  explicit JsonDocument(std::string file);
  const std::string& file() const { return file_; }
  const rapidjson::Value& root() const { return document_; }

 private:
  std::string file_;
  std::string text_;
  rapidjson::Document document_;
};

class JsonArray;
struct FieldTable;

// A reason for a field name known to be misplaced ("speed": the game speed is an option).
struct FieldHint {
  std::string_view name;
  std::string_view reason;
};

class JsonObject {
 public:
  // Throws unless value is an object without repeated keys.
  JsonObject(const JsonDocument& document, const rapidjson::Value& value, std::string path);

  const std::string& path() const { return path_; }
  std::string FieldPath(std::string_view key) const;
  // Throws "file: path: reason" (the field's path when key is given).
  [[noreturn]] void Fail(std::string_view reason) const;
  [[noreturn]] void Fail(std::string_view key, std::string_view reason) const;

  // Whether the field is present and not null; the field counts as read.
  bool Has(std::string_view key);
  // The raw value, marked as read; null when absent. A JSON null counts as absent for the optional getters.
  const rapidjson::Value* Find(std::string_view key);

  std::string String(std::string_view key);
  std::optional<std::string> OptionalString(std::string_view key);
  int32_t Int(std::string_view key);
  int32_t Int(std::string_view key, int32_t fallback);
  // An integer or a "0x" hexadecimal string, 0 to 0xFFFFFFFF.
  uint32_t Colour(std::string_view key, uint32_t fallback);
  float Float(std::string_view key, float fallback);
  bool Bool(std::string_view key, bool fallback);
  JsonObject Object(std::string_view key);
  std::optional<JsonObject> OptionalObject(std::string_view key);
  JsonArray Array(std::string_view key);
  std::optional<JsonArray> OptionalArray(std::string_view key);

  // Throws for the first field no getter asked for.
  void RejectUnread() const;

  // The fields this object may have. A field it has that is not among them is refused at once, before any
  // of its other fields is read, so that a misspelt section is named itself and not through what its absence
  // breaks further on; hints give a reason for names known to be misplaced. From then on a getter that asks
  // for another field is a programming error (asserted), so that the field reference lists every field the
  // reader reads. `extra` adds names.
  void Expect(const FieldTable& table, std::vector<std::string_view> extra = {}, std::span<const FieldHint> hints = {});

 private:
  const JsonDocument* document_;
  const rapidjson::Value* value_;
  std::string path_;
  std::vector<std::string> read_;
  bool Declared(std::string_view key) const;

  const FieldTable* expected_ = nullptr;
  std::vector<std::string_view> expected_extra_;
};

class JsonArray {
 public:
  // Throws unless value is an array.
  JsonArray(const JsonDocument& document, const rapidjson::Value& value, std::string path);

  size_t size() const { return value_->Size(); }
  std::string ElementPath(size_t i) const;
  [[noreturn]] void Fail(size_t i, std::string_view reason) const;
  const rapidjson::Value& at(size_t i) const { return (*value_)[static_cast<rapidjson::SizeType>(i)]; }
  JsonObject ObjectAt(size_t i) const;
  JsonArray ArrayAt(size_t i) const;
  std::string StringAt(size_t i) const;
  // A 32-bit word: an integer from 0 to 4294967295 or a "0x" hexadecimal string.
  uint32_t WordAt(size_t i) const;

 private:
  const JsonDocument* document_;
  const rapidjson::Value* value_;
  std::string path_;
};

}  // namespace zt
