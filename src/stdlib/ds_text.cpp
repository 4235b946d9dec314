// The structures' text form: a header (type × 100 + version), the structure's fields and one value record
// per value, as the hexadecimal text of a little-endian byte stream; and the colon form maps also read.
// A reader parses the whole text before it touches the structure, so a refused text changes nothing, and
// no count is believed beyond what the bytes left can hold.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "stdlib/ds_structures.h"
#include "stdlib/support_stream.h"

namespace zt {

static_assert(std::endian::native == std::endian::little, "the stream copies values as they lie in memory");

// ---- The record helpers over the stream

namespace {

int64_t Remaining(const SupportStream& s) { return std::max<int64_t>(s.capacity() - s.position(), 0); }

// The stream's reads keep their position when the value runs past the end; a record that does so ends the
// text, so the position moves to the end and every later read gives 0.
int32_t ReadInt32(SupportStream& s) {
  if (Remaining(s) < 4) {
    s.Seek(0, 2);
    return 0;
  }
  return s.ReadInt32();
}

int64_t ReadInt64(SupportStream& s) {
  if (Remaining(s) < 8) {
    s.Seek(0, 2);
    return 0;
  }
  return s.ReadInt64();
}

double ReadDouble(SupportStream& s) {
  if (Remaining(s) < 8) {
    s.Seek(0, 2);
    return 0;
  }
  return s.ReadDouble();
}

// An int32 length (the text up to its first NUL) and those bytes.
void WriteText(SupportStream& s, std::string_view text) {
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  s.WriteInt32(static_cast<int32_t>(text.size()));
  s.Write(text.data(), static_cast<int64_t>(text.size()));
}

// A length and that many bytes, the empty text included; nothing when the length is negative or more than
// the bytes left.
std::optional<std::string> ReadText(SupportStream& s) {
  const int32_t length = ReadInt32(s);
  if (length < 0 || length > Remaining(s)) return std::nullopt;
  std::string text(static_cast<size_t>(length), '\0');
  s.Read(text.data(), length);
  return text;
}

std::string HexOf(const SupportStream& s) { return s.ToHex().value_or(std::string()); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// ---- Value records

namespace {

enum Code : int32_t {
  kReal = 0,
  kString = 1,
  kArray = 2,
  kPointer = 3,
  kUndefined = 5,
  kObject = 6,
  kInt32 = 7,
  kInt64 = 10,
  kBool = 13,
  kResource = 15,
};

enum Header : int32_t { kStack = 1, kQueue = 2, kList = 3, kMap = 4, kPriority = 5, kGrid = 6 };
constexpr int32_t kWriteVersion = 4;

// Arrays nest no deeper than this in either direction, so that neither a script's array nor a text can
// exhaust the native stack; deeper arrays are written as undefined and refused when read.
constexpr size_t kMaxNesting = 1000;

void WriteValueAt(SupportStream& s, ztval v, std::vector<const QXArray*>& path) {
  if (IsNumberValue(v)) {
    s.WriteInt32(kReal);
    s.WriteDouble(RealOf(v));
    return;
  }
  switch (Kind(v)) {
    case ValueKind::String:
      if (const QXString* text = ValueAsString(v)) {
        s.WriteInt32(kString);
        WriteText(s, text->view());
        return;
      }
      break;
    case ValueKind::Pointer:
      s.WriteInt32(kPointer);
      s.WriteInt64(static_cast<int64_t>(reinterpret_cast<uintptr_t>(GetValuePointer(v))));
      return;
    case ValueKind::Undefined: s.WriteInt32(kUndefined); return;
    case ValueKind::Int32:
      s.WriteInt32(kInt32);
      s.WriteInt32(AsInt32(v));
      return;
    case ValueKind::Int64:
      s.WriteInt32(kInt64);
      s.WriteInt64(DecodeInt64(v));
      return;
    case ValueKind::Bool:
      s.WriteInt32(kBool);
      s.WriteDouble(AsBool(v) ? 1.0 : 0.0);
      return;
    case ValueKind::ResourceRef:
      s.WriteInt32(kResource);
      s.WriteInt64(static_cast<int64_t>(ResourcePayload(v)));
      return;
    case ValueKind::Object:
    case ValueKind::TaggedNative:
      if (QXArray* array = ValueAsArray(v)) {
        if (std::find(path.begin(), path.end(), array) != path.end() || path.size() >= kMaxNesting) break;
        const uint64_t n = array->length();
        s.WriteInt32(kArray);
        s.WriteInt32(static_cast<int32_t>(n));
        path.push_back(array);
        for (uint64_t i = 0; i < n; ++i) WriteValueAt(s, array->TryGetElement(i).value_or(kUndefinedValue), path);
        path.pop_back();
        return;
      }
      if (Is(v, ValueKind::Object) && GetValuePointer(v)) {
        s.WriteInt32(kObject);
        s.WriteInt64(static_cast<int64_t>(reinterpret_cast<uintptr_t>(GetValuePointer(v))));
        return;
      }
      break;
    default: break;
  }
  log::GetDefaultLogger()->Log(log::Level::Verbose, "Attempting to WriteValue for unsupported type {}\n",
                               ValueKindName(v));
  s.WriteInt32(kUndefined);
}

// Each record takes at least one int32, so n records need 4n bytes.
bool Holds(const SupportStream& s, int64_t n, int64_t bytes_each = 4) {
  return n >= 0 && n * bytes_each <= Remaining(s);
}

std::optional<ztval> ReadAt(SupportStream& s, int32_t version, size_t depth);

std::optional<ztval> ReadArray(SupportStream& s, int32_t version, size_t depth) {
  if (depth >= kMaxNesting) return std::nullopt;
  std::vector<ztval> values;
  auto read_records = [&](int32_t n, bool skip_int) -> bool {
    if (!Holds(s, n, skip_int ? 8 : 4)) return false;
    for (int32_t i = 0; i < n; ++i) {
      if (skip_int) ReadInt32(s);
      std::optional<ztval> v = ReadAt(s, version, depth + 1);
      if (!v) return false;
      values.push_back(*v);
    }
    return true;
  };
  const int32_t n = ReadInt32(s);
  if (version == 1 || version == 4) {
    if (!read_records(n, false)) return std::nullopt;
  } else if (version == 3) {
    if (!read_records(n, true)) return std::nullopt;
  } else if (n == 1) {
    if (!read_records(ReadInt32(s), true)) return std::nullopt;
  } else {
    if (!Holds(s, n)) return std::nullopt;
    for (int32_t row = 0; row < n; ++row) {
      const int32_t k = ReadInt32(s);
      if (!Holds(s, k)) return std::nullopt;
      std::vector<ztval> cells;
      for (int32_t i = 0; i < k; ++i) {
        std::optional<ztval> v = ReadAt(s, version, depth + 2);
        if (!v) return std::nullopt;
        cells.push_back(*v);
      }
      values.push_back(NewZTLArrayFromVector(cells)->ToValue());
    }
  }
  return NewZTLArrayFromVector(values)->ToValue();
}

std::optional<ztval> ReadAt(SupportStream& s, int32_t version, size_t depth) {
  const int32_t code = ReadInt32(s) & 0xFF;
  if (version == 1) {
    switch (code) {
      case kReal: return MakeRealValue(ReadDouble(s));
      case kString: break;
      case kArray: return ReadArray(s, version, depth);
      default: return kUndefinedValue;
    }
  }
  switch (code) {
    case kReal:
    case kBool: return MakeRealValue(ReadDouble(s));
    case kString: {
      std::optional<std::string> text = ReadText(s);
      if (!text) return std::nullopt;
      return MakeStringValueFromStdString(std::move(*text));
    }
    case kArray: return ReadArray(s, version, depth);
    // A pointer word holds 48 bits; a wider number from a text would spill into the word's kind.
    case kPointer: {
      const auto address = static_cast<uint64_t>(ReadInt64(s));
      if (address >> 48) return kUndefinedValue;
      return MakeRawPointerValue(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)));
    }
    case kUndefined: return kUndefinedValue;
    // An address from a text is never turned back into an object.
    case kObject: ReadInt64(s); return kUndefinedValue;
    case kInt32: return MakeInt32Value(ReadInt32(s));
    case kInt64: return MakeInt64Value(ReadInt64(s));
    case kResource: {
      const uint64_t payload = static_cast<uint64_t>(ReadInt64(s));
      return MakeResourceRefValue(ResourcePayloadTag(payload), ResourcePayloadIndex(payload));
    }
    default:
      log::GetDefaultLogger()->Log(log::Level::Verbose, "Attempting to ReadValue for unsupported type: {}\n", code);
      return kUndefinedValue;
  }
}

// The stream after the header, and the header's version, when the header names the type.
std::optional<int32_t> OpenText(SupportStream& s, std::string_view text, int32_t type) {
  s.FromHex(text);
  const int32_t header = ReadInt32(s);
  if (header < 0 || header / 100 != type || header % 100 < 1 || header % 100 > 4) return std::nullopt;
  return header % 100;
}

// n value records, or empty when they cannot all be read.
std::optional<std::vector<ztval>> ReadValues(SupportStream& s, int32_t version, int32_t n) {
  if (!Holds(s, n)) return std::nullopt;
  std::vector<ztval> values;
  values.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    std::optional<ztval> v = ReadAt(s, version, 0);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

SupportStream StartText(int32_t type) {
  SupportStream s;
  s.WriteInt32(type * 100 + kWriteVersion);
  return s;
}

}  // namespace

void WriteValue(SupportStream& stream, ztval value) {
  std::vector<const QXArray*> path;
  WriteValueAt(stream, value, path);
}

std::optional<ztval> ReadValue(SupportStream& stream, int32_t version) { return ReadAt(stream, version, 0); }

// ---- The six structures

std::string CDS_Stack::WriteToString() const {
  SupportStream s = StartText(kStack);
  s.WriteInt32(Size());
  for (const DSElement& e : records_) WriteValue(s, e.value);
  return HexOf(s);
}

bool CDS_Stack::ReadFromString(std::string_view text) {
  SupportStream s;
  const std::optional<int32_t> version = OpenText(s, text, kStack);
  if (!version) return false;
  std::optional<std::vector<ztval>> values = ReadValues(s, *version, ReadInt32(s));
  if (!values) return false;
  records_.clear();
  for (ztval v : *values) Push(v);
  return true;
}

std::string CDS_Queue::WriteToString() const {
  SupportStream s = StartText(kQueue);
  s.WriteInt32(count_);
  s.WriteInt32(head_);
  s.WriteInt32(static_cast<int32_t>(records_.size()));
  for (const DSElement& e : records_) WriteValue(s, e.value);
  return HexOf(s);
}

bool CDS_Queue::ReadFromString(std::string_view text) {
  SupportStream s;
  const std::optional<int32_t> version = OpenText(s, text, kQueue);
  if (!version) return false;
  const int32_t count = ReadInt32(s);
  const int32_t head = ReadInt32(s);
  const int32_t n = ReadInt32(s);
  if (head < 0 || head > count || count > n) return false;
  std::optional<std::vector<ztval>> values = ReadValues(s, *version, n);
  if (!values) return false;
  records_.clear();
  for (ztval v : *values) {
    WriteBarrierValue(this, v);
    records_.push_back({v, kDSMarkPlain});
  }
  count_ = count;
  head_ = head;
  return true;
}

std::string CDS_List::WriteToString() const {
  SupportStream s = StartText(kList);
  s.WriteInt32(Size());
  for (const DSElement& e : records_) WriteValue(s, e.value);
  return HexOf(s);
}

bool CDS_List::ReadFromString(std::string_view text) {
  SupportStream s;
  const std::optional<int32_t> version = OpenText(s, text, kList);
  if (!version) return false;
  std::optional<std::vector<ztval>> values = ReadValues(s, *version, ReadInt32(s));
  if (!values) return false;
  Clear();
  for (ztval v : *values) Add(v);
  return true;
}

std::string CDS_Map::WriteToString() const {
  SupportStream s = StartText(kMap);
  s.WriteInt32(Size());
  ForEach([&](const DSMapEntry& e) {
    WriteValue(s, e.key);
    WriteValue(s, e.value);
  });
  return HexOf(s);
}

bool CDS_Map::ReadFromString(std::string_view text) {
  if (text.size() < 2) return false;
  if (text[1] == ':') {
    Clear();
    return ReadColonForm(text);
  }
  SupportStream s;
  const std::optional<int32_t> version = OpenText(s, text, kMap);
  if (!version) return false;
  const int32_t n = ReadInt32(s);
  if (!Holds(s, n, 8)) return false;
  std::optional<std::vector<ztval>> values = ReadValues(s, *version, n * 2);
  if (!values) return false;
  Clear();
  for (size_t i = 0; i + 1 < values->size(); i += 2) Add((*values)[i], (*values)[i + 1]);
  return true;
}

namespace {

// A string field: its hex pairs as bytes, up to the first NUL byte.
ztval ColonString(std::string_view field) {
  std::string text;
  for (size_t i = 0; i + 1 < field.size(); i += 2) {
    const int high = std::max(HexDigit(field[i]), 0);
    const int low = std::max(HexDigit(field[i + 1]), 0);
    const char byte = static_cast<char>(high << 4 | low);
    if (byte == '\0') break;
    text.push_back(byte);
  }
  return MakeStringValueFromStdString(std::move(text));
}

// A number field: up to eight hex pairs filling a double from its most significant byte down.
ztval ColonReal(std::string_view field) {
  uint64_t bits = 0;
  for (size_t k = 0; k < 8 && 2 * k + 1 < field.size(); ++k) {
    const uint64_t high = static_cast<uint64_t>(std::max(HexDigit(field[2 * k]), 0));
    const uint64_t low = static_cast<uint64_t>(std::max(HexDigit(field[2 * k + 1]), 0));
    bits |= (high << 4 | low) << (56 - 8 * k);
  }
  return MakeRealValue(std::bit_cast<double>(bits));
}

}  // namespace

// Entries of a flag character (bit 0: the key is a string, bit 1: the value is), a separator, and the key
// and value fields each ended by ",", ":" or the end; linked without a duplicate check.
bool CDS_Map::ReadColonForm(std::string_view text) {
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  auto field_end = [&](size_t i) {
    while (i < text.size() && text[i] != ',' && text[i] != ':') ++i;
    return i;
  };
  size_t i = 0;
  while (i < text.size()) {
    const char flags = text[i];
    i = std::min(i + 2, text.size());
    const size_t key_end = field_end(i);
    const std::string_view key_field = text.substr(i, key_end - i);
    i = std::min(key_end + 1, text.size());
    const size_t value_end = field_end(i);
    const std::string_view value_field = text.substr(i, value_end - i);
    const ztval key = flags & 1 ? ColonString(key_field) : ColonReal(key_field);
    const ztval value = flags & 2 ? ColonString(value_field) : ColonReal(value_field);
    Link(key, value, kDSMarkPlain);
    i = std::min(value_end + 1, text.size());
  }
  return true;
}

std::string CDS_Priority::WriteToString() const {
  SupportStream s = StartText(kPriority);
  s.WriteInt32(Size());
  for (const Pair& p : pairs_) WriteValue(s, p.priority);
  for (const Pair& p : pairs_) WriteValue(s, p.value);
  return HexOf(s);
}

bool CDS_Priority::ReadFromString(std::string_view text) {
  SupportStream s;
  const std::optional<int32_t> version = OpenText(s, text, kPriority);
  if (!version) return false;
  const int32_t n = ReadInt32(s);
  if (!Holds(s, n, 8)) return false;
  std::optional<std::vector<ztval>> values = ReadValues(s, *version, n * 2);
  if (!values) return false;
  pairs_.clear();
  for (int32_t i = 0; i < n; ++i) Add((*values)[static_cast<size_t>(n + i)], (*values)[static_cast<size_t>(i)]);
  return true;
}

std::string CDS_Grid::WriteToString() const {
  SupportStream s = StartText(kGrid);
  s.WriteInt32(width_);
  s.WriteInt32(height_);
  // A grid without cells may still be wide: nothing to walk.
  for (int32_t x = 0; x < width_ && height_ > 0; ++x) {
    for (int32_t y = 0; y < height_; ++y) WriteValue(s, Get(x, y));
  }
  return HexOf(s);
}

bool CDS_Grid::ReadFromString(std::string_view text) {
  SupportStream s;
  const std::optional<int32_t> version = OpenText(s, text, kGrid);
  if (!version) return false;
  const int32_t width = ReadInt32(s);
  const int32_t height = ReadInt32(s);
  const int64_t cells = int64_t{width} * height;
  if (width < 0 || height < 0 || cells > INT32_MAX) {
    RaiseErrorFormat("ds_grid :: invalid ds_grid size (%d, %d)", width, height);
  }
  std::optional<std::vector<ztval>> values = ReadValues(s, *version, static_cast<int32_t>(cells));
  if (!values) return false;
  cells_.assign(static_cast<size_t>(cells), MakeRealValue(0.0));
  width_ = width;
  height_ = height;
  size_t next = 0;
  for (int32_t x = 0; x < width && height > 0; ++x) {
    for (int32_t y = 0; y < height; ++y) Put(x, y, (*values)[next++]);
  }
  return true;
}

}  // namespace zt
