// Heap boxes behind the value kinds that do not fit inline: text, big numbers, symbols and BigInts.
// Boxes are leaves (nothing to trace) and immutable once made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/gc_heap.h"

namespace zt {

// UTF-8 text, stored in the same allocation as the object, right after it, with a terminating zero byte
// (the text itself may hold zero bytes). Empty input always gives the one shared empty string.
class QXString : public TaggedInherit<QXString, TracedGCBase, 2> {
 public:
  static constexpr const char* kTypeName = "String";

  // The shared empty string of the current heap, made on first request and rooted for the heap's life.
  static QXString* Empty();
  static QXString* FromCString(const char* text);
  static QXString* FromStringView(const char* bytes, size_t length);
  static QXString* FromStdString(std::string&& text);
  // A string of `length` bytes written in place by `fill(char* bytes)`; the caller writes every byte.
  template <class Fill>
  static QXString* Build(size_t length, Fill&& fill);

  std::string_view view() const { return {bytes(), size_}; }
  const char* c_str() const { return bytes(); }
  size_t size() const { return size_; }
  // A copy of the text, for callers that build a std::string from it.
  std::string text() const { return std::string(view()); }
  // Whether the text is ASCII without a NUL, so that each byte is one UTF-16 unit and the byte count is the
  // unit count. The first call reads the text; the answer is kept in the header, which the inline form
  // (false until some call has worked it out) reads alone.
  bool IsPlainAscii() const { return class_byte() == kTextPlainAscii || (class_byte() == kTextUnread && ReadTextClass()); }
  bool KnownPlainAscii() const { return class_byte() == kTextPlainAscii; }

  // The text as the string builtins see it: the bytes before the first NUL (all of them when there is
  // none). Read once, with IsPlainAscii; after that the answer costs nothing for a text without a NUL or a
  // long one, and a short walk for a short text with a NUL.
  std::string_view TextBeforeNul() const {
    if (class_byte() == kTextUnread) ReadTextClass();
    if (class_byte() < kTextNulAscii) return view();
    return {bytes(), HasMarks(size_) ? MarksAt(size_, bytes())->text_size : std::char_traits<char>::length(bytes())};
  }
  // Whether TextBeforeNul is all ASCII, so that a character index is a byte index.
  bool AsciiBeforeNul() const {
    if (class_byte() == kTextUnread) ReadTextClass();
    return class_byte() == kTextPlainAscii || class_byte() == kTextNulAscii;
  }

  // What a long string has learned of its characters (TextBeforeNul's): their count, once some call has
  // counted them, and the last place a walk by character index reached, so that the next walk starts from
  // the nearest known place and a scan by index costs a step a character. Short strings have none: their
  // walks are short. The string stays immutable; these are facts about its bytes.
  static constexpr size_t kMarkedLength = 64;
  static constexpr uint32_t kUncounted = UINT32_MAX;
  struct CharMarks {
    uint32_t text_size;   // bytes before the first NUL
    uint32_t char_count;  // kUncounted until counted
    uint32_t index;       // a 0-based character index ...
    uint32_t offset;      // ... and the byte it starts at
    // Set when counted: every non-continuation byte starts a character of the lead-byte walk (true of
    // well-formed UTF-8), so that walks may also go backwards and start from the end.
    bool aligned;
  };
  CharMarks* marks() const {
    if (!HasMarks(size_)) return nullptr;
    if (class_byte() == kTextUnread) ReadTextClass();
    return const_cast<CharMarks*>(MarksAt(size_, bytes()));
  }

  // Strings are freed as they were allocated: object and text are one block.
  static void operator delete(void* block) { ::operator delete(block); }

