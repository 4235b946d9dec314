// A temporary folder per test and a recorder of the lines the default logger receives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"

namespace zt {

struct LogLine {
  int32_t level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

inline void PrintTo(const LogLine& line, std::ostream* out) {
  *out << line.level << ":" << ::testing::PrintToString(line.text);
}

class RecordingSink : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.push_back({m.level, std::string(m.text, m.length)}); }
  void Flush() override {}
  std::vector<LogLine> lines;
};

inline RecordingSink& Logs() {
  static const std::shared_ptr<RecordingSink> sink = [] {
    auto made = std::make_shared<RecordingSink>();
    log::GetDefaultLogger()->AddSink(made);
    return made;
  }();
  return *sink;
}

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zt_shell_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Canonical, so that resolved paths compare equal even when the temporary folder is reached by a link.
    root_ = std::filesystem::canonical(pattern);
    Logs().lines.clear();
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
};

}  // namespace zt
