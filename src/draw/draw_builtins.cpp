// The drawing family: colours, the draw colour and alpha, lights, the highscore table, shapes, primitives
// and figures. Rows stand in the family's registration order; the sprite, vertex, shader, texture, window
// and display rows join them in their places.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "draw/draw_world.h"
#include "draw/texture_access.h"
#include "images/image_codecs.h"
#include "gfx/render_batch.h"
#include "gfx/gfx.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "files/files.h"
#include "sandbox/file_sandbox.h"
#include "window/runtime_framework.h"
#include "gfx/shader_program.h"
#include "script/binding.h"

namespace zt {

namespace {

// ---- Colours and the draw colour

void draw_set_colour(Colour col) { SetDrawColour(static_cast<uint32_t>(col.value)); }

// The draw colour and the draw alpha share one word, with alpha in the top byte. The mask drops
// that byte, so a script gets the 24 colour bits alone and never a negative number.
int32_t draw_get_colour() { return static_cast<int32_t>(GetDrawColourAlpha() & 0xFFFFFF); }

void draw_set_alpha(double alpha) { SetDrawAlpha(static_cast<float>(alpha)); }

double draw_get_alpha() { return GetDrawAlpha(); }

int32_t make_colour_rgb(int32_t r, int32_t g, int32_t b) { return static_cast<int32_t>(MakeColourRGB(r, g, b)); }

int32_t make_colour_hsv(int32_t h, int32_t s, int32_t v) { return static_cast<int32_t>(MakeColourHSV(h, s, v)); }

// The colours go on as whole words; only the amount is narrowed to single precision.
int32_t merge_colour(Colour col1, Colour col2, double amount) {
  return static_cast<int32_t>(
      MergeColour(static_cast<uint32_t>(col1.value), static_cast<uint32_t>(col2.value), static_cast<float>(amount)));
}

// Shift names the byte to take: 0 for red, 8 for green, 16 for blue, as the rows of kDrawBuiltins
// pair them. For 0xFF8040 that gives red 64, green 128 and blue 255.
template <int Shift>
int32_t ColourChannel(Colour col) {
  // The shift binds tighter than the mask, so the wanted byte is moved down first and the bytes
  // above it are cut off after. The unsigned cast keeps a negative colour from dragging its sign
  // bit down.
  return static_cast<int32_t>(static_cast<uint32_t>(col.value) >> Shift & 0xFF);
}

enum class HSVPart { Hue, Saturation, Value };

// One body serves the six hue, saturation and value rows; the part is chosen at compile time, so
// each instance holds a single conversion.
template <HSVPart Part>
int32_t ColourHSV(Colour col) {
  const HSVFloats hsv = RGBToHSV(ColourBytes(static_cast<uint32_t>(col.value)));
  // Hue comes in degrees and is brought to the 0 to 255 scale of the other two parts, then
  // truncated rather than rounded: 180 degrees is 0.5 of the circle, 127.5 on the scale, and gives
  // 127.
  if constexpr (Part == HSVPart::Hue) return TruncToInt32(hsv.h / 360.0f * 255.0f);
  if constexpr (Part == HSVPart::Saturation) return TruncToInt32(hsv.s * 255.0f);
  return TruncToInt32(hsv.v * 255.0f);
}

// ---- Lights

constexpr const char* kLightIndexOutOfRange = "Light index out of range - must be between 0 and 7 (inclusive)";

// Indexes are converted signed and tested unsigned, so negative ones are out of range.
uint32_t CheckedLightIndex(int32_t index, const char* message) {
  // The cast turns -1 into 4294967295, so one comparison covers both ends of the range. The
  // message goes through "%s" so that a percent sign in it would be printed and not read as a
  // format directive.
  if (static_cast<uint32_t>(index) > 7) RaiseErrorFormat("%s", message);
  return static_cast<uint32_t>(index);
}

// Each channel × 255, truncated and limited, red in the low byte and alpha in the top one.
uint32_t PackLightColour(const std::array<float, 4>& c) {
  // The shifted channels are widened to unsigned first, since a byte of 128 or more moved up by 24
  // would reach the sign bit of an int. The channels {1, 0.5, 0, 1} become 255, 127, 0 and 255,
  // which pack to 0xFF007FFF.
  return ChannelFromFloat(c[0] * 255.0f) | static_cast<uint32_t>(ChannelFromFloat(c[1] * 255.0f)) << 8 |
         static_cast<uint32_t>(ChannelFromFloat(c[2] * 255.0f)) << 16 |
         static_cast<uint32_t>(ChannelFromFloat(c[3] * 255.0f)) << 24;
}

void draw_light_define_ambient(Colour col) { DefineAmbientLight(static_cast<uint32_t>(col.value)); }

// The vector is handed on with the signs the script gave. The stored form is the negated one, so
// draw_light_get does not return the same numbers that were passed here.
void draw_light_define_direction(int32_t lightindex, double x, double y, double z, Colour col) {
  const uint32_t index = CheckedLightIndex(lightindex, kLightIndexOutOfRange);
  const float direction[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  DefineDirectionalLight(index, direction, static_cast<uint32_t>(col.value));
}

// Shares the eight light slots with draw_light_define_direction, and goes through the same index
// check before it touches one. The radius r is what draw_light_get later reports as the range.
void draw_light_define_point(int32_t lightindex, double x, double y, double z, double r, Colour col) {
  const uint32_t index = CheckedLightIndex(lightindex, kLightIndexOutOfRange);
  const float position[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  DefinePointLight(index, position, static_cast<float>(r), static_cast<uint32_t>(col.value));
}

void draw_light_enable(int32_t lightindex, bool enable) {
  EnableLight(CheckedLightIndex(lightindex, kLightIndexOutOfRange), enable);
}

// [enabled, type (0 directional, 1 point), x, y, z, range, colour as an unsigned number]; a directional
// light reports its stored (negated) direction, a point light its position.
ztval draw_light_get(int32_t lightindex) {
  // This check has its own message, which names the function; the define and enable calls share
  // the general one. It must come first, because the index goes straight into the lighting arrays
  // below.
  const uint32_t index = CheckedLightIndex(lightindex, "draw_light_get() - light index out of range");
  const LightingValues& lights = GetLightingValues();
  // The fourth component of a direction is a tag, not a coordinate: exactly 1 marks the slot as
  // directional, and any other value makes it read as a point light.
  const bool directional = lights.direction[index][3] == 1.0f;
  const std::array<float, 4>& place = directional ? lights.direction[index] : lights.pos_range[index];
  // The reals first, made by the array (a real may need a box); then the two words that never do.
  const double reals[7] = {0, 0, place[0], place[1], place[2], lights.pos_range[index][3],
                           static_cast<double>(PackLightColour(lights.colour[index]))};
  // Elements 0 and 1 are placeholders at this stage and are overwritten just below. The colour
  // goes in as a double, so an opaque one such as 0xFF0000FF reads as 4278190335 and not as a
  // negative number. The range element is filled from pos_range for a directional light as well.
  ZTLArray* result = NewZTLArrayFromDoubles(reals);
  result->SetElement(0, MakeBoolValue(lights.enable[index] != 0.0f));
  result->SetElement(1, MakeInt32Value(directional ? 0 : 1));
  return result->ToValue();
}

// The same packing as the colour element of draw_light_get, but returned as a signed number:
// opaque black, 0xFF000000, comes back as -16777216. A caller that compares the two must allow for
// that.
int32_t draw_light_get_ambient() { return static_cast<int32_t>(PackLightColour(GetLightingValues().ambient)); }

void draw_set_lighting(bool enabled) { SetLighting(enabled); }

// The switch is held as a float among the lighting values, so any value other than zero counts as
// on.
bool draw_get_lighting() { return GetLightingValues().enabled != 0.0f; }

// ---- The highscore table

constexpr const char* kNobody = "<nobody>";

// Places count from 0. Null means that the place is not filled, and the callers then put 0 or
// "<nobody>" in its stead. The pointer leads into the vector itself, so it must not be kept across
// highscore_add or highscore_clear, which move or destroy the entries.
const HighscoreEntry* HighscoreAt(int32_t place) {
  const std::vector<HighscoreEntry>& table = GetDrawWorld().highscores;
  return place >= 0 && static_cast<size_t>(place) < table.size() ? &table[static_cast<size_t>(place)] : nullptr;
}

void highscore_clear() { GetDrawWorld().highscores.clear(); }

// After every entry with a score at least as high, so that equal scores keep their order of arrival.
void highscore_add(std::string_view name, int32_t score) {
  std::vector<HighscoreEntry>& table = GetDrawWorld().highscores;
  // The table is kept sorted from highest to lowest, and the search stops at the first strictly
  // lower score. Adding 70 to 90, 70, 70, 50 finds the 50, so the newcomer lands behind both older
  // 70s. If no score is lower, the search gives the end and the entry is appended.
  const auto place =
      std::find_if(table.begin(), table.end(), [score](const HighscoreEntry& entry) { return entry.score < score; });
  table.insert(place, HighscoreEntry{std::string(name), score});
  // The insertion may leave the table one entry too long, and the cut takes the last one. On a
  // full table that is the newcomer itself when its score beats none of the others.
  if (table.size() > kHighscorePlaces) table.resize(kHighscorePlaces);
}

// An unfilled place gives 0, which a script cannot tell from a stored score of 0; highscore_name
// returns "<nobody>" for the same place.
int32_t highscore_value(int32_t player) {
  const HighscoreEntry* entry = HighscoreAt(player);
  return entry ? entry->score : 0;
}

QXString* highscore_name(int32_t player) {
  const HighscoreEntry* entry = HighscoreAt(player);
  return entry ? QXString::FromStringView(entry->name.data(), entry->name.size()) : QXString::FromCString(kNobody);
}

// Ten rows (y2 - y1) / 10 apart, names from x1 and scores ending at x2. The arithmetic is 64-bit: the
// coordinates are any int32s.
void draw_highscore(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  TextDrawer* drawer = GetDrawWorld().text_drawer;
  // Text drawing is supplied from outside through SetTextDrawer. Until that has happened the call
  // draws nothing.
  if (!drawer) return;
  // Widening y2 before the subtraction makes the whole difference 64-bit. The division drops the
  // remainder: from 10 to 215 the step is 20, the rows start at 10, 30 and so on up to 190, and
  // the odd 5 units stay below the last row. With y2 above y1 the step is negative and the rows
  // run upwards.
  const int64_t step = (int64_t{y2} - y1) / 10;
  // The loop goes over the places and not over the entries, so a short or empty table still shows
  // every row, the unfilled ones as "<nobody>" with a score of 0.
  for (int32_t place = 0; place < static_cast<int32_t>(kHighscorePlaces); ++place) {
    const HighscoreEntry* entry = HighscoreAt(place);
    const float y = static_cast<float>(y1 + place * step);
    drawer->DrawText(static_cast<float>(x1), y, entry ? std::string_view(entry->name) : kNobody, -1.0f, -1.0f);
    const std::string score = std::to_string(entry ? entry->score : 0);
    // The width is measured with the same trailing arguments that the draw call uses, so the two
    // agree on the size of the text. A score 24 wide with x2 at 300 starts at 276 and ends at 300.
    const float width = drawer->StringWidth(score, -1.0f, -1.0f);
    drawer->DrawText(static_cast<float>(x2) - width, y, score, -1.0f, -1.0f);
  }
}

// ---- Shapes, primitives and figures: reals arrive as doubles and are drawn in single precision

float F(double value) { return static_cast<float>(value); }
// Keeps all 32 bits of the colour, top byte included; nothing is masked off before the shape
// functions see it.
uint32_t C(Colour colour) { return static_cast<uint32_t>(colour.value); }

// Plain shapes pass the white texture, so that they can go the same way as textured drawing:
// multiplying by white leaves the vertex colour as it was. The shape calls below all do the same.
void draw_point(double x, double y) { DrawPoint(WhiteTextureId(), F(x), F(y)); }

void draw_point_colour(double x, double y, Colour col) { DrawPointColour(WhiteTextureId(), F(x), F(y), C(col)); }

void draw_line(double x1, double y1, double x2, double y2) { DrawLine(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2)); }

void draw_line_colour(double x1, double y1, double x2, double y2, Colour col1, Colour col2) {
  DrawLineColour(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), C(col1), C(col2));
}

void draw_line_width(double x1, double y1, double x2, double y2, double w) {
  DrawLineWidth(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), F(w));
}

void draw_line_width_colour(double x1, double y1, double x2, double y2, double w, Colour col1, Colour col2) {
  DrawLineWidthColour(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), F(w), C(col1), C(col2));
}

