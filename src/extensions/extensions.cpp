// The runtime's extension records and their option values.
#include "extensions/extensions.h"

#include <algorithm>

#include "core/boxes.h"
#include "core/conversions.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

// The 6-bit value of a base64 character, or -1 outside the alphabet.
constexpr int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Decode(std::string_view text) {
  std::string bytes;
  // Used bits are not cleared: older ones shift out at the top, and the 0xFF mask below picks out
  // the eight wanted.
  uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    const int digit = Base64Digit(c);
    if (digit < 0) break;  // "=" included
    bits = (bits << 6) | static_cast<uint32_t>(digit);
    held += 6;
    // For "TW" the digits 19 and 22 make 1238 in 12 bits; shifting by the 4 left over gives 77,
    // "M". Fewer than eight bits left at the end are dropped.
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // Without a NUL, find gives npos and the minimum keeps the full size.
  bytes.resize(std::min(bytes.size(), bytes.find('\0')));
  return bytes;
}

ztval CExtensionOption::GetValue() const {
  const std::string text = Base64Decode(value);
  const ztval word = MakeStringValue(QXString::FromStringView(text.data(), text.size()));
  switch (option_type) {
    case 0: return MakeBoolValue(ValueToBool(word));
    case 1: return MakeRealValue(ValueToReal(word));
    default: return word;
  }
}

std::vector<CExtension>& ExtensionList() { return GetShellWorld().extensions; }

// The pointer leads into the list's own storage, so it must not be kept across a change to the
// list.
const CExtension* FindExtension(std::string_view name) {
  for (const CExtension& extension : ExtensionList()) {
    if (extension.name == name) return &extension;
  }
  return nullptr;
}

const CExtensionOption* FindExtensionOption(const CExtension& extension, std::string_view name) {
  for (const CExtensionOption& option : extension.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace zt
