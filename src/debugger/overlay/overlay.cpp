// The overlay's frame: context, hooks, menu bar, pass over the views, display size, glyph requests and
// the drawing of Dear ImGui's triangles through the render batch.
#include "debugger/overlay/overlay.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "debugger/debug_world.h"
#include "debugger/overlay/builtin_views.h"
#include "debugger/overlay/imgui_compat.h"
#include "debugger/overlay/input_glue.h"
#include "debugger/overlay/overlay_model.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "input/input.h"
#include "script/overlay_settings.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {

// The version the menu bar shows beside the runtime's name.
constexpr const char* kMenuVersion = "0.20.0";
// The primitive type OverlayRender hands to AllocVertsDefault: every three vertices form a
// triangle of their own, without indices.
constexpr int32_t kTriangles = 4;
// Vertices of one batch allocation: whole triangles.
constexpr uint32_t kMaxVerticesPerAllocation = 3 * 8192;

// Its imgui pointer stays null until EnsureOverlayContext has run, which is why the frame, the
// drawing and the glyph requests each test it before they touch Dear ImGui.
OverlayContext& Context() { return GetDebugWorld().overlay_context; }

// Uploads the atlas's pixels as a new runtime texture and drops the previous one.
void UploadFontAtlas() {
  OverlayContext& context = Context();
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // The pixels stay the atlas's own, so nothing is freed here. They take four bytes each: an atlas
  // of 512 x 64 gives 131072 bytes.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  // -1 means no texture yet, as on the first upload. Later uploads, after glyphs were merged, drop
  // the old texture before its id is overwritten.
  if (context.font_texture != -1) TextureTable_Erase(context.font_texture);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  context.font_texture = TextureFactory::CreateFromPixels(NewRuntimeTextureId(), width, height, pixels, bytes, 0,
                                                          kTextureFormatRGBA8);
  if (context.font_texture != -1) Texture_Upload(context.font_texture, false);
  // Dear ImGui copies this id into its draw commands and OverlayRender turns it back with
  // TextureIdFromImGui, so it must be set again after each upload, which makes a new id.
  io.Fonts->SetTexID(TextureIdToImGui(context.font_texture));
}

// Works as a radio group: the tick goes to the entry whose value equals the setting exactly. That
// holds because a click stores the very same constant; a setting of 1.5 made elsewhere would tick
// none of the scales.
void MenuItems(const char* const* labels, const float* values, size_t count, float* setting) {
  for (size_t i = 0; i < count; ++i) {
    if (ImGui::MenuItem(labels[i], nullptr, *setting == values[i], true)) *setting = values[i];
  }
}

void MenuBar(OverlayRegistry& r, DebugOverlaySettings& settings) {
  // EndMainMenuBar may be called only after a true result, hence the early return.
  if (!ImGui::BeginMainMenuBar()) return;
  if (ImGui::BeginMenu("Debug", !r.builtin_views.empty() || !r.script_views.empty())) {
    // Dear ImGui flips visible through the pointer. The bar is drawn before the views are walked,
    // so WalkViews sees the change in the same pass and calls OnOpen or OnClose.
    for (const auto& view : r.builtin_views) ImGui::MenuItem(view->name.c_str(), nullptr, &view->visible, true);
    ImGui::MenuItem("DebugViews", nullptr, &settings.show_script_views, true);
    ImGui::EndMenu();
  }
  // Greyed out while script views are switched off, since RunOverlayPass then skips their whole
  // list.
  if (ImGui::BeginMenu("Views", !r.script_views.empty() && settings.show_script_views)) {
    for (const auto& view : r.script_views) ImGui::MenuItem(view->name.c_str(), nullptr, &view->visible, true);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("System", true)) {
    if (ImGui::BeginMenu("Scale", true)) {
      static constexpr const char* kLabels[] = {"x0.5", "x1", "x2", "x3", "x4"};
      static constexpr float kValues[] = {0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
      MenuItems(kLabels, kValues, std::size(kValues), &settings.scale);
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Alpha", true)) {
      static constexpr const char* kLabels[] = {"0.5", "0.8", "1.0"};
      static constexpr float kValues[] = {0.5f, 0.8f, 1.0f};
      MenuItems(kLabels, kValues, std::size(kValues), &settings.alpha);
      ImGui::EndMenu();
    }
    ImGui::EndMenu();
  }
  // The title stands 400 pixels from the right edge, but never over the menus: in a narrow window it
  // follows the last menu and is cut at the edge.
  ImGui::SameLine();
  const float after_menus = ImGui::GetCursorPosX() + ImGui::GetStyle().ItemSpacing.x;
  // In a window 1280 wide the title starts at 880; at 500 wide, menus that end beyond 100 push it
  // to the right.
  ImGui::SameLine(std::max(ImGui::GetWindowWidth() - 400, after_menus));
  ImGui::Text("Tessalune ZTRT %s", kMenuVersion);
  ImGui::SameLine(0, -1);
  ImGui::Text("- v%d.%d.%d.%d %s", 0, 0, 0, 0, "<gamename>");
  ImGui::EndMainMenuBar();
}

// Opens, closes and draws each view of a list, the last first; by index, as a callback may add views.
template <class List>
void WalkViews(List& views) {
  // Walking down means that a view appended by a callback lands above the walk: with three views,
  // one added while n is 2 gets index 3 and first draws in the next pass.
  for (size_t n = views.size(); n > 0; --n) {
    if (n > views.size()) continue;
    // Refers to the view itself, not to its slot in the vector, so it survives a reallocation when
    // a callback adds views.
    DBGView& view = *views[n - 1];
    if (view.visible && !view.was_visible) {
      view.OnOpen();
      // Read again after the callback, because OnOpen may clear visible. A view that declined to
      // open is then recorded as hidden and gets no OnClose in the next pass.
      view.was_visible = view.visible;
    } else if (!view.visible && view.was_visible) {
      view.OnClose();
      view.was_visible = view.visible;
    } else {
      view.was_visible = view.visible;
    }
    if (view.visible) view.Draw();
    view.first_frame = false;
  }
}

}  // namespace