 private:
  struct TextRoom {
    size_t length;
  };
  // A long string's marks follow its text's NUL, aligned for their words; they share the text's block.
  static bool HasMarks(size_t length) { return length >= kMarkedLength && length <= UINT32_MAX; }
  static size_t MarksStart(size_t length) { return (length + 1 + alignof(CharMarks) - 1) & ~(alignof(CharMarks) - 1); }
  static size_t TextRoomSize(size_t length) { return HasMarks(length) ? MarksStart(length) + sizeof(CharMarks) : length + 1; }
  static const CharMarks* MarksAt(size_t length, const char* text) {
    return reinterpret_cast<const CharMarks*>(text + MarksStart(length));
  }
  static void* operator new(size_t object_size, TextRoom room) { return ::operator new(object_size + TextRoomSize(room.length)); }
  // Called only when the constructor throws. GCC pairs the new-expression with the operator new above and
  // takes the global delete for a mismatch, where both ends are in fact the global functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
  static void operator delete(void* block, TextRoom) { ::operator delete(block); }
#pragma GCC diagnostic pop

  // The heap counts every string's bytes (object and text) at birth and death: safe-point collections
  // are due after enough new payload. The text is left for the maker to write.
  explicit QXString(size_t length);
  ~QXString() override;
  static QXString* Allocate(size_t length) { return new (TextRoom{length}) QXString(length); }
  // The class byte: what the text is known to be. A text with a NUL is classed by its bytes before it.
  static constexpr uint8_t kTextUnread = 0;
  static constexpr uint8_t kTextPlainAscii = 1;
  static constexpr uint8_t kTextOther = 2;     // no NUL, some byte above 0x7F
  static constexpr uint8_t kTextNulAscii = 3;  // a NUL, ASCII before it
  static constexpr uint8_t kTextNulOther = 4;  // a NUL, some byte above 0x7F before it
  bool ReadTextClass() const;
  size_t Footprint() const { return sizeof(QXString) + TextRoomSize(size_); }
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
  const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }

  const size_t size_;
};

template <class Fill>
QXString* QXString::Build(size_t length, Fill&& fill) {
  if (length == 0) return Empty();
  QXString* const s = Allocate(length);
  fill(s->bytes());
  return s;
}

// A double whose exponent falls in the boxed range; travels in kind-15 words, its header says number.
class QXHeapDouble : public TaggedInherit<QXHeapDouble, TracedGCBase, 1> {
 public:
  static constexpr const char* kTypeName = "BoxedDouble";
  explicit QXHeapDouble(double v) : TaggedInherit(uint8_t{1}, uint8_t{kGCFlagLeaf}), value(v) {}
  const double value;
};

// A 64-bit integer outside ±(2^46 − 1).
class QXInt64 : public TaggedInherit<QXInt64, TracedGCBase, 7> {
 public:
  static constexpr const char* kTypeName = "BoxedInt64";
  explicit QXInt64(int64_t v) : TaggedInherit(uint8_t{7}, uint8_t{kGCFlagLeaf}), value(v) {}
  const int64_t value;
};

class QXSymbolBox : public TaggedInherit<QXSymbolBox, TracedGCBase, 12> {
 public:
  static constexpr const char* kTypeName = "BoxedSymbol";
  // No description gives empty text with the no-description flag set.
  QXSymbolBox(int32_t key_id, const char* description)
      : TaggedInherit(uint8_t{12}, uint8_t{kGCFlagLeaf}),
        key_id(key_id),
        description(description ? description : ""),
        no_description(description == nullptr) {}
  const int32_t key_id;
  const std::string description;
  const bool no_description;
};

// A BigInt: base 10^9 digits, least significant first, and a sign flag (true when not negative).
// Canonical form: every digit in 0 .. 999,999,999, no zero digit at the top unless the value is the
// single digit 0, and zero not negative. The arithmetic (bigint.cpp) is exact and never throws: a zero
// divisor writes "Division by zero!" to the standard error stream and gives 0.
struct BigIntValue {
  std::vector<int32_t> digits;
  bool non_negative = true;

