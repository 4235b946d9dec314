// The String constructor and its statics, String.prototype's methods and the String Iterator.
//
// Strings are UTF-8. Methods that report ECMAScript indices (charAt, indexOf, slice ...) count UTF-16
// units through the string's view; the others (startsWith, padStart, split, the position given to a
// replacement function ...) count bytes, so they never cut a character when the text is ASCII.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <utf8proc.h>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "ecmascript/js_regexp.h"
#include "ecmascript/js_string.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// Implements the String constructor, its statics, the prototype methods and the iterator as free
// functions, bound to script through the kStringBuiltins table. A typical method gets its text
// from ThisString, converts its arguments, then works on UTF-16 units from ThisView or on the
// bytes from TextOf. Argument conversion can run script code, which is why the view is fetched
// last. Methods that can build large results check kMaxStringBytes, either while appending or
// before they allocate. MakeStringPrototype creates the objects that the rows attach to, and
// FlagStringThisMethods needs the finished functions on the prototype.
ztval StringValue(std::string&& text) {
  if (text.size() > kMaxStringBytes) ThrowStringTooLong();
  return MakeStringValueFromStdString(std::move(text));
}
// Has no length check: Split and Trim pass it pieces of an existing string, which cannot be longer
// than that string.
ztval StringValue(std::string_view text) { return MakeStringValueFromView(text.data(), text.size()); }

// The text a method works on: a string this as it is, a String wrapper's own string, else ToString of
// this. Kinds that do not coerce (undefined, null, booleans ...) reaching a body directly fail.
QXString* ThisString(This self) {
  if (QXString* s = ValueAsString(self.value)) return s;
  // A wrapper's text is taken from its slot, so a toString that script has put on the wrapper is
  // not called. Other objects go through JS_ToString below.
  if (QXObjectBase* o = ValueAsObject(self.value); WrapperView(o)) {
    if (QXString* s = WrapperString(o)) return s;
  }
  if (IsUncoercibleValue(self.value)) ThrowTypeError("");
  return JS_ToString(self.value);
}

// The UTF-16 view of this, whose text is s: a wrapper's own, else the cached view of the text. Taken
// after every conversion of the arguments, which may run script code that pushes it out of the cache.
const Utf16Buffer* ThisView(This self, QXString* s) {
  // A wrapper holds its own view, so this path neither searches the cache nor pushes another
  // string out of it.
  if (const Utf16Buffer* view = WrapperView(ValueAsObject(self.value))) return view;
  return ViewOf(s);
}

// Leaves out the terminating 0, which would otherwise take part in searches as a unit of the
// needle.
std::u16string_view Units(const Utf16Buffer* view) {
  return {view->units(), static_cast<size_t>(view->length())};
}

int64_t Clamp(int64_t v, int64_t low, int64_t high) { return std::min(std::max(v, low), high); }

// ---- The constructor and its statics

ztval StringCall(Rest args) {
  // Only a missing or unset argument gives the empty string; an explicit undefined is converted
  // like other values.
  if (args.count == 0 || args[0] == kUnsetValue) return MakeStringValue(QXString::Empty());
  // ToString of a symbol is a TypeError in ECMAScript, but String(symbol) must give its text, so
  // symbols are handled before the conversion.
  if (Is(args[0], ValueKind::Symbol)) {
    std::string text;
    AppendValueText(text, args[0]);
    return StringValue(std::move(text));
  }
  return MakeStringValue(JS_ToString(args[0]));
}

ztval FromCharCode(Rest codes) {
  std::u16string units(static_cast<size_t>(codes.count), u'\0');
  // The cast keeps the low 16 bits: 65601 is 0x10041 and gives 0x41, "A". Surrogates in
  // neighbouring arguments, such as 0xD83D and 0xDE00, are joined to one character by
  // UnitsToString.
  for (int32_t i = 0; i < codes.count; ++i) units[static_cast<size_t>(i)] = static_cast<char16_t>(ToNumberAsInt(codes[i]));
  return MakeStringValue(UnitsToString(units.data(), units.size()));
}

ztval FromCodePoint(Rest points) {
  std::string out;
  for (int32_t i = 0; i < points.count; ++i) {
    const ztval n = MakeRealValue(JS_ToNumber(points[i]));
    // Tested before the range, so a fraction such as 1.5 is refused here and the later cast to
    // uint32_t loses nothing.
    if (!JS_IsInteger(n)) ThrowRangeError("ES2020 - 21.1.2.2 - 5.c");
    const double d = RealOf(n);
    if (d < 0 || d > 0x10FFFF) ThrowRangeError("ES2020 - 21.1.2.2 - 5.d");
    // A zero ends the text, as it does in UnitsToString; the arguments after it are neither
    // converted nor checked.
    if (d == 0) break;
    AppendUtf8(out, static_cast<uint32_t>(d));
  }
  return StringValue(std::move(out));
}