void draw_triangle(double x1, double y1, double x2, double y2, double x3, double y3, bool outline) {
  DrawTriangle(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), F(x3), F(y3), outline);
}

void draw_triangle_colour(double x1, double y1, double x2, double y2, double x3, double y3, Colour col1, Colour col2,
                          Colour col3, bool outline) {
  DrawTriangleColour(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), F(x3), F(y3), C(col1), C(col2), C(col3), outline);
}

// The four reals are the two corners, whatever their names say.
void draw_rectangle(double x, double y, double w, double h, bool outline) {
  // F(w) and F(h) are the second corner: the arguments 10, 10, 50, 30 give a rectangle from (10,
  // 10) to (50, 30), which spans 40 by 20. Callers that think in sizes have to add the origin
  // themselves.
  DrawRectangle(WhiteTextureId(), F(x), F(y), F(w), F(h), outline);
}

// The corner rule of draw_rectangle holds here too: w and h are a position and not a size.
void draw_rectangle_colour(double x, double y, double w, double h, Colour col1, Colour col2, Colour col3, Colour col4,
                           bool outline) {
  DrawRectangleColour(WhiteTextureId(), F(x), F(y), F(w), F(h), C(col1), C(col2), C(col3), C(col4), outline);
}

void draw_circle(double x, double y, double r, bool outline) { DrawCircle(WhiteTextureId(), F(x), F(y), F(r), outline); }

