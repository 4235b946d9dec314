// The string family's splitting, joining, trimming, formatting and walking builtins.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/ztval.h"
#include "stdlib/array_builtins.h"
#include "stdlib/string_builtins.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

// A formatted number keeps at most this many bytes.
constexpr size_t kFormatLimit = 255;
// A double has at most 1,074 fractional digits: from this precision on, printf writes the exact expansion
// followed by zeros, with no rounding left to do.
constexpr int32_t kExactPrecision = 1100;

// The text is copied into the caller's holder and the returned view points there, so it lasts only
// until the next call with the same holder. Callers append it to their output before converting
// another value.
std::string_view TextOfValue(ztval v, std::string& holder) {
  holder = ValueToString(v)->c_str();
  return TextOf(holder);
}

// ---- Trims

bool IsWhitespaceAt(std::string_view text, size_t at) {
  // Needs at < text.size(), since the decoder reads the front byte unconditionally. Comparing code
  // points rather than bytes is what catches multi-byte spaces: the bytes C2 A0 decode to 2 << 6 |
  // 0x20 = 0xA0.
  const uint32_t c = DecodeFront(text.substr(at)).code;
  // Besides visible-width spaces, the set takes in zero-width characters such as 0x200B and
  // 0xFEFF.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

std::string_view TrimWhitespaceStart(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsWhitespaceAt(text, at)) at += FrontCharSize(text.substr(at));
  // On a text of nothing but whitespace, at equals text.size() here, and substr gives an empty
  // view.
  return text.substr(at);
}

std::string_view TrimWhitespaceEnd(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    // Steps back to a lead byte before decoding, as a continuation byte alone would decode
    // wrongly. A text ending in E3 80 80 backs up three bytes and is tested as 0x3000.
    const size_t start = PreviousCharStart(text, end);
    if (!IsWhitespaceAt(text, start)) break;
    end = start;
  }
  return text.substr(0, end);
}

// The array's texts, or none when an element is not a string. Empty texts are left out: they would match
// without removing anything.
std::optional<std::vector<std::string>> TrimTexts(QXArray* array) {
  std::vector<std::string> texts;
  const int32_t n = LengthOf(array);
  for (int32_t i = 0; i < n; ++i) {
    const ztval v = GetAt(array, i);
    // One element of another kind turns the whole list down, even if the strings before it were
    // usable; nothing is converted here.
    if (Kind(v) != ValueKind::String) return std::nullopt;
    std::string text(TextOf(ValueAsString(v)));
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return texts;
}

// List order decides, not length: "abcx" with {"ab", "abc"} gives "cx", while {"abc", "ab"} gives
// "x". After each removal the scan restarts at the first entry, so an entry that failed before can
// match what was uncovered.
std::string_view TrimTextsStart(std::string_view text, const std::vector<std::string>& texts) {
  // The loop ends because each pass that sets removed also shortens the text, which relies on
  // TrimTexts having dropped empty entries.
  for (bool removed = true; removed;) {
    removed = false;
    for (const std::string& t : texts) {
      if (text.starts_with(t)) {
        text.remove_prefix(t.size());
        removed = true;
        break;
      }
    }
  }
  return text;
}

std::string_view TrimTextsEnd(std::string_view text, const std::vector<std::string>& texts) {
  for (bool removed = true; removed;) {
    removed = false;
    for (const std::string& t : texts) {
      if (text.ends_with(t)) {
        text.remove_suffix(t.size());
        removed = true;
        break;
      }
    }
  }
  return text;
}

enum class Ends : uint8_t { Start, End, Both };

// With both ends, the start is trimmed first and the end sees only what is left: "abc" with {"ab",
// "bc"} becomes "c", not "a". An array that is given replaces whitespace trimming entirely, so an
// empty array removes nothing.
template <Ends Which>
QXString* Trim(QXString* str, std::optional<QXArray*> texts) {
  std::string_view text = TextOf(str);
  if (!texts) {
    if (Which != Ends::End) text = TrimWhitespaceStart(text);
    if (Which != Ends::Start) text = TrimWhitespaceEnd(text);
    return NewString(std::string(text));
  }
  const auto list = TrimTexts(*texts);
  // A rejected list leaves the text untrimmed, though the result still stops at the first zero
  // byte.
  if (!list) return NewString(std::string(text));
  if (Which != Ends::End) text = TrimTextsStart(text, *list);
  if (Which != Ends::Start) text = TrimTextsEnd(text, *list);
  return NewString(std::string(text));
}

// ---- Splitting

// Pieces between matches of the delimiters (the first that matches at a character start wins), at most
// `max` splits; the array is made once, at the end.
ztval Split(std::string_view text, const std::vector<std::string>& delimiters, bool remove_empty, int32_t max) {
  // Views into text, so the caller's bytes must stay in place until the strings are made at the
  // end.
  std::vector<std::string_view> pieces;
  // With no splits allowed the text is one piece, kept even when it is empty and remove_empty is
  // set.
  if (max < 1) {
    pieces.push_back(text);
  } else {
    size_t piece_start = 0;
    size_t at = 0;
    int32_t splits = 0;
    while (at < text.size() && splits < max) {
      const std::string* matched = nullptr;
      bool tried = false;
      // The first listed delimiter wins over a longer one: "a--b" with {"-", "--"} gives "a", "",
      // "b", but with {"--", "-"} gives "a", "b".
      for (const std::string& d : delimiters) {
        if (d.empty() || d.size() > text.size() - at) continue;
        tried = true;
        if (text.compare(at, d.size(), d) == 0) {
          matched = &d;
          break;
        }
      }
      // No delimiter fits in the bytes left, and fewer remain further on, so no later position can
      // match. A list that is empty or holds only empty texts ends here at once.
      if (!tried) break;
      if (!matched) {
        // Moves by a whole character, so that a match is not tried at the bytes inside it.
        at += FrontCharSize(text.substr(at));
        continue;
      }
      const std::string_view piece = text.substr(piece_start, at - piece_start);
      if (!(remove_empty && piece.empty())) pieces.push_back(piece);
      at += matched->size();
      piece_start = at;
      // Counts the split even if its piece was dropped: ",a,b" with remove_empty and max 1 yields
      // the single piece "a,b".
      ++splits;
    }
    // The remainder keeps any delimiters beyond the split limit. After a trailing delimiter it is
    // empty, so "a," gives "a" and "".
    const std::string_view rest = text.substr(piece_start);
    if (!(remove_empty && rest.empty())) pieces.push_back(rest);
  }
  ZTLArray* out = NewZTLArray(static_cast<int64_t>(pieces.size()));
  // Keeps the array reachable while the loop below creates its strings.
  const ScopedValueRoot keep(out->ToValue());
  for (size_t i = pieces.size(); i-- > 0;) out->SetElement(i, MakeStringValue(NewString(std::string(pieces[i]))));
  return out->ToValue();
}

// ---- Joining

// The texts of the walk's elements, with the separator between them.
QXString* JoinWalk(std::string_view separator, QXArray* strs, OptionalReal offset, OptionalReal length) {
  IndexRange r = IndexRange::Normalise(LengthOf(strs), offset, length);
  std::string out;
  std::string holder;
  for (bool first = true; r.count > 0; first = false) {
    const std::string_view text = TextOfValue(GetAt(strs, r.Next()), holder);
    // Goes before every element but the first, so empty elements still show: "a", "", "c" joined
    // with "," is "a,,c".
    if (!first) out += separator;
    out += text;
    // Past the limit NewString raises its error anyway, so the remaining elements are not
    // converted.
    if (out.size() > kMaxStringLength) break;
  }
  return NewString(std::move(out));
}

}  // namespace

