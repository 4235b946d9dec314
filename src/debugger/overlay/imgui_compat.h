// The overlay's one way into Dear ImGui: the library's header, plus the newer calls the overlay is written
// against, made on the 1.86 API the system packages ship. Nothing outside debugger/ includes this.
#pragma once

#include <imgui.h>

#include <cstdint>

// The header flag that lets the "Copy" and "Paste" buttons sit on a collapsing header (1.86's name).
inline constexpr ImGuiTreeNodeFlags ImGuiTreeNodeFlags_AllowOverlap = ImGuiTreeNodeFlags_AllowItemOverlap;

// 1.86 has no separator-text alignment: SeparatorText below reads it from the selectable-text alignment
// slot, which nothing drawn between the push and the pop uses, so PushStyleVar and PopStyleVar work as is.
inline constexpr ImGuiStyleVar ImGuiStyleVar_SeparatorTextAlign = ImGuiStyleVar_SelectableTextAlign;

namespace ImGui {

// A horizontal rule with a text in it, placed by the SeparatorTextAlign x (0 left, 0.5 centre, 1 right).
void SeparatorText(const char* label);
// An image button with its own id, as newer versions take it.
bool ImageButton(const char* str_id, ImTextureID texture, const ImVec2& size, const ImVec2& uv0, const ImVec2& uv1,
                 const ImVec4& bg_col, const ImVec4& tint_col);

}  // namespace ImGui

namespace zt {

// Runtime texture ids travel as ImTextureID; 0 stands for no texture, so the id is kept one up.
inline ImTextureID TextureIdToImGui(int32_t id) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id) + 1); }
inline int32_t TextureIdFromImGui(ImTextureID texture) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(texture) - 1);
}

// The glyph ranges of Dear ImGui's atlas by the range number dbg_add_font_glyphs takes (0 Greek, 1
// Korean, 2 Japanese, 3 Chinese full, 4 simplified Chinese, 5 Cyrillic, 6 Thai, 7 Vietnamese, else the
// default Latin ranges). 1.86 has no Greek table: the overlay's own stands in.
const ImWchar* GlyphRangesFor(ImFontAtlas& atlas, int32_t range);

}  // namespace zt
