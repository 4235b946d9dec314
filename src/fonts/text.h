// Text on top of the fonts: the current font and alignment, splitting strings into lines, measuring,
// the frame layout of text elements, the draw_text family, the distance-field set-up and its effect
// settings, and fonts built from sprite frames.
//
// Text is UTF-8 at the edges and 32-bit code points inside: a layout decodes its text into the line list's
// own buffer, and every line is a zero-terminated run inside that buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ztval.h"
#include "fonts/fonts.h"

namespace zt {

class QXObjectBase;
class ShaderProgram;

// ---- Current font and alignment

// An index naming no font makes the built-in font (if not made yet) and stores -1.
void SetCurrentFont(int32_t index);
int32_t GetCurrentFont();
// The font every measuring and drawing routine uses: the current font, else the built-in one.
CFontZT* SelectDrawFont();
CFontZT* GetDrawFont();
// The built-in font, made on first need and made again if a script deleted it.
CFontZT* GetDefaultFont();
// 1 and 2 are kept, anything else stores 0.
void SetTextHAlign(int32_t value);
void SetTextVAlign(int32_t value);
int32_t GetTextHAlign();
int32_t GetTextVAlign();

// ---- Lines

struct TextLine {
  TextLine* next = nullptr;
  uint32_t* text = nullptr;  // zero-terminated, inside the list's code buffer
  float x = 0, y = 0;
  float extra_space = 0;  // added after every space of a justified line
  float width = 0;
  uint8_t paragraph_end = 0;
  int32_t word_count = 0;
};

class TextLineList {
 public:
  TextLineList() = default;
  TextLineList(const TextLineList&) = delete;
  TextLineList& operator=(const TextLineList&) = delete;
  ~TextLineList() { Clear(); }

  void Clear();
  TextLine* AddLine(uint32_t* text, float x, float y, float width, float extra_space, uint8_t paragraph_end,
                    int32_t word_count);
  TextLine* GetLine(int32_t i) const;
  const uint32_t* GetLineText(int32_t i) const;
  // A zero-filled code buffer of `size` entries, replacing the old one.
  uint32_t* ResetCodes(size_t size);
  // The codes from a line's start to the end of the buffer (zero-terminated inside it).
  std::span<const uint32_t> From(const uint32_t* at) const;

  TextLine* head = nullptr;
  TextLine* tail = nullptr;
  int32_t count = 0;
  std::unique_ptr<uint32_t[]> codes;
  size_t code_capacity = 0;