// Substitutions go between the segments only.
ztval Raw(ArgOrUndefined template_object, Rest substitutions) {
  QXObjectBase* cooked = JS_ToObject(template_object);
  QXObjectBase* raw = JS_ToObject(cooked->Get(InternName("raw")));
  const int64_t n = JS_LengthOfArrayLike(raw);
  std::string out;
  for (int64_t i = 0; i < n; ++i) {
    out += JS_ToString(raw->Get(InternIndexName(i)))->view();
    // Segments "a", "b", "c" with substitutions 1, 2, 3 give "a1b2c": the third is unused because
    // no segment follows it. Missing substitutions add nothing.
    if (i + 1 < n && i < substitutions.count) out += JS_ToString(substitutions[static_cast<int32_t>(i)])->view();
    // Checked on each round, since the length comes from a script object and may be very large;
    // the loop stops as soon as the result is too big.
    if (out.size() > kMaxStringBytes) ThrowStringTooLong();
  }
  return StringValue(std::move(out));
}

// ---- Unit-counted methods

ztval ToStringOrValueOf(This self) {
  if (Is(self.value, ValueKind::String)) return self.value;
  QXObjectBase* o = RequireObject(self.value);
  // Reads the slot and never coerces. Converting an object to a string can call its toString, so
  // coercing here could recurse when that toString is this very function.
  const ztval data = o->GetOwnValue(InternName("[[StringData]]"));
  if (!Is(data, ValueKind::String)) ThrowTypeError("String.prototype.valueOf requires that 'this' be a String");
  return data;
}

ztval CharAt(This self, ArgOrUndefined pos) {
  QXString* s = ThisString(self);
  const int64_t i = JS_ToInteger(pos);
  const Utf16Buffer* view = ThisView(self, s);
  // Past either end the result is an empty string, where charCodeAt gives NaN and codePointAt
  // undefined.
  if (i < 0 || i >= view->length()) return MakeStringValue(QXString::Empty());
  // Half of a surrogate pair comes back as a string of that lone surrogate, not as the whole
  // character.
  return UnitString(view->units()[i]);
}

ztval CharCodeAt(This self, ArgOrUndefined pos) {
  QXString* s = ThisString(self);
  const int64_t i = JS_ToInteger(pos);
  const Utf16Buffer* view = ThisView(self, s);
  if (i < 0 || i >= view->length()) return MakeRealValue(std::nan(""));
  return MakeInt32Value(view->units()[i]);
}

// A high surrogate followed by a low one gives the code point of the pair.
ztval CodePointAt(This self, ArgOrUndefined pos) {
  QXString* s = ThisString(self);
  const int64_t i = JS_ToInteger(pos);
  const Utf16Buffer* view = ThisView(self, s);
  if (i < 0 || i >= view->length()) return kUndefinedValue;
  const uint32_t first = view->units()[i];
  // At the last unit the 0 stands in for a missing partner; it is outside the low surrogate range,
  // so the unit is returned alone.
  const uint32_t second = i + 1 < view->length() ? view->units()[i + 1] : 0;
  if (first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF) {
    // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return MakeInt32Value(static_cast<int32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)));
  }
  return MakeInt32Value(static_cast<int32_t>(first));
}

ztval IndexOf(This self, ArgOrUndefined search, std::optional<ztval> position) {
  QXString* s = ThisString(self);
  QXString* search_text = JS_ToString(search);
  const int64_t wanted = position ? JS_ToInteger(*position) : 0;
  const Utf16Buffer* view = ThisView(self, s);
  const Utf16Buffer* needle = ViewOf(search_text);
  const int64_t length = view->length();
  // Clamping to length, not length - 1, lets an empty needle match at the end: searching "abc" for
  // "" from 10 gives 3.
  const int64_t start = Clamp(wanted, 0, length);
  const size_t found = Units(view).find(Units(needle), static_cast<size_t>(start));
  return MakeInt32Value(found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found));
}

ztval LastIndexOf(This self, ArgOrUndefined search, std::optional<ztval> position) {
  QXString* s = ThisString(self);
  QXString* search_text = JS_ToString(search);
  // Kept as a double because NaN has a meaning of its own here: a missing or non-numeric position
  // searches from the end, which an integer 0 could not express.
  const double wanted = position ? JS_ToNumber(*position) : std::nan("");
  const Utf16Buffer* view = ThisView(self, s);
  const Utf16Buffer* needle = ViewOf(search_text);
  const int64_t length = view->length();
  const int64_t pos = std::isnan(wanted) ? length : Clamp(JS_ToInteger(MakeRealValue(wanted)), 0, length);
  // The last place where the needle still fits. For "abcabc" and "bc" with no position this is
  // min(6, 6 - 2) = 4, which is also the match.
  const int64_t k = std::min(pos, length - needle->length());
  // A needle longer than the text leaves k negative, and the cast to size_t below would turn that
  // into a huge start.
  if (k < 0) return MakeInt32Value(-1);
  const size_t found = Units(view).rfind(Units(needle), static_cast<size_t>(k));
  return MakeInt32Value(found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found));
}

