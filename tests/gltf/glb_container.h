// A GLB container around a JSON text, for the tests and fuzz targets that wrap documents of their own: the
// 12-byte header (version 2) and one JSON chunk, the text padded with spaces to a multiple of 4.
#pragma once

#include <cstdint>
#include <string>

namespace zt::testing {

inline std::string GlbAround(std::string json) {
  json.resize((json.size() + 3) / 4 * 4, ' ');
  std::string bytes(20, '\0');
  const auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(v >> (8 * i));
  };
  put(0, 0x46546C67);  // "glTF"
  put(4, 2);
  put(8, uint32_t(20 + json.size()));
  put(12, uint32_t(json.size()));
  put(16, 0x4E4F534A);  // "JSON"
  return bytes + json;
}

}  // namespace zt::testing
