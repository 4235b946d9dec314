// Where secured maps are saved and how they read and write buffers: the save area and the buffer table.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/script_errors.h"
#include "files/buffer.h"
#include "files/files.h"
#include "shell/file_sandbox.h"
#include "stdlib/stdlib.h"

namespace zt {

void InstallSecureMapHooks() {
  SecureMapHooks secure;
  secure.save_path = [](std::string_view name) { return LoadSave::MakeSavePath(name); };
  secure.buffer_size = [](int32_t id) -> int64_t {
    const IBuffer* buffer = GetBuffer(id);
    return buffer != nullptr ? int64_t{buffer->size} : -1;
  };
  secure.buffer_read = [](int32_t id, void* out, int64_t count) -> int64_t {
    IBuffer* buffer = GetBuffer(id);
    if (buffer == nullptr || count <= 0) return 0;
    return buffer->ReadBlock(out, 1, static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)));
  };
  secure.buffer_write_text = [](int32_t id, std::string_view text) -> int32_t {
    IBuffer* buffer = GetBuffer(id);
    if (buffer == nullptr) RaiseErrorFormat("Illegal Buffer Index %d", id);
    BufferValue value;
    value.type = kBufferText;
    value.length = static_cast<int32_t>(text.size());
    value.text = text.data();
    return buffer->Write(value);
  };
  SetSecureMapHooks(secure);
}

}  // namespace zt
