// URI Encode and Decode over the bytes of UTF-8 text.
#include "core/core.h"

#include <cstring>
#include <string>

#include "core/boxes.h"
#include "core/script_errors.h"

namespace zt {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool InSet(const char* set, unsigned char c) { return c != 0 && std::strchr(set, c) != nullptr; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The octet of the two hex digits at `at`, or -1.
int EscapedOctet(const char* at) {
  const int high = HexValue(at[0]);
  const int low = high < 0 ? -1 : HexValue(at[1]);
  return low < 0 ? -1 : high * 16 + low;
}

}  // namespace

ztval JS_Encode(const char* text, const char* unescaped_set) {
  std::string out;
  out.reserve(std::strlen(text));
  for (const char* p = text; *p; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (InSet(unescaped_set, byte)) {
      out += *p;
    } else {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    }
  }
  return MakeStringValueFromStdString(std::move(out));
}

ztval JS_Decode(const char* text, const char* reserved_set) {
  const size_t length = std::strlen(text);
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    if (i + 2 >= length) ThrowURIError("URI Decode found incomplete escape at end of string");
    const int b = EscapedOctet(text + i + 1);
    if (b < 0) ThrowURIError("URI Decode found broken escape sequence");
    if (b < 0x80) {
      if (b != 0 && InSet(reserved_set, static_cast<unsigned char>(b))) {
        out.append(text + i, 3);
      } else {
        out += static_cast<char>(b);
      }
      i += 3;
      continue;
    }
    if ((b & 0xC0) == 0x80 || (b & 0xF8) == 0xF8) ThrowURIError("URI Decode found illegal UTF-8 sequence in input");
    const size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    if (i + 3 * n - 1 >= length) ThrowURIError("URI Decode found illegal UTF-8 sequence in input #2");
    char octets[4] = {static_cast<char>(b)};
    uint32_t code_point = static_cast<uint32_t>(b) & (0xFFu >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
      const char* escape = text + i + 3 * k;
      if (escape[0] != '%') ThrowURIError("URI Decode expected % character");
      const int octet = EscapedOctet(escape + 1);
      if (octet < 0) ThrowURIError("URI Decode found broken escape sequence #2");
      if ((octet & 0xC0) != 0x80) ThrowURIError("URI Decode found broken UTF-8 sequence #3");
      octets[k] = static_cast<char>(octet);
      code_point = code_point << 6 | (static_cast<uint32_t>(octet) & 0x3F);
    }
    // An overlong form of an ASCII character stands for that character: a reserved one (or zero) keeps
    // its escapes.
    const bool overlong_reserved =
        n < 4 && code_point <= 254 && (code_point == 0 || InSet(reserved_set, static_cast<unsigned char>(code_point)));
    if (overlong_reserved) {
      out.append(text + i, 3 * n);
    } else {
      out.append(octets, n);
    }
    i += 3 * n;
  }
  return MakeStringValueFromStdString(std::move(out));
}

}  // namespace zt