ztval Slice(This self, ArgOrUndefined start, ArgOrUndefined end) {
  QXString* s = ThisString(self);
  const int64_t start_value = JS_ToInteger(start);
  // An undefined end must mean the length, but converting it to an integer would give 0, so its
  // absence is recorded separately. Substring does the same.
  const std::optional<int64_t> end_value =
      end.value == kUndefinedValue ? std::nullopt : std::optional<int64_t>(JS_ToInteger(end));
  const Utf16Buffer* view = ThisView(self, s);
  const int64_t length = view->length();
  // Negative values count back from the end: with length 5, -2 becomes 3, -9 becomes 0 and 9
  // becomes 5. Both ends therefore land in 0 to length.
  const auto relative = [length](int64_t r) { return r < 0 ? std::max<int64_t>(length + r, 0) : std::min(r, length); };
  const int64_t from = relative(start_value);
  const int64_t to = end_value ? relative(*end_value) : length;
  // An end before the start gives an empty string; unlike in Substring, the two are not swapped.
  return MakeStringValue(view->ToQXString(from, std::max<int64_t>(to - from, 0)));
}

ztval Substring(This self, ArgOrUndefined start, ArgOrUndefined end) {
  QXString* s = ThisString(self);
  const int64_t start_value = JS_ToInteger(start);
  const std::optional<int64_t> end_value =
      end.value == kUndefinedValue ? std::nullopt : std::optional<int64_t>(JS_ToInteger(end));
  const Utf16Buffer* view = ThisView(self, s);
  const int64_t length = view->length();
  const int64_t a = Clamp(start_value, 0, length);
  const int64_t b = end_value ? Clamp(*end_value, 0, length) : length;
  // The smaller bound is the start: "abcdef" with 4 and 1 takes 3 units from index 1, "bcd".
  // Negative bounds have already become 0.
  return MakeStringValue(view->ToQXString(std::min(a, b), std::abs(a - b)));
}

// ---- Byte-counted methods

ztval Concat(This self, Rest args) {
  std::string out(TextOf(ThisString(self)));
  for (int32_t i = 0; i < args.count; ++i) {
    out += TextOf(JS_ToString(args[i]));
    // Checked after each piece, so the text never grows by more than one argument past the limit.
    if (out.size() > kMaxStringBytes) ThrowStringTooLong();
  }
  return StringValue(std::move(out));
}

// The order is that of the UTF-8 bytes and uses no locale: "Z" (0x5A) sorts before "a" (0x61).
ztval LocaleCompare(This self, ArgOrUndefined that) {
  const std::string_view a = TextOf(ThisString(self));
  const std::string_view b = TextOf(JS_ToString(that));
  const int c = a.compare(b);  // char_traits<char> compares as unsigned bytes
  return MakeInt32Value(c < 0 ? -1 : c > 0 ? 1 : 0);
}

void RejectRegExp(ztval search) {
  // Shared by startsWith, endsWith and includes, which call it before converting the search value,
  // so a regular expression is refused instead of being searched for as text.
  if (JS_IsRegExp(search)) ThrowTypeError("ES2020 - 21.1.3.6 - 4");
}

bool StartsWith(This self, ArgOrUndefined search, std::optional<ztval> position) {
  const std::string_view s = TextOf(ThisString(self));
  RejectRegExp(search);
  const std::string_view needle = TextOf(JS_ToString(search));
  const int64_t length = static_cast<int64_t>(s.size());
  // The position is in bytes: in "éa" the "a" starts at 2, because "é" takes two bytes. The clamp
  // also keeps substr below from throwing.
  const int64_t start = position ? Clamp(ToNumberAsInt(*position), 0, length) : 0;
  // The signed comparison copes with a needle longer than the text: the left side goes negative
  // and the result is false.
  return length - static_cast<int64_t>(needle.size()) >= start && s.substr(static_cast<size_t>(start)).starts_with(needle);
}

// An undefined end position is the end of the text.
bool EndsWith(This self, ArgOrUndefined search, std::optional<ztval> end_position) {
  const std::string_view s = TextOf(ThisString(self));
  RejectRegExp(search);
  const std::string_view needle = TextOf(JS_ToString(search));
  const int64_t length = static_cast<int64_t>(s.size());
  const bool given = end_position && *end_position != kUndefinedValue;
  const int64_t end = given ? Clamp(ToNumberAsInt(*end_position), 0, length) : length;
  // With "abcde" and end 3, the prefix "abc" ends with "bc". The size test settles a needle longer
  // than the prefix first.
  return end >= static_cast<int64_t>(needle.size()) && s.substr(0, static_cast<size_t>(end)).ends_with(needle);
}