void draw_circle_colour(double x, double y, double r, Colour col1, Colour col2, bool outline) {
  DrawCircleColour(WhiteTextureId(), F(x), F(y), F(r), C(col1), C(col2), outline);
}

void draw_ellipse(double x1, double y1, double x2, double y2, bool outline) {
  DrawEllipse(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), outline);
}

void draw_ellipse_colour(double x1, double y1, double x2, double y2, Colour col1, Colour col2, bool outline) {
  DrawEllipseColour(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), C(col1), C(col2), outline);
}

// The corner radius on both axes for the two forms that take none. The _ext forms call the same
// drawing functions with the script's radii, so passing 10 and 10 there gives the same figure.
constexpr float kRoundRectCorner = 10.0f;

void draw_roundrect(double x1, double y1, double x2, double y2, bool outline) {
  DrawRoundRect(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), kRoundRectCorner, kRoundRectCorner, outline);
}

void draw_roundrect_colour(double x1, double y1, double x2, double y2, Colour col1, Colour col2, bool outline) {
  DrawRoundRectColour(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), kRoundRectCorner, kRoundRectCorner, C(col1),
                      C(col2), outline);
}

void draw_roundrect_ext(double x1, double y1, double x2, double y2, double xrad, double yrad, bool outline) {
  DrawRoundRect(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), F(xrad), F(yrad), outline);
}

