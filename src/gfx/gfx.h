// Graphics: what other subsystems may use of it stands in the public headers beside this one. The rest of
// gfx/ (the GIF writer and its quantiser) is private to it. CPU images and their codecs are images/.
//
//   texture_table.h  textures by id: the texture table, texture groups and the texture factory
//   texture_load_manager.h  loads of dynamic groups' pages on the job worker, placeholder and fallback
//   render_state.h   the render state: state record, samplers, targets, transforms, draw colours, stacks,
//                    and the device's side behind them
//   render_targets.h render targets the 3D renderer's cameras own
//   shader_program.h shader programs, their uniforms and queued uniform writes, the default program
//   parameter_tables.h named float, int and texture parameters resolved against a program, and their upload
//   vertex_buffers.h vertex formats, script vertex buffers and their handles, GPU vertex buffers
//   surfaces.h       surfaces, the surface target stack, the application surface, the GUI transform
#pragma once

#include <cstdint>

namespace zt {

struct BuiltinFamily;

// Makes the subsystem's state (the texture and GIF writer tables) in the installed runtime; the program
// makes every world at start-up, anything else gets it on first use.
void MakeGfxWorld();

// ---- The framework's device and frame, called by the program's frame driver in the frame's order

// The device on the back end and power the framework start chose; the window's surface at the start's
// window and game sizes (nothing without a window).
void CreateFrameworkDevice();
void CreateFrameworkSurface();
// The frame: its end (frame callbacks, texture loads, present, resize; answers whether the debug overlay
// draws this frame), the next one's start (overlay frame, acquire, back buffer, clear), the draw data (the
// back buffer to the screen, submission, captures) and the frame's last tick (the device tick, then the
// frame tick hooks).
bool Render_EndFrame();
void Render_BeginNextFrame(bool overlay_shown);
void Render_RenderDrawData(bool overlay_shown);
void Render_EndOfFrameTick();
void ShutdownRenderer();

// A room change leaves the back buffer off the screen for one frame: the frame that changed rooms shows
// the previous image instead of a half-drawn one.
void SkipNextBackBufferPresent();

// One more at the end of every frame; cameras stamp their cached view setups with it.
int32_t GetFrameCounter();
// The back buffer's size in pixels: the window's once the device has one.
void GetBackBufferSize(int32_t* width, int32_t* height);
// Draws and submits what is pending, waits for the GPU and copies a rectangle of the back buffer as RGBA
// rows; the rectangle must lie inside it. False when nothing could be read.
bool ReadBackBufferPixels(uint8_t* rgba, int32_t x, int32_t y, int32_t width, int32_t height);

// The gpu_ builtins: blend, depth, stencil, fog, colour mask and alpha test, the sixteen sampler slots, the
// state stacks, the state as a ds_map, the draw depth, the scissor and the sprite-culling switch.
extern const BuiltinFamily kGPUStateFamily;
// display_reset: the multisample level is kept only when it is a single supported level, else 0, and the
// device takes it at the end of the frame; vsync picks the present mode (logged when the surface lacks it).
// Nothing happens to a device without a window surface.
void SetAntialiasLevel(int32_t level);
int32_t GetAntialiasLevel();
void SetVSync(bool on);

// gif_open, gif_add_surface, gif_save and gif_save_buffer, over the surfaces and the buffer table.
extern const BuiltinFamily kGifFamily;
// matrix_get and matrix_set on the render state's view (0), projection (1) and world (2) matrices, placed
// before the matrix family.
extern const BuiltinFamily kRenderMatrixFamily;
// sphere_is_visible against the view frustum, placed before the shape tests.
extern const BuiltinFamily kViewFrustumFamily;
// buffer_create_from_vertex_buffer(_ext) and buffer_copy_from_vertex_buffer: byte buffers made from or filled
// with a vertex buffer's vertices, placed between the buffer family's two parts.
extern const BuiltinFamily kBufferVertexCopyFamily;

// The scissor rectangle of the current pass, clamped to its target; the batch must be flushed first.
void SetDeviceScissor(int32_t x, int32_t y, int32_t width, int32_t height);

// The debug overlay's part in each frame (registered once): `active` is asked at the end of the frame;
// when it answers true, `frame` runs after the platform events (also without a device), and `render` draws
// onto the swap-chain target, bound, after the application surface and before the submit.
void AddDebugOverlayHooks(bool (*active)(), void (*frame)(), void (*render)());

}  // namespace zt