bool Includes(This self, ArgOrUndefined search, std::optional<ztval> position) {
  const std::string_view s = TextOf(ThisString(self));
  RejectRegExp(search);
  const std::string_view needle = TextOf(JS_ToString(search));
  const int64_t length = static_cast<int64_t>(s.size());
  const int64_t start = position ? Clamp(ToNumberAsInt(*position), 0, length) : 0;
  // The clamp allows start to equal the length, where an empty needle is still found.
  return s.find(needle, static_cast<size_t>(start)) != std::string_view::npos;
}

// The template of a string replacement: $$, $&, $` and $'; any other $ stays.
void ExpandStringTemplate(std::string& out, std::string_view t, std::string_view matched, std::string_view before,
                          std::string_view after) {
  for (size_t i = 0; i < t.size(); ++i) {
    // A $ as the last character has nothing to select, so it is copied like ordinary text.
    if (t[i] != '$' || i + 1 == t.size()) {
      out += t[i];
      continue;
    }
    switch (t[i + 1]) {
      case '$': out += '$'; break;
      case '&': out += matched; break;
      case '`': out += before; break;
      case '\'': out += after; break;
      // This continue belongs to the for loop and skips the extra ++i, so the character after the
      // $ is handled in the next round: "$1" comes out as "$1".
      default: out += '$'; continue;
    }
    ++i;
  }
}

ztval Replace(This self, ArgOrUndefined search_value, ArgOrUndefined replace_value) {
  // A search value with its own replace method takes over the whole call and receives this
  // unconverted. Undefined and null are kept out because looking up a method on them is an error.
  if (search_value.value != kUndefinedValue && search_value.value != kNullValue) {
    const ztval replacer = JS_GetMethod(search_value, GetWellKnownSymbols().replace);
    if (replacer != kUndefinedValue) {
      const ztval args[] = {self.value, replace_value};
      return JS_Call(search_value, replacer, 2, args);
    }
  }
  QXString* subject = ThisString(self);
  const std::string_view s = TextOf(subject);
  QXString* pattern = JS_ToString(search_value);
  const std::string_view p = TextOf(pattern);
  const bool functional = JS_IsCallable(replace_value);
  // Converted before the search, so the conversion's side effects and errors occur even when
  // nothing matches.
  QXString* replacement_template = functional ? nullptr : JS_ToString(replace_value);
  // Only the first occurrence is replaced, and an empty pattern matches at 0.
  const size_t pos = s.find(p);
  if (pos == std::string_view::npos) return MakeStringValue(subject);
  const std::string_view before = s.substr(0, pos);
  const std::string_view after = s.substr(pos + p.size());
  std::string out(before);
  if (functional) {
    // The callback receives the matched text, its byte offset and the whole subject. Its result is
    // inserted as it is, without expanding $ sequences.
    const ztval args[] = {MakeStringValue(pattern), MakeRealValue(static_cast<double>(pos)), MakeStringValue(subject)};
    out += TextOf(JS_ToString(JS_Call(MakeObjectValue(GetVMRealm().global_object), replace_value, 3, args)));
  } else {
    // Replacing "-" in "a-b-c" with "$'" inserts "b-c" between "a" and "b-c", giving "ab-cb-c".
    ExpandStringTemplate(out, TextOf(replacement_template), p, before, after);
  }
  out += after;
  return StringValue(std::move(out));
}

// The byte count of the sequence a lead byte starts, by the lead byte alone.
size_t SequenceLength(char lead) {
  const auto b = static_cast<uint8_t>(lead);
  // Uses the same lead ranges as DecodeUtf8At, so both step over complete sequences alike; stray
  // continuation bytes and leads from 0xF8 up count as one byte.
  return b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC0 && b < 0xE0 ? 2 : 1;
}

// The length of the character at byte i, cut at the end of the text.
size_t CharacterLength(std::string_view s, size_t i) { return std::min(SequenceLength(s[i]), s.size() - i); }