OverlayContext::~OverlayContext() {
  // Null when the overlay was never started, as EnsureOverlayContext alone creates the context.
  if (imgui != nullptr) ImGui::DestroyContext(static_cast<ImGuiContext*>(imgui));
}

void EnsureOverlayContext() {
  OverlayContext& context = Context();
  if (context.imgui != nullptr) return;
  context.imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Window placement is not saved between runs.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // A placeholder until SetOverlayDisplaySize sets the real size. Dear ImGui's own default is
  // negative, and NewFrame asserts against that.
  io.DisplaySize = ImVec2(1, 1);
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
  ApplyOverlayInput();
  UploadFontAtlas();
}

void StartDebugOverlay() {
  EnsureOverlayContext();
  OverlayRegistry& r = GetOverlayRegistry();
  // A clipboard installed beforehand is kept. The test looks at get_text alone, so a replacement
  // has to set at least that one.
  if (r.clipboard.get_text == nullptr) r.clipboard = {HasClipboardText, GetClipboardText, SetClipboardText};
  RegisterImGUIEventHandlers();
  AddDebugOverlayHooks(OverlayActive, OverlayFrame, OverlayRender);
}

bool OverlayActive() { return GetDebugOverlaySettings().visible != 0; }

void SetOverlayDisplaySize(int32_t width, int32_t height) {
  const float scale = GetDebugOverlaySettings().scale;
  // A scale of zero, below zero or NaN counts as 1, which keeps the divisions below defined.
  const float s = scale > 0 ? scale : 1.0f;
  ImGuiIO& io = ImGui::GetIO();
  // A surface of 1920 x 1080 at scale 2 is laid out as 960 x 540, and the framebuffer scale of 2
  // leads back to real pixels when OverlayRender sets its scissors. Neither side falls below 1.
  io.DisplaySize = ImVec2(std::max(1.0f, static_cast<float>(width) / s), std::max(1.0f, static_cast<float>(height) / s));
  io.DisplayFramebufferScale = ImVec2(s, s);
}

void RunOverlayPass() {
  OverlayRegistry& r = GetOverlayRegistry();
  DebugOverlaySettings& settings = GetDebugOverlaySettings();
  if (!settings.visible) return;
  ImGui::GetStyle().Alpha = std::clamp(settings.alpha, 0.0f, 1.0f);
  ApplyBuiltinViewRequests();
  // From here DeleteView, DeleteSection and DeleteControl only queue their object, because
  // WalkViews and the Draw methods below it still hold references into the lists.
  r.in_pass = true;
  MenuBar(r, settings);
  WalkViews(r.builtin_views);
  if (settings.show_script_views) WalkViews(r.script_views);
  r.in_pass = false;
  NoteBuiltinViewFlags();
  // Runs after both walks, when no reference into the lists is left on the stack.
  ApplyPendingDeletes();
  const ImGuiIO& io = ImGui::GetIO();
  // Dear ImGui works these flags out in NewFrame, so they describe the input as this frame began.
  settings.mouse_captured = io.WantCaptureMouse;
  settings.keyboard_captured = io.WantCaptureKeyboard;
}

