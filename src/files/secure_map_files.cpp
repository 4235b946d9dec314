// Secured map files: a map's JSON, base64-encoded behind an 80-digit header that only this machine
// computes, saved in the save area or a buffer and read back only on the machine that saved it. The rows
// follow ds_map_read in the registration order.

#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "files/buffer.h"
#include "files/files.h"
#include "platform/os_files.h"
#include "script/binding.h"
#include "sandbox/file_sandbox.h"
#include "stdlib/ds_arguments.h"
#include "stdlib/ds_structures.h"
#include "stdlib/json.h"

namespace zt {
namespace {

constexpr size_t kHeaderLength = 80;
// Stands for the machine identity where the system gives none.
constexpr std::string_view kNoMachineId = "no-machine-id";
static_assert(kNoMachineId.size() == 13);

// The five 32-bit state words of SHA-1 over the text and one NUL after it.
std::array<uint32_t, 5> Sha1WordsWithNul(std::string_view text) {
  sha1_ctx context;
  sha1_init(&context);
  sha1_update(&context, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  const uint8_t nul = 0;
  sha1_update(&context, 1, &nul);
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&context, sizeof digest, digest);
  std::array<uint32_t, 5> words{};
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = uint32_t{digest[4 * i]} << 24 | uint32_t{digest[4 * i + 1]} << 16 | uint32_t{digest[4 * i + 2]} << 8 |
               uint32_t{digest[4 * i + 3]};
  }
  return words;
}

std::string Base64Encode(std::string_view bytes) {
  std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(text.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  return text;
}

// The bytes of a padded base64 text; none when it is not one.
std::optional<std::string> Base64Decode(std::string_view text) {
  base64_decode_ctx context;
  base64_decode_init(&context);
  std::string bytes(BASE64_DECODE_LENGTH(text.size()), '\0');
  size_t length = bytes.size();
  if (!base64_decode_update(&context, &length, reinterpret_cast<uint8_t*>(bytes.data()), text.size(), text.data()) ||
      !base64_decode_final(&context) || text.size() % 4 != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// Header and payload: the map's compact JSON and a NUL, base64-encoded.
std::string BuildSecuredText(CDS_Map* map) {
  const QXString* json = F_JsonEncode(map, false);
  std::string payload(json->view());
  payload.push_back('\0');
  return BuildSecureMapHeader() + Base64Encode(payload);
}

// The map a secured text holds after its header: a payload that is no base64 or no JSON gives -1; an empty
// one the "default" wrap of a text that does not parse.
ztval ReadSecuredPayload(std::string_view payload) {
  payload = payload.substr(0, payload.find('\0'));
  if (payload.empty()) return F_JsonDecode(MakeStringValueFromCString(""));
  const std::optional<std::string> bytes = Base64Decode(payload);
  if (!bytes) return MakeRealValue(-1);
  const std::string_view json = std::string_view(*bytes).substr(0, bytes->find('\0'));
  const ztval text = MakeStringValueFromView(json.data(), json.size());
  const ScopedValueRoot keep(text);
  bool parsed = false;
  const ztval map = JsonDecodeText(ValueAsString(text), &parsed);
  return parsed ? map : MakeRealValue(-1);
}

// Copies up to count bytes from the buffer's cursor, advancing it; the count copied.
int64_t ReadFromBuffer(IBuffer* buffer, void* out, int64_t count) {
  if (count <= 0) return 0;
  return buffer->ReadBlock(out, 1, static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)));
}

}  // namespace

// The code: (sum of the identity's bytes x 31 + 977) mod 1000 as three digits, inserted into the identity
// at code mod (length + 1). Digest A covers the identity with the code, digest B the code alone.
std::string BuildSecureMapHeader(std::optional<std::string_view> machine_id) {
  const std::string_view id = machine_id ? *machine_id : kNoMachineId;
  uint64_t sum = 0;
  for (const char c : id) sum += static_cast<uint8_t>(c);
  const uint64_t code = (sum * 31 + 977) % 1000;
  const std::string code_text = fmt::format("{:03}", code);
  std::string marked(id);
  marked.insert(static_cast<size_t>(code % (id.size() + 1)), code_text);
  const std::array<uint32_t, 5> a = Sha1WordsWithNul(marked);
  const std::array<uint32_t, 5> b = Sha1WordsWithNul(code_text);
  std::string header;
  for (size_t i = 0; i < 5; ++i) header += fmt::format("{:08x}{:08x}", a[i], b[i]);
  return header;
}

std::string BuildSecureMapHeader() {
  const std::optional<std::string> id = platform::MachineId();
  return id ? BuildSecureMapHeader(std::string_view(*id)) : BuildSecureMapHeader(std::nullopt);
}

bool VerifySecureMapHeader(std::string_view text) {
  return text.size() >= kHeaderLength && text.substr(0, kHeaderLength) == BuildSecureMapHeader();
}

namespace {

double ds_map_secure_save(CDS_Map* map, std::string_view filename) {
  const std::string text = BuildSecuredText(map);
  const std::string path = LoadSave::MakeSavePath(filename);
  if (path.empty()) {
    log::GetDefaultLogger()->Log(log::Level::Error, "ds_map_secure_save: could not write '{}'\n", filename);
    return -1;
  }
  // The old file stays whole until the new one is complete on the disk.
  if (const std::error_code error = platform::ReplaceWholeFile(path, text.data(), text.size())) {
    log::GetDefaultLogger()->Log(log::Level::Error, "ds_map_secure_save: could not write '{}': {}\n", path,
                                 error.message());
    return -1;
  }
  return 0;
}

ztval ds_map_secure_load(Self, std::string_view filename) {
  const std::string path = LoadSave::MakeSavePath(filename);
  if (path.empty()) return MakeRealValue(-1);
  const platform::WholeFile file = platform::ReadWholeFile(path);
  if (file.failure != platform::ReadFailure::None) return MakeRealValue(-1);
  const std::string_view text(reinterpret_cast<const char*>(file.data.get()), file.size);
  if (!VerifySecureMapHeader(text)) return MakeRealValue(-1);
  return ReadSecuredPayload(text.substr(kHeaderLength));
}

ztval ds_map_secure_load_buffer(Self, int32_t bufferIndex) {
  IBuffer* buffer = GetBuffer(bufferIndex);
  if (buffer == nullptr) return MakeRealValue(-1);
  const int64_t size = buffer->size;
  std::string header(kHeaderLength, '\0');
  header.resize(static_cast<size_t>(ReadFromBuffer(buffer, header.data(), kHeaderLength)));
  if (!VerifySecureMapHeader(header)) return MakeRealValue(-1);
  std::string payload(static_cast<size_t>(std::max<int64_t>(size - 79, 0)), '\0');
  payload.resize(static_cast<size_t>(ReadFromBuffer(buffer, payload.data(), static_cast<int64_t>(payload.size()))));
  return ReadSecuredPayload(payload);
}

// The characters without a terminator at the cursor: 0, or the buffer's negative error code.
double ds_map_secure_save_buffer(CDS_Map* map, int32_t bufferIndex) {
  IBuffer* buffer = GetBuffer(bufferIndex);
  if (buffer == nullptr) RaiseErrorFormat("Illegal Buffer Index %d", bufferIndex);
  const std::string text = BuildSecuredText(map);
  BufferValue value;
  value.type = kBufferText;
  value.length = static_cast<int32_t>(text.size());
  value.text = text.data();
  return buffer->Write(value);
}

constexpr Builtin kSecureMapBuiltins[] = {
    Bind<ds_map_secure_save, "ds_map_secure_save", "map", "filename">(),
    Bind<ds_map_secure_load, "ds_map_secure_load", "filename">(),
    Bind<ds_map_secure_load_buffer, "ds_map_secure_load_buffer", "bufferIndex">(),
    Bind<ds_map_secure_save_buffer, "ds_map_secure_save_buffer", "map", "bufferIndex">(),
};

}  // namespace

extern const BuiltinFamily kSecureMapFamily = {"SecureMaps", FunctionLanguage::Script, nullptr, kSecureMapBuiltins};

}  // namespace zt
