// The registry of views, sections and gadgets; drawing views and sections; a section's copy and paste.
#include "debugger/overlay/overlay_model.h"

#include <algorithm>

#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/accessors.h"
#include "core/boxes.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "debugger/debug_world.h"
#include "debugger/overlay/imgui_compat.h"
#include "gfx/gfx.h"
#include "script/vm.h"
#include "stdlib/json.h"

namespace zt {
namespace {

// Compares addresses without following them. It keeps an object that is deleted twice in one pass
// from being queued twice.
template <class T>
bool Contains(const std::vector<const void*>& list, const T* item) {
  return std::find(list.begin(), list.end(), static_cast<const void*>(item)) != list.end();
}

// Makes the "Default" view on first need and reuses it until DeleteView clears default_view. It
// starts hidden, with coordinates of -1 that ask for a random position.
DBGViewCustom& DefaultViewAsCurrent() {
  OverlayRegistry& r = GetOverlayRegistry();
  if (r.current_view == nullptr) {
    if (r.default_view == nullptr) {
      r.script_views.push_back(std::make_unique<DBGViewCustom>("Default"));
      r.default_view = r.script_views.back().get();
    }
    r.current_view = r.default_view;
  }
  return *r.current_view;
}

// The text goes in as an argument, not as the format, so braces in it are printed as they are.
void LogError(std::string_view text) { log::GetDefaultLogger()->Log(log::Level::Error, "{}", text); }

}  // namespace

OverlayRegistry& GetOverlayRegistry() { return GetDebugWorld().overlay; }

int32_t RandomPlacement(RandomState& random, int32_t window, int32_t size) {
  // The 64-bit difference cannot overflow, whatever the two sizes are. A window of 1280 and a view
  // of 300 leave room for 980; a negative size counts as 0.
  const int64_t room = int64_t{window} - int64_t{std::max(size, 0)};
  // Returning before the draw leaves the random state as it was, so a view without room does not
  // shift the positions of later ones.
  if (room <= 0) return 0;
  return static_cast<int32_t>(random.NextRangeReal(0, static_cast<uint32_t>(room)));
}

// ---- Registry

DBGViewCustom* CreateView(std::string_view name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height) {
  OverlayRegistry& r = GetOverlayRegistry();
  r.script_views.push_back(std::make_unique<DBGViewCustom>(std::string(name)));
  // The view is a heap object behind a unique_ptr, so this pointer, also used as the handle, stays
  // valid while the vector grows.
  DBGViewCustom* view = r.script_views.back().get();
  view->visible = visible;
  view->x = x;
  view->y = y;
  view->width = width;
  view->height = height;
  r.current_view = view;
  // The current section must belong to the current view, and a new view has none yet. Kept as it
  // was, it would draw the next gadget into the former view.
  r.current_section = nullptr;
  return view;
}

// The handle is compared and never followed, so a null or stale pointer may be passed in.
DBGViewCustom* FindView(const void* handle) {
  for (const auto& view : GetOverlayRegistry().script_views) {
    if (view.get() == handle) return view.get();
  }
  return nullptr;
}

void DeleteView(const void* handle) {
  OverlayRegistry& r = GetOverlayRegistry();
  DBGViewCustom* view = FindView(handle);
  if (view == nullptr) {
    LogError("debug view does not exist\n");
    return;
  }
  // The current section lies inside the current view, so both pointers go together before the view
  // is freed.
  if (r.current_view == view) {
    r.current_view = nullptr;
    r.current_section = nullptr;
  }
  if (r.default_view == view) r.default_view = nullptr;
  if (r.in_pass) {
    // The view stays in the list, and can still be found and drawn, until ApplyPendingDeletes
    // removes it at the end of the pass.
    if (!Contains(r.pending_view_deletes, view)) r.pending_view_deletes.push_back(view);
    return;
  }
  std::erase_if(r.script_views, [view](const auto& v) { return v.get() == view; });
}

DBGSection* CreateSection(std::string_view name, bool open) {
  OverlayRegistry& r = GetOverlayRegistry();
  DBGViewCustom& view = DefaultViewAsCurrent();
  // Sections made here carry the Copy and Paste actions, unlike the "Default" one of
  // SectionForNewGadget.
  view.sections.push_back(
      std::make_unique<DBGSection>(std::string(name), open, CopySectionToClipboard, PasteSectionFromClipboard));
  r.current_section = view.sections.back().get();
  return r.current_section;
}

// Writes owner only when the section is found; on a null result the caller's variable keeps its
// value.
DBGSection* FindSection(const void* handle, DBGViewCustom** owner) {
  for (const auto& view : GetOverlayRegistry().script_views) {
    for (const auto& section : view->sections) {
      if (section.get() != handle) continue;
      if (owner != nullptr) *owner = view.get();
      return section.get();
    }
  }
  return nullptr;
}

void DeleteSection(const void* handle) {
  OverlayRegistry& r = GetOverlayRegistry();
  DBGViewCustom* view = nullptr;
  DBGSection* section = FindSection(handle, &view);
  if (section == nullptr) {
    LogError("debug section does not exist\n");
    return;
  }
  // The current view is left alone, so the next gadget goes into a new "Default" section of that
  // view.
  if (r.current_section == section) r.current_section = nullptr;
  if (r.in_pass) {
    if (!Contains(r.pending_section_deletes, section)) r.pending_section_deletes.push_back(section);
    return;
  }
  std::erase_if(view->sections, [section](const auto& s) { return s.get() == section; });
}

DBGSection& SectionForNewGadget() {
  OverlayRegistry& r = GetOverlayRegistry();
  if (r.current_section != nullptr) return *r.current_section;
  DBGViewCustom& view = DefaultViewAsCurrent();
  view.sections.push_back(std::make_unique<DBGSection>("Default", true, nullptr, nullptr));
  r.current_section = view.sections.back().get();
  return *r.current_section;
}

bool SetCurrentView(const void* handle) {
  OverlayRegistry& r = GetOverlayRegistry();
  DBGViewCustom* view = FindView(handle);
  if (view == nullptr) return false;
  r.current_view = view;
  // Gadgets added next continue in the view's last section; a view without sections leaves this
  // null and SectionForNewGadget makes one.
  r.current_section = view->sections.empty() ? nullptr : view->sections.back().get();
  return true;
}

bool SetCurrentSection(const void* handle) {
  OverlayRegistry& r = GetOverlayRegistry();
  DBGViewCustom* view = nullptr;
  DBGSection* section = FindSection(handle, &view);
  if (section == nullptr) return false;
  // Switches the view along with the section, so that a section created later joins the same view.
  r.current_view = view;
  r.current_section = section;
  return true;
}

DBGGadget* FindControl(const void* handle, DBGSection** owner) {
  for (const auto& view : GetOverlayRegistry().script_views) {
    for (const auto& section : view->sections) {
      for (const auto& gadget : section->gadgets) {
        if (gadget.get() != handle) continue;
        if (owner != nullptr) *owner = section.get();
        return gadget.get();
      }
    }
  }
  return nullptr;
}

// An unknown handle is reported by the result and not logged. During a pass true means queued: the
// gadget still exists until the pass ends.
bool DeleteControl(const void* handle) {
  OverlayRegistry& r = GetOverlayRegistry();
  DBGSection* section = nullptr;
  DBGGadget* gadget = FindControl(handle, &section);
  if (gadget == nullptr) return false;
  if (r.in_pass) {
    if (!Contains(r.pending_control_deletes, gadget)) r.pending_control_deletes.push_back(gadget);
    return true;
  }
  std::erase_if(section->gadgets, [gadget](const auto& g) { return g.get() == gadget; });
  return true;
}

// Gadgets first, then sections, then views: each goes only if it is still listed.
void ApplyPendingDeletes() {
  OverlayRegistry& r = GetOverlayRegistry();
  for (const void* handle : r.pending_control_deletes) {
    // The owner is looked up anew for each handle, as the queue keeps bare addresses and the
    // object may have gone since.
    DBGSection* section = nullptr;
    if (DBGGadget* gadget = FindControl(handle, &section)) {
      std::erase_if(section->gadgets, [gadget](const auto& g) { return g.get() == gadget; });
    }
  }
  for (const void* handle : r.pending_section_deletes) {
    DBGViewCustom* view = nullptr;
    if (DBGSection* section = FindSection(handle, &view)) {
      // Cleared again although DeleteSection did so, because a callback may have made the queued
      // section current later in the same pass. The view loop below repeats its tests for the same
      // reason.
      if (r.current_section == section) r.current_section = nullptr;
      std::erase_if(view->sections, [section](const auto& s) { return s.get() == section; });
    }
  }
  for (const void* handle : r.pending_view_deletes) {
    if (DBGViewCustom* view = FindView(handle)) {
      if (r.current_view == view) {
        r.current_view = nullptr;
        r.current_section = nullptr;
      }
      if (r.default_view == view) r.default_view = nullptr;
      std::erase_if(r.script_views, [view](const auto& v) { return v.get() == view; });
    }
  }
  r.pending_control_deletes.clear();
  r.pending_section_deletes.clear();
  r.pending_view_deletes.clear();
}

// ---- Drawing

void DBGViewCustom::Draw() {
  // WalkViews clears first_frame after the call, so the position and size are forced once and the
  // user can move the window from then on.
  if (first_frame) {
    OverlayRegistry& r = GetOverlayRegistry();
    // A negative width or height becomes 0, which makes Dear ImGui fit that axis to the content.
    const int32_t w = std::max(width, 0);
    const int32_t h = std::max(height, 0);
    int32_t window_w = 0, window_h = 0;
    GetBackBufferSize(&window_w, &window_h);
    if (window_w <= 0 || window_h <= 0) {
      const ImVec2 display = ImGui::GetIO().DisplaySize;
      window_w = static_cast<int32_t>(display.x);
      window_h = static_cast<int32_t>(display.y);
    }
    // Only a negative coordinate is drawn at random; 0 is a real position. x is drawn before y, so
    // the same sequence of views gets the same places from the same seed.
    const int32_t px = x < 0 ? RandomPlacement(r.placement_random, window_w, w) : x;
    const int32_t py = y < 0 ? RandomPlacement(r.placement_random, window_h, h) : y;
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(px), static_cast<float>(py)), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(w), static_cast<float>(h)), ImGuiCond_Always);
  }
  // Passing visible adds a close button that clears it, and WalkViews calls OnClose in the next
  // pass. End is due whatever Begin returns.
  ImGui::Begin(name.c_str(), &visible, 0);
  // By index over the live list: a callback may add sections (deletions wait for the pass's end).
  for (size_t i = 0; i < sections.size(); ++i) {
    // The index keeps the widget ids of two sections with the same name apart.
    ImGui::PushID(static_cast<int>(i));
    sections[i]->Draw();
    ImGui::PopID();
  }
  ImGui::End();
}

