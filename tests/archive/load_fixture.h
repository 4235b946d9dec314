// A fixture for loading test archives through the registered readers: a script VM, the clocks, a folder
// for the archives, and the log lines of each test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/log.h"
#include "script/registry.h"
#include "script/vm.h"
#include "timing/game_timer.h"
#include "shell/shell.h"

namespace zt::testing {

struct LogLine {
  int32_t level;
  std::string text;
};

class LineSink : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.push_back({m.level, std::string(m.text, m.length)}); }
  void Flush() override {}
  std::vector<LogLine> lines;
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// The first chunk of that ID in an archive file.
inline WadChunk FindChunk(const std::vector<uint8_t>& bytes, std::string_view id) {
  WadChunkWalker walker(WadImage({bytes.data(), bytes.size()}));
  WadChunk chunk;
  while (walker.Next(&chunk)) {
    if (chunk.id == WadChunkId(id)) return chunk;
  }
  ADD_FAILURE() << "no chunk " << id;
  return {};
}
inline void PutInt32(std::vector<uint8_t>& bytes, int64_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<size_t>(at + i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  }
}

// The archive subsystem's own readers, registered once per process.
inline void RegisterArchiveOnce() {
  static const bool registered = (RegisterArchiveBuiltins(), true);
  (void)registered;
}

class LoadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterArchiveOnce();
    static const std::shared_ptr<LineSink> sink = [] {
      auto made = std::make_shared<LineSink>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    sink_ = sink.get();
    sink_->lines.clear();
    InitScriptVM(0, false, 1);
    InitTiming();
    folder_ = std::filesystem::temp_directory_path() / ("archive_load_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    // A death test's child ends inside the test, without TearDown: its folder goes as the process exits.
    static const FolderSweeper sweeper{folder_};
  }
  void TearDown() override {
    RunCleanupCallbacks();
    ShutdownScriptVM(true);
    std::filesystem::remove_all(folder_);
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  bool TryLoad(const std::string& path) {
    const std::string paths[] = {path};
    return WADLoader::TryLoadAll(paths, folder_);
  }
  // The first line at that level containing the text, or "" when none does.
  std::string LineWith(int32_t level, const std::string& text) const {
    for (const LogLine& line : sink_->lines) {
      if (line.level == level && line.text.find(text) != std::string::npos) return line.text;
    }
    return "";
  }

  struct FolderSweeper {
    std::filesystem::path folder;
    ~FolderSweeper() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  };

  LineSink* sink_ = nullptr;
  std::filesystem::path folder_;
};

}  // namespace zt::testing
