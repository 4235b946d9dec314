// Base64 (the standard alphabet with padding) and the MD5 and SHA-1 digest contexts over nettle.
#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <cstdio>
#include <cstring>

#include "files/files.h"

namespace zt {
namespace {

// Turns bytes into text and back in base64, and wraps two digest contexts behind the same sequence
// of init, update, finish and hex output. The encoder works on groups of three bytes and the
// decoder on groups of four characters, each with its own handling of a short last group. A digest
// object is ready for updates once constructed, and its hex text reflects the digest only after
// finishing.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, -1 for anything else; bytes above 127 never index a table.
int32_t SextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text(count * 2, '0');
  constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

// The output must have room for four characters per started group of three bytes, plus the closing
// NUL.
void Base64Encode(const void* bytes, size_t length, char* output) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  char* out = output;
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) *out++ = kAlphabet[(group >> shift) & 63];
  }
  if (i < length) {
    const bool two = i + 1 < length;
    // Absent bytes count as zero bits. The single byte 0x4D gives sextets 19 and 16, so the text
    // is "TQ==".
    const uint32_t group = (uint32_t{in[i]} << 16) | (two ? uint32_t{in[i + 1]} << 8 : 0);
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = two ? kAlphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
}

std::string Base64Encode(const void* bytes, size_t length) {
  // One extra character takes the NUL that the raw encoder writes, and is dropped afterwards: 5
  // bytes need 9 here and leave 8.
  std::string text(4 * ((length + 2) / 3) + 1, '\0');
  Base64Encode(bytes, length, text.data());
  text.pop_back();
  return text;
}

int32_t Base64Decode(std::string_view text, size_t capacity, uint8_t* output, bool terminate) {
  size_t written = 0;
  uint32_t group = 0;
  int32_t count = 0;
  const auto put = [&](uint8_t byte) {
    // Bytes past the capacity are counted but not stored; the count is cut back before returning.
    if (written < capacity) output[written] = byte;
    ++written;
  };
  for (const char c : text) {
    const int32_t sextet = SextetOf(static_cast<unsigned char>(c));
    if (sextet < 0) break;  // '=' and every character outside the alphabet end the text
    group = (group << 6) | static_cast<uint32_t>(sextet);
    if (++count == 4) {
      put(static_cast<uint8_t>(group >> 16));
      put(static_cast<uint8_t>(group >> 8));
      put(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // Two characters carry 12 bits, of which the low 4 are padding: "TQ" gives 0x4D0, then 0x4D. A
  // lone leftover character holds only 6 bits and yields nothing.
  if (count == 2) put(static_cast<uint8_t>(group >> 4));
  if (count == 3) {
    put(static_cast<uint8_t>(group >> 10));
    put(static_cast<uint8_t>(group >> 2));
  }
  if (written > capacity) written = capacity;
  // The terminator is written only if a byte is spare, and is not part of the returned count.
  if (terminate && written < capacity) output[written] = 0;
  return static_cast<int32_t>(written);
}

// Earlier groups count three bytes each by length alone, without looking at their characters. In
// the last group each alphabet character after the first adds one byte, so "TQ==" gives 1 and
// "TWFu" gives 3.
int32_t Base64DecodedLength(std::string_view text) {
  if (text.empty()) return 0;
  const size_t last_group = 4 * ((text.size() - 1) / 4);
  int32_t tail = 0;
  for (size_t i = last_group + 1; i < text.size() && tail < 3; ++i) {
    if (SextetOf(static_cast<unsigned char>(text[i])) < 0) break;
    ++tail;
  }
  return static_cast<int32_t>(3 * ((text.size() - 1) / 4)) + tail;
}

// ---- MD5

struct Md5::State {
  md5_ctx context;
};

Md5::Md5() : state_(std::make_unique<State>()) { Init(); }
// Defined here because destroying the state needs its complete type.
Md5::~Md5() = default;

void Md5::Init() {
  md5_init(&state_->context);
  std::memset(digest, 0, sizeof digest);
}

void Md5::Update(const void* bytes, size_t length) {
  md5_update(&state_->context, length, static_cast<const uint8_t*>(bytes));
}

// Nettle resets the context when it writes the digest, so a later update begins a new message.
void Md5::Finish() { md5_digest(&state_->context, sizeof digest, digest); }

std::string Md5::HexDigest() const { return Hex(digest, sizeof digest); }

// ---- SHA-1

struct Sha1::State {
  sha1_ctx context;
};

Sha1::Sha1() : state_(std::make_unique<State>()) { Init(); }
Sha1::~Sha1() = default;

void Sha1::Init() {
  sha1_init(&state_->context);
  std::memset(digest, 0, sizeof digest);
  computed_ = false;
  corrupted_ = false;
}

// Feeding a finished context corrupts it, as the standard's reference code does.
void Sha1::Update(const void* bytes, size_t length) {
  if (computed_ || corrupted_) {
    corrupted_ = true;
    return;
  }
  sha1_update(&state_->context, length, static_cast<const uint8_t*>(bytes));
}

bool Sha1::Finish() {
  if (corrupted_) return false;
  // A repeated finish keeps the first digest; asking nettle again would overwrite it with that of
  // an empty message.
  if (!computed_) {
    sha1_digest(&state_->context, sizeof digest, digest);
    computed_ = true;
  }
  return true;
}

std::string Sha1::HexDigest() const { return Hex(digest, sizeof digest); }

}  // namespace zt
