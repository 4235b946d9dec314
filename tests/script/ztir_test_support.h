// Helpers shared by the ZTIR tests: files, inline assembly and the independently written modules.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace zt::testing_support {

inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadByteFile(const std::string& path) {
  const std::string text = ReadTextFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Built by the test list: flatc's compilation of data/twin.json, and the module laid out by field id.
inline std::string ModulePath(const char* name) { return std::string(ZTIR_MODULE_DIR) + "/" + name; }
inline std::string DataPath(const char* name) { return std::string(ZT_TEST_DATA_DIR) + "/" + name; }

// Assembles text the test expects to be well formed (the module may still be one the reader refuses).
inline ZtirModule Assemble(std::string_view text) {
  ZtirResult<ZtirModule> result = AssembleZtir(text);
  EXPECT_TRUE(result.ok()) << result.error().Text();
  return result.ok() ? result.value() : ZtirModule{};
}

inline std::vector<uint8_t> AssembleBytes(std::string_view text) { return WriteZtirModule(Assemble(text)); }

}  // namespace zt::testing_support