 private:
  std::vector<std::unique_ptr<TextLine>> owned_;
};

// 0, 9-13, 32, U+0085, U+1680, U+180E, U+2000-2006, U+2008-200D, U+2028, U+2029, U+205F, U+3000; the
// no-break spaces are not whitespace.
bool IsTextWhitespace(uint32_t c);
// Breaks at CR, LF and their pairs; with wrap_width ≥ 0 (and not 10,000,000) also at word breaks. A word
// wider than the width keeps a line of its own. A null text leaves the list untouched.
void SplitTextLines(const char* text, int32_t wrap_width, TextLineList& lines);
// Widest line of the text in the draw font.
int32_t StringWidth(const char* text, int32_t wrap_width, float spacing);
// Line height + separation × (lines − 1); a negative separation is the line height.
int64_t StringHeight(const char* text, int32_t separation, int32_t wrap_width);

// ---- Frame layout of text elements

inline constexpr int32_t kTextAlignJustify = 3;
inline constexpr int32_t kTextWrapSplitWords = 1;

// Lays the text out with the draw font (the caller selects it). alignment: low byte horizontal (0 left,
// 1 centre, 2 right, 3 justify), next byte vertical (0 top, 1 middle, 2 bottom).
void LayoutTextFrame(const char* text, TextLineList& lines, int32_t frame_width, int32_t frame_height,
                     int32_t alignment, bool wrap, int32_t wrap_mode, float char_spacing, float line_spacing,
                     float paragraph_spacing, float* out_width, float* out_height);
// The laid-out size of a text in a font, unwrapped; the current font is left as it was.
void MeasureTextWithFont(const char* text, int32_t font_index, float char_spacing, float line_spacing,
                         float paragraph_spacing, float* out_width, float* out_height);

// ---- Distance-field effects


// Reads a script struct into the settings; undefined members leave fields as they are.
void ParseFontEffectParams(FontEffectParams& params, QXObjectBase* object);
QXObjectBase* GetEffectParams(const FontEffectParams& params);

enum class SDFKind : int32_t { None = -1, Plain = 0, Effects = 1, Blur = 2 };
// One uniform as the set-up writes it.
struct SDFUniform {
  const char* name;
  int32_t count;
  float v[4];
};
// The uniforms of a kind for a spread and a texture height, in the order they are set.
std::vector<SDFUniform> SDFUniformValues(SDFKind kind, const FontEffectParams& p, int32_t spread, int32_t height);

// The program of the first shader resource whose display name or full name is `name`, or null.
ShaderProgram* FindShaderByName(std::string_view name);
// Finds the three distance-field shaders by name, through the installed lookup or else FindShaderByName; a
// kind neither finds takes the built-in program of that kind.
using ShaderLookup = ShaderProgram* (*)(std::string_view name);
void SetSDFShaderLookup(ShaderLookup lookup);
void LookupSDFShaders();
// Before glyphs of an SDF font are drawn: the shader and its uniforms, linear filtering. params null means
// the font's own settings.
void SetupSDFShaderForFont(CFontZT* font, bool shadow_pass, const FontEffectParams* params);
// Undoes the set-up: filters back, the default shader, no kind active.
void ResetSDFDrawState();
SDFKind ActiveSDFKind();
// FreeType fonts only; both clear the cache when the rendering changes.
void EnableSDF(CFontZT& font, bool on);
void SetSDFSpread(CFontZT& font, int32_t spread);

// ---- Drawing. Angles in degrees; colours 0xBBGGRR; negative separation is the line height, negative wrap
// width no wrapping.

void DrawText(float x, float y, const char* text, int32_t separation, int32_t wrap_width);
void DrawTextColour(float x, float y, const char* text, int32_t separation, int32_t wrap_width, uint32_t c1,
                    uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void DrawTextTransformed(float x, float y, const char* text, int32_t separation, int32_t wrap_width, float xscale,
                         float yscale, float angle);
void DrawTextTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrap_width,
                               float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha);
// One line, its top-left at (x, y).
void DrawGlyphRun(CFontZT& font, float x, float y, std::span<const uint32_t> codes, float xs, float ys, float angle,
                  uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
// A laid-out frame in the draw font, draw colour and alpha.
void DrawTextLines(float x, float y, const TextLineList* lines, float char_spacing, const FontEffectParams* effects,
                   bool baseline);
void DrawTextLineQuads(CFontZT& font, float x, float y, std::span<const uint32_t> codes, int32_t colour, float alpha,
                       float char_spacing, float extra_per_space, bool baseline);

// Puts the draw_text family behind the highscore table's text drawer.
void InstallTextDrawer();
// Glyph caches on textures of the texture table, so that the batch can draw them.
void InstallGfxFontTextures();

// ---- Sprite fonts

// What fonts read of a sprite to build a sprite font from its frames.
struct SpriteFontFrame {
  int32_t x_offset = 0, crop_width = 0;      // its texture page entry
  float bounds_left = 0, bounds_right = 0;  // vector sprites: the frame's bounds
};
struct SpriteFontSource {
  std::string name;
  int32_t index = -1;
  int32_t type = 0;  // 1 vector
  int32_t width = 0, height = 0;
  int32_t frame_count = 0;
  bool has_page_frames = false;
  int32_t x_origin = 0, y_origin = 0;
  std::vector<SpriteFontFrame> frames;
};
// The frames and sizes of the sprite at an index, none for a missing one.
std::optional<SpriteFontSource> DescribeSpriteForFont(int32_t sprite_index);

// A new font in the table; its valid flag says whether it could be built.
CFontZT* CreateSpriteFont(const SpriteFontSource& sprite, std::string_view characters, bool proportional,
                          int32_t separation);
// The characters first, first + 1, ... one per frame, as UTF-8.
std::string SpriteFontCharacters(int32_t first, int32_t frame_count);
// The builtin cores: the new font's index or -1; replacing gives whether it happened.
int32_t AddSpriteFont(int32_t sprite_index, std::string_view characters, bool proportional, int32_t separation);
bool ReplaceSpriteFont(int32_t font_index, int32_t sprite_index, std::string_view characters, bool proportional,
                       int32_t separation);

// ---- Texture groups

// Group name to its fonts, built after each archive load.
void BuildTextureGroupFontMap();
bool IsTextureGroupInFontMap(std::string_view name);
// Fonts by table index: a font deleted since the build gives -1 when turned into a reference.
const std::vector<int32_t>* TextureGroupFonts(std::string_view name);

// ---- Builtins

// font_texture_page_size and the font resource builtins.
extern const BuiltinFamily kFontBuiltinsFamily;
// The text alignment, wrap and origin enums, then the font and text-drawing builtins.
extern const BuiltinFamily kTextBuiltinsFamily;

}  // namespace zt
