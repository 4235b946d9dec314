// Strings as the JavaScript library sees them: UTF-8 text read and written by fixed rules, counted in
// UTF-16 code units through a view, and the String wrapper object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/script_object.h"
#include "core/ztval.h"

namespace zt {

// The largest string the library builds; a larger result is a RangeError.
inline constexpr size_t kMaxStringBytes = size_t{256} << 20;
[[noreturn]] void ThrowStringTooLong();

// The text of a string up to its first zero byte: the zero ends a text.
std::string_view TextOf(const QXString* s);
inline std::string_view TextOf(ztval v) { return TextOf(ValueAsString(v)); }

// Decodes the code point at `*pos` by its lead byte alone (continuation bytes are not examined) and
// advances past it. A sequence cut short by the end of the text decodes as U+FFFD and ends there.
uint32_t DecodeUtf8At(std::string_view text, size_t* pos);
// Writes the code point: 1 to 4 bytes; surrogate code points as their own three bytes.
void AppendUtf8(std::string& out, uint32_t cp);
// One unit below 0x10000, else a surrogate pair; returns 1 or 2.
int EncodeUtf16(uint32_t cp, char16_t units[2]);
// UTF-16 units to UTF-8: pairs join, lone surrogates stay their own code points; a unit 0 ends the text.
QXString* UnitsToString(const char16_t* units, size_t count);

// The UTF-16 view of a text: its units with a 0 after the last. Immutable once made.
class Utf16Buffer : public TaggedInherit<Utf16Buffer, GCLeaf> {
 public:
  static constexpr const char* kTypeName = "Utf16Buffer";
  static Utf16Buffer* FromUtf8(std::string_view text);

  int32_t length() const { return static_cast<int32_t>(units_.size() - 1); }
  const char16_t* units() const { return units_.data(); }
  // Every code point below 0x80: units and bytes then coincide.
  bool ascii() const { return ascii_; }
  // Units [start, start + count) as a new string.
  QXString* ToQXString(int64_t start, int64_t count) const;

 private:
  Utf16Buffer(std::vector<char16_t>&& units, bool ascii) : units_(std::move(units)), ascii_(ascii) {}
  std::vector<char16_t> units_;
  bool ascii_;
};

// The view of a string, shared by every caller while the string is among the few most recently viewed.
Utf16Buffer* ViewOf(QXString* s);
// Empties that cache; the realm's set-up calls it, since a new heap may sit where the last one did.
void ForgetStringViews();

// new String(value) and the string case of ToObject: the wrapper with its view, length and index
// properties.
ztval JS_NewStringObject(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv);
// The hook that completes the wrappers core makes: their view, "length" and internal methods.
void CompleteStringWrapper(QXObjectBase* wrapper);
// The view a String wrapper holds, else null.
Utf16Buffer* WrapperView(QXObjectBase* object);
// The string a String wrapper holds (its own "[[StringData]]"), else null.
QXString* WrapperString(QXObjectBase* object);
// The realm's string_own_value hook: what a wrapper of s would hold as its own "length" or index key,
// without making the wrapper.
bool StringPrimitiveOwnValue(QXString* s, KeyId key, ztval* value);
// A new string of the bytes.
inline ztval StringValueOf(std::string_view text) { return MakeStringValueFromView(text.data(), text.size()); }
// The one-unit string of a code unit.
ztval UnitString(char16_t unit);

}  // namespace zt
