// The fonts' state in the runtime: FreeType, the font_add settings, the texture service and the font
// prototype.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"
#include "fonts/fonts.h"
#include "fonts/text.h"
#include "gfx/shader_program.h"

namespace zt {

// Texture pixels held on the CPU, with a log of what was asked of them: the runtime's service until a
// graphics device installs its own, and the one the tests read.
class CpuFontTextures : public FontTextureService {
 public:
  struct Texture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // kept after an upload, so that the tests can read what was written
    bool cpu_freed = false;
    int32_t uploads = 0;
  };
  struct Write {
    int32_t id, x, y, width, height;
  };

  int32_t CreateBlank(int32_t width, int32_t height) override;
  uint8_t* Pixels(int32_t id) override;
  int32_t RowPitch(int32_t id) override;
  void Upload(int32_t id, bool free_cpu_copy) override;
  void WriteRegion(int32_t id, const uint8_t* rgba, int32_t x, int32_t y, int32_t width, int32_t height) override;
  void FlushBatch() override { ++flushes; }
  int32_t RenderFrame() override { return frame; }

  Texture* Find(int32_t id);

  std::vector<Texture> textures;  // by id - kFirstId
  std::vector<Write> writes;
  int32_t flushes = 0;
  int32_t frame = 0;
  // Run-time texture ids start above the archive's page ids.
  static constexpr int32_t kFirstId = 65535;
};

struct FontWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Fonts;
  FontWorld();
  ~FontWorld() override;

  FT_Library library = nullptr;
  int32_t current_spread = 8;
  bool add_antialias = true;
  int32_t texture_page_size = 1024;
  std::unique_ptr<FontTextureService> textures = std::make_unique<CpuFontTextures>();
  QXObjectBase* prototype = nullptr;
  // What the highscore table draws its text with, handed to drawing at start-up.
  std::unique_ptr<TextDrawer> text_drawer;

  // Text state.
  int32_t current_font = -1;
  CFontZT* draw_font = nullptr;
  int32_t draw_font_index = -1;
  CFontZT* default_font = nullptr;
  int32_t default_font_index = -1;
  int32_t halign = 0, valign = 0;

  // Distance-field shaders by kind and their uniform handles, the kind set up for the draw in progress,
  // and the filters of the sampler the set-up switched to linear.
  ShaderLookup find_shader = nullptr;
  ShaderProgram* sdf_programs[3] = {nullptr, nullptr, nullptr};
  // The built-in programs standing in for kinds the game has no shader of, made on first need.
  std::unique_ptr<ShaderProgram> builtin_sdf_programs[3];
  std::map<std::string, int32_t> sdf_handles[3];
  SDFKind sdf_kind = SDFKind::None;
  int32_t saved_sampler = -1;
  int32_t saved_mag_filter = 1, saved_min_filter = 1;
  bool warned_no_base_sampler = false;

  std::map<std::string, std::vector<int32_t>, std::less<>> texture_group_fonts;
};

inline FontWorld& GetFontWorld() { return GetWorld<FontWorld>(); }

}  // namespace zt
