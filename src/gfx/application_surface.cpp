// The surface drawing cores, the application surface with the rules room drawing applies once a frame, and
// the GUI transform between GUI coordinates and the window.
#include <cmath>
#include <cstdint>

#include "core/script_errors.h"
#include "gfx/gfx.h"
#include "gfx/gfx_world.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/surfaces.h"

namespace zt {
namespace {

SurfaceState& State() { return GetSurfaceState(); }
const SurfaceEmitters& Emitters() { return GetSurfaceState().emitters; }

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The product is taken in double and narrowed once at the end, so 180 gives the float nearest to
// pi.
float Radians(float degrees) { return static_cast<float>(degrees * kDegreesToRadians); }

// Gives edges, not a size: left, top, right, bottom. Code that needs the width takes [2] - [0].
// Without a hook the rectangle is the whole back buffer, so for a 1280 by 720 window it is {0, 0,
// 1280, 720}.
std::array<int32_t, 4> LetterboxRect() {
  const SurfaceHooks& hooks = State().hooks;
  if (hooks.letterbox_rect != nullptr) return hooks.letterbox_rect();
  int32_t width = 0, height = 0;
  GetBackBufferSize(&width, &height);
  return {0, 0, width, height};
}

}  // namespace

// ---- Drawing cores

void Surface_Draw(int32_t id, float x, float y) {
  const Surface* surface = Surface_Get(id);
  if (surface == nullptr || Emitters().draw_texture_ext == nullptr) return;
  Emitters().draw_texture_ext(surface->colour_texture, 0, 0, x, y, 1, 1, 0, kWhite, 1);
}

// The angle comes in degrees and goes to the emitter in radians. Like the plain draw, it does
// nothing when the surface does not exist or no emitter is installed.
void Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha) {
  const Surface* surface = Surface_Get(id);
  if (surface == nullptr || Emitters().draw_texture_ext == nullptr) return;
  Emitters().draw_texture_ext(surface->colour_texture, 0, 0, x, y, xscale, yscale, Radians(angle), colour, alpha);
}

// Reaches a wanted size through the scale: a surface 320 wide asked to cover 640 is drawn with an
// x scale of 2.
void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  const Surface* surface = Surface_Get(id);
  if (surface == nullptr || Emitters().draw_texture_ext == nullptr) return;
  // Written as a negated comparison so that a NaN size is refused along with zero and negative
  // ones. The surface's own size is tested because it is the divisor below.
  if (!(width > 0) || !(height > 0) || surface->width <= 0 || surface->height <= 0) return;
  Emitters().draw_texture_ext(surface->colour_texture, 0, 0, x, y, width / static_cast<float>(surface->width),
                              height / static_cast<float>(surface->height), 0, colour, alpha);
}

// Unlike the other drawing cores, this one raises a script error for a missing surface instead of
// returning quietly. With no emitter installed it draws nothing and still reports true.
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha) {
  const Surface* surface = Surface_Get(id);
  if (surface == nullptr) RaiseError("Trying to use non-existing surface.");
  if (Emitters().draw_texture_general != nullptr) {
    Emitters().draw_texture_general(surface->colour_texture, left, top, width, height, x, y, xscale, yscale, 0, colour,
                                    colour, colour, colour, alpha);
  }
  return true;
}

// The only core that passes four separate corner colours on; Surface_DrawPart uses the same
// emitter with one colour repeated four times and no rotation.
void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
  const Surface* surface = Surface_Get(id);
  if (surface == nullptr || Emitters().draw_texture_general == nullptr) return;
  Emitters().draw_texture_general(surface->colour_texture, left, top, width, height, x, y, xscale, yscale,
                                  Radians(angle), c1, c2, c3, c4, alpha);
}

void Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tile_horizontal,
                       bool tile_vertical, float region_left, float region_top, float region_width,
                       float region_height, uint32_t colour, float alpha) {
  const Surface* surface = Surface_Get(id);
  if (surface == nullptr || Emitters().draw_texture_tiled == nullptr) return;
  Emitters().draw_texture_tiled(surface->colour_texture, 0, 0, x, y, xscale, yscale, tile_horizontal, tile_vertical,
                                region_left, region_top, region_width, region_height, colour, alpha);
}

// ---- The application surface

int32_t GetApplicationSurface() { return State().application_id; }

// The size is put aside whenever the surface was on before the call, because Upkeep overwrites the
// working size with the back buffer's while the surface is off. Turning it off twice keeps the
// first saved size, as the second call finds it already off.
void ApplicationSurface_Enable(bool on) {
  SurfaceState& s = State();
  if (s.application_enabled) {
    s.application_saved_width = s.application_width;
    s.application_saved_height = s.application_height;
  }
  s.application_enabled = on;
}