void DBGSection::Draw() {
  // Without overlap the header would take the clicks meant for the two buttons placed on its line.
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_AllowOverlap;
  if (open_by_default) flags |= ImGuiTreeNodeFlags_DefaultOpen;
  const bool open = ImGui::CollapsingHeader(name.c_str(), nullptr, flags);
  // Paste fills the last 60 pixels and Copy the 60 from 122 to 62, which leaves a gap of 2 between
  // them.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 122, -1);
  if (copy_action != nullptr && ImGui::Button("Copy", ImVec2(60, 20))) copy_action(*this);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 60, -1);
  if (paste_action != nullptr && ImGui::Button("Paste", ImVec2(60, 20))) paste_action(*this);
  // Comes after the buttons, so Copy and Paste also work on a closed section.
  if (!open || gadgets.empty()) return;
  bool in_table = false;
  for (size_t i = 0; i < gadgets.size(); ++i) {
    bool f = gadgets[i]->table_layout;
    // Neighbouring gadgets with the same layout share one table. Layouts of table, table, plain,
    // table open two: one for the first pair and one for the last gadget.
    if (f != in_table) {
      if (in_table) ImGui::EndTable();
      // BeginTable may return false, and then neither rows nor EndTable are allowed. Clearing f
      // draws the gadget outside a table and lets the next table gadget try again.
      if (f && !ImGui::BeginTable("TwoColumnLayout", 2, ImGuiTableFlags_BordersInnerV, ImVec2(0, 0), 0)) f = false;
    }
    if (f) {
      ImGui::TableNextRow(0, 0);
      ImGui::TableSetColumnIndex(0);
    }
    ImGui::PushID(static_cast<int>(i));
    gadgets[i]->Draw();
    ImGui::PopID();
    in_table = f;
  }
  if (in_table) ImGui::EndTable();
}

