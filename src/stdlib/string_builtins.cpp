// RegisterStringBuiltins: lengths and positions, searches and counts, copies, edits, single characters and
// bytes, case mapping, filters, repetition and replacement; then the family's table, with the splitting,
// joining, trimming and formatting rows of string_text_builtins.cpp in their places.
#include "stdlib/string_builtins.h"

#include <wctype.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/boxes.h"
#include "core/core.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "script/binding.h"
#include "stdlib/stdlib.h"
#include "stdlib/stdlib_world.h"

namespace zt {

// Implements the script string functions over UTF-8 bytes. Scripts mostly count characters from 1,
// while the code works with byte offsets, so most functions first turn an index into a place, then
// compare, slice or rebuild bytes. For strings that carry marks, PlaceOfCharSlow remembers the
// character count and the last place reached, so a scan by index does not restart from the
// beginning; a lookup may therefore update the marks even through a const string. Edits leave the
// source string alone and pass their new bytes through NewString, which enforces the length limit.
void AppendCodepoint(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // Two bytes carry 5 and 6 bits: 0xE9 becomes C3 A9.
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Four bytes carry 3, 6, 6 and 6 bits: 0x1F600 becomes F0 9F 98 80. The mask keeps higher bits
    // from spilling into the lead byte's marker.
    out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

namespace {

// Continuation bytes have the top bits 10, which is the range 0x80 to 0xBF.
bool IsContinuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

// A long string's marks with its characters counted: the count, and whether every non-continuation byte
// starts a character of the lead-byte walk (then both rules give the same places, backward too).
QXString::CharMarks& Counted(QXString::CharMarks& m, std::string_view text) {
  // The count doubles as the flag that this work is done, so the text is walked for it once and
  // later calls return here.
  if (m.char_count != QXString::kUncounted) return m;
  m.char_count = static_cast<uint32_t>(CharCount(text));
  m.aligned = true;
  // Stops at the first mismatch: a character that begins with a continuation byte, or a lead byte
  // whose claimed length covers a byte that is not one, such as a plain letter.
  for (size_t at = 0; at < text.size() && m.aligned;) {
    const size_t size = FrontCharSize(text.substr(at));
    m.aligned = !IsContinuation(text[at]);
    for (size_t i = 1; i < size && m.aligned; ++i) m.aligned = IsContinuation(text[at + i]);
    at += size;
  }
  return m;
}

}  // namespace

int32_t CharCountSlow(const QXString* s, std::string_view text) {
  QXString::CharMarks* m = s->marks();
  // Without marks there is nowhere to keep the count, so the text is counted again on each call.
  return m ? static_cast<int32_t>(Counted(*m, text).char_count) : CharCount(text);
}

// A walk starts from the nearest known place: the start, the last place reached or, when the walks agree
// backwards, the end. A text whose bytes do not line up walks forward only.
CharPlace PlaceOfCharSlow(const QXString* s, std::string_view text, int64_t index) {
  constexpr int64_t kNearby = 16;
  // A negative index means the first character.
  index = std::max<int64_t>(index, 0);
  QXString::CharMarks* m = s->marks();
  int64_t i = 0;
  size_t at = 0;
  // This path moves forward from a known place, so it needs neither the count nor aligned bytes.
  // With the last place at 100, it serves indexes 100 to 116.
  if (m && index >= m->index && index - m->index <= kNearby) {
    // Fast path: a scan by index asks for the place at or just past the last one.
    i = m->index, at = m->offset;
  } else if (m) {
    Counted(*m, text);
    const int64_t count = m->char_count;
    if (m->aligned) {
      // Past the end the returned index is the real character count, not the one asked for, and
      // callers rely on that. The remembered place is left as it was.
      if (index >= count) return {text.size(), count};
      if (std::abs(index - int64_t{m->index}) < index) i = m->index, at = m->offset;
      // Picks the shortest walk. With 1000 characters and the last place at 600, index 590 steps
      // back 10 from 600, while index 990 steps back 10 from the end.
      if (count - index < std::abs(index - i)) i = count, at = text.size();
    } else if (m->index <= index) {
      i = m->index, at = m->offset;
    }
  }
  for (; i < index && at < text.size(); ++i) {
    // A sequence cut short by the end of the text is clamped to the bytes left, so the offset
    // cannot pass the size.
    at += std::min<size_t>(static_cast<size_t>(LeadSequenceLength(static_cast<uint8_t>(text[at]))), text.size() - at);
  }
  // Runs only when an aligned text started from a place beyond the target.
  for (; i > index; --i) at = PreviousCharStart(text, at);
  // Remembers where the walk ended, so that the next nearby lookup can take the fast path.
  if (m) m->index = static_cast<uint32_t>(i), m->offset = static_cast<uint32_t>(at);
  return {at, i};
}

QXString* NewString(std::string&& bytes) {
  // The limit is in bytes, not characters, and is checked before the string object is made.
  if (bytes.size() > kMaxStringLength) RaiseScriptError(ErrorKind::RangeError, kInvalidStringLengthMessage);
  return QXString::FromStdString(std::move(bytes));
}

namespace {

QXString* Piece(std::string_view bytes) { return NewString(std::string(bytes)); }

// Whether the bytes at `at` begin with `needle`, which must fit in what is left.
bool BytesMatch(std::string_view text, size_t at, std::string_view needle) {
  // The size test comes first so that compare sees a full-length slice. The offset must not exceed
  // the text size, or the unsigned subtraction would wrap. An empty needle matches at any valid
  // offset, the end included.
  return needle.size() <= text.size() - at && text.compare(at, needle.size(), needle) == 0;
}

// ---- Lengths and positions

double string_length(QXString* str) { return CharCountOf(str, TextOf(str)); }

double string_byte_length(QXString* str) { return static_cast<double>(str->size()); }

double string_pos(QXString* substr, QXString* str) {
  const std::string_view needle = TextOf(substr), text = TextOf(str);
  // An empty needle is reported as not found here, unlike in string_pos_ext.
  if (needle.empty() || text.empty()) return 0;
  const int32_t n = CharCountOf(substr, needle);
  int32_t position = 1;
  // The byte offset and the character position advance together. In "ééa" the letter a is at byte
  // offset 4, and the result is 3.
  for (size_t at = 0; at < text.size(); at += FrontCharSize(text.substr(at)), ++position) {
    if (CharsMatch(text, at, needle, n)) return position;
  }
  return 0;
}

// The cursor at character `start` (0 and 1 both the first), or at the end of the text past the last one;
// the position reached counts the characters stepped.
struct Cursor {
  // Byte offset into the text.
  size_t at;
  // Script position, counted in characters from 1.
  int32_t position;
};
Cursor StepTo(const QXString* str, std::string_view text, int32_t start) {
  // A start of 0 is kept as position 0, which is why string_pos_ext turns 0 into 1 before calling.
  if (start <= 1) return {0, start};
  const CharPlace p = PlaceOfChar(str, text, int64_t{start} - 1);
  // Uses the place reached, not the one requested: start 10 in "abc" gives offset 3 and position
  // 4.
  return {p.offset, static_cast<int32_t>(p.index + 1)};
}

double string_pos_ext(QXString* substr, QXString* str, int32_t start) {
  const std::string_view needle = TextOf(substr), text = TextOf(str);
  if (start < 0 || text.size() < needle.size()) return 0;
  Cursor c = StepTo(str, text, start == 0 ? 1 : start);
  // Ends once fewer bytes remain than the needle needs. An empty needle matches at once, so the
  // result is the start position, or one past the last character when the start lies beyond it.
  while (needle.size() <= text.size() - c.at) {
    if (BytesMatch(text, c.at, needle)) return c.position;
    if (c.at >= text.size()) break;
    c.at += FrontCharSize(text.substr(c.at));
    ++c.position;
  }
  return 0;
}

double string_last_pos(QXString* substr, QXString* str) {
  const std::string_view needle = TextOf(substr), text = TextOf(str);
  if (text.empty()) return 0;
  const int32_t n = CharCountOf(substr, needle);
  // Begins at the last character and walks back, with the position counting down from the
  // character count.
  size_t at = PreviousCharStart(text, text.size());
  for (int32_t position = CharCountOf(str, text);; --position) {
    if (CharsMatch(text, at, needle, n)) return position;
    // Tested after the comparison, so the first character is also tried before giving up.
    if (at == 0) return 0;
    at = PreviousCharStart(text, at);
  }
}

double string_last_pos_ext(QXString* substr, QXString* str, int32_t start) {
  const std::string_view needle = TextOf(substr), text = TextOf(str);
  if (start < 0 || text.size() < needle.size()) return 0;
  // The start limits where a match may begin, not where it ends. Searching "abcabc" for "abc"
  // gives 4 from start 4, and 1 from start 3.
  Cursor c = StepTo(str, text, start);
  for (;;) {
    if (BytesMatch(text, c.at, needle)) return c.position;
    if (c.at == 0) return 0;
    c.at = PreviousCharStart(text, c.at);
    --c.position;
  }
}

double string_count(QXString* substr, QXString* str) {
  const std::string_view needle = TextOf(substr), text = TextOf(str);
  int32_t count = 0;
  // Moves one character on even after a match, so overlaps count: "aa" occurs 3 times in "aaaa".
  // An empty needle counts once per character.
  for (size_t at = 0; at < text.size(); at += FrontCharSize(text.substr(at))) count += BytesMatch(text, at, needle);
  return count;
}

// ---- Copies and edits

QXString* string_copy(QXString* str, int32_t index, SaturatedInt32 count) {
  const int32_t len = count.value;
  const std::string_view text = TextOf(str);
  if (len <= 0) return QXString::Empty();
  const CharPlace from = PlaceOfChar(str, text, int64_t{std::max(index, 1)} - 1);
  // The end is measured from the place actually reached and stops at the end of the text: copying
  // 10 characters from index 4 of "hello" gives "lo". The sum is 64-bit, so a huge count cannot
  // overflow.
  const size_t to = PlaceOfChar(str, text, from.index + len).offset;
  return Piece(text.substr(from.offset, to - from.offset));
}

// The character at a 1-based index, or none past the end.
std::optional<DecodedChar> CharAt(const QXString* str, int32_t index) {
  const std::string_view text = TextOf(str);
  const size_t at = PlaceOfChar(str, text, int64_t{std::max(index, 1)} - 1).offset;
  // Keeps DecodeFront from being given an empty text.
  if (at >= text.size()) return std::nullopt;
  return DecodeFront(text.substr(at));
}

QXString* string_char_at(QXString* str, int32_t index) {
  const auto c = CharAt(str, index);
  if (!c) return QXString::Empty();
  std::string out;
  // The character is decoded and encoded again, whereas string_copy copies its bytes.
  AppendCodepoint(out, c->code);
  return NewString(std::move(out));
}

double string_ord_at(QXString* str, int32_t index) {
  const auto c = CharAt(str, index);
  // Past the end gives -1, which differs from the 0 that ord returns for empty text.
  return c ? static_cast<double>(c->code) : -1.0;
}

// The empty text has no byte: 0.
double string_byte_at(QXString* str, int32_t index) {
  const std::string_view text = TextOf(str);
  if (text.empty()) return 0;
  // Out of range indexes go to the nearest byte: in a 3-byte text, 0 reads the first and 99 the
  // last. The empty case must be handled before this, since clamp needs its lower bound not to
  // exceed the upper.
  const int64_t i = std::clamp<int64_t>(index, 1, static_cast<int64_t>(text.size()));
  // Going through uint8_t makes bytes from 0x80 up read as 128 to 255, not as negative numbers.
  return static_cast<uint8_t>(text[static_cast<size_t>(i - 1)]);
}

QXString* string_set_byte_at(QXString* str, int32_t index, int32_t value) {
  std::string bytes(TextOf(str));
  // Raises an error where string_byte_at would clamp. Testing for less than 1 first keeps the cast
  // from turning a negative index into a huge one.
  if (index < 1 || static_cast<size_t>(index) > bytes.size()) {
    RaiseError("string_set_byte_at : index beyond end of string");
  }
  // Only the low 8 bits are stored, so 321 writes 65, the letter A.
  bytes[static_cast<size_t>(index - 1)] = static_cast<char>(value & 0xFF);
  // Cuts the text at its first zero byte: writing 0 at index 3 of "abcd" leaves "ab".
  bytes.resize(std::strlen(bytes.c_str()));
  return NewString(std::move(bytes));
}

// The range is the walk over the characters from the 0-based offset; a range that is empty, or would take
// in the end of the text, leaves the text as it is.
QXString* string_delete(QXString* str, int32_t index, SaturatedInt32 count) {
  const int32_t len = count.value;
  const std::string_view text = TextOf(str);
  const int32_t n = CharCountOf(str, text);
  // Positive indexes become 0-based, while 0 and below pass unchanged, so 0 and 1 both mean the
  // first character and -1 the last.
  const double offset = index > 0 ? index - 1.0 : index;
  if (len < 0 && offset >= n) return str;  // a backward range from the end takes the end in
  const IndexRange r = IndexRange::Normalise(n, offset, static_cast<double>(len));
  if (r.count <= 0) return str;
  // A backward walk starts at its highest index, so its low end is worked out. Deleting -2 from
  // index 4 of "abcde" visits 3 and 2, giving a low end of 2 and the result "abe".
  const int64_t low = r.step > 0 ? r.start : int64_t{r.start} - (r.count - 1);
  if (low + r.count > n) return str;
  const size_t from = PlaceOfChar(str, text, low).offset;
  const size_t to = PlaceOfChar(str, text, low + r.count).offset;
  std::string out(text.substr(0, from));
  out += text.substr(to);
  return NewString(std::move(out));
}

QXString* string_insert(QXString* insert, QXString* original, int32_t index) {
  const std::string_view text = TextOf(original);
  // An index below 1 inserts at the front, and one past the end appends.
  const size_t at = PlaceOfChar(original, text, int64_t{std::max(index, 1)} - 1).offset;
  std::string out(text.substr(0, at));
  out += TextOf(insert);
  out += text.substr(at);
  return NewString(std::move(out));
}

QXString* string_repeat(QXString* str, SaturatedInt32 times) {
  const int32_t count = times.value;
  const std::string_view text = TextOf(str);
  if (count <= 0 || text.empty()) return QXString::Empty();
  // Dividing the limit avoids overflow in the product, and the check runs before any memory is
  // reserved. The count is at least 1 here, so the division is valid.
  if (text.size() > kMaxStringLength / static_cast<size_t>(count)) {
    RaiseScriptError(ErrorKind::RangeError, kInvalidStringLengthMessage);
  }
  std::string out;
  out.reserve(text.size() * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) out += text;
  return NewString(std::move(out));
}

// ---- Case mapping and filters

locale_t CaseMappingLocale() {
  CaseLocale& locale = GetStdlibWorld().case_locale;
  // If creation fails the handle stays null, MapCase then leaves the letters unchanged, and the
  // next call tries again.
  if (!locale.handle) locale.handle = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
  return locale.handle;
}

enum class Case : uint8_t { Lower, Upper };

// Basic Multilingual Plane code points through the C.UTF-8 classification and mapping; others copied.
template <Case To>
QXString* MapCase(QXString* str) {
  const std::string_view text = TextOf(str);
  const locale_t locale = CaseMappingLocale();
  std::string out;
  // A starting size only, since a mapped character can take a different number of bytes.
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const DecodedChar c = DecodeFront(text.substr(at));
    at += static_cast<size_t>(c.size);
    uint32_t code = c.code;
    if (code <= 0xFFFF && locale) {
      const auto wide = static_cast<wint_t>(code);
      // The classification is tested first, so a character that is not upper case is left alone;
      // the upper-case line mirrors this.
      if (To == Case::Lower && iswupper_l(wide, locale)) code = static_cast<uint32_t>(towlower_l(wide, locale));
      if (To == Case::Upper && iswlower_l(wide, locale)) code = static_cast<uint32_t>(towupper_l(wide, locale));
    }
    // One code is written for each one read, so a mapping never expands into several characters.
    AppendCodepoint(out, code);
  }
  return NewString(std::move(out));
}

// LettersDigits passes both tests in KeepAscii because it is neither of the excluded values.
enum class Keep : uint8_t { Letters, Digits, LettersDigits };

template <Keep What>
QXString* KeepAscii(QXString* str) {
  const std::string_view text = TextOf(str);
  std::string out;
  // Steps over whole characters. A multi-byte character begins with a byte outside both ASCII
  // ranges, so it is dropped entirely: "a1é" filtered for letters and digits gives "a1".
  for (size_t at = 0; at < text.size(); at += FrontCharSize(text.substr(at))) {
    const char c = text[at];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if ((What != Keep::Digits && letter) || (What != Keep::Letters && digit)) out += c;
  }
  return NewString(std::move(out));
}

// ---- Replacement

enum class Replace : uint8_t { First, All };

template <Replace How>
QXString* ReplaceText(QXString* str, QXString* substr, QXString* newstr) {
  const std::string_view text = TextOf(str), needle = TextOf(substr), with = TextOf(newstr);
  // This return is also what guarantees progress, since an empty needle would match without
  // advancing the offset.
  if (needle.empty()) return str;
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    if (BytesMatch(text, at, needle)) {
      out += with;
      // Continues after the match in the source, so inserted text is never searched again and
      // matches do not overlap: replacing "aa" with "b" in "aaa" gives "ba".
      at += needle.size();
      if (How == Replace::First) break;
      continue;
    }
    const size_t size = FrontCharSize(text.substr(at));
    out += text.substr(at, size);
    at += size;
  }
  // Copies what follows the first match when the loop stopped early; otherwise nothing is left to
  // add.
  out += text.substr(at);
  return NewString(std::move(out));
}

// ---- Single characters

QXString* string_hash_to_newline(ztval value) {
  std::string source;
  if (Kind(value) == ValueKind::String) {
    // Reading through c_str ends the copy at the first zero byte.
    source = ValueAsString(value)->c_str();
  } else {
    AppendValueText(source, value);
  }
  const std::string_view text = TextOf(source);
  std::string out;
  bool escaped = false;
  for (size_t at = 0; at < text.size();) {
    const size_t size = FrontCharSize(text.substr(at));
    const char c = text[at];
    // A hash becomes CR LF unless a backslash stands right before it; in that case both characters
    // stay in the output.
    if (c == '#' && !escaped) {
      out += "\r\n";
    } else {
      out += text.substr(at, size);
    }
    // Only the character just before counts, so two backslashes in front of a hash still keep it.
    escaped = c == '\\';
    at += size;
  }
  return NewString(std::move(out));
}

double ord(QXString* str) {
  const std::string_view text = TextOf(str);
  return text.empty() ? 0.0 : DecodeFront(text).code;
}

QXString* chr(int32_t value) {
  std::string out;
  if (value < 128) {
    // Negative values also come here and keep their low 7 bits, so -1 gives character 127.
    out += static_cast<char>(value & 0x7F);
  } else {
    AppendCodepoint(out, static_cast<uint32_t>(value));
  }
  // A zero byte ends the text, so chr(0) returns an empty string.
  out.resize(std::strlen(out.c_str()));
  return NewString(std::move(out));
}

QXString* ansi_char(int32_t value) {
  // Makes one raw byte, not an encoded character: 233 gives the single byte E9, where chr gives C3
  // A9.
  const char byte = static_cast<char>(value & 0xFF);
  return byte == 0 ? QXString::Empty() : NewString(std::string(1, byte));
}

// Several rows share one template body under different script names, such as string_lower and
// string_upper, so a change to MapCase, KeepAscii or ReplaceText affects each name bound to it.
constexpr Builtin kStringBuiltins[] = {
    Bind<string_length, "string_length", "str">(),
    Bind<string_pos, "string_pos", "substr", "str">(),
    Bind<string_pos_ext, "string_pos_ext", "substr", "str", "start">(),
    Bind<string_last_pos, "string_last_pos", "substr", "str">(),
    Bind<string_last_pos_ext, "string_last_pos_ext", "substr", "str", "start">(),
    Bind<string_copy, "string_copy", "str", "index", "len">(),
    Bind<string_char_at, "string_char_at", "str", "index">(),
    Bind<string_ord_at, "string_ord_at", "str", "index">(),
    Bind<string_byte_length, "string_byte_length", "str">(),
    Bind<string_byte_at, "string_byte_at", "str", "index">(),
    Bind<string_set_byte_at, "string_set_byte_at", "str", "index", "char">(),
    Bind<string_delete, "string_delete", "str", "index", "len">(),
    Bind<string_insert, "string_insert", "insert", "original", "index">(),
    Bind<MapCase<Case::Lower>, "string_lower", "str">(),
    Bind<MapCase<Case::Upper>, "string_upper", "str">(),
    Bind<string_repeat, "string_repeat", "str", "count">(),
    Bind<KeepAscii<Keep::Letters>, "string_letters", "str">(),
    Bind<KeepAscii<Keep::Digits>, "string_digits", "str">(),
    Bind<KeepAscii<Keep::LettersDigits>, "string_lettersdigits", "str">(),
    Bind<ReplaceText<Replace::First>, "string_replace", "str", "substr", "newstr">(),
    Bind<ReplaceText<Replace::All>, "string_replace_all", "str", "substr", "newstr">(),
    Bind<string_count, "string_count", "substr", "str">(),
    Bind<string_hash_to_newline, "string_hash_to_newline", "value">(),
    Bind<ord, "ord", "str">(),
    Bind<chr, "chr", "char">(),
    Bind<string_format, "string_format", "value", "total", "decimals">(),
    Bind<ansi_char, "ansi_char", "char">(),
    Bind<string_trim_start, "string_trim_start", "str", "substrs">(),
    Bind<string_trim_end, "string_trim_end", "str", "substr">(),
    Bind<string_trim, "string_trim", "str", "substr">(),
    Bind<string_starts_with, "string_starts_with", "str", "substr">(),
    Bind<string_ends_with, "string_ends_with", "str", "substr">(),
    Bind<string_split, "string_split", "str", "delimiter", "remove_empty", "max_splits">(),
    Bind<string_split_ext, "string_split_ext", "str", "delimiters", "remove_empty", "max_splits">(),
    Bind<string_join, "string_join", "delimiter", "...values">(),
    Bind<string_join_ext, "string_join_ext", "delimiter", "strs", "offset", "length">(),
    Bind<string_concat, "string_concat", "...values">(),
    Bind<string_concat_ext, "string_concat_ext", "strs", "offset", "length">(),
    Bind<string_foreach, "string_foreach", "str", "f", "offset", "length">(),
};

}  // namespace

// The table is local to this source, so other code reaches the string functions through this
// definition.
extern const BuiltinFamily kStringFamily = {"Strings", FunctionLanguage::Script, nullptr, kStringBuiltins};

}  // namespace zt