void OverlayFrame() {
  OverlayContext& context = Context();
  if (context.imgui == nullptr) return;
  // The atlas must not change between NewFrame and Render, so requests are merged before the new
  // frame, and only once the last frame's draw data, which names the old texture, has been drawn.
  if (context.rendered) ProcessFontGlyphRequests();
  context.rendered = false;
  int32_t width = 0, height = 0;
  GetBackBufferSize(&width, &height);
  if (width <= 0 || height <= 0) {
    const platform::WindowSize size = GetWindowSizeAtStart();
    width = size.width;
    height = size.height;
  }
  SetOverlayDisplaySize(width, height);
  ApplyOverlayInput();
  ImGui::NewFrame();
  RunOverlayPass();
  // Runs even when the pass returned early because the overlay is hidden, so that each NewFrame
  // gets its Render.
  ImGui::Render();
}

int32_t ProcessFontGlyphRequests() {
  OverlayRegistry& r = GetOverlayRegistry();
  // Without a context the requests stay queued for a later call.
  if (r.glyph_requests.empty() || Context().imgui == nullptr) return 0;
  ImGuiIO& io = ImGui::GetIO();
  int32_t processed = 0;
  for (FontGlyphRequest& request : r.glyph_requests) {
    ImFontConfig config;
    // Merging adds the glyphs to the font added before, so existing text finds them without
    // switching fonts.
    config.MergeMode = true;
    config.FontDataOwnedByAtlas = false;
    io.Fonts->AddFontFromMemoryTTF(request.bytes.data(), static_cast<int>(request.bytes.size()),
                                   static_cast<float>(request.size), &config, GlyphRangesFor(*io.Fonts, request.range));
    io.Fonts->Build();
    ++processed;
  }
  r.glyph_requests.clear();
  UploadFontAtlas();
  return processed;
}

// Dear ImGui's indexed triangles become plain triangles of the render batch, in window pixels mapped to
// clip space, each command under its clip rectangle as the scissor.
void OverlayRender() {
  OverlayContext& context = Context();
  if (context.imgui == nullptr) return;
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr || !data->Valid || data->DisplaySize.x <= 0 || data->DisplaySize.y <= 0) return;
  // Lets the next OverlayFrame process glyph requests.
  context.rendered = true;
  // Vertices already queued belong to the caller's state and must be drawn before that state
  // changes.
  FlushBatch(false);
  PushGPUState();
  SetBlendEnable(true);
  SetBlendMode(0);
  SetZTestEnable(false);
  SetZWriteEnable(false);
  SetCullMode(0);
  SetAlphaTestEnable(false);
  const float depth = GetDrawDepth();
  SetDrawDepth(0.0f);
  const ImVec2 origin = data->DisplayPos;
  const ImVec2 size = data->DisplaySize;
  const ImVec2 scale = data->FramebufferScale;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const ImDrawVert* vertices = list->VtxBuffer.Data;
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // User callbacks are skipped, not called.
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
      // A clip rectangle from 10 to 110 at framebuffer scale 2 becomes 20 to 220 in pixels. The
      // left and top edges are held at 0; one that lies wholly off to the left ends up with x2 <=
      // x1 and is skipped.
      const float x1 = std::max(0.0f, (cmd.ClipRect.x - origin.x) * scale.x);
      const float y1 = std::max(0.0f, (cmd.ClipRect.y - origin.y) * scale.y);
      const float x2 = (cmd.ClipRect.z - origin.x) * scale.x;
      const float y2 = (cmd.ClipRect.w - origin.y) * scale.y;
      if (x2 <= x1 || y2 <= y1) continue;
      // The scissor is device state, so the previous command's triangles must go out before it
      // moves.
      FlushBatch(false);
      SetDeviceScissor(static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(std::ceil(x2 - x1)),
                       static_cast<int32_t>(std::ceil(y2 - y1)));
      const int32_t texture = TextureIdFromImGui(cmd.GetTexID());
      for (uint32_t done = 0; done < cmd.ElemCount;) {
        // Both ElemCount and the limit are multiples of three, so no triangle is split: 30000
        // indices go out as 24576 and then 5424.
        const uint32_t count = std::min(cmd.ElemCount - done, kMaxVerticesPerAllocation);
        auto* out = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kTriangles, texture, static_cast<int32_t>(count)));
        for (uint32_t k = 0; k < count; ++k) {
          const ImDrawVert& v = vertices[cmd.VtxOffset + indices[cmd.IdxOffset + done + k]];
          // On a display 1280 wide, x of 0, 640 and 1280 becomes -1, 0 and 1. The next line flips
          // y, which grows downwards in Dear ImGui and upwards in clip space.
          out[k].x = (v.pos.x - origin.x) / size.x * 2.0f - 1.0f;
          out[k].y = 1.0f - (v.pos.y - origin.y) / size.y * 2.0f;
          out[k].z = 0.0f;
          out[k].u = v.uv.x;
          out[k].v = v.uv.y;
          out[k].colour = v.col;
        }
        done += count;
      }
    }
  }
  // The last command's triangles still need the overlay's state and scissor, so they are flushed
  // before the pop.
  FlushBatch(false);
  SetDrawDepth(depth);
  PopGPUState();
}

}  // namespace zt
