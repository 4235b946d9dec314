// The JSON writer: rapidjson's string escaping into an output block of our own, under a layout of our own
// whose indent count 0 is compact, and shortest-digit doubles.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <rapidjson/writer.h>

#include "stdlib/json.h"

namespace zt {
namespace {

constexpr uintptr_t kPage = 4096;
// Blocks from this size on have their pages mapped ahead of the writes, this much at a time.
constexpr size_t kMapAheadFrom = 64 * kPage;
constexpr size_t kMapAheadStep = 512 * kPage;

// Maps the whole pages of [begin, end) for writing in one call. A large output is written front to back
// soon after, and one call costs far less than a page fault for every page; a refusal changes nothing.
void MapForWriting([[maybe_unused]] char* begin, [[maybe_unused]] char* end) {
#if defined(MADV_POPULATE_WRITE)
  const auto first = (reinterpret_cast<uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const auto last = reinterpret_cast<uintptr_t>(end) & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

// The writer's output, in rapidjson's output-stream shape: one block that at least doubles when full.
// The pages of a large block are mapped a step ahead of the write position.
class OutputBuffer {
 public:
  using Ch = char;

  OutputBuffer() { MakeRoom(kFirstCapacity); }
  ~OutputBuffer() { std::free(data_); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Room for n more bytes (PutUnsafe writes without a check).
  void Reserve(size_t n) {
    if (size_ + n > limit_) MakeRoom(n);
  }
  void PutUnsafe(char c) { data_[size_++] = c; }
  void Put(char c) {
    Reserve(1);
    data_[size_++] = c;
  }
  void Put(std::string_view text) {
    Reserve(text.size());
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  void Flush() {}
  std::string_view view() const { return std::string_view(data_, size_); }

 private:
  static constexpr size_t kFirstCapacity = 256;

  // The check limit is the capacity of a small block (whose memory the allocator reuses) and the mapped
  // part of a large one: crossing it maps the next step. Writes past a limit below size + n stay within
  // the capacity.
  void MakeRoom(size_t n) {
    if (size_ + n > capacity_) Grow(n);
    if (capacity_ < kMapAheadFrom) {
      limit_ = capacity_;
      return;
    }
    const size_t from = std::max(mapped_, size_);
    const size_t to = std::min(capacity_, size_ + kMapAheadStep);
    if (to > from) MapForWriting(data_ + from, data_ + to);
    mapped_ = std::max(mapped_, to);
    limit_ = mapped_;
  }
  // The block grows in place where the allocator can (large blocks are remapped, not copied).
  void Grow(size_t n) {
    const size_t capacity = std::max(capacity_ * 2, size_ + n);
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (!grown) throw std::bad_alloc();
    if (grown != data_) mapped_ = size_;
    data_ = grown;
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t mapped_ = 0;
  size_t limit_ = 0;
};

// rapidjson's escaping calls these (found by argument lookup) before and while it writes a string.
void PutReserve(OutputBuffer& buffer, size_t count) { buffer.Reserve(count); }
void PutUnsafe(OutputBuffer& buffer, char c) { buffer.PutUnsafe(c); }

// Exposes the escaping string output of rapidjson's writer; its own structure checks are not used.
class EscapingWriter : public rapidjson::Writer<OutputBuffer> {
 public:
  using Writer::Writer;
  using Writer::WriteString;
};

struct Level {
  bool in_object;
  int32_t count;  // values written, keys included
};

// The longest double text: a sign, 17 digits, "0." and up to 5 zeros, or an exponent of 4 characters.
constexpr size_t kDoubleTextMax = 40;

// Writes d into out (kDoubleTextMax bytes) and gives the length. The layout places the point by the
// decimal exponent kk (value = 0.digits x 10^kk): plain digits below 10^21, "0.000ddd" down to 10^-6, an
// exponent beyond.
size_t FormatDouble(char* out, double d, int32_t max_decimal_places) {
  char* p = out;
  if (std::signbit(d)) {
    *p++ = '-';
    d = -d;
  }
  if (d == 0) {
    std::memcpy(p, "0.0", 3);
    return static_cast<size_t>(p + 3 - out);
  }
  // The shortest round-trip digits, as "d.ddde+XX".
  char sci[32];
  const char* const end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
  const char* const e = std::find(static_cast<const char*>(sci), end, 'e');
  char digits[24];
  int32_t length = 0;
  for (const char* c = sci; c < e; ++c) {
    if (*c != '.') digits[length++] = *c;
  }
  int32_t exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
  const int32_t kk = exponent + 1;
  const int32_t k = kk - length;
  const auto put = [&p](const char* from, int32_t count) {
    std::memcpy(p, from, static_cast<size_t>(count));
    p += count;
  };
  if (k >= 0 && kk <= 21) {
    put(digits, length);
    std::memset(p, '0', static_cast<size_t>(k));
    p += k;
    put(".0", 2);
  } else if (kk > 0 && kk <= 21) {
    put(digits, kk);
    *p++ = '.';
    put(digits + kk, length - kk);
  } else if (kk > -6 && kk <= 0) {
    put("0.", 2);
    std::memset(p, '0', static_cast<size_t>(-kk));
    p += -kk;
    put(digits, length);
  } else if (kk < -max_decimal_places) {
    put("0.0", 3);
  } else {
    *p++ = digits[0];
    if (length > 1) {
      *p++ = '.';
      put(digits + 1, length - 1);
    }
    *p++ = 'e';
    p = std::to_chars(p, out + kDoubleTextMax, kk - 1).ptr;
  }
  return static_cast<size_t>(p - out);
}

}  // namespace

struct ExtendedPrettyWriter::State {
  OutputBuffer buffer;
  EscapingWriter escaper{buffer};
  std::vector<Level> levels;
  char indent_char;
  int32_t indent_count;
  int32_t max_decimal_places;
  std::string indent_string;
  bool has_indent_string = false;

  void Put(char c) { buffer.Put(c); }
  void Put(std::string_view text) { buffer.Put(text); }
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
  char text[kDoubleTextMax];
  state_->Put(std::string_view(text, FormatDouble(text, d, state_->max_decimal_places)));
  return true;
}

void ExtendedPrettyWriter::String(std::string_view text) {
  state_->Prefix();
  state_->escaper.WriteString(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void ExtendedPrettyWriter::Key(std::string_view name) { String(name); }

void ExtendedPrettyWriter::QuotedKey(std::string_view quoted) {
  state_->Prefix();
  state_->Put(quoted);
}

std::string ExtendedPrettyWriter::Quoted(std::string_view text) {
  OutputBuffer buffer;
  EscapingWriter escaper(buffer);
  escaper.WriteString(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.view());
}
void ExtendedPrettyWriter::StartObject() { state_->Start(true, '{'); }
void ExtendedPrettyWriter::EndObject() { state_->End('}'); }
void ExtendedPrettyWriter::StartArray() { state_->Start(false, '['); }
void ExtendedPrettyWriter::EndArray() { state_->End(']'); }

bool ExtendedPrettyWriter::InContainer() const { return !state_->levels.empty(); }
bool ExtendedPrettyWriter::InObject() const { return !state_->levels.empty() && state_->levels.back().in_object; }

std::string_view ExtendedPrettyWriter::Text() const { return state_->buffer.view(); }

std::string ExtendedPrettyWriter::CopyText() const {
  const std::string_view text = state_->buffer.view();
  std::string copy;
  copy.reserve(text.size());
  if (text.size() >= kMapAheadFrom) MapForWriting(copy.data(), copy.data() + text.size());
  copy.append(text);
  return copy;
}

std::string FormatJsonDouble(double d, int32_t max_decimal_places) {
  char text[kDoubleTextMax];
  return std::string(text, FormatDouble(text, d, max_decimal_places));
}

}  // namespace zt