ztval Split(This self, ArgOrUndefined separator, ArgOrUndefined limit) {
  // As in Replace, a separator with its own split method takes over before this is converted.
  if (separator.value != kUndefinedValue && separator.value != kNullValue) {
    const ztval splitter = JS_GetMethod(separator, GetWellKnownSymbols().split);
    if (splitter != kUndefinedValue) {
      const ztval args[] = {self.value, limit};
      return JS_Call(separator, splitter, 2, args);
    }
  }
  QXString* subject = ThisString(self);
  const std::string_view s = TextOf(subject);
  JSArray* a = JS_ArrayCreate(0);
  // The count only goes up from 1 and is compared for equality, so -1, like other negative limits,
  // is never reached and means no limit.
  const int64_t lim = limit.value == kUndefinedValue ? -1 : static_cast<int32_t>(ToFiniteNumberOrZero(limit));
  // Returns before the separator is converted, so a limit of 0 runs none of the separator's script
  // code.
  if (lim == 0) return a->ToValue();
  if (separator.value == kUndefinedValue) {
    a->Push(MakeStringValue(subject));
    return a->ToValue();
  }
  const std::string_view r = TextOf(JS_ToString(separator));
  // An empty text gives an empty array for an empty separator, but one empty string for any other.
  if (s.empty()) {
    if (!r.empty()) a->Push(MakeStringValue(subject));
    return a->ToValue();
  }
  int64_t count = 0;
  size_t p = 0;
  if (r.empty()) {
    // An empty separator splits between characters, never inside one.
    while (p < s.size()) {
      const size_t n = CharacterLength(s, p);
      // Stops before the last character and leaves it to the final Push: "abc" pushes "a" and "b"
      // here and "c" there. Pushing it here too would add an empty string at the end.
      if (p + n >= s.size()) break;
      a->Push(StringValue(s.substr(p, n)));
      p += n;
      if (++count == lim) return a->ToValue();
    }
  } else {
    // The separator is not empty here, so p moves forward on each match. "a,b,,c" pushes "a", "b"
    // and "", and leaves "c" as the rest.
    for (size_t q = s.find(r); q != std::string_view::npos; q = s.find(r, p)) {
      a->Push(StringValue(s.substr(p, q - p)));
      p = q + r.size();
      if (++count == lim) return a->ToValue();
    }
  }
  // The rest is pushed even when empty, so "a," gives "a" and "".
  a->Push(StringValue(s.substr(p)));
  return a->ToValue();
}

// match, matchAll and search: the argument's own method under the symbol, else a new RegExp's.
template <KeyId WellKnownSymbols::*Symbol, bool Global>
ztval RegExpMethod(This self, ArgOrUndefined regexp) {
  const KeyId key = GetWellKnownSymbols().*Symbol;
  if (regexp.value != kUndefinedValue && regexp.value != kNullValue) {
    const ztval method = JS_GetMethod(regexp, key);
    // The argument's method receives this as it came; ThisString is applied only on the fallback
    // path below.
    if (method != kUndefinedValue) return JS_Call(regexp, method, 1, &self.value);
  }
  const ztval s = MakeStringValue(ThisString(self));
  // matchAll needs a global expression, so its row sets Global and passes "g"; match and search
  // pass no flags.
  const ztval rx = NewRegExpFrom(regexp, Global ? MakeStringValueFromCString("g") : kUndefinedValue);
  return JS_Invoke(rx, key, 1, &s);
}

template <utf8proc_int32_t (*Map)(utf8proc_int32_t)>
ztval MapCase(This self) {
  // Each code point maps to exactly one other, so a mapping that needs several, such as U+00DF to
  // "SS", cannot result. The byte length may still change, which makes the reserve only an
  // estimate.
  const std::string_view s = TextOf(ThisString(self));
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    const uint32_t cp = DecodeUtf8At(s, &pos);
    // Leads F4 to F7 can decode to values above 0x10FFFF, which are not Unicode code points. They
    // skip the mapping, and AppendUtf8 writes them back in four bytes.
    AppendUtf8(out, cp > 0x10FFFF ? cp : static_cast<uint32_t>(Map(static_cast<utf8proc_int32_t>(cp))));
  }
  return StringValue(std::move(out));
}

// Bit flags, so kTrimBoth switches on both halves of Trim. The values also index kNames there and
// must stay in step with it.
enum TrimMode : int { kTrimStart = 1, kTrimEnd = 2, kTrimBoth = 3 };

template <int Mode>
ztval Trim(This self) {
  // Caught before ThisString so that the error names the method; ThisString would throw with an
  // empty message.
  if (self.value == kUndefinedValue || self.value == kNullValue) {
    constexpr const char* kNames[] = {"", "trimStart", "trimEnd", "trim"};
    ThrowTypeError(std::string("Object.prototype.") + kNames[Mode] + " could not convert NULL or undefined to an Object");
  }
  const std::string_view s = TextOf(ThisString(self));
  size_t first = 0;
  size_t last = s.size();
  if (Mode & kTrimStart) {
    while (first < s.size()) {
      // Decodes on a copy of the position, so the first character that is not white space is not
      // skipped.
      size_t next = first;
      if (!IsStrWhiteSpaceChar(DecodeUtf8At(s, &next))) break;
      first = next;
    }
  }
  if (Mode & kTrimEnd) {
    // Scans forward, since a character can only be decoded from its lead byte, and remembers the
    // end of the last one that is not white space. For " a b " first is 1 and this ends at 4,
    // leaving "a b"; an all-blank text leaves it at first, giving an empty result.
    size_t end_of_text = first;
    for (size_t pos = first; pos < s.size();) {
      if (!IsStrWhiteSpaceChar(DecodeUtf8At(s, &pos))) end_of_text = pos;
    }
    last = end_of_text;
  }
  return StringValue(s.substr(first, last - first));
}

