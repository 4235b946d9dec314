// A running VM with objects and rooms, the UI layer resources registered, the fixture records laid out by
// make_uilr.py, and the error lines each test logged.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/wad_loader.h"
#include "core/log.h"
#include "rooms/rooms_test_support.h"
#include "uilayer/ui_layer_resource.h"
#include "uilayer/uilayer.h"
#include "uilayer/uilayer_world.h"

namespace zt::testing_support {

class UILayerLogLines : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.emplace_back(m.text, m.length); }
  void Flush() override {}
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line == text ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline int32_t Int32At(const std::vector<uint8_t>& bytes, int64_t at) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

class UILayerTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    static const std::shared_ptr<UILayerLogLines> sink = [] {
      auto made = std::make_shared<UILayerLogLines>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    log_lines_ = sink.get();
    log_lines_->lines.clear();
    SetUpUILayers();
  }
  void TearDown() override {
    UILayerShutdownHook();
    RoomsTest::TearDown();
  }

  // A fixture image of make_uilr.py: its first int32 counts the records, the next ones are their offsets.
  struct Fixture {
    std::vector<uint8_t> bytes;
    std::unique_ptr<WADFile> wad;
    int32_t Record(int32_t i) const { return Int32At(bytes, 4 + 4 * int64_t{i}); }
  };
  static Fixture LoadFixture(const std::string& name) {
    Fixture f;
    const std::string path = std::string(ZT_UILR_FIXTURES) + "/" + name + ".uilr";
    f.bytes = ReadFileBytes(path);
    EXPECT_FALSE(f.bytes.empty()) << path;
    f.wad = std::make_unique<WADFile>(0, path, std::span<const uint8_t>(f.bytes.data(), f.bytes.size()), nullptr);
    return f;
  }
  // A new resource of the family with the record loaded into it.
  static CUILayer* LoadRecord(Fixture& f, int32_t record) {
    auto* resource = static_cast<CUILayer*>(CUILayer::Create());
    CUILayer::LoadFromArchive(*f.wad, f.Record(record), resource);
    return resource;
  }
  static size_t LiveFlexNodes() {
    size_t n = 0;
    for (const auto& context : GetUILayerWorld().nodes) n += context != nullptr ? 1 : 0;
    return n;
  }

  UILayerLogLines* log_lines_ = nullptr;
};

}  // namespace zt::testing_support