// ---- Copy and paste

void CopySectionToClipboard(DBGSection& section) {
  const OverlayClipboard& clipboard = GetOverlayRegistry().clipboard;
  QXObjectBase* object = NewPlainObject();
  const ztval value = MakeObjectValue(object);
  // Roots the object for the collector while the gadgets add their values and the text is made.
  const ScopedValueRoot keep(value);
  for (size_t i = 0; i < section.gadgets.size(); ++i) section.gadgets[i]->CopyInto(value);
  const ztval text = F_JsonStringify(nullptr, value, true, std::nullopt);
  // If no string results, or no setter is installed, the clipboard keeps its content.
  if (const QXString* s = ValueAsString(text); s != nullptr && clipboard.set_text != nullptr) {
    clipboard.set_text(s->text());
  }
}

void PasteSectionFromClipboard(DBGSection& section) {
  const OverlayClipboard& clipboard = GetOverlayRegistry().clipboard;
  if (clipboard.has_text == nullptr || clipboard.get_text == nullptr || !clipboard.has_text()) return;
  const std::string text = clipboard.get_text();
  QXString* string = QXString::FromCString(text.c_str());
  const ztval string_value = MakeStringValue(string);
  // The string is reachable from this function alone, so it is rooted while the parser, which
  // allocates, reads it.
  const ScopedValueRoot keep_text(string_value);
  // Text that is no JSON changes nothing, as text that is no object does.
  ztval parsed = kUndefinedValue;
  try {
    parsed = F_JsonParse(nullptr, string, std::nullopt, false);
  } catch (const ZTScriptException&) {
    return;
  }
  QXObjectBase* object = ValueAsObject(parsed);
  if (object == nullptr) return;
  const ScopedValueRoot keep(parsed);
  PropertyEnumerator keys(object, true, PropertyEnumerator::Filter::Strings, nullptr);
  while (const std::optional<KeyId> key = keys.Next()) {
    const std::string name(GetNameText(*key));
    const ztval value = object->Get(*key);
    // The value is rooted by itself, since pasting into a gadget may run code that allocates.
    const ScopedValueRoot keep_value(value);
    for (size_t i = 0; i < section.gadgets.size(); ++i) {
      // The first gadget that accepts the name ends the search, so of two gadgets bound to one
      // name only the earlier takes the value. Keys that no gadget accepts are passed over.
      if (section.gadgets[i]->PasteFrom(name, value)) break;
    }
  }
}

}  // namespace zt
