// Value text in two fixed styles: the display style (what a value shows as where a string is expected,
// with arrays and structs in a JSON-like layout) and the concatenation style (what string concatenation
// appends). The entry points other subsystems use are declared in core.h; here are the display writer
// behind them, the "{N}" template expander and small text utilities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "core/ztval.h"

namespace zt {

class QXObjectBase;
class QXString;
struct BigIntValue;

// A JSON-like writer with the display style's separators: arrays "[ a,b ]", objects "{ k : v, k : v }",
// keys raw, string values quoted and escaped inside a container and raw at top level. So an empty array is
// "[  ]" and an empty object "{  }".
class DisplayWriter {
 public:
  explicit DisplayWriter(std::string& out) : out_(out) {}

  void StartArray();
  void EndArray();
  void StartObject();
  void EndObject();
  void Key(std::string_view key);
  // A string value: raw at top level, quoted and escaped inside a container.
  void String(std::string_view text);
  // A quoted, escaped string whatever the level.
  void QuotedString(std::string_view text);
  // A value whose text is written as it stands.
  void Raw(std::string_view text);
  bool at_top_level() const { return levels_.empty(); }

 private:
  struct Level {
    bool is_array;
    uint32_t count;  // values (arrays) or members (objects) written so far
  };
  void BeforeValue();

  std::string& out_;
  std::vector<Level> levels_;
};

// Writes one value in display style; true when something was written. Arrays and structs that are
// already being written appear as a quoted warning instead of recursing.
bool WriteValueText(ztval v, DisplayWriter& writer);

// Expands "{N}" with the N-th argument text; "{{" and "}}" are escaped braces; a placeholder whose index
// has no argument, and any other brace, is copied unchanged.
void FormatTemplate(std::string& out, std::string_view format, std::span<const std::string_view> args);

// "@ref <type name>(<index>)", the text of a resource reference in every style.
void AppendResourceRefText(std::string& out, ztval v);

// ---- Small text utilities

// Grows the text by n zero bytes and answers the new bytes.
std::span<char> AppendZeroBytes(std::string& text, size_t n);
// At most n bytes of a NUL-terminated text; nothing for null.
void AppendBoundedCString(std::string& text, const char* c_text, size_t n);
void AppendSpan(std::string& text, const char* bytes, size_t length);

}  // namespace zt
