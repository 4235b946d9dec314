// The JSON writer: rapidjson's string escaping and output buffer under a layout of our own, whose indent
// count 0 is compact, and shortest-digit doubles.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "stdlib/json.h"

namespace zt {
namespace {

// Exposes the escaping string output of rapidjson's writer; its own structure checks are not used.
class EscapingWriter : public rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  using Writer::Writer;
  using Writer::WriteString;
};

struct Level {
  bool in_object;
  int32_t count;  // values written, keys included
};

}  // namespace

struct ExtendedPrettyWriter::State {
  rapidjson::StringBuffer buffer;
  EscapingWriter escaper{buffer};
  std::vector<Level> levels;
  char indent_char;
  int32_t indent_count;
  int32_t max_decimal_places;
  std::string indent_string;
  bool has_indent_string = false;

  void Put(char c) { buffer.Put(c); }
  void Put(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(buffer.Push(text.size()), text.data(), text.size());
  }
  void NewLine() {
    Put('\n');
    if (has_indent_string) {
      for (size_t i = 0; i < levels.size(); ++i) Put(indent_string);
      return;
    }
    const size_t n = levels.size() * static_cast<size_t>(indent_count);
    for (size_t i = 0; i < n; ++i) Put(indent_char);
  }
  // The separators and layout before a value or key.
  void Prefix() {
    if (levels.empty()) return;
    Level& level = levels.back();
    const bool pretty = indent_count > 0;
    if (!level.in_object || level.count % 2 == 0) {
      if (level.count > 0) Put(',');
      if (pretty) NewLine();
    } else {
      Put(':');
      if (pretty) Put(' ');
    }
    ++level.count;
  }
  void Start(bool object, char bracket) {
    Prefix();
    Put(bracket);
    levels.push_back(Level{object, 0});
  }
  void End(char bracket) {
    const int32_t count = levels.empty() ? 0 : levels.back().count;
    if (!levels.empty()) levels.pop_back();
    if (count > 0 && indent_count > 0) NewLine();
    Put(bracket);
  }
};

ExtendedPrettyWriter::ExtendedPrettyWriter(char indent_char, int32_t indent_count, int32_t max_decimal_places)
    : state_(std::make_unique<State>()) {
  state_->indent_char = indent_char;
  state_->indent_count = indent_count < 0 ? 0 : indent_count;
  state_->max_decimal_places = max_decimal_places;
}

ExtendedPrettyWriter::~ExtendedPrettyWriter() = default;

void ExtendedPrettyWriter::Null() {
  state_->Prefix();
  state_->Put("null");
}

void ExtendedPrettyWriter::Bool(bool b) {
  state_->Prefix();
  state_->Put(b ? "true" : "false");
}

void ExtendedPrettyWriter::Int(int32_t i) {
  state_->Prefix();
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
  state_->Put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void ExtendedPrettyWriter::Int64(int64_t i) {
  state_->Prefix();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
  state_->Put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void ExtendedPrettyWriter::SetIndentString(std::string_view indent) {
  state_->indent_string.assign(indent);
  state_->has_indent_string = true;
}

bool ExtendedPrettyWriter::Double(double d) {
  if (!std::isfinite(d)) return false;
  state_->Prefix();
  state_->Put(FormatJsonDouble(d, state_->max_decimal_places));
  return true;
}

void ExtendedPrettyWriter::String(std::string_view text) {
  state_->Prefix();
  state_->escaper.WriteString(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void ExtendedPrettyWriter::Key(std::string_view name) { String(name); }
void ExtendedPrettyWriter::StartObject() { state_->Start(true, '{'); }
void ExtendedPrettyWriter::EndObject() { state_->End('}'); }
void ExtendedPrettyWriter::StartArray() { state_->Start(false, '['); }
void ExtendedPrettyWriter::EndArray() { state_->End(']'); }

bool ExtendedPrettyWriter::InContainer() const { return !state_->levels.empty(); }
bool ExtendedPrettyWriter::InObject() const { return !state_->levels.empty() && state_->levels.back().in_object; }

std::string_view ExtendedPrettyWriter::Text() const {
  return std::string_view(state_->buffer.GetString(), state_->buffer.GetSize());
}

// The layout places the point by the decimal exponent kk (value = 0.digits x 10^kk): plain digits below
// 10^21, "0.000ddd" down to 10^-6, an exponent beyond.
std::string FormatJsonDouble(double d, int32_t max_decimal_places) {
  std::string out;
  if (std::signbit(d)) {
    out += '-';
    d = -d;
  }
  if (d == 0) return out + "0.0";
  // The shortest round-trip digits, as "d.ddde+XX".
  char sci[40];
  const auto end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
  const std::string_view text(sci, static_cast<size_t>(end - sci));
  const size_t e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int32_t exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int32_t length = static_cast<int32_t>(digits.size());
  const int32_t kk = exponent + 1;
  const int32_t k = kk - length;
  if (k >= 0 && kk <= 21) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 21) {
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (kk > -6 && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else if (kk < -max_decimal_places) {
    out += "0.0";
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace zt