bool ApplicationSurface_IsEnabled() { return State().application_enabled; }
void ApplicationSurface_DrawEnable(bool on) { State().application_draw_enabled = on; }
bool ApplicationSurface_IsDrawEnabled() { return State().application_draw_enabled; }

// Replaces the size that Upkeep takes up when it is called with was_active false. While the
// surface stays active the working size is not affected.
void ApplicationSurface_SetSavedSize(int32_t width, int32_t height) {
  SurfaceState& s = State();
  s.application_saved_width = width;
  s.application_saved_height = height;
}

// Only records the wish; Upkeep carries it out. Two requests before the next Upkeep leave just the
// second one's size.
void ApplicationSurface_RequestResize(int32_t width, int32_t height) {
  SurfaceState& s = State();
  s.application_resize_pending = true;
  s.application_requested_width = width;
  s.application_requested_height = height;
}

bool ApplicationSurface_IsBeingCreated() { return State().application_being_created; }

// Brings the surface in line with the settings, then pushes it as the render target. The result
// says whether that push happened, which is what the matching pop has to know. The steps depend on
// their order: size first, then creation from that size, then a pending resize, then the push.
bool ApplicationSurface_Upkeep(bool was_active) {
  SurfaceState& s = State();
  if (!s.application_enabled) {
    // While off, the working size follows the window. A resize request is left pending on this
    // path and takes effect once the surface is on again.
    GetBackBufferSize(&s.application_width, &s.application_height);
    if (Surface_Exists(s.application_id)) {
      Surface_Free(s.application_id, true);
      // The id is reset with the free, so the next enabled pass creates a new surface instead of
      // looking up a dead id.
      s.application_id = kNoApplicationSurface;
    }
    return false;
  }
  // Coming back from inactive, the working size still holds the window's. With a saved 640 by 360
  // and a 1280 by 720 window, this restores 640 by 360 before the surface is created.
  if (!was_active) {
    s.application_width = s.application_saved_width;
    s.application_height = s.application_saved_height;
  }
  // The existence test also covers a surface that was freed elsewhere while its id stayed here: it
  // is made again at the working size.
  if (s.application_id < 0 || !Surface_Exists(s.application_id)) {
    // The flag is up only during the creation call, so code running inside it can tell this
    // surface from others through ApplicationSurface_IsBeingCreated.
    s.application_being_created = true;
    s.application_id = Surface_Create(s.application_width, s.application_height, -1, kTextureFormatRGBA8);
    s.application_being_created = false;
  }
  // Placed after creation so that there is a surface to resize, even when the request came before
  // the first one was made.
  if (s.application_resize_pending) {
    s.application_resize_pending = false;
    Surface_Resize(s.application_id, s.application_requested_width, s.application_requested_height);
    s.application_width = s.application_requested_width;
    s.application_height = s.application_requested_height;
  }
  // A surface that could not be made is not pushed, so the frame's pop has nothing to undo.
  if (!Surface_Exists(s.application_id)) return false;
  Surface_SetTarget(s.application_id, -1);
  return true;
}

// Undoes the push made by Upkeep. The depth test keeps the pop from running on an empty stack when
// something else has already unwound it.
void ApplicationSurface_EndViews(bool was_active) {
  if (was_active && Surface_StackDepth() > 0) Surface_PopTarget();
}

namespace {

// The application surface shown at its own size over the whole window, in opaque white corners: where its
// quad writes the surface's texels as they are, the device copies them instead of shading every pixel.
bool CopyApplicationSurfaceToWindow(int32_t id, const std::array<int32_t, 4>& rect) {
  const Surface* surface = Surface_Get(id);
  // With corner ids on, a quad carries them in its vertex colours, which a plain copy of texels
  // would lose, so the quad has to be drawn.
  if (surface == nullptr || Emitters().draw_texture_ext == nullptr || GetCornerIdMode()) return false;
  // Only a one-to-one mapping can be copied. A 1280 by 720 surface passes for {0, 40, 1280, 760},
  // since just the size counts here, and fails for {0, 0, 1920, 1080}, which needs scaling.
  if (surface->width <= 0 || surface->height <= 0 || rect[2] - rect[0] != surface->width ||
      rect[3] - rect[1] != surface->height) {
    return false;
  }
  return CopyInPlaceOfQuad(surface->colour_texture,
                           {static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                            static_cast<float>(rect[3]), GetDrawDepth()});
}

}  // namespace

// Draws only when drawing is enabled and the surface was active. The cheap copy is tried first,
// and the stretched quad is the way out when it is refused.
void ApplicationSurface_DrawToWindow(bool was_active) {
  const SurfaceState& s = State();
  if (!s.application_draw_enabled || !was_active) return;
  const std::array<int32_t, 4> rect = LetterboxRect();
  // Must come before the copy attempt, which reads the depth back through GetDrawDepth; the quad
  // is drawn at it as well.
  SetDrawDepth(0);
  if (CopyApplicationSurfaceToWindow(s.application_id, rect)) return;
  Surface_DrawStretched(s.application_id, static_cast<float>(rect[0]), static_cast<float>(rect[1]),
                        static_cast<float>(rect[2] - rect[0]), static_cast<float>(rect[3] - rect[1]), 0xFFFFFF, 1);
}