ztval Normalize(This self, Rest args) {
  const std::string_view s = TextOf(ThisString(self));
  std::string_view form = "NFC";
  QXString* form_text = nullptr;
  if (args.count == 1) {
    form_text = JS_ToString(args[0]);
    form = form_text->view();
  }
  utf8proc_uint8_t* (*normalizer)(const utf8proc_uint8_t*) = nullptr;
  if (form == "NFC") normalizer = utf8proc_NFC;
  if (form == "NFD") normalizer = utf8proc_NFD;
  if (form == "NFKC") normalizer = utf8proc_NFKC;
  if (form == "NFKD") normalizer = utf8proc_NFKD;
  // The names are compared exactly, so "nfc" in lower case leaves the pointer null and ends here.
  if (!normalizer) {
    ThrowRangeError("ES2020 - 21.1.3.13 - 5 - Must be one of \"NFC\", \"NFD\", \"NFKC\", or \"NFKD\"");
  }
  // The utf8proc functions take no length and read up to a zero byte, which a string_view does not
  // promise; the copy supplies one.
  const std::string text(s);
  utf8proc_uint8_t* result = normalizer(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
  // utf8proc returns null when it fails, for example on invalid UTF-8, and the result is then the
  // empty string.
  if (!result) return MakeStringValue(QXString::Empty());
  const ztval v = MakeStringValueFromCString(reinterpret_cast<const char*>(result));
  // utf8proc allocates the result with malloc and leaves freeing it to the caller, so this must
  // follow the last use of result.
  std::free(result);
  return v;
}

// The filler repeated to fill bytes, cut back to its last whole character.
std::string Filler(std::string_view filler, size_t fill) {
  // The filler must not be empty, or the loop below would never end; Pad returns before calling
  // with an empty one.
  std::string out;
  out.reserve(fill);
  while (out.size() < fill) out += filler.substr(0, fill - out.size());
  // Filling 3 bytes with the two-byte "é" first gives one and a half characters; whole stops at 2
  // and the half is dropped. The result may therefore be shorter than asked.
  size_t whole = 0;
  while (whole < out.size() && whole + SequenceLength(out[whole]) <= out.size()) whole += SequenceLength(out[whole]);
  out.resize(whole);
  return out;
}

template <bool AtStart>
ztval Pad(This self, ArgOrUndefined max_length, ArgOrUndefined fill_string) {
  QXString* subject = ThisString(self);
  const std::string_view s = TextOf(subject);
  const int64_t target = ClampToLength(JS_ToInteger(max_length));
  // A text already long enough is returned before the fill string is converted.
  if (target <= static_cast<int64_t>(s.size())) return MakeStringValue(subject);
  // Tested before the filler is built, so an oversized request fails without allocating its
  // memory.
  if (static_cast<uint64_t>(target) > kMaxStringBytes) ThrowStringTooLong();
  QXString* filler_text = fill_string.value == kUndefinedValue ? nullptr : JS_ToString(fill_string);
  const std::string_view filler = filler_text ? TextOf(filler_text) : std::string_view(" ");
  if (filler.empty()) return MakeStringValue(subject);
  const std::string fill = Filler(filler, static_cast<size_t>(target) - s.size());
  // Padding "abc" to 6 with "12" needs 3 bytes, "121", giving "121abc" at the start or "abc121" at
  // the end.
  return StringValue(AtStart ? fill + std::string(s) : std::string(s) + fill);
}

// A count that is not above 0, or infinite, gives the empty string rather than a RangeError.
ztval Repeat(This self, ArgOrUndefined count) {
  const std::string_view s = TextOf(ThisString(self));
  const double n = JS_ToIntegerOrInfinity(count);
  if (n <= 0 || std::isinf(n) || s.empty()) return MakeStringValue(QXString::Empty());
  const int64_t times = JS_ToInteger(count);
  // Dividing the limit avoids the overflow that multiplying size by count could cause: a 3-byte
  // text may repeat at most 89478485 times. The early return for an empty text also keeps the
  // divisor from being 0.
  if (static_cast<uint64_t>(times) > kMaxStringBytes / s.size()) ThrowStringTooLong();
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(times));
  for (int64_t i = 0; i < times; ++i) out += s;
  return StringValue(std::move(out));
}

