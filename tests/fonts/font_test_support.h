// A fixture for the font tests: a script VM, the font resource class, the archive's readers, the CPU
// texture service (whose log the tests read) and the log lines of each test.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "core/log.h"
#include "fonts/font_world.h"
#include "fonts/fonts.h"
#include "script/binding.h"
#include "script/vm.h"
#include "timing/game_timer.h"
#include "shell/shell.h"

namespace zt::testing {

class LineSink : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.push_back(std::string(m.text, m.length)); }
  void Flush() override {}
  bool Has(std::string_view text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

struct GlyphSpec {
  uint16_t code;
  int16_t shift = 0;
  int16_t h = 0;
  std::vector<FontKerningPair> pairs = {};
};

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = (RegisterArchiveBuiltins(), true);
    (void)registered;
    static const std::shared_ptr<LineSink> sink = [] {
      auto made = std::make_shared<LineSink>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    sink_ = sink.get();
    sink_->lines.clear();
    InitScriptVM(0, false, 1);
    InitTiming();
    kFontResourceFamily.set_up();
    auto textures = std::make_unique<CpuFontTextures>();
    textures_ = textures.get();
    SetFontTextureService(std::move(textures));
  }
  void TearDown() override {
    RunCleanupCallbacks();
    ShutdownScriptVM(true);
  }

  // A font of glyphs it owns, in the order given.
  static CFontZT* MakeFont(std::initializer_list<GlyphSpec> specs) {
    CFontZT* font = NewFont();
    for (const GlyphSpec& wanted : specs) {
      FontGlyph* glyph = font->AllocateGlyph(static_cast<uint16_t>(wanted.pairs.size()));
      glyph->code = wanted.code;
      glyph->shift = wanted.shift;
      glyph->h = wanted.h;
      auto* pairs = const_cast<FontKerningPair*>(glyph->pairs());
      for (size_t i = 0; i < wanted.pairs.size(); ++i) pairs[i] = wanted.pairs[i];
      font->glyphs.push_back(glyph);
    }
    return font;
  }

  LineSink* sink_ = nullptr;
  CpuFontTextures* textures_ = nullptr;
};

}  // namespace zt::testing