// ---- Formatting

// printf's "%w.pf" cut to 255 bytes, in time and memory bounded whatever the width and precision.
QXString* string_format(ztval value, ztval total, ztval decimals) {
  // A string comes back as the same object, with total and decimals not even converted.
  if (Kind(value) == ValueKind::String) return ValueAsString(value);
  const double v = ValueToReal(value);
  const int32_t t = ValueToInt32(total);
  const int32_t d = ValueToInt32(decimals);
  const int64_t precision = std::max(d, 0);
  // total counts the places before the point: total 5 and decimals 2 give 5 + 2 + 1 = 8, so
  // 3.14159 becomes "3.14" behind four spaces. The sum is 64-bit because two large int32 values
  // would overflow.
  const int64_t width = int64_t{std::max(t, 0)} + precision + (d > 0 ? 1 : 0);
  // Room for the longest output: a sign, 309 integer digits, the point and 1,100 decimals, plus
  // the terminator, come to 1,412 bytes.
  char buffer[kExactPrecision + 400];
  const int written = snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(std::min<int64_t>(precision, kExactPrecision)), v);
  std::string number(buffer, static_cast<size_t>(std::clamp(written, 0, static_cast<int>(sizeof buffer) - 1)));
  // The exact expansion has ended: printf goes on with zeros.
  int64_t zeros = isfinite(v) && precision > kExactPrecision ? precision - kExactPrecision : 0;
  // Counts the zeros not yet written, so that the padding matches the full number.
  const int64_t length = static_cast<int64_t>(number.size()) + zeros;
  std::string out(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(width - length, 0), kFormatLimit)), ' ');
  out += number;
  while (zeros-- > 0 && out.size() < kFormatLimit) out += '0';
  // The cut falls on the right, so wide padding can push digits out: 7 with total 300 yields 255
  // spaces.
  if (out.size() > kFormatLimit) out.resize(kFormatLimit);
  return NewString(std::move(out));
}

QXString* string_trim_start(QXString* str, std::optional<QXArray*> substrs) { return Trim<Ends::Start>(str, substrs); }
QXString* string_trim_end(QXString* str, std::optional<QXArray*> substr) { return Trim<Ends::End>(str, substr); }
QXString* string_trim(QXString* str, std::optional<QXArray*> substr) { return Trim<Ends::Both>(str, substr); }