// ---- The String Iterator

KeyId IteratedStringKey() { return InternName("[[IteratedString]]"); }
KeyId NextIndexKey() { return InternName("[[StringNextIndex]]"); }
// Looks up the object that MakeStringPrototype publishes, so the name here and the one there must
// stay the same.
constexpr auto StringIteratorPrototype = GlobalNamed<"[[StringIterator]]">;

ztval IterateString(This self) {
  QXObjectBase* iterator = JS_NewObject();
  iterator->SetPrototype(StringIteratorPrototype());
  iterator->SetOwnValue(NextIndexKey(), MakeInt32Value(0));
  // The text is fixed when the iterator is made. All the iteration state is in these two slots on
  // the iterator object itself.
  iterator->SetOwnValue(IteratedStringKey(), MakeStringValue(ThisString(self)));
  return MakeObjectValue(iterator);
}

// Steps one UTF-16 unit at a time: a character above U+FFFF gives its two surrogates in turn.
ztval StringIteratorNext(This self) {
  QXObjectBase* iterator = RequireObject(self.value);
  const ztval iterated = iterator->GetOwnValue(IteratedStringKey());
  if (iterated == kUndefinedValue) return JS_CreateIterResultObject(kUndefinedValue, true);
  QXString* s = RequireString(iterated);
  const int32_t i = ToNumberAsInt(iterator->GetOwnValue(NextIndexKey()));
  // Stored before the bounds test, so the index moves on even in a call that reports the end.
  iterator->SetOwnValue(NextIndexKey(), MakeInt32Value(i + 1));
  // Fetched anew at each step because other strings may have pushed the view out of the cache in
  // between; ViewOf then rebuilds it.
  const Utf16Buffer* view = ViewOf(s);
  if (i < 0 || i >= view->length()) return JS_CreateIterResultObject(kUndefinedValue, true);
  return JS_CreateIterResultObject(UnitString(view->units()[i]), false);
}

// ---- The family

constexpr auto StringPrototype = RealmObject<&VMRealm::string_prototype>;
constexpr auto StringConstructor = GlobalNamed<"String">;
// The table holds these as functions and a row's key is read by calling them, so a constexpr row
// need not contain a symbol's run-time key.
KeyId IteratorSymbol() { return GetWellKnownSymbols().iterator; }
KeyId ToStringTagSymbol() { return GetWellKnownSymbols().to_string_tag; }

void MakeStringPrototype() {
  // Must come first: CompleteStringWrapper below calls ViewOf, which must not match an entry left
  // from an earlier heap.
  ForgetStringViews();
  VMRealm& realm = GetVMRealm();
  QXObjectBase* prototype = JS_NewObject();
  MakePermanentObject(prototype);
  // The slot is filled before CompleteStringWrapper, which reads it to build the view and the
  // length.
  prototype->DefineOwnValue(InternName("[[StringData]]"), MakeStringValue(QXString::Empty()), 0);
  CompleteStringWrapper(prototype);  // a wrapper of the empty string: "length" 0
  realm.string_prototype = prototype;
  realm.complete_string_wrapper = CompleteStringWrapper;
  realm.string_own_value = StringPrimitiveOwnValue;
  QXObjectBase* iterator_prototype = JS_NewObject();
  // The realm's iterator_prototype must already be set at this point, since it becomes the parent
  // of the String Iterator's prototype.
  iterator_prototype->SetPrototype(realm.iterator_prototype);
  MakePermanentObject(iterator_prototype);
  PublishPrototype("[[StringIterator]]", iterator_prototype);
}

ztval StringTag() { return MakeStringValueFromCString("String"); }
ztval StringIteratorTag() { return MakeStringValueFromCString("String Iterator"); }

// Adds the holder and attributes to a row that is already built, so settings such as WithLength
// are made on the inner Bind.
constexpr Builtin Method(Builtin row) { return row.On(StringPrototype).WithAttributes(kAttrMethod); }
constexpr Builtin Static(Builtin row) { return row.On(StringConstructor).WithAttributes(kAttrMethod); }