  static BigIntValue FromInt32(int32_t v) { return FromInt64(v); }
  static BigIntValue FromInt64(int64_t v);
  static BigIntValue Add(const BigIntValue& a, const BigIntValue& b);
  static BigIntValue Subtract(const BigIntValue& a, const BigIntValue& b);
  static BigIntValue Multiply(const BigIntValue& a, const BigIntValue& b);
  void MultiplyAssign(const BigIntValue& other) { *this = Multiply(*this, other); }
  BigIntValue MultiplySmall(int32_t k) const;
  // Truncated toward zero; the remainder takes the dividend's sign.
  static BigIntValue Divide(const BigIntValue& n, const BigIntValue& d);
  static BigIntValue Remainder(const BigIntValue& n, const BigIntValue& d);
  // v x 2^n for n >= 0, else v / 2^-n rounded toward negative infinity (the >> of BigInts).
  // a x 2^n for n > 0, else a / 2^-n truncated toward zero.
  static BigIntValue ShiftLeft(const BigIntValue& a, int64_t n);
  static BigIntValue ShiftByBigInt(const BigIntValue& v, const BigIntValue& n);
  // Operation 0 AND, 1 OR, 2 XOR over infinite two's complement bit strings.
  static void Bitwise(int op, const BigIntValue& a, const BigIntValue& b, BigIntValue& out);
  static bool Equals(const BigIntValue& a, const BigIntValue& b);
  static bool NotEquals(const BigIntValue& a, const BigIntValue& b) { return !Equals(a, b); }
  static bool LessThan(const BigIntValue& a, const BigIntValue& b);
  static bool GreaterOrEqual(const BigIntValue& a, const BigIntValue& b) { return !LessThan(a, b); }

  // The value in wrapping 32-bit (64-bit) arithmetic; outside the type's range "Out of INT bounds: "
  // ("Out of LLONG bounds: ") and the value are written to the standard error stream first.
  static int32_t ToInt32(const BigIntValue& a);
  static int64_t ToInt64(const BigIntValue& a);

  bool IsZero() const;
  // Carries digits into range and gives every digit the value's sign; with `relative_sign` the digits
  // were computed relative to the current sign flag. Then strips zero digits from the top.
  void Normalise(bool skip_carries, bool relative_sign);
  // Gives every digit the sign of the top non-zero digit by borrowing; true when the value is not negative.
  bool AlignDigitSigns();
  // The largest q in 0 .. 999,999,999 with divisor x q not above this value (both not negative).
  int32_t QuotientDigit(const BigIntValue& divisor) const;
};

class QXBigIntBox : public TaggedInherit<QXBigIntBox, TracedGCBase, 11> {
 public:
  static constexpr const char* kTypeName = "BigInt";
  explicit QXBigIntBox(const BigIntValue& v) : TaggedInherit(uint8_t{11}, uint8_t{kGCFlagLeaf}), value(v) {}
  const BigIntValue value;
};

// ---- Words of boxes

inline ztval MakeStringValue(QXString* s) { return MakePointerWord(ValueKind::String, static_cast<TracedGCBase*>(s)); }
inline ztval MakeStringValueFromCString(const char* text) { return MakeStringValue(QXString::FromCString(text)); }
inline ztval MakeStringValueFromView(const char* bytes, size_t length) {
  return MakeStringValue(QXString::FromStringView(bytes, length));
}
inline ztval MakeStringValueFromStdString(std::string&& text) {
  return MakeStringValue(QXString::FromStdString(std::move(text)));
}
// The QXString of a kind-2 word, else null.
inline QXString* ValueAsString(ztval v) {
  return Is(v, ValueKind::String) ? static_cast<QXString*>(static_cast<TracedGCBase*>(GetValuePointer(v))) : nullptr;
}

inline ztval MakeSymbolValue(QXSymbolBox* box) {
  return MakePointerWord(ValueKind::Symbol, static_cast<TracedGCBase*>(box));
}
ztval MakeNewSymbolValue(int32_t key_id, const char* description);
int32_t GetSymbolId(ztval v);

inline ztval MakeBigIntBoxValue(QXBigIntBox* box) {
  return MakePointerWord(ValueKind::BigInt, static_cast<TracedGCBase*>(box));
}
ztval MakeBigIntValue(const BigIntValue& value);
const BigIntValue& GetBigIntPayload(ztval v);

}  // namespace zt
