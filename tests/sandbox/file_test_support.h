// A temporary folder per test, with the log lines written while the test runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/log_recorder.h"

namespace zt {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zt_sandbox_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Canonical, so that resolved paths compare equal even when the temporary folder is reached by a link.
    root_ = std::filesystem::canonical(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path Write(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string Text(const uint8_t* data, uint32_t size) {
    return data == nullptr ? std::string("<null>") : std::string(reinterpret_cast<const char*>(data), size);
  }

  // The text a read gives through its size argument, "<null>" for no block.
  template <class Read>
  static std::string TextOf(Read read) {
    uint32_t size = 0;
    const auto data = read(&size);
    return Text(data.get(), size);
  }

  std::filesystem::path root_;
  testing::LogRecorder logs_;
};

}  // namespace zt