// Several names share one body: toString and valueOf, and each locale case method with its plain
// counterpart, since MapCase takes no locale. WithLength sets a row's length explicitly, as for
// the variadic concat, which gets 1.
constexpr Builtin kStringBuiltins[] = {
    Bind<StringIteratorNext, "next">().On(StringIteratorPrototype).WithFunctionName("").WithAttributes(kAttrPlainData),
    BindConstant<StringIteratorTag, "[Symbol.toStringTag]">()
        .On(StringIteratorPrototype)
        .WithKey(ToStringTagSymbol)
        .WithAttributes(kAttrLengthOrName),
    BindConstant<StringTag, "[Symbol.toStringTag]">()
        .On(StringPrototype)
        .WithKey(ToStringTagSymbol)
        .WithAttributes(kAttrLengthOrName),
    Method(Bind<ToStringOrValueOf, "toString">()),
    Method(Bind<ToStringOrValueOf, "valueOf">()),
    Method(Bind<CharAt, "charAt", "pos">()),
    Method(Bind<CharCodeAt, "charCodeAt", "pos">()),
    Method(Bind<CodePointAt, "codePointAt", "pos">()),
    Method(Bind<Concat, "concat", "...args">().WithLength(1)),
    Method(Bind<IndexOf, "indexOf", "searchString", "position">()),
    Method(Bind<LastIndexOf, "lastIndexOf", "searchString", "position">()),
    Method(Bind<LocaleCompare, "localeCompare", "that">()),
    Method(Bind<RegExpMethod<&WellKnownSymbols::match, false>, "match", "regexp">()),
    Method(Bind<RegExpMethod<&WellKnownSymbols::match_all, true>, "matchAll", "regexp">()),
    Method(Bind<Replace, "replace", "searchValue", "replaceValue">()),
    Method(Bind<RegExpMethod<&WellKnownSymbols::search, false>, "search", "regexp">()),
    Method(Bind<Slice, "slice", "start", "end">()),
    Method(Bind<Split, "split", "separator", "limit">()),
    Method(Bind<Substring, "substring", "start", "end">()),
    Method(Bind<MapCase<utf8proc_tolower>, "toLowerCase">()),
    Method(Bind<MapCase<utf8proc_tolower>, "toLocaleLowerCase">()),
    Method(Bind<MapCase<utf8proc_toupper>, "toUpperCase">()),
    Method(Bind<MapCase<utf8proc_toupper>, "toLocaleUpperCase">()),
    Method(Bind<Trim<kTrimBoth>, "trim">()),
    Method(Bind<Trim<kTrimStart>, "trimStart">()),
    Method(Bind<Trim<kTrimEnd>, "trimEnd">()),
    Method(Bind<EndsWith, "endsWith", "searchString", "endPosition">()),
    Method(Bind<StartsWith, "startsWith", "searchString", "position">().WithLength(0)),
    Method(Bind<Includes, "includes", "searchString", "position">().WithLength(0)),
    Method(Bind<Normalize, "normalize", "[form]">()),
    Method(Bind<Pad<false>, "padEnd", "maxLength", "fillString">().WithLength(0)),
    Method(Bind<Pad<true>, "padStart", "maxLength", "fillString">().WithLength(0)),
    Method(Bind<Repeat, "repeat", "count">().WithLength(0)),
    Bind<IterateString, "[Symbol.iterator]">()
        .On(StringPrototype)
        .WithKey(IteratorSymbol)
        .WithFunctionName("")
        .WithAttributes(kAttrPlainData),
    Bind<StringCall, "String", "[value]">()
        .Constructs(JS_NewStringObject, StringPrototype)
        .WithLength(1)
        .WithFunctionName("")
        .WithAttributes(kAttrPlainData),
    Static(Bind<FromCharCode, "fromCharCode", "...codeUnits">().WithLength(1)),
    Static(Bind<FromCodePoint, "fromCodePoint", "...codePoints">().WithLength(1)),
    Static(Bind<Raw, "raw", "template", "...substitutions">()),
};

// String.prototype's methods read their text from a string this as from a wrapper (ThisString), so a call
// on a string primitive passes it as it is rather than boxing it first.
void FlagStringThisMethods() {
  QXObjectBase* prototype = StringPrototype();
  for (const Builtin& row : kStringBuiltins) {
    // Skips the statics, the iterator's rows and the constants; only functions on String.prototype
    // take a string this.
    if (row.holder != StringPrototype || row.kind != BuiltinKind::Function) continue;
    // Rows with a symbol key must be looked up through that key; for the others the name is the
    // property key.
    CScriptRef* f = ValueAsFunction(prototype->GetOwnValue(row.key ? row.key() : InternName(row.name)));
    // The flag is added to those already set. Each native function row on the prototype gets it,
    // so a new method there must accept a bare string this, as ToStringOrValueOf does with its
    // first test.
    if (f && f->code_kind() == CodeKind::Native) f->set_flags(f->flags() | kFunctionStringThis);
  }
}

}  // namespace

// A const at namespace scope is local to its source file by default; extern makes the family
// visible to the code that registers it. FlagStringThisMethods reads the functions off the
// prototype, so it has to run after the rows are installed.
extern const BuiltinFamily kJSStringFamily = {"String", FunctionLanguage::JavaScript, MakeStringPrototype,
                                              kStringBuiltins, FlagStringThisMethods};

}  // namespace zt