void draw_roundrect_colour_ext(double x1, double y1, double x2, double y2, double xrad, double yrad, Colour col1,
                               Colour col2, bool outline) {
  DrawRoundRectColour(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), F(xrad), F(yrad), C(col1), C(col2), outline);
}

void draw_set_circle_precision(int32_t precision) { SetCirclePrecision(precision); }

int32_t draw_get_circle_precision() { return GetCirclePrecision(); }

// Passes -1 where the texture would go, so that both ways of starting a primitive share one entry
// point.
void draw_primitive_begin(int32_t kind) { PrimitiveBeginTexture(kind, MakeInt32Value(-1)); }

// The texture stays an unconverted script value here; working out what it refers to is left to
// PrimitiveBeginTexture.
void draw_primitive_begin_texture(int32_t kind, ztval texture) { PrimitiveBeginTexture(kind, texture); }

void draw_primitive_end() { PrimitiveEnd(); }

// Vertices belong to the primitive under way: a begin call comes first, then the vertices in the
// order they are to be joined, then draw_primitive_end.
void draw_vertex(double x, double y) { PrimitiveAddVertex(F(x), F(y)); }

void draw_vertex_colour(double x, double y, Colour col, double alpha) {
  PrimitiveAddVertexColour(F(x), F(y), C(col), F(alpha));
}

void draw_vertex_texture(double x, double y, double xtex, double ytex) {
  PrimitiveAddVertexTexture(F(x), F(y), F(xtex), F(ytex));
}

void draw_vertex_texture_colour(double x, double y, double xtex, double ytex, Colour col, double alpha) {
  PrimitiveAddVertexTextureColour(F(x), F(y), F(xtex), F(ytex), C(col), F(alpha));
}

void draw_button(double x1, double y1, double x2, double y2, bool down) {
  DrawButton(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), down);
}

void draw_arrow(double x1, double y1, double x2, double y2, double size) {
  DrawArrow(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), F(size));
}

void draw_healthbar(double x1, double y1, double x2, double y2, double amount, Colour backcol, Colour col1, Colour col2,
                    int32_t direction, bool showback, bool showborder) {
  // The bar is drawn from three colours although the script gives two: the one for the middle is
  // the even blend of col1 and col2. With red and green at the ends it holds about half of each.
  const uint32_t middle = MergeColour(C(col1), C(col2), 0.5f);
  DrawHealthbar(WhiteTextureId(), F(x1), F(y1), F(x2), F(y2), F(amount), C(backcol), C(col1), middle, C(col2),
                direction, showback, showborder);
}

// ---- Clears, pixel reads, flushes and switches

// The alpha byte of a clear: trunc(alpha × 255) limited by the channel rule, no clamp to 0..1 first.
uint32_t ClearAlpha(double alpha) { return static_cast<uint32_t>(ChannelFromFloat(static_cast<float>(alpha) * 255.0f)); }

// The flags are 1 for colour, 2 for depth and 4 for stencil, as draw_clear_ext puts them together,
// so 7 clears all three: depth to 1 and stencil to 0. Setting the top byte to 0xFF makes the clear
// opaque whatever that byte of the colour held.
void draw_clear(Colour col) { RequestClear(static_cast<uint32_t>(col.value) | 0xFF000000u, 1.0f, 0, 7); }

void draw_clear_alpha(Colour col, double alpha) {
  // The colour's own top byte is masked off first, or its bits would mix with the new alpha. An
  // alpha of 0.5 becomes 127, so colour 0x0000FF gives the word 0x7F0000FF.
  RequestClear((static_cast<uint32_t>(col.value) & 0xFFFFFF) | ClearAlpha(alpha) << 24, 1.0f, 0, 7);
}

// With the flags at 2 only depth is cleared; the zeros for colour and stencil just fill their
// parameters.
void draw_clear_depth(double depth) { RequestClear(0, static_cast<float>(depth), 0, 2); }

