// The encoding builtins: base64 of strings, and MD5 and SHA-1 digests of strings (as UTF-8, or re-encoded
// in 16-bit units) and of files in the save area or the bundle.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/boxes.h"
#include "core/utf8.h"
#include "files/files.h"
#include "script/binding.h"

namespace zt {
namespace {

constexpr size_t kFilePiece = 2048;

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

QXString* MakeText(std::string_view text) { return QXString::FromStringView(text.data(), text.size()); }

// Every code point below U+10000 becomes one unit; any other becomes its low 16 bits, then its high 16 bits.
// The units are little-endian byte pairs. Decoding stops at the text's NUL and never reads past it.
std::vector<uint8_t> SixteenBitUnits(std::string_view str) {
  const std::string text(str);  // the decoder reads up to a NUL, which std::string guarantees at the end
  std::vector<uint8_t> bytes;
  const auto put_unit = [&bytes](uint32_t unit) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  };
  const char* p = text.c_str();
  while (const uint32_t codepoint = Utf8NextCodepoint(&p)) {
    if (codepoint < 0x10000) {
      put_unit(codepoint);
    } else {
      put_unit(codepoint & 0xFFFF);
      put_unit(codepoint >> 16);
    }
  }
  return bytes;
}

template <class Digest>
QXString* DigestOf(const void* bytes, size_t length) {
  Digest digest;
  digest.Update(bytes, length);
  digest.Finish();
  return MakeText(digest.HexDigest());
}

// A name in the save area is read from there in pieces; else the bundle's copy is read whole; else "".
template <class Digest>
QXString* FileDigest(std::string_view name) {
  if (LoadSave::SaveFileExists(name)) {
    FileStream file = LoadSave::OpenFile(LoadSave::MakeSavePath(name), "rb");
    if (!file) return MakeText("");
    std::fseek(file.get(), 0, SEEK_END);
    long remaining = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    Digest digest;
    uint8_t piece[kFilePiece];
    while (remaining > 0) {
      const size_t wanted = remaining < static_cast<long>(kFilePiece) ? static_cast<size_t>(remaining) : kFilePiece;
      const size_t got = std::fread(piece, 1, wanted, file.get());
      if (got == 0) break;
      digest.Update(piece, got);
      remaining -= static_cast<long>(got);
    }
    digest.Finish();
    return MakeText(digest.HexDigest());
  }
  if (LoadSave::BundleFileExists(name)) {
    int32_t size = 0;
    const platform::FileBlock bytes = LoadSave::ReadBundleFile(name, &size);
    if (bytes) return DigestOf<Digest>(bytes.get(), static_cast<size_t>(size));
  }
  return MakeText("");
}

QXString* base64_encode(std::string_view str) {
  const std::string_view bytes = UpToNul(str);
  return MakeText(Base64Encode(bytes.data(), bytes.size()));
}

QXString* base64_decode(std::string_view str) {
  std::vector<uint8_t> bytes(str.size() / 4 * 3 + 3);
  const int32_t count = Base64Decode(str, bytes.size(), bytes.data(), false);
  const std::string_view decoded(reinterpret_cast<const char*>(bytes.data()), count > 0 ? static_cast<size_t>(count) : 0);
  return MakeText(UpToNul(decoded));
}

template <class Digest>
QXString* DigestOfUnicode(std::string_view str) {
  const std::vector<uint8_t> units = SixteenBitUnits(str);
  return DigestOf<Digest>(units.data(), units.size());
}

template <class Digest>
QXString* DigestOfUtf8(std::string_view str) {
  const std::string_view bytes = UpToNul(str);
  return DigestOf<Digest>(bytes.data(), bytes.size());
}

constexpr Builtin kHashBuiltins[] = {
    Bind<base64_encode, "base64_encode", "str">(),
    Bind<base64_decode, "base64_decode", "str">(),
    Bind<DigestOfUnicode<Md5>, "md5_string_unicode", "str">(),
    Bind<DigestOfUtf8<Md5>, "md5_string_utf8", "str">(),
    Bind<FileDigest<Md5>, "md5_file", "str">(),
    Bind<DigestOfUnicode<Sha1>, "sha1_string_unicode", "str">(),
    Bind<DigestOfUtf8<Sha1>, "sha1_string_utf8", "str">(),
    Bind<FileDigest<Sha1>, "sha1_file", "str">(),
};

}  // namespace

extern const BuiltinFamily kHashFamily = {"Hash", FunctionLanguage::Script, nullptr, kHashBuiltins};

}  // namespace zt
