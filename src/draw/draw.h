// 2D drawing: the colour routines other subsystems share (particles, text, vector sprites), the three-float
// vector routines, the light setters the 3D renderer also calls, the text drawer the highscore table draws
// through, and the drawing family of builtins. The draw colour and alpha, the light values and their
// publication to the shaders belong to the render state (gfx/render_state.h, gfx/shader_program.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

class QXObjectBase;
struct TextureAssetList;
struct TextureGroupInfo;

struct BuiltinFamily;
struct ztval;

// Makes the subsystem's state (the highscore table, the text drawer) in the installed runtime.
void MakeDrawWorld();

// ---- Colour words: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31

// The channel limiting rule: limited to at most 255 by a signed comparison, then the low 8 bits (-1 gives
// 255, -10 gives 246).
inline uint8_t LimitChannel(int32_t value) { return static_cast<uint8_t>((value > 255 ? 255 : value) & 0xFF); }
// trunc(value) as an int32, saturating: NaN gives 0, values past the int32 range its bounds.
int32_t TruncToInt32(float value);
// Both at once: limit(trunc(value)).
inline uint8_t ChannelFromFloat(float value) { return LimitChannel(TruncToInt32(value)); }

struct RGBBytes {
  uint8_t r = 0, g = 0, b = 0;
};
struct HSVFloats {
  float h = 0, s = 0, v = 0;  // hue in degrees 0 <= h < 360, saturation and value 0..1
};

inline RGBBytes ColourBytes(uint32_t colour) {
  return {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16)};
}
inline uint32_t PackRGB(RGBBytes c) { return c.r | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b) << 16; }

uint32_t MakeColourRGB(int32_t r, int32_t g, int32_t b);
// Each byte limited, the hue byte scaled to degrees (255 is 360, the same red as 0); alpha 0.
uint32_t MakeColourHSV(int32_t h, int32_t s, int32_t v);
RGBBytes HSVToRGB(float hue, float saturation, float value);
// Ties go to red before green before blue.
HSVFloats RGBToHSV(RGBBytes rgb);
// Per channel, alpha included: min(255, (c1 × (w1 + 1) >> 8) + (c2 × (w2 + 1) >> 8)).
uint32_t MixColoursARGB(uint32_t c1, uint8_t w1, uint32_t c2, uint8_t w2);
// Channel × factor: limit(trunc(x × red / 255 × 255)) and so on; white leaves the factors as they are.
RGBBytes ModulateRGBFloat(RGBBytes colour, float x, float y, float z);
RGBBytes ModulateRGBBytes(RGBBytes colour, RGBBytes factor);
// As ModulateRGBFloat for red, green and blue; the alpha byte is limit(trunc(a × colour alpha / 255 × 255)).
uint32_t ModulateRGBAFloat(uint32_t colour, float x, float y, float z, float a);
// MixColoursRGB, MergeColour, MakeColourAlpha and EncodeQuadCornerIds live with the render state.

// ---- Three-float vectors (x, y, z); single precision, x and y summed before z

float Vec3Length(const float* v);
float Vec3Dot(const float* a, const float* b);
// A vector of length exactly 0 is left unchanged.
void NormaliseVec3(float* v);
void Vec3Cross(const float* a, const float* b, float* out);

// ---- Lights 0..7 over the render state's lighting values; a changed group raises the lighting bit

// Both raise "Light index must be in range 0..7 but %u was given!" above 7, before changing anything.
void DefineDirectionalLight(uint32_t index, const float* direction, uint32_t colour);
void DefinePointLight(uint32_t index, const float* position, float range, uint32_t colour);
// Each stores a differing value, raises the lighting bit, and marks the colours changed where the effective
// colours depend on it. EnableLight takes an index of 0..7 unchecked.
void DefineAmbientLight(uint32_t colour);
void EnableLight(uint32_t index, bool enable);
void SetLighting(bool enabled);

// ---- Text for the highscore table: the fonts subsystem installs its drawer at start-up

class TextDrawer {
 public:
  virtual ~TextDrawer() = default;
  // With the current font, draw colour and alignment; -1 separation is the height of "M", -1 wrap none.
  virtual void DrawText(float x, float y, std::string_view text, float separation, float wrap_width) = 0;
  virtual float StringWidth(std::string_view text, float separation, float wrap_width) = 0;
};
// Not owned; null (the start) draws no text.
void SetTextDrawer(TextDrawer* drawer);