// Only the low eight bits survive the cast, so 256 clears to 0 and -1 to 255.
void draw_clear_stencil(int32_t stencil) { RequestClear(0, 0.0f, static_cast<uint8_t>(stencil), 4); }

// Which values are present goes by the number of arguments given; undefined counts as given.
void draw_clear_ext(std::optional<Colour> col, std::optional<double> alpha, std::optional<double> depth,
                    std::optional<int32_t> stencil) {
  // A colour needs an alpha because the two go into one word. The other parts do not depend on
  // each other.
  if (col && !alpha) RaiseError("draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
  // Each part that is present adds its own bit, and a part that is missing leaves its zero behind
  // with the bit unset. White with alpha 1 and depth 1 gives the word 0xFFFFFFFF and flags 3, so
  // the stencil is left alone. With no arguments the flags stay 0, and the request is still made.
  uint32_t word = 0, flags = 0;
  if (col && alpha) {
    word = (static_cast<uint32_t>(col->value) & 0xFFFFFF) | ClearAlpha(*alpha) << 24;
    flags |= 1;
  }
  if (depth) flags |= 2;
  if (stencil) flags |= 4;
  RequestClear(word, depth ? static_cast<float>(*depth) : 0.0f, stencil ? static_cast<uint8_t>(*stencil) : 0, flags);
}

// The back-buffer pixel under a room position (through the current view), as a colour word: red in the
// low byte, alpha on top only when asked. Outside the back buffer, and with rendering off, 0.
int32_t ReadBackBufferPixel(int32_t x, int32_t y, bool with_alpha) {
  // The hook rewrites both coordinates in place, and they are local copies, so the caller's values
  // do not change. Where no hook is set they are taken as back-buffer positions already.
  if (const DrawServices& services = GetDrawServices(); services.room_to_window != nullptr) {
    services.room_to_window(&x, &y);
  }
  uint8_t pixel[4] = {0, 0, 0, 0};
  int32_t width = 0, height = 0;
  GetBackBufferSize(&width, &height);
  // The bounds are tested after the mapping, since a valid room position may fall outside the back
  // buffer. The read comes last in the chain, so it runs only when rendering is on and the pixel
  // exists. If it fails, the bytes are zeroed again in case some had been written.
  if (!IsRenderingDisabled() && x >= 0 && y >= 0 && x < width && y < height &&
      !ReadBackBufferPixels(pixel, x, y, 1, 1)) {
    std::fill(std::begin(pixel), std::end(pixel), 0);
  }
  uint32_t word = pixel[0] | static_cast<uint32_t>(pixel[1]) << 8 | static_cast<uint32_t>(pixel[2]) << 16;
  // With an alpha of 128 or more the top bit is set and the result of draw_getpixel_ext is
  // negative. draw_getpixel leaves the byte out and so stays at 0xFFFFFF or below.
  if (with_alpha) word |= static_cast<uint32_t>(pixel[3]) << 24;
  return static_cast<int32_t>(word);
}

int32_t draw_getpixel(int32_t x, int32_t y) { return ReadBackBufferPixel(x, y, false); }
int32_t draw_getpixel_ext(int32_t x, int32_t y) { return ReadBackBufferPixel(x, y, true); }

void draw_flush() { FlushBatch(true); }
void draw_texture_flush() { FlushBatch(false); }

void draw_enable_drawevent(bool enabled) { SetDrawEventEnabled(enabled); }
void draw_enable_swf_aa(bool enabled) { SetSwfAntiAliasEnabled(enabled); }
void draw_set_swf_aa_level(double level) {
  // The limiting to 0..1 happens here and not in SetSwfAntiAliasLevel, which stores what it is
  // given; native callers have to keep the range themselves. A level of 1.5 becomes 1 and -0.2
  // becomes 0.
  const float value = static_cast<float>(level);
  SetSwfAntiAliasLevel(value > 1.0f ? 1.0f : value >= 0.0f ? value : 0.0f);  // NaN gives 0
}
double draw_get_swf_aa_level() { return GetSwfAntiAliasLevel(); }

int32_t display_aa(This) { return static_cast<int32_t>(GetSupportedAntiAliasLevels()); }

// A sprite argument's index, through the sprites subsystem; without it numbers are indices as the sprite
// rule takes them and anything else is refused.
struct CursorSpriteArg {
  // A type of its own, though it holds just an index: it lets ArgTo have a special conversion for
  // this argument without changing how every other int32_t is converted.
  int32_t index;
};

}  // namespace