// The count test turns down a prefix longer than the text before any comparison. An empty prefix
// matches every text.
bool string_starts_with(QXString* str, QXString* substr) {
  const std::string_view text = TextOf(str), prefix = TextOf(substr);
  const int32_t n = CharCountOf(substr, prefix);
  return n <= CharCountOf(str, text) && CharsMatch(text, 0, prefix, n);
}

bool string_ends_with(QXString* str, QXString* substr) {
  const std::string_view text = TextOf(str), suffix = TextOf(substr);
  const int32_t n = CharCountOf(substr, suffix);
  const int32_t count = CharCountOf(str, text);
  // The count test must come first, as it keeps the index from going negative. For "naïve" and
  // "ve" the index is 5 - 2 = 3, which lies at byte 4 because ï takes two bytes.
  return n <= count && CharsMatch(text, PlaceOfChar(str, text, count - n).offset, suffix, n);
}

ztval string_split(QXString* str, QXString* delimiter, std::optional<bool> remove_empty,
                   std::optional<int32_t> max_splits) {
  const std::vector<std::string> delimiters = {std::string(TextOf(delimiter))};
  // An empty delimiter forces max to 0, so Split returns the text whole whatever max_splits and
  // remove_empty say.
  const int32_t max = delimiters[0].empty() ? 0 : max_splits.value_or(INT32_MAX);
  return Split(TextOf(str), delimiters, remove_empty.value_or(false), max);
}

ztval string_split_ext(QXString* str, QXArray* delimiters, std::optional<bool> remove_empty,
                       std::optional<int32_t> max_splits) {
  std::vector<std::string> texts;
  const int32_t n = LengthOf(delimiters);
  // Unlike the trim lists, elements that are not strings are converted; empty results are skipped
  // inside Split.
  for (int32_t i = 0; i < n; ++i) texts.emplace_back(TextOf(ValueToString(GetAt(delimiters, i))));
  return Split(TextOf(str), texts, remove_empty.value_or(false), max_splits.value_or(INT32_MAX));
}

QXString* string_join(QXString* delimiter, Rest values) {
  const std::string_view separator = TextOf(delimiter);
  std::string out;
  // Only an estimate to save regrowth. The guard matters: with no values, count - 1 would turn
  // into a huge size_t.
  if (values.count > 0) out.reserve(static_cast<size_t>(values.count - 1) * separator.size() + 16u * values.count);
  std::string holder;
  for (int32_t i = 0; i < values.count; ++i) {
    if (i > 0) out += separator;
    out += TextOfValue(values[i], holder);
    if (out.size() > kMaxStringLength) break;
  }
  return NewString(std::move(out));
}

QXString* string_join_ext(QXString* delimiter, QXArray* strs, OptionalReal offset, OptionalReal length) {
  return JoinWalk(TextOf(delimiter), strs, offset, length);
}

QXString* string_concat(Rest values) {
  std::string out;
  std::string holder;
  // The size is tested before each append, so at most one value goes past the limit before
  // NewString refuses the result.
  for (int32_t i = 0; i < values.count && out.size() <= kMaxStringLength; ++i) out += TextOfValue(values[i], holder);
  return NewString(std::move(out));
}

QXString* string_concat_ext(QXArray* strs, OptionalReal offset, OptionalReal length) {
  return JoinWalk("", strs, offset, length);
}

// f(character, 1-based position) over the walk; the offset is 1-based and never counts from the end.
void string_foreach(Self self, QXString* str, CScriptRef* f, OptionalReal offset, OptionalReal length) {
  // A private copy, so the view and the offsets stay valid across the calls to f.
  const std::string text(TextOf(str));
  const std::string_view view = TextOf(text);
  std::vector<size_t> starts;
  for (size_t at = 0; at < view.size(); at += FrontCharSize(view.substr(at))) starts.push_back(at);
  // The end offset closes the last character, so character i spans starts[i] to starts[i + 1]:
  // "aï" gives 0, 1, 3. Without it the last character would read past the vector.
  starts.push_back(view.size());
  // Offset 3 becomes index 2, while 0 and negatives become 0. An absent offset stays absent for
  // Normalise to settle.
  const OptionalReal from = offset ? OptionalReal(*offset > 0 ? *offset - 1 : 0.0) : OptionalReal();
  IndexRange r = IndexRange::Normalise(static_cast<int32_t>(starts.size() - 1), from, length);
  while (r.count > 0) {
    const int32_t i = r.Next();
    const size_t at = starts[static_cast<size_t>(i)];
    const ztval character = MakeStringValue(NewString(std::string(view.substr(at, starts[static_cast<size_t>(i) + 1] - at))));
    // The position is counted in the whole text, not from the start of the walk.
    CallWithSelf(self, f, {character, MakeInt32Value(i + 1)});
  }
}

}  // namespace zt