// ---- Shapes. Every routine takes the texture the batch is keyed on (callers pass WhiteTextureId()),
// writes default-format vertices at the draw depth, and draws nothing while rendering is off. Forms with
// given colours take each colour's low 24 bits with the draw alpha on top.

inline constexpr int32_t kPrimitivePointList = 1;
inline constexpr int32_t kPrimitiveLineList = 2;
inline constexpr int32_t kPrimitiveLineStrip = 3;
inline constexpr int32_t kPrimitiveTriangleList = 4;
inline constexpr int32_t kPrimitiveTriangleStrip = 5;
inline constexpr int32_t kPrimitiveTriangleFan = 6;

void DrawPoint(int32_t texture, float x, float y);
void DrawPointColour(int32_t texture, float x, float y, uint32_t colour);
void DrawLine(int32_t texture, float x1, float y1, float x2, float y2);
void DrawLineColour(int32_t texture, float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
// A fan of four; ends that coincide draw nothing.
void DrawLineWidth(int32_t texture, float x1, float y1, float x2, float y2, float width);
void DrawLineWidthColour(int32_t texture, float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                         uint32_t colour2);
void DrawTriangle(int32_t texture, float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void DrawTriangleColour(int32_t texture, float x1, float y1, float x2, float y2, float x3, float y3,
                        uint32_t colour1, uint32_t colour2, uint32_t colour3, bool outline);
// Corners in any order; a whole right or bottom edge moves out by 0.01. Colours top-left, top-right,
// bottom-right, bottom-left; an outline adds the four corner points.
void DrawRectangle(int32_t texture, float x1, float y1, float x2, float y2, bool outline);
void DrawRectangleColour(int32_t texture, float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, uint32_t colour4, bool outline);
// Segments of circles, ellipses and rounded corners: below 5 gives 4, above 64 gives 64, else rounded
// down to a multiple of 4. 0 until the framework start sets 24.
void SetCirclePrecision(int32_t precision);
int32_t GetCirclePrecision();
// The ellipse in the box; colours are finished words, written unchanged.
void EmitEllipse(int32_t texture, float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void DrawCircle(int32_t texture, float x, float y, float r, bool outline);
void DrawCircleColour(int32_t texture, float x, float y, float r, uint32_t colour1, uint32_t colour2, bool outline);
void DrawEllipse(int32_t texture, float x1, float y1, float x2, float y2, bool outline);
void DrawEllipseColour(int32_t texture, float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                       bool outline);
// xrad and yrad are the width and height of a whole corner ellipse, limited to the box.
void EmitRoundRect(int32_t texture, float x1, float y1, float x2, float y2, float xrad, float yrad, uint32_t centre,
                   uint32_t edge, bool outline);
void DrawRoundRect(int32_t texture, float x1, float y1, float x2, float y2, float xrad, float yrad, bool outline);
void DrawRoundRectColour(int32_t texture, float x1, float y1, float x2, float y2, float xrad, float yrad,
                         uint32_t colour1, uint32_t colour2, bool outline);

// ---- Figures made of shapes

// A line and a head at (x2, y2) no longer than the line; coinciding ends draw nothing.
void DrawArrow(int32_t texture, float x1, float y1, float x2, float y2, float size);
// Two bevel triangles, white on the upper left when down, and the face inset by 2.
void DrawButton(int32_t texture, float x1, float y1, float x2, float y2, bool down);
// Direction 1 fills from the right, 2 from the top, 3 from the bottom, anything else from the left.
void DrawHealthbar(int32_t texture, float x1, float y1, float x2, float y2, float amount, uint32_t back_colour,
                   uint32_t colour1, uint32_t middle_colour, uint32_t colour2, int32_t direction, bool show_back,
                   bool show_border);

// ---- Primitives built vertex by vertex: at most 1,001 vertices wait until the end call

// texture is -1 (white), a texture id, or a pointer word to a page entry's 24 bytes; any other word
// raises "expected pointer".
void PrimitiveBeginTexture(int32_t kind, ztval texture);
// Origins and scales in texels of the texture; they are turned into texture units here.
void PrimitiveBegin(int32_t texture, int32_t kind, double u_origin, double v_origin, double u_scale, double v_scale);
void PrimitiveAddVertex(float x, float y);
void PrimitiveAddVertexColour(float x, float y, uint32_t colour, float alpha);
void PrimitiveAddVertexTexture(float x, float y, float xtex, float ytex);
void PrimitiveAddVertexTextureColour(float x, float y, float xtex, float ytex, uint32_t colour, float alpha);
// Hands the whole lines or triangles stored so far to the batch; the store is kept, so a second end draws
// the same primitive again.
void PrimitiveEnd();

// ---- Quad emitters: one textured rectangle each, six triangle-list vertices

// A texture-page entry as its 24 archive bytes hold it: the region on the page, the cropped image's place
// and size inside the uncropped frame, the uncropped size, and the page's texture id.
struct DrawPageEntry {
  int16_t x = 0, y = 0, width = 0, height = 0;
  int16_t x_offset = 0, y_offset = 0, crop_width = 0, crop_height = 0;
  int16_t untrimmed_width = 0, untrimmed_height = 0;
  int32_t texture_id = 0;
};
DrawPageEntry ReadDrawPageEntry(const uint8_t* at);

struct DrawTexture;

// Angles in radians (positive turns counter-clockwise on screen), origins in texture or frame pixels.
// Colour words c1..c4 go top-left, top-right, bottom-left, bottom-right, each with the alpha byte
// trunc(alpha × 255) (at most 255; below 0 its low 8 bits). False when the slot or entry is null or the
// texture cannot be acquired. A slot of size 0 is drawn as 8 x 8, an entry of crop 0 as crop 1.
bool DrawTextureExt(const DrawTexture* slot, float xorig, float yorig, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
bool DrawTPEExt(const DrawPageEntry* entry, float xorig, float yorig, float x, float y, float xscale, float yscale,
                float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool DrawTPEExt(const DrawPageEntry* entry, float xorig, float yorig, float x, float y, float xscale, float yscale,
                float angle, uint32_t colour, float alpha);
// A rectangle of texels anchored at its top-left corner and turned about it.
bool DrawTextureGeneral(int32_t texture, float left, float top, float width, float height, float x, float y,
                        float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha);
bool DrawTextureGeneral(int32_t texture, float left, float top, float width, float height, float x, float y,
                        float xscale, float yscale, float angle, uint32_t colour, float alpha);
// A rectangle of the uncropped frame, cut to the entry's crop: nothing outside the entry is sampled.
bool DrawTPEGeneral(const DrawPageEntry* entry, float left, float top, float width, float height, float x, float y,
                    float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    float alpha);
// The entry's region on four free corners: top-left, top-right, bottom-right, bottom-left.
bool DrawTPEPos(const DrawPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                float y4, uint32_t colour, float alpha);
// The whole texture repeated over the area from the rounded anchor. False when the texture cannot be
// acquired, a scaled step is below 1 pixel, or the grid passes kMaxTiledQuads (logged); a non-finite
// anchor draws nothing and answers true.
inline constexpr int64_t kMaxTiledQuads = 1048576;
bool DrawTextureTiled(int32_t texture, float xorig, float yorig, float x, float y, float xscale, float yscale,
                      bool tile_x, bool tile_y, float area_left, float area_top, float area_width, float area_height,
                      uint32_t colour, float alpha);

// ---- What drawing asks of later subsystems (sprites, rooms), filled at start-up; unset entries give the
// answers of a game without sprites or views.

class ShaderProgram;

// One table, filled by the subsystems that own each group of entries.
struct DrawServices {
  // Sprites: the sprite's script object, or the int32 -1 when the index names no sprite; a sprite argument's
  // index, raising "value was not an asset ref" for what names no sprite.
  ztval (*sprite_ref)(int32_t index) = nullptr;
  int32_t (*sprite_index)(ztval value) = nullptr;

  // Sprites, for the texture-group builtins: the resources whose frames live on a group's textures.
  // Builds the sprites the description names into the group (raising script errors); the indexes of the
  // sprites made go to `built`, also when an error ends the build.
  void (*add_group_sprites)(TextureGroupInfo& group, QXObjectBase* description, std::vector<int32_t>* built) =
      nullptr;
  // Takes the first resource of the list's kind with each listed name out of its table and destroys it.
  void (*delete_group_assets)(const TextureAssetList& list) = nullptr;
  // Fonts: the same for a list of fonts.
  void (*delete_group_fonts)(const TextureAssetList& list) = nullptr;
  // Deletes a sprite made at run time by index.
  void (*delete_sprite)(int32_t index) = nullptr;
  // Rebuilds the map from groups to their sprites.
  void (*texture_groups_changed)() = nullptr;
  // The texture of a sprite's frame 0; empty when the index names no sprite.
  std::optional<int32_t> (*sprite_texture)(int32_t index) = nullptr;

  // Rooms: a room position in window pixels through the current room's current view; the part of the window
  // the application surface is shown in (left, top, right, bottom).
  void (*room_to_window)(int32_t* x, int32_t* y) = nullptr;
  void (*display_rect)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = nullptr;

  // The archive's shader resources, by index in their table; unset entries give a game without shaders.
  bool (*shader_exists)(int32_t index) = nullptr;
  // The compiled program, or null for a shader without one (drawn with the default program).
  ShaderProgram* (*shader_program)(int32_t index) = nullptr;
  std::string (*shader_name)(int32_t index) = nullptr;
  // The index a script object stands for, or -1 when it stands for no shader.
  int32_t (*shader_index_of_object)(ztval object) = nullptr;
  // The shader's script handle, the same object every time.
  ztval (*shader_asset_value)(int32_t index) = nullptr;

  // Rebuilds the GUI matrix after a GUI setting changed; does nothing outside the GUI pass.
  void (*refresh_gui_transform)() = nullptr;
  // Input: the mouse-lock and cursor requests its pump applies once per frame, and the pointer's motion of
  // the frame's last event. Without them the requests are only kept here and the motion reads 0.
  bool& (*mouse_lock)() = nullptr;
  int32_t& (*window_cursor)() = nullptr;
  void (*mouse_delta)(int32_t* dx, int32_t* dy) = nullptr;
};
DrawServices& GetDrawServices();

// ---- Switches the room drawing and vector sprites read

// draw_enable_drawevent: while off the room's drawing pass returns at once.
bool IsDrawEventEnabled();
void SetDrawEventEnabled(bool enabled);
// draw_enable_swf_aa and draw_set_swf_aa_level: the fringes of vector sprites and their width.
bool IsSwfAntiAliasEnabled();
void SetSwfAntiAliasEnabled(bool enabled);
float GetSwfAntiAliasLevel();
void SetSwfAntiAliasLevel(float level);
// The sprite drawn as the mouse cursor at the end of the room's drawing pass; -1 for none.
int32_t GetCursorSprite();
void SetCursorSprite(int32_t sprite);

// ---- Builtins: the step registers the drawing rows up to the clears, the sprite-drawing rows, the
// shape, primitive and figure rows, the display rows, the window rows, the camera rows, then the
// screen-capture rows.

extern const BuiltinFamily kDrawFamily;
extern const BuiltinFamily kDrawShapesFamily;
extern const BuiltinFamily kDisplayFamily;
// The window rows, then (after input's pointer rows) the tail from window_device on.
extern const BuiltinFamily kWindowFamily;
extern const BuiltinFamily kWindowTailFamily;
extern const BuiltinFamily kDrawCaptureFamily;
// Vertex formats, then vertex buffers with their copies: after the shape rows.
extern const BuiltinFamily kVertexFormatFamily;
extern const BuiltinFamily kVertexBufferFamily;
// After the capture rows: the texture queries and the global scale, then the loading rows, and last the
// debug-message switch (the texture-group rows stand between them).
extern const BuiltinFamily kShaderFamily;
extern const BuiltinFamily kTextureFamily;
extern const BuiltinFamily kTextureLoadingFamily;
// texturegroup_get_textures, after the texture rows; the other group builtins, after the loading rows.
extern const BuiltinFamily kTextureGroupTexturesFamily;
extern const BuiltinFamily kTextureGroupFamily;
extern const BuiltinFamily kTextureDebugFamily;

// The shader shader_set chose, as its resource index; -1 after shader_reset and at the start.
int32_t GetCurrentShaderIndex();
// The shader's script handle, or the int32 -1 for an index that names no shader.
ztval GetShaderAssetValue(int32_t index);

// A texture argument: a page entry's pointer word gives its page, anything else is converted as an
// int32 id; -1 unless the texture is usable now (asking may start its load).
int32_t ValueToTextureId(ztval value);

// Surfaces draw through the 2D quad emitters.
void InstallSurfaceEmitters();

}  // namespace zt