// An explicit specialisation cannot be declared inside the unnamed namespace, which is why that
// namespace is closed above and opened again below. It must also stand before the cursor_sprite
// row, whose binding uses it.
template <>
struct ArgTo<CursorSpriteArg> {
  static CursorSpriteArg Convert(ztval v) {
    if (const DrawServices& services = GetDrawServices(); services.sprite_index != nullptr) {
      return {services.sprite_index(v)};
    }
    // The type test comes first, so ValueToReal is reached only for numbers. -1 is let through and
    // anything lower is refused.
    if (!IsNumberValue(v) || ValueToReal(v) < -1) RaiseError("value was not an asset ref");
    // The cast drops the fraction towards zero: 3.7 gives 3, and -0.5, which passes the test
    // above, gives 0.
    return {static_cast<int32_t>(ValueToReal(v))};
  }
};

namespace {

ztval cursor_sprite(This) {
  const int32_t index = GetDrawWorld().cursor_sprite;
  const DrawServices& services = GetDrawServices();
  // Without the hook no sprite reference can be made, so the script reads -1 whatever index is
  // stored.
  return services.sprite_ref != nullptr ? services.sprite_ref(index) : MakeInt32Value(-1);
}
// Writes the same field as SetCursorSprite, so script and native code see one cursor.
void cursor_sprite_set(This, CursorSpriteArg sprite) { GetDrawWorld().cursor_sprite = sprite.index; }

// ---- Screen capture: the back buffer's pixels to a PNG in the save area

void SaveBackBuffer(std::string_view name, int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t width = 0, height = 0;
  GetBackBufferSize(&width, &height);
  // Inside the back buffer, whatever size the window reports.
  if (x < 0) w += x, x = 0;
  // Cutting off the part above the top edge shortens the height by as much: y -10 with h 50
  // becomes y 0 with h 40. The height has to be corrected before y is zeroed, or the overhang
  // would be lost.
  if (y < 0) h += y, y = 0;
  // Cuts at the right edge: in a buffer 640 wide, x 600 with w 100 leaves 40. An x beyond the edge
  // makes the width negative, which the test below catches.
  w = static_cast<int32_t>(std::min<int64_t>(w, int64_t{width} - x));
  h = static_cast<int32_t>(std::min<int64_t>(h, int64_t{height} - y));
  // A rectangle wholly outside the buffer ends here, before a path is asked for, so no file is
  // written.
  if (w <= 0 || h <= 0) return;
  const std::string path = LoadSave::MakeSavePath(name);
  if (path.empty()) return;  // refused, and logged by the sandbox
  // With rendering off nothing is read: the PNG holds zeroed (transparent black) pixels.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  // A failed read also ends without writing, so an existing file of that name keeps its contents.
  // With rendering off the read is skipped and the file is still written.
  if (!IsRenderingDisabled() && !ReadBackBufferPixels(pixels.data(), x, y, w, h)) return;
  ReadersOfFileLoadWhole(path);
  SavePNGFile(path, pixels.data(), w, h);
}

void screen_save(std::string_view fname) {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  // The whole back buffer is the starting rectangle, and the hook may replace it in place. The
  // four values are edges, hence the subtractions below: 80, 0, 720, 480 saves 640 by 480 pixels
  // from (80, 0).
  GetBackBufferSize(&right, &bottom);
  if (const DrawServices& services = GetDrawServices(); services.display_rect != nullptr) {
    services.display_rect(&left, &top, &right, &bottom);
  }
  SaveBackBuffer(fname, left, top, right - left, bottom - top);
}

// The position is in back-buffer pixels. It does not go through the view as the position of
// draw_getpixel does, nor through the display rectangle that screen_save uses.
void screen_save_part(std::string_view fname, int32_t x, int32_t y, int32_t w, int32_t h) {
  SaveBackBuffer(fname, x, y, w, h);
}

// A row under another name with the same entry.
constexpr Builtin SameEntry(Builtin row, const char* name) {
  // The row arrives by value, so the one it was copied from keeps its name.
  row.name = name;
  return row;
}

// Held apart so that it can be listed twice. Bind takes the name as a template argument; copying
// the finished row instead gives both spellings one entry.
constexpr Builtin kDrawGetColour = Bind<draw_get_colour, "draw_get_color">();

// The first string of a row is the name scripts use, and those after it name the parameters in the
// order of the function's own. Where both spellings exist, two rows lead to one function.
// display_aa has nullptr for its setter, as it can only be read.
constexpr Builtin kDrawBuiltins[] = {
    BindAccessor<display_aa, nullptr, "display_aa">(),
    BindAccessor<cursor_sprite, cursor_sprite_set, "cursor_sprite">(),
    Bind<draw_flush, "draw_flush">(),
    Bind<draw_set_colour, "draw_set_color", "col">(),
    Bind<draw_set_colour, "draw_set_colour", "col">(),
    kDrawGetColour,
    SameEntry(kDrawGetColour, "draw_get_colour"),
    Bind<draw_set_alpha, "draw_set_alpha", "alpha">(),
    Bind<draw_get_alpha, "draw_get_alpha">(),
    Bind<make_colour_rgb, "make_color_rgb", "r", "g", "b">(),
    Bind<make_colour_rgb, "make_colour_rgb", "r", "g", "b">(),
    Bind<make_colour_hsv, "make_color_hsv", "h", "s", "v">(),
    Bind<make_colour_hsv, "make_colour_hsv", "h", "s", "v">(),
    Bind<merge_colour, "merge_colour", "col1", "col2", "amount">(),
    Bind<merge_colour, "merge_color", "col1", "col2", "amount">(),
    Bind<ColourChannel<16>, "colour_get_blue", "col">(),
    Bind<ColourChannel<16>, "color_get_blue", "col">(),
    Bind<ColourChannel<8>, "colour_get_green", "col">(),
    Bind<ColourChannel<8>, "color_get_green", "col">(),
    Bind<ColourChannel<0>, "colour_get_red", "col">(),
    Bind<ColourChannel<0>, "color_get_red", "col">(),
    Bind<ColourHSV<HSVPart::Hue>, "colour_get_hue", "col">(),
    Bind<ColourHSV<HSVPart::Hue>, "color_get_hue", "col">(),
    Bind<ColourHSV<HSVPart::Saturation>, "colour_get_saturation", "col">(),
    Bind<ColourHSV<HSVPart::Saturation>, "color_get_saturation", "col">(),
    Bind<ColourHSV<HSVPart::Value>, "colour_get_value", "col">(),
    Bind<ColourHSV<HSVPart::Value>, "color_get_value", "col">(),
    Bind<draw_enable_drawevent, "draw_enable_drawevent", "enabled">(),
    Bind<draw_enable_swf_aa, "draw_enable_swf_aa", "enabled">(),
    Bind<draw_get_lighting, "draw_get_lighting">(),
    Bind<draw_get_swf_aa_level, "draw_get_swf_aa_level">(),
    Bind<draw_getpixel_ext, "draw_getpixel_ext", "x", "y">(),
    Bind<draw_getpixel, "draw_getpixel", "x", "y">(),
    Bind<highscore_clear, "highscore_clear">(),
    Bind<highscore_add, "highscore_add", "name", "score">(),
    Bind<highscore_value, "highscore_value", "player">(),
    Bind<highscore_name, "highscore_name", "player">(),
    Bind<draw_highscore, "draw_highscore", "x1", "y1", "x2", "y2">(),
    Bind<draw_light_define_ambient, "draw_light_define_ambient", "col">(),
    Bind<draw_light_define_direction, "draw_light_define_direction", "lightindex", "x", "y", "z", "col">(),
    Bind<draw_light_define_point, "draw_light_define_point", "lightindex", "x", "y", "z", "r", "col">(),
    Bind<draw_light_enable, "draw_light_enable", "lightindex", "enable">(),
    Bind<draw_light_get, "draw_light_get", "lightindex">(),
    Bind<draw_light_get_ambient, "draw_light_get_ambient">(),
    Bind<draw_set_lighting, "draw_set_lighting", "enabled">(),
    Bind<draw_set_swf_aa_level, "draw_set_swf_aa_level", "aalevel">(),
    Bind<draw_texture_flush, "draw_texture_flush">(),
    Bind<draw_clear_alpha, "draw_clear_alpha", "col", "alpha">(),
    Bind<draw_clear_depth, "draw_clear_depth", "depth">(),
    Bind<draw_clear_ext, "draw_clear_ext", "col", "alpha", "depth", "stencil">(),
    Bind<draw_clear_stencil, "draw_clear_stencil", "stencil">(),
    Bind<draw_clear, "draw_clear", "col">(),
};
// A row lost or added by accident stops the build here. The sum has to be changed together with
// the table.
static_assert(std::size(kDrawBuiltins) == 37 + 15);

// After the sprite-drawing rows.
constexpr Builtin kDrawShapesBuiltins[] = {
    Bind<draw_circle_colour, "draw_circle_colour", "x", "y", "r", "col1", "col2", "outline">(),
    Bind<draw_circle_colour, "draw_circle_color", "x", "y", "r", "col1", "col2", "outline">(),
    Bind<draw_circle, "draw_circle", "x", "y", "r", "outline">(),
    Bind<draw_ellipse_colour, "draw_ellipse_colour", "x1", "y1", "x2", "y2", "col1", "col2", "outline">(),
    Bind<draw_ellipse_colour, "draw_ellipse_color", "x1", "y1", "x2", "y2", "col1", "col2", "outline">(),
    Bind<draw_ellipse, "draw_ellipse", "x1", "y1", "x2", "y2", "outline">(),
    Bind<draw_line_colour, "draw_line_colour", "x1", "y1", "x2", "y2", "col1", "col2">(),
    Bind<draw_line_colour, "draw_line_color", "x1", "y1", "x2", "y2", "col1", "col2">(),
    Bind<draw_line, "draw_line", "x1", "y1", "x2", "y2">(),
    Bind<draw_line_width_colour, "draw_line_width_colour", "x1", "y1", "x2", "y2", "w", "col1", "col2">(),
    Bind<draw_line_width_colour, "draw_line_width_color", "x1", "y1", "x2", "y2", "w", "col1", "col2">(),
    Bind<draw_line_width, "draw_line_width", "x1", "y1", "x2", "y2", "w">(),
    Bind<draw_point_colour, "draw_point_colour", "x", "y", "col">(),
    Bind<draw_point_colour, "draw_point_color", "x", "y", "col">(),
    Bind<draw_point, "draw_point", "x", "y">(),
    Bind<draw_rectangle_colour, "draw_rectangle_colour", "x", "y", "w", "h", "col1", "col2", "col3", "col4",
         "outline">(),
    Bind<draw_rectangle_colour, "draw_rectangle_color", "x", "y", "w", "h", "col1", "col2", "col3", "col4",
         "outline">(),
    Bind<draw_rectangle, "draw_rectangle", "x", "y", "w", "h", "outline">(),
    Bind<draw_roundrect_colour_ext, "draw_roundrect_colour_ext", "x1", "y1", "x2", "y2", "xrad", "yrad", "col1",
         "col2", "outline">(),
    Bind<draw_roundrect_colour_ext, "draw_roundrect_color_ext", "x1", "y1", "x2", "y2", "xrad", "yrad", "col1",
         "col2", "outline">(),
    Bind<draw_roundrect_ext, "draw_roundrect_ext", "x1", "y1", "x2", "y2", "xrad", "yrad", "outline">(),
    Bind<draw_roundrect_colour, "draw_roundrect_colour", "x1", "y1", "x2", "y2", "col1", "col2", "outline">(),
    Bind<draw_roundrect_colour, "draw_roundrect_color", "x1", "y1", "x2", "y2", "col1", "col2", "outline">(),
    Bind<draw_roundrect, "draw_roundrect", "x1", "y1", "x2", "y2", "outline">(),
    Bind<draw_triangle_colour, "draw_triangle_colour", "x1", "y1", "x2", "y2", "x3", "y3", "col1", "col2", "col3",
         "outline">(),
    Bind<draw_triangle_colour, "draw_triangle_color", "x1", "y1", "x2", "y2", "x3", "y3", "col1", "col2", "col3",
         "outline">(),
    Bind<draw_triangle, "draw_triangle", "x1", "y1", "x2", "y2", "x3", "y3", "outline">(),
    Bind<draw_primitive_begin_texture, "draw_primitive_begin_texture", "kind", "texture">(),
    Bind<draw_primitive_begin, "draw_primitive_begin", "kind">(),
    Bind<draw_primitive_end, "draw_primitive_end">(),
    Bind<draw_button, "draw_button", "x1", "y1", "x2", "y2", "down">(),
    Bind<draw_arrow, "draw_arrow", "x1", "y1", "x2", "y2", "size">(),
    Bind<draw_healthbar, "draw_healthbar", "x1", "y1", "x2", "y2", "amount", "backcol", "col1", "col2", "direction",
         "showback", "showborder">(),
    Bind<draw_get_circle_precision, "draw_get_circle_precision">(),
    Bind<draw_set_circle_precision, "draw_set_circle_precision", "precision">(),
    Bind<draw_vertex, "draw_vertex", "x", "y">(),
    Bind<draw_vertex_colour, "draw_vertex_colour", "x", "y", "col", "alpha">(),
    Bind<draw_vertex_colour, "draw_vertex_color", "x", "y", "col", "alpha">(),
    Bind<draw_vertex_texture, "draw_vertex_texture", "x", "y", "xtex", "ytex">(),
    Bind<draw_vertex_texture_colour, "draw_vertex_texture_colour", "x", "y", "xtex", "ytex", "col", "alpha">(),
    Bind<draw_vertex_texture_colour, "draw_vertex_texture_color", "x", "y", "xtex", "ytex", "col", "alpha">(),
};
// The same guard for this table, with both spellings counted as rows of their own.
static_assert(std::size(kDrawShapesBuiltins) == 41);

// After the camera rows.
constexpr Builtin kDrawCaptureBuiltins[] = {
    Bind<screen_save, "screen_save", "fname">(),
    Bind<screen_save_part, "screen_save_part", "fname", "x", "y", "w", "h">(),
};

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern, so the
// word is needed for other files to register these families. There are three of them so that rows
// from elsewhere can go in between without disturbing the order.
extern const BuiltinFamily kDrawFamily = {"Draw", FunctionLanguage::Script, nullptr, kDrawBuiltins};
extern const BuiltinFamily kDrawShapesFamily = {"DrawShapes", FunctionLanguage::Script, nullptr, kDrawShapesBuiltins};
extern const BuiltinFamily kDrawCaptureFamily = {"DrawCapture", FunctionLanguage::Script, nullptr,
                                                 kDrawCaptureBuiltins};

}  // namespace zt
