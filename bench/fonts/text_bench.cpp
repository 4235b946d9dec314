// Text through the fonts subsystem: wrapping 1,000 paragraphs of 400 characters at 300 pixels in DejaVu Sans
// 16 (string_height_ext's work), one frame of 80,000 glyphs drawn with draw_text on the device library's Null
// back end, and adding DejaVu Sans 16 as a FreeType font.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/runtime.h"
#include "fonts/fonts.h"
#include "fonts/text.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "script/vm.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"

namespace zt {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

// Words of 2 to 9 letters, from the paragraph's and the word's number; love/main.lua makes the same text.
std::string Paragraphs(int paragraphs, int length) {
  std::string text;
  for (int p = 0; p < paragraphs; ++p) {
    std::string paragraph;
    for (int i = 0; static_cast<int>(paragraph.size()) < length; ++i) {
      const int letters = (i * 7 + p) % 8 + 2;
      for (int k = 0; k < letters; ++k) paragraph += static_cast<char>('a' + (i * 13 + k) % 26);
      paragraph += ' ';
    }
    paragraph.resize(static_cast<size_t>(length));
    if (p > 0) text += '\n';
    text += paragraph;
  }
  return text;
}

struct Fonts {
  explicit Fonts(int32_t backend) {
    if (backend >= 0) {
      setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
      GetRenderDevice().headless = true;
      CreateRenderDevice(backend, 0);
      CreateRenderSurface(nullptr, {}, kWidth, kHeight, kWidth, kHeight);
    }
    InitScriptVM(0, false, 1);
    RegisterFileSource(kBundleSource, ResolveBundlePath, ZT_DEJAVU_DIR);
    InstallGfxFontTextures();
    font = AddFreeTypeFont("DejaVuSans.ttf", 16, false, false, 32, 127);
    SetCurrentFont(font->index());
  }
  ~Fonts() { ShutdownScriptVM(true); }
  RuntimeScope scope;
  CFontZT* font = nullptr;
};

void BM_WrapParagraphs(benchmark::State& state) {
  Fonts fonts(-1);
  const std::string text = Paragraphs(1000, 400);
  int64_t height = 0;
  for (auto _ : state) {
    height = StringHeight(text.c_str(), -1, 300);
    benchmark::DoNotOptimize(height);
  }
  state.counters["lines"] = static_cast<double>(height / fonts.font->GetLineHeight());
}
BENCHMARK(BM_WrapParagraphs)->Unit(benchmark::kMillisecond);

// 400 lines of 200 characters, every glyph in the cache before the first frame.
void BM_DrawText80kNull(benchmark::State& state) {
  Fonts fonts(1);
  std::string line;
  for (int i = 0; i < 200; ++i) line += static_cast<char>('!' + (i * 7) % 94);
  for (char c : line) fonts.font->GetGlyph(static_cast<uint8_t>(c), true);
  const auto frame = [&] {
    Render_EndFrame();
    Render_BeginNextFrame(false);
    const Matrix44 identity;
    SetMatrix(kMatrixWorld, &identity);
    SetOrthoView(0, 0, kWidth, kHeight, 0);
    SetViewport(0, 0, kWidth, kHeight);
    for (int row = 0; row < 400; ++row) DrawText(0, static_cast<float>(row % 40) * 15, line.c_str(), -1, -1);
    FlushBatch(true);
    Render_DeviceTick();
  };
  frame();
  for (auto _ : state) frame();
  state.counters["glyphs"] = 80000;
}
BENCHMARK(BM_DrawText80kNull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// font_add's core on DejaVu Sans at 16: the face opened from memory, every code of its map given metrics,
// kerning pairs among 32..127, and a cache texture made and uploaded on the Null back end. The font is deleted
// again each time, outside the timing. The argument is font_texture_page_size: at 1024 (the default) the
// cache texture is 1024 x 1024, at 128 it is 128 x 128, which shows what the texture costs.
void BM_AddFreeTypeFontNull(benchmark::State& state) {
  Fonts fonts(1);
  SetFontTexturePageSize(static_cast<int32_t>(state.range(0)));
  size_t glyphs = 0;
  for (auto _ : state) {
    CFontZT* font = AddFreeTypeFont("DejaVuSans.ttf", 16, false, false, 32, 127);
    state.PauseTiming();
    glyphs = font->GetGlyphList().size();
    if (!font->valid) state.SkipWithError("DejaVuSans.ttf did not load");
    DeleteFont(font->index());
    state.ResumeTiming();
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_AddFreeTypeFontNull)->Arg(1024)->Arg(128)->Unit(benchmark::kMillisecond);

// The floor under it: FreeType alone opening the same file from memory and loading every glyph of the map
// with default flags, as the glyph list needs, in the same run.
void BM_FreeTypeWalk(benchmark::State& state) {
  std::ifstream in(std::string(ZT_DEJAVU_DIR) + "/DejaVuSans.ttf", std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  size_t glyphs = 0;
  for (auto _ : state) {
    FT_Face face = nullptr;
    FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &face);
    FT_Set_Char_Size(face, 0, 16 * 64, 96, 96);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    glyphs = 0;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
      FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
      ++glyphs;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_FreeTypeWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
