// The overlay's views, sections and gadget base, the registry of views with its current view and section,
// and the per-frame state the overlay keeps. Private to debugger/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ztval.h"
#include "stdlib/stdlib.h"

namespace zt {

class DBGSection;

// A gadget of a section. Bound gadgets copy their values into an object and take pasted ones.
class DBGGadget {
 public:
  explicit DBGGadget(bool table_layout) : table_layout(table_layout) {}
  virtual ~DBGGadget() = default;
  virtual void Draw() = 0;
  virtual void CopyInto(ztval) {}
  virtual bool PasteFrom(std::string_view, ztval) { return false; }

  bool table_layout;
};

// One window of the overlay.
class DBGView {
 public:
  explicit DBGView(std::string name) : name(std::move(name)) {}
  virtual ~DBGView() = default;
  virtual void Draw() = 0;
  // In the pass in which visible became true (and may clear it again), and in which it became false.
  virtual void OnOpen() {}
  virtual void OnClose() {}

  bool first_frame = true;
  std::string name;
  bool visible = false;
  bool was_visible = false;
};

using SectionAction = void (*)(DBGSection& section);

// A collapsible header of a script view and its gadgets.
class DBGSection {
 public:
  DBGSection(std::string name, bool open_by_default, SectionAction copy, SectionAction paste)
      : name(std::move(name)), open_by_default(open_by_default), copy_action(copy), paste_action(paste) {}
  void Draw();

  std::string name;
  bool open_by_default;
  SectionAction copy_action;
  SectionAction paste_action;
  std::vector<std::unique_ptr<DBGGadget>> gadgets;
};

// A view a script made (dbg_view, or the "Default" view).
class DBGViewCustom final : public DBGView {
 public:
  explicit DBGViewCustom(std::string name) : DBGView(std::move(name)) {}
  void Draw() override;

  int32_t x = -1, y = -1, width = -1, height = -1;
  std::vector<std::unique_ptr<DBGSection>> sections;
};

// The section's "Copy" and "Paste": every bound value as a JSON object on the clipboard, and back.
void CopySectionToClipboard(DBGSection& section);
void PasteSectionFromClipboard(DBGSection& section);

// The clipboard the overlay uses; the input subsystem's by default, an in-memory one in tests.
struct OverlayClipboard {
  bool (*has_text)() = nullptr;
  std::string (*get_text)() = nullptr;
  void (*set_text)(const std::string& text) = nullptr;
};

// A font glyph request of dbg_add_font_glyphs, processed after the next rendered overlay frame.
struct FontGlyphRequest {
  std::vector<uint8_t> bytes;
  int32_t size = 8;
  int32_t range = -1;
};

// The overlay's lists and everything it keeps between frames.
struct OverlayRegistry {
  std::vector<std::unique_ptr<DBGViewCustom>> script_views;
  std::vector<std::unique_ptr<DBGView>> builtin_views;
  DBGViewCustom* current_view = nullptr;
  DBGSection* current_section = nullptr;
  DBGViewCustom* default_view = nullptr;
  // Placement of views asking for a random position; seed 0.
  RandomState placement_random;
  // Set while the pass walks the lists: deletions asked for meanwhile wait for its end.
  bool in_pass = false;
  std::vector<const void*> pending_view_deletes;
  std::vector<const void*> pending_section_deletes;
  std::vector<const void*> pending_control_deletes;
  // The one edit buffer of every text input.
  char edit_buffer[1024] = {};
  std::vector<FontGlyphRequest> glyph_requests;
  OverlayClipboard clipboard;
};

OverlayRegistry& GetOverlayRegistry();

// The overlay's Dear ImGui context and its font atlas texture; destroyed with the runtime.
struct OverlayContext {
  OverlayContext() = default;
  ~OverlayContext();
  OverlayContext(const OverlayContext&) = delete;
  OverlayContext& operator=(const OverlayContext&) = delete;

  void* imgui = nullptr;  // the ImGuiContext
  int32_t font_texture = -1;
  // Whether the last overlay frame was drawn onto the screen: glyph requests wait for that.
  bool rendered = false;
};

// ---- Registry operations (handles are compared by identity only)
DBGViewCustom* CreateView(std::string_view name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height);
DBGViewCustom* FindView(const void* handle);
void DeleteView(const void* handle);
DBGSection* CreateSection(std::string_view name, bool open);
DBGSection* FindSection(const void* handle, DBGViewCustom** owner = nullptr);
void DeleteSection(const void* handle);
// The current section, else a new "Default" one (without copy and paste) in the current or default view.
DBGSection& SectionForNewGadget();
bool SetCurrentView(const void* handle);
bool SetCurrentSection(const void* handle);
DBGGadget* FindControl(const void* handle, DBGSection** owner = nullptr);
bool DeleteControl(const void* handle);
// Applies the deletions asked for during a pass.
void ApplyPendingDeletes();

// The placement of a view asking for a random coordinate: a draw in 0..(window - size), 0 when the view
// is as large as the window or larger.
int32_t RandomPlacement(RandomState& random, int32_t window, int32_t size);

}  // namespace zt