std::array<int32_t, 4> Application_GetPosition() { return LetterboxRect(); }

// ---- The GUI transform

GuiSettings& GUITransform_Settings() { return State().gui; }

// Builds two mappings that are not each other's inverse. The forward one takes GUI units to a
// space whose origin is the window's centre; the backward one takes window pixels, counted from
// the top left, to GUI units. With a 1280 window and a 640 wide GUI, sx is 2 and ox is -640: GUI
// 320 goes to 0, and window pixel 640 goes back to 320.
void GUITransform_Build(Matrix44* m, Matrix44* inverse, float* scale_x, float* scale_y, float* offset_x,
                        float* offset_y) {
  const SurfaceState& s = State();
  int32_t back_width = 0, back_height = 0;
  GetBackBufferSize(&back_width, &back_height);
  // The size a GUI without one of its own gets: the application surface's when it exists,
  // otherwise the window's.
  int32_t default_width = back_width, default_height = back_height;
  if (s.application_id >= 0 && Surface_Exists(s.application_id)) {
    default_width = s.application_width;
    default_height = s.application_height;
  }
  const GuiSettings& gui = s.gui;
  // A negative width or height means not set, and each is decided on its own, so a GUI may fix one
  // and inherit the other.
  const float gui_width = static_cast<float>(gui.width >= 0 ? gui.width : default_width);
  const float gui_height = static_cast<float>(gui.height >= 0 ? gui.height : default_height);
  const std::array<int32_t, 4> rect = LetterboxRect();
  float sx, sy, ox, oy;
  if (gui.maximise) {
    // This power of two is exact in a float, so comparing with == is reliable.
    constexpr float kUnset = 2147483648.0f;
    // Whole pixels: a back buffer 1281 wide gives 640.
    const float half_w = std::floor(static_cast<float>(back_width) * 0.5f);
    const float half_h = std::floor(static_cast<float>(back_height) * 0.5f);
    ox = gui.maximise_offset_x == kUnset ? -half_w : gui.maximise_offset_x - half_w;
    oy = gui.maximise_offset_y == kUnset ? -half_h : gui.maximise_offset_y - half_h;
    sx = gui.maximise_scale_x;
    sy = gui.maximise_scale_y;
  } else {
    // Only the rectangle's size is used; the offsets below centre it on the window. For {160, 0,
    // 1120, 720} in a 1280 window with a 480 wide GUI, sx is 2 and ox is -480, so window x 160
    // maps back to GUI 0.
    const float w = static_cast<float>(rect[2] - rect[0]);
    const float h = static_cast<float>(rect[3] - rect[1]);
    sx = w / gui_width;
    sy = h / gui_height;
    ox = -0.5f * w;
    oy = -0.5f * h;
  }
  // A new Matrix44 is the identity, so only the scales and the translation are written.
  Matrix44 forward, backward;
  forward.m[0] = sx;
  forward.m[5] = sy;
  forward.m[12] = ox;
  forward.m[13] = oy;
  forward.m[14] = 16000;
  backward.m[0] = 1 / sx;
  backward.m[5] = 1 / sy;
  // Adding half the back buffer moves the centred offset to one counted from the window's left
  // edge; the division then expresses it in GUI units.
  backward.m[12] = -(ox + static_cast<float>(back_width) * 0.5f) / sx;
  backward.m[13] = -(oy + static_cast<float>(back_height) * 0.5f) / sy;
  backward.m[14] = -1;
  // Each result is optional, and a null pointer skips it. The values go out last, once everything
  // is worked out.
  if (m != nullptr) *m = forward;
  if (inverse != nullptr) *inverse = backward;
  if (scale_x != nullptr) *scale_x = sx;
  if (scale_y != nullptr) *scale_y = sy;
  if (offset_x != nullptr) *offset_x = ox;
  if (offset_y != nullptr) *offset_y = oy;
}

// Rebuilds the transform on each call, so a changed window, surface or GUI setting counts at once.
// The point is a row vector with z taken as 0, which is why the matrix's third row is left out.
std::array<float, 2> WindowToGUI(float x, float y) {
  Matrix44 inverse;
  GUITransform_Build(nullptr, &inverse, nullptr, nullptr, nullptr, nullptr);
  const MatrixFloats& i = inverse.m;
  return {x * i[0] + y * i[4] + i[12], x * i[1] + y * i[5] + i[13]};
}

}  // namespace zt
